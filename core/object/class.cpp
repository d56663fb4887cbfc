// Fields, structures, functions, states, enumerations, constants and classes:
// construction, layout, package data, binding and registration.
#include "core/object/object.h"

#include "core/base/address_word.h"
#include "core/base/runtime_helpers.h"
#include "core/object/field_layout_epoch.h"
#include "core/object/loaded_script_hook.h"
#include "core/object/tagged_properties.h"

#include <cstdio>
#include <cstring>

FProbeMaskTables ProbeMaskTables;
FNativeEntry GBytecodeRunnerEntry;
u32 GFieldLayoutEpoch = 0;

namespace
{
FNativeEntry NoNativeEntry(s32)
{
    return FNativeEntry();
}
u8 RawBytecodeToken(UStruct* Struct, s32& CodeOffset, FArchive& Ar)
{
    u8* Token = Struct->Script.GetData() + CodeOffset;
    Ar.Serialize(Token, 1);
    CodeOffset++;
    return *Token;
}
void NoneOnlyTagged(UStruct*, FArchive& Ar, void*, UClass*)
{
    FName End = FName(NAME_None);
    Ar << End;
}

// Structures of the vector unit that always sit on 16 bytes.
const char* const kVectorAlignedNames[] = {
    "Matrix",
    "Vector",
    "Box",
    "Plane",
    "HitInfo",
    "ParticleProjectorInfo",
    "RenderLightInfo",
    "Coords",
    "Scale",
    "BoundingVolume",
    "AttachedActorInfo",
    "SpawnInfo",
    "EChangeEvent",
    "EElevatorFloor",
    "ECamParam",
    "AIEvent",
    "ParticleBeamData",
    "ParticleBeamScale",
    "Particle",
    "ParticleSparkData",
    "NormalPair",
    "DecoInfo",
    "DecoSectorInfo",
    "DecorationLayerData",
    "FDelayedBulletTru",
};
} // namespace

FNativeEntry (*GNativeTableEntryHook)(s32) = NoNativeEntry;
u8 (*GSerializeBytecodeHook)(UStruct*, s32&, FArchive&) = RawBytecodeToken;
void (*GSerializeTaggedHook)(UStruct*, FArchive&, void*, UClass*) = NoneOnlyTagged;
bool (*GVerifyScriptHook)(UStruct*) = nullptr;

void ForgetProbeMaskTables()
{
    auto Forget = [](FArray& A) { A.Data = nullptr, A.Num = 0, A.Max = 0; };
    Forget(ProbeMaskTables.Probe);
    Forget(ProbeMaskTables.Ignore);
}

// ---------------------------------------------------------------------------
// UField.

UField::UField(ENativeConstructor, const char* InName, const char* InPackageName, u32 InFlags)
    : UObject(EC_NativeConstructor, InName, InPackageName, InFlags)
{
    Next = nullptr;
}

UField::UField(UField* InSuperField)
{
    SuperField = InSuperField;
}

void UField::FinishLoad()
{
    UObject::FinishLoad();
    BindCode();
    // A function's or state's code is verified once everything loaded with
    // it is laid out: its class may be loaded after it, or not at all.
    if (GVerifyScriptHook &&
        (UFunction::CastObject(this) || (UState::CastObject(this) && !UClass::CastObject(this))))
        GVerifyScriptHook(static_cast<UStruct*>(this));
}

void UField::Serialize(FArchive& Ar)
{
    UObject::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(SuperField);
    if (Ar.IsLoading() || Ar.IsSaving()) Ar << reinterpret_cast<UObject*&>(Next);
    if (!Ar.IsLoading()) return;
    if (SuperField && !AcceptsSuper(SuperField))
    {
        SuperField = nullptr;
        Ar.Error = 1;
    }
    if (Next && !UField::CastObject(reinterpret_cast<UObject*>(Next)))
    {
        Next = nullptr;
        Ar.Error = 1;
    }
}

bool UField::AcceptsSuper(UField* Candidate)
{
    s32 Steps = 0;
    for (UField* S = Candidate; S; S = S->SuperField)
        if (S == this || ++Steps > 4096 || !reinterpret_cast<UObject*>(S)->IsA(GetClass())) return false;
    return true;
}

void UField::RegisterObject()
{
    UObject::RegisterObject();
    if (SuperField) RegisterIfUnregistered(SuperField);
}

UClass* UField::FindOwnerClass()
{
    UObject* O = this;
    while (O && O->Class != UClass::StaticClass())
        O = O->Outer;
    return static_cast<UClass*>(O);
}

// ---------------------------------------------------------------------------
// UStruct.

UStruct::UStruct(ENativeConstructor, s32 InSize, const char* InName, const char* InPackageName, u32 InFlags)
    : UField(EC_NativeConstructor, InName, InPackageName, InFlags)
{
    Children = nullptr;
    new (&Script) SArray<u8>();
    RefLink = nullptr;
    ConstructorLink = nullptr;
    PropertiesSize = s16(InSize);
    StructFlags = 0;
}

UStruct::UStruct(UStruct* InSuperStruct) : UField(InSuperStruct)
{
    RefLink = nullptr;
    PropertiesSize = s16(InSuperStruct ? InSuperStruct->GetStructSize() : 0);
}

void UStruct::AddCppField(UField* Field)
{
    appFieldLayoutChanged();
    Field->Next = Children;
    Children = Field;
}

void UStruct::DestroyObject()
{
    appFieldLayoutChanged();
    Script.Empty();
    UField::DestroyObject();
}

void UStruct::Serialize(FArchive& Ar)
{
    appFieldLayoutChanged();
    UField::Serialize(Ar);
    UObject* Discarded = nullptr;
    Ar << Discarded;
    if (Ar.IsLoading() || Ar.IsSaving())
    {
        Ar << reinterpret_cast<UObject*&>(Children);
        // A file may name any object here; the field walks read every entry
        // as a field.
        if (Ar.IsLoading() && Children && !UField::CastObject(reinterpret_cast<UObject*>(Children)))
        {
            Children = nullptr;
            Ar.Error = 1;
        }
    }
    else
        for (UField* F = Children; F; F = F->Next)
        {
            UObject* Ref = F;
            Ar << Ref;
        }
    FName DiscardedName = FName(NAME_None);
    Ar << DiscardedName;
    s32 Unused1 = 0, Unused2 = 0;
    Ar << Unused1 << Unused2;
    if (Ar.IsLoading() && Ar.Ver() >= 120)
    {
        UObject* Dropped = nullptr;
        Ar << Dropped;
        // Only an object of the structure's own goes: a file could name any
        // object here (the structure itself, its class, a native one). An
        // object a loader holds (attached to its export table, in its list of
        // loaded objects, its data still to read or finish) is never freed
        // under it: the drop is refused as a fault of the file.
        if (Dropped && Dropped->Outer == this && !(Dropped->ObjectFlags & OF_Native))
        {
            if (Dropped->Linker || (Dropped->ObjectFlags & (OF_NeedsLoad | OF_NeedsFinishLoad)))
                Ar.Error = 1;
            else
                DeleteObject(Dropped, 3);
        }
    }
    s32 ScriptSize = Script.Num();
    Ar << ScriptSize;
    if (Ar.IsLoading())
    {
        // A size the stream cannot hold is not allocated. Code offsets
        // (jump targets, label tables) are 16-bit, so no script is longer
        // than they reach: that bounds a stream that cannot tell what it
        // holds (a link list) too.
        constexpr s32 kMaxScriptBytes = 0xFFFF;
        s32 Remaining = Ar.RemainingBytes();
        if (ScriptSize < 0 || ScriptSize > kMaxScriptBytes || (Remaining >= 0 && ScriptSize > Remaining))
        {
            Ar.Error = 1;
            ScriptSize = 0;
        }
        Script.Empty();
        Script.FSArray::Num = ScriptSize;
        Script.FSArray::Realloc(1);
    }
    // The code as it stands is walked: a damaged file can load this
    // structure again from within its own code (an object operand naming
    // it), which sizes the code anew; a malformed operand ends the walk at
    // the code's end.
    for (s32 Offset = 0; Offset < ScriptSize && Offset < Script.Num();)
        SerializeBytecodeToken(Offset, Ar);
    // Code that could not be read whole keeps raw file bytes where its
    // operands' addresses belong: none of it runs.
    if (Ar.IsLoading() && Ar.Error) Script.Empty();
    if (Ar.IsLoading()) LayoutProperties(Ar, 1);
}

// Returns the token byte, so that callers walking byte code can follow it.
u8 UStruct::SerializeBytecodeToken(s32& CodeOffset, FArchive& Ar)
{
    return GSerializeBytecodeHook(this, CodeOffset, Ar);
}

bool UStruct::NeedsVectorAlignment()
{
    if (StructFlags & STRUCT_VectorAligned) return true;
    for (const char* Text : kVectorAlignedNames)
    {
        FName N = FName::FromText(Text, 0);
        if (!N.IsNone() && N == Name) return true;
    }
    return false;
}

s32 UStruct::GetHostAlignment()
{
    s32 Align = 4;
    if (IsA(UState::StaticClass())) Align = alignof(UObject);
    if (UStruct* S = GetSuperStruct())
    {
        s32 A = S->GetHostAlignment();
        if (A > Align) Align = A;
    }
    for (UField* F = Children; F; F = F->Next)
        if (UProperty* P = UProperty::CastObject(F); P && P->Outer == this)
            if (s32 A = P->HostAlignment(); A > Align) Align = A;
    return Align;
}

void UStruct::LayoutProperties(FArchive& Ar, s32 LayOut)
{
    appFieldLayoutChanged();
    if (!LayOut)
    {
        UProperty* Prev = nullptr;
        for (UField* F = Children; F && F->Outer == this; F = F->Next)
            if (UProperty* P = UProperty::CastObject(F))
            {
                s32 Kept = P->Offset;
                P->LinkProperty(Ar, Prev);
                P->Offset = Kept;
                Prev = P;
            }
    }
    else
    {
        // A field list from a file may come back on itself, here or in the
        // fields of another structure it runs on into, and every walk over the
        // fields would go round for ever: the first field met again ends the
        // list. Each field is loaded on the way, so its link is final.
        TArray<UField*> Seen;
        for (UField *F = Children, *Last = nullptr; F; Last = F, F = F->Next)
        {
            Ar.LoadObjectData(F);
            s32 At;
            if (Seen.FindItem(F, At))
            {
                Last->Next = nullptr;
                Ar.Error = 1;
                break;
            }
            Seen.AddItem(F);
        }

        PropertiesSize = 0;
        if (UStruct* Super = GetSuperStruct())
        {
            Ar.LoadObjectData(Super);
            if (Super->StructFlags & STRUCT_VectorAligned)
            {
                StructFlags |= STRUCT_VectorAligned;
                PropertiesSize = s16(appRoundUp(Super->GetStructSize(), 16));
            }
            else
                PropertiesSize = s16(appRoundUp(Super->GetStructSize(), 4));
        }
        UProperty* Prev = nullptr;
        for (UField* F = Children; F; F = F->Next)
        {
            Ar.LoadObjectData(F);
            if (F->Outer != this) break;
            UProperty* P = UProperty::CastObject(F);
            if (!P) continue;
            if (UStructProperty* SP = UStructProperty::CastObject(P);
                SP && SP->Struct && SP->Struct->NeedsVectorAlignment())
                StructFlags |= STRUCT_VectorAligned;
            P->LinkProperty(Ar, Prev);
            const s32 End = P->Offset + s32(P->ArrayDim) * s32(P->ElementSize);
            // Stored sizes that do not fit the 16-bit layout size would leave
            // properties outside the block: the structure gets no layout.
            if (End < 0 || appRoundUp(End, 16) > 0x7FFF)
            {
                Ar.Error = 1;
                PropertiesSize = 0;
                return;
            }
            PropertiesSize = s16(End);
            Prev = P;
        }
        // A block holding pointers ends on their alignment, as its C++ record does.
        s32 Align = (StructFlags & STRUCT_VectorAligned) ? 16 : GetHostAlignment();
        PropertiesSize = s16(appRoundUp(PropertiesSize, Align));
    }

    UProperty** RefTail = &RefLink;
    UProperty** CtorTail = &ConstructorLink;
    // Each structure's own fields, where its layout stops too: a chain from
    // a file that runs on into another structure's fields would link
    // properties that were never laid out (no size, offset 0).
    for (UStruct* S = this; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F && F->Outer == S; F = F->Next)
        {
            UProperty* P = UProperty::CastObject(F);
            if (!P) continue;
            if (UObjectProperty::CastObject(P) || UStructProperty::CastObject(P) ||
                UArrayProperty::CastObject(P) || UDelegateProperty::CastObject(P))
            {
                *RefTail = P;
                RefTail = &P->RefLinkNext;
            }
            if (P->PropertyFlags & CPF_NeedCtorLink)
            {
                *CtorTail = P;
                CtorTail = &P->ConstructorLinkNext;
            }
        }
    *RefTail = nullptr;
    *CtorTail = nullptr;
}

void UStruct::SerializeValueBinary(FArchive& Ar, void* Data, s32)
{
    FName LitDirectional = FName(NAME_None), Disregard = FName(NAME_None);
    if (Ar.Ver() < 115 && Name == FName::FromText("DecorationLayer", 0) && !Name.IsNone())
    {
        LitDirectional = FName::FromText("LitDirectional", 0);
        Disregard = FName::FromText("DisregardTerrainLighting", 0);
    }
    for (UStruct* S = this; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
        {
            UProperty* P = UProperty::CastObject(F);
            if (!P) continue;
            if (!LitDirectional.IsNone() && P->Name == LitDirectional) continue;
            if (!Disregard.IsNone() && P->Name == Disregard) continue;
            if ((P->PropertyFlags & CPF_Native) ||
                ((P->PropertyFlags & CPF_Transient) && Ar.IsPersistent()) ||
                ((P->PropertyFlags & CPF_SkipSave) && Ar.IsSaving()))
                continue;
            for (s32 i = 0; i < P->ArrayDim; i++)
                P->SerializeItem(Ar, static_cast<u8*>(Data) + P->Offset + i * P->ElementSize, 0);
        }
}

void UStruct::SerializeTaggedProperties(FArchive& Ar, void* Data, UClass* DefaultsClass)
{
    GSerializeTaggedHook(this, Ar, Data, DefaultsClass);
}

void UStruct::SerializeTaggedPropertiesSimple(FArchive& Ar, void* Data, UClass* DefaultsClass)
{
    ::SerializeTaggedPropertiesSimple(this, Ar, Data, DefaultsClass);
}

void UStruct::ClearDeletedReferences(void* Data)
{
    for (UProperty* P = RefLink; P; P = P->RefLinkNext)
        P->ClearDeletedReferences(static_cast<u8*>(Data) + P->Offset);
}

const char* UStruct::GetCppName()
{
    char* Buffer = appStaticString();
    std::snprintf(Buffer, 1024, "F%s", *Name);
    return Buffer;
}

// ---------------------------------------------------------------------------
// UFunction.

UFunction::UFunction(UFunction* InSuperFunction) : UStruct(InSuperFunction)
{
    new (&Script) SArray<u8>();
}

void UFunction::Serialize(FArchive& Ar)
{
    UStruct::Serialize(Ar);
    Ar << NativeIndex << SpareByte << FunctionFlags;
    if (Ar.IsLoading()) ComputeParms();
}

void UFunction::ComputeParms()
{
    appFieldLayoutChanged();
    NumParms = 0;
    ParmsSize = 0;
    ReturnValueOffset = 0xffff;
    for (UField* F = Children; F; F = F->Next)
    {
        UProperty* P = UProperty::CastObject(F);
        if (!P || !(P->PropertyFlags & CPF_Parm)) break;
        NumParms++;
        ParmsSize = u16(P->Offset + P->ArrayDim * P->ElementSize);
        if (P->PropertyFlags & CPF_ReturnParm) ReturnValueOffset = u16(P->Offset);
    }
}

void UFunction::BindCode()
{
    appFieldLayoutChanged();
    if (!(FunctionFlags & FUNC_Native))
        Func = GBytecodeRunnerEntry;
    else if (NativeIndex)
        Func = GNativeTableEntryHook(NativeIndex);
    else
    {
        UClass* Owner = FindOwnerClass();
        if (!Owner) return;
        char ExportName[1200];
        char CppName[1024];
        appStrncpy(CppName, Owner->GetCppName(), sizeof(CppName));
        std::snprintf(ExportName, sizeof(ExportName), "int%sexec%s", CppName, *Name);
        if (void* Export = UPackage::GetDllExport(static_cast<UPackage*>(Owner->Outer), ExportName, 1))
            Func = *static_cast<FNativeEntry*>(Export);
    }
}

// ---------------------------------------------------------------------------
// UState.

UState::UState(ENativeConstructor, s32 InSize, const char* InName, const char* InPackageName, u32 InFlags)
    : UStruct(EC_NativeConstructor, InSize, InName, InPackageName, InFlags)
{
    StateFlags = 0;
    ProbeMaskIndex = 0xff;
    IgnoreMaskIndex = 0xff;
    LabelTableOffset = 0;
    HashSize = 0;
    FieldHash = nullptr;
}

UState::UState(UState* InSuperState) : UStruct(InSuperState)
{
    new (&Script) SArray<u8>();
    HashSize = 0;
    FieldHash = nullptr;
}

void UState::DestroyObject()
{
    if (FieldHash) GAllocator->Free(FieldHash);
    FieldHash = nullptr;
    HashSize = 0;
    UStruct::DestroyObject();
}

u64 UState::GetProbeMask() const
{
    return ProbeMaskIndex == 0xff || ProbeMaskIndex >= ProbeMaskTables.Probe.Num()
               ? 0
               : ProbeMaskTables.Probe[ProbeMaskIndex];
}

u64 UState::GetIgnoreMask() const
{
    return IgnoreMaskIndex == 0xff || IgnoreMaskIndex >= ProbeMaskTables.Ignore.Num()
               ? 0
               : ProbeMaskTables.Ignore[IgnoreMaskIndex];
}

namespace
{
// The index of Mask in Table, appending it when new. Index 0xff stays
// reserved for the shared default, so a table never grows past 255 entries;
// a further new mask is not stored and reads as the default.
u8 MaskIndex(TArray<u64>& Table, u64 Mask)
{
    for (s32 i = 0; i < Table.Num(); i++)
        if (Table[i] == Mask) return u8(i);
    if (Table.Num() >= 0xff) return 0xff;
    return u8(Table.AddItem(Mask));
}
} // namespace

void UState::Serialize(FArchive& Ar)
{
    UStruct::Serialize(Ar);
    u64 Probe = GetProbeMask(), Ignore = GetIgnoreMask();
    Ar << Probe << Ignore << LabelTableOffset;
    if (Ar.SecondaryVersion < 30)
    {
        u32 Wide = StateFlags;
        Ar << Wide;
        StateFlags = u16(Wide);
    }
    else
        Ar << StateFlags;
    if (Ar.IsLoading())
    {
        ProbeMaskIndex = MaskIndex(ProbeMaskTables.Probe, Probe);
        IgnoreMaskIndex = MaskIndex(ProbeMaskTables.Ignore, Ignore);
    }
}

void UState::LayoutProperties(FArchive& Ar, s32 LayOut)
{
    UStruct::LayoutProperties(Ar, LayOut);
    u32 Count = 0;
    for (UField* F = Children; F; F = F->Next)
        if (UStruct::CastObject(F) && !UProperty::CastObject(F))
        {
            if (F->Outer != this) break;
            Count++;
        }
    if (Count == 0) return;
    u32 Size = 2;
    if (Count > 16)
    {
        u32 Power = 1;
        while (Power < Count)
            Power <<= 1;
        Size = Power / 8;
    }
    if (FieldHash) GAllocator->Free(FieldHash);
    HashSize = Size;
    FieldHash = static_cast<FFieldHashEntry*>(
        GAllocator->Malloc((Size + Count) * sizeof(FFieldHashEntry), "FieldHash"));
    std::memset(FieldHash, 0, (Size + Count) * sizeof(FFieldHashEntry));
    u32 Overflow = 0;
    for (UField* F = Children; F; F = F->Next)
    {
        if (!UStruct::CastObject(F) || UProperty::CastObject(F)) continue;
        if (F->Outer != this) break;
        u32 Entry = F->Name.GetIndex() & (Size - 1);
        while (FieldHash[Entry].Next)
            Entry = FieldHash[Entry].Next;
        if (!FieldHash[Entry].Field)
            FieldHash[Entry].Field = F;
        else
        {
            u32 NewEntry = Size + Overflow++;
            FieldHash[Entry].Next = NewEntry;
            FieldHash[NewEntry].Field = F;
        }
    }
    FieldHash = static_cast<FFieldHashEntry*>(
        GAllocator->Realloc(FieldHash, (Size + Overflow) * sizeof(FFieldHashEntry), "FieldHash"));
}

UField* UState::FindInFieldHash(FName InName)
{
    for (UState* S = this; S; S = static_cast<UState*>(S->SuperField))
    {
        if (S->HashSize == 0) continue;
        for (u32 Entry = InName.GetIndex() & (S->HashSize - 1);;)
        {
            UField* F = S->FieldHash[Entry].Field;
            if (!F) break;
            if (F->Name == InName) return F;
            Entry = S->FieldHash[Entry].Next;
            if (!Entry) break;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// UEnum and UConst.

UEnum::UEnum(UEnum* InSuperEnum) : UField(InSuperEnum)
{
    new (&Names) SArray<FName>();
}

void UEnum::Serialize(FArchive& Ar)
{
    UField::Serialize(Ar);
    s32 Count = Names.Num();
    SerializePackedIndex(Ar, Count);
    if (Ar.IsLoading())
    {
        Names.Empty();
        // Each name takes at least one byte; a larger count is corrupt.
        s32 Remaining = Ar.RemainingBytes();
        if (Count < 0 || (Remaining >= 0 && Count > Remaining))
        {
            Ar.Error = 1;
            return;
        }
        Names.FSArray::Num = Count;
        Names.FSArray::Realloc(sizeof(FName));
        for (s32 i = 0; i < Count; i++)
            Names[i] = FName(NAME_None);
    }
    for (s32 i = 0; i < Names.Num(); i++)
        Ar << Names[i];
}

UConst::UConst(UConst* InSuperConst) : UField(InSuperConst)
{
    new (&Value) FString();
}

void UConst::Serialize(FArchive& Ar)
{
    UField::Serialize(Ar);
    Ar << Value;
}

// ---------------------------------------------------------------------------
// UClass.

UClass::UClass(ENativeConstructor, s32 InSize, u32 InClassFlags, const FGuid&, const char* InNameText,
               const char* InPackageName, const char* InConfigName, u32 InFlags,
               FClassConstructor InConstructor, FStaticInitEntry InStaticConstructor)
    : UState(EC_NativeConstructor, InSize, InNameText, InPackageName, InFlags)
{
    ClassFlags = u16(InClassFlags | CLASS_NativeBuilt);
    UniqueNameCounter = 0;
    ClassWithin = nullptr;
    // The config name stays text until registration.
    ClassConfigName = FName::FromNumber(s32(appPointerToWord(InConfigName)));
    new (&Defaults) SArray<u8>();
    ClassConstructor = InConstructor;
    ClassStaticConstructor = InStaticConstructor;
}

UClass::UClass(UClass* InSuperClass) : UState(InSuperClass)
{
    ClassWithin = UObject::StaticClass();
    new (&Defaults) SArray<u8>();
}

bool UClass::IsChildOf(const UClass* SomeBase) const
{
    for (const UClass* C = this; C; C = static_cast<const UClass*>(C->SuperField))
        if (C == SomeBase) return true;
    return false;
}

void UClass::FinishLoad()
{
    UField::FinishLoad();
    if (SuperField) FinishLoadOnce(SuperField);
    // The class's own code is verified when its load finishes, as its
    // functions and states verify theirs (UField::FinishLoad): by then every
    // object of the load is laid out, the classes the code names among them,
    // whatever the order of the package's exports.
    if (GVerifyScriptHook) GVerifyScriptHook(this);
}

void UClass::DestroyObject()
{
    if (!(ClassFlags & CLASS_NoDefaults) && Defaults.Num())
    {
        DestroyPropertyValues(Defaults.GetData(), this);
        Defaults.Empty();
    }
    UStruct::DestroyObject();
}

void UClass::Serialize(FArchive& Ar)
{
    UState::Serialize(Ar);
    if (Ar.SecondaryVersion < 30)
    {
        u32 Wide = ClassFlags;
        Ar << Wide;
        ClassFlags = u16(Wide);
    }
    else
        Ar << ClassFlags;
    // The identifier and the lists a load discards are written empty: a
    // class saved without them read its within class and everything after
    // from the wrong bytes when it was loaded back.
    if (Ar.IsLoading() || Ar.IsSaving())
    {
        FGuid Guid{};
        Ar << Guid;
        s32 Count = 0;
        SerializePackedIndex(Ar, Count);
        for (s32 i = 0; i < Count && !Ar.GetError(); i++)
        {
            UObject* Dependency = nullptr;
            s32 A = 0, B = 0;
            Ar << Dependency << A << B;
        }
        Count = 0;
        SerializePackedIndex(Ar, Count);
        for (s32 i = 0; i < Count && !Ar.GetError(); i++)
        {
            FName Discarded;
            Ar << Discarded;
        }
    }
    Ar << reinterpret_cast<UObject*&>(ClassWithin) << ClassConfigName;
    if (Ar.IsSaving())
    {
        s32 None = 0;
        SerializePackedIndex(Ar, None);
    }
    if (Ar.IsLoading())
    {
        s32 Count = 0;
        SerializePackedIndex(Ar, Count);
        for (s32 i = 0; i < Count && !Ar.GetError(); i++)
        {
            FName Discarded;
            Ar << Discarded;
        }
    }
    if (ClassFlags & CLASS_NoDefaults) return;
    if (Ar.IsLoading())
    {
        // A stored layout smaller than the object header cannot hold defaults
        // or instances: the export is refused and the class left abstract.
        if (PropertiesSize < s32(sizeof(UObject)))
        {
            Ar.Error = 1;
            ClassFlags |= CLASS_Abstract;
            Defaults.Empty();
            if (GLogDevice)
                GLogDevice->Printf("Class %s refused: instance size %d is below the object header", *Name,
                                   s32(PropertiesSize));
            return;
        }
        Defaults.Empty();
        Defaults.FSArray::Num = PropertiesSize;
        Defaults.FSArray::Realloc(1);
        InitClassDefaultObject(Defaults.GetData(), this, 0);
        SerializeTaggedProperties(Ar, Defaults.GetData(), GetSuperClass());
        LoadConfig(GetDefaultObject());
        LoadLocalizedValues(GetDefaultObject());
        UniqueNameCounter = 0;
    }
    else if (Ar.IsSaving())
        SerializeTaggedProperties(Ar, Defaults.GetData(), GetSuperClass());
    else
    {
        Ar.ReportArraySize(Defaults.Num(), Defaults.Num());
        if (Defaults.Num()) SerializeValueBinary(Ar, Defaults.GetData(), 0);
    }
}

void UClass::RegisterObject()
{
    UField::RegisterObject();
    ClassConfigName = FName::FromText(appWordToPointer<const char>(ClassConfigName.GetIndex()), 1);
    UClass* SuperClass = GetSuperClass();
    if (!(ClassFlags & CLASS_NoDefaults))
    {
        Defaults.Empty();
        Defaults.FSArray::Num = PropertiesSize;
        Defaults.FSArray::Realloc(1);
        InitClassDefaultObject(Defaults.GetData(), this, 0);
        if (!SuperClass || !(ClassStaticConstructor == SuperClass->ClassStaticConstructor))
            (reinterpret_cast<UObject*>(Defaults.GetData())->*ClassStaticConstructor.Func)();
    }
    if (SuperClass) ClassFlags |= SuperClass->ClassFlags & CLASS_Inherit;
    FArchive Ar;
    LayoutProperties(Ar, 0);
    if (!(ClassFlags & CLASS_NoDefaults))
    {
        LoadConfig(GetDefaultObject());
        LoadLocalizedValues(GetDefaultObject());
    }
}

void UClass::BindCode()
{
    if (!ClassConstructor && (ObjectFlags & OF_Native))
    {
        char ExportName[1100];
        std::snprintf(ExportName, sizeof(ExportName), "autoclass%s", GetCppName());
        if (void* Export = UPackage::GetDllExport(static_cast<UPackage*>(Outer), ExportName, 0))
            ClassConstructor = static_cast<UClass*>(Export)->ClassConstructor;
    }
    if (!ClassConstructor && SuperField)
    {
        SuperField->BindCode();
        ClassConstructor = GetSuperClass()->ClassConstructor;
    }
}

const char* UClass::GetCppName()
{
    // Compared as names, so the test holds in the hashed-name mode too.
    const FName ActorName = FName::FromText("Actor", 0);
    const char* Prefix = "U";
    for (UClass* C = this; C && !ActorName.IsNone(); C = C->GetSuperClass())
        if (C->Name == ActorName)
        {
            Prefix = "A";
            break;
        }
    char* Buffer = appStaticString();
    std::snprintf(Buffer, 1024, "%s%s", Prefix, *Name);
    return Buffer;
}

// Property classes: construction, package data, layout, comparison, binary
// values, copying, destruction, reference clearing and native declarations.
#include "core/object/object.h"

#include "core/base/runtime_helpers.h"
#include "core/object/field_layout_epoch.h"

#include <cstdio>
#include <cstring>

namespace
{
// Views a value as the untyped array header, so one set of routines serves every element type.
// Byte positions inside it come from the inner property's ElementSize.
FArray& AsArray(void* Value)
{
    return *static_cast<FArray*>(Value);
}
const FArray& AsArray(const void* Value)
{
    return *static_cast<const FArray*>(Value);
}
} // namespace

// ---------------------------------------------------------------------------
// UProperty.

UProperty::UProperty()
{
    SuperField = nullptr;
    ArrayDim = 1;
    Category = FName(NAME_None);
    RefLinkNext = nullptr;
}

UProperty::UProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags)
{
    SuperField = nullptr;
    ArrayDim = 1;
    PropertyFlags = InFlags;
    Offset = InOffset;
    Category = FName::FromText(InCategory ? InCategory : "None", 1);
    RefLinkNext = nullptr;
    // The owner must be a field to take the new property. When it is an array property,
    // AddCppField makes this property its element type.
    if (UField* Owner = UField::CastObject(Outer)) Owner->AddCppField(this);
}

void UProperty::Serialize(FArchive& Ar)
{
    appFieldLayoutChanged();
    UField::Serialize(Ar);
    // Archives with a secondary version below 15 hold the dimension as 32 bits, while the member
    // has 16. Reading them through the narrow member would leave the stream two bytes behind.
    if (Ar.SecondaryVersion < 15)
    {
        u32 Wide = ArrayDim;
        Ar << Wide;
        ArrayDim = u16(Wide);
    }
    else
        Ar << ArrayDim;
    Ar << PropertyFlags << Category;
    // Layout is not taken from the package. Offset stays 0 until LinkProperty computes it.
    if (Ar.IsLoading())
    {
        Offset = 0;
        ConstructorLinkNext = nullptr;
    }
}

void UProperty::LinkProperty(FArchive&, UProperty*) {}

// Gives the next free offset in the owner: a current size of 13 with alignment 4 gives 16. Without
// an Outer it is 0.
s32 UProperty::AlignedOwnerSize(s32 Align)
{
    s32 Size = Outer ? Outer->GetStructSize() : 0;
    return appRoundUp(Size, Align);
}

void UProperty::ExportCppDeclaration(FOutputDevice& Out, s32 IsLocal, s32 IsParm, s32 Hint)
{
    const bool IsStr = UStrProperty::CastObject(this) != nullptr;
    const bool IsOut = (PropertyFlags & CPF_OutParm) != 0;
    if (IsParm && IsStr && !IsOut) Out.LogText("const ");
    ExportCppType(Out, Hint);
    char Suffix[32] = "";
    if (ArrayDim != 1) std::snprintf(Suffix, sizeof(Suffix), "[%i]", s32(ArrayDim));
    const char* N = GetName();
    if (UBoolProperty::CastObject(this))
    {
        // A single boolean member is declared as a one-bit field, such as "BITFIELD bHidden:1".
        // Locals, parameters and arrays take the forms below.
        if (ArrayDim == 1 && !IsLocal && !IsParm)
            Out.Printf(" %s%s:1", N, Suffix);
        else if (IsOut)
            Out.Printf("& %s%s", N, Suffix);
        else
            Out.Printf(" %s%s", N, Suffix);
    }
    else if (IsStr)
    {
        // The suffix joins the type text already written, so a string member comes out as
        // "FStringNoInit Title". Array parameters become pointers and lose their dimension.
        if (IsParm && ArrayDim >= 2)
            Out.Printf("* %s", N);
        else if (IsParm)
            Out.Printf("& %s", N);
        else if (IsLocal)
            Out.Printf(" %s", N);
        else
            Out.Printf("NoInit %s%s", N, Suffix);
    }
    else
    {
        // Arrays and structures are passed by reference when Hint is non-zero, even if they are
        // not out parameters.
        const bool ByRef =
            IsParm && Hint && (UArrayProperty::CastObject(this) || UStructProperty::CastObject(this));
        if (IsParm && ArrayDim >= 2)
            Out.Printf("* %s", N);
        else if ((IsParm && IsOut) || ByRef)
            Out.Printf("& %s%s", N, Suffix);
        else
            Out.Printf(" %s%s", N, Suffix);
    }
}

// Returns 0 with an empty buffer when the element equals its default, otherwise 1. A null default
// block, or the same block passed twice, forces the text out. With Offset 8 and ElementSize 4,
// element 2 is read at byte 16.
s32 UProperty::ExportText(s32 ElementIndex, char* Buffer, const u8* Block, const u8* DefaultBlock,
                          u32 TextFlags)
{
    Buffer[0] = 0;
    const u8* Value = Block + Offset + ElementIndex * ElementSize;
    const u8* Default = DefaultBlock ? DefaultBlock + Offset + ElementIndex * ElementSize : nullptr;
    if (DefaultBlock && DefaultBlock != Block && Identical(Value, Default)) return 0;
    ExportTextItem(Buffer, Value, Default, TextFlags);
    return 1;
}

// A plain byte copy, fit for values that own no memory. Types with their own storage or shared
// words override it.
void UProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    std::memcpy(Dest, Src, ElementSize);
}

void UProperty::CopyCompleteValue(void* Dest, const void* Src, UObject* Owner)
{
    for (s32 i = 0; i < ArrayDim; i++)
        CopySingleValue(static_cast<u8*>(Dest) + i * ElementSize,
                        static_cast<const u8*>(Src) + i * ElementSize, Owner);
}

s32 UProperty::IsExportable()
{
    // A zero size, such as that of an empty structure, leaves nothing to export.
    if (ArrayDim * ElementSize == 0) return 0;
    // A property without a category is still exportable unless it is native or transient; with a
    // category those two flags do not matter.
    if (Category.IsNone() && (PropertyFlags & (CPF_Native | CPF_Transient))) return 0;
    if (Name == FName(NAME_Class)) return 0;
    return 1;
}

FName UProperty::GetTypeName()
{
    return Class->Name;
}

// ---------------------------------------------------------------------------
// Byte.

void UByteProperty::Serialize(FArchive& Ar)
{
    UProperty::Serialize(Ar);
    // The enum goes through as an ordinary object reference, so a loading archive can resolve it
    // and the garbage marker can reach it. The other property classes do the same with their type
    // objects.
    Ar << reinterpret_cast<UObject*&>(Enum);
}
void UByteProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    ElementSize = 1;
    // Alignment 1 lets bytes pack tightly: after an owner size of 9 the next byte property sits at
    // 9, where an integer would move to 12.
    Offset = AlignedOwnerSize(1);
}
// A null B stands for a zero default, here and in the other comparisons. A value of 0 is then
// identical and 1 is not.
s32 UByteProperty::Identical(const void* A, const void* B)
{
    return *static_cast<const u8*>(A) == (B ? *static_cast<const u8*>(B) : 0);
}
void UByteProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.LogText("BYTE");
}
void UByteProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    Ar.Serialize(Value, 1);
}
void UByteProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    *static_cast<u8*>(Dest) = *static_cast<const u8*>(Src);
}
void UByteProperty::CopyCompleteValue(void* Dest, const void* Src, UObject*)
{
    // Elements are one byte wide, so ArrayDim is also the byte count.
    std::memcpy(Dest, Src, ArrayDim);
}

// ---------------------------------------------------------------------------
// Int, Float, Name.

void UIntProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    ElementSize = 4;
    // Rounds the owner's size up to a multiple of 4, so a size of 10 puts the integer at 12.
    Offset = AlignedOwnerSize(4);
}
s32 UIntProperty::Identical(const void* A, const void* B)
{
    return *static_cast<const s32*>(A) == (B ? *static_cast<const s32*>(B) : 0);
}
void UIntProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.LogText("INT");
}
void UIntProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    // The typed operator is used instead of a raw write, so the archive knows it is handling a
    // 32-bit integer.
    Ar << *static_cast<s32*>(Value);
}
void UIntProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    std::memcpy(Dest, Src, 4);
}
void UIntProperty::CopyCompleteValue(void* Dest, const void* Src, UObject*)
{
    std::memcpy(Dest, Src, size_t(ArrayDim) * 4);
}

void UFloatProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    ElementSize = 4;
    Offset = AlignedOwnerSize(4);
}
s32 UFloatProperty::Identical(const void* A, const void* B)
{
    // Compares as floating point and not bit by bit: -0.0 equals 0.0, and a NaN differs even from
    // itself, so such a value is never left out as default.
    return *static_cast<const float*>(A) == (B ? *static_cast<const float*>(B) : 0.f);
}
void UFloatProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.LogText("FLOAT");
}
void UFloatProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    Ar << *static_cast<float*>(Value);
}
void UFloatProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    std::memcpy(Dest, Src, 4);
}
void UFloatProperty::CopyCompleteValue(void* Dest, const void* Src, UObject*)
{
    std::memcpy(Dest, Src, size_t(ArrayDim) * 4);
}

void UNameProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    // A name is held in an object as a 4-byte index and not as text, so it can be copied and
    // compared like an integer.
    ElementSize = 4;
    Offset = AlignedOwnerSize(4);
}
s32 UNameProperty::Identical(const void* A, const void* B)
{
    // Compares the indices directly; a null B counts as index 0.
    return static_cast<const FName*>(A)->GetIndex() == (B ? static_cast<const FName*>(B)->GetIndex() : 0);
}
void UNameProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.LogText("FName");
}
void UNameProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    // Going through the archive's name operator lets the garbage marker see the name and clear its
    // bit.
    Ar << *static_cast<FName*>(Value);
}
void UNameProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    std::memcpy(Dest, Src, 4);
}
void UNameProperty::CopyCompleteValue(void* Dest, const void* Src, UObject*)
{
    std::memcpy(Dest, Src, size_t(ArrayDim) * 4);
}

// ---------------------------------------------------------------------------
// Bool.

void UBoolProperty::Serialize(FArchive& Ar)
{
    UProperty::Serialize(Ar);
    // The mask is not part of the stored data because LinkProperty works it out again. Archives
    // that neither load nor save still see it.
    if (!Ar.IsLoading() && !Ar.IsSaving()) Ar << BitMask;
}
void UBoolProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    ElementSize = 4;
    UBoolProperty* PrevBool = UBoolProperty::CastObject(Prev);
    UField* Owner = UField::CastObject(Outer);
    // Consecutive booleans share a 32-bit word. The first gets mask 1, the second mask 2 at the
    // same offset, and so on to the 32nd. Shifting that one's mask gives 0, so the 33rd opens a
    // new word, as does any boolean that does not directly follow another.
    if (Owner && Owner->PacksBoolProperties() && PrevBool && (PrevBool->BitMask << 1) != 0)
    {
        Offset = PrevBool->Offset;
        BitMask = PrevBool->BitMask << 1;
    }
    else
    {
        Offset = AlignedOwnerSize(4);
        BitMask = 1;
    }
}
s32 UBoolProperty::Identical(const void* A, const void* B)
{
    u32 Other = B ? *static_cast<const u32*>(B) : 0;
    // Just this property's bit counts. With words 5 and 1, the property with mask 4 differs while
    // the one with mask 1 is identical.
    return ((*static_cast<const u32*>(A) ^ Other) & BitMask) == 0;
}
void UBoolProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.LogText("BITFIELD");
}
void UBoolProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    u32& Word = *static_cast<u32*>(Value);
    // The stream carries one whole byte for each boolean. On loading, a non-zero byte sets the bit
    // and zero clears it, while the other flags in the word stay untouched.
    u8 Byte = (Word & BitMask) ? 1 : 0;
    Ar << Byte;
    if (Byte)
        Word |= BitMask;
    else
        Word &= ~BitMask;
}
void UBoolProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    u32& D = *static_cast<u32*>(Dest);
    // Keeps the other bits of the destination, which belong to neighbouring booleans.
    D = (D & ~BitMask) | (*static_cast<const u32*>(Src) & BitMask);
}
void UBoolProperty::CopyCompleteValue(void* Dest, const void* Src, UObject* Owner)
{
    // Each element goes through the masked copy, because copying whole words would overwrite the
    // other flags stored in them.
    for (s32 i = 0; i < ArrayDim; i++)
        CopySingleValue(static_cast<u8*>(Dest) + i * ElementSize,
                        static_cast<const u8*>(Src) + i * ElementSize, Owner);
}

// ---------------------------------------------------------------------------
// Object and class.

void UObjectProperty::Serialize(FArchive& Ar)
{
    UProperty::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(PropertyClass);
}
void UClassProperty::Serialize(FArchive& Ar)
{
    UObjectProperty::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(MetaClass);
}
// Value is the first element, and the loop covers the whole static array. References to objects
// not being deleted stay as they are.
void UObjectProperty::ClearDeletedReferences(void* Value)
{
    for (s32 i = 0; i < ArrayDim; i++)
    {
        UObject*& Ref = static_cast<UObject**>(Value)[i];
        if (Ref && Ref->IsBeingDeleted())
        {
            Ref->RecordModification();
            Ref = nullptr;
        }
    }
}
void UObjectProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    ElementSize = HOST_ObjectSize;
    Offset = AlignedOwnerSize(HOST_PointerAlign);
    // Both flags are needed. The resulting CPF_NeedCtorLink is what makes CopyCompleteValue
    // duplicate the object and not share the pointer.
    if ((PropertyFlags & CPF_Instanced) && (PropertyFlags & CPF_InstancedPart))
        PropertyFlags |= CPF_NeedCtorLink;
}
s32 UObjectProperty::Identical(const void* A, const void* B)
{
    // Compares identity, not contents, so an instanced part and its copy count as different.
    return *static_cast<UObject* const*>(A) == (B ? *static_cast<UObject* const*>(B) : nullptr);
}
void UObjectProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.Printf("class %s*", PropertyClass ? PropertyClass->GetCppName() : "UObject");
}
void UObjectProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    // A class property also passes its MetaClass, so the reference can be checked against it as
    // well as against PropertyClass.
    UClassProperty* AsClassProperty = UClassProperty::CastObject(this);
    SerializeCheckedObjectRef(Ar, *static_cast<UObject**>(Value), PropertyClass, *Name,
                              AsClassProperty ? AsClassProperty->MetaClass : nullptr);
}
// Shares the pointer even for an instanced part; the duplicate is made in CopyCompleteValue.
void UObjectProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    *static_cast<UObject**>(Dest) = *static_cast<UObject* const*>(Src);
}
void UObjectProperty::CopyCompleteValue(void* Dest, const void* Src, UObject* Owner)
{
    for (s32 i = 0; i < ArrayDim; i++)
    {
        UObject* Source = static_cast<UObject* const*>(Src)[i];
        UObject*& Target = static_cast<UObject**>(Dest)[i];
        // An ordinary reference or a null is simply shared.
        if (!(PropertyFlags & CPF_NeedCtorLink) || !Source)
        {
            Target = Source;
            continue;
        }
        // An instanced part: the owner gets its own copy.
        UObject* NewOuter = Owner ? Owner->Outer : GTransientPackage;
        // The copy is created beside the owner, in the owner's Outer, or in the transient package
        // when there is no owner. If creation fails, the target becomes null and does not fall
        // back to sharing the source.
        UObject* Copy =
            UObject::CreateObject(Source->Class, NewOuter, FName(NAME_None), 0, nullptr, GErrorDevice, 0);
        if (Copy)
        {
            s32 Size = Source->Class->GetStructSize();
            // The source serves as the defaults for the whole structure size, so the copy starts
            // with the source's values and not those of its class.
            UObject::InitPropertyValues(Copy, Size, Source->Class, Source, Size, Copy, 0);
        }
        Target = Copy;
    }
}

// ---------------------------------------------------------------------------
// String.

void UStrProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    ElementSize = HOST_StringSize;
    Offset = AlignedOwnerSize(alignof(FString));
    // CPF_NeedCtorLink tells the array code below that elements own memory and must be destroyed
    // and copied one at a time. Native strings do not get it here.
    if (!(PropertyFlags & CPF_Native)) PropertyFlags |= CPF_NeedCtorLink;
}
s32 UStrProperty::Identical(const void* A, const void* B)
{
    // Letter case is ignored and a null B equals an empty string. A value that differs from its
    // default just in case, such as "Red" against "red", is therefore not exported as a change.
    const char* Other = B ? **static_cast<const FString*>(B) : "";
    return appStricmp(**static_cast<const FString*>(A), Other) == 0;
}
void UStrProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.LogText("FString");
}
void UStrProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    Ar << *static_cast<FString*>(Value);
}
void UStrProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    *static_cast<FString*>(Dest) = *static_cast<const FString*>(Src);
}
void UStrProperty::CopyCompleteValue(void* Dest, const void* Src, UObject* Owner)
{
    // String assignment needs a valid destination, which is why fresh array storage is zeroed
    // before it is filled.
    for (s32 i = 0; i < ArrayDim; i++)
        CopySingleValue(static_cast<FString*>(Dest) + i, static_cast<const FString*>(Src) + i, Owner);
}
void UStrProperty::DestroyValue(void* Value)
{
    // Clears every element of the static array, so callers pass the address of the first one and
    // must not loop over ArrayDim themselves.
    for (s32 i = 0; i < ArrayDim; i++)
        static_cast<FString*>(Value)[i].Empty();
}

// ---------------------------------------------------------------------------
// Fixed array.

void UFixedArrayProperty::Serialize(FArchive& Ar)
{
    UProperty::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(Inner) << Count;
}
void UFixedArrayProperty::ClearDeletedReferences(void* Value)
{
    for (s32 i = 0; i < Count; i++)
        Inner->ClearDeletedReferences(static_cast<u8*>(Value) + i * Inner->ElementSize);
}
void UFixedArrayProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    // The inner property's data must be loaded and linked before its ElementSize can be used
    // below.
    Ar.LoadObjectData(Inner);
    Inner->LinkProperty(Ar, nullptr);
    // Five inner elements of 12 bytes make one element of 60. The product is kept in 16 bits, so
    // it must stay below 65536.
    ElementSize = u16(Inner->ElementSize * Count);
    // At least 4-byte alignment, or more if the inner type asks for it, so an inner structure with
    // alignment 16 starts on a multiple of 16.
    Offset = AlignedOwnerSize(Inner->HostAlignment() > 4 ? Inner->HostAlignment() : 4);
    if (!(PropertyFlags & CPF_Native)) PropertyFlags |= Inner->PropertyFlags & CPF_NeedCtorLink;
}
s32 UFixedArrayProperty::Identical(const void* A, const void* B)
{
    for (s32 i = 0; i < Count; i++)
        if (!Inner->Identical(static_cast<const u8*>(A) + i * Inner->ElementSize,
                              B ? static_cast<const u8*>(B) + i * Inner->ElementSize : nullptr))
            return 0;
    return 1;
}
void UFixedArrayProperty::ExportCppType(FOutputDevice& Out, s32 Hint)
{
    Inner->ExportCppType(Out, Hint);
    Out.Printf("[%i]", Count);
}
void UFixedArrayProperty::SerializeItem(FArchive& Ar, void* Value, s32 Budget)
{
    // The budget is shared evenly with the remainder dropped: 100 over 3 elements gives 33 each.
    // The test avoids dividing by an empty array's zero count.
    s32 Each = Count ? Budget / Count : 0;
    for (s32 i = 0; i < Count; i++)
        Inner->SerializeItem(Ar, static_cast<u8*>(Value) + i * Inner->ElementSize, Each);
}
void UFixedArrayProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    for (s32 i = 0; i < Count; i++)
        Inner->CopyCompleteValue(static_cast<u8*>(Dest) + i * Inner->ElementSize,
                                 static_cast<const u8*>(Src) + i * Inner->ElementSize, nullptr);
}
void UFixedArrayProperty::DestroyValue(void* Value)
{
    for (s32 i = 0; i < Count; i++)
        Inner->DestroyValue(static_cast<u8*>(Value) + i * Inner->ElementSize);
}

// ---------------------------------------------------------------------------
// Dynamic array.

void UArrayProperty::Serialize(FArchive& Ar)
{
    UProperty::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(Inner);
}
void UArrayProperty::AddCppField(UField* Field)
{
    // A later call replaces the inner property, and a field that is not a property leaves it null.
    Inner = UProperty::CastObject(Field);
}
void UArrayProperty::ClearDeletedReferences(void* Value)
{
    for (s32 d = 0; d < ArrayDim; d++)
    {
        // There are two levels here: ArrayDim counts array headers laid out side by side, and Num
        // counts the elements each header points to.
        FArray& A = AsArray(static_cast<u8*>(Value) + d * ElementSize);
        for (s32 i = 0; i < A.Num; i++)
            Inner->ClearDeletedReferences(static_cast<u8*>(A.Data) + i * Inner->ElementSize);
    }
}
void UArrayProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    Ar.LoadObjectData(Inner);
    Inner->LinkProperty(Ar, nullptr);
    // This is the size of the header alone; the elements live in a separate allocation, so Inner's
    // size does not affect the owner's layout.
    ElementSize = HOST_ArraySize;
    Offset = AlignedOwnerSize(alignof(FArray));
    if (!(PropertyFlags & CPF_Native)) PropertyFlags |= CPF_NeedCtorLink;
}
s32 UArrayProperty::Identical(const void* A, const void* B)
{
    const FArray& X = AsArray(A);
    // A null B counts as an empty array. The loop below may still use B, because with B null it is
    // reached just when X is empty and then runs no pass.
    s32 OtherNum = B ? AsArray(B).Num : 0;
    if (X.Num != OtherNum) return 0;
    for (s32 i = 0; i < X.Num; i++)
        if (!Inner->Identical(static_cast<const u8*>(X.Data) + i * Inner->ElementSize,
                              static_cast<const u8*>(AsArray(B).Data) + i * Inner->ElementSize))
            return 0;
    return 1;
}
void UArrayProperty::ExportCppType(FOutputDevice& Out, s32 Hint)
{
    // Hint selects between two template names, and it is passed on so that a nested array gets the
    // same form.
    Out.LogText(Hint ? "TArray<" : "TArrayNoInit<");
    Inner->ExportCppType(Out, Hint);
    Out.LogText(">");
}

namespace
{
// Empties an array value, reserving room for Count elements of Size bytes.
void EmptyArray(FArray& A, s32 Count, s32 Size)
{
    // Elements are dropped without being destroyed, so a caller whose elements own memory must
    // destroy them first.
    A.Num = 0;
    A.Max = Count;
    A.Realloc(Size);
}
} // namespace

void UArrayProperty::SerializeItem(FArchive& Ar, void* Value, s32 Budget)
{
    FArray& A = AsArray(Value);
    const s32 Size = Inner->ElementSize;
    s32 Count = A.Num;
    SerializePackedIndex(Ar, Count);
    if (Ar.IsLoading())
    {
        // The old contents go before the count is checked, so a rejected load leaves an empty
        // array and not the former values.
        DestroyValue(Value);
        // Every element takes at least one byte of the stream.
        s32 Remaining = Ar.RemainingBytes();
        // Refuses a damaged count before any memory is reserved: 1000 elements with 10 bytes left
        // set the error flag. A negative Remaining skips the comparison, while a negative count is
        // rejected in either case.
        if (Count < 0 || (Remaining >= 0 && Count > Remaining))
        {
            Ar.Error = 1;
            return;
        }
        EmptyArray(A, Count, Size);
        // Elements of an empty structure take no storage at all.
        if (Count && Size) std::memset(A.Data, 0, size_t(Count) * size_t(Size));
        // Set after the storage is zeroed, so string and array elements are in a valid empty state
        // when the loop below loads into them.
        A.Num = Count;
    }
    // Each element gets an equal share of the budget, and an empty array skips the division.
    s32 Each = Count ? Budget / Count : 0;
    for (s32 i = 0; i < A.Num; i++)
        Inner->SerializeItem(Ar, static_cast<u8*>(A.Data) + i * Size, Each);
}
void UArrayProperty::CopyCompleteValue(void* Dest, const void* Src, UObject* Owner)
{
    FArray& D = AsArray(Dest);
    const FArray& S = AsArray(Src);
    // Copying an array onto itself must stop here, because emptying the destination would also
    // discard the source.
    if (&D == &S) return;
    const s32 Size = Inner->ElementSize;
    // Elements that own memory release it before the block is resized; plain ones need no such
    // step.
    if (Inner->PropertyFlags & CPF_NeedCtorLink)
        for (s32 i = 0; i < D.Num; i++)
            Inner->DestroyValue(static_cast<u8*>(D.Data) + i * Size);
    EmptyArray(D, S.Num, Size);
    if (!S.Num) return;
    // Plain elements can be copied as one block. Owning elements cannot, since both arrays would
    // then point at the same strings or nested arrays.
    if (!(Inner->PropertyFlags & CPF_NeedCtorLink))
        std::memcpy(D.Data, S.Data, size_t(S.Num) * size_t(Size));
    else
    {
        // The per-element copy assigns over whatever is in the destination, so the new storage has
        // to be zeroed first.
        std::memset(D.Data, 0, size_t(S.Num) * size_t(Size));
        for (s32 i = 0; i < S.Num; i++)
            Inner->CopyCompleteValue(static_cast<u8*>(D.Data) + i * Size,
                                     static_cast<const u8*>(S.Data) + i * Size, Owner);
    }
    // Num stays 0 until the elements are filled in.
    D.Num = S.Num;
}
void UArrayProperty::DestroyValue(void* Value)
{
    FArray& A = AsArray(Value);
    if (Inner->PropertyFlags & CPF_NeedCtorLink)
        for (s32 i = 0; i < A.Num; i++)
            Inner->DestroyValue(static_cast<u8*>(A.Data) + i * Inner->ElementSize);
    // All three header fields are reset after the free, so destroying the value again does nothing
    // and it can be filled anew.
    if (A.Data) GAllocator->Free(A.Data);
    A.Data = nullptr;
    A.Num = 0;
    A.Max = 0;
}

// ---------------------------------------------------------------------------
// Map: laid out, never copied, compared or stored.

void UMapProperty::Serialize(FArchive& Ar)
{
    UProperty::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(Key) << reinterpret_cast<UObject*&>(Value);
}
void UMapProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    // Key and Value are loaded and linked like an array's inner property, although the map's own
    // size is a constant that does not depend on them.
    Ar.LoadObjectData(Key);
    Ar.LoadObjectData(Value);
    Key->LinkProperty(Ar, nullptr);
    Value->LinkProperty(Ar, nullptr);
    ElementSize = HOST_MapSize;
    Offset = AlignedOwnerSize(alignof(TMap<s32, s32>));
    if (!(PropertyFlags & CPF_Native)) PropertyFlags |= CPF_NeedCtorLink;
}
s32 UMapProperty::Identical(const void*, const void*)
{
    // Maps always count as identical, so ExportText leaves a map out whenever it is given a
    // separate default block.
    return 1;
}
void UMapProperty::ExportCppType(FOutputDevice& Out, s32 Hint)
{
    Out.LogText("TMap<");
    Key->ExportCppType(Out, Hint);
    Out.LogText(",");
    Value->ExportCppType(Out, Hint);
    Out.LogText(">");
}
void UMapProperty::SerializeItem(FArchive&, void*, s32) {}
void UMapProperty::CopySingleValue(void*, const void*, UObject*) {}
void UMapProperty::DestroyValue(void*) {}

// ---------------------------------------------------------------------------
// Structure.

void UStructProperty::Serialize(FArchive& Ar)
{
    UProperty::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(Struct);
}
void UStructProperty::ClearDeletedReferences(void* Value)
{
    for (s32 i = 0; i < ArrayDim; i++)
        Struct->ClearDeletedReferences(static_cast<u8*>(Value) + i * ElementSize);
}
// Containers ask this when they place a structure. An unset Struct falls back to 4, and a
// structure needing vector alignment answers 16 whatever its fields need.
s32 UStructProperty::HostAlignment()
{
    if (!Struct) return 4;
    if (Struct->NeedsVectorAlignment()) return 16;
    return Struct->GetHostAlignment();
}
void UStructProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    Ar.LoadObjectData(Struct);
    const bool Vector = Struct->NeedsVectorAlignment();
    // A vector-aligned structure is padded so that array elements stay aligned: 20 bytes of
    // properties become 32. Other structures keep their exact size.
    ElementSize = u16(Vector ? appRoundUp(Struct->PropertiesSize, 16) : Struct->PropertiesSize);
    // Small structures align by size and not by their fields: 2 bytes align to 2, and 1 or 3 bytes
    // to 1. From 4 bytes up the structure's own alignment is used.
    s32 Align;
    if (Vector)
        Align = 16;
    else if (ElementSize == 2)
        Align = 2;
    else if (ElementSize < 4)
        Align = 1;
    else
        Align = Struct->GetHostAlignment();
    Offset = AlignedOwnerSize(Align);
    // The flag is taken on just when some field of the structure sits on its constructor link, so
    // an array of plain structures can still be copied as one block.
    if (Struct->ConstructorLink && !(PropertyFlags & CPF_Native)) PropertyFlags |= CPF_NeedCtorLink;
}
s32 UStructProperty::Identical(const void* A, const void* B)
{
    // Goes field by field through the structure and its parents and not over raw bytes, so padding
    // does not count and each type applies its own rule, such as ignoring case in strings.
    for (UStruct* S = Struct; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
            if (UProperty* P = UProperty::CastObject(F))
                for (s32 i = 0; i < P->ArrayDim; i++)
                {
                    s32 At = P->Offset + i * P->ElementSize;
                    if (!P->Identical(static_cast<const u8*>(A) + At,
                                      B ? static_cast<const u8*>(B) + At : nullptr))
                        return 0;
                }
    return 1;
}
void UStructProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.LogText(Struct->GetCppName());
}
void UStructProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    const bool Binary = Struct->Name == FName(NAME_Vector) || Struct->Name == FName(NAME_Rotator) ||
                        Struct->Name == FName(NAME_Color);
    // Tagged storage is used for loading and saving, except for the three fixed structures, which
    // are written as bare values. Archives that do neither, such as ones that just visit
    // references, take the binary path for every structure.
    if ((Ar.IsLoading() || Ar.IsSaving()) && !Binary)
        Struct->SerializeTaggedProperties(Ar, Value, nullptr);
    else
    {
        // The structure's own data must be present before its fields can be walked.
        Ar.LoadObjectData(Struct);
        Struct->SerializeValueBinary(Ar, Value, 0);
    }
}
void UStructProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    for (UStruct* S = Struct; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
            if (UProperty* P = UProperty::CastObject(F))
                P->CopyCompleteValue(static_cast<u8*>(Dest) + P->Offset,
                                     static_cast<const u8*>(Src) + P->Offset, nullptr);
}
void UStructProperty::DestroyValue(void* Value)
{
    for (s32 i = 0; i < ArrayDim; i++)
        for (UProperty* P = Struct->ConstructorLink; P; P = P->ConstructorLinkNext)
            P->DestroyValue(static_cast<u8*>(Value) + i * ElementSize + P->Offset);
}

// ---------------------------------------------------------------------------
// Delegate.

void UDelegateProperty::Serialize(FArchive& Ar)
{
    UProperty::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(Function);
}
void UDelegateProperty::ClearDeletedReferences(void* Value)
{
    for (s32 i = 0; i < ArrayDim; i++)
    {
        FScriptDelegate& D = static_cast<FScriptDelegate*>(Value)[i];
        // Object and function name are cleared together, so no name is left behind without its
        // object.
        if (D.Object && D.Object->IsBeingDeleted())
        {
            D.Object->RecordModification();
            D.Object = nullptr;
            D.FunctionName = FName(NAME_None);
        }
    }
}
void UDelegateProperty::LinkProperty(FArchive& Ar, UProperty* Prev)
{
    UProperty::LinkProperty(Ar, Prev);
    ElementSize = HOST_DelegateSize;
    Offset = AlignedOwnerSize(alignof(FScriptDelegate));
    // Set without looking at CPF_Native, unlike the other types. Arrays of delegates therefore go
    // through CopyCompleteValue below, with its change of target, and not through a block copy.
    PropertyFlags |= CPF_NeedCtorLink;
}
s32 UDelegateProperty::Identical(const void* A, const void* B)
{
    const FScriptDelegate& X = *static_cast<const FScriptDelegate*>(A);
    // Against a null default just the object matters, so an unbound delegate is identical even if
    // it still holds a function name.
    if (!B) return X.Object == nullptr;
    const FScriptDelegate& Y = *static_cast<const FScriptDelegate*>(B);
    return X.Object == Y.Object && X.FunctionName == Y.FunctionName;
}
void UDelegateProperty::ExportCppType(FOutputDevice& Out, s32)
{
    Out.LogText("FScriptDelegate");
}
void UDelegateProperty::SerializeItem(FArchive& Ar, void* Value, s32)
{
    FScriptDelegate& D = *static_cast<FScriptDelegate*>(Value);
    Ar << D.Object << D.FunctionName;
}
// Copies the binding unchanged; the change of target happens in CopyCompleteValue.
void UDelegateProperty::CopySingleValue(void* Dest, const void* Src, UObject*)
{
    *static_cast<FScriptDelegate*>(Dest) = *static_cast<const FScriptDelegate*>(Src);
}
void UDelegateProperty::CopyCompleteValue(void* Dest, const void* Src, UObject* Owner)
{
    for (s32 i = 0; i < ArrayDim; i++)
    {
        FScriptDelegate& D = static_cast<FScriptDelegate*>(Dest)[i];
        const FScriptDelegate& S = static_cast<const FScriptDelegate*>(Src)[i];
        D.FunctionName = S.FunctionName;
        // A delegate whose target is a class, copied into an instance of that class, is bound to
        // the instance. If S.Object is class Door and Owner is a Door, the copy points at Owner.
        // With no owner, or an owner of another class, the source's target is kept.
        if (Owner && S.Object && S.Object->Class == UClass::StaticClass() &&
            Owner->IsA(static_cast<UClass*>(S.Object)))
            D.Object = Owner;
        else
            D.Object = S.Object;
    }
}

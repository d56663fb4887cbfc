#include "core/object/object.h"

#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <cstddef>
#include <cstdio>
#include <type_traits>

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A native record with every kind of member whose size differs on this host.
class UNativeRecord : public UObject
{
    DECLARE_CLASS(UNativeRecord, UObject, 0, Core)
    UNativeRecord() {}
    void StaticConstructor()
    {
        // Declared last to first: each declaration goes to the head of the list.
        UClass* C = GetClass();
        new (C, N("Bits")) UIntProperty(EC_CppProperty, offsetof(UNativeRecord, Bits), "", 0);
        new (C, N("F")) UFloatProperty(EC_CppProperty, offsetof(UNativeRecord, F), "", 0);
        new (C, N("D")) UDelegateProperty();
        UArrayProperty* Array =
            new (C, N("A")) UArrayProperty(EC_CppProperty, offsetof(UNativeRecord, A), "", 0);
        new (Array, N("AInner")) UIntProperty(EC_CppProperty, 0, "", 0);
        new (C, N("Nm")) UNameProperty(EC_CppProperty, offsetof(UNativeRecord, Nm), "", 0);
        new (C, N("S")) UStrProperty(EC_CppProperty, offsetof(UNativeRecord, S), "", 0);
        new (C, N("B2")) UByteProperty(EC_CppProperty, offsetof(UNativeRecord, B2), "", 0);
        new (C, N("O"))
            UObjectProperty(EC_CppProperty, offsetof(UNativeRecord, O), "", 0, UObject::StaticClass());
        new (C, N("I")) UIntProperty(EC_CppProperty, offsetof(UNativeRecord, I), "", 0);
        new (C, N("B")) UByteProperty(EC_CppProperty, offsetof(UNativeRecord, B), "", 0);
    }
    u8 B;
    s32 I;
    UObject* O;
    u8 B2;
    FString S;
    FName Nm;
    TArray<s32> A;
    FScriptDelegate D;
    float F;
    u32 Bits;
};
#pragma GCC diagnostic pop

class AActor : public UObject
{
    DECLARE_CLASS(AActor, UObject, 0, Engine)
    AActor() {}
};
class APawn : public AActor
{
    DECLARE_CLASS(APawn, AActor, 0, Engine)
    APawn() {}
};
class UBare : public UObject
{
    DECLARE_CLASS(UBare, UObject, CLASS_NoDefaults, Core)
    UBare() {}
};

// A native record with a vector member: 16-byte aligned on this host.
class UAlignedRecord : public UObject
{
    DECLARE_CLASS(UAlignedRecord, UObject, 0, Core)
    UAlignedRecord() {}
    alignas(16) float Vector[4];
    u8 Tail;
};

class ClassTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Pkg = UObject::FindOrCreatePackage(nullptr, N("Script"));
    }
    template <class T> T* Make(UObject* Outer, const char* Name)
    {
        return CreateObject<T>(T::StaticClass(), Outer, N(Name), 0);
    }
    // A property appended to the end of a script structure's field list.
    template <class P> P* Add(UField* Owner, const char* Name, u32 Flags = 0)
    {
        P* Prop = Make<P>(Owner, Name);
        if constexpr (std::is_base_of_v<UProperty, P>) Prop->PropertyFlags = Flags;
        if (UStruct* S = UStruct::CastObject(Owner))
        {
            UField** Tail = &S->Children;
            while (*Tail)
                Tail = &(*Tail)->Next;
            *Tail = Prop;
        }
        return Prop;
    }
    UStruct* MakeStruct(const char* Name, UStruct* Super = nullptr)
    {
        UStruct* S = Make<UStruct>(Pkg, Name);
        S->SuperField = Super;
        return S;
    }
    FArchive Ar;
    UPackage* Pkg = nullptr;
};

TEST_F(ClassTest, ScriptLayoutMatchesTheNativeRecord)
{
    UClass* Native = UNativeRecord::StaticClass();
    ASSERT_EQ(Native->PropertiesSize, s32(sizeof(UNativeRecord)));
    UClass* Script = Make<UClass>(Pkg, "ScriptRecord");
    Script->SuperField = UObject::StaticClass();
    Add<UByteProperty>(Script, "B");
    Add<UIntProperty>(Script, "I");
    Add<UObjectProperty>(Script, "O");
    Add<UByteProperty>(Script, "B2");
    Add<UStrProperty>(Script, "S");
    Add<UNameProperty>(Script, "Nm");
    Add<UArrayProperty>(Script, "A")->Inner = Make<UIntProperty>(Script, "AInner");
    Add<UDelegateProperty>(Script, "D");
    Add<UFloatProperty>(Script, "F");
    Add<UIntProperty>(Script, "Bits");
    Script->LayoutProperties(Ar, 1);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    struct
    {
        const char* Name;
        size_t Offset;
    } Expected[] = {
        {"B", offsetof(UNativeRecord, B)}, {"I", offsetof(UNativeRecord, I)},
        {"O", offsetof(UNativeRecord, O)}, {"B2", offsetof(UNativeRecord, B2)},
        {"S", offsetof(UNativeRecord, S)}, {"Nm", offsetof(UNativeRecord, Nm)},
        {"A", offsetof(UNativeRecord, A)}, {"D", offsetof(UNativeRecord, D)},
        {"F", offsetof(UNativeRecord, F)}, {"Bits", offsetof(UNativeRecord, Bits)},
    };
#pragma GCC diagnostic pop
    for (auto& E : Expected)
    {
        UProperty* P = FindFieldOfClass<UProperty>(Script, N(E.Name));
        ASSERT_NE(P, nullptr) << E.Name;
        EXPECT_EQ(P->Offset, s32(E.Offset)) << E.Name;
        if (UProperty* NP = FindFieldOfClass<UProperty>(Native, N(E.Name)); NP && E.Name[0] != 'D')
        {
            EXPECT_EQ(NP->Offset, s32(E.Offset)) << E.Name;
        }
    }
    EXPECT_EQ(Script->PropertiesSize, s32(sizeof(UNativeRecord)));
    // Strings and arrays need construction, so they are on the constructor list.
    s32 Linked = 0;
    for (UProperty* P = Script->ConstructorLink; P; P = P->ConstructorLinkNext)
        Linked++;
    EXPECT_EQ(Linked, 3); // S, A, D
}

TEST_F(ClassTest, ThirtyTwoBoolsShareAWordAndTheNextStartsAnother)
{
    UStruct* S = MakeStruct("Flags");
    UBoolProperty* Bools[33];
    for (s32 i = 0; i < 33; i++)
    {
        char Name[16];
        std::snprintf(Name, sizeof(Name), "Bit%i", i);
        Bools[i] = Add<UBoolProperty>(S, Name);
    }
    UIntProperty* After = Add<UIntProperty>(S, "After");
    UBoolProperty* Lone = Add<UBoolProperty>(S, "Lone");
    S->LayoutProperties(Ar, 1);
    for (s32 i = 0; i < 32; i++)
    {
        EXPECT_EQ(Bools[i]->Offset, 0) << i;
        EXPECT_EQ(Bools[i]->BitMask, 1u << i) << i;
    }
    EXPECT_EQ(Bools[32]->Offset, 4);
    EXPECT_EQ(Bools[32]->BitMask, 1u);
    EXPECT_EQ(After->Offset, 8);
    EXPECT_EQ(Lone->Offset, 12);
    EXPECT_EQ(Lone->BitMask, 1u);
    EXPECT_EQ(S->PropertiesSize, 16);

    // Function parameters each get a word.
    UFunction* F = Make<UFunction>(Pkg, "Fn");
    UBoolProperty* P0 = Add<UBoolProperty>(F, "P0", CPF_Parm);
    UBoolProperty* P1 = Add<UBoolProperty>(F, "P1", CPF_Parm);
    F->LayoutProperties(Ar, 1);
    EXPECT_EQ(P0->Offset, 0);
    EXPECT_EQ(P1->Offset, 4);
    EXPECT_EQ(P1->BitMask, 1u);
}

TEST_F(ClassTest, VectorStructuresSitOnSixteenBytes)
{
    UStruct* Vector = MakeStruct("Vector");
    Add<UFloatProperty>(Vector, "X");
    Add<UFloatProperty>(Vector, "Y");
    Add<UFloatProperty>(Vector, "Z");
    Vector->LayoutProperties(Ar, 1);
    EXPECT_EQ(Vector->PropertiesSize, 12);

    UStruct* Holder = MakeStruct("Holder");
    UByteProperty* Small = Add<UByteProperty>(Holder, "Small");
    UStructProperty* V = Add<UStructProperty>(Holder, "V");
    V->Struct = Vector;
    Holder->LayoutProperties(Ar, 1);
    EXPECT_EQ(Small->Offset, 0);
    EXPECT_EQ(V->ElementSize, 16);
    EXPECT_EQ(V->Offset, 16);
    EXPECT_TRUE(Holder->StructFlags & STRUCT_VectorAligned);
    EXPECT_EQ(Holder->PropertiesSize, 32);

    UStruct* Derived = MakeStruct("Derived", Holder);
    UByteProperty* Extra = Add<UByteProperty>(Derived, "Extra");
    Derived->LayoutProperties(Ar, 1);
    EXPECT_EQ(Extra->Offset, 32);
    EXPECT_TRUE(Derived->StructFlags & STRUCT_VectorAligned);
    EXPECT_EQ(Derived->PropertiesSize, 48);

    // A byte after an odd member is not aligned; an int is.
    UStruct* Odd = MakeStruct("Odd");
    Add<UByteProperty>(Odd, "A");
    UByteProperty* B = Add<UByteProperty>(Odd, "B");
    UIntProperty* I = Add<UIntProperty>(Odd, "I");
    Odd->LayoutProperties(Ar, 1);
    EXPECT_EQ(B->Offset, 1);
    EXPECT_EQ(I->Offset, 4);
}

TEST_F(ClassTest, ScriptSubclassesOfAVectorAlignedNativeRecordEndOnSixteenBytes)
{
    static_assert(alignof(UAlignedRecord) == 16);
    UClass* Native = UAlignedRecord::StaticClass();
    EXPECT_TRUE(Native->StructFlags & STRUCT_VectorAligned);
    EXPECT_FALSE(UNativeRecord::StaticClass()->StructFlags & STRUCT_VectorAligned);
    UClass* Script = Make<UClass>(Pkg, "AlignedScript");
    Script->SuperField = Native;
    UIntProperty* Extra = Add<UIntProperty>(Script, "Extra");
    Script->LayoutProperties(Ar, 1);
    EXPECT_EQ(Extra->Offset, s32(sizeof(UAlignedRecord)));
    // The block ends on 16 bytes, so the heap's size-based alignment keeps
    // the native record aligned.
    EXPECT_EQ(Script->PropertiesSize, s32(sizeof(UAlignedRecord)) + 16);
}

TEST_F(ClassTest, LoadingAFunctionRecomputesItsParameters)
{
    struct Case
    {
        bool WithReturn;
        u8 Parms;
        u16 Size;
        u16 Return;
    } Cases[] = {{true, 4, 16, 12}, {false, 3, 12, 0xffff}};
    for (const Case& C : Cases)
    {
        UFunction* F = Make<UFunction>(Pkg, C.WithReturn ? "WithReturn" : "NoReturn");
        Add<UIntProperty>(F, "A", CPF_Parm);
        Add<UBoolProperty>(F, "B", CPF_Parm);
        Add<UBoolProperty>(F, "C", CPF_Parm | CPF_OutParm);
        if (C.WithReturn) Add<UFloatProperty>(F, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        Add<UIntProperty>(F, "Local");
        F->NativeIndex = 129;
        F->FunctionFlags = FUNC_Native;
        TArray<u8> Bytes;
        FObjectWriter Writer(Bytes);
        F->Serialize(Writer);

        F->NumParms = 99;
        F->ParmsSize = 999;
        F->ReturnValueOffset = 7;
        F->NativeIndex = 0;
        FObjectReader Reader(Bytes);
        F->Serialize(Reader);
        EXPECT_FALSE(Reader.GetError());
        EXPECT_EQ(F->NumParms, C.Parms);
        EXPECT_EQ(F->ParmsSize, C.Size);
        EXPECT_EQ(F->ReturnValueOffset, C.Return);
        EXPECT_EQ(F->NativeIndex, 129);
        EXPECT_EQ(F->PropertiesSize, C.Size + 4);
    }
}

// A stored class whose layout cannot hold the object header (no super class
// and no properties here) is refused instead of getting a short defaults block.
TEST_F(ClassTest, ClassesSmallerThanTheObjectHeaderAreRefused)
{
    struct Case
    {
        const char* Name;
        UClass* Super;
        bool Accepted;
    } Cases[] = {{"NoSuper", nullptr, false}, {"WithSuper", UObject::StaticClass(), true}};
    for (const Case& C : Cases)
    {
        UClass* Written = Make<UClass>(Pkg, C.Name);
        Written->SuperField = C.Super;
        TArray<u8> Bytes;
        FObjectWriter Writer(Bytes);
        Written->UState::Serialize(Writer);
        // The class part as a package holds it: flags, identifier, two empty
        // lists, within-class, configuration name, an empty list, no defaults.
        u32 Flags = 0;
        FGuid Guid;
        s32 Empty = 0;
        UObject* Within = nullptr;
        FName Config = FName(NAME_None), End = FName(NAME_None);
        if (Writer.SecondaryVersion < 30)
            Writer << Flags;
        else
        {
            u16 Short = 0;
            Writer << Short;
        }
        Writer << Guid;
        SerializePackedIndex(Writer, Empty);
        SerializePackedIndex(Writer, Empty);
        Writer << Within << Config;
        SerializePackedIndex(Writer, Empty);
        Writer << End;

        UClass* Loaded = Make<UClass>(Pkg, "Loaded");
        FObjectReader Reader(Bytes);
        Loaded->Serialize(Reader);
        EXPECT_EQ(!Reader.GetError(), C.Accepted) << C.Name;
        EXPECT_EQ(Loaded->GetDefaultObject() != nullptr, C.Accepted) << C.Name;
        if (!C.Accepted)
        {
            EXPECT_TRUE(Loaded->ClassFlags & CLASS_Abstract) << "no instance can be made of it";
            EXPECT_EQ(UObject::CreateObject(Loaded, Pkg, N("Instance"), 0, nullptr, &Errors, 0), nullptr);
        }
        UObject::DeleteObject(Loaded, 3);
    }
}

// A field list from a file may run on into another structure's fields. The
// layout stops there, and so do the reference and construction links: a
// property of the other structure was never laid out (no size, offset 0), and
// constructing an instance would copy its values over the object's header.
TEST_F(ClassTest, FieldListsEndWhereAnotherStructuresFieldsBegin)
{
    UStruct* Other = MakeStruct("Other");
    UIntProperty* Foreign = Add<UIntProperty>(Other, "Foreign", CPF_NeedCtorLink);
    Foreign->ArrayDim = 4000;
    UObjectProperty* ForeignRef = Add<UObjectProperty>(Other, "ForeignRef");
    ForeignRef->PropertyClass = UObject::StaticClass();

    UStruct* Record = MakeStruct("Record");
    UIntProperty* Own = Add<UIntProperty>(Record, "Own", CPF_NeedCtorLink);
    Own->Next = Foreign; // the stored list runs on into Other's fields
    Record->LayoutProperties(Ar, 1);

    EXPECT_EQ(Record->PropertiesSize, 4);
    EXPECT_EQ(Record->ConstructorLink, Own);
    EXPECT_EQ(Own->ConstructorLinkNext, nullptr);
    EXPECT_EQ(Record->RefLink, nullptr);
}

// A stored structure may name one object of its own to drop. An object a
// loader still holds (its data still to read or to finish) is never freed
// under the loader: the drop is refused as a fault of the file.
TEST_F(ClassTest, ADroppedObjectStillBeingLoadedIsRefused)
{
    struct Case
    {
        const char* Name;
        u32 Flags;
        bool Dropped;
    } Cases[] = {{"Loaded", 0, true},
                 {"DataToRead", OF_NeedsLoad, false},
                 {"LoadToFinish", OF_NeedsFinishLoad, false}};
    for (const Case& C : Cases)
    {
        UStruct* Loading = MakeStruct(C.Name);
        UObject* Inner = Make<UStruct>(Loading, "Inner");
        Inner->ObjectFlags |= C.Flags;
        const s32 InnerIndex = Inner->Index;
        // The structure's stored form from the version that names the
        // dropped object: field part, a discarded reference, no children,
        // a discarded name, two unused words, the dropped object, no code.
        TArray<u8> Bytes;
        FObjectWriter Writer(Bytes);
        Loading->UField::Serialize(Writer);
        UObject* None = nullptr;
        FName NoName = FName(NAME_None);
        s32 Zero = 0;
        Writer << None << None << NoName << Zero << Zero << Inner << Zero;

        FObjectReader Reader(Bytes);
        Reader.Version = 120;
        Loading->Serialize(Reader);
        EXPECT_EQ(Reader.GetError(), !C.Dropped) << C.Name;
        EXPECT_EQ(UObject::GetIndexedObject(InnerIndex) == Inner, !C.Dropped) << C.Name;
        if (!C.Dropped) Inner->ObjectFlags &= ~C.Flags;
    }
}

// A stored field list that comes back on itself ends at the first field met
// again, so no walk over the fields goes round for ever.
TEST_F(ClassTest, AFieldListThatComesBackOnItselfIsCut)
{
    UState* Looped = Make<UState>(Pkg, "Looped");
    UIntProperty* A = Add<UIntProperty>(Looped, "A");
    UFunction* F = Add<UFunction>(Looped, "F");
    UIntProperty* B = Add<UIntProperty>(Looped, "B");
    B->Next = A;
    FArchive Loading;
    Looped->LayoutProperties(Loading, 1);
    EXPECT_TRUE(Loading.Error);
    EXPECT_EQ(A->Next, F);
    EXPECT_EQ(B->Next, nullptr);
    EXPECT_EQ(Looped->PropertiesSize, 8);

    // The same where the list runs on into another structure's fields.
    UStruct* Other = MakeStruct("OtherLooped");
    UIntProperty* X = Add<UIntProperty>(Other, "X");
    UIntProperty* Y = Add<UIntProperty>(Other, "Y");
    Y->Next = X;
    UState* Into = Make<UState>(Pkg, "Into");
    Add<UIntProperty>(Into, "C")->Next = X;
    FArchive Again;
    Into->LayoutProperties(Again, 1);
    EXPECT_TRUE(Again.Error);
    EXPECT_EQ(Y->Next, nullptr);
    EXPECT_EQ(Into->PropertiesSize, 8);
}

TEST_F(ClassTest, StateFieldHashSizes)
{
    struct Case
    {
        s32 Functions;
        u32 Buckets;
    } Cases[] = {{0, 0}, {16, 2}, {17, 4}, {40, 8}};
    for (const Case& C : Cases)
    {
        char Name[32];
        std::snprintf(Name, sizeof(Name), "State%i", C.Functions);
        UState* S = Make<UState>(Pkg, Name);
        Add<UIntProperty>(S, "NotHashed");
        for (s32 i = 0; i < C.Functions; i++)
        {
            std::snprintf(Name, sizeof(Name), "Func%i", i);
            Add<UFunction>(S, Name);
        }
        S->LayoutProperties(Ar, 1);
        EXPECT_EQ(S->HashSize, C.Buckets) << C.Functions;
        for (s32 i = 0; i < C.Functions; i++)
        {
            std::snprintf(Name, sizeof(Name), "Func%i", i);
            UField* Found = S->FindInFieldHash(N(Name));
            ASSERT_NE(Found, nullptr) << Name;
            EXPECT_EQ(Found->Name, N(Name));
        }
        EXPECT_EQ(S->FindInFieldHash(N("NotHashed")), nullptr);
    }
}

TEST_F(ClassTest, LoadedStatesShareEqualMasks)
{
    UState* First = Make<UState>(Pkg, "First");
    First->ProbeMaskIndex = u8(ProbeMaskTables.Probe.AddItem(0x8000000000000055ull));
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    First->Serialize(Writer);
    s32 Entries = ProbeMaskTables.Probe.Num();

    UState* Second = Make<UState>(Pkg, "Second");
    FObjectReader Reader(Bytes);
    Second->Serialize(Reader);
    EXPECT_EQ(Second->ProbeMaskIndex, First->ProbeMaskIndex);
    EXPECT_EQ(Second->GetProbeMask(), 0x8000000000000055ull);
    EXPECT_EQ(ProbeMaskTables.Probe.Num(), Entries);
    EXPECT_EQ(Second->GetIgnoreMask(), 0u);
}

TEST_F(ClassTest, NativeNamesAndDefaults)
{
    EXPECT_STREQ(APawn::StaticClass()->GetCppName(), "APawn");
    EXPECT_STREQ(UNativeRecord::StaticClass()->GetCppName(), "UNativeRecord");
    EXPECT_STREQ(MakeStruct("Pack")->GetCppName(), "FPack");
    EXPECT_STREQ(APawn::StaticClass()->Outer->GetName(), "Engine");

    UClass* Bare = UBare::StaticClass();
    EXPECT_EQ(Bare->Defaults.Num(), 0);
    UClass* Record = UNativeRecord::StaticClass();
    ASSERT_EQ(Record->Defaults.Num(), Record->PropertiesSize);
    EXPECT_EQ(Record->GetDefaultObject()->Class, Record);
    EXPECT_EQ(Record->GetDefaultObject()->Index, -1);
    // A class made by its construction function lives within UObject.
    EXPECT_EQ(Make<UClass>(Pkg, "Fresh")->ClassWithin, UObject::StaticClass());
    // Inherited class bits come from the super class at registration.
    EXPECT_EQ(UClass::StaticClass()->ClassFlags & CLASS_NativeBuilt, u32(CLASS_NativeBuilt));
}
// The simple tagged reader places a value by name alone: a value written by
// an int property reaches a float property of the same name, which the
// checked reader refuses for its type.
TEST_F(ClassTest, SimpleTaggedReadingIgnoresTheTagType)
{
    UStruct* Written = MakeStruct("AsInt");
    Add<UIntProperty>(Written, "Value");
    Written->LayoutProperties(Ar, 1);
    UStruct* Reading = MakeStruct("AsFloat");
    Add<UFloatProperty>(Reading, "Value");
    Reading->LayoutProperties(Ar, 1);

    s32 Seven = 7;
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    Written->SerializeTaggedPropertiesSimple(Writer, &Seven, nullptr);
    s32 Checked = -1, Simple = -1;
    FObjectReader CheckedReader(Bytes);
    Reading->SerializeTaggedProperties(CheckedReader, &Checked, nullptr);
    FObjectReader SimpleReader(Bytes);
    Reading->SerializeTaggedPropertiesSimple(SimpleReader, &Simple, nullptr);
    EXPECT_EQ(Checked, -1);
    EXPECT_EQ(Simple, 7);
    EXPECT_FALSE(SimpleReader.GetError());
}

class HashedClassTest : public ClassTest
{
protected:
    bool HashedNames() const override { return true; }
};

// The "Actor" test compares names, so it holds when names print as hashes.
TEST_F(HashedClassTest, ActorDescendantsKeepTheirPrefixWithHashedNames)
{
    char Expected[16];
    std::snprintf(Expected, sizeof(Expected), "A%08x", appNameHash("Pawn"));
    EXPECT_STREQ(APawn::StaticClass()->GetCppName(), Expected);
    std::snprintf(Expected, sizeof(Expected), "U%08x", appNameHash("NativeRecord"));
    EXPECT_STREQ(UNativeRecord::StaticClass()->GetCppName(), Expected);
}
} // namespace

/*
 * Checks how property objects handle values in memory: reading them from text, writing them as
 * text, comparing, copying and serializing them, and printing their C++ declarations. The fixture
 * makes a structure named Owner in package Props, and the tests create properties inside it and
 * link them before use. The values are plain locals passed by address, so no instance of Owner is
 * needed. ImportText returns a pointer into the text on success and null on failure, while
 * ExportTextItem fills a buffer owned by the caller. ReadToken, the word reader, is tested by
 * itself without the fixture.
 */
#include "core/object/object.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
class PropertyTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        // The base must come first, since creating the package and Owner needs a running object
        // system.
        ObjectSystemTest::SetUp();
        Pkg = UObject::FindOrCreatePackage(nullptr, N("Props"));
        Owner = CreateObject<UStruct>(UStruct::StaticClass(), Pkg, N("Owner"), 0);
    }
    // Creates a property in Owner, or in the given outer, and links it at once. That suits types
    // which need nothing set before linking. The array, fixed-array and class properties are
    // created by hand instead, so that Inner, Count or MetaClass can be filled in first.
    template <class P> P* Make(const char* Name, UField* Outer = nullptr)
    {
        P* Prop = CreateObject<P>(P::StaticClass(), Outer ? Outer : Owner, N(Name), 0);
        Prop->LinkProperty(Ar, nullptr);
        return Prop;
    }
    FArchive Ar;
    UPackage* Pkg = nullptr;
    UStruct* Owner = nullptr;
};

TEST_F(PropertyTest, ScalarTextImport)
{
    UIntProperty* Int = Make<UIntProperty>("Int");
    UBoolProperty* Bool = Make<UBoolProperty>("Bool");
    UFloatProperty* Float = Make<UFloatProperty>("Float");
    UByteProperty* Byte = Make<UByteProperty>("Byte");
    struct Case
    {
        UProperty* Prop;
        const char* Text;
        const char* Rest; // null: the import fails
        u32 Value;        // the value word afterwards
    } Cases[] = {
        {Int, "-12,4", ",4", u32(-12)}, {Int, "abc", "abc", 77}, // nothing consumed, value unchanged
        {Bool, "True)", ")", 1},        {Bool, "0", "", 0},       {Bool, "maybe", nullptr, 77},
        {Byte, "200x", "x", 200},       {Byte, "x", nullptr, 77},
    };
    for (const Case& C : Cases)
    {
        // No case imports 77, so finding it afterwards shows that the import wrote nothing.
        u32 Value = 77;
        const char* Rest = C.Prop->ImportText(C.Text, &Value, 0);
        if (!C.Rest)
            EXPECT_EQ(Rest, nullptr) << C.Text;
        else
        {
            ASSERT_NE(Rest, nullptr) << C.Text;
            EXPECT_STREQ(Rest, C.Rest) << C.Text;
        }
        // A byte import changes the low 8 bits of the word and a bool import a single bit, so the
        // comparison is cut down to those. For "0" the word starts as 77, whose bit 0 is set, and
        // that bit must end up clear whatever the others hold.
        u32 Mask = C.Prop == Byte ? 0xff : C.Prop == Bool ? 1 : 0xffffffff;
        // For the bool text that is refused, the null return is all that is checked.
        if (C.Prop != Bool || C.Rest)
        {
            EXPECT_EQ(Value & Mask, C.Value & Mask) << C.Text;
        }
    }
    float F = 0;
    EXPECT_STREQ(Float->ImportText("2.5,next", &F, 0), ",next");
    // 2.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(F, 2.5f);
    char Buffer[1024];
    Float->ExportTextItem(Buffer, &F, nullptr, 0);
    EXPECT_STREQ(Buffer, "2.500000");
}

TEST_F(PropertyTest, EnumeratedBytesImportNamesNotNumbers)
{
    UEnum* Enum = CreateObject<UEnum>(UEnum::StaticClass(), Owner, N("EMode"), 0);
    // The position in Names is the stored value: ModeOff is 0 and ModeOn is 1.
    Enum->Names.AddItem(N("ModeOff"));
    Enum->Names.AddItem(N("ModeOn"));
    UByteProperty* Byte = Make<UByteProperty>("Mode");
    Byte->Enum = Enum;
    u8 Value = 0;
    EXPECT_STREQ(Byte->ImportText("ModeOn", &Value, 0), "");
    EXPECT_EQ(Value, 1);
    // With an enumeration attached the text must be one of its names, so even a digit that is a
    // valid value is refused. The export below still prints ModeOn, which shows that Value kept
    // its 1.
    EXPECT_EQ(Byte->ImportText("1", &Value, 0), nullptr);
    char Buffer[1024];
    Byte->ExportTextItem(Buffer, &Value, nullptr, 0);
    EXPECT_STREQ(Buffer, "ModeOn");
    // There are two names, so 5 lies past the end of the list and must give the placeholder text
    // without indexing Names.
    Value = 5;
    Byte->ExportTextItem(Buffer, &Value, nullptr, 0);
    EXPECT_STREQ(Buffer, "(INVALID)");
}

TEST_F(PropertyTest, StringsAndNames)
{
    UStrProperty* Str = Make<UStrProperty>("Str");
    FString A("Hello"), B("HELLO"), Empty;
    // Strings that differ just in case count as identical, so a value changed in case alone is
    // treated as unchanged.
    EXPECT_TRUE(Str->Identical(&A, &B));
    // A null second value stands for an empty string: Empty matches it and A does not.
    EXPECT_TRUE(Str->Identical(&Empty, nullptr));
    EXPECT_FALSE(Str->Identical(&A, nullptr));
    FString Value;
    // Without PPF_Delimited the whole text becomes the value and the returned pointer is at its
    // start, not its end. Callers cannot use it to find what follows.
    EXPECT_STREQ(Str->ImportText("all of it", &Value, 0), "all of it");
    EXPECT_STREQ(*Value, "all of it");
    // With PPF_Delimited the value ends at the closing quote. The sequence \22 is the hexadecimal
    // code of a double quote, so a\22b is stored as a"b.
    EXPECT_STREQ(Str->ImportText("\"a\\22b\",x", &Value, PPF_Delimited), ",x");
    EXPECT_STREQ(*Value, "a\"b");
    char Buffer[1024];
    Str->ExportTextItem(Buffer, &Value, nullptr, PPF_Delimited);
    EXPECT_STREQ(Buffer, "\"a\"b\"");
    Str->DestroyValue(&Value);
    EXPECT_EQ(Value.Num(), 0);

    UNameProperty* Name = Make<UNameProperty>("Name");
    FName NameValue = FName(NAME_None);
    // A name ends at the space, while the underscore is part of it.
    EXPECT_STREQ(Name->ImportText("Fresh_Name rest", &NameValue, 0), " rest");
    EXPECT_STREQ(*NameValue, "Fresh_Name");
    Name->ExportTextItem(Buffer, &NameValue, nullptr, PPF_Delimited);
    EXPECT_STREQ(Buffer, "\"Fresh_Name\"");
}

TEST_F(PropertyTest, ObjectAndClassReferences)
{
    UClassProperty* ClassRef =
        CreateObject<UClassProperty>(UClassProperty::StaticClass(), Owner, N("Cls"), 0);
    ClassRef->PropertyClass = UClass::StaticClass();
    ClassRef->MetaClass = UField::StaticClass();
    ClassRef->LinkProperty(Ar, nullptr);
    // A class property reports the type name of an object property, so code that compares type
    // names cannot tell the two apart.
    EXPECT_EQ(ClassRef->GetTypeName(), FName(NAME_ObjectProperty));
    UObject* Value = nullptr;
    char Buffer[1024];
    ClassRef->ExportTextItem(Buffer, &Value, nullptr, 0);
    EXPECT_STREQ(Buffer, "None");
    // Made non-null first, so that the null below proves the word "None" clears the reference.
    Value = UStruct::StaticClass();
    EXPECT_STREQ(ClassRef->ImportText("None", &Value, 0), "");
    EXPECT_EQ(Value, nullptr);

    // Typed form: Class'Package.Name'.
    EXPECT_NE(ClassRef->ImportText("Class'Core.Struct'", &Value, 0), nullptr);
    EXPECT_EQ(Value, UStruct::StaticClass());
    ClassRef->ExportTextItem(Buffer, &Value, nullptr, 0);
    EXPECT_STREQ(Buffer, "Class'Core.Struct'");
    // A class outside the meta class is dropped, yet the import succeeds.
    EXPECT_NE(ClassRef->ImportText("Class'Core.Package'", &Value, 0), nullptr);
    // UPackage does not derive from UField, the meta class, so the reference is stored as null.
    // Callers have to look at the value, since the returned pointer gives no sign of it.
    EXPECT_EQ(Value, nullptr);

    UObjectProperty* ObjRef = Make<UObjectProperty>("Obj");
    ObjRef->PropertyClass = UPackage::StaticClass();
    // A bare name is enough here; the class to search for comes from PropertyClass.
    EXPECT_NE(ObjRef->ImportText("Props", &Value, 0), nullptr);
    EXPECT_EQ(Value, Pkg);
    EXPECT_EQ(ObjRef->ImportText("Missing", &Value, 0), nullptr);
}

TEST_F(PropertyTest, DynamicArraysOfStrings)
{
    UArrayProperty* Array = CreateObject<UArrayProperty>(UArrayProperty::StaticClass(), Owner, N("List"), 0);
    // The inner property has the array as its outer and must be in place before LinkProperty,
    // which links it along with the array.
    Array->Inner = CreateObject<UStrProperty>(UStrProperty::StaticClass(), Array, N("Inner"), 0);
    Array->LinkProperty(Ar, nullptr);
    // Strings own memory, so the inner property needs construction and destruction, and linking
    // passes that need up to the array that holds it.
    EXPECT_TRUE(Array->PropertyFlags & CPF_NeedCtorLink);
    EXPECT_TRUE(Array->Inner->PropertyFlags & CPF_NeedCtorLink);

    TArray<FString> Value;
    EXPECT_STREQ(Array->ImportText("(\"one\",\"two\",\"three\")tail", &Value, 0), "tail");
    ASSERT_EQ(Value.Num(), 3);
    EXPECT_STREQ(*Value[1], "two");
    char Buffer[1024];
    Array->ExportTextItem(Buffer, &Value, nullptr, 0);
    EXPECT_STREQ(Buffer, "(\"one\",\"two\",\"three\")");

    // Complete copies own their strings.
    TArray<FString> Copy;
    Array->CopyCompleteValue(&Copy, &Value, nullptr);
    ASSERT_EQ(Copy.Num(), 3);
    // Different data pointers prove that the text was duplicated. A shared pointer would be
    // released twice when both arrays are destroyed.
    EXPECT_NE(Copy[0].GetData(), Value[0].GetData());
    EXPECT_TRUE(Array->Identical(&Copy, &Value));
    Copy[2] = "other";
    EXPECT_FALSE(Array->Identical(&Copy, &Value));

    // Binary round trip.
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    Array->SerializeItem(Writer, &Value, 0);
    TArray<FString> Loaded;
    FObjectReader Reader(Bytes);
    Array->SerializeItem(Reader, &Loaded, 0);
    EXPECT_TRUE(Array->Identical(&Loaded, &Value));

    // A failed item keeps what was read before it.
    EXPECT_EQ(Array->ImportText("(\"a\",\"b", &Loaded, 0), nullptr);
    // Loaded held three strings before this import, so it was emptied first. The two elements are
    // "a" and the one added for the item whose closing quote is missing.
    EXPECT_EQ(Loaded.Num(), 2);
    for (TArray<FString>* A : {&Value, &Copy, &Loaded})
        Array->DestroyValue(A);
    EXPECT_EQ(Value.Num(), 0);
}

TEST_F(PropertyTest, CorruptArrayCountIsRefused)
{
    UArrayProperty* Array = CreateObject<UArrayProperty>(UArrayProperty::StaticClass(), Owner, N("Ints"), 0);
    Array->Inner = CreateObject<UIntProperty>(UIntProperty::StaticClass(), Array, N("Inner"), 0);
    Array->LinkProperty(Ar, nullptr);
    // A packed count of about 100 million elements followed by four bytes.
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    s32 Huge = 100000000;
    SerializePackedIndex(Writer, Huge);
    // One real element follows the count, so the refusal rests on the count being too large for
    // the data and not on an empty stream.
    s32 One = 1;
    Writer << One;
    TArray<s32> Loaded;
    FObjectReader Reader(Bytes);
    Array->SerializeItem(Reader, &Loaded, 0);
    // At four bytes an element the count would ask for 400 MB. The reader is put in its error
    // state and the array stays empty.
    EXPECT_TRUE(Reader.GetError());
    EXPECT_EQ(Loaded.Num(), 0);
}

TEST_F(PropertyTest, FixedArraysAndExportAgainstDefaults)
{
    UFixedArrayProperty* Fixed =
        CreateObject<UFixedArrayProperty>(UFixedArrayProperty::StaticClass(), Owner, N("Three"), 0);
    Fixed->Inner = CreateObject<UIntProperty>(UIntProperty::StaticClass(), Fixed, N("Inner"), 0);
    // Must be set before linking, which works out the size from it: 3 elements of 4 bytes give 12.
    Fixed->Count = 3;
    Fixed->LinkProperty(Ar, nullptr);
    EXPECT_EQ(Fixed->ElementSize, 12);
    // Filled with nines so that an element set to zero can be told from one left alone.
    s32 Value[3] = {9, 9, 9};
    EXPECT_STREQ(Fixed->ImportText("(1,2)x", Value, 0), "x");
    EXPECT_EQ(Value[0], 1);
    EXPECT_EQ(Value[1], 2);
    EXPECT_EQ(Value[2], 0); // the whole value was zeroed first
    char Buffer[1024];
    Fixed->ExportTextItem(Buffer, Value, nullptr, 0);
    EXPECT_STREQ(Buffer, "(1,2,0)");

    // ExportText writes nothing for an element equal to its default.
    UIntProperty* Int = Make<UIntProperty>("Int");
    s32 Block = 5, Default = 5, Other = 6;
    // Each integer acts as a whole data block that holds just this property. The return value says
    // whether something was written.
    EXPECT_EQ(Int->ExportText(0, Buffer, reinterpret_cast<u8*>(&Block), reinterpret_cast<u8*>(&Default), 0),
              0);
    // Buffer still held "(1,2,0)" from the export above, so the text is cleared even when there is
    // nothing to write.
    EXPECT_STREQ(Buffer, "");
    EXPECT_EQ(Int->ExportText(0, Buffer, reinterpret_cast<u8*>(&Other), reinterpret_cast<u8*>(&Default), 0),
              1);
    EXPECT_STREQ(Buffer, "6");
}

TEST_F(PropertyTest, DeclarationTextAndExportability)
{
    struct FCapture : FOutputDevice
    {
        std::string Text;
        // Appends, so a declaration sent in several pieces is still collected as one text.
        void Serialize(const char* T, FName) override { Text += T; }
    };
    UStrProperty* Str = Make<UStrProperty>("Title");
    UBoolProperty* Bool = Make<UBoolProperty>("bOn");
    UArrayProperty* Array = CreateObject<UArrayProperty>(UArrayProperty::StaticClass(), Owner, N("Items"), 0);
    Array->Inner = CreateObject<UIntProperty>(UIntProperty::StaticClass(), Array, N("Inner"), 0);
    Array->LinkProperty(Ar, nullptr);
    struct Case
    {
        UProperty* Prop;
        // The role of the declaration: the same string property prints as a const reference when
        // it is a parameter and as FStringNoInit when it is a member.
        s32 Local, Parm, Hint;
        u32 Flags;
        const char* Expected;
    } Cases[] = {
        {Str, 0, 1, 0, 0, "const FString& Title"}, {Str, 0, 0, 0, 0, "FStringNoInit Title"},
        {Bool, 0, 0, 0, 0, "BITFIELD bOn:1"},      {Bool, 0, 1, 0, CPF_OutParm, "BITFIELD& bOn"},
        {Array, 0, 1, 1, 0, "TArray<INT>& Items"}, {Array, 0, 0, 0, 0, "TArrayNoInit<INT> Items"},
    };
    for (const Case& C : Cases)
    {
        FCapture Out;
        u32 Saved = C.Prop->PropertyFlags;
        C.Prop->PropertyFlags |= C.Flags;
        C.Prop->ExportCppDeclaration(Out, C.Local, C.Parm, C.Hint);
        // The cases share three property objects, so a flag added for one case must not leak into
        // the next.
        C.Prop->PropertyFlags = Saved;
        EXPECT_EQ(Out.Text, C.Expected);
    }
    EXPECT_TRUE(Str->IsExportable());
    Str->PropertyFlags |= CPF_Transient;
    EXPECT_FALSE(Str->IsExportable());
    // The name alone rules this one out; its type and flags are ordinary.
    EXPECT_FALSE(Make<UIntProperty>("Class")->IsExportable());
}
// A token that fills the buffer is refused whether quoted or not: the reader
// cannot tell it from one that was cut short.
TEST(ReadTokenTest, FullBufferIsRefusedInBothForms)
{
    struct Case
    {
        const char* Text;
        const char* Rest; // null: refused
        const char* Token;
    };
    const Case Cases[] = {
        {"\"abc\"x", "x", "abc"}, {"\"abcd\"x", nullptr, nullptr}, {"\"abcdef\"", nullptr, nullptr},
        {"abc x", " x", "abc"},   {"abcd x", nullptr, nullptr},    {"abcdef", nullptr, nullptr},
        {"a.b.c", ".b.c", "a"},
    };
    for (const Case& C : Cases)
    {
        // Five bytes accept at most three characters. "abc" with its terminator takes four and
        // passes, while "abcd" would take exactly five and is refused.
        char Buffer[5];
        // With 0 as the last argument a dot ends the token, so "a.b.c" gives "a" and leaves
        // ".b.c".
        const char* Rest = ReadToken(C.Text, Buffer, sizeof(Buffer), 0);
        if (!C.Rest)
        {
            EXPECT_EQ(Rest, nullptr) << C.Text;
            continue;
        }
        ASSERT_NE(Rest, nullptr) << C.Text;
        EXPECT_STREQ(Rest, C.Rest);
        EXPECT_STREQ(Buffer, C.Token);
    }
}

// Text from ini files and commands may hold words too long to be names; such
// references resolve to nothing instead of stopping the program.
TEST_F(PropertyTest, OverlongNamesInReferencesAreNotFound)
{
    UObjectProperty* ObjRef = Make<UObjectProperty>("Obj");
    ObjRef->PropertyClass = UObject::StaticClass();
    UClassProperty* ClassRef =
        CreateObject<UClassProperty>(UClassProperty::StaticClass(), Owner, N("Cls"), 0);
    ClassRef->PropertyClass = UClass::StaticClass();
    ClassRef->MetaClass = UObject::StaticClass();
    ClassRef->LinkProperty(Ar, nullptr);
    UEnum* Enum = CreateObject<UEnum>(UEnum::StaticClass(), Owner, N("ELong"), 0);
    Enum->Names.AddItem(N("LongOff"));
    UByteProperty* Byte = Make<UByteProperty>("Choice");
    Byte->Enum = Enum;

    const std::string Long(70, 'w');
    // Puts the overlong word in each position of a reference: alone, behind a package, as the
    // package, inside a typed form with and without a package, and as the class name.
    const std::string Texts[] = {
        Long,
        "Props." + Long,
        Long + ".Owner",
        "Package'" + Long + "'",
        "Package'Props." + Long + "'",
        Long + "'Props'",
    };
    ScopedThrowingHalt Throwing;
    for (const std::string& Text : Texts)
    {
        UObject* Value = Owner;
        EXPECT_EQ(ObjRef->ImportText(Text.c_str(), &Value, 0), nullptr) << Text;
        EXPECT_EQ(ClassRef->ImportText(("Class'Core." + Long + "'").c_str(), &Value, 0), nullptr);
    }
    u8 Choice = 0;
    EXPECT_EQ(Byte->ImportText(Long.c_str(), &Choice, 0), nullptr);
    EXPECT_EQ(UObject::FindObjectNamed(nullptr, ANY_OUTER, Long.c_str(), 0), nullptr);
    UObject* Outer = nullptr;
    const std::string Path = "Props." + Long;
    const char* Rest = Path.c_str();
    // Creation is requested here, and the call must still fail instead of making an object with an
    // overlong name.
    EXPECT_FALSE(UObject::ResolveDottedName(Outer, Rest, 1, 0));
    // Failure is quiet as well: the lookups leave nothing in the error list.
    EXPECT_TRUE(Errors.Messages.empty());

    // Names that fit still resolve.
    UObject* Value = nullptr;
    EXPECT_NE(ObjRef->ImportText("Props.Owner", &Value, 0), nullptr);
    EXPECT_EQ(Value, Owner);
}

// Container texts never run past the 64 KB export buffer: a list too long
// for it stops at the buffer's end, terminated.
TEST_F(PropertyTest, ContainerExportStaysInsideTheBuffer)
{
    UArrayProperty* Array = CreateObject<UArrayProperty>(UArrayProperty::StaticClass(), Owner, N("Big"), 0);
    Array->Inner = CreateObject<UStrProperty>(UStrProperty::StaticClass(), Array, N("Inner"), 0);
    Array->LinkProperty(Ar, nullptr);
    UFixedArrayProperty* Fixed =
        CreateObject<UFixedArrayProperty>(UFixedArrayProperty::StaticClass(), Owner, N("BigFixed"), 0);
    Fixed->Inner = CreateObject<UStrProperty>(UStrProperty::StaticClass(), Fixed, N("Inner"), 0);
    Fixed->Count = 100;
    Fixed->LinkProperty(Ar, nullptr);
    // The fixed array steps through memory by this size, so it has to match FString for the
    // storage of Items to be readable as the value.
    ASSERT_EQ(Fixed->Inner->ElementSize, s32(sizeof(FString)));

    const std::string Item(1000, 'k'); // 100 items: about 100 KB of text
    TArray<FString> Dynamic;
    std::vector<FString> Items(100);
    for (FString& S : Items)
    {
        S = Item.c_str();
        Dynamic.AddItem(S);
    }
    struct Case
    {
        UProperty* Property;
        const void* Value;
    };
    for (const Case& C : {Case{Array, &Dynamic}, Case{Fixed, Items.data()}})
    {
        // The 4096 marks past the end show up a write beyond the limit, since an overrun would
        // change some of them.
        std::vector<char> Buffer(EXPORT_TEXT_SIZE + 4096, '#');
        C.Property->ExportTextItem(Buffer.data(), C.Value, nullptr, 0);
        // One byte is kept for the terminator. An item takes 1003 characters with its quotes and
        // comma, so after the opening parenthesis 65 whole items fit and the cut falls inside the
        // 66th.
        EXPECT_EQ(std::strlen(Buffer.data()), size_t(EXPORT_TEXT_SIZE - 1)) << *C.Property->Name;
        EXPECT_EQ(std::string(Buffer.data(), 3), "(\"k");
        EXPECT_EQ(std::string(Buffer.begin() + EXPORT_TEXT_SIZE, Buffer.end()), std::string(4096, '#'));
    }
    // Dynamic is released through its property, while the strings in Items are released by the
    // vector.
    Array->DestroyValue(&Dynamic);
}
} // namespace

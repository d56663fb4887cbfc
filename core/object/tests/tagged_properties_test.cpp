/*
 * Tests the tagged form of object data, a list of records that ends with the name None and stores
 * just the values that differ from the defaults. A record holds a name, an info byte, a size and
 * index where needed, and the value bytes. UTagged supplies the properties, and the TaggedTest
 * fixture runs the class's serializer in both directions over byte arrays. PutTag and PutNone
 * build streams by hand for input that the writer would not produce. Further tests cover the text
 * form of structures and delegates, and a derived fixture repeats the round trip with hashed
 * names.
 */
#include "core/object/tagged_properties.h"

#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A class whose properties cover the tag forms: a plain int (default 5), a
// 256-element int array, a bool, a string, a dynamic int array, a two-int
// structure "Pair" and a delegate.
class UTagged : public UObject
{
    DECLARE_CLASS(UTagged, UObject, 0, Core)
    UTagged() {}
    void StaticConstructor();

    s32 Health;
    s32 Grid[256];
    u32 Flags;
    FString Title;
    TArray<s32> Scores;
    s32 Spot[2];
    FScriptDelegate OnHit;
};

// Describes the members to the property system. It runs on the class's default data, so OffsetIn
// measures each member's distance from that block, and the properties are created with the class
// as their outer.
void UTagged::StaticConstructor()
{
    UClass* C = GetClass();
    new (C, N("Health")) UIntProperty(EC_CppProperty, OffsetIn(this, &Health), "", 0);
    UIntProperty* GridProperty = new (C, N("Grid")) UIntProperty(EC_CppProperty, OffsetIn(this, Grid), "", 0);
    // Large enough that an index can pass 127 and need the two-byte form, while 256 itself is the
    // first index out of range.
    GridProperty->ArrayDim = 256;
    // The last argument is the bit mask, so bAlive occupies bit 0 of Flags.
    new (C, N("bAlive")) UBoolProperty(EC_CppProperty, OffsetIn(this, &Flags), "", 0, 1);
    new (C, N("Title")) UStrProperty(EC_CppProperty, OffsetIn(this, &Title), "", 0);
    UArrayProperty* ScoresProperty =
        new (C, N("Scores")) UArrayProperty(EC_CppProperty, OffsetIn(this, &Scores), "", 0);
    // Created with the array property as its outer, which makes it the element type. Its offset is
    // 0 because it is relative to an element.
    new (ScoresProperty, N("IntProperty0")) UIntProperty(EC_CppProperty, 0, "", 0);
    UStruct* Pair = new (C, N("Pair")) UStruct(nullptr);
    new (Pair, N("X")) UIntProperty(EC_CppProperty, 0, "", 0);
    new (Pair, N("Y")) UIntProperty(EC_CppProperty, 0, "", 0);
    FArchive Layout;
    // X and Y were both given offset 0, and this call assigns their real places and the size of
    // Pair. It has to follow the creation of both and come before Spot uses the structure.
    Pair->LayoutProperties(Layout, 1);
    new (C, N("Spot")) UStructProperty(EC_CppProperty, OffsetIn(this, Spot), "", 0, Pair);
    // Built with the plain constructor, so the dimension, offset and category that the other
    // properties receive as arguments are set by hand, and AddCppField attaches it to the class.
    UDelegateProperty* Delegate = new (C, N("__OnHit__Delegate")) UDelegateProperty();
    Delegate->ArrayDim = 1;
    Delegate->Offset = OffsetIn(this, &OnHit);
    Delegate->Category = FName(NAME_None);
    C->AddCppField(Delegate);
    // Default data is no constructed UTagged: written through the bytes.
    appObjectField(this, &UTagged::Health) = 5;
}

class TaggedTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        InstallTaggedPropertyHooks();
        SavedFeedback = GFeedback;
        GFeedback = &Feedback;
        Class = UTagged::StaticClass();
    }
    void TearDown() override
    {
        // Feedback is a member of this fixture, so the global pointer must be put back before the
        // fixture is destroyed.
        GFeedback = SavedFeedback;
        ObjectSystemTest::TearDown();
    }

    UTagged* NewObject(const char* Name) { return CreateObject<UTagged>(Class, OUTER_Transient, N(Name), 0); }
    UProperty* Property(const char* Name) { return FindFieldOfClass<UProperty>(Class, N(Name)); }
    UStructProperty* SpotProperty() { return static_cast<UStructProperty*>(Property("Spot")); }
    // Looks up the offset by name instead of assuming that X is laid out before Y. The block
    // passed in must be a whole Pair.
    s32& Member(void* PairValue, const char* Name)
    {
        UProperty* P = FindFieldOfClass<UProperty>(SpotProperty()->Struct, N(Name));
        return *reinterpret_cast<s32*>(static_cast<u8*>(PairValue) + P->Offset);
    }

    std::vector<u8> Write(UTagged* Object)
    {
        TArray<u8> Bytes;
        FObjectWriter Writer(Bytes);
        // Naming the class as its own source of defaults leaves out values equal to UTagged's
        // defaults, such as a Health of 5.
        Class->SerializeTaggedProperties(Writer, Object, Class);
        return std::vector<u8>(Bytes.begin(), Bytes.end());
    }
    // Reads Bytes into Object; returns the reader's error word.
    u32 Read(UTagged* Object, TArray<u8>& Bytes)
    {
        FObjectReader Reader(Bytes);
        Class->SerializeTaggedProperties(Reader, Object, Class);
        return Reader.Error;
    }

    UClass* Class = nullptr;
    FCapturingFeedback Feedback; // keeps every warning
    FFeedbackContext* SavedFeedback = nullptr;
};

// Lowest byte first, the order in which the streams hold names and integers: 42 becomes 2A 00 00
// 00.
std::vector<u8> WordBytes(u32 W)
{
    return {u8(W), u8(W >> 8), u8(W >> 16), u8(W >> 24)};
}

std::vector<u8> Concat(std::initializer_list<std::vector<u8>> Parts)
{
    std::vector<u8> Out;
    for (const auto& P : Parts)
        Out.insert(Out.end(), P.begin(), P.end());
    return Out;
}

// Writes a hand-made tag and its value bytes.
void PutTag(FArchive& Ar, const char* Name, u8 Info, s32 Size, s32 Index, const std::vector<u8>& Value,
            const char* StructName = "None")
{
    FPropertyTagRecord Tag;
    Tag.Name = N(Name);
    Tag.Info = Info;
    Tag.Size = Size;
    Tag.ArrayIndex = Index;
    Tag.StructName = N(StructName);
    Ar << Tag;
    // The number of bytes written comes from Value and not from Size, so a test can announce more
    // data than it supplies.
    for (u8 B : Value)
        Ar << B;
}

void PutNone(FArchive& Ar)
{
    FName None(NAME_None);
    Ar << None;
}

// Info bytes: type code | size code << 4 | index bit.
constexpr u8 kIntTag = 0x22;        // int, 4 bytes
// 0x80 is the index bit, 0x20 is size code 2 (four bytes, with no size field to follow) and the
// low digit 2 is the int type.
constexpr u8 kIntTagIndexed = 0xA2; // int, 4 bytes, index follows
// Size code 5 means that one byte with the size follows; type 10 is a structure.
constexpr u8 kStructTag8 = 0x5A;    // struct, one size byte
// Size code 6 means a 16-bit size follows. Type 7 is the older string form, distinct from the code
// 13 used for string properties now.
constexpr u8 kOldStringTag = 0x67;  // pre-tagged string, 16-bit size

TEST_F(TaggedTest, WriterStoresOnlyWhatDiffersInTheCompactForms)
{
    UTagged* Object = NewObject("Plain");
    ASSERT_NE(Object, nullptr);
    EXPECT_EQ(Object->Health, 5);
    // None has index 0, so an empty list is four zero bytes.
    EXPECT_EQ(Write(Object), WordBytes(0)) << "equal to its defaults: only None";

    Object->Flags |= static_cast<UBoolProperty*>(Property("bAlive"))->BitMask;
    // 0xD3 is the value bit 0x80, size code 5 as 0x50 and type 3. The bit that elsewhere announces
    // an index carries the value for a bool.
    EXPECT_EQ(Write(Object), Concat({WordBytes(N("bAlive").GetIndex()), {0xD3, 0x00}, WordBytes(0)}))
        << "a set bool: value in bit 7, size byte 0, no value bytes";

    // A second object keeps the bool set above out of this stream.
    UTagged* Other = NewObject("Indexed");
    Other->Grid[200] = 7;
    EXPECT_EQ(Write(Other),
              Concat({WordBytes(N("Grid").GetIndex()), {0xA2, 0x80, 0xC8}, WordBytes(7), WordBytes(0)}))
        << "index 200 in two bytes";
}

TEST_F(TaggedTest, DataWithoutDefaultBlockIsWrittenAsZeros)
{
    // A class saved before it has default data: its values are zeros, so
    // only what differs from the super class's defaults (Health 5) is stored.
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    // Null stands for the missing data block, while the third argument still supplies defaults to
    // compare against.
    Class->SerializeTaggedProperties(Writer, nullptr, Class);
    EXPECT_EQ(std::vector<u8>(Bytes.begin(), Bytes.end()),
              Concat({WordBytes(N("Health").GetIndex()), {kIntTag}, WordBytes(0), WordBytes(0)}));

    // With no defaults class either, nothing differs from zero.
    TArray<u8> Plain;
    FObjectWriter PlainWriter(Plain);
    Class->SerializeTaggedProperties(PlainWriter, nullptr, nullptr);
    EXPECT_EQ(std::vector<u8>(Plain.begin(), Plain.end()), WordBytes(0));
}

TEST_F(TaggedTest, TagIndexFormsRoundTrip)
{
    const struct
    {
        // Covers the three lengths at their edges. Up to 0x7F takes one byte. Up to 0x3FFF takes
        // two, with the top bits set to 10, so 0x3FFF becomes BF FF. Larger values take four bytes
        // with the top bits 11, so 0x12345 becomes C0 01 23 45. The high byte comes first, unlike
        // in the values.
        s32 Index;
        std::vector<u8> Bytes;
    } Cases[] = {
        {5, {0x05}},
        {0x7F, {0x7F}},
        {200, {0x80, 0xC8}},
        {0x3FFF, {0xBF, 0xFF}},
        {0x12345, {0xC0, 0x01, 0x23, 0x45}},
    };
    for (const auto& C : Cases)
    {
        TArray<u8> Bytes;
        FObjectWriter Writer(Bytes);
        PutTag(Writer, "Grid", kIntTagIndexed, 4, C.Index, {});
        // Skips four bytes of name and one info byte. Size code 2 has no size field, so the index
        // starts right there.
        const std::vector<u8> Got(Bytes.begin() + 5, Bytes.end());
        EXPECT_EQ(Got, C.Bytes) << C.Index;
        FObjectReader Reader(Bytes);
        FPropertyTagRecord Tag;
        Reader << Tag;
        EXPECT_EQ(Tag.ArrayIndex, C.Index);
        EXPECT_EQ(Tag.Size, 4);
        // The type is the low half of the info byte: 0xA2 gives 2.
        EXPECT_EQ(Tag.Type, 2);
    }
}

TEST_F(TaggedTest, EveryKindOfValueRoundTrips)
{
    UTagged* Source = NewObject("Source");
    Source->Health = 11;
    Source->Grid[0] = 1;
    Source->Grid[200] = -2;
    Source->Flags |= static_cast<UBoolProperty*>(Property("bAlive"))->BitMask;
    Source->Title = "Hello there";
    Source->Scores.AddItem(4);
    // A zero in the middle must not shorten the array, so three elements are expected back.
    Source->Scores.AddItem(0);
    Source->Scores.AddItem(9);
    Member(Source->Spot, "X") = 3;
    Member(Source->Spot, "Y") = -4;

    const std::vector<u8> Stream = Write(Source);
    TArray<u8> Bytes;
    // The reader takes a TArray, so the bytes are copied over from the vector.
    for (u8 B : Stream)
        Bytes.AddItem(B);
    UTagged* Target = NewObject("Target");
    EXPECT_EQ(Read(Target, Bytes), 0u);
    EXPECT_EQ(Target->Health, 11);
    EXPECT_EQ(Target->Grid[0], 1);
    EXPECT_EQ(Target->Grid[200], -2);
    // Equal to its default, so it has no tag in the stream and the target keeps its own zero.
    EXPECT_EQ(Target->Grid[1], 0);
    EXPECT_NE(Target->Flags & 1, 0u);
    EXPECT_STREQ(*Target->Title, "Hello there");
    ASSERT_EQ(Target->Scores.Num(), 3);
    EXPECT_EQ(Target->Scores[2], 9);
    EXPECT_EQ(Member(Target->Spot, "X"), 3);
    EXPECT_EQ(Member(Target->Spot, "Y"), -4);
}

TEST_F(TaggedTest, TagsThatCannotBePlacedAreSkippedBySize)
{
    // If a skipped value were stored after all, these bytes would show up in the members checked
    // below.
    const std::vector<u8> Junk8(8, 0xEE);
    const struct
    {
        const char* What;
        const char* Name;
        u8 Info;
        s32 Size;
        s32 Index;
        const char* StructName;
    } Cases[] = {
        {"missing property", "Gone", kIntTag, 4, 0, "None"},
        {"index at ArrayDim", "Grid", kIntTagIndexed, 4, 256, "None"},
        {"wrong structure name", "Spot", kStructTag8, 8, 0, "Other"},
        {"wrong type", "Title", kIntTag, 4, 0, "None"},
        {"fixed-array code 0", "Health", 0x20, 4, 0, "None"},
    };
    s32 Count = 0;
    for (const auto& C : Cases)
    {
        TArray<u8> Bytes;
        FObjectWriter Writer(Bytes);
        PutTag(Writer, C.Name, C.Info, C.Size, C.Index,
               std::vector<u8>(Junk8.begin(), Junk8.begin() + C.Size), C.StructName);
        // A good tag directly after the bad one. It loads just when the reader has stepped over
        // exactly Size bytes; one byte more or less and this name would be misread.
        PutTag(Writer, "Health", kIntTag, 4, 0, WordBytes(42));
        PutNone(Writer);

        UTagged* Object = NewObject(("Case" + std::to_string(Count++)).c_str());
        Object->Title = "kept";
        EXPECT_EQ(Read(Object, Bytes), 0u) << C.What;
        EXPECT_EQ(Object->Health, 42) << C.What << ": the tag after it still loads";
        // The last valid element, where an index of 256 would end up if it were clamped instead of
        // refused.
        EXPECT_EQ(Object->Grid[255], 0) << C.What;
        EXPECT_EQ(Member(Object->Spot, "X"), 0) << C.What;
        // The mistyped tag names Title, so the text must survive it.
        EXPECT_STREQ(*Object->Title, "kept") << C.What;
    }
}

TEST_F(TaggedTest, OldStringLongerThanItsBufferIsCutAndTheRestSkipped)
{
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    std::vector<u8> Text(299, 'a');
    // The terminator is part of the stored size: 299 letters and a zero make 300.
    Text.push_back(0);
    PutTag(Writer, "Title", kOldStringTag, 300, 0, Text);
    PutTag(Writer, "Health", kIntTag, 4, 0, WordBytes(42));
    PutNone(Writer);

    UTagged* Object = NewObject("Old");
    EXPECT_EQ(Read(Object, Bytes), 0u);
    // 255 letters survive of the 299. The remainder of the 300 bytes must still be stepped over,
    // or Health below would not load.
    EXPECT_EQ(Object->Title.Len(), 255);
    EXPECT_EQ(Object->Health, 42);
}

TEST_F(TaggedTest, DynamicArrayElementTagsGrowTheArrayOnlyWithinReason)
{
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    // The index still fits the four-byte form, but with four bytes an element the array would need
    // about 4 GB, so the tag has to be skipped.
    PutTag(Writer, "Scores", kIntTagIndexed, 4, 0x3FFFFFF0, WordBytes(1)); // would need gigabytes
    PutTag(Writer, "Scores", kIntTagIndexed, 4, 2, WordBytes(9));
    PutTag(Writer, "Health", kIntTag, 4, 0, WordBytes(42));
    PutNone(Writer);

    UTagged* Object = NewObject("Elements");
    EXPECT_EQ(Read(Object, Bytes), 0u);
    // Index 2 grows the empty array to three elements, and those that no tag mentions are zero.
    ASSERT_EQ(Object->Scores.Num(), 3);
    EXPECT_EQ(Object->Scores[0], 0);
    EXPECT_EQ(Object->Scores[2], 9);
    EXPECT_EQ(Object->Health, 42);
    // Skipping the huge index is silent; it does not count as an error.
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(TaggedTest, TagRunningPastTheDataEndsTheListWithAnError)
{
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    PutTag(Writer, "Grid", kIntTagIndexed, 4, 1, WordBytes(5));
    PutTag(Writer, "Health", 0x72, 1000, 0, WordBytes(42)); // 32-bit size: 1000, only 4 bytes follow
    PutNone(Writer);

    UTagged* Object = NewObject("Short");
    EXPECT_NE(Read(Object, Bytes), 0u);
    // Values placed before the error stay in the object; nothing is rolled back.
    EXPECT_EQ(Object->Grid[1], 5);
    EXPECT_EQ(Object->Health, 5) << "the oversized value is not read";
}

TEST_F(TaggedTest, SimpleReaderPlacesValuesWithoutTypeChecks)
{
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    PutTag(Writer, "Gone", kIntTag, 4, 0, WordBytes(1));
    // 0x24 has the size code of an int but type 4, so the four value bytes are the same and the
    // type alone is off.
    PutTag(Writer, "Health", 0x24, 4, 0, WordBytes(42)); // tagged as a float
    PutTag(Writer, "Grid", kIntTagIndexed, 4, 3, WordBytes(8));
    PutNone(Writer);

    UTagged* Object = NewObject("Simple");
    FObjectReader Reader(Bytes);
    SerializeTaggedPropertiesSimple(Class, Reader, Object, Class);
    EXPECT_EQ(Reader.Error, 0u);
    EXPECT_EQ(Object->Health, 42);
    EXPECT_EQ(Object->Grid[3], 8);

    // A fresh object is needed, because Object already holds 42 and would hide whether this reader
    // skipped the tag.
    UTagged* Checked = NewObject("Checked");
    EXPECT_EQ(Read(Checked, Bytes), 0u);
    EXPECT_EQ(Checked->Health, 5) << "the full reader skips the mistyped tag";
    EXPECT_EQ(Checked->Grid[3], 8);
}

TEST_F(TaggedTest, TypeCodesFollowTheNameMode)
{
    const struct
    {
        EName Type;
        u8 Classic;
        u8 Hashed;
    } Cases[] = {
        {NAME_IntProperty, 2, 2},       {NAME_StrProperty, 13, 13}, {NAME_FixedArrayProperty, 0, 15},
        {NAME_DelegateProperty, 14, 0}, {NAME_MapProperty, 15, 14}, {NAME_StructProperty, 10, 10},
    };
    const u32 Saved = g_bNoFName;
    for (const auto& C : Cases)
    {
        g_bNoFName = 0;
        EXPECT_EQ(PropertyTypeCode(FName(C.Type)), C.Classic) << C.Type;
        // Code 0 leads back to no type name, so a type that has code 0 in the current mode must
        // not be found again.
        EXPECT_EQ(PropertyTypeNameOfCode(C.Classic) == FName(C.Type), C.Classic != 0) << C.Type;
        g_bNoFName = 1;
        EXPECT_EQ(PropertyTypeCode(FName(C.Type)), C.Hashed) << C.Type;
        EXPECT_EQ(PropertyTypeNameOfCode(C.Hashed) == FName(C.Type), C.Hashed != 0) << C.Type;
    }
    // The loop uses EXPECT and not ASSERT, so this line is reached even when a case fails.
    g_bNoFName = Saved;
}

TEST_F(TaggedTest, StructTextImportWarnsAboutUnknownMembersAndGoesOn)
{
    UTagged* Object = NewObject("Text");
    UStructProperty* P = SpotProperty();
    // The value of Q has commas and nested parentheses of its own. The importer has to step over
    // (A=1,B=(2)) as one unit, or it would take B for a member and end the structure early.
    const char* Text = "(X=1,Q=(A=1,B=(2)),Y=2)";
    const char* Rest = P->ImportText(Text, Object->Spot, 0);
    ASSERT_NE(Rest, nullptr);
    EXPECT_EQ(*Rest, 0);
    EXPECT_EQ(Member(Object->Spot, "X"), 1);
    EXPECT_EQ(Member(Object->Spot, "Y"), 2);
    ASSERT_EQ(Feedback.Lines.size(), 1u);
    EXPECT_EQ(Feedback.Lines[0], "ImportText: Unknown struct item Q in property Spot");
}

TEST_F(TaggedTest, StructTextSyntax)
{
    const struct
    {
        const char* Text;
        bool Ok;
        // Expected members even when the import fails: what was read before the error stays, so
        // "(X=1" leaves X at 1. In "(Q=(1,Y=5)" the unclosed inner parenthesis swallows Y, which
        // stays 0.
        s32 X, Y;
    } Cases[] = {
        {"(X=4)", true, 4, 0},
        {"(Y=7,X=-3)", true, -3, 7},
        {"()", true, 0, 0},
        {"(X=1,)", true, 1, 0},
        {"(Q=\"a,b)\",Y=5)", true, 0, 5},
        {"(X[0]=6)", true, 6, 0},
        {"X=1)", false, 0, 0},
        {"(X=1", false, 1, 0},
        {"(X[0=1)", false, 0, 0},
        {"(X 1)", false, 0, 0},
        {"(X=abc)", false, 0, 0},
        {"(Q=(1,Y=5)", false, 0, 0},
        {"(Q=\"open)", false, 0, 0},
    };
    UStructProperty* P = SpotProperty();
    for (const auto& C : Cases)
    {
        // Fresh zeros for each case, so that members left over from the previous text cannot
        // satisfy a check.
        s32 Value[2] = {0, 0};
        const char* Rest = P->ImportText(C.Text, Value, 0);
        EXPECT_EQ(Rest != nullptr, C.Ok) << C.Text;
        EXPECT_EQ(Member(Value, "X"), C.X) << C.Text;
        EXPECT_EQ(Member(Value, "Y"), C.Y) << C.Text;
    }
}

TEST_F(TaggedTest, IntImportOfAWordConsumesNothing)
{
    s32 Value = 17;
    const char* Text = "abc";
    // Compares pointers, not text: the import returns its input and not null. A caller has to
    // notice that nothing was consumed, which is how "(X=abc)" comes to fail as a structure.
    EXPECT_EQ(Property("Health")->ImportText(Text, &Value, 0), Text);
    EXPECT_EQ(Value, 17);
}

TEST_F(TaggedTest, StructTextExportWritesOnlyDifferingMembers)
{
    UStructProperty* P = SpotProperty();
    s32 Value[2] = {0, 0}, Default[2] = {0, 0};
    Member(Value, "X") = 1;
    Member(Default, "X") = 1;
    char Buffer[256] = "untouched";
    P->ExportTextItem(Buffer, Value, Default, 0);
    // Not even a terminator is written when the members all match, so a caller that wants an empty
    // text has to clear the buffer itself.
    EXPECT_STREQ(Buffer, "untouched") << "equal to its default: buffer unchanged";

    Member(Value, "Y") = 2;
    P->ExportTextItem(Buffer, Value, Default, 0);
    EXPECT_STREQ(Buffer, "(Y=2)");

    // Without defaults the result is checked by reading it back, which leaves the exact wording of
    // the text open.
    P->ExportTextItem(Buffer, Value, nullptr, 0);
    s32 Back[2] = {0, 0};
    ASSERT_NE(P->ImportText(Buffer, Back, 0), nullptr) << Buffer;
    EXPECT_EQ(Member(Back, "X"), 1) << Buffer;
    EXPECT_EQ(Member(Back, "Y"), 2) << Buffer;
}

// A structure whose text would pass the 64 KB export buffer stops at its end,
// terminated, and writes nothing past it.
TEST_F(TaggedTest, StructTextExportStaysInsideTheBuffer)
{
    UStruct* Notes = new (Class, N("Notes")) UStruct(nullptr);
    UStrProperty* Lines = new (Notes, N("Lines")) UStrProperty(EC_CppProperty, 0, "", 0);
    // Set before the layout, so that the structure's size covers all 100 strings.
    Lines->ArrayDim = 100;
    FArchive Layout;
    Notes->LayoutProperties(Layout, 1);
    UStructProperty* P = new (Class, N("NotesProperty")) UStructProperty(EC_CppProperty, 0, "", 0, Notes);

    // The vector's storage serves as the structure: 100 strings in a row, starting at the offset
    // of Lines.
    std::vector<FString> Value(100);
    for (FString& Line : Value)
        Line = std::string(1000, 'n').c_str();
    std::vector<char> Buffer(EXPORT_TEXT_SIZE + 4096, '#');
    P->ExportTextItem(Buffer.data(), Value.data(), nullptr, 0);
    EXPECT_EQ(std::strlen(Buffer.data()), size_t(EXPORT_TEXT_SIZE - 1));
    // A member with more than one element is written with its index, unlike X and Y.
    EXPECT_EQ(std::string(Buffer.data(), 11), "(Lines[0]=\"");
    EXPECT_EQ(std::string(Buffer.begin() + EXPORT_TEXT_SIZE, Buffer.end()), std::string(4096, '#'));
}

TEST_F(TaggedTest, DelegateTextKeepsOnlyAMatchingSignature)
{
    // Signature OnHit(int) on the class; handlers on a target class's object.
    auto AddFunction = [](UClass* Owner, const char* Name, bool FloatParm)
    {
        UFunction* F = new (Owner, N(Name)) UFunction(nullptr);
        if (FloatParm)
            new (F, N("Amount")) UFloatProperty(EC_CppProperty, 0, "", CPF_Parm);
        else
            new (F, N("Amount")) UIntProperty(EC_CppProperty, 0, "", CPF_Parm);
        // Set by hand, since these functions are assembled here without going through a compiler.
        F->NumParms = 1;
        // Pushed on the front of the class's list of children, where a lookup by name can find it.
        F->Next = Owner->Children;
        Owner->Children = F;
    };
    AddFunction(Class, "OnHit", false);
    AddFunction(Class, "HandleHit", false);
    // The float parameter is what sets it apart from the int signature; its parameter count is the
    // same.
    AddFunction(Class, "HandleOther", true);
    UTagged* Target = NewObject("Receiver");
    UDelegateProperty* P = static_cast<UDelegateProperty*>(Property("__OnHit__Delegate"));
    ASSERT_NE(P, nullptr);

    const struct
    {
        const char* Text;
        bool Bound;
    } Cases[] = {
        {"Receiver.HandleHit", true},
        {"Receiver.HandleOther", false},
        {"Receiver.Missing", false},
        {"Nobody.HandleHit", false},
    };
    for (const auto& C : Cases)
    {
        // Starts out bound, so the cases that resolve to nothing show that the old binding is
        // cleared and not kept.
        FScriptDelegate Value{Target, N("Stale")};
        const char* Rest = P->ImportText(C.Text, &Value, 0);
        // The whole text is consumed in the failing cases too, so success has to be read from
        // Value and not from the returned pointer.
        EXPECT_EQ(Rest, C.Text + std::strlen(C.Text)) << C.Text;
        EXPECT_EQ(Value.Object, C.Bound ? Target : nullptr) << C.Text;
        EXPECT_EQ(Value.FunctionName, C.Bound ? N("HandleHit") : FName(NAME_None)) << C.Text;
    }
}
} // namespace

namespace
{
// Repeats the fixture with names held as hashes, which changes both the name words in the stream
// and the member names in text.
class TaggedHashedTest : public TaggedTest
{
protected:
    bool HashedNames() const override { return true; }
};

TEST_F(TaggedHashedTest, ListsAndStructTextRoundTripWithHashedNames)
{
    UTagged* Source = NewObject("Source");
    Source->Grid[200] = 6;
    Source->Title = "hashed";
    Member(Source->Spot, "X") = 3;
    const std::vector<u8> Stream = Write(Source);
    TArray<u8> Bytes;
    for (u8 B : Stream)
        Bytes.AddItem(B);
    UTagged* Target = NewObject("Target");
    EXPECT_EQ(Read(Target, Bytes), 0u);
    EXPECT_EQ(Target->Grid[200], 6);
    EXPECT_STREQ(*Target->Title, "hashed");
    EXPECT_EQ(Member(Target->Spot, "X"), 3);

    // Member names print as their hashes and read back as such.
    char Buffer[256];
    SpotProperty()->ExportTextItem(Buffer, Source->Spot, nullptr, 0);
    s32 Back[2] = {0, 0};
    ASSERT_NE(SpotProperty()->ImportText(Buffer, Back, 0), nullptr) << Buffer;
    EXPECT_EQ(Member(Back, "X"), 3) << Buffer;
    // A member name that did not match would have produced an unknown-item warning here.
    EXPECT_TRUE(Feedback.Lines.empty());
}
} // namespace

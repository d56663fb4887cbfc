/*
 * Checks the name system in its two modes: in classic mode a name is an index into a table of
 * stored texts, in hashed mode it is the hash of its text. The first tests cover the hardcoded
 * names, the hash and the conversions, many of them once per mode. Later ones cover the growth and
 * rebuilding of the table and the archive form of an entry. The last part loads name files, first
 * from a byte array and then through a file manager in memory. The table and the mode are global
 * and outlive a test, so fixtures restore what they change and several tests make fresh names on
 * every run.
 */
#include "core/text/names.h"

#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/base/launcher_services.h"
#include "core/text/output_device.h"
#include "core/containers/string.h"
#include "core/tests/support/fatal_check.h"

#include "core/tests/support/memory_file_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Engine allocations on the C library. The name table lives for the whole
// program, so every test installs the same allocator.
FCLibraryAllocator GTestAllocator;

// Sets the mode for one scope and puts the former one back, also when an exception leaves the
// scope.
class ScopedNameMode
{
public:
    explicit ScopedNameMode(u32 Hashed) : Saved(g_bNoFName) { g_bNoFName = Hashed; }
    ~ScopedNameMode() { g_bNoFName = Saved; }

private:
    u32 Saved;
};

// Installs the shared allocator for one test. Putting the old pointer back frees nothing, so names
// made in a test stay valid for the tests after it.
class NamesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SavedAllocator = GAllocator;
        GAllocator = &GTestAllocator;
    }
    void TearDown() override { GAllocator = SavedAllocator; }
    FAllocator* SavedAllocator = nullptr;
};

// Declared first so that it sees the table as start-up leaves it.
TEST_F(NamesTest, TableHoldsTheHardcodedNamesAndNewNamesFollowThem)
{
    ScopedNameMode Classic(0);
    FName::InitNameTable();
    ASSERT_GE(GNames.Num(), static_cast<s32>(NAME_FirstFree));
    s32 Hardcoded = 0;
    for (u32 i = 0; i < NAME_FirstFree; i++)
    {
        const char* Text = appHardcodedNameText(i);
        // The hardcoded numbers have gaps: an index without a text must have a null entry in the
        // table, and one with a text must have an entry. Index 330 is such a gap.
        ASSERT_EQ(GNames[static_cast<s32>(i)] != nullptr, Text != nullptr) << i;
        if (!Text) continue;
        Hardcoded++;
        EXPECT_STREQ(GNames[static_cast<s32>(i)]->Text, Text);
        EXPECT_EQ(GNames[static_cast<s32>(i)]->Index, i);
        EXPECT_TRUE(GNames[static_cast<s32>(i)]->Flags & NAMEF_Native);
    }
    // The indices below NAME_FirstFree run up to 840, so most of the 841 slots are gaps.
    EXPECT_EQ(Hardcoded, 275);
    // Keyword flags: None and the script's type names, but not Log.
    EXPECT_TRUE(GNames[NAME_None]->Flags & NAMEF_TypeOrKeyword);
    EXPECT_TRUE(GNames[NAME_Vector]->Flags & NAMEF_TypeOrKeyword);
    EXPECT_FALSE(GNames[NAME_Log]->Flags & NAMEF_TypeOrKeyword);

    // A new name takes the next index: 841 when it is the program's first.
    static s32 Run = 0;
    // The counter gives a new text each time the test is repeated in one process. With a fixed
    // text, the second run would find the old name instead of adding one.
    std::string Text = "FirstAddedName" + std::to_string(Run++);
    // Read before the name is added, when the table's size is the index that the next new name
    // gets.
    u32 NextIndex = static_cast<u32>(GNames.Num());
    EXPECT_EQ(FName::FromText(Text.c_str()).GetIndex(), NextIndex);
    // Declared first, this test adds the program's first name unless shuffled.
    if (Run == 1 && !GTEST_FLAG_GET(shuffle))
    {
        EXPECT_EQ(NextIndex, NAME_FirstFree);
    }
}

TEST_F(NamesTest, HardcodedIndicesMatchTheirTexts)
{
    // Compares three sources that must agree for each number: the enumerator, the text table and
    // the stored hashes.
    const struct
    {
        EName Name;
        u32 Index;
        const char* Text;
    } Cases[] = {{NAME_None, 0, "None"},
                 {NAME_Log, 760, "Log"},
                 {NAME_Spawned, 300, "Spawned"},
                 {NAME_All, 363, "All"},
                 {NAME_Tick, 336, "Tick"},
                 {NAME_Remove, 840, "Remove"},
                 {NAME_FixedArrayProperty, 16, "FixedArrayProperty"},
                 {NAME_NoTextExport, 692, "NoTextExport"}};
    for (const auto& Case : Cases)
    {
        EXPECT_EQ(static_cast<u32>(Case.Name), Case.Index);
        EXPECT_STREQ(appHardcodedNameText(Case.Index), Case.Text);
        EXPECT_EQ(GHardcodedNameHashes[Case.Index], appNameHash(Case.Text));
    }
    EXPECT_EQ(appHardcodedNameText(330), nullptr);
    // A gap stores the hash 0, which is also the hash of None, so a zero in this table does not
    // tell the two apart.
    EXPECT_EQ(GHardcodedNameHashes[330], 0u);
}

TEST(NameHash, MatchesKnownValues)
{
    // Letters are folded before hashing, so "Log" and "log" agree. "None" in any case, the empty
    // text and null all give 0, the number of None.
    const struct
    {
        const char* Text;
        u32 Hash;
    } Cases[] = {{"Log", 0x6588B79Eu},
                 {"log", 0x6588B79Eu},
                 {"Critical", 0x619BB895u},
                 {"Warning", 0x8110C8ABu},
                 {"None", 0},
                 {"NONE", 0},
                 {"", 0},
                 {nullptr, 0}};
    for (const auto& Case : Cases)
        EXPECT_EQ(appNameHash(Case.Text), Case.Hash) << (Case.Text ? Case.Text : "(null)");
    // Only a..z fold: other bytes hash as they are.
    EXPECT_NE(appNameHash("\xe9"), appNameHash("\xc9"));
    EXPECT_EQ(InitNameCrcTable(), g_bNoFName);
    EXPECT_EQ(GNameCrcTable[1], 0x04C11DB7u);
}

// Behaviour that differs between the classic and the hashed mode.
class NameModeTest : public NamesTest, public testing::WithParamInterface<u32>
{
};

// Runs in both modes: the empty text and null count as None and do not become names of their own.
TEST_P(NameModeTest, NoneIsZeroInAnyCase)
{
    ScopedNameMode Mode(GetParam());
    for (const char* Text : {"None", "none", "NONE", "", static_cast<const char*>(nullptr)})
        EXPECT_TRUE(FName::FromText(Text).IsNone()) << (Text ? Text : "(null)");
    EXPECT_EQ(FName(NAME_None).GetIndex(), 0u);
}

TEST_P(NameModeTest, TextOfLogFindsItsWord)
{
    ScopedNameMode Mode(GetParam());
    const bool Hashed = GetParam() != 0;
    FName Log = FName::FromText("log");
    // In hashed mode the index is the hash itself, in classic mode the position in the table.
    EXPECT_EQ(Log.GetIndex(), Hashed ? 0x6588B79Eu : 760u);
    EXPECT_EQ(Log, FName(NAME_Log));
    // Looked up as "log", the classic name still shows the table's spelling "Log". A hashed name
    // has no text to show and gives its eight hexadecimal digits, which is why None appears as
    // "00000000" in the next check.
    EXPECT_STREQ(*Log, Hashed ? "6588b79e" : "Log");
    EXPECT_STREQ(*FName(NAME_None), Hashed ? "00000000" : "None");
    EXPECT_EQ(FName(NAME_Critical).GetIndex(), Hashed ? 0x619BB895u : 761u);
}

TEST_P(NameModeTest, NameIndexCallback)
{
    ScopedNameMode Mode(GetParam());
    FNameIndexOfFunc Saved = GNameIndexOf;
    // Chooses the callback by the mode set above, so it must run after the mode is switched. The
    // former callback is put back at the end of the test.
    InitNameIndexCallback();
    if (GetParam() == 0)
    {
        // The classic callback returns the number it is given, even 12345, without asking whether
        // such a name exists.
        for (u32 Word : {0u, 300u, 359u, 12345u})
            EXPECT_EQ(GNameIndexOf(FName::FromNumber(static_cast<s32>(Word))), static_cast<s32>(Word));
    }
    else
    {
        // The hashed callback turns a hash back into a hardcoded index, but not for every
        // hardcoded name: Spawned gives 300 and Tick 336, while Log gives 0 although its index is
        // 760. Hash 0 gives 330, the gap whose stored hash is 0, and not the 0 of None.
        const struct
        {
            u32 Hash;
            s32 Index;
        } Cases[] = {
            {appNameHash("Spawned"), 300}, {appNameHash("Probe5"), 359}, {0, 330},
            {appNameHash("ThrowPawn"), 0}, {appNameHash("Probe59"), 0},  {appNameHash("Probe54"), 354},
            {appNameHash("All"), 363},     {appNameHash("Tick"), 336},   {appNameHash("SceneStarted"), 0},
            {appNameHash("Log"), 0}};
        for (const auto& Case : Cases)
            EXPECT_EQ(GNameIndexOf(FName::FromHash(Case.Hash)), Case.Index) << std::hex << Case.Hash;
        EXPECT_EQ(GNameIndexOf(FName(NAME_Tick)), static_cast<s32>(NAME_Tick));
    }
    GNameIndexOf = Saved;
}

// Name look-ups of outside text never add a name, and a text too long to be
// a name is simply not found instead of stopping the program.
TEST_P(NameModeTest, LookupsOfOutsideTextOnlyFind)
{
    ScopedNameMode Mode(GetParam());
    const bool Hashed = GetParam() != 0;
    FName::InitNameTable();
    // Turns a fatal stop into an exception, so a look-up that halts fails this test instead of
    // ending the whole program.
    ScopedThrowingHalt Throwing;
    EXPECT_EQ(FName::FindFromString(FString("lOg")), FName(NAME_Log));
    EXPECT_TRUE(FName::FindFromString(FString()).IsNone());

    const s32 NamesBefore = GNames.Num();
    const FName Unknown = FName::FindFromString(FString("NeverAddedByAnyone"));
    // Classic mode has no entry for the text and answers None. In hashed mode the hash alone makes
    // the name, so the result is usable and equals the one FromText gives, still without a new
    // table entry.
    EXPECT_EQ(Unknown.IsNone(), !Hashed);
    if (Hashed)
    {
        EXPECT_EQ(Unknown, FName::FromText("NeverAddedByAnyone"));
    }
    EXPECT_EQ(GNames.Num(), NamesBefore);

    // 63 characters are the longest name and 64 are one too many. This part follows the count
    // check because the fitting text may be added to the table in classic mode.
    const std::string Fits(63, 'r'), TooLong(64, 'r');
    EXPECT_FALSE(FName::FromOuterText(Fits.c_str(), 1).IsNone());
    EXPECT_TRUE(FName::FromOuterText(TooLong.c_str(), 1).IsNone());
    EXPECT_TRUE(FName::FindFromString(FString(TooLong.c_str())).IsNone());
}

// Runs each NameModeTest once with 0 and once with 1 and labels the runs Classic and Hashed.
INSTANTIATE_TEST_SUITE_P(BothModes, NameModeTest, testing::Values(0u, 1u),
                         [](const testing::TestParamInfo<u32>& Info)
                         { return Info.param ? "Hashed" : "Classic"; });

TEST_F(NamesTest, NamesAreFoundInAnyCaseAndKeepTheirFirstSpelling)
{
    ScopedNameMode Classic(0);
    FName Foo = FName::FromText("Foo");
    // An index at or above NAME_FirstFree shows that "Foo" is not one of the hardcoded names.
    EXPECT_GE(Foo.GetIndex(), NAME_FirstFree);
    EXPECT_EQ(FName::FromText("FOO"), Foo);
    EXPECT_EQ(FName::FromText("foo", 0), Foo);
    // The spelling that made the entry stays; asking with another one does not change it.
    EXPECT_STREQ(*FName::FromText("FOO"), "Foo");
    // A name added the usual way carries no flags, in contrast to the one added with mode 2 below.
    EXPECT_EQ(GNames[static_cast<s32>(Foo.GetIndex())]->Flags, 0u);

    // Find mode 0 adds nothing; mode 2 marks the new entry.
    s32 Count = GNames.Num();
    EXPECT_TRUE(FName::FromText("NeverAddedName", 0).IsNone());
    EXPECT_EQ(GNames.Num(), Count);
    // Names live for the program, so each run marks a name of its own.
    static s32 Run = 0;
    std::string MarkedText = "MarkedName" + std::to_string(Run++);
    FName Marked = FName::FromText(MarkedText.c_str(), 2);
    ASSERT_EQ(Marked.GetIndex(), static_cast<u32>(Count));
    EXPECT_EQ(GNames[Count]->Flags, NAMEF_Native);
    // Run has already moved on, so Run - 1 gives the number of the name just made. The text in
    // capitals finds that entry and adds no second one.
    EXPECT_EQ(FName::FindOrAdd(("MARKEDNAME" + std::to_string(Run - 1)).c_str(), 1), Marked);
}

TEST_F(NamesTest, NameLengthLimit)
{
    ScopedNameMode Classic(0);
    // 63 characters and the terminator fill the 64 bytes a name may take.
    std::string Longest(63, 'q');
    FName Name = FName::FromText(Longest.c_str());
    EXPECT_STREQ(*Name, Longest.c_str());
    // Entries packed after a long one stay intact.
    FName After = FName::FromText("AfterLongest");
    EXPECT_STREQ(*Name, Longest.c_str());
    EXPECT_STREQ(*After, "AfterLongest");

    // Installed after the names that must be accepted, so a stop on one of those is not turned
    // into an exception.
    ScopedThrowingHalt Throwing;
    std::string TooLong(64, 'q');
    try
    {
        // Has to throw. If it returns, the next line reports the failure; otherwise the handler
        // checks that the text is that of the length check and not of some other stop.
        FName::FromText(TooLong.c_str());
        ADD_FAILURE() << "64 characters accepted";
    }
    catch (const FFatalCheckFailed& Failure)
    {
        EXPECT_STREQ(Failure.what(), "appStrlen(szInputName) < NAME_SIZE");
    }
}

TEST_F(NamesTest, ManyNamesSpanChunksAndStayFindable)
{
    ScopedNameMode Classic(0);
    std::vector<FName> Made;
    // 2000 entries are meant to need more than one chunk of the pool. The values are kept, so the
    // second loop can tell whether an earlier entry moved or was lost.
    for (s32 i = 0; i < 2000; i++)
        Made.push_back(FName::FromText(("ChunkName_" + std::to_string(i)).c_str()));
    for (s32 i = 0; i < 2000; i++)
    {
        std::string Text = "CHUNKNAME_" + std::to_string(i);
        // Mode 0 finds without adding, so a lost entry shows up as None instead of being quietly
        // made again.
        ASSERT_EQ(FName::FromText(Text.c_str(), 0), Made[i]);
        // Ignores case because the entry keeps its first spelling "ChunkName_" while the text
        // looked up is in capitals.
        ASSERT_STRCASEEQ(*Made[i], Text.c_str());
    }
}

// Before a restart resets the heap, the table is forgotten (its memory goes
// with the heap) and the next start builds it afresh.
TEST_F(NamesTest, ForgottenTableIsBuiltAfreshOnNextUse)
{
    {
        // Installs the hashed callback first. Otherwise the check for the identity below would
        // hold even if forgetting the table left the callback alone.
        ScopedNameMode Hashed(1);
        InitNameIndexCallback();
    }
    ScopedNameMode Classic(0);
    FName::FromText("NameBeforeRestart");
    FName::ForgetNameTable();
    EXPECT_EQ(GNames.Num(), 0);
    EXPECT_EQ(GNameIndexOf(FName::FromNumber(NAME_Spawned)), s32(NAME_Spawned)); // the identity again
    // This look-up is the first use after forgetting. It finds the table built again with the
    // hardcoded names but without the name added before.
    EXPECT_EQ(FName::FromText("NameBeforeRestart", 0), FName(NAME_None));
    EXPECT_STREQ(*FName(NAME_Log), "Log");
    // The numbering starts over as well, so names made before the restart must not be used after
    // it: their indices now go to other texts.
    EXPECT_EQ(FName::FromText("NameAfterRestart").GetIndex(), NAME_FirstFree);
}

TEST_F(NamesTest, EntryArchiveFormIsStringThenFlags)
{
    ScopedNameMode Classic(0);
    FNameEntry Entry{};
    std::strcpy(Entry.Text, "Zed");
    Entry.Flags = 0x01020304;
    TArray<u8> Stored;
    FArrayWriter Writer(Stored);
    Writer << Entry;
    // The first byte is the length with the terminator, 3 + 1 = 4, followed by the text and its
    // zero. The flags 0x01020304 come last with the low byte first, which makes 1 + 4 + 4 = 9
    // bytes.
    const u8 Expected[] = {0x04, 'Z', 'e', 'd', 0x00, 0x04, 0x03, 0x02, 0x01};
    ASSERT_EQ(Stored.Num(), static_cast<s32>(sizeof(Expected)));
    EXPECT_EQ(std::memcmp(Stored.GetData(), Expected, sizeof(Expected)), 0);

    FNameEntry Loaded{};
    // The old text is longer than "Zed", so the load has room for the whole new one.
    std::strcpy(Loaded.Text, "Previous");
    FArrayReader Reader(Stored);
    Reader << Loaded;
    EXPECT_STREQ(Loaded.Text, "Zed");
    EXPECT_EQ(Loaded.Flags, 0x01020304u);

    // A longer stored text is cut to the room of the entry's own text: the
    // bytes after it belong to the next entry in the pool.
    std::strcpy(Entry.Text, "A much longer text than the entry");
    TArray<u8> Longer;
    FArrayWriter LongWriter(Longer);
    LongWriter << Entry;
    FNameEntry Short{};
    // Fills the array with a marker before a short text goes in. "Abc" and its terminator take
    // bytes 0 to 3, so the load may keep three characters, "A m", and a zero, and byte 4 must
    // still hold the marker.
    std::memset(Short.Text, 0x5A, sizeof(Short.Text));
    std::strcpy(Short.Text, "Abc");
    FArrayReader LongReader(Longer);
    LongReader << Short;
    EXPECT_STREQ(Short.Text, "A m");
    EXPECT_EQ(Short.Text[4], 0x5A) << "nothing written past the entry's text";
}

// ---------------------------------------------------------------------------
// Name files.

struct FRecord
{
    u8 Flags;
    u32 Hash;
    std::string Text;
    s32 Length = -1; // stored length; -1 means the text's own
};

// Writes records in the form the loader reads: a flags byte if asked for, the hash, the length
// without the terminator, then the text with it. Without flags, "User.ini" takes 4 + 4 + 9 = 17
// bytes. WithFlags must match the kind of map the file is loaded into, or the loader reads the
// fields at the wrong places.
TArray<u8> BuildNameFile(const std::vector<FRecord>& Records, bool WithFlags)
{
    TArray<u8> Bytes;
    FArrayWriter Writer(Bytes);
    for (const FRecord& Record : Records)
    {
        // The archive operators take their values by reference and could write to them, so the
        // const record is copied into locals first.
        u8 Flags = Record.Flags;
        u32 Hash = Record.Hash;
        s32 Length = Record.Length >= 0 ? Record.Length : static_cast<s32>(Record.Text.size());
        if (WithFlags) Writer << Flags;
        Writer << Hash << Length;
        // Goes by the real size of the text, even when the stored length says something else.
        Writer.Serialize(const_cast<char*>(Record.Text.c_str()), static_cast<s32>(Record.Text.size()) + 1);
    }
    return Bytes;
}

// Gives each test two empty maps of its own for the loader to fill. They are deleted before the
// base class puts the old allocator back, because they were filled while the test allocator was
// installed.
class NameFileTest : public NamesTest
{
protected:
    void SetUp() override
    {
        NamesTest::SetUp();
        SavedMaps = GNameHashMaps;
        GNameHashMaps.Packages = new TMap<u32, FNameFileRecord>();
        GNameHashMaps.Settings = new TMap<u32, FString>();
    }
    void TearDown() override
    {
        delete GNameHashMaps.Packages;
        delete GNameHashMaps.Settings;
        GNameHashMaps = SavedMaps;
        NamesTest::TearDown();
    }
    FNameHashMaps SavedMaps;
};

TEST_F(NameFileTest, ZeroBytesLoadAnEmptyMap)
{
    TArray<u8> Empty;
    FArrayReader Reader(Empty);
    // The size argument decides how much is read: 0 is a success that takes nothing from the
    // reader.
    EXPECT_EQ(LoadNameFileFrom(Reader, 0, 0), 1);
    EXPECT_EQ(GNameHashMaps.Settings->Num(), 0);
    EXPECT_EQ(Reader.Tell(), 0);
}

TEST_F(NameFileTest, RecordsFillTheirMapAndLaterDuplicatesWin)
{
    // 1023 characters and the terminator just fill the 1024-byte record buffer.
    std::string Longest(1023, 'L');
    TArray<u8> Packages =
        BuildNameFile({{0, 0x11, "Engine.u"}, {1, 0x22, "Missing.u"}, {0, 0x11, "Newer.u"}}, true);
    FArrayReader PackageReader(Packages);
    // The last argument picks the map: 1 reads records with a flags byte into Packages, 0 reads
    // records without one into Settings.
    EXPECT_EQ(LoadNameFileFrom(PackageReader, Packages.Num(), 1), 1);
    // The second record for 0x11 does not replace the first, so the map counts 3, but Find returns
    // the later one.
    EXPECT_EQ(GNameHashMaps.Packages->Num(), 3);
    EXPECT_STREQ(*GNameHashMaps.Packages->Find(0x11)->Text, "Newer.u");
    EXPECT_EQ(GNameHashMaps.Packages->Find(0x22)->Flags & NAMEFILE_PackageMissing, NAMEFILE_PackageMissing);

    TArray<u8> Settings = BuildNameFile({{0, 0x33, "User.ini"}, {0, 0x44, Longest}}, false);
    FArrayReader SettingsReader(Settings);
    EXPECT_EQ(LoadNameFileFrom(SettingsReader, Settings.Num(), 0), 1);
    EXPECT_STREQ(**GNameHashMaps.Settings->Find(0x33), "User.ini");
    EXPECT_EQ(GNameHashMaps.Settings->Find(0x44)->Len(), 1023);
    EXPECT_TRUE(SettingsReader.AtEnd());
}

TEST_F(NameFileTest, BadRecordsStopTheLoadWithAFailure)
{
    // A text that would overflow the 1024-byte record buffer; a length past
    // the end of the file; a record cut inside its header.
    std::string Overlong(1024, 'O');
    // Each list starts with a good record, to show what is left in the map when the second one
    // fails.
    const std::vector<FRecord> Bad[] = {
        {{0, 0x55, "Good"}, {0, 0x66, Overlong}},
        {{0, 0x55, "Good"}, {0, 0x66, "Short", 5000}},
        {{0, 0x55, "Good"}, {0, 0x66, "", -1}},
    };
    for (size_t i = 0; i < std::size(Bad); i++)
    {
        GNameHashMaps.Settings->Empty();
        TArray<u8> Bytes = BuildNameFile(Bad[i], false);
        s32 Size = Bytes.Num();
        // Without flags "Good" takes 4 + 4 + 5 = 13 bytes and the empty record 9, 22 in all. With
        // a size of 16, 3 bytes of the second record are left, too few even for its hash. The
        // reader still holds all 22, so the loader has to go by the size it is given.
        if (i == 2) Size -= 6; // the last record loses its length and text
        FArrayReader Reader(Bytes);
        EXPECT_EQ(LoadNameFileFrom(Reader, Size, 0), 0) << i;
        // The load is not undone: the record read before the bad one stays in the map.
        EXPECT_EQ(GNameHashMaps.Settings->Num(), 1) << i;
        EXPECT_EQ(GNameHashMaps.Settings->Find(0x66), nullptr);
    }
}

// A file manager over in-memory files.
class FNameFileReader : private TArray<u8>, public FArrayReader
{
public:
    FNameFileReader(const TArray<u8>& Data, s32& InLive)
        : TArray<u8>(Data), FArrayReader(static_cast<TArray<u8>&>(*this)), Live(InLive)
    {
        Live++;
    }
    ~FNameFileReader() override { Live--; }

private:
    s32& Live;
};

// Supports just what loading needs: a reader and a size. A missing file gives a null reader and
// the size -1; the writing and moving calls fail.
class FNameFiles final : public FFileManager
{
public:
    std::map<std::string, TArray<u8>> Files;
    s32 LiveReaders = 0;

    FArchive* CreateFileReader(const char* Name, u32, FOutputDevice* Error) override
    {
        // The loader is expected to open files with the silent device, since it reports a missing
        // file itself.
        EXPECT_EQ(Error, GSilentDevice);
        auto Found = Files.find(Name);
        // The caller has to delete the reader; LiveReaders returns to 0 when it does.
        return Found == Files.end() ? nullptr : new FNameFileReader(Found->second, LiveReaders);
    }
    FArchive* CreateFileWriter(const char*, u32, FOutputDevice*) override { return nullptr; }
    s32 FileSize(const char* Name) override
    {
        auto Found = Files.find(Name);
        return Found == Files.end() ? -1 : Found->second.Num();
    }
    bool Delete(const char*, bool, bool) override { return false; }
    bool Copy(const char*, const char*, bool, bool, bool, FCopyProgress*) override { return false; }
    bool Move(const char*, const char*, bool, bool, bool) override { return false; }
};

class NameFileManagerTest : public NamesTest
{
protected:
    void SetUp() override
    {
        NamesTest::SetUp();
        SavedManager = GFileManagerMain;
        GFileManagerMain = &Manager;
        SavedMaps = GNameHashMaps;
        // Starts without the maps of other tests; TearDown deletes whatever the test leaves here.
        GNameHashMaps = FNameHashMaps();
        SavedRecording = GMakeLinkList;
    }
    void TearDown() override
    {
        delete GNameHashMaps.Packages;
        delete GNameHashMaps.Settings;
        GNameHashMaps = SavedMaps;
        GFileManagerMain = SavedManager;
        GMakeLinkList = SavedRecording;
        // The files' bytes came from the test allocator: freed before it is put away.
        Manager.Files.clear();
        NamesTest::TearDown();
    }
    FNameFiles Manager;
    FFileManager* SavedManager = nullptr;
    FNameHashMaps SavedMaps;
    s32 SavedRecording = 0;
};

TEST_F(NameFileManagerTest, StartUpLoadsSettingsAndWithRecordingThePackages)
{
    ScopedNameMode Hashed(1);
    Manager.Files["Settings.fna"] = BuildNameFile({{0, 0x77, "Game.ini"}}, false);
    Manager.Files["packages.fna"] = BuildNameFile({{1, 0x88, "Gone.u"}}, true);
    for (s32 Recording : {0, 1})
    {
        GMakeLinkList = Recording;
        // Goes in as the start map's name and may come back changed: with recording on, the call
        // replaces it with the name of the package file.
        char Buffer[64] = "startmap.fna";
        EXPECT_EQ(InitNameHashFiles(Buffer, "Settings.fna", 1), 1);
        EXPECT_STREQ(Buffer, Recording ? "packages.fna" : "startmap.fna");
        EXPECT_STREQ(**GNameHashMaps.Settings->Find(0x77), "Game.ini");
        // The package map is made only when recording is on; the settings are loaded in both
        // passes.
        EXPECT_EQ(GNameHashMaps.Packages != nullptr, Recording == 1);
        if (Recording)
        {
            EXPECT_EQ(GNameHashMaps.Packages->Find(0x88)->Flags, NAMEFILE_PackageMissing);
        }
        EXPECT_EQ(Manager.LiveReaders, 0);

        // Shutdown frees the package map and keeps the settings.
        EXPECT_EQ(ShutdownNameHashFiles(), 1);
        EXPECT_EQ(GNameHashMaps.Packages, nullptr);
        ASSERT_NE(GNameHashMaps.Settings, nullptr);
        // Shutdown leaves the settings to the caller. Deleting them here lets the second pass
        // start without a map, and clearing the pointer keeps TearDown from deleting it again.
        delete GNameHashMaps.Settings;
        GNameHashMaps.Settings = nullptr;
    }
}

TEST_F(NameFileManagerTest, MissingOrEmptyFileIsFatalAndBadFileFails)
{
    ScopedNameMode Hashed(1);
    // LoadNameFile is called directly here, without the start-up call, so the test has to supply
    // the map.
    GNameHashMaps.Settings = new TMap<u32, FString>();
    Manager.Files["Empty.fna"] = {};
    const struct
    {
        const char* File;
        const char* Message;
    } Fatal[] = {
        {"Absent.fna", "the name file Absent.fna is missing or cannot be opened"},
        {"Empty.fna", "the name file Empty.fna is empty"},
    };
    for (const auto& Case : Fatal)
    {
        // Made anew for each case, so the halt goes back to normal before the bad file is loaded
        // below.
        ScopedThrowingHalt Throwing;
        try
        {
            LoadNameFile(0, Case.File);
            ADD_FAILURE() << Case.File << " loaded";
        }
        catch (const FFatalCheckFailed& Stop)
        {
            // Searches within the message, so other text around the expected words does not
            // matter.
            EXPECT_NE(std::string(Stop.what()).find(Case.Message), std::string::npos) << Stop.what();
        }
        // Holds for the empty file too, which could be opened: its reader must not be left behind
        // by the stop.
        EXPECT_EQ(Manager.LiveReaders, 0) << Case.File;
    }
    // 2000 characters do not fit the 1024-byte record buffer. Unlike a missing or empty file, a
    // bad record makes the load return 0 and does not stop the program.
    Manager.Files["Bad.fna"] = BuildNameFile({{0, 0x99, std::string(2000, 'x')}}, false);
    EXPECT_EQ(LoadNameFile(0, "Bad.fna"), 0);
    EXPECT_EQ(Manager.LiveReaders, 0);
    EXPECT_EQ(GNameHashMaps.Settings->Num(), 0);
}
} // namespace

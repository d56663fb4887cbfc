/*
 * Runs an ini cache against files held in memory and checks what it reads, changes and writes
 * back. A test puts file text into the in-memory manager, looks values up through the cache, which
 * loads a file on its first use, and sees changes on "disc" after a flush. The fixture installs
 * the allocator and the file manager before the cache exists, since the cache works through both.
 * The first group of tests runs with plain names; a derived fixture switches the global name mode,
 * so that sections, keys and file names may also be given as hexadecimal hashes. Both the mode and
 * the settings map are globals and have to be put back after a test.
 */
#include "core/text/config_cache.h"

#include "core/io/file_manager.h"
#include "core/text/output_device.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/memory_file_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps a copy of each line it receives, so the lines can be checked after the sender's text
// buffer is gone.
class FTextCapture : public FOutputDevice
{
public:
    void Serialize(const char* Text, FName) override { Lines.push_back(Text); }
    std::vector<std::string> Lines;
};

// Member order matters here: the allocator and the file manager are constructed before Cache and
// destroyed after it, so the cache can still release memory and reach files while it goes away.
class ConfigCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FName::InitNameTable();
        Cache.Init("Game.ini", "GameUser.ini", 0);
    }
    // Puts the name mode back to 0 for whichever test runs next; the derived fixture sets it to 1.
    void TearDown() override { g_bNoFName = 0; }

    // Tells a missing key from an empty value: "Empty=" gives "", while a failed look-up gives
    // "<absent>". The buffer holds 255 characters and the terminator, so longer values are checked
    // through GetFString instead.
    std::string Get(const char* Section, const char* Key, const char* File = nullptr)
    {
        char Buffer[256];
        return Cache.GetString(Section, Key, Buffer, sizeof(Buffer), File) ? Buffer : "<absent>";
    }
    // A fresh cache reading what is on "disc" now.
    std::string Reread(const char* Section, const char* Key, const char* File)
    {
        // Init is not called on this cache, so the caller has to name the file. Having nothing
        // loaded, it shows what the written text parses to and not what the test's own cache
        // remembers.
        FIniConfigCache Fresh;
        char Buffer[256];
        return Fresh.GetString(Section, Key, Buffer, sizeof(Buffer), File) ? Buffer : "<absent>";
    }

    ScopedCLibraryAllocator Allocator;
    FMemoryFileManager Files;
    ScopedMainFileManager Main{Files};
    FIniConfigCache Cache;
};

TEST_F(ConfigCacheTest, ValueRulesOfTheIniText)
{
    // The line ends are mixed on purpose: the [Values] header ends in LF alone, the other lines in
    // CR LF.
    Files.SetText("Game.ini", "Ignored=before any section\r\n"
                              "[Values]\n"
                              "Quoted=\"a // b\"\r\n"
                              "Comment=value  \t// note\r\n"
                              "Url=http://host // note\r\n"
                              "Lead=//kept // too\r\n"
                              "Spaced = x\r\n"
                              "Half=\"open\r\n"
                              "Equals=a=b\r\n"
                              "no equals here\r\n"
                              "\r\n\r\n"
                              "Empty=\r\n"
                              "[Engine.Engine]\r\n"
                              "Language=deu\r\n"
                              "Language=fra\r\n");
    struct FCase
    {
        const char* Section;
        const char* Key;
        const char* Value;
    };
    // A "//" comment is cut off in Comment, where the first "//" follows a blank, and the blanks
    // before it go too. In Url the first "//" follows a colon and in Lead it opens the value;
    // there the whole text stays, even the later " // ". A value splits at the first "=", so
    // Equals gives "a=b", and blanks around that "=" belong to the key and the value. A lone
    // opening quote is kept. Of two equal keys the later one is found.
    const FCase Cases[] = {
        {"Values", "Quoted", "a // b"},
        {"Values", "Comment", "value"},
        {"Values", "Url", "http://host // note"},
        {"Values", "Lead", "//kept // too"},
        {"Values", "Spaced ", " x"},
        {"Values", "Spaced", "<absent>"},
        {"Values", "Half", "\"open"},
        {"Values", "Equals", "a=b"},
        {"Values", "Empty", ""},
        {"Values", "Ignored", "<absent>"},
        {"Engine.Engine", "Language", "fra"},
        {"Engine.Engine", "language", "fra"},
        {"Missing", "Language", "<absent>"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Key);
        EXPECT_EQ(Get(Case.Section, Case.Key), Case.Value);
    }

    char List[64];
    EXPECT_EQ(Cache.GetSection("Engine.Engine", List, sizeof(List), nullptr), 1);
    // Unlike a look-up, the section list keeps both Language entries. Each takes 12 characters and
    // a terminator, so 2 * 13 plus the final terminator makes 27 bytes. The explicit length is
    // needed because a plain string comparison would stop at the first zero.
    EXPECT_EQ(std::string(List, 27), std::string("Language=deu\0Language=fra\0\0", 27));
    // Room for the first entry and the final terminator only.
    char Small[15];
    // The first entry needs 13 bytes and the final terminator one more, 14 of the 15. The second
    // entry is left out whole instead of being cut, and the call still returns 1.
    EXPECT_EQ(Cache.GetSection("Engine.Engine", Small, sizeof(Small), nullptr), 1);
    EXPECT_EQ(std::string(Small, 14), std::string("Language=deu\0\0", 14));
    // Small still holds the list from the call before, so the zero in its first byte shows that a
    // missing section empties the buffer.
    EXPECT_EQ(Cache.GetSection("Nope", Small, sizeof(Small), nullptr), 0);
    EXPECT_EQ(Small[0], 0);
}

TEST_F(ConfigCacheTest, TypedGetters)
{
    Files.SetText("Game.ini", "[B]\r\nt1=true\r\nt2=TRUE\r\nt3=1\r\nf1=0\r\nf2=2\r\nf3=False\r\nf4=yes\r\n"
                              "i=-17\r\nf=2.5\r\n");
    // The return value tells that the key is present, the output what it means. "2" and "yes" are
    // present but read as 0; "true" in either case and "1" read as 1.
    const std::pair<const char*, s32> Bools[] = {{"t1", 1}, {"t2", 1}, {"t3", 1}, {"f1", 0},
                                                 {"f2", 0}, {"f3", 0}, {"f4", 0}};
    for (auto [Key, Expected] : Bools)
    {
        // Starts at 7 so that an output left untouched cannot pass for 0 or 1.
        s32 Value = 7;
        EXPECT_EQ(Cache.GetBool("B", Key, Value, nullptr), 1) << Key;
        EXPECT_EQ(Value, Expected) << Key;
    }
    s32 Int = 5;
    float Float = 0;
    EXPECT_EQ(Cache.GetInt("B", "i", Int, "System.ini"), 1);
    EXPECT_EQ(Int, -17);
    EXPECT_EQ(Cache.GetFloat("B", "f", Float, nullptr), 1);
    EXPECT_FLOAT_EQ(Float, 2.5f);
    // A missing key leaves the output alone: Int still holds the -17 read above.
    EXPECT_EQ(Cache.GetInt("B", "none", Int, nullptr), 0);
    EXPECT_EQ(Int, -17);
    EXPECT_STREQ(Cache.GetText("B", "i", nullptr), "-17");
    EXPECT_STREQ(Cache.GetText("B", "none", nullptr), "");
    // FString outputs behave differently from numbers: a missing key empties the old text.
    FString Text("old");
    EXPECT_EQ(Cache.GetFString("B", "none", Text, nullptr), 0);
    EXPECT_EQ(Text.Len(), 0);
}

TEST_F(ConfigCacheTest, FileNamesResolve)
{
    Files.SetText("Game.ini", "[S]\r\nK=system\r\n");
    Files.SetText("GameUser.ini", "[S]\r\nK=user\r\n");
    Files.SetText("Other.ini", "[S]\r\nK=other\r\n");
    Files.SetText("Pack.int", "[S]\r\nK=pack\r\n");
    // "System.ini" and "user.ini" stand for the two names given to Init, in any case and without
    // the extension, as "USER" shows. "Other" reaches Other.ini, while a name with another
    // extension, such as Pack.int, is used as it is.
    const std::pair<const char*, const char*> Cases[] = {
        {"System.ini", "system"}, {"user.ini", "user"}, {"USER", "user"},
        {"Other", "other"},       {"Pack.int", "pack"}, {"Nothing", "<absent>"},
    };
    for (auto [File, Value] : Cases)
        EXPECT_EQ(Get("S", "K", File), Value) << File;
    // A null file means the system file, which is already loaded. The count below is therefore 4:
    // Game.ini, GameUser.ini, Other.ini and Pack.int.
    EXPECT_EQ(Get("S", "K", nullptr), "system");
    // A missing file is not cached by the getters.
    EXPECT_EQ(Cache.Files.Num(), 4);
}

TEST_F(ConfigCacheTest, SetStringTracksChanges)
{
    Files.SetText("Game.ini", "[S]\r\nName=Alpha\r\n");
    Cache.SetString("S", "Name", "ALPHA", nullptr);
    EXPECT_EQ(Get("S", "Name"), "Alpha"); // only the case differs: nothing changes
    Cache.Flush(0);
    EXPECT_EQ(Files.WritersCreated, 0);

    Cache.SetString("S", "Name", "Beta", nullptr); // shorter: overwritten in place
    EXPECT_EQ(Get("S", "Name"), "Beta");
    // At 12 characters this cannot fit over the 5 of the loaded "Alpha", so it covers the case
    // that overwriting in place cannot serve.
    Cache.SetString("S", "Name", "Gamma-Longer", nullptr);
    EXPECT_EQ(Get("S", "Name"), "Gamma-Longer");
    // The section does not exist yet; the first setter makes it and the next two add to it.
    Cache.SetInt("New.Section", "Count", 12, nullptr);
    Cache.SetBool("New.Section", "On", 1, nullptr);
    Cache.SetFloat("New.Section", "Scale", 0.5f, nullptr);
    Cache.Flush(0);
    // In the written form a blank line closes each section, a bool becomes "True" and a float has
    // six decimals.
    EXPECT_EQ(Files.Text("Game.ini"), "[S]\r\nName=Gamma-Longer\r\n\r\n"
                                      "[New.Section]\r\nCount=12\r\nOn=True\r\nScale=0.500000\r\n\r\n");
    // Written once; clean afterwards.
    Cache.Flush(0);
    EXPECT_EQ(Files.WritersCreated, 1);
}

TEST_F(ConfigCacheTest, FlushWritesOnlyDirtySavableFiles)
{
    Files.SetText("Game.ini", "[S]\r\nK=1\r\n");
    Files.SetText("Clean.ini", "[S]\r\nK=1\r\n");
    Files.SetText("Locked.ini", "[S]\r\nK=1\r\n");
    // Loading Clean.ini without changing it must not make it a file to write.
    EXPECT_EQ(Get("S", "K", "Clean.ini"), "1");
    Cache.SetString("S", "K", "2", nullptr);
    Cache.SetString("S", "K", "2", "Locked.ini");
    // Flagged after its value was changed, so the file holds an unsaved change that the flush has
    // to pass over.
    Cache.FlagFile("Locked.ini");
    Cache.SetString("S", "K", "3", "Created.ini"); // no disc file yet

    Cache.Flush(0);
    EXPECT_EQ(Files.Text("Game.ini"), "[S]\r\nK=2\r\n\r\n");
    EXPECT_EQ(Files.Text("Clean.ini"), "[S]\r\nK=1\r\n");
    EXPECT_EQ(Files.Text("Locked.ini"), "[S]\r\nK=1\r\n");
    EXPECT_EQ(Files.Text("Created.ini"), "[S]\r\nK=3\r\n\r\n");
    // The two writers are those of Game.ini and Created.ini.
    EXPECT_EQ(Files.WritersCreated, 2);

    // Flush with read drops the named file only; the next look-up reloads it.
    Files.SetText("Clean.ini", "[S]\r\nK=disc\r\n");
    // If the flush below dropped this file as well, the last look-up would reload "1" from disc
    // instead of finding "mem".
    Cache.SetString("S", "K", "mem", "Locked.ini");
    Cache.Flush(1, "Clean.ini");
    EXPECT_EQ(Get("S", "K", "Clean.ini"), "disc");
    EXPECT_EQ(Get("S", "K", "Locked.ini"), "mem");
}

TEST_F(ConfigCacheTest, SectionsCanBeFoundEmptiedAndMade)
{
    Files.SetText("Game.ini", "[S]\r\nA=1\r\n");
    // The second argument asks for a missing section to be made, the third marks the access as
    // read-only.
    EXPECT_NE(Cache.FindSection("S", 0, 1, nullptr), nullptr);
    Cache.Flush(0);
    EXPECT_EQ(Files.WritersCreated, 0); // read-only access leaves the file clean
    EXPECT_EQ(Cache.FindSection("T", 0, 0, nullptr), nullptr);
    FIniSection* Made = Cache.FindSection("T", 1, 0, nullptr);
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->Num(), 0);
    // Removes the entries but keeps the section, so its header is still written below, ahead of
    // the newer [T].
    Cache.EmptySection("S", nullptr);
    EXPECT_EQ(Get("S", "A"), "<absent>");
    Cache.Flush(0);
    EXPECT_EQ(Files.Text("Game.ini"), "[S]\r\n\r\n[T]\r\n\r\n");
}

TEST_F(ConfigCacheTest, ValuesWithLineBreaksCannotAddSectionsOrKeys)
{
    // Each CR and each LF becomes one blank. "a\r\n[Evil]" is read back as "a  [Evil]" with two
    // blanks, "X=1\nY=2" as "X=1 Y=2" with one. Without this, the text after a break would be read
    // back as a section header or a key of its own.
    Cache.SetString("S", "K", "a\r\n[Evil]\r\nX=1\nY=2", "Out.ini");
    Cache.Flush(0);
    EXPECT_EQ(Reread("S", "K", "Out.ini"), "a  [Evil]  X=1 Y=2");
    EXPECT_EQ(Reread("Evil", "X", "Out.ini"), "<absent>");
    EXPECT_EQ(Reread("S", "Y", "Out.ini"), "<absent>");
}

TEST_F(ConfigCacheTest, LongValuesDoNotOverrunTheTextArena)
{
    // The 9000 characters are more than GetFString returns, the 3000 are within its limit. The
    // look-up of Long gives 4095 characters, yet the flushed file has all 9000, so the value is
    // stored whole and cut on reading. The entries set before and after it must come through
    // unharmed.
    const std::string Long(9000, 'v');
    const std::string Medium(3000, 'm');
    Cache.SetString("S", "Medium", Medium.c_str(), "Out.ini");
    Cache.SetString("S", "Long", Long.c_str(), "Out.ini");
    Cache.SetString("S", "After", "tail", "Out.ini");
    FString Value;
    EXPECT_EQ(Cache.GetFString("S", "Long", Value, "Out.ini"), 1);
    EXPECT_EQ(std::string(*Value), Long.substr(0, 4095));
    EXPECT_EQ(Cache.GetFString("S", "Medium", Value, "Out.ini"), 1);
    EXPECT_EQ(std::string(*Value), Medium);
    EXPECT_EQ(Get("S", "After", "Out.ini"), "tail");
    Cache.Flush(0);
    EXPECT_NE(Files.Text("Out.ini").find("Long=" + Long + "\r\n"), std::string::npos);
}

TEST_F(ConfigCacheTest, UserIniDropsInputKeyPrefixInClassicMode)
{
    // The prefix is dropped only when spelled "IK_": IK_Space is found as Space, while ik_Tab
    // keeps its full name although key look-ups ignore case.
    Files.SetText("MorrowgateUserPSP_Game.ini", "[Engine.Input]\r\nIK_Space=Jump\r\nik_Tab=Menu\r\n");
    EXPECT_EQ(Get("Engine.Input", "Space", "MorrowgateUserPSP_Game.ini"), "Jump");
    EXPECT_EQ(Get("Engine.Input", "ik_Tab", "MorrowgateUserPSP_Game.ini"), "Menu");
}

// Names of 64 characters or more cannot be names: their entries are skipped
// with a warning, look-ups and writes with them find and store nothing.
TEST_F(ConfigCacheTest, LongSectionAndKeyNamesAreSkippedInClassicMode)
{
    // One character more than the longest name, which has 63.
    const std::string Long(64, 'k');
    Files.SetText("Game.ini",
                  "[S]\r\nK=1\r\n" + Long + "=2\r\nAfter=3\r\n[" + Long + "]\r\nLost=4\r\n[T]\r\nK=5\r\n");
    FTextCapture Log;
    // Log is a local object, so the global pointer has to be put back before the test ends. The
    // checks in between are EXPECTs, which do not leave the function early.
    FOutputDevice* SavedLog = GLogDevice;
    GLogDevice = &Log;
    EXPECT_EQ(Get("S", "K"), "1");
    EXPECT_EQ(Get("S", "After"), "3");
    EXPECT_EQ(Get("T", "K"), "5");
    EXPECT_EQ(Get("S", Long.c_str()), "<absent>");
    EXPECT_EQ(Get(Long.c_str(), "Lost"), "<absent>");
    EXPECT_EQ(Get("S", "Lost"), "<absent>") << "entries of a skipped section go with it";
    // One line for the long key and one for the long section. The entry inside the skipped section
    // and the failed look-ups above add none.
    EXPECT_EQ(Log.Lines.size(), 2u);
    Cache.SetString(Long.c_str(), "K", "6", nullptr);
    Cache.SetString("S", Long.c_str(), "6", nullptr);
    // Even when asked to make the section, the call returns null for such a name.
    EXPECT_EQ(Cache.FindSection(Long.c_str(), 1, 0, nullptr), nullptr);
    EXPECT_EQ(Get("S", Long.c_str()), "<absent>");
    GLogDevice = SavedLog;
}

TEST_F(ConfigCacheTest, DumpListsTheFileMapInClassicModeOnly)
{
    Files.SetText("Game.ini", "[S]\r\nK=1\r\n");
    // Loads Game.ini, which gives the map its one item.
    Get("S", "K");
    FTextCapture Out;
    Cache.Dump(Out);
    // A heading, the item count and one line for each of the 8 hash slots make 10.
    ASSERT_EQ(Out.Lines.size(), 10u);
    EXPECT_EQ(Out.Lines[0], "Files map:");
    EXPECT_EQ(Out.Lines[1], "TMapBase: 1 items, 8 hash slots");
    // Which slot the file lands in depends on its hash, so the expected count is taken from the
    // map itself: -1 marks an empty slot.
    EXPECT_EQ(Out.Lines[2], "   Hash[0] = " + std::to_string(Cache.Files.Hash[0] == -1 ? 0 : 1));

    g_bNoFName = 1;
    FTextCapture Hashed;
    Cache.Dump(Hashed);
    EXPECT_TRUE(Hashed.Lines.empty());
}

// Repeats the fixture in hashed mode, with a settings map of its own in place of the global one.
class HashedConfigCacheTest : public ConfigCacheTest
{
protected:
    void SetUp() override
    {
        ConfigCacheTest::SetUp();
        g_bNoFName = 1;
        SavedSettings = GNameHashMaps.Settings;
        GNameHashMaps.Settings = &Settings;
    }
    void TearDown() override
    {
        // Runs while the hashed mode and this fixture's settings map still apply, as they did when
        // the files were loaded. The base class switches the mode back last.
        Cache.Flush(1);
        GNameHashMaps.Settings = SavedSettings;
        ConfigCacheTest::TearDown();
    }
    // Gives the eight lower-case digits, padded with zeros, in which a hash stands for a name in
    // ini text and file names.
    static std::string Hex(const char* Text)
    {
        char Buffer[16];
        std::snprintf(Buffer, sizeof(Buffer), "%08x", appNameHash(Text));
        return Buffer;
    }
    // Destroyed before the base class's Cache, so the global pointer to it must have been put back
    // by then.
    TMap<u32, FString> Settings;
    TMap<u32, FString>* SavedSettings = nullptr;
};

TEST_F(HashedConfigCacheTest, SectionsAndKeysByTextOrHash)
{
    Files.SetText("Game.ini",
                  "[Engine.Input]\r\nJump=Space\r\nCount[2]=7\r\n[Engine.Input]\r\nFire=Ctrl\r\n");
    // The parts of a section name are hashed one by one and joined by the dot again; the hash of
    // the whole "Engine.Input" is a different thing.
    const std::string Converted = Hex("Engine") + "." + Hex("Input");
    const std::string JumpHex = Hex("Jump");
    // In an array key the name before the bracket is hashed and "[2]" stays as text.
    const std::string ArrayKey = Hex("Count") + "[2]";
    struct FCase
    {
        std::string Section;
        std::string Key;
        const char* Value;
    };
    const FCase Cases[] = {
        {"Engine.Input", "Jump", "<absent>"}, // the second header emptied the section
        {"Engine.Input", "Fire", "Ctrl"},
        {"engine.input", "FIRE", "Ctrl"},
        {Converted, "Fire", "Ctrl"},
        {"Engine.Input", Hex("Fire"), "Ctrl"},
        {"Engine.Input", Hex("Fire") + "x", "<absent>"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Section + " " + Case.Key);
        EXPECT_EQ(Get(Case.Section.c_str(), Case.Key.c_str()), Case.Value);
    }

    // Needs a file of its own: in Game.ini the second [Engine.Input] header threw Count[2] away
    // together with Jump.
    Files.SetText("Arr.ini", "[S]\r\nCount[2]=7\r\n");
    EXPECT_EQ(Get("S", ArrayKey.c_str(), "Arr.ini"), "7");
}

TEST_F(HashedConfigCacheTest, HashedFileNamesResolveThroughTheSettingsMap)
{
    // Core is the one name given a mapping here; the gui and TarsisCharacter files must be found
    // without one.
    Settings.Add(appNameHash("Core"), FString("Core.int"));
    Files.SetText("Core.int", "[Errors]\r\nK=english\r\n");
    Files.SetText("Core.deu", "[Errors]\r\nK=deutsch\r\n");
    Files.SetText("gui.int", "[Menu]\r\nK=gui\r\n");
    Files.SetText("gui.ita", "[Menu]\r\nK=italiano\r\n");
    Files.SetText("TarsisCharacter.int", "[C]\r\nK=tarsis\r\n");
    const std::string Unmapped = Hex("Unmapped") + ".deu";
    Files.SetText(Unmapped.c_str(), "[U]\r\nK=plain\r\n");
    struct FCase
    {
        std::string File;
        const char* Section;
        const char* Value;
    };
    // The extension picks the language. Hex("Core") leads to Core.int through the map, and with
    // ".deu" behind it to Core.deu; without an extension the .int file is used, and the
    // extension's case does not matter. A gui name is found whether the hash was made from "gui"
    // or from "gui.int". An unknown hash with ".int" finds nothing.
    const FCase Cases[] = {
        {Hex("Core") + ".int", "Errors", "english"},
        {Hex("Core") + ".INT", "Errors", "english"},
        {Hex("Core"), "Errors", "english"},
        {Hex("Core") + ".deu", "Errors", "deutsch"},
        {Hex("gui"), "Menu", "gui"},
        {Hex("gui.int") + ".int", "Menu", "gui"},
        {Hex("gui") + ".ita", "Menu", "italiano"},
        {Hex("TarsisCharacter.int"), "C", "tarsis"},
        {Hex("Unknown") + ".int", "Errors", "<absent>"},
        {Unmapped, "U", "plain"},          // another language, unmapped: the file of that very name
        {"Core.int", "Errors", "english"}, // not a hash: the plain name
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.File);
        EXPECT_EQ(Get(Case.Section, "K", Case.File.c_str()), Case.Value);
    }
}

TEST_F(HashedConfigCacheTest, WrittenNamesAreHexadecimal)
{
    Cache.SetString("S", "Key", "v", "Out.ini");
    Cache.Flush(0);
    // The hash of the file name covers the whole "Out.ini" with its extension. The value itself
    // stays plain text.
    EXPECT_EQ(Files.Text(Hex("Out.ini").c_str()), "[" + Hex("S") + "]\r\n" + Hex("Key") + "=v\r\n\r\n");
}

TEST(ConfigCacheFactory, CreatesAnEmptyCache)
{
    ScopedCLibraryAllocator Allocator;
    FConfigCache* Cache = CreateConfigCache();
    ASSERT_NE(Cache, nullptr);
    // The cast is unchecked and relies on the factory making an FIniConfigCache. Ini points to the
    // same object as Cache, so it is deleted once, through the base class, while the allocator is
    // still installed.
    auto* Ini = static_cast<FIniConfigCache*>(Cache);
    EXPECT_EQ(Ini->Files.Num(), 0);
    EXPECT_EQ(Ini->Files.HashCount, 8);
    EXPECT_EQ(Ini->SystemIni.Len(), 0);
    EXPECT_EQ(Ini->UserIni.Len(), 0);
    delete Cache;
}
} // namespace

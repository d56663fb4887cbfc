/*
 * Runs the text helpers over tables of short inputs: key and switch lookup, cursor reading,
 * whole-file loading and saving, and localised texts. Lookups report by return value whether the
 * key was there and leave the output alone when it was not. Cursor functions move the caller's
 * pointer, so their tests compare the text left over as well as the text read. File tests work on
 * an in-memory file manager, and the localisation tests add a config cache and the started flag on
 * top of it.
 */
#include "core/text/parse.h"

#include "core/text/config_cache.h"
#include "core/io/file_manager.h"
#include "core/text/localize.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/memory_file_manager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The order of the members matters: Main is initialised from Files, so Files must be declared
// before it, and the reverse order of destruction lets Main go first.
class ParseTest : public testing::Test
{
protected:
    ScopedCLibraryAllocator Allocator;
    FMemoryFileManager Files;
    ScopedMainFileManager Main{Files};
};

// A letter or digit before the key rules a match out, while "_" and "-" do not. Case is ignored.
// An unquoted value ends at a comma, blank, tab or line end, so "LOG= next" is found with an empty
// value; a quoted one keeps its blanks and, without a closing quote, runs to the end of the text.
TEST(ParseKeys, ParseKeyTextFindsKeysAtWordStartsOnly)
{
    struct FCase
    {
        const char* Text;
        const char* Key;
        s32 Found;
        const char* Value;
    };
    const FCase Cases[] = {
        {"A=1 LOG=x.txt,y", "LOG=", 1, "x.txt"},
        {"LOG=\"a b\" c", "LOG=", 1, "a b"},
        {"ABSLOG=x", "LOG=", 0, "old"},
        {"XLOG=x 9LOG=y", "LOG=", 0, "old"},
        {"_LOG=u", "LOG=", 1, "u"},
        {"-LOG=d", "LOG=", 1, "d"},
        {"log=lower", "LOG=", 1, "lower"},
        {"LOG= next", "LOG=", 1, ""},
        {"LOG=a\tb", "LOG=", 1, "a"},
        {"LOG=a\r\nb", "LOG=", 1, "a"},
        {"LOG=\"unterminated", "LOG=", 1, "unterminated"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Text);
        // The preset text shows that a failed lookup does not touch the buffer.
        char Buffer[64] = "old";
        EXPECT_EQ(ParseKeyText(Case.Text, Case.Key, Buffer, sizeof(Buffer)), Case.Found);
        EXPECT_STREQ(Buffer, Case.Value);
    }

    // A value longer than the buffer is cut to size - 1.
    char Small[4];
    // Three letters and the terminator fill the four bytes; the call still reports success.
    EXPECT_EQ(ParseKeyText("K=abcdef", "K=", Small, sizeof(Small)), 1);
    EXPECT_STREQ(Small, "abc");
    // "psp" is found at the start of a longer word.
    EXPECT_NE(FindKeyWord("run pspmp", "psp"), nullptr);
}

// The return value says only that the key exists. "B=yes" returns 1 but stores 0, since of these
// values only "on", "TRUE" and "1" count as true.
TEST(ParseKeys, NumericAndBoolKeys)
{
    struct FCase
    {
        const char* Text;
        s32 Found;
        s32 Value;
    };
    const FCase Cases[] = {
        {"B=on", 1, 1}, {"B=TRUE", 1, 1}, {"B=1", 1, 1}, {"B=yes", 1, 0}, {"B=0", 1, 0}, {"C=1", 0, 7},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Text);
        // Neither 0 nor 1, so an untouched value can be told from a stored one.
        s32 Value = 7;
        EXPECT_EQ(ParseKeyBool(Case.Text, "B=", Value), Case.Found);
        EXPECT_EQ(Value, Case.Value);
    }
    s32 Int = 0;
    float Float = 0;
    // The number ends at the first character that is not part of it, so "-42x" gives -42.
    EXPECT_EQ(ParseKeyInt("PORT=\"12\" N=-42x", "N=", Int), 1);
    EXPECT_EQ(Int, -42);
    EXPECT_EQ(ParseKeyFloat("X=1 SCALE=2.5,", "SCALE=", Float), 1);
    EXPECT_FLOAT_EQ(Float, 2.5f);
    EXPECT_EQ(ParseKeyInt("M=1", "N=", Int), 0);
    // Still the value from the earlier call, because the missing key stored nothing.
    EXPECT_EQ(Int, -42);
}

// The dash or slash must stand directly before the name, but needs no blank in front of it:
// "x-usecrc" matches and "-nousecrc" does not. The name may be the start of a longer word, as in
// "-pspmp". In "a psp -psp" the bare word is passed over and the search goes on to the later one.
TEST(ParseKeys, FindSwitchNeedsDashOrSlash)
{
    struct FCase
    {
        const char* Text;
        const char* Switch;
        s32 Found;
    };
    const FCase Cases[] = {
        {"game -pspmp", "psp", 1},    {"game psp", "psp", 0},      {"", "psp", 0},
        {"x /USECRC", "usecrc", 1},   {"-usecrc", "usecrc", 1},    {"x-usecrc", "usecrc", 1},
        {"x -nousecrc", "usecrc", 0}, {"usecrc -ml", "usecrc", 0}, {"a psp -psp", "psp", 1},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(appFindSwitch(Case.Text, Case.Switch), Case.Found);
    }
}

// Leading blanks are skipped even when the word does not match, so the cursor moves in both cases.
// "GET" must be a whole word, which is why "GETALL" stays. After a match the blanks behind the
// word are consumed too, leaving "x".
TEST(ParseCursor, CommandWord)
{
    struct FCase
    {
        const char* Text;
        s32 Found;
        const char* Rest;
    };
    const FCase Cases[] = {
        {"  GETALL x", 0, "GETALL x"},
        {"  get x", 1, "x"},
        {"\tGET", 1, ""},
        {"  SET x", 0, "SET x"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Text);
        const char* Cursor = Case.Text;
        EXPECT_EQ(ParseCommandWord(Cursor, "GET"), Case.Found);
        EXPECT_STREQ(Cursor, Case.Rest);
    }
}

// With Exact at 0 a bar also ends the line, an unquoted "//" drops the rest, and a run of line
// ends and bars is taken together: "a\r\n\r\n|b" leaves "b". With Exact at 1 a bar is ordinary
// text and one line end is consumed, so the next empty line is still there to read. The result is
// 0 at the end of the text, but 1 for an empty line.
TEST(ParseCursor, ReadLine)
{
    struct FCase
    {
        const char* Text;
        s32 Exact;
        s32 Result;
        const char* Line;
        const char* Rest;
    };
    const FCase Cases[] = {
        {"a|b", 0, 1, "a", "b"},
        {"x // note", 0, 1, "x ", ""},
        {"\"a//b\" c", 0, 1, "\"a//b\" c", ""},
        {"a|b\r\nc", 1, 1, "a|b", "c"},
        {"a\r\n\r\n|b", 0, 1, "a", "b"},
        {"a\r\n\r\nb", 1, 1, "a", "\r\nb"},
        {"", 0, 0, "", ""},
        {"\nb", 0, 1, "", "b"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Text);
        const char* Cursor = Case.Text;
        // Filled beforehand to show that the buffer is emptied even when there is no line to read.
        char Buffer[64] = "junk";
        EXPECT_EQ(ReadLine(Cursor, Buffer, sizeof(Buffer), Case.Exact), Case.Result);
        EXPECT_STREQ(Buffer, Case.Line);
        EXPECT_STREQ(Cursor, Case.Rest);
    }
    // At most size - 1 characters are stored.
    const char* Cursor = "abcdef";
    char Small[4];
    ReadLine(Cursor, Small, sizeof(Small), 0);
    EXPECT_STREQ(Small, "abc");
}

// With escapes on, a backslash before a quote yields the quote; with escapes off, the backslash is
// kept and the quote ends the token, so `"a\"b"` gives `a\`. A result of 0 means an empty token,
// not the end of the text: for `"" x` the quotes are consumed and " x" remains. A lone backslash
// at the end is dropped.
TEST(ParseCursor, ReadTextToken)
{
    struct FCase
    {
        const char* Text;
        s32 Escapes;
        s32 Result;
        const char* Token;
        const char* Rest;
    };
    const FCase Cases[] = {
        {"\"a\\\"b\" z", 1, 1, "a\"b", " z"},
        {"\"a\\\"b\" z", 0, 1, "a\\", "b\" z"},
        {" \r\n word next", 0, 1, "word", " next"},
        {"\"\" x", 0, 0, "", " x"},
        {"\"end\\", 1, 1, "end", ""},
        {"   ", 0, 0, "", ""},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Text);
        const char* Cursor = Case.Text;
        // Not initialised, so the function must terminate the buffer even when it finds no token.
        char Buffer[64];
        EXPECT_EQ(ReadTextToken(Cursor, Buffer, sizeof(Buffer), Case.Escapes), Case.Result);
        EXPECT_STREQ(Buffer, Case.Token);
        EXPECT_STREQ(Cursor, Case.Rest);
    }
    // A full buffer: the unquoted token is consumed whole, the quoted one stops.
    char Small[3];
    const char* Plain = "abcdef x";
    ReadTextToken(Plain, Small, sizeof(Small), 0);
    EXPECT_STREQ(Small, "ab");
    EXPECT_STREQ(Plain, " x");
    const char* Quoted = "\"abcdef\" x";
    ReadTextToken(Quoted, Small, sizeof(Small), 0);
    EXPECT_STREQ(Small, "ab");
    EXPECT_STREQ(Quoted, "cdef\" x");
}

// A comment runs from ";" to the end of its line. Blanks, line ends and comments are skipped in
// turn until other text begins, here after two comment lines.
TEST(ParseCursor, SkipBlanksAndComments)
{
    const char* Cursor = "  ; one\r\n\t;two\nword";
    SkipBlanksAndComments(Cursor);
    EXPECT_STREQ(Cursor, "word");
}

// The first two bytes pick the byte order: FF FE puts the low byte first, FE FF the high byte. The
// pair 00 01 after FF FE is 0x0100, which does not fit in one byte and becomes 0x7F.
TEST_F(ParseTest, LoadTextFileNarrowsSixteenBitText)
{
    struct FCase
    {
        std::string Bytes;
        std::string Text;
        s32 Count; // characters plus the terminator, also for an empty file
    };
    // Lengths are given where the bytes contain zeros, which would end a plain literal. The
    // literals are split before "A" because it is a hex digit and would be read as part of the
    // escape "\xFE".
    const FCase Cases[] = {
        {std::string("\xFF\xFE"
                     "A\0\x00\x01",
                     6),
         std::string("A\x7F"), 3},
        {std::string("\xFE\xFF\0A\x01\0", 6), std::string("A\x7F"), 3},
        {std::string("\xFF\xFE"), "", 1},
        {std::string("\xFF\xFE"
                     "A",
                     3),
         std::string("\xFF\xFE"
                     "A"),
         4}, // odd length: bytes as they are
        {"Z", "Z", 2},
        {"", "", 1},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Bytes.size());
        Files.SetText("f.txt", Case.Bytes);
        // Old content must be replaced, also by an empty file.
        FString Text("stale");
        EXPECT_EQ(LoadTextFile(Text, "f.txt", &Files), 1);
        EXPECT_EQ(std::string(*Text), Case.Text);
        EXPECT_EQ(Text.Num(), Case.Count);
    }
    // For a missing file only the return value is checked, not what the string holds afterwards.
    FString Text("kept?");
    EXPECT_EQ(LoadTextFile(Text, "missing.txt", &Files), 0);
}

TEST_F(ParseTest, SaveAndLoadFiles)
{
    // Saving an empty string reports failure and creates no file.
    EXPECT_EQ(SaveTextFile(FString(), "empty.txt", &Files), 0);
    EXPECT_FALSE(Files.Exists("empty.txt"));

    EXPECT_EQ(SaveTextFile(FString("abc"), "out.txt", &Files), 1);
    EXPECT_EQ(Files.Text("out.txt"), "abc");

    TArray<u8> Bytes;
    // This element must be gone after loading: the count is 3, not 4, so loading replaces the
    // array, and no terminator is added as it is for text.
    Bytes.AddItem(9);
    EXPECT_EQ(LoadFileBytes(Bytes, "out.txt", &Files), 1);
    ASSERT_EQ(Bytes.Num(), 3);
    EXPECT_EQ(Bytes[2], 'c');
    EXPECT_EQ(LoadFileBytes(Bytes, "missing", &Files), 0);

    // Takes no file manager argument and works on the main one, which the fixture has pointed at
    // Files.
    EXPECT_EQ(TouchFile("touched"), 1);
    EXPECT_TRUE(Files.Exists("touched"));
    EXPECT_EQ(TouchFile("out.txt"), 1);
    // Touching an existing file keeps its content.
    EXPECT_EQ(Files.Text("out.txt"), "abc");
    Files.FailWrites = true;
    EXPECT_EQ(TouchFile("other"), 0);
}

TEST(ParseCommandLine, CopyIsBounded)
{
    // Has to stay longer than COMMAND_LINE_SIZE - 1, or nothing would be cut and the bound would
    // go untested.
    const std::string Long(5000, 'c');
    appSetCommandLine(Long.c_str());
    EXPECT_EQ(std::string(appGetCommandLine()), Long.substr(0, COMMAND_LINE_SIZE - 1));
    appSetCommandLine("map.vnt -usecrc");
    EXPECT_STREQ(appGetCommandLine(), "map.vnt -usecrc");
    // The command line is global and this test has no fixture to reset it, so it is emptied for
    // the tests that follow.
    appSetCommandLine("");
}

TEST(ParseBits, SignificantBits)
{
    // 255 still fits in 8 bits and 256 needs a ninth; zero needs none.
    const std::pair<u32, s32> Cases[] = {
        {0, 0}, {1, 1}, {255, 8}, {256, 9}, {0x00FFFFFF, 24}, {0xFFFFFFFF, 33},
    };
    for (auto [Value, Bits] : Cases)
        EXPECT_EQ(appSignificantBits(Value), Bits) << Value;
}

// Adds what a lookup needs beyond files: a config cache and the started flag. Cache is destroyed
// before the members of the base class, while the allocator and the files still exist.
class LocalizeTest : public ParseTest
{
protected:
    void SetUp() override
    {
        Saved = GConfigCache;
        GConfigCache = &Cache;
        GCoreStarted = 1;
    }
    void TearDown() override
    {
        // The global must leave Cache before that member is destroyed.
        GConfigCache = Saved;
        GCoreStarted = 0;
        // The tests overwrite the language extension, so it returns to "int" for the next one.
        appStrncpy(GLanguageExt, "int", LANGUAGE_EXT_SIZE);
    }
    FIniConfigCache Cache;
    FConfigCache* Saved = nullptr;
};

// The package name and the language extension form the file name, so "Core" with "int" reads
// "Core.int". A package with a folder gets the language folder put in between: "Localization\HUD"
// with "deu" reads "Localization\German\HUD.deu". A missing text returns a marker with extension,
// package, section and key, or just the key when it is optional.
TEST_F(LocalizeTest, FindsTextsAndMarksMissingOnes)
{
    Files.SetText("Core.int", "[Errors]\r\nFileNotFound=No file\r\n");
    Files.SetText("Localization\\German\\HUD.deu", "[Menu]\r\nStart=Los\r\n");
    Files.SetText("Localization\\German\\HUD.fra", "[Menu]\r\nStart=Allez\r\n");

    struct FCase
    {
        const char* Language; // the current extension
        const char* Section;
        const char* Key;
        const char* Package;
        // Null means the current language. In the last case the current language is "fra", so the
        // German folder is not searched and the text counts as missing.
        const char* Argument; // language argument
        s32 Optional;
        const char* Result;
    };
    const FCase Cases[] = {
        {"int", "Errors", "FileNotFound", "Core", nullptr, 0, "No file"},
        {"int", "Errors", "Missing", "Core", nullptr, 0, "<?int?Core.Errors.Missing?>"},
        {"int", "Errors", "Missing", "Core", nullptr, 1, "Missing"},
        {"deu", "Menu", "Start", "Localization\\HUD", nullptr, 0, "Los"},
        // The argument picks the extension; the folder follows the current language.
        {"deu", "Menu", "Start", "Localization\\HUD", "fra", 0, "Allez"},
        {"fra", "Menu", "Start", "Localization\\HUD", "fra", 0, "<?fra?Localization\\HUD.Menu.Start?>"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Key);
        appStrncpy(GLanguageExt, Case.Language, LANGUAGE_EXT_SIZE);
        EXPECT_STREQ(Localize(Case.Section, Case.Key, Case.Package, Case.Argument, Case.Optional),
                     Case.Result);
    }
    // The last case left "fra" behind, and the error text exists only in "Core.int". LocalizeError
    // names no section because it looks in "Errors".
    appStrncpy(GLanguageExt, "int", LANGUAGE_EXT_SIZE);
    EXPECT_STREQ(LocalizeError("FileNotFound", "Core"), "No file");

    // Before Core has started the key comes back.
    GCoreStarted = 0;
    EXPECT_STREQ(LocalizeError("FileNotFound", "Core"), "FileNotFound");
}

TEST_F(LocalizeTest, LongPackageNamesStayInsideThePathBuffers)
{
    // Hashed names: no name-length limit applies to the file name.
    g_bNoFName = 1;
    const std::string Package = "Localization\\" + std::string(600, 'p');
    const std::string Result = Localize("S", "K", Package.c_str(), "int", 0);
    // Cleared by hand, since the TearDown of this fixture does not reset it.
    g_bNoFName = 0;
    // No such file exists, so the marker comes back, with the 600-character package name uncut.
    EXPECT_EQ(Result, "<?int?" + Package + ".S.K?>");
}
} // namespace

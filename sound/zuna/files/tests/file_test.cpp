/*
 * Checks how a sound name becomes a device path and then bytes: the name table lookup, the choice
 * between disc and host, the search through data directories, and open, read, seek and close. The
 * tests share global state, namely the loaded table, the directory list, the language and
 * GSoundPathSource, which the fixture resets around them. A resolve takes a hint from the table,
 * tries candidate paths and can fall back to one it has not tested. The path builder turns a name
 * into a device path, and a source it has fixed holds until a test sets it back to undecided.
 */
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/files/snd_toc.h"
#include "tools/sound_fixtures/snd_toc_block.h"
#include "sound/zuna/files/tests/support/stream_script.h"

#include "platform/host/files/psp_umd.h"

#include <cstring>
#include <string>

namespace
{
using SoundFileLayer = SoundFilesTest;

// Hooks holds the addresses of the three fields, so the path code sees a write made after
// installing, such as MediaType = 3. The object must stay in place while it is installed, and a
// copy would still point at the fields of the object it was copied from.
struct LauncherValues
{
    s32 MediaType = 1;
    s32 AutoExit = 0;
    u8 DiscReady = 0;
    SND_tdstLauncherHooks Hooks = {&MediaType, &AutoExit, &DiscReady};
};

std::string SoundPath(const char* Name)
{
    // Path is not initialised and the builder's result is dropped, so tests that expect an empty
    // string for a refused name also require the builder to write a terminator when it fails.
    char Path[SND_C_ulSoundPathSize];
    SND_fn_bBuildSoundPath(Name, Path, sizeof(Path));
    return Path;
}

void AddListDirectory(const char* Path)
{
    auto* Node = static_cast<SND_tdstDataDirectory*>(SND_fn_pAlloc(sizeof(SND_tdstDataDirectory)));
    // Zeroing leaves the next link null and, since strncpy copies one byte less than the field
    // holds, keeps szPath terminated even when a long path is cut.
    std::memset(Node, 0, sizeof(*Node));
    std::strncpy(Node->szPath, Path, sizeof(Node->szPath) - 1);
    Node->pList = &GDataDirectoryList;
    // The node joins at the tail. With no tail yet it becomes the head as well, and head, tail and
    // count have to move together because the list is edited here by hand.
    Node->pPrevious = GDataDirectoryList.pTail;
    (GDataDirectoryList.pTail ? GDataDirectoryList.pTail->pNext : GDataDirectoryList.pHead) = Node;
    GDataDirectoryList.pTail = Node;
    ++GDataDirectoryList.lCount;
}

std::string Resolve(const char* Name)
{
    char Out[256];
    SND_fn_vResolveSoundFile(Name, Out, sizeof(Out));
    return Out;
}

// Creates the table before filling it. A test need not destroy it, as the fixture's teardown calls
// SndToc_Destroy.
void LoadToc(const std::string& Block)
{
    SndToc_Create();
    SndToc_Load(Block.data(), u32(Block.size()));
}

TEST_F(SoundFileLayer, NameTableHashWalksThePermutationOfTheLowerCasedName)
{
    EXPECT_EQ(SndToc_Hash("a"), 98);
    EXPECT_EQ(SndToc_Hash("ab"), 0);
    EXPECT_EQ(SndToc_Hash("abc"), 106);
    EXPECT_EQ(SndToc_Hash("AbC"), SndToc_Hash("abc"));
    EXPECT_EQ(SndToc_Hash(nullptr), -1);
    // The hash takes names of up to 36 characters and gives -1 for one more. Neither that nor the
    // null name writes to the debug text, while the byte 0x80 below gives -1 and a report.
    const std::string Longest(36, 'x');
    EXPECT_GE(SndToc_Hash(Longest.c_str()), 0);
    EXPECT_EQ(SndToc_Hash((Longest + "x").c_str()), -1);
    EXPECT_TRUE(Debug.Text().empty());

    EXPECT_EQ(SndToc_Hash("bad\x80name"), -1);
    EXPECT_NE(Debug.Text().find("Filename bad\x80name contains an invalid character for SNDTOC."),
              std::string::npos);
}

TEST_F(SoundFileLayer, NameTableLooksUpEntriesIgnoringCase)
{
    EXPECT_EQ(SndToc_Lookup("music.str"), SND_C_lSndTocNotLoaded);
    LoadToc(BuildSndTocBlock({{"Music.STR", true}, {"fx.sb5", false}, {"abc", false}, {"AbD", true}}));
    ASSERT_EQ(SndTocLoaded, 1);
    EXPECT_EQ(SndToc_Lookup("music.str"), SND_C_lSndTocLocalised);
    EXPECT_EQ(SndToc_Lookup("FX.SB5"), SND_C_lSndTocCommon);
    EXPECT_EQ(SndToc_Lookup("ABC"), SND_C_lSndTocCommon);
    EXPECT_EQ(SndToc_Lookup("abd"), SND_C_lSndTocLocalised);
    EXPECT_EQ(SndToc_Lookup("missing.sb5"), SND_C_lSndTocAbsent);
    // A name of 37 characters has no hash, so the answer is "not loaded" rather than "absent"
    // although a table is loaded.
    EXPECT_EQ(SndToc_Lookup(std::string(37, 'a').c_str()), SND_C_lSndTocNotLoaded);
    SndToc_Destroy();
    EXPECT_EQ(SndToc_Lookup("music.str"), SND_C_lSndTocNotLoaded);
}

TEST_F(SoundFileLayer, NameTableRefusesACountBeyondTheBlock)
{
    const std::string Good = BuildSndTocBlock({{"a.sb5", false}});
    struct Case
    {
        const char* What;
        u32 FirstCount;
        u32 Size;
    };
    // 0x05D1745E entries of 44 bytes wrap a 32-bit product to a few bytes.
    for (const Case& C : {Case{"wrapping count", 0x05D1745Eu, u32(Good.size())},
                          Case{"negative count", 0x80000000u, u32(Good.size())},
                          Case{"one entry too many", 1000u, u32(Good.size())},
                          Case{"block cut short", 0u, u32(Good.size() - 1)}})
    {
        std::string Block = Good;
        // The block starts with the count for SndToc[0], low byte first. A FirstCount of 0 keeps
        // the true count, so that case fails by its Size alone. In the wrapping case 97612894
        // entries of 44 bytes leave 40 in 32 bits, so a size check on the wrapped product would
        // let the count through.
        if (C.FirstCount)
            for (int i = 0; i < 4; ++i)
                Block[i] = char(C.FirstCount >> (8 * i));
        SndToc_Create();
        SndToc_Load(Block.data(), C.Size);
        EXPECT_EQ(SndTocLoaded, 0) << C.What;
        EXPECT_EQ(SndToc[0].lCount, 0) << C.What;
        SndToc_Destroy();
    }
    EXPECT_NE(Debug.Text().find("Error reading file"), std::string::npos);
}

// Media type 1 gives an upper-case disc path and leaves the source undecided. A source already set
// to host wins over the type and keeps the case of the name. With the source undecided again, type
// 3 gives an empty path and a message.
TEST_F(SoundFileLayer, SoundPathsFollowTheSwitchThenTheMediaType)
{
    LauncherValues Launcher;
    SND_fn_vInstallLauncherHooks(&Launcher.Hooks);
    EXPECT_EQ(SoundPath("Fra/Music.str"), "disc0:/PSP_GAME/USRDIR/DATAPSP/SOUNDS/FRA/MUSIC.STR");
    EXPECT_EQ(GSoundPathSource, SND_C_lSoundPathUndecided);
    EXPECT_NE(
        Debug.Text().find("ZUNA_EXT: opening file [disc0:/PSP_GAME/USRDIR/DATAPSP/SOUNDS/FRA/MUSIC.STR]\n"),
        std::string::npos);

    GSoundPathSource = SND_C_lSoundPathHost;
    EXPECT_EQ(SoundPath("Fra/Music.str"), "host0:../DataPSP/Sounds/Fra/Music.str");

    GSoundPathSource = SND_C_lSoundPathUndecided;
    Launcher.MediaType = 3;
    Debug.Clear();
    EXPECT_EQ(SoundPath("music.str"), "");
    EXPECT_EQ(Debug.Text(), "UNSUPPORTED MEDIA TYPE: 3\n");
}

// With media type 0, building a path also fixes GSoundPathSource, so each case first needs it
// undecided. AutoExit forces the host. Without it the disc is probed: a missing a.sb5 gives the
// host, and once PutSound has written the file the disc is chosen and DiscReady becomes 1 through
// its hook.
TEST_F(SoundFileLayer, DevelopmentRunsPickTheDiscWhenItHoldsTheFileElseTheHost)
{
    LauncherValues Launcher;
    Launcher.MediaType = 0;
    SND_fn_vInstallLauncherHooks(&Launcher.Hooks);

    Launcher.AutoExit = 1;
    EXPECT_EQ(SoundPath("a.sb5"), "host0:../DataPSP/Sounds/a.sb5");
    EXPECT_EQ(GSoundPathSource, SND_C_lSoundPathHost);
    EXPECT_NE(Debug.Text().find("-AUTOEXIT SWITCH USED, FORCE LOADING SOUND FROM HOST\n"), std::string::npos);

    Launcher.AutoExit = 0;
    GSoundPathSource = SND_C_lSoundPathUndecided;
    Debug.Clear();
    EXPECT_EQ(SoundPath("a.sb5"), "host0:../DataPSP/Sounds/a.sb5");
    EXPECT_EQ(GSoundPathSource, SND_C_lSoundPathHost);
    EXPECT_NE(Debug.Text().find("ZUNA_ext using host0:\n"), std::string::npos);

    PutSound("a.sb5", "x");
    GSoundPathSource = SND_C_lSoundPathUndecided;
    Debug.Clear();
    EXPECT_EQ(SoundPath("a.sb5"), "disc0:/PSP_GAME/USRDIR/DATAPSP/SOUNDS/A.SB5");
    EXPECT_EQ(GSoundPathSource, SND_C_lSoundPathDisc);
    EXPECT_EQ(Launcher.DiscReady, 1);
    EXPECT_NE(Debug.Text().find("ZUNA_ext using disc0:\n"), std::string::npos);
}

TEST_F(SoundFileLayer, NamesThatCouldLeaveTheSoundsFolderAreRefused)
{
    for (const char* Name : {"../x.sb5", "FRA/../../x.sb5", "/x.sb5", "\\x.sb5", "ms0:/x.sb5", "", "..\\x"})
    {
        EXPECT_FALSE(SND_fn_bIsSafeSoundName(Name, false)) << Name;
        EXPECT_EQ(SoundPath(Name), "") << Name;
        EXPECT_EQ(Resolve(Name), "") << Name;
    }
    // Passing true asks for a name without folders, so FRA/x.sb5 passes only with false. Two dots
    // inside a name are not a step to the parent, so x..y.sb5 is accepted.
    EXPECT_TRUE(SND_fn_bIsSafeSoundName("FRA/x.sb5", false));
    EXPECT_FALSE(SND_fn_bIsSafeSoundName("FRA/x.sb5", true));
    EXPECT_TRUE(SND_fn_bIsSafeSoundName("x..y.sb5", true));
}

TEST_F(SoundFileLayer, FilesOpenReadSeekAndClose)
{
    PutSound("data.bin", "0123456789");
    const s32 Handle = SND_fn_lOpenSoundFile("data.bin");
    ASSERT_GT(Handle, 0);
    char Buffer[16] = {};
    // Origins 0, 1 and 2 count from the start, the current position and the end: 4, then 4 + 2 =
    // 6, then 10 - 3 = 7. The last seek would land at 1 - 5 = -4, so it fails and leaves the
    // position at 1, which is why the read brings "1234".
    EXPECT_EQ(SND_fn_lSeekSoundFile(Handle, 4, 0), 4);
    EXPECT_EQ(SND_fn_lSeekSoundFile(Handle, 2, 1), 6);
    EXPECT_EQ(SND_fn_lSeekSoundFile(Handle, -3, 2), 7);
    EXPECT_EQ(SND_fn_lSeekSoundFile(Handle, 1, 7), 1); // any other origin: from the start
    EXPECT_EQ(SND_fn_lSeekSoundFile(Handle, -5, 1), -1);
    EXPECT_EQ(SND_fn_lReadSoundFile(Handle, 4, Buffer), 4);
    EXPECT_EQ(std::string(Buffer, 4), "1234");
    SND_fn_vCloseSoundFile(Handle);
    EXPECT_EQ(host::OpenHandleCount(), 0);

    EXPECT_EQ(SND_fn_lOpenSoundFile("missing.bin"), -1);
    // On the handle of a failed open, read and seek give 0 and close does nothing, so 0 from a
    // read does not by itself prove the end of a file.
    EXPECT_EQ(SND_fn_lReadSoundFile(-1, 4, Buffer), 0);
    EXPECT_EQ(SND_fn_lSeekSoundFile(-1, 4, 0), 0);
    SND_fn_vCloseSoundFile(-1);
    EXPECT_TRUE(SND_fn_bSoundFileExists("DATA.BIN"));
    EXPECT_FALSE(SND_fn_bSoundFileExists("missing.bin"));
    EXPECT_EQ(SND_fn_cPathSeparator(), '/');
}

TEST_F(SoundFileLayer, ReadsRetryErrorsABoundedNumberOfTimesAndStopAtTheEnd)
{
    PutSound("data.bin", "0123456789");
    GSoundPathSource = SND_C_lSoundPathDisc;
    const s32 Handle = SND_fn_lOpenSoundFile("data.bin");
    ASSERT_GT(Handle, 0);
    char Buffer[16];
    // Two failures are absorbed inside one call, which still delivers the 10 bytes there are when
    // 16 are asked for.
    host::DiscDrive::FailReads(2);
    EXPECT_EQ(SND_fn_lReadSoundFile(Handle, 16, Buffer), 10);
    EXPECT_EQ(SND_fn_lReadSoundFile(Handle, 16, Buffer), 0); // the end of the file
    EXPECT_NE(Debug.Text().find("Error reading file"), std::string::npos);

    SND_fn_lSeekSoundFile(Handle, 0, 0);
    // As many failures as there are attempts use up the whole call, hence -1. The position is
    // still 0, so the next call, with fresh attempts, reads all 10 bytes.
    host::DiscDrive::FailReads(SND_C_lReadAttempts);
    EXPECT_EQ(SND_fn_lReadSoundFile(Handle, 16, Buffer), -1);
    EXPECT_EQ(SND_fn_lReadSoundFile(Handle, 16, Buffer), 10);
    SND_fn_vCloseSoundFile(Handle);
}

TEST_F(SoundFileLayer, DataPathsAreBoundedByTheOutSize)
{
    SND_fn_bSetLanguageSnd("FRA");
    char Out[16];
    EXPECT_TRUE(SND_fn_bBuildDataPath("D/", "a.sb5", Out, sizeof(Out), true));
    EXPECT_STREQ(Out, "D/FRA/a.sb5");
    // The size counts the terminator: "a.sb5" needs 5 + 1 = 6 bytes, so 5 is refused.
    // "D/FRA/a.sb5" needs 12, so 11 is refused below.
    EXPECT_TRUE(SND_fn_bBuildDataPath("", "a.sb5", Out, 6, false));
    EXPECT_FALSE(SND_fn_bBuildDataPath("", "a.sb5", Out, 5, false));
    EXPECT_FALSE(SND_fn_bBuildDataPath("D/", "a.sb5", Out, 11, true));
    const std::string LongDirectory(40, 'd');
    EXPECT_FALSE(SND_fn_bBuildDataPath(LongDirectory.c_str(), "a", Out, sizeof(Out), false));
    EXPECT_FALSE(SND_fn_bBuildDataPath(nullptr, "a", Out, sizeof(Out), false));
    EXPECT_FALSE(SND_fn_bBuildDataPath("", nullptr, Out, sizeof(Out), false));
    EXPECT_FALSE(SND_fn_bBuildDataPath("", "a", nullptr, sizeof(Out), false));
}

TEST_F(SoundFileLayer, WithoutANameTableEveryResolveReportsAndGivesTheBareName)
{
    PutSound("a.sb5", "x");
    // The file exists and its name comes back, yet the report appears: without a table the result
    // says nothing about whether the file is there. An Out that is too small cuts the name and
    // stays terminated, as "lon" shows for 4 bytes.
    EXPECT_EQ(Resolve("a.sb5"), "a.sb5");
    EXPECT_NE(Debug.Text().find("File a.sb5 cannot be found in any DataDirectory"), std::string::npos);

    char Small[4];
    SND_fn_vResolveSoundFile("long.sb5", Small, sizeof(Small));
    EXPECT_STREQ(Small, "lon");
}

TEST_F(SoundFileLayer, ResolvingFollowsTheNameTableAndTheDirectories)
{
    SND_fn_bSetLanguageSnd("FRA");
    LoadToc(BuildSndTocBlock({{"voice.str", true}, {"common.sb5", false}, {"both.sb5", false}}));
    AddListDirectory("L1/");
    AddListDirectory("L2/");
    PutSound("L2/FRA/voice.str", "v");
    PutSound("L2/both.sb5", "b");
    PutSound("free.sb5", "f");
    PutSound("FRA/only.sb5", "o");

    EXPECT_EQ(Resolve("voice.str"), "L2/FRA/voice.str");
    EXPECT_EQ(Resolve("both.sb5"), "L2/both.sb5");
    // Found common but in no list directory: the base directory, untested.
    EXPECT_EQ(Resolve("common.sb5"), "common.sb5");
    // Absent from the table: plain, then localised, list first, then the base.
    EXPECT_EQ(Resolve("free.sb5"), "free.sb5");
    // The plain and localised paths under L1/ and L2/ miss, as does the plain base path, so the
    // localised base path is the one that hits.
    EXPECT_EQ(Resolve("only.sb5"), "FRA/only.sb5");
    Debug.Clear();
    EXPECT_EQ(Resolve("nowhere.sb5"), "nowhere.sb5");
    EXPECT_NE(Debug.Text().find("File nowhere.sb5 cannot be found in any DataDirectory"), std::string::npos);

    SND_fn_vClearDataDirectories();
    EXPECT_EQ(GDataDirectoryList.pHead, nullptr);
    // No FRA/voice.str was written. With the list empty, a localised entry gives the localised
    // base path without a test, as a common entry gives the plain one.
    EXPECT_EQ(Resolve("voice.str"), "FRA/voice.str");
}

TEST_F(SoundFileLayer, ACandidateThatDoesNotFitEndsTheSearch)
{
    // A language as long as a whole path buffer makes every localised candidate too long, while
    // plain ones still fit. The table is loaded just so that free.sb5 counts as absent from it and
    // the search runs.
    const std::string Language(SND_C_ulSoundPathSize, 'L');
    SND_fn_bSetLanguageSnd(Language.c_str());
    LoadToc(BuildSndTocBlock({{"voice.str", true}}));
    AddListDirectory("L1/");
    std::strcpy(GDataDirectory, "B/");
    PutSound("B/free.sb5", "f");
    // Plain in the list, then localised in the list, which does not fit: the
    // base directory's plain path, which holds the file, is not tried.
    EXPECT_EQ(Resolve("free.sb5"), "free.sb5");
    EXPECT_NE(Debug.Text().find("File free.sb5 cannot be found in any DataDirectory"), std::string::npos);
    SND_fn_bSetLanguageSnd("");
    EXPECT_EQ(Resolve("free.sb5"), "B/free.sb5");
}

TEST_F(SoundFileLayer, ResolvingAPlainDataPathTestsTheBaseDirectory)
{
    PutSound("a.sb5", "x");
    char Out[64];
    SND_fn_vResolveDataPath("a.sb5", Out, sizeof(Out));
    EXPECT_STREQ(Out, "a.sb5");
    std::strcpy(GDataDirectory, "SUB/");
    PutSound("SUB/a.sb5", "x");
    SND_fn_vResolveDataPath("a.sb5", Out, sizeof(Out));
    EXPECT_STREQ(Out, "SUB/a.sb5");
    // A miss gives the bare name, not SUB/b.sb5. Unlike SND_fn_vResolveSoundFile, this call tests
    // the base directory with no table loaded.
    SND_fn_vResolveDataPath("b.sb5", Out, sizeof(Out));
    EXPECT_STREQ(Out, "b.sb5");
    EXPECT_NE(Debug.Text().find("File b.sb5 cannot be found in any DataDirectory"), std::string::npos);
}

TEST_F(SoundFileLayer, TheLanguageChangesOnlyToAnotherText)
{
    // The fixture has reset the language to empty, so setting empty is no change and gives false.
    // The result tells whether the text changed, not whether it was accepted.
    EXPECT_FALSE(SND_fn_bSetLanguageSnd(""));
    EXPECT_TRUE(SND_fn_bSetLanguageSnd("FRA"));
    EXPECT_FALSE(SND_fn_bSetLanguageSnd("FRA"));
    EXPECT_TRUE(SND_fn_bSetLanguageSnd("DEU"));
    EXPECT_STREQ(GSoundLanguage.CStr(), "DEU");
    SND_fn_vResetLanguageAndDirectories();
    EXPECT_STREQ(GSoundLanguage.CStr(), "");
}
} // namespace

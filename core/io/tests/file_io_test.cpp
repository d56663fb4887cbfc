/*
 * Checks how game file names become paths on the different device kinds, and how disc files are
 * found through a directory table sorted by hash. The DiscTest fixture lays out a temporary root
 * with disc0, ms0 and host0; tests put files there, call the rkio functions or ResolveFileName,
 * and compare the resulting path or the content behind it. The device kind, the current table and
 * the activation flag are globals, so the fixture sets them up afresh. Tests that install a table
 * of their own clear GRkioTable before that table goes out of scope.
 */
#include "core/io/file_io.h"

#include "platform/host/test_support/test_support.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace file_io_test
{
// A fresh file root with a disc whose game folder holds the given files.
class DiscTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(Root / "disc0/PSP_GAME/USRDIR/SYSTEM");
        fs::create_directories(Root / "ms0");
        fs::create_directories(Root / "host0");
        GRkioDeviceKind = RKIO_DEVICE_UMD;
        GRkioDiscActivated = 0;
        rkioSetMemoryHooks(nullptr, nullptr);
    }
    void TearDown() override
    {
        rkioFreeDirectoryTable(nullptr);
        rkioSetMemoryHooks(nullptr, nullptr);
        GRkioDeviceKind = RKIO_DEVICE_UMD;
    }
    void Write(const std::string& Path, const std::string& Content) { Files.Put(Path, Content); }
    // Reads at most 63 bytes and closes the handle, so a handle can be passed here once. A failed
    // read gives a negative count, which must become 0 because the string constructor would take
    // it as a huge length.
    static std::string ReadHandle(s32 Handle)
    {
        char Buffer[64] = {};
        s32 Count = sceIoRead(Handle, Buffer, sizeof(Buffer) - 1);
        sceIoClose(Handle);
        return std::string(Buffer, Count > 0 ? Count : 0);
    }
    host::ScopedManualClock Clock;
    host::ScopedFileRoot Files;
    // Initialised from Files, so it has to be declared after it: members are built in order of
    // declaration.
    fs::path Root = Files.Path();
};
} // namespace file_io_test
using namespace file_io_test;

TEST(RkioDevice, NamesOfTheKinds)
{
    // 4 and -1 lie just outside the known kinds on either side, so both ends of the range check
    // are covered.
    const std::pair<s32, const char*> Cases[] = {{0, "HOST"},           {1, "UMD"},
                                                 {2, "MEMORY STICK"},   {3, "NET"},
                                                 {4, "INVALID DEVICE"}, {-1, "INVALID DEVICE"}};
    for (const auto& [Kind, Name] : Cases)
    {
        GRkioDeviceKind = Kind;
        EXPECT_STREQ(rkioGetDeviceName(), Name);
    }
    GRkioDeviceKind = RKIO_DEVICE_UMD;
    EXPECT_EQ(rkioGetDeviceKind(), 1);
}

TEST_F(DiscTest, RemappedNamesOpenThroughTheTable)
{
    // Every expected remapped path points, through the table, at one file;
    // none of them exists under its own name, so only the exact remapping opens.
    Write("disc0/PSP_GAME/USRDIR/SYSTEM/target.bin", "target");
    rkioWaitForDisc();
    SceIoStat Stat = {};
    ASSERT_EQ(sceIoGetstat("disc0:/PSP_GAME/USRDIR/SYSTEM/target.bin", &Stat), 0);
    // This is the disc position that the table entries below store, so it must be real for them to
    // open the target.
    ASSERT_NE(Stat.st_private[0], 0u);

    // The expected names show the rule. Names are upper-cased with their backslashes kept, and go
    // under /SYSTEM/ unless they contain DATAPSP as a separate word. A letter in front of it, as
    // in XDATAPSP, prevents the match, while the hyphen in a-datapsp does not.
    const std::pair<const char*, const char*> Cases[] = {{"textures\\a.utx", "/SYSTEM/TEXTURES\\A.UTX"},
                                                         {"/maps/x.vnt", "/SYSTEM/MAPS/X.VNT"},
                                                         {"DataPSP/x", "/DATAPSP/X"},
                                                         {"/DataPSP/x", "/DATAPSP/X"},
                                                         {"XDATAPSP/y", "/SYSTEM/XDATAPSP/Y"},
                                                         {"a-datapsp/z", "/A-DATAPSP/Z"}};
    rkioFreeDirectoryTable(nullptr);
    // One more than the cases, for the empty entry that closes the list. Count leaves that entry
    // out.
    static FRkioEntry Entries[std::size(Cases) + 1];
    static FRkioTable Table;
    std::string Paths[std::size(Cases)];
    for (size_t i = 0; i < std::size(Cases); i++)
    {
        // Entries point into these strings, so Paths must stay alive and unchanged while the table
        // is in use.
        Paths[i] = Cases[i].second;
        Entries[i] = {rkioHashPath(Cases[i].second), Paths[i].data(), Stat.st_private[0],
                      static_cast<u32>(Stat.st_size)};
    }
    Entries[std::size(Cases)] = {};
    Table = {static_cast<s32>(std::size(Cases)), Entries};
    // The lookup searches by hash, so entries added in the order of the cases have to be sorted
    // before the table is installed.
    rkioSortDirectoryTable(&Table);
    GRkioTable = &Table;
    for (const auto& [Name, Remapped] : Cases)
    {
        SCOPED_TRACE(Name);
        EXPECT_NE(rkioFindFile(Remapped), nullptr);
        s32 Handle = rkioOpenFile(Name, PSP_O_RDONLY, 0);
        ASSERT_GE(Handle, 0);
        EXPECT_EQ(ReadHandle(Handle), "target");
    }
    EXPECT_LT(rkioOpenFile("textures/b.utx", PSP_O_RDONLY, 0), 0);
    GRkioTable = nullptr;

    // A device name is upper-cased after the device and opened directly.
    Write("disc0/PSP_GAME/X", "direct");
    // The file is stored as X but asked for as x, so on a case-sensitive host file system it opens
    // only through the upper-casing.
    s32 Handle = rkioOpenFile("disc0:/psp_game/x", PSP_O_RDONLY, 0);
    ASSERT_GE(Handle, 0);
    EXPECT_EQ(ReadHandle(Handle), "direct");
}

TEST_F(DiscTest, ActivationBuildsASortedTable)
{
    Write("disc0/PSP_GAME/USRDIR/SYSTEM/a.bin", "aaaa");
    Write("disc0/PSP_GAME/USRDIR/SYSTEM/Sub/b.bin", "bb");
    Write("disc0/PSP_GAME/USRDIR/Maps/m.vnt", "m");
    FRkioTable* Table = nullptr;
    rkioWaitForDisc(); // the engine hooks give no memory here: no table
    EXPECT_EQ(GRkioTable, nullptr);
    rkioSetMemoryHooks(nullptr, nullptr);
    Table = rkioBuildDirectoryTable("/", nullptr, true);
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(Table->Count, rkioCountFiles("/", true));
    EXPECT_EQ(Table->Count, 3);
    for (s32 i = 1; i < Table->Count; i++)
        EXPECT_LE(Table->Entries[i - 1].Hash, Table->Entries[i].Hash);
    // The lookup works without GRkioTable being assigned here, so building the table also makes it
    // the current one.
    FRkioEntry* Entry = rkioFindFile("/SYSTEM/Sub/b.bin");
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(Entry->Size, 2u);
    char Raw[64];
    EXPECT_EQ(rkioGetRawDiscPath("/SYSTEM/a.bin", Raw), rkioFindFile("/SYSTEM/a.bin"));
    s32 Handle = sceIoOpen(Raw, PSP_O_RDONLY, 0);
    ASSERT_GE(Handle, 0);
    EXPECT_EQ(ReadHandle(Handle), "aaaa");
    EXPECT_EQ(rkioFindFile("/system/a.bin"), nullptr); // exact comparison
    // With false the count stays in the folder itself: a.bin counts, Sub/b.bin does not. The count
    // of 3 above, taken with true, includes subfolders.
    EXPECT_EQ(rkioCountFiles("/SYSTEM/", false), 1);
}

TEST(RkioTable, EqualHashesSearchOnUpwards)
{
    u32 H = rkioHashPath("/wanted");
    char Other[] = "/other", Wanted[] = "/wanted";
    // Two neighbours share hash H although their paths differ, and the wrong one comes first. The
    // search must compare the text and move on to index 2 instead of stopping at the first equal
    // hash.
    FRkioEntry Entries[4] = {{0, nullptr, 0, 0}, {H, Other, 0, 0}, {H, Wanted, 0, 0}, {}};
    Entries[0].Hash = H - 1;
    FRkioTable Table = {3, Entries};
    GRkioTable = &Table;
    EXPECT_EQ(rkioFindFile("/wanted"), &Entries[2]);
    GRkioTable = nullptr;
}

TEST_F(DiscTest, ResolveFallsBackToTheGameFolder)
{
    Write("disc0/PSP_GAME/USRDIR/SYSTEM/Core.u", "core");
    char Out[256];
    ResolveFileName("Core.u", Out, true);
    EXPECT_STREQ(Out, "Core.u"); // the remapped name opens

    // The table sends the remapped /SYSTEM/..\\MAPS\\A.VNT to a sector that
    // does not open, so the resolution falls back to the game folder.
    Write("disc0/PSP_GAME/USRDIR/Maps/a.vnt", "map");
    rkioFreeDirectoryTable(nullptr);
    char Remapped[] = "/SYSTEM/..\\MAPS\\A.VNT";
    FRkioEntry Entries[2] = {{rkioHashPath(Remapped), Remapped, 0xDEAD, 3}, {}};
    FRkioTable Table = {1, Entries};
    GRkioTable = &Table;
    ResolveFileName("..\\Maps\\a.vnt", Out, true);
    GRkioTable = nullptr;
    EXPECT_STREQ(Out, "DISC0:/PSP_GAME/USRDIR/Maps/a.vnt");
}

TEST_F(DiscTest, MissingFilesEndTheResolution)
{
    char Out[256];
    const char* Names[] = {"Localization\\int\\Core.int", "Missing.ini", "Maps\\gone.vnt"};
    for (const char* Name : Names)
    {
        SCOPED_TRACE(Name);
        ResolveFileName(Name, Out, true);
        EXPECT_STREQ(Out, "");
    }
    // With false the file need not exist: the same missing name now gives its game-folder path,
    // where true gave an empty string.
    ResolveFileName("Missing.ini", Out, false);
    EXPECT_STREQ(Out, "DISC0:/PSP_GAME/USRDIR/SYSTEM/Missing.ini");
}

TEST_F(DiscTest, ResolutionWaitsForAnAbsentDisc)
{
    Write("disc0/PSP_GAME/USRDIR/SYSTEM/Core.u", "core");
    rkioWaitForDisc();
    host::DiscDrive::RemoveFor(500000);
    host::DiscDrive::SetSpinUp(20000);
    // Taken after the disc is removed for 500000 microseconds. The clock is the fixture's manual
    // one, so the wait shows as clock movement, and the name must not resolve before that time has
    // passed.
    u64 Start = Clock->NowMicroseconds();
    char Out[256];
    ResolveFileName("Core.u", Out, true);
    EXPECT_STREQ(Out, "Core.u");
    EXPECT_GE(Clock->NowMicroseconds() - Start, 500000u);
}

TEST_F(DiscTest, HostKindPrefixesTheDevice)
{
    GRkioDeviceKind = RKIO_DEVICE_HOST;
    Write("host0/Maps/a.vnt", "x");
    char Out[256];
    ResolveFileName("Maps\\a.vnt", Out, true);
    EXPECT_STREQ(Out, "host0:Maps/a.vnt");
    ResolveFileName("Maps\\b.vnt", Out, true);
    EXPECT_STREQ(Out, "");
    GRkioDeviceKind = RKIO_DEVICE_NET;
    ResolveFileName("Maps\\b.vnt", Out, true);
    // The net kind hands the name back unchanged, backslashes included, and does not report the
    // missing file. The host kind above turns backslashes into slashes and gives an empty string
    // when nothing is there.
    EXPECT_STREQ(Out, "Maps\\b.vnt");
}

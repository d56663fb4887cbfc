/*
 * Runs the console file calls against a real folder tree on the host and compares the two sides:
 * files placed on the host are read through console paths, and files written through the console
 * are read back from the host. Much of it concerns how a path is resolved, including letter case,
 * climbing with "..", symbolic links and the listings kept for disc folders. The fixture supplies
 * a fresh root and an activated disc, and its teardown fails when a handle stays open. The tests
 * of the listing rule and of the choice of root run without the fixture.
 */
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_io_path.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
// Each test gets its own file root, a disc that is in and activated, and
// must leave no handle open.
class ConsoleFiles : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(sceUmdActivate(1, "disc0:"), 0); }
    void TearDown() override { EXPECT_EQ(host::OpenHandleCount(), 0); }
    void Put(const std::string& Relative, const std::string& Bytes) { Files.Put(Relative, Bytes); }
    std::string HostBytes(const std::string& Relative) { return Files.Get(Relative); }
    // The whole content of a console file, or "<error>" when it does not open.
    static std::string ReadAll(const char* Path)
    {
        SceUID Fd = sceIoOpen(Path, PSP_O_RDONLY, 0);
        if (Fd < 0) return "<error>";
        std::string Bytes;
        char Buffer[7]; // small, so reads take several turns
        // Stops at the end of the file or at an error, so a read that fails midway yields the
        // bytes gathered before it.
        for (int32_t N; (N = sceIoRead(Fd, Buffer, sizeof(Buffer))) > 0;)
            Bytes.append(Buffer, N);
        sceIoClose(Fd);
        return Bytes;
    }
    host::ScopedFileRoot Files;
    // Has to stay below Files, because members are initialised in the order of their declaration
    // and this one is taken from Files.
    const std::string& Root = Files.Path();
};

TEST_F(ConsoleFiles, NamesAreFoundIgnoringCaseWithEitherSeparator)
{
    Put("disc0/PSP_GAME/USRDIR/SYSTEM/Maps/Level1.VNT", "level");
    Put("disc0/PSP_GAME/USRDIR/DataPSP/x.bin", "data");
    // One file spelled with other letter case, backslashes, a "." step, a doubled separator, a
    // ".." step and no separator after the device name.
    const char* Absolute[] = {
        "disc0:/psp_game/usrdir/system/maps/level1.vnt",
        "DISC0:\\PSP_GAME\\USRDIR\\SYSTEM\\MAPS\\LEVEL1.VNT",
        "disc0:/PSP_GAME/./USRDIR//SYSTEM/Maps/../MAPS/level1.vnt",
        "disc0:PSP_GAME/USRDIR/SYSTEM/MAPS/LEVEL1.VNT",
    };
    for (const char* Path : Absolute)
        EXPECT_EQ(ReadAll(Path), "level") << Path;

    // Relative names: against the current directory, and "/" against the game's folder.
    ASSERT_EQ(sceIoChdir("disc0:/PSP_GAME/USRDIR/SYSTEM"), 0);
    const char* Relative[] = {"maps/LEVEL1.vnt", "MAPS\\LEVEL1.VNT", "/SYSTEM/MAPS/LEVEL1.VNT",
                              "..\\SYSTEM\\MAPS\\LEVEL1.VNT"};
    for (const char* Path : Relative)
        EXPECT_EQ(ReadAll(Path), "level") << Path;
    // DataPSP lies beside SYSTEM, the current directory, so a leading "/" does not start from the
    // current directory itself.
    EXPECT_EQ(ReadAll("/DATAPSP/X.BIN"), "data");
    ASSERT_EQ(sceIoChdir("disc0:/PSP_GAME/USRDIR/"), 0);
    EXPECT_EQ(ReadAll("/SYSTEM/MAPS/LEVEL1.VNT"), "level");
    EXPECT_EQ(ReadAll("SYSTEM/MAPS/LEVEL1.VNT"), "level");

    // "fatms0:" is the memory stick under another name.
    SceUID Fd = sceIoOpen("ms0:/Save.txt", PSP_O_WRONLY | PSP_O_CREAT, 0777);
    ASSERT_GE(Fd, 0);
    EXPECT_EQ(sceIoWrite(Fd, "stick", 5), 5);
    EXPECT_EQ(sceIoClose(Fd), 0);
    EXPECT_EQ(ReadAll("fatms0:/SAVE.TXT"), "stick");
    // A new file keeps the letter case it was created with; only the look-up ignores case.
    EXPECT_EQ(HostBytes("ms0/Save.txt"), "stick");

    EXPECT_EQ(sceIoOpen("nodev0:/x", PSP_O_RDONLY, 0), kSceErrorNoDevice);
    EXPECT_EQ(sceIoChdir("disc0:/PSP_GAME/USRDIR/SYSTEM/MAPS/LEVEL1.VNT"), kSceErrorNotDirectory);
}

TEST_F(ConsoleFiles, PathsThatLeaveTheirDeviceAreRefused)
{
    Put("disc0/PSP_GAME/USRDIR/a.txt", "a");
    // Lies directly under the root, beside the device folders, so a single step above a device is
    // enough to reach it.
    Put("secret.txt", "outside");
    std::filesystem::create_directories(Root + "/ms0");
    // Leads back to the root itself, so the paths through it leave the device without a single
    // "..".
    std::filesystem::create_directory_symlink(Root, Root + "/ms0/link");
    // The current directory is two levels below the device folder: two ".." steps reach the device
    // folder and the third leaves it.
    ASSERT_EQ(sceIoChdir("disc0:/PSP_GAME/USRDIR"), 0);
    // The folder "a" on the stick does not exist, yet that path must still answer the permission
    // error and not a missing file.
    struct Case
    {
        const char* Path;
        int32_t Flags;
    } Cases[] = {
        {"disc0:/..", PSP_O_RDONLY},
        {"disc0:/../secret.txt", PSP_O_RDONLY},
        {"disc0:\\PSP_GAME\\..\\..\\secret.txt", PSP_O_RDONLY},
        {"../../../secret.txt", PSP_O_RDONLY},
        {"/../../../secret.txt", PSP_O_RDONLY},
        {"ms0:/a/../../secret.txt", PSP_O_RDONLY},
        {"ms0:/../escape.txt", PSP_O_WRONLY | PSP_O_CREAT},
        {"host0:..\\escape.txt", PSP_O_WRONLY | PSP_O_CREAT},
        {"ms0:/link/secret.txt", PSP_O_RDONLY},
        {"ms0:/link/escape.txt", PSP_O_WRONLY | PSP_O_CREAT},
    };
    for (const Case& C : Cases)
    {
        EXPECT_EQ(sceIoOpen(C.Path, C.Flags, 0777), kSceErrorPermission) << C.Path;
        SceIoStat St;
        EXPECT_EQ(sceIoGetstat(C.Path, &St), kSceErrorPermission) << C.Path;
    }
    // The creating cases on the stick and on host0 would both have made their file here.
    EXPECT_FALSE(std::filesystem::exists(Root + "/escape.txt"));
    EXPECT_EQ(sceIoDopen("disc0:/../"), kSceErrorPermission);
    EXPECT_EQ(sceIoChdir("ms0:/.."), kSceErrorPermission);
    // Climbing inside the device stays allowed.
    EXPECT_EQ(ReadAll("../../PSP_GAME/USRDIR/A.TXT"), "a");
}

// A link whose target is missing resolves to nothing, yet a create through it
// would make the target wherever it points, outside the device folder.
TEST_F(ConsoleFiles, DanglingLinksAreNotFollowed)
{
    std::filesystem::create_directories(Root + "/ms0/SAVE");
    std::filesystem::create_symlink(Root + "/escape-absolute.txt", Root + "/ms0/SAVE/DATA.BIN");
    // A relative target counts from the folder that holds the link: up from SAVE, up from ms0, and
    // so into the root.
    std::filesystem::create_symlink("../../escape-relative.txt", Root + "/ms0/SAVE/ICON0.PNG");
    // The second path differs from the link's name in case, so the link has to be recognised after
    // the case-insensitive look-up too.
    for (const char* Path : {"ms0:/SAVE/DATA.BIN", "ms0:/save/icon0.png"})
    {
        EXPECT_EQ(sceIoOpen(Path, PSP_O_WRONLY | PSP_O_CREAT | PSP_O_TRUNC, 0777), kSceErrorPermission)
            << Path;
        // An exclusive create must give the same refusal, not the answer that the file exists.
        EXPECT_EQ(sceIoOpen(Path, PSP_O_RDWR | PSP_O_CREAT | PSP_O_EXCL, 0777), kSceErrorPermission) << Path;
        SceIoStat St;
        EXPECT_EQ(sceIoGetstat(Path, &St), kSceErrorPermission) << Path;
    }
    EXPECT_FALSE(std::filesystem::exists(Root + "/escape-absolute.txt"));
    EXPECT_FALSE(std::filesystem::exists(Root + "/escape-relative.txt"));
    // Ordinary new files beside them are still made.
    SceUID Fd = sceIoOpen("ms0:/SAVE/PARAM.SFO", PSP_O_WRONLY | PSP_O_CREAT, 0777);
    ASSERT_GE(Fd, 0);
    EXPECT_EQ(sceIoClose(Fd), 0);
}

// A link on the way that leads out of the device is refused where it is
// met: the answer is the same whatever lies beyond it (a file, a folder,
// nothing), so nothing there is listed or looked at.
TEST_F(ConsoleFiles, LinksOnTheWayOutAreRefusedWhereTheyAreMet)
{
    Put("outside/secret.txt", "outside");
    Put("outside/Sub/inner.txt", "inner");
    Put("ms0/SAVE/a.txt", "save");
    std::filesystem::create_directory_symlink(Root + "/outside", Root + "/ms0/out");
    std::filesystem::create_directory_symlink("../../outside", Root + "/ms0/SAVE/up");
    // Stays inside the stick and leads to SAVE, so a path can pass through this link first and
    // leave by the link "up" after it.
    std::filesystem::create_directory_symlink("SAVE", Root + "/ms0/in");
    std::filesystem::create_symlink(Root + "/nowhere", Root + "/ms0/dangling");
    // Beyond the links these name a file, a folder, a missing entry and a file used as a folder; a
    // different answer for any of them would reveal what is there.
    const char* Paths[] = {
        "ms0:/out/secret.txt",     "ms0:/OUT/SECRET.TXT",      "ms0:/out/missing/x",
        "ms0:/out/secret.txt/x",   "ms0:/out/sub/inner.txt",   "ms0:/out/SUB/new.txt",
        "ms0:/SAVE/up/secret.txt", "ms0:/in/up/sub/inner.txt", "ms0:/in/UP/missing/x",
        "ms0:/dangling/x",
    };
    for (const char* Path : Paths)
    {
        EXPECT_EQ(sceIoOpen(Path, PSP_O_RDONLY, 0), kSceErrorPermission) << Path;
        EXPECT_EQ(sceIoOpen(Path, PSP_O_WRONLY | PSP_O_CREAT | PSP_O_TRUNC, 0777), kSceErrorPermission)
            << Path;
        SceIoStat St;
        EXPECT_EQ(sceIoGetstat(Path, &St), kSceErrorPermission) << Path;
        EXPECT_EQ(sceIoDopen(Path), kSceErrorPermission) << Path;
        EXPECT_EQ(sceIoChdir(Path), kSceErrorPermission) << Path;
        EXPECT_EQ(sceIoMkdir(Path, 0777), kSceErrorPermission) << Path;
        EXPECT_EQ(sceIoRemove(Path), kSceErrorPermission) << Path;
    }
    // The opens above asked for truncation, so unchanged contents show that none of them reached
    // the file.
    EXPECT_EQ(HostBytes("outside/secret.txt"), "outside");
    EXPECT_EQ(HostBytes("outside/Sub/inner.txt"), "inner");
    // This is where "ms0:/out/SUB/new.txt" would have been created had the link been followed.
    EXPECT_FALSE(std::filesystem::exists(Root + "/outside/Sub/new.txt"));
    EXPECT_FALSE(std::filesystem::exists(Root + "/outside/missing"));
    EXPECT_EQ(ReadAll("ms0:/IN/A.TXT"), "save");

    // A listing leaves out the links that lead out; the one that stays in is
    // listed as the folder it points at.
    SceUID Dir = sceIoDopen("ms0:/");
    ASSERT_GE(Dir, 0);
    std::string Listed;
    SceIoDirent Entry;
    while (sceIoDread(Dir, &Entry) > 0)
        Listed +=
            std::string(Entry.d_name) + ((Entry.d_stat.st_mode & FIO_S_IFMT) == FIO_S_IFDIR ? "/ " : " ");
    EXPECT_EQ(sceIoDclose(Dir), 0);
    // The links "out" and "dangling" are absent, and the names come in byte order, which puts
    // capitals before small letters.
    EXPECT_EQ(Listed, "./ ../ SAVE/ in/ ");
}

// A named pipe (or anything else that is not a regular file) in a file's
// place is refused at once, on the disc and on the stick, for reading and
// writing alike; opening it for reading would otherwise wait for a writer.
TEST_F(ConsoleFiles, NamedPipesAreRefusedNotWaitedOn)
{
    Put("disc0/PSP_GAME/USRDIR/DATA/real.bin", "real");
    std::filesystem::create_directories(Root + "/ms0/SAVE");
    // Made straight on the host, since the console calls offer no way to create a pipe.
    ASSERT_EQ(::mkfifo((Root + "/disc0/PSP_GAME/USRDIR/DATA/PIPE.BIN").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((Root + "/ms0/SAVE/DATA.BIN").c_str(), 0644), 0);
    const struct
    {
        const char* Path;
        int32_t Flags;
    } Cases[] = {
        {"disc0:/PSP_GAME/USRDIR/DATA/PIPE.BIN", PSP_O_RDONLY},
        {"disc0:/psp_game/usrdir/data/pipe.bin", PSP_O_RDONLY},
        {"ms0:/SAVE/DATA.BIN", PSP_O_RDONLY},
        {"ms0:/SAVE/DATA.BIN", PSP_O_WRONLY},
        {"ms0:/SAVE/DATA.BIN", PSP_O_RDWR},
        {"ms0:/SAVE/DATA.BIN", PSP_O_WRONLY | PSP_O_CREAT | PSP_O_TRUNC},
    };
    for (const auto& Case : Cases)
    {
        EXPECT_EQ(sceIoOpen(Case.Path, Case.Flags, 0777), kSceErrorIo) << Case.Path << " " << Case.Flags;
        // The asynchronous open reports the error at once instead of handing out a handle, so
        // nothing is left to collect or close.
        EXPECT_EQ(sceIoOpenAsync(Case.Path, Case.Flags, 0777), kSceErrorIo) << Case.Path << " " << Case.Flags;
    }
    EXPECT_EQ(ReadAll("disc0:/PSP_GAME/USRDIR/DATA/REAL.BIN"), "real");
}

// A link inside a device that points elsewhere inside it is followed, for a
// folder on the way and for the file itself, as is a link from one disc
// folder to another.
TEST_F(ConsoleFiles, LinksThatStayInsideTheirDeviceAreFollowed)
{
    Put("disc0/DATA/real.bin", "real");
    Put("ms0/SAVE/a.txt", "save");
    std::filesystem::create_directory_symlink("DATA", Root + "/disc0/Alias");
    // The target counts from DATA, the folder of the link, so it names the real file beside it.
    std::filesystem::create_symlink("real.bin", Root + "/disc0/DATA/other.bin");
    std::filesystem::create_directory_symlink(Root + "/ms0/SAVE", Root + "/ms0/LINKED");
    EXPECT_EQ(ReadAll("disc0:/ALIAS/REAL.BIN"), "real");
    EXPECT_EQ(ReadAll("disc0:/DATA/OTHER.BIN"), "real");
    // Two links in one path: the folder Alias is followed first, then the file link inside it.
    EXPECT_EQ(ReadAll("disc0:/alias/other.bin"), "real");
    EXPECT_EQ(ReadAll("ms0:/LINKED/A.TXT"), "save");
    SceIoStat St;
    ASSERT_EQ(sceIoGetstat("disc0:/ALIAS", &St), 0);
    // The status describes the folder the link points at, not the link.
    EXPECT_EQ(St.st_mode & FIO_S_IFMT, FIO_S_IFDIR);
    // A file in the place of a folder gets its own error, distinct from that of a missing name.
    EXPECT_EQ(sceIoGetstat("disc0:/ALIAS/REAL.BIN/X", &St), kSceErrorNotDirectory);
}

// Disc folders' listings may be kept between look-ups; whatever changes on
// the host between two look-ups is seen by the next one: names added,
// renamed (to another case too) and removed.
TEST_F(ConsoleFiles, DiscNamesFollowChangesMadeOnTheHost)
{
    Put("disc0/DIR/first.bin", "1");
    EXPECT_EQ(ReadAll("disc0:/DIR/FIRST.BIN"), "1");
    // This miss matters for the next step: a listing read now must not hide the file that is added
    // right after it.
    EXPECT_EQ(ReadAll("disc0:/DIR/SECOND.BIN"), "<error>");
    Put("disc0/DIR/second.bin", "2");
    EXPECT_EQ(ReadAll("disc0:/DIR/SECOND.BIN"), "2");
    // Only the case changes, so a remembered spelling would no longer open the file on a host that
    // tells case apart.
    std::filesystem::rename(Root + "/disc0/DIR/first.bin", Root + "/disc0/DIR/First.bin");
    EXPECT_EQ(ReadAll("disc0:/DIR/FIRST.BIN"), "1");
    std::filesystem::rename(Root + "/disc0/DIR/First.bin", Root + "/disc0/DIR/third.bin");
    EXPECT_EQ(ReadAll("disc0:/DIR/FIRST.BIN"), "<error>");
    EXPECT_EQ(ReadAll("disc0:/DIR/THIRD.BIN"), "1");
    // Two names that differ in case only: the smallest in byte order.
    Put("disc0/DIR/Third.bin", "T");
    // "Third.bin" wins over "third.bin" because a capital T (0x54) sorts before a small t (0x74).
    EXPECT_EQ(ReadAll("disc0:/DIR/THIRD.BIN"), "T");
    std::filesystem::remove(Root + "/disc0/DIR/Third.bin");
    // With the capital spelling gone the look-up falls back to the other file, which was there all
    // along.
    EXPECT_EQ(ReadAll("disc0:/DIR/THIRD.BIN"), "1");
    std::filesystem::remove_all(Root + "/disc0/DIR");
    EXPECT_EQ(ReadAll("disc0:/DIR/SECOND.BIN"), "<error>");
}

// A listing is kept only when the folder's times have a fine grain and lie
// more than two ticks in the past (a change within the same tick could leave
// the times as they were).
TEST(ConsoleFolderListings, AreKeptOnlyForFoldersUnchangedForTwoTicks)
{
    const timespec Tick{0, 4000000};
    // Two ticks are 8000000 ns. In the first case the times lie 8000001 ns back and the listing is
    // kept; in the second exactly 8000000, which is not enough. The third passes on Modified but
    // its Changed is just 3000000 ns old. One time with a nanosecond part is enough to show a fine
    // grain, as the fifth case does.
    struct Case
    {
        timespec Modified, Changed, Now;
        bool Kept;
    } Cases[] = {
        {{100, 5}, {100, 5}, {100, 8000006}, true},
        {{100, 5}, {100, 5}, {100, 8000005}, false},       // exactly two ticks
        {{100, 5}, {100, 6000000}, {100, 9000000}, false}, // changed recently
        {{100, 0}, {100, 0}, {500, 0}, false},             // whole seconds only
        {{100, 0}, {100, 1}, {500, 0}, true},
        {{200, 5}, {200, 5}, {100, 0}, false}, // times from the future
    };
    for (const Case& C : Cases)
        EXPECT_EQ(host::FolderListingMayBeKept(C.Modified, C.Changed, C.Now, Tick), C.Kept)
            << C.Modified.tv_sec << "." << C.Modified.tv_nsec << " " << C.Changed.tv_sec << "."
            << C.Changed.tv_nsec;
    // A finer clock still waits at least two milliseconds.
    EXPECT_FALSE(host::FolderListingMayBeKept({100, 5}, {100, 5}, {100, 1500000}, {0, 1}));
    // The tick of 1 ns is raised to 1 ms, so the bound is 2000000 ns: an age of 2000001 passes,
    // while the 1499995 above does not.
    EXPECT_TRUE(host::FolderListingMayBeKept({100, 5}, {100, 5}, {100, 2000006}, {0, 1}));
}

TEST_F(ConsoleFiles, ReadWriteSeekAppendAndTruncate)
{
    EXPECT_EQ(sceIoOpen("ms0:/f.bin", PSP_O_RDONLY, 0), kSceErrorNoSuchFile);
    SceUID W = sceIoOpen("ms0:/f.bin", PSP_O_WRONLY | PSP_O_CREAT | PSP_O_TRUNC, 0777);
    ASSERT_GE(W, 0);
    char Byte;
    EXPECT_EQ(sceIoRead(W, &Byte, 1), kSceErrorBadFileDescriptor);
    EXPECT_EQ(sceIoWrite(W, "hello world", 11), 11);
    EXPECT_EQ(sceIoClose(W), 0);

    SceUID R = sceIoOpen("ms0:/F.BIN", PSP_O_RDONLY, 0);
    ASSERT_GE(R, 0);
    char Buffer[16] = {};
    EXPECT_EQ(sceIoRead(R, Buffer, 5), 5);
    EXPECT_EQ(std::string(Buffer, 5), "hello");
    // Five bytes were read, so one step forward skips the space and lands on the "w" at 6.
    EXPECT_EQ(sceIoLseek(R, 1, PSP_SEEK_CUR), 6);
    uint32_t Position = 0;
    EXPECT_EQ(sceIoIoctl(R, kSceIoctlUmdGetPosition, nullptr, 0, &Position, 4), 0);
    EXPECT_EQ(Position, 6u);
    // Sixteen bytes are asked for, but only five of the eleven lie after position 6.
    EXPECT_EQ(sceIoRead(R, Buffer, sizeof(Buffer)), 5);
    EXPECT_EQ(std::string(Buffer, 5), "world");
    // The end of the file is answered with 0, not with an error.
    EXPECT_EQ(sceIoRead(R, Buffer, sizeof(Buffer)), 0);
    EXPECT_EQ(sceIoLseek(R, -5, PSP_SEEK_END), 6);
    EXPECT_EQ(sceIoLseek(R, -1, PSP_SEEK_SET), kSceErrorInvalidArgument);
    // Still 6, so the refused seek before it did not move the handle.
    EXPECT_EQ(sceIoLseek32(R, 0, PSP_SEEK_CUR), 6);
    EXPECT_EQ(sceIoLseek(R, 0, 7), kSceErrorInvalidArgument);
    EXPECT_EQ(sceIoWrite(R, "x", 1), kSceErrorBadFileDescriptor);
    EXPECT_EQ(sceIoIoctl(R, 0x01F00003, nullptr, 0, nullptr, 0), kSceErrorUnsupported);
    EXPECT_EQ(sceIoClose(R), 0);
    EXPECT_EQ(sceIoRead(R, Buffer, 1), kSceErrorBadFileDescriptor);
    EXPECT_EQ(sceIoClose(R), kSceErrorBadFileDescriptor);

    // Appending writes at the end wherever the handle was moved; truncating empties first.
    SceUID A = sceIoOpen("ms0:/f.bin", PSP_O_WRONLY | PSP_O_APPEND, 0);
    ASSERT_GE(A, 0);
    EXPECT_EQ(sceIoLseek(A, 0, PSP_SEEK_SET), 0);
    EXPECT_EQ(sceIoWrite(A, "!", 1), 1);
    // The write went to the end despite the seek to 0, and the position followed it: eleven bytes
    // and one more.
    EXPECT_EQ(sceIoLseek(A, 0, PSP_SEEK_CUR), 12);
    sceIoClose(A);
    EXPECT_EQ(HostBytes("ms0/f.bin"), "hello world!");
    SceUID P = sceIoOpen("ms0:/f.bin", PSP_O_RDWR, 0);
    EXPECT_EQ(sceIoLseek(P, 6, PSP_SEEK_SET), 6);
    EXPECT_EQ(sceIoWrite(P, "WORLD", 5), 5);
    sceIoClose(P);
    // Opening without truncation overwrites in place, so the bytes around the five written ones
    // stay.
    EXPECT_EQ(HostBytes("ms0/f.bin"), "hello WORLD!");
    SceUID T = sceIoOpen("ms0:/f.bin", PSP_O_WRONLY | PSP_O_TRUNC, 0);
    EXPECT_EQ(sceIoWrite(T, "X", 1), 1);
    sceIoClose(T);
    EXPECT_EQ(HostBytes("ms0/f.bin"), "X");
    EXPECT_EQ(sceIoOpen("ms0:/f.bin", PSP_O_WRONLY | PSP_O_CREAT | PSP_O_EXCL, 0777), kSceErrorFileExists);
    EXPECT_EQ(sceIoOpen("ms0:/", PSP_O_RDONLY, 0), kSceErrorIsDirectory);
    // Creating makes the last name only; a missing folder on the way is an error.
    EXPECT_EQ(sceIoOpen("ms0:/missing/f.bin", PSP_O_WRONLY | PSP_O_CREAT, 0777), kSceErrorNoSuchFile);

    // The disc is read-only.
    Put("disc0/d.bin", "disc");
    EXPECT_EQ(sceIoOpen("disc0:/d.bin", PSP_O_WRONLY, 0), kSceErrorPermission);
    // A name that does not exist gets the permission error as well, so no create on the disc gets
    // as far as making a file.
    EXPECT_EQ(sceIoOpen("disc0:/new.bin", PSP_O_WRONLY | PSP_O_CREAT, 0777), kSceErrorPermission);
    EXPECT_EQ(sceIoRemove("disc0:/d.bin"), kSceErrorPermission);
    EXPECT_EQ(sceIoMkdir("disc0:/NEW", 0777), kSceErrorPermission);
    EXPECT_EQ(HostBytes("disc0/d.bin"), "disc");
}

TEST_F(ConsoleFiles, FoldersAreMadeListedAndRemoved)
{
    EXPECT_EQ(sceIoMkdir("ms0:/SAVE", 0777), 0);
    // The name is taken although its case differs, since look-up ignores case.
    EXPECT_EQ(sceIoMkdir("ms0:/save", 0777), kSceErrorFileExists);
    SceUID Fd = sceIoOpen("ms0:/save/DATA.BIN", PSP_O_WRONLY | PSP_O_CREAT, 0777);
    ASSERT_GE(Fd, 0);
    sceIoClose(Fd);
    EXPECT_EQ(sceIoRmdir("ms0:/SAVE"), kSceErrorDirectoryNotEmpty);
    EXPECT_EQ(sceIoRemove("ms0:/SAVE"), kSceErrorIsDirectory);
    EXPECT_EQ(sceIoRemove("ms0:/SAVE/data.bin"), 0);
    EXPECT_EQ(sceIoRemove("ms0:/SAVE/data.bin"), kSceErrorNoSuchFile);
    EXPECT_EQ(sceIoRmdir("ms0:/SAVE"), 0);
    // The folder of the device itself cannot be removed, and this is refused even when it is
    // empty.
    EXPECT_EQ(sceIoRmdir("ms0:/"), kSceErrorPermission);
}

TEST_F(ConsoleFiles, DiscListingGivesSectorsThatOpenTheFiles)
{
    Put("disc0/DIR/b.dat", "bee");
    // At 2048 bytes a sector, 5000 bytes span three sectors, which gives the file a second sector
    // for the check further down.
    Put("disc0/DIR/A.DAT", std::string(5000, 'a'));
    std::filesystem::create_directories(Root + "/disc0/DIR/Sub");
    SceUID D = sceIoDopen("disc0:/dir");
    ASSERT_GE(D, 0);
    struct Seen
    {
        std::string Name;
        bool Folder;
        int64_t Size;
        uint32_t Sector;
    };
    std::vector<Seen> Entries;
    SceIoDirent Entry = {};
    while (sceIoDread(D, &Entry) > 0)
        Entries.push_back({Entry.d_name, (Entry.d_stat.st_mode & FIO_S_IFMT) == FIO_S_IFDIR,
                           Entry.d_stat.st_size, Entry.d_stat.st_private[0]});
    // Reading on past the last entry keeps answering 0 until the listing is closed.
    EXPECT_EQ(sceIoDread(D, &Entry), 0);
    EXPECT_EQ(sceIoDclose(D), 0);
    EXPECT_EQ(sceIoDclose(D), kSceErrorBadFileDescriptor);

    ASSERT_EQ(Entries.size(), 5u);
    const char* Names[] = {".", "..", "A.DAT", "Sub", "b.dat"};
    const bool Folders[] = {true, true, false, true, false};
    for (size_t I = 0; I < 5; ++I)
    {
        EXPECT_EQ(Entries[I].Name, Names[I]);
        EXPECT_EQ(Entries[I].Folder, Folders[I]) << Names[I];
        // Files carry a sector that is not zero; folders, "." and ".." among them, carry 0.
        EXPECT_EQ(Entries[I].Sector != 0, !Folders[I]) << Names[I];
    }
    EXPECT_EQ(Entries[2].Size, 5000);
    EXPECT_EQ(Entries[4].Size, 3);
    EXPECT_NE(Entries[2].Sector, Entries[4].Sector);
    SceIoStat St;
    ASSERT_EQ(sceIoGetstat("disc0:/DIR/B.DAT", &St), 0);
    // Asking by name gives the sector the listing gave, because a file keeps the one assigned when
    // it was first seen.
    EXPECT_EQ(St.st_private[0], Entries[4].Sector);

    char Raw[64];
    std::snprintf(Raw, sizeof(Raw), "disc0:/sce_lbn0x%x_size0x%x", Entries[4].Sector, 3u);
    EXPECT_EQ(ReadAll(Raw), "bee");
    // The capital format also writes the size 10 as the hexadecimal digit A, so both the prefix
    // and the digits are tried in capitals.
    std::snprintf(Raw, sizeof(Raw), "DISC0:/SCE_LBN0X%X_SIZE0X%X", Entries[2].Sector, 10u);
    EXPECT_EQ(ReadAll(Raw), std::string(10, 'a')); // the size limits the read
    std::snprintf(Raw, sizeof(Raw), "disc0:/sce_lbn0x%x_size0x10", Entries[2].Sector + 1);
    // The sector after the first still belongs to A.DAT, but a raw name finds a file by its first
    // sector alone.
    EXPECT_EQ(sceIoOpen(Raw, PSP_O_RDONLY, 0), kSceErrorNoSuchFile);

    EXPECT_EQ(sceIoDopen("disc0:/nothing"), kSceErrorNoSuchFile);
    EXPECT_EQ(sceIoDopen("disc0:/DIR/b.dat"), kSceErrorNotDirectory);
}

TEST_F(ConsoleFiles, AsynchronousResultsAreCollectedOnce)
{
    Put("disc0/s.bin", "stream");
    SceUID Fd = sceIoOpenAsync("disc0:/S.BIN", PSP_O_RDONLY, 0);
    ASSERT_GE(Fd, 0);
    SceInt64 Result = -1;
    // With no script set, the first poll already finds the call done.
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), 0);
    EXPECT_EQ(Result, Fd);
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), kSceErrorNoAsync);
    EXPECT_EQ(sceIoChangeAsyncPriority(Fd, 16), 0);
    EXPECT_EQ(sceIoLseekAsync(Fd, 2, PSP_SEEK_SET), 0);
    EXPECT_EQ(sceIoWaitAsync(Fd, &Result), 0);
    EXPECT_EQ(Result, 2);
    char Buffer[8] = {};
    EXPECT_EQ(sceIoReadAsync(Fd, Buffer, sizeof(Buffer)), 0);
    EXPECT_EQ(sceIoWaitAsync(Fd, &Result), 0);
    // Six bytes less the two skipped by the seek leave four, fewer than the buffer holds.
    EXPECT_EQ(Result, 4);
    EXPECT_EQ(std::string(Buffer, 4), "ream");
    EXPECT_EQ(sceIoCloseAsync(Fd), 0);
    // The handle refuses reads as soon as the close is started, though its result can still be
    // collected.
    EXPECT_EQ(sceIoRead(Fd, Buffer, 1), kSceErrorBadFileDescriptor); // closing
    EXPECT_EQ(sceIoWaitAsync(Fd, &Result), 0);
    EXPECT_EQ(Result, 0);
    EXPECT_EQ(sceIoWaitAsync(Fd, &Result), kSceErrorBadFileDescriptor); // closed
    // A file that is really missing fails in the call itself, so there is no handle to collect an
    // error from.
    EXPECT_EQ(sceIoOpenAsync("disc0:/none.bin", PSP_O_RDONLY, 0), kSceErrorNoSuchFile);
}

TEST(ConsoleFileRoot, ComesFromTheCallThenTheEnvironmentThenTheDefault)
{
    const char* Saved = std::getenv("HALVORN_ROOT");
    // Copied because the changes to the environment below may invalidate the pointer from getenv.
    std::string Keep = Saved ? Saved : "";
    host::SetFileRoot("/tmp/a-root");
    EXPECT_EQ(host::FileRoot(), "/tmp/a-root");
    // An empty root withdraws the one set by the call, so the environment is consulted again.
    host::SetFileRoot("");
    setenv("HALVORN_ROOT", "/tmp/env-root", 1);
    EXPECT_EQ(host::FileRoot(), "/tmp/env-root");
    std::string HostPath;
    EXPECT_EQ(host::ResolveConsolePath("host0:Game.PRX", &HostPath), 0);
    // The file need not exist: a missing last name is joined to the device folder just as it was
    // given.
    EXPECT_EQ(HostPath, "/tmp/env-root/host0/Game.PRX");
    unsetenv("HALVORN_ROOT");
    EXPECT_EQ(host::FileRoot(), "out/disc");
    // If the variable was not set at the start, the removal above has already put things back.
    if (Saved) setenv("HALVORN_ROOT", Keep.c_str(), 1);
}
} // namespace

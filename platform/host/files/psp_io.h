// The console's file-system calls over host folders. The devices "disc0:",
// "ms0:" (also "fatms0:") and "host0:" are the folders disc0/, ms0/ and host0/
// under one root; every path component is looked up ignoring case, "\" is a
// separator, and a path that would leave its device's folder is refused with
// kSceErrorPermission. "disc0:" is read-only and follows the simulated drive
// of psp_umd.h: it opens only while the disc is activated and readable, and a
// handle opened before the disc was removed answers kSceErrorBadFileDescriptor.
//
// Paths without a device resolve against the current directory (sceIoChdir),
// which starts as "disc0:/PSP_GAME/USRDIR". A device-less path that begins
// with "/" resolves against the game's folder "disc0:/PSP_GAME/USRDIR" when
// the current directory is on the disc (so "/SYSTEM/X" names
// disc0:/PSP_GAME/USRDIR/SYSTEM/X whether the current directory is USRDIR or
// USRDIR/SYSTEM), and against the device root otherwise.
//
// Every regular disc file that a listing or a status read reports gets a
// first sector (the first word of the status record's private part), and
// "disc0:/sce_lbn0x<sector>_size0x<size>" opens it by that sector.
//
// Asynchronous calls run at once; their result waits to be collected by
// sceIoWaitAsync or sceIoPollAsync. A handle takes one asynchronous call at a
// time: another call while one is pending answers kSceErrorAsyncBusy. Tests
// script the asynchronous calls through host::AsyncIo (polls until a call
// reports done, short reads, failed reads and opens) and read its counters.
// All calls are thread-safe; each costs a host system call or two plus a
// directory scan per component whose case differs from the folder's.
#pragma once

#include "platform/host/kernel/psp_types.h"

#include <string>
// The C library's status header turns st_atime, st_ctime and st_mtime into
// macros; the console's record has fields of those names, so the header is
// taken in first and the macros are dropped.
#include <sys/stat.h>
#undef st_atime
#undef st_ctime
#undef st_mtime

// Open flags.
constexpr int32_t PSP_O_RDONLY = 0x0001;
constexpr int32_t PSP_O_WRONLY = 0x0002;
constexpr int32_t PSP_O_RDWR = 0x0003;
constexpr int32_t PSP_O_NBLOCK = 0x0004;
constexpr int32_t PSP_O_DIROPEN = 0x0008;
constexpr int32_t PSP_O_APPEND = 0x0100;
constexpr int32_t PSP_O_CREAT = 0x0200;
constexpr int32_t PSP_O_TRUNC = 0x0400;
constexpr int32_t PSP_O_EXCL = 0x0800;
constexpr int32_t PSP_O_NOWAIT = 0x8000;

// Seek origins.
constexpr int32_t PSP_SEEK_SET = 0;
constexpr int32_t PSP_SEEK_CUR = 1;
constexpr int32_t PSP_SEEK_END = 2;

// Mode bits of a status record.
constexpr int32_t FIO_S_IFMT = 0xF000;
constexpr int32_t FIO_S_IFLNK = 0x4000;
constexpr int32_t FIO_S_IFDIR = 0x1000;
constexpr int32_t FIO_S_IFREG = 0x2000;
constexpr uint32_t FIO_SO_IFDIR = 0x0010;
constexpr uint32_t FIO_SO_IFREG = 0x0020;

// Disc driver control: the handle's current offset, answered in 4 bytes.
constexpr uint32_t kSceIoctlUmdGetPosition = 0x01020004;

struct SceIoStat
{
    int32_t st_mode;  // FIO_S_* type bits and permission bits
    uint32_t st_attr; // FIO_SO_* bits
    SceOff st_size;
    ScePspDateTime st_ctime;
    ScePspDateTime st_atime;
    ScePspDateTime st_mtime;
    uint32_t st_private[6]; // [0]: a disc file's first sector, else 0
};
static_assert(sizeof(SceIoStat) == 88);

struct SceIoDirent
{
    SceIoStat d_stat;
    char d_name[256];
    void* d_private; // not used by these devices
    int32_t dummy;
};

extern "C"
{
    SceUID sceIoOpen(const char* Path, int32_t Flags, SceMode Mode);
    int32_t sceIoClose(SceUID Fd);
    // Bytes read (0 at the end) or an error.
    int32_t sceIoRead(SceUID Fd, void* Data, SceSize Size);
    int32_t sceIoWrite(SceUID Fd, const void* Data, SceSize Size);
    // The new offset from the start, or an error (a negative result position is refused).
    SceOff sceIoLseek(SceUID Fd, SceOff Offset, int32_t Whence);
    int32_t sceIoLseek32(SceUID Fd, int32_t Offset, int32_t Whence);
    int32_t sceIoIoctl(SceUID Fd, uint32_t Command, void* InData, int32_t InLength, void* OutData,
                       int32_t OutLength);

    // Asynchronous forms: 0 (the open: the handle) once the operation has run, or
    // an error when it could not start; the result is collected once.
    SceUID sceIoOpenAsync(const char* Path, int32_t Flags, SceMode Mode);
    int32_t sceIoReadAsync(SceUID Fd, void* Data, SceSize Size);
    int32_t sceIoLseekAsync(SceUID Fd, SceOff Offset, int32_t Whence);
    // Closes once the result has been collected.
    int32_t sceIoCloseAsync(SceUID Fd);
    int32_t sceIoWaitAsync(SceUID Fd, SceInt64* Result);
    // 0 with the result when done, 1 while the call is still busy
    // (host::AsyncIo::SetPollsUntilDone), kSceErrorNoAsync when nothing is pending.
    int32_t sceIoPollAsync(SceUID Fd, SceInt64* Result);
    int32_t sceIoChangeAsyncPriority(SceUID Fd, int32_t Priority);

    int32_t sceIoChdir(const char* Path);
    // Listing: "." and ".." first, then the entries in byte order of their names.
    SceUID sceIoDopen(const char* Path);
    // 1 while it delivers an entry, 0 at the end.
    int32_t sceIoDread(SceUID Fd, SceIoDirent* Entry);
    int32_t sceIoDclose(SceUID Fd);

    int32_t sceIoGetstat(const char* Path, SceIoStat* Stat);
    int32_t sceIoRemove(const char* Path);
    int32_t sceIoMkdir(const char* Path, SceMode Mode);
    int32_t sceIoRmdir(const char* Path);
}

namespace host
{
// Sets the folder that holds disc0/, ms0/ and host0/ (empty restores the
// default: HALVORN_ROOT, else "out/disc" relative to the working directory).
// Resets the current directory and the disc's sector numbers; open handles
// keep their files.
void SetFileRoot(const std::string& Path);
std::string FileRoot();
// The host path a console path resolves to, or the (negative) error.
int32_t ResolveConsolePath(const char* Path, std::string* HostPath);
// The number of open file and folder handles (tests check for leaks).
int32_t OpenHandleCount();

// The deterministic script of the asynchronous calls. By default every call
// is done at the first poll. Scripted failures apply to the next calls of
// their kind, one each, in order; Reset puts everything back (the file root
// reset does too).
class AsyncIo
{
public:
    struct Counts
    {
        uint32_t Opens = 0;
        uint32_t Reads = 0;
        uint32_t Seeks = 0;
        uint32_t Closes = 0;
        uint32_t Polls = 0;
        uint32_t Waits = 0;
        uint32_t Busy = 0; // calls refused because one was pending on the handle
    };

    static void Reset();
    // Polls answer 1 (busy) this many times before a call reports done;
    // sceIoWaitAsync always finishes it.
    static void SetPollsUntilDone(uint32_t Polls);
    // The next Count asynchronous reads transfer at most Bytes each.
    static void ShortenReads(uint32_t Count, uint32_t Bytes);
    // The next Count asynchronous reads complete with Error and move nothing.
    static void FailReads(uint32_t Count, int32_t Error = kSceErrorIo);
    // The next Count asynchronous opens hand out a handle but complete with
    // Error; the handle is gone once that result has been collected.
    static void FailOpens(uint32_t Count, int32_t Error = kSceErrorNoSuchFile);
    static Counts Get();
    static void ClearCounts();
    // Handles with an asynchronous call not yet collected.
    static uint32_t PendingCount();
};
} // namespace host

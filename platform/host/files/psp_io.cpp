// File and folder handles of the console's file-system calls.
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/host_memory.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io_path.h"
#include "platform/host/kernel/psp_rtc.h"
#include "platform/host/files/psp_umd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

namespace host
{
namespace
{
// Handles are small numbers after the three standard streams, as on the console.
constexpr SceUID kFirstHandle = 3;
// Files and folders share these slots, so valid handles run from 3 to 66.
constexpr size_t kMostHandles = 64;

// One open file or folder, owned by its slot in GHandles. There is no destructor that closes
// HostFd: ReleaseHandle does it, and code that drops a Handle before it has a slot must close the
// descriptor itself.
struct Handle
{
    bool IsFolder = false;
    // Stays -1 for folders, whose listing is read in full at open.
    int HostFd = -1;
    int32_t Access = 0; // PSP_O_RDONLY bit: may read; PSP_O_WRONLY bit: may write
    bool Append = false;
    bool Disc = false;
    uint32_t Generation = 0; // the disc's generation when opened
    int64_t Limit = -1;      // a raw-sector open reads no further than this
    int64_t Position = 0;
    // Set from the start of an asynchronous call until its result is collected; while it is set,
    // further asynchronous calls on the handle answer busy.
    bool AsyncPending = false;
    int64_t AsyncResult = 0;
    uint32_t BusyPolls = 0; // polls that still answer busy
    bool CloseWhenCollected = false;
    int32_t AsyncPriority = 0;
    // Folders: the listing taken at open, and the next entry to deliver.
    std::string FolderPath;
    std::string DeviceDir;
    std::vector<std::string> Names;
    size_t Next = 0;
};

// Read and changed under IoLock(), which the public calls take. The helpers in this namespace
// expect it to be held and must not take it again, as the mutex is not recursive.
std::unique_ptr<Handle> GHandles[kMostHandles];

// Host errors without a case of their own become the general I/O error.
int32_t FromErrno(int Error)
{
    switch (Error)
    {
    case ENOENT:
        return kSceErrorNoSuchFile;
    case EACCES:
    case EPERM:
    case EROFS:
        return kSceErrorPermission;
    case EEXIST:
        return kSceErrorFileExists;
    case ENOTDIR:
        return kSceErrorNotDirectory;
    case EISDIR:
        return kSceErrorIsDirectory;
    case EINVAL:
        return kSceErrorInvalidArgument;
    case EMFILE:
    case ENFILE:
        return kSceErrorTooManyFiles;
    case ENOSPC:
        return kSceErrorNoSpace;
    case ENOTEMPTY:
        return kSceErrorDirectoryNotEmpty;
    case ENAMETOOLONG:
        return kSceErrorNameTooLong;
    default:
        return kSceErrorIo;
    }
}

// Resolves Path; on the disc the drive must be readable first.
int32_t Resolve(const char* Path, ResolvedPath* Out)
{
    // Set before the call so that the disc test below reads a definite device whatever ResolvePath
    // returns.
    Out->Device = IoDevice::MemoryStick;
    int32_t Error = ResolvePath(Path, Out);
    // These errors concern the path itself and are returned without asking the drive. Other
    // results on the disc give way to the drive's error, so an unreadable disc is reported ahead
    // of a missing file.
    if (Error == kSceErrorNoDevice || Error == kSceErrorInvalidArgument || Error == kSceErrorNameTooLong)
        return Error;
    if (Out->Device == IoDevice::Disc)
        if (int32_t DiscError = DiscDrive::AccessError()) return DiscError;
    return Error;
}

// Resolves a path that the call changes: nothing on the disc may change.
int32_t ResolveForChange(const char* Path, ResolvedPath* Out)
{
    // A drive error comes before the refusal, so an unreadable disc is not reported as a
    // permission problem.
    if (int32_t Error = Resolve(Path, Out)) return Error;
    return Out->Device == IoDevice::Disc ? kSceErrorPermission : 0;
}

// Why a resolved path names no existing folder, or 0.
int32_t FolderError(const ResolvedPath& R)
{
    if (!R.Exists) return kSceErrorNoSuchFile;
    return R.IsDirectory ? 0 : kSceErrorNotDirectory;
}

// Takes the lowest free slot, so numbers are reused after a close. When the table is full the
// Handle is destroyed here but its descriptor stays open, and the caller has to close it.
int32_t AddHandle(std::unique_ptr<Handle> H)
{
    for (size_t I = 0; I < kMostHandles; ++I)
        if (!GHandles[I])
        {
            GHandles[I] = std::move(H);
            return kFirstHandle + static_cast<SceUID>(I);
        }
    return kSceErrorTooManyFiles;
}

// Null for a number out of range, a free slot or the wrong kind, so a folder handle cannot be read
// as a file. A handle that an asynchronous call is closing is hidden too, except from
// CollectAsync, which passes EvenClosing to fetch the last result.
Handle* FindHandle(SceUID Fd, bool Folder, bool EvenClosing = false)
{
    if (Fd < kFirstHandle || Fd >= kFirstHandle + static_cast<SceUID>(kMostHandles)) return nullptr;
    Handle* H = GHandles[Fd - kFirstHandle].get();
    if (!H || H->IsFolder != Folder || (H->CloseWhenCollected && !EvenClosing)) return nullptr;
    return H;
}

// Does not check the range of Fd; callers look the handle up first.
void ReleaseHandle(SceUID Fd)
{
    std::unique_ptr<Handle>& Slot = GHandles[Fd - kFirstHandle];
    if (Slot && Slot->HostFd >= 0) ::close(Slot->HostFd);
    Slot.reset();
}

// A disc handle outlives nothing: once the disc has been taken out it is stale.
int32_t DiscHandleError(const Handle& H)
{
    if (!H.Disc) return 0;
    // Compared before the drive is asked, so a handle from an earlier disc stays bad even when a
    // readable disc is in again.
    if (H.Generation != DiscDrive::Generation()) return kSceErrorBadFileDescriptor;
    return DiscDrive::AccessError();
}

void FillStat(const struct stat& St, bool Disc, const std::string& HostPath, SceIoStat* Out)
{
    std::memset(Out, 0, sizeof(*Out));
    bool Folder = S_ISDIR(St.st_mode);
    int32_t Permissions = static_cast<int32_t>(St.st_mode & 0777);
    Out->st_mode = (Folder ? FIO_S_IFDIR : FIO_S_IFREG) | Permissions;
    // The attribute takes the owner's three permission bits: mode 0644 gives 6, read and write.
    Out->st_attr = (Folder ? FIO_SO_IFDIR : FIO_SO_IFREG) | static_cast<uint32_t>((Permissions >> 6) & 7);
    Out->st_size = Folder ? 0 : static_cast<SceOff>(St.st_size);
    // Host file times are in UTC and the console's are local. A zone of 60 minutes adds 3600
    // seconds to each of the three times.
    int64_t Zone = int64_t(Clock().TimeZoneMinutes()) * 60;
    DateTimeFromSeconds(St.st_ctim.tv_sec + Zone, static_cast<uint32_t>(St.st_ctim.tv_nsec / 1000),
                        &Out->st_ctime);
    DateTimeFromSeconds(St.st_atim.tv_sec + Zone, static_cast<uint32_t>(St.st_atim.tv_nsec / 1000),
                        &Out->st_atime);
    DateTimeFromSeconds(St.st_mtim.tv_sec + Zone, static_cast<uint32_t>(St.st_mtim.tv_nsec / 1000),
                        &Out->st_mtime);
    if (Disc && !Folder) Out->st_private[0] = DiscSectorOf(HostPath, static_cast<uint64_t>(St.st_size));
}

// Checks run from the path to the disc's write protection, then to what exists, before the host is
// touched. The host file is then opened and proved regular, and only after that gets a handle.
SceUID OpenLocked(const char* Path, int32_t Flags)
{
    ResolvedPath R;
    if (int32_t Error = Resolve(Path, &R)) return Error;
    // PSP_O_RDWR is the read and write bits together, so this keeps the access bits alone. Flags
    // without either bit open for reading.
    int32_t Access = Flags & PSP_O_RDWR;
    if (Access == 0) Access = PSP_O_RDONLY;
    bool Write = (Access & PSP_O_WRONLY) != 0;
    bool Disc = R.Device == IoDevice::Disc;
    if (Disc && (Write || (Flags & (PSP_O_CREAT | PSP_O_TRUNC | PSP_O_APPEND)))) return kSceErrorPermission;
    if (!R.Exists)
    {
        if (!(Flags & PSP_O_CREAT)) return kSceErrorNoSuchFile;
        // The device's own host folder may not exist yet, and open would not create it.
        if (int32_t Error = EnsureDeviceDir(R)) return Error;
    }
    else if (R.IsDirectory)
        return kSceErrorIsDirectory;
    else if ((Flags & PSP_O_CREAT) && (Flags & PSP_O_EXCL))
        return kSceErrorFileExists;

    // Opened without waiting, so that a named pipe or a device node in the
    // file's place is refused instead of holding the program for ever; only
    // regular files are files here.
    int HostFlags = O_CLOEXEC | O_NONBLOCK | (Access == PSP_O_RDWR ? O_RDWR : Write ? O_WRONLY : O_RDONLY);
    if (Flags & PSP_O_CREAT) HostFlags |= O_CREAT;
    // Passed on although an existing file was refused above: one that appears between the two
    // steps still makes a creating open fail.
    if (Flags & PSP_O_EXCL) HostFlags |= O_EXCL;
    if (Write && (Flags & PSP_O_TRUNC)) HostFlags |= O_TRUNC;
    if (Write && (Flags & PSP_O_APPEND)) HostFlags |= O_APPEND;
    int HostFd = ::open(R.HostPath.c_str(), HostFlags, 0644);
    if (HostFd < 0) return errno == ENXIO ? kSceErrorIo : FromErrno(errno);
    struct stat St;
    // Tests the opened descriptor, not the path, so the answer holds for the very file that will
    // be used. Non-blocking mode is removed again, as it was wanted for the open alone.
    if (fstat(HostFd, &St) != 0 || !S_ISREG(St.st_mode) ||
        fcntl(HostFd, F_SETFL, fcntl(HostFd, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        ::close(HostFd);
        return kSceErrorIo;
    }

    auto H = std::make_unique<Handle>();
    H->HostFd = HostFd;
    H->Access = Access;
    H->Append = Write && (Flags & PSP_O_APPEND);
    H->Disc = Disc;
    H->Generation = DiscDrive::Generation();
    H->Limit = R.IsRawSector ? int64_t(R.RawSize) : -1;
    int32_t Fd = AddHandle(std::move(H));
    // AddHandle has destroyed the Handle by now, which leaves the descriptor open.
    if (Fd < 0) ::close(HostFd);
    return Fd;
}

// Reads from the handle's own Position with pread, so the host's file offset plays no part.
// Returns the bytes read, fewer near the end and 0 at it. A host error returns its code and leaves
// Position where it was.
int32_t ReadLocked(Handle& H, void* Data, SceSize Size)
{
    if (!(H.Access & PSP_O_RDONLY)) return kSceErrorBadFileDescriptor;
    if (int32_t Error = DiscHandleError(H)) return Error;
    if (H.Disc)
        if (int32_t Error = DiscDrive::TakeReadFailure()) return Error;
    if (!Data && Size) return kSceErrorInvalidArgument;
    // The result is a signed 32-bit count, so a longer request is cut to the largest one;
    // otherwise the count could turn negative and look like an error.
    int64_t Want = std::min<int64_t>(Size, 0x7FFFFFFF);
    // With Limit 2048 and Position 2000, a request for 100 bytes becomes 48. A Position beyond
    // Limit would give a negative count, which becomes 0.
    if (H.Limit >= 0) Want = std::max<int64_t>(0, std::min(Want, H.Limit - H.Position));
    int64_t Done = 0;
    while (Done < Want)
    {
        ssize_t N = ::pread(H.HostFd, static_cast<char*>(Data) + Done, static_cast<size_t>(Want - Done),
                            static_cast<off_t>(H.Position + Done));
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) return FromErrno(errno);
        if (N == 0) break;
        Done += N;
    }
    H.Position += Done;
    return static_cast<int32_t>(Done);
}

// Needs no disc check: OpenLocked refuses write access on the disc, so the access test already
// stops those handles.
int32_t WriteLocked(Handle& H, const void* Data, SceSize Size)
{
    if (!(H.Access & PSP_O_WRONLY)) return kSceErrorBadFileDescriptor;
    if (!Data && Size) return kSceErrorInvalidArgument;
    int64_t Want = std::min<int64_t>(Size, 0x7FFFFFFF);
    int64_t Done = 0;
    while (Done < Want)
    {
        const char* From = static_cast<const char*>(Data) + Done;
        size_t Count = static_cast<size_t>(Want - Done);
        // An appending handle writes at the end of the file wherever it was moved to.
        ssize_t N = H.Append ? ::write(H.HostFd, From, Count)
                             : ::pwrite(H.HostFd, From, Count, static_cast<off_t>(H.Position + Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) return Done ? static_cast<int32_t>(Done) : FromErrno(N < 0 ? errno : ENOSPC);
        Done += N;
    }
    // An appending write moves the host's offset to the new end of the file, and Position follows
    // it. pwrite leaves that offset alone, so otherwise the count is added here.
    if (H.Append)
        H.Position = ::lseek(H.HostFd, 0, SEEK_CUR);
    else
        H.Position += Done;
    return static_cast<int32_t>(Done);
}

// Moves Position alone and makes no host seek, since reads and plain writes pass their own offset.
// Going past the end is allowed; a refused seek changes nothing.
SceOff SeekLocked(Handle& H, SceOff Offset, int32_t Whence)
{
    if (int32_t Error = DiscHandleError(H)) return Error;
    int64_t Base;
    switch (Whence)
    {
    case PSP_SEEK_SET:
        Base = 0;
        break;
    case PSP_SEEK_CUR:
        Base = H.Position;
        break;
    case PSP_SEEK_END:
    {
        struct stat St;
        if (fstat(H.HostFd, &St) != 0) return FromErrno(errno);
        // For a raw-sector open the end is that of the sector range, not of the host file behind
        // it.
        Base = H.Limit >= 0 ? H.Limit : static_cast<int64_t>(St.st_size);
        break;
    }
    default:
        return kSceErrorInvalidArgument;
    }
    // The first test keeps the sum from overflowing before it is made. A negative Offset needs no
    // such test, as Base is not below 0: Base 100 with Offset -101 gives -1 and is refused.
    if ((Offset > 0 && Base > INT64_MAX - Offset) || Base + Offset < 0) return kSceErrorInvalidArgument;
    H.Position = Base + Offset;
    return H.Position;
}

// The script of the asynchronous calls (AsyncIo); guarded by IoLock().
struct AsyncScript
{
    // Copied into the handle when a call starts, so a change affects later calls and not those
    // already pending.
    uint32_t PollsUntilDone = 0;
    // Counts down with each shortened read; failures are used up before it.
    uint32_t ShortReads = 0;
    uint32_t ShortReadBytes = 0;
    uint32_t FailedReads = 0;
    int32_t ReadError = kSceErrorIo;
    uint32_t FailedOpens = 0;
    int32_t OpenError = kSceErrorNoSuchFile;
    AsyncIo::Counts Counts;
};
AsyncScript GAsync;

// Also counts the refusal, so call it once for each attempt.
bool AsyncBusy(const Handle& H)
{
    if (!H.AsyncPending) return false;
    ++GAsync.Counts.Busy;
    return true;
}

// The work is already done when this runs; the handle just holds the result back until it is
// collected. Fd must name an open file that is not closing, because the lookup is not checked.
int32_t StartAsync(SceUID Fd, int64_t Result)
{
    Handle* H = FindHandle(Fd, false);
    H->AsyncPending = true;
    H->AsyncResult = Result;
    H->BusyPolls = GAsync.PollsUntilDone;
    return 0;
}

// A poll answers 1 while busy polls remain: with PollsUntilDone at 2, two polls return 1 and the
// third returns 0 with the result. A wait ignores the count and collects at once. A result can be
// collected once; after that the answer is kSceErrorNoAsync.
int32_t CollectAsync(SceUID Fd, SceInt64* Result, bool Poll)
{
    Handle* H = FindHandle(Fd, false, true);
    if (!H) return kSceErrorBadFileDescriptor;
    if (!H->AsyncPending) return kSceErrorNoAsync;
    if (Poll && H->BusyPolls > 0)
    {
        --H->BusyPolls;
        return 1;
    }
    if (Result) *Result = H->AsyncResult;
    H->AsyncPending = false;
    // Must come last, since it frees the handle that the result was just read from.
    if (H->CloseWhenCollected) ReleaseHandle(Fd);
    return 0;
}

// An asynchronous read as the script has it: failed, shortened or whole.
int64_t ScriptedRead(Handle& H, void* Data, SceSize Size)
{
    if (GAsync.FailedReads > 0)
    {
        // A scripted failure does not reach the file, so Position stays and a retry reads the same
        // bytes.
        --GAsync.FailedReads;
        return GAsync.ReadError;
    }
    if (GAsync.ShortReads > 0)
    {
        --GAsync.ShortReads;
        // Lowers the request but never raises it: a 100-byte read with a limit of 512 stays 100.
        Size = std::min<SceSize>(Size, GAsync.ShortReadBytes);
    }
    return ReadLocked(H, Data, Size);
}
} // namespace

int32_t ResolveConsolePath(const char* Path, std::string* HostPath)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    ResolvedPath R;
    // Calls ResolvePath directly, so a disc path resolves whatever the state of the drive.
    // HostPath is written on success alone.
    int32_t Error = ResolvePath(Path, &R);
    if (Error == 0 && HostPath) *HostPath = R.HostPath;
    return Error;
}

int32_t OpenHandleCount()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    return static_cast<int32_t>(
        std::count_if(std::begin(GHandles), std::end(GHandles), [](const auto& H) { return H != nullptr; }));
}

void ResetAsyncScript()
{
    // Takes no lock: AsyncIo::Reset calls it with IoLock() held, and other callers must hold it
    // too.
    GAsync = AsyncScript();
}

void AsyncIo::Reset()
{
    std::lock_guard<std::mutex> Lock(IoLock());
    ResetAsyncScript();
}

void AsyncIo::SetPollsUntilDone(uint32_t Polls)
{
    std::lock_guard<std::mutex> Lock(IoLock());
    GAsync.PollsUntilDone = Polls;
}

void AsyncIo::ShortenReads(uint32_t Count, uint32_t Bytes)
{
    std::lock_guard<std::mutex> Lock(IoLock());
    GAsync.ShortReads = Count;
    GAsync.ShortReadBytes = Bytes;
}

void AsyncIo::FailReads(uint32_t Count, int32_t Error)
{
    std::lock_guard<std::mutex> Lock(IoLock());
    GAsync.FailedReads = Count;
    GAsync.ReadError = Error;
}

void AsyncIo::FailOpens(uint32_t Count, int32_t Error)
{
    std::lock_guard<std::mutex> Lock(IoLock());
    GAsync.FailedOpens = Count;
    GAsync.OpenError = Error;
}

AsyncIo::Counts AsyncIo::Get()
{
    std::lock_guard<std::mutex> Lock(IoLock());
    return GAsync.Counts;
}

void AsyncIo::ClearCounts()
{
    std::lock_guard<std::mutex> Lock(IoLock());
    // Clears the counts and leaves the script, so scripted failures still to come stay in force.
    GAsync.Counts = Counts();
}

uint32_t AsyncIo::PendingCount()
{
    std::lock_guard<std::mutex> Lock(IoLock());
    return static_cast<uint32_t>(std::count_if(std::begin(GHandles), std::end(GHandles),
                                               [](const auto& H) { return H && H->AsyncPending; }));
}
} // namespace host

using namespace host;

SceUID sceIoOpen(const char* Path, int32_t Flags, SceMode)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    return OpenLocked(Path, Flags);
}

int32_t sceIoClose(SceUID Fd)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    // A handle already closing through sceIoCloseAsync is not found here, so it is released once,
    // when its result is collected.
    if (!FindHandle(Fd, false)) return kSceErrorBadFileDescriptor;
    ReleaseHandle(Fd);
    return 0;
}

int32_t sceIoRead(SceUID Fd, void* Data, SceSize Size)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, false);
    return H ? ReadLocked(*H, Data, Size) : kSceErrorBadFileDescriptor;
}

int32_t sceIoWrite(SceUID Fd, const void* Data, SceSize Size)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, false);
    return H ? WriteLocked(*H, Data, Size) : kSceErrorBadFileDescriptor;
}

SceOff sceIoLseek(SceUID Fd, SceOff Offset, int32_t Whence)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, false);
    return H ? SeekLocked(*H, Offset, Whence) : kSceErrorBadFileDescriptor;
}

int32_t sceIoLseek32(SceUID Fd, int32_t Offset, int32_t Whence)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, false);
    if (!H) return kSceErrorBadFileDescriptor;
    // The seek has moved Position by the time the result proves too large for 32 bits, so the old
    // place is kept to go back to. A target of 0x80000000, for example, is refused and the file
    // stays where it was. Negative error codes pass through unchanged.
    int64_t Old = H->Position;
    SceOff Result = SeekLocked(*H, Offset, Whence);
    if (Result > 0x7FFFFFFF)
    {
        H->Position = Old;
        return kSceErrorInvalidArgument;
    }
    return static_cast<int32_t>(Result);
}

int32_t sceIoIoctl(SceUID Fd, uint32_t Command, void*, int32_t, void* OutData, int32_t OutLength)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, false);
    if (!H) return kSceErrorBadFileDescriptor;
    if (int32_t Error = DiscHandleError(*H)) return Error;
    if (Command != kSceIoctlUmdGetPosition) return kSceErrorUnsupported;
    if (!OutData || OutLength < 4) return kSceErrorInvalidArgument;
    uint32_t Position = static_cast<uint32_t>(H->Position);
    // The output pointer is untyped and may not be aligned, so the four bytes are copied rather
    // than stored through a cast.
    std::memcpy(OutData, &Position, 4);
    return 0;
}

// The open itself happens at once. A real failure is returned directly and leaves no handle to
// collect from, while success delivers the handle's number as the asynchronous result.
SceUID sceIoOpenAsync(const char* Path, int32_t Flags, SceMode)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    SceUID Fd = OpenLocked(Path, Flags);
    if (Fd < 0) return Fd;
    ++GAsync.Counts.Opens;
    if (GAsync.FailedOpens > 0)
    {
        // The handle only carries the failure: it is released once that is collected.
        --GAsync.FailedOpens;
        StartAsync(Fd, GAsync.OpenError);
        // Set after StartAsync, because a closing handle can no longer be found by the plain
        // lookup.
        FindHandle(Fd, false)->CloseWhenCollected = true;
        return Fd;
    }
    StartAsync(Fd, Fd);
    return Fd;
}

int32_t sceIoReadAsync(SceUID Fd, void* Data, SceSize Size)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, false);
    if (!H) return kSceErrorBadFileDescriptor;
    if (AsyncBusy(*H)) return kSceErrorAsyncBusy;
    ++GAsync.Counts.Reads;
    // The data is in the buffer before this returns. An error from the read becomes the collected
    // result, and the call itself still returns 0.
    return StartAsync(Fd, ScriptedRead(*H, Data, Size));
}

int32_t sceIoLseekAsync(SceUID Fd, SceOff Offset, int32_t Whence)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, false);
    if (!H) return kSceErrorBadFileDescriptor;
    if (AsyncBusy(*H)) return kSceErrorAsyncBusy;
    ++GAsync.Counts.Seeks;
    return StartAsync(Fd, SeekLocked(*H, Offset, Whence));
}

int32_t sceIoCloseAsync(SceUID Fd)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, false);
    if (!H) return kSceErrorBadFileDescriptor;
    if (AsyncBusy(*H)) return kSceErrorAsyncBusy;
    ++GAsync.Counts.Closes;
    StartAsync(Fd, 0);
    // The flag follows StartAsync, whose lookup would miss a closing handle. The descriptor stays
    // open until a wait or poll collects the result.
    H->CloseWhenCollected = true;
    return 0;
}

int32_t sceIoWaitAsync(SceUID Fd, SceInt64* Result)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    ++GAsync.Counts.Waits;
    return CollectAsync(Fd, Result, false);
}

int32_t sceIoPollAsync(SceUID Fd, SceInt64* Result)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    ++GAsync.Counts.Polls;
    return CollectAsync(Fd, Result, true);
}

int32_t sceIoChangeAsyncPriority(SceUID Fd, int32_t Priority)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    if (Fd == -1) // the default for handles opened later: nothing to keep here
        return 0;
    Handle* H = FindHandle(Fd, false);
    if (!H) return kSceErrorBadFileDescriptor;
    H->AsyncPriority = Priority;
    return 0;
}

int32_t sceIoChdir(const char* Path)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    ResolvedPath R;
    if (int32_t Error = Resolve(Path, &R)) return Error;
    if (int32_t Error = FolderError(R)) return Error;
    SetCurrentDirectory(R);
    return 0;
}

// Takes the whole listing now, so later changes to the folder do not shift the entries still to be
// delivered.
SceUID sceIoDopen(const char* Path)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    ResolvedPath R;
    if (int32_t Error = Resolve(Path, &R)) return Error;
    if (int32_t Error = FolderError(R)) return Error;
    DIR* D = opendir(R.HostPath.c_str());
    if (!D) return FromErrno(errno);
    auto H = std::make_unique<Handle>();
    H->IsFolder = true;
    H->Disc = R.Device == IoDevice::Disc;
    H->Generation = DiscDrive::Generation();
    H->FolderPath = R.HostPath;
    H->DeviceDir = R.DeviceDir;
    while (dirent* E = readdir(D))
        if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0)
            H->Names.push_back(E->d_name);
    closedir(D);
    // readdir gives no fixed order, so sorting makes listings repeatable. The two dot entries are
    // put in afterwards, since a name such as "!a" would sort ahead of them.
    std::sort(H->Names.begin(), H->Names.end());
    H->Names.insert(H->Names.begin(), {".", ".."});
    // No descriptor is tied to a folder handle, so a full table needs no clean-up here.
    return AddHandle(std::move(H));
}

// Returns 1 for a delivered entry, 0 at the end of the listing and a negative code on error.
int32_t sceIoDread(SceUID Fd, SceIoDirent* Entry)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    Handle* H = FindHandle(Fd, true);
    if (!H) return kSceErrorBadFileDescriptor;
    if (!Entry) return kSceErrorInvalidArgument;
    if (int32_t Error = DiscHandleError(*H)) return Error;
    while (H->Next < H->Names.size())
    {
        // Next moves on before the entry is tested, so a skipped name is not tried again.
        const std::string& Name = H->Names[H->Next++];
        std::string Path = Name == "."    ? H->FolderPath
                           : Name == ".." ? H->FolderPath + "/.."
                                          : H->FolderPath + "/" + Name;
        // An entry gone since the folder was opened, or a link leading out
        // of the device, is not listed.
        struct stat St;
        if (lstat(Path.c_str(), &St) != 0) continue;
        // For a link, stat replaces what lstat filled in, so the entry shows the type and size of
        // its target. A link whose target is gone fails here and is skipped.
        if (S_ISLNK(St.st_mode) && (!StaysInside(H->DeviceDir, Path) || stat(Path.c_str(), &St) != 0))
            continue;
        std::memset(&Entry->d_stat, 0, sizeof(Entry->d_stat));
        std::memset(Entry->d_name, 0, sizeof(Entry->d_name));
        FillStat(St, H->Disc, Path, &Entry->d_stat);
        // The last byte stays 0 from the memset above, so a name too long for the field is cut but
        // still ends.
        std::strncpy(Entry->d_name, Name.c_str(), sizeof(Entry->d_name) - 1);
        return 1;
    }
    return 0;
}

int32_t sceIoDclose(SceUID Fd)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    if (!FindHandle(Fd, true)) return kSceErrorBadFileDescriptor;
    ReleaseHandle(Fd);
    return 0;
}

int32_t sceIoGetstat(const char* Path, SceIoStat* Stat)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    if (!Stat) return kSceErrorInvalidArgument;
    ResolvedPath R;
    if (int32_t Error = Resolve(Path, &R)) return Error;
    struct stat St;
    if (!R.Exists || stat(R.HostPath.c_str(), &St) != 0) return kSceErrorNoSuchFile;
    FillStat(St, R.Device == IoDevice::Disc, R.HostPath, Stat);
    // FillStat took the size of the host file; for a raw-sector path the size is that of the named
    // range.
    if (R.IsRawSector) Stat->st_size = R.RawSize;
    return 0;
}

int32_t sceIoRemove(const char* Path)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    ResolvedPath R;
    if (int32_t Error = ResolveForChange(Path, &R)) return Error;
    if (!R.Exists) return kSceErrorNoSuchFile;
    if (R.IsDirectory) return kSceErrorIsDirectory;
    return ::unlink(R.HostPath.c_str()) == 0 ? 0 : FromErrno(errno);
}

int32_t sceIoMkdir(const char* Path, SceMode)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    ResolvedPath R;
    if (int32_t Error = ResolveForChange(Path, &R)) return Error;
    if (R.Exists) return kSceErrorFileExists;
    // mkdir creates the last folder of a path alone, so the device's own host folder must be there
    // first.
    if (int32_t Error = EnsureDeviceDir(R)) return Error;
    return ::mkdir(R.HostPath.c_str(), 0755) == 0 ? 0 : FromErrno(errno);
}

int32_t sceIoRmdir(const char* Path)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(IoLock());
    ResolvedPath R;
    if (int32_t Error = ResolveForChange(Path, &R)) return Error;
    // A device's own root folder stays.
    if (R.Parts.empty()) return kSceErrorPermission;
    if (int32_t Error = FolderError(R)) return Error;
    // A folder that still has entries is refused by the host, and FromErrno turns that into
    // kSceErrorDirectoryNotEmpty.
    return ::rmdir(R.HostPath.c_str()) == 0 ? 0 : FromErrno(errno);
}

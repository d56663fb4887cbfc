// How console paths become host paths: the device folders under the file
// root, the current directory, case-insensitive look-up of each component,
// refusal of paths that leave their device, and the first sectors of disc
// files. Internal to the file calls of psp_io.h; every function here expects
// the caller to hold IoLock().
#pragma once

#include "platform/host/kernel/psp_types.h"

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace host
{
enum class IoDevice
{
    Disc,
    MemoryStick,
    Host,
};

struct ResolvedPath
{
    IoDevice Device = IoDevice::Disc;
    std::string HostPath;  // the device folder joined with the found (or given) names
    std::string DeviceDir; // the device's folder
    bool Exists = false;   // HostPath names an existing file or folder
    bool IsDirectory = false;
    bool IsRawSector = false; // "disc0:/sce_lbn0x..._size0x...": HostPath is the file found there
    uint32_t RawSize = 0;
    std::vector<std::string> Parts; // components below the device folder, as found on the host
};

std::mutex& IoLock();

// Resolves Path. A missing last component is allowed (Exists false) so that
// files and folders can be created; a missing folder on the way is not.
int32_t ResolvePath(const char* Path, ResolvedPath* Out);

// Whether a disc folder's listing read at Now may be kept for later look-ups
// while the folder's times stay Modified and Changed: the times have a fine
// grain and lie more than two ticks (Tick, the resolution of the clock that
// stamps files, at least 1 ms) before Now.
bool FolderListingMayBeKept(const timespec& Modified, const timespec& Changed, const timespec& Now,
                            const timespec& Tick);

// True when the existing path Target lies in the folder Base once symbolic
// links are followed.
bool StaysInside(const std::string& Base, const std::string& Target);

// Makes the device folder exist (for writes on ms0: and host0:).
int32_t EnsureDeviceDir(const ResolvedPath& Path);

// The current directory as device and host components.
void SetCurrentDirectory(const ResolvedPath& Path);
void ResetPathState();

// Puts the script of the asynchronous calls back to its defaults (psp_io.cpp).
void ResetAsyncScript();

// The first sector a disc file is reported at (assigned on first sight, in
// 2048-byte sectors after the files seen before it).
uint32_t DiscSectorOf(const std::string& HostPath, uint64_t Size);
} // namespace host

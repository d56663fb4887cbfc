#include "platform/host/files/psp_io_path.h"
#include "platform/host/kernel/host_memory.h"

#include "platform/host/files/psp_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <ctime>

namespace host
{
namespace
{
constexpr size_t kLongestPath = 1024;
constexpr uint32_t kFirstDiscSector = 0x200;
constexpr uint32_t kSectorSize = 2048;

std::mutex GIoLock;
std::string GRootOverride;
IoDevice GCwdDevice = IoDevice::Disc;
std::vector<std::string> GCwdParts;
bool GCwdSet = false;
std::map<std::string, uint32_t> GSectorByPath;
std::map<uint32_t, std::pair<std::string, uint32_t>> GFileBySector;
uint32_t GNextSector = kFirstDiscSector;

const char* DeviceFolder(IoDevice Device)
{
    switch (Device)
    {
    case IoDevice::Disc:
        return "disc0";
    case IoDevice::MemoryStick:
        return "ms0";
    case IoDevice::Host:
        return "host0";
    }
    return "disc0";
}

// The folder that a device-less path beginning with "/" starts from.
std::vector<std::string> HomeParts(IoDevice Device)
{
    if (Device == IoDevice::Disc) return {"PSP_GAME", "USRDIR"};
    return {};
}

void EnsureCwd()
{
    if (!GCwdSet)
    {
        GCwdDevice = IoDevice::Disc;
        GCwdParts = HomeParts(IoDevice::Disc);
        GCwdSet = true;
    }
}

bool DeviceFromName(std::string Name, IoDevice* Device)
{
    for (char& C : Name)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Name == "disc0")
        *Device = IoDevice::Disc;
    else if (Name == "ms0" || Name == "fatms0")
        *Device = IoDevice::MemoryStick;
    else if (Name == "host0")
        *Device = IoDevice::Host;
    else
        return false;
    return true;
}

bool IsSeparator(char C)
{
    return C == '/' || C == '\\';
}

// The disc's folder listings, kept between look-ups: the engine asks for
// names in capitals, so most look-ups miss the exact name and need the
// folder's list. The disc is read-only to the program; a listing is reused
// only while its folder's identity and times are unchanged, and only when the
// folder had not been changed shortly before it was read (a change within the
// same tick of the file system's clock could otherwise keep the old times).
struct FFolderListing
{
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    timespec Changed{};
    std::vector<std::string> Names; // in byte order
};
std::map<std::string, FFolderListing> GDiscListings;
// Paths are resolved on the engine's threads and the asynchronous file
// thread alike: the kept listings are shared.
std::mutex GDiscListingsLock;

bool SameTime(const timespec& A, const timespec& B)
{
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

int64_t Nanoseconds(const timespec& T)
{
    return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
}

bool ListingMayBeKept(const struct stat& Folder)
{
    timespec Now, Tick;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &Now) != 0 || clock_getres(CLOCK_REALTIME_COARSE, &Tick) != 0)
        return false;
    return FolderListingMayBeKept(Folder.st_mtim, Folder.st_ctim, Now, Tick);
}

std::vector<std::string> ReadListing(const std::string& Dir)
{
    std::vector<std::string> Names;
    DIR* D = opendir(Dir.c_str());
    if (!D) return Names;
    while (dirent* E = readdir(D))
        if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0) Names.push_back(E->d_name);
    closedir(D);
    std::sort(Names.begin(), Names.end());
    return Names;
}

// The entry named Name ignoring case in a listing in byte order: the exact
// name when it is there, else the first (smallest) that matches.
std::string MatchInListing(const std::vector<std::string>& Names, const std::string& Name)
{
    if (std::binary_search(Names.begin(), Names.end(), Name)) return Name;
    for (const std::string& Entry : Names)
        if (strcasecmp(Entry.c_str(), Name.c_str()) == 0) return Entry;
    return std::string();
}

// The entry of Dir named Name ignoring case: the exact name when it exists,
// else the smallest matching name in byte order (so the choice is stable).
// DirStat is Dir's own status; on the disc its listing is kept for the next
// look-up. Entry receives the found entry's status (not following a link).
std::string FindEntry(const std::string& Dir, const struct stat& DirStat, bool Disc, const std::string& Name,
                      struct stat* Entry)
{
    std::lock_guard<std::mutex> Lock(GDiscListingsLock);
    std::string Found;
    auto Kept = Disc ? GDiscListings.find(Dir) : GDiscListings.end();
    if (Kept != GDiscListings.end() &&
        (Kept->second.Device != DirStat.st_dev || Kept->second.Inode != DirStat.st_ino ||
         !SameTime(Kept->second.Modified, DirStat.st_mtim) ||
         !SameTime(Kept->second.Changed, DirStat.st_ctim)))
    {
        GDiscListings.erase(Kept);
        Kept = GDiscListings.end();
    }
    if (Kept != GDiscListings.end())
        Found = MatchInListing(Kept->second.Names, Name);
    else
    {
        if (lstat((Dir + "/" + Name).c_str(), Entry) == 0) return Name;
        const bool Keep = Disc && ListingMayBeKept(DirStat);
        std::vector<std::string> Names = ReadListing(Dir);
        Found = MatchInListing(Names, Name);
        if (Keep)
        {
            FFolderListing& Listing = GDiscListings[Dir];
            Listing.Device = DirStat.st_dev;
            Listing.Inode = DirStat.st_ino;
            Listing.Modified = DirStat.st_mtim;
            Listing.Changed = DirStat.st_ctim;
            Listing.Names = std::move(Names);
        }
    }
    if (!Found.empty() && lstat((Dir + "/" + Found).c_str(), Entry) != 0) return std::string();
    return Found;
}

bool ParseHex(const char*& At, uint32_t* Value)
{
    const char* Start = At;
    uint64_t V = 0;
    while (std::isxdigit(static_cast<unsigned char>(*At)))
    {
        int C = std::tolower(static_cast<unsigned char>(*At));
        V = V * 16 + static_cast<uint64_t>(C <= '9' ? C - '0' : C - 'a' + 10);
        if (V > 0xFFFFFFFFull) return false;
        ++At;
    }
    *Value = static_cast<uint32_t>(V);
    return At != Start;
}

bool ParseRawSectorName(const std::string& Name, uint32_t* Sector, uint32_t* Size)
{
    const char* At = Name.c_str();
    if (strncasecmp(At, "sce_lbn0x", 9) != 0) return false;
    At += 9;
    if (!ParseHex(At, Sector) || strncasecmp(At, "_size0x", 7) != 0) return false;
    At += 7;
    return ParseHex(At, Size) && *At == 0;
}

std::string CurrentRoot()
{
    if (!GRootOverride.empty()) return GRootOverride;
    if (const char* Env = std::getenv("HALVORN_ROOT"); Env && *Env) return Env;
    return "out/disc";
}
} // namespace

bool StaysInside(const std::string& Base, const std::string& Target)
{
    char BaseReal[PATH_MAX], TargetReal[PATH_MAX];
    if (!realpath(Base.c_str(), BaseReal) || !realpath(Target.c_str(), TargetReal)) return false;
    size_t N = std::strlen(BaseReal);
    return std::strncmp(BaseReal, TargetReal, N) == 0 && (TargetReal[N] == 0 || TargetReal[N] == '/');
}

std::mutex& IoLock()
{
    return GIoLock;
}

std::string FileRoot()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GIoLock);
    return CurrentRoot();
}

int32_t ResolvePath(const char* Path, ResolvedPath* Out)
{
    EnsureCwd();
    if (!Path) return kSceErrorInvalidArgument;
    size_t Length = std::strlen(Path);
    if (Length >= kLongestPath) return kSceErrorNameTooLong;
    if (Length == 0) return kSceErrorNoSuchFile;

    size_t Colon = std::string::npos;
    for (size_t I = 0; I < Length && !IsSeparator(Path[I]); ++I)
        if (Path[I] == ':')
        {
            Colon = I;
            break;
        }
    std::vector<std::string> Parts;
    const char* Rest = Path;
    if (Colon != std::string::npos)
    {
        if (!DeviceFromName(std::string(Path, Colon), &Out->Device)) return kSceErrorNoDevice;
        Rest = Path + Colon + 1;
    }
    else
    {
        Out->Device = GCwdDevice;
        Parts = IsSeparator(Path[0]) ? HomeParts(GCwdDevice) : GCwdParts;
    }

    // Lexical pass: "." and empty components vanish, ".." may not climb above the device.
    for (const char* At = Rest; *At;)
    {
        const char* End = At;
        while (*End && !IsSeparator(*End))
            ++End;
        std::string Part(At, End);
        if (Part == "..")
        {
            if (Parts.empty()) return kSceErrorPermission;
            Parts.pop_back();
        }
        else if (!Part.empty() && Part != ".")
            Parts.push_back(Part);
        At = *End ? End + 1 : End;
    }

    Out->DeviceDir = CurrentRoot() + "/" + DeviceFolder(Out->Device);
    Out->Exists = Out->IsDirectory = Out->IsRawSector = false;

    uint32_t Sector, Size;
    if (Out->Device == IoDevice::Disc && Parts.size() == 1 && ParseRawSectorName(Parts[0], &Sector, &Size))
    {
        auto Found = GFileBySector.find(Sector);
        if (Found == GFileBySector.end()) return kSceErrorNoSuchFile;
        Out->HostPath = Found->second.first;
        Out->IsRawSector = true;
        Out->RawSize = std::min(Size, Found->second.second);
        Out->Exists = true;
        Out->Parts = Parts;
        return 0;
    }

    // Each component's status is read once, without following links. A
    // link met on the way must stay inside the device folder before the
    // walk goes on through it: nothing beyond a link that leads out is
    // listed or looked at, so the answer does not depend on what lies there.
    struct stat St;
    bool DeviceExists = stat(Out->DeviceDir.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
    const bool Disc = Out->Device == IoDevice::Disc;
    bool ThroughLink = false;
    bool FoundLast = false;
    std::string Current = Out->DeviceDir;
    for (size_t I = 0; I < Parts.size(); ++I)
    {
        bool Last = I + 1 == Parts.size();
        struct stat Entry;
        std::string Found = DeviceExists ? FindEntry(Current, St, Disc, Parts[I], &Entry) : std::string();
        if (Found.empty())
        {
            if (!Last) return kSceErrorNoSuchFile;
            Current += "/" + Parts[I];
            break;
        }
        Parts[I] = Found;
        Current += "/" + Found;
        if (Last)
        {
            FoundLast = true;
            St = Entry;
            break;
        }
        if (S_ISLNK(Entry.st_mode))
        {
            ThroughLink = true;
            if (!StaysInside(Out->DeviceDir, Current)) return kSceErrorPermission;
            if (stat(Current.c_str(), &Entry) != 0) return kSceErrorNotDirectory;
        }
        if (!S_ISDIR(Entry.st_mode)) return kSceErrorNotDirectory;
        St = Entry;
    }
    Out->HostPath = Current;
    Out->Parts = Parts;
    if (!DeviceExists) return 0;
    if (Parts.empty() || FoundLast)
    {
        // The device folder itself, or a last component found (St holds its
        // status, not following a link).
        if (FoundLast && S_ISLNK(St.st_mode))
        {
            ThroughLink = true;
            if (!StaysInside(Out->DeviceDir, Current)) return kSceErrorPermission;
            if (stat(Current.c_str(), &St) != 0)
                return kSceErrorPermission; // a link to nowhere: a create would follow it wherever it points
        }
        Out->Exists = true;
        Out->IsDirectory = S_ISDIR(St.st_mode);
    }
    // A symbolic link may not lead out of the device folder either.
    if (!ThroughLink) return 0;
    std::string Probe = Out->Exists ? Current : Current.substr(0, Current.rfind('/'));
    if (!StaysInside(Out->DeviceDir, Probe)) return kSceErrorPermission;
    return 0;
}

bool FolderListingMayBeKept(const timespec& Modified, const timespec& Changed, const timespec& Now,
                            const timespec& Tick)
{
    // A file system that stores whole seconds cannot tell two changes in one
    // second apart.
    if (Modified.tv_nsec == 0 && Changed.tv_nsec == 0) return false;
    const int64_t Margin = 2 * std::max<int64_t>(Nanoseconds(Tick), 1000000);
    return Nanoseconds(Now) - std::max(Nanoseconds(Modified), Nanoseconds(Changed)) > Margin;
}

int32_t EnsureDeviceDir(const ResolvedPath& Path)
{
    std::error_code Error;
    std::filesystem::create_directories(Path.DeviceDir, Error);
    return Error ? kSceErrorIo : 0;
}

void SetCurrentDirectory(const ResolvedPath& Path)
{
    GCwdDevice = Path.Device;
    GCwdParts = Path.Parts;
    GCwdSet = true;
}

void ResetPathState()
{
    GCwdSet = false;
    GDiscListings.clear();
    GSectorByPath.clear();
    GFileBySector.clear();
    GNextSector = kFirstDiscSector;
}

uint32_t DiscSectorOf(const std::string& HostPath, uint64_t Size)
{
    auto Found = GSectorByPath.find(HostPath);
    if (Found != GSectorByPath.end()) return Found->second;
    uint32_t Sector = GNextSector;
    uint32_t Size32 = static_cast<uint32_t>(Size);
    GNextSector += std::max<uint32_t>(1, static_cast<uint32_t>((Size + kSectorSize - 1) / kSectorSize));
    GSectorByPath[HostPath] = Sector;
    GFileBySector[Sector] = {HostPath, Size32};
    return Sector;
}

void SetFileRoot(const std::string& Path)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GIoLock);
    GRootOverride = Path;
    ResetPathState();
    ResetAsyncScript();
}
} // namespace host

#include "platform/host/save/psp_savedata.h"

#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/save/savedata_dialog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{

struct FSavedataState
{
    int32_t Status = PSP_UTILITY_DIALOG_NONE;
    SceUtilitySavedataParam* Params = nullptr;
    bool StickPresent = true;
    // A cluster size of 0: the stick's folder reports its own free space.
    int32_t ClusterSize = 0;
    int32_t FreeClusters = 0;
    int32_t Choice = kSavedataPlayerSteers;
    bool ReplaceAnswer = false;
    int32_t ReplaceQuestions = 0;
    bool Scripted = false;
    int32_t ScriptedResult = 0;
    int32_t ScriptedAbort = 0;
    bool RefuseStart = false;
    int32_t Starts = 0;
    // The dialog the player steers: up since the first update of a list,
    // and the slot picked there (answered already where it replaces).
    bool Steering = false;
    host::SavedataView View;
    host::SavedataPad Pad;
    int32_t PlayerPick = -1;
    // Whether the row picked held a save when the player saw the list.
    bool PlayerPickExists = false;
    // The player agreed to a plain save over a file the program did not know.
    bool ReplaceAgreed = false;
};
FSavedataState GSavedata;

// The data files this program (or the one before a relaunch) last read or
// wrote, by "<game>/<save>". Taken from the environment on first use; the
// exec preparation leaves it there for the next program.
constexpr const char* kSeenVariable = "HALVORN_SAVES_SEEN";
struct FSeen
{
    bool Taken = false;
    std::map<std::string, host::SavedataIdentity> Files;
};
FSeen GSeen;

void CarrySeenAcrossExec()
{
    host::SystemAllocationScope System;
    setenv(kSeenVariable, host::EncodeSavedataSeen(GSeen.Files).c_str(), 1);
}

std::map<std::string, host::SavedataIdentity>& SeenFiles()
{
    if (!GSeen.Taken)
    {
        GSeen.Taken = true;
        if (const char* Carried = std::getenv(kSeenVariable)) GSeen.Files = host::DecodeSavedataSeen(Carried);
        host::AddExecPreparation(&CarrySeenAcrossExec);
    }
    return GSeen.Files;
}

constexpr int32_t kSavedataSaveAccessError = int32_t(0x80110385);
constexpr int32_t kSavedataResultCancelled = 1;

// The group of a mode's error codes: 0x801103xx load, 4x delete, 8x save,
// cx size.
int32_t NoStickResult(int32_t Mode)
{
    switch (Mode)
    {
    case PSP_UTILITY_SAVEDATA_LISTLOAD:
        return kSavedataLoadNoMemoryStick;
    case PSP_UTILITY_SAVEDATA_LISTDELETE:
    case PSP_UTILITY_SAVEDATA_DELETE:
        return kSavedataDeleteNoMemoryStick;
    case PSP_UTILITY_SAVEDATA_SIZES:
        return kSavedataSizeNoMemoryStick;
    default:
        return kSavedataSaveNoMemoryStick;
    }
}

std::string Text(const char* Field, size_t Size)
{
    return std::string(Field, strnlen(Field, Size));
}

// A game or save name is one folder name: not empty, no separators, not a
// step up.
bool PlainName(const std::string& Name)
{
    return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\\:") == std::string::npos;
}

std::string StickFolder()
{
    std::string Stick;
    if (host::ResolveConsolePath("ms0:", &Stick) < 0) return std::string();
    return Stick;
}

// The stick is in while a test has not taken it out and its folder is there:
// a folder removed while the game runs is a stick taken out, never one that
// the next save makes again.
bool StickIn()
{
    if (!GSavedata.StickPresent) return false;
    const std::string Stick = StickFolder();
    struct stat Info = {};
    return !Stick.empty() && ::stat(Stick.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// The host path of a stick path through the same confinement as the file
// calls: names are found ignoring case, and a climbing name or a link that
// leads off the stick is refused (empty).
std::string StickPath(const std::string& ConsolePath)
{
    std::string HostPath;
    if (host::ResolveConsolePath(ConsolePath.c_str(), &HostPath) < 0) return std::string();
    return HostPath;
}

// The host folder of one save ("ms0:/<game>/<save>"), empty when the names
// would leave the stick. The game's folder need not exist yet.
std::string SaveFolder(const SceUtilitySavedataParam& P, const char* SaveName)
{
    const std::string Game = Text(P.gameName, sizeof(P.gameName));
    const std::string Save = Text(SaveName, sizeof(P.saveName));
    if (!PlainName(Game) || !PlainName(Save)) return std::string();
    const std::string GameFolder = StickPath("ms0:/" + Game);
    if (GameFolder.empty()) return std::string();
    struct stat Info = {};
    if (::stat(GameFolder.c_str(), &Info) != 0) return GameFolder + "/" + Save;
    if (!S_ISDIR(Info.st_mode)) return std::string();
    return StickPath("ms0:/" + Game + "/" + Save);
}

// The host path of a file of one save, empty when refused.
std::string SaveFile(const SceUtilitySavedataParam& P, const std::string& Name)
{
    const std::string Game = Text(P.gameName, sizeof(P.gameName));
    const std::string Save = Text(P.saveName, sizeof(P.saveName));
    if (!PlainName(Game) || !PlainName(Save) || !PlainName(Name)) return std::string();
    return StickPath("ms0:/" + Game + "/" + Save + "/" + Name);
}

std::string SeenKey(const SceUtilitySavedataParam& P)
{
    return Text(P.gameName, sizeof(P.gameName)) + "/" + Text(P.saveName, sizeof(P.saveName));
}

// Reads up to Capacity bytes of the regular file at Path into Data; Size
// receives the file's whole size. A named pipe or device in the file's place
// is refused rather than waited on. False when there is no such file.
bool ReadRegular(const std::string& Path, void* Data, size_t Capacity, size_t& Read, uint64_t& Size)
{
    Read = 0;
    Size = 0;
    if (Path.empty()) return false;
    const int File = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (File < 0) return false;
    struct stat Info = {};
    if (::fstat(File, &Info) != 0 || !S_ISREG(Info.st_mode))
    {
        ::close(File);
        return false;
    }
    Size = uint64_t(Info.st_size);
    while (Read < Capacity)
    {
        const ssize_t N = ::read(File, static_cast<char*>(Data) + Read, Capacity - Read);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Read += size_t(N);
    }
    ::close(File);
    return true;
}

// The identity of the save's data file as the stick holds it now (the first
// 64 KB and the file's size: a profile is a few hundred bytes).
host::SavedataIdentity StoredIdentity(const SceUtilitySavedataParam& P)
{
    std::vector<uint8_t> Bytes(64 * 1024);
    size_t Read = 0;
    uint64_t Size = 0;
    if (!ReadRegular(SaveFile(P, Text(P.fileName, sizeof(P.fileName))), Bytes.data(), Bytes.size(), Read,
                     Size))
        return {};
    host::SavedataIdentity Identity = host::IdentityOfSavedata(Bytes.data(), Read);
    if (Size > Read) Identity.Hash ^= Size * 0x9E3779B97F4A7C15ull;
    return Identity;
}

void NoteSeen(const SceUtilitySavedataParam& P)
{
    SeenFiles()[SeenKey(P)] = StoredIdentity(P);
}

// Whether a plain save would write over a file other than the one this
// program last read or wrote in its slot.
bool SaveReplacesAnother(const SceUtilitySavedataParam& P)
{
    if (P.mode != PSP_UTILITY_SAVEDATA_SAVE) return false;
    const std::map<std::string, host::SavedataIdentity>& Seen = SeenFiles();
    const auto Known = Seen.find(SeenKey(P));
    return !host::SavedataSaveMayReplace(Known == Seen.end() ? nullptr : &Known->second, StoredIdentity(P));
}

// Removes Name in the folder Parent and all below it without following a
// link: a link is removed as a link, whatever it points at.
bool RemoveTree(int Parent, const char* Name)
{
    struct stat Info = {};
    if (::fstatat(Parent, Name, &Info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(Info.st_mode)) return ::unlinkat(Parent, Name, 0) == 0;
    const int Folder = ::openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Folder < 0) return false;
    DIR* Listing = ::fdopendir(Folder);
    if (!Listing)
    {
        ::close(Folder);
        return false;
    }
    std::vector<std::string> Names;
    while (const dirent* Entry = ::readdir(Listing))
        if (std::strcmp(Entry->d_name, ".") != 0 && std::strcmp(Entry->d_name, "..") != 0)
            Names.push_back(Entry->d_name);
    bool Removed = true;
    for (const std::string& Inner : Names)
        Removed = RemoveTree(::dirfd(Listing), Inner.c_str()) && Removed;
    ::closedir(Listing);
    return Removed && ::unlinkat(Parent, Name, AT_REMOVEDIR) == 0;
}

bool RemoveSave(const std::string& Folder)
{
    const size_t Slash = Folder.find_last_of('/');
    if (Slash == std::string::npos) return false;
    const int Parent =
        ::open(Slash == 0 ? "/" : Folder.substr(0, Slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Parent < 0) return false;
    const bool Removed = RemoveTree(Parent, Folder.c_str() + Slash + 1);
    ::close(Parent);
    return Removed;
}

std::string SaveFolder(const SceUtilitySavedataParam& P)
{
    return SaveFolder(P, P.saveName);
}

// What the host leaves beside a save while it writes one: "<name>.new.<pid>.<n>"
// for each writer (files beside a save's file, folders beside the slots), and
// "<name>.new" of earlier builds. A writer holds a lock on its own for as long
// as it lives, so one that nobody holds is stale.
bool IsUnfinishedName(std::string_view Name)
{
    return (Name.size() > 4 && Name.substr(Name.size() - 4) == ".new") || Name.find(".new.") != Name.npos;
}

std::string UnfinishedName(const std::string& Name)
{
    static std::atomic<uint32_t> Next{0};
    return Name + ".new." + std::to_string(::getpid()) + "." + std::to_string(Next++);
}

// Removes the unfinished Name in Folder unless a living writer holds it; a
// link or other odd entry in its place is removed as itself. True when it is
// gone.
bool RemoveIfStale(int Folder, const char* Name)
{
    struct stat Info = {};
    if (::fstatat(Folder, Name, &Info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    const bool IsFolder = S_ISDIR(Info.st_mode);
    if (!IsFolder && !S_ISREG(Info.st_mode)) return ::unlinkat(Folder, Name, 0) == 0 || errno == ENOENT;
    const int Held =
        ::openat(Folder, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (IsFolder ? O_DIRECTORY : 0));
    if (Held < 0) return errno == ENOENT;
    bool Removed = false;
    struct stat Locked = {}, Now = {};
    // Still the same entry once locked: its writer has finished or died.
    if (::flock(Held, LOCK_EX | LOCK_NB) == 0 && ::fstat(Held, &Locked) == 0 &&
        ::fstatat(Folder, Name, &Now, AT_SYMLINK_NOFOLLOW) == 0 && Now.st_ino == Locked.st_ino &&
        Now.st_dev == Locked.st_dev)
        Removed = IsFolder ? RemoveTree(Folder, Name) : ::unlinkat(Folder, Name, 0) == 0;
    else if (errno == ENOENT)
        Removed = true;
    ::close(Held);
    return Removed;
}

// The names in the open folder Folder (which stays open).
std::vector<std::string> NamesIn(int Folder)
{
    std::vector<std::string> Names;
    const int Copy = ::dup(Folder);
    if (Copy < 0) return Names;
    DIR* Listing = ::fdopendir(Copy);
    if (!Listing)
    {
        ::close(Copy);
        return Names;
    }
    ::rewinddir(Listing);
    while (const dirent* Entry = ::readdir(Listing))
        if (std::strcmp(Entry->d_name, ".") != 0 && std::strcmp(Entry->d_name, "..") != 0)
            Names.push_back(Entry->d_name);
    ::closedir(Listing);
    return Names;
}

// Whether the slot folder holds a save: anything but what a writer of the
// host leaves unfinished. A slot holding nothing else (a save cut before it
// was complete) is free.
bool HoldsSave(const std::string& Folder)
{
    if (Folder.empty()) return false;
    struct stat Info = {};
    if (::stat(Folder.c_str(), &Info) != 0) return errno != ENOENT && errno != ENOTDIR;
    if (!S_ISDIR(Info.st_mode)) return true;
    const int Opened = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Opened < 0) return true;
    bool Holds = false;
    for (const std::string& Name : NamesIn(Opened))
        Holds = Holds || !IsUnfinishedName(Name);
    ::close(Opened);
    return Holds;
}

// The stick's free space: what a test set, else what the file system
// holding the stick's folder has left for this user.
bool FreeSpace(int64_t& ClusterSize, int64_t& FreeClusters)
{
    if (GSavedata.ClusterSize > 0)
    {
        ClusterSize = GSavedata.ClusterSize;
        FreeClusters = GSavedata.FreeClusters;
        return true;
    }
    const std::string Folder = StickFolder();
    struct statvfs Info = {};
    if (Folder.empty() || statvfs(Folder.c_str(), &Info) != 0 || Info.f_frsize == 0) return false;
    ClusterSize = int64_t(Info.f_frsize);
    FreeClusters = int64_t(Info.f_bavail);
    return true;
}

int32_t Clamp32(int64_t Value)
{
    return Value > INT32_MAX ? INT32_MAX : Value < 0 ? 0 : int32_t(Value);
}

// One entry of the dialog's list: a slot of the block's name list, and
// whether a save already lives there.
struct FListEntry
{
    int32_t Slot = -1;
    bool Exists = false;
};

// The list the dialog shows: in the save list a "new data" entry first
// (the first free slot, while one is free and the block offers one), then
// the existing saves in the name list's order; the other lists show only
// the existing saves.
std::vector<FListEntry> ListEntries(const SceUtilitySavedataParam& P)
{
    std::vector<FListEntry> Entries;
    if (!P.saveNameList) return Entries;
    int32_t FirstFree = -1;
    for (int32_t Slot = 0; P.saveNameList[Slot][0]; Slot++)
    {
        const std::string Folder = SaveFolder(P, P.saveNameList[Slot]);
        if (Folder.empty()) continue;
        if (HoldsSave(Folder))
            Entries.push_back({Slot, true});
        else if (FirstFree < 0)
            FirstFree = Slot;
    }
    if (P.mode == PSP_UTILITY_SAVEDATA_LISTSAVE && P.newData && FirstFree >= 0)
        Entries.insert(Entries.begin(), FListEntry{FirstFree, false});
    return Entries;
}

// The row a list starts on: the block's focus (0 the first row), or the row
// of the save that saveName names with kSavedataFocusSaveName (the first row
// when that save is not listed).
size_t FocusRow(const SceUtilitySavedataParam& P, const std::vector<FListEntry>& Entries)
{
    if (Entries.empty()) return 0;
    if (P.focus == kSavedataFocusSaveName)
    {
        for (size_t Row = 0; Row < Entries.size(); Row++)
            if (Entries[Row].Exists &&
                std::strncmp(P.saveNameList[Entries[Row].Slot], P.saveName, sizeof(P.saveName)) == 0)
                return Row;
        return 0;
    }
    const int32_t Focus = P.focus < 0 ? 0 : P.focus;
    return size_t(Focus) < Entries.size() ? size_t(Focus) : Entries.size() - 1;
}

// The list modes: the player's pick becomes the save name. The dialog's pick
// or a test's choice names a slot of the name list; otherwise the focused
// entry of the shown list is taken (focus 0 the first). False when there is
// nothing to pick.
bool PickEntry(SceUtilitySavedataParam& P, bool& Exists)
{
    Exists = false;
    if (!P.saveNameList) return false;
    int32_t Count = 0;
    while (P.saveNameList[Count][0])
        Count++;
    if (Count == 0) return false;
    int32_t Slot = -1;
    const int32_t Wanted = GSavedata.PlayerPick >= 0 ? GSavedata.PlayerPick : GSavedata.Choice;
    if (Wanted >= 0)
    {
        Slot = Wanted < Count ? Wanted : Count - 1;
        // The player picked a row of the list as it was shown; the stick
        // may have changed since.
        Exists = GSavedata.PlayerPick >= 0 ? GSavedata.PlayerPickExists
                                           : HoldsSave(SaveFolder(P, P.saveNameList[Slot]));
    }
    else
    {
        const std::vector<FListEntry> Entries = ListEntries(P);
        if (Entries.empty())
        {
            // Nothing to list: a delete names the first slot (and finds no
            // data there); a load list has nothing to load, and a save list
            // without a free slot or a new entry has nothing to offer.
            if (P.mode != PSP_UTILITY_SAVEDATA_LISTDELETE) return false;
            Slot = 0;
        }
        else
        {
            const FListEntry& Entry = Entries[FocusRow(P, Entries)];
            Slot = Entry.Slot;
            Exists = Entry.Exists;
        }
    }
    std::memcpy(P.saveName, P.saveNameList[Slot], sizeof(P.saveName));
    return true;
}

// Writes the whole file beside the old one, under a name of this writer's own
// that it holds locked, and puts it in its place only once every byte
// reached the disc: a failed or cut write leaves the old file as it was, and
// a reader always finds the old file or the new one whole. Files that earlier
// writers of the same name left unfinished are removed first (not written
// through: a link in such a name goes as a link). Returns 0 or the errno of
// the failure.
int WriteWhole(const std::string& Path, const void* Data, size_t Size)
{
    const size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos) return EINVAL;
    const std::string Name = Path.substr(Slash + 1);
    const int Folder =
        ::open(Slash == 0 ? "/" : Path.substr(0, Slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0) return errno ? errno : EIO;
    for (const std::string& Other : NamesIn(Folder))
        if (Other.size() >= Name.size() + 4 && Other.compare(0, Name.size(), Name) == 0 &&
            Other.compare(Name.size(), 4, ".new") == 0 &&
            (Other.size() == Name.size() + 4 || Other[Name.size() + 4] == '.'))
            RemoveIfStale(Folder, Other.c_str());
    int Error = 0;
    int File = -1;
    std::string Fresh;
    for (int Try = 0; Try < 16 && File < 0 && !Error; Try++)
    {
        Fresh = UnfinishedName(Name);
        File = ::openat(Folder, Fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (File < 0)
        {
            if (errno != EEXIST) Error = errno ? errno : EIO;
            continue;
        }
        // Locked before anything is written; a cleaner that came between
        // the create and the lock took the file away: another name then.
        struct stat Info = {};
        if (::flock(File, LOCK_EX) != 0 || ::fstat(File, &Info) != 0 || Info.st_nlink == 0)
        {
            ::close(File);
            File = -1;
        }
    }
    if (File < 0)
    {
        ::close(Folder);
        return Error ? Error : EIO;
    }
    const char* Bytes = static_cast<const char*>(Data);
    size_t Done = 0;
    while (Done < Size)
    {
        const ssize_t Written = ::write(File, Bytes + Done, Size - Done);
        if (Written < 0 && errno == EINTR) continue;
        if (Written <= 0)
        {
            Error = Written < 0 ? errno : ENOSPC;
            break;
        }
        Done += size_t(Written);
    }
    if (!Error && ::fsync(File) != 0) Error = errno;
    // Renamed while still locked, so no cleaner takes a finished file.
    if (!Error && ::renameat(Folder, Fresh.c_str(), Folder, Name.c_str()) != 0) Error = errno;
    if (Error) ::unlinkat(Folder, Fresh.c_str(), 0);
    ::close(File);
    // The rename itself reaches the disc with its folder.
    if (!Error) ::fsync(Folder);
    ::close(Folder);
    return Error;
}

int32_t SaveResultOf(int Error)
{
    return Error == ENOSPC || Error == EDQUOT || Error == EFBIG ? kSavedataSaveNoSpace
                                                                : kSavedataSaveAccessError;
}

// Writes the save's file and its texts into the folder Folder.
int WriteSaveFiles(const std::string& Folder, const SceUtilitySavedataParam& P, const std::string& Name)
{
    if (const int Failure = WriteWhole(Folder + "/" + Name, P.dataBuf, P.dataSize)) return Failure;
    // The texts the lists show; a save without them is listed by its slot.
    uint8_t Texts[kSavedataParamFileSize];
    host::WriteSavedataParam(P.sfoParam, Texts);
    WriteWhole(Folder + "/" + kSavedataParamFile, Texts, sizeof(Texts));
    return 0;
}

// A save in a slot that holds none: the whole save is made in a folder of its
// own beside the slots and renamed into the slot, which succeeds only while
// the slot holds nothing (another program's save that got there first stays
// as it is). Slot folders left unfinished by earlier writers are emptied
// first, unless a living writer holds them. Tries the slots named in Slots
// in order; the index of the slot taken (-1 none), or the errno of a failed
// write.
struct FClaim
{
    int32_t Slot = -1;
    int Error = 0;
};
FClaim ClaimSlot(const SceUtilitySavedataParam& P, const std::string& Name,
                 const std::vector<std::string>& Slots)
{
    FClaim Claim;
    const std::string Game = Text(P.gameName, sizeof(P.gameName));
    const std::string GameFolder = StickPath("ms0:/" + Game);
    if (GameFolder.empty()) return {-1, EACCES};
    // Only the game's folder is made, and only below the stick's own.
    if (::mkdir(GameFolder.c_str(), 0755) != 0 && errno != EEXIST) return {-1, errno};
    const int Parent = ::open(GameFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Parent < 0) return {-1, errno};
    // Folders earlier writers left beside the slots.
    for (const std::string& Left : NamesIn(Parent))
        if (IsUnfinishedName(Left)) RemoveIfStale(Parent, Left.c_str());
    std::string Building;
    int Held = -1;
    for (int Try = 0; Try < 16 && Held < 0 && !Claim.Error; Try++)
    {
        Building = UnfinishedName(Slots[0]);
        if (::mkdirat(Parent, Building.c_str(), 0755) != 0)
        {
            if (errno != EEXIST) Claim.Error = errno;
            continue;
        }
        Held = ::openat(Parent, Building.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat Info = {};
        if (Held >= 0 && (::flock(Held, LOCK_EX) != 0 || ::fstat(Held, &Info) != 0 || Info.st_nlink == 0))
        {
            ::close(Held);
            Held = -1;
        }
    }
    if (Held < 0)
    {
        ::close(Parent);
        if (!Claim.Error) Claim.Error = EIO;
        return Claim;
    }
    Claim.Error = WriteSaveFiles(GameFolder + "/" + Building, P, Name);
    if (!Claim.Error) ::fsync(Held);
    for (size_t i = 0; i < Slots.size() && !Claim.Error && Claim.Slot < 0; i++)
    {
        const std::string Folder = SaveFolder(P, Slots[i].c_str());
        if (Folder.empty() || HoldsSave(Folder)) continue;
        const std::string Slot = Folder.substr(Folder.find_last_of('/') + 1);
        // What a cut save left in the slot goes; a living writer's stays,
        // and the rename below then finds the slot taken.
        const int Cut = ::openat(Parent, Slot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Cut >= 0)
        {
            for (const std::string& Left : NamesIn(Cut))
                if (IsUnfinishedName(Left)) RemoveIfStale(Cut, Left.c_str());
            ::close(Cut);
        }
        if (::renameat(Parent, Building.c_str(), Parent, Slot.c_str()) == 0)
            Claim.Slot = int32_t(i);
        else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOTDIR && errno != EISDIR)
            Claim.Error = errno;
    }
    if (Claim.Slot >= 0)
        ::fsync(Parent);
    else
        RemoveTree(Parent, Building.c_str());
    ::close(Held);
    ::close(Parent);
    return Claim;
}

int32_t Save(SceUtilitySavedataParam& P)
{
    bool Exists = false;
    if (P.mode == PSP_UTILITY_SAVEDATA_LISTSAVE)
    {
        if (!PickEntry(P, Exists)) return kSavedataResultCancelled;
        // Replacing a save asks first (the dialog asked the player already);
        // a test's "no" ends the dialog as the player's back would.
        if (Exists && GSavedata.PlayerPick < 0)
        {
            GSavedata.ReplaceQuestions++;
            if (!GSavedata.ReplaceAnswer) return kSavedataResultCancelled;
        }
    }
    // A plain save over a file this program did not read or write (another
    // profile in the slot) asks as the list does; the player was asked already
    // where the dialog showed the question.
    else if (!GSavedata.ReplaceAgreed && SaveReplacesAnother(P))
    {
        GSavedata.ReplaceQuestions++;
        if (!GSavedata.ReplaceAnswer) return kSavedataResultCancelled;
    }
    const std::string Folder = SaveFolder(P);
    const std::string Name = Text(P.fileName, sizeof(P.fileName));
    if (Folder.empty() || !PlainName(Name) || P.dataSize > P.dataBufSize || (!P.dataBuf && P.dataSize))
        return kSavedataSaveAccessError;
    int64_t ClusterSize = 0, FreeClusters = 0;
    if (FreeSpace(ClusterSize, FreeClusters) && ClusterSize * FreeClusters < int64_t(P.dataSize))
        return kSavedataSaveNoSpace;
    const bool NewData = P.mode == PSP_UTILITY_SAVEDATA_LISTSAVE && !Exists;
    if (HoldsSave(Folder) && !NewData)
    {
        // A save replaced in its slot (the game's own, or one the player
        // agreed to replace); the files' names as found on the stick,
        // through the same confinement.
        const std::string File = SaveFile(P, Name);
        const int Failure = File.empty() ? EACCES : WriteWhole(File, P.dataBuf, P.dataSize);
        if (Failure) return SaveResultOf(Failure);
        uint8_t Texts[kSavedataParamFileSize];
        host::WriteSavedataParam(P.sfoParam, Texts);
        const std::string ParamFile = SaveFile(P, kSavedataParamFile);
        if (!ParamFile.empty()) WriteWhole(ParamFile, Texts, sizeof(Texts));
        NoteSeen(P);
        return 0;
    }
    // A slot that holds no save. "New data" takes the slot it showed while
    // that is still free, else the next free slot of the list; a slot named
    // by the game, or picked to be replaced, is taken only while it is free.
    std::vector<std::string> Slots{Text(P.saveName, sizeof(P.saveName))};
    if (NewData)
        for (int32_t Slot = 0; P.saveNameList[Slot][0]; Slot++)
            if (Text(P.saveNameList[Slot], sizeof(P.saveName)) != Slots[0])
                Slots.push_back(Text(P.saveNameList[Slot], sizeof(P.saveName)));
    const FClaim Claim = ClaimSlot(P, Name, Slots);
    // A stick taken out during the save says so.
    if (Claim.Error && !StickIn()) return NoStickResult(P.mode);
    if (Claim.Error) return SaveResultOf(Claim.Error);
    // No slot left free, or the one named taken by another program's save:
    // the save could not be made, as the dialog reports a failed save.
    if (Claim.Slot < 0) return kSavedataSaveAccessError;
    std::memset(P.saveName, 0, sizeof(P.saveName));
    std::memcpy(P.saveName, Slots[size_t(Claim.Slot)].data(), Slots[size_t(Claim.Slot)].size());
    NoteSeen(P);
    return 0;
}

// When the save in Folder was last written, in the desk's local time.
std::string SaveDate(const std::string& Folder)
{
    struct stat Info = {};
    if (::stat(Folder.c_str(), &Info) != 0) return std::string();
    const time_t When = Info.st_mtim.tv_sec;
    struct tm Local = {};
    if (!localtime_r(&When, &Local)) return std::string();
    char Text[32];
    return std::strftime(Text, sizeof(Text), "%Y-%m-%d %H:%M", &Local) ? std::string(Text) : std::string();
}

// The row of the save SaveName: its title, detail and date as it wrote them
// (a save without its texts shows its slot's name).
host::SavedataRow RowOf(const SceUtilitySavedataParam& P, const char* SaveName)
{
    host::SavedataRow Row;
    Row.Exists = true;
    Row.Title = Text(SaveName, sizeof(P.saveName));
    Row.Date = SaveDate(SaveFolder(P, SaveName));
    SceUtilitySavedataParam Listed = P;
    std::memcpy(Listed.saveName, SaveName, sizeof(Listed.saveName));
    uint8_t Bytes[kSavedataParamFileSize + 1];
    size_t Read = 0;
    uint64_t Size = 0;
    ReadRegular(SaveFile(Listed, kSavedataParamFile), Bytes, sizeof(Bytes), Read, Size);
    PspUtilitySavedataSFOParam Texts;
    if (host::ReadSavedataParam(Bytes, Read, Texts))
    {
        if (Texts.savedataTitle[0]) Row.Title = Text(Texts.savedataTitle, sizeof(Texts.savedataTitle));
        Row.Detail = Text(Texts.detail, sizeof(Texts.detail));
    }
    return Row;
}

// The dialog's list: the rows of ListEntries with what each save says.
host::SavedataView ViewOf(const SceUtilitySavedataParam& P)
{
    host::SavedataView View;
    View.Mode = P.mode;
    View.CrossConfirms = P.base.buttonSwap != 0;
    bool Free = false;
    const std::vector<FListEntry> Entries = ListEntries(P);
    for (const FListEntry& Entry : Entries)
    {
        host::SavedataRow Row;
        Row.Slot = Entry.Slot;
        Row.Exists = Entry.Exists;
        const std::string Slot = Text(P.saveNameList[Entry.Slot], sizeof(P.saveName));
        if (!Entry.Exists)
        {
            Free = true;
            Row.Title = P.newData && P.newData->title && P.newData->title[0] ? std::string(P.newData->title)
                                                                             : std::string("New data");
            Row.Detail = "A new save";
        }
        else
        {
            Row = RowOf(P, P.saveNameList[Entry.Slot]);
            Row.Slot = Entry.Slot;
        }
        View.Rows.push_back(std::move(Row));
    }
    View.Full = P.mode == PSP_UTILITY_SAVEDATA_LISTSAVE && !Free && !View.Rows.empty();
    View.Focus = int32_t(FocusRow(P, Entries));
    return View;
}

int32_t Perform(SceUtilitySavedataParam& P)
{
    if (!StickIn()) return NoStickResult(P.mode);
    bool Exists = false;
    switch (P.mode)
    {
    case PSP_UTILITY_SAVEDATA_SIZES:
        if (P.msFree)
        {
            int64_t ClusterSize = 0, FreeClusters = 0;
            if (!FreeSpace(ClusterSize, FreeClusters)) return int32_t(0x801103C5);
            P.msFree->clusterSize = Clamp32(ClusterSize);
            P.msFree->freeClusters = Clamp32(FreeClusters);
            P.msFree->freeSpaceKB = Clamp32(ClusterSize * FreeClusters / 1024);
            // The text field holds 7 characters: "9999 KB", then MB or GB.
            const int64_t KB = ClusterSize * FreeClusters / 1024;
            char Text[32];
            if (KB < 10000)
                std::snprintf(Text, sizeof(Text), "%d KB", int32_t(KB));
            else if (KB / 1024 < 10000)
                std::snprintf(Text, sizeof(Text), "%d MB", int32_t(KB / 1024));
            else
                std::snprintf(Text, sizeof(Text), "%d GB", Clamp32(KB / (1024 * 1024)));
            std::memset(P.msFree->freeSpaceStr, 0, sizeof(P.msFree->freeSpaceStr));
            std::memcpy(P.msFree->freeSpaceStr, Text, strnlen(Text, sizeof(P.msFree->freeSpaceStr) - 1));
        }
        return 0;
    case PSP_UTILITY_SAVEDATA_SAVE:
    case PSP_UTILITY_SAVEDATA_LISTSAVE:
        return Save(P);
    case PSP_UTILITY_SAVEDATA_LISTLOAD:
    {
        if (!PickEntry(P, Exists)) return kSavedataLoadNothingListed;
        // Nothing is opened before the names are known to stay on the stick.
        const std::string File = SaveFile(P, Text(P.fileName, sizeof(P.fileName)));
        size_t Read = 0;
        uint64_t Size = 0;
        if (File.empty() || (!P.dataBuf && P.dataBufSize) ||
            !ReadRegular(File, P.dataBuf, P.dataBuf ? P.dataBufSize : 0, Read, Size))
            return kSavedataLoadNoData;
        // The data size is the file's: a file longer than the buffer fills
        // the buffer and reports its whole size, so the reader sees it is
        // not what it expects.
        P.dataSize =
            Size > Read ? uint32_t(Clamp32(int64_t(std::min<uint64_t>(Size, INT32_MAX)))) : uint32_t(Read);
        NoteSeen(P);
        return 0;
    }
    case PSP_UTILITY_SAVEDATA_LISTDELETE:
    case PSP_UTILITY_SAVEDATA_DELETE:
    {
        if (P.mode == PSP_UTILITY_SAVEDATA_LISTDELETE) PickEntry(P, Exists);
        const std::string Folder = SaveFolder(P);
        struct stat Info = {};
        if (Folder.empty() || ::lstat(Folder.c_str(), &Info) != 0) return kSavedataDeleteNoData;
        RemoveSave(Folder);
        NoteSeen(P);
        return 0;
    }
    default:
        return int32_t(0x80110308);
    }
}

bool IsListMode(int32_t Mode)
{
    return Mode == PSP_UTILITY_SAVEDATA_LISTSAVE || Mode == PSP_UTILITY_SAVEDATA_LISTLOAD ||
           Mode == PSP_UTILITY_SAVEDATA_LISTDELETE;
}

void ReadPad(uint32_t& Buttons, uint8_t& Lx, uint8_t& Ly)
{
    SceCtrlData Pad = {};
    Pad.Lx = Pad.Ly = 128;
    sceCtrlPeekBufferPositive(&Pad, 1);
    Buttons = Pad.Buttons;
    Lx = Pad.Lx;
    Ly = Pad.Ly;
}

// One frame of the dialog the player steers; true once it has its answer
// (in Result).
bool SteerDialog(SceUtilitySavedataParam& P, int32_t& Result)
{
    uint32_t Buttons = 0;
    uint8_t Lx = 128, Ly = 128;
    ReadPad(Buttons, Lx, Ly);
    FSavedataState& S = GSavedata;
    if (!S.Steering)
    {
        // Without a stick there is no list to show.
        if (!StickIn())
        {
            Result = NoStickResult(P.mode);
            return true;
        }
        if (P.mode == PSP_UTILITY_SAVEDATA_SAVE)
        {
            // The question alone, over the one save it would replace, "No" lit.
            S.View = host::SavedataView();
            S.View.Mode = P.mode;
            S.View.CrossConfirms = P.base.buttonSwap != 0;
            S.View.Rows.push_back(RowOf(P, P.saveName));
            S.View.Asking = true;
            S.View.AnswerYes = false;
            S.ReplaceQuestions++;
            S.Pad = host::OpenSavedataPad(Buttons, Lx, Ly);
            S.Steering = true;
            host::ShowSavedataDialog(&S.View);
            return false;
        }
        S.View = ViewOf(P);
        // A save list with nothing to offer has nothing to show either.
        if (S.View.Rows.empty() && P.mode == PSP_UTILITY_SAVEDATA_LISTSAVE)
        {
            Result = Perform(P);
            return true;
        }
        S.Pad = host::OpenSavedataPad(Buttons, Lx, Ly);
        S.Steering = true;
        host::ShowSavedataDialog(&S.View);
        return false;
    }
    const bool WasAsking = S.View.Asking;
    const host::SavedataSteer Step = host::SteerSavedataDialog(S.View, S.Pad, Buttons, Lx, Ly);
    if (S.View.Asking && !WasAsking && P.mode == PSP_UTILITY_SAVEDATA_LISTSAVE) S.ReplaceQuestions++;
    if (P.mode == PSP_UTILITY_SAVEDATA_SAVE)
    {
        // Yes saves over the other file; no or back leaves it and cancels.
        if (Step == host::SavedataSteer::Waiting && S.View.Asking)
        {
            host::ShowSavedataDialog(&S.View);
            return false;
        }
        host::ShowSavedataDialog(nullptr);
        S.Steering = false;
        S.View = host::SavedataView();
        if (Step != host::SavedataSteer::Picked)
        {
            Result = kSavedataResultCancelled;
            return true;
        }
        S.ReplaceAgreed = true;
        Result = Perform(P);
        S.ReplaceAgreed = false;
        return true;
    }
    if (Step == host::SavedataSteer::Waiting)
    {
        host::ShowSavedataDialog(&S.View);
        return false;
    }
    host::ShowSavedataDialog(nullptr);
    S.Steering = false;
    if (Step == host::SavedataSteer::Cancelled && !S.View.Rows.empty())
        Result = kSavedataResultCancelled;
    else if (S.View.Rows.empty() && P.mode == PSP_UTILITY_SAVEDATA_LISTLOAD)
        Result = kSavedataLoadNothingListed; // the list said there is no saved data
    else
    {
        // A pick, or a delete list with nothing in it, which names its first
        // slot and finds no data there.
        S.PlayerPick = S.View.Rows.empty() ? 0 : S.View.Rows[size_t(S.View.Focus)].Slot;
        S.PlayerPickExists = !S.View.Rows.empty() && S.View.Rows[size_t(S.View.Focus)].Exists;
        Result = Perform(P);
        S.PlayerPick = -1;
    }
    S.View = host::SavedataView();
    return true;
}

} // namespace

extern "C" int32_t sceUtilitySavedataInitStart(SceUtilitySavedataParam* Params)
{
    if (!Params || Params->base.size != kSavedataParamSize) return int32_t(0x80110004);
    if (GSavedata.Status != PSP_UTILITY_DIALOG_NONE) return kSceErrorUtilityBusy;
    if (GSavedata.RefuseStart)
    {
        GSavedata.RefuseStart = false;
        return kSceErrorUtilityBusy;
    }
    GSavedata.Starts++;
    GSavedata.Params = Params;
    GSavedata.Status = PSP_UTILITY_DIALOG_INIT;
    return 0;
}

extern "C" int32_t sceUtilitySavedataGetStatus()
{
    const int32_t Status = GSavedata.Status;
    if (Status == PSP_UTILITY_DIALOG_INIT) GSavedata.Status = PSP_UTILITY_DIALOG_VISIBLE;
    return Status;
}

extern "C" int32_t sceUtilitySavedataUpdate(int32_t Steps)
{
    (void)Steps;
    if (GSavedata.Status != PSP_UTILITY_DIALOG_VISIBLE) return 0;
    host::SystemAllocationScope System;
    SceUtilitySavedataParam& P = *GSavedata.Params;
    // A plain save over another file asks the player too.
    if (GSavedata.Choice == kSavedataPlayerSteers && !GSavedata.Scripted &&
        (IsListMode(P.mode) || GSavedata.Steering || (StickIn() && SaveReplacesAnother(P))))
    {
        int32_t Result = 0;
        if (!SteerDialog(P, Result)) return 0;
        P.base.result = Result;
    }
    else if (GSavedata.Scripted)
    {
        GSavedata.Scripted = false;
        bool Exists = false;
        if (P.mode != PSP_UTILITY_SAVEDATA_SAVE && P.mode != PSP_UTILITY_SAVEDATA_DELETE &&
            P.mode != PSP_UTILITY_SAVEDATA_SIZES)
            PickEntry(P, Exists);
        P.base.result = GSavedata.ScriptedResult;
        P.abortStatus = GSavedata.ScriptedAbort;
    }
    else
        P.base.result = Perform(P);
    GSavedata.Status = PSP_UTILITY_DIALOG_QUIT;
    return 0;
}

extern "C" int32_t sceUtilitySavedataShutdownStart()
{
    if (GSavedata.Status != PSP_UTILITY_DIALOG_QUIT) return int32_t(0x80110005);
    GSavedata.Status = PSP_UTILITY_DIALOG_NONE;
    GSavedata.Params = nullptr;
    return 0;
}

extern "C" int32_t sceIoDevctl(const char* Device, uint32_t Command, void* InData, int32_t InLength,
                               void* OutData, int32_t OutLength)
{
    if (!Device) return kSceErrorInvalidArgument;
    if (std::strcmp(Device, "fatms0:") == 0 && Command == kMsDevctlInserted)
    {
        if (!OutData || OutLength < 4) return kSceErrorInvalidArgument;
        const int32_t Present = StickIn() ? 1 : 0;
        std::memcpy(OutData, &Present, 4);
        return 0;
    }
    if (std::strcmp(Device, "ms0:") == 0 && Command == kMsDevctlFreeSpace)
    {
        if (!StickIn()) return kSceErrorNoSuchFile;
        SceMsFreeSpace* Record = nullptr;
        if (!InData || InLength < int32_t(sizeof(Record))) return kSceErrorInvalidArgument;
        std::memcpy(&Record, InData, sizeof(Record));
        if (!Record) return kSceErrorInvalidArgument;
        int64_t ClusterSize = 0, FreeClusters = 0;
        if (!FreeSpace(ClusterSize, FreeClusters)) return kSceErrorNoSuchFile;
        if (ClusterSize < 512) ClusterSize = 512;
        Record->maxClusters = uint32_t(Clamp32(FreeClusters + 4096));
        Record->freeClusters = uint32_t(Clamp32(FreeClusters));
        Record->sectorSize = 512;
        Record->sectorsPerCluster = uint32_t(Clamp32(ClusterSize / 512));
        Record->maxSectors = Record->maxClusters * Record->sectorsPerCluster;
        return 0;
    }
    return kSceErrorInvalidArgument;
}

namespace host
{
void WriteSavedataParam(const PspUtilitySavedataSFOParam& Texts, uint8_t (&Bytes)[kSavedataParamFileSize])
{
    std::memset(Bytes, 0, sizeof(Bytes));
    const auto Put = [&](size_t Offset, const char* Field, size_t Width)
    { std::memcpy(Bytes + Offset, Field, strnlen(Field, Width)); };
    Put(0, Texts.title, sizeof(Texts.title));
    Put(128, Texts.savedataTitle, sizeof(Texts.savedataTitle));
    Put(256, Texts.detail, sizeof(Texts.detail));
    Bytes[kSavedataParamFileSize - 1] = Texts.parentalLevel;
}

bool ReadSavedataParam(const uint8_t* Bytes, size_t Size, PspUtilitySavedataSFOParam& Texts)
{
    if (!Bytes || Size != kSavedataParamFileSize) return false;
    Texts = PspUtilitySavedataSFOParam{};
    // Each field keeps its last byte zero, so a text that fills its field
    // is cut one letter short rather than left unterminated.
    const auto Take = [&](size_t Offset, char* Field, size_t Width) {
        std::memcpy(Field, Bytes + Offset, strnlen(reinterpret_cast<const char*>(Bytes + Offset), Width - 1));
    };
    Take(0, Texts.title, sizeof(Texts.title));
    Take(128, Texts.savedataTitle, sizeof(Texts.savedataTitle));
    Take(256, Texts.detail, sizeof(Texts.detail));
    Texts.parentalLevel = Bytes[kSavedataParamFileSize - 1];
    return true;
}

void SetMemoryStick(bool Present, int32_t ClusterSize, int32_t FreeClusters)
{
    GSavedata.StickPresent = Present;
    GSavedata.ClusterSize = ClusterSize;
    GSavedata.FreeClusters = FreeClusters;
}

void ChooseSavedataEntry(int32_t Index)
{
    GSavedata.Choice = Index;
}

void AnswerSavedataReplace(bool Replace)
{
    GSavedata.ReplaceAnswer = Replace;
}

int32_t SavedataReplaceQuestions()
{
    return GSavedata.ReplaceQuestions;
}

void ScriptSavedataOutcome(int32_t Result, int32_t AbortStatus)
{
    GSavedata.Scripted = true;
    GSavedata.ScriptedResult = Result;
    GSavedata.ScriptedAbort = AbortStatus;
}

void RefuseSavedataStart()
{
    GSavedata.RefuseStart = true;
}

void ResetSavedata()
{
    SystemAllocationScope System;
    ShowSavedataDialog(nullptr);
    GSavedata = FSavedataState();
    // A test starts with nothing known, whatever the environment carries.
    GSeen.Files.clear();
    GSeen.Taken = true;
    AddExecPreparation(&CarrySeenAcrossExec);
}

int32_t SavedataStarts()
{
    return GSavedata.Starts;
}

SavedataIdentity IdentityOfSavedata(const void* Data, size_t Size)
{
    // FNV-1a over the bytes.
    uint64_t Hash = 0xCBF29CE484222325ull;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Data);
    for (size_t i = 0; i < Size; i++)
        Hash = (Hash ^ Bytes[i]) * 0x100000001B3ull;
    return SavedataIdentity{true, Hash};
}

bool SavedataSaveMayReplace(const SavedataIdentity* Known, const SavedataIdentity& Now)
{
    return !Now.Present || !Known || *Known == Now;
}

std::string EncodeSavedataSeen(const std::map<std::string, SavedataIdentity>& Seen)
{
    std::string Out;
    for (const auto& [Key, Identity] : Seen)
    {
        if (Key.find_first_of(";=") != std::string::npos) continue;
        if (!Out.empty()) Out += ';';
        char Value[20];
        if (Identity.Present)
            std::snprintf(Value, sizeof(Value), "%016llx", static_cast<unsigned long long>(Identity.Hash));
        else
            std::snprintf(Value, sizeof(Value), "-");
        Out += Key + "=" + Value;
    }
    return Out;
}

std::map<std::string, SavedataIdentity> DecodeSavedataSeen(const std::string& Text)
{
    std::map<std::string, SavedataIdentity> Seen;
    size_t At = 0;
    while (At <= Text.size() && Seen.size() < 64)
    {
        size_t End = Text.find(';', At);
        if (End == std::string::npos) End = Text.size();
        const std::string Entry = Text.substr(At, End - At);
        At = End + 1;
        const size_t Equals = Entry.find('=');
        if (Equals == std::string::npos) continue;
        const std::string Key = Entry.substr(0, Equals);
        const std::string Value = Entry.substr(Equals + 1);
        const size_t Slash = Key.find('/');
        if (Slash == std::string::npos || !PlainName(Key.substr(0, Slash)) ||
            !PlainName(Key.substr(Slash + 1)))
            continue;
        if (Value == "-")
        {
            Seen[Key] = SavedataIdentity{};
            continue;
        }
        if (Value.size() != 16 || Value.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        Seen[Key] = SavedataIdentity{true, std::stoull(Value, nullptr, 16)};
    }
    return Seen;
}
} // namespace host

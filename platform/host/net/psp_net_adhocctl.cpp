// The ad hoc network's stations, registry, control service, modules, WLAN
// switch, matching and game-sharing dialog (psp_net_adhoc.h).
#include "platform/host/files/psp_io.h"
#include "platform/host/net/psp_net_adhoc_station.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/host/files/private_folder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
namespace
{
// A record's file name is this prefix plus the twelve hex digits of the station's address, 20
// characters in all. Publish, Lookup and Others must agree on that form.
constexpr const char* kStationPrefix = "station-";
// A registry file larger than this is not a station's.
constexpr size_t kMaxRecordBytes = 64 * 1024;
// How long a control call waits for its event's handlers (real time; the
// handlers only set flags, so this is reached only when one hangs).
constexpr auto kEventWait = std::chrono::seconds(5);
// How long a scan on a local network listens.
constexpr uint64_t kLanScanUs = 500'000;

// Guards GRegistry: SetAdhocRegistry may replace the folder while another thread is copying it
// out.
std::mutex GRegistryLock;
// A fixed buffer: the folder outlives any heap a test installs and resets.
char GRegistry[4096] = {};

// Guards the choice of the station only. CurrentStation lets go of it before its caller uses the
// station, so it does not protect the station's fields.
std::mutex GStationLock;
// Not owned. While this is null, the console calls act on GOwnStation.
AdhocStation* GSelected = nullptr;
std::unique_ptr<AdhocStation> GOwnStation;

// Two lower-case digits per byte with leading zeros kept, so 0x0A gives "0a". The same address
// therefore gives the same file name each time, and Unhex can read the text back.
std::string Hex(const uint8_t* Bytes, size_t Size)
{
    std::string Out;
    char Pair[3];
    for (size_t I = 0; I < Size; ++I)
    {
        std::snprintf(Pair, sizeof(Pair), "%02x", Bytes[I]);
        Out += Pair;
    }
    return Out;
}

// The terminating zero of a string also gives -1, which is how sceNetEtherStrton stops at the end
// of a short text.
int HexDigit(char C)
{
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Exactly Size bytes of hexadecimal text into Out.
bool Unhex(const std::string& Text, uint8_t* Out, size_t Size)
{
    // The exact length makes both indexes below valid for each byte. A bad digit further on still
    // returns false, but by then the bytes before it have been written to Out.
    if (Text.size() != Size * 2) return false;
    for (size_t I = 0; I < Size; ++I)
    {
        const int High = HexDigit(Text[I * 2]), Low = HexDigit(Text[I * 2 + 1]);
        if (High < 0 || Low < 0) return false;
        Out[I] = uint8_t(High * 16 + Low);
    }
    return true;
}

// Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it exists
// but belongs to another user, so it counts as alive.
bool ProcessAlive(int64_t Process)
{
    // kill reads zero and negative numbers as process groups, not single processes, and a larger
    // value would not survive the cast to pid_t.
    if (Process <= 0 || Process > INT32_MAX) return false;
    return kill(pid_t(Process), 0) == 0 || errno == EPERM;
}

// The data is compared as raw bytes over its full size, not as a string, so bytes after a zero
// count too.
bool SameProduct(const SceNetAdhocctlAdhocId& A, const SceNetAdhocctlAdhocId& B)
{
    return A.type == B.type && std::memcmp(A.data, B.data, sizeof(A.data)) == 0;
}

// A group name as the console reads it: up to 8 characters, up to a zero.
std::string GroupName(const char* Name)
{
    size_t Length = 0;
    // The length is tested before the byte is read, because a name that fills all 8 characters has
    // no terminating zero.
    while (Length < size_t(kAdhocGroupNameLength) && Name[Length])
        ++Length;
    return std::string(Name, Length);
}

// The live host of a group of this product, other than Self.
bool FindHost(AdhocStation& Self, const std::string& Name, AdhocStationRecord* Out)
{
    // Others returns a list of its own, so the matching record can be moved out of it. The first
    // match wins, and Out may be null when only the answer matters.
    for (AdhocStationRecord& Record : Self.Others())
        if (Record.Hosts && Record.Group == Name && SameProduct(Record.Product, Self.Product))
        {
            if (Out) *Out = std::move(Record);
            return true;
        }
    return false;
}

// Marks a library started; refused when it already is.
int32_t StartOnce(bool& Ready)
{
    if (Ready) return kSceNetErrorAdhocAlreadyInitialized;
    Ready = true;
    return 0;
}

// The common start of the control calls that change the group.
int32_t ControlCallStart(AdhocStation& Station)
{
    // The call is counted even when it is refused below. A scripted failure is used up only once
    // the service is ready, so calls made before the start do not consume it.
    ++Station.ControlCalls;
    if (!Station.ControlReady) return kSceNetErrorAdhocctlNotInitialized;
    int32_t Code;
    if (Station.TakeControlFailure(&Code)) return Code;
    return 0;
}

// Enters a group: hosting or as a member; the connect event follows, or the
// error event when the WLAN switch is off.
void EnterGroup(AdhocStation& Station, const std::string& Name, bool Hosts)
{
    // The group, the state and the published record stay as they were. The caller still returns 0,
    // so the program learns of the failure only through the event.
    if (!Station.WlanOn)
    {
        Station.Post(PSP_ADHOCCTL_EVENT_ERROR, kSceNetErrorAdhocctlWlanSwitchOff);
        return;
    }
    // State and record are set before the event is posted: a handler that asks for the state sees
    // it connected, and the other stations can already find this one.
    Station.Group = Name;
    Station.Hosts = Hosts;
    Station.ControlState = PSP_ADHOCCTL_STATE_CONNECTED;
    Station.Publish();
    Station.Post(PSP_ADHOCCTL_EVENT_CONNECT, 0);
}

// Create and connect by name. A group that already has a host is joined
// when connecting; creating it again fails as a group that cannot be
// started, so a station never becomes a member of another console's game
// while it believes it hosts its own.
int32_t EnterNamedGroup(AdhocStation& Station, const char* Name, bool JoinsHost)
{
    if (const int32_t Code = ControlCallStart(Station)) return Code;
    if (!Name || !Name[0]) return kSceNetErrorAdhocctlInvalidArgument;
    if (Station.ControlState == PSP_ADHOCCTL_STATE_CONNECTED) return kSceNetErrorAdhocctlAlreadyConnected;
    const std::string Group = GroupName(Name);
    // With no host found, both create and connect make this station the host. With one found,
    // connect joins it as a member and create raises the error event.
    const bool Hosted = FindHost(Station, Group, nullptr);
    // With the WLAN switch off, the other branch is taken even for a hosted name, so that
    // EnterGroup reports the switch and not a timeout.
    if (Hosted && !JoinsHost && Station.WlanOn)
        Station.Post(PSP_ADHOCCTL_EVENT_ERROR, kSceNetErrorAdhocctlTimeout);
    else
        EnterGroup(Station, Group, !Hosted);
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Registry records.

bool ParseAdhocDatagram(const uint8_t* Bytes, size_t Size, AdhocDatagramHeader* Header)
{
    // The header takes 8 bytes: six of address, then the port with its low byte first. Bytes 0x39
    // 0x30 give 0x3039, port 12345. A datagram of exactly 8 bytes is accepted and carries no data
    // after the header.
    if (!Bytes || Size < 8) return false;
    std::memcpy(Header->Address, Bytes, 6);
    Header->Port = uint16_t(Bytes[6] | (Bytes[7] << 8));
    return true;
}

// Writes one fact per line with its key first, the form ParseAdhocStationRecord reads. A key added
// here must be added there too, since an unknown key makes the parse answer false.
std::string FormatAdhocStationRecord(const AdhocStationRecord& Record)
{
    std::ostringstream Out;
    Out << "pid " << Record.Process << "\n";
    Out << "address " << Hex(Record.Address, 6) << "\n";
    Out << "product " << Record.Product.type << " "
        << Hex(reinterpret_cast<const uint8_t*>(Record.Product.data), sizeof(Record.Product.data)) << "\n";
    // The name goes out in hex so that a space or line break in it cannot split the line. Without
    // a group the line is left out, because the parser refuses an empty name.
    if (!Record.Group.empty())
        Out << "group " << Hex(reinterpret_cast<const uint8_t*>(Record.Group.data()), Record.Group.size())
            << " " << (Record.Hosts ? "host" : "member") << "\n";
    for (const auto& [Port, HostPort] : Record.Datagram)
        Out << "udp " << Port << " " << HostPort << "\n";
    for (const auto& [Port, HostPort] : Record.Listen)
        Out << "tcp " << Port << " " << HostPort << "\n";
    return Out.str();
}

// Answers false when a line was bad, but reads on, so Out keeps what the good lines gave. Ports
// are appended to the lists already in Out, so a caller that wants only this text's ports must
// pass a fresh record.
bool ParseAdhocStationRecord(const std::string& Text, AdhocStationRecord* Out)
{
    std::istringstream In(Text);
    std::string Line;
    bool Good = true;
    while (std::getline(In, Line))
    {
        std::istringstream Words(Line);
        std::string Key;
        if (!(Words >> Key)) continue;
        if (Key == "pid")
            Good &= bool(Words >> Out->Process);
        else if (Key == "address")
        {
            std::string Value;
            Good &= (Words >> Value) && Unhex(Value, Out->Address, 6);
        }
        else if (Key == "product")
        {
            std::string Data;
            Good &= (Words >> Out->Product.type >> Data) &&
                    Unhex(Data, reinterpret_cast<uint8_t*>(Out->Product.data), sizeof(Out->Product.data));
        }
        else if (Key == "group")
        {
            std::string Name, Role;
            uint8_t Bytes[kAdhocGroupNameLength];
            // A line with a missing word gives length 0 and is refused. The upper bound is tested
            // before Unhex writes into Bytes. An odd count fails in Unhex: three digits give
            // length 1, which needs exactly two.
            const size_t Length = (Words >> Name >> Role) ? Name.size() / 2 : 0;
            if (Length >= 1 && Length <= size_t(kAdhocGroupNameLength) && Unhex(Name, Bytes, Length) &&
                (Role == "host" || Role == "member"))
            {
                Out->Group.assign(reinterpret_cast<const char*>(Bytes), Length);
                Out->Hosts = Role == "host";
            }
            else
                Good = false;
        }
        else if (Key == "udp" || Key == "tcp")
        {
            // Read as long so that a number out of range is seen and not wrapped: 70000 is refused
            // instead of becoming 4464. The console's port may be 0, the host's may not.
            long Port = -1, HostPort = -1;
            if ((Words >> Port >> HostPort) && Port >= 0 && Port <= 0xFFFF && HostPort > 0 &&
                HostPort <= 0xFFFF)
                (Key == "udp" ? Out->Datagram : Out->Listen).emplace_back(uint16_t(Port), uint16_t(HostPort));
            else
                Good = false;
        }
        else
            Good = false;
    }
    return Good;
}

// An empty Folder takes the setting back, and AdhocRegistry then looks to the environment again.
void SetAdhocRegistry(const std::string& Folder)
{
    std::lock_guard<std::mutex> Lock(GRegistryLock);
    std::snprintf(GRegistry, sizeof(GRegistry), "%s", Folder.c_str());
}

// The folder set by SetAdhocRegistry comes first, then HALVORN_ADHOC_DIR, then a folder under the
// private temporary one. A variable that is set but empty counts as unset. The result is empty
// when none of them gives a folder.
std::string AdhocRegistry()
{
    std::lock_guard<std::mutex> Lock(GRegistryLock);
    if (GRegistry[0]) return GRegistry;
    if (const char* Folder = std::getenv("HALVORN_ADHOC_DIR"); Folder && *Folder) return Folder;
    const std::string Private = PrivateTempFolder();
    return Private.empty() ? std::string() : Private + "/halvorn-adhoc";
}

namespace
{
// The registry folder, made when missing, or empty when it is not private.
std::string UsableAdhocRegistry()
{
    // Checked anew at each use, not once at the start, so a folder that changes while the program
    // runs is noticed by the next publish, lookup or scan.
    const std::string Folder = AdhocRegistry();
    if (MakePrivateFolder(Folder)) return Folder;
    // Said once a run: the scan then finds no one and nothing is published.
    static std::atomic<bool> Said{false};
    // exchange hands back the old value, so just one caller sees false and prints, even when
    // several threads arrive together.
    if (!Said.exchange(true))
        std::fprintf(stderr,
                     "adhoc: the registry folder \"%s\" is a link, another user's or writable by others; "
                     "no station is published or found\n",
                     Folder.c_str());
    return {};
}
} // namespace

// Watches either an eventfd that the local network's directory signals or an inotify descriptor on
// the registry folder. Both can be polled and both are drained by Clear, so a wait need not know
// which one it has.
AdhocDirectoryWatch::AdhocDirectoryWatch() : Lan(AdhocNetworkConfig().Lan)
{
    if (Lan)
    {
        // Nonblocking, because Clear reads until nothing is left and would otherwise hang on its
        // last read.
        Fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (Fd >= 0) WatchAdhocLanDirectory(Fd);
        return;
    }
    // The registry folder: a station publishes by renaming its record into
    // it and leaves by removing the record.
    const std::string Folder = UsableAdhocRegistry();
    if (Folder.empty()) return;
    Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Creation, renaming in, closing after a write, deletion and renaming out are all watched, so
    // both arrivals and departures wake the wait. If the watch is refused, the descriptor is given
    // up, as it would never turn readable.
    if (Fd >= 0 &&
        inotify_add_watch(Fd, Folder.c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM) < 0)
    {
        close(Fd);
        Fd = -1;
    }
}

AdhocDirectoryWatch::~AdhocDirectoryWatch()
{
    // The descriptor is withdrawn from the directory before it is closed. In the other order the
    // directory could signal a number that the system has already given to another file.
    if (Fd < 0) return;
    if (Lan) UnwatchAdhocLanDirectory(Fd);
    close(Fd);
}

void AdhocDirectoryWatch::Clear()
{
    if (Fd < 0) return;
    // The events themselves are thrown away, since the caller reads the whole directory again. The
    // buffer has room for an inotify event with the longest file name, and an eventfd just fills 8
    // bytes of it and is back at zero.
    alignas(inotify_event) char Events[4096];
    while (read(Fd, Events, sizeof(Events)) > 0)
    {
    }
}

// ---------------------------------------------------------------------------
// Stations.

AdhocStation::AdhocStation(const uint8_t InAddress[6])
{
    std::memcpy(Address, InAddress, 6);
    // Made before the thread starts, because EventLoop reads EventSignal and must not see it
    // change.
    EventSignal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    EventThread = std::thread([this] { EventLoop(); });
}

AdhocStation::~AdhocStation()
{
    // The scan thread uses this station and posts an event at its end, so it is joined while the
    // event thread still runs to deliver that event.
    if (ScanThread.joinable()) ScanThread.join();
    CloseSockets();
    LeaveQuietly();
    // Removes the record by name as well, whatever LeaveQuietly's Publish did with it. A record
    // that is already gone is no error.
    if (const std::string Path = FilePath(); !Path.empty()) std::remove(Path.c_str());
    {
        std::lock_guard<std::mutex> Lock(EventLock);
        // Set under the lock, so the event thread cannot test the flag, miss the change and then
        // go to sleep for good.
        Stopping = true;
    }
    EventWake.notify_all();
    EventThread.join();
    // Closed only after the join, because EventLoop writes to it after each event.
    if (EventSignal >= 0) close(EventSignal);
}

// Address 02 48 00 01 e2 40 gives the file station-02480001e240. Empty when the registry folder
// cannot be used, which callers must test before they touch the file.
std::string AdhocStation::FilePath() const
{
    const std::string Folder = UsableAdhocRegistry();
    return Folder.empty() ? std::string() : Folder + "/" + kStationPrefix + Hex(Address, 6);
}

// Delivers the queued events one at a time and in order. The lock is held except while handlers
// run, and Delivered goes up only after they have returned, which is what Post waits for.
void AdhocStation::EventLoop()
{
    // The service's own thread: its allocations (and the handlers') never
    // touch the engine heap, which takes no lock.
    SystemAllocationScope HostScope;
    std::unique_lock<std::mutex> Lock(EventLock);
    for (;;)
    {
        EventWake.wait(Lock, [this] { return Stopping || !Events.empty(); });
        // An empty queue here means that Stopping is set. Events still queued at that moment are
        // delivered first, so a stop loses none.
        if (Events.empty()) return;
        const auto [Event, Code] = Events.front();
        Events.pop_front();
        // The handlers are copied under the lock and called without it, so a handler may add or
        // remove handlers or post an event without a deadlock. A slot changed during a delivery
        // counts from the next event on.
        Handler Copy[kAdhocctlHandlerSlots];
        std::copy(std::begin(Handlers), std::end(Handlers), Copy);
        Lock.unlock();
        for (const Handler& H : Copy)
            if (H.Function) H.Function(Event, Code, H.Argument);
        Lock.lock();
        ++Delivered;
        EventDone.notify_all();
        if (EventSignal >= 0)
        {
            // Adds one to the counter to make the descriptor readable. The result can be ignored:
            // the write is refused for a full counter, and a full counter is readable already.
            const uint64_t One = 1;
            [[maybe_unused]] const ssize_t Written = write(EventSignal, &One, sizeof(One));
        }
    }
}

// Callers change the station's state before they call this, since the handlers run before it
// returns. Called from a handler it only queues the event, which is delivered once the current one
// is done.
void AdhocStation::Post(int32_t Event, int32_t Code)
{
    std::unique_lock<std::mutex> Lock(EventLock);
    Events.emplace_back(Event, Code);
    // Events leave the queue in order, so a running number is enough to know one's own. With 4
    // posted and 3 delivered the new event gets ticket 5, and the wait ends when Delivered reaches
    // 5, after the older event and this one.
    const uint64_t Ticket = ++Posted;
    EventWake.notify_all();
    // A handler that calls back into the service must not wait for itself.
    if (std::this_thread::get_id() == EventThread.get_id()) return;
    // When the time runs out the call returns as usual. The event is not withdrawn and its
    // handlers may still run later.
    EventDone.wait_for(Lock, kEventWait, [&] { return Delivered >= Ticket; });
}

// Builds the record from the station's current fields, so it has to be called after each change to
// the group or to the sockets others must find.
void AdhocStation::Publish()
{
    const bool Lan = AdhocNetworkConfig().Lan;
    // Left empty on a local network, where beacons carry the record and the registry folder is not
    // touched.
    const std::string Path = Lan ? std::string() : FilePath();
    // A socket map that is not empty keeps the record alive, even when it holds only connections
    // that are not listening.
    if (Group.empty() && Pdp.empty() && Ptp.empty())
    {
        if (Lan)
            WithdrawAdhocStation(Address);
        else if (!Path.empty())
            std::remove(Path.c_str());
        return;
    }
    AdhocStationRecord Record;
    // Lookup uses the process id to pass over a record whose program ended without removing it.
    Record.Process = getpid();
    std::memcpy(Record.Address, Address, 6);
    Record.Group = Group;
    Record.Hosts = Hosts;
    Record.Product = Product;
    for (const auto& [Id, Socket] : Pdp)
        Record.Datagram.emplace_back(Socket.Port, AdhocHostPort(Socket.Fd));
    // Only listeners are told to the others, since only they can be connected to.
    for (const auto& [Id, Socket] : Ptp)
        if (Socket.State == AdhocPtpEntry::Listening)
            Record.Listen.emplace_back(Socket.Port, AdhocHostPort(Socket.Fd));
    if (Lan)
    {
        AnnounceAdhocStation(Record);
        return;
    }

    if (Path.empty()) return;
    // Written aside under a new name of its own and renamed into place, so a
    // reader sees a whole record and a planted name is never written through.
    const std::string Folder = Path.substr(0, Path.rfind('/'));
    std::string Aside;
    // Made in the registry folder itself, because rename replaces a file in one step only within
    // one file system. The leading dot keeps Others from taking the unfinished file for a station.
    const int Fd =
        CreatePrivateFile(Folder, std::string(".") + kStationPrefix + Hex(Address, 6) + ".", &Aside);
    if (Fd < 0) return;
    const std::string Text = FormatAdhocStationRecord(Record);
    bool Written = true;
    // write may take only part of the text, so it goes on from what was done. An interrupted write
    // is tried again and any other error ends the loop.
    for (size_t Done = 0; Done < Text.size() && Written;)
    {
        const ssize_t Count = write(Fd, Text.data() + Done, Text.size() - Done);
        if (Count > 0)
            Done += size_t(Count);
        else if (Count < 0 && errno != EINTR)
            Written = false;
    }
    // Some file systems report a failed write only at close, so its answer decides too whether the
    // record is put in place.
    if (close(Fd) != 0) Written = false;
    // On any failure the file written aside is removed and the record published earlier stays as
    // it was. After a successful rename the aside name no longer exists.
    if (!Written || std::rename(Aside.c_str(), Path.c_str()) != 0) std::remove(Aside.c_str());
}

// Reads a record through a cache keyed by the file's path and checks it against the file's inode,
// size and time, so repeated lookups cost one lstat while nothing changes. Out is written only
// when the answer is true.
bool AdhocStation::Lookup(const uint8_t Other[6], AdhocStationRecord* Out, uint64_t ArrivedUs)
{
    if (AdhocNetworkConfig().Lan) return LookupAdhocLanStation(Other, Out, ArrivedUs);
    const std::string Folder = UsableAdhocRegistry();
    if (Folder.empty()) return false;
    const std::string Path = Folder + "/" + kStationPrefix + Hex(Other, 6);
    // Only a regular file of this user, never through a link or into a pipe.
    const auto IsRecord = [](const struct stat& Info)
    { return S_ISREG(Info.st_mode) && Info.st_uid == getuid() && size_t(Info.st_size) <= kMaxRecordBytes; };
    struct stat Info;
    // lstat looks at the name itself, so a link fails the test for a regular file. The cached
    // record goes too, since a missing file means that the station has left.
    if (lstat(Path.c_str(), &Info) != 0 || !IsRecord(Info))
    {
        Cache.erase(Path);
        return false;
    }
    const int64_t Modified = int64_t(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
    CacheEntry& Entry = Cache[Path];
    // Publish puts a new file in place each time, so a new record shows as another inode, size or
    // time.
    if (Entry.Inode != uint64_t(Info.st_ino) || Entry.Size != uint64_t(Info.st_size) ||
        Entry.ModifiedNs != Modified)
    {
        // Emptied before the read: if the read fails, the old record must not pass for the current
        // one at the next lookup.
        Entry = CacheEntry{};
        // The name may have come to mean something else since lstat. O_NOFOLLOW refuses a link,
        // and O_NONBLOCK keeps the open from hanging on a pipe with no writer.
        const int Fd = open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0) return false;
        std::string Text;
        // Tests the opened file itself and overwrites Info, so the identity kept in the cache
        // below belongs to the file that was read, not to the one lstat saw.
        if (fstat(Fd, &Info) == 0 && IsRecord(Info))
        {
            char Block[4096];
            ssize_t Count;
            // Reading stops soon after the limit is passed, so a file that grows meanwhile cannot
            // fill the memory. The test after the loop then refuses it.
            while (Text.size() <= kMaxRecordBytes &&
                   ((Count = read(Fd, Block, sizeof(Block))) > 0 || (Count < 0 && errno == EINTR)))
                if (Count > 0) Text.append(Block, size_t(Count));
        }
        close(Fd);
        if (!IsRecord(Info) || Text.size() > kMaxRecordBytes) return false;
        Entry = CacheEntry{uint64_t(Info.st_ino),
                           uint64_t(Info.st_size),
                           int64_t(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec,
                           {}};
        ParseAdhocStationRecord(Text, &Entry.Record);
    }
    // Tested on each call, cached or not, because a process can end without its file changing. The
    // address inside must also match the one asked for, so a copied or renamed file does not stand
    // for another station.
    if (!ProcessAlive(Entry.Record.Process) || std::memcmp(Entry.Record.Address, Other, 6) != 0) return false;
    *Out = Entry.Record;
    return true;
}

std::vector<AdhocStationRecord> AdhocStation::Others()
{
    std::vector<AdhocStationRecord> Found;
    if (AdhocNetworkConfig().Lan)
    {
        for (AdhocStationRecord& Record : AdhocLanStations())
            if (std::memcmp(Record.Address, Address, 6) != 0) Found.push_back(std::move(Record));
        return Found;
    }
    const std::string Registry = UsableAdhocRegistry();
    DIR* Folder = Registry.empty() ? nullptr : opendir(Registry.c_str());
    if (!Folder) return Found;
    // All names are collected and the folder is closed before the first Lookup, which opens files
    // of its own.
    std::vector<std::string> Names;
    while (dirent* Entry = readdir(Folder))
        Names.emplace_back(Entry->d_name);
    closedir(Folder);
    // Registry order, not the folder's, so every scan lists alike.
    std::sort(Names.begin(), Names.end());
    const size_t Prefix = std::strlen(kStationPrefix);
    for (const std::string& Name : Names)
    {
        uint8_t Other[6];
        // A station's name is 8 + 12 = 20 characters, the prefix and then nothing but hex digits.
        // This drops the "." and ".." entries, the files written aside and this station's own
        // record.
        if (Name.size() != Prefix + 12 || Name.compare(0, Prefix, kStationPrefix) != 0 ||
            !Unhex(Name.substr(Prefix), Other, 6) || std::memcmp(Other, Address, 6) == 0)
            continue;
        AdhocStationRecord Record;
        if (Lookup(Other, &Record)) Found.push_back(std::move(Record));
    }
    return Found;
}

// Counts down per call: after FailAdhocctlCalls(Code, 2) the next two calls that ask here get
// Code, and the third goes through. Code is left untouched when the answer is false.
bool AdhocStation::TakeControlFailure(int32_t* Code)
{
    if (ControlFailures <= 0) return false;
    --ControlFailures;
    *Code = ControlFailureCode;
    return true;
}

bool AdhocStation::TakeSocketFailure(int32_t* Code)
{
    if (SocketFailures <= 0) return false;
    --SocketFailures;
    *Code = SocketFailureCode;
    return true;
}

// Publishes after the fields are cleared. The record disappears if no socket is open, and
// otherwise stays without its group line, so the open ports can still be found.
void AdhocStation::LeaveQuietly()
{
    Group.clear();
    Hosts = false;
    ControlState = PSP_ADHOCCTL_STATE_DISCONNECTED;
    Publish();
}

// The first use without a selected station makes the process's own, under the lock, so two threads
// cannot make two. The reference outlives the lock, so a selected station must not be destroyed
// while a call is using it.
AdhocStation& CurrentStation()
{
    SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GStationLock);
    if (GSelected) return *GSelected;
    if (!GOwnStation)
    {
        // A locally administered address made from the process id (which a
        // relaunch keeps); on a local network the interface address's low
        // byte tells the machines apart.
        const uint32_t Process = uint32_t(getpid());
        const AdhocNetwork& Network = AdhocNetworkConfig();
        const uint8_t Own[6] = {0x02,
                                0x48,
                                Network.Lan ? uint8_t(Network.LocalIp) : uint8_t(Process >> 24),
                                uint8_t(Process >> 16),
                                uint8_t(Process >> 8),
                                uint8_t(Process)};
        GOwnStation = std::make_unique<AdhocStation>(Own);
        GOwnStation->WlanOn = !Network.InterfaceMissing;
    }
    return *GOwnStation;
}

// The caller owns the station and ends it with DestroyAdhocStation. It is not selected by being
// made.
AdhocStation* CreateAdhocStation(const uint8_t Address[6])
{
    SystemAllocationScope HostScope;
    return new AdhocStation(Address);
}

void DestroyAdhocStation(AdhocStation* Station)
{
    {
        // The lock covers only the deselection. The destructor joins the event thread, whose
        // handlers may call CurrentStation and need this same lock, so deleting under it could
        // hang.
        std::lock_guard<std::mutex> Lock(GStationLock);
        if (GSelected == Station) GSelected = nullptr;
    }
    delete Station;
}

// Returns the earlier choice so that a caller can put it back. Null selects the process's own
// station again.
AdhocStation* SelectAdhocStation(AdhocStation* Station)
{
    std::lock_guard<std::mutex> Lock(GStationLock);
    AdhocStation* Previous = GSelected;
    GSelected = Station;
    return Previous;
}

// Only sets the flag: no event is raised and a group already entered is not left. The control
// calls look at it when they next enter a group or scan.
void SetWlanSwitch(bool On)
{
    CurrentStation().WlanOn = On;
}

// Runs the handlers but leaves the station's state and group alone, so the state a handler reads
// may not fit the event.
void RaiseAdhocctlEvent(int32_t Event, int32_t Code)
{
    CurrentStation().Post(Event, Code);
}

// Replaces what was scripted before. A Count of 0 ends the failures.
void FailAdhocctlCalls(int32_t Code, int32_t Count)
{
    AdhocStation& Station = CurrentStation();
    Station.ControlFailureCode = Code;
    Station.ControlFailures = Count;
}

void FailAdhocSocketCalls(int32_t Code, int32_t Count)
{
    AdhocStation& Station = CurrentStation();
    Station.SocketFailureCode = Code;
    Station.SocketFailures = Count;
}

// Counts init, term and the calls that go through ControlCallStart, whether they succeed or not.
// The handler calls, the state query and the reading of scan results are not counted.
int32_t AdhocctlCalls()
{
    return CurrentStation().ControlCalls;
}

// Ends a visible dialog as the user would, and does nothing in the other states. The result goes
// into the program's own parameters, which must still be valid at this point.
void FinishGameSharing(int32_t Result)
{
    AdhocStation& Station = CurrentStation();
    if (Station.SharingStatus != PSP_UTILITY_DIALOG_VISIBLE || !Station.SharingParams) return;
    Station.SharingParams->base.result = Result;
    Station.SharingStatus = PSP_UTILITY_DIALOG_QUIT;
}
} // namespace host

using namespace host;

// ---------------------------------------------------------------------------
// Modules, libraries, addresses.

int32_t sceUtilityLoadNetModule(int32_t Module)
{
    host::SystemAllocationScope HostScope;
    // The module number is used as an index into Modules below, so only these two get past.
    // Loading a module twice succeeds.
    if (Module != PSP_NET_MODULE_COMMON && Module != PSP_NET_MODULE_ADHOC) return kSceErrorUtilityBadParams;
    CurrentStation().Modules[Module] = true;
    return 0;
}

int32_t sceUtilityUnloadNetModule(int32_t Module)
{
    host::SystemAllocationScope HostScope;
    if (Module != PSP_NET_MODULE_COMMON && Module != PSP_NET_MODULE_ADHOC) return kSceErrorUtilityBadParams;
    bool& Loaded = CurrentStation().Modules[Module];
    if (!Loaded) return kSceErrorUtilityModuleNotLoaded;
    Loaded = false;
    return 0;
}

int32_t sceNetInit(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    return StartOnce(Station.NetReady);
}

// Succeeds even when the library was never started, and afterwards sceNetInit can be called again.
int32_t sceNetTerm()
{
    host::SystemAllocationScope HostScope;
    CurrentStation().NetReady = false;
    return 0;
}

int32_t sceNetAdhocInit()
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    return StartOnce(Station.AdhocReady);
}

int32_t sceNetAdhocTerm()
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    Station.CloseSockets();
    Station.AdhocReady = false;
    return 0;
}

int32_t sceNetGetLocalEtherAddr(uint8_t* Address)
{
    host::SystemAllocationScope HostScope;
    if (!Address) return kSceNetErrorAdhocInvalidArgument;
    std::memcpy(Address, CurrentStation().Address, 6);
    return 0;
}

void sceNetEtherStrton(const char* Text, uint8_t* Address)
{
    host::SystemAllocationScope HostScope;
    std::memset(Address, 0, 6);
    if (!Text) return;
    uint8_t Parsed[6];
    for (int I = 0; I < 6; ++I)
    {
        const int High = HexDigit(Text[I * 3]);
        // The second character is read only when the first was a digit. Otherwise a text that ends
        // early would be read past its terminating zero.
        const int Low = High < 0 ? -1 : HexDigit(Text[I * 3 + 1]);
        if (Low < 0 || (I < 5 && Text[I * 3 + 2] != ':')) return;
        Parsed[I] = uint8_t(High * 16 + Low);
    }
    // Copied only once all six bytes are good, so a half-read address never reaches the caller.
    std::memcpy(Address, Parsed, 6);
}

int32_t sceWlanGetSwitchState()
{
    host::SystemAllocationScope HostScope;
    return CurrentStation().WlanOn ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The control service.

int32_t sceNetAdhocctlInit(int32_t, int32_t, const SceNetAdhocctlAdhocId* Product)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    ++Station.ControlCalls;
    if (Station.ControlReady) return kSceNetErrorAdhocctlAlreadyInitialized;
    if (!Product) return kSceNetErrorAdhocctlInvalidArgument;
    // Copied into the station, so the program's structure need not outlive the call. Scans and
    // joins compare it with the products of other stations.
    Station.Product = *Product;
    Station.ControlReady = true;
    // Listening for beacons from now on, so a first scan finds what is there.
    if (AdhocNetworkConfig().Lan) AdhocLanStations();
    return 0;
}

int32_t sceNetAdhocctlTerm()
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    ++Station.ControlCalls;
    int32_t Code;
    // Taken before the test for readiness, unlike in ControlCallStart. A scripted failure leaves
    // the service started and the group as it was.
    if (Station.TakeControlFailure(&Code)) return Code;
    if (!Station.ControlReady) return kSceNetErrorAdhocctlNotInitialized;
    Station.LeaveQuietly();
    Station.ScanResults.clear();
    Station.ControlReady = false;
    return 0;
}

// Takes the lowest free slot and returns its number as the id: with slots 0 and 2 in use the next
// handler gets 1. The same function may be added more than once, and it then runs once per slot.
int32_t sceNetAdhocctlAddHandler(SceNetAdhocctlHandler Handler, void* Argument)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (!Handler) return kSceNetErrorAdhocctlInvalidArgument;
    std::lock_guard<std::mutex> Lock(Station.EventLock);
    for (int32_t Id = 0; Id < kAdhocctlHandlerSlots; ++Id)
        if (!Station.Handlers[Id].Function)
        {
            Station.Handlers[Id] = {Handler, Argument};
            return Id;
        }
    return kSceNetErrorAdhocctlHandlerNotFound;
}

int32_t sceNetAdhocctlDelHandler(int32_t Id)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    // The event thread copies the slots under the same lock, so it sees a function and its
    // argument either both present or both gone.
    std::lock_guard<std::mutex> Lock(Station.EventLock);
    if (Id < 0 || Id >= kAdhocctlHandlerSlots || !Station.Handlers[Id].Function)
        return kSceNetErrorAdhocctlHandlerNotFound;
    Station.Handlers[Id] = {};
    return 0;
}

int32_t sceNetAdhocctlCreate(const char* Name)
{
    host::SystemAllocationScope HostScope;
    // With false, a group that already has a host ends in the error event, while the call itself
    // still returns 0.
    return EnterNamedGroup(CurrentStation(), Name, false);
}

int32_t sceNetAdhocctlConnect(const char* Name)
{
    host::SystemAllocationScope HostScope;
    return EnterNamedGroup(CurrentStation(), Name, true);
}

int32_t sceNetAdhocctlJoin(const SceNetAdhocctlScanInfo* Group)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (const int32_t Code = ControlCallStart(Station)) return Code;
    if (!Group) return kSceNetErrorAdhocctlInvalidArgument;
    if (Station.ControlState == PSP_ADHOCCTL_STATE_CONNECTED) return kSceNetErrorAdhocctlAlreadyConnected;
    const std::string Name = GroupName(Group->name);
    // Joining never makes this station a host: a group whose host is gone ends in the timeout
    // event. With the switch off, EnterGroup raises its own error instead.
    if (Station.WlanOn && !FindHost(Station, Name, nullptr))
        Station.Post(PSP_ADHOCCTL_EVENT_ERROR, kSceNetErrorAdhocctlTimeout);
    else
        EnterGroup(Station, Name, false);
    return 0;
}

int32_t sceNetAdhocctlScan()
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (const int32_t Code = ControlCallStart(Station)) return Code;
    if (Station.ControlState == PSP_ADHOCCTL_STATE_CONNECTED) return kSceNetErrorAdhocctlAlreadyConnected;
    if (!Station.WlanOn)
    {
        Station.Post(PSP_ADHOCCTL_EVENT_ERROR, kSceNetErrorAdhocctlWlanSwitchOff);
        return 0;
    }
    Station.ControlState = PSP_ADHOCCTL_STATE_SCANNING;
    Station.ScanResults.clear();
    // Holds the station by reference and, on a local network, runs on ScanThread. That is why the
    // destructor joins this thread before it takes anything down.
    auto Finish = [&Station]
    {
        std::vector<std::pair<std::string, AdhocStationRecord>> Found;
        for (AdhocStationRecord& Record : Station.Others())
        {
            if (!Record.Hosts || Record.Group.empty() || !SameProduct(Record.Product, Station.Product))
                continue;
            bool Seen = false;
            // Several stations may host a group of the same name. The first in the order of Others
            // is kept, so a name appears once in the results.
            for (const auto& Result : Found)
                Seen |= Result.first == Record.Group;
            // A pair builds its first member before its second, so the group name is copied before
            // the record that holds it is moved away.
            if (!Seen) Found.emplace_back(Record.Group, std::move(Record));
        }
        // Results and state are in place before the event, so a handler can read the list at once
        // and is no longer told that a scan is running.
        Station.ScanResults = std::move(Found);
        Station.ControlState = PSP_ADHOCCTL_STATE_DISCONNECTED;
        Station.Post(PSP_ADHOCCTL_EVENT_SCAN, 0);
    };
    if (!AdhocNetworkConfig().Lan)
    {
        // With the registry folder there is nothing to wait for: the scan completes inside the
        // call, and its event is posted before the call returns.
        Finish();
        return 0;
    }
    // On a local network the scan listens for beacons for a while (every
    // host beacons twice in it); the scan event follows.
    if (Station.ScanThread.joinable()) Station.ScanThread.join();
    // Called only so that beacons are being heard before the wait starts. The list itself is read
    // by Finish once the time is up.
    AdhocLanStations();
    Station.ScanThread = std::thread(
        [Finish]
        {
            SystemAllocationScope HostScope;
            Clock().Delay(kLanScanUs);
            Finish();
        });
    return 0;
}

// Meant to be called twice: with no buffer it answers the bytes needed for all results, and with
// one it fills in what fits and sets Length to the bytes written.
int32_t sceNetAdhocctlGetScanInfo(int32_t* Length, void* Buffer)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (!Length) return kSceNetErrorAdhocctlInvalidArgument;
    if (!Station.ControlReady) return kSceNetErrorAdhocctlNotInitialized;
    const int32_t Record = int32_t(sizeof(SceNetAdhocctlScanInfo));
    const int32_t All = int32_t(Station.ScanResults.size());
    if (!Buffer)
    {
        *Length = All * Record;
        return 0;
    }
    // Only whole records are written, and a negative Length counts as 0. With three results and
    // room for two and a half records, Count is 2.
    const int32_t Count = std::min(All, std::max(*Length, 0) / Record);
    auto* Out = static_cast<SceNetAdhocctlScanInfo*>(Buffer);
    for (int32_t I = 0; I < Count; ++I)
    {
        const auto& [Name, Host] = Station.ScanResults[size_t(I)];
        SceNetAdhocctlScanInfo& Info = Out[I];
        std::memset(&Info, 0, sizeof(Info));
        // The records form a list inside the program's buffer, so the links hold only while that
        // buffer stays where it is. The last one written ends the list, even when more results
        // exist.
        Info.next = I + 1 < Count ? &Out[I + 1] : nullptr;
        Info.channel = 1;
        // The record was zeroed above, so a short name is padded with zeros. One that fills the
        // field has no terminating zero.
        std::memcpy(Info.name, Name.data(), std::min(Name.size(), sizeof(Info.name)));
        std::memcpy(Info.bssid, Host.Address, 6);
        Info.mode = 1;
    }
    *Length = Count * Record;
    return 0;
}

int32_t sceNetAdhocctlDisconnect()
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (const int32_t Code = ControlCallStart(Station)) return Code;
    // Read before LeaveQuietly resets it. Disconnecting while not in a group succeeds but raises
    // no event.
    const bool WasConnected = Station.ControlState == PSP_ADHOCCTL_STATE_CONNECTED;
    Station.LeaveQuietly();
    if (WasConnected) Station.Post(PSP_ADHOCCTL_EVENT_DISCONNECT, 0);
    return 0;
}

int32_t sceNetAdhocctlGetState(int32_t* State)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    if (!State) return kSceNetErrorAdhocctlInvalidArgument;
    if (!Station.ControlReady) return kSceNetErrorAdhocctlNotInitialized;
    *State = Station.ControlState;
    return 0;
}

// ---------------------------------------------------------------------------
// Matching and game sharing.

int32_t sceNetAdhocMatchingInit(int32_t PoolSize)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    // The size is only checked for being positive and is not kept.
    if (PoolSize <= 0) return kSceNetErrorAdhocInvalidArgument;
    return StartOnce(Station.MatchingReady);
}

int32_t sceNetAdhocMatchingTerm()
{
    host::SystemAllocationScope HostScope;
    CurrentStation().MatchingReady = false;
    return 0;
}

int32_t sceUtilityGameSharingInitStart(SceUtilityGameSharingParams* Params)
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    // The caller must fill in the size, which has to match this structure exactly.
    if (!Params || Params->base.size != sizeof(SceUtilityGameSharingParams)) return kSceErrorUtilityBadParams;
    // A dialog goes from none to visible, quit and finished, then back to none. A new one can
    // start only after sceUtilityGameSharingGetStatus has reported the finished state.
    if (Station.SharingStatus != PSP_UTILITY_DIALOG_NONE) return kSceErrorUtilityBusy;
    // The structure stays the program's and is not copied. It must remain valid until
    // sceUtilityGameSharingShutdownStart drops the pointer.
    Station.SharingParams = Params;
    Params->base.result = 0;
    // One byte longer than the field, because a path that fills the field has no terminating zero
    // of its own.
    char Path[sizeof(Params->filePath) + 1] = {};
    std::memcpy(Path, Params->filePath, sizeof(Params->filePath));
    SceIoStat Stat;
    if (sceIoGetstat(Path, &Stat) < 0)
    {
        // The dialog opens and ends at once with the sharing error.
        Params->base.result = kSceErrorGameSharingNoFile;
        Station.SharingStatus = PSP_UTILITY_DIALOG_QUIT;
        return 0;
    }
    Params->dataSize = uint32_t(Stat.st_size);
    Station.SharingStatus = PSP_UTILITY_DIALOG_VISIBLE;
    return 0;
}

int32_t sceUtilityGameSharingGetStatus()
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    const int32_t Status = Station.SharingStatus;
    // A finished dialog is reported once, then the utility is idle again.
    if (Status == PSP_UTILITY_DIALOG_FINISHED) Station.SharingStatus = PSP_UTILITY_DIALOG_NONE;
    return Status;
}

int32_t sceUtilityGameSharingUpdate(int32_t)
{
    host::SystemAllocationScope HostScope;
    return CurrentStation().SharingStatus == PSP_UTILITY_DIALOG_VISIBLE ? 0 : kSceErrorUtilityBadStatus;
}

int32_t sceUtilityGameSharingShutdownStart()
{
    host::SystemAllocationScope HostScope;
    AdhocStation& Station = CurrentStation();
    // Accepted only after FinishGameSharing or a missing file has put the dialog into the quit
    // state. A visible dialog cannot be shut down from here.
    if (Station.SharingStatus != PSP_UTILITY_DIALOG_QUIT) return kSceErrorUtilityBadStatus;
    Station.SharingStatus = PSP_UTILITY_DIALOG_FINISHED;
    // Dropped here because the program may free its parameters once the dialog is shut down.
    Station.SharingParams = nullptr;
    return 0;
}

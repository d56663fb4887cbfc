// The ad hoc network on a local network (psp_net_adhoc.h): the interface
// chosen by the environment, the stations' broadcast beacons and the
// directory of the stations heard, which stands in for the registry folder.
#include "platform/host/net/psp_net_adhoc_station.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/net/sha256.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host
{
namespace
{
constexpr uint8_t kBeaconMagic[4] = {'H', 'V', 'B', '2'};
constexpr size_t kBeaconKeyAt = 36;
constexpr size_t kBeaconHead = kBeaconKeyAt + 8;
constexpr uint8_t kBeaconHosts = 1, kBeaconLeaving = 2;
// Beacons go out this often (a station not heard for kAdhocForgetUs is gone).
constexpr int kBeaconPeriodMs = 250;
std::atomic<uint64_t> GDropped{0};

uint16_t Get16(const uint8_t* P)
{
    return uint16_t(P[0] | (P[1] << 8));
}
void Put16(std::vector<uint8_t>& Out, uint16_t V)
{
    Out.push_back(uint8_t(V));
    Out.push_back(uint8_t(V >> 8));
}

uint64_t SteadyMicroseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// A station's secret for one run: the start of the chain its keys come from.
AdhocBeaconKey RandomKey()
{
    AdhocBeaconKey Key{};
    size_t Have = 0;
    while (Have < Key.size())
    {
        const ssize_t Got = getrandom(Key.data() + Have, Key.size() - Have, 0);
        if (Got <= 0) break;
        Have += size_t(Got);
    }
    if (Have < Key.size())
    {
        // No system randomness: the clock and the process, which at least
        // differ between announcements.
        const uint64_t Mix[2] = {SteadyMicroseconds(), uint64_t(getpid())};
        const std::array<uint8_t, 32> Digest = Sha256(reinterpret_cast<const uint8_t*>(Mix), sizeof(Mix));
        std::memcpy(Key.data(), Digest.data(), Key.size());
    }
    return Key;
}

// The interface (by name or by one of its IPv4 addresses) and its broadcast
// address; false when no interface has that name or address. An interface
// that is down still counts: its address stays, sockets bind it, and what
// they send goes out once the link is up again (a cable pulled while the
// program starts does not make it play alone for the rest of its life).
bool ResolveInterface(const char* Name, uint32_t* Local, uint32_t* Broadcast)
{
    in_addr Wanted{};
    const bool ByAddress = inet_pton(AF_INET, Name, &Wanted) == 1;
    ifaddrs* List = nullptr;
    if (getifaddrs(&List) != 0) return false;
    bool Found = false;
    for (ifaddrs* It = List; It && !Found; It = It->ifa_next)
    {
        if (!It->ifa_addr || It->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t Address = ntohl(reinterpret_cast<sockaddr_in*>(It->ifa_addr)->sin_addr.s_addr);
        if (ByAddress ? Address != ntohl(Wanted.s_addr) : std::strcmp(It->ifa_name, Name) != 0) continue;
        uint32_t Mask = 0xFFFFFF00;
        if (It->ifa_netmask) Mask = ntohl(reinterpret_cast<sockaddr_in*>(It->ifa_netmask)->sin_addr.s_addr);
        *Local = Address;
        // The subnet's broadcast address, from the mask: an address set
        // without one ("ip addr add" with no "brd") reports its own.
        *Broadcast = Address | ~Mask;
        Found = true;
    }
    freeifaddrs(List);
    return Found;
}

AdhocNetwork ReadNetworkConfig()
{
    AdhocNetwork Network;
    const char* Interface = std::getenv("HALVORN_ADHOC_INTERFACE");
    if (const char* Port = std::getenv("HALVORN_ADHOC_PORT"); Port && *Port)
    {
        if (!ParseAdhocPort(Port, &Network.BeaconPort))
            std::fprintf(stderr, "adhoc: HALVORN_ADHOC_PORT %s is not a port from 1024 to 65279; using %u\n",
                         Port, unsigned(Network.BeaconPort));
    }
    if (!Interface || !*Interface) return Network;
    if (!ResolveInterface(Interface, &Network.LocalIp, &Network.BroadcastIp))
    {
        // No quiet fallback to this machine's loopback: the stations would
        // never meet the other console. The wireless switch reads off, so
        // the menus show the player why no game is found or hosted.
        std::fprintf(stderr, "adhoc: no interface \"%s\" with an IPv4 address; the WLAN switch is off\n",
                     Interface);
        Network.InterfaceMissing = true;
        return Network;
    }
    Network.Lan = true;
    return Network;
}

// The directory of one process: its own stations' beacons and the stations
// heard, with a thread that receives beacons and repeats its own.
class LanDirectory
{
public:
    LanDirectory()
    {
        const AdhocNetwork& Network = AdhocNetworkConfig();
        Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int One = 1;
        setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
        setsockopt(Fd, SOL_SOCKET, SO_BROADCAST, &One, sizeof(One));
        // Receive stamps: a leaving beacon's is compared with those of the
        // station's datagrams still waiting to be read.
        setsockopt(Fd, SOL_SOCKET, SO_TIMESTAMP, &One, sizeof(One));
        // Bound to the port on every address, so both the broadcasts and the
        // beacons of other programs of this machine arrive.
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_port = htons(Network.BeaconPort);
        Address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0)
            std::fprintf(stderr, "adhoc: cannot listen for beacons on UDP port %u\n",
                         unsigned(Network.BeaconPort));
        AdhocCarried Carried;
        if (TakeCarriedAdhocDirectory(&Carried)) Resume(Carried);
        Thread = std::thread([this] { Run(); });
    }

    // What the next program takes on (TakeCarriedAdhocDirectory): this
    // directory's chains, and the stations whose chains it holds.
    AdhocCarried Carry()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        AdhocCarried Carried;
        for (const auto& [Id, Chain] : Chains)
            if (Chain.Left() > 0 && Carried.Chains.size() < kAdhocCarriedChains)
            {
                AdhocCarried::Chain& Out = Carried.Chains.emplace_back();
                AddressOf(Id, Out.Address);
                Out.Secret = Chain.Secret();
                Out.Left = Chain.Left();
            }
        const uint64_t Now = SteadyMicroseconds();
        for (const auto& [Id, Entry] : Stations)
            // Not its own stations (a stranger may have spoken in their
            // names after they left).
            if (!Own.count(Id) && !Chains.count(Id) && Entry.LastUs != UINT64_MAX && Entry.Keys.Held(Now) &&
                Carried.Stations.size() < kAdhocCarriedStations)
            {
                AdhocCarried::Station& Out = Carried.Stations.emplace_back();
                AddressOf(Id, Out.Address);
                Out.Ipv4 = Entry.Record.Ipv4;
                Out.Key = Entry.Keys.LastKey();
                Out.LastUs = Entry.Keys.LastTakenUs();
            }
        return Carried;
    }

    // A directory that neither listens nor sends: its beacons come from its
    // caller (AdhocBeaconDirectory).
    struct Offline
    {
    };
    explicit LanDirectory(Offline) {}
    // What an offline directory takes on of a relaunch, at NowUs.
    void ResumeOffline(const AdhocCarried& Carried, uint64_t NowUs) { Resume(Carried, NowUs); }

    ~LanDirectory()
    {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            Stopping = true;
        }
        if (Fd >= 0) shutdown(Fd, SHUT_RDWR);
        if (Thread.joinable()) Thread.join();
        if (Fd >= 0) close(Fd);
    }

    void Announce(const AdhocStationRecord& Record)
    {
        SystemAllocationScope HostScope;
        std::vector<uint8_t> Beacon;
        {
            std::lock_guard<std::mutex> Guard(Lock);
            const uint64_t Id = Key(Record.Address);
            Own[Id] = Record;
            AdhocStationRecord Sent = Record;
            Sent.Key = NextKey(Id);
            Beacon = EncodeAdhocBeacon(Sent);
            Heard& Entry = Stations[Id];
            Entry.Record = Sent;
            Entry.Record.Ipv4 = AdhocNetworkConfig().LocalIp;
            Entry.LastUs = UINT64_MAX; // never forgotten while announced
            Changed();
        }
        Send(Beacon);
    }

    void Withdraw(const uint8_t Address[6])
    {
        SystemAllocationScope HostScope;
        std::vector<uint8_t> Leaving;
        {
            std::lock_guard<std::mutex> Guard(Lock);
            const uint64_t Id = Key(Address);
            auto It = Own.find(Id);
            if (It == Own.end()) return;
            AdhocStationRecord Record = It->second;
            Record.Key = NextKey(Id);
            Leaving = EncodeAdhocBeacon(Record, true);
            Own.erase(It);
            Stations.erase(Id);
            Changed();
        }
        Send(Leaving);
    }

    bool Lookup(const uint8_t Address[6], AdhocStationRecord* Out, uint64_t NowUs = SteadyMicroseconds(),
                uint64_t ArrivedUs = 0)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        auto It = Stations.find(Key(Address));
        if (It == Stations.end()) return false;
        const Heard& Entry = It->second;
        // A datagram the system received before the station's leaving
        // beacon was sent while it was there (its last words, a notice that
        // it leaves, say): it still counts while the chain is held.
        const bool SentBeforeLeaving = ArrivedUs != 0 && Entry.LeftUs != 0 && Entry.Keys.HasLeft() &&
                                       Entry.Keys.Held(NowUs) && ArrivedUs < Entry.LeftUs;
        if (Expired(Entry, NowUs) && !SentBeforeLeaving) return false;
        *Out = Entry.Record;
        // A datagram received before a later beacon changed the record (a
        // station closing its sockets and leaving its group on its way out
        // announces each step) is judged by the record then in force.
        if (ArrivedUs != 0)
            for (const auto& [UntilUs, Record] : Entry.Before)
                if (ArrivedUs < UntilUs)
                {
                    *Out = Record;
                    break;
                }
        return true;
    }

    std::vector<AdhocStationRecord> All()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        std::vector<AdhocStationRecord> Found;
        const uint64_t Now = SteadyMicroseconds();
        // Ordered by station address, so every scan lists alike.
        for (const auto& [Address, Entry] : Stations)
            if (!Expired(Entry, Now)) Found.push_back(Entry.Record);
        return Found;
    }

    void Receive(const uint8_t* Bytes, size_t Size, uint32_t FromIp, uint64_t NowUs, uint64_t ArrivedUs = 0)
    {
        AdhocStationRecord Record;
        bool Leaving = false;
        if (!ParseAdhocBeacon(Bytes, Size, &Record, &Leaving))
        {
            CountAdhocDropped();
            return;
        }
        Record.Ipv4 = FromIp;
        // A station's address carries its machine's address's low byte: a
        // beacon from another machine claims an address not its own.
        if (Record.Address[2] != uint8_t(FromIp))
        {
            CountAdhocDropped();
            return;
        }
        std::lock_guard<std::mutex> Guard(Lock);
        const uint64_t Id = Key(Record.Address);
        if (Own.count(Id)) return; // our own beacon, back from the broadcast
        auto It = Stations.find(Id);
        const bool Held = It != Stations.end() && It->second.Keys.Held(NowUs);
        // A station keeps the address it was first heard from until it is
        // forgotten: another sender claiming it is an impostor.
        if (Held && It->second.Record.Ipv4 != FromIp)
        {
            CountAdhocDropped();
            return;
        }
        if (Leaving)
        {
            if (!Held) return; // nothing to forget
            // Only the station's own next key makes it go; its chain stays
            // held, so that no stranger takes its name meanwhile.
            if (!It->second.Keys.Leave(Record.Key, NowUs))
            {
                CountAdhocDropped();
                return;
            }
            FirstKeys.Taken(Id, Record.Key, NowUs);
            It->second.LeftUs = ArrivedUs;
            Changed();
            return;
        }
        if (!Held)
        {
            // A station not taken yet is taken once two of its keys link:
            // a stranger's made-up keys never do.
            if (!FirstKeys.Links(Id, Record.Key, NowUs)) return;
            Stations[Id].Keys.Anchor(Record.Key, NowUs);
        }
        // A key that does not lead to the last one taken is a stranger's
        // (made up, or copied from a beacon already heard): its record and
        // ports are not the station's.
        else if (!It->second.Keys.Heard(Record.Key, NowUs))
        {
            CountAdhocDropped();
            return;
        }
        // Remembered past its forgetting: its keys so far never take it again.
        FirstKeys.Taken(Id, Record.Key, NowUs);
        Heard& Entry = Stations[Id];
        if (Held && ArrivedUs != 0 && !SameAnnouncement(Entry.Record, Record))
        {
            Entry.Before.push_back({ArrivedUs, Entry.Record});
            if (Entry.Before.size() > kRecordsBefore) Entry.Before.erase(Entry.Before.begin());
        }
        Entry.Record = std::move(Record);
        Entry.LastUs = NowUs;
        Changed();
    }

    void Watch(int WatchFd)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Watchers.push_back(WatchFd);
    }

    void Unwatch(int WatchFd)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Watchers.erase(std::remove(Watchers.begin(), Watchers.end(), WatchFd), Watchers.end());
    }

private:
    struct Heard
    {
        AdhocStationRecord Record;
        uint64_t LastUs = 0;
        AdhocStationKeys Keys;
        // The receive stamp of its leaving beacon (0 unknown).
        uint64_t LeftUs = 0;
        // The records it announced before this one, oldest first, each with
        // the receive stamp of the beacon that replaced it.
        std::vector<std::pair<uint64_t, AdhocStationRecord>> Before;
    };
    // How many records before the present one a station keeps: its way out
    // (each socket closed, then its group left) and a few more.
    static constexpr size_t kRecordsBefore = 8;

    // Whether two records of a station announce the same: group, role,
    // product and ports (the key changes with every beacon).
    static bool SameAnnouncement(const AdhocStationRecord& A, const AdhocStationRecord& B)
    {
        return A.Group == B.Group && A.Hosts == B.Hosts &&
               std::memcmp(&A.Product, &B.Product, sizeof(A.Product)) == 0 && A.Datagram == B.Datagram &&
               A.Listen == B.Listen;
    }

    // Takes on what the program before the relaunch carried. Before the
    // thread starts: no lock needed.
    void Resume(const AdhocCarried& Carried, uint64_t Now = SteadyMicroseconds())
    {
        for (const AdhocCarried::Chain& Chain : Carried.Chains)
            Chains.insert_or_assign(Key(Chain.Address),
                                    AdhocKeyChain(Chain.Secret, AdhocKeyChain::kLength, Chain.Left));
        for (const AdhocCarried::Station& Station : Carried.Stations)
        {
            Heard& Entry = Stations[Key(Station.Address)];
            std::memcpy(Entry.Record.Address, Station.Address, 6);
            Entry.Record.Ipv4 = Station.Ipv4;
            // A time ahead of the clock would hold the name for longer.
            Entry.LastUs = std::min(Station.LastUs, Now);
            Entry.Keys.Carry(Station.Key, Entry.LastUs);
            FirstKeys.Taken(Key(Station.Address), Station.Key, Entry.LastUs);
        }
        if (!Carried.Chains.empty() || !Carried.Stations.empty())
            std::fprintf(stderr, "adhoc: %zu key chains and %zu stations carried from the program before\n",
                         Carried.Chains.size(), Carried.Stations.size());
    }

    static void AddressOf(uint64_t Id, uint8_t Address[6])
    {
        for (int I = 5; I >= 0; --I, Id >>= 8)
            Address[I] = uint8_t(Id);
    }

    static uint64_t Key(const uint8_t Address[6])
    {
        uint64_t Value = 0;
        for (int I = 0; I < 6; ++I)
            Value = (Value << 8) | Address[I];
        return Value;
    }

    static bool Expired(const Heard& Entry, uint64_t NowUs)
    {
        return Entry.LastUs != UINT64_MAX && !Entry.Keys.Live(NowUs);
    }
    // Gone and its chain no longer held: the record can go.
    static bool Forgotten(const Heard& Entry, uint64_t NowUs)
    {
        return Entry.LastUs != UINT64_MAX && !Entry.Keys.Held(NowUs);
    }
    // The next key of the station's chain (one secret a run; a new one only
    // once its hours of keys are spent). Caller holds the lock.
    AdhocBeaconKey NextKey(uint64_t Id)
    {
        auto It = Chains.find(Id);
        if (It == Chains.end() || It->second.Left() == 0)
        {
            if (It != Chains.end()) Chains.erase(It);
            It = Chains.emplace(Id, AdhocKeyChain(RandomKey())).first;
        }
        return It->second.Next();
    }
    // Tells the watchers that a record came, changed or went. Caller holds the lock.
    void Changed()
    {
        const uint64_t One = 1;
        for (const int WatchFd : Watchers)
            [[maybe_unused]] const ssize_t Written = write(WatchFd, &One, sizeof(One));
    }

    void Send(const std::vector<uint8_t>& Beacon)
    {
        const AdhocNetwork& Network = AdhocNetworkConfig();
        sockaddr_in To{};
        To.sin_family = AF_INET;
        To.sin_port = htons(Network.BeaconPort);
        To.sin_addr.s_addr = htonl(Network.BroadcastIp);
        sendto(Fd, Beacon.data(), Beacon.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&To), sizeof(To));
    }

    void Run()
    {
        // The beacons' thread allocates from the C library: the engine heap
        // takes no lock, and a restart rebuilds it under this directory.
        SystemAllocationScope HostScope;
        uint64_t NextBeaconUs = 0;
        uint8_t Buffer[2048];
        for (;;)
        {
            {
                std::lock_guard<std::mutex> Guard(Lock);
                if (Stopping) return;
            }
            const uint64_t Now = SteadyMicroseconds();
            if (Now >= NextBeaconUs)
            {
                std::vector<std::vector<uint8_t>> Beacons;
                {
                    std::lock_guard<std::mutex> Guard(Lock);
                    for (const auto& [Address, Station] : Own)
                    {
                        AdhocStationRecord Sent = Station;
                        Sent.Key = NextKey(Address);
                        Beacons.push_back(EncodeAdhocBeacon(Sent));
                    }
                    std::erase_if(Stations,
                                  [Now](const auto& Entry) { return Forgotten(Entry.second, Now); });
                }
                for (const auto& Beacon : Beacons)
                    Send(Beacon);
                NextBeaconUs = Now + uint64_t(kBeaconPeriodMs) * 1000;
            }
            pollfd Wait{Fd, POLLIN, 0};
            const int WaitMs = int((NextBeaconUs - std::min(NextBeaconUs, SteadyMicroseconds())) / 1000) + 1;
            if (poll(&Wait, 1, WaitMs) <= 0) continue;
            if (Wait.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
            AdhocStampedDatagram Datagram(Buffer, sizeof(Buffer));
            const ssize_t Got = Datagram.Read(Fd, MSG_DONTWAIT | MSG_TRUNC);
            if (Got < 0) continue;
            if (size_t(Got) > sizeof(Buffer))
            {
                CountAdhocDropped();
                continue;
            }
            Receive(Buffer, size_t(Got), ntohl(Datagram.From.sin_addr.s_addr), SteadyMicroseconds(),
                    Datagram.ArrivedUs());
        }
    }

    int Fd = -1;
    std::mutex Lock;
    bool Stopping = false;
    // The stations of this process being announced, and the key chain of
    // every station it announced (kept for the run).
    std::map<uint64_t, AdhocStationRecord> Own;
    std::map<uint64_t, AdhocKeyChain> Chains;
    // The keys of stations not taken yet.
    AdhocFirstKeys FirstKeys{RandomKey()};
    std::map<uint64_t, Heard> Stations;
    // Descriptors of the waits for a change of the directory.
    std::vector<int> Watchers;
    std::thread Thread;
};

std::atomic<LanDirectory*> GDirectory{nullptr};

// The variable that names the descriptor of what a directory carried across
// the exec, and the name of the memory file behind it.
constexpr const char* kCarriedVariable = "HALVORN_ADHOC_CARRIED";
constexpr const char* kCarriedName = "halvorn-adhoc-carried";

// Before an exec: the directory's chains and held stations, in a sealed
// memory file the exec keeps open, named by the variable.
void CarryAcrossExec()
{
    LanDirectory* Directory = GDirectory.load();
    if (!Directory) return;
    SystemAllocationScope HostScope;
    static int Carried = -1; // a loader that failed keeps it for its next try
    if (Carried >= 0) close(Carried);
    Carried = memfd_create(kCarriedName, MFD_ALLOW_SEALING);
    if (Carried < 0) return;
    const std::vector<uint8_t> Bytes = EncodeAdhocCarried(Directory->Carry());
    if (write(Carried, Bytes.data(), Bytes.size()) != ssize_t(Bytes.size()) ||
        fcntl(Carried, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    {
        close(Carried);
        Carried = -1;
        return;
    }
    setenv(kCarriedVariable, std::to_string(Carried).c_str(), 1);
}

LanDirectory& Directory()
{
    SystemAllocationScope HostScope;
    // Never destroyed: stations of static lifetime withdraw during exit.
    static LanDirectory* Instance = []
    {
        LanDirectory* Made = new LanDirectory();
        GDirectory.store(Made);
        AddExecPreparation(&CarryAcrossExec);
        return Made;
    }();
    return *Instance;
}

} // namespace

std::vector<uint8_t> EncodeAdhocBeacon(const AdhocStationRecord& Record, bool Leaving)
{
    std::vector<uint8_t> Out;
    Out.reserve(kBeaconHead + 8 * kAdhocBeaconMaxPorts); // one allocation for the whole beacon
    Out.insert(Out.end(), kBeaconMagic, kBeaconMagic + 4);
    Out.insert(Out.end(), Record.Address, Record.Address + 6);
    Out.push_back(uint8_t((Record.Hosts ? kBeaconHosts : 0) | (Leaving ? kBeaconLeaving : 0)));
    const size_t GroupLength = std::min(Record.Group.size(), size_t(kAdhocGroupNameLength));
    Out.push_back(uint8_t(GroupLength));
    for (size_t I = 0; I < size_t(kAdhocGroupNameLength); ++I)
        Out.push_back(I < GroupLength ? uint8_t(Record.Group[I]) : 0);
    const uint32_t Type = uint32_t(Record.Product.type);
    for (int I = 0; I < 4; ++I)
        Out.push_back(uint8_t(Type >> (8 * I)));
    Out.insert(Out.end(), Record.Product.data, Record.Product.data + sizeof(Record.Product.data));
    const size_t Datagrams = std::min(Record.Datagram.size(), kAdhocBeaconMaxPorts);
    const size_t Listens = std::min(Record.Listen.size(), kAdhocBeaconMaxPorts);
    Out.push_back(uint8_t(Datagrams));
    Out.push_back(uint8_t(Listens));
    Out.push_back(0);
    Out.insert(Out.end(), Record.Key.begin(), Record.Key.end());
    for (size_t I = 0; I < Datagrams; ++I)
    {
        Put16(Out, Record.Datagram[I].first);
        Put16(Out, Record.Datagram[I].second);
    }
    for (size_t I = 0; I < Listens; ++I)
    {
        Put16(Out, Record.Listen[I].first);
        Put16(Out, Record.Listen[I].second);
    }
    return Out;
}

bool ParseAdhocBeacon(const uint8_t* Bytes, size_t Size, AdhocStationRecord* Out, bool* Leaving)
{
    if (!Bytes || Size < kBeaconHead || std::memcmp(Bytes, kBeaconMagic, 4) != 0) return false;
    const uint8_t Flags = Bytes[10], GroupLength = Bytes[11];
    const size_t Datagrams = Bytes[33], Listens = Bytes[34];
    if ((Flags & ~(kBeaconHosts | kBeaconLeaving)) || GroupLength > kAdhocGroupNameLength || Bytes[35] != 0 ||
        Datagrams > kAdhocBeaconMaxPorts || Listens > kAdhocBeaconMaxPorts ||
        Size != kBeaconHead + 4 * (Datagrams + Listens))
        return false;
    // A host announces its group; the name is printable and padded with zeros.
    if ((Flags & kBeaconHosts) && GroupLength == 0) return false;
    for (size_t I = 0; I < size_t(kAdhocGroupNameLength); ++I)
    {
        const uint8_t C = Bytes[12 + I];
        if (I < GroupLength ? (C < 0x20 || C > 0x7E) : C != 0) return false;
    }
    AdhocStationRecord Record;
    std::memcpy(Record.Address, Bytes + 4, 6);
    Record.Hosts = (Flags & kBeaconHosts) != 0;
    Record.Group.assign(reinterpret_cast<const char*>(Bytes + 12), GroupLength);
    Record.Product.type = int32_t(uint32_t(Bytes[20]) | (uint32_t(Bytes[21]) << 8) |
                                  (uint32_t(Bytes[22]) << 16) | (uint32_t(Bytes[23]) << 24));
    std::memcpy(Record.Product.data, Bytes + 24, sizeof(Record.Product.data));
    std::memcpy(Record.Key.data(), Bytes + kBeaconKeyAt, Record.Key.size());
    const uint8_t* Pair = Bytes + kBeaconHead;
    for (size_t I = 0; I < Datagrams + Listens; ++I, Pair += 4)
    {
        const uint16_t Port = Get16(Pair), HostPort = Get16(Pair + 2);
        if (HostPort == 0) return false;
        (I < Datagrams ? Record.Datagram : Record.Listen).emplace_back(Port, HostPort);
    }
    *Out = std::move(Record);
    if (Leaving) *Leaving = (Flags & kBeaconLeaving) != 0;
    return true;
}

AdhocBeaconKey HashAdhocBeaconKey(const AdhocBeaconKey& Key)
{
    const std::array<uint8_t, 32> Digest = Sha256(Key.data(), Key.size());
    AdhocBeaconKey Next;
    std::memcpy(Next.data(), Digest.data(), Next.size());
    return Next;
}

AdhocKeyChain::AdhocKeyChain(const AdhocBeaconKey& Secret, uint32_t Length)
    : AdhocKeyChain(Secret, Length, Length)
{
}

AdhocKeyChain::AdhocKeyChain(const AdhocBeaconKey& Secret, uint32_t Length, uint32_t Left)
    : Remaining(std::min(Left, Length))
{
    Checkpoints.reserve(Length / kStride + 1);
    AdhocBeaconKey Key = Secret;
    for (uint32_t At = 0; At <= Length; ++At)
    {
        if (At % kStride == 0) Checkpoints.push_back(Key);
        if (At < Length) Key = HashAdhocBeaconKey(Key);
    }
}

AdhocBeaconKey AdhocKeyChain::Next()
{
    if (Remaining == 0) return {};
    const uint32_t At = Remaining--;
    if (SegmentAt != At / kStride)
    {
        SegmentAt = At / kStride;
        Segment.resize(kStride);
        AdhocBeaconKey Key = Checkpoints[SegmentAt];
        for (uint32_t I = 0; I < kStride; ++I)
        {
            Segment[I] = Key;
            Key = HashAdhocBeaconKey(Key);
        }
    }
    return Segment[At % kStride];
}

bool AdhocStationKeys::Follows(const AdhocBeaconKey& Key, uint64_t NowUs) const
{
    // A carried station may have sent a key every kAdhocCarriedStepUs of its
    // silence (within its hold: a bound on the hashes a stranger's beacon costs).
    uint64_t Steps = kAdhocKeySkip;
    if (Carried && NowUs > LastUs)
        Steps += std::min(NowUs - LastUs, kAdhocCarriedForgetUs) / kAdhocCarriedStepUs;
    AdhocBeaconKey Step = Key;
    for (uint64_t I = 0; I < Steps; ++I)
    {
        Step = HashAdhocBeaconKey(Step);
        if (Step == Last) return true;
    }
    return false;
}

AdhocFirstKeys::AdhocFirstKeys(const AdhocBeaconKey& InSalt) : Salt(InSalt), Slots(kSlots), Revealed(kSlots)
{
}

size_t AdhocFirstKeys::SlotOf(uint64_t Station, const AdhocBeaconKey& Key) const
{
    uint8_t Bytes[24];
    std::memcpy(Bytes, Salt.data(), 8);
    for (int I = 0; I < 8; ++I)
        Bytes[8 + I] = uint8_t(Station >> (8 * I));
    std::memcpy(Bytes + 16, Key.data(), 8);
    const std::array<uint8_t, 32> Digest = Sha256(Bytes, sizeof(Bytes));
    return (size_t(Digest[0]) | (size_t(Digest[1]) << 8)) % kSlots;
}

AdhocFirstKeys::Slot* AdhocFirstKeys::RevealedOf(uint64_t Station, uint64_t NowUs)
{
    const size_t First = SlotOf(Station, {});
    Slot* Free = nullptr;
    for (size_t Way = 0; Way < kRevealedWays; ++Way)
    {
        Slot& At = Revealed[(First + Way) % kSlots];
        if (At.Used && At.Station == Station) return &At;
        if (!Free && (!At.Used || NowUs > At.AtUs + kAdhocRevealedUs)) Free = &At;
    }
    if (Free) Free->Used = false;
    return Free;
}

bool AdhocFirstKeys::Links(uint64_t Station, const AdhocBeaconKey& Key, uint64_t NowUs)
{
    const Slot* Newest = RevealedOf(Station, NowUs);
    if (Newest && (!Newest->Used || NowUs > Newest->AtUs + kAdhocRevealedUs)) Newest = nullptr;
    AdhocBeaconKey Step = Key;
    uint64_t Steps = 0;
    bool Linked = false;
    while (!Linked && Steps < uint64_t(kAdhocKeySkip))
    {
        Step = HashAdhocBeaconKey(Step);
        ++Steps;
        // That key and the ones before it were revealed: none introduces it.
        if (Newest && Step == Newest->Key) break;
        const Slot& Earlier = Slots[SlotOf(Station, Step)];
        Linked = Earlier.Used && Earlier.Station == Station && Earlier.Key == Step &&
                 NowUs <= Earlier.AtUs + kAdhocForgetUs;
    }
    if (Linked && Newest)
    {
        // The earlier key must come after the newest taken, within the keys
        // the station may have sent since (a bound on a stranger's cost).
        const uint64_t Bound =
            kAdhocKeySkip + (NowUs > Newest->AtUs ? NowUs - Newest->AtUs : 0) / kAdhocCarriedStepUs;
        Linked = false;
        while (!Linked && Steps < Bound)
        {
            Step = HashAdhocBeaconKey(Step);
            ++Steps;
            Linked = Step == Newest->Key;
        }
    }
    if (Linked) return true;
    Slots[SlotOf(Station, Key)] = Slot{Station, Key, NowUs, true};
    return false;
}

void AdhocFirstKeys::Taken(uint64_t Station, const AdhocBeaconKey& Key, uint64_t NowUs)
{
    if (Slot* Newest = RevealedOf(Station, NowUs)) *Newest = Slot{Station, Key, NowUs, true};
}

void AdhocStationKeys::Anchor(const AdhocBeaconKey& Key, uint64_t NowUs)
{
    Anchored = true;
    Left = false;
    Last = Key;
    LastUs = NowUs;
}

bool AdhocStationKeys::Heard(const AdhocBeaconKey& Key, uint64_t NowUs)
{
    if (!Held(NowUs) || !Follows(Key, NowUs)) return false;
    Anchor(Key, NowUs);
    return true;
}

bool AdhocStationKeys::Leave(const AdhocBeaconKey& Key, uint64_t NowUs)
{
    if (!Live(NowUs) || !Follows(Key, NowUs)) return false;
    Left = true;
    Last = Key;
    LastUs = NowUs;
    return true;
}

bool AdhocStationKeys::Held(uint64_t NowUs) const
{
    return Anchored && NowUs <= LastUs + (Carried ? kAdhocCarriedForgetUs : kAdhocForgetUs);
}

bool AdhocStationKeys::Live(uint64_t NowUs) const
{
    return Anchored && !Left && NowUs <= LastUs + kAdhocForgetUs;
}

void AdhocStationKeys::Carry(const AdhocBeaconKey& Key, uint64_t InLastUs)
{
    Anchored = true;
    Left = true;
    Carried = true;
    Last = Key;
    LastUs = InLastUs;
}

namespace
{
constexpr uint8_t kCarriedMagic[4] = {'H', 'V', 'C', '1'};
constexpr size_t kCarriedHead = 8, kCarriedChain = 6 + 8 + 4, kCarriedStation = 6 + 4 + 8 + 8;

void PutLittle(std::vector<uint8_t>& Out, uint64_t Value, int Bytes)
{
    for (int I = 0; I < Bytes; ++I)
        Out.push_back(uint8_t(Value >> (8 * I)));
}
uint64_t GetLittle(const uint8_t* At, int Bytes)
{
    uint64_t Value = 0;
    for (int I = Bytes - 1; I >= 0; --I)
        Value = (Value << 8) | At[I];
    return Value;
}
} // namespace

std::vector<uint8_t> EncodeAdhocCarried(const AdhocCarried& Carried)
{
    const size_t Chains = std::min(Carried.Chains.size(), kAdhocCarriedChains);
    const size_t Stations = std::min(Carried.Stations.size(), kAdhocCarriedStations);
    std::vector<uint8_t> Out(kCarriedMagic, kCarriedMagic + 4);
    Out.reserve(kCarriedHead + Chains * kCarriedChain + Stations * kCarriedStation);
    Out.insert(Out.end(), {uint8_t(Chains), uint8_t(Stations), 0, 0});
    for (size_t I = 0; I < Chains; ++I)
    {
        const AdhocCarried::Chain& Chain = Carried.Chains[I];
        Out.insert(Out.end(), Chain.Address, Chain.Address + 6);
        Out.insert(Out.end(), Chain.Secret.begin(), Chain.Secret.end());
        PutLittle(Out, Chain.Left, 4);
    }
    for (size_t I = 0; I < Stations; ++I)
    {
        const AdhocCarried::Station& Station = Carried.Stations[I];
        Out.insert(Out.end(), Station.Address, Station.Address + 6);
        PutLittle(Out, Station.Ipv4, 4);
        Out.insert(Out.end(), Station.Key.begin(), Station.Key.end());
        PutLittle(Out, Station.LastUs, 8);
    }
    return Out;
}

bool ParseAdhocCarried(const uint8_t* Bytes, size_t Size, AdhocCarried* Out)
{
    if (!Bytes || Size < kCarriedHead || std::memcmp(Bytes, kCarriedMagic, 4) != 0 || Bytes[6] || Bytes[7])
        return false;
    const size_t Chains = Bytes[4], Stations = Bytes[5];
    if (Chains > kAdhocCarriedChains || Stations > kAdhocCarriedStations ||
        Size != kCarriedHead + Chains * kCarriedChain + Stations * kCarriedStation)
        return false;
    AdhocCarried Carried;
    const uint8_t* At = Bytes + kCarriedHead;
    for (size_t I = 0; I < Chains; ++I, At += kCarriedChain)
    {
        AdhocCarried::Chain Chain;
        std::memcpy(Chain.Address, At, 6);
        std::memcpy(Chain.Secret.data(), At + 6, 8);
        Chain.Left = uint32_t(GetLittle(At + 14, 4));
        if (Chain.Left == 0 || Chain.Left > AdhocKeyChain::kLength) return false;
        Carried.Chains.push_back(Chain);
    }
    for (size_t I = 0; I < Stations; ++I, At += kCarriedStation)
    {
        AdhocCarried::Station Station;
        std::memcpy(Station.Address, At, 6);
        Station.Ipv4 = uint32_t(GetLittle(At + 6, 4));
        std::memcpy(Station.Key.data(), At + 10, 8);
        Station.LastUs = GetLittle(At + 18, 8);
        Carried.Stations.push_back(Station);
    }
    *Out = std::move(Carried);
    return true;
}

bool ParseAdhocPort(const char* Text, uint16_t* Port)
{
    char* End = nullptr;
    errno = 0;
    const long Value = std::strtol(Text, &End, 10);
    if (End == Text || *End != 0 || errno != 0 || Value < 1024 || Value > 0xFFFF - 256) return false;
    *Port = uint16_t(Value);
    return true;
}

bool TakeCarriedAdhocDirectory(AdhocCarried* Out)
{
    const char* Named = std::getenv(kCarriedVariable);
    if (!Named) return false;
    char* End = nullptr;
    const long Fd = std::strtol(Named, &End, 10);
    const bool Number = End != Named && *End == 0 && Fd > 2 && Fd < 65536;
    unsetenv(kCarriedVariable);
    if (!Number) return false;
    // Only the sealed memory file an exec of this program left: any other
    // descriptor the variable names is left alone.
    char Link[64] = {};
    const std::string Path = "/proc/self/fd/" + std::to_string(Fd);
    const ssize_t Length = readlink(Path.c_str(), Link, sizeof(Link) - 1);
    const std::string Expected = std::string("/memfd:") + kCarriedName;
    const int Seals = Length > 0 && std::strncmp(Link, Expected.c_str(), Expected.size()) == 0
                          ? fcntl(int(Fd), F_GET_SEALS)
                          : -1;
    if (Seals < 0 || !(Seals & F_SEAL_WRITE)) return false;
    // One byte more than the largest record: a longer file is refused whole.
    std::vector<uint8_t> Bytes(kCarriedHead + kAdhocCarriedChains * kCarriedChain +
                               kAdhocCarriedStations * kCarriedStation + 1);
    const ssize_t Got = pread(int(Fd), Bytes.data(), Bytes.size(), 0);
    close(int(Fd));
    if (Got <= 0 || !ParseAdhocCarried(Bytes.data(), size_t(Got), Out))
    {
        std::fprintf(stderr, "adhoc: what the program before carried is unreadable; nothing is taken on\n");
        return false;
    }
    return true;
}

AdhocStampedDatagram::AdhocStampedDatagram(void* Buffer, size_t Size) : Into{Buffer, Size}
{
    Message.msg_name = &From;
    Message.msg_namelen = sizeof(From);
    Message.msg_iov = &Into;
    Message.msg_iovlen = 1;
    Message.msg_control = Control;
    Message.msg_controllen = sizeof(Control);
}

ssize_t AdhocStampedDatagram::Read(int Fd, int Flags)
{
    Message.msg_namelen = sizeof(From);
    Message.msg_controllen = sizeof(Control);
    return recvmsg(Fd, &Message, Flags);
}

uint64_t AdhocReceiveStamp(const msghdr& Message)
{
    if (Message.msg_flags & MSG_CTRUNC) return 0;
    for (const cmsghdr* At = CMSG_FIRSTHDR(&Message); At;
         At = CMSG_NXTHDR(const_cast<msghdr*>(&Message), const_cast<cmsghdr*>(At)))
        if (At->cmsg_level == SOL_SOCKET && At->cmsg_type == SCM_TIMESTAMP &&
            At->cmsg_len >= CMSG_LEN(sizeof(timeval)))
        {
            timeval Stamp;
            std::memcpy(&Stamp, CMSG_DATA(At), sizeof(Stamp));
            if (Stamp.tv_sec < 0 || Stamp.tv_usec < 0) return 0;
            return uint64_t(Stamp.tv_sec) * 1000000u + uint64_t(Stamp.tv_usec);
        }
    return 0;
}

uint32_t AdhocRandomWord()
{
    for (;;)
    {
        const AdhocBeaconKey Key = RandomKey();
        const uint32_t Word =
            uint32_t(Key[0]) | (uint32_t(Key[1]) << 8) | (uint32_t(Key[2]) << 16) | (uint32_t(Key[3]) << 24);
        if (Word != 0) return Word;
    }
}

uint64_t AdhocDroppedPackets()
{
    return GDropped.load();
}

void CountAdhocDropped()
{
    // Told at the first, second, fourth... drop, so a flood stays quiet.
    const uint64_t Count = GDropped.fetch_add(1) + 1;
    if ((Count & (Count - 1)) == 0)
        std::fprintf(stderr, "adhoc: %llu packets dropped (unknown sender or form)\n",
                     static_cast<unsigned long long>(Count));
}

const AdhocNetwork& AdhocNetworkConfig()
{
    static const AdhocNetwork Network = ReadNetworkConfig();
    return Network;
}

void AnnounceAdhocStation(const AdhocStationRecord& Record)
{
    Directory().Announce(Record);
}

void WithdrawAdhocStation(const uint8_t Address[6])
{
    Directory().Withdraw(Address);
}

void WatchAdhocLanDirectory(int Fd)
{
    Directory().Watch(Fd);
}

void UnwatchAdhocLanDirectory(int Fd)
{
    Directory().Unwatch(Fd);
}

bool LookupAdhocLanStation(const uint8_t Address[6], AdhocStationRecord* Out, uint64_t ArrivedUs)
{
    return Directory().Lookup(Address, Out, SteadyMicroseconds(), ArrivedUs);
}

std::vector<AdhocStationRecord> AdhocLanStations()
{
    return Directory().All();
}

struct AdhocBeaconDirectory::State
{
    LanDirectory Directory{LanDirectory::Offline{}};
};

AdhocBeaconDirectory::AdhocBeaconDirectory() : Inner(new State) {}

AdhocBeaconDirectory::~AdhocBeaconDirectory() = default;

void AdhocBeaconDirectory::Receive(const uint8_t* Bytes, size_t Size, uint32_t FromIp, uint64_t NowUs,
                                   uint64_t ArrivedUs)
{
    Inner->Directory.Receive(Bytes, Size, FromIp, NowUs, ArrivedUs);
}

void AdhocBeaconDirectory::Resume(const AdhocCarried& Carried, uint64_t NowUs)
{
    Inner->Directory.ResumeOffline(Carried, NowUs);
}

bool AdhocBeaconDirectory::Lookup(const uint8_t Address[6], uint64_t NowUs, AdhocStationRecord* Out,
                                  uint64_t ArrivedUs)
{
    return Inner->Directory.Lookup(Address, Out, NowUs, ArrivedUs);
}
} // namespace host

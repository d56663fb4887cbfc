// Internal to the ad hoc network of the host layer (psp_net_adhoc.h): one
// station's state, its registry file and its event thread. The console calls
// run on the program's threads one at a time per station; only the event
// queue is shared with the station's event thread.
#pragma once

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/net/psp_net_adhoc.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace host
{
struct AdhocPdpEntry
{
    int Fd = -1;
    uint16_t Port = 0;
};

struct AdhocPtpEntry
{
    enum Kind
    {
        Opened,
        Connecting,
        Connected,
        Listening,
        Closed,
    };
    Kind State = Opened;
    int Fd = -1;
    uint16_t Port = 0;
    uint8_t Peer[6] = {};
    uint16_t PeerPort = 0;
    bool Accepted = false; // shares its listener's port
    uint32_t Interval = 0;
    int32_t Count = 0;
    bool ConnectStarted = false;
    uint64_t ConnectStartUs = 0;
    // Accepted connections whose hello (peer address and port) is incomplete.
    struct Incoming
    {
        int Fd;
        uint8_t Hello[8];
        int Have;
        sockaddr_in From;
    };
    std::vector<Incoming> Pending;
};

class AdhocStation
{
public:
    explicit AdhocStation(const uint8_t InAddress[6]);
    ~AdhocStation();

    // Raises an event on the event thread and waits until its handlers ran.
    void Post(int32_t Event, int32_t Code);
    // Writes this station's registry file (or removes it when it has nothing
    // to tell).
    void Publish();
    // The live record of the station with this address; false when none.
    // ArrivedUs (the system's receive stamp of a datagram from the station,
    // real-time microseconds; 0 unknown): on a local network also the record
    // of a station that left after that datagram came, so that what it sent
    // before its leaving beacon still reaches this station.
    bool Lookup(const uint8_t Address[6], AdhocStationRecord* Out, uint64_t ArrivedUs = 0);
    // The records of every live station but this one.
    std::vector<AdhocStationRecord> Others();
    // Consumes one scripted failure of a control or socket call.
    bool TakeControlFailure(int32_t* Code);
    bool TakeSocketFailure(int32_t* Code);
    // Leaves the group without an event (term, destruction).
    void LeaveQuietly();
    void CloseSockets();
    uint16_t FreePort();

    uint8_t Address[6];
    bool Modules[3] = {};
    bool NetReady = false, AdhocReady = false, ControlReady = false, MatchingReady = false;
    SceNetAdhocctlAdhocId Product = {};
    bool WlanOn = true;
    int32_t ControlState = PSP_ADHOCCTL_STATE_DISCONNECTED;
    std::string Group;
    bool Hosts = false;
    // The groups the last scan saw: name and host address.
    std::vector<std::pair<std::string, AdhocStationRecord>> ScanResults;
    // A scan on a local network listens on this thread, then raises its event.
    std::thread ScanThread;

    int32_t ControlFailureCode = 0, ControlFailures = 0;
    int32_t SocketFailureCode = 0, SocketFailures = 0;
    int32_t ControlCalls = 0;

    std::map<int32_t, AdhocPdpEntry> Pdp;
    std::map<int32_t, AdhocPtpEntry> Ptp;
    int32_t NextId = 1;

    int32_t SharingStatus = PSP_UTILITY_DIALOG_NONE;
    SceUtilityGameSharingParams* SharingParams = nullptr;

    struct Handler
    {
        SceNetAdhocctlHandler Function = nullptr;
        void* Argument = nullptr;
    };
    std::mutex EventLock;
    Handler Handlers[kAdhocctlHandlerSlots];
    // Readable once a control event's handlers have run (an eventfd), so a
    // wait for datagrams also ends on a change of the group.
    int EventSignal = -1;

private:
    void EventLoop();
    std::string FilePath() const;

    std::condition_variable EventWake, EventDone;
    std::deque<std::pair<int32_t, int32_t>> Events;
    uint64_t Posted = 0, Delivered = 0;
    bool Stopping = false;
    std::thread EventThread;

    struct CacheEntry
    {
        uint64_t Inode = 0, Size = 0;
        int64_t ModifiedNs = 0;
        AdhocStationRecord Record;
    };
    std::map<std::string, CacheEntry> Cache;
};

// The host port a socket is bound to.
uint16_t AdhocHostPort(int Fd);

// Where the stations of this process live: the loopback with its registry
// folder, or a local network (read once from the environment).
struct AdhocNetwork
{
    bool Lan = false;
    // HALVORN_ADHOC_INTERFACE names no interface with an IPv4 address: the
    // stations start with their WLAN switch off.
    bool InterfaceMissing = false;
    uint32_t LocalIp = 0x7F000001; // host order
    uint32_t BroadcastIp = 0;
    uint16_t BeaconPort = 40608;
};
const AdhocNetwork& AdhocNetworkConfig();
// Reads a beacon port (HALVORN_ADHOC_PORT): a whole number from 1024 to
// 65279 (the game's sockets take the 255 ports after it); false otherwise.
bool ParseAdhocPort(const char* Text, uint16_t* Port);
// The local network's directory: the stations heard by their beacons.
// Announce sends a station's beacon at once and then every 250 ms until it
// is withdrawn (a leaving beacon tells the others at once).
void AnnounceAdhocStation(const AdhocStationRecord& Record);
void WithdrawAdhocStation(const uint8_t Address[6]);
bool LookupAdhocLanStation(const uint8_t Address[6], AdhocStationRecord* Out, uint64_t ArrivedUs = 0);
// The system's receive stamp (real-time microseconds) of the control
// message of a datagram read with SO_TIMESTAMP on; 0 without one.
uint64_t AdhocReceiveStamp(const struct msghdr& Message);
// One datagram read into Buffer with its sender and its receive stamp: the
// message's parts live here, so it is neither copied nor moved.
struct AdhocStampedDatagram
{
    AdhocStampedDatagram(void* Buffer, size_t Size);
    AdhocStampedDatagram(const AdhocStampedDatagram&) = delete;
    AdhocStampedDatagram& operator=(const AdhocStampedDatagram&) = delete;
    // recvmsg with Flags: the datagram's size (past Size with MSG_TRUNC), or -1.
    ssize_t Read(int Fd, int Flags);
    uint64_t ArrivedUs() const { return AdhocReceiveStamp(Message); }

    sockaddr_in From{};
    iovec Into{};
    alignas(cmsghdr) uint8_t Control[CMSG_SPACE(sizeof(timeval))];
    msghdr Message{};
};
std::vector<AdhocStationRecord> AdhocLanStations();
// Counts a packet dropped by the checks.
void CountAdhocDropped();
// Reads what a directory carried across the exec that started this program
// (HALVORN_ADHOC_CARRIED names the sealed memory file; the variable is
// removed and the file closed); false when nothing readable was carried.
bool TakeCarriedAdhocDirectory(AdhocCarried* Out);

// The station the console calls act on.
AdhocStation& CurrentStation();

// How far a wait moves a clock that only moves when waited on (tests), per look.
constexpr uint64_t kAdhocWaitStepUs = 100;
// The same for a wait on something that changes slowly (a peer that does not
// listen yet, a stream's queue draining).
constexpr uint64_t kAdhocSlowStepUs = 1000;

// A descriptor that turns readable when the directory of stations changes (a
// station publishes its record, with a new listener say, or leaves): a
// connect to a peer that does not listen yet blocks on it. One per wait.
class AdhocDirectoryWatch
{
public:
    AdhocDirectoryWatch();
    ~AdhocDirectoryWatch();
    AdhocDirectoryWatch(const AdhocDirectoryWatch&) = delete;
    AdhocDirectoryWatch& operator=(const AdhocDirectoryWatch&) = delete;
    // -1 when the system gave none: the wait then only looks again in time.
    int Descriptor() const { return Fd; }
    // Takes what made it readable. Called before the directory is read, so
    // that a change after the read wakes the next wait.
    void Clear();

private:
    int Fd = -1;
    bool Lan = false;
};
// The local network's directory tells these descriptors (eventfds) of its
// changes.
void WatchAdhocLanDirectory(int Fd);
void UnwatchAdhocLanDirectory(int Fd);

// Waits on the host clock for up to Timeout microseconds while Ready answers
// false; true once it answered true. Between looks it blocks until one of
// the descriptors that Descriptors names for the current state is ready, or
// the time is up. Descriptors fills a vector of pollfd and answers how far a
// look may move a clock that only moves when waited on.
template <typename F, typename D> bool WaitOnHostClock(uint32_t TimeoutUs, F Ready, D Descriptors)
{
    ClockSource& Source = Clock();
    const uint64_t Start = Source.NowMicroseconds();
    std::vector<pollfd> Fds;
    for (;;)
    {
        if (Ready()) return true;
        const uint64_t Spent = Source.NowMicroseconds() - Start;
        if (Spent >= TimeoutUs) return false;
        Fds.clear();
        const uint64_t Step = Descriptors(Fds);
        // With nothing to wait on in the system it looks again after Step.
        Source.WaitForDescriptors(
            Fds.data(), Fds.size(),
            Fds.empty() ? std::min<uint64_t>(TimeoutUs - Spent, Step) : TimeoutUs - Spent, Step);
    }
}
} // namespace host

// The console's ad hoc network on Linux: the network and ad hoc modules, the
// ad hoc control service (create, connect, join, scan and leave groups, with
// its event handlers), datagram (PDP) sockets over UDP and stream (PTP)
// sockets over TCP, matching, the WLAN switch and the game-sharing dialog, so
// that two programs play together, on one machine (127.0.0.1, the default)
// or on two machines of one local network.
//
// Stations: every console is a station with its own 6-byte address. A
// program has one (its address made from the process id); tests make more
// and switch between them (host::SelectAdhocStation), so that two consoles
// share one process. Every console call acts on the selected station.
//
// Registry: a folder shared by the programs of one machine holds one small
// text file per station: its process, the group it hosts or joined, its
// product and the host ports of its open sockets (each socket binds a free
// port the system picks). Senders look a peer's ports up there; a station of
// a process that has ended is ignored. Only the owner writes its file
// (written aside, then renamed over).
//
// Local network: HALVORN_ADHOC_INTERFACE names an interface ("eth0") or one
// of its IPv4 addresses. Stations then announce themselves by UDP broadcast
// beacons on that interface's broadcast address (port HALVORN_ADHOC_PORT,
// default 40608; every 250 ms and at each change) instead of registry files,
// and their sockets bind that address at ports from the next 255. A station
// not heard for 3 s is gone. Its address is 02:48, the low byte of the
// interface address and the low 24 bits of the process id.
//
// Checks: a datagram is taken only from a known station (its beacon or
// registry record), from the address and a port that station announced,
// and from a member of this station's group; a stream's hello likewise. Anything else is dropped and counted
// (host::AdhocDroppedPackets), as are unreadable beacons.
//
// Events: a host thread per station calls the registered handlers; a control
// call that raises an event returns once the handlers have run, so callers
// and tests see its flags at once. Handlers must only set flags.
//
// Waits: blocking socket calls, connection set-up and its time-out run on the
// host clock (host_clock.h), so a manual clock drives them without sleeping;
// on the machine's clock they block in poll() on their socket (a connect to a
// peer that does not listen yet, and a flush, look again every millisecond).
// Costs: a datagram carries an 8-byte header (sender address and port); a
// stream starts with one 8-byte hello; a send looks the peer up by one stat
// of its registry file.
#pragma once

#include "platform/host/kernel/psp_types.h"
#include "platform/host/kernel/psp_utility.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Ad hoc result codes (the console's).
constexpr int32_t kSceNetErrorAdhocBufferTooSmall = int32_t(0x80400706);
constexpr int32_t kSceNetErrorAdhocInvalidSocketId = int32_t(0x80410701);
constexpr int32_t kSceNetErrorAdhocInvalidAddress = int32_t(0x80410702);
constexpr int32_t kSceNetErrorAdhocInvalidPort = int32_t(0x80410703);
constexpr int32_t kSceNetErrorAdhocInvalidDataLength = int32_t(0x80410705);
constexpr int32_t kSceNetErrorAdhocWouldBlock = int32_t(0x80410709);
constexpr int32_t kSceNetErrorAdhocPortInUse = int32_t(0x8041070a);
constexpr int32_t kSceNetErrorAdhocNotConnected = int32_t(0x8041070b);
constexpr int32_t kSceNetErrorAdhocDisconnected = int32_t(0x8041070c);
constexpr int32_t kSceNetErrorAdhocNotListened = int32_t(0x8041070e);
constexpr int32_t kSceNetErrorAdhocSocketIdNotAvailable = int32_t(0x8041070f);
constexpr int32_t kSceNetErrorAdhocInvalidArgument = int32_t(0x80410711);
constexpr int32_t kSceNetErrorAdhocNotInitialized = int32_t(0x80410712);
constexpr int32_t kSceNetErrorAdhocAlreadyInitialized = int32_t(0x80410713);
constexpr int32_t kSceNetErrorAdhocTimeout = int32_t(0x80410715);
constexpr int32_t kSceNetErrorAdhocConnectionRefused = int32_t(0x80410718);
constexpr int32_t kSceNetErrorAdhocctlAlreadyConnected = int32_t(0x80410b02);
constexpr int32_t kSceNetErrorAdhocctlWlanSwitchOff = int32_t(0x80410b03);
constexpr int32_t kSceNetErrorAdhocctlInvalidArgument = int32_t(0x80410b04);
constexpr int32_t kSceNetErrorAdhocctlTimeout = int32_t(0x80410b05);
constexpr int32_t kSceNetErrorAdhocctlHandlerNotFound = int32_t(0x80410b06);
constexpr int32_t kSceNetErrorAdhocctlAlreadyInitialized = int32_t(0x80410b07);
constexpr int32_t kSceNetErrorAdhocctlNotInitialized = int32_t(0x80410b08);
constexpr int32_t kSceNetErrorAdhocctlDisconnected = int32_t(0x80410b09);
constexpr int32_t kSceNetErrorAdhocctlNoChannel = int32_t(0x80410b0d);
constexpr int32_t kSceNetErrorAdhocctlBusy = int32_t(0x80410b10);
// The utility dialogs: already running, or asked in the wrong state.
constexpr int32_t kSceErrorUtilityBadStatus = int32_t(0x80110004);
constexpr int32_t kSceErrorUtilityBadParams = int32_t(0x80110005);
// The game-sharing dialog's result when the upload file cannot be read.
constexpr int32_t kSceErrorGameSharingNoFile = int32_t(0x80110702);

constexpr int32_t PSP_NET_MODULE_COMMON = 1;
constexpr int32_t PSP_NET_MODULE_ADHOC = 2;

// Events of the ad hoc control service.
constexpr int32_t PSP_ADHOCCTL_EVENT_ERROR = 0;
constexpr int32_t PSP_ADHOCCTL_EVENT_CONNECT = 1;
constexpr int32_t PSP_ADHOCCTL_EVENT_DISCONNECT = 2;
constexpr int32_t PSP_ADHOCCTL_EVENT_SCAN = 3;
constexpr int32_t PSP_ADHOCCTL_EVENT_GAME = 4;
// States of the ad hoc control service.
constexpr int32_t PSP_ADHOCCTL_STATE_DISCONNECTED = 0;
constexpr int32_t PSP_ADHOCCTL_STATE_CONNECTED = 1;
constexpr int32_t PSP_ADHOCCTL_STATE_SCANNING = 2;
constexpr int32_t kAdhocctlHandlerSlots = 4;
constexpr int32_t kAdhocGroupNameLength = 8;

typedef void (*SceNetAdhocctlHandler)(int32_t Event, int32_t Error, void* Argument);

// The product a group belongs to: scans see only groups of the same product.
struct SceNetAdhocctlAdhocId
{
    int32_t type;
    char data[9];
    uint8_t padding[3];
};
static_assert(sizeof(SceNetAdhocctlAdhocId) == 16);

// One group seen by a scan. The name has no terminator when it has 8 characters.
struct SceNetAdhocctlScanInfo
{
    SceNetAdhocctlScanInfo* next;
    int32_t channel;
    char name[kAdhocGroupNameLength];
    uint8_t bssid[6];
    uint8_t padding[2];
    int32_t mode;
};

// The game-sharing dialog's parameters (100 bytes).
struct SceUtilityGameSharingParams
{
    SceUtilityDialogBase base;
    char name[8];     // the sharing name, six letters
    int32_t mode;     // 1 single send
    int32_t dataType; // 1 a file
    char filePath[32];
    uint32_t dataSize;
};
static_assert(sizeof(SceUtilityGameSharingParams) == 100);

extern "C"
{
    int32_t sceUtilityLoadNetModule(int32_t Module);
    int32_t sceUtilityUnloadNetModule(int32_t Module);
    int32_t sceNetInit(int32_t PoolSize, int32_t CalloutPriority, int32_t CalloutStack,
                       int32_t NetintrPriority, int32_t NetintrStack);
    int32_t sceNetTerm();
    int32_t sceNetAdhocInit();
    int32_t sceNetAdhocTerm();
    // This station's address.
    int32_t sceNetGetLocalEtherAddr(uint8_t* Address);
    // "xx:xx:xx:xx:xx:xx" into six bytes; an unreadable text gives zeros.
    void sceNetEtherStrton(const char* Text, uint8_t* Address);
    // 1 when the WLAN switch is on.
    int32_t sceWlanGetSwitchState();

    int32_t sceNetAdhocctlInit(int32_t StackSize, int32_t Priority, const SceNetAdhocctlAdhocId* Product);
    int32_t sceNetAdhocctlTerm();
    // The handler's id (the lowest free slot), or a negative code.
    int32_t sceNetAdhocctlAddHandler(SceNetAdhocctlHandler Handler, void* Argument);
    int32_t sceNetAdhocctlDelHandler(int32_t Id);
    // Hosts a group (the name's first 8 characters); the connect event follows.
    int32_t sceNetAdhocctlCreate(const char* Name);
    // Joins the group of that name, or hosts it when nobody does.
    int32_t sceNetAdhocctlConnect(const char* Name);
    // Joins the group of a scan record; a group that is gone times out.
    int32_t sceNetAdhocctlJoin(const SceNetAdhocctlScanInfo* Group);
    // Looks for groups of this station's product; the scan event follows.
    int32_t sceNetAdhocctlScan();
    // With Buffer null: the bytes the last scan's records need; else fills
    // whole records (linked by next) and sets *Length to the bytes written.
    int32_t sceNetAdhocctlGetScanInfo(int32_t* Length, void* Buffer);
    int32_t sceNetAdhocctlDisconnect();
    int32_t sceNetAdhocctlGetState(int32_t* State);

    // Datagram sockets. Ids are positive.
    int32_t sceNetAdhocPdpCreate(const uint8_t* Address, uint16_t Port, uint32_t BufferSize, int32_t Flags);
    int32_t sceNetAdhocPdpSend(int32_t Id, const uint8_t* Destination, uint16_t Port, const void* Data,
                               int32_t Length, uint32_t Timeout, int32_t NonBlocking);
    // A datagram larger than *Length stays queued: kSceNetErrorAdhocBufferTooSmall
    // with *Length set to its size.
    int32_t sceNetAdhocPdpRecv(int32_t Id, uint8_t* Sender, uint16_t* Port, void* Data, int32_t* Length,
                               uint32_t Timeout, int32_t NonBlocking);
    int32_t sceNetAdhocPdpDelete(int32_t Id, int32_t Flags);

    // Stream sockets. Port 0 opens from any free port. A connect to a peer
    // that does not listen yet stays in progress (kSceNetErrorAdhocWouldBlock)
    // until Interval × Count microseconds have passed, then times out.
    int32_t sceNetAdhocPtpOpen(const uint8_t* Address, uint16_t Port, const uint8_t* Destination,
                               uint16_t DestinationPort, uint32_t BufferSize, uint32_t Interval,
                               int32_t Count, int32_t Flags);
    int32_t sceNetAdhocPtpConnect(int32_t Id, uint32_t Timeout, int32_t NonBlocking);
    int32_t sceNetAdhocPtpListen(const uint8_t* Address, uint16_t Port, uint32_t BufferSize,
                                 uint32_t Interval, int32_t Count, int32_t Backlog, int32_t Flags);
    // The new connection's id, with the peer's address and port.
    int32_t sceNetAdhocPtpAccept(int32_t Id, uint8_t* Peer, uint16_t* Port, uint32_t Timeout,
                                 int32_t NonBlocking);
    // *Length: in the bytes to send or the room, out the bytes sent or received.
    // A blocking call with time-out 0 tries once (kSceNetErrorAdhocWouldBlock
    // when it cannot go on at once).
    int32_t sceNetAdhocPtpSend(int32_t Id, const void* Data, int32_t* Length, uint32_t Timeout,
                               int32_t NonBlocking);
    int32_t sceNetAdhocPtpRecv(int32_t Id, void* Data, int32_t* Length, uint32_t Timeout,
                               int32_t NonBlocking);
    int32_t sceNetAdhocPtpFlush(int32_t Id, uint32_t Timeout, int32_t NonBlocking);
    int32_t sceNetAdhocPtpClose(int32_t Id, int32_t Flags);

    int32_t sceNetAdhocMatchingInit(int32_t PoolSize);
    int32_t sceNetAdhocMatchingTerm();

    // The game-sharing dialog: init makes it visible; it ends when the host
    // says so (host::FinishGameSharing) or at once when the upload file
    // cannot be read; shutdown from the quit state finishes it.
    int32_t sceUtilityGameSharingInitStart(SceUtilityGameSharingParams* Params);
    int32_t sceUtilityGameSharingGetStatus();
    int32_t sceUtilityGameSharingUpdate(int32_t Steps);
    int32_t sceUtilityGameSharingShutdownStart();
}

namespace host
{
class AdhocStation;

// A station with this address (tests: a second console in the process).
AdhocStation* CreateAdhocStation(const uint8_t Address[6]);
// Leaves its group, closes its sockets, removes its registry file.
void DestroyAdhocStation(AdhocStation* Station);
// Makes Station the one the console calls act on (null: the program's own);
// returns the one selected before.
AdhocStation* SelectAdhocStation(AdhocStation* Station);

// The registry folder (made 0700 when first used). Default: the environment
// variable HALVORN_ADHOC_DIR, else halvorn-adhoc in the user's private
// temporary folder (PrivateTempFolder). A folder that is a link, another
// user's, or writable by group or others is not used: no station is then
// published or found.
void SetAdhocRegistry(const std::string& Folder);
std::string AdhocRegistry();

// On the selected station:
void SetWlanSwitch(bool On);
// Raises a control event as the console would (returns once handlers ran).
void RaiseAdhocctlEvent(int32_t Event, int32_t Code);
// The next Count control calls (create, connect, join, scan, disconnect)
// answer Code without doing anything.
void FailAdhocctlCalls(int32_t Code, int32_t Count);
// The next Count socket transfers (send, receive, connect, accept, flush)
// answer Code without doing anything.
void FailAdhocSocketCalls(int32_t Code, int32_t Count);
// Ends the running game-sharing dialog with Result (the quit state follows).
void FinishGameSharing(int32_t Result);
// Control calls answered so far (retry tests).
int32_t AdhocctlCalls();

// Parsing of outside bytes, exposed for the fuzz targets: a datagram's
// header (false when too short), and a station's registry record.
struct AdhocDatagramHeader
{
    uint8_t Address[6];
    uint16_t Port;
};
bool ParseAdhocDatagram(const uint8_t* Bytes, size_t Size, AdhocDatagramHeader* Header);
struct AdhocStationRecord
{
    int64_t Process = 0;
    uint8_t Address[6] = {};
    std::string Group; // 1 to 8 characters, empty when in none
    bool Hosts = false;
    SceNetAdhocctlAdhocId Product = {};
    // (ad hoc port, host port) of the open datagram sockets and listeners.
    std::vector<std::pair<uint16_t, uint16_t>> Datagram, Listen;
    // Where its sockets are (host order): 127.0.0.1 for registry records,
    // the beacon's sender on a local network.
    uint32_t Ipv4 = 0x7F000001;
    // On a local network: the key of its beacon (see AdhocBeaconKey).
    std::array<uint8_t, 8> Key = {};
};
// False when a line is unreadable; the parts read stay in Out.
bool ParseAdhocStationRecord(const std::string& Text, AdhocStationRecord* Out);
std::string FormatAdhocStationRecord(const AdhocStationRecord& Record);

// A station's beacon on a local network (binary, little-endian): "HVB2",
// the station address, flags (1 hosts, 2 leaving), the group's length and 8
// bytes, the product, the counts of datagram and listening ports (16 at most
// each), a zero byte, the 8-byte key, and the (ad hoc port, host port) pairs.
// The record's Ipv4 and Process are not carried.
//
// Keys: a station draws one secret a run and makes of it a chain of keys,
// each the hash of the next (the first 8 bytes of its SHA-256). Its beacons
// carry the chain from its end backwards, a new key each beacon, its leaving
// beacon too: nobody else can make the key that comes after one heard. A
// directory takes a station once two of its keys link (the first key heard
// that leads to one heard before anchors it), and from then on takes its
// record, its ports and its leaving only from beacons whose key leads to the
// last one taken (in at most kAdhocKeySkip steps, for lost beacons). A
// stranger's beacons in its name, with made-up keys or keys copied from
// beacons already heard, change nothing however many come, also before the
// station is first taken; the station is forgotten on its own leaving, or
// when its keys stop for 3 s. The newest key taken from a station outlives
// that for kAdhocRevealedUs: until then two linked keys take the station
// again only when they come after it (its own chain going on after a
// silence), never keys it revealed before (a stranger's replay).
//
// Across a relaunch (the loader's exec) a directory carries its key chains
// and the chains it holds into the next program (AdhocCarried): a station
// that goes on in the next program goes on with its chain, and the next
// program holds the stations its predecessor held, so a stranger's chain in
// a peer's name is refused there as it was before (the match that a relaunch
// begins meets the peer the lobby met). A carried station is held through a
// silence of kAdhocCarriedForgetUs, longer than a match survives one, its
// keys skipping as many beacons as the silence took: a cut link that comes
// back finds the peer's name still its own.
constexpr size_t kAdhocBeaconMaxPorts = 16;
using AdhocBeaconKey = std::array<uint8_t, 8>;
// The key that Key follows (the first 8 bytes of its SHA-256).
AdhocBeaconKey HashAdhocBeaconKey(const AdhocBeaconKey& Key);
// A station not heard for this long is gone.
constexpr uint64_t kAdhocForgetUs = 3'000'000;
// Keys of a station that may go unheard between two taken (10 s of beacons).
constexpr int kAdhocKeySkip = 40;
// A carried station's chain is held this long without a key (a match whose
// peer is silent for 21 s is lost), and its keys may skip one more per
// kAdhocCarriedStepUs of silence (twice the beacons' pace).
constexpr uint64_t kAdhocCarriedForgetUs = 60'000'000;
constexpr uint64_t kAdhocCarriedStepUs = 125'000;
// The newest key taken from a station is remembered this long after it was
// taken (past its forgetting); a station's keys may skip kAdhocKeySkip and
// one more per kAdhocCarriedStepUs since then to reach it (4,840 at most).
constexpr uint64_t kAdhocRevealedUs = 600'000'000;

// The keys one station sends, from its secret. It keeps one key in 256 and
// the 256 in use: 4 KB, and 256 hashes every 256 keys.
class AdhocKeyChain
{
public:
    // 65,536 keys: four and a half hours of beacons.
    static constexpr uint32_t kLength = 1u << 16;
    explicit AdhocKeyChain(const AdhocBeaconKey& Secret, uint32_t Length = kLength);
    // The chain of Secret with Left keys still to come (one carried across a
    // relaunch; Left at most Length).
    AdhocKeyChain(const AdhocBeaconKey& Secret, uint32_t Length, uint32_t Left);
    const AdhocBeaconKey& Secret() const { return Checkpoints.front(); }
    // The next key to send: its hash is the key sent before.
    AdhocBeaconKey Next();
    // Keys still to come (the secret itself is never sent).
    uint32_t Left() const { return Remaining; }

private:
    static constexpr uint32_t kStride = 256;
    std::vector<AdhocBeaconKey> Checkpoints; // the keys at multiples of kStride hashes from the secret
    std::vector<AdhocBeaconKey> Segment;     // the kStride keys from checkpoint SegmentAt on
    uint32_t SegmentAt = UINT32_MAX;
    uint32_t Remaining = 0; // the next key is this many hashes from the secret
};

// The keys heard from stations not taken yet, in a table of fixed size
// whose slots a secret of the directory's own chooses (a flood overwrites a
// station's key only by chance, and costs no memory).
class AdhocFirstKeys
{
public:
    explicit AdhocFirstKeys(const AdhocBeaconKey& Salt);
    // True when Key leads to a key heard from Station within kAdhocForgetUs
    // (the station can be taken, anchored at Key), and that key comes after
    // the newest one Taken from the station within kAdhocRevealedUs (in the
    // steps its silence allows); else Key is kept.
    bool Links(uint64_t Station, const AdhocBeaconKey& Key, uint64_t NowUs);
    // The directory took Key from Station (the newest of its keys so far).
    void Taken(uint64_t Station, const AdhocBeaconKey& Key, uint64_t NowUs);

private:
    struct Slot
    {
        uint64_t Station = 0;
        AdhocBeaconKey Key = {};
        uint64_t AtUs = 0;
        bool Used = false;
    };
    static constexpr size_t kSlots = 4096;
    size_t SlotOf(uint64_t Station, const AdhocBeaconKey& Key) const;
    // The slot of Station's newest key taken, one of kRevealedWays from the
    // first its address chooses; a slot keeps its station until
    // kAdhocRevealedUs pass (a flood of new stations pushes no older one
    // out). Null when all are another's.
    static constexpr size_t kRevealedWays = 4;
    Slot* RevealedOf(uint64_t Station, uint64_t NowUs);
    AdhocBeaconKey Salt;
    std::vector<Slot> Slots;
    std::vector<Slot> Revealed;
};

// What a directory knows of one station's keys.
class AdhocStationKeys
{
public:
    // The station is taken (its keys linked, AdhocFirstKeys): Key anchors it.
    void Anchor(const AdhocBeaconKey& Key, uint64_t NowUs);
    // A beacon with Key arrived: true when it is taken, a key that leads to
    // the last taken while the chain is held.
    bool Heard(const AdhocBeaconKey& Key, uint64_t NowUs);
    // A leaving beacon with Key: true when the station was there and the key
    // leads to the last taken; the station is gone, its chain still held.
    bool Leave(const AdhocBeaconKey& Key, uint64_t NowUs);
    // Whether the station is there: a key taken within kAdhocForgetUs and
    // no leaving since.
    bool Live(uint64_t NowUs) const;
    // Whether its chain still holds: a key taken within kAdhocForgetUs
    // (kAdhocCarriedForgetUs for a carried station), also a leaving, so that
    // only the station's own keys bring it back.
    bool Held(uint64_t NowUs) const;
    // A leaving beacon was taken (and no key since).
    bool HasLeft() const { return Anchored && Left; }
    // The station as the program before a relaunch held it: Key the last of
    // its keys taken, at LastUs. Held, not there until its next key comes.
    void Carry(const AdhocBeaconKey& Key, uint64_t LastUs);
    const AdhocBeaconKey& LastKey() const { return Last; }
    uint64_t LastTakenUs() const { return LastUs; }

private:
    bool Follows(const AdhocBeaconKey& Key, uint64_t NowUs) const;
    AdhocBeaconKey Last = {};
    uint64_t LastUs = 0;
    bool Anchored = false;
    bool Left = false;
    bool Carried = false;
};

// What a directory carries across a relaunch (binary, little-endian):
// "HVC1", the counts of chains and stations (one byte each, at most
// kAdhocCarriedChains and kAdhocCarriedStations), two zero bytes; each
// chain: the station address, its secret and the keys left (u32, 1 to
// AdhocKeyChain::kLength); each station:
// its address, its IPv4 address (u32), the last key taken and when (u64, the
// system's steady clock in microseconds). It passes in memory only (a file
// descriptor the exec keeps), never in a file: the secrets are a station's.
struct AdhocCarried
{
    struct Chain
    {
        uint8_t Address[6] = {};
        AdhocBeaconKey Secret = {};
        uint32_t Left = 0;
    };
    struct Station
    {
        uint8_t Address[6] = {};
        uint32_t Ipv4 = 0;
        AdhocBeaconKey Key = {};
        uint64_t LastUs = 0;
    };
    std::vector<Chain> Chains;
    std::vector<Station> Stations;
};
// A program announces one station, and a carried chain is rebuilt from its
// secret (65,536 hashes).
constexpr size_t kAdhocCarriedChains = 4, kAdhocCarriedStations = 64;
// Writes at most that many of each, the first ones.
std::vector<uint8_t> EncodeAdhocCarried(const AdhocCarried& Carried);
// False for anything but a whole, well-formed record.
bool ParseAdhocCarried(const uint8_t* Bytes, size_t Size, AdhocCarried* Out);

// The local network directory's receive path without its socket and thread:
// beacons handed in as its receive loop hands them over, from FromIp at
// NowUs (the beacon fuzz target's way in).
class AdhocBeaconDirectory
{
public:
    AdhocBeaconDirectory();
    ~AdhocBeaconDirectory();
    // ArrivedUs: when the system received the beacon (its receive stamp, the
    // real-time clock in microseconds; 0 unknown).
    void Receive(const uint8_t* Bytes, size_t Size, uint32_t FromIp, uint64_t NowUs, uint64_t ArrivedUs = 0);
    // Takes on what the program before a relaunch carried, at NowUs.
    void Resume(const AdhocCarried& Carried, uint64_t NowUs);
    // The record the directory holds for the station at NowUs; false when
    // none. With ArrivedUs, the receive stamp of a datagram from it, also a
    // station that has left since that datagram came (see AdhocLookupArrived).
    bool Lookup(const uint8_t Address[6], uint64_t NowUs, AdhocStationRecord* Out, uint64_t ArrivedUs = 0);

private:
    struct State;
    std::unique_ptr<State> Inner;
};
std::vector<uint8_t> EncodeAdhocBeacon(const AdhocStationRecord& Record, bool Leaving = false);
// False for anything but a well-formed beacon (exact size, printable group
// name, known flags, non-zero host ports).
bool ParseAdhocBeacon(const uint8_t* Bytes, size_t Size, AdhocStationRecord* Out, bool* Leaving);
// Packets and beacons dropped by the checks so far (this process).
uint64_t AdhocDroppedPackets();
// A word from the system's randomness, never 0: what a game draws for one
// match to tell its packets from any other's.
uint32_t AdhocRandomWord();

// Waits until a datagram is waiting on one of the selected station's
// datagram sockets Ids (at most 8), a control event of the station has run
// its handlers since the last wait, or TimeoutUs have passed on the host
// clock. A clock that only moves when waited on (tests) moves at most StepUs
// per call, so callers wait again until their own deadline. Answers the
// number of those sockets with a datagram waiting (0 for an event or the
// time). What the frame barrier and the pre-session loop block on.
int32_t WaitForAdhocDatagrams(const int32_t* Ids, int32_t Count, uint32_t TimeoutUs, uint32_t StepUs);
} // namespace host

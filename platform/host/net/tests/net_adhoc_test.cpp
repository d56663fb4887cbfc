#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/net/psp_net_adhoc.h"
#include "platform/host/net/sha256.h"
#include "platform/host/test_support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Loopback connections and accepts complete within a few tries; the bound
// only ends a broken test.
constexpr int kConnectTries = 100000;

struct EventLog
{
    std::atomic<int> Count{0};
    std::atomic<int32_t> LastEvent{-1}, LastCode{0};
};

void RecordEvent(int32_t Event, int32_t Code, void* Argument)
{
    auto* Log = static_cast<EventLog*>(Argument);
    Log->LastEvent = Event;
    Log->LastCode = Code;
    ++Log->Count;
}

std::string Hex(const uint8_t* Address)
{
    char Text[13];
    std::snprintf(Text, sizeof(Text), "%02x%02x%02x%02x%02x%02x", Address[0], Address[1], Address[2],
                  Address[3], Address[4], Address[5]);
    return Text;
}

class AdhocHostTest : public testing::Test
{
protected:
    // Station N: modules, libraries and the control service up, with a
    // handler that records its events.
    void Start(uint8_t N, const char* Product = "ULUS00000")
    {
        Registry.Use(N);
        SceNetAdhocctlAdhocId Id = {};
        std::memcpy(Id.data, Product, sizeof(Id.data));
        ASSERT_EQ(sceNetInit(128 * 1024, 30, 4096, 30, 4096), 0);
        ASSERT_EQ(sceNetAdhocInit(), 0);
        ASSERT_EQ(sceNetAdhocctlInit(7168, 30, &Id), 0);
        ASSERT_EQ(sceNetAdhocctlAddHandler(RecordEvent, &Logs[N]), 0);
    }
    const uint8_t* Address(uint8_t N)
    {
        host::ScopedAdhocRegistry::Address(N, Addresses[N]);
        return Addresses[N];
    }
    // Station Host hosts Name and station Guest joins it.
    void Group(uint8_t Host, uint8_t Guest, const char* Name)
    {
        Start(Host);
        ASSERT_EQ(sceNetAdhocctlCreate(Name), 0);
        Start(Guest);
        ASSERT_EQ(sceNetAdhocctlConnect(Name), 0);
        EXPECT_EQ(Logs[Guest].LastEvent, PSP_ADHOCCTL_EVENT_CONNECT);
    }

    host::ScopedManualClock Clock;
    host::ScopedAdhocRegistry Registry;
    EventLog Logs[8];
    uint8_t Addresses[8][6];
};

TEST_F(AdhocHostTest, ScanSeesTheGroupsOfItsProductWithTheirHosts)
{
    Start(1);
    ASSERT_EQ(sceNetAdhocctlCreate("LONGNAME9"), 0); // the air carries 8 characters
    EXPECT_EQ(Logs[1].LastEvent, PSP_ADHOCCTL_EVENT_CONNECT);
    Start(2, "ULUS99999");
    ASSERT_EQ(sceNetAdhocctlCreate("OTHER"), 0);
    Start(3);
    ASSERT_EQ(sceNetAdhocctlScan(), 0);
    EXPECT_EQ(Logs[3].LastEvent, PSP_ADHOCCTL_EVENT_SCAN);

    int32_t Length = 0;
    ASSERT_EQ(sceNetAdhocctlGetScanInfo(&Length, nullptr), 0);
    ASSERT_EQ(Length, int32_t(sizeof(SceNetAdhocctlScanInfo)));
    SceNetAdhocctlScanInfo Info[2];
    Length = sizeof(Info);
    ASSERT_EQ(sceNetAdhocctlGetScanInfo(&Length, Info), 0);
    ASSERT_EQ(Length, int32_t(sizeof(SceNetAdhocctlScanInfo)));
    EXPECT_EQ(std::string(Info[0].name, 8), "LONGNAME");
    EXPECT_EQ(std::memcmp(Info[0].bssid, Address(1), 6), 0);
    EXPECT_EQ(Info[0].next, nullptr);

    // A room for less than one record gets none.
    Length = int32_t(sizeof(SceNetAdhocctlScanInfo)) - 1;
    ASSERT_EQ(sceNetAdhocctlGetScanInfo(&Length, Info), 0);
    EXPECT_EQ(Length, 0);
}

// Creating a group that already has a host fails with an error event and
// leaves the station in no group; connecting to it joins its host.
TEST_F(AdhocHostTest, CreatingAHostedGroupFailsWhereConnectingJoinsIt)
{
    Start(1);
    ASSERT_EQ(sceNetAdhocctlCreate("HALVORN"), 0);
    EXPECT_EQ(Logs[1].LastEvent, PSP_ADHOCCTL_EVENT_CONNECT);
    const struct
    {
        uint8_t Station;
        int32_t (*Enter)(const char*);
        int32_t Event;
        int32_t State;
    } Cases[] = {
        {2, sceNetAdhocctlCreate, PSP_ADHOCCTL_EVENT_ERROR, PSP_ADHOCCTL_STATE_DISCONNECTED},
        {3, sceNetAdhocctlConnect, PSP_ADHOCCTL_EVENT_CONNECT, PSP_ADHOCCTL_STATE_CONNECTED},
    };
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(int(Case.Station));
        Start(Case.Station);
        ASSERT_EQ(Case.Enter("HALVORN"), 0);
        EXPECT_EQ(Logs[Case.Station].LastEvent, Case.Event);
        int32_t State = -1;
        ASSERT_EQ(sceNetAdhocctlGetState(&State), 0);
        EXPECT_EQ(State, Case.State);
    }
    // The group's one host is still the first station: a scan lists it once.
    Start(4);
    ASSERT_EQ(sceNetAdhocctlScan(), 0);
    SceNetAdhocctlScanInfo Info[4];
    int32_t Length = sizeof(Info);
    ASSERT_EQ(sceNetAdhocctlGetScanInfo(&Length, Info), 0);
    ASSERT_EQ(Length, int32_t(sizeof(SceNetAdhocctlScanInfo)));
    EXPECT_EQ(std::memcmp(Info[0].bssid, Address(1), 6), 0);
}

// A folder outside the registry, with what its files held at the start.
struct Sentinel
{
    void Put(const std::string& Name, const std::string& Text)
    {
        std::ofstream(Folder + "/" + Name, std::ios::binary) << Text;
        Files[Name] = Text;
    }
    // Every file as it was and no other.
    void ExpectUnchanged() const
    {
        std::map<std::string, std::string> Now;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        {
            std::ifstream In(Entry.path(), std::ios::binary);
            Now[Entry.path().filename()] = std::string(std::istreambuf_iterator<char>(In), {});
        }
        EXPECT_EQ(Now, Files);
    }
    host::ScopedTempFolder Made{"halvorn-adhoc-sentinel-"};
    const std::string& Folder = Made.Path();
    std::map<std::string, std::string> Files;
};

TEST_F(AdhocHostTest, PlantedLinksAndPipesInTheRegistryAreNeitherWrittenNorRead)
{
    Sentinel Outside;
    ASSERT_FALSE(Outside.Folder.empty());
    Outside.Put("victim", "keep");
    // A live station's record (this process) hosting a group of the product.
    host::AdhocStationRecord Planted;
    Planted.Process = getpid();
    std::memcpy(Planted.Address, Address(4), 6);
    Planted.Group = "PLANTED";
    Planted.Hosts = true;
    std::memcpy(Planted.Product.data, "ULUS00000", 9);
    Outside.Put("record", host::FormatAdhocStationRecord(Planted));
    const std::string Own = Registry.Path() + "/station-" + Hex(Address(1));
    const std::string OldAside = Own + ".new" + std::to_string(getpid());
    ASSERT_EQ(symlink((Outside.Folder + "/victim").c_str(), Own.c_str()), 0);
    ASSERT_EQ(symlink((Outside.Folder + "/victim").c_str(), OldAside.c_str()), 0);
    ASSERT_EQ(symlink((Outside.Folder + "/record").c_str(),
                      (Registry.Path() + "/station-" + Hex(Address(4))).c_str()),
              0);
    ASSERT_EQ(mkfifo((Registry.Path() + "/station-" + Hex(Address(5))).c_str(), 0600), 0);

    Start(1);
    ASSERT_EQ(sceNetAdhocctlCreate("G"), 0);
    Start(2);
    ASSERT_EQ(sceNetAdhocctlScan(), 0);
    SceNetAdhocctlScanInfo Info[3];
    int32_t Length = sizeof(Info);
    ASSERT_EQ(sceNetAdhocctlGetScanInfo(&Length, Info), 0);
    ASSERT_EQ(Length, int32_t(sizeof(SceNetAdhocctlScanInfo))) << "only the real host's group";
    EXPECT_EQ(std::string(Info[0].name), "G");

    Outside.ExpectUnchanged();
    struct stat Placed
    {
    };
    ASSERT_EQ(lstat(Own.c_str(), &Placed), 0);
    EXPECT_TRUE(S_ISREG(Placed.st_mode)) << "the record replaced the link, not its target";
    EXPECT_EQ(Placed.st_mode & 077, 0u);
    ASSERT_EQ(lstat(OldAside.c_str(), &Placed), 0);
    EXPECT_TRUE(S_ISLNK(Placed.st_mode)) << "a planted name is left alone";
}

TEST_F(AdhocHostTest, ARegistryFolderThatIsNotTheUsersOwnIsNotUsed)
{
    Sentinel Outside;
    const std::string Link = Registry.Path() + "-link";
    ASSERT_EQ(symlink(Outside.Folder.c_str(), Link.c_str()), 0);
    const std::string Open = Registry.Path() + "/open";
    ASSERT_EQ(mkdir(Open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(Open.c_str(), 0777), 0);
    const std::string Folders[] = {Link, Open};
    for (uint8_t N = 1; N <= 2; ++N)
    {
        const std::string& Folder = Folders[N - 1];
        host::SetAdhocRegistry(Folder);
        Start(N);
        EXPECT_EQ(sceNetAdhocctlCreate("G"), 0);
        EXPECT_TRUE(std::filesystem::is_empty(Open)) << Folder;
        Outside.ExpectUnchanged();
    }
    std::filesystem::remove(Link);
    host::SetAdhocRegistry(Registry.Path());
}

TEST_F(AdhocHostTest, ControlFailuresAndTheWlanSwitch)
{
    Start(1);
    host::FailAdhocctlCalls(kSceNetErrorAdhocctlBusy, 2);
    EXPECT_EQ(sceNetAdhocctlCreate("G"), kSceNetErrorAdhocctlBusy);
    EXPECT_EQ(sceNetAdhocctlCreate("G"), kSceNetErrorAdhocctlBusy);
    EXPECT_EQ(sceNetAdhocctlCreate("G"), 0);
    EXPECT_EQ(sceNetAdhocctlCreate("G"), kSceNetErrorAdhocctlAlreadyConnected);
    int32_t State = -1;
    ASSERT_EQ(sceNetAdhocctlGetState(&State), 0);
    EXPECT_EQ(State, PSP_ADHOCCTL_STATE_CONNECTED);
    ASSERT_EQ(sceNetAdhocctlDisconnect(), 0);
    EXPECT_EQ(Logs[1].LastEvent, PSP_ADHOCCTL_EVENT_DISCONNECT);

    host::SetWlanSwitch(false);
    EXPECT_EQ(sceWlanGetSwitchState(), 0);
    EXPECT_EQ(sceNetAdhocctlScan(), 0);
    EXPECT_EQ(Logs[1].LastEvent, PSP_ADHOCCTL_EVENT_ERROR);
    EXPECT_EQ(Logs[1].LastCode, kSceNetErrorAdhocctlWlanSwitchOff);

    // Joining a group that is gone times out.
    host::SetWlanSwitch(true);
    SceNetAdhocctlScanInfo Gone = {};
    std::memcpy(Gone.name, "NOBODY", 6);
    EXPECT_EQ(sceNetAdhocctlJoin(&Gone), 0);
    EXPECT_EQ(Logs[1].LastCode, kSceNetErrorAdhocctlTimeout);

    host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_GAME, 0);
    EXPECT_EQ(Logs[1].LastEvent, PSP_ADHOCCTL_EVENT_GAME);
    ASSERT_EQ(sceNetAdhocctlDelHandler(0), 0);
    EXPECT_EQ(sceNetAdhocctlDelHandler(0), kSceNetErrorAdhocctlHandlerNotFound);
}

TEST_F(AdhocHostTest, DatagramsTravelBetweenStationsAndBroadcastStaysInTheGroup)
{
    Group(1, 2, "PLAY");
    Start(3);
    ASSERT_EQ(sceNetAdhocctlCreate("ELSE"), 0);
    const int32_t Outsider = sceNetAdhocPdpCreate(Address(3), 0x1111, 8192, 0);
    ASSERT_GT(Outsider, 0);
    Registry.Use(2);
    const int32_t Guest = sceNetAdhocPdpCreate(Address(2), 0x1111, 8192, 0);
    ASSERT_GT(Guest, 0);
    EXPECT_EQ(sceNetAdhocPdpCreate(Address(2), 0x1111, 8192, 0), kSceNetErrorAdhocPortInUse);
    EXPECT_EQ(sceNetAdhocPdpCreate(Address(1), 0x2222, 8192, 0), kSceNetErrorAdhocInvalidAddress);
    Registry.Use(1);
    const int32_t Host = sceNetAdhocPdpCreate(Address(1), 0x1111, 8192, 0);
    ASSERT_GT(Host, 0);

    const uint8_t Broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(sceNetAdhocPdpSend(Host, Broadcast, 0x1111, "hello", 5, 0, 1), 0);
    ASSERT_EQ(sceNetAdhocPdpSend(Host, Address(2), 0x1111, "", 0, 0, 1), 0);

    Registry.Use(2);
    char Buffer[16] = {};
    uint8_t From[6] = {};
    uint16_t Port = 0;
    int32_t Length = 2;
    // Too small: the datagram stays and its size is told.
    EXPECT_EQ(sceNetAdhocPdpRecv(Guest, From, &Port, Buffer, &Length, 0, 1), kSceNetErrorAdhocBufferTooSmall);
    EXPECT_EQ(Length, 5);
    Length = sizeof(Buffer);
    ASSERT_EQ(sceNetAdhocPdpRecv(Guest, From, &Port, Buffer, &Length, 0, 1), 0);
    EXPECT_EQ(std::string(Buffer, size_t(Length)), "hello");
    EXPECT_EQ(std::memcmp(From, Address(1), 6), 0);
    EXPECT_EQ(Port, 0x1111);
    Length = sizeof(Buffer);
    ASSERT_EQ(sceNetAdhocPdpRecv(Guest, From, &Port, Buffer, &Length, 0, 1), 0);
    EXPECT_EQ(Length, 0);
    Length = sizeof(Buffer);
    EXPECT_EQ(sceNetAdhocPdpRecv(Guest, From, &Port, Buffer, &Length, 0, 1), kSceNetErrorAdhocWouldBlock);
    // A blocking receive waits on the host clock, then times out.
    const uint64_t Before = Clock->NowMicroseconds();
    EXPECT_EQ(sceNetAdhocPdpRecv(Guest, From, &Port, Buffer, &Length, 3000, 0), kSceNetErrorAdhocTimeout);
    EXPECT_GE(Clock->NowMicroseconds() - Before, 3000u);

    Registry.Use(3);
    Length = sizeof(Buffer);
    EXPECT_EQ(sceNetAdhocPdpRecv(Outsider, From, &Port, Buffer, &Length, 0, 1), kSceNetErrorAdhocWouldBlock);

    Registry.Use(2);
    host::FailAdhocSocketCalls(kSceNetErrorAdhocWouldBlock, 1);
    EXPECT_EQ(sceNetAdhocPdpSend(Guest, Address(1), 0x1111, "x", 1, 0, 1), kSceNetErrorAdhocWouldBlock);
    EXPECT_EQ(sceNetAdhocPdpDelete(Guest, 0), 0);
    EXPECT_EQ(sceNetAdhocPdpDelete(Guest, 0), kSceNetErrorAdhocInvalidSocketId);
}

// The wait the frame barrier blocks on: it ends at once for a waiting
// datagram or a control event that ran since the last wait, and otherwise
// moves the manual clock by at most its step per call.
TEST_F(AdhocHostTest, WaitingForDatagramsEndsOnADatagramAnEventOrTheTime)
{
    Group(1, 2, "PLAY");
    const int32_t Guest = sceNetAdhocPdpCreate(Address(2), 0x1111, 8192, 0);
    ASSERT_GT(Guest, 0);
    const int32_t Ids[] = {Guest, 999};
    // The group's connect event ran before: the first wait sees it.
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 2, 1000000, 80), 0);
    uint64_t Before = Clock->NowMicroseconds();
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 2, 1000000, 80), 0);
    EXPECT_EQ(Clock->NowMicroseconds() - Before, 80u);
    Before = Clock->NowMicroseconds();
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 2, 50, 80), 0);
    EXPECT_EQ(Clock->NowMicroseconds() - Before, 50u) << "never past the time-out";

    Registry.Use(1);
    const int32_t Host = sceNetAdhocPdpCreate(Address(1), 0x1111, 8192, 0);
    ASSERT_GT(Host, 0);
    ASSERT_EQ(sceNetAdhocPdpSend(Host, Address(2), 0x1111, "x", 1, 0, 1), 0);
    Registry.Use(2);
    Before = Clock->NowMicroseconds();
    int32_t Ready = 0;
    for (int Try = 0; Try < kConnectTries && Ready == 0; ++Try)
        Ready = host::WaitForAdhocDatagrams(Ids, 2, 1000000, 80);
    EXPECT_EQ(Ready, 1);
    // It waits and takes nothing: the datagram is still there.
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 2, 1000000, 80), 1);
    char Buffer[4];
    int32_t Length = sizeof(Buffer);
    uint8_t From[6];
    uint16_t Port;
    ASSERT_EQ(sceNetAdhocPdpRecv(Guest, From, &Port, Buffer, &Length, 0, 1), 0);

    host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_GAME, 0);
    Before = Clock->NowMicroseconds();
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 2, 1000000, 80), 0);
    EXPECT_EQ(Clock->NowMicroseconds(), Before) << "the event ended the wait at once";
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 2, 1000000, 80), 0);
    EXPECT_EQ(Clock->NowMicroseconds() - Before, 80u) << "and was seen once";
}

// A quit that comes while the frame barrier waits for a late peer is served
// in that wait, at once: the exit callback of the waiting thread runs there.
TEST_F(AdhocHostTest, AQuitIsServedInTheWaitForDatagrams)
{
    Group(1, 2, "PLAY");
    const int32_t Guest = sceNetAdhocPdpCreate(Address(2), 0x1111, 8192, 0);
    ASSERT_GT(Guest, 0);
    const int32_t Ids[] = {Guest};
    // The group's connect event ran before: the first wait sees it.
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 1, 1000000, 80), 0);
    static int Quits = 0;
    const SceUID Exit = sceKernelCreateCallback(
        "exit", [](int32_t, int32_t, void*) -> int32_t { return ++Quits, 0; }, nullptr);
    ASSERT_EQ(sceKernelRegisterExitCallback(Exit), 0);
    ASSERT_TRUE(host::RequestExit());
    uint64_t Before = Clock->NowMicroseconds();
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 1, 1000000, 1000000), 0);
    EXPECT_EQ(Quits, 1) << "the quit ran in the wait";
    EXPECT_EQ(Clock->NowMicroseconds(), Before) << "at once";
    Before = Clock->NowMicroseconds();
    EXPECT_EQ(host::WaitForAdhocDatagrams(Ids, 1, 1000000, 80), 0);
    EXPECT_EQ(Clock->NowMicroseconds() - Before, 80u) << "and once";
    EXPECT_EQ(Quits, 1);
    EXPECT_EQ(sceKernelDeleteCallback(Exit), 0);
}

TEST_F(AdhocHostTest, DatagramsFromStrangersAndOtherGroupsAreDroppedAndCounted)
{
    Group(1, 2, "PLAY");
    Start(3);
    ASSERT_EQ(sceNetAdhocctlCreate("ELSE"), 0);
    const int32_t Outsider = sceNetAdhocPdpCreate(Address(3), 0x1111, 8192, 0);
    Registry.Use(2);
    const int32_t Guest = sceNetAdhocPdpCreate(Address(2), 0x1111, 8192, 0);
    ASSERT_GT(Outsider, 0);
    ASSERT_GT(Guest, 0);
    const uint64_t Before = host::AdhocDroppedPackets();

    // A station of another group sends to the guest directly.
    Registry.Use(3);
    ASSERT_EQ(sceNetAdhocPdpSend(Outsider, Address(2), 0x1111, "nosy", 4, 0, 1), 0);
    // A host socket that no station announced, with a forged header.
    const int Raw = socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t GuestPort = 0;
    {
        host::AdhocStationRecord Record;
        std::ifstream In(Registry.Path() + "/station-" + Hex(Address(2)));
        std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(host::ParseAdhocStationRecord(Text, &Record));
        ASSERT_EQ(Record.Datagram.size(), 1u);
        GuestPort = Record.Datagram[0].second;
    }
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(GuestPort);
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t Forged[12];
    std::memcpy(Forged, Address(1), 6); // claims to be the host
    Forged[6] = 0x11;
    Forged[7] = 0x11;
    std::memcpy(Forged + 8, "fake", 4);
    sendto(Raw, Forged, sizeof(Forged), 0, reinterpret_cast<sockaddr*>(&To), sizeof(To));
    sendto(Raw, Forged, 3, 0, reinterpret_cast<sockaddr*>(&To), sizeof(To)); // too short
    close(Raw);

    Registry.Use(2);
    char Buffer[16];
    int32_t Length = sizeof(Buffer);
    uint8_t From[6];
    uint16_t Port;
    EXPECT_EQ(sceNetAdhocPdpRecv(Guest, From, &Port, Buffer, &Length, 0, 1), kSceNetErrorAdhocWouldBlock);
    EXPECT_EQ(host::AdhocDroppedPackets() - Before, 3u);
}

TEST_F(AdhocHostTest, StreamsConnectOnceTheirPeerListensAndCarryBytesBothWays)
{
    Group(1, 2, "PLAY");
    Registry.Use(2);
    const int32_t Client = sceNetAdhocPtpOpen(Address(2), 0, Address(1), 257, 20000, 200000, 50, 0);
    ASSERT_GT(Client, 0);
    // Nobody listens yet: in progress, as long as the retransmissions last.
    EXPECT_EQ(sceNetAdhocPtpConnect(Client, 0, 1), kSceNetErrorAdhocWouldBlock);

    Registry.Use(1);
    const int32_t Listener = sceNetAdhocPtpListen(Address(1), 257, 20000, 500000, 20, 1, 0);
    ASSERT_GT(Listener, 0);
    EXPECT_EQ(sceNetAdhocPtpListen(Address(1), 257, 20000, 500000, 20, 1, 0), kSceNetErrorAdhocPortInUse);
    uint8_t Peer[6];
    uint16_t PeerPort = 0;
    EXPECT_EQ(sceNetAdhocPtpAccept(Listener, Peer, &PeerPort, 0, 1), kSceNetErrorAdhocWouldBlock);

    Registry.Use(2);
    int32_t Result = kSceNetErrorAdhocWouldBlock;
    for (int Try = 0; Try < kConnectTries && Result == kSceNetErrorAdhocWouldBlock; ++Try)
        Result = sceNetAdhocPtpConnect(Client, 0, 1);
    ASSERT_EQ(Result, 0);
    int32_t Length = 6;
    ASSERT_EQ(sceNetAdhocPtpSend(Client, "abcdef", &Length, 0, 0), 0);
    EXPECT_EQ(Length, 6);

    Registry.Use(1);
    int32_t Server = kSceNetErrorAdhocWouldBlock;
    for (int Try = 0; Try < kConnectTries && Server == kSceNetErrorAdhocWouldBlock; ++Try)
        Server = sceNetAdhocPtpAccept(Listener, Peer, &PeerPort, 0, 1);
    ASSERT_GT(Server, 0);
    EXPECT_EQ(std::memcmp(Peer, Address(2), 6), 0);
    EXPECT_GE(PeerPort, 0x8000);
    char Buffer[4];
    Length = sizeof(Buffer);
    ASSERT_EQ(sceNetAdhocPtpRecv(Server, Buffer, &Length, 100, 0), 0);
    EXPECT_EQ(std::string(Buffer, size_t(Length)), "abcd"); // what fits
    Length = sizeof(Buffer);
    ASSERT_EQ(sceNetAdhocPtpRecv(Server, Buffer, &Length, 100, 0), 0);
    EXPECT_EQ(std::string(Buffer, size_t(Length)), "ef");
    EXPECT_EQ(sceNetAdhocPtpRecv(Server, Buffer, &Length, 100, 0), kSceNetErrorAdhocTimeout);
    EXPECT_EQ(sceNetAdhocPtpFlush(Server, 1000000, 0), 0);

    // The peer closes: the stream reports the disconnection.
    Registry.Use(2);
    ASSERT_EQ(sceNetAdhocPtpClose(Client, 0), 0);
    Registry.Use(1);
    Length = sizeof(Buffer);
    EXPECT_EQ(sceNetAdhocPtpRecv(Server, Buffer, &Length, 0, 1), kSceNetErrorAdhocDisconnected);
}

// A test's clock that notes each wait for descriptors: how many it watched,
// whether one was ready, and how far the wait moved the clock. The test's
// action runs once, inside the first wait, before it looks.
class FDescriptorWaitClock final : public host::ClockSource
{
public:
    uint64_t NowMicroseconds() override { return Now; }
    void Delay(uint64_t Microseconds) override { Now += Microseconds; }
    bool WaitForDescriptors(pollfd* Fds, size_t Count, uint64_t Microseconds, uint64_t Step) override
    {
        if (During)
        {
            std::function<void()> Action = std::move(During);
            During = nullptr;
            Action();
        }
        Watched.push_back(Count);
        const bool Ready = Count > 0 && poll(Fds, nfds_t(Count), 0) > 0;
        Readies.push_back(Ready);
        if (!Ready) Now += std::min(Microseconds, Step);
        return Ready;
    }
    int64_t WallSeconds() override { return 1700000000; }
    int32_t TimeZoneMinutes() override { return 0; }

    uint64_t Now = 0;
    std::function<void()> During;
    std::vector<size_t> Watched;
    std::vector<bool> Readies;
};

// A blocking connect to a peer that does not listen yet waits on the
// directory of stations, which the peer's listener wakes, instead of looking
// again every millisecond with nothing to wait on.
TEST_F(AdhocHostTest, ABlockingConnectWaitsForItsPeerToListen)
{
    Group(1, 2, "PLAY");
    Registry.Use(2);
    const int32_t Client = sceNetAdhocPtpOpen(Address(2), 0, Address(1), 257, 20000, 200000, 50, 0);
    ASSERT_GT(Client, 0);
    FDescriptorWaitClock Waits;
    int32_t Listener = -1;
    Waits.During = [&]
    {
        Registry.Use(1);
        Listener = sceNetAdhocPtpListen(Address(1), 257, 20000, 500000, 20, 1, 0);
        Registry.Use(2);
    };
    host::SetClock(&Waits);
    const int32_t Result = sceNetAdhocPtpConnect(Client, 10000000, 0);
    host::SetClock(&*Clock);
    EXPECT_EQ(Result, 0);
    EXPECT_GT(Listener, 0);
    ASSERT_FALSE(Waits.Watched.empty());
    EXPECT_EQ(Waits.Watched[0], 1u) << "the directory";
    EXPECT_TRUE(Waits.Readies[0]) << "woken by the listener's record";
}

// A flush waits on its socket until nothing is left unsent, instead of
// looking again every millisecond: a peer that reads ends it.
TEST_F(AdhocHostTest, AFlushWaitsOnItsSocketUntilThePeerTakesTheBytes)
{
    Group(1, 2, "PLAY");
    Registry.Use(1);
    const int32_t Listener = sceNetAdhocPtpListen(Address(1), 257, 20000, 500000, 20, 1, 0);
    ASSERT_GT(Listener, 0);
    Registry.Use(2);
    const int32_t Client = sceNetAdhocPtpOpen(Address(2), 0, Address(1), 257, 20000, 200000, 50, 0);
    ASSERT_EQ(sceNetAdhocPtpConnect(Client, 1000000, 0), 0);
    Registry.Use(1);
    uint8_t Peer[6];
    uint16_t PeerPort = 0;
    int32_t Server = kSceNetErrorAdhocWouldBlock;
    for (int Try = 0; Try < kConnectTries && Server == kSceNetErrorAdhocWouldBlock; ++Try)
        Server = sceNetAdhocPtpAccept(Listener, Peer, &PeerPort, 0, 1);
    ASSERT_GT(Server, 0);

    // The client fills its stream until the system takes no more.
    Registry.Use(2);
    std::vector<char> Bytes(65536, 'x');
    size_t Sent = 0;
    for (int Try = 0; Try < 4096; ++Try)
    {
        int32_t Length = int32_t(Bytes.size());
        if (sceNetAdhocPtpSend(Client, Bytes.data(), &Length, 0, 1) != 0) break;
        Sent += size_t(Length);
    }
    ASSERT_GT(Sent, 0u);
    FDescriptorWaitClock Waits;
    Waits.During = [&]
    {
        Registry.Use(1);
        std::vector<char> Buffer(65536);
        for (size_t Got = 0; Got < Sent;)
        {
            int32_t Length = int32_t(Buffer.size());
            const int32_t Result = sceNetAdhocPtpRecv(Server, Buffer.data(), &Length, 1000000, 0);
            ASSERT_EQ(Result, 0);
            Got += size_t(Length);
        }
        Registry.Use(2);
    };
    host::SetClock(&Waits);
    const int32_t Result = sceNetAdhocPtpFlush(Client, 1000000, 0);
    host::SetClock(&*Clock);
    EXPECT_EQ(Result, 0);
    ASSERT_FALSE(Waits.Watched.empty());
    EXPECT_EQ(Waits.Watched[0], 1u) << "the stream's socket";
    EXPECT_TRUE(Waits.Readies.back());
}

TEST_F(AdhocHostTest, AConnectToNobodyTimesOutOnTheHostClock)
{
    Group(1, 2, "PLAY");
    const int32_t Client = sceNetAdhocPtpOpen(Address(2), 0, Address(1), 257, 20000, 1000, 5, 0);
    ASSERT_GT(Client, 0);
    const uint64_t Before = Clock->NowMicroseconds();
    EXPECT_EQ(sceNetAdhocPtpConnect(Client, 1000000, 0), kSceNetErrorAdhocTimeout);
    EXPECT_GE(Clock->NowMicroseconds() - Before, 5000u);
    EXPECT_EQ(sceNetAdhocPtpConnect(Client, 0, 1), kSceNetErrorAdhocNotConnected);
    int32_t Length = 1;
    EXPECT_EQ(sceNetAdhocPtpSend(Client, "x", &Length, 0, 0), kSceNetErrorAdhocNotConnected);
}

TEST_F(AdhocHostTest, GameSharingRunsUntilTheHostEndsIt)
{
    host::ScopedFileRoot Files;
    Files.Put("host0/upload.dat", "DATA");
    Start(1);
    SceUtilityGameSharingParams Params = {};
    EXPECT_EQ(sceUtilityGameSharingInitStart(&Params), kSceErrorUtilityBadParams);
    Params.base.size = sizeof(Params);
    std::strcpy(Params.filePath, "host0:./upload.dat");
    ASSERT_EQ(sceUtilityGameSharingInitStart(&Params), 0);
    EXPECT_EQ(Params.dataSize, 4u);
    EXPECT_EQ(sceUtilityGameSharingInitStart(&Params), kSceErrorUtilityBusy);
    EXPECT_EQ(sceUtilityGameSharingGetStatus(), PSP_UTILITY_DIALOG_VISIBLE);
    EXPECT_EQ(sceUtilityGameSharingUpdate(1), 0);
    host::FinishGameSharing(PSP_UTILITY_DIALOG_RESULT_CANCEL);
    EXPECT_EQ(sceUtilityGameSharingGetStatus(), PSP_UTILITY_DIALOG_QUIT);
    EXPECT_EQ(sceUtilityGameSharingUpdate(1), kSceErrorUtilityBadStatus);
    ASSERT_EQ(sceUtilityGameSharingShutdownStart(), 0);
    EXPECT_EQ(sceUtilityGameSharingGetStatus(), PSP_UTILITY_DIALOG_FINISHED);
    EXPECT_EQ(sceUtilityGameSharingGetStatus(), PSP_UTILITY_DIALOG_NONE);
    EXPECT_EQ(Params.base.result, PSP_UTILITY_DIALOG_RESULT_CANCEL);

    // Without the upload file the dialog ends at once with the sharing error.
    std::strcpy(Params.filePath, "host0:./missing.dat");
    ASSERT_EQ(sceUtilityGameSharingInitStart(&Params), 0);
    EXPECT_EQ(sceUtilityGameSharingGetStatus(), PSP_UTILITY_DIALOG_QUIT);
    EXPECT_EQ(Params.base.result, kSceErrorGameSharingNoFile);
}

TEST(AdhocHostRecords, StationRecordsReadBackAndBadLinesAreRefused)
{
    host::AdhocStationRecord Record;
    Record.Process = 4242;
    host::ScopedAdhocRegistry::Address(7, Record.Address);
    Record.Group = "A B";
    Record.Hosts = true;
    std::memcpy(Record.Product.data, "ULUS12345", 9);
    Record.Datagram = {{0x1111, 40000}};
    Record.Listen = {{257, 40001}};
    host::AdhocStationRecord Back;
    ASSERT_TRUE(host::ParseAdhocStationRecord(host::FormatAdhocStationRecord(Record), &Back));
    EXPECT_EQ(Back.Process, 4242);
    EXPECT_EQ(std::memcmp(Back.Address, Record.Address, 6), 0);
    EXPECT_EQ(Back.Group, "A B");
    EXPECT_TRUE(Back.Hosts);
    EXPECT_EQ(std::memcmp(Back.Product.data, "ULUS12345", 9), 0);
    EXPECT_EQ(Back.Datagram, Record.Datagram);
    EXPECT_EQ(Back.Listen, Record.Listen);

    for (const char* Bad : {"udp 70000 1\n", "tcp 1 0\n", "group 414243444546474849 host\n",
                            "group 41 boss\n", "address 0102\n", "product 0 zz\n", "what\n"})
    {
        host::AdhocStationRecord Out;
        EXPECT_FALSE(host::ParseAdhocStationRecord(Bad, &Out)) << Bad;
        EXPECT_TRUE(Out.Datagram.empty() && Out.Listen.empty() && Out.Group.empty()) << Bad;
    }
    host::AdhocDatagramHeader Header;
    const uint8_t Short[7] = {};
    EXPECT_FALSE(host::ParseAdhocDatagram(Short, sizeof(Short), &Header));
    const uint8_t Packet[9] = {1, 2, 3, 4, 5, 6, 0x22, 0x11, 9};
    ASSERT_TRUE(host::ParseAdhocDatagram(Packet, sizeof(Packet), &Header));
    EXPECT_EQ(Header.Port, 0x1122);
}

// A station of group "R" at station 0's address, its third byte Ip's low
// byte: the stations the beacon directory's tests hear.
host::AdhocStationRecord GroupStation(uint32_t Ip)
{
    host::AdhocStationRecord Record;
    host::ScopedAdhocRegistry::Address(0, Record.Address);
    Record.Address[2] = uint8_t(Ip);
    Record.Group = "R";
    return Record;
}

TEST(AdhocHostBeacons, BeaconsReadBackAndMalformedOnesAreRefused)
{
    host::AdhocStationRecord Record;
    host::ScopedAdhocRegistry::Address(7, Record.Address);
    Record.Group = "A-B";
    Record.Hosts = true;
    Record.Product.type = -2;
    std::memcpy(Record.Product.data, "ULUS12345", 9);
    Record.Datagram = {{0x1111, 40609}, {2, 40610}};
    Record.Listen = {{257, 40611}};
    Record.Key = {1, 2, 3, 4, 5, 6, 7, 0xFF};
    const std::vector<uint8_t> Beacon = host::EncodeAdhocBeacon(Record);
    ASSERT_EQ(Beacon.size(), 44u + 4 * 3);
    host::AdhocStationRecord Back;
    bool Leaving = true;
    ASSERT_TRUE(host::ParseAdhocBeacon(Beacon.data(), Beacon.size(), &Back, &Leaving));
    EXPECT_FALSE(Leaving);
    EXPECT_EQ(std::memcmp(Back.Address, Record.Address, 6), 0);
    EXPECT_EQ(Back.Group, "A-B");
    EXPECT_TRUE(Back.Hosts);
    EXPECT_EQ(Back.Product.type, -2);
    EXPECT_EQ(Back.Datagram, Record.Datagram);
    EXPECT_EQ(Back.Listen, Record.Listen);
    EXPECT_EQ(Back.Key, Record.Key);
    const std::vector<uint8_t> Gone = host::EncodeAdhocBeacon(Record, true);
    ASSERT_TRUE(host::ParseAdhocBeacon(Gone.data(), Gone.size(), &Back, &Leaving));
    EXPECT_TRUE(Leaving);

    struct Damage
    {
        const char* What;
        size_t Offset; // SIZE_MAX: cut the last byte instead
        uint8_t Value;
    };
    const Damage Cases[] = {
        {"magic", 0, 'X'},           {"unknown flag", 10, 0x80},    {"group longer than 8", 11, 9},
        {"unprintable name", 12, 1}, {"padding not zero", 17, 'Z'}, {"too many ports", 33, 17},
        {"reserved byte", 35, 1},    {"zero host port", 46, 0},     {"cut short", SIZE_MAX, 0},
    };
    for (const Damage& Case : Cases)
    {
        std::vector<uint8_t> Bad = Beacon;
        if (Case.Offset == SIZE_MAX)
            Bad.pop_back();
        else
        {
            Bad[Case.Offset] = Case.Value;
            if (Case.Offset == 46) Bad[47] = 0;
        }
        EXPECT_FALSE(host::ParseAdhocBeacon(Bad.data(), Bad.size(), &Back, &Leaving)) << Case.What;
    }
    // A host without a group name is not a host.
    Record.Group.clear();
    const std::vector<uint8_t> Nameless = host::EncodeAdhocBeacon(Record);
    EXPECT_FALSE(host::ParseAdhocBeacon(Nameless.data(), Nameless.size(), &Back, &Leaving));
}

// The beacon keys' hash is SHA-256: the standard's own examples, one of
// them padded into a second block.
TEST(AdhocHostBeacons, KeysHashWithSha256)
{
    const std::pair<std::string, std::string> Cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [Text, Hex] : Cases)
    {
        const std::array<uint8_t, 32> Digest =
            host::Sha256(reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
        std::string Got;
        for (const uint8_t Byte : Digest)
        {
            char Two[3];
            std::snprintf(Two, sizeof(Two), "%02x", Byte);
            Got += Two;
        }
        EXPECT_EQ(Got, Hex) << '"' << Text << '"';
    }
}

// A station's chain: every key's hash is the key sent before it, the keys
// run out after the chain's length, and two secrets make unrelated chains.
TEST(AdhocHostBeacons, EachKeyOfAChainLeadsToTheOneBefore)
{
    host::AdhocKeyChain Chain({9, 8, 7, 6, 5, 4, 3, 2}, 600);
    host::AdhocBeaconKey Before = Chain.Next();
    for (int I = 1; I < 600; ++I)
    {
        const host::AdhocBeaconKey Key = Chain.Next();
        ASSERT_EQ(host::HashAdhocBeaconKey(Key), Before) << "key " << I;
        Before = Key;
    }
    EXPECT_EQ(Chain.Left(), 0u);
    // The last key is the secret's hash: the secret itself is never sent.
    EXPECT_EQ(Before, host::HashAdhocBeaconKey({9, 8, 7, 6, 5, 4, 3, 2}));
    host::AdhocKeyChain Other({1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(Other.Left(), host::AdhocKeyChain::kLength);
    EXPECT_NE(Other.Next(), host::AdhocKeyChain({9, 8, 7, 6, 5, 4, 3, 2}).Next());
}

// A station is taken once two of its keys link: made-up keys (any number
// of them, also between its own) and another station's keys never do, its
// own do even with a few of its beacons lost between them, not once its
// earlier key is older than 3 s.
TEST(AdhocHostBeacons, AStationIsTakenOnceTwoOfItsKeysLink)
{
    host::AdhocKeyChain Chain({9, 8, 7, 6, 5, 4, 3, 2}, 1000);
    std::vector<host::AdhocBeaconKey> Own;
    for (int I = 0; I < 100; ++I)
        Own.push_back(Chain.Next());
    const uint64_t Station = 0x024803000001, Other = 0x024804000001;
    {
        host::AdhocFirstKeys First({1, 2, 3, 4, 5, 6, 7, 8});
        for (uint32_t I = 0; I < 20000; ++I)
            EXPECT_FALSE(First.Links(Station, {uint8_t(I), uint8_t(I >> 8), 7, 7, 7, 7, 7, 7}, I)) << I;
        EXPECT_FALSE(First.Links(Other, Own[0], 30000));
        EXPECT_FALSE(First.Links(Station, Own[1], 30000)) << "another station's key linked";
        EXPECT_TRUE(First.Links(Station, Own[4], 40000)) << "three beacons lost between two keys";
        EXPECT_FALSE(First.Links(Station, Own[10], 3040001)) << "its key of more than 3 s ago linked";
    }
    // A stranger floods made-up keys in its name, 300 between two of its
    // beacons (over a thousand a second): it is still taken within a few.
    host::AdhocFirstKeys Flooded({8, 7, 6, 5, 4, 3, 2, 1});
    int TakenAt = -1;
    for (int Beacon = 0; Beacon < 10 && TakenAt < 0; ++Beacon)
    {
        if (Flooded.Links(Station, Own[size_t(Beacon)], uint64_t(Beacon) * 250000)) TakenAt = Beacon;
        for (uint32_t I = 0; I < 300; ++I)
            Flooded.Links(Station, {uint8_t(I), uint8_t(Beacon), 1, 1, 1, 1, 1, 1},
                          uint64_t(Beacon) * 250000 + I);
    }
    EXPECT_GE(TakenAt, 1);
    EXPECT_LE(TakenAt, 3) << "the flood kept the station out";
}

// Once taken, a directory takes a station's beacons and its leaving only
// with the keys of its own chain: a stranger's made-up keys (any number of
// them), keys copied from beacons already heard, and a leaving beacon with
// either change nothing. The station goes on its own leaving; a replay of
// it, or a stranger's beacon while its chain is held, does not bring it
// back, its own next key does; once quiet for 3 s it is forgotten, and only
// a new linking of keys takes it again.
TEST(AdhocHostBeacons, OnlyTheStationsOwnChainChangesItsRecord)
{
    host::AdhocKeyChain Chain({9, 8, 7, 6, 5, 4, 3, 2}, 1000);
    std::vector<host::AdhocBeaconKey> Own;
    for (int I = 0; I < 100; ++I)
        Own.push_back(Chain.Next());
    const host::AdhocBeaconKey MadeUp = {2, 2, 2, 2, 2, 2, 2, 2};
    enum Act
    {
        Beacon,
        Leaving,
    };
    struct Step
    {
        const char* What;
        uint64_t AtMs;
        Act Does;
        host::AdhocBeaconKey With;
        bool Taken, LiveAfter, HeldAfter;
    };
    const Step Steps[] = {
        {"its next key", 250, Beacon, Own[1], true, true, true},
        {"a made-up key", 300, Beacon, MadeUp, false, true, true},
        {"a key copied from its last beacon", 310, Beacon, Own[1], false, true, true},
        {"an older key of its own", 320, Beacon, Own[0], false, true, true},
        {"a key after three lost beacons", 1250, Beacon, Own[5], true, true, true},
        {"a key after more than 40 lost beacons", 1500, Beacon, Own[47], false, true, true},
        {"leaving with a made-up key", 1600, Leaving, MadeUp, false, true, true},
        {"leaving with its last key", 1700, Leaving, Own[5], false, true, true},
        {"its own leaving", 1800, Leaving, Own[6], true, false, true},
        {"its leaving replayed", 1900, Leaving, Own[6], false, false, true},
        {"a stranger's beacon while its chain is held", 2000, Beacon, MadeUp, false, false, true},
        {"its next announcement", 2500, Beacon, Own[7], true, true, true},
        {"still there within 3 s", 5400, Beacon, Own[8], true, true, true},
        {"quiet for 3 s: gone, its next key too late", 8500, Leaving, Own[9], false, false, false},
        {"and its next beacon alone does not take it again", 8600, Beacon, Own[10], false, false, false},
    };
    host::AdhocStationKeys Keys;
    Keys.Anchor(Own[0], 0);
    EXPECT_TRUE(Keys.Live(0));
    for (const Step& S : Steps)
    {
        const uint64_t Now = S.AtMs * 1000;
        EXPECT_EQ(S.Does == Beacon ? Keys.Heard(S.With, Now) : Keys.Leave(S.With, Now), S.Taken) << S.What;
        EXPECT_EQ(Keys.Live(Now), S.LiveAfter) << S.What;
        EXPECT_EQ(Keys.Held(Now), S.HeldAfter) << S.What;
    }
    // A flood of made-up keys, hundreds a second, never pushes the
    // station's own chain out nor keeps a quiet station alive.
    host::AdhocStationKeys Flooded;
    Flooded.Anchor(Own[10], 0);
    for (uint64_t I = 0; I < 2000; ++I)
    {
        EXPECT_FALSE(Flooded.Heard({uint8_t(I), uint8_t(I >> 8), 0, 0, 0, 0, 0, 9}, 1000 + I * 1000));
        if (I == 1000)
        {
            EXPECT_TRUE(Flooded.Heard(Own[11], 1000 + I * 1000));
        }
    }
    EXPECT_TRUE(Flooded.Leave(Own[12], 2000000)) << "the station's own chain was pushed out";
    host::AdhocStationKeys Quiet;
    Quiet.Anchor(Own[20], 0);
    for (uint64_t Ms = 100; Ms <= 3000; Ms += 100)
        EXPECT_FALSE(Quiet.Heard(MadeUp, Ms * 1000));
    EXPECT_FALSE(Quiet.Live(3050000)) << "made-up keys kept a quiet station";
}

// A station carried across a relaunch: held, not there until its own next
// key comes, however late within a minute (its keys skip one more per 125 ms
// of silence), and never by a stranger's key: a 5 s silence (a cut link)
// that makes an ordinary station forgotten, and lets a stranger's linked
// chain take its name, leaves a carried one its own. A carried chain goes on
// where it stopped.
TEST(AdhocHostBeacons, ACarriedStationIsHeldThroughASilenceAndOnlyItsOwnChainGoesOn)
{
    host::AdhocKeyChain Chain({9, 8, 7, 6, 5, 4, 3, 2}, 1000);
    std::vector<host::AdhocBeaconKey> Own;
    for (int I = 0; I < 200; ++I)
        Own.push_back(Chain.Next());
    host::AdhocKeyChain Resumed({9, 8, 7, 6, 5, 4, 3, 2}, 1000, 800);
    EXPECT_EQ(Resumed.Left(), 800u);
    EXPECT_EQ(Resumed.Next(), Chain.Next()) << "a resumed chain goes on where it stopped";
    const host::AdhocBeaconKey MadeUp = {2, 2, 2, 2, 2, 2, 2, 2};
    host::AdhocStationKeys Carried, Ordinary;
    Carried.Carry(Own[10], 0);
    Ordinary.Anchor(Own[10], 0);
    EXPECT_FALSE(Carried.Live(0));
    EXPECT_TRUE(Carried.Held(0));
    // Silent for 5 s.
    EXPECT_FALSE(Ordinary.Held(5000000)) << "an ordinary station is forgotten";
    EXPECT_TRUE(Carried.Held(5000000));
    EXPECT_FALSE(Carried.Heard(MadeUp, 5000000));
    EXPECT_FALSE(Carried.Heard(Own[9], 5000000)) << "an older key of its own";
    // 70 beacons lost in 8 s: 40 + 64 steps allowed.
    EXPECT_TRUE(Carried.Heard(Own[80], 8000000));
    EXPECT_TRUE(Carried.Live(8000000));
    EXPECT_FALSE(Carried.Live(11100000)) << "quiet for 3 s: not there";
    EXPECT_TRUE(Carried.Held(11100000)) << "but still its own name";
    EXPECT_FALSE(Carried.Heard(Own[81 + 100], 9000000)) << "more keys than its silence allows";
    EXPECT_TRUE(Carried.Heard(Own[81], 67000000));
    EXPECT_FALSE(Carried.Held(67000000 + host::kAdhocCarriedForgetUs + 1)) << "a minute without a key";
}

// A station forgotten after a silence is taken again only by keys that come
// after the newest one taken from it: its revealed keys, replayed by a
// stranger, never bring its name back, its own chain going on after a
// silence (more keys skipped the longer it lasted) does. A station never
// heard is taken on any two linked keys, and after ten minutes a station's
// keys are no longer remembered.
TEST(AdhocHostBeacons, KeysAStationRevealedNeverTakeItAgain)
{
    host::AdhocKeyChain Chain({9, 8, 7, 6, 5, 4, 3, 2}, 5000);
    std::vector<host::AdhocBeaconKey> Own;
    for (int I = 0; I < 4100; ++I)
        Own.push_back(Chain.Next());
    host::AdhocKeyChain Stranger({1, 1, 2, 2, 3, 3, 4, 4}, 10);
    const host::AdhocBeaconKey MadeUp0 = Stranger.Next(), MadeUp1 = Stranger.Next();
    const uint64_t Station = 0x024810000001, Other = 0x024811000001;
    struct Case
    {
        const char* What;
        uint64_t Who, AfterUs; // the pair's first key this long after Own[2] was taken
        host::AdhocBeaconKey First, Second;
        bool Taken;
    };
    const Case Cases[] = {
        {"its revealed key and the next replayed", Station, 5000000, Own[2], Own[3], false},
        {"two older keys of its own", Station, 5000000, Own[0], Own[1], false},
        {"its own chain after 5 s", Station, 5000000, Own[23], Own[24], true},
        {"its own chain after 500 s", Station, 500000000, Own[4000], Own[4001], true},
        {"more keys than 5 s allow", Station, 5000000, Own[150], Own[151], false},
        {"a stranger's linked chain in its name", Station, 5000000, MadeUp0, MadeUp1, false},
        {"a station never heard", Other, 5000000, Own[2], Own[3], true},
        {"replayed after ten minutes", Station, host::kAdhocRevealedUs + 1, Own[2], Own[3], true},
    };
    for (const Case& C : Cases)
    {
        host::AdhocFirstKeys First({1, 2, 3, 4, 5, 6, 7, 8});
        EXPECT_FALSE(First.Links(Station, Own[1], 750000));
        EXPECT_TRUE(First.Links(Station, Own[2], 1000000));
        First.Taken(Station, Own[2], 1000000);
        const uint64_t At = 1000000 + C.AfterUs;
        EXPECT_FALSE(First.Links(C.Who, C.First, At)) << C.What;
        EXPECT_EQ(First.Links(C.Who, C.Second, At + 250000), C.Taken) << C.What;
    }

    // The directory: station 0 is taken on two keys and forgotten after
    // 3 s; a stranger at another address ending alike replays them.
    host::AdhocBeaconDirectory Directory;
    const uint32_t Ip = 0x0A000010;
    auto Send = [&](const host::AdhocBeaconKey& Key, uint8_t Mark, uint32_t From, uint64_t AtUs)
    {
        host::AdhocStationRecord Record = GroupStation(Ip);
        Record.Datagram = {{1, uint16_t(40000 + Mark)}};
        Record.Key = Key;
        const std::vector<uint8_t> Beacon = host::EncodeAdhocBeacon(Record);
        Directory.Receive(Beacon.data(), Beacon.size(), From, AtUs);
        host::AdhocStationRecord Held;
        host::ScopedAdhocRegistry::Address(0, Record.Address);
        Record.Address[2] = uint8_t(Ip);
        if (!Directory.Lookup(Record.Address, AtUs, &Held)) return -1;
        return int(Held.Datagram.at(0).second - 40000);
    };
    const uint8_t Its = 1, Strangers = 2;
    Send(Own[1], Its, Ip, 1000000);
    EXPECT_EQ(Send(Own[2], Its, Ip, 1250000), Its);
    EXPECT_EQ(Send(Own[2], Strangers, Ip + 0x100, 5000000), -1);
    EXPECT_EQ(Send(Own[3], Strangers, Ip + 0x100, 5250000), -1) << "a stranger took its name back";
    Send(Own[23], Its, Ip, 6000000);
    EXPECT_EQ(Send(Own[24], Its, Ip, 6250000), Its) << "the station back after a silence";
}

// A station's datagrams that the system received before its leaving beacon
// were sent while it was there (a notice that it leaves, say) and still
// count when they are read after the beacon; nothing received after it does,
// nor anything once its chain is no longer held. A leaving beacon that is not
// the station's own changes nothing, and a station back with its next key is
// there for all.
TEST(AdhocHostBeacons, WhatAStationSentBeforeItsLeavingBeaconStillCounts)
{
    host::AdhocKeyChain Chain({5, 4, 3, 2, 1, 9, 8, 7}, 100);
    std::vector<host::AdhocBeaconKey> Own;
    for (int I = 0; I < 10; ++I)
        Own.push_back(Chain.Next());
    host::AdhocBeaconDirectory Directory;
    const uint32_t Ip = 0x0A000020;
    host::AdhocStationRecord Record = GroupStation(Ip);
    Record.Datagram = {{1, 40001}};
    // Beacons at a steady time and a receive stamp of their own.
    auto Hear = [&](const host::AdhocBeaconKey& Key, bool Leaving, uint64_t AtUs, uint64_t ArrivedUs)
    {
        Record.Key = Key;
        const std::vector<uint8_t> Beacon = host::EncodeAdhocBeacon(Record, Leaving);
        Directory.Receive(Beacon.data(), Beacon.size(), Ip, AtUs, ArrivedUs);
    };
    auto Counts = [&](uint64_t AtUs, uint64_t ArrivedUs)
    {
        host::AdhocStationRecord Held;
        return Directory.Lookup(Record.Address, AtUs, &Held, ArrivedUs);
    };
    Hear(Own[1], false, 1000000, 71000000);
    Hear(Own[2], false, 1250000, 71250000);
    ASSERT_TRUE(Counts(1250000, 0));
    Hear({7, 7, 7, 7, 7, 7, 7, 7}, true, 1300000, 71300000);
    EXPECT_TRUE(Counts(1400000, 71400000)) << "a stranger's leaving beacon took it away";
    Hear(Own[3], true, 1500000, 71500000);
    const struct
    {
        const char* What;
        uint64_t AtUs, ArrivedUs;
        bool bCounts;
    } Cases[] = {
        {"received before the leaving beacon", 1600000, 71499999, true},
        {"received with it", 1600000, 71500000, false},
        {"received after it", 1600000, 71600000, false},
        {"without a receive stamp", 1600000, 0, false},
        {"read once its chain is no longer held", 1500000 + host::kAdhocForgetUs + 1, 71400000, false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Counts(Case.AtUs, Case.ArrivedUs), Case.bCounts) << Case.What;
    Hear(Own[4], false, 2000000, 72000000);
    EXPECT_TRUE(Counts(2000000, 0)) << "back with its next key";
}

// A station on its way out announces each step (its sockets closed, its
// group left) before its leaving beacon: a datagram the system received
// before a step is judged by the record then in force, so its last notices,
// read after all of it, still come from a port and a group it held; one
// received after a step is judged by the record that followed.
TEST(AdhocHostBeacons, ADatagramIsJudgedByTheRecordInForceWhenItWasReceived)
{
    host::AdhocKeyChain Chain({6, 4, 3, 2, 1, 9, 8, 7}, 100);
    host::AdhocBeaconDirectory Directory;
    const uint32_t Ip = 0x0A000021;
    host::AdhocStationRecord Record = GroupStation(Ip);
    Record.Datagram = {{1, 40001}, {2, 40002}};
    uint64_t AtUs = 1000000;
    auto Hear = [&](bool Leaving, uint64_t ArrivedUs)
    {
        Record.Key = Chain.Next();
        const std::vector<uint8_t> Beacon = host::EncodeAdhocBeacon(Record, Leaving);
        Directory.Receive(Beacon.data(), Beacon.size(), Ip, AtUs += 50000, ArrivedUs);
    };
    Hear(false, 71000000);
    Hear(false, 71100000);
    Record.Datagram = {{1, 40001}};
    Hear(false, 71200000);
    Record.Datagram.clear();
    Hear(false, 71300000);
    Record.Group.clear();
    Hear(false, 71400000);
    Hear(true, 71500000);
    const struct
    {
        const char* What;
        uint64_t ArrivedUs;
        bool bFound;
        size_t Ports;
        const char* Group;
    } Cases[] = {
        {"with both sockets open", 71150000, true, 2, "R"},
        {"once one was closed", 71250000, true, 1, "R"},
        {"once both were closed", 71350000, true, 0, "R"},
        {"once the group was left", 71450000, true, 0, ""},
        {"after the leaving beacon", 71550000, false, 0, ""},
        {"without a receive stamp", 0, false, 0, ""},
    };
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        host::AdhocStationRecord Held;
        ASSERT_EQ(Directory.Lookup(Record.Address, AtUs + 50000, &Held, Case.ArrivedUs), Case.bFound);
        if (!Case.bFound) continue;
        EXPECT_EQ(Held.Datagram.size(), Case.Ports);
        EXPECT_EQ(Held.Group, Case.Group);
    }
}

// What a directory carries reads back as written; a record that is not
// whole or holds what no directory writes is refused.
TEST(AdhocHostBeacons, CarriedDirectoriesReadBackAndMalformedOnesAreRefused)
{
    host::AdhocCarried Carried;
    Carried.Chains.push_back({{2, 0x48, 1, 0, 0, 7}, {1, 2, 3, 4, 5, 6, 7, 8}, 65000});
    Carried.Stations.push_back(
        {{2, 0x48, 2, 0, 0, 9}, 0x0AC80002, {8, 7, 6, 5, 4, 3, 2, 1}, 123456789012ull});
    const std::vector<uint8_t> Bytes = host::EncodeAdhocCarried(Carried);
    ASSERT_EQ(Bytes.size(), 8u + 18 + 26);
    host::AdhocCarried Back;
    ASSERT_TRUE(host::ParseAdhocCarried(Bytes.data(), Bytes.size(), &Back));
    ASSERT_EQ(Back.Chains.size(), 1u);
    ASSERT_EQ(Back.Stations.size(), 1u);
    EXPECT_EQ(Back.Chains[0].Secret, Carried.Chains[0].Secret);
    EXPECT_EQ(Back.Chains[0].Left, 65000u);
    EXPECT_EQ(std::memcmp(Back.Stations[0].Address, Carried.Stations[0].Address, 6), 0);
    EXPECT_EQ(Back.Stations[0].Ipv4, 0x0AC80002u);
    EXPECT_EQ(Back.Stations[0].Key, Carried.Stations[0].Key);
    EXPECT_EQ(Back.Stations[0].LastUs, 123456789012ull);
    const struct
    {
        const char* What;
        size_t At, Span;
        uint8_t Value;
        size_t Cut;
    } Bad[] = {
        {"another magic", 3, 1, '2', 0},
        {"more chains than counted", 4, 1, 2, 0},
        {"a padding byte set", 6, 1, 1, 0},
        {"no keys left", 22, 4, 0, 0},
        {"more keys than a chain has", 22, 4, 0xFF, 0},
        {"cut short", 0, 1, 'H', 1},
        {"more chains than a program has", 4, 1, 5, 0},
    };
    for (const auto& Case : Bad)
    {
        std::vector<uint8_t> Broken = Bytes;
        std::fill_n(Broken.begin() + std::ptrdiff_t(Case.At), Case.Span, Case.Value);
        Broken.resize(Broken.size() - Case.Cut);
        EXPECT_FALSE(host::ParseAdhocCarried(Broken.data(), Broken.size(), &Back)) << Case.What;
    }
}

TEST(AdhocHostAddresses, EtherTextReadsSixHexPairs)
{
    uint8_t Out[6];
    sceNetEtherStrton("00:1a:2B:3c:4d:ff", Out);
    const uint8_t Want[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xff};
    EXPECT_EQ(std::memcmp(Out, Want, 6), 0);
    for (const char* Bad : {"00:1a:2b", "zz:1a:2b:3c:4d:5e", "001a2b3c4d5e", ""})
    {
        sceNetEtherStrton(Bad, Out);
        EXPECT_EQ(std::memcmp(Out, "\0\0\0\0\0\0", 6), 0) << Bad;
    }
}
} // namespace

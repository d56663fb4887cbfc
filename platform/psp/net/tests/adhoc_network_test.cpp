#include "core/memory/heap_allocator.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/net/psp_net_adhoc_station.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/net/adhoc_network.h"
#include "platform/psp/tests/support/adhoc_consoles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace
{
using AdhocNetworkTest = AdhocConsolesTest;

std::vector<std::string> Groups(AdhocNetworkManager& Manager)
{
    TArray<FString> Names;
    Manager.GetGroupList(Names);
    std::vector<std::string> Out;
    for (s32 I = 0; I < Names.Num(); ++I)
        Out.emplace_back(*Names[I]);
    return Out;
}

TEST_F(AdhocNetworkTest, GroupsAreCreatedJoinedAndListedUnderTheirReadableNames)
{
    Use(0);
    ASSERT_EQ(Managers[0].CreateNetwork("A-B"), 1);
    EXPECT_EQ(Managers[0].State.load(), ADHOCST_Idle); // until the connected event is consumed
    ASSERT_EQ(Managers[0].ConsumeConnected(), 1);
    EXPECT_EQ(Managers[0].State.load(), ADHOCST_Connected);
    EXPECT_EQ(Managers[0].GetLocalAddress(), AddressOf(0));
    EXPECT_EQ(Managers[0].GetBroadcastAddress(), (FNetAddress{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));

    Use(1);
    ASSERT_EQ(Managers[1].ScanNetwork(), 1);
    EXPECT_EQ(Groups(Managers[1]), std::vector<std::string>{"A-B"});
    // The air carries the mapped name.
    s32 Length = sizeof(SceNetAdhocctlScanInfo);
    SceNetAdhocctlScanInfo Raw;
    ASSERT_EQ(sceNetAdhocctlGetScanInfo(&Length, &Raw), 0);
    EXPECT_EQ(std::string(Raw.name, 3), "AaB");

    // The other console already hosts it: no second group.
    EXPECT_EQ(Managers[1].CreateNetwork("a-b"), 0);
    EXPECT_EQ(Managers[1].GetErrorWord(), 5);
    // Asked again before the refusal is consumed: the scan's events clear
    // the old error, so the neighbour's group is seen and refused again.
    EXPECT_EQ(Managers[1].CreateNetwork("a-b"), 0);
    EXPECT_EQ(Managers[1].GetErrorWord(), 5);
    EXPECT_EQ(Managers[1].ConsumeError(), 1);
    s32 ControlState = -1;
    sceNetAdhocctlGetState(&ControlState);
    EXPECT_EQ(ControlState, PSP_ADHOCCTL_STATE_DISCONNECTED);

    Managers[1].QuitNetwork();
    EXPECT_EQ(Managers[1].GetErrorWord(), 0);
    ASSERT_EQ(Managers[1].JoinNetwork("A-B"), 1);
    EXPECT_EQ(Managers[1].State.load(), ADHOCST_Accepted);
    EXPECT_EQ(Managers[1].ConsumeConnected(), 1);
    EXPECT_EQ(Managers[1].ConsumeConnected(), 0);
    EXPECT_EQ(Managers[1].JoinNetwork("NOSUCH"), 0);

    Managers[1].QuitNetwork();
    EXPECT_EQ(Managers[1].State.load(), ADHOCST_Disconnected);
    EXPECT_EQ(Managers[1].ConsumeDisconnected(), 1);
    EXPECT_EQ(Managers[1].ConsumeDisconnected(), 0);
}

TEST_F(AdhocNetworkTest, ScanNamesStayWithinEightCharactersAndGroupsOfGAreHidden)
{
    Use(0);
    ASSERT_EQ(Managers[0].CreateNetwork("ABCDEFGHIJK"), 1);
    Use(1);
    ASSERT_EQ(Managers[1].ScanNetwork(), 1);
    EXPECT_EQ(Groups(Managers[1]), std::vector<std::string>{"ABCDEFGH"});
    // Found by its first 8 characters, ignoring case.
    EXPECT_EQ(Managers[1].JoinNetwork("abcdefghXYZ"), 1);
    Managers[1].QuitNetwork();

    Use(0);
    Managers[0].QuitNetwork();
    ASSERT_EQ(Managers[0].CreateNetwork("game"), 1);
    Use(1);
    ASSERT_EQ(Managers[1].ScanNetwork(), 1);
    EXPECT_TRUE(Groups(Managers[1]).empty());
    EXPECT_EQ(Managers[1].ScanCount, 1);
}

TEST_F(AdhocNetworkTest, ErrorEventsSetTheErrorAndTheNextEventClearsIt)
{
    Use(0);
    struct FCase
    {
        u32 Code;
        s32 Error;
    };
    for (const FCase& Case :
         {FCase{0x80410b03, 2}, FCase{0x80410b05, 1}, FCase{0x80410b0d, 1}, FCase{0x80410b09, 3},
          FCase{0x80410b02, 0}, FCase{0x80410b10, 0}, FCase{0x80410b0a, 0}, FCase{0x80410001, 4}})
    {
        host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_ERROR, s32(Case.Code));
        EXPECT_EQ(Managers[0].GetErrorWord(), Case.Error) << std::hex << Case.Code;
        EXPECT_EQ(Managers[0].LastErrorCode.load(), s32(Case.Code));
        EXPECT_EQ(Managers[0].State.load(), ADHOCST_Disconnected);
        EXPECT_EQ(Managers[0].ConsumeError(), 1);
    }

    // Every event clears the error words, consumed or not; the error bit
    // stays until consumed.
    host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_ERROR, s32(0x80410b03));
    host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_GAME, 0);
    EXPECT_EQ(Managers[0].GetErrorWord(), 0);
    EXPECT_EQ(Managers[0].LastErrorCode.load(), 0);
    EXPECT_EQ(Managers[0].ConsumeGameModeEvent(), 1);
    EXPECT_EQ(Managers[0].ConsumeError(), 1);
    host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_GAME, 0);
    // Events beyond the known ones set nothing.
    host::RaiseAdhocctlEvent(9, 0);
    EXPECT_EQ(Managers[0].EventFlags.load(), ADHOCEV_GameMode);
}

TEST_F(AdhocNetworkTest, ErrorTexts)
{
    struct FCase
    {
        u32 Code;
        const char* Text;
    };
    for (const FCase& Case :
         {FCase{0, "WTF! No error!"}, FCase{0x80410706, "UNKNOWN"},
          FCase{0x80400706, "Buffer size is insufficient"}, FCase{0x80410709, "Wait state was entered"},
          FCase{0x80410b03, "WLAN switch was OFF"},
          FCase{0x80410b0b, "Attempted to leave an IBSS which had an invalid mode."},
          FCase{0x80410b10, "Internal processing has not been completed"}, FCase{0x80410b12, "UNKNOWN"},
          FCase{1, "UNKNOWN"}})
        EXPECT_STREQ(Managers[0].GetErrorText(s32(Case.Code)), Case.Text) << std::hex << Case.Code;
}

TEST_F(AdhocNetworkTest, BusyIsRetriedAndALastingFailureComesBack)
{
    Use(0);
    host::FailAdhocctlCalls(ADHOC_Busy, 3);
    const s32 CallsBefore = host::AdhocctlCalls();
    ASSERT_EQ(Managers[0].ConnectNetwork("G"), 1);
    EXPECT_EQ(host::AdhocctlCalls() - CallsBefore, 4);
    EXPECT_EQ(Managers[0].GetErrorWord(), 0);
    Managers[0].QuitNetwork();

    // A failure other than busy is reported as the error event alone (the
    // flags become exactly bit 0) and the call is tried again; the try that
    // gets past it connects, and the connected event clears Error.
    host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_GAME, 0); // pending, dropped by the failure
    host::FailAdhocctlCalls(s32(0x80410b04), 2);
    ASSERT_EQ(Managers[0].ConnectNetwork("G"), 1);
    EXPECT_EQ(Managers[0].GetErrorWord(), 0);
    EXPECT_EQ(Managers[0].EventFlags.load(), u32(ADHOCEV_Error | ADHOCEV_Connected));
    EXPECT_EQ(Managers[0].ConsumeError(), 1);
    Managers[0].QuitNetwork();
    // A lasting one comes back after a bounded number of tries with Error 4
    // and the error bit alone.
    host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_GAME, 0);
    host::FailAdhocctlCalls(s32(0x80410b04), 1000);
    EXPECT_EQ(Managers[0].ConnectNetwork("G"), 0);
    EXPECT_EQ(Managers[0].GetErrorWord(), 4);
    EXPECT_EQ(Managers[0].EventFlags.load(), u32(ADHOCEV_Error));
    // Lasting busy gives up on the host clock.
    host::FailAdhocctlCalls(ADHOC_Busy, 1000000);
    const u64 Before = Clock.NowMicroseconds();
    EXPECT_EQ(Managers[0].ScanNetwork(), 0);
    EXPECT_GE(Clock.NowMicroseconds() - Before, 1000000u);
    host::FailAdhocctlCalls(0, 0);
}

TEST_F(AdhocNetworkTest, GameSharingStatusBeforeDuringAndAfter)
{
    host::ScopedFileRoot Files;
    Files.Put("host0/upload.dat", "GAME");
    GSharingEverActive = 0;
    GDataSource = DATASOURCE_Host;
    Use(0);
    ASSERT_EQ(qelVolatileLock(), 0);
    const s32 Locks = host::PowerLockCount();
    EXPECT_EQ(Managers[0].GetSharingStatus(), -1);
    ASSERT_EQ(Managers[0].StartSharingServer(), 1);
    EXPECT_EQ(Managers[0].GroupName, FString("GameShar"));
    EXPECT_STREQ(Managers[0].SharingParams.filePath, "host0:./upload.dat");
    EXPECT_EQ(Managers[0].SharingParams.base.size, 100u);
    EXPECT_FALSE(qelVolatileIsLocked());
    EXPECT_EQ(host::PowerLockCount(), Locks + 1);
    EXPECT_EQ(Managers[0].GetSharingStatus(), 0);
    EXPECT_EQ(GSharingEverActive, 1);

    Managers[0].Tick(); // visible: one update step
    host::FinishGameSharing(PSP_UTILITY_DIALOG_RESULT_CANCEL);
    Managers[0].Tick(); // quitting: shut down, power lock back, memory back
    EXPECT_EQ(host::PowerLockCount(), Locks);
    EXPECT_TRUE(qelVolatileIsLocked());
    Managers[0].Tick(); // finished
    Managers[0].Tick(); // idle with the cancel result: sharing over
    EXPECT_EQ(Managers[0].bSharing, 0);
    EXPECT_EQ(Managers[0].GetSharingStatus(), -2);
    GSharingEverActive = 0;
    qelVolatileUnlock(false);
}

TEST_F(AdhocNetworkTest, DatagramSocketsReportNothingPendingAndALostGroup)
{
    Connect("PLAY");
    FAdhocDatagramSocket* Guest = Managers[1].CreatePdpSocket();
    ASSERT_GE(Guest->Create(0x2222), 0);
    Use(0);
    FAdhocDatagramSocket* Host = Managers[0].CreatePdpSocket();
    ASSERT_GE(Host->Create(0x2222), 0);
    const u64 Before = Clock.NowMicroseconds();
    EXPECT_EQ(Host->Send(AddressOf(1), 0x2222, "ping", 4), 0);
    // The host's send has handed the datagram over when it returns: no yield.
    EXPECT_EQ(Clock.NowMicroseconds() - Before, 0u);

    Use(1);
    u8 Buffer[16];
    s32 Length = sizeof(Buffer);
    FNetAddress From = {};
    ASSERT_EQ(Guest->Recv(Buffer, Length, &From), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer), size_t(Length)), "ping");
    EXPECT_EQ(From, AddressOf(0));
    Length = sizeof(Buffer);
    EXPECT_EQ(Guest->Recv(Buffer, Length, &From), 0);
    EXPECT_EQ(Length, 0);

    // A failure of the console call reads as nothing received.
    host::FailAdhocSocketCalls(s32(0x8041070c), 1);
    Length = sizeof(Buffer);
    EXPECT_LT(Guest->Recv(Buffer, Length, nullptr), 0);
    EXPECT_EQ(Length, 0);

    host::RaiseAdhocctlEvent(PSP_ADHOCCTL_EVENT_DISCONNECT, 0);
    ASSERT_EQ(Managers[1].ConsumeDisconnected(), 1);
    EXPECT_EQ(Guest->Send(AddressOf(0), 0x2222, "x", 1), -1);
    delete Guest;
    Use(0);
    delete Host;
}

// The engine heap takes no lock and is rebuilt by a restart: the service's
// threads (with the handlers they call) and its own records take their
// memory from the C library, while the game's stays in the heap.
TEST_F(AdhocNetworkTest, TheServiceAndItsThreadsKeepTheirMemoryOutOfTheEngineHeap)
{
    struct FProbe
    {
        std::atomic<int> Calls{0}, InHeap{0};
    } Probe;
    Use(0);
    const int32_t Id = sceNetAdhocctlAddHandler(
        [](int32_t, int32_t, void* Argument)
        {
            FProbe& Seen = *static_cast<FProbe*>(Argument);
            int* Block = new int(1);
            if (GHeapAllocator.HeapContains(Block)) ++Seen.InHeap;
            delete Block;
            ++Seen.Calls;
        },
        &Probe);
    ASSERT_GT(Id, 0);
    Connect("HEAP");
    FAdhocDatagramSocket* Guest = Managers[1].CreatePdpSocket();
    ASSERT_GE(Guest->Create(0x2222), 0);
    ASSERT_EQ(host::CurrentStation().Pdp.size(), 1u);
    EXPECT_FALSE(GHeapAllocator.HeapContains(&host::CurrentStation().Pdp.begin()->second));
    EXPECT_FALSE(GHeapAllocator.HeapContains(&host::CurrentStation()));
    // The join's scan left its results.
    ASSERT_FALSE(host::CurrentStation().ScanResults.empty());
    EXPECT_FALSE(GHeapAllocator.HeapContains(host::CurrentStation().ScanResults.data()));
    delete Guest;

    Use(0);
    sceNetAdhocctlDelHandler(Id);
    EXPECT_GT(Probe.Calls.load(), 0);
    EXPECT_EQ(Probe.InHeap.load(), 0);
    int* Game = new int(2);
    EXPECT_TRUE(GHeapAllocator.HeapContains(Game));
    delete Game;
    EXPECT_TRUE(GHeapAllocator.Validate());
}

TEST_F(AdhocNetworkTest, StreamConnectIsInProgressUntilThePeerListens)
{
    Connect("PLAY");
    FAdhocStreamSocket* Client = Managers[1].CreatePtpSocket();
    ASSERT_EQ(Client->Open(AddressOf(0), 257, 0, 0, 200000, 50), 0);
    EXPECT_EQ(Client->Connect(), 1);

    Use(0);
    FAdhocStreamSocket* Listener = Managers[0].CreatePtpSocket();
    ASSERT_EQ(Listener->Listen(257, 1), 0);
    EXPECT_EQ(Listener->Accept(), nullptr);

    Use(1);
    s32 Result = 1;
    for (int Try = 0; Try < kConnectTries && Result == 1; ++Try)
        Result = Client->Connect();
    ASSERT_EQ(Result, 0);
    s32 Length = 3;
    ASSERT_EQ(Client->Send("abc", Length), 0);
    EXPECT_EQ(Length, 3);

    Use(0);
    FAdhocStreamSocket* Server = nullptr;
    for (int Try = 0; Try < kConnectTries && !Server; ++Try)
        Server = Listener->Accept();
    ASSERT_NE(Server, nullptr);
    EXPECT_EQ(static_cast<AdhocPtpSocket*>(Server)->PeerAddress, AddressOf(1));
    char Buffer[8];
    Length = sizeof(Buffer);
    ASSERT_EQ(Server->Recv(Buffer, Length), 0);
    EXPECT_EQ(std::string(Buffer, size_t(Length)), "abc");
    // Nothing more: a time-out that reads as 0 bytes.
    Length = sizeof(Buffer);
    EXPECT_EQ(Server->Recv(Buffer, Length), 0);
    EXPECT_EQ(Length, 0);
    EXPECT_EQ(Server->Flush(), 0);
    delete Server;
    delete Listener;
    Use(1);
    delete Client;
}

TEST_F(AdhocNetworkTest, ModulesAndTheControlServiceComeAndGo)
{
    Use(0);
    EXPECT_EQ(Managers[0].HandlerId, 0);
    EXPECT_EQ(Managers[0].bInitialised, 1);
    EXPECT_EQ(Managers[0].IsWlanSwitchOn(), 1);
    host::SetWlanSwitch(false);
    EXPECT_EQ(Managers[0].IsWlanSwitchOn(), 0);
    EXPECT_EQ(Managers[0].ScanNetwork(), 0);
    EXPECT_EQ(Managers[0].GetErrorWord(), 2);
    host::SetWlanSwitch(true);
    Managers[0].Term();
    EXPECT_EQ(Managers[0].HandlerId, -1);
    EXPECT_EQ(sceUtilityUnloadNetModule(PSP_NET_MODULE_ADHOC), kSceErrorUtilityModuleNotLoaded);
    EXPECT_EQ(Managers[0].ScanNetwork(), 0); // no handler
    Managers[0].QuitNetwork();               // nothing without a handler
    Managers[0].Init();
    EXPECT_EQ(Managers[0].HandlerId, 0);
    EXPECT_EQ(Managers[0].GetMaxDatagramSize(), 1444);
    EXPECT_EQ(Managers[0].Slot21(), 1);
}
} // namespace

// The console's ad hoc network manager and its sockets: the transport under
// the two-player game and the file link. The manager loads the network
// modules, creates, finds, joins and leaves groups, follows the connection
// state that the ad hoc control service reports through its event handler,
// hands out datagram and stream sockets, serves the game-sharing upload and
// turns ad hoc codes into texts. The launcher makes the one instance and
// publishes it in GNetwork; the engine reaches it only through FAdhocNetwork.
//
// Threads: the event handler runs on the control service's thread and only
// sets the event bits, the error words and the state (atomics); the rest runs
// on the main thread, which consumes the bits through the Consume calls.
// Costs: the scan waits in 5 ms steps; a datagram send sleeps 1 ms after it.
#pragma once

#include "engine/runtime/adhoc_network.h"
#include "platform/host/net/psp_net_adhoc.h"

#include <atomic>

// Ad hoc codes the manager and the sockets treat specially.
constexpr s32 ADHOC_Busy = s32(0x80410b10);
constexpr s32 ADHOC_WouldBlock = s32(0x80410709);
constexpr s32 ADHOC_Timeout = s32(0x80410715);
constexpr s32 ADHOC_Refused = s32(0x80410718);

// The product identifier of the client configuration ("PSPDrv.PSPClient"
// "ProductID"), which main fills at start-up; its first 9 bytes name the
// product whose groups the control service sees.
constexpr u32 kProductIdSize = 13;
extern char GProductID[kProductIdSize];

// Set the first time the sharing status is asked while the game-sharing
// dialog runs.
extern s32 GSharingEverActive;

// Called while a scan is waited for: the sound engine installs its audio
// subsystem's update; null while there is no audio.
typedef void (*FAdhocWaitHook)();
extern FAdhocWaitHook GAdhocAudioUpdate;

class AdhocNetworkManager;

class AdhocPdpSocket final : public FAdhocDatagramSocket
{
public:
    explicit AdhocPdpSocket(AdhocNetworkManager& InManager) : Manager(InManager) {}
    ~AdhocPdpSocket() override { Close(); }                                                    // 0
    s32 Create(s32 Port) override;                                                             // 1
    s32 Recv(void* Buffer, s32& Length, FNetAddress* Sender) override;                         // 2
    s32 Send(const FNetAddress& Destination, s32 Port, const void* Data, s32 Length) override; // 3
    void Close() override;                                                                     // 4
    // 0 for "nothing yet"; the result while the group is connected; else -1.
    // The call name says which console call failed (not printed).
    s32 CheckResult(const char* Call, s32 Result); // 5

    s32 Handle = -1;
    s32 LastResult = 0;

private:
    AdhocNetworkManager& Manager;
};

class AdhocPtpSocket final : public FAdhocStreamSocket
{
public:
    explicit AdhocPtpSocket(AdhocNetworkManager& InManager) : Manager(InManager) {}
    ~AdhocPtpSocket() override { Close(); }           // 0
    s32 Flush() override;                             // 1
    s32 Send(const void* Data, s32& Length) override; // 2
    s32 Recv(void* Buffer, s32& Length) override;     // 3
    s32 Open(const FNetAddress& Peer, s32 PeerPort, s32 LocalPort, s32 Unused, s32 RetransmitInterval,
             s32 RetransmitCount) override;          // 4
    s32 Connect() override;                          // 5
    s32 Listen(s32 LocalPort, s32 Backlog) override; // 6
    FAdhocStreamSocket* Accept() override;           // 7
    void Close() override;                           // 8
    s32 CheckResult(const char* Call, s32 Result);   // 9

    s32 Handle = -1;
    s32 LastResult = 0;
    FNetAddress PeerAddress = {};

private:
    AdhocNetworkManager& Manager;
};

// Event bits of EventFlags.
enum EAdhocEventBit : u32
{
    ADHOCEV_Error = 1u << 0,
    ADHOCEV_Connected = 1u << 1,
    ADHOCEV_Disconnected = 1u << 2,
    ADHOCEV_ScanComplete = 1u << 3,
    ADHOCEV_GameMode = 1u << 4,
};

// State values.
enum EAdhocState : s32
{
    ADHOCST_Idle = 0,
    ADHOCST_Accepted = 1,
    ADHOCST_Connected = 2,
    ADHOCST_Disconnected = 3,
};

class AdhocNetworkManager : public FAdhocNetwork
{
public:
    AdhocNetworkManager();
    ~AdhocNetworkManager() override;

    virtual s32 Init();                                 // 0
    void Term() override;                               // 1
    void Tick() override;                               // 2: the game-sharing dialog
    FAdhocStreamSocket* CreatePtpSocket() override;     // 3
    FAdhocDatagramSocket* CreatePdpSocket() override;   // 4
    void GetGroupList(TArray<FString>& Names) override; // 5
    s32 CreateNetwork(const char* Name) override;       // 6
    s32 JoinNetwork(const char* Name) override;         // 7
    virtual s32 ConnectNetwork(const char* Name);       // 8
    s32 ScanNetwork() override;                         // 9
    virtual const char* GetErrorText(s32 Code);         // 10
    virtual s32 StartSharingServer();                   // 11
    s32 GetSharingStatus() override;                    // 12
    virtual s32 ConsumeScanComplete();                  // 13
    s32 ConsumeConnected() override;                    // 14
    virtual s32 ConsumeDisconnected();                  // 15
    virtual s32 ConsumeError();                         // 16
    virtual s32 ConsumeGameModeEvent();                 // 17
    s32 IsWlanSwitchOn() override;                      // 18
    void QuitNetwork() override;                        // 19
    s32 GetMaxDatagramSize() override { return 1444; }  // 20
    virtual s32 Slot21() { return 1; }                  // 21: answers 1
    const FNetAddress& GetLocalAddress() override { return LocalAddress; }
    const FNetAddress& GetBroadcastAddress() override { return BroadcastAddress; }
    s32 GetErrorWord() override { return Error.load(); }
    // Blocks in the host's ad hoc service (its sockets and control events).
    void WaitForDatagrams(FAdhocDatagramSocket* const* Sockets, s32 Count, u32 TimeoutUs) override;
    // The same, moving a test's clock by at most StepUs a call.
    void WaitForDatagrams(FAdhocDatagramSocket* const* Sockets, s32 Count, u32 TimeoutUs, u32 StepUs);

    // The control service's event handler (on its thread).
    static void OnAdhocctlEvent(s32 Event, s32 Code, void* Manager);
    // Replaces every byte equal to From by To within the first Length bytes.
    static void MapGroupName(char* Name, char From, char To, s32 Length = 8);
    // The air form of a group name (at most 8 characters) and back.
    static void ToAirName(char* Name);
    static void FromAirName(char* Name);

    FNetAddress LocalAddress = {};
    FNetAddress BroadcastAddress = {};
    FString GroupName;
    std::atomic<s32> State{ADHOCST_Idle};
    std::atomic<s32> Error{0};
    std::atomic<s32> LastErrorCode{0};
    u8 bSharing = 0;
    SceUtilityGameSharingParams SharingParams = {};
    std::atomic<u32> EventFlags{0};
    s32 HandlerId = -1;
    u8 bInitialised = 0;
    // The records of the last scan (names in their readable form).
    SceNetAdhocctlScanInfo* ScanList = nullptr;
    s32 ScanCount = 0;

protected:
    s32 StartAdhocctl(s32 SharingMode);
    void StopAdhocctl();
    // The first record of the last scan named Name (first 8 characters,
    // ignoring case) after a new scan; null when none.
    SceNetAdhocctlScanInfo* FindGroup(const char* Name);
    // Calls a control service call until it stops answering busy; any other
    // failure marks the error (Error 4, event bit 0) and is tried again.
    // Both are bounded: a lasting failure comes back as the call's result.
    template <typename F> s32 Retry(F Call);
};

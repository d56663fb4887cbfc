// The game engine's devices: the save-game device with its request queue
// (the console's memory-stick device derives from it and does the work), and
// the network device that starts two-player sessions and drives the lockstep
// exchange (the console's ad hoc manager carries the datagrams).
//
// Costs: one object each; the save queue holds 16 requests. Slots declared
// pure belong to the device code or to the console's subclasses.
#pragma once

#include "core/containers/string.h"
#include "core/object/utility_classes.h"
#include "engine/runtime/net_session.h"

class APlayerController;
class UEngine;
struct FPadData;

constexpr s32 SAVE_REQUEST_KINDS = 21;
constexpr s32 SAVE_QUEUE_SIZE = 16;

class USaveGameDevice : public USubsystem
{
    DECLARE_CLASS(USaveGameDevice, USubsystem, CLASS_Abstract, Engine)
public:
    static constexpr s32 VirtualSlotCount = 94;
    USaveGameDevice() {}

    // Slot 30 Init; 31-34, 53-56, 62, 63, 87 and 91-93 are the console
    // device's; the others start a request of one kind (Start) or read its
    // result (Result) in pairs: 35/36 kind 1, 37/38 kind 2, 39/40 kind 5,
    // 41/42 kind 6, 43/44 kind 20, 45/46 kind 7, 47/48 kind 3, 49/50 kind 4,
    // 51/52 (and 57) kind 8, 58/59 kind 9, 66/67 kind 10, 68/69 kind 11, 70/71
    // kind 12, 72/73 kind 13, 74/75 kind 14, 76/77 kind 15, 78/79 kind 16,
    // 83/84 kind 17, 85/86 kind 18.
    virtual void Init(UEngine* InEngine) = 0;                          // 30
    virtual s32 DeviceSlot31() = 0;                                    // 31
    virtual s32 DeviceSlot32() = 0;                                    // 32
    virtual s32 DeviceSlot33() = 0;                                    // 33
    virtual s32 DeviceSlot34() = 0;                                    // 34
    virtual s32 StartKind1() = 0;                                      // 35
    virtual s32 ResultKind1(s32& Result) = 0;                          // 36
    virtual s32 StartKind2() = 0;                                      // 37
    virtual s32 ResultKind2(s32& Result) = 0;                          // 38
    virtual s32 StartKind5() = 0;                                      // 39
    virtual s32 ResultKind5(s32& Result) = 0;                          // 40
    virtual s32 StartKind6() = 0;                                      // 41
    virtual s32 ResultKind6(s32& Result) = 0;                          // 42
    virtual s32 StartKind20() = 0;                                     // 43
    virtual s32 ResultKind20(s32& Result) = 0;                         // 44
    virtual s32 StartKind7() = 0;                                      // 45
    virtual s32 ResultKind7(s32& Result) = 0;                          // 46
    virtual s32 StartKind3() = 0;                                      // 47
    virtual s32 ResultKind3(s32& Result) = 0;                          // 48
    virtual s32 StartKind4() = 0;                                      // 49
    virtual s32 ResultKind4(s32& Result) = 0;                          // 50
    virtual s32 StartKind8(const FString& Text) = 0;                   // 51
    virtual s32 ResultKind8(s32& Result) = 0;                          // 52
    virtual void DeviceText53(FString& Text) = 0;                      // 53
    virtual void DeviceText54(FString& Text) = 0;                      // 54
    virtual s32 DeviceSlot55() = 0;                                    // 55
    virtual s32 DeviceSlot56() = 0;                                    // 56
    virtual s32 ResultKind8Again(s32& Result) = 0;                     // 57: the same operation as 52
    virtual s32 StartKind9() = 0;                                      // 58
    virtual s32 ResultKind9(s32& Result, TArray<FString>& Names) = 0;  // 59
    virtual void DeviceSlot60() {}                                     // 60
    virtual void DeviceSlot61() {}                                     // 61
    virtual void DeviceSlot62() = 0;                                   // 62
    virtual void DeviceSlot63() = 0;                                   // 63
    virtual s32 DeviceSlot64() { return 0; }                           // 64
    virtual s32 GetSlotCount() { return 1; }                           // 65
    virtual s32 StartKind10(s32 Slot) = 0;                             // 66
    virtual s32 ResultKind10(s32& Result, s32& Extra) = 0;             // 67
    virtual s32 StartKind11(s32 Slot) = 0;                             // 68
    virtual s32 ResultKind11(s32& Result, FString* Text) = 0;          // 69
    virtual s32 StartKind12(s32 Slot) = 0;                             // 70
    virtual s32 ResultKind12(s32& Result, s32& Info, u8 Bytes[4]) = 0; // 71
    virtual s32 StartKind13() = 0;                                     // 72
    virtual s32 ResultKind13(s32& Result, TArray<s32>& Values, TArray<FString>& Names) = 0; // 73
    virtual s32 StartKind14(s32 Slot) = 0;                                                  // 74
    virtual s32 ResultKind14(s32& Result) = 0;                                              // 75
    virtual s32 StartKind15(s32 Slot) = 0;                                                  // 76
    virtual s32 ResultKind15(s32& Result) = 0;                                              // 77
    virtual s32 StartKind16(s32 Slot, const FString& Text) = 0;                             // 78
    virtual s32 ResultKind16(s32& Result) = 0;                                              // 79
    virtual s32 IsQueueEmpty() { return QueueCount == 0; }                                  // 80
    virtual s32 DeviceSlot81() { return 0; }                                                // 81
    virtual s32 DeviceSlot82() { return 0; }                                                // 82
    virtual s32 StartKind17() = 0;                                                          // 83
    virtual s32 ResultKind17(s32& Result) = 0;                                              // 84
    virtual s32 StartKind18() = 0;                                                          // 85
    virtual s32 ResultKind18(s32& Result) = 0;                                              // 86
    virtual void DeviceSlot87() = 0;                                                        // 87
    virtual void SaveGameTest() = 0;   // 88: "SAVEGAME FILENAME=TEST"
    virtual void LoadGameTest() = 0;   // 89
    virtual s32 IsSaveLoadDone() = 0;  // 90
    virtual void SetUserConfig() = 0;  // 91
    virtual void GetUserConfig() = 0;  // 92
    virtual void RequestChanged() = 0; // 93

    UEngine* Engine;
    TArray<s32> ResultValues;
    TArray<FString> ResultNames;
    s32 Done[SAVE_REQUEST_KINDS]; // 1 when no request of the kind is pending
    s32 CurrentParam;
    FString TextParam;
    FString TextValue;
    s32 SlotInfo;
    u8 SlotInfoBytes[4];
    TArray<FString> NameList;
    s32 ExtraResult;
    s32 Results[SAVE_REQUEST_KINDS];
    s32 QueueKinds[SAVE_QUEUE_SIZE]; // head first
    s32 QueueParams[SAVE_QUEUE_SIZE];
    s32 QueueCount;
};

// The network device: hosts, scans for and joins two-player games, runs the
// lobby and the game start, relaunches both consoles into the network map
// ("NETREBOOT") and starts the session again afterwards. It owns the
// lockstep object while a session runs. Every failure reaches the menus as
// one status code (GetStatus): the operations themselves answer 1.
class UNetworkDevice : public USubsystem
{
    DECLARE_CLASS(UNetworkDevice, USubsystem, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 55;
    UNetworkDevice();

    // Also deletes the lockstep object and terminates the ad hoc manager.
    void DestroyObject() override; // 9
    bool Exec(const char* Command, FOutputDevice& Ar) override { return ExecNetwork(Command, Ar) != 0; }
    // Stores the engine; reads "StartGameDelaySec" of "Engine.Network" (default 15).
    virtual void Init(UEngine* InEngine); // 30
    // "NETREBOOT": relaunches into the session's network map; 0 for any
    // other command, without a viewport, or without a valid map.
    virtual s32 ExecNetwork(const char* Command, FOutputDevice& Ar); // 31
    virtual s32 AbortSync();                                         // 32
    virtual s32 CancelSessionStart();                                // 33
    // The session start after a relaunch: 1 when finished or failed.
    virtual s32 TickSessionStart(s32& Status);                    // 34
    virtual s32 HostGame(const FString& GroupName);               // 35: 0 when it already ran
    virtual s32 OpenHostSession(s32& Status);                     // 36: 1 once connected
    virtual s32 ScanGames();                                      // 37
    virtual s32 GetGameList(s32& Status, TArray<FString>& Names); // 38
    virtual s32 SetReady(s32 Flag);                               // 39
    virtual s32 RefreshStatus(s32& Status);                       // 40
    virtual s32 StartGame();                                      // 41
    // Ten join-information rounds (0), then the image and SYNC_Starting (1).
    virtual s32 TickStartGame(s32& Status);                                     // 42
    virtual s32 JoinGame(const FString& GroupName);                             // 43: 0 when it already ran
    virtual s32 OpenJoinSession(s32& Status);                                   // 44: 1 once connected
    virtual s32 GetPlayerList(TArray<FString>& Names, TArray<s32>& Parameters); // 45
    virtual s32 SetLocalPlayer(const FString& Name, s32 Parameter);             // 46
    virtual s32 GetGameSetting(const FString& Key, s32& Value);                 // 47
    virtual s32 SetGameSetting(const FString& Key, s32 Value);                  // 48: master only
    // 0, 1 (starting) or a negative failure code; with InGameCheck a game
    // that should run but does not counts as timed out.
    virtual s32 GetStatus(s32& Status, s32 InGameCheck); // 49
    virtual s32 ResetSession();                          // 50
    virtual s32 QueryStatus(s32& Status);                // 51
    virtual s32 IsAvailable() { return 1; }              // 52
    // One lobby update: names and ready flags of the named peers, whether
    // this console is master; sends join information (and the master's advert).
    virtual s32 TickLobby(s32& Status, TArray<FString>& Names, TArray<s32>& Ready, s32& Master); // 53
    virtual s32 IsInGame();                                                                      // 54

    s32 IsNetworkFailed();
    // 0 when the wireless switch is on, -1 when it is off.
    s32 CheckWlanSwitch();
    void TickNetwork();
    void WaitFrameBarrier();
    // The ad hoc manager's game-sharing state; a fatal check without a manager.
    s32 CallNetwork();
    s32 IsNetworkMaster();
    void ReadFrameInput(FPadData& Pad, APlayerController* Controller);
    void WriteFrameInput(FPadData& Pad, APlayerController* Controller);
    s32 GetSyncFrame();
    // Leaves the group and deletes the lockstep object.
    void StopSync();

    UObject* CommandTarget; // the viewport that runs the peer's commands
    FLockstepSync* Sync;    // null when no session runs
    UEngine* Engine;
    s32 NetMode; // the launcher's start role: 0 none, 1 relaunched, 2 host, 3 join
    u8 bJoinFailed;
    s32 StartStep; // 0 none, 1 opening the group, 2 waiting to connect, 3 waiting for ready
    u8 bStartTimedOut;
    s32 StartRounds;
    s32 StartGameDelayMs;
    u8 bHosting;
    u8 bJoining;
    u32 InputHold; // the viewport sends blank input early in a game while set
    // The session start's stopwatch and the master's ready-poll count (never reset).
    FPeerStopwatch StartStopwatch;
    s32 ReadyPollCount;

private:
    s32 OpenSession(s32& Status, bool bHost);
};

extern UNetworkDevice* GNetworkDevice;

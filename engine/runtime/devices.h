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

// The save-game request kinds (the number is the kind's index in Done and
// Results). The console's memory-stick device serves 1 to 7 and 20; no device
// serves 8 to 18, named here by what they take and give; 19 has no operations.
enum ESaveRequestKind : s32
{
    SRK_None = 0,                  // the queue is empty
    SRK_CreateProfile = 1,         // list save of a new profile
    SRK_LoadProfile = 2,           // list load with a freshly set-up manager
    SRK_ListSave = 3,              // list save of the profile
    SRK_Save = 4,                  // save into the current save, without the list
    SRK_ListLoad = 5,              // list load of the profile
    SRK_ListDelete = 6,            // list delete
    SRK_SizeQuery = 7,             // free space of the memory stick
    SRK_TextRequest = 8,           // a text in, a result out
    SRK_NameListRequest = 9,       // a list of names out
    SRK_SlotExtraRequest = 10,     // a slot in, a result and one word out
    SRK_SlotTextRequest = 11,      // a slot in, a text out
    SRK_SlotInfoRequest = 12,      // a slot in, one word and four bytes out
    SRK_ListsRequest = 13,         // values and names out
    SRK_SlotRequest = 14,          // a slot in, a result out
    SRK_SlotStatusRequest = 15,    // a slot in; a good result stays to be read again
    SRK_SlotTextWriteRequest = 16, // a slot and a text in
    SRK_SpareRequestA = 17,        // nothing in, a result out
    SRK_SpareRequestB = 18,        // nothing in, a result out
    SRK_ListAllDelete = 20,        // list-all delete
};
constexpr s32 SAVE_REQUEST_KINDS = 21;
constexpr s32 SAVE_QUEUE_SIZE = 16;

class USaveGameDevice : public USubsystem
{
    DECLARE_CLASS(USaveGameDevice, USubsystem, CLASS_Abstract, Engine)
public:
    static constexpr s32 VirtualSlotCount = 94;
    USaveGameDevice() {}
    // The device takes no console commands.
    bool Exec(const char* Command, FOutputDevice& Ar) override
    {
        (void)Command, (void)Ar;
        return false;
    }

    // Every Start queues its kind and answers 1; one that takes a save-slot
    // index answers 0 and queues nothing for an index outside the slot count,
    // and any Start answers 0 when the queue is full. Every Result answers 0
    // while its kind is pending; else it gives the kind's result (and extra
    // outputs), completes the kind and answers 1.
    virtual void Init(UEngine* InEngine); // 30: empty queue, results 0, every kind done
    // 31-34, 53-56, 62, 63, 87 and 91-93 are the console device's; the base
    // gives the empty answers.
    virtual s32 IsMemoryStickInserted() { return 0; } // 31
    virtual s32 HasFreeSpace(s32& BytesMissing)       // 32
    {
        (void)BytesMissing;
        return 0;
    }
    virtual s32 IsProfileLoaded() { return 0; }                      // 33
    virtual s32 IsProfileActive() { return 0; }                      // 34
    virtual s32 StartCreateProfile();                                // 35
    virtual s32 GetCreateProfileResult(s32& Result);                 // 36
    virtual s32 StartLoadProfile();                                  // 37
    virtual s32 GetLoadProfileResult(s32& Result);                   // 38
    virtual s32 StartListLoad();                                     // 39
    virtual s32 GetListLoadResult(s32& Result);                      // 40
    virtual s32 StartListDelete();                                   // 41
    virtual s32 GetListDeleteResult(s32& Result);                    // 42
    virtual s32 StartListAllDelete();                                // 43
    virtual s32 GetListAllDeleteResult(s32& Result);                 // 44
    virtual s32 StartSizeQuery();                                    // 45
    virtual s32 GetSizeQueryResult(s32& Result);                     // 46
    virtual s32 StartListSave();                                     // 47
    virtual s32 GetListSaveResult(s32& Result);                      // 48
    virtual s32 StartSave();                                         // 49
    virtual s32 GetSaveResult(s32& Result);                          // 50
    virtual s32 StartTextRequest(const FString& Text);               // 51
    virtual s32 GetTextRequestResult(s32& Result);                   // 52
    virtual void GetCurrentMap(FString& Text) { Text = FString(); }  // 53
    virtual void GetProfileName(FString& Text) { Text = FString(); } // 54
    virtual s32 GetContinueMap() { return -1; }                      // 55
    virtual s32 GetMaxReplayMap() { return -1; }                     // 56
    // 57: the same operation as 52.
    virtual s32 GetTextRequestResultAgain(s32& Result) { return GetTextRequestResult(Result); }
    virtual s32 StartNameListRequest(); // 58
    // The names move into Names; NameList is emptied.
    virtual s32 GetNameListRequestResult(s32& Result, TArray<FString>& Names); // 59
    virtual void ResetUserConfig() {}                                          // 60
    virtual void DeviceSlot61() {}                                             // 61
    virtual void ClearQuickSaveFlag() {}                                       // 62
    virtual void SetCurrentMap(const FString& Text) { (void)Text; }            // 63
    virtual s32 GetQuickSaveFlag() { return 0; }                               // 64
    virtual s32 GetSlotCount() { return 1; }                                   // 65
    virtual s32 StartSlotExtraRequest(s32 Slot);                               // 66: clears ExtraResult
    virtual s32 GetSlotExtraRequestResult(s32& Result, s32& Extra);            // 67
    virtual s32 StartSlotTextRequest(s32 Slot);                                // 68
    // With Text, TextValue moves into it and is emptied.
    virtual s32 GetSlotTextRequestResult(s32& Result, FString* Text); // 69
    virtual s32 StartSlotInfoRequest(s32 Slot);                       // 70
    // Info and Bytes only when the result is not negative.
    virtual s32 GetSlotInfoRequestResult(s32& Result, s32& Info, u8 Bytes[4]); // 71
    virtual s32 StartListsRequest();                                           // 72
    // The arrays are replaced by copies only when the result is not negative.
    virtual s32 GetListsRequestResult(s32& Result, TArray<s32>& Values, TArray<FString>& Names); // 73
    virtual s32 StartSlotRequest(s32 Slot);                                                      // 74
    virtual s32 GetSlotRequestResult(s32& Result);                                               // 75
    virtual s32 StartSlotStatusRequest(s32 Slot);                                                // 76
    // Completes only on a negative result, so a good one can be read again.
    virtual s32 GetSlotStatusRequestResult(s32& Result);                  // 77
    virtual s32 StartSlotTextWriteRequest(s32 Slot, const FString& Text); // 78: Text goes to TextValue first
    virtual s32 GetSlotTextWriteRequestResult(s32& Result);               // 79
    virtual s32 IsQueueEmpty() { return QueueCount == 0; }                // 80
    virtual s32 DeviceSlot81() { return 0; }                              // 81
    virtual s32 DeviceSlot82() { return 0; }                              // 82
    virtual s32 StartSpareRequestA();                                     // 83
    virtual s32 GetSpareRequestAResult(s32& Result);                      // 84
    virtual s32 StartSpareRequestB();                                     // 85
    virtual s32 GetSpareRequestBResult(s32& Result);                      // 86
    virtual void TransferUserConfig(s32 Direction) { (void)Direction; }   // 87
    // 88 and 89 clear GSaveStateDone and run "SAVEGAME FILENAME=TEST" or
    // "LOADGAME FILENAME=TEST" on the engine; 90 answers GSaveStateDone.
    virtual void QuickSave();        // 88
    virtual void QuickLoad();        // 89
    virtual s32 QuickSaveDone();     // 90
    virtual void SetUserConfig() {}  // 91: the profile record to the player
    virtual void GetUserConfig() {}  // 92: the player to the profile record
    virtual void RequestChanged() {} // 93: the head request changed

    // Appends a request; the first of an empty queue becomes the head at
    // once. 0 when the queue is full (nothing changes).
    s32 QueueRequest(s32 Kind, s32 Param);
    // Removes the head when it is of Kind and makes the next one the head;
    // nothing when another kind leads. RequestChanged runs unless another
    // kind leads.
    void CompleteRequest(s32 Kind);
    s32 GetCurrentRequest() const { return QueueCount ? QueueKinds[0] : 0; }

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

private:
    s32 StartSlot(s32 Kind, s32 Slot);
    // Common shape of a Result: 0 while pending, else the result and 1.
    s32 TakeResult(s32 Kind, s32& Result, bool Complete = true);
};

// The engine's save-state completion flag: cleared before a quick save or
// load command; the game engine tick sets it once the pending SAVEGAME or
// LOADGAME has been carried out.
extern s32 GSaveStateDone;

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
    // The game says its match is over (FLockstepSync::EndMatch).
    void EndMatch();
    // FLockstepSync::TakeUnplayedButtons; 0 without one.
    u32 TakeUnplayedButtons();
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
    // Relaunches on the master's start that the last poll read; answers 1.
    // The relaunch may delete this device: callers return at once.
    s32 RelaunchRequested();
};

extern UNetworkDevice* GNetworkDevice;

/*
 * Takes a network game from the menus to lockstep play, joining the ad hoc link (GNetwork), the
 * session record (GNetSession) and the one FLockstepSync the device owns. HostGame or JoinGame
 * starts the link, OpenSession makes Sync once connected, and TickLobby trades player records
 * until StartGame and TickStartGame save the session image. TickSessionStart then connects again
 * under the stored game name and moves Sync to SYNC_InGame. The stepwise calls answer 0 while they
 * need calling again and 1 when done, failed or not, so callers must also read Status: negative
 * for an error, 1 for a starting game.
 */
#include "engine/audio/audio_subsystem.h"
#include "engine/runtime/adhoc_network.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/viewport.h"

#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/text/config_cache.h"
#include "core/text/parse.h"

namespace
{

// The network maps by the session's mapNumber.
const char* const NetworkMaps[] = {"LvM01A_Voidhold", "LvM04A_Dunmarr", "LvM05A_Skarrow", "LvM03A_Ketrane"};
// Counted from the array, so adding a map also widens the range check in ExecNetwork.
constexpr s32 NetworkMapCount = s32(sizeof(NetworkMaps) / sizeof(NetworkMaps[0]));

// "g" and the tens to millions digits of the millisecond count, tens first.
FString BuildGameName(s32 Milliseconds)
{
    // The units digit is dropped and the rest comes out reversed: 1234567 gives "g654321". The
    // buffer is exactly full, with its terminator in the eighth byte.
    char Name[8] = "g000000";
    s32 Scale = 10;
    for (s32 i = 1; i <= 6; i++, Scale *= 10)
        Name[i] = char('0' + Milliseconds / Scale % 10);
    return FString(Name);
}

} // namespace

UNetworkDevice::UNetworkDevice()
{
    Sync = nullptr;
    Engine = nullptr;
    bHosting = 0;
    bJoining = 0;
    GNetworkDevice = this;
}

void UNetworkDevice::DestroyObject()
{
    USubsystem::DestroyObject();
    // Deleting Sync deletes its two datagram channels as well, here before GNetwork->Term runs.
    delete Sync;
    Sync = nullptr;
    GNetwork->Term();
    // The per-frame callers test the global pointer; it must not outlive the device.
    if (GNetworkDevice == this) GNetworkDevice = nullptr;
}

void UNetworkDevice::Init(UEngine* InEngine)
{
    Engine = InEngine;
    // With 15 left in place the limit is 15000 ms, which TickSessionStart compares with
    // StartStopwatch.
    s32 DelaySeconds = 15;
    GConfigCache->GetInt("Engine.Network", "StartGameDelaySec", DelaySeconds, nullptr);
    StartGameDelayMs = DelaySeconds * 1000;
}

// Answers 0 for any other command and when there is no viewport, device or valid map to relaunch
// with.
s32 UNetworkDevice::ExecNetwork(const char* Command, FOutputDevice& Ar)
{
    (void)Ar;
    const char* Cursor = Command;
    if (!ParseCommandWord(Cursor, "NETREBOOT")) return 0;
    if (!Engine || !Engine->Client || Engine->Client->Viewports.Num() == 0 || !Engine->NetworkDevice)
        return 0;
    const s32 Map = GNetSession->mapNumber;
    // An unset (-1) or foreign map number names no network map: no relaunch.
    if (Map < 0 || Map >= NetworkMapCount) return 0;
    // The audio goes before the hook because the hook may not return; the pointer is cleared so
    // that nothing later reaches the deleted object.
    delete Engine->Audio;
    Engine->Audio = nullptr;
    // The last argument tells the relaunched game its role: 1 for the master, 2 for the other
    // console.
    if (GRelaunchHook) GRelaunchHook(true, NetworkMaps[Map], 0, IsNetworkMaster() ? 1 : 2);
    return 1;
}

// Sync is kept and its Error stays as it was, so IsNetworkFailed reports the end through the state
// while GetStatus does not show it.
s32 UNetworkDevice::AbortSync()
{
    if (Sync) Sync->State = SYNC_Lost;
    return 1;
}

s32 UNetworkDevice::CancelSessionStart()
{
    // Back at step 0, the next TickSessionStart restarts the stopwatch and connects afresh.
    StartStep = 0;
    bStartTimedOut = 0;
    StopSync();
    return 1;
}

// A small state machine called repeatedly: 1 asks for the link, 2 waits for the connection, 3
// waits for the peers. The steps are separate tests, not an else chain, so one call can pass
// through several.
s32 UNetworkDevice::TickSessionStart(s32& Status)
{
    GetStatus(Status, 0);
    if (Status != 0) return 1;
    appSleepMicroseconds(100.0f);
    const bool bMaster = IsNetworkMaster() != 0;
    if (StartStep == 0)
    {
        StartStopwatch.Restart();
        StartStep = 1;
    }
    if (StartStep == 1)
    {
        const char* Name = *GNetSession->GameName;
        // A refused request leaves StartStep at 1, so the next call tries again until the time
        // limit ends it.
        if (bMaster ? GNetwork->CreateNetwork(Name) : GNetwork->JoinNetwork(Name)) StartStep = 2;
    }
    if (StartStep == 2 && GNetwork->ConsumeConnected())
    {
        delete Sync;
        Sync = new FLockstepSync;
        Sync->Init();
        Sync->SetState(SYNC_Reconnecting);
        StartStep = 3;
    }
    if (StartStep == 3)
    {
        if (Sync->AllPeersReady())
        {
            Sync->SetState(SYNC_InGame);
            return 1;
        }
        // Only the master counts and polls: the ready poll goes out on counts 0, 10, 20 and so on,
        // not on every call.
        if (bMaster && ReadyPollCount++ % 10 == 0) Sync->SendReady();
    }
    // The flag takes effect on the next call, when GetStatus turns it into -9 and the early return
    // ends the start. Peers preset by the launcher have no time limit.
    bStartTimedOut =
        !GNetSession->bPresetPeers && StartStep > 0 && StartStopwatch.Elapsed() > StartGameDelayMs;
    return 0;
}

s32 UNetworkDevice::HostGame(const FString& GroupName)
{
    // A second call is refused until ResetSession clears the flag.
    if (bHosting) return 0;
    bHosting = 1;
    bJoinFailed = 0;
    StopSync();
    // Still answers 1, and bHosting stays set; the caller learns of the switch from GetStatus,
    // which gives -1.
    if (!GNetwork->IsWlanSwitchOn()) return 1;
    GNetSession->Reset();
    GNetSession->ClearPeers();
    // This name is separate from GroupName, which the lobby's link uses: TickSessionStart later
    // builds the game's own link under it.
    GNetSession->SetGameName(*BuildGameName(s32(appMilliseconds())));
    GNetSession->SetHosting(1);
    GNetwork->CreateNetwork(*GroupName);
    return 1;
}

s32 UNetworkDevice::JoinGame(const FString& GroupName)
{
    if (bJoining) return 0;
    bJoining = 1;
    StopSync();
    GNetSession->Reset();
    GNetSession->ClearPeers();
    // The session is cleared above even with the switch off, whereas HostGame returns before
    // touching it.
    if (GNetwork->IsWlanSwitchOn())
    {
        bJoinFailed = 0;
        if (!GNetwork->JoinNetwork(*GroupName)) bJoinFailed = 1;
    }
    return 1;
}

// Shared by the host and the joiner, and polled until the link is up.
s32 UNetworkDevice::OpenSession(s32& Status, bool bHost)
{
    GetStatus(Status, 0);
    if (Status != 0) return 1;
    appSleepMicroseconds(100.0f);
    if (!GNetwork->ConsumeConnected()) return 0;
    delete Sync;
    Sync = new FLockstepSync;
    Sync->Init();
    // HostGame and JoinGame emptied the peer list, so this takes record 0, the one GetLocalPeer
    // answers with.
    FNetPeer* Local = GNetSession->AddPeer();
    Local->SetAddress(GNetwork->GetLocalAddress());
    Local->SetLocal(1);
    Local->SetPeerState(PEER_Ready);
    Sync->SetState(bHost ? SYNC_InSession : SYNC_Searching);
    if (!bHost) GNetSession->SetHosting(0);
    Local->SetMaster(bHost);
    return 1;
}

s32 UNetworkDevice::OpenHostSession(s32& Status)
{
    return OpenSession(Status, true);
}

s32 UNetworkDevice::OpenJoinSession(s32& Status)
{
    return OpenSession(Status, false);
}

s32 UNetworkDevice::ScanGames()
{
    StopSync();
    // A join that failed earlier would otherwise keep GetStatus at -13 and leave GetGameList
    // without names.
    bJoinFailed = 0;
    if (GNetwork->IsWlanSwitchOn()) GNetwork->ScanNetwork();
    return 1;
}

s32 UNetworkDevice::GetGameList(s32& Status, TArray<FString>& Names)
{
    GetStatus(Status, 0);
    if (Status == 0) GNetwork->GetGroupList(Names);
    return 1;
}

s32 UNetworkDevice::SetReady(s32 Flag)
{
    // Sets PeerState, which TickLobby reads for its ready list; the peer's bReady flag is not
    // touched.
    if (FNetPeer* Local = GNetSession ? GNetSession->GetLocalPeer() : nullptr)
        Local->SetPeerState(Flag ? PEER_Ready : PEER_NotReady);
    return 1;
}

s32 UNetworkDevice::RefreshStatus(s32& Status)
{
    return GetStatus(Status, 0);
}

s32 UNetworkDevice::QueryStatus(s32& Status)
{
    return GetStatus(Status, 0);
}

s32 UNetworkDevice::StartGame()
{
    if (FNetPeer* Local = GNetSession ? GNetSession->GetLocalPeer() : nullptr)
        Local->SetPeerState(PEER_Starting);
    StartRounds = 0;
    return 1;
}

s32 UNetworkDevice::TickStartGame(s32& Status)
{
    GetStatus(Status, 0);
    if (Status != 0 || !Sync) return 1;
    appSleepMicroseconds(100.0f);
    // Calls with StartRounds 0 to 9 send the player records, and the eleventh saves the image. The
    // repeats help because a datagram may be lost.
    if (StartRounds++ < 10)
    {
        Sync->SendJoinInfoToAll();
        return 0;
    }
    Sync->SaveSessionImage();
    // From here GetStatus answers 1, so a further TickStartGame returns at its first check.
    Sync->SetState(SYNC_Starting);
    return 1;
}

s32 UNetworkDevice::GetPlayerList(TArray<FString>& Names, TArray<s32>& Parameters)
{
    Names.Empty();
    Parameters.Empty();
    // Before a session is opened there are no peers (the menus can ask first).
    if (!GNetSession) return 1;
    for (s32 i = 0; i < GNetSession->GetPeerCount(); i++)
    {
        FNetPeer* Peer = GNetSession->GetPeer(i);
        Names.AddItem(Peer->GetName());
        Parameters.AddItem(Peer->GetPlayerParam());
    }
    return 1;
}

s32 UNetworkDevice::SetLocalPlayer(const FString& Name, s32 Parameter)
{
    if (FNetPeer* Local = GNetSession ? GNetSession->GetLocalPeer() : nullptr)
    {
        Local->SetName(*Name);
        Local->SetPlayerParam(Parameter);
    }
    return 1;
}

s32 UNetworkDevice::GetGameSetting(const FString& Key, s32& Value)
{
    // An unknown key leaves Value as the caller set it, and the result is 1 all the same.
    if (GNetSession) GNetSession->GetGameSetting(*Key, Value);
    return 1;
}

s32 UNetworkDevice::SetGameSetting(const FString& Key, s32 Value)
{
    // On a console that is not the master the call changes nothing, yet still answers 1.
    if (GNetSession && IsNetworkMaster()) GNetSession->SetGameSetting(*Key, Value);
    return 1;
}

s32 UNetworkDevice::GetStatus(s32& Status, s32 InGameCheck)
{
    const s32 ManagerError = GNetwork->GetErrorWord();
    const s32 SyncError = Sync ? Sync->Error : SERR_None;
    s32 Code = 0;
    // The first match wins, so order is priority: with the switch off and the peer lost, the
    // answer is -1, not -7. Link errors come before those of the lockstep.
    if (!GNetwork->IsWlanSwitchOn())
        Code = -1;
    else if (ManagerError == 3)
        Code = -2;
    else if (ManagerError == 1)
        Code = -3;
    else if (ManagerError == 4)
        Code = -4;
    else if (ManagerError == 6)
        Code = -14;
    else if (ManagerError == 5)
        Code = -12;
    else if (SyncError == SERR_PeerLost)
        Code = -7;
    else if (SyncError == SERR_Desync)
        Code = -15;
    else if (SyncError == SERR_PeerLeft)
        Code = -16;
    else if (SyncError == SERR_HostMissing)
        Code = -6;
    else if (SyncError == SERR_SessionFull)
        Code = -8;
    else if (bJoinFailed)
        Code = -13;
    else if (bStartTimedOut)
        Code = -9;
    else if (SyncError == SERR_VersionMismatch)
        Code = -5;
    // Replaces whatever the chain chose, errors included.
    if (Sync && Sync->State == SYNC_Starting) Code = 1;
    if (InGameCheck && Code >= 0 && !IsInGame())
    {
        // Storing the flag makes the failure last: later calls without InGameCheck report -9 too,
        // unless an earlier case applies.
        bStartTimedOut = 1;
        Code = -9;
    }
    Status = Code;
    return 1;
}

s32 UNetworkDevice::ResetSession()
{
    bHosting = 0;
    bJoining = 0;
    // Leaves GNetSession as it is; the next HostGame or JoinGame clears it.
    StopSync();
    return 1;
}

s32 UNetworkDevice::TickLobby(s32& Status, TArray<FString>& Names, TArray<s32>& Ready, s32& Master)
{
    GetStatus(Status, 0);
    if (Status != 0 || !Sync) return 1;
    Names.Empty();
    Ready.Empty();
    GNetwork->Tick();
    Sync->Poll();
    // The master's start: the relaunch deletes this device, so it comes last.
    if (Sync->bRelaunchRequested) return RelaunchRequested();
    for (s32 i = 0; i < GNetSession->GetPeerCount(); i++)
    {
        FNetPeer* Peer = GNetSession->GetPeer(i);
        // A peer whose name has not arrived yet is left out of both lists, so a row number need
        // not equal the peer's index.
        if (Peer->GetName().Len() == 0) continue;
        Names.AddItem(Peer->GetName());
        Ready.AddItem(Peer->PeerState == PEER_Ready || Peer->PeerState == PEER_Starting ? 1 : 0);
    }
    Master = IsNetworkMaster();
    Sync->SendJoinInfoToAll();
    if (Master) Sync->SendAdvert();
    return 1;
}

s32 UNetworkDevice::IsInGame()
{
    return Sync && Sync->State == SYNC_InGame;
}

s32 UNetworkDevice::IsNetworkFailed()
{
    s32 Status = 0;
    GetStatus(Status, 0);
    // SYNC_Lost is tested by itself because an exchange that ends after the match sets no error,
    // which GetStatus would show as 0.
    return GNetwork->GetErrorWord() != 0 || (Sync && Sync->State == SYNC_Lost) || Status < 0;
}

s32 UNetworkDevice::CheckWlanSwitch()
{
    return GNetwork->IsWlanSwitchOn() ? 0 : -1;
}

void UNetworkDevice::TickNetwork()
{
    GNetwork->Tick();
    if (!Sync) return;
    Sync->Poll();
    if (Sync->bRelaunchRequested) RelaunchRequested();
}

s32 UNetworkDevice::RelaunchRequested()
{
    // Cleared first, so a relaunch that ExecNetwork turns down is not tried again on the next
    // poll.
    Sync->bRelaunchRequested = false;
    // Nothing of this device may be touched after this call: the relaunch
    // deletes it (on the console it never returns).
    ExecNetwork("NETREBOOT", *GLogDevice);
    return 1;
}

void UNetworkDevice::WaitFrameBarrier()
{
    if (Sync) Sync->FrameBarrier();
}

void UNetworkDevice::EndMatch()
{
    if (Sync) Sync->EndMatch();
}

u32 UNetworkDevice::TakeUnplayedButtons()
{
    return Sync ? Sync->TakeUnplayedButtons() : 0;
}

s32 UNetworkDevice::CallNetwork()
{
    check(GNetwork);
    if (!GNetwork) return 0;
    return GNetwork->GetSharingStatus();
}

s32 UNetworkDevice::IsNetworkMaster()
{
    // No session (none made yet) has no master: the results page asks after a game too.
    FNetPeer* Local = GNetSession ? GNetSession->GetLocalPeer() : nullptr;
    return Local && Local->IsMaster();
}

void UNetworkDevice::ReadFrameInput(FPadData& Pad, APlayerController* Controller)
{
    if (Sync) Sync->ReadFrameInput(Pad, Controller);
}

void UNetworkDevice::WriteFrameInput(FPadData& Pad, APlayerController* Controller)
{
    if (Sync) Sync->WriteFrameInput(Pad, Controller);
}

s32 UNetworkDevice::GetSyncFrame()
{
    // Frames count from 1, so 0 means that no exchange exists.
    return Sync ? Sync->Frame : 0;
}

// May be called with no Sync, as deleting null does nothing. The session record is left to the
// callers.
void UNetworkDevice::StopSync()
{
    GNetwork->QuitNetwork();
    delete Sync;
    Sync = nullptr;
}

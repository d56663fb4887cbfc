#include "engine/actor/actor.h"
#include "engine/actor/resource_records.h"
#include "engine/gameplay/pawn.h"
#include "engine/runtime/adhoc_network.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/frame_barrier_hook.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/pad_data.h"
#include "engine/runtime/ui_host.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"

#include "core/base/little_endian.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/io/archive.h"
#include "core/text/config_cache.h"
#include "core/text/output_device.h"
#include "platform/host/net/psp_net_adhoc.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifndef HALVORN_NET_REMOTE_COMMANDS
#define HALVORN_NET_REMOTE_COMMANDS 0
#endif
s32 GNetRemoteCommands = HALVORN_NET_REMOTE_COMMANDS;
u32 GNetDesyncBits = 0;
FAdhocNetwork* GNetwork = nullptr;

void* GNetTraceHook = nullptr;
void* GNetProfileHook = nullptr;
void* GetNetTraceHook()
{
    return GNetTraceHook;
}
s32 NetTraceHookIsOpen()
{
    return 0;
}
void* GetNetProfileHook()
{
    return GNetProfileHook;
}
void NetProfileHookTick() {}
void (*GFrameBarrierWaitHook)() = nullptr;
bool GLeaveMatchRequested = false;

static_assert(NET_GAME_RECORD_MAX <= NET_SESSION_IMAGE_SIZE, "the session record fits the launcher's image");

namespace
{

constexpr s32 CONTROL_DATAGRAM_MAX = 2048;
// The most control datagrams one poll reads.
constexpr s32 CONTROL_DATAGRAMS_PER_POLL = 16;
// The most datagrams one poll takes from the data channel: far more than a
// flood brings between two polls, yet a bound, so a poll always ends.
constexpr s32 DATA_DATAGRAMS_PER_POLL = 512;
// Frames in a row whose samples differ before the games count as apart.
constexpr s32 kDesyncFrames = 52;
// How many NR_Desync notices a console that leaves on a desynchronisation
// sends (the first at once).
constexpr s32 kDesyncNotices = 20;
// A console that leaves the match repeats its NR_Left notice this often
// (milliseconds) until the peer answers, for this long at most.
constexpr s32 kLeaveNoticeMs = 100;
constexpr s32 kLeaveAnswerMs = 1000;
// A pending notice is confirmed once this console has resent its packet
// this many times without a frame from the peer (a peer that left sends
// none; a live one answers every resend). A resend goes a second after the
// peer was last heard, so a peer stopped or cut off for a second or so, with
// a lost datagram on top, is heard again before the third.
constexpr s32 kNoticeSilentResends = 3;
// The desynchronisation bits a notice may carry (1 pawn, 2 companion).
constexpr u32 kDesyncBitsMask = 3;
// Once the game's match is over the barrier waits this long (milliseconds)
// for the peer's frame at most, then ends the exchange: a peer that has gone
// holds no page, a present one keeps both consoles together.
constexpr s32 kMatchOverWaitMs = 250;
// That wait goes in slices of this many milliseconds, the wait hook after
// each: the launcher samples the pad there, so that a tap of the player's
// (60 ms at least on the desk's pad) made while the frame waits is not lost.
constexpr s32 kMatchOverWaitSliceMs = 20;
// The peer's frames that may still come after its notice: it left on a
// frame at most two past the last one held here when the notice came.
constexpr s32 kNoticeFramesInFlight = 2;

// A pending notice in the peer's name, made while the peer held NoticeFrame:
// a frame of the peer's past the ones it could have sent before leaving
// (PeerFrame) shows that it still plays, so the notice was not its own and is
// dropped and counted in Denied (traced at the first, second, fourth...).
void DenyNoticeByFrame(bool& bPending, s32 NoticeFrame, s64 PeerFrame, s32& Denied, const char* Kind)
{
    if (!bPending || PeerFrame <= s64(NoticeFrame) + kNoticeFramesInFlight) return;
    bPending = false;
    const s32 Count = ++Denied;
    if ((Count & (Count - 1)) == 0)
        appTrace(3, "lockstep: %d %s notices the peer's frames deny were dropped", Count, Kind);
}

void PutFloat(u8* At, float Value)
{
    appWriteLittleU32(At, std::bit_cast<u32>(Value));
}
float GetFloat(const u8* At)
{
    return std::bit_cast<float>(appReadLittleU32(At));
}
void PutVector(u8* At, const FVector& V)
{
    PutFloat(At, V.X);
    PutFloat(At + 4, V.Y);
    PutFloat(At + 8, V.Z);
}

// Reads and drops the payload of one record.
void SkipPayload(s32 Type, FArchive& Ar)
{
    s32 Word = 0;
    FString Text;
    switch (Type)
    {
    case NR_Ack:
    case NR_Sequence:
    case NR_SessionValue:
        Ar << Word;
        break;
    case NR_Left:
    case NR_LeaveHeard:
        Ar << Word << Word;
        break;
    case NR_Desync:
        Ar << Word << Word << Word;
        break;
    case NR_Command:
    case NR_Identity:
        Ar << Text;
        break;
    case NR_PlayerInfo:
        Ar << Text;
        for (s32 i = 0; i < 3; i++)
            Ar << Word;
        break;
    case NR_GameSettings:
        Ar << Text;
        for (s32 i = 0; i < NET_GAME_SETTINGS; i++)
            Ar << Word;
        break;
    default:
        break;
    }
}

// The records of the lobby and the start, which mean nothing in a match.
bool IsLobbyRecord(s32 Type)
{
    switch (Type)
    {
    case NR_Advert:
    case NR_JoinRequest:
    case NR_JoinAccepted:
    case NR_JoinRefused:
    case NR_Identity:
    case NR_SessionValue:
    case NR_GameSettings:
        return true;
    default:
        return false;
    }
}

// True when every record of the datagram lies inside it up to NR_End.
bool ControlDatagramComplete(FArchive& Ar)
{
    for (;;)
    {
        s32 Type = 0;
        Ar << Type;
        if (Ar.Error) return false;
        if (Type == NR_End) return true;
        SkipPayload(Type, Ar);
        if (Ar.Error) return false;
    }
}

// Hands a slot's input to the pad record (buttons sign-extended) and lets
// its lock release free the player from a scripted scene.
void ApplySlotInput(const u8* Slot, FPadData& Pad, APlayerController* Controller)
{
    Pad.StickX = Slot[SLOT_StickX];
    Pad.StickY = Slot[SLOT_StickY];
    Pad.Buttons = u32(s32(s16(u16(Slot[SLOT_Buttons] | (Slot[SLOT_Buttons + 1] << 8)))));
    if (Slot[SLOT_LockRelease])
        if (u32* Flags = GPlayerControllerAccess->GetFlagWord(Controller)) *Flags &= ~NET_SCENE_HOLD_FLAG;
}

// The player's pawn location and the companion's (the pawn's without one);
// zero without a pawn.
void PlayerLocations(APlayerController* Controller, FVector& Pawn, FVector& Companion)
{
    AActor* PawnActor = GPlayerControllerAccess->GetPawn(Controller);
    AActor* CompanionActor = GPlayerControllerAccess->GetCompanion(Controller);
    Pawn = PawnActor ? PawnActor->Location : FVector{};
    Companion = CompanionActor ? CompanionActor->Location : Pawn;
}

FNetPeer* LocalPeer()
{
    return GNetSession->GetLocalPeer();
}
bool LocalIsMaster()
{
    FNetPeer* Local = LocalPeer();
    return Local && Local->IsMaster();
}

} // namespace

// A new object for every match (the start makes one after the relaunch):
// its value is drawn here.
FLockstepSync::FLockstepSync() : MatchValue(host::AdhocRandomWord()) {}

FLockstepSync::~FLockstepSync()
{
    for (FAdhocDatagramSocket* Channel : {DataChannel, ControlChannel})
        if (Channel)
        {
            Channel->Close();
            delete Channel;
        }
}

s32 FLockstepSync::Init()
{
    DataNbRetry = 20;
    LobbyDelayBeforeMissingUsec = 2000;
    DataDelayToResendUsec = 1000;
    GConfigCache->GetInt("Engine.Network", "DataNbRetry", DataNbRetry, nullptr);
    GConfigCache->GetInt("Engine.Network", "LobbyDelayBeforeMissingUsec", LobbyDelayBeforeMissingUsec,
                         nullptr);
    GConfigCache->GetInt("Engine.Network", "DataDelayToResendUsec", DataDelayToResendUsec, nullptr);
    State = SYNC_Idle;
    Error = SERR_None;
    Frame = 1;
    ControlChannel = GNetwork->CreatePdpSocket();
    DataChannel = GNetwork->CreatePdpSocket();
    ControlChannel->Create(NET_CONTROL_PORT);
    DataChannel->Create(NET_DATA_PORT);
    return 1;
}

void FLockstepSync::SetState(s32 NewState)
{
    State = NewState;
    if (NewState == SYNC_Searching) LobbyTimer.Restart();
}

s32 FLockstepSync::AllPeersReady()
{
    for (s32 i = 0; i < GNetSession->GetRemotePeerCount(); i++)
        if (!GNetSession->GetRemotePeer(i)->IsReady()) return 0;
    return 1;
}

void FLockstepSync::SaveSessionImage()
{
    u8 Record[NET_GAME_RECORD_MAX];
    const s32 Length = WriteNetworkGameRecord(*GNetSession, Record);
    if (GNetworkGameImage) std::memcpy(GNetworkGameImage, Record, size_t(Length));
}

// Building and sending control datagrams.

void FLockstepSync::WriteMessage(s32 RecordType, FArchive& Ar, const char* Text)
{
    Ar << RecordType;
    FNetSession& Session = *GNetSession;
    switch (RecordType)
    {
    case NR_Ack:
        Ar << LastReceivedSequence;
        break;
    case NR_Sequence:
        Ar << SendSequence;
        break;
    case NR_Command:
    {
        FString Command(Text ? Text : "");
        Ar << Command;
        break;
    }
    case NR_Identity:
    {
        FString Identity(Session.IdentityText ? Session.IdentityText : "");
        Ar << Identity;
        break;
    }
    case NR_SessionValue:
        Ar << Session.SessionValue;
        break;
    case NR_Left:
    case NR_LeaveHeard:
    case NR_Desync:
    {
        s32 Own = s32(MatchValue), Peer = s32(PeerMatchValue);
        Ar << Own << Peer;
        if (RecordType == NR_Desync)
        {
            s32 Bits = s32(GNetDesyncBits & kDesyncBitsMask);
            Ar << Bits;
        }
        break;
    }
    case NR_PlayerInfo:
    {
        FNetPeer* Local = LocalPeer();
        FString Name(Local ? *Local->PlayerName : "");
        s32 Master = Local ? Local->bMaster : 0;
        s32 PeerState = Local ? Local->PeerState : 0;
        s32 Param = Local ? Local->PlayerParam : 0;
        Ar << Name << Master << PeerState << Param;
        break;
    }
    case NR_GameSettings:
    {
        Ar << Session.GameName;
        for (s32* Value : {&Session.victCond, &Session.creditLimit, &Session.killLimit, &Session.timeLimit,
                           &Session.spawnedGoods, &Session.protection, &Session.respawnTime,
                           &Session.maxEnergy, &Session.maxShield, &Session.mapNumber})
            Ar << *Value;
        break;
    }
    default:
        break;
    }
}

void FLockstepSync::Send(const FNetAddress& Destination, FArchive& Ar)
{
    WriteMessage(NR_Ack, Ar, nullptr);
    WriteMessage(NR_Sequence, Ar, nullptr);
    SendSequence++;
    WriteMessage(NR_End, Ar, nullptr);
    ControlChannel->Send(Destination, NET_CONTROL_PORT, Buffer.GetData(), Buffer.Num());
}

void FLockstepSync::SendRecord(s32 RecordType, const FNetAddress& Destination)
{
    Buffer.Empty();
    FArrayWriter Ar(Buffer);
    Ar.Saving = 1;
    WriteMessage(RecordType, Ar, nullptr);
    Send(Destination, Ar);
}

void FLockstepSync::SendJoinInfo(const FNetAddress& Destination)
{
    Buffer.Empty();
    FArrayWriter Ar(Buffer);
    Ar.Saving = 1;
    WriteMessage(NR_Identity, Ar, nullptr);
    if (LocalIsMaster())
    {
        WriteMessage(NR_GameSettings, Ar, nullptr);
        WriteMessage(NR_SessionValue, Ar, nullptr);
    }
    WriteMessage(NR_PlayerInfo, Ar, nullptr);
    Send(Destination, Ar);
}

void FLockstepSync::SendJoinInfoToAll()
{
    for (s32 i = 0; i < GNetSession->GetRemotePeerCount(); i++)
        SendJoinInfo(GNetSession->GetRemotePeer(i)->Address);
}

void FLockstepSync::SendAdvert()
{
    SendRecord(NR_Advert, GNetwork->GetBroadcastAddress());
}

void FLockstepSync::SendReady()
{
    Buffer.Empty();
    FArrayWriter Ar(Buffer);
    Ar.Saving = 1;
    WriteMessage(NR_ReadyPoll, Ar, nullptr);
    for (s32 i = 0; i < GNetSession->GetRemotePeerCount(); i++)
        Send(GNetSession->bPresetPeers ? GNetwork->GetBroadcastAddress()
                                       : GNetSession->GetRemotePeer(i)->Address,
             Ar);
}

// Reading control datagrams.

FNetPeer* FLockstepSync::LookUpSender(const FNetAddress& Sender, bool& bStranger)
{
    FNetSession& Session = *GNetSession;
    bStranger = false;
    if (FNetPeer* Peer = Session.FindPeer(Sender))
    {
        // In the match the peer's frames alone tell that it is there: its
        // address on a control datagram is no proof, and a stranger's
        // datagrams in its name would put off every resend.
        if (State != SYNC_InGame && State != SYNC_Lost) Peer->Stopwatch.Restart();
        return Peer;
    }
    FNetPeer* Remote = Session.GetRemotePeer(0);
    // Once the peer's address is known, other senders are strangers: they may
    // only be refused, never change the session.
    if (Remote && !Remote->Address.IsBlank())
    {
        bStranger = true;
        return nullptr;
    }
    if (!Session.bPresetPeers) return nullptr;
    if (!Remote) Remote = Session.AddPeer();
    Remote->SetAddress(Sender);
    Remote->Stopwatch.Restart();
    return Remote;
}

void FLockstepSync::HandlePlayerInfo(FNetPeer* Peer, FString& Name, s32 Master, s32 PeerState, s32 Param)
{
    if (!Peer) return; // from a sender that is no peer: read, not kept
    Peer->SetName(*Name);
    Peer->SetMaster(Master != 0);
    Peer->SetPeerState(PeerState);
    Peer->SetPlayerParam(Param);
    if (!Peer->IsMaster()) return;
    // The master's busy state and its start arrive in every join-information
    // round and count only in the lobby: a late, doubled, reordered or forged
    // round that comes after the relaunch (the session starting again, or the
    // game) is stale and must not end the match. The start counts once; the
    // device relaunches after the poll and the relaunch deletes this object.
    const bool bInLobby = State == SYNC_Idle || State == SYNC_Searching || State == SYNC_InSession;
    if (!bInLobby) return;
    if (PeerState == PEER_MasterBusy) Error = SERR_HostMissing;
    if (PeerState == PEER_Starting)
    {
        SaveSessionImage();
        SetState(SYNC_Starting);
        bRelaunchRequested = true;
    }
}

void FLockstepSync::ReadMessage(const FNetAddress& Sender, FArchive& Ar)
{
    // The datagram is checked whole before anything of it is used: one that
    // ends before its NR_End record is dropped.
    const s32 Start = Ar.Tell();
    if (!ControlDatagramComplete(Ar)) return;
    Ar.Seek(Start);

    FNetSession& Session = *GNetSession;
    bool bStranger = false;
    FNetPeer* Peer = LookUpSender(Sender, bStranger);
    // Once the match runs, the lobby's records are stale: a late, doubled or
    // forged one (the peer's address is no proof) must not refuse, rejoin,
    // re-identify or re-set a game being played.
    const bool bInMatch = State == SYNC_InGame || State == SYNC_Lost;
    for (;;)
    {
        s32 Type = 0;
        Ar << Type;
        if (Type == NR_End) break;
        if (bStranger)
        {
            // A console outside the session hears only that it is full.
            if (Type == NR_JoinRequest) SendRecord(NR_JoinRefused, Sender);
            SkipPayload(Type, Ar);
            continue;
        }
        if (bInMatch && IsLobbyRecord(Type))
        {
            SkipPayload(Type, Ar);
            continue;
        }
        switch (Type)
        {
        case NR_Ack:
        case NR_Sequence:
            Ar << LastReceivedSequence;
            break;
        case NR_Command:
        {
            FString Command;
            Ar << Command;
            // Console commands from the peer run only in a development build.
            if (GNetRemoteCommands && GNetworkDevice)
                if (UViewport* Viewport = UViewport::CastObject(GNetworkDevice->CommandTarget))
                    Viewport->Exec(*Command, *GLogDevice, nullptr);
            break;
        }
        case NR_ReadyPoll:
            if (Peer && !LocalIsMaster())
            {
                SendRecord(NR_ReadyReply, Sender);
                Peer->SetReady(1);
            }
            break;
        case NR_ReadyReply:
            if (Peer) Peer->SetReady(1);
            break;
        case NR_Advert:
            if (Error != SERR_SessionFull && State == SYNC_Searching && !LocalIsMaster())
                SendRecord(NR_JoinRequest, Sender);
            break;
        case NR_JoinRequest:
            if (Peer || Session.GetPeerCount() < 2)
            {
                if (!Peer)
                {
                    Peer = Session.AddPeer();
                    Peer->SetMaster(0);
                    Peer->SetAddress(Sender);
                    Peer->Stopwatch.Restart();
                }
                SendRecord(NR_JoinAccepted, Sender);
            }
            else
                SendRecord(NR_JoinRefused, Sender);
            break;
        case NR_JoinAccepted:
            SetState(SYNC_InSession);
            // With both records in use there is no room for another host.
            if (!Peer && Session.GetPeerCount() < 2)
            {
                Peer = Session.AddPeer();
                Peer->SetMaster(1);
                Peer->SetAddress(Sender);
                Peer->Stopwatch.Restart();
            }
            break;
        case NR_JoinRefused:
            Error = SERR_SessionFull;
            break;
        case NR_Identity:
        {
            FString Identity;
            Ar << Identity;
            if (appStricmp(*Identity, Session.IdentityText ? Session.IdentityText : "") != 0)
                Error = SERR_VersionMismatch;
            break;
        }
        case NR_SessionValue:
            Ar << Session.SessionValue;
            break;
        case NR_PlayerInfo:
        {
            FString Name;
            s32 Master = 0, PeerState = 0, Param = 0;
            Ar << Name << Master << PeerState << Param;
            HandlePlayerInfo(Peer, Name, Master, PeerState, Param);
            break;
        }
        case NR_GameSettings:
        {
            FString GameName;
            s32 Values[NET_GAME_SETTINGS];
            Ar << GameName;
            for (s32& Value : Values)
                Ar << Value;
            Session.SetGameName(*GameName);
            static const char* const Keys[NET_GAME_SETTINGS] = {
                "victCond",   "creditLimit", "killLimit", "timeLimit", "spawnedGoods",
                "protection", "respawnTime", "maxEnergy", "maxShield", "mapNumber"};
            for (s32 i = 0; i < NET_GAME_SETTINGS; i++)
                Session.SetGameSetting(Keys[i], Values[i]);
            break;
        }
        case NR_Desync:
        {
            s32 Own = 0, Echo = 0, Bits = 0;
            Ar << Own << Echo << Bits;
            // Only the peer's word of this match, and only in the match; and
            // that word needs confirming (one that hears the match can copy
            // its values).
            if (Peer && State == SYNC_InGame && NoticeIsThisMatchs(u32(Own), u32(Echo)))
                HearDesyncNotice(*Peer, u32(Bits) & kDesyncBitsMask);
            break;
        }
        case NR_Left:
        {
            s32 Own = 0, Echo = 0;
            Ar << Own << Echo;
            if (!Peer || State != SYNC_InGame || !NoticeIsThisMatchs(u32(Own), u32(Echo))) break;
            // After the match nothing is at stake: the exchange ends at once.
            if (bMatchOver)
            {
                SendRecord(NR_LeaveHeard, Sender);
                StopExchangeAfterMatch();
                break;
            }
            // A console leaving itself takes the peer's notice at once (both
            // leave): the worst a copied one does is let it go sooner.
            if (bAnnouncingLeave)
            {
                Error = SERR_PeerLost;
                State = SYNC_Lost;
                break;
            }
            // The peer says it is gone for good. It hears at once that this
            // console knows (it may go); this console stops waiting once the
            // peer's frames stay away through kNoticeSilentResends resends,
            // and a frame the peer could not have sent had it left denies it.
            SendRecord(NR_LeaveHeard, Sender);
            if (!bPeerLeftPending)
            {
                appTrace(3, "lockstep: the peer says it has left; its silence must confirm it");
                bPeerLeftPending = true;
                LeftPeerFrame = Peer->Packet.GetFrameNumber();
                LeftSilentResends = 0;
            }
            break;
        }
        case NR_LeaveHeard:
        {
            s32 Own = 0, Echo = 0;
            Ar << Own << Echo;
            // The peer heard this console's notice: it may go.
            if (Peer && State == SYNC_InGame && bAnnouncingLeave && NoticeIsThisMatchs(u32(Own), u32(Echo)))
            {
                Error = SERR_PeerLost;
                State = SYNC_Lost;
            }
            break;
        }
        default:
            break; // unknown records carry no payload
        }
    }
}

// The per-frame work.

void FLockstepSync::Poll()
{
    FNetSession& Session = *GNetSession;
    // One notice a poll after the first (which went when this console left).
    SendDesyncNotice();

    // Every control datagram waiting, not one a poll: in the lobby the master
    // sends two each update (its join information and its advert) and the
    // joiner polls once, so reading one would let the joiner's queue grow
    // until its receive buffer dropped the newest, the master's start among
    // them. A flood is read a bounded number at a time, and the master's
    // start ends the reading (the relaunch follows the poll).
    for (s32 Read = 0; Read < CONTROL_DATAGRAMS_PER_POLL && !bRelaunchRequested; Read++)
    {
        u8 Received[CONTROL_DATAGRAM_MAX];
        s32 Length = CONTROL_DATAGRAM_MAX;
        FNetAddress Sender = {};
        ControlChannel->Recv(Received, Length, &Sender);
        if (Length <= 0 || Length > CONTROL_DATAGRAM_MAX) break;
        TArray<u8> Bytes;
        Bytes.Add(Length);
        std::memcpy(Bytes.GetData(), Received, size_t(Length));
        FArrayReader Ar(Bytes);
        Ar.Loading = 1;
        ReadMessage(Sender, Ar);
    }

    if (State == SYNC_InGame)
    {
        FNetPeer* Local = Session.GetLocalPeer();
        for (s32 i = 0; i < Session.GetRemotePeerCount(); i++)
        {
            FNetPeer* Remote = Session.GetRemotePeer(i);
            if (Remote->Stopwatch.Elapsed() <= DataDelayToResendUsec) continue;
            Remote->Stopwatch.Restart();
            const s32 Before = Remote->ResendCount++;
            if (Before >= DataNbRetry)
            {
                Error = SERR_PeerLost;
                State = SYNC_Lost;
            }
            if (Local && Local->Packet.GetFrameNumber() == Frame)
                DataChannel->Send(Remote->Address, NET_DATA_PORT, Local->Packet.Bytes, FRAME_PACKET_SIZE);
            // A peer that said the games are apart and then stays silent
            // has left the match: its notice holds.
            if (State == SYNC_InGame && bPeerNoticePending && ++NoticeSilentResends >= kNoticeSilentResends)
                LeaveOnDesync(false);
            // The same for a peer that said it left.
            if (State == SYNC_InGame && bPeerLeftPending && ++LeftSilentResends >= kNoticeSilentResends)
                ConfirmPeerLeft();
            if (State != SYNC_InGame) break;
        }
    }

    if (Error != SERR_SessionFull && State == SYNC_Searching &&
        LobbyTimer.Elapsed() > LobbyDelayBeforeMissingUsec)
        Error = SERR_HostMissing;

    if (State == SYNC_InSession)
        for (s32 i = 0; i < Session.GetRemotePeerCount(); i++)
        {
            FNetPeer* Remote = Session.GetRemotePeer(i);
            if (Remote->Stopwatch.Elapsed() <= LobbyDelayBeforeMissingUsec) continue;
            if (Remote->IsMaster()) Error = SERR_HostMissing;
            Session.DropRemotePeers();
        }

    FNetPeer* Remote = Session.GetRemotePeer(0);
    if (State == SYNC_InGame && Remote)
    {
        // The whole queue, every poll, also when the peer's packet is already
        // here: a station that floods the data port would otherwise fill the
        // socket's buffer between two polls, and the peer's next packet would
        // find no room (a resend a second later, for every frame).
        for (s32 Read = 0; Read < DATA_DATAGRAMS_PER_POLL; Read++)
        {
            u8 Received[CONTROL_DATAGRAM_MAX];
            s32 Length = CONTROL_DATAGRAM_MAX;
            FNetAddress From = {};
            DataChannel->Recv(Received, Length, &From);
            if (Length == 0) break;
            // A short or long packet would leave stale slots behind, and only
            // the peer's own packets count once its address is known.
            if (Length != FRAME_PACKET_SIZE || (!Remote->Address.IsBlank() && !(From == Remote->Address)))
            {
                CountDroppedFramePacket();
                continue;
            }
            FFramePacket Packet;
            std::memcpy(Packet.Bytes, Received, FRAME_PACKET_SIZE);
            ReceiveFramePacket(*Remote, Packet);
        }
    }
}

void FLockstepSync::LeaveOnDesync(bool bFoundHere)
{
    if (State != SYNC_InGame) return;
    appTrace(3,
             bFoundHere ? "lockstep: the games no longer agree (desync %u): the match ends"
                        : "lockstep: the peer found the games apart (desync %u): the match ends",
             GNetDesyncBits);
    Error = SERR_Desync;
    State = SYNC_Lost;
    // Told by the peer: its bits are this console's too, so the two
    // consoles tell the same end.
    if (!bFoundHere && NoticeDesyncBits)
    {
        GNetDesyncBits |= NoticeDesyncBits;
        appSetDebugLeds(GNetDesyncBits);
    }
    bPeerNoticePending = false;
    // The peer hears it at once, whichever console found it: one that was
    // told may have confirmed a notice its peer never sent, and that peer
    // would otherwise wait for frames until it counts the console as lost.
    DesyncNoticesLeft = kDesyncNotices;
    SendDesyncNotice();
}

void FLockstepSync::SendDesyncNotice()
{
    FNetPeer* Remote = GNetSession->GetRemotePeer(0);
    if (Error != SERR_Desync || DesyncNoticesLeft <= 0 || !Remote || Remote->Address.IsBlank()) return;
    DesyncNoticesLeft--;
    SendRecord(NR_Desync, Remote->Address);
}

void FLockstepSync::HearDesyncNotice(const FNetPeer& Remote, u32 Bits)
{
    NoticeDesyncBits = Bits;
    // This console's own comparison finds the samples apart as well.
    if (DesyncStreak > 0)
    {
        LeaveOnDesync(false);
        return;
    }
    if (bPeerNoticePending) return;
    appTrace(3, "lockstep: the peer says the games are apart; this console's frames must confirm it");
    bPeerNoticePending = true;
    NoticePeerFrame = Remote.Packet.GetFrameNumber();
    NoticeSilentResends = 0;
}

void FLockstepSync::ConfirmPeerLeft()
{
    bPeerLeftPending = false;
    // The peer is gone: no frame of it will come, so the barrier stops
    // waiting now rather than after all its resends. Whether that is an
    // error to show is the game's to say (its network check, which a match
    // that has ended switches off).
    appTrace(3, "lockstep: the peer has left the match");
    Error = SERR_PeerLeft;
    State = SYNC_Lost;
}

bool FLockstepSync::NoticeIsThisMatchs(u32 Own, u32 Echo) const
{
    return bPeerValueProven && Own == PeerMatchValue && Echo == MatchValue;
}

bool FLockstepSync::TakeMatchValues(const FFramePacket& Packet)
{
    const u32 Own = Packet.GetMatchValue(), Echo = Packet.GetPeerValue();
    if (Own == 0) return false;
    if (Echo == MatchValue)
    {
        // The sender heard this console in this match: it is the peer, and
        // its value stays the one for the rest of the match.
        if (bPeerValueProven && Own != PeerMatchValue) return false;
        bPeerValueProven = true;
    }
    // Without this console's value only the peer's first frame may come
    // (it sends it before it can have heard this console); the newest such
    // packet's value is taken until one proves it, so that a copy of an old
    // match's first packet that came first does not hold out the peer.
    else if (Echo != 0 || bPeerValueProven || Packet.GetFrameNumber() != 1)
        return false;
    if (Own != PeerMatchValue)
    {
        PeerMatchValue = Own;
        if (FNetPeer* Local = GNetSession->GetLocalPeer())
            Local->Packet.SetMatchValues(MatchValue, PeerMatchValue);
    }
    return true;
}

void FLockstepSync::AnnounceLeaving()
{
    FNetPeer* Remote = GNetSession ? GNetSession->GetRemotePeer(0) : nullptr;
    if (State != SYNC_InGame || !Remote || Remote->Address.IsBlank()) return;
    // The peer takes datagrams only from consoles still in its group, and this
    // one leaves the group right after: it stays until the peer has answered
    // with its own notice (its poll ends this console's match), repeating its
    // notice meanwhile, since a datagram may be lost or the peer be busy.
    FPeerStopwatch Waited = {};
    Waited.Restart();
    bAnnouncingLeave = true;
    for (s32 NextNoticeMs = 0; State == SYNC_InGame && Waited.Elapsed() < kLeaveAnswerMs;)
    {
        if (Waited.Elapsed() >= NextNoticeMs)
        {
            SendRecord(NR_Left, Remote->Address);
            NextNoticeMs += kLeaveNoticeMs;
        }
        FAdhocDatagramSocket* const Channels[] = {ControlChannel};
        GNetwork->WaitForDatagrams(Channels, 1, u32(kLeaveNoticeMs) * 1000u);
        Poll();
    }
}

void FLockstepSync::EndMatch()
{
    if (State == SYNC_InGame) bMatchOver = true;
}

u32 FLockstepSync::TakeUnplayedButtons()
{
    const u32 Buttons = UnplayedButtons;
    UnplayedButtons = 0;
    return Buttons;
}

void FLockstepSync::StopExchangeAfterMatch()
{
    if (State != SYNC_InGame) return;
    appTrace(3, "lockstep: the match is over; the peer is no longer waited for");
    // The input plays two frames late: what the last two frames took would
    // be dropped with the exchange, and with it a tap made then (the
    // results' Continue). The next reads of the pad get it instead.
    if (FNetPeer* Local = GNetSession->GetLocalPeer())
        for (s32 Taken = Local->Packet.GetFrameNumber(), Back = 0; Back < 2 && Taken - Back >= 1; Back++)
        {
            const u8* Slot = Local->Packet.Slot(Taken - Back);
            UnplayedButtons |= u32(Slot[SLOT_Buttons] | (Slot[SLOT_Buttons + 1] << 8));
        }
    State = SYNC_Lost;
    bPeerLeftPending = false;
    bPeerNoticePending = false;
}

void FLockstepSync::CountDroppedFramePacket()
{
    // Told at the first, second, fourth... drop, so a flood stays quiet.
    const s32 Count = ++DroppedFramePackets;
    if ((Count & (Count - 1)) == 0) appTrace(3, "lockstep: %d frame packets dropped (not the peer's)", Count);
}

void FLockstepSync::ReceiveFramePacket(FNetPeer& Remote, const FFramePacket& Packet)
{
    // The peer sends a frame only after it held this console's packet of the
    // frame before, and its packets carry four frames: whatever it sends lies
    // between Frame - 3 and Frame + 1. Anything else is forged or garbled and
    // is dropped; taking it would let the barrier pass frames the peer never
    // sent and part the two games for good.
    const s64 PeerFrame = Packet.GetFrameNumber();
    if (PeerFrame < s64(Frame) - (FRAME_SLOTS - 1) || PeerFrame > s64(Frame) + 1) return;
    // A packet of another match (recorded in one before, replayed now) or
    // made up by a stranger that cannot hear this one.
    if (!TakeMatchValues(Packet))
    {
        CountDroppedFramePacket();
        return;
    }
    // The peer is there: a leave notice in its name needs its silence anew.
    LeftSilentResends = 0;
    if (PeerFrame >= Frame)
    {
        // A late copy of a frame older than the one held would take back the
        // newer frame's input until its resend.
        if (PeerFrame < Remote.Packet.GetFrameNumber()) return;
        Remote.Packet = Packet;
        Remote.Stopwatch.Restart();
        // The peer plays frames it could not have sent had it left: a
        // notice in its name was not its own.
        DenyNoticeByFrame(bPeerLeftPending, LeftPeerFrame, PeerFrame, DeniedLeaveNotices, "leave");
        DenyNoticeByFrame(bPeerNoticePending, NoticePeerFrame, PeerFrame, DeniedDesyncNotices, "desync");
        return;
    }
    // An older frame is the peer's resend: it still waits for this console's
    // packet. Answered at once; its stopwatch is left running, so a late copy
    // never puts off the resend it would otherwise get.
    FNetPeer* Local = GNetSession->GetLocalPeer();
    if (Local && Local->Packet.GetFrameNumber() == Frame)
        DataChannel->Send(Remote.Address, NET_DATA_PORT, Local->Packet.Bytes, FRAME_PACKET_SIZE);
}

u32 FLockstepSync::UntilResendUsec()
{
    // The stopwatches count whole milliseconds and resend once they show more
    // than the delay: wake one millisecond past it (at most a second at a
    // time; the barrier waits again).
    s64 Most = s64(DataDelayToResendUsec) + 1;
    for (s32 i = 0; i < GNetSession->GetRemotePeerCount(); i++)
        Most = std::min(Most,
                        s64(DataDelayToResendUsec) + 1 - GNetSession->GetRemotePeer(i)->Stopwatch.Elapsed());
    return u32(std::clamp<s64>(Most, 1, 1000)) * 1000u;
}

s32 FLockstepSync::FrameBarrier()
{
    FPeerStopwatch Waited = {};
    Waited.Restart();
    for (;;)
    {
        FNetPeer* Remote = GNetSession->GetRemotePeer(0);
        // A quit asked meanwhile (served inside the wait below) is not held
        // up by a late peer: the main loop announces the leaving and ends.
        if (GNetwork->GetErrorWord() != 0 || Error != SERR_None || State != SYNC_InGame || !Remote ||
            Remote->Packet.GetFrameNumber() >= Frame || GLeaveMatchRequested)
            break;
        Poll();
        MarkBlock("NETRECV1");
        NetProfileHookTick();
        Remote = GNetSession->GetRemotePeer(0);
        const bool bBehind =
            State == SYNC_InGame && Error == SERR_None && Remote && Remote->Packet.GetFrameNumber() < Frame;
        if (bBehind && bMatchOver && Waited.Elapsed() >= kMatchOverWaitMs)
        {
            StopExchangeAfterMatch();
            break;
        }
        // Still behind and still waiting (the poll may have ended the match):
        // blocks until a datagram or a control event arrives, or until the
        // next resend is due (after the match, until the wait's end).
        if (bBehind)
        {
            u32 WaitUsec = UntilResendUsec();
            if (bMatchOver)
                WaitUsec = std::min<u32>(
                    WaitUsec,
                    u32(std::clamp(kMatchOverWaitMs - Waited.Elapsed(), 1, kMatchOverWaitSliceMs)) * 1000u);
            FAdhocDatagramSocket* const Channels[] = {DataChannel, ControlChannel};
            GNetwork->WaitForDatagrams(Channels, 2, WaitUsec);
            if (GFrameBarrierWaitHook) GFrameBarrierWaitHook();
        }
    }
    Frame++;
    return 1;
}

// The input exchange.

void FLockstepSync::WriteFrameInput(FPadData& Pad, APlayerController* Controller)
{
    if (State != SYNC_InGame) return;
    FNetSession& Session = *GNetSession;
    FNetPeer* Local = Session.GetLocalPeer();
    if (!Local) return;
    MarkBlock("SENDINFO");
    u8* Slot = Local->Packet.Slot(Frame);

    const bool Blank = (Pad.Buttons & 0x10000) != 0;
    Slot[SLOT_StickX] = Blank ? 128 : Pad.StickX;
    Slot[SLOT_StickY] = Blank ? 128 : Pad.StickY;
    const u16 Buttons = Blank ? 0 : u16(Pad.Buttons);
    Slot[SLOT_Buttons] = u8(Buttons);
    Slot[SLOT_Buttons + 1] = u8(Buttons >> 8);

    Slot[SLOT_LockRelease] = 0;
    if (s32* Countdown = GPlayerControllerAccess->GetLockCountdown(Controller); Countdown && *Countdown > 0)
        if (--*Countdown == 0) Slot[SLOT_LockRelease] = 1;

    AActor* Pawn = GPlayerControllerAccess->GetPawn(Controller);
    const FVector Zero = {};
    FVector Location, CompanionLocation;
    PlayerLocations(Controller, Location, CompanionLocation);
    PutVector(Slot + SLOT_PawnLocation, Location);
    PutVector(Slot + SLOT_PawnVelocity, Pawn ? Pawn->Velocity : Zero);
    PutVector(Slot + SLOT_PawnAcceleration, Pawn ? Pawn->Acceleration : Zero);
    const FRotator Rotation = Pawn ? Pawn->Rotation : FRotator{};
    appWriteLittleU32(Slot + SLOT_PawnRotation, u32(Rotation.Pitch));
    appWriteLittleU32(Slot + SLOT_PawnRotation + 4, u32(Rotation.Yaw));
    appWriteLittleU32(Slot + SLOT_PawnRotation + 8, u32(Rotation.Roll));
    PutFloat(Slot + SLOT_SelfSample, Location.X);
    PutFloat(Slot + SLOT_SelfSample + 4, Location.Y);
    PutFloat(Slot + SLOT_CompanionSample, CompanionLocation.X);
    PutFloat(Slot + SLOT_CompanionSample + 4, CompanionLocation.Y);

    ApplySlotInput(Local->Packet.Slot(Frame - 2), Pad, Controller);

    Local->Packet.SetFrameNumber(Frame);
    Local->Packet.SetMatchValues(MatchValue, PeerMatchValue);
    MarkBlock("NETSEND1");
    for (s32 i = 0; i < Session.GetRemotePeerCount(); i++)
    {
        FNetPeer* Remote = Session.GetRemotePeer(i);
        Remote->ResendCount = 0;
        Remote->Stopwatch.Restart();
        DataChannel->Send(Remote->Address, NET_DATA_PORT, Local->Packet.Bytes, FRAME_PACKET_SIZE);
    }
}

void FLockstepSync::ReadFrameInput(FPadData& Pad, APlayerController* Controller)
{
    if (State != SYNC_InGame) return;
    FNetSession& Session = *GNetSession;
    FNetPeer* Remote = Session.GetRemotePeer(0);
    if (!Remote) return;
    MarkBlock("READINFO");

    ApplySlotInput(Remote->Packet.Slot(Frame - 2), Pad, Controller);

    if (Frame >= 16)
    {
        const u8* Last = Remote->Packet.Slot(Frame - 1);
        const bool PawnDiffers = GetFloat(Last + SLOT_SelfSample) != Samples[0] ||
                                 GetFloat(Last + SLOT_SelfSample + 4) != Samples[1];
        const bool CompanionDiffers = GetFloat(Last + SLOT_CompanionSample) != Samples[3] ||
                                      GetFloat(Last + SLOT_CompanionSample + 4) != Samples[4];
        if (!PawnDiffers && !CompanionDiffers)
            DesyncStreak = 0;
        else
        {
            const s32 Before = DesyncStreak++;
            if (Before < 51 && Session.bDebugDisplay && GUiHost)
            {
                FString Message("DESYNCH\n");
                if (PawnDiffers) Message += "ILSEN: !";
                if (CompanionDiffers) Message += "ILSEN: ?";
                GUiHost->ShowHudMessage(*Message, -1.0f, 1, 0, 0);
            }
            // The peer's pending notice is confirmed by this console's frames.
            if (bPeerNoticePending && DesyncStreak < kDesyncFrames) LeaveOnDesync(false);
            if (DesyncStreak >= kDesyncFrames)
            {
                if (PawnDiffers) GNetDesyncBits |= 1;
                if (CompanionDiffers) GNetDesyncBits |= 2;
                appSetDebugLeds(GNetDesyncBits);
                // Two games that no longer agree cannot be brought together
                // again: the match ends on both consoles rather than going on
                // in two different worlds.
                LeaveOnDesync(true);
            }
        }
    }

    FVector Location, CompanionLocation;
    PlayerLocations(Controller, Location, CompanionLocation);
    Samples[0] = Location.X;
    Samples[1] = Location.Y;
    Samples[2] = Location.Z;
    Samples[3] = CompanionLocation.X;
    Samples[4] = CompanionLocation.Y;
}

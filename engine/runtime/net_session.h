// The two-player network game: ad hoc addresses, the peer and session
// records the lobby fills, and the lockstep object that exchanges 500-byte
// frame packets and control datagrams with the peer and holds both consoles
// on the same frame.
//
// Costs: one session of at most two peers; one frame packet per frame each
// way plus control datagrams in the lobby. The frame packet is byte-exact
// (offsets below) and is read and written field by field. Slots declared
// pure belong to the lockstep code.
#pragma once

#include "core/containers/string.h"

class FArchive;

class FAdhocDatagramSocket;

// A 6-byte ad hoc (MAC) address.
struct FNetAddress
{
    u8 Bytes[6];
    bool operator==(const FNetAddress& Other) const = default;
    // All six bytes zero: an address nobody has told the session yet.
    bool IsBlank() const;
    // Parses "xx:xx:xx:xx:xx:xx" (hexadecimal); false, leaving the address
    // alone, for any other text.
    bool Parse(const char* Text);
};

// Whole milliseconds (appMilliseconds) since the last restart.
struct FPeerStopwatch
{
    s32 Running;
    s32 StartMs;
    void Restart();
    // Milliseconds since the restart; a stopwatch that is not running starts
    // now and answers 0.
    s32 Elapsed();
};

// The frame packet: FrameNumber at 0, the match values at 4 and 8, zero
// words, then four 120-byte frame slots at 20 (the input of frame f in slot
// f & 3).
//
// The match values tie a packet to one match of two consoles: at 4 the
// sender's own value, drawn when its lockstep object starts, and at 8 the
// receiver's value as the sender last heard it (0 before it heard any).
// Station addresses and ports stay the same from match to match and frame
// numbers start at 1 in each, so without them a packet recorded in one match
// would pass for the peer's in the next.
constexpr s32 FRAME_PACKET_SIZE = 500;
constexpr s32 FRAME_MATCH_VALUE_OFFSET = 4;
constexpr s32 FRAME_PEER_VALUE_OFFSET = 8;
constexpr s32 FRAME_SLOT_OFFSET = 20;
constexpr s32 FRAME_SLOT_SIZE = 120;
constexpr s32 FRAME_SLOTS = 4;
// Offsets within a frame slot.
enum EFrameSlotOffset : s32
{
    SLOT_StickX = 0,
    SLOT_StickY = 1,
    SLOT_Buttons = 2, // int16: the pad word's low 16 bits
    SLOT_LockRelease = 4,
    SLOT_PawnLocation = 56,
    SLOT_PawnVelocity = 68,
    SLOT_PawnAcceleration = 80,
    SLOT_PawnRotation = 92,
    SLOT_SelfSample = 104,
    SLOT_CompanionSample = 112,
};
struct FFramePacket
{
    u8 Bytes[FRAME_PACKET_SIZE];

    s32 GetFrameNumber() const;
    void SetFrameNumber(s32 Frame);
    // The sender's match value and the receiver's as the sender knows it.
    u32 GetMatchValue() const;
    u32 GetPeerValue() const;
    void SetMatchValues(u32 Own, u32 Peer);
    // The slot that holds the input of the given frame.
    u8* Slot(s32 Frame) { return Bytes + FRAME_SLOT_OFFSET + (Frame & (FRAME_SLOTS - 1)) * FRAME_SLOT_SIZE; }
    const u8* Slot(s32 Frame) const
    {
        return Bytes + FRAME_SLOT_OFFSET + (Frame & (FRAME_SLOTS - 1)) * FRAME_SLOT_SIZE;
    }
};
static_assert(sizeof(FFramePacket) == FRAME_PACKET_SIZE);

enum EPeerState : s32
{
    PEER_NotReady = 1,
    PEER_Ready = 2,
    PEER_MasterBusy = 3,
    PEER_Starting = 5,
};

// Player names longer than this are cut when the session takes them, so the
// session image stays far inside its buffer.
constexpr s32 NET_NAME_MAX = 32;

struct FNetPeer
{
    FPeerStopwatch Stopwatch; // since the peer was last heard from
    s32 ResendCount;          // frame-packet resends since the last new frame
    FNetAddress Address;
    s32 PeerState;
    FString PlayerName;
    u8 bReady;
    u8 bMaster;
    u8 bLocal;
    s32 PlayerParam; // 8 after a reset
    FFramePacket Packet;

    // Ready (2), parameter 8, no flags, no name, a zero packet with centred
    // sticks; ResendCount stays.
    void Reset();
    void SetAddress(const FNetAddress& InAddress) { Address = InAddress; }
    s32 GetPeerState() const { return PeerState; }
    void SetPeerState(s32 State) { PeerState = State; }
    const FString& GetName() const { return PlayerName; }
    // Keeps at most NET_NAME_MAX characters.
    void SetName(const char* Name);
    s32 IsMaster() const { return bMaster; }
    void SetMaster(s32 bOn) { bMaster = bOn ? 1 : 0; }
    void SetLocal(s32 bOn) { bLocal = bOn ? 1 : 0; }
    s32 IsReady() const { return bReady; }
    void SetReady(s32 bOn) { bReady = bOn ? 1 : 0; }
    s32 GetPlayerParam() const { return PlayerParam; }
    void SetPlayerParam(s32 Param) { PlayerParam = Param; }
};

constexpr s32 NET_GAME_SETTINGS = 10;

struct FNetSession
{
    s32 SessionValue; // seeds the random generators when the game begins
    u8 bPresetPeers;  // the launcher built both peers from its development options
    u8 bDebugDisplay; // show the desynchronisation message on the HUD
    const char* IdentityText;
    FNetPeer Peers[2]; // peer 0 is this console's
    FString GameName;
    s32 PeerCount;
    s32 mapNumber; // -1 when unset
    s32 victCond;
    s32 creditLimit;
    s32 killLimit;
    s32 timeLimit;
    s32 spawnedGoods;
    s32 protection;
    s32 respawnTime;
    s32 maxEnergy;
    s32 maxShield;
    u8 bHosting;

    // The one session; null before Create.
    static FNetSession* Get();
    // Makes the session (both peers reset, no game name) and publishes it in
    // GNetSession; null when memory runs out.
    static FNetSession* Create();

    // No peers, no map, not hosting, no debug display.
    void Reset();
    // Resets the next free peer record and counts it; callers add only while
    // fewer than two are in use.
    FNetPeer* AddPeer();
    void DropRemotePeers() { PeerCount = 1; }
    void ClearPeers() { PeerCount = 0; }
    FNetPeer* FindPeer(const FNetAddress& Address);
    FNetPeer* GetPeer(s32 Index) { return Index >= 0 && Index < PeerCount ? &Peers[Index] : nullptr; }
    FNetPeer* GetRemotePeer(s32 Index) { return GetPeer(Index + 1); }
    FNetPeer* GetLocalPeer() { return PeerCount ? &Peers[0] : nullptr; }
    s32 GetPeerCount() const { return PeerCount; }
    s32 GetRemotePeerCount() const { return PeerCount > 0 ? PeerCount - 1 : 0; }
    s32 IsHosting() const { return bHosting; }
    void SetHosting(s32 bOn) { bHosting = bOn ? 1 : 0; }
    // Keeps at most NET_NAME_MAX characters.
    void SetGameName(const char* Name);
    // By key, without regard to case ("mapNumber" ... "maxShield"); 0 and
    // nothing changed for any other key.
    s32 GetGameSetting(const char* Key, s32& Value);
    s32 SetGameSetting(const char* Key, s32 Value);

private:
    s32* FindGameSetting(const char* Key);
};

extern FNetSession* GNetSession;

// The launcher's 1024-byte session image that survives a relaunch; the
// launcher points it at its buffer (null: no image is kept).
constexpr s32 NET_SESSION_IMAGE_SIZE = 1024;
extern u8* GNetworkGameImage;

enum ESyncState : s32
{
    SYNC_Idle = 0,
    SYNC_Searching = 1,
    SYNC_InSession = 2,
    SYNC_Starting = 3,
    SYNC_Reconnecting = 4,
    SYNC_InGame = 5,
    SYNC_Lost = 6,
};

enum ESyncError : s32
{
    SERR_None = 0,
    SERR_HostMissing = 1,
    SERR_PeerLost = 2,
    SERR_SessionFull = 3,
    SERR_VersionMismatch = 4,
    // The two games no longer agree (the players' samples differed for 52
    // frames in a row, here or on the peer).
    SERR_Desync = 5,
    // The peer said it left the match (its player quit) and then stayed
    // silent.
    SERR_PeerLeft = 6,
};

// Control datagram record types.
enum ENetRecord : s32
{
    NR_Ack = 0,
    NR_Sequence = 1,
    NR_Command = 2,
    NR_ReadyPoll = 3,
    NR_ReadyReply = 4,
    NR_Advert = 5,
    NR_JoinRequest = 6,
    NR_JoinAccepted = 7,
    NR_JoinRefused = 8,
    NR_Identity = 9,
    NR_SessionValue = 10,
    NR_PlayerInfo = 11,
    NR_GameSettings = 12,
    NR_End = 13,
    // Three int32: the sender's match value, the receiver's, and the
    // sender's desynchronisation bits. The sender found that the two games
    // no longer agree and has left the match; the receiver leaves it too
    // once it can confirm that (FLockstepSync::bPeerNoticePending), and
    // keeps the bits, so both consoles tell the same end.
    NR_Desync = 14,
    // Two int32: the sender's match value and the receiver's. The sender
    // has left the match for good (its player left the level); the receiver
    // answers with NR_LeaveHeard at once, which lets the sender go, and stops
    // waiting for its frames once they stay away (FLockstepSync::bPeerLeftPending).
    NR_Left = 15,
    // Two int32, as NR_Left: the answer to the peer's NR_Left. Only a console
    // that is leaving takes it; it is never answered, so a copied notice
    // cannot set two playing consoles telling each other that they leave.
    NR_LeaveHeard = 16,
};

constexpr s32 NET_DATA_PORT = 0x1111;
constexpr s32 NET_CONTROL_PORT = 0x2222;

class APlayerController;
struct FPadData;

// Remote console commands (NR_Command) run only where a development build
// turns this on; a shipped console never lets the peer drive its command line.
extern s32 GNetRemoteCommands;

class FLockstepSync
{
public:
    FLockstepSync();
    virtual s32 Init();                                                        // 0
    virtual void Poll();                                                       // 1
    virtual s32 FrameBarrier();                                                // 2
    virtual void SendJoinInfo(const FNetAddress& Destination);                 // 3
    virtual void SendAdvert();                                                 // 4
    virtual void SendReady();                                                  // 5
    virtual void SendJoinInfoToAll();                                          // 6
    virtual void WriteMessage(s32 RecordType, FArchive& Ar, const char* Text); // 7
    // Ar must seek: the datagram is walked once to check that it is whole
    // (up to NR_End), then read; an incomplete one is dropped unread.
    virtual void ReadMessage(const FNetAddress& Sender, FArchive& Ar); // 8
    virtual void Send(const FNetAddress& Destination, FArchive& Ar);   // 9
    // Deletes the data channel, then the control channel.
    virtual ~FLockstepSync();

    // A new state; entering SYNC_Searching restarts the lobby timer.
    void SetState(s32 NewState);
    // Every remote peer answered the ready poll (also true with none).
    s32 AllPeersReady();
    // Writes the session record into the launcher's image.
    void SaveSessionImage();
    // Tells the peer that this console leaves the match for good, and waits
    // (a second at most, kLeaveAnswerMs) for its answer; nothing outside a match.
    void AnnounceLeaving();
    // The game's match is over (both consoles end it on the same frame): the
    // frames are still exchanged while the peer keeps up, but the barrier
    // waits kMatchOverWaitMs for it at most, and a peer's leave notice holds
    // at once; then the exchange ends (state SYNC_Lost, no error), so a peer
    // that has gone holds no page. Nothing outside a match.
    void EndMatch();
    // The buttons of this console's input that the exchange took but had not
    // played yet (two frames' worth) when it ended after the match, once;
    // then 0.
    u32 TakeUnplayedButtons();
    // Microseconds until the earliest remote peer's resend is due (the frame
    // barrier's longest wait), from 1 ms to 1 s.
    u32 UntilResendUsec();
    // Profiling marker; does nothing.
    s32 MarkBlock(const char* Name)
    {
        (void)Name;
        return 1;
    }
    // SENDINFO: stores the local input of this frame in the local packet,
    // hands back the input of two frames ago and sends the packet.
    void WriteFrameInput(FPadData& Pad, APlayerController* Controller);
    // READINFO: hands the peer's input of two frames ago to the pad record and
    // compares the peer's samples with this console's.
    void ReadFrameInput(FPadData& Pad, APlayerController* Controller);

    TArray<u8> Buffer; // the control datagram being built
    s32 State = SYNC_Idle;
    s32 Error = SERR_None;
    s32 Frame = 1;
    s32 LobbyDelayBeforeMissingUsec = 2000; // milliseconds, despite the name
    s32 DataDelayToResendUsec = 1000;       // milliseconds, despite the name
    s32 DataNbRetry = 20;
    s32 SendSequence = 0;
    s32 LastReceivedSequence = 0;
    FAdhocDatagramSocket* DataChannel = nullptr;    // NET_DATA_PORT
    FAdhocDatagramSocket* ControlChannel = nullptr; // NET_CONTROL_PORT
    FPeerStopwatch LobbyTimer = {};
    // READINFO's comparison state: this console's samples of the second
    // player (pawn X, Y, Z, companion X, Y) from the last call, and the run
    // of consecutive frames that differed.
    float Samples[5] = {};
    s32 DesyncStreak = 0;
    // NR_Desync notices still to send to the peer, one a poll, after this
    // console left the match on a desynchronisation (a datagram may be lost).
    s32 DesyncNoticesLeft = 0;
    // The peer's notice that the games are apart came, and this console has
    // not confirmed it yet: the peer's name is no proof (a stranger can send
    // it), so the notice ends the match only once this console's own
    // comparison finds the samples apart too, or once the peer, which stops
    // its frames when it leaves, has let this console resend its packet
    // kNoticeSilentResends times without a frame. A frame of the peer's from
    // past the ones it could have sent before leaving (NoticePeerFrame + 3)
    // shows that it still plays: the notice was not its own and is dropped.
    bool bPeerNoticePending = false;
    s32 NoticePeerFrame = 0;
    s32 NoticeSilentResends = 0;
    // Notices dropped so (traced at the first, second, fourth...).
    s32 DeniedDesyncNotices = 0;
    // The desynchronisation bits of the peer's pending notice.
    u32 NoticeDesyncBits = 0;
    // The peer's NR_Left came and is not confirmed yet. Its match values
    // keep out strangers that cannot hear the match and packets of a match
    // before, but one that hears the match can copy them: the notice holds
    // only once this console has resent its packet kNoticeSilentResends
    // times in a row without any frame packet of the peer's between (a peer
    // that left sends none; a live one, however late, answers a resend),
    // and a frame past LeftPeerFrame + 2 denies it.
    bool bPeerLeftPending = false;
    s32 LeftPeerFrame = 0;
    s32 LeftSilentResends = 0;
    s32 DeniedLeaveNotices = 0;
    // This console's match value (never 0), drawn from the system's
    // randomness when the object is made, and the peer's as this console
    // knows it. The peer's is proven once one of its packets carries this
    // console's value: from then on only packets and notices with both
    // values count. Before that, only the peer's first frame, which it sends
    // before it can have heard this console, may come without.
    u32 MatchValue = 0;
    u32 PeerMatchValue = 0;
    bool bPeerValueProven = false;
    // The game's match is over (EndMatch).
    bool bMatchOver = false;
    // Set when the exchange ends after the match (TakeUnplayedButtons).
    u32 UnplayedButtons = 0;
    // This console is leaving the match (AnnounceLeaving): the peer's notice
    // is its answer.
    bool bAnnouncingLeave = false;
    // The master's start arrived in the lobby: the device relaunches once the
    // poll that read it has returned (the relaunch deletes the device and
    // this object, so it never runs while a datagram is being read).
    bool bRelaunchRequested = false;
    // Datagrams of the data channel that were no frame packet of the peer's
    // (a stranger's, or not whole) since the match began.
    s32 DroppedFramePackets = 0;

private:
    // Empties Buffer, writes one record and sends it.
    void SendRecord(s32 RecordType, const FNetAddress& Destination);
    // Leaves the match on a desynchronisation (found here, or told by the
    // peer and confirmed): the network error page follows through the
    // device's status, and the peer hears of it at once.
    void LeaveOnDesync(bool bFoundHere);
    // The peer's notice (with its bits) arrived in the match: leaves when
    // this console's own comparison already finds the samples apart, else
    // holds it pending.
    void HearDesyncNotice(const FNetPeer& Remote, u32 Bits);
    // The peer's leave notice held through its silence: the match ends here.
    void ConfirmPeerLeft();
    // After the match: ends the frame exchange, no error.
    void StopExchangeAfterMatch();
    // One of the notices still to send, when this console left on a
    // desynchronisation.
    void SendDesyncNotice();
    // The remote peer a datagram from Sender belongs to, adopting or refusing
    // strangers as the session's state allows.
    FNetPeer* LookUpSender(const FNetAddress& Sender, bool& bStranger);
    void HandlePlayerInfo(FNetPeer* Peer, FString& Name, s32 Master, s32 PeerState, s32 Param);
    // A whole frame packet from the remote peer's address: kept when it is
    // the frame awaited or the one after, answered with the local packet when
    // it is one of the three before, dropped otherwise (and always when its
    // match values are not this match's, TakeMatchValues).
    void ReceiveFramePacket(FNetPeer& Remote, const FFramePacket& Packet);
    // Whether a frame packet's match values belong to this match; learns
    // the peer's value from it (see MatchValue).
    bool TakeMatchValues(const FFramePacket& Packet);
    // Whether a notice's values are the peer's and this console's, the
    // peer's proven.
    bool NoticeIsThisMatchs(u32 Own, u32 Echo) const;
    void CountDroppedFramePacket();
};

// Desynchronisation bits (1 pawn, 2 companion) shown on the debug lights;
// cleared when the program starts.
extern u32 GNetDesyncBits;

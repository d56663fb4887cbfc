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

// A 6-byte ad hoc (MAC) address.
struct FNetAddress
{
    u8 Bytes[6];
    bool operator==(const FNetAddress& Other) const = default;
};

// Whole milliseconds since the last restart.
struct FPeerStopwatch
{
    s32 Running;
    s32 StartMs;
};

// The frame packet: FrameNumber at 0, reserved words, then four 120-byte
// frame slots at 20 (the input of frame f in slot f & 3).
constexpr s32 FRAME_PACKET_SIZE = 500;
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
};

enum EPeerState : s32
{
    PEER_NotReady = 1,
    PEER_Ready = 2,
    PEER_MasterBusy = 3,
    PEER_Starting = 5,
};

struct FNetPeer
{
    FPeerStopwatch Stopwatch;
    s32 ResendCount;
    FNetAddress Address;
    s32 PeerState;
    FString PlayerName;
    u8 bReady;
    u8 bMaster;
    u8 bLocal;
    s32 PlayerParam; // 8 after a reset
    FFramePacket Packet;
};

struct FNetSession
{
    s32 SessionValue; // seeds the random generators when the game begins
    u8 bPresetPeers;
    u8 bDebugDisplay;
    const char* IdentityText;
    FNetPeer Peers[2]; // peer 0 is this console's
    FString GameName;
    s32 PeerCount;
    s32 mapNumber; // −1 when unset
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
};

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
};

constexpr s32 NET_DATA_PORT = 0x1111;
constexpr s32 NET_CONTROL_PORT = 0x2222;

class FLockstepSync
{
public:
    virtual s32 Init() = 0;                                                        // 0
    virtual void Poll() = 0;                                                       // 1
    virtual s32 FrameBarrier() = 0;                                                // 2
    virtual void SendJoinInfo(const FNetAddress& Destination) = 0;                 // 3
    virtual void SendAdvert() = 0;                                                 // 4
    virtual void SendReady() = 0;                                                  // 5
    virtual void SendJoinInfoToAll() = 0;                                          // 6
    virtual void WriteMessage(s32 RecordType, FArchive& Ar, const char* Text) = 0; // 7
    virtual void ReadMessage(const FNetAddress& Sender, FArchive& Ar) = 0;         // 8
    virtual void Send(const FNetAddress& Destination, FArchive& Ar) = 0;           // 9
    virtual ~FLockstepSync() = default;

    TArray<u8> Buffer; // the control datagram being built
    s32 State = SYNC_Idle;
    s32 Error = SERR_None;
    s32 Frame = 1;
    s32 LobbyDelayBeforeMissingUsec = 2000; // milliseconds, despite the name
    s32 DataDelayToResendUsec = 1000;       // milliseconds, despite the name
    s32 DataNbRetry = 20;
    s32 SendSequence = 0;
    s32 LastReceivedSequence = 0;
    void* DataChannel = nullptr;    // datagram socket on NET_DATA_PORT
    void* ControlChannel = nullptr; // datagram socket on NET_CONTROL_PORT
    FPeerStopwatch LobbyTimer = {};
};


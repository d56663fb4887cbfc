/*
 * Keeps the records of a network session: addresses parsed from text, stopwatches, the byte layout
 * of frame packets, and the peer table with the game settings. FNetSession::Create makes the
 * session and publishes it in GNetSession; AddPeer then hands out the entries of Peers in order,
 * and PeerCount decides which of them count as in use. Names pass through one capping helper, and
 * settings are reached by key through one shared look-up.
 */
#include "engine/runtime/net_session.h"

#include "core/base/little_endian.h"
#include "core/base/runtime_helpers.h"

#include <cstring>
#include <new>

FNetSession* GNetSession = nullptr;
u8* GNetworkGameImage = nullptr;

// Addresses and stopwatches.

bool FNetAddress::IsBlank() const
{
    for (u8 B : Bytes)
        if (B) return false;
    return true;
}

static s32 HexDigit(char C)
{
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

bool FNetAddress::Parse(const char* Text)
{
    if (!Text) return false;
    u8 Parsed[6];
    for (s32 i = 0; i < 6; i++)
    {
        const s32 High = HexDigit(Text[0]);
        // Text[1] is read only after Text[0] proved to be a digit, so a text that ends early is
        // not read past its terminator.
        const s32 Low = High < 0 ? -1 : HexDigit(Text[1]);
        if (Low < 0) return false;
        Parsed[i] = u8(High * 16 + Low);
        Text += 2;
        if (i < 5 && *Text++ != ':') return false;
    }
    if (*Text) return false;
    std::memcpy(Bytes, Parsed, sizeof(Bytes));
    return true;
}

void FPeerStopwatch::Restart()
{
    StartMs = s32(appMilliseconds());
    Running = 1;
}

s32 FPeerStopwatch::Elapsed()
{
    if (!Running)
    {
        Restart();
        return 0;
    }
    return s32(appMilliseconds()) - StartMs;
}

// Frame packets.

s32 FFramePacket::GetFrameNumber() const
{
    return s32(appReadLittleU32(Bytes));
}

void FFramePacket::SetFrameNumber(s32 Frame)
{
    appWriteLittleU32(Bytes, u32(Frame));
}

u32 FFramePacket::GetMatchValue() const
{
    return appReadLittleU32(Bytes + FRAME_MATCH_VALUE_OFFSET);
}

u32 FFramePacket::GetPeerValue() const
{
    return appReadLittleU32(Bytes + FRAME_PEER_VALUE_OFFSET);
}

void FFramePacket::SetMatchValues(u32 Own, u32 Peer)
{
    appWriteLittleU32(Bytes + FRAME_MATCH_VALUE_OFFSET, Own);
    appWriteLittleU32(Bytes + FRAME_PEER_VALUE_OFFSET, Peer);
}

// Peers.

void FNetPeer::Reset()
{
    Stopwatch.Restart();
    PeerState = PEER_Ready;
    PlayerParam = 8;
    bMaster = bReady = bLocal = 0;
    PlayerName.Empty();
    std::memset(Packet.Bytes, 0, sizeof(Packet.Bytes));
    // Has to follow the memset, which leaves the sticks at 0 instead of their centre, 128. Frames
    // 0 to 3 reach all four slots.
    for (s32 Frame = 0; Frame < FRAME_SLOTS; Frame++)
    {
        Packet.Slot(Frame)[SLOT_StickX] = 128;
        Packet.Slot(Frame)[SLOT_StickY] = 128;
    }
}

// Cuts a name at NET_NAME_MAX characters.
static void AssignCapped(FString& Target, const char* Name)
{
    // The 33 zeroed bytes hold 32 characters and the terminator: a name of 40 characters keeps its
    // first 32, and a null name gives an empty one.
    char Capped[NET_NAME_MAX + 1] = {};
    if (Name) std::memcpy(Capped, Name, strnlen(Name, NET_NAME_MAX));
    Target = Capped;
}

void FNetPeer::SetName(const char* Name)
{
    AssignCapped(PlayerName, Name);
}

// The session.

FNetSession* FNetSession::Get()
{
    return GNetSession;
}

FNetSession* FNetSession::Create()
{
    // The parentheses zero the plain members, so PeerCount starts at 0. mapNumber starts at 0 as
    // well and becomes -1 in Reset.
    FNetSession* Session = new (std::nothrow) FNetSession();
    GNetSession = Session;
    if (!Session) return nullptr;
    for (FNetPeer& Peer : Session->Peers)
        Peer.Reset();
    Session->GameName.Empty();
    return Session;
}

// The peer records, GameName and the settings other than mapNumber keep their values.
void FNetSession::Reset()
{
    PeerCount = 0;
    mapNumber = -1;
    bHosting = 0;
    bDebugDisplay = 0;
}

FNetPeer* FNetSession::AddPeer()
{
    FNetPeer& Peer = Peers[PeerCount];
    // Reset leaves Address alone, so a reused record shows its former address until SetAddress is
    // called.
    Peer.Reset();
    PeerCount++;
    return &Peer;
}

FNetPeer* FNetSession::FindPeer(const FNetAddress& Address)
{
    for (s32 i = 0; i < PeerCount; i++)
        if (Peers[i].Address == Address) return &Peers[i];
    return nullptr;
}

void FNetSession::SetGameName(const char* Name)
{
    AssignCapped(GameName, Name);
}

s32* FNetSession::FindGameSetting(const char* Key)
{
    static const char* const Names[NET_GAME_SETTINGS] = {
        "mapNumber",    "victCond",   "creditLimit", "killLimit", "timeLimit",
        "spawnedGoods", "protection", "respawnTime", "maxEnergy", "maxShield"};
    // Must run in the same order as Names, since the index of the matching name picks the field; a
    // new setting goes into both at the same place.
    s32* const Fields[NET_GAME_SETTINGS] = {&mapNumber,    &victCond,   &creditLimit, &killLimit, &timeLimit,
                                            &spawnedGoods, &protection, &respawnTime, &maxEnergy, &maxShield};
    for (s32 i = 0; i < NET_GAME_SETTINGS; i++)
        if (appStricmp(Key ? Key : "", Names[i]) == 0) return Fields[i];
    return nullptr;
}

s32 FNetSession::GetGameSetting(const char* Key, s32& Value)
{
    s32* Field = FindGameSetting(Key);
    if (!Field) return 0;
    Value = *Field;
    return 1;
}

s32 FNetSession::SetGameSetting(const char* Key, s32 Value)
{
    s32* Field = FindGameSetting(Key);
    if (!Field) return 0;
    *Field = Value;
    return 1;
}

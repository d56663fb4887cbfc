// The session record: game settings by key, peers, reset, and the session
// image that carries it across a relaunch.
#include "engine/actor/resource_records.h"
#include "engine/runtime/tests/support/net_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using NetSessionTest = NetTest;

// These tests treat the session as a plain record: settings are looked up by key, peers are added
// to and dropped from its slots, and the whole is written to an image and read back. Most work on
// console A's record from the fixture and set its fields directly. The image test lets the
// lockstep object write the shared Image buffer and reads that into a separate record, so a
// matching field can only have come through the bytes. Two smaller tests cover address parsing and
// the stopwatch.
TEST_F(NetSessionTest, GameSettingsMatchTheirKeysWithoutRegardToCase)
{
    FNetSession& S = A.Session;
    S.maxShield = 77;
    s32 Value = -5;
    EXPECT_EQ(S.GetGameSetting("MAXSHIELD", Value), 1);
    EXPECT_EQ(Value, 77);
    Value = -5;
    // The key is a valid one with a letter added, so a compare that stops at the valid key's end
    // would wrongly accept it. A failed lookup answers 0 and leaves the output at -5.
    EXPECT_EQ(S.GetGameSetting("maxShieldX", Value), 0);
    EXPECT_EQ(Value, -5);
    EXPECT_EQ(S.GetGameSetting("", Value), 0);
    EXPECT_EQ(S.GetGameSetting(nullptr, Value), 0);

    const char* Keys[] = {"mapNumber",    "victCond",   "creditLimit", "killLimit", "timeLimit",
                          "spawnedGoods", "protection", "respawnTime", "maxEnergy", "maxShield"};
    s32* Fields[] = {&S.mapNumber,    &S.victCond,   &S.creditLimit, &S.killLimit, &S.timeLimit,
                     &S.spawnedGoods, &S.protection, &S.respawnTime, &S.maxEnergy, &S.maxShield};
    // Each key gets its own value, so a key tied to the wrong field shows: "mapNumber" stores 100
    // and "maxShield", at index 9, stores 109. Keys and Fields must stay in the same order.
    for (s32 i = 0; i < NET_GAME_SETTINGS; i++)
    {
        EXPECT_EQ(S.SetGameSetting(Keys[i], 100 + i), 1) << Keys[i];
        EXPECT_EQ(*Fields[i], 100 + i) << Keys[i];
    }
    EXPECT_EQ(S.SetGameSetting("lives", 3), 0);
}

TEST_F(NetSessionTest, ResetAndPeers)
{
    FNetSession& S = A.Session;
    S.mapNumber = 2;
    S.bHosting = S.bDebugDisplay = 1;
    S.AddPeer();
    S.Reset();
    EXPECT_EQ(S.GetLocalPeer(), nullptr);
    EXPECT_EQ(S.mapNumber, -1);
    EXPECT_EQ(S.bHosting, 0);
    EXPECT_EQ(S.bDebugDisplay, 0);

    // The slot is dirtied while no peer uses it. AddPeer hands out this same slot next, so it must
    // clear the name, the master flag and the packet bytes itself.
    S.Peers[0].SetName("Old");
    S.Peers[0].bMaster = 1;
    S.Peers[0].Packet.Bytes[100] = 9;
    FNetPeer* Local = S.AddPeer();
    ASSERT_EQ(Local, &S.Peers[0]);
    EXPECT_EQ(Local->PeerState, PEER_Ready);
    EXPECT_EQ(Local->PlayerParam, 8);
    EXPECT_EQ(Local->GetName().Len(), 0);
    EXPECT_EQ(Local->bMaster, 0);
    EXPECT_EQ(Local->Packet.Bytes[100], 0);
    // A stick at rest reads 128, not 0, so filling the packet with zeros is not enough for a new
    // peer.
    for (s32 Frame = 0; Frame < FRAME_SLOTS; Frame++)
    {
        EXPECT_EQ(Local->Packet.Slot(Frame)[SLOT_StickX], 128);
        EXPECT_EQ(Local->Packet.Slot(Frame)[SLOT_StickY], 128);
    }
    EXPECT_EQ(S.GetRemotePeer(0), nullptr);
    EXPECT_EQ(S.GetRemotePeerCount(), 0);

    FNetPeer* Remote = S.AddPeer();
    Remote->SetAddress(B.Net.Local);
    // Remote indices leave out the console's own peer: the second peer added is remote 0 but
    // GetPeer(1).
    EXPECT_EQ(S.GetRemotePeer(0), Remote);
    EXPECT_EQ(S.FindPeer(B.Net.Local), Remote);
    EXPECT_EQ(S.FindPeer(C.Net.Local), nullptr);
    S.DropRemotePeers();
    EXPECT_EQ(S.GetPeerCount(), 1);
    EXPECT_EQ(S.GetPeer(1), nullptr);
}

TEST_F(NetSessionTest, CreatePublishesTheOneSession)
{
    // Creating a session replaces the global pointer, so the earlier one is kept and put back
    // after the delete.
    FNetSession* Saved = GNetSession;
    FNetSession* S = FNetSession::Create();
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(FNetSession::Get(), S);
    EXPECT_EQ(S->Peers[1].PlayerParam, 8);
    EXPECT_EQ(S->GameName.Len(), 0);
    delete S;
    GNetSession = Saved;
}

TEST_F(NetSessionTest, AddressesParseFromText)
{
    FNetAddress Address = {};
    EXPECT_TRUE(Address.IsBlank());
    EXPECT_TRUE(Address.Parse("00:02:5b:0A:ff:01"));
    EXPECT_EQ(Address, (FNetAddress{{0x00, 0x02, 0x5B, 0x0A, 0xFF, 0x01}}));
    // Each text breaks the format in one way: five pairs, a trailing colon, a one-digit pair,
    // dashes, nothing at all.
    for (const char* Bad :
         {"00:02:5b:0a:ff", "00:02:5b:0a:ff:01:", "0:02:5b:0a:ff:01", "00-02-5b-0a-ff-01", ""})
        EXPECT_FALSE(Address.Parse(Bad)) << Bad;
    EXPECT_EQ(Address.Bytes[3], 0x0A);
}

TEST_F(NetSessionTest, StopwatchCountsMillisecondsOnTheHostClock)
{
    FPeerStopwatch Watch = {};
    EXPECT_EQ(Watch.Elapsed(), 0); // not running: starts now
    (*Clock).Advance(1500000);
    // The first Elapsed call started the watch, so the whole advance counts: 1500000 microseconds
    // read as 1500 milliseconds.
    EXPECT_EQ(Watch.Elapsed(), 1500);
    Watch.Restart();
    EXPECT_EQ(Watch.Elapsed(), 0);
}

// The image round-trips in at most 1024 bytes; names are capped at 32
// characters when the session takes them, so it always fits.
TEST_F(NetSessionTest, SessionImageRoundTripsWithCappedNames)
{
    FNetSession& S = A.Session;
    FNetPeer* Local = S.AddPeer();
    Local->SetAddress(A.Net.Local);
    Local->SetMaster(1);
    Local->SetLocal(1);
    Local->SetName(std::string(2000, 'n').c_str());
    EXPECT_EQ(Local->GetName().Len(), NET_NAME_MAX);
    FNetPeer* Remote = S.AddPeer();
    Remote->SetAddress(B.Net.Local);
    Remote->SetName("Rook");
    Remote->SetPlayerParam(3);
    S.SetGameName(std::string(500, 'g').c_str());
    EXPECT_EQ(S.GameName.Len(), NET_NAME_MAX);
    S.SessionValue = 4242;
    S.mapNumber = 2;
    S.maxShield = 9;

    // SaveSessionImage takes no session argument; it works on the console in use, so A must be
    // current here.
    auto Scope = A.Use();
    FLockstepSync Sync;
    Sync.SaveSessionImage();

    TArray<u8> Bytes;
    Bytes.Add(NET_SESSION_IMAGE_SIZE);
    std::memcpy(Bytes.GetData(), Image, NET_SESSION_IMAGE_SIZE);
    FArrayReader Reader(Bytes);
    Reader.Loading = 1;
    FNetSession Loaded{};
    Reader << Loaded;
    EXPECT_FALSE(Reader.Error);
    // The reader was given the whole fixed-size buffer, so its position tells how much of it the
    // record really took.
    EXPECT_LE(Reader.Tell(), NET_SESSION_IMAGE_SIZE);
    EXPECT_EQ(Loaded.PeerCount, 2);
    EXPECT_EQ(Loaded.SessionValue, 4242);
    EXPECT_EQ(Loaded.mapNumber, 2);
    EXPECT_EQ(Loaded.maxShield, 9);
    EXPECT_EQ(Loaded.GameName, S.GameName);
    EXPECT_EQ(Loaded.Peers[0].PlayerName, Local->PlayerName);
    EXPECT_EQ(Loaded.Peers[0].Address, A.Net.Local);
    EXPECT_EQ(Loaded.Peers[0].bMaster, 1);
    EXPECT_EQ(Loaded.Peers[1].PlayerName, "Rook");
    EXPECT_EQ(Loaded.Peers[1].PlayerParam, 3);
}

} // namespace

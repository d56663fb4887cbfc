// The lockstep object on the switchboard: the control protocol (adverts,
// joins, refusals, identity, settings, the ready poll and the start), the
// checks on what arrives from outside (incomplete datagrams, strangers,
// short frame packets, remote commands), resends and the lost peer, and the
// frame exchange with its two-frame input delay and desynchronisation watch.
#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/frame_barrier_hook.h"
#include "engine/runtime/pad_data.h"
#include "engine/runtime/tests/support/net_fixture.h"

#include "core/base/runtime_helpers.h"

#include <bit>
#include <gtest/gtest.h>

namespace
{

// The player as the frame exchange sees it.
class FTestPlayerAccess : public FPlayerControllerAccess
{
public:
    AActor* GetPawn(APlayerController*) override { return Pawn; }
    AActor* GetCompanion(APlayerController*) override { return Companion; }
    s32* GetLockCountdown(APlayerController*) override { return &LockCountdown; }
    u32* GetFlagWord(APlayerController*) override { return &Flags; }
    AActor* Pawn = nullptr;
    AActor* Companion = nullptr;
    s32 LockCountdown = 0;
    u32 Flags = 0;
};

class LockstepTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        SavedAccess = GPlayerControllerAccess;
        GPlayerControllerAccess = &Player;
        SavedBits = GNetDesyncBits;
        GNetDesyncBits = 0;
    }
    void TearDown() override
    {
        GNetDesyncBits = SavedBits;
        GPlayerControllerAccess = SavedAccess;
        NetTest::TearDown();
    }

    AActor* NewActor(const char* Name, float X, float Y)
    {
        AActor* Actor = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("NetTests", 1)),
                             FName::FromText(Name, 1)) ATestActor;
        Actor->Location = {X, Y, 5.0f, 0.0f};
        return Actor;
    }
    static FNetPeer* AddRemote(FTestConsole& Console, const FTestConsole& Other, bool bMaster)
    {
        FNetPeer* Peer = Console.Session.AddPeer();
        Peer->SetAddress(Other.Net.Local);
        Peer->SetMaster(bMaster);
        return Peer;
    }
    // A (master) and B in game with each other, each knowing the other's
    // match value as after their first exchange (Strangers: as at the start,
    // knowing none).
    void PairInGame(bool bStrangers = false)
    {
        A.StartSync(SYNC_InGame, true);
        B.StartSync(SYNC_InGame, false);
        AddRemote(A, B, false);
        AddRemote(B, A, true);
        if (bStrangers) return;
        for (auto [Console, Other] : {std::pair{&A, &B}, std::pair{&B, &A}})
        {
            Console->Sync->PeerMatchValue = Other->Sync->MatchValue;
            Console->Sync->bPeerValueProven = true;
        }
    }
    // A frame packet's match values as From sends them to To.
    static void Stamp(std::vector<u8>& Packet, const FTestConsole& From, const FTestConsole& To)
    {
        for (s32 i = 0; i < 4; i++)
        {
            Packet[size_t(FRAME_MATCH_VALUE_OFFSET + i)] = u8(From.Sync->MatchValue >> (8 * i));
            Packet[size_t(FRAME_PEER_VALUE_OFFSET + i)] = u8(To.Sync->MatchValue >> (8 * i));
        }
    }
    // A leave notice (or, with Bits, a desync notice) from From to To, with
    // their match values, alone in its datagram.
    static std::vector<u8> Notice(const FTestConsole& From, const FTestConsole& To, s32 Bits = -1)
    {
        const s32 Own = s32(From.Sync->MatchValue), Peer = s32(To.Sync->MatchValue);
        return Bits < 0 ? Words({NR_Left, Own, Peer, NR_End}) : Words({NR_Desync, Own, Peer, Bits, NR_End});
    }
    void Poll(FTestConsole& Console)
    {
        auto Scope = Console.Use();
        Console.Sync->Poll();
    }

    FTestPlayerAccess Player;

private:
    FPlayerControllerAccess* SavedAccess = nullptr;
    u32 SavedBits = 0;
};

// A console that leaves the match tells its peer and stays in its group
// until the peer answers (the peer takes datagrams only from its group),
// repeating its notice every 100 ms, for a second at most; the peer's answer
// lets it go at once. A notice counts only with both consoles' match values,
// and even then it could be copied by one that hears the match, so the peer,
// which answers at once, stops waiting for the frame that will not come only
// after three resends of its packet without a frame: its device reports the
// lost peer then. A stranger's notice and one with other values end and
// answer nothing, and a console that is not in a match has nothing to
// announce.
TEST_F(LockstepTest, ALeavingConsoleTellsItsPeerWhichStopsWaitingOnceThePeerStaysSilent)
{
    PairInGame();
    const u32 AValue = A.Sync->MatchValue, BValue = B.Sync->MatchValue;
    const std::vector<u8> Forged[] = {
        Words({NR_Left, NR_End}),
        Words({NR_Left, s32(AValue), s32(BValue + 1), NR_End}),
        Words({NR_Left, s32(AValue + 1), s32(BValue), NR_End}),
    };
    for (const auto& Bytes : Forged)
        Board.Inject(A.Net.Local, B.Net.Local, NET_CONTROL_PORT, Bytes);
    Board.Inject(C.Net.Local, B.Net.Local, NET_CONTROL_PORT, Notice(A, B));
    Poll(B);
    EXPECT_EQ(B.Sync->Error, SERR_None);
    EXPECT_EQ(B.Sync->State, SYNC_InGame);
    EXPECT_FALSE(B.Sync->bPeerLeftPending);
    EXPECT_TRUE(Drain(A, NET_CONTROL_PORT).empty());

    // No answer: ten notices over a second.
    uint64_t Before = (*Clock).NowMicroseconds();
    {
        auto Scope = A.Use();
        A.Sync->AnnounceLeaving();
    }
    EXPECT_GE((*Clock).NowMicroseconds() - Before, 999000u);
    EXPECT_LT((*Clock).NowMicroseconds() - Before, 1010000u);
    const auto Notices = Drain(B, NET_CONTROL_PORT);
    ASSERT_EQ(Notices.size(), 10u);
    for (s32 i = 0; i < 10; i++)
        EXPECT_EQ(Notices[size_t(i)].Bytes,
                  Words({NR_Left, s32(AValue), s32(BValue), NR_Ack, 0, NR_Sequence, i, NR_End}));

    // B has sent its frame 1 and waits for A's, which will not come. The
    // notice is answered at once; B resends its packet a second after it
    // last sent, and the third silent resend ends the wait.
    FPadData Pad = {0, 0, 128, 128, {}};
    {
        auto Scope = B.Use();
        B.Sync->WriteFrameInput(Pad, nullptr);
        Board.Inject(A.Net.Local, B.Net.Local, NET_CONTROL_PORT, Notices[0].Bytes);
        Before = (*Clock).NowMicroseconds();
        EXPECT_EQ(B.Sync->FrameBarrier(), 1);
    }
    EXPECT_GE((*Clock).NowMicroseconds() - Before, 3000000u) << "the notice held before the peer's silence";
    EXPECT_LT((*Clock).NowMicroseconds() - Before, 3010000u) << "the barrier waited past the third resend";
    EXPECT_EQ(B.Sync->Error, SERR_PeerLeft);
    EXPECT_EQ(B.Sync->State, SYNC_Lost);
    EXPECT_EQ(Drain(A, NET_DATA_PORT).size(), 4u) << "the packet and three resends";
    const auto Answers = Drain(A, NET_CONTROL_PORT);
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_EQ(Answers[0].Bytes,
              Words({NR_LeaveHeard, s32(BValue), s32(AValue), NR_Ack, 0, NR_Sequence, 0, NR_End}));

    // The peer's answer waiting: the leaving console goes at once.
    A.StartSync(SYNC_InGame, true);
    A.Sync->MatchValue = AValue;
    A.Sync->PeerMatchValue = BValue;
    A.Sync->bPeerValueProven = true;
    Board.Inject(B.Net.Local, A.Net.Local, NET_CONTROL_PORT, Answers[0].Bytes);
    Before = (*Clock).NowMicroseconds();
    {
        auto Scope = A.Use();
        A.Sync->AnnounceLeaving();
    }
    EXPECT_LT((*Clock).NowMicroseconds() - Before, 1000u);
    EXPECT_EQ(A.Sync->State, SYNC_Lost);

    C.StartSync(SYNC_InSession, true);
    AddRemote(C, A, false);
    {
        auto Scope = C.Use();
        C.Sync->AnnounceLeaving();
    }
    EXPECT_TRUE(Drain(A, NET_CONTROL_PORT).empty());
}

// A leave notice with the match's values, copied by one that hears the
// match, while the peer is stopped or cut off for a while: the peer's
// resends (an older frame, or the awaited one) break the silence, so the
// notice needs three silent resends anew, and the peer's frames past it
// deny it. The match plays on.
TEST_F(LockstepTest, ACopiedLeaveNoticeWhileThePeerIsSilentForTwoSecondsEndsNothing)
{
    PairInGame();
    FPadData Pad = {0, 0, 128, 128, {}};
    auto Play = [&](FTestConsole& Console)
    {
        auto Scope = Console.Use();
        Console.Sync->WriteFrameInput(Pad, nullptr);
    };
    auto Barrier = [&](FTestConsole& Console)
    {
        auto Scope = Console.Use();
        Console.Sync->FrameBarrier();
    };
    for (FTestConsole* Console : {&A, &B})
        Play(*Console);
    Barrier(A);
    Barrier(B);
    // Both packets of frame 2 are lost, and A stops: B hears a notice in its
    // name and waits.
    Play(A);
    Play(B);
    Drain(A, NET_DATA_PORT);
    Drain(B, NET_DATA_PORT);
    Board.Inject(A.Net.Local, B.Net.Local, NET_CONTROL_PORT, Notice(A, B));
    Poll(B);
    ASSERT_TRUE(B.Sync->bPeerLeftPending);
    EXPECT_EQ(Drain(A, NET_CONTROL_PORT).size(), 1u) << "answered at once";
    for (s32 Resend = 1; Resend <= 2; Resend++)
    {
        (*Clock).Advance(1010000);
        Poll(B);
        EXPECT_EQ(Drain(A, NET_DATA_PORT).size(), 1u) << Resend;
    }
    // A comes back after two seconds: its resend is heard.
    Poll(A);
    Poll(B);
    EXPECT_TRUE(B.Sync->bPeerLeftPending);
    EXPECT_EQ(B.Sync->LeftSilentResends, 0) << "the peer's resend broke the silence";
    for (s32 Resend = 1; Resend <= 2; Resend++)
    {
        (*Clock).Advance(1010000);
        Poll(B);
    }
    EXPECT_EQ(B.Sync->State, SYNC_InGame) << "two silent resends are not three";
    // And it plays on: its frames deny the notice.
    for (s32 Frame = 0; Frame < 4; Frame++)
    {
        Barrier(A);
        Barrier(B);
        Play(A);
        Play(B);
    }
    EXPECT_FALSE(B.Sync->bPeerLeftPending);
    EXPECT_EQ(B.Sync->DeniedLeaveNotices, 1);
    for (FTestConsole* Console : {&A, &B})
    {
        EXPECT_EQ(Console->Sync->State, SYNC_InGame);
        EXPECT_EQ(Console->Sync->Error, SERR_None);
    }
}

// The reply is written before the advert's own sequence record is read, so
// it acknowledges nothing yet; the next datagram acknowledges 7.
TEST_F(LockstepTest, AdvertIsAnsweredWithAJoinRequestThatAcknowledgesLater)
{
    C.StartSync(SYNC_Searching, false);
    Board.Open(A.Net.Local, NET_CONTROL_PORT);
    Board.Inject(A.Net.Local, C.Net.Local, NET_CONTROL_PORT, Words({5, 0, 0, 1, 7, 13}));
    Poll(C);
    auto Replies = Drain(A, NET_CONTROL_PORT);
    ASSERT_EQ(Replies.size(), 1u);
    EXPECT_EQ(Replies[0].Bytes, Words({6, 0, 0, 1, 0, 13}));
    EXPECT_EQ(Replies[0].From, C.Net.Local);
    EXPECT_EQ(C.Sync->LastReceivedSequence, 7);

    {
        auto Scope = C.Use();
        C.Sync->SendJoinInfo(A.Net.Local);
    }
    Replies = Drain(A, NET_CONTROL_PORT);
    ASSERT_EQ(Replies.size(), 1u);
    const std::vector<u8>& Next = Replies[0].Bytes;
    ASSERT_GE(Next.size(), 20u);
    const std::vector<u8> Tail(Next.end() - 20, Next.end());
    EXPECT_EQ(Tail, Words({NR_Ack, 7, NR_Sequence, 1, NR_End}));
}

// A master advertises, a searching console joins, and the lobby traffic
// carries identity, settings, session value and player records both ways.
class LockstepLobbyTest : public LockstepTest
{
protected:
    void Join(const char* HostIdentity, const char* JoinerIdentity)
    {
        A.Session.IdentityText = HostIdentity;
        B.Session.IdentityText = JoinerIdentity;
        A.StartSync(SYNC_InSession, true);
        B.StartSync(SYNC_Searching, false);
        A.Session.Peers[0].SetName("Host");
        B.Session.Peers[0].SetName("Guest");
        B.Session.Peers[0].SetPlayerParam(5);
        A.Session.SetGameName("g123456");
        A.Session.mapNumber = 3;
        A.Session.killLimit = 25;
        A.Session.SessionValue = 99;
        {
            auto Scope = A.Use();
            A.Sync->SendAdvert();
        }
        Poll(B); // advert: join request
        Poll(A); // join request: accepted
        Poll(B); // accepted
        {
            auto Scope = A.Use();
            A.Sync->SendJoinInfoToAll();
        }
        {
            auto Scope = B.Use();
            B.Sync->SendJoinInfoToAll();
        }
        Poll(A);
        Poll(B);
    }
};

TEST_F(LockstepLobbyTest, JoinCarriesSettingsAndPlayers)
{
    Join("HalvornNet", "HALVORNNET"); // identities differing only in case pass
    EXPECT_EQ(A.Sync->Error, SERR_None);
    EXPECT_EQ(B.Sync->Error, SERR_None);
    EXPECT_EQ(B.Sync->State, SYNC_InSession);
    ASSERT_EQ(A.Session.GetPeerCount(), 2);
    ASSERT_EQ(B.Session.GetPeerCount(), 2);
    EXPECT_EQ(A.Session.Peers[1].Address, B.Net.Local);
    EXPECT_EQ(A.Session.Peers[1].GetName(), "Guest");
    EXPECT_EQ(A.Session.Peers[1].PlayerParam, 5);
    EXPECT_EQ(A.Session.Peers[1].bMaster, 0);
    EXPECT_EQ(B.Session.Peers[1].Address, A.Net.Local);
    EXPECT_EQ(B.Session.Peers[1].GetName(), "Host");
    EXPECT_EQ(B.Session.Peers[1].bMaster, 1);
    EXPECT_EQ(B.Session.GameName, "g123456");
    EXPECT_EQ(B.Session.mapNumber, 3);
    EXPECT_EQ(B.Session.killLimit, 25);
    EXPECT_EQ(B.Session.SessionValue, 99);
}

TEST_F(LockstepLobbyTest, DifferentIdentityIsAVersionMismatch)
{
    Join("HalvornNet", "HalvornNeu");
    EXPECT_EQ(A.Sync->Error, SERR_VersionMismatch);
    EXPECT_EQ(B.Sync->Error, SERR_VersionMismatch);
}

// A third console is refused and keeps error 3 after the lobby time-out;
// nothing else it sends touches the session.
TEST_F(LockstepLobbyTest, ThirdConsoleIsRefusedAndIgnored)
{
    Join("HalvornNet", "HalvornNet");
    C.StartSync(SYNC_Searching, false);
    {
        auto Scope = A.Use();
        A.Sync->SendAdvert();
    }
    Poll(C); // join request to A
    Poll(B); // B is in session: the advert asks nothing of it
    EXPECT_EQ(Drain(A, NET_CONTROL_PORT).size(), 1u);
    Board.Inject(C.Net.Local, A.Net.Local, NET_CONTROL_PORT, Words({6, 0, 0, 1, 0, 13}));
    Poll(A);
    Poll(C);
    EXPECT_EQ(C.Sync->Error, SERR_SessionFull);
    EXPECT_EQ(C.Session.GetPeerCount(), 1);
    EXPECT_EQ(A.Session.GetPeerCount(), 2);

    // The stranger claims to be a starting master and a second host.
    {
        auto Scope = C.Use();
        C.Session.Peers[0].SetMaster(1);
        C.Session.Peers[0].SetPeerState(PEER_Starting);
        C.Session.mapNumber = 1;
        C.Sync->SendJoinInfo(A.Net.Local);
    }
    Board.Inject(C.Net.Local, A.Net.Local, NET_CONTROL_PORT, Words({7, 4, 0, 1, 9, 13}));
    const s32 Sequence = A.Sync->LastReceivedSequence;
    Poll(A);
    Poll(A);
    EXPECT_EQ(A.Sync->State, SYNC_InSession);
    EXPECT_EQ(A.Session.mapNumber, 3);
    EXPECT_EQ(A.Session.GetPeerCount(), 2);
    EXPECT_EQ(A.Session.Peers[1].Address, B.Net.Local);
    EXPECT_EQ(A.Sync->LastReceivedSequence, Sequence);
    EXPECT_TRUE(Drain(C, NET_CONTROL_PORT).empty());

    // The lobby time-out leaves the refusal as it is.
    C.Session.Peers[0].SetMaster(0);
    (*Clock).Advance(3000000);
    Poll(C);
    EXPECT_EQ(C.Sync->Error, SERR_SessionFull);
}

TEST_F(LockstepLobbyTest, SilentPeersTimeOut)
{
    Join("HalvornNet", "HalvornNet");
    (*Clock).Advance(2010000);
    Poll(B); // its master went silent
    EXPECT_EQ(B.Sync->Error, SERR_HostMissing);
    EXPECT_EQ(B.Session.GetPeerCount(), 1);
    Poll(A); // a silent joiner is only dropped
    EXPECT_EQ(A.Sync->Error, SERR_None);
    EXPECT_EQ(A.Session.GetPeerCount(), 1);

    C.StartSync(SYNC_Searching, false);
    (*Clock).Advance(2010000);
    Poll(C);
    EXPECT_EQ(C.Sync->Error, SERR_HostMissing);
}

// The master's peer state reaches the joiner: starting (image saved,
// SYNC_Starting) or busy (a missing host).
TEST_F(LockstepLobbyTest, MastersPeerStateReachesTheJoiner)
{
    for (s32 MasterState : {PEER_Starting, PEER_MasterBusy})
    {
        Join("HalvornNet", "HalvornNet");
        A.Session.Peers[0].SetPeerState(MasterState);
        {
            auto Scope = A.Use();
            A.Sync->SendJoinInfoToAll();
        }
        Poll(B);
        const bool bStarting = MasterState == PEER_Starting;
        EXPECT_EQ(B.Sync->State, bStarting ? SYNC_Starting : SYNC_InSession);
        EXPECT_EQ(B.Sync->Error, bStarting ? SERR_None : SERR_HostMissing);
        EXPECT_EQ(Image[0], bStarting ? 2 : 0); // the record starts with the peer count
        // The relaunch is the device's, after the poll.
        EXPECT_EQ(B.Sync->bRelaunchRequested, bStarting);
        A.Session.Reset();
        B.Session.Reset();
        std::memset(Image, 0, sizeof(Image));
    }
}

// In the lobby the master sends two datagrams an update (join information
// and its advert) where the joiner polls once: each poll reads all that
// waits, so the joiner's queue stays empty and the master's start is read
// the update it comes; the reading stops at the start, leaving what follows
// for after the relaunch.
TEST_F(LockstepLobbyTest, TheJoinerReadsEveryWaitingDatagramAndStopsAtTheStart)
{
    Join("HalvornNet", "HalvornNet");
    for (int Update = 0; Update < 40; Update++)
    {
        {
            auto Scope = A.Use();
            A.Sync->SendJoinInfoToAll();
            A.Sync->SendAdvert();
        }
        Poll(B);
        ASSERT_EQ(Board.Pending(B.Net.Local, NET_CONTROL_PORT), 0u) << "update " << Update;
    }
    A.Session.Peers[0].SetPeerState(PEER_Starting);
    {
        auto Scope = A.Use();
        A.Sync->SendJoinInfoToAll();
        A.Sync->SendAdvert();
    }
    Poll(B);
    EXPECT_EQ(B.Sync->State, SYNC_Starting);
    EXPECT_TRUE(B.Sync->bRelaunchRequested);
    EXPECT_EQ(Board.Pending(B.Net.Local, NET_CONTROL_PORT), 1u) << "the advert after the start stays unread";
}

// The master's start rounds keep coming for a while: a late, doubled or
// reordered one that reaches the joiner after its relaunch (the session
// starting again, the game, a lost game) or a second time is stale and
// changes nothing. So is a "busy" round, forged or late: it never ends a
// running match.
TEST_F(LockstepLobbyTest, AStartOrBusyRoundAfterTheLobbyIsStale)
{
    for (s32 MasterState : {PEER_Starting, PEER_MasterBusy})
        for (s32 Late : {SYNC_Starting, SYNC_Reconnecting, SYNC_InGame, SYNC_Lost})
        {
            SCOPED_TRACE(testing::Message() << MasterState << " in state " << Late);
            Join("HalvornNet", "HalvornNet");
            A.Session.Peers[0].SetPeerState(MasterState);
            B.Sync->SetState(Late);
            {
                auto Scope = A.Use();
                A.Sync->SendJoinInfoToAll();
            }
            Poll(B);
            EXPECT_EQ(B.Sync->State, Late);
            EXPECT_EQ(B.Sync->Error, SERR_None);
            EXPECT_FALSE(B.Sync->bRelaunchRequested);
            EXPECT_EQ(Image[0], 0); // no image written
            A.Session.Reset();
            B.Session.Reset();
            std::memset(Image, 0, sizeof(Image));
        }
}

// In the match the lobby's records from the peer's address (late, doubled
// or forged) change nothing: no refusal, no rejoin, no identity check, no new
// settings or session value, no answer.
TEST_F(LockstepTest, LobbyRecordsInTheMatchChangeNothing)
{
    auto Record = [](std::initializer_list<s32> Head, std::initializer_list<u8> Text = {})
    {
        std::vector<u8> Bytes = Words(Head);
        Bytes.insert(Bytes.end(), Text);
        return Bytes;
    };
    std::vector<u8> Settings = Record({NR_GameSettings}, {2, 'X', 0});
    for (s32 Value = 0; Value < NET_GAME_SETTINGS; Value++)
    {
        const std::vector<u8> Word = Words({77});
        Settings.insert(Settings.end(), Word.begin(), Word.end());
    }
    const std::vector<std::vector<u8>> Lobby = {Record({NR_JoinRefused}),
                                                Record({NR_JoinAccepted}),
                                                Record({NR_Identity}, {6, 'O', 't', 'h', 'e', 'r', 0}),
                                                Record({NR_SessionValue, 99}),
                                                Settings,
                                                Record({NR_JoinRequest}),
                                                Record({NR_Advert})};
    for (s32 InMatch : {SYNC_InGame, SYNC_Lost})
        for (const std::vector<u8>& Stale : Lobby)
        {
            SCOPED_TRACE(testing::Message() << "state " << InMatch << ", record " << s32(Stale[0]));
            PairInGame();
            A.Sync->SetState(InMatch);
            A.Session.SessionValue = 5;
            A.Session.killLimit = 3;
            std::vector<u8> Bytes = Stale;
            const std::vector<u8> End = Words({NR_End});
            Bytes.insert(Bytes.end(), End.begin(), End.end());
            Board.Inject(B.Net.Local, A.Net.Local, NET_CONTROL_PORT, Bytes);
            Poll(A);
            EXPECT_EQ(A.Sync->State, InMatch);
            EXPECT_EQ(A.Sync->Error, SERR_None);
            EXPECT_EQ(A.Session.SessionValue, 5);
            EXPECT_EQ(A.Session.killLimit, 3);
            EXPECT_EQ(A.Session.GetPeerCount(), 2);
            EXPECT_TRUE(Drain(B, NET_CONTROL_PORT).empty());
            A.Session.Reset();
            B.Session.Reset();
        }
}

// After the relaunch the master polls; the joiner answers and both are ready.
TEST_F(LockstepTest, ReadyPollMarksBothSides)
{
    A.StartSync(SYNC_Reconnecting, true);
    B.StartSync(SYNC_Reconnecting, false);
    AddRemote(A, B, false);
    AddRemote(B, A, true);
    {
        auto Scope = A.Use();
        EXPECT_EQ(A.Sync->AllPeersReady(), 0);
        A.Sync->SendReady();
    }
    Poll(B);
    Poll(A);
    for (FTestConsole* Console : {&A, &B})
    {
        auto Scope = Console->Use();
        EXPECT_EQ(Console->Sync->AllPeersReady(), 1);
    }
}

// Preset peers have no address: the first control sender becomes the
// remote peer, and from then on only it counts.
TEST_F(LockstepTest, PresetPeerAdoptsTheFirstSenderOnly)
{
    A.Session.bPresetPeers = 1;
    A.Session.AddPeer()->SetMaster(1);
    A.Session.AddPeer();
    A.StartSync(SYNC_Reconnecting, true);
    Board.Inject(B.Net.Local, A.Net.Local, NET_CONTROL_PORT, Words({4, 0, 0, 1, 0, 13}));
    Poll(A);
    EXPECT_EQ(A.Session.Peers[1].Address, B.Net.Local);
    EXPECT_EQ(A.Session.Peers[1].bReady, 1);

    A.Session.Peers[1].SetReady(0);
    Board.Inject(C.Net.Local, A.Net.Local, NET_CONTROL_PORT, Words({4, 0, 0, 1, 0, 13}));
    Poll(A);
    EXPECT_EQ(A.Session.Peers[1].Address, B.Net.Local);
    EXPECT_EQ(A.Session.Peers[1].bReady, 0);
    EXPECT_EQ(A.Session.GetPeerCount(), 2);
}

// A datagram that ends before NR_End, or whose string runs past its end,
// is dropped whole: no reply, no stored sequence.
TEST_F(LockstepTest, IncompleteDatagramsAreDropped)
{
    C.StartSync(SYNC_Searching, false);
    Board.Open(A.Net.Local, NET_CONTROL_PORT);
    std::vector<u8> LongText = Words({9});
    LongText.insert(LongText.end(), {0x50, 0x07, 'a', 'b', 'c'}); // 464 characters announced
    for (const std::vector<u8>& Bytes :
         {Words({5, 0, 0, 1, 7}), Words({5, 1}), std::vector<u8>{5, 0, 0}, std::vector<u8>{}, LongText})
    {
        Board.Inject(A.Net.Local, C.Net.Local, NET_CONTROL_PORT, Bytes);
        Poll(C);
        EXPECT_TRUE(Drain(A, NET_CONTROL_PORT).empty());
        EXPECT_EQ(C.Sync->LastReceivedSequence, 0);
        EXPECT_EQ(C.Sync->Error, SERR_None);
    }
    // Records of unknown types carry nothing; what follows is still read.
    Board.Inject(A.Net.Local, C.Net.Local, NET_CONTROL_PORT, Words({40, -3, 5, 1, 6, 13}));
    Poll(C);
    EXPECT_EQ(Drain(A, NET_CONTROL_PORT).size(), 1u);
    EXPECT_EQ(C.Sync->LastReceivedSequence, 6);
}

// A peer's console command is read past but not run in this build.
TEST_F(LockstepTest, RemoteCommandIsIgnored)
{
    ASSERT_EQ(GNetRemoteCommands, 0);
    PairInGame();
    std::vector<u8> Bytes = Words({NR_Command});
    Bytes.insert(Bytes.end(), {5, 'E', 'X', 'I', 'T', 0});
    const std::vector<u8> Tail = Words({NR_Sequence, 55, NR_End});
    Bytes.insert(Bytes.end(), Tail.begin(), Tail.end());
    Board.Inject(B.Net.Local, A.Net.Local, NET_CONTROL_PORT, Bytes);
    Poll(A);
    EXPECT_EQ(A.Sync->LastReceivedSequence, 55); // what follows is read
    EXPECT_EQ(GQuitRequested, 0u);
}

// With the defaults a silent peer gets the packet again every second; the
// 21st time-out loses it (the packet still goes out that once), and the
// barrier then stops waiting.
TEST_F(LockstepTest, SilentPeerIsResentToAndThenLost)
{
    PairInGame();
    FPadData Pad = {0, 0, 128, 128, {}};
    {
        auto Scope = A.Use();
        A.Sync->WriteFrameInput(Pad, nullptr);
    }
    EXPECT_EQ(Drain(B, NET_DATA_PORT).size(), 1u);
    (*Clock).Advance(990000);
    Poll(A);
    EXPECT_TRUE(Drain(B, NET_DATA_PORT).empty());
    for (s32 Timeout = 1; Timeout <= 21; Timeout++)
    {
        (*Clock).Advance(1010000);
        Poll(A);
        auto Resent = Drain(B, NET_DATA_PORT);
        ASSERT_EQ(Resent.size(), 1u) << Timeout;
        EXPECT_EQ(Resent[0].Bytes.size(), size_t(FRAME_PACKET_SIZE));
        EXPECT_EQ(A.Sync->Error, Timeout < 21 ? SERR_None : SERR_PeerLost) << Timeout;
        EXPECT_EQ(A.Sync->State, Timeout < 21 ? SYNC_InGame : SYNC_Lost) << Timeout;
    }
    auto Scope = A.Use();
    EXPECT_EQ(A.Sync->FrameBarrier(), 1);
    EXPECT_EQ(A.Sync->Frame, 2);
}

// The barrier waits for the peer's packet of this frame, sleeping on the
// host clock, and lets a frame through at once when it is there.
TEST_F(LockstepTest, BarrierWaitsForThePeersFrame)
{
    PairInGame();
    Board.DelayUs = 50000;
    FPadData Pad = {0, 0, 128, 128, {}};
    for (FTestConsole* Console : {&A, &B})
    {
        auto Scope = Console->Use();
        Console->Sync->WriteFrameInput(Pad, nullptr);
    }
    const uint64_t Before = (*Clock).NowMicroseconds();
    {
        auto Scope = A.Use();
        A.Sync->FrameBarrier();
    }
    EXPECT_GE((*Clock).NowMicroseconds() - Before, 50000u);
    EXPECT_GT(A.Net.Waits, 0) << "it waited on the network, not in sleeps of its own";
    EXPECT_EQ(A.Sync->Frame, 2);
    EXPECT_EQ(A.Session.Peers[1].Packet.GetFrameNumber(), 1);
    const uint64_t Waited = (*Clock).NowMicroseconds();
    {
        auto Scope = B.Use();
        B.Sync->FrameBarrier();
    }
    EXPECT_EQ((*Clock).NowMicroseconds(), Waited); // already there
    EXPECT_EQ(B.Sync->Frame, 2);
}

// A quit asked while the barrier waits for a silent peer (served inside its
// wait, as the program serves the desk's close or a termination signal) ends
// the wait after that wait rather than after the peer's resends (some 20 s):
// the launcher then tells the peer and ends.
TEST_F(LockstepTest, AQuitAskedWhileTheBarrierWaitsEndsTheWaitAtOnce)
{
    PairInGame();
    FPadData Pad = {0, 0, 128, 128, {}};
    GFrameBarrierWaitHook = [] { GLeaveMatchRequested = true; };
    const uint64_t Before = (*Clock).NowMicroseconds();
    {
        auto Scope = A.Use();
        A.Sync->WriteFrameInput(Pad, nullptr);
        EXPECT_EQ(A.Sync->FrameBarrier(), 1);
    }
    GFrameBarrierWaitHook = nullptr;
    GLeaveMatchRequested = false;
    EXPECT_LE((*Clock).NowMicroseconds() - Before, 1001000u) << "one wait, no more";
    EXPECT_EQ(A.Sync->State, SYNC_InGame) << "the peer is yet to be told";
    EXPECT_EQ(A.Sync->Error, SERR_None);
}

// Once the game's match is over the barrier waits a quarter of a second at
// most for a silent peer, in slices of 20 ms with the wait hook after each
// (the launcher samples the pad there, so a tap made meanwhile is read),
// then ends the exchange. The input it took but had not played yet (a tap
// of cross in its last frame) is handed over once, for the next pad read.
TEST_F(LockstepTest, AfterTheMatchTheBarrierWaitsInShortSlicesForAQuarterSecondAtMost)
{
    PairInGame();
    A.Sync->EndMatch();
    FPadData Pad = {0, 0x4000, 128, 128, {}};
    static std::vector<uint64_t> HookTimes;
    HookTimes.clear();
    GFrameBarrierWaitHook = [] { HookTimes.push_back(host::Clock().NowMicroseconds()); };
    const uint64_t Before = (*Clock).NowMicroseconds();
    {
        auto Scope = A.Use();
        A.Sync->WriteFrameInput(Pad, nullptr);
        EXPECT_EQ(A.Sync->FrameBarrier(), 1);
    }
    GFrameBarrierWaitHook = nullptr;
    EXPECT_GE((*Clock).NowMicroseconds() - Before, 250000u);
    EXPECT_LT((*Clock).NowMicroseconds() - Before, 260000u);
    EXPECT_EQ(A.Sync->State, SYNC_Lost);
    EXPECT_EQ(A.Sync->TakeUnplayedButtons(), 0x4000u);
    EXPECT_EQ(A.Sync->TakeUnplayedButtons(), 0u);
    ASSERT_GE(HookTimes.size(), 12u);
    for (size_t i = 0; i < HookTimes.size(); i++)
        EXPECT_LE(HookTimes[i] - (i ? HookTimes[i - 1] : Before), 21000u) << "wait " << i;
}

// The barrier's longest wait: until the earliest resend is due (the
// stopwatches count whole milliseconds and resend past the delay), at least
// a millisecond, at most a second.
TEST_F(LockstepTest, TheBarrierWaitsNoLongerThanUntilTheNextResend)
{
    PairInGame();
    auto Scope = A.Use();
    A.Session.Peers[1].Stopwatch.Restart();
    EXPECT_EQ(A.Sync->UntilResendUsec(), 1000000u);
    (*Clock).Advance(400000);
    EXPECT_EQ(A.Sync->UntilResendUsec(), 601000u);
    (*Clock).Advance(700000);
    EXPECT_EQ(A.Sync->UntilResendUsec(), 1000u);
}

// Short packets and packets from others leave the peer's record alone.
TEST_F(LockstepTest, FramePacketsComeWholeFromThePeer)
{
    PairInGame();
    std::vector<u8> Packet(FRAME_PACKET_SIZE, 0);
    Packet[0] = 1;
    Packet[FRAME_PACKET_SIZE - 1] = 0xAB;
    Stamp(Packet, A, B);
    Board.Inject(A.Net.Local, B.Net.Local, NET_DATA_PORT, std::vector<u8>(Packet.begin(), Packet.end() - 1));
    Poll(B);
    Board.Inject(C.Net.Local, B.Net.Local, NET_DATA_PORT, Packet);
    Poll(B);
    EXPECT_EQ(B.Session.Peers[1].Packet.GetFrameNumber(), 0);
    Board.Inject(A.Net.Local, B.Net.Local, NET_DATA_PORT, Packet);
    Poll(B);
    EXPECT_EQ(B.Session.Peers[1].Packet.GetFrameNumber(), 1);
    EXPECT_EQ(B.Session.Peers[1].Packet.Bytes[FRAME_PACKET_SIZE - 1], 0xAB);
}

// At frame 10 the peer can only have sent frames 7 to 11. The awaited frame
// and the next are kept (restarting the peer's stopwatch); the three before
// are the peer's resends and get the local packet back at once, the
// stopwatch left as it was; anything else (a forged frame far ahead, one
// long gone, a negative one) changes nothing and answers nothing.
TEST_F(LockstepTest, FramePacketsAreTakenOnlyWithinThePeersReach)
{
    struct FCase
    {
        s32 PeerFrame;
        bool bKept;
        bool bAnswered;
    };
    const FCase Cases[] = {
        {10, true, false}, {11, true, false},          {9, false, true},
        {7, false, true},  {0x7fffffff, false, false}, {12, false, false},
        {6, false, false}, {-1, false, false},         {s32(0x80000000), false, false},
    };
    PairInGame();
    FPadData Pad = {0, 0, 128, 128, {}};
    {
        auto Scope = B.Use();
        B.Sync->Frame = 10;
        B.Sync->WriteFrameInput(Pad, nullptr);
    }
    Drain(A, NET_DATA_PORT);
    FNetPeer& Remote = B.Session.Peers[1];
    for (const FCase& Case : Cases)
    {
        Remote.Packet.SetFrameNumber(9);
        Remote.Stopwatch.Restart();
        (*Clock).Advance(500000);
        std::vector<u8> Packet(FRAME_PACKET_SIZE, 0);
        for (s32 i = 0; i < 4; i++)
            Packet[size_t(i)] = u8(u32(Case.PeerFrame) >> (8 * i));
        Stamp(Packet, A, B);
        Board.Inject(A.Net.Local, B.Net.Local, NET_DATA_PORT, Packet);
        Poll(B);
        EXPECT_EQ(Remote.Packet.GetFrameNumber(), Case.bKept ? Case.PeerFrame : 9) << Case.PeerFrame;
        EXPECT_EQ(Remote.Stopwatch.Elapsed(), Case.bKept ? 0 : 500) << Case.PeerFrame;
        auto Answers = Drain(A, NET_DATA_PORT);
        ASSERT_EQ(Answers.size(), Case.bAnswered ? 1u : 0u) << Case.PeerFrame;
        if (Case.bAnswered)
        {
            EXPECT_EQ(Answers[0].Bytes[0], 10) << "the local packet of this frame";
        }
    }
    // The forged frame never let the barrier through: it still waits for 10.
    EXPECT_EQ(B.Sync->Frame, 10);
    EXPECT_EQ(B.Sync->Error, SERR_None);
}

// A frame packet counts only with this match's values: the sender's own
// (never 0) and, once the sender can have heard this console, this
// console's. Only the peer's first frame may come without this console's
// value, and only until a packet with it has proven the peer's value; from
// then on that value alone counts.
TEST_F(LockstepTest, AFramePacketCountsOnlyWithThisMatchsValues)
{
    PairInGame(true);
    const u32 AValue = A.Sync->MatchValue, BValue = B.Sync->MatchValue;
    const u32 Other = AValue ^ BValue ^ 0x5A5A5A5Au; // an old match's, or made up
    const struct
    {
        const char* What;
        u32 Own, Echo;
        s32 PeerFrame;
        bool bProvenBefore, bTaken;
    } Cases[] = {
        {"the first frame, before the peer heard this console", AValue, 0, 1, false, true},
        {"the first frame without the sender's value", 0, 0, 1, false, false},
        {"a later frame without this console's value", AValue, 0, 2, false, false},
        {"a frame with both values", AValue, BValue, 2, false, true},
        {"another match's packet", Other, Other, 2, false, false},
        {"another match's packet with this console's value", Other, BValue, 2, true, false},
        {"a first frame without this console's value once the peer's is proven", AValue, 0, 1, true, false},
        {"a frame with both values once proven", AValue, BValue, 1, true, true},
    };
    FNetPeer& Remote = B.Session.Peers[1];
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        B.Sync->PeerMatchValue = Case.bProvenBefore ? AValue : 0;
        B.Sync->bPeerValueProven = Case.bProvenBefore;
        Remote.Packet.SetFrameNumber(0);
        std::vector<u8> Packet(FRAME_PACKET_SIZE, 0);
        FFramePacket Made;
        std::memset(Made.Bytes, 0, sizeof(Made.Bytes));
        Made.SetFrameNumber(Case.PeerFrame);
        Made.SetMatchValues(Case.Own, Case.Echo);
        Board.Inject(A.Net.Local, B.Net.Local, NET_DATA_PORT,
                     std::vector<u8>(Made.Bytes, Made.Bytes + FRAME_PACKET_SIZE));
        Poll(B);
        EXPECT_EQ(Remote.Packet.GetFrameNumber(), Case.bTaken ? Case.PeerFrame : 0);
        EXPECT_EQ(B.Sync->PeerMatchValue, Case.bTaken || Case.bProvenBefore ? AValue : 0u);
        EXPECT_EQ(B.Sync->bPeerValueProven, Case.bProvenBefore || (Case.bTaken && Case.Echo == BValue));
    }
}

// A stranger recorded the host's packets in one match and plays them to the
// joiner in the next, each as the joiner reaches its frame number, the first
// before the host's own: the consoles' addresses, ports and frame numbers
// are the same, but the values are not. The old first frame may stand in for
// the host's first (it carries no input that is used before the host's next
// packets replace it), nothing after it is taken, and the joiner learns the
// host's new value from the host's own packets: the games stay together.
TEST_F(LockstepTest, FramePacketsRecordedInAMatchBeforeArePassedOverInTheNext)
{
    PairInGame(true);
    FPadData Pad = {0, 0, 128, 128, {}};
    auto Play = [&](FTestConsole& Console)
    {
        auto Scope = Console.Use();
        Pad.Buttons = u32(Console.Sync->Frame * 3 + (&Console == &A ? 1 : 0));
        Console.Sync->WriteFrameInput(Pad, nullptr);
    };
    auto Barrier = [&](FTestConsole& Console)
    {
        auto Scope = Console.Use();
        Console.Sync->FrameBarrier();
    };
    std::vector<std::vector<u8>> Recorded;
    for (s32 Frame = 1; Frame <= 8; Frame++)
    {
        Play(A);
        Play(B);
        for (auto& Datagram : Drain(B, NET_DATA_PORT))
        {
            Recorded.push_back(Datagram.Bytes);
            Board.Inject(A.Net.Local, B.Net.Local, NET_DATA_PORT, Datagram.Bytes);
        }
        Barrier(A);
        Barrier(B);
    }
    ASSERT_EQ(Recorded.size(), 8u);

    // The next match: new objects, the peers' records as the start leaves them.
    A.StartSync(SYNC_InGame, true);
    B.StartSync(SYNC_InGame, false);
    for (FTestConsole* Console : {&A, &B})
    {
        FNetPeer& Remote = Console->Session.Peers[1];
        const FNetAddress Address = Remote.Address;
        Remote.Reset();
        Remote.SetAddress(Address);
    }
    const s32 DroppedBefore = B.Sync->DroppedFramePackets;
    for (s32 Frame = 1; Frame <= 8; Frame++)
    {
        Board.Inject(A.Net.Local, B.Net.Local, NET_DATA_PORT, Recorded[size_t(Frame - 1)]);
        Play(A);
        Play(B);
        Barrier(A);
        Barrier(B);
        if (Frame >= 2)
            EXPECT_EQ(std::memcmp(B.Session.Peers[1].Packet.Bytes, A.Session.Peers[0].Packet.Bytes,
                                  FRAME_PACKET_SIZE),
                      0)
                << "frame " << Frame << ": the joiner holds the host's own packet";
    }
    EXPECT_TRUE(B.Sync->bPeerValueProven);
    EXPECT_EQ(B.Sync->PeerMatchValue, A.Sync->MatchValue);
    EXPECT_EQ(B.Sync->DroppedFramePackets - DroppedBefore, 7) << "every recorded packet but the first";
    for (FTestConsole* Console : {&A, &B})
    {
        EXPECT_EQ(Console->Sync->Frame, 9);
        EXPECT_EQ(Console->Sync->State, SYNC_InGame);
    }
}

// Both packets that would end a wait were lost: A (frame 3) waits for B's
// packet 3, B (frame 2) for A's packet 2. B's resend of its packet 2 comes
// first and is of no use to A, but tells A what B misses: A sends its packet
// at once and its own resend stays due a second after it sent, so the stall
// lasts one resend delay, not two.
TEST_F(LockstepTest, APeersStaleResendIsAnsweredAtOnceAndPutsOffNoResend)
{
    PairInGame();
    FPadData Pad = {0, 0, 128, 128, {}};
    auto Write = [&](FTestConsole& Console)
    {
        auto Scope = Console.Use();
        Console.Sync->WriteFrameInput(Pad, nullptr);
    };
    auto Barrier = [&](FTestConsole& Console)
    {
        auto Scope = Console.Use();
        Console.Sync->FrameBarrier();
    };
    Write(A);
    Write(B);
    Barrier(A);
    Barrier(B);
    Write(B);
    Write(A);
    Drain(B, NET_DATA_PORT); // A's packet 2 is lost
    Barrier(A);
    (*Clock).Advance(100000);
    Write(A);
    Drain(B, NET_DATA_PORT); // and its packet 3
    ASSERT_EQ(A.Sync->Frame, 3);
    ASSERT_EQ(B.Sync->Frame, 2);

    (*Clock).Advance(910000); // B's resend is due, A's 100 ms later
    Poll(B);
    Poll(A);
    auto Answer = Drain(B, NET_DATA_PORT);
    ASSERT_EQ(Answer.size(), 1u) << "A answered B's resend at once";
    EXPECT_EQ(Answer[0].Bytes[0], 3);
    EXPECT_EQ(A.Session.Peers[1].Packet.GetFrameNumber(), 2);
    EXPECT_EQ(A.Session.Peers[1].Stopwatch.Elapsed(), 910);
    Board.Inject(A.Net.Local, B.Net.Local, NET_DATA_PORT, Answer[0].Bytes);
    Barrier(B);
    EXPECT_EQ(B.Sync->Frame, 3) << "B goes on without a second resend delay";
    (*Clock).Advance(100000);
    Poll(A);
    EXPECT_EQ(Drain(B, NET_DATA_PORT).size(), 1u) << "A's own resend still comes when due";
}

TEST_F(LockstepTest, InputIsAppliedTwoFramesLate)
{
    PairInGame();
    Player.Pawn = NewActor("Pawn", 10.0f, 20.0f);
    Player.Pawn->Velocity = {1.0f, 2.0f, 3.0f, 0.0f};
    Player.Pawn->Rotation = {100, -200, 300};
    auto Scope = A.Use();
    FPadData Pad = {};
    for (s32 Frame = 1; Frame <= 10; Frame++)
    {
        A.Sync->Frame = Frame;
        Pad.Buttons = Frame == 8 ? 0x8001u : u32(Frame);
        Pad.StickX = u8(Frame);
        Pad.StickY = u8(200 + Frame);
        A.Sync->WriteFrameInput(Pad, nullptr);
    }
    EXPECT_EQ(Pad.Buttons, 0xFFFF8001u); // frame 8's, sign-extended
    EXPECT_EQ(Pad.StickX, 8);
    EXPECT_EQ(Pad.StickY, 208);
    const FFramePacket& Sent = A.Session.Peers[0].Packet;
    EXPECT_EQ(Sent.GetFrameNumber(), 10);
    const u8* Slot = Sent.Slot(10);
    EXPECT_EQ(Slot[SLOT_Buttons], 10);
    float X;
    std::memcpy(&X, Slot + SLOT_PawnVelocity + 8, 4);
    EXPECT_EQ(X, 3.0f);
    std::memcpy(&X, Slot + SLOT_CompanionSample + 4, 4);
    EXPECT_EQ(X, 20.0f); // no companion: the pawn's
    s32 Yaw;
    std::memcpy(&Yaw, Slot + SLOT_PawnRotation + 4, 4);
    EXPECT_EQ(Yaw, -200);

    // Bit 16 blanks the input whatever the other bits say.
    A.Sync->Frame = 11;
    Pad = {0, 0x100FF, 3, 4, {}};
    A.Sync->WriteFrameInput(Pad, nullptr);
    EXPECT_EQ(Sent.Slot(11)[SLOT_Buttons], 0);
    EXPECT_EQ(Sent.Slot(11)[SLOT_Buttons + 1], 0);
    EXPECT_EQ(Sent.Slot(11)[SLOT_StickX], 128);
    EXPECT_EQ(Sent.Slot(11)[SLOT_StickY], 128);

    // Nothing happens outside the game.
    A.Sync->State = SYNC_InSession;
    Pad = {0, 7, 1, 1, {}};
    A.Sync->WriteFrameInput(Pad, nullptr);
    EXPECT_EQ(Pad.Buttons, 7u);
}

// The lock countdown's release travels with the input and frees the
// player two frames later, on both consoles.
TEST_F(LockstepTest, LockReleaseFreesTheSceneHold)
{
    PairInGame();
    Player.LockCountdown = 2;
    Player.Flags = NET_SCENE_HOLD_FLAG | 1;
    FPadData Pad = {0, 0, 128, 128, {}};
    for (s32 Frame = 1; Frame <= 4; Frame++)
    {
        auto Scope = A.Use();
        A.Sync->Frame = Frame;
        A.Sync->WriteFrameInput(Pad, nullptr);
        EXPECT_EQ(Player.Flags, Frame < 4 ? (NET_SCENE_HOLD_FLAG | 1) : 1u) << Frame;
    }
    EXPECT_EQ(Player.LockCountdown, 0);
    EXPECT_EQ(A.Session.Peers[0].Packet.Slot(2)[SLOT_LockRelease], 1);

    Player.Flags = NET_SCENE_HOLD_FLAG;
    for (s32 Packet = 0; Packet < 4; Packet++)
        Poll(B); // the latest packet last
    auto Scope = B.Use();
    B.Sync->Frame = 4;
    B.Sync->ReadFrameInput(Pad, nullptr);
    EXPECT_EQ(Player.Flags, 0u);
}

class LockstepDesyncTest : public LockstepTest
{
protected:
    // Both consoles play one frame with a still pad.
    void PlayFrame()
    {
        FPadData Pad = {0, 0, 128, 128, {}};
        for (FTestConsole* Console : {&A, &B})
        {
            auto Scope = Console->Use();
            Console->Sync->WriteFrameInput(Pad, nullptr);
        }
        for (FTestConsole* Console : {&A, &B})
        {
            auto Scope = Console->Use();
            Console->Sync->FrameBarrier();
            Console->Sync->ReadFrameInput(Pad, nullptr);
        }
    }
    void SetUp() override
    {
        LockstepTest::SetUp();
        PairInGame();
        Player.Pawn = NewActor("Pawn", 1.0f, 2.0f);
        Player.Companion = NewActor("Companion", 3.0f, 4.0f);
    }
    // B reads A's packet of Frame, whose samples of frame Frame - 1 say
    // the pawn stood at (PawnX, 2) and the companion at (CompanionX, 4).
    void Read(s32 Frame, float PawnX, float CompanionX = 3.0f)
    {
        FFramePacket& Remote = B.Session.Peers[1].Packet;
        u8* Slot = Remote.Slot(Frame - 1);
        const float Values[4] = {PawnX, 2.0f, CompanionX, 4.0f};
        std::memcpy(Slot + SLOT_SelfSample, Values, sizeof(Values));
        Remote.SetFrameNumber(Frame);
        auto Scope = B.Use();
        B.Sync->Frame = Frame;
        FPadData Pad = {};
        B.Sync->ReadFrameInput(Pad, nullptr);
    }
};

TEST_F(LockstepDesyncTest, NothingIsReportedBelowFrame16)
{
    B.Session.bDebugDisplay = 1;
    for (s32 Frame = 2; Frame < 16; Frame++)
        Read(Frame, 99.0f);
    EXPECT_EQ(B.Sync->DesyncStreak, 0);
    EXPECT_TRUE(Ui.HudMessages.empty());
    Read(16, 99.0f);
    EXPECT_EQ(B.Sync->DesyncStreak, 1);
    ASSERT_EQ(Ui.HudMessages.size(), 1u);
    EXPECT_EQ(Ui.HudMessages[0], "DESYNCH\nILSEN: !");
    Read(17, 1.0f);
    EXPECT_EQ(B.Sync->DesyncStreak, 0);
}

// Without the debug display nothing shows until the 52nd consecutive
// difference: it lights the bit of what differs (1 the pawn, 2 the
// companion) and ends the match for this console, whose device then reports
// the desynchronisation code. A run of 51 that ends starts again from 0.
TEST_F(LockstepDesyncTest, TheFiftySecondDifferenceLightsTheBitsAndEndsTheMatch)
{
    const struct
    {
        float PawnX, CompanionX;
        u32 Bits;
    } Cases[] = {{7.0f, 3.0f, 1u}, {1.0f, 30.0f, 2u}, {7.0f, 30.0f, 3u}};
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.Bits);
        GNetDesyncBits = 0;
        GDebugLedBits = 0;
        B.Sync->State = SYNC_InGame;
        B.Sync->Error = SERR_None;
        B.Sync->DesyncStreak = 0;
        Player.Companion->Location.X = Case.CompanionX;
        Read(15, 1.0f);
        // 51 differences, then one equal frame: nothing.
        for (s32 Frame = 16; Frame < 16 + 51; Frame++)
            Read(Frame, Case.PawnX);
        EXPECT_EQ(B.Sync->DesyncStreak, 51);
        Read(67, 1.0f, Case.CompanionX);
        EXPECT_EQ(B.Sync->DesyncStreak, 0);
        for (s32 Frame = 68; Frame < 68 + 51; Frame++)
            Read(Frame, Case.PawnX);
        EXPECT_EQ(GNetDesyncBits, 0u);
        EXPECT_EQ(B.Sync->State, SYNC_InGame);
        EXPECT_EQ(B.Sync->Error, SERR_None);
        Read(119, Case.PawnX);
        EXPECT_EQ(GNetDesyncBits, Case.Bits);
        EXPECT_EQ(GDebugLedBits, s32(Case.Bits));
        EXPECT_EQ(B.Sync->Error, SERR_Desync);
        EXPECT_EQ(B.Sync->State, SYNC_Lost);
        EXPECT_TRUE(Ui.HudMessages.empty());
        // The match is over: the barrier no longer waits, nothing more is
        // compared and the bits stay.
        auto Scope = B.Use();
        EXPECT_EQ(B.Sync->FrameBarrier(), 1);
        FPadData Pad = {};
        B.Sync->Frame = 121;
        B.Sync->ReadFrameInput(Pad, nullptr);
        EXPECT_EQ(GNetDesyncBits, Case.Bits);
    }
}

// The console that found the games apart tells the peer, the first notice at
// once and then one a poll, 20 in all (any may be lost). The peer's own
// comparison finds nothing apart (it compares the other pawn), so the notice
// waits for confirmation: the peer that sent it has left and sends no more
// frames, and after three resends without one the match ends on this
// console too, which tells its peer at once. A stranger's notice, and one
// outside the match, end nothing.
TEST_F(LockstepDesyncTest, TheConsoleThatFindsTheGamesApartEndsThePeersMatchToo)
{
    // A stranger's notice, in the match.
    Board.Inject(C.Net.Local, A.Net.Local, NET_CONTROL_PORT, Words({NR_Desync, NR_End}));
    Poll(A);
    EXPECT_EQ(A.Sync->Error, SERR_None);
    EXPECT_EQ(A.Sync->State, SYNC_InGame);

    Read(15, 1.0f);
    for (s32 Frame = 16; Frame < 16 + 52; Frame++)
        Read(Frame, 7.0f);
    ASSERT_EQ(B.Sync->Error, SERR_Desync);
    EXPECT_EQ(Drain(A, NET_CONTROL_PORT).size(), 1u) << "the first notice goes out at once";
    for (s32 Pass = 0; Pass < 25; Pass++)
        Poll(B);
    const auto Notices = Drain(A, NET_CONTROL_PORT);
    EXPECT_EQ(Notices.size(), 19u);
    ASSERT_FALSE(Notices.empty());
    EXPECT_EQ(Notices[0].Bytes, Words({NR_Desync, s32(B.Sync->MatchValue), s32(A.Sync->MatchValue), 1, NR_Ack,
                                       0, NR_Sequence, 1, NR_End}))
        << "the values of both and the bits of what differs";
    // A notice with other values (an old match's, or made up) is not the peer's.
    Board.Inject(B.Net.Local, A.Net.Local, NET_CONTROL_PORT,
                 Words({NR_Desync, s32(B.Sync->MatchValue), s32(A.Sync->MatchValue + 1), 1, NR_End}));
    Poll(A);
    EXPECT_FALSE(A.Sync->bPeerNoticePending);

    // A's frames agree: the notice waits while B stays silent.
    FPadData Pad = {0, 0, 128, 128, {}};
    {
        auto Scope = A.Use();
        A.Sync->WriteFrameInput(Pad, nullptr);
    }
    Drain(B, NET_DATA_PORT);
    Board.Inject(B.Net.Local, A.Net.Local, NET_CONTROL_PORT, Notices[0].Bytes);
    Poll(A);
    EXPECT_TRUE(A.Sync->bPeerNoticePending);
    // (One global holds both consoles' bits here: A's own start at none.)
    GNetDesyncBits = 0;
    for (s32 Resend = 1; Resend <= 3; Resend++)
    {
        EXPECT_EQ(A.Sync->State, SYNC_InGame) << Resend;
        EXPECT_TRUE(Drain(B, NET_CONTROL_PORT).empty()) << Resend;
        (*Clock).Advance(1010000);
        Poll(A);
        EXPECT_EQ(Drain(B, NET_DATA_PORT).size(), 1u) << "resend " << Resend;
    }
    EXPECT_EQ(A.Sync->Error, SERR_Desync);
    EXPECT_EQ(A.Sync->State, SYNC_Lost);
    EXPECT_EQ(GNetDesyncBits, 1u) << "the told console keeps the finder's bits, so both logs say the same";
    const auto Back = Drain(B, NET_CONTROL_PORT);
    ASSERT_EQ(Back.size(), 1u) << "A tells B at once";
    EXPECT_EQ(Back[0].Bytes[0], u8(NR_Desync));

    // In the lobby a notice means nothing.
    C.StartSync(SYNC_InSession, false);
    AddRemote(C, B, true);
    Board.Inject(B.Net.Local, C.Net.Local, NET_CONTROL_PORT, Notices[1].Bytes);
    Poll(C);
    EXPECT_EQ(C.Sync->Error, SERR_None);
    EXPECT_EQ(C.Sync->State, SYNC_InSession);
}

// A notice in the peer's name (a stranger can forge its address and ports)
// while the games agree: the peer's frames go on past the notice, so it was
// not the peer's and the match goes on, however long; nothing is told back.
// When this console's own comparison finds the samples apart as the notice
// comes, the notice holds at once, and the peer hears of it at once.
TEST_F(LockstepDesyncTest, ANoticeTheGamesFramesDenyEndsNothing)
{
    A.Sync->Frame = B.Sync->Frame = 20;
    for (s32 Frame = 0; Frame < 4; Frame++)
        PlayFrame();
    Board.Inject(B.Net.Local, A.Net.Local, NET_CONTROL_PORT, Notice(B, A, 1));
    Poll(A);
    EXPECT_EQ(A.Sync->State, SYNC_InGame);
    EXPECT_TRUE(A.Sync->bPeerNoticePending);
    for (s32 Frame = 0; Frame < 100; Frame++)
    {
        PlayFrame();
        (*Clock).Advance(50000);
    }
    EXPECT_FALSE(A.Sync->bPeerNoticePending);
    EXPECT_EQ(A.Sync->DeniedDesyncNotices, 1);
    for (FTestConsole* Console : {&A, &B})
    {
        EXPECT_EQ(Console->Sync->State, SYNC_InGame);
        EXPECT_EQ(Console->Sync->Error, SERR_None);
    }
    EXPECT_EQ(A.Sync->Frame, 124);
    for (const auto& Datagram : Drain(B, NET_CONTROL_PORT))
        EXPECT_NE(Datagram.Bytes[0], u8(NR_Desync));

    // Apart here too: the notice is confirmed at once.
    Read(125, 7.0f);
    ASSERT_EQ(B.Sync->DesyncStreak, 1);
    Drain(A, NET_CONTROL_PORT);
    Board.Inject(A.Net.Local, B.Net.Local, NET_CONTROL_PORT, Notice(A, B, 1));
    Poll(B);
    EXPECT_EQ(B.Sync->Error, SERR_Desync);
    EXPECT_EQ(B.Sync->State, SYNC_Lost);
    EXPECT_EQ(Drain(A, NET_CONTROL_PORT).size(), 1u);
}

// A leave notice in the peer's name, with the match's values (copied by one
// that hears the match), while the peer plays on: its frames go past the
// notice, so it was not the peer's, and the match goes on however long. The
// notice is answered once, and the answer, which only a leaving console
// takes, starts nothing on the peer.
TEST_F(LockstepDesyncTest, ALeaveNoticeThePeersFramesDenyEndsNothing)
{
    A.Sync->Frame = B.Sync->Frame = 20;
    for (s32 Frame = 0; Frame < 4; Frame++)
        PlayFrame();
    Board.Inject(B.Net.Local, A.Net.Local, NET_CONTROL_PORT, Notice(B, A));
    Poll(A);
    EXPECT_EQ(A.Sync->State, SYNC_InGame);
    EXPECT_TRUE(A.Sync->bPeerLeftPending);
    // Answered at once; the answer, which B (playing) reads in its frames,
    // is no notice of A's own.
    const auto Told = Drain(B, NET_CONTROL_PORT);
    ASSERT_EQ(Told.size(), 1u);
    EXPECT_EQ(Told[0].Bytes[0], u8(NR_LeaveHeard));
    Board.Inject(A.Net.Local, B.Net.Local, NET_CONTROL_PORT, Told[0].Bytes);
    for (s32 Frame = 0; Frame < 100; Frame++)
    {
        PlayFrame();
        (*Clock).Advance(50000);
    }
    EXPECT_FALSE(A.Sync->bPeerLeftPending);
    EXPECT_EQ(A.Sync->DeniedLeaveNotices, 1);
    for (FTestConsole* Console : {&A, &B})
    {
        EXPECT_EQ(Console->Sync->State, SYNC_InGame);
        EXPECT_EQ(Console->Sync->Error, SERR_None);
    }
    EXPECT_EQ(A.Sync->Frame, 124);
    EXPECT_FALSE(B.Sync->bPeerLeftPending);
    EXPECT_TRUE(Drain(A, NET_CONTROL_PORT).empty()) << "B answered the answer";
    EXPECT_TRUE(Drain(B, NET_CONTROL_PORT).empty());
}
} // namespace

// The network device over the switchboard: hosting, scanning, joining, the
// lobby, the game start and "NETREBOOT", the session start after the
// relaunch with its ready poll and time-out, and the status codes.
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/runtime/tests/support/net_fixture.h"
#include "engine/runtime/viewport.h"
#include "engine/world/tests/support/test_player.h"

#include "core/tests/support/fatal_check.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Three consoles run in one process, each with its own session, network manager and device, and
// exchange datagrams over a shared switchboard. Use() makes one console current, so device calls
// are made inside such a scope. The tests follow a game from hosting and joining through the lobby
// to the start, then begin again from the state both consoles have after a relaunch. Relaunching
// is replaced by a hook that records the map and the network number.
struct FRelaunch
{
    std::string Map;
    s32 Network;
};
// The hook is a plain function pointer, so its lambda can capture nothing and has to record into a
// global. SetUp empties it to keep one test's relaunches out of the next.
std::vector<FRelaunch> GRelaunches;

class NetworkDeviceTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        GRelaunches.clear();
        SavedRestart = GRelaunchHook;
        GRelaunchHook = [](bool, const char* Map, s32, s32 Network) {
            GRelaunches.push_back({Map, Network});
        };
        Engine = new (Outer(), N("Engine")) UFakeEngine;
        Client = new (Outer(), N("Client")) UTestClient;
        // This is no real viewport and must not be dereferenced. It only makes the list non-empty,
        // which NETREBOOT asks for.
        Client->Viewports.AddItem(reinterpret_cast<UViewport*>(uintptr_t(0x1000)));
        Engine->Client = Client;
        for (FTestConsole* Console : {&A, &B, &C})
        {
            auto Scope = Console->Use();
            // The last address byte goes into the name, so the three devices get different names
            // within the one package.
            Console->Device =
                new (Outer(), N(("Device" + std::to_string(Console->Net.Local.Bytes[5])).c_str()))
                    UNetworkDevice;
            Console->Device->Init(Engine);
        }
        // The engine knows one device only, A's; B's and C's are reached through their consoles.
        Engine->NetworkDevice = A.Device;
    }
    void TearDown() override
    {
        // Each device stops under its own console's scope, before the base fixture goes away. A
        // test that deletes a device must therefore leave a new one in its place.
        for (FTestConsole* Console : {&A, &B, &C})
        {
            auto Scope = Console->Use();
            Console->Device->StopSync();
        }
        GRelaunchHook = SavedRestart;
        NetTest::TearDown();
    }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("NetDeviceTests")); }
    // Asks for the status without requiring a running game, which is what the 0 means; with 1 the
    // call can itself set the time-out flag. The 99 is no status code used here, so it shows if
    // nothing was written.
    static s32 Status(FTestConsole& Console)
    {
        auto Scope = Console.Use();
        s32 Code = 99;
        Console.Device->GetStatus(Code, 0);
        return Code;
    }

    // A hosts "ROOM", B finds and joins it; both lobbies run until each
    // sees the other.
    void HostAndJoin()
    {
        {
            auto Scope = A.Use();
            ASSERT_EQ(A.Device->HostGame("ROOM"), 1);
            // The test plays the radio here: a session opens only once Connected is set, as the
            // joiner's first failed attempt below shows.
            A.Net.Connected = true;
            s32 Code = 0;
            ASSERT_EQ(A.Device->OpenHostSession(Code), 1);
            A.Device->SetLocalPlayer("Host", 4);
        }
        {
            auto Scope = B.Use();
            // Two groups are in range, but the list must come out with one game.
            B.Net.Groups = {"ROOM", "g123456"};
            B.Device->ScanGames();
            s32 Code = 0;
            TArray<FString> Games;
            B.Device->GetGameList(Code, Games);
            ASSERT_EQ(Games.Num(), 1);
            ASSERT_EQ(B.Device->JoinGame(Games[0]), 1);
            EXPECT_EQ(B.Device->OpenJoinSession(Code), 0); // not connected yet
            B.Net.Connected = true;
            ASSERT_EQ(B.Device->OpenJoinSession(Code), 1);
            B.Device->SetLocalPlayer("Guest", 6);
        }
        // The consoles take turns, and what one sends is read only when the other is polled, so it
        // takes several rounds until both know each other's player.
        for (s32 Round = 0; Round < 4; Round++)
            for (FTestConsole* Console : {&A, &B})
                Lobby(*Console);
    }
    // A poll reads one control datagram: this reads the rest of what waits.
    void CatchUp(FTestConsole& Console)
    {
        // Leaves nothing waiting on the control port, so tests need not know how many datagrams
        // the other console sent.
        auto Scope = Console.Use();
        while (Console.Device->Sync && Board.Pending(Console.Net.Local, NET_CONTROL_PORT))
            Console.Device->TickNetwork();
    }
    // Polls the lobby once and returns the status code, with the lists left in the fixture's
    // members. The catch-up runs after the lists are filled, so what it reads shows only at the
    // next call.
    s32 Lobby(FTestConsole& Console)
    {
        auto Scope = Console.Use();
        s32 Code = 0;
        LobbyNames.Empty();
        LobbyReady.Empty();
        Console.Device->TickLobby(Code, LobbyNames, LobbyReady, LobbyMaster);
        CatchUp(Console);
        return Code;
    }

    UFakeEngine* Engine = nullptr;
    UTestClient* Client = nullptr;
    TArray<FString> LobbyNames;
    TArray<s32> LobbyReady;
    s32 LobbyMaster = -1;

private:
    void (*SavedRestart)(bool, const char*, s32, s32) = nullptr;
};

TEST_F(NetworkDeviceTest, WirelessOffIsReportedAndHostingOpensNoGroup)
{
    A.Net.WlanOn = 0;
    A.Net.ErrorWord = 3;
    auto Scope = A.Use();
    // Manager error 3 gives -2 when the switch is on, as the status table below has it. Getting -1
    // here shows that the switch comes first.
    EXPECT_EQ(Status(A), -1);
    EXPECT_EQ(A.Device->CheckWlanSwitch(), -1);
    // The answer 1 does not mean that a group exists: with wireless off nothing is created. The
    // call still uses up the one hosting allowed until ResetSession, so the second attempt answers
    // 0.
    EXPECT_EQ(A.Device->HostGame("ROOM"), 1);
    EXPECT_TRUE(A.Net.Created.empty());
    EXPECT_EQ(A.Device->HostGame("ROOM"), 0); // until ResetSession
    A.Device->ResetSession();
    A.Net.WlanOn = 1;
    A.Net.ErrorWord = 0;
    EXPECT_EQ(A.Device->HostGame("ROOM"), 1);
    ASSERT_EQ(A.Net.Created.size(), 1u);
    EXPECT_EQ(A.Net.Created[0], "ROOM");
    EXPECT_EQ(A.Session.bHosting, 1);
    // A second game is refused even under another name, and no further group is created.
    EXPECT_EQ(A.Device->HostGame("OTHER"), 0);
    EXPECT_EQ(A.Net.Created.size(), 1u);
}

TEST_F(NetworkDeviceTest, GameNameCarriesTheMillisecondDigitsTensFirst)
{
    struct FCase
    {
        uint64_t Microseconds;
        const char* Name;
    } Cases[] = {{1234567000, "g654321"}, {90000, "g900000"}};
    // The name takes six digits of the millisecond count from the tens upward and drops the ones.
    // 1234567000 microseconds are 1234567 ms, which gives 6, 5, 4, 3, 2, 1; 90000 are 90 ms, which
    // gives 9 and five zeros.
    for (const FCase& Case : Cases)
    {
        host::ManualClock At(Case.Microseconds);
        host::SetClock(&At);
        auto Scope = A.Use();
        // Without the reset the second case would be refused as a second hosting and keep the
        // first name.
        A.Device->ResetSession();
        A.Device->HostGame("ROOM");
        EXPECT_EQ(A.Session.GameName, Case.Name);
        // At ends with this turn of the loop, so the global clock must point back to the fixture's
        // before that.
        host::SetClock(&*Clock);
    }
}

TEST_F(NetworkDeviceTest, StatusCodesByPrecedence)
{
    auto Scope = A.Use();
    // A lockstep object made by hand lets the table set its error and state directly, with no
    // second console taking part.
    A.Device->Sync = new FLockstepSync;
    struct FCase
    {
        // Four rows share SERR_VersionMismatch and differ in the rest: a failed join gives -13
        // even with the time-out set, a time-out alone -9, SYNC_Starting 1, and none of these -5.
        // A lost peer or a desync, in contrast, outranks both flags.
        s32 ManagerError, SyncError, SyncState, JoinFailed, TimedOut, Expected;
    } Cases[] = {
        {3, SERR_SessionFull, SYNC_InSession, 0, 0, -2},
        {1, 0, 0, 0, 0, -3},
        {4, 0, 0, 0, 0, -4},
        {6, 0, 0, 0, 0, -14},
        {5, 0, 0, 0, 0, -12},
        {2, SERR_PeerLost, 0, 1, 1, -7}, // the manager's error 2 has no code
        {0, SERR_Desync, SYNC_Lost, 1, 1, -15},
        {0, SERR_PeerLeft, SYNC_Lost, 1, 1, -16},
        {0, SERR_HostMissing, 0, 1, 0, -6},
        {0, SERR_SessionFull, 0, 0, 0, -8},
        {0, SERR_VersionMismatch, 0, 1, 1, -13},
        {0, SERR_VersionMismatch, 0, 0, 1, -9},
        {0, SERR_VersionMismatch, 0, 0, 0, -5},
        {0, SERR_VersionMismatch, SYNC_Starting, 0, 0, 1},
        {0, 0, 0, 0, 0, 0},
    };
    for (const FCase& Case : Cases)
    {
        // All five inputs are written for every row, so no case inherits a value from the one
        // before.
        A.Net.ErrorWord = Case.ManagerError;
        A.Device->Sync->Error = Case.SyncError;
        A.Device->Sync->State = Case.SyncState;
        A.Device->bJoinFailed = u8(Case.JoinFailed);
        A.Device->bStartTimedOut = u8(Case.TimedOut);
        EXPECT_EQ(Status(A), Case.Expected) << Case.ManagerError << " " << Case.SyncError;
    }
    // The engine's tick asks whether a game that should run does.
    s32 Code = 0;
    // The last row left no error and no running game. Asked with 1, GetStatus turns that into a
    // time-out: it sets the flag as well as returning -9, and IsNetworkFailed then answers 1.
    A.Device->GetStatus(Code, 1);
    EXPECT_EQ(Code, -9);
    EXPECT_EQ(A.Device->bStartTimedOut, 1);
    EXPECT_EQ(A.Device->IsNetworkFailed(), 1);
    // The call above left the flag set; it is cleared so that the running state alone decides the
    // next answer.
    A.Device->bStartTimedOut = 0;
    A.Device->Sync->State = SYNC_InGame;
    A.Device->GetStatus(Code, 1);
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(A.Device->IsNetworkFailed(), 0);
    A.Device->AbortSync();
    EXPECT_EQ(A.Device->IsNetworkFailed(), 1);
}

TEST_F(NetworkDeviceTest, LobbyShowsPlayersAndTheMastersSettings)
{
    HostAndJoin();
    ASSERT_EQ(Lobby(A), 0);
    ASSERT_EQ(LobbyNames.Num(), 2);
    EXPECT_EQ(LobbyNames[0], "Host");
    EXPECT_EQ(LobbyNames[1], "Guest");
    // The guest never called SetReady: a player who joins counts as ready until it says otherwise.
    EXPECT_EQ(LobbyReady[1], 1);
    // LobbyMaster tells whether the polling console is the master, not where the master stands in
    // the list. B's player list has Host at index 1, yet B gets 0.
    EXPECT_EQ(LobbyMaster, 1);
    Lobby(B);
    EXPECT_EQ(LobbyMaster, 0);
    {
        auto Scope = B.Use();
        B.Device->SetReady(0);
        B.Device->SetGameSetting("killLimit", 70); // not master: ignored
    }
    {
        auto Scope = A.Use();
        A.Device->SetGameSetting("killLimit", 30);
        A.Device->SetGameSetting("mapNumber", 2);
    }
    // Two turns each are needed because a change travels in one poll and shows in the lists of a
    // later one. They carry A's settings to B and B's ready flag to A.
    Lobby(B);
    Lobby(A);
    Lobby(B);
    Lobby(A);
    EXPECT_EQ(LobbyReady[1], 0);
    auto Scope = B.Use();
    s32 Value = 0;
    B.Device->GetGameSetting("KILLLIMIT", Value);
    // A's 30 arrived and B's own 70 left no trace. The key's case does not matter here either.
    EXPECT_EQ(Value, 30);
    TArray<FString> Names;
    TArray<s32> Params;
    B.Device->GetPlayerList(Names, Params);
    ASSERT_EQ(Names.Num(), 2);
    // Each console lists itself first, so on B the host comes second.
    EXPECT_EQ(Names[1], "Host");
    EXPECT_EQ(Params[0], 6);
    EXPECT_EQ(Params[1], 4);
}

// The master's start: ten rounds of join information, then the image and
// SYNC_Starting; the joiner starts on the master's record, and both relaunch.
TEST_F(NetworkDeviceTest, StartRelaunchesBothIntoTheChosenMap)
{
    HostAndJoin();
    {
        auto Scope = A.Use();
        A.Device->SetGameSetting("mapNumber", 2);
        A.Device->StartGame();
        s32 Code = 0;
        // Ten calls answer 0 and the eleventh answers 1. Only then is the state SYNC_Starting,
        // which GetStatus reports as 1.
        for (s32 Round = 0; Round < 10; Round++)
            EXPECT_EQ(A.Device->TickStartGame(Code), 0) << Round;
        EXPECT_EQ(A.Device->TickStartGame(Code), 1);
        EXPECT_EQ(A.Device->Sync->State, SYNC_Starting);
        EXPECT_EQ(Code, 0);
        A.Device->GetStatus(Code, 0);
        EXPECT_EQ(Code, 1);
        EXPECT_EQ(A.Device->ExecNetwork("NETREBOOT", *GLogDevice), 1);
    }
    // B is given no command: reading the master's start from its port is enough to relaunch it, so
    // its record comes second.
    CatchUp(B);
    EXPECT_EQ(B.Device->Sync->State, SYNC_Starting);
    ASSERT_EQ(GRelaunches.size(), 2u);
    // Map number 2 was chosen by A alone, and B relaunches into the same map. The network number
    // is 1 for the console that hosted and 2 for the one that joined.
    EXPECT_EQ(GRelaunches[0].Map, "LvM05A_Skarrow");
    EXPECT_EQ(GRelaunches[0].Network, 1);
    EXPECT_EQ(GRelaunches[1].Map, "LvM05A_Skarrow");
    EXPECT_EQ(GRelaunches[1].Network, 2);
}

// The program's relaunch deletes the network device and its lockstep object
// (the hook below does the same, then takes their memory again with a
// pattern). The joiner's relaunch on the master's start runs once the poll
// that read the start returned: nothing writes to either object after it.
class JoinerRelaunchTest : public NetworkDeviceTest
{
protected:
    struct FBlock
    {
        u8* Bytes;
        size_t Size;
    };
    // Both are static because the hook cannot capture the fixture.
    static inline UNetworkDevice* GDoomed = nullptr;
    static inline std::vector<FBlock> GReused;

    // A starts; B's lobby (or its network tick) reads until it relaunches.
    void StartAndRelaunchB(bool bLobby)
    {
        HostAndJoin();
        {
            auto Scope = A.Use();
            A.Device->SetGameSetting("mapNumber", 1);
            A.Device->StartGame();
            s32 Code = 0;
            // One of the ten rounds is enough for B to start, so losing the others would not hold
            // it back.
            A.Device->TickStartGame(Code); // one round of join information
        }
        GDoomed = B.Device;
        GReused.clear();
        // Set only now, after the lobby has run, in place of the recording hook from SetUp.
        // TearDown puts back the hook saved before either of them.
        GRelaunchHook = [](bool, const char* Map, s32, s32 Network)
        {
            GRelaunches.push_back({Map, Network});
            UObject::DeleteObject(GDoomed, 3);
            // Blocks of the same two sizes, taken right after the delete, are likely to get the
            // freed memory back. A late write through an old pointer then changes a 0x5A byte.
            for (size_t Size : {sizeof(FLockstepSync), sizeof(UNetworkDevice)})
            {
                u8* Bytes = new u8[Size];
                std::memset(Bytes, 0x5A, Size);
                GReused.push_back({Bytes, Size});
            }
        };
        {
            auto Scope = B.Use();
            // The loop ends on the recorded relaunch and not on anything in the device, since
            // B.Device is a dangling pointer after that call. The limit of 100 ends the test if no
            // relaunch comes.
            for (s32 Poll = 0; Poll < 100 && GRelaunches.empty(); Poll++)
                if (bLobby)
                {
                    s32 Code = 0;
                    B.Device->TickLobby(Code, LobbyNames, LobbyReady, LobbyMaster);
                    EXPECT_EQ(Code, 0);
                }
                else
                    B.Device->TickNetwork();
            // Deleting the device must also clear the global pointer. It is checked inside the
            // scope, where the global is B's.
            EXPECT_EQ(GNetworkDevice, nullptr);
        }
        ASSERT_EQ(GRelaunches.size(), 1u);
        EXPECT_EQ(GRelaunches[0].Map, "LvM04A_Dunmarr");
        EXPECT_EQ(GRelaunches[0].Network, 2);
        // Checked only after the poll has returned, so writes on the way out of the device's own
        // calls are caught too.
        for (const FBlock& Block : GReused)
        {
            for (size_t I = 0; I < Block.Size; I++)
                ASSERT_EQ(Block.Bytes[I], 0x5A)
                    << "byte " << I << " of " << Block.Size << " written after the relaunch";
            delete[] Block.Bytes;
        }
        GReused.clear();
        // The fixture stops a device of this console at the end.
        B.Device = new (Outer(), N("Relaunched")) UNetworkDevice;
        B.Device->Init(Engine);
    }
};

TEST_F(JoinerRelaunchTest, FromTheLobbyPoll)
{
    StartAndRelaunchB(true);
}

TEST_F(JoinerRelaunchTest, FromTheNetworkTick)
{
    StartAndRelaunchB(false);
}

TEST_F(NetworkDeviceTest, RebootNeedsAViewportAndANetworkMap)
{
    auto Scope = A.Use();
    Engine->Audio = new (Outer(), N("Audio")) UFakeAudioSubsystem;
    // Numbers -1 and 4 name no network map, so both are refused. With 0, which does, the next
    // refusals come from the misspelled command and the empty viewport list.
    A.Session.mapNumber = -1;
    EXPECT_EQ(A.Device->ExecNetwork("NETREBOOT", *GLogDevice), 0);
    A.Session.mapNumber = 4;
    EXPECT_EQ(A.Device->ExecNetwork("NETREBOOT", *GLogDevice), 0);
    A.Session.mapNumber = 0;
    EXPECT_EQ(A.Device->ExecNetwork("NETREBOOTX", *GLogDevice), 0);
    EXPECT_FALSE(A.Device->Exec("OPEN LvM01A", *GLogDevice));
    Client->Viewports.Empty();
    EXPECT_EQ(A.Device->ExecNetwork("NETREBOOT", *GLogDevice), 0);
    EXPECT_TRUE(GRelaunches.empty());
    // A refused reboot must leave the audio alone; only the accepted one below drops it.
    EXPECT_NE(Engine->Audio, nullptr);
    // A null entry is enough, because the command asks for an entry in the list and not for a
    // usable viewport.
    Client->Viewports.AddItem(nullptr);
    EXPECT_TRUE(A.Device->Exec("netreboot", *GLogDevice));
    EXPECT_EQ(Engine->Audio, nullptr);
    ASSERT_EQ(GRelaunches.size(), 1u);
    EXPECT_EQ(GRelaunches[0].Map, "LvM01A_Voidhold");
    // A never hosted in this test, so it relaunches with the joiner's number 2.
    EXPECT_EQ(GRelaunches[0].Network, 2);
}

// After the relaunch both consoles open the group again, the master polls
// until the joiner answers, and the game starts.
class SessionStartTest : public NetworkDeviceTest
{
protected:
    // Builds by hand the records both consoles hold after the relaunch. Each lists itself first
    // and the other second, and both mark A as master, so A opens the group and B joins it.
    void SetUp() override
    {
        NetworkDeviceTest::SetUp();
        for (FTestConsole* Console : {&A, &B})
        {
            FTestConsole& Other = Console == &A ? B : A;
            FNetPeer* Local = Console->Session.AddPeer();
            Local->SetAddress(Console->Net.Local);
            Local->SetLocal(1);
            Local->SetMaster(Console == &A);
            FNetPeer* Remote = Console->Session.AddPeer();
            Remote->SetAddress(Other.Net.Local);
            Remote->SetMaster(Console != &A);
            Console->Session.SetGameName("g654321");
            Console->Net.Connected = true;
        }
    }
    // The start step runs first and the network tick after it, so what has arrived is read before
    // the next call. The result is that of the start step alone.
    s32 Tick(FTestConsole& Console, s32& Code)
    {
        auto Scope = Console.Use();
        const s32 Done = Console.Device->TickSessionStart(Code);
        Console.Device->TickNetwork();
        return Done;
    }
};

TEST_F(SessionStartTest, BothConsolesReachTheGame)
{
    s32 CodeA = 0, CodeB = 0, DoneA = 0, DoneB = 0;
    for (s32 Call = 0; Call < 30 && !(DoneA && DoneB); Call++)
    {
        // Once a console is done, the || skips its tick, so a finished start is not run again
        // while the other catches up.
        DoneA = DoneA || Tick(A, CodeA);
        DoneB = DoneB || Tick(B, CodeB);
    }
    EXPECT_TRUE(DoneA && DoneB);
    EXPECT_EQ(CodeA, 0);
    EXPECT_EQ(CodeB, 0);
    // Both use the group name kept in the session: the master creates that group and the joiner
    // joins it.
    EXPECT_EQ(A.Net.Created, std::vector<std::string>{"g654321"});
    EXPECT_EQ(B.Net.Joined, std::vector<std::string>{"g654321"});
    for (FTestConsole* Console : {&A, &B})
    {
        auto Scope = Console->Use();
        EXPECT_EQ(Console->Device->IsInGame(), 1);
        EXPECT_EQ(Console->Device->GetSyncFrame(), 1);
    }
}

TEST_F(SessionStartTest, MasterPollsOnEveryTenthCall)
{
    // The open port collects the polls, and B never reads it, so the pending count is the number
    // sent so far.
    Board.Open(B.Net.Local, NET_CONTROL_PORT); // B hears but never answers
    s32 Code = 0;
    // Polls go out on calls 1, 11 and 21. The pairs for 10 and 20 check that none is sent in
    // between.
    const std::pair<s32, size_t> Expected[] = {{1, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 3}};
    s32 Calls = 0;
    for (auto [UpTo, Polls] : Expected)
    {
        while (Calls < UpTo)
        {
            auto Scope = A.Use();
            EXPECT_EQ(A.Device->TickSessionStart(Code), 0);
            Calls++;
        }
        EXPECT_EQ(Board.Pending(B.Net.Local, NET_CONTROL_PORT), Polls) << Calls;
    }
}

TEST_F(SessionStartTest, StartTimesOutUnlessThePeersWerePreset)
{
    s32 Code = 0;
    Tick(A, Code);
    (*Clock).Advance(15010000);
    // After 15.01 seconds the start is too late. This call only sets the flag and still answers 0;
    // the next one answers 1 with code -9.
    EXPECT_EQ(Tick(A, Code), 0);
    EXPECT_EQ(A.Device->bStartTimedOut, 1);
    EXPECT_EQ(Tick(A, Code), 1);
    EXPECT_EQ(Code, -9);
    {
        auto Scope = A.Use();
        // Cancelling also clears the time-out, so the status is 0 again and a new start can be
        // tried.
        A.Device->CancelSessionStart();
    }
    EXPECT_EQ(Status(A), 0);

    // With preset peers the start waits without limit: a whole minute passes and neither the flag
    // nor the result changes.
    A.Session.bPresetPeers = 1;
    Tick(A, Code);
    (*Clock).Advance(60000000);
    EXPECT_EQ(Tick(A, Code), 0);
    EXPECT_EQ(A.Device->bStartTimedOut, 0);
}

TEST_F(NetworkDeviceTest, CallNetworkNeedsTheManager)
{
    {
        auto Scope = A.Use();
        A.Net.SharingStatus = 7;
        EXPECT_EQ(A.Device->CallNetwork(), 7);
    }
    FNetConsoleScope Scope(&A.Session, nullptr, A.Device);
    // Turns the fatal halt into an exception, so the test can see the failed check and go on.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(A.Device->CallNetwork(), FFatalCheckFailed);
}

TEST_F(NetworkDeviceTest, PlayerCallsWithoutASessionChangeNothing)
{
    FNetConsoleScope Scope(nullptr, &A.Net, A.Device);
    TArray<FString> Names;
    TArray<s32> Params;
    // The old entries must go even though there is no session to fill the lists from. Callers get
    // empty lists and the answer 1, not last time's players.
    Names.AddItem(FString("stale"));
    Params.AddItem(3);
    EXPECT_EQ(A.Device->GetPlayerList(Names, Params), 1);
    EXPECT_EQ(Names.Num(), 0);
    EXPECT_EQ(Params.Num(), 0);
    EXPECT_EQ(A.Device->SetLocalPlayer("Host", 4), 1);
}

TEST_F(NetworkDeviceTest, DestroyingTheDeviceEndsTheSession)
{
    HostAndJoin();
    auto Scope = A.Use();
    ASSERT_NE(A.Device->Sync, nullptr);
    // DestroyOnce ends the device's work but leaves the object readable: Sync is checked through
    // the same pointer, and TearDown calls StopSync on it later.
    UObject::DestroyOnce(A.Device);
    EXPECT_EQ(A.Device->Sync, nullptr);
    EXPECT_EQ(A.Net.Terms, 1);
    EXPECT_EQ(GNetworkDevice, nullptr);
}

TEST_F(NetworkDeviceTest, TheRelaunchDeletesTheGameEnginesNetworkDevice)
{
    UGameEngine* Saved = GGameEngine;
    auto Scope = A.Use();
    // Three cases are run in turn: no engine, an engine with a device, and an engine whose device
    // is already gone. The first and last must do nothing.
    GGameEngine = nullptr;
    DestroyEngineNetworkDevice(); // no engine: nothing to do
    GGameEngine = Engine;
    DestroyEngineNetworkDevice();
    EXPECT_EQ(Engine->NetworkDevice, nullptr);
    EXPECT_EQ(GNetworkDevice, nullptr);
    DestroyEngineNetworkDevice(); // no device left
    GGameEngine = Saved;
    // The fixture stops a device of this console at the end.
    A.Device = new (Outer(), N("Replacement")) UNetworkDevice;
    A.Device->Init(Engine);
}

} // namespace

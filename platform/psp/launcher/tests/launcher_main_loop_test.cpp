// The main loop against a stub engine that records what it is asked.
#include "platform/psp/launcher/launcher_main_loop.h"
#include "engine/runtime/frame_barrier_hook.h"
#include "platform/psp/base/host_pipe.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/io/block_file.h"
#include "core/tests/support/build_matrix.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/net/peer_wait_line.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/tests/support/fake_streaming_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class FStubEngine : public FLauncherEngine
{
public:
    void Tick(float Delta) override
    {
        Ticks.push_back(Delta);
        TickTimes.push_back(host::Clock().NowMicroseconds());
        // What the viewport's pad read would add.
        HeldDuringWaits.push_back(TakePadHeldDuringWait());
        if (Ticks.size() <= TickDelays.size()) host::Clock().Delay(TickDelays[Ticks.size() - 1]);
        if (QuitAtTick && Ticks.size() == QuitAtTick) appRequestQuit();
        if (ExitAskedAtTick && Ticks.size() == ExitAskedAtTick) host::RequestExit();
    }
    void IncrementFrameCount() override { ++Frames; }
    // Once per pass of the multiplayer loop, in its pacing.
    void TickFileLink() override { ++Passes; }
    bool HasNetworkDevice() override { return Network; }
    bool TickSessionStart() override { return SessionStarts-- <= 0; }
    void TickNetwork() override { ++NetworkTicks; }
    void WaitForSessionEvents(u32 Microseconds) override
    {
        SessionWaits.push_back(Microseconds);
        SessionWaitTimes.push_back(host::Clock().NowMicroseconds());
        host::Clock().Delay(Microseconds);
    }
    // A stall waits as the barrier does: a second at a time (the resend
    // interval), the last wait ending with the peer's frame, and the wait
    // hook after each.
    void WaitFrameBarrier() override
    {
        const u64 Stall = static_cast<size_t>(Barriers) < BarrierStalls.size() ? BarrierStalls[Barriers] : 0;
        ++Barriers;
        BarrierStarts.push_back(host::Clock().NowMicroseconds());
        if (TapInBarrier && size_t(Barriers) == TapInBarrier)
        {
            const u64 Now = host::Clock().NowMicroseconds();
            host::SetPadScript({{0, 0}, {Now + 100000, PSP_CTRL_CROSS}, {Now + 160000, 0}});
        }
        // A quit asked now is served inside the barrier's wait.
        if (QuitInBarrier && size_t(Barriers) == QuitInBarrier)
        {
            host::RequestExit();
            host::ServeExitRequest();
        }
        for (u64 Waited = 0; Waited < Stall;)
        {
            const u64 Step = std::min<u64>(BarrierStep, Stall - Waited);
            host::Clock().Delay(Step);
            Waited += Step;
            if (GFrameBarrierWaitHook) GFrameBarrierWaitHook();
        }
    }
    bool InMatch() override { return Match; }
    void AnnounceLeaving() override { ++Announces; }
    bool IsLocalMaster() override { return false; }
    void PrepareSession(const char* Version) override { SessionVersion = Version; }
    bool HasSaveGameDevice() override { return true; }
    void TickSaveGameDevice(float Delta) override
    {
        SaveTicks.push_back(Delta);
        // A slow frame: real time is always ahead of the clock step.
        host::Clock().Delay(60000);
        if (QuitAtTick && SaveTicks.size() == QuitAtTick) appRequestQuit();
    }
    void LockViewport(s32 Index) override
    {
        Viewports.push_back(Index);
        PSPDisplayListManager::Start();
    }
    void UnlockViewport(s32) override { PSPDisplayListManager::Finish(); }

    std::vector<float> Ticks, SaveTicks;
    // When each tick ran, and how long each tick takes (none past the list).
    std::vector<u64> TickTimes, TickDelays;
    std::vector<s32> Viewports;
    // The sync loop's waits for the session: how long, and when each began.
    std::vector<u32> SessionWaits;
    std::vector<u64> SessionWaitTimes;
    size_t QuitAtTick = 0;
    // The tick during which the desk asks the program to quit (its window
    // closed, a termination signal), and the barrier inside whose wait it is
    // asked and served (0: none).
    size_t ExitAskedAtTick = 0, QuitInBarrier = 0;
    // The barrier during whose wait the pad is tapped (0: none).
    size_t TapInBarrier = 0;
    // A match is played; how often the peer was told this console leaves.
    bool Match = false;
    int Announces = 0;
    // How long each barrier waits for the peer (none past the list), and
    // when each began.
    std::vector<u64> BarrierStalls, BarrierStarts;
    // The longest single wait of a stalled barrier.
    u64 BarrierStep = 1000000;
    // At each tick, the buttons the pad held after the barrier's waits since
    // the tick before.
    std::vector<u32> HeldDuringWaits;
    int Frames = 0, Passes = 0, Barriers = 0, NetworkTicks = 0, SessionStarts = 0;
    bool Network = false;
    std::string SessionVersion;
};

class FStubUi : public FLauncherUi
{
public:
    void SetPageParameter(s32 P) override { Parameter = P; }
    void OpenPageByNameEx(const char* Name, s32, s32) override { Pages.push_back(Name); }
    void TickUi(float Seconds) override { UiTicks.push_back(Seconds); }
    void DrawUi() override { ++Draws; }
    s32 Parameter = 0;
    std::vector<std::string> Pages;
    std::vector<float> UiTicks;
    int Draws = 0;
};

// When each drawing of the waiting line began.
std::vector<u64> GPeerWaitDraws;
void RecordPeerWaitLine()
{
    GPeerWaitDraws.push_back(host::Clock().NowMicroseconds());
}

int GPipePolls = 0;
void PollPipe()
{
    ++GPipePolls;
}

class MainLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GQuitRequested = 0;
        GClockSeconds = 0.0f;
        GFrameCounter = 0;
        GNetworkStartMode = 0;
        GPipePolls = 0;
        GPollHostPipe = &PollPipe;
        GLauncherUi = &Ui;
        qelVolatileRelease();
        GVolatileLock = &qelVolatileTakeKernelMemory;
    }
    void TearDown() override
    {
        GQuitRequested = 0;
        GPollHostPipe = &PollDialerPipe;
        GLauncherUi = nullptr;
        GNetworkStartMode = 0;
        qelVolatileRelease();
    }
    // A network game whose display lists are drawn (the test sets
    // GUseLinkList back to 0 after its loop).
    void StartNetworkGame()
    {
        qelVolatileRelease();
        GUseLinkList = 1;
        PSPDisplayListManager::Init();
        qelVolatileTakeKernelMemory();
        GNetworkStartMode = 2;
        Engine.Network = true;
    }
    host::ScopedManualClock Clock;
    FStubEngine Engine;
    FStubUi Ui;
};

TEST_F(MainLoopTest, TheEngineTicksInFixedStepsUntilAQuitDuringTheTick)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    qelVolatileTakeKernelMemory();
    Engine.QuitAtTick = 40;
    MainLoop(&Engine);
    ASSERT_EQ(Engine.Ticks.size(), 40u);
    for (float Delta : Engine.Ticks)
        EXPECT_EQ(Delta, 0.05f) << "also in the first 29 passes";
    // The quitting frame skips the barrier, the pipe poll and the clock step.
    EXPECT_EQ(Engine.Frames, 39);
    EXPECT_EQ(GPipePolls, 39);
    EXPECT_EQ(GFrameCounter, 39u);
    EXPECT_NEAR(appClockSeconds(), 39 * 0.05f, 1e-4);
    EXPECT_EQ(GClockRealTime, 0);
    EXPECT_EQ(GMainLoopRunning, 0);
    // Without a network game no wait page opens: nothing would close it.
    EXPECT_TRUE(Ui.Pages.empty());
    EXPECT_EQ(Ui.UiTicks, std::vector<float>{0.0f}) << "no sync loop without a network game";
    EXPECT_TRUE(Engine.SessionVersion.empty());
    // Paced on real time: a frame never starts before 0.05 s of it have passed.
    EXPECT_GE(Clock->NowMicroseconds(), 38u * 50000u);
}

// Between frames the loop sleeps to the next frame's deadline instead of
// polling the clock: one pass a frame (two when a sleep ends just short of
// it), and each frame starts at the 0.05 s step, not a callback pump later.
TEST_F(MainLoopTest, TheMultiplayerLoopSleepsToTheNextFrameInsteadOfPolling)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    qelVolatileTakeKernelMemory();
    Engine.QuitAtTick = 100;
    MainLoop(&Engine);
    ASSERT_EQ(Engine.Ticks.size(), 100u);
    EXPECT_LE(Engine.Passes, 2 * 100);
    for (size_t Frame = 31; Frame < Engine.TickTimes.size(); ++Frame)
    {
        const u64 Step = Engine.TickTimes[Frame] - Engine.TickTimes[Frame - 1];
        EXPECT_GE(Step, 49990u) << Frame;
        EXPECT_LE(Step, 50010u) << Frame;
    }
}

TEST_F(MainLoopTest, WhileTheArenaIsGivenBackOnlyTheSaveDeviceTicks)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    Engine.QuitAtTick = 35;
    MainLoop(&Engine);
    EXPECT_TRUE(Engine.Ticks.empty());
    ASSERT_EQ(Engine.SaveTicks.size(), 35u);
    EXPECT_EQ(Engine.SaveTicks[0], 0.0f) << "no clock step yet";
    for (size_t Pass = 1; Pass < 29; ++Pass)
        EXPECT_EQ(Engine.SaveTicks[Pass], 0.04f) << Pass;
    for (size_t Pass = 29; Pass < 35; ++Pass)
        EXPECT_NEAR(Engine.SaveTicks[Pass], 0.05f, 1e-5) << Pass;
}

TEST_F(MainLoopTest, NoFrameRunsWhileTheLoaderReloads)
{
    qelVolatileTakeKernelMemory();
    FFakeStreamingLoader Loader;
    Loader.Script = {SLS_Recovering, SLS_Recovering, SLS_DelayRecovering, SLS_StoppedHalted, SLS_Idle};
    Engine.QuitAtTick = 1;
    MainLoop(&Engine);
    EXPECT_EQ(Engine.Ticks.size(), 1u);
    EXPECT_TRUE(Loader.Script.empty()) << "four blocked passes before the frame";
    EXPECT_EQ(GStreamingLoaderState, SLS_Idle);
}

TEST_F(MainLoopTest, ANetworkGameWaitsForTheSessionWithTheMenusDrawn)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    StartNetworkGame();
    Engine.SessionStarts = 3;
    Engine.QuitAtTick = 2;
    host::GeRecorder Recorder;
    MainLoop(&Engine);
    GUseLinkList = 0;

    EXPECT_EQ(Engine.Viewports, (std::vector<s32>{1, 1, 1})) << "the slave's viewport";
    EXPECT_EQ(Ui.Draws, 3);
    EXPECT_EQ(Engine.NetworkTicks, 3);
    // Each pass waits on the session's events for at most 10 ms (ten passes
    // to the master's ready poll: two frame steps), and sleeps nowhere else.
    EXPECT_EQ(Engine.SessionWaits, (std::vector<u32>{10000, 10000, 10000}));
    ASSERT_EQ(Engine.SessionWaitTimes.size(), 3u);
    EXPECT_EQ(Engine.SessionWaitTimes[1] - Engine.SessionWaitTimes[0], 10000u);
    EXPECT_EQ(Engine.SessionWaitTimes[2] - Engine.SessionWaitTimes[1], 10000u);
    EXPECT_EQ(Ui.Parameter, -1002);
    EXPECT_EQ(Ui.Pages, std::vector<std::string>{"P_NetworkError"}) << "the wait page over the sync loop";
    EXPECT_EQ(Ui.UiTicks, (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(Engine.SessionVersion, "XXXXYYYYZZZZ0000Devversion");
    EXPECT_EQ(Engine.Barriers, 1) << "the quitting frame skips it";
    size_t SixteenByteReservations = 0;
    for (const auto& R : Recorder.Reservations)
        SixteenByteReservations += R.Bytes == 16;
    EXPECT_GE(SixteenByteReservations, 6u);
}
// A frame barrier stalled past 1.5 s draws the waiting line after each of
// its later waits, three passes each (the screen shows a list's drawing two
// lists later); a shorter stall draws nothing, and the line stops with the
// stall.
TEST_F(MainLoopTest, ABarrierStalledPastASecondAndAHalfDrawsTheWaitingLine)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    StartNetworkGame();
    GPeerWaitDraws.clear();
    GDrawPeerWaitLine = &RecordPeerWaitLine;
    const struct
    {
        u64 Stall;
        size_t Draws;
    } Cases[] = {{0, 0}, {1000000, 0}, {1400000, 0}, {1600000, 3}, {3000000, 6}, {20000, 0}};
    for (const auto& Case : Cases)
        Engine.BarrierStalls.push_back(Case.Stall);
    Engine.QuitAtTick = std::size(Cases) + 1;
    MainLoop(&Engine);
    GUseLinkList = 0;

    ASSERT_EQ(Engine.BarrierStarts.size(), std::size(Cases));
    for (size_t Barrier = 0; Barrier < std::size(Cases); ++Barrier)
    {
        const u64 Start = Engine.BarrierStarts[Barrier];
        const u64 End = Start + Cases[Barrier].Stall;
        size_t Draws = 0;
        for (u64 At : GPeerWaitDraws)
            if (At >= Start && At <= End)
            {
                ++Draws;
                EXPECT_GE(At - Start, 1500000u) << "stall " << Cases[Barrier].Stall;
            }
        EXPECT_EQ(Draws, Cases[Barrier].Draws) << "stall " << Cases[Barrier].Stall;
    }
    EXPECT_EQ(GPeerWaitDraws.size(), 9u) << "no line outside the stalls";
    EXPECT_EQ(GFrameBarrierWaitHook, nullptr) << "the hook goes with the loop";
    GDrawPeerWaitLine = nullptr;
}

// The desk's quit (a closed window, a termination signal) reaches the loop
// through the exit callback, at its callback pump or inside the frame
// barrier's wait. Outside a match the program ends at once, as ever (the
// test's exit returns, and the loop goes on); in a match the loop takes the
// quit over: it ends the frame there, tells the peer that this console
// leaves, and only then ends the program, its frame uncounted.
TEST_F(MainLoopTest, AQuitInAMatchTellsThePeerFirstAndEndsTheLoopThere)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const struct
    {
        const char* Name;
        bool Match;
        size_t AskedAtTick, InBarrier;
        size_t Ticks, Frames;
        int Announces;
    } Cases[] = {
        {"at the pump, in a match", true, 5, 0, 5, 5, 1},
        {"in the barrier, in a match", true, 0, 5, 5, 4, 1},
        {"at the pump, no match", false, 5, 0, 8, 7, 0},
        {"in the barrier, no match", false, 0, 5, 8, 7, 0},
    };
    ASSERT_EQ(PowerCallback_RegisterExitCallback(), 0);
    int Exits = 0;
    host::SetExitGameHook([&] { ++Exits; });
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        GQuitRequested = 0;
        GFrameCounter = 0;
        Exits = 0;
        FStubEngine Stub;
        Stub.Network = true;
        Stub.Match = Case.Match;
        Stub.ExitAskedAtTick = Case.AskedAtTick;
        Stub.QuitInBarrier = Case.InBarrier;
        Stub.QuitAtTick = 8;
        StartNetworkGame();
        MainLoop(&Stub);
        GUseLinkList = 0;
        EXPECT_EQ(Exits, 1);
        EXPECT_EQ(Stub.Announces, Case.Announces);
        EXPECT_EQ(Stub.Ticks.size(), Case.Ticks);
        EXPECT_EQ(Stub.Frames, int(Case.Frames));
        EXPECT_FALSE(GLeaveMatchRequested);
    }
    host::SetExitGameHook(nullptr);
    sceKernelDeleteCallback(GExitCallbackId);
    GExitCallbackId = 0;
}

// A tap made while a frame waits for the peer (after the match the barrier
// waits in 20 ms slices) is sampled after the wait it falls in and handed to
// the next frame's pad read, once.
TEST_F(MainLoopTest, ATapWhileTheBarrierWaitsReachesTheNextFramesPadRead)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    StartNetworkGame();
    Engine.BarrierStep = 20000;
    // The third barrier waits 250 ms; a 60 ms tap of cross comes 100 ms in.
    Engine.BarrierStalls = {0, 0, 250000};
    Engine.TapInBarrier = 3;
    Engine.QuitAtTick = 5;
    MainLoop(&Engine);
    GUseLinkList = 0;
    host::SetPadScript({});
    EXPECT_EQ(Engine.HeldDuringWaits, (std::vector<u32>{0, 0, 0, PSP_CTRL_CROSS, 0}));
}

TEST_F(MainLoopTest, TheSinglePlayerEngineTicksWithTheMeasuredStepClamped)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    qelVolatileTakeKernelMemory();
    FFakeStreamingLoader Loader;
    Loader.Script = {SLS_Recovering, SLS_DelayRecovering, SLS_Idle};
    // A tick's time is the next pass's step, with the 50 us each pass waits
    // and the 1 ms of the callback pump.
    Engine.TickDelays.assign(28, 300000);
    Engine.TickDelays.insert(Engine.TickDelays.end(), {950, 498950, 18950, 0});
    Engine.QuitAtTick = 33;
    MainLoop(&Engine);
    ASSERT_EQ(Engine.Ticks.size(), 33u);
    for (size_t Pass = 0; Pass < 29; ++Pass)
        EXPECT_EQ(Engine.Ticks[Pass], 0.04f) << "the blocked passes are not counted: " << Pass;
    EXPECT_EQ(Engine.Ticks[29], 0.005f) << "a 0.002 s step waits for the floor";
    EXPECT_GE(Engine.TickTimes[29] - Engine.TickTimes[28], 5000u);
    EXPECT_LT(Engine.TickTimes[29] - Engine.TickTimes[28], 5100u);
    EXPECT_EQ(Engine.Ticks[30], 0.1f) << "a 0.5 s step";
    EXPECT_NEAR(Engine.Ticks[31], 0.02f, 1e-4);
    EXPECT_EQ(Engine.Ticks[32], 0.005f);
    // No error page, no clock step; the frames still count.
    EXPECT_TRUE(Ui.Pages.empty());
    EXPECT_EQ(Ui.Parameter, 0);
    EXPECT_EQ(GClockSeconds, 0.0f);
    EXPECT_EQ(GClockRealTime, 1) << "the program's game clock is real time";
    EXPECT_FLOAT_EQ(appClockSeconds(), appSystemSeconds());
    EXPECT_EQ(Engine.Frames, 32);
    EXPECT_EQ(GPipePolls, 32);
}

TEST_F(MainLoopTest, TheSinglePlayerSyncLoopDrawsNoMenus)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    qelVolatileTakeKernelMemory();
    GNetworkStartMode = 2;
    Engine.Network = true;
    Engine.SessionStarts = 3;
    Engine.QuitAtTick = 1;
    MainLoop(&Engine);
    EXPECT_EQ(Engine.NetworkTicks, 3);
    EXPECT_TRUE(Engine.Viewports.empty());
    EXPECT_EQ(Ui.Draws, 0);
    EXPECT_EQ(Ui.UiTicks, std::vector<float>{0.0f}) << "only the tick after the loop";
    EXPECT_EQ(Engine.SessionVersion, "XXXXYYYYZZZZ0000Devversion");
}
} // namespace

// Two multiplayer programs as "NETREBOOT" leaves them: each starts with
// "-uEdram" over its own video memory holding the communication structure
// with the session image (tools/relaunch_image), loads the network map and
// plays lockstep frames with the other over the host's loopback transport.
// Both peers run the program's entry in child processes of their own, each
// on its own idle clock (host::IdleClock: it moves when every thread of the
// peer waits); the two clocks are coupled so that neither runs more than the
// clocks' lead ahead of the other (a peer that the machine holds back is
// slow in real time, not in game time). Each peer logs a state hash
// per lockstep frame (HALVORN_STATE_HASH_FILE); the logs must agree frame by
// frame. A peer that stops leads the other to the network error page, whose
// confirmation travels back to the front end. The match's rules come with
// the session (a kill limit of 3 and a time limit of 5 minutes here): both
// consoles count the time down alike and end the match in the same frame.

// The program entry (programs/program_entry.h), which the tests' program links.
#include "tests/support/sample_disc_launcher.h"

#include "core/tests/support/build_matrix.h"
#include "engine/runtime/net_session.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "framework/gameplay/projectiles.h"
#include "game/camera/player_cam.h"
#include "game/game_rules.h"
#include "game/hud_status.h"
#include "game/player/player_controller.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/launcher/state_hash_log.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sample_disc_runs.h"
#include "tests/support/two_peers.h"
#include "tools/make_sample_disc/match_rules.h"
#include "tools/make_sample_disc/network_map.h"
#include "tools/make_sample_disc/opponent_scripts.h"
#include "tools/make_sample_disc/play_script.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/relaunch_image/relaunch_image.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/match_results_page.h"
#include "ui/menus/pages/network_error_page.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <csignal>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// How long a scripted press of square holds. Each press fires once (the
// binding runs on the press), so a press must outlast the clock time between
// two pad reads, which other threads' delays on the shared clock can stretch
// under load (100 ms presses were lost about once in a dozen loaded runs).
constexpr uint64_t kPressHold = 250000;

// Square (fire) pressed Count times on Pad, for kPressHold each, Step apart
// from From (microseconds of the match's clock).
void PressSquare(std::vector<host::PadState>& Pad, uint64_t From, uint64_t Step, size_t Count)
{
    for (size_t i = 0; i < Count; i++)
    {
        const uint64_t At = From + uint64_t(i) * Step;
        Pad.push_back({At, 0x8000, 128, 128});
        Pad.push_back({At + kPressHold, 0, 128, 128});
    }
}

// What a peer's run leaves for the test, written by the child.
struct FPeerFrame
{
    u32 TopPage = 0;
    s32 PageParameter = 0;
    // Where the two players' pawns stand (zero without a pawn) and their
    // health.
    FVector Pawns[2] = {};
    s32 Health[2] = {};
    // The health the console's HUD shows.
    float HudHealth = 0.0f;
    // Each player's kills and credits.
    s32 Kills[2] = {};
    s32 Credits[2] = {};
    // The match: its time left, its flag word and its settings' limits.
    float TimeLeft = 0.0f;
    u32 MatchFlags = 0;
    s32 KillLimit = -1;
    s32 TimeLimitMinutes = -1;
    uint64_t Clock = 0; // the console's clock at the frame, microseconds
};
std::vector<FPeerFrame>* GPeerFrames = nullptr;
std::vector<std::string>* GPeerTraces = nullptr;
// When positive, the peer freezes after this many frames, as a console that
// hangs: its clock no longer holds the other's back, and it stops.
size_t GFreezeAfterFrames = 0;
host::CoupledTime* GPeerTime = nullptr;
int GPeerIndex = 0;
// The screen once a page has come on top with a parameter: taken
// kPageCaptureFrames frames later (its box has opened over it by then).
constexpr size_t kPageCaptureFrames = 20;
u32 GCapturePage = 0;
s32 GCaptureParameter = 0;
size_t GCapturePageFrames = 0;
host::RgbaImage* GPageCapture = nullptr;
// The screen after these frames (0: none), taken into GShotScreens.
size_t GShotScreenFrames[2] = {0, 0};
host::RgbaImage GShotScreens[2];
// When positive, a test's kill limit: set on both consoles in the first
// frame that finds the rules applied.
s32 GKillLimitOverride = 0;
// The screen once the match results have been on top for kPageCaptureFrames
// frames, and the texts of their cells then (row by row, the local column,
// the other and the label).
host::RgbaImage* GResultsCapture = nullptr;
size_t GResultsFrames = 0;
std::vector<std::string> GResultsCells;
// When positive, a test's short match: once the first second of the match
// has run, the time left is set to this many seconds (on both consoles
// after the same lockstep frame, since the game's state decides when).
float GShortMatchSeconds = 0.0f;
// When positive, the peer holds its main loop for GStallMicroseconds of its
// clock after this many frames (a console that stalls and recovers), and the
// other's frame barrier waits that long for it.
size_t GStallAfterFrames = 0;
u64 GStallMicroseconds = 0;
// When positive, the peer moves its copy of the master's pawn aside after
// this many frames: its game parts from the other's.
size_t GPushPawnAfterFrames = 0;
// When positive, the peer's console goes away at its first frame at or after
// this time of its clock (microseconds): switched off (SIGKILL), or, with
// GGoneByQuit, asked to quit as the desk asks when its window is closed or a
// termination signal comes (the exit callback's request), its exit then
// ending the process at once as the program's does.
uint64_t GGoneAt = 0;
bool GGoneByQuit = false;
// The screens this peer showed at these frames of its run (filled in order).
std::vector<size_t> GScreenFrames;
std::vector<host::RgbaImage>* GScreens = nullptr;
// The screen of the first frame at or after this time of the peer's clock
// (microseconds; 0: none), taken into GClockScreen.
uint64_t GClockScreenAt = 0;
host::RgbaImage GClockScreen;

// The aim cases of a test (none by default): each puts the master's pawn in
// the first room's middle, the joiner's Distance units from it at Bearing
// (degrees), and the master's view behind the master's pawn on the line
// through both, as the d-pad's swing leaves it, with the pawn itself
// turned 70 degrees off that line. Case 0 is placed once the match's first
// second has run, each next one once the joiner has taken a hit more and no
// shot of the master's flies, so on both consoles after the same lockstep
// frame.
AKVTGameInfo* MatchGameInfo();

struct FAimCase
{
    float Bearing;
    float Distance;
};
std::vector<FAimCase> GAimCases;
size_t GAimPlaced = 0;

APawn* ShooterPawn(size_t Index)
{
    return GPlayerControllers[Index] ? GPlayerControllers[Index]->Pawn : nullptr;
}

void PlaceAimCase()
{
    if (GAimPlaced >= GAimCases.size()) return;
    AKVTGameInfo* Game = MatchGameInfo();
    APawn* Master = ShooterPawn(0);
    APawn* Joiner = ShooterPawn(1);
    AKVTPlayerController* View = AKVTPlayerController::CastObject(GPlayerControllers[0]);
    AKVTPlayerCam* Camera = View ? AKVTPlayerCam::CastObject(View->PlayerCamera) : nullptr;
    if (!Game || !Master || !Joiner || !Camera || !Master->Level || Game->TimeLimitSeconds > 299.0f) return;
    if (Joiner->Health != kPlayerPawnHealth - s32(GAimPlaced) * kShotDamage) return;
    for (AActor* Actor : Master->Level->Actors)
        if (Actor && Actor->IsA(AEProjectile::StaticClass())) return;
    const FAimCase& Case = GAimCases[GAimPlaced++];
    const float Angle = Case.Bearing * (3.14159265f / 180.0f);
    const FVector Along{std::cos(Angle), std::sin(Angle), 0.0f, 0.0f};
    const FVector At{-528.0f, 0.0f, Master->Location.Z, 0.0f};
    ULevel* Level = Master->Level;
    Level->SetActorLocation(Master, At);
    Master->Velocity = Master->Acceleration = FVector{};
    Master->Rotation = {0, s32((Case.Bearing + 70.0f) * (65536.0f / 360.0f)), 0};
    const FVector There = At + Along * Case.Distance;
    Level->SetActorLocation(Joiner, {There.X, There.Y, Joiner->Location.Z, 0.0f});
    Joiner->Velocity = Joiner->Acceleration = FVector{};
    // The view at the follow distance and height behind the pawn's camera
    // pivot, looking along the line; the pivot is where the camera last
    // tracked it, so that the view keeps its bearing while the pawn stands.
    const FVector Pivot = At + FVector{0.0f, 0.0f, kCameraPivotHeight, 0.0f};
    Level->SetActorLocation(View, Pivot - Along * kCameraFollowDistance +
                                      FVector{0.0f, 0.0f, kCameraFollowHeight, 0.0f});
    View->Rotation = {-2000, s32(Case.Bearing * (65536.0f / 360.0f)), 0};
    Camera->TrackedPawnLocation = Pivot;
}

AKVTGameInfo* MatchGameInfo()
{
    for (APlayerController* Player : GPlayerControllers)
        if (Player && Player->LevelInfo) return AKVTGameInfo::CastObject(Player->LevelInfo->Game);
    return nullptr;
}

void NotePeerFrame()
{
    // The engine's own calls, outside the host's allocation scope.
    PlaceAimCase();
    host::SystemAllocationScope HostScope;
    FPeerFrame Frame;
    Frame.Clock = host::Clock().NowMicroseconds();
    if (AKVTGameInfo* Game = MatchGameInfo())
    {
        if (GShortMatchSeconds > 0.0f && Game->TimeLimitSeconds < 299.0f)
        {
            Game->TimeLimitSeconds = GShortMatchSeconds;
            GShortMatchSeconds = 0.0f;
        }
        if (GKillLimitOverride > 0 && Game->MPSettings && (Game->MPFlags & KVTMP_RulesApplied))
        {
            Game->MPSettings->KillLimit = GKillLimitOverride;
            GKillLimitOverride = 0;
        }
        Frame.TimeLeft = Game->TimeLimitSeconds;
        Frame.MatchFlags = Game->MPFlags;
        if (Game->MPSettings)
        {
            Frame.KillLimit = Game->MPSettings->KillLimit;
            Frame.TimeLimitMinutes = Game->MPSettings->TimeLimitMinutes;
        }
    }
    if (const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr) Frame.TopPage = Top->Id;
    Frame.PageParameter = g_UiManager ? g_UiManager->PageParameter : 0;
    for (s32 i = 0; i < 2; i++)
        if (GPlayerControllers[i] && GPlayerControllers[i]->Pawn)
        {
            Frame.Pawns[i] = GPlayerControllers[i]->Pawn->Location;
            Frame.Health[i] = GPlayerControllers[i]->Pawn->Health;
        }
    for (s32 i = 0; i < 2; i++)
        if (AKVTPlayerController* Player = AKVTPlayerController::CastObject(GPlayerControllers[i]))
        {
            Frame.Kills[i] = Player->ScoreKills;
            Frame.Credits[i] = Player->ScoreCredits;
        }
    Frame.HudHealth = g_HudStatus.Health;
    GPeerFrames->push_back(Frame);
    for (int i = 0; i < 2; i++)
        if (GShotScreenFrames[i] == GPeerFrames->size()) GShotScreens[i] = host::DisplayedFrame();
    if (Frame.TopPage == MatchResultsPageHandler::kPageId && ++GResultsFrames == kPageCaptureFrames)
    {
        if (GResultsCapture) *GResultsCapture = host::DisplayedFrame();
        if (auto* Results = static_cast<MatchResultsPageHandler*>(
                GetPageHandlerMap().Find(MatchResultsPageHandler::kPageId));
            Results && Results->List)
            for (s32 Row = 0; Row < MatchResultsPageHandler::kRows; Row++)
                for (s32 Column = 0; Column < 3; Column++)
                {
                    std::string Text;
                    const pyrel::ListRow* Shown = Results->List->GetRow(Row);
                    if (Shown && u32(Column) < Shown->Cells.Num())
                        for (const char16_t* C = Shown->Cells[Column]->Text.CStr(); C && *C; C++)
                            Text += char(*C);
                    GResultsCells.push_back(Text);
                }
    }
    const bool PageOpen = Frame.TopPage == GCapturePage && Frame.PageParameter == GCaptureParameter;
    if (GPageCapture && (GCapturePageFrames > 0 || PageOpen) && ++GCapturePageFrames == kPageCaptureFrames)
        *GPageCapture = host::DisplayedFrame();
    if (GScreens && GScreens->size() < GScreenFrames.size() &&
        GPeerFrames->size() == GScreenFrames[GScreens->size()])
        GScreens->push_back(host::DisplayedFrame());
    if (GClockScreenAt && Frame.Clock >= GClockScreenAt)
    {
        GClockScreen = host::DisplayedFrame();
        GClockScreenAt = 0;
    }
    if (GStallAfterFrames && GPeerFrames->size() == GStallAfterFrames)
        host::Clock().Delay(GStallMicroseconds);
    if (GPushPawnAfterFrames && GPeerFrames->size() == GPushPawnAfterFrames && GPlayerControllers[0] &&
        GPlayerControllers[0]->Pawn)
        GPlayerControllers[0]->Pawn->Location.X += 64.0f;
    if (GFreezeAfterFrames && GPeerFrames->size() == GFreezeAfterFrames)
    {
        GPeerTime->Running[GPeerIndex].store(0);
        raise(SIGSTOP);
    }
    if (GGoneAt && Frame.Clock >= GGoneAt)
    {
        GGoneAt = 0;
        if (!GGoneByQuit) raise(SIGKILL);
        host::SetExitGameHook(
            []
            {
                std::fflush(nullptr);
                GPeerTime->Running[GPeerIndex].store(0);
                _exit(0);
            });
        host::RequestExit();
    }
}

// The screen taken from a thread of its own on the peer's clock, as the
// screen's own thread takes it, once the main loop's frame counter has stood
// still for Hold of the clock: before the first frame (the loop waits for
// the session) or after some (a frame barrier waits for the peer).
struct FStillScreen
{
    bool BeforeFirstFrame = false;
    u64 HoldMicroseconds = 0;
    host::RgbaImage Frame;
    std::atomic<bool> Taken{false};
};

void TakeScreenWhenStill(FStillScreen& Still)
{
    std::thread(
        [&Still]
        {
            host::SystemAllocationScope HostScope;
            u64 Counter = ~0ull, Since = 0;
            for (;;)
            {
                host::Clock().Delay(50000);
                const u64 Now = host::Clock().NowMicroseconds();
                const u64 Frames = GFrameCounter;
                const bool Waiting = GMainLoopRunning && (Still.BeforeFirstFrame ? Frames == 0 : Frames > 0);
                if (!Waiting || Frames != Counter)
                {
                    Counter = Waiting ? Frames : ~0ull;
                    Since = Now;
                }
                else if (Now - Since >= Still.HoldMicroseconds)
                {
                    Still.Frame = host::DisplayedFrame();
                    Still.Taken = true;
                    return;
                }
            }
        })
        .detach();
}

// The pad of the peer that stays: from From on, cross pressed for 100 ms
// every 400 ms, so that it confirms whatever box is up once the peer is gone
// (until then the presses travel as lockstep input, the same on both
// consoles).
std::vector<host::PadState> ConfirmingPadFrom(uint64_t From)
{
    std::vector<host::PadState> Script{{0, 0}};
    for (uint64_t At = From; At < 600000000; At += 400000)
    {
        Script.push_back({At, 0});
        Script.push_back({At + 300000, 0x4000});
    }
    return Script;
}

std::vector<host::PadState> ConfirmingPad()
{
    return ConfirmingPadFrom(0);
}

class SampleDiscMatch : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        GShortMatchSeconds = 0.0f;
        GAimCases.clear();
        GAimPlaced = 0;
        GShotScreenFrames[0] = GShotScreenFrames[1] = 0;
        GKillLimitOverride = 0;
        GResultsCapture = nullptr;
        GResultsFrames = 0;
        GPageCapture = nullptr;
        GCapturePageFrames = 0;
        GResultsCells.clear();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        Time = static_cast<host::CoupledTime*>(mmap(
            nullptr, sizeof(host::CoupledTime), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(Time, MAP_FAILED);
        new (Time) host::CoupledTime{};
    }
    void TearDown() override
    {
        for (pid_t Pid : Children)
            if (Pid > 0) kill(Pid, SIGKILL), waitpid(Pid, nullptr, 0);
        if (Time && Time != MAP_FAILED) munmap(Time, sizeof(host::CoupledTime));
        RelaunchTest::TearDown();
    }

    std::string PeerFile(int Peer, const char* Kind) const
    {
        return Files->Path() + "/peer" + std::to_string(Peer) + "." + Kind;
    }

    // Both peers wrote their file of the kind, the same bytes.
    void ExpectPeersWroteAlike(const char* Kind, const std::string& What = "") const
    {
        ::ExpectPeersWroteAlike(PeerFile(0, Kind), PeerFile(1, Kind), What);
    }
    // Both peers' state logs.
    void ReadStateLogs(FPeerStateLog (&Logs)[2]) const
    {
        Logs[0] = ReadPeerStateLog(PeerFile(0, "hashes"));
        Logs[1] = ReadPeerStateLog(PeerFile(1, "hashes"));
    }
    // Reads both peers' state logs into Logs and checks that they agree frame
    // by frame over the frames both logged, more than MinFrames of them: the
    // number of those frames.
    size_t ExpectHashLogsAgree(FPeerStateLog (&Logs)[2], size_t MinFrames) const
    {
        ReadStateLogs(Logs);
        return ExpectPeerLogsAgreeInOrder(Logs, MinFrames);
    }

    // Both peers' video memory, as the relaunch leaves it: the master is
    // station 1, the other station 2; each its own console's view of the
    // session. Each plays FrameLimit main-loop frames; both images carry
    // the master's session value unless the test gives each its own.
    // A match of 900 frames a kill ends: the master fires every half second
    // from 4 s to 6 s at the joiner, who stands, and wins.
    void StartAMatchTheMasterWinsByAKill()
    {
        const int FrameLimits[2] = {900, 900};
        VictoryChoice = 1;
        GKillLimitOverride = 1;
        WriteVideoMemory(FrameLimits);
        PeerPads[1] = {{0, 0, 128, 128}};
        PressSquare(PeerPads[0], 4000000, 500000, 5);
    }

    void WriteVideoMemory(const int FrameLimits[2], const s32* SessionValues = nullptr)
    {
        for (int Peer = 0; Peer < 2; Peer++)
        {
            relaunch_image::Match Game;
            Game.CommandLine = std::string(kSampleDiscNetworkMap) + ".vnt -net -lang en -UMD -framelimit " +
                               std::to_string(FrameLimits[Peer]);
            Game.SessionValue = SessionValues ? SessionValues[Peer] : 0x2f1d;
            Game.MapNumber = 0;
            // The match's rules (by default choice 1 of the kill limits, 3,
            // and of the time limits, 5 minutes).
            Game.VictoryCondition = VictoryChoice;
            Game.KillLimit = KillLimitChoice;
            Game.TimeLimit = TimeLimitChoice;
            relaunch_image::Peer Stations[2];
            for (int i = 0; i < 2; i++)
            {
                host::ScopedAdhocRegistry::Address(uint8_t(i + 1), Stations[i].Address);
                Stations[i].Master = i == 0;
                Stations[i].Name = StationNames[i];
            }
            Game.Local = Stations[Peer];
            Game.Remote = Stations[1 - Peer];
            ASSERT_TRUE(relaunch_image::WriteVideoMemoryFile(PeerFile(Peer, "vram"), Game));
        }
    }

    // Starts both peers; Checks(Peer, Frames, Traces) runs in each child after
    // its run, and its failures make the child exit with 1.
    template <class F> void StartPeers(const bool PadConfirms[2], F Checks)
    {
        for (int Peer = 0; Peer < PeerCount; Peer++)
            Time->Running[Peer].store(1);
        std::fflush(stdout);
        for (int Peer = 0; Peer < PeerCount; Peer++)
        {
            const pid_t Pid = fork();
            ASSERT_GE(Pid, 0);
            if (Pid == 0)
            {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                RunPeer(Peer, PadConfirms[Peer], Checks);
            }
            Children[Peer] = Pid;
        }
    }

    // Waits for both peers; true when each ran its checks without failure.
    void WaitForPeers(bool Passed[2])
    {
        WaitForPeerProcesses(Children, 2,
                             [&](int Peer, int Status)
                             {
                                 Time->Running[Peer].store(0);
                                 Children[Peer] = 0;
                                 Passed[Peer] = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
                             });
    }
    // Waits for both peers and expects each ran its checks (or its run,
    // What) without failure.
    void ExpectBothPeersPassed(const char* What = "checks")
    {
        bool Passed[2] = {false, false};
        WaitForPeers(Passed);
        EXPECT_TRUE(Passed[0] && Passed[1]) << "a peer's " << What << " failed (above)";
    }
    // A file that both peers' checks wrote: its kind and what it holds.
    struct FAlikeFile
    {
        const char* Kind;
        const char* What = "";
    };
    // The end of a run whose two consoles must agree: both peers' checks
    // passed, both wrote each file of Alike the same, and their state logs
    // (read into Logs) agree frame by frame over more than MinFrames frames.
    // The number of frames both logged.
    size_t ExpectPeersPassedAndAgreed(FPeerStateLog (&Logs)[2], size_t MinFrames,
                                      std::initializer_list<FAlikeFile> Alike = {})
    {
        ExpectBothPeersPassed();
        for (const FAlikeFile& File : Alike)
            ExpectPeersWroteAlike(File.Kind, File.What);
        return ExpectHashLogsAgree(Logs, MinFrames);
    }
    size_t ExpectPeersPassedAndAgreed(size_t MinFrames, std::initializer_list<FAlikeFile> Alike = {})
    {
        FPeerStateLog Logs[2];
        return ExpectPeersPassedAndAgreed(Logs, MinFrames, Alike);
    }

    template <class F> [[noreturn]] void RunPeer(int Peer, bool PadConfirms, F Checks)
    {
        host::IdleClock PeerClock(*Time, Peer);
        host::SetClock(&PeerClock);
        // The sound paced by the peer's clock, as the headless program's is
        // (an output nothing paces would mix as fast as the processor runs).
        host::AudioSinkOptions Sink;
        Sink.RealTime = true;
        host::ConfigureAudioSink(Sink);
        // The relaunch's video memory: the peer's file, as HALVORN_VRAM_FILE
        // would map it.
        {
            std::ifstream In(PeerFile(Peer, "vram"), std::ios::binary);
            In.read(reinterpret_cast<char*>(host::kVideoMemoryBase), std::streamsize(host::kVideoMemorySize));
        }
        Registry.Use(uint8_t(Peer + 1));
        GPeerTime = Time;
        GPeerIndex = Peer;
        GFreezeAfterFrames = FreezeAfterFrames[Peer];
        GStallAfterFrames = StallAfterFrames[Peer];
        GPushPawnAfterFrames = PushPawnAfterFrames[Peer];
        GGoneAt = GoneAt[Peer];
        GGoneByQuit = GoneByQuit;
        GStallMicroseconds = StallMicroseconds;
        std::vector<host::RgbaImage> Screens;
        GScreenFrames = ScreenFrames[Peer];
        GScreens = &Screens;
        if (StillScreen && Peer == 0) TakeScreenWhenStill(*StillScreen);
        GClockScreenAt = ClockScreenAt[Peer];
        setenv(kStateHashFileVariable, PeerFile(Peer, "hashes").c_str(), 1);
        if (PadConfirms)
            host::SetPadScript(ConfirmingPad());
        else if (!PeerPads[Peer].empty())
            host::SetPadScript(PeerPads[Peer]);
        std::vector<FPeerFrame> Frames;
        std::vector<std::string> Traces;
        GPeerFrames = &Frames;
        GPeerTraces = &Traces;
        GPollHostPipe = &NotePeerFrame;
        GTraceHook = [](s32, const char* Text)
        {
            host::SystemAllocationScope HostScope;
            GPeerTraces->emplace_back(Text);
        };
        GDebugPrintHook = [](const char* Text)
        {
            host::SystemAllocationScope HostScope;
            GPeerTraces->emplace_back(Text);
        };
        GNextUseMemoryImage = 0;
        InstallEdramCommandLine();
        const int Result = RunEntry(&LauncherMain, {"-uEdram "});
        EXPECT_EQ(Result, 0) << "peer " << Peer;
        if constexpr (std::is_invocable_v<F, int, const std::vector<FPeerFrame>&,
                                          const std::vector<std::string>&,
                                          const std::vector<host::RgbaImage>&>)
            Checks(Peer, Frames, Traces, Screens);
        else
            Checks(Peer, Frames, Traces);
        // A failed peer shows what it traced and the pages it showed.
        if (::testing::Test::HasFailure())
        {
            for (const std::string& Line : Traces)
                std::printf("peer %d: %s\n", Peer, Line.c_str());
            for (size_t i = 0; i < Frames.size(); i++)
                if (i == 0 || Frames[i].TopPage != Frames[i - 1].TopPage ||
                    Frames[i].PageParameter != Frames[i - 1].PageParameter)
                    std::printf("peer %d: frame %zu: page %08x (%d)\n", Peer, i + 1, Frames[i].TopPage,
                                Frames[i].PageParameter);
        }
        std::fflush(stdout);
        Time->Running[Peer].store(0);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }

    // Waits for the master alone (the other, frozen or never started, is
    // killed with the test); true when its checks passed.
    bool WaitForMaster()
    {
        int Status = 0;
        waitpid(Children[0], &Status, 0);
        Children[0] = 0;
        Time->Running[0].store(0);
        return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }

    host::ScopedAdhocRegistry Registry;
    // The session's rules as choices of the host page.
    s32 VictoryChoice = 0, KillLimitChoice = 1, TimeLimitChoice = 1;
    // The players' names, the master's first.
    const char* StationNames[2] = {"Master", "Joiner"};
    // How many peers start (the master first), and after how many frames
    // each freezes (0: never).
    int PeerCount = 2;
    size_t FreezeAfterFrames[2] = {0, 0};
    // After how many frames each stalls for StallMicroseconds (0: never).
    size_t StallAfterFrames[2] = {0, 0};
    u64 StallMicroseconds = 0;
    // After how many frames each moves its copy of the master's pawn (0: never).
    size_t PushPawnAfterFrames[2] = {0, 0};
    // When each peer's console goes away (its clock, microseconds; 0:
    // never), and whether by a quit rather than switched off.
    uint64_t GoneAt[2] = {0, 0};
    bool GoneByQuit = false;
    // The frames at which each peer's screen is kept for its checks.
    std::vector<size_t> ScreenFrames[2];
    // The master's screen taken while its frame counter stands still.
    FStillScreen* StillScreen = nullptr;
    // When each peer's screen is taken at its clock (microseconds; 0: never).
    uint64_t ClockScreenAt[2] = {0, 0};
    // Each peer's own pad script, when the test gives one.
    std::vector<host::PadState> PeerPads[2];
    host::CoupledTime* Time = nullptr;
    pid_t Children[2] = {0, 0};
};

bool HasTrace(const std::vector<std::string>& Traces, const std::string& Text)
{
    return std::find(Traces.begin(), Traces.end(), Text) != Traces.end();
}

// How many pixels of the HUD's health bar are lit (its green) in a column
// through the bar's middle, on the console's screen.
int LitHealthBarPixels(const host::RgbaImage& Screen)
{
    constexpr int Column = 30, Top = 150, Bottom = 250;
    int Lit = 0;
    for (int Y = Top; Y < Bottom && Y < Screen.Height && Column < Screen.Width; Y++)
    {
        const uint8_t* P = &Screen.Pixels[size_t(Y * Screen.Width + Column) * 4];
        if (std::abs(P[0] - 0x40) < 24 && std::abs(P[1] - 0xD0) < 24 && std::abs(P[2] - 0x60) < 24) Lit++;
    }
    return Lit;
}

// Both peers reach lockstep frame 1000 with the same state after every
// frame, and neither sets a desynchronisation bit.
TEST_F(SampleDiscMatch, BothPeersPlayAThousandLockstepFramesWithEqualState)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {1005, 1005};
    WriteVideoMemory(FrameLimits);
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_EQ(Frames.size(), 1005u) << "peer " << Peer;
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   // No error box over the match.
                   for (size_t i = 0; i < Frames.size(); i++)
                       if (Frames[i].TopPage == NetworkErrorPageHandler::kPageId)
                       {
                           ADD_FAILURE() << "peer " << Peer << " shows the network error page at frame "
                                         << i + 1 << " (" << Frames[i].PageParameter << ")";
                           break;
                       }
               });
    ExpectBothPeersPassed();

    FPeerStateLog Logs[2];
    ReadStateLogs(Logs);
    for (const FPeerStateLog& Log : Logs)
    {
        EXPECT_EQ(Log.Desync, 0);
        ASSERT_GE(Log.Frames.size(), 1000u);
        EXPECT_EQ(Log.Frames[999].first, 1000);
    }
    ExpectPeerLogsAgreeInOrder(Logs, 999u);
}

// Each player's pawn moves by its own console's pad: both sticks are pushed
// up (forward, the view's and the pawn's facing, +X), the master's for two
// seconds of the match and the joiner's for one. On both consoles the
// master's pawn walks about twice as far as the joiner's (a second at full
// speed is 440 units), the two consoles agree on where both stand, and their
// state hashes are equal frame by frame and change while the pawns walk.
TEST_F(SampleDiscMatch, EachPawnMovesByItsOwnPadAndBothPeersAgree)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {200, 200};
    WriteVideoMemory(FrameLimits);
    // Stick bytes: 128 the middle, 0 full up.
    PeerPads[0] = {{0, 0, 128, 128}, {4000000, 0, 128, 0}, {6000000, 0, 128, 128}};
    PeerPads[1] = {{0, 0, 128, 128}, {4000000, 0, 128, 0}, {5000000, 0, 128, 128}};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [this](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   ASSERT_GT(Frames.size(), 20u) << "peer " << Peer;
                   // Each pawn's walk from where it stood at frame 20.
                   FVector Walked[2];
                   for (int i = 0; i < 2; i++)
                       Walked[i] = Frames.back().Pawns[i] - Frames[19].Pawns[i];
                   EXPECT_GT(Walked[0].X, 700.0f) << "peer " << Peer << ": the master's pawn";
                   EXPECT_GT(Walked[1].X, 300.0f) << "peer " << Peer << ": the joiner's pawn";
                   EXPECT_LT(Walked[1].X, 600.0f) << "peer " << Peer << ": the joiner's pawn";
                   for (int i = 0; i < 2; i++)
                       EXPECT_NEAR(Walked[i].Y, 0.0f, 1.0f) << "peer " << Peer << ": pawn " << i;
                   // Both consoles' records of where the pawns end.
                   std::ofstream Out(PeerFile(Peer, "pawns"));
                   for (int i = 0; i < 2; i++)
                       Out << Frames.back().Pawns[i].X << " " << Frames.back().Pawns[i].Y << " "
                           << Frames.back().Pawns[i].Z << "\n";
               });
    // The same frames, the same pawns.
    FPeerStateLog Logs[2];
    const size_t Common = ExpectPeersPassedAndAgreed(Logs, 100u, {{"pawns"}});
    size_t Changes = 0;
    for (size_t i = 1; i < Common; i++)
        Changes += Logs[0].Frames[i].second != Logs[0].Frames[i - 1].second;
    EXPECT_GT(Changes, Common / 2);
}

// The master presses start (at 4 s of the match): its console opens the
// pause menu over the HUD, the joiner's console, which runs the master's
// input as well, does not; the lockstep goes on with equal state.
TEST_F(SampleDiscMatch, StartOpensThePauseMenuOnlyOnThePressingPlayersConsole)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {120, 120};
    WriteVideoMemory(FrameLimits);
    PeerPads[0] = {{0, 0, 128, 128}, {4000000, PSP_CTRL_START, 128, 128}, {4150000, 0, 128, 128}};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   ASSERT_GT(Frames.size(), 100u) << "peer " << Peer;
                   const bool Paused = std::any_of(Frames.begin(), Frames.end(),
                                                   [](const FPeerFrame& Frame) {
                                                       return Frame.TopPage == QuitToMenuPageHandler::kPageId;
                                                   });
                   EXPECT_EQ(Paused, Peer == 0) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().TopPage, Peer == 0 ? QuitToMenuPageHandler::kPageId : kHudPageId)
                       << "peer " << Peer;
               });
    ExpectPeersPassedAndAgreed(80u);
}

// Start pressed again (Escape at the desk) closes the pause menu it opened:
// the master's console is back on the HUD, and stays there, while the
// match goes on with equal state.
TEST_F(SampleDiscMatch, StartAgainClosesThePauseMenu)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {140, 140};
    WriteVideoMemory(FrameLimits);
    PeerPads[0] = {{0, 0, 128, 128},
                   {4000000, PSP_CTRL_START, 128, 128},
                   {4150000, 0, 128, 128},
                   {5000000, PSP_CTRL_START, 128, 128},
                   {5150000, 0, 128, 128}};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>&)
               {
                   ASSERT_GT(Frames.size(), 100u) << "peer " << Peer;
                   size_t Opened = 0, Closed = 0;
                   for (size_t i = 0; i < Frames.size(); i++)
                   {
                       const bool Paused = Frames[i].TopPage == QuitToMenuPageHandler::kPageId;
                       if (!Opened && Paused) Opened = i + 1;
                       if (Opened && !Closed && !Paused) Closed = i + 1;
                   }
                   if (Peer == 1)
                   {
                       EXPECT_EQ(Opened, 0u) << "the joiner's console never pauses";
                       return;
                   }
                   ASSERT_GT(Opened, 0u) << "the first start opened no pause menu";
                   ASSERT_GT(Closed, Opened) << "the second start did not close it";
                   for (size_t i = Closed - 1; i < Frames.size(); i++)
                       EXPECT_EQ(Frames[i].TopPage, kHudPageId) << "frame " << i + 1;
               });
    ExpectPeersPassedAndAgreed(80u);
}

// The master works its pause menu while the match runs: the stick and the
// d-pad move the cursor down to the quit row, cross opens the quit question,
// left and right move its focus, cross on "no" closes it, the stick and the
// d-pad go back up and cross resumes. The menu's presses are its own: the
// other console runs them on no pawn, and no d-pad swings a view on the
// pressing console only. Then both sticks walk the pawns, and the two
// consoles keep equal state to the end.
TEST_F(SampleDiscMatch, PressesInThePauseMenuMoveNoPawnAndBothConsolesStayAlike)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {330, 330};
    WriteVideoMemory(FrameLimits);
    struct FPress
    {
        u32 Buttons;
        u8 StickX, StickY;
    };
    // Stick bytes: 128 the middle, 0 full up, 255 full down.
    const FPress Presses[] = {
        {PSP_CTRL_START, 128, 128}, // opens the pause menu
        {0, 128, 255},              // stick down: the settings row
        {PSP_CTRL_DOWN, 128, 128},  // d-pad down: the quit row
        {PSP_CTRL_CROSS, 128, 128}, // the quit question, "no" focused
        {PSP_CTRL_LEFT, 128, 128},  // focus moves left
        {PSP_CTRL_RIGHT, 128, 128}, // and back to "no"
        {PSP_CTRL_CROSS, 128, 128}, // "no": the question closes
        {0, 128, 0},                // stick up: the settings row
        {PSP_CTRL_UP, 128, 128},    // d-pad up: the resume row
        {PSP_CTRL_CROSS, 128, 128}, // resume
    };
    uint64_t At = 4000000;
    PeerPads[0] = {{0, 0, 128, 128}};
    for (const FPress& Press : Presses)
    {
        PeerPads[0].push_back({At, Press.Buttons, Press.StickX, Press.StickY});
        PeerPads[0].push_back({At + kPressHold, 0, 128, 128});
        At += 600000;
    }
    // Back in the match, both walk forward for a second.
    const uint64_t Walk = At + 500000;
    for (int Peer = 0; Peer < 2; Peer++)
    {
        if (Peer == 1) PeerPads[1] = {{0, 0, 128, 128}};
        PeerPads[Peer].push_back({Walk, 0, 128, 0});
        PeerPads[Peer].push_back({Walk + 1000000, 0, 128, 128});
    }
    const bool Pads[2] = {false, false};
    StartPeers(
        Pads,
        [Walk](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
        {
            EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
            ASSERT_GT(Frames.size(), 100u) << "peer " << Peer;
            ASSERT_GT(Frames.back().Clock, Walk + 1500000) << "peer " << Peer << ": the walk was cut short";
            size_t Opened = 0, Closed = 0;
            for (size_t i = 0; i < Frames.size(); i++)
            {
                const bool Paused = Frames[i].TopPage == QuitToMenuPageHandler::kPageId;
                if (!Opened && Paused) Opened = i + 1;
                if (Opened && !Closed && !Paused) Closed = i + 1;
            }
            if (Peer == 0)
            {
                // The menu took every press: the question opened over it and
                // closed on "no", and the resume row gave play back.
                constexpr u32 kQuestionPageId = 0xdaad0b47;
                std::vector<u32> Tops;
                for (const FPeerFrame& Frame : Frames)
                    if (Tops.empty() || Tops.back() != Frame.TopPage) Tops.push_back(Frame.TopPage);
                EXPECT_EQ(Tops, (std::vector<u32>{kHudPageId, QuitToMenuPageHandler::kPageId, kQuestionPageId,
                                                  QuitToMenuPageHandler::kPageId, kHudPageId}));
                ASSERT_GT(Opened, 0u) << "start opened no pause menu";
                ASSERT_GT(Closed, Opened) << "cross on the resume row did not close it";
                // Resumed, not quit: back on the HUD before the walk.
                EXPECT_LT(Frames[Closed - 1].Clock, Walk);
                EXPECT_EQ(Frames.back().TopPage, kHudPageId);
                // The master's pawn stood still while the menu was up.
                EXPECT_NEAR((Frames[Closed - 1].Pawns[0] - Frames[Opened - 1].Pawns[0]).Size(), 0.0f, 1.0f);
            }
            else
                EXPECT_EQ(Opened, 0u) << "the joiner's console never pauses";
            // Both pawns walked after the menu.
            const auto WalkFrom =
                std::find_if(Frames.begin(), Frames.end(),
                             [Walk](const FPeerFrame& Frame) { return Frame.Clock >= Walk; });
            ASSERT_NE(WalkFrom, Frames.end());
            for (int i = 0; i < 2; i++)
                EXPECT_GT((Frames.back().Pawns[i] - WalkFrom->Pawns[i]).Size(), 200.0f)
                    << "peer " << Peer << ": pawn " << i;
        });
    ExpectPeersPassedAndAgreed(200u);
}

// The master fires once (its square button, at 4 s of the match): its
// pawn faces the joiner's along +X through the doorway, the shot flies to it
// and hurts it by the shot's damage; on both consoles the joiner's health
// falls by that much in the same lockstep frame, the master's stays whole,
// and the state hashes (which cover health) agree frame by frame. Each
// console's HUD shows its own player's health: the master's bar stays full
// on its screen, the joiner's falls to three quarters on its own.
TEST_F(SampleDiscMatch, AShotHurtsTheOtherPlayerOnBothConsolesAlike)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {200, 200};
    WriteVideoMemory(FrameLimits);
    GShotScreenFrames[0] = 20;
    GShotScreenFrames[1] = 190;
    PeerPads[0] = {{0, 0, 128, 128}, {4000000, 0x8000, 128, 128}, {kPressHold + 4000000, 0, 128, 128}};
    PeerPads[1] = {{0, 0, 128, 128}};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [this](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   ASSERT_GT(Frames.size(), 20u) << "peer " << Peer;
                   EXPECT_EQ(Frames[19].Health[1], kPlayerPawnHealth) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().Health[0], kPlayerPawnHealth) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().Health[1], kPlayerPawnHealth - kShotDamage) << "peer " << Peer;
                   // The HUD follows the console's own player only.
                   // (the HUD reads the health of this frame or the last)
                   for (size_t i = 20; i < Frames.size(); i++)
                       ASSERT_TRUE(Frames[i].HudHealth == float(Frames[i].Health[Peer]) ||
                                   Frames[i].HudHealth == float(Frames[i - 1].Health[Peer]))
                           << "peer " << Peer << " frame " << i + 1 << ": " << Frames[i].HudHealth;
                   const int Before = LitHealthBarPixels(GShotScreens[0]);
                   const int After = LitHealthBarPixels(GShotScreens[1]);
                   EXPECT_GT(Before, 40) << "peer " << Peer << ": the full bar";
                   if (Peer == 0)
                       EXPECT_EQ(After, Before) << "the master, never hit, sees its bar full";
                   else
                       EXPECT_NEAR(After, Before * (kPlayerPawnHealth - kShotDamage) / kPlayerPawnHealth, 2)
                           << "the joiner sees its own loss";
                   // The frame the hit lands in, for the other console.
                   size_t HitFrame = 0;
                   for (size_t i = 0; i < Frames.size() && !HitFrame; i++)
                       if (Frames[i].Health[1] != kPlayerPawnHealth) HitFrame = i + 1;
                   std::ofstream Out(PeerFile(Peer, "hit"));
                   Out << HitFrame << "\n";
               });
    ExpectPeersPassedAndAgreed(100u);

    size_t HitFrames[2] = {0, 0};
    for (int Peer = 0; Peer < 2; Peer++)
        std::ifstream(PeerFile(Peer, "hit")) >> HitFrames[Peer];
    EXPECT_GT(HitFrames[0], 0u);
    EXPECT_EQ(HitFrames[0], HitFrames[1]);
}

// The master's shots go where his aim mark stands, whatever the view's
// bearing: the view behind his pawn on the line through the joiner's (the
// mark on the joiner, as after the d-pad's swing), his pawn turned 70
// degrees off that line, at three bearings and 150 to 300 units (3 to 6 m).
// His square pressed once a second: every shot hits, on both consoles
// alike (the joiner's health falls by a shot's damage each time, to a
// quarter), and the state hashes agree frame by frame.
TEST_F(SampleDiscMatch, ShotsGoWhereTheAimMarkStandsAtEveryViewBearing)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {240, 240};
    WriteVideoMemory(FrameLimits);
    GAimCases = {{0.0f, 250.0f}, {135.0f, 150.0f}, {250.0f, 300.0f}};
    PeerPads[0] = {{0, 0, 128, 128}};
    PressSquare(PeerPads[0], 5000000, 1000000, GAimCases.size());
    PeerPads[1] = {{0, 0, 128, 128}};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [this](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   ASSERT_GT(Frames.size(), 20u) << "peer " << Peer;
                   EXPECT_EQ(GAimPlaced, GAimCases.size()) << "peer " << Peer << ": a case never hit";
                   const s32 Left = kPlayerPawnHealth - s32(GAimCases.size()) * kShotDamage;
                   EXPECT_EQ(Frames.back().Health[1], Left) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().Health[0], kPlayerPawnHealth) << "peer " << Peer;
                   std::string Hits;
                   for (size_t i = 1; i < Frames.size(); i++)
                       if (Frames[i].Health[1] != Frames[i - 1].Health[1])
                           Hits += std::to_string(i + 1) + " " + std::to_string(Frames[i].Health[1]) + "\n";
                   std::ofstream(PeerFile(Peer, "hits")) << Hits;
               });
    ExpectPeersPassedAndAgreed(150u, {{"hits", "the hits in the same frames"}});
}

// The master fires until the joiner falls (its square button every half
// second from 4 s of the match, as many shots as the joiner's health takes):
// on both consoles, in the same lockstep frame, the joiner's health reaches
// 0 and the master scores a kill; kFallenDelay later the joiner rises again
// with full health at the player start farthest from the master (its own,
// across the doorway) and walks. The state hashes agree frame by frame.
TEST_F(SampleDiscMatch, AKilledPlayerRisesAgainAndTheKillerScores)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {220, 220};
    WriteVideoMemory(FrameLimits);
    constexpr s32 kShots = kPlayerPawnHealth / kShotDamage;
    PressSquare(PeerPads[0], 4000000, 500000, size_t(kShots));
    PeerPads[1] = {{0, 0, 128, 128}};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [this](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   ASSERT_GT(Frames.size(), 20u) << "peer " << Peer;
                   const FVector Start = Frames[19].Pawns[1];
                   size_t Fell = 0, Rose = 0;
                   for (size_t i = 0; i < Frames.size(); i++)
                   {
                       if (!Fell && Frames[i].Health[1] == 0) Fell = i + 1;
                       if (Fell && !Rose && Frames[i].Health[1] == kPlayerPawnHealth) Rose = i + 1;
                       // The kill counts once, when the joiner falls.
                       EXPECT_EQ(Frames[i].Kills[0], Fell ? 1 : 0) << "peer " << Peer << " frame " << i + 1;
                       EXPECT_EQ(Frames[i].Kills[1], 0) << "peer " << Peer << " frame " << i + 1;
                   }
                   if (!Fell)
                   {
                       // Where the presses fell: the clock and the joiner's
                       // health at each change.
                       std::string Track;
                       for (size_t i = 0; i < Frames.size(); i++)
                           if (i == 0 || Frames[i].Health[1] != Frames[i - 1].Health[1] ||
                               i + 1 == Frames.size())
                               Track += " frame " + std::to_string(i + 1) + " at " +
                                        std::to_string(Frames[i].Clock / 1000) +
                                        " ms: " + std::to_string(Frames[i].Health[1]) + ";";
                       ADD_FAILURE() << "peer " << Peer << ": the joiner never fell:" << Track;
                       return;
                   }
                   ASSERT_GT(Rose, Fell) << "peer " << Peer << ": the joiner never rose";
                   // Two seconds of 50 ms frames, give or take the timer's frame.
                   EXPECT_NEAR(double(Rose - Fell), kFallenDelay / 0.05, 2.0) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().Health[0], kPlayerPawnHealth) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().Health[1], kPlayerPawnHealth) << "peer " << Peer;
                   // Risen at its start, on the floor again.
                   EXPECT_NEAR(Frames.back().Pawns[1].X, Start.X, 1.0f) << "peer " << Peer;
                   EXPECT_NEAR(Frames.back().Pawns[1].Y, Start.Y, 1.0f) << "peer " << Peer;
                   EXPECT_NEAR(Frames.back().Pawns[1].Z, Start.Z, 1.0f) << "peer " << Peer;
                   std::ofstream Out(PeerFile(Peer, "fell"));
                   Out << Fell << " " << Rose << "\n";
               });
    ExpectPeersPassedAndAgreed(150u, {{"fell", "the fall and the rise in the same frames"}});
}

// The session's rules reach the game info in both programs: the settings
// object holds the kill limit (3) and the time limit (5 minutes), the time
// left starts at 300 s and falls by the game's 0.05 s a frame. Shortened to
// 2 s after the match's first second, it runs out 40 frames later: on both
// consoles in the same frame the time left is 0, the match is over and,
// neither player having scored, each console shows the mission-end page
// with the lost parameter. The state hashes agree frame by frame.
TEST_F(SampleDiscMatch, TheTimeRunsOutOnBothConsolesInTheSameFrame)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {130, 130};
    WriteVideoMemory(FrameLimits);
    GShortMatchSeconds = 2.0f;
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [this](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   ASSERT_GT(Frames.size(), 100u) << "peer " << Peer;
                   const FPeerFrame& First = Frames.front();
                   EXPECT_EQ(First.KillLimit, 3) << "peer " << Peer;
                   EXPECT_EQ(First.TimeLimitMinutes, 5) << "peer " << Peer;
                   EXPECT_NE(First.MatchFlags & KVTMP_RulesApplied, 0u) << "peer " << Peer;
                   EXPECT_LE(First.TimeLeft, 300.0f) << "peer " << Peer;
                   EXPECT_GT(First.TimeLeft, 299.0f) << "peer " << Peer;
                   size_t Short = 0, Over = 0;
                   for (size_t i = 1; i < Frames.size(); i++)
                   {
                       const float Step = Frames[i - 1].TimeLeft - Frames[i].TimeLeft;
                       if (!Short && Frames[i].TimeLeft <= 2.0f)
                       {
                           Short = i + 1;
                       }
                       else if (!Over && Frames[i - 1].TimeLeft > 0.0f && Frames[i - 1].TimeLeft < 299.9f)
                       {
                           // A frame of play: the game's delta, or the last
                           // piece of time.
                           EXPECT_TRUE(std::abs(Step) < 1e-4f || std::abs(Step - 0.05f) < 1e-4f ||
                                       Frames[i].TimeLeft == 0.0f)
                               << "peer " << Peer << " frame " << i + 1 << ": " << Step;
                       }
                       if (!Over && (Frames[i].MatchFlags & kMatchOverFlag)) Over = i + 1;
                   }
                   ASSERT_GT(Short, 0u) << "peer " << Peer;
                   ASSERT_GT(Over, Short) << "peer " << Peer << ": the match never ended";
                   EXPECT_NEAR(double(Over - Short), 2.0 / 0.05, 1.0) << "peer " << Peer;
                   EXPECT_EQ(Frames[Over - 1].TimeLeft, 0.0f) << "peer " << Peer;
                   // Over for good: the time stays at 0, the end page stays.
                   EXPECT_EQ(Frames.back().TimeLeft, 0.0f) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().TopPage, MissionEndPageHandler::kPageId) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().PageParameter, 0) << "peer " << Peer;
                   std::ofstream Out(PeerFile(Peer, "over"));
                   Out << Short << " " << Over << "\n";
               });
    ExpectPeersPassedAndAgreed(100u, {{"over", "the match ends in the same frame on both consoles"}});
}

// A match with a time limit (5 minutes here) shows its clock on the HUD of
// both consoles, counting down: at the 100th frame of the match (5 s in)
// it reads 04:55 on the master's screen (a frame reference).
TEST_F(SampleDiscMatch, AMatchWithATimeLimitShowsItsClockOnTheHud)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {110, 110};
    WriteVideoMemory(FrameLimits);
    ScreenFrames[0] = {100};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>&,
                  const std::vector<host::RgbaImage>& Screens)
               {
                   EXPECT_EQ(Frames.size(), 110u) << "peer " << Peer;
                   if (Peer != 0) return;
                   ASSERT_EQ(Screens.size(), 1u);
                   ExpectFrameMatches(Screens[0], "match_hud_clock");
               });
    ExpectBothPeersPassed();
}

// The kill limit ends the match: the master fires at the joiner every half
// second until it has felled it three times (the session's kill limit); in
// the frame of the third kill the match is over on both consoles, and the
// master's console shows the mission-end page as won (1), the joiner's as
// lost (0). The master's shots after the end score nothing; each player's
// confirm answers its own console's page (the other's input plays its pawn,
// not these menus) and leads to the match results.
TEST_F(SampleDiscMatch, TheKillLimitEndsTheMatchWithTheKillerAsWinner)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {440, 440};
    WriteVideoMemory(FrameLimits);
    PressSquare(PeerPads[0], 4000000, 500000, 29); // the last at 18 s
    PeerPads[0].push_back({19000000, 0x4000, 128, 128});
    PeerPads[0].push_back({19200000, 0, 128, 128});
    PeerPads[1] = {{0, 0, 128, 128}, {19000000, 0x4000, 128, 128}, {19200000, 0, 128, 128}};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [this](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   size_t Third = 0, Over = 0;
                   for (size_t i = 0; i < Frames.size(); i++)
                   {
                       if (!Third && Frames[i].Kills[0] == 3) Third = i + 1;
                       if (!Over && (Frames[i].MatchFlags & kMatchOverFlag)) Over = i + 1;
                   }
                   ASSERT_GT(Third, 0u) << "peer " << Peer << ": the master never scored three kills";
                   ASSERT_GT(Over, 0u) << "peer " << Peer << ": the match never ended";
                   // The rules see the kill in its frame or the next.
                   EXPECT_GE(Over, Third) << "peer " << Peer;
                   EXPECT_LE(Over, Third + 1) << "peer " << Peer;
                   EXPECT_EQ(Frames[Over - 1].Kills[1], 0) << "peer " << Peer;
                   EXPECT_GT(Frames[Over - 1].TimeLeft, 200.0f) << "peer " << Peer;
                   EXPECT_EQ(Frames.back().Kills[0], 3) << "peer " << Peer;
                   // The page each console opened at the end.
                   EXPECT_EQ(Frames[Over - 1].TopPage, MissionEndPageHandler::kPageId) << "peer " << Peer;
                   EXPECT_EQ(Frames[Over - 1].PageParameter, Peer == 0 ? 1 : 0) << "peer " << Peer;
                   // Each console's own confirm: both go on to the results.
                   EXPECT_EQ(Frames.back().TopPage, MatchResultsPageHandler::kPageId) << "peer " << Peer;
                   std::ofstream Out(PeerFile(Peer, "over"));
                   Out << Third << " " << Over << "\n";
               });
    ExpectPeersPassedAndAgreed(300u, {{"over", "the third kill and the end in the same frames"}});
}

// The results' table as this console showed it (GResultsCells), after a
// match in which the master felled the joiner Kills times and the joiner
// never fired: row by row the credits, the shots fired (every hit among
// them; the shots at the fallen joiner miss), the hits (every kill took
// kShotsToFell), the deaths, the kills and the score (Score the master's,
// what the victory counted), this console's player in the first column.
// The master's and the joiner's cells, row by row, go to the file Kept, so
// that the two consoles' tables can be compared.
void ExpectResultsTellTheMatch(int Peer, s32 Kills, s32 Score, const std::string& Kept)
{
    ASSERT_EQ(GResultsCells.size(), size_t(3 * MatchResultsPageHandler::kRows)) << "peer " << Peer;
    constexpr s32 kShotsToFell = kPlayerPawnHealth / kShotDamage;
    const size_t MasterColumn = Peer == 0 ? 0 : 1, JoinerColumn = 1 - MasterColumn;
    auto Cell = [](s32 Row, size_t Column) { return GResultsCells[size_t(Row) * 3 + Column]; };
    const s32 Master[MatchResultsPageHandler::kRows] = {
        Kills * kKillCredits, -1, Kills * kShotsToFell, 0, Kills, Score};
    const s32 Joiner[MatchResultsPageHandler::kRows] = {0, 0, 0, Kills, 0, 0};
    std::ofstream Out(Kept);
    for (s32 Row = 0; Row < MatchResultsPageHandler::kRows; Row++)
    {
        if (Master[Row] >= 0)
        {
            EXPECT_EQ(Cell(Row, MasterColumn), std::to_string(Master[Row]))
                << "peer " << Peer << " row " << Row;
        }
        EXPECT_EQ(Cell(Row, JoinerColumn), std::to_string(Joiner[Row])) << "peer " << Peer << " row " << Row;
        Out << Cell(Row, MasterColumn) << " " << Cell(Row, JoinerColumn) << "\n";
    }
    EXPECT_GE(std::atoi(Cell(1, MasterColumn).c_str()), Kills * kShotsToFell) << "peer " << Peer;
}

// A match ends on the limit of the victory it is played for, on both
// consoles in the same frame: with the host page's defaults (victory by
// credits, 400 of them, no time or kill limit) at the fourth kill, each
// worth kKillCredits credits; by kills with a kill limit of 1 at the first.
// The master fires at the joiner every half second until then. Each
// console shows its own player's mission-end page (the master's won, the
// joiner's lost); each player's confirm leads to the match results, which
// tell the match alike on both consoles (ExpectResultsTellTheMatch; the
// master's results page, with the defaults, as a frame reference), and the
// next confirm travels back to the front end.
struct FMatchEndCase
{
    const char* Name;
    s32 Victory, KillLimitChoice, TimeLimitChoice;
    s32 KillLimit; // set after the rules when positive
    s32 EndKills;  // the master's kills that end the match
    uint64_t LastShotUs;
    const char* Reference;  // the master's results page
    const char* Players[2]; // the master's name and the joiner's
};

class SampleDiscMatchEnd : public SampleDiscMatch, public ::testing::WithParamInterface<FMatchEndCase>
{
};

TEST_P(SampleDiscMatchEnd, TheLimitEndsTheMatchAndBothConsolesShowTheResultsThenTheFrontEnd)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const FMatchEndCase& C = GetParam();
    constexpr int kFrameLimit = 900;
    const int FrameLimits[2] = {kFrameLimit, kFrameLimit};
    VictoryChoice = C.Victory;
    KillLimitChoice = C.KillLimitChoice;
    TimeLimitChoice = C.TimeLimitChoice;
    GKillLimitOverride = C.KillLimit;
    StationNames[0] = C.Players[0];
    StationNames[1] = C.Players[1];
    WriteVideoMemory(FrameLimits);
    PeerPads[1] = {{0, 0, 128, 128}};
    PressSquare(PeerPads[0], 4000000, 500000, size_t((C.LastShotUs - 4000000) / 500000 + 1));
    // Both players confirm what their consoles show: the end, the results.
    for (uint64_t At = C.LastShotUs + 2000000; At < C.LastShotUs + 8000000; At += 1500000)
        for (std::vector<host::PadState>& Pad : PeerPads)
        {
            Pad.push_back({At, 0x4000, 128, 128});
            Pad.push_back({At + 200000, 0, 128, 128});
        }
    host::RgbaImage Results;
    GResultsCapture = &Results;
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [&C, &Results, this](int Peer, const std::vector<FPeerFrame>& Frames,
                                    const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "GNetDesyncBits 0")) << "peer " << Peer;
                   size_t Scored = 0, Over = 0, ResultsShown = 0;
                   for (size_t i = 0; i < Frames.size(); i++)
                   {
                       for (int Player = 0; Player < 2; Player++)
                           ASSERT_EQ(Frames[i].Credits[Player], Frames[i].Kills[Player] * kKillCredits)
                               << "peer " << Peer << " frame " << i + 1 << ": a kill earns its credits";
                       if (!Scored && Frames[i].Kills[0] == C.EndKills) Scored = i + 1;
                       if (!Over && (Frames[i].MatchFlags & kMatchOverFlag)) Over = i + 1;
                       if (!ResultsShown && Frames[i].TopPage == MatchResultsPageHandler::kPageId)
                           ResultsShown = i + 1;
                   }
                   ASSERT_GT(Scored, 0u) << "peer " << Peer << ": the master never scored its kills";
                   ASSERT_GT(Over, 0u) << "peer " << Peer << ": the match never ended";
                   EXPECT_GE(Over, Scored) << "peer " << Peer;
                   EXPECT_LE(Over, Scored + 1) << "peer " << Peer << ": the match ends on its limit";
                   EXPECT_EQ(Frames.back().Kills[0], C.EndKills)
                       << "peer " << Peer << ": no kill after the end";
                   EXPECT_EQ(Frames[Over - 1].TopPage, MissionEndPageHandler::kPageId) << "peer " << Peer;
                   EXPECT_EQ(Frames[Over - 1].PageParameter, Peer == 0 ? 1 : 0) << "peer " << Peer;
                   ASSERT_GT(ResultsShown, Over) << "peer " << Peer << ": the results were never shown";
                   // The results tell the match: the score is what the victory counted.
                   ExpectResultsTellTheMatch(Peer, C.EndKills,
                                             C.Victory == 0 ? C.EndKills * kKillCredits : C.EndKills,
                                             PeerFile(Peer, "results"));
                   if (Peer == 0) ExpectFrameMatches(Results, C.Reference);
                   // The results' confirm: back to the front end.
                   EXPECT_LT(Frames.size(), size_t(kFrameLimit)) << "peer " << Peer;
                   EXPECT_TRUE(HasTrace(Traces, "Previous map is [LvM01A_Voidhold] next map is [LAUNCHMENU]"))
                       << "peer " << Peer;
                   std::ofstream Out(PeerFile(Peer, "over"));
                   Out << Scored << " " << Over << "\n";
               });
    ExpectBothPeersPassed();
    ExpectPeersWroteAlike("over", "the last kill and the end in the same frames");
    ExpectPeersWroteAlike("results", "the same results on both consoles");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SampleDiscMatchEnd,
    ::testing::Values(
        FMatchEndCase{"CreditsByDefault", 0, 0, 0, 0, 4, 22000000, "match_results", {"Master", "Joiner"}},
        // Names as long as a profile's, of wide letters: each
        // stays over its column, inside the panel.
        FMatchEndCase{"KillLimitOfOne",
                      1,
                      1,
                      1,
                      1,
                      1,
                      6000000,
                      "match_results_seven_letter_names",
                      {"WWMWMWW", "MWWMWMM"}}),
    [](const ::testing::TestParamInfo<FMatchEndCase>& Info) { return Info.param.Name; });

// A match that ended by its rules (a kill limit of 1), whose players leave
// the results at different times: the master's player confirms the results
// first and its console travels to the front end; the joiner's player reads
// on and confirms four seconds later. The joiner's console is never told of
// a lost connection: its results stay on screen as they were, nothing drawn
// over them (its screen three seconds after the master left, a frame
// reference), its frames go on without a stall, and its own confirm takes it
// to the front end as well. Both consoles' tables tell the match: the
// master's shots, hits, kill and score, the joiner's death.
TEST_F(SampleDiscMatch, PlayersWhoLeaveTheResultsAtDifferentTimesBothReachTheFrontEndWithoutAnError)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    StartAMatchTheMasterWinsByAKill();
    // Both confirm the match's end at 8 s; the master the results at 9.5 s,
    // the joiner at 13.5 s.
    constexpr uint64_t kMasterLeaves = 9500000, kJoinerLeaves = 13500000;
    for (int Peer = 0; Peer < 2; Peer++)
        for (uint64_t At : {uint64_t(8000000), Peer == 0 ? kMasterLeaves : kJoinerLeaves})
        {
            PeerPads[Peer].push_back({At, 0x4000, 128, 128});
            PeerPads[Peer].push_back({At + 200000, 0, 128, 128});
        }
    ClockScreenAt[1] = kMasterLeaves + 3000000;
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [this](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "Previous map is [LvM01A_Voidhold] next map is [LAUNCHMENU]"))
                       << "peer " << Peer << ": never reached the front end";
                   size_t ResultsShown = 0;
                   for (size_t i = 0; i < Frames.size(); i++)
                   {
                       EXPECT_NE(Frames[i].TopPage, NetworkErrorPageHandler::kPageId)
                           << "peer " << Peer << " frame " << i + 1 << ": " << Frames[i].PageParameter;
                       if (!ResultsShown && Frames[i].TopPage == MatchResultsPageHandler::kPageId)
                           ResultsShown = i + 1;
                       // No frame waits for a peer that is gone.
                       if (i > 0)
                       {
                           EXPECT_LT(Frames[i].Clock - Frames[i - 1].Clock, 500000u)
                               << "peer " << Peer << " frame " << i + 1 << ": a stall";
                       }
                   }
                   ASSERT_GT(ResultsShown, 0u) << "peer " << Peer << ": the results were never shown";
                   // One kill ended the match by kills: the master's score is 1.
                   ExpectResultsTellTheMatch(Peer, 1, 1, PeerFile(Peer, "results"));
                   // Each left the results on its own player's confirm.
                   EXPECT_EQ(Frames.back().TopPage, MatchResultsPageHandler::kPageId) << "peer " << Peer;
                   const uint64_t Left = Peer == 0 ? kMasterLeaves : kJoinerLeaves;
                   EXPECT_NEAR(double(Frames.back().Clock), double(Left), 500000.0) << "peer " << Peer;
                   if (Peer == 1) ExpectFrameMatches(GClockScreen, "match_results_after_peer_left");
               });
    ExpectBothPeersPassed();
    ExpectPeersWroteAlike("results", "the same results on both consoles");
}

// A match that ended by its rules (a kill limit of 1): both players confirm
// its end and read the results. At 9 s the master's console goes away,
// switched off or quit at the desk (its window closed, a termination signal),
// and the joiner's player presses Continue a moment later, a short tap. The
// match is over: the joiner's console waits on the gone peer for no page,
// the tap is not lost, and it leaves the results for the front end at once,
// without an error page. Switched off, the master leaves one frame waiting a
// quarter of a second for it (the tap falls into that wait); quit, it tells
// the joiner as it goes, and no frame waits. The frames both consoles
// played agree.
struct FGoneFromResultsCase
{
    const char* Name;
    bool Quit;
    uint64_t LongestFrameUs; // the longest frame of the joiner's, on its clock
};

class SampleDiscGoneFromResults : public SampleDiscMatch,
                                  public ::testing::WithParamInterface<FGoneFromResultsCase>
{
};

TEST_P(SampleDiscGoneFromResults, TheOtherPlayersContinueLeavesAtOnce)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const FGoneFromResultsCase& C = GetParam();
    StartAMatchTheMasterWinsByAKill();
    for (std::vector<host::PadState>& Pad : PeerPads)
    {
        Pad.push_back({8000000, 0x4000, 128, 128});
        Pad.push_back({8200000, 0, 128, 128});
    }
    constexpr uint64_t kMasterGone = 9000000, kContinue = kMasterGone + 100000;
    GoneAt[0] = kMasterGone;
    GoneByQuit = C.Quit;
    PeerPads[1].push_back({kContinue, 0x4000, 128, 128});
    PeerPads[1].push_back({kContinue + 120000, 0, 128, 128});
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [&](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   ASSERT_EQ(Peer, 1) << "the master's console went away";
                   size_t ResultsShown = 0;
                   for (size_t i = 0; i < Frames.size(); i++)
                   {
                       EXPECT_NE(Frames[i].TopPage, NetworkErrorPageHandler::kPageId)
                           << "frame " << i + 1 << ": " << Frames[i].PageParameter;
                       if (!ResultsShown && Frames[i].TopPage == MatchResultsPageHandler::kPageId)
                           ResultsShown = i + 1;
                       if (i > 0)
                       {
                           EXPECT_LT(Frames[i].Clock - Frames[i - 1].Clock, C.LongestFrameUs)
                               << "frame " << i + 1 << ": a stall";
                       }
                   }
                   ASSERT_GT(ResultsShown, 0u) << "the results were never shown";
                   ASSERT_LT(Frames[ResultsShown - 1].Clock, kMasterGone);
                   EXPECT_TRUE(HasTrace(Traces, "Previous map is [LvM01A_Voidhold] next map is [LAUNCHMENU]"))
                       << "the Continue was lost";
                   EXPECT_EQ(Frames.back().TopPage, MatchResultsPageHandler::kPageId);
                   EXPECT_LT(Frames.back().Clock, kContinue + 500000) << "the Continue did not leave at once";
               });
    bool Passed[2] = {false, false};
    WaitForPeers(Passed);
    EXPECT_TRUE(Passed[1]) << "the joiner's checks failed (above)";
    // Switched off, the master's console ends on its signal; quit, as the
    // program's exit ends it.
    EXPECT_EQ(Passed[0], C.Quit) << "the master's end";
    FPeerStateLog Logs[2];
    ReadStateLogs(Logs);
    // A console switched off may have cut its last line short.
    if (!C.Quit && !Logs[0].Frames.empty()) Logs[0].Frames.pop_back();
    ExpectPeerLogsAgreeInOrder(Logs, 100u);
}

INSTANTIATE_TEST_SUITE_P(Gone, SampleDiscGoneFromResults,
                         ::testing::Values(FGoneFromResultsCase{"SwitchedOff", false, 400000},
                                           FGoneFromResultsCase{"QuitAtTheDesk", true, 120000}),
                         [](const ::testing::TestParamInfo<FGoneFromResultsCase>& Info)
                         { return Info.param.Name; });

// The master's player quits the match by the pause menu: start, down to its
// last row, confirm, then the question's first button. Its console goes to
// the front end and tells the joiner as it goes. The joiner's console shows
// the network error page saying that the other player left (a frame
// reference), not the lost connection, a few seconds after the quit rather
// than some twenty; its player's confirm takes it to the front end too. The
// frames both consoles played until the menu's first confirm agree (the
// presses in the pause menu reach the master's pawn on the other console
// only).
TEST_F(SampleDiscMatch, APlayerWhoQuitsByThePauseMenuIsSaidToHaveLeftOnTheOtherConsole)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {900, 900};
    WriteVideoMemory(FrameLimits);
    PeerPads[0] = {{0, 0, 128, 128}};
    constexpr uint64_t kQuit = 6400000;
    for (const auto& [At, Buttons] :
         std::initializer_list<std::pair<uint64_t, u32>>{{4000000, PSP_CTRL_START},
                                                         {4600000, PSP_CTRL_DOWN},
                                                         {5000000, PSP_CTRL_DOWN},
                                                         {5400000, PSP_CTRL_CROSS},
                                                         {6000000, PSP_CTRL_LEFT},
                                                         {kQuit, PSP_CTRL_CROSS}})
    {
        PeerPads[0].push_back({At, Buttons, 128, 128});
        PeerPads[0].push_back({At + 150000, 0, 128, 128});
    }
    PeerPads[1] = ConfirmingPadFrom(kQuit + 6000000);
    host::RgbaImage Left;
    GPageCapture = &Left;
    GCapturePage = NetworkErrorPageHandler::kPageId;
    GCaptureParameter = NetworkErrorPageHandler::kPeerLeftCode;
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [&](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   EXPECT_TRUE(HasTrace(Traces, "Previous map is [LvM01A_Voidhold] next map is [LAUNCHMENU]"))
                       << "peer " << Peer << ": never left for the front end";
                   size_t Paused = 0, ErrorFrame = 0;
                   for (size_t i = 0; i < Frames.size(); i++)
                   {
                       if (!Paused && Frames[i].TopPage == QuitToMenuPageHandler::kPageId) Paused = i + 1;
                       if (!ErrorFrame && Frames[i].TopPage == NetworkErrorPageHandler::kPageId)
                           ErrorFrame = i + 1;
                   }
                   if (Peer == 0)
                   {
                       EXPECT_GT(Paused, 0u) << "the pause menu never opened";
                       EXPECT_EQ(ErrorFrame, 0u) << "the quitting console showed an error";
                       ASSERT_FALSE(Frames.empty());
                       EXPECT_NEAR(double(Frames.back().Clock), double(kQuit), 500000.0) << "the quit";
                       return;
                   }
                   EXPECT_EQ(Paused, 0u) << "the pause menu opened on the other console";
                   ASSERT_GT(ErrorFrame, 0u) << "no error page";
                   EXPECT_EQ(Frames[ErrorFrame - 1].PageParameter, NetworkErrorPageHandler::kPeerLeftCode);
                   EXPECT_GT(Frames[ErrorFrame - 1].Clock, kQuit);
                   EXPECT_LT(Frames[ErrorFrame - 1].Clock, kQuit + 5000000) << "the leave was not heard";
                   ExpectFrameMatches(Left, "match_peer_left");
               });
    ExpectBothPeersPassed();
    FPeerStateLog Logs[2];
    ReadStateLogs(Logs);
    // The lockstep frames before the menu's first confirm (5.4 s).
    constexpr int kBeforeConfirm = 100;
    for (FPeerStateLog& Log : Logs)
        std::erase_if(Log.Frames, [](const auto& Entry) { return Entry.first > kBeforeConfirm; });
    ExpectPeerLogsAgreeInOrder(Logs, 80u);
}

// The check has teeth: peers whose images carry different session values
// seed their generators apart, and their logs differ from the first frame.
TEST_F(SampleDiscMatch, PeersSeededApartDifferFromTheFirstFrame)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {30, 30};
    const s32 SessionValues[2] = {0x2f1d, 0x2f1e};
    WriteVideoMemory(FrameLimits, SessionValues);
    const bool Pads[2] = {false, false};
    StartPeers(Pads, [](int, const std::vector<FPeerFrame>&, const std::vector<std::string>&) {});
    ExpectBothPeersPassed("run");
    FPeerStateLog Logs[2];
    ReadStateLogs(Logs);
    ASSERT_FALSE(Logs[0].Frames.empty());
    ASSERT_FALSE(Logs[1].Frames.empty());
    EXPECT_EQ(Logs[0].Frames[0].first, 1);
    EXPECT_EQ(Logs[1].Frames[0].first, 1);
    EXPECT_NE(Logs[0].Frames[0].second, Logs[1].Frames[0].second);
}

// The joiner stops after 200 frames: the master shows the network error
// page with the lost-peer code, its pad confirms the box, and the
// confirmation travels to the front end ("TRAVEL\tMAPNAME=LAUNCHMENU"): the
// relaunch hands the front-end map to the next program.
TEST_F(SampleDiscMatch, AStoppedPeerLeadsTheOtherToTheErrorPageAndBackToTheFrontEnd)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {3000, 200};
    WriteVideoMemory(FrameLimits);
    const bool Pads[2] = {true, false};
    StartPeers(
        Pads,
        [](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
        {
            if (Peer == 1)
            {
                EXPECT_EQ(Frames.size(), 200u);
                return;
            }
            size_t ErrorFrame = 0;
            for (size_t i = 0; i < Frames.size() && !ErrorFrame; i++)
                if (Frames[i].TopPage == NetworkErrorPageHandler::kPageId && Frames[i].PageParameter == -7)
                    ErrorFrame = i + 1;
            EXPECT_GT(ErrorFrame, 200u) << "the error page opens once the peer is gone";
            EXPECT_LT(Frames.size(), 3000u) << "the confirmation ends the match";
            EXPECT_TRUE(HasTrace(Traces, "Previous map is [LvM01A_Voidhold] next map is [LAUNCHMENU]"));
            EXPECT_TRUE(HasTrace(Traces, "communication structure used"));
            // The next program starts on the front-end map.
            LoadCommunicationStructure(false, false);
            ASSERT_TRUE(CommunicationStructureValid());
            EXPECT_EQ(std::string(CommunicationStructurePtr->CommandLine).rfind(kSampleDiscFrontEndMap, 0),
                      0u)
                << CommunicationStructurePtr->CommandLine;
        });
    ExpectBothPeersPassed();
}

// The master relaunched alone: while it waits for the other console the wait
// page shows "Waiting for the other player"; when the start times out (15 s)
// its error box is drawn over the black frame, and the pad's cross answers it:
// the program leaves for the front end.
TEST_F(SampleDiscMatch, AMasterLeftAloneShowsTheWaitPageThenTheTimeOutBoxThatCrossAnswers)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {3000, 3000};
    WriteVideoMemory(FrameLimits);
    PeerCount = 1;
    // Cross pressed from 25 s on, once the box has been looked at.
    PeerPads[0] = ConfirmingPadFrom(25000000);
    FStillScreen Waiting;
    Waiting.BeforeFirstFrame = true;
    Waiting.HoldMicroseconds = 5000000;
    StillScreen = &Waiting;
    host::RgbaImage TimedOut;
    GPageCapture = &TimedOut;
    GCapturePage = NetworkErrorPageHandler::kPageId;
    GCaptureParameter = -9;
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [&](int, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   ASSERT_TRUE(Waiting.Taken) << "the wait did not last 5 s";
                   ExpectFrameMatches(Waiting.Frame, "network_wait_page");
                   ExpectFrameMatches(TimedOut, "network_start_timed_out");
                   // The box's cross leaves for the front end.
                   EXPECT_LT(Frames.size(), 3000u);
                   EXPECT_TRUE(
                       HasTrace(Traces, "Previous map is [LvM01A_Voidhold] next map is [LAUNCHMENU]"));
               });
    EXPECT_TRUE(WaitForMaster()) << "the master's checks failed (above)";
}

// The joiner freezes after 100 frames of the match: some two seconds into
// the master's wait for its frames, the master's frozen picture says that the
// other player is being waited for; the lost-peer box follows.
TEST_F(SampleDiscMatch, AStallOfTheOtherConsoleShowsTheWaitingLineOverTheMatch)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {3000, 3000};
    WriteVideoMemory(FrameLimits);
    FreezeAfterFrames[1] = 100;
    FStillScreen Stalled;
    Stalled.HoldMicroseconds = 2500000;
    StillScreen = &Stalled;
    // No press in the match (its frozen picture is the same every run); the
    // lost-peer box, some 21 s into the stall, is confirmed.
    PeerPads[0] = ConfirmingPadFrom(20000000);
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [&](int, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>&)
               {
                   ASSERT_TRUE(Stalled.Taken) << "the master never stalled";
                   ExpectFrameMatches(Stalled.Frame, "match_waiting_for_peer");
                   bool LostPeer = false;
                   for (const FPeerFrame& Frame : Frames)
                       LostPeer = LostPeer || (Frame.TopPage == NetworkErrorPageHandler::kPageId &&
                                               Frame.PageParameter == -7);
                   EXPECT_TRUE(LostPeer) << "the lost-peer box after the stall";
               });
    EXPECT_TRUE(WaitForMaster()) << "the master's checks failed (above)";
}

// The same stall while the master reads its pause menu (start at 4 s of the
// match; the two-player game goes on under it): the waiting
// line stands in the band above the page's title, clear of the page's rows
// and its hint along the bottom.
TEST_F(SampleDiscMatch, AStallUnderAMenuPageShowsTheWaitingLineAboveThePage)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {3000, 3000};
    WriteVideoMemory(FrameLimits);
    FreezeAfterFrames[1] = 140;
    FStillScreen Stalled;
    Stalled.HoldMicroseconds = 2500000;
    StillScreen = &Stalled;
    PeerPads[0] = {{0, 0, 128, 128}, {4000000, PSP_CTRL_START, 128, 128}, {4150000, 0, 128, 128}};
    // Then the confirming presses that close the lost-peer box (its first
    // state, the still pad at 0, left out).
    const std::vector<host::PadState> Confirming = ConfirmingPadFrom(20000000);
    PeerPads[0].insert(PeerPads[0].end(), Confirming.begin() + 1, Confirming.end());
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [&](int, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>&)
               {
                   ASSERT_TRUE(Stalled.Taken) << "the master never stalled";
                   EXPECT_TRUE(std::any_of(Frames.begin(), Frames.end(),
                                           [](const FPeerFrame& Frame)
                                           { return Frame.TopPage == QuitToMenuPageHandler::kPageId; }))
                       << "the pause menu never opened";
                   ExpectFrameMatches(Stalled.Frame, "match_waiting_for_peer_over_a_page");
               });
    EXPECT_TRUE(WaitForMaster()) << "the master's checks failed (above)";
}

// The part of Image inside [Left, Right) x [Top, Bottom).
host::RgbaImage Crop(const host::RgbaImage& Image, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    host::RgbaImage Part;
    if (Image.Width < Right || Image.Height < Bottom) return Part;
    Part.Width = Right - Left;
    Part.Height = Bottom - Top;
    for (int32_t Y = Top; Y < Bottom; ++Y)
    {
        const auto Row = Image.Pixels.begin() + (ptrdiff_t(Y) * Image.Width + Left) * 4;
        Part.Pixels.insert(Part.Pixels.end(), Row, Row + ptrdiff_t(Part.Width) * 4);
    }
    return Part;
}

// The joiner stalls for 2 s of its clock after 100 frames, long enough for
// the master's frozen picture to get the waiting line, and then plays on.
// After the stall the master's HUD is whole on every frame, of both
// parities: the health gauge and its caption on the left and the empty
// strip along the bottom look as they did before the stall, with no trace
// of the waiting line's glyphs.
TEST_F(SampleDiscMatch, TheHudIsWholeOnEveryFrameAfterAStall)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {170, 170};
    WriteVideoMemory(FrameLimits);
    StallAfterFrames[1] = 100;
    StallMicroseconds = 2000000;
    // Two frames before the stall, and four in a row after it.
    ScreenFrames[0] = {96, 97, 150, 151, 152, 153};
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>&,
                  const std::vector<host::RgbaImage>& Screens)
               {
                   EXPECT_EQ(Frames.size(), 170u) << "peer " << Peer;
                   if (Peer != 0) return;
                   // The stall was long enough to show the waiting line.
                   u64 LongestWait = 0;
                   for (size_t i = 1; i < Frames.size(); i++)
                       LongestWait = std::max(LongestWait, Frames[i].Clock - Frames[i - 1].Clock);
                   EXPECT_GT(LongestWait, 1800000u) << "the master never stalled";
                   ASSERT_EQ(Screens.size(), 6u);
                   // The gauge's column, and the bottom strip right of it
                   // (below the pawn's feet), where the line is drawn.
                   const int32_t Regions[2][4] = {{0, 150, 110, 272}, {110, 236, 480, 272}};
                   for (size_t After = 2; After < Screens.size(); ++After)
                       for (const auto& R : Regions)
                       {
                           const std::string Difference =
                               FrameDifference(Crop(Screens[After], R[0], R[1], R[2], R[3]),
                                               Crop(Screens[After % 2], R[0], R[1], R[2], R[3]), 8);
                           if (Difference.empty()) continue;
                           const std::string Drawn =
                               "/tmp/halvorn-frame-after-stall-" + std::to_string(After) + ".png";
                           host::WritePng(Drawn, Screens[After]);
                           ADD_FAILURE() << "frame " << 148 + After << " after the stall, region (" << R[0]
                                         << ", " << R[1] << ")-(" << R[2] << ", " << R[3]
                                         << "): " << Difference << " (drawn: " << Drawn << ")";
                       }
               });
    ExpectBothPeersPassed();
}

// The joiner's copy of the master's pawn is moved aside after 100 frames,
// as a forged frame packet would move it: the two games part. Within some
// 52 frames the joiner finds the master's samples apart and leaves the
// match, the master on its word: both show the network error page with the
// text that the games no longer agree, and the desync bits are logged.
TEST_F(SampleDiscMatch, GamesThatPartEndTheMatchOnBothConsolesWithTheErrorPage)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    const int FrameLimits[2] = {300, 300};
    WriteVideoMemory(FrameLimits);
    PushPawnAfterFrames[1] = 100;
    host::RgbaImage Apart;
    GPageCapture = &Apart;
    GCapturePage = NetworkErrorPageHandler::kPageId;
    GCaptureParameter = NetworkErrorPageHandler::kDesyncCode;
    const bool Pads[2] = {false, false};
    StartPeers(Pads,
               [&](int Peer, const std::vector<FPeerFrame>& Frames, const std::vector<std::string>& Traces)
               {
                   size_t ErrorFrame = 0;
                   for (size_t i = 0; i < Frames.size() && !ErrorFrame; i++)
                       if (Frames[i].TopPage == NetworkErrorPageHandler::kPageId &&
                           Frames[i].PageParameter == NetworkErrorPageHandler::kDesyncCode)
                           ErrorFrame = i + 1;
                   EXPECT_GT(ErrorFrame, 150u) << "peer " << Peer << ": the games were found apart too soon";
                   EXPECT_LT(ErrorFrame, 200u) << "peer " << Peer << ": the match went on apart";
                   const bool Found =
                       std::any_of(Traces.begin(), Traces.end(),
                                   [](const std::string& Line)
                                   { return Line.rfind("lockstep: the games no longer agree", 0) == 0; });
                   const bool Told =
                       std::any_of(Traces.begin(), Traces.end(),
                                   [](const std::string& Line) {
                                       return Line.rfind("lockstep: the peer found the games apart", 0) == 0;
                                   });
                   EXPECT_EQ(Found, Peer == 1) << "peer " << Peer;
                   EXPECT_EQ(Told, Peer == 0) << "peer " << Peer;
                   if (Peer == 0) ExpectFrameMatches(Apart, "match_games_apart");
               });
    ExpectBothPeersPassed();
    const FPeerStateLog Joiner = ReadPeerStateLog(PeerFile(1, "hashes"));
    EXPECT_NE(Joiner.Desync, 0) << "the joiner's desync bits were not logged";
}

} // namespace

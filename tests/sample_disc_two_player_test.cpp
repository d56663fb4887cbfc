// The two-player run of the sample disc, as two programs on one machine: each
// starts on the front-end map with "-uEdram " over its own copy of the disc,
// its own video memory (the disc's start image, a valid communication
// structure) and its own pad script; they meet through an ad hoc registry
// folder of their own (the host's ports are the system's free ones). The host
// hosts, the joiner scans, finds and joins the host's game, the lobby fills
// and the host starts; "NETREBOOT" relaunches both through the executable
// loader into the network map, with the session image in the communication
// structure: both load "LvM01A_Voidhold" with the same two-peer session (map
// number 0, each its own local peer, the host the master) and play their
// lockstep frames with the same state hash frame by frame and no
// desynchronisation (HALVORN_STATE_HASH_FILE). The programs are the traced build, whose frame limits bound
// both starts and whose output the checks read; a failed test takes its children with it.
// The two programs run on coupled manual clocks (HALVORN_CLOCK, the time
// file in the test's folder): neither waits on the machine's clock, and
// neither runs more than a few frames ahead of the other, so they meet as
// two consoles would however the machine runs them.

#include "tests/support/sample_disc_runs.h"
#include "tests/support/sanitizer_report.h"
#include "tests/support/two_peers.h"
#include "tools/lossy_link/lossy_link.h"
#include "tools/make_sample_disc/network_front_end.h"
#include "tools/make_sample_disc/sample_disc.h"

#include "engine/runtime/net_session.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/net/psp_net_adhoc.h"
#include "ui/menus/ui_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// One peer: its folder (disc copy, video memory, output) and its process.
struct FTwoPlayerPeer
{
    FTwoPlayerPeer(const char* InName, const char* InPadScript) : Name(InName), PadScript(InPadScript) {}

    std::string Name;
    const char* PadScript;
    // The pad script's text when it is not the disc's file.
    std::string Script;
    // Variables of the program's environment beyond the run's own (the
    // traced program's faults).
    std::vector<std::pair<std::string, std::string>> Environment;
    // On a local network: the network namespace the program runs in and the
    // interface it plays on (empty: the loopback with a registry folder).
    std::string Namespace, Interface;
    fs::path Folder;
    pid_t Pid = -1;
    int Status = -1;
    std::string Output;
};

// The disc's pad script with its times stretched by Scale: a build whose
// frames run slower than the clock (the sanitizers) gives each page the same
// share of the run. Only the pauses stretch: a press keeps its length, since
// a direction held longer than the menus' first repeat moves the cursor again
// (a "Down" held 900 ms steps three entries, not one).
std::vector<host::PadState> ScalePadScript(const std::vector<host::PadState>& Script, int Scale)
{
    std::vector<host::PadState> Scaled = Script;
    for (size_t I = 0; I < Scaled.size(); ++I)
    {
        Scaled[I].FromMicroseconds = Script[I].FromMicroseconds * uint64_t(Scale);
        const host::PadState* Before = I > 0 ? &Script[I - 1] : nullptr;
        // The state after a press (or a stick moved off its centre) begins
        // as long after the press's start as it did before.
        if (Before && (Before->Buttons != 0 || Before->Lx != 128 || Before->Ly != 128))
            Scaled[I].FromMicroseconds =
                Scaled[I - 1].FromMicroseconds + (Script[I].FromMicroseconds - Before->FromMicroseconds);
    }
    return Scaled;
}

void WriteScaledPadScript(const std::string& Source, const fs::path& To, int Scale)
{
    std::vector<host::PadState> Script;
    ASSERT_TRUE(host::ParsePadScript(Source.data(), Source.size(), Script)) << Source;
    std::ofstream Out(To);
    for (const host::PadState& State : ScalePadScript(Script, Scale))
        Out << State.FromMicroseconds / 1000 << " " << State.Buttons << " " << unsigned(State.Lx) << " "
            << unsigned(State.Ly) << "\n";
    ASSERT_TRUE(bool(Out)) << To;
}

class SampleDiscTwoPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char Template[] = "/tmp/halvorn-two-player-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Root = Template;
        fs::create_directories(Root / "adhoc");
        ASSERT_TRUE(host::CreateCoupledTimeFile(TimeFile().c_str()));
        // Mapped for the whole test: an ended program's side is stopped
        // through it even when the file is gone meanwhile (a survivor would
        // otherwise wait for that side's time until the test's limit).
        SharedTime = host::MapCoupledTimeFile(TimeFile().c_str());
        ASSERT_NE(SharedTime, nullptr);
    }
    fs::path TimeFile() const { return Root / "clock.time"; }
    void TearDown() override
    {
        for (FTwoPlayerPeer& Peer : Peers)
            if (Peer.Pid > 0)
            {
                kill(Peer.Pid, SIGKILL);
                waitpid(Peer.Pid, nullptr, 0);
            }
        // A failed run shows what each program printed before its folder goes.
        if (HasFailure())
            for (FTwoPlayerPeer& Peer : Peers)
            {
                if (Peer.Folder.empty()) continue;
                std::printf("--- the end of %s's output ---\n%s\n", Peer.Name.c_str(),
                            OutputTail(ReadFileBytes(Peer.Folder / "output.txt"), 6000).c_str());
            }
        if (SharedTime) host::UnmapCoupledTime(SharedTime);
        std::error_code Error;
        fs::remove_all(Root, Error);
    }

    // The peer's folder: its copy of the disc, its video memory and its pad
    // script.
    void Prepare(FTwoPlayerPeer& Peer)
    {
        Peer.Folder = Root / Peer.Name;
        fs::create_directories(Peer.Folder);
        fs::copy(SAMPLE_DISC_DIR, Peer.Folder / "disc", fs::copy_options::recursive);
        fs::copy_file(Peer.Folder / "disc" / kSampleDiscStartVideoMemoryFile, Peer.Folder / "video.vram");
        WriteScaledPadScript(Peer.Script.empty() ? ReadFileBytes(Peer.Folder / "disc" / Peer.PadScript)
                                                 : Peer.Script,
                             Peer.Folder / "pad_script.txt", TimeScale);
    }

    // Starts the peer's program in a child that dies with this process
    // (its folder made first, unless it is).
    void Start(FTwoPlayerPeer& Peer)
    {
        if (Peer.Folder.empty()) Prepare(Peer);
        ASSERT_FALSE(HasFailure());
        const std::string Log = (Peer.Folder / "output.txt").string();
        const pid_t Parent = getpid();
        const pid_t Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != Parent) _exit(127);
            const int Out = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (Out < 0) _exit(127);
            if (!Peer.Namespace.empty())
            {
                if (!lossy_link::EnterNetworkNamespace(Peer.Namespace)) _exit(126);
                setenv("HALVORN_ADHOC_INTERFACE", Peer.Interface.c_str(), 1);
            }
            dup2(Out, 1);
            dup2(Out, 2);
            setenv("HALVORN_ROOT", (Peer.Folder / "disc").c_str(), 1);
            setenv("HALVORN_VRAM_FILE", (Peer.Folder / "video.vram").c_str(), 1);
            setenv("HALVORN_PAD_SCRIPT", (Peer.Folder / "pad_script.txt").c_str(), 1);
            setenv("HALVORN_ADHOC_DIR", (Root / "adhoc").c_str(), 1);
            setenv("HALVORN_STATE_HASH_FILE", (Peer.Folder / "state_hashes.txt").c_str(), 1);
            setenv(host::kClockVariable,
                   ("coupled:" + std::to_string(&Peer - Peers) + ":" + TimeFile().string()).c_str(), 1);
            unsetenv(host::kClockStartVariable);
            // The front end takes about 19 s of the run's clock (times the
            // scale), the match two seconds.
            setenv("HALVORN_TRACED_FRAMES", std::to_string(600 * TimeScale).c_str(), 1);
            setenv("HALVORN_TRACED_RELAUNCH_FRAMES", std::to_string(RelaunchFrames).c_str(), 1);
            // Each console boots on its own: not at this test's start.
            unsetenv("HALVORN_PAD_EPOCH");
            unsetenv("HALVORN_BOOT_TIME");
            for (const auto& [Variable, Value] : Peer.Environment)
                setenv(Variable.c_str(), Value.c_str(), 1);
            char* Arguments[] = {const_cast<char*>(TRACED_PROGRAM), const_cast<char*>("-uEdram "), nullptr};
            execv(TRACED_PROGRAM, Arguments);
            _exit(127);
        }
        Peer.Pid = Pid;
    }

    // Waits for both peers' programs (their frame limits end them) and reads
    // what they printed. Whichever ends first no longer holds the other's
    // clock back, even when a signal ended it before it could say so.
    void FinishBoth() { Finish(2); }
    // The same for the next Count programs that end.
    void Finish(int Count)
    {
        const pid_t Pids[2] = {Peers[0].Pid, Peers[1].Pid};
        WaitForPeerProcesses(Pids, Count,
                             [&](int Index, int Status)
                             {
                                 FTwoPlayerPeer& Peer = Peers[Index];
                                 Peer.Status = Status;
                                 Peer.Pid = -1;
                                 SharedTime->Running[Index].store(0);
                                 Peer.Output = ReadFileBytes(Peer.Folder / "output.txt");
                                 EXPECT_EQ(SanitizerReportIn(Peer.Output), "") << Peer.Name << "'s program";
                             });
    }

    fs::path Root;
    host::CoupledTime* SharedTime = nullptr;
    FTwoPlayerPeer Peers[2] = {{"host", kSampleDiscHostPadScriptFile},
                               {"join", kSampleDiscJoinPadScriptFile}};
    int RelaunchFrames = 40;
    // How much slower than the disc's pad scripts the front end is played.
    int TimeScale = TWO_PLAYER_TIME_SCALE;
};

bool Has(const std::string& Text, const std::string& Line)
{
    return Text.find(Line) != std::string::npos;
}

// The lines of the output that tell the run's way: pages, maps, the session
// and the relaunch (for a failure's message).
std::string Way(const std::string& Output)
{
    static const std::regex Telling("^(frame [0-9]+ map|session|trace 3: (next command|USING COMM)).*");
    std::istringstream In(Output);
    std::string Line, Kept;
    while (std::getline(In, Line))
        if (std::regex_match(Line, Telling)) Kept += Line + "\n";
    return Kept;
}

// The way both peers went (lobby, relaunch, one session, the network map's
// frames) and their state logs: equal hashes on at least MinCommon lockstep
// frames that both logged, and no desynchronisation.
void CheckMatch(FTwoPlayerPeer (&Peers)[2], int MinCommon)
{
    SCOPED_TRACE("host:\n" + Way(Peers[0].Output) + "joiner:\n" + Way(Peers[1].Output));
    std::string GameNames[2];
    for (int Index = 0; Index < 2; ++Index)
    {
        const FTwoPlayerPeer& Peer = Peers[Index];
        SCOPED_TRACE(Peer.Name);
        EXPECT_TRUE(WIFEXITED(Peer.Status) && WEXITSTATUS(Peer.Status) == 0) << "status " << Peer.Status;
        // The way there: the lobby page, then the relaunch into the network
        // map, which the relaunched program takes from the record.
        const size_t Lobby = Peer.Output.find("map LvS00A1_Menu page 0x84cb41c4");
        const size_t Next = Peer.Output.find("trace 3: next command line is [LvM01A_Voidhold.vnt -net]");
        const size_t Relaunched = Peer.Output.find("trace 3: USING COMM STRUCT TO START A NETWORK GAME");
        const size_t Map = Peer.Output.find("frame 1 map LvM01A_Voidhold page ");
        ASSERT_NE(Lobby, std::string::npos) << "the lobby page was never on top";
        ASSERT_NE(Next, std::string::npos) << "no relaunch into the network map";
        ASSERT_NE(Relaunched, std::string::npos) << "the relaunched program took no session from the record";
        ASSERT_NE(Map, std::string::npos) << "the network map was not loaded";
        EXPECT_LT(Lobby, Next);
        EXPECT_LT(Next, Relaunched);
        EXPECT_LT(Relaunched, Map);
        EXPECT_FALSE(Has(Peer.Output, "network game image refused"));
        // The session image: two named peers, this console's first, the host
        // the master, the game and map number the lobby agreed.
        std::smatch Session;
        const std::string AfterMap = Peer.Output.substr(Map);
        const std::regex SessionLine(
            "session game (g[0-9]{6}) map number 0 peers 2 "
            "\\[[^ \\]]+ master ([01]) local 1\\] \\[[^ \\]]+ master ([01]) local 0\\]");
        ASSERT_TRUE(std::regex_search(AfterMap, Session, SessionLine)) << "no valid session image";
        GameNames[Index] = Session[1];
        EXPECT_EQ(Session[2], Index == 0 ? "1" : "0") << "this console's peer is the master on the host only";
        EXPECT_EQ(Session[3], Index == 0 ? "0" : "1");
        // The relaunched program plays its frames on the network map to its
        // limit.
        EXPECT_TRUE(Has(AfterMap, "\nframe 40 at ") || Has(AfterMap, "\nframe 40 map LvM01A_Voidhold"))
            << "the network map's frames did not run";
    }
    EXPECT_EQ(GameNames[0], GameNames[1]) << "one game for both";

    // The match the relaunch began is the same on both consoles: every
    // lockstep frame both logged has one state hash, and neither saw a
    // desynchronisation.
    const FPeerStateLog Logs[2] = {ReadPeerStateLog(Peers[0].Folder / "state_hashes.txt"),
                                   ReadPeerStateLog(Peers[1].Folder / "state_hashes.txt")};
    ExpectPeerLogsAgreeOnFramesBothLogged(Logs, MinCommon);
    for (const FPeerStateLog& Log : Logs)
        EXPECT_EQ(Log.Desync, 0);
}

TEST_F(SampleDiscTwoPlayer, HostAndJoinerMeetInTheLobbyAndRelaunchIntoTheNetworkMap)
{
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 20);
}

// When the disc's join script opens the join page, after its start.
constexpr uint64_t kSampleDiscJoinPageMs = 9300;

// The states of a pad script from FromMs to ToMs, moved by ShiftMs, as
// pad-script lines.
std::string PadLines(const std::string& Source, uint64_t FromMs, uint64_t ToMs, uint64_t ShiftMs)
{
    std::vector<host::PadState> Script;
    EXPECT_TRUE(host::ParsePadScript(Source.data(), Source.size(), Script));
    std::string Lines;
    for (const host::PadState& State : Script)
        if (const uint64_t Ms = State.FromMicroseconds / 1000; Ms >= FromMs && Ms <= ToMs)
            Lines += std::to_string(Ms + ShiftMs) + " " + std::to_string(State.Buttons) + "\n";
    return Lines;
}

// A console lost at the relaunch into the network map or in the match: the
// survivor's error box (the start's time-out, or the lost peer) goes back to
// the front end, which the single-player program shows; its Host hands over
// to the multiplayer program's front end, which opens on the host page the
// first time (never on its main menu) and hosts again; a console
// switched on in the lost one's place joins, and the new match runs on both
// consoles with equal hashes. Until it starts, the lost console's side of
// the coupled clock holds the survivor at the time of the loss, so the
// survivor's presses after it come at the same point of its pages in every
// run.
struct FLostPeerCase
{
    const char* Name;
    // The lost console is killed after this frame of its relaunched start
    // (0: as that start begins).
    int KillFrame;
    // The survivor's OK on its error box, on its run's clock.
    uint64_t ErrorMs;
};

class SampleDiscLostPeer : public SampleDiscTwoPlayer, public ::testing::WithParamInterface<FLostPeerCase>
{
};

TEST_P(SampleDiscLostPeer, TheSurvivorHostsAgainAndAFreshConsoleJoins)
{
    const FLostPeerCase& C = GetParam();
    // The presses are the front end's times, stretched by the scale as the
    // whole pad script is (below); the clock's own times are not.
    const uint64_t Scale = uint64_t(TimeScale);
    // After the OK: the single-player front end opens on the main menu; down
    // to "Multiplayer", confirm, "Host": the handover, whose multiplayer
    // program opens on the host page, whose confirm hosts once its notice
    // has gone; the start from the lobby once the fresh console is in.
    const std::pair<uint64_t, unsigned> AfterError[] = {{0, 0x4000},    {3000, 0x40},    {3500, 0x4000},
                                                        {4500, 0x4000}, {12100, 0x4000}, {23000, 0x4000}};
    // After the OK: the survivor is in its lobby by 12.3 s.
    constexpr uint64_t kFreshJoinPageMs = 12800;
    FTwoPlayerPeer& Survivor = Peers[0];
    Survivor.Script = ReadFileBytes(fs::path(SAMPLE_DISC_DIR) / kSampleDiscHostPadScriptFile);
    for (const auto& [Ms, Buttons] : AfterError)
        Survivor.Script += std::to_string(C.ErrorMs + Ms) + " " + std::to_string(Buttons) + "\n" +
                           std::to_string(C.ErrorMs + Ms + 150) + " 0\n";
    // The match with the error, both front ends, then the new match.
    Survivor.Environment = {
        {"HALVORN_TRACED_RELAUNCH_FRAMES", "6000 6000 6000 " + std::to_string(RelaunchFrames)}};
    Peers[1].Environment = {{"HALVORN_TRACED_KILL", "1 " + std::to_string(C.KillFrame)}};
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    int Status = -1;
    ASSERT_EQ(waitpid(Peers[1].Pid, &Status, 0), Peers[1].Pid);
    Peers[1].Pid = -1;
    ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << "status " << Status;

    // The fresh console takes the lost one's side of the clock at the time
    // of the loss and walks its join script so that it joins once the
    // survivor hosts again.
    host::CoupledTime* Time = host::MapCoupledTimeFile(TimeFile().c_str());
    ASSERT_NE(Time, nullptr);
    const uint64_t LostAtMs = Time->Now[1].load() / 1000;
    host::UnmapCoupledTime(Time);
    // Its script is stretched too: it reaches its join page at
    // LostAtMs + Scale * (kSampleDiscJoinPageMs + Delay) on the clock.
    ASSERT_LT(LostAtMs + Scale * kSampleDiscJoinPageMs, Scale * (C.ErrorMs + kFreshJoinPageMs));
    const uint64_t Delay =
        (Scale * (C.ErrorMs + kFreshJoinPageMs) - LostAtMs) / Scale - kSampleDiscJoinPageMs;
    FTwoPlayerPeer Fresh("fresh", kSampleDiscJoinPadScriptFile);
    Fresh.Script = PadLines(ReadFileBytes(fs::path(SAMPLE_DISC_DIR) / kSampleDiscJoinPadScriptFile), 0,
                            UINT64_MAX, Delay);
    Fresh.Environment = {{"HALVORN_TRACED_FRAMES", std::to_string(Scale * (Delay + 40000) / 40)}};
    Peers[1] = Fresh;
    Start(Peers[1]);
    FinishBoth();
    ASSERT_FALSE(HasFailure());

    // The survivor's way after the loss: the error box's OK starts the
    // single-player program; its Host hands over to the multiplayer program
    // with the front-end map, where the new game is hosted.
    const std::string& Way = Survivor.Output;
    const size_t Lost = Way.find("debug: Launching disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP.PRX");
    ASSERT_NE(Lost, std::string::npos) << "the error box did not lead to the front end";
    const size_t Handover = Way.find("trace 3: next command line is [LvS00A1_Menu.vnt]", Lost);
    ASSERT_NE(Handover, std::string::npos) << "the single-player front end's Host did not hand over";
    const size_t Multiplayer =
        Way.find("debug: Launching disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP_M.PRX", Handover);
    ASSERT_NE(Multiplayer, std::string::npos) << "the handover started another program";
    Survivor.Output = Way.substr(Multiplayer);
    // The multiplayer program's first pages: the host page (under its
    // notice) before anything but a box, never the main menu.
    const size_t HostPage = Survivor.Output.find("map LvS00A1_Menu page 0xd1c6fdbb");
    ASSERT_NE(HostPage, std::string::npos) << "the handover did not open the host page";
    EXPECT_FALSE(Has(Survivor.Output.substr(0, HostPage), "map LvS00A1_Menu page 0x4444a172"))
        << "the multiplayer menu came before the host page";
    EXPECT_FALSE(Has(Survivor.Output, "map LvS00A1_Menu page 0x9da62dfb")) << "the main menu was shown";
    CheckMatch(Peers, 20);
}

INSTANTIATE_TEST_SUITE_P(Lost, SampleDiscLostPeer,
                         ::testing::Values(FLostPeerCase{"AtTheRelaunch", 0, 37000},
                                           FLostPeerCase{"InTheMatch", 30, 46000}),
                         [](const ::testing::TestParamInfo<FLostPeerCase>& Info) { return Info.param.Name; });

// Two programs on the coupled clock, both on the front end with their
// frames as PNG files (so each display thread waits on the clock for its
// vertical blanks); one ends, the other is then asked to end and does so
// within its grace, its last frame written. A program that ends through a
// termination signal (its quit ends it at once, through _Exit) no longer
// holds the other's time; one switched off (SIGKILL) still does, as the lost
// console's tests rely on, and the survivor's own quit then no longer waits
// for it.
struct FEndedPeerCase
{
    const char* Name;
    const char* Fault; // the traced program's fault variable for the first peer
    int Signal;        // what ends the first peer: 0 its own exit with 0
    uint32_t Running;  // its side of the clock afterwards
};

class SampleDiscEndedPeer : public SampleDiscTwoPlayer, public ::testing::WithParamInterface<FEndedPeerCase>
{
};

TEST_P(SampleDiscEndedPeer, TheOtherProgramStillEndsWithinItsGrace)
{
    const FEndedPeerCase& C = GetParam();
    for (FTwoPlayerPeer& Peer : Peers)
    {
        Peer.PadScript = kSampleDiscPadScriptFile;
        Peer.Environment = {{"HALVORN_TRACED_FRAMES", "100000"},
                            {"HALVORN_SCREEN", "headless"},
                            {"HALVORN_SCREEN_PNG", (Root / (Peer.Name + "-frames")).string()}};
    }
    Peers[0].Environment.push_back({C.Fault, "0 150"});
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    int Status = -1;
    ASSERT_EQ(waitpid(Peers[0].Pid, &Status, 0), Peers[0].Pid);
    Peers[0].Pid = -1;
    if (C.Signal)
        ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == C.Signal) << "status " << Status;
    else
        ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
    host::CoupledTime* Time = host::MapCoupledTimeFile(TimeFile().c_str());
    ASSERT_NE(Time, nullptr);
    const uint32_t Running = Time->Running[0].load();
    host::UnmapCoupledTime(Time);
    ASSERT_EQ(Running, C.Running) << "the first program's side of the clock";

    ASSERT_EQ(kill(Peers[1].Pid, SIGTERM), 0);
    ASSERT_EQ(waitpid(Peers[1].Pid, &Status, 0), Peers[1].Pid);
    Peers[1].Pid = -1;
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
    const std::string Output = ReadFileBytes(Peers[1].Folder / "output.txt");
    EXPECT_EQ(SanitizerReportIn(Output), "");
    EXPECT_TRUE(fs::is_regular_file(Root / "join-frames" / "last.png")) << "its last frame was not written";
}

INSTANTIATE_TEST_SUITE_P(Ended, SampleDiscEndedPeer,
                         ::testing::Values(FEndedPeerCase{"ByATerminationSignal", "HALVORN_TRACED_TERM", 0,
                                                          0},
                                           FEndedPeerCase{"SwitchedOff", "HALVORN_TRACED_KILL", SIGKILL, 1}),
                         [](const ::testing::TestParamInfo<FEndedPeerCase>& Info)
                         { return Info.param.Name; });

// The runs' stretched pad scripts walk the menus as the disc's own do: at
// every scale the runs use (the sanitizer build's two-machine run stretches
// six times) a press lasts as it did, below the menus' first repeat, and only
// the pauses between presses grow.
TEST_F(SampleDiscTwoPlayer, StretchedPadScriptsKeepEachPressShorterThanTheMenusRepeat)
{
    for (const char* File : {kSampleDiscHostPadScriptFile, kSampleDiscJoinPadScriptFile})
    {
        const std::string Source = ReadFileBytes(fs::path(SAMPLE_DISC_DIR) / File);
        std::vector<host::PadState> Script;
        ASSERT_TRUE(host::ParsePadScript(Source.data(), Source.size(), Script)) << File;
        ASSERT_GE(Script.size(), 10u) << File;
        for (const int Scale : {1, 3, 6, 10})
        {
            SCOPED_TRACE(std::string(File) + " scale " + std::to_string(Scale));
            const std::vector<host::PadState> Scaled = ScalePadScript(Script, Scale);
            ASSERT_EQ(Scaled.size(), Script.size());
            for (size_t I = 0; I < Script.size(); ++I)
            {
                EXPECT_EQ(Scaled[I].Buttons, Script[I].Buttons) << "state " << I;
                if (I > 0)
                {
                    EXPECT_GT(Scaled[I].FromMicroseconds, Scaled[I - 1].FromMicroseconds) << "state " << I;
                }
                if (Script[I].Buttons == 0)
                {
                    // A press begins at its stretched time.
                    if (I + 1 < Script.size())
                    {
                        EXPECT_EQ(Scaled[I + 1].FromMicroseconds, Script[I + 1].FromMicroseconds * Scale)
                            << "state " << I + 1;
                    }
                    continue;
                }
                ASSERT_LT(I + 1, Script.size()) << "the script ends on a press";
                const uint64_t Held = Scaled[I + 1].FromMicroseconds - Scaled[I].FromMicroseconds;
                EXPECT_EQ(Held, Script[I + 1].FromMicroseconds - Script[I].FromMicroseconds) << "state " << I;
                EXPECT_LT(Held, uint64_t(KeyRepeatTracker::kFirstRepeat) * 1000) << "state " << I;
            }
        }
    }
}

// The address of a port on a machine of the test's link.
sockaddr_in To(uint32_t Ip, uint16_t Port)
{
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(Ip);
    Address.sin_port = htons(Port);
    return Address;
}

// The stations a forger has heard, by their console address: the record and
// the machine it came from.
using FHeardStations = std::map<std::string, std::pair<host::AdhocStationRecord, uint32_t>>;

// The host port a forger's beacons give every socket of the console they
// claim to be (the discard port): what a console sent there would be lost.
constexpr uint16_t kForgedHostPort = 9;

// Reads every beacon waiting on the beacon socket; each readable one from
// another machine than Self that is not a leaving beacon, nor a forger's
// (kForgedHostPort), is passed to Heard (with the machine it came from as
// its Ipv4) and then remembered in Known.
template <class FHeard> void HearBeacons(int Beacons, uint32_t Self, FHeardStations& Known, FHeard&& Heard)
{
    uint8_t Buffer[2048];
    sockaddr_in From{};
    socklen_t FromSize = sizeof(From);
    pollfd Wait{Beacons, POLLIN, 0};
    while (poll(&Wait, 1, 0) > 0)
    {
        const ssize_t Got =
            recvfrom(Beacons, Buffer, sizeof(Buffer), 0, reinterpret_cast<sockaddr*>(&From), &FromSize);
        host::AdhocStationRecord Record;
        bool Leaving = false;
        if (Got > 0 && ntohl(From.sin_addr.s_addr) != Self &&
            host::ParseAdhocBeacon(Buffer, size_t(Got), &Record, &Leaving) && !Leaving &&
            std::none_of(Record.Datagram.begin(), Record.Datagram.end(),
                         [](const auto& Pair) { return Pair.second == kForgedHostPort; }))
        {
            Record.Ipv4 = ntohl(From.sin_addr.s_addr);
            Heard(Record);
            Known[std::string(reinterpret_cast<char*>(Record.Address), 6)] = {Record,
                                                                              ntohl(From.sin_addr.s_addr)};
        }
    }
}

// The forger on the link: it learns the stations from their beacons, then
// keeps sending what no console may act on: datagrams from unknown senders,
// from a known station's address but another machine, from a station of
// another group, short and overlong ones; beacons that are unreadable or
// claim a known station's address; stream hellos from an unknown sender.
[[noreturn]] void ForgeForever()
{
    const int Beacons = socket(AF_INET, SOCK_DGRAM, 0), Sender = socket(AF_INET, SOCK_DGRAM, 0);
    const int One = 1;
    setsockopt(Beacons, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
    setsockopt(Beacons, SOL_SOCKET, SO_BROADCAST, &One, sizeof(One));
    setsockopt(Sender, SOL_SOCKET, SO_BROADCAST, &One, sizeof(One));
    sockaddr_in Any{};
    Any.sin_family = AF_INET;
    Any.sin_port = htons(40608);
    if (bind(Beacons, reinterpret_cast<sockaddr*>(&Any), sizeof(Any)) != 0) _exit(125);
    Any.sin_port = 0;
    bind(Sender, reinterpret_cast<sockaddr*>(&Any), sizeof(Any));
    sockaddr_in Own{};
    socklen_t OwnSize = sizeof(Own);
    getsockname(Sender, reinterpret_cast<sockaddr*>(&Own), &OwnSize);

    FHeardStations Known;
    auto Send = [&](const std::vector<uint8_t>& Bytes, const sockaddr_in& Address)
    {
        sendto(Sender, Bytes.data(), Bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&Address),
               sizeof(Address));
    };
    const uint32_t Broadcast = 0x0AC800FF; // 10.200.0.255
    // A station of another group, with the forger's own port as its socket.
    host::AdhocStationRecord Stranger;
    const uint8_t StrangerAddress[6] = {0x02, 0x66, 3, 0, 0, 1};
    std::memcpy(Stranger.Address, StrangerAddress, 6);
    Stranger.Group = "OTHER";
    Stranger.Datagram.emplace_back(1, ntohs(Own.sin_port));
    for (int Round = 0;; ++Round)
    {
        HearBeacons(Beacons, ntohl(Own.sin_addr.s_addr), Known,
                    [&](const host::AdhocStationRecord& Record) { Stranger.Product = Record.Product; });
        Send(host::EncodeAdhocBeacon(Stranger), To(Broadcast, 40608));
        Send({'H', 'V', 'B', '1', 1, 2, 3}, To(Broadcast, 40608));
        for (const auto& [Key, Entry] : Known)
        {
            const auto& [Record, Ip] = Entry;
            // The known station's beacon, from the wrong machine.
            Send(host::EncodeAdhocBeacon(Record), To(Broadcast, 40608));
            for (const auto& [Port, HostPort] : Record.Datagram)
            {
                std::vector<uint8_t> Unknown = {0x02, 0x77, 1, 2, 3, 4, uint8_t(Port), uint8_t(Port >> 8),
                                                'x'};
                Send(Unknown, To(Ip, HostPort));
                for (const auto& [OtherKey, Other] : Known)
                {
                    std::vector<uint8_t> Spoofed(Other.first.Address, Other.first.Address + 6);
                    Spoofed.insert(Spoofed.end(), {uint8_t(Port), uint8_t(Port >> 8), 0, 0, 0, 0});
                    Send(Spoofed, To(Ip, HostPort));
                }
                std::vector<uint8_t> OtherGroup(StrangerAddress, StrangerAddress + 6);
                OtherGroup.insert(OtherGroup.end(), {1, 0, 9, 9});
                Send(OtherGroup, To(Ip, HostPort));
                Send({1, 2, 3}, To(Ip, HostPort));
                std::vector<uint8_t> Overlong(30000, 0xEE);
                Send(Overlong, To(Ip, HostPort));
            }
            for (const auto& [Port, HostPort] : Record.Listen)
                if (Round % 10 == 0)
                {
                    const int Stream = socket(AF_INET, SOCK_STREAM, 0);
                    const sockaddr_in Address = To(Ip, HostPort);
                    if (connect(Stream, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0)
                    {
                        const uint8_t Hello[8] = {0x02, 0x77, 9, 9, 9, 9, 1, 0};
                        send(Stream, Hello, sizeof(Hello), MSG_NOSIGNAL);
                    }
                    close(Stream);
                }
        }
        usleep(100000);
    }
}

// A UDP datagram whose IPv4 header names From as its sender (a raw socket:
// the forger claims another machine's address).
void SendSpoofed(int Raw, uint32_t FromIp, uint16_t FromPort, uint32_t ToIp, uint16_t ToPort,
                 const std::vector<uint8_t>& Payload)
{
    std::vector<uint8_t> Packet(28 + Payload.size(), 0);
    auto Put16 = [&](size_t At, uint16_t V)
    {
        Packet[At] = uint8_t(V >> 8);
        Packet[At + 1] = uint8_t(V);
    };
    auto Put32 = [&](size_t At, uint32_t V)
    {
        Put16(At, uint16_t(V >> 16));
        Put16(At + 2, uint16_t(V));
    };
    Packet[0] = 0x45; // IPv4, 20-byte header; the system fills length, id and checksum
    Packet[8] = 64;   // time to live
    Packet[9] = IPPROTO_UDP;
    Put32(12, FromIp);
    Put32(16, ToIp);
    Put16(20, FromPort);
    Put16(22, ToPort);
    Put16(24, uint16_t(8 + Payload.size())); // checksum 0: none
    std::copy(Payload.begin(), Payload.end(), Packet.begin() + 28);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_addr.s_addr = htonl(ToIp);
    sendto(Raw, Packet.data(), Packet.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&To),
           sizeof(To));
}

// The sockets of a stranger on the link: one that hears the beacons (their
// port, shared) and a raw one that sends in other machines' names. The
// process ends (status 125) without them.
struct FStrangerSockets
{
    int Beacons = -1, Raw = -1;
};
FStrangerSockets OpenStrangerSockets()
{
    const FStrangerSockets Sockets{socket(AF_INET, SOCK_DGRAM, 0), socket(AF_INET, SOCK_RAW, IPPROTO_RAW)};
    const int One = 1;
    setsockopt(Sockets.Beacons, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
    setsockopt(Sockets.Raw, SOL_SOCKET, SO_BROADCAST, &One, sizeof(One));
    sockaddr_in Any{};
    Any.sin_family = AF_INET;
    Any.sin_port = htons(40608);
    if (Sockets.Raw < 0 || bind(Sockets.Beacons, reinterpret_cast<sockaddr*>(&Any), sizeof(Any)) != 0)
        _exit(125);
    return Sockets;
}

// A station in the third namespace, for the whole run. It learns the
// consoles from their beacons; every 10 ms it floods each console's data
// port with 14 frame packets (1,400 a second) as a member of their group,
// announced by its own beacons. In each console's name (its machine's
// address) it forges: every 50 ms beacons that send the console's datagrams
// and streams to the discard port, with a made-up key and with the key of
// the console's last beacon; every 100 ms leaving beacons with the key the
// console's beacons carry and with a made-up one, a flush of 20 keys of its
// own (a beacon with each, then the leaving beacons that prove them), a
// frame packet from its data port far outside the frames being played and,
// once the file LobbyGate exists (the match runs), lobby records to the
// other console: a master's "busy" and "starting", a refusal, an acceptance
// and another game's identity.
[[noreturn]] void FloodAndForgeForever(const std::string& LobbyGate)
{
    const auto [Beacons, Raw] = OpenStrangerSockets();
    const int Sender = socket(AF_INET, SOCK_DGRAM, 0);
    const int One = 1;
    setsockopt(Sender, SOL_SOCKET, SO_BROADCAST, &One, sizeof(One));
    sockaddr_in Any{};
    Any.sin_family = AF_INET;
    bind(Sender, reinterpret_cast<sockaddr*>(&Any), sizeof(Any));
    sockaddr_in Own{};
    socklen_t OwnSize = sizeof(Own);
    getsockname(Sender, reinterpret_cast<sockaddr*>(&Own), &OwnSize);
    const uint32_t Broadcast = 0x0AC800FF, Self = 0x0AC80003;
    const uint8_t Address[6] = {0x02, 0x48, 3, 0x77, 0x77, 0x77};

    host::AdhocStationRecord Member;
    std::memcpy(Member.Address, Address, 6);
    Member.Datagram.emplace_back(uint16_t(NET_DATA_PORT), ntohs(Own.sin_port));
    // The member's beacons carry the keys of a chain of its own, as a
    // station's do: a directory follows it as it follows the consoles.
    host::AdhocKeyChain MemberKeys({7, 7, 7, 7, 7, 7, 7, 7}, 4096);
    FHeardStations Known;
    auto HostPortOf = [](const host::AdhocStationRecord& Record, s32 Wanted)
    {
        for (const auto& [Port, HostPort] : Record.Datagram)
            if (Port == Wanted) return HostPort;
        return uint16_t(0);
    };
    auto DataPort = [&](const host::AdhocStationRecord& Record) { return HostPortOf(Record, NET_DATA_PORT); };
    // The lobby's player record of a master that is busy, then of one that
    // starts the game, each a control datagram: type, name, master, state,
    // parameter (little-endian words, the name's length in one byte), and the
    // end record.
    std::vector<uint8_t> LobbyRecords;
    auto PutWord = [&](s32 Word)
    {
        for (int Shift = 0; Shift < 32; Shift += 8)
            LobbyRecords.push_back(uint8_t(u32(Word) >> Shift));
    };
    for (const s32 State : {s32(PEER_MasterBusy), s32(PEER_Starting)})
    {
        PutWord(NR_PlayerInfo);
        LobbyRecords.insert(LobbyRecords.end(), {2, 'X', 0}); // the name "X"
        PutWord(1);                                           // a master
        PutWord(State);
        PutWord(0);
    }
    // The lobby's refusal, acceptance and another game's identity.
    PutWord(NR_JoinRefused);
    PutWord(NR_JoinAccepted);
    PutWord(NR_Identity);
    LobbyRecords.insert(LobbyRecords.end(), {2, 'X', 0});
    PutWord(NR_End);
    std::vector<uint8_t> Flood(8 + FRAME_PACKET_SIZE, 0x5A);
    std::copy(Address, Address + 6, Flood.begin());
    Flood[6] = uint8_t(NET_DATA_PORT);
    Flood[7] = uint8_t(NET_DATA_PORT >> 8);
    timespec Next{};
    clock_gettime(CLOCK_MONOTONIC, &Next);
    for (int Tick = 0;; ++Tick)
    {
        HearBeacons(Beacons, Self, Known,
                    [&](const host::AdhocStationRecord& Record)
                    {
                        // A member of the group the host hosts.
                        if (!Record.Hosts) return;
                        Member.Group = Record.Group;
                        Member.Product = Record.Product;
                    });
        for (const auto& [Key, Entry] : Known)
            if (const uint16_t Port = DataPort(Entry.first); Port && !Member.Group.empty())
                for (int I = 0; I < 14; ++I)
                {
                    Flood[8] = uint8_t(Tick * 14 + I);
                    const sockaddr_in Target = To(Entry.second, Port);
                    sendto(Sender, Flood.data(), Flood.size(), MSG_DONTWAIT,
                           reinterpret_cast<const sockaddr*>(&Target), sizeof(Target));
                }
        if (Tick % 5 == 0)
            for (const auto& [Key, Entry] : Known)
            {
                const auto& [Record, Ip] = Entry;
                host::AdhocStationRecord Forged = Record;
                for (auto* Ports : {&Forged.Datagram, &Forged.Listen})
                    for (auto& Pair : *Ports)
                        Pair.second = kForgedHostPort;
                SendSpoofed(Raw, Ip, 40608, Broadcast, 40608, host::EncodeAdhocBeacon(Forged));
                Forged.Key = {uint8_t(Tick), uint8_t(Tick >> 8), 9, 9, 9, 9, 9, 9};
                SendSpoofed(Raw, Ip, 40608, Broadcast, 40608, host::EncodeAdhocBeacon(Forged));
            }
        if (Tick % 10 == 0)
        {
            if (!Member.Group.empty())
            {
                Member.Key = MemberKeys.Next();
                const std::vector<uint8_t> Beacon = host::EncodeAdhocBeacon(Member);
                const sockaddr_in Target = To(Broadcast, 40608);
                sendto(Sender, Beacon.data(), Beacon.size(), MSG_DONTWAIT,
                       reinterpret_cast<const sockaddr*>(&Target), sizeof(Target));
            }
            for (const auto& [Key, Entry] : Known)
            {
                const auto& [Record, Ip] = Entry;
                host::AdhocStationRecord Forged = Record;
                SendSpoofed(Raw, Ip, 40608, Broadcast, 40608, host::EncodeAdhocBeacon(Forged, true));
                Forged.Key = {uint8_t(Tick), 1, 2, 3, 4, 5, 6, 7};
                SendSpoofed(Raw, Ip, 40608, Broadcast, 40608, host::EncodeAdhocBeacon(Forged, true));
                // The flush: more keys of the forger's own than a directory
                // could keep beside the console's, then their proofs.
                for (auto* Ports : {&Forged.Datagram, &Forged.Listen})
                    for (auto& Pair : *Ports)
                        Pair.second = kForgedHostPort;
                std::vector<host::AdhocBeaconKey> Secrets;
                for (uint8_t I = 0; I < 20; ++I)
                {
                    Secrets.push_back({uint8_t(Tick), uint8_t(Tick >> 8), I, 0x5E, 0xC7, 1, 2, 3});
                    Forged.Key = host::HashAdhocBeaconKey(Secrets.back());
                    SendSpoofed(Raw, Ip, 40608, Broadcast, 40608, host::EncodeAdhocBeacon(Forged));
                }
                for (const host::AdhocBeaconKey& Secret : Secrets)
                {
                    Forged.Key = Secret;
                    SendSpoofed(Raw, Ip, 40608, Broadcast, 40608, host::EncodeAdhocBeacon(Forged, true));
                }
                // A frame packet whose frame (its first word, little-endian)
                // lies far past the match.
                std::vector<uint8_t> Packet(Record.Address, Record.Address + 6);
                Packet.insert(Packet.end(), {uint8_t(NET_DATA_PORT), uint8_t(NET_DATA_PORT >> 8)});
                Packet.resize(8 + FRAME_PACKET_SIZE, 0);
                Packet[8] = uint8_t(Tick);
                Packet[11] = 0x40;
                for (const auto& [OtherKey, Other] : Known)
                    if (OtherKey != Key && DataPort(Record) && DataPort(Other.first))
                        SendSpoofed(Raw, Ip, DataPort(Record), Other.second, DataPort(Other.first), Packet);
                // Once the match runs (the gate file is there): a master's
                // lobby records, in the console's name, to the other.
                const uint16_t Control = HostPortOf(Record, NET_CONTROL_PORT);
                if (!Control || access(LobbyGate.c_str(), F_OK) != 0) continue;
                std::vector<uint8_t> Lobby(Record.Address, Record.Address + 6);
                Lobby.insert(Lobby.end(), {uint8_t(NET_CONTROL_PORT), uint8_t(NET_CONTROL_PORT >> 8)});
                Lobby.insert(Lobby.end(), LobbyRecords.begin(), LobbyRecords.end());
                for (const auto& [OtherKey, Other] : Known)
                    if (const uint16_t OtherControl = HostPortOf(Other.first, NET_CONTROL_PORT);
                        OtherKey != Key && OtherControl)
                        SendSpoofed(Raw, Ip, Control, Other.second, OtherControl, Lobby);
            }
        }
        Next.tv_nsec += 10'000'000;
        if (Next.tv_nsec >= 1'000'000'000)
        {
            Next.tv_nsec -= 1'000'000'000;
            ++Next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Next, nullptr);
    }
}

// The last lockstep frame that the program whose output is Path noted (the
// traced program notes every twentieth), 0 before any.
long LastNotedFrame(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    In.seekg(0, std::ios::end);
    const std::streamoff Size = In.tellg();
    In.seekg(std::max<std::streamoff>(0, Size - 8192));
    const std::string Tail((std::istreambuf_iterator<char>(In)), {});
    long Frame = 0;
    for (size_t At = Tail.find("\nframe "); At != std::string::npos; At = Tail.find("\nframe ", At + 1))
        if (const long Noted = std::strtol(Tail.c_str() + At + 7, nullptr, 10); Noted > 0) Frame = Noted;
    return Frame;
}

// A station in the third namespace that learns the consoles from their
// beacons and, once the file Gate exists, every 20 ms forges frame packets
// in each console's name to the other, from its machine and its data port:
// one for each frame from a little before the last frame the joiner noted
// (its output, Output) to well past it, so that some land inside the frames
// the consoles take. Their slots hold the stick pushed to a corner and no
// buttons: the console that takes one plays other input than its peer did.
[[noreturn]] void ForgeFramesInTheWindowForever(const std::string& Output, const std::string& Gate)
{
    const auto [Beacons, Raw] = OpenStrangerSockets();
    FHeardStations Known;
    auto DataPort = [](const host::AdhocStationRecord& Record)
    {
        for (const auto& [Port, HostPort] : Record.Datagram)
            if (Port == NET_DATA_PORT) return HostPort;
        return uint16_t(0);
    };
    for (;;)
    {
        HearBeacons(Beacons, 0x0AC80003, Known, [](const host::AdhocStationRecord&) {});
        const long Frame = access(Gate.c_str(), F_OK) == 0 ? LastNotedFrame(Output) : 0;
        if (Frame > 0)
            for (const auto& [Key, Entry] : Known)
                for (const auto& [OtherKey, Other] : Known)
                {
                    const uint16_t From = DataPort(Entry.first), To = DataPort(Other.first);
                    if (OtherKey == Key || !From || !To) continue;
                    std::vector<uint8_t> Packet(Entry.first.Address, Entry.first.Address + 6);
                    Packet.insert(Packet.end(), {uint8_t(NET_DATA_PORT), uint8_t(NET_DATA_PORT >> 8)});
                    Packet.resize(8 + FRAME_PACKET_SIZE, 0);
                    for (long Forged = std::max(1L, Frame - 5); Forged < Frame + 120; ++Forged)
                    {
                        for (int Byte = 0; Byte < 4; ++Byte)
                            Packet[8 + size_t(Byte)] = uint8_t(Forged >> (8 * Byte));
                        SendSpoofed(Raw, Entry.second, From, Other.second, To, Packet);
                    }
                }
        usleep(20000);
    }
}

// What a stranger in the third namespace does once the gate file exists.
enum class EStranger
{
    // Runs a key chain of its own in the host's name (beacons every 50 ms
    // from the host's machine, with the host's record but every socket at
    // the discard port), through the relaunch and the match.
    ChainInTheHostsName,
    // The same in the joiner's name.
    ChainInTheJoinersName,
    // Once the joiner has played 60 frames of the match: one NR_Desync
    // control datagram in the host's name (its address and control port
    // in the header, from its machine and the host port of its control
    // socket) to the joiner without match values and one with the values
    // it heard, then two more of each a second apart.
    DesyncNoticeInTheHostsName,
    // It hears the host's frame packets to the joiner (the link is a hub to
    // it) and keeps their match values; for each byte written to the file
    // Gate + ".notice", one NR_Left with them in the host's name to the
    // joiner.
    CopiedLeaveNoticeInTheHostsName,
    // Every 50 ms an NR_Left in the host's name to the joiner, with no
    // match values (the old form) and with made-up ones.
    BlindLeaveNoticesInTheHostsName,
    // Until the gate file exists it records the host's frame packets to the
    // joiner (the first of each frame); from then on, every 20 ms, it sends
    // the joiner those it recorded for the frames from a little before the
    // last one the joiner noted to well past it, in the host's name as the
    // host's latest beacon gives it (its machine, data port and station).
    ReplayRecordedFramePackets,
};

// The host's and the joiner's machines on the test's link.
constexpr uint32_t kHostIp = 0x0AC80001, kJoinerIp = 0x0AC80002;

// A stranger in the third namespace: it learns the consoles from their
// beacons (by the machine they come from) and, once the file Gate exists,
// does what Mode says; JoinerOutput is the joiner's output.
[[noreturn]] void StrangerForever(EStranger Mode, const std::string& Gate, const std::string& JoinerOutput)
{
    const auto [Beacons, Raw] = OpenStrangerSockets();
    FHeardStations Known;
    auto Latest = [&](uint32_t Ip) -> const host::AdhocStationRecord*
    {
        for (const auto& [Key, Entry] : Known)
            if (Entry.second == Ip) return &Entry.first;
        return nullptr;
    };
    auto PortOf = [](const host::AdhocStationRecord& Record, s32 Wanted)
    {
        for (const auto& [Port, HostPort] : Record.Datagram)
            if (Port == Wanted) return HostPort;
        return uint16_t(0);
    };
    auto ControlPort = [&](const host::AdhocStationRecord& Record)
    { return PortOf(Record, NET_CONTROL_PORT); };
    auto DataPort = [&](const host::AdhocStationRecord& Record) { return PortOf(Record, NET_DATA_PORT); };
    host::AdhocKeyChain Chain({5, 0x5E, 0xC7, 5, 5, 5, 5, 5}, 4096);
    // The latest beacon heard from each machine, and the host's frame
    // packets recorded by frame.
    std::map<uint32_t, host::AdhocStationRecord> Newest;
    std::map<long, std::vector<uint8_t>> Recorded;
    int Notices = 0;
    long NoticeFrame = 60;
    // The IPv4 packets on its end of the link, for the host's match values.
    const int Heard = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, htons(ETH_P_IP));
    s32 HostValues[2] = {};
    auto LeaveNotice = [&](std::initializer_list<s32> Words)
    {
        const host::AdhocStationRecord* Host = Latest(kHostIp);
        const host::AdhocStationRecord* Joiner = Latest(kJoinerIp);
        if (!Host || !Joiner || !ControlPort(*Host) || !ControlPort(*Joiner)) return;
        std::vector<uint8_t> Notice(Host->Address, Host->Address + 6);
        Notice.insert(Notice.end(), {uint8_t(NET_CONTROL_PORT), uint8_t(NET_CONTROL_PORT >> 8)});
        for (const s32 Word : Words)
            for (int Byte = 0; Byte < 4; ++Byte)
                Notice.push_back(uint8_t(u32(Word) >> (8 * Byte)));
        SendSpoofed(Raw, kHostIp, ControlPort(*Host), kJoinerIp, ControlPort(*Joiner), Notice);
    };
    for (;;)
    {
        HearBeacons(Beacons, 0x0AC80003, Known,
                    [&](const host::AdhocStationRecord& Record) { Newest[Record.Ipv4] = Record; });
        const bool Open = access(Gate.c_str(), F_OK) == 0;
        uint8_t Packet[2048];
        for (ssize_t Got; Heard >= 0 && (Got = recv(Heard, Packet, sizeof(Packet), 0)) > 0;)
        {
            // UDP from the host's machine to the joiner's with a frame packet
            // behind the station header: its first words after the frame
            // number are the host's value and the joiner's.
            const size_t Head = size_t(Packet[0] & 15) * 4;
            auto Ip = [&](size_t At)
            {
                return uint32_t(Packet[At]) << 24 | uint32_t(Packet[At + 1]) << 16 | Packet[At + 2] << 8 |
                       Packet[At + 3];
            };
            if (size_t(Got) != Head + 8 + 8 + FRAME_PACKET_SIZE || Packet[9] != IPPROTO_UDP ||
                Ip(12) != kHostIp || Ip(16) != kJoinerIp)
                continue;
            std::memcpy(HostValues, Packet + Head + 8 + 8 + 4, sizeof(HostValues));
            if (Mode == EStranger::ReplayRecordedFramePackets && !Open)
            {
                const uint8_t* Frame = Packet + Head + 8 + 8;
                Recorded.try_emplace(
                    long(Frame[0] | Frame[1] << 8 | Frame[2] << 16 | uint32_t(Frame[3]) << 24), Frame,
                    Frame + FRAME_PACKET_SIZE);
            }
        }
        if (Mode == EStranger::CopiedLeaveNoticeInTheHostsName)
        {
            std::error_code Missing;
            const auto Asked = std::filesystem::file_size(Gate + ".notice", Missing);
            for (; !Missing && uintmax_t(Notices) < Asked; ++Notices)
                LeaveNotice({NR_Left, HostValues[0], HostValues[1], NR_End});
        }
        if (Mode == EStranger::ReplayRecordedFramePackets && Open && Newest.count(kHostIp) &&
            Newest.count(kJoinerIp))
        {
            const host::AdhocStationRecord& Host = Newest[kHostIp];
            const host::AdhocStationRecord& Joiner = Newest[kJoinerIp];
            const uint16_t From = DataPort(Host), To = DataPort(Joiner);
            const long Frame = LastNotedFrame(JoinerOutput);
            if (From && To && Frame > 0)
                for (auto It = Recorded.lower_bound(Frame - 5);
                     It != Recorded.end() && It->first < Frame + 60; ++It)
                {
                    std::vector<uint8_t> Replayed(Host.Address, Host.Address + 6);
                    Replayed.insert(Replayed.end(), {uint8_t(NET_DATA_PORT), uint8_t(NET_DATA_PORT >> 8)});
                    Replayed.insert(Replayed.end(), It->second.begin(), It->second.end());
                    SendSpoofed(Raw, kHostIp, From, kJoinerIp, To, Replayed);
                }
            usleep(20000);
            continue;
        }
        if (access(Gate.c_str(), F_OK) == 0)
        {
            if (Mode == EStranger::BlindLeaveNoticesInTheHostsName)
            {
                LeaveNotice({NR_Left, NR_End});
                LeaveNotice({NR_Left, s32(0x5EC7E7u + u32(Notices)), s32(0x1EAFu * u32(Notices)), NR_End});
                ++Notices;
            }
            else if (Mode == EStranger::DesyncNoticeInTheHostsName)
            {
                const host::AdhocStationRecord* Host = Latest(kHostIp);
                const host::AdhocStationRecord* Joiner = Latest(kJoinerIp);
                if (Notices < 3 && Host && Joiner && ControlPort(*Host) && ControlPort(*Joiner) &&
                    LastNotedFrame(JoinerOutput) >= NoticeFrame)
                {
                    // The old form, without values, and one with the values
                    // it heard.
                    LeaveNotice({NR_Desync, NR_End});
                    LeaveNotice({NR_Desync, HostValues[0], HostValues[1], 3, NR_End});
                    ++Notices;
                    NoticeFrame += 20;
                }
            }
            else if (Mode == EStranger::ChainInTheHostsName || Mode == EStranger::ChainInTheJoinersName)
            {
                const uint32_t Victim = Mode == EStranger::ChainInTheHostsName ? kHostIp : kJoinerIp;
                if (const host::AdhocStationRecord* Record = Latest(Victim))
                {
                    host::AdhocStationRecord Forged = *Record;
                    for (auto* Ports : {&Forged.Datagram, &Forged.Listen})
                        for (auto& Pair : *Ports)
                            Pair.second = kForgedHostPort;
                    Forged.Key = Chain.Next();
                    SendSpoofed(Raw, Victim, 40608, 0x0AC800FF, 40608, host::EncodeAdhocBeacon(Forged));
                }
            }
        }
        usleep(50000);
    }
}

// Two consoles on two machines: each program in a network namespace of its
// own, on one link (a bridge in a fourth namespace) with a third namespace
// whose forger sends beacons and datagrams that must be dropped.
class SampleDiscTwoMachines : public SampleDiscTwoPlayer
{
protected:
    void SetUp() override
    {
        SampleDiscTwoPlayer::SetUp();
        // The front end at half speed: these runs share the machine with
        // the other tests, and a page that is late misses its press.
        TimeScale = 2 * TWO_PLAYER_TIME_SCALE;
        Spaces = lossy_link::LinkNamespaces(std::to_string(getpid()));
        // The link: a bridge for three hosts, or three ends for the relay.
        if (!lossy_link::MakeLink(Spaces, 3, Relayed))
            GTEST_SKIP() << "cannot make network namespaces joined by virtual Ethernet (needs root and "
                            "iproute2): the two-machine run is not tested";
        Peers[0].Namespace = Spaces[1];
        Peers[1].Namespace = Spaces[2];
        Peers[0].Interface = Peers[1].Interface = "veth0";
    }

    void TearDown() override
    {
        for (pid_t Helper : {Forger, Relay})
            if (Helper > 0)
            {
                kill(Helper, SIGKILL);
                waitpid(Helper, nullptr, 0);
            }
        SampleDiscTwoPlayer::TearDown();
        lossy_link::RemoveLink(Spaces);
        if (Cut) munmap(Cut, sizeof(*Cut));
        if (CutClock) host::UnmapCoupledTime(CutClock);
    }

    // Runs Body in a child in the namespace Space until it is killed (or
    // this process ends).
    template <typename F> void StartInNamespace(pid_t& Child, const std::string& Space, F Body)
    {
        const pid_t Parent = getpid();
        Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != Parent || !lossy_link::EnterNetworkNamespace(Space)) _exit(126);
            Body();
        }
    }
    // The forger, in the third namespace.
    void StartForger()
    {
        StartInNamespace(Forger, Spaces[3], [] { ForgeForever(); });
    }
    void StartFloodAndForger()
    {
        StartInNamespace(Forger, Spaces[3], [this] { FloodAndForgeForever(LobbyGate()); });
    }
    void StartFrameForger()
    {
        StartInNamespace(
            Forger, Spaces[3],
            [this] { ForgeFramesInTheWindowForever((Root / "join" / "output.txt").string(), LobbyGate()); });
    }
    // The file whose presence lets the forger send lobby records.
    std::string LobbyGate() const { return (Peers[0].Folder.parent_path() / "forge-lobby").string(); }
    // Waits (at most Seconds, looking every tenth of a second) until Done
    // holds: whether it did.
    template <class F> static bool WaitUntil(int Seconds, F Done)
    {
        for (int Tenth = 0; Tenth < Seconds * 10; ++Tenth)
        {
            if (Done()) return true;
            usleep(100000);
        }
        return Done();
    }
    // Waits (at most Seconds) until both programs have played the network
    // map's first frame.
    bool BothPlayTheMatch(int Seconds)
    {
        return WaitUntil(Seconds,
                         [this]
                         {
                             return std::all_of(
                                 std::begin(Peers), std::end(Peers),
                                 [](const FTwoPlayerPeer& Peer)
                                 { return OutputShows(Peer, "frame 1 map LvM01A_Voidhold page "); });
                         });
    }
    // The relay, in the link's namespace; the third namespace hangs on it
    // untouched.
    void StartRelay(unsigned Loss, unsigned Duplicate, unsigned Reorder)
    {
        StartInNamespace(Relay, Spaces[0],
                         [=, this]
                         { lossy_link::RelayForever("p1", "p2", Loss, Duplicate, Reorder, "p3", Cut); });
    }
    // Makes the relay (started next) cut the host's link for Ms of the
    // host's clock once the stranger's first datagram passes; Cut tells what
    // it did.
    void CutTheHostsLinkAtTheStrangersFirstDatagram(uint64_t Ms)
    {
        CutClock = host::MapCoupledTimeFile(TimeFile().c_str());
        void* Shared = mmap(nullptr, sizeof(lossy_link::LinkCut), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(CutClock, nullptr);
        ASSERT_NE(Shared, MAP_FAILED);
        Cut = new (Shared) lossy_link::LinkCut;
        Cut->Clock = &CutClock->Now[0];
        Cut->Microseconds = Ms * 1000;
    }
    void StartStranger(EStranger Mode)
    {
        StartInNamespace(Forger, Spaces[3],
                         [this, Mode]
                         { StrangerForever(Mode, StrangerGate(), (Root / "join" / "output.txt").string()); });
    }
    std::string StrangerGate() const { return (Root / "stranger-gate").string(); }
    // Whether Peer's output so far holds Text.
    static bool OutputShows(const FTwoPlayerPeer& Peer, const std::string& Text)
    {
        return Has(ReadFileBytes(Peer.Folder / "output.txt"), Text);
    }

    bool Relayed = false;
    std::vector<std::string> Spaces;
    pid_t Forger = -1, Relay = -1;
    // The relay's cut of the host's link, and the clock it is timed on.
    lossy_link::LinkCut* Cut = nullptr;
    host::CoupledTime* CutClock = nullptr;
};

// The same two consoles with a relay on their link that loses, doubles and
// reorders the game's datagrams.
class SampleDiscTwoMachinesRelayed : public SampleDiscTwoMachines
{
protected:
    void SetUp() override
    {
        Relayed = true;
        SampleDiscTwoMachines::SetUp();
    }
};

// The same, with a stranger in the third namespace (StartStranger) that
// speaks in the consoles' names.
class SampleDiscTwoMachinesStranger : public SampleDiscTwoMachinesRelayed
{
protected:
    // The relay (a few of the game's datagrams lost, Loss percent, doubled,
    // held back), both consoles and the stranger.
    void StartAll(EStranger Mode, unsigned Loss = 2)
    {
        StartRelay(Loss, 1, 1);
        for (FTwoPlayerPeer& Peer : Peers)
            Start(Peer);
        StartStranger(Mode);
    }
    // Lets the stranger act once both consoles play the match.
    void OpenTheGateInTheMatch()
    {
        EXPECT_TRUE(BothPlayTheMatch(120)) << "the match never started";
        std::ofstream(StrangerGate()).put('1');
    }
    // In the match the host is stopped for SilentMs (SIGSTOP), and 250 ms
    // into it the stranger sends one leave notice in its name with the
    // values it heard: the joiner takes it as pending, the host's resends and
    // frames once it is back deny it, and the match plays on, equal on both,
    // to its end. (A link cut is not timed from here: the programs' coupled
    // clock runs on while both wait, so a second outside is many inside.)
    void ACopiedLeaveNoticeWhileTheHostIsStopped(int SilentMs)
    {
        RelaunchFrames = 440;
        StartAll(EStranger::CopiedLeaveNoticeInTheHostsName);
        EXPECT_TRUE(BothPlayTheMatch(120)) << "the match never started";
        const std::string Joiner = (Peers[1].Folder / "output.txt").string();
        ASSERT_TRUE(WaitUntil(60, [&] { return LastNotedFrame(Joiner) >= 100; }))
            << "the joiner never played 100 frames of the match";
        ASSERT_EQ(kill(Peers[0].Pid, SIGSTOP), 0);
        usleep(250000);
        std::ofstream(StrangerGate() + ".notice", std::ios::app).put('1');
        usleep(useconds_t(SilentMs - 250) * 1000);
        ASSERT_EQ(kill(Peers[0].Pid, SIGCONT), 0);
        FinishBoth();
        ASSERT_FALSE(HasFailure());
        CheckMatch(Peers, 400);
        EXPECT_TRUE(Has(Peers[1].Output, "lockstep: the peer says it has left; its silence must confirm it"))
            << "the copied notice never reached the joiner";
        EXPECT_TRUE(Has(Peers[1].Output, "lockstep: 1 leave notices the peer's frames deny were dropped"));
        for (const FTwoPlayerPeer& Peer : Peers)
        {
            EXPECT_FALSE(Has(Peer.Output, "lockstep: the peer has left the match")) << Peer.Name;
        }
    }
    // A stranger that cannot hear the match sends leave notices in the
    // host's name every 50 ms for a minute of the match at Loss percent:
    // none counts, and the match plays on, equal on both, to its end.
    void BlindLeaveNoticesForAMinute(unsigned Loss)
    {
        RelaunchFrames = 1240;
        StartAll(EStranger::BlindLeaveNoticesInTheHostsName, Loss);
        OpenTheGateInTheMatch();
        FinishBoth();
        ASSERT_FALSE(HasFailure());
        CheckMatch(Peers, 1150);
        for (const FTwoPlayerPeer& Peer : Peers)
        {
            EXPECT_FALSE(Has(Peer.Output, "lockstep: the peer says it has left")) << Peer.Name;
            EXPECT_FALSE(Has(Peer.Output, "lockstep: the peer has left the match")) << Peer.Name;
        }
    }
};

// The stranger's copied leave notice passes the link as the host's link is
// cut for a second of the programs' own time (the relay drops everything to
// and from the host from the notice on, until the host's clock has moved a
// second): the joiner takes the notice as pending, the resend it makes in the
// silence does not confirm it, and the host's frames once the link is back
// deny it; the match plays on, equal on both, to its end.
TEST_F(SampleDiscTwoMachinesStranger, ACopiedLeaveNoticeAsTheHostsLinkIsCutForASecondEndsNothing)
{
    RelaunchFrames = 440;
    CutTheHostsLinkAtTheStrangersFirstDatagram(1000);
    ASSERT_FALSE(HasFailure());
    StartAll(EStranger::CopiedLeaveNoticeInTheHostsName);
    EXPECT_TRUE(BothPlayTheMatch(120)) << "the match never started";
    const std::string Joiner = (Peers[1].Folder / "output.txt").string();
    ASSERT_TRUE(WaitUntil(60, [&] { return LastNotedFrame(Joiner) >= 100; }))
        << "the joiner never played 100 frames of the match";
    std::ofstream(StrangerGate() + ".notice", std::ios::app).put('1');
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 400);
    // The cut was there: it began with the notice and lasted a second of the
    // host's time, and the host's frames and beacons fell into it.
    EXPECT_EQ(Cut->Phase.load(), 2u) << "the cut never began or never ended";
    EXPECT_GE(Cut->EndedUs.load() - Cut->BeganUs.load(), 1000000u);
    EXPECT_GE(Cut->Dropped.load(), 3u) << "the cut dropped too little";
    EXPECT_TRUE(Has(Peers[1].Output, "lockstep: the peer says it has left; its silence must confirm it"))
        << "the copied notice never reached the joiner";
    EXPECT_TRUE(Has(Peers[1].Output, "lockstep: 1 leave notices the peer's frames deny were dropped"));
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        EXPECT_FALSE(Has(Peer.Output, "lockstep: the peer has left the match")) << Peer.Name;
    }
}

// The stranger records the host's frame packets to the joiner through a
// whole match, in which the host's player walks; the two consoles then play
// their next match (both started again on the same machines), in which he
// stands, and the stranger sends the joiner the recorded packets at the
// frames being played, in the host's name. They carry the first match's
// values, so the joiner passes them over, and the second match plays on,
// equal on both, with no desync.
TEST_F(SampleDiscTwoMachinesStranger, TheFirstMatchsFramePacketsReplayedIntoTheNextAreDropped)
{
    RelaunchFrames = 440;
    // The walk: the stick to the left for six seconds of the match (the
    // front end's times, stretched as the whole script is: the host starts
    // the match at 18 s).
    Peers[0].Script = ReadFileBytes(fs::path(SAMPLE_DISC_DIR) / kSampleDiscHostPadScriptFile) +
                      "20000 0 0 128\n26000 0 128 128\n";
    StartAll(EStranger::ReplayRecordedFramePackets);
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 400);
    ASSERT_FALSE(HasFailure());

    // The next match: fresh folders, the disc's own scripts, a fresh clock;
    // the stranger replays from now on.
    std::ofstream(StrangerGate()).put('1');
    ASSERT_TRUE(host::CreateCoupledTimeFile(TimeFile().c_str()));
    for (FTwoPlayerPeer& Peer : Peers)
    {
        fs::rename(Peer.Folder, Root / (Peer.Name + "-first"));
        Peer.Folder.clear();
        Peer.Script.clear();
        Start(Peer);
    }
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 400);
    EXPECT_TRUE(Has(Peers[1].Output, "lockstep: 64 frame packets dropped"))
        << "the replayed packets did not reach the joiner in the match";
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        EXPECT_FALSE(Has(Peer.Output, "lockstep: the games no longer agree")) << Peer.Name;
        EXPECT_FALSE(Has(Peer.Output, "lockstep: the peer found the games apart")) << Peer.Name;
    }
}

TEST_F(SampleDiscTwoMachinesStranger, ACopiedLeaveNoticeWhileTheHostIsStoppedForHalfASecondEndsNothing)
{
    ACopiedLeaveNoticeWhileTheHostIsStopped(500);
}
TEST_F(SampleDiscTwoMachinesStranger, ACopiedLeaveNoticeWhileTheHostIsStoppedForASecondEndsNothing)
{
    ACopiedLeaveNoticeWhileTheHostIsStopped(1000);
}
TEST_F(SampleDiscTwoMachinesStranger, BlindLeaveNoticesForAMinuteAtOnePercentLossEndNothing)
{
    BlindLeaveNoticesForAMinute(1);
}
TEST_F(SampleDiscTwoMachinesStranger, BlindLeaveNoticesForAMinuteAtFivePercentLossEndNothing)
{
    BlindLeaveNoticesForAMinute(5);
}

// Two consoles on two machines whose match one of them leaves.
class SampleDiscTwoMachinesLeave : public SampleDiscTwoMachines
{
};

// The network error page (the wait at a match's start, and the errors).
constexpr const char* kNetworkErrorPage = "0x01ca6d90";

// The run's time (ms) at which Output first shows Page on top after AfterMs,
// -1 when it never does.
long long PageShownAfter(const std::string& Output, const std::string& Page, long long AfterMs)
{
    static const std::regex Shown("\nframe [0-9]+ map [^ ]+ page (0x[0-9a-f]+) at ([0-9]+) ms");
    for (std::sregex_iterator It(Output.begin(), Output.end(), Shown), End; It != End; ++It)
        if ((*It)[1] == Page && std::stoll((*It)[2]) > AfterMs) return std::stoll((*It)[2]);
    return -1;
}

// The joiner's player leaves the match from the pause menu (start, down to
// the quit row, confirm, the stick to the question's "yes", confirm) while
// the host's console reads late: as the joiner begins to leave, held there
// with its clock standing, the host's main thread is made busy (it spins at
// its next wait for the joiner's frame, before reading what came; its other
// threads, the one that hears beacons among them, run on) and its side of
// the clock is set aside, and the joiner leaves alone: its leave notices go
// out unanswered for a second, then its leaving beacon, which the host's
// station list takes at once, and it goes back to the front end. Then the
// host reads: the notices came before the leaving beacon, so they still
// count, and the host shows that the other player left within a few seconds
// of its own time, not the lost connection's box once twenty resends have
// gone unanswered. Both state logs tell the same match up to the leave, with
// no desync.
TEST_F(SampleDiscTwoMachinesLeave, NoticesTheHostReadsAfterTheLeavingBeaconStillShowThePlayerLeft)
{
    const std::string Hold = (Root / "joiner-goes-on").string(), Busy = (Root / "host-busy").string();
    // The quit in the match (the front end's times, stretched as the whole
    // script is): the host starts it at 18 s. The d-pad would swing the
    // joiner's camera on its own console only, which the state logs count.
    Peers[1].Script = ReadFileBytes(fs::path(SAMPLE_DISC_DIR) / kSampleDiscJoinPadScriptFile);
    Peers[1].Script += "24000 0x8\n24150 0\n"
                       "24800 0x40\n24950 0\n"
                       "25400 0x40\n25550 0\n"
                       "26000 0x4000\n26150 0\n"
                       "26800 0 0 128\n26950 0 128 128\n"
                       "27600 0x4000\n27750 0\n";
    // The joiner's match, then 100 frames of the single-player front end; the
    // host's match goes on past the left page.
    Peers[1].Environment = {{"HALVORN_TRACED_RELAUNCH_FRAMES", "2000 100"},
                            {"HALVORN_TRACED_HOLD", "1 " + Hold + " RestartPSP"}};
    Peers[0].Environment = {{"HALVORN_TRACED_BUSY", "1 " + Busy}};
    RelaunchFrames = 600;
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    ASSERT_TRUE(WaitUntil(300, [this] { return OutputShows(Peers[1], "traced: held at [RestartPSP]"); }))
        << "the joiner never left the match";
    // Quickly: a clock held for a second of the machine's time moves anyway.
    std::ofstream(Busy).put('1');
    host::CoupledTime* Time = host::MapCoupledTimeFile(TimeFile().c_str());
    ASSERT_NE(Time, nullptr);
    Time->Running[0].store(0);
    std::ofstream(Hold).put('1');
    const bool Left = WaitUntil(
        120,
        [this] { return OutputShows(Peers[1], "Launching disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP.PRX"); });
    Time->Running[0].store(1);
    host::UnmapCoupledTime(Time);
    fs::remove(Busy);
    EXPECT_TRUE(Left) << "the joiner never went back to the front end";
    FinishBoth();
    ASSERT_FALSE(HasFailure());

    SCOPED_TRACE("host:\n" + Way(Peers[0].Output) + "joiner:\n" + Way(Peers[1].Output));
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        EXPECT_TRUE(WIFEXITED(Peer.Status) && WEXITSTATUS(Peer.Status) == 0)
            << Peer.Name << " status " << Peer.Status;
    }
    // The joiner left by its player's choice, to the front end, with no
    // error of its own after it.
    std::smatch Held;
    ASSERT_TRUE(std::regex_search(Peers[1].Output, Held,
                                  std::regex("traced: held at \\[RestartPSP\\] at ([0-9]+) ms")));
    const long long LeftMs = std::stoll(Held[1]);
    EXPECT_TRUE(Has(Peers[1].Output, "next map is [LAUNCHMENU]")) << "the joiner did not quit the match";
    EXPECT_LT(PageShownAfter(Peers[1].Output, kNetworkErrorPage, LeftMs), 0)
        << "the joiner showed a network error";
    // The host took the notices and showed the left page soon after the
    // leave began (the two clocks count alike).
    const std::string& Host = Peers[0].Output;
    EXPECT_TRUE(Has(Host, "traced: busy at ")) << "the host never read late";
    EXPECT_TRUE(Has(Host, "lockstep: the peer says it has left; its silence must confirm it"))
        << "the host never took the notices";
    EXPECT_TRUE(Has(Host, "lockstep: the peer has left the match"));
    const long long ShownMs = PageShownAfter(Host, kNetworkErrorPage, LeftMs);
    ASSERT_GT(ShownMs, 0) << "the host never showed the error page after the leave";
    EXPECT_LT(ShownMs - LeftMs, 6000) << "the left page came late, as after the connection was lost";
    const FPeerStateLog Logs[2] = {ReadPeerStateLog(Peers[0].Folder / "state_hashes.txt"),
                                   ReadPeerStateLog(Peers[1].Folder / "state_hashes.txt")};
    ExpectPeerLogsAgreeOnFramesBothLogged(Logs, 60);
    for (const FPeerStateLog& Log : Logs)
        EXPECT_EQ(Log.Desync, 0);
}

TEST_F(SampleDiscTwoMachines, TwoConsolesOnOneLinkPlayTheMatchAndDropForgedPackets)
{
    RelaunchFrames = 1040;
    StartForger();
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 1000);
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        // Each program told its drops; the count doubles between lines.
        static const std::regex Dropped("adhoc: ([0-9]+) packets dropped");
        long long Most = 0;
        for (std::sregex_iterator It(Peer.Output.begin(), Peer.Output.end(), Dropped), End; It != End; ++It)
            Most = std::max(Most, std::stoll((*It)[1]));
        EXPECT_GE(Most, 16) << Peer.Name << " dropped too few of the forged packets";
    }
}
// The link is down for the first 2 s of the relaunched programs (each
// console's cable pulled as its program starts): each finds its interface by
// name while it is down and plays on it once it is up, so the match starts
// and runs alike on both.
TEST_F(SampleDiscTwoMachines, ALinkCutAsTheProgramsRelaunchStillStartsTheMatch)
{
    RelaunchFrames = 200;
    for (FTwoPlayerPeer& Peer : Peers)
    {
        Peer.Environment = {{"HALVORN_TRACED_LINK_CUT", "1 veth0 2000"}};
        Start(Peer);
    }
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        SCOPED_TRACE(Peer.Name);
        const size_t Down = Peer.Output.find("traced: link veth0 down (status 0)");
        const size_t Up = Peer.Output.find("traced: link veth0 up (status 0)");
        ASSERT_NE(Down, std::string::npos);
        ASSERT_NE(Up, std::string::npos) << "the link never came back";
        EXPECT_LT(Peer.Output.find("next command line is [LvM01A_Voidhold.vnt -net]"), Down);
        EXPECT_FALSE(Has(Peer.Output, "WLAN switch is off"));
    }
    CheckMatch(Peers, 100);
}

TEST_F(SampleDiscTwoMachinesRelayed, AMatchKeepsEqualHashesAtFivePercentLoss)
{
    RelaunchFrames = 1040;
    StartRelay(5, 2, 2);
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 1000);
}

// A stranger's NR_Desync in the host's name (its address, control port and
// station header, from its machine) while the games agree: without the
// match's values it counts for nothing; with the values the stranger heard,
// the joiner cannot confirm it against its own frames, and the host's frames
// go on past it, so the match goes on, equal on both; no console leaves.
TEST_F(SampleDiscTwoMachinesStranger, AForgedDesyncNoticeInThePeersNameEndsNothing)
{
    RelaunchFrames = 440;
    StartAll(EStranger::DesyncNoticeInTheHostsName);
    OpenTheGateInTheMatch();
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 400);
    EXPECT_TRUE(Has(Peers[1].Output, "lockstep: 1 desync notices the peer's frames deny were dropped"))
        << "no notice reached the joiner in the match";
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        EXPECT_FALSE(Has(Peer.Output, "lockstep: the peer found the games apart")) << Peer.Name;
        EXPECT_FALSE(Has(Peer.Output, "lockstep: the games no longer agree")) << Peer.Name;
    }
}

// A stranger runs a key chain of its own in the host's name from the lobby
// on, where the joiner already holds the host's chain and refuses it, through
// the relaunch and the match: each relaunched program holds the chains its
// lobby held, and the host's goes on in its relaunched program, so the
// stranger is refused there too and the match starts and runs alike on both.
TEST_F(SampleDiscTwoMachinesStranger, AStrangersChainInTheHostsNameFromTheLobbyOnChangesNothing)
{
    RelaunchFrames = 240;
    StartAll(EStranger::ChainInTheHostsName);
    EXPECT_TRUE(WaitUntil(120, [this] { return OutputShows(Peers[1], "map LvS00A1_Menu page 0x84cb41c4"); }))
        << "no lobby on the joiner";
    std::ofstream(StrangerGate()).put('1');
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 200);
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        EXPECT_TRUE(Has(Peer.Output, "adhoc: 1 key chains and ")) << Peer.Name << " carried nothing";
    }
}

// In the match the joiner's console stops for 5 s (SIGSTOP: its beacons and
// packets stop as over a cut link, and the coupled clocks wait for it), while
// a stranger runs a key chain of its own in the joiner's name. The host,
// which holds the chain it learnt in the lobby for the match's length, keeps
// the joiner's name through the silence: the joiner's own keys take it back
// and the match goes on, equal on both.
TEST_F(SampleDiscTwoMachinesStranger, AFiveSecondSilenceWithAStrangerInThePeersNameDoesNotEndTheMatch)
{
    RelaunchFrames = 440;
    StartAll(EStranger::ChainInTheJoinersName);
    OpenTheGateInTheMatch();
    const std::string Joiner = (Peers[1].Folder / "output.txt").string();
    ASSERT_TRUE(WaitUntil(60, [&] { return LastNotedFrame(Joiner) >= 100; }))
        << "the joiner never played 100 frames of the match";
    ASSERT_EQ(kill(Peers[1].Pid, SIGSTOP), 0);
    // The silence: longer than the 3 s after which a station is forgotten.
    usleep(5000000);
    ASSERT_EQ(kill(Peers[1].Pid, SIGCONT), 0);
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 400);
}

// The pace of the relaunched program's match: its frames per second of the
// program's own clock, between the first and the last frame it noted with
// its time after the network map's first frame (0 without two).
double MatchFramesPerSecond(const std::string& Output)
{
    const size_t Map = Output.find("frame 1 map LvM01A_Voidhold page ");
    if (Map == std::string::npos) return 0;
    static const std::regex Noted("\nframe ([0-9]+) at ([0-9]+) ms");
    const std::string After = Output.substr(Map);
    long long FirstFrame = -1, FirstMs = 0, LastFrame = -1, LastMs = 0;
    for (std::sregex_iterator It(After.begin(), After.end(), Noted), End; It != End; ++It)
    {
        LastFrame = std::stoll((*It)[1]);
        LastMs = std::stoll((*It)[2]);
        if (FirstFrame < 0)
        {
            FirstFrame = LastFrame;
            FirstMs = LastMs;
        }
    }
    if (LastFrame <= FirstFrame || LastMs <= FirstMs) return 0;
    return double(LastFrame - FirstFrame) * 1000.0 / double(LastMs - FirstMs);
}

// A member of the group that floods both consoles' data ports, and a forger
// that speaks in their names (beacons that move their ports, flushes of its
// own keys, leaving beacons, frame packets far outside the match, a
// master's lobby records): the match keeps its 20 frames a second, its
// hashes equal, and each console counts the flood it dropped.
TEST_F(SampleDiscTwoMachines, AFloodingMemberAndForgedLeavingBeaconsLeaveTheMatchAtItsPace)
{
    RelaunchFrames = 440;
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    StartFloodAndForger();
    // Lobby records are forged only in the match: in the lobby they count.
    EXPECT_TRUE(BothPlayTheMatch(120)) << "the match never started";
    std::ofstream(LobbyGate()).put('1');
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 400);
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        SCOPED_TRACE(Peer.Name);
        // A build whose frames run slower than the clock (the sanitizers)
        // cannot hold the pace with or without a flood: its pace is not
        // measured, the rest is.
        if (TimeScale == 1)
        {
            EXPECT_GE(MatchFramesPerSecond(Peer.Output), 19.5) << "the match stalled";
        }
        EXPECT_TRUE(Has(Peer.Output, "lockstep: 64 frame packets dropped")) << "the flood was not read";
    }
}

// A stranger's frame packets in the consoles' names, some inside the frames
// the consoles take, from their machines and ports: a stranger that cannot
// hear the match has no match values to put in them, so each console drops
// them as not its peer's and the match plays on, equal on both, with no
// desynchronisation and no error page.
TEST_F(SampleDiscTwoMachines, ForgedFramePacketsInsideTheFramesBeingPlayedAreDropped)
{
    RelaunchFrames = 400;
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    StartFrameForger();
    EXPECT_TRUE(BothPlayTheMatch(120)) << "the match never started";
    std::ofstream(LobbyGate()).put('1');
    FinishBoth();
    ASSERT_FALSE(HasFailure());
    CheckMatch(Peers, 360);
    for (const FTwoPlayerPeer& Peer : Peers)
    {
        SCOPED_TRACE(Peer.Name);
        EXPECT_TRUE(Has(Peer.Output, "lockstep: 64 frame packets dropped"))
            << "the forged packets were not read";
        EXPECT_FALSE(Has(Peer.Output, "lockstep: the games no longer agree"));
        EXPECT_FALSE(Has(Peer.Output, "lockstep: the peer found the games apart"));
    }
}
} // namespace

namespace
{
// The disc's campaign pad script up to the new profile's save: the title
// page, "New profile", the name typed, OK, and "new data" in the save list
// (picked at 9.8 s, taken when let go); its pauses stretched by Scale, each
// press held 100 ms. Written as it stands: the typed name is a line of its
// own.
std::string NewProfilePad(int Scale)
{
    const auto At = [&](uint64_t Ms) { return std::to_string(Ms * uint64_t(Scale)); };
    std::string Pad;
    for (const auto& [Ms, Buttons] : std::vector<std::pair<uint64_t, const char*>>{
             {3000, "0x8"}, {3600, "0x4000"}, {4200, nullptr}, {8400, "0x4000"}, {9800, "0x4000"}})
        Pad += Buttons ? At(Ms) + " " + Buttons + "\n" + std::to_string(Ms * uint64_t(Scale) + 100) + " 0\n"
                       : At(Ms) + " type " + kSampleDiscCampaignProfileName + "\n";
    return Pad;
}

// The names below Folder that a save left unfinished.
std::vector<std::string> UnfinishedBelow(const fs::path& Folder)
{
    std::vector<std::string> Found;
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
        if (Entry.path().filename().string().find(".new") != std::string::npos) Found.push_back(Entry.path());
    return Found;
}
} // namespace

// Two programs on one memory stick (one disc folder, as scripts/run
// --two-player starts them) make a new profile at the same moment, on
// coupled clocks: both lists offer the same free slot, and both profiles are
// kept, each in a slot of its own, beside the profile the stick shipped.
TEST_F(SampleDiscTwoPlayer, TwoProgramsMakingProfilesOnOneStickKeepBoth)
{
    for (FTwoPlayerPeer& Peer : Peers)
    {
        Peer.Environment = {{"HALVORN_TRACED_FRAMES", std::to_string(420 * TimeScale)}};
        Prepare(Peer);
        std::ofstream(Peer.Folder / "pad_script.txt") << NewProfilePad(TimeScale);
    }
    // The second program plays the first one's disc, and its stick.
    fs::remove_all(Peers[1].Folder / "disc");
    fs::create_directory_symlink(Peers[0].Folder / "disc", Peers[1].Folder / "disc");
    const fs::path Game = Peers[0].Folder / "disc" / "ms0" / kSampleDiscProductId;
    const std::string Shipped = ReadFileBytes(Game / "0int" / "DATA.BIN");
    ASSERT_EQ(Shipped.size(), 152u);
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    FinishBoth();
    for (const FTwoPlayerPeer& Peer : Peers)
        EXPECT_TRUE(WIFEXITED(Peer.Status) && WEXITSTATUS(Peer.Status) == 0) << Peer.Name;
    EXPECT_EQ(ReadFileBytes(Game / "0int" / "DATA.BIN"), Shipped);
    for (const char* Slot : {"1int", "2int"})
    {
        EXPECT_EQ(ReadFileBytes(Game / Slot / "DATA.BIN").size(), 152u) << Slot;
        EXPECT_TRUE(fs::exists(Game / Slot / "PARAM.BIN")) << Slot;
    }
    EXPECT_FALSE(fs::exists(Game / "3int"));
    EXPECT_EQ(UnfinishedBelow(Game), std::vector<std::string>{});
}

// A save cut before it was complete left a slot holding only its unfinished
// file, ahead of the profile on the stick: the program's load list shows the
// profile alone, the front end's script loads it from the list's first row
// and reaches the main menu without a damaged-data box; a new profile then
// takes the cut slot.
TEST_F(SampleDiscTwoPlayer, ASlotACutSaveLeftNeitherShowsNorBlocksTheProfile)
{
    FTwoPlayerPeer& Peer = Peers[0];
    Peer.PadScript = kSampleDiscPadScriptFile;
    Peer.Environment = {{"HALVORN_TRACED_FRAMES", std::to_string(300 * TimeScale)}};
    Prepare(Peer);
    const fs::path Game = Peer.Folder / "disc" / "ms0" / kSampleDiscProductId;
    fs::rename(Game / "0int", Game / "1int");
    fs::create_directories(Game / "0int");
    const std::string Shipped = ReadFileBytes(Game / "1int" / "DATA.BIN");
    std::ofstream(Game / "0int" / "DATA.BIN.new") << Shipped.substr(0, 60);
    // The program plays alone: the other side of the clock holds it not back.
    host::CoupledTime* Time = host::MapCoupledTimeFile(TimeFile().c_str());
    ASSERT_NE(Time, nullptr);
    Time->Running[1].store(0);
    host::UnmapCoupledTime(Time);
    Start(Peer);
    Finish(1);
    EXPECT_TRUE(WIFEXITED(Peer.Status) && WEXITSTATUS(Peer.Status) == 0);
    EXPECT_TRUE(Has(Peer.Output, "UserID            1int")) << "the profile loaded from its slot";
    const size_t Menu = Peer.Output.find("page 0x9da62dfb");
    EXPECT_NE(Menu, std::string::npos) << "the main menu";
    EXPECT_NE(Peer.Output.find("page 0x9ab9a8d7", Menu == std::string::npos ? 0 : Menu), std::string::npos)
        << "and the settings page from it";
    EXPECT_EQ(Peer.Output.find("is damaged"), std::string::npos);

    // A new profile takes the slot the cut save left, and its leftover goes.
    Peer.Environment = {{"HALVORN_TRACED_FRAMES", std::to_string(420 * TimeScale)}};
    std::ofstream(Peer.Folder / "pad_script.txt") << NewProfilePad(TimeScale);
    Start(Peer);
    Finish(1);
    EXPECT_TRUE(WIFEXITED(Peer.Status) && WEXITSTATUS(Peer.Status) == 0);
    EXPECT_EQ(ReadFileBytes(Game / "0int" / "DATA.BIN").size(), 152u);
    EXPECT_EQ(ReadFileBytes(Game / "1int" / "DATA.BIN"), Shipped);
    EXPECT_FALSE(fs::exists(Game / "2int"));
    EXPECT_EQ(UnfinishedBelow(Game), std::vector<std::string>{});
}

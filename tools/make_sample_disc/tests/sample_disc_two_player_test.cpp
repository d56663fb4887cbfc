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

#include "tools/make_sample_disc/network_front_end.h"

#include "platform/host/psp_ctrl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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
    fs::path Folder;
    pid_t Pid = -1;
    int Status = -1;
    std::string Output;
};

// The disc's pad script with its times stretched by TWO_PLAYER_TIME_SCALE:
// a build whose frames run slower than the clock (the sanitizers) gives each
// page the same share of the run.
void WriteScaledPadScript(const fs::path& From, const fs::path& To)
{
    std::ifstream In(From);
    std::stringstream Text;
    Text << In.rdbuf();
    const std::string Source = Text.str();
    std::vector<host::PadState> Script;
    ASSERT_TRUE(host::ParsePadScript(Source.data(), Source.size(), Script)) << From;
    std::ofstream Out(To);
    for (const host::PadState& State : Script)
        Out << State.FromMicroseconds / 1000 * TWO_PLAYER_TIME_SCALE << " " << State.Buttons << " "
            << unsigned(State.Lx) << " " << unsigned(State.Ly) << "\n";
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
    }
    void TearDown() override
    {
        for (FTwoPlayerPeer& Peer : Peers)
            if (Peer.Pid > 0)
            {
                kill(Peer.Pid, SIGKILL);
                waitpid(Peer.Pid, nullptr, 0);
            }
        std::error_code Error;
        fs::remove_all(Root, Error);
    }

    // Starts the peer's program in a child that dies with this process.
    void Start(FTwoPlayerPeer& Peer)
    {
        Peer.Folder = Root / Peer.Name;
        fs::create_directories(Peer.Folder);
        fs::copy(SAMPLE_DISC_DIR, Peer.Folder / "disc", fs::copy_options::recursive);
        fs::copy_file(Peer.Folder / "disc" / kSampleDiscStartVideoMemoryFile, Peer.Folder / "video.vram");
        WriteScaledPadScript(Peer.Folder / "disc" / Peer.PadScript, Peer.Folder / "pad_script.txt");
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
            dup2(Out, 1);
            dup2(Out, 2);
            setenv("HALVORN_ROOT", (Peer.Folder / "disc").c_str(), 1);
            setenv("HALVORN_VRAM_FILE", (Peer.Folder / "video.vram").c_str(), 1);
            setenv("HALVORN_PAD_SCRIPT", (Peer.Folder / "pad_script.txt").c_str(), 1);
            setenv("HALVORN_ADHOC_DIR", (Root / "adhoc").c_str(), 1);
            setenv("HALVORN_STATE_HASH_FILE", (Peer.Folder / "state_hashes.txt").c_str(), 1);
            // The front end takes about 19 s of the run's clock (times the
            // scale), the match two seconds.
            setenv("HALVORN_TRACED_FRAMES", std::to_string(600 * TWO_PLAYER_TIME_SCALE).c_str(), 1);
            setenv("HALVORN_TRACED_RELAUNCH_FRAMES", "40", 1);
            // Each console boots on its own: not at this test's start.
            unsetenv("HALVORN_PAD_EPOCH");
            unsetenv("HALVORN_BOOT_TIME");
            char* Arguments[] = {const_cast<char*>(TRACED_PROGRAM), const_cast<char*>("-uEdram "), nullptr};
            execv(TRACED_PROGRAM, Arguments);
            _exit(127);
        }
        Peer.Pid = Pid;
    }

    // Waits for the peer's program (its frame limits end it) and reads what
    // it printed.
    void Finish(FTwoPlayerPeer& Peer)
    {
        ASSERT_EQ(waitpid(Peer.Pid, &Peer.Status, 0), Peer.Pid);
        Peer.Pid = -1;
        std::ifstream In(Peer.Folder / "output.txt");
        std::stringstream Text;
        Text << In.rdbuf();
        Peer.Output = Text.str();
    }

    fs::path Root;
    FTwoPlayerPeer Peers[2] = {{"host", kSampleDiscHostPadScriptFile},
                               {"join", kSampleDiscJoinPadScriptFile}};
};

// A peer's state log: each lockstep frame's hash, and the desynchronisation
// bits at its end (-1 when the log has none).
struct FStateLog
{
    std::map<int, std::string> Hashes;
    long long Desync = -1;
};

FStateLog ReadStateLog(const fs::path& Path)
{
    FStateLog Log;
    std::ifstream In(Path);
    std::string Word, Value;
    while (In >> Word >> Value)
        if (Word == "desync")
            Log.Desync = std::stoll(Value);
        else
            Log.Hashes[std::stoi(Word)] = Value;
    return Log;
}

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

TEST_F(SampleDiscTwoPlayer, HostAndJoinerMeetInTheLobbyAndRelaunchIntoTheNetworkMap)
{
    for (FTwoPlayerPeer& Peer : Peers)
        Start(Peer);
    for (FTwoPlayerPeer& Peer : Peers)
        Finish(Peer);
    ASSERT_FALSE(HasFailure());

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
        EXPECT_TRUE(Has(AfterMap, "\nframe 40\n") || Has(AfterMap, "\nframe 40 map LvM01A_Voidhold"))
            << "the network map's frames did not run";
    }
    EXPECT_EQ(GameNames[0], GameNames[1]) << "one game for both";

    // The match the relaunch began is the same on both consoles: every
    // lockstep frame both logged has one state hash, and neither saw a
    // desynchronisation.
    const FStateLog Logs[2] = {ReadStateLog(Peers[0].Folder / "state_hashes.txt"),
                               ReadStateLog(Peers[1].Folder / "state_hashes.txt")};
    int Common = 0;
    for (const auto& [Frame, Hash] : Logs[0].Hashes)
        if (auto Other = Logs[1].Hashes.find(Frame); Other != Logs[1].Hashes.end())
        {
            ++Common;
            EXPECT_EQ(Hash, Other->second) << "lockstep frame " << Frame;
        }
    EXPECT_GE(Common, 20) << "too few lockstep frames logged by both";
    for (const FStateLog& Log : Logs)
        EXPECT_EQ(Log.Desync, 0);
}
} // namespace

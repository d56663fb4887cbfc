// Starts of both programs that a hostile or mistaken disc, command line or
// environment spoils: an ini key or a map URL naming a class of another kind,
// a game class that does not exist, the recording and loading modes this host
// does not serve, a loader's record in video memory that is missing, cut,
// forged or asks for those modes, files that are no regular files or cannot
// be mapped, outputs that cannot be written, malformed settings, a command
// line too long to hold and a map name holding a folder. Each must end with the program's own words naming
// what is wrong: a refusal (exit status 3, an "error: " line) where the run
// cannot go on, a line naming the setting where it goes on without it (exit
// status 0). Never a signal, a bare failed check or a sanitizer's report.
// Each run is a child process on a manual clock, over a copy of the disc of
// its own.

#include "tests/support/sample_disc_runs.h"
#include "tests/support/sanitizer_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// A run's child: the run's prelude, then the disc of Folder played headless
// on the manual clock, its ad hoc folder beside it.
void EnterHeadlessRun(pid_t Parent, const std::string& Log, const fs::path& Folder)
{
    EnterRunChild(Parent, Log, Folder);
    UnsetRunVariables();
    setenv("HALVORN_ROOT", (Folder / "disc").c_str(), 1);
    setenv("HALVORN_CLOCK", "manual", 1);
    setenv("HALVORN_SCREEN", "headless", 1);
    setenv("HALVORN_ADHOC_DIR", (Folder / "adhoc").c_str(), 1);
}

constexpr const char* kGameIni = "disc0/PSP_GAME/USRDIR/System/MorrowgatePSP_Game.ini";

struct FHostileStart
{
    const char* What;
    // "key=value" replacing that key's line in the game ini, or empty.
    std::string IniLine;
    // Arguments after the program's name; the front-end map with a frame
    // limit when empty.
    std::vector<std::string> Arguments;
    // "NAME=value" settings; "@" in a value stands for the run's folder.
    std::vector<std::string> Environment;
    int Status;           // the exit status expected
    const char* Expected; // a text the output must hold
    // When set, the start is the loader's ("-uEdram ", a frame limit) over a
    // copy of the disc's start.vram that this edits (the whole file).
    std::function<void(std::string&)> EditVideoMemory = nullptr;
    // A text the output must hold, made at run time (Expected left null).
    std::string ExpectedText = {};
};

// The loader's record in a video-memory file, at its place.
constexpr size_t kRecord = 0x110000;

void PutWord(std::string& Bytes, size_t Offset, uint32_t Value)
{
    for (int i = 0; i < 4; i++)
        Bytes[Offset + i] = char(Value >> (8 * i));
}

void ReplaceIniLine(const fs::path& Ini, const std::string& Line)
{
    const std::string Key = Line.substr(0, Line.find('=') + 1);
    std::istringstream In(ReadFileBytes(Ini));
    std::string Out, Each;
    bool Replaced = false;
    while (std::getline(In, Each))
    {
        if (!Replaced && Each.rfind(Key, 0) == 0)
        {
            Each = Line + (Each.back() == '\r' ? "\r" : "");
            Replaced = true;
        }
        Out += Each + "\n";
    }
    ASSERT_TRUE(Replaced) << Key;
    std::ofstream(Ini, std::ios::binary) << Out;
}

std::string InFolder(std::string Text, const fs::path& Folder)
{
    for (size_t At = Text.find('@'); At != std::string::npos; At = Text.find('@'))
        Text.replace(At, 1, Folder.string());
    return Text;
}

// Runs Program over a copy of the disc as the case says; its wait status and
// output.
void RunStart(const char* Program, const FHostileStart& Case, const fs::path& Folder, int& Status,
              std::string& Output)
{
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    CopySampleDisc(SAMPLE_DISC_DIR, (Folder / "disc").string());
    if (!Case.IniLine.empty()) ReplaceIniLine(Folder / "disc" / kGameIni, Case.IniLine);
    fs::create_directories(Folder / "a_folder");
    mkfifo((Folder / "a_pipe").c_str(), 0600);
    std::ofstream(Folder / "a_file") << "not a folder\n";
    std::vector<std::string> Arguments = {Program};
    std::vector<std::string> Environment = Case.Environment;
    if (Case.EditVideoMemory)
    {
        std::string Video = ReadFileBytes(Folder / "disc" / "start.vram");
        Case.EditVideoMemory(Video);
        std::ofstream(Folder / "video.vram", std::ios::binary) << Video;
        Environment.push_back("HALVORN_VRAM_FILE=@/video.vram");
        Arguments.insert(Arguments.end(), {"-uEdram ", "-framelimit", "10"});
    }
    else if (Case.Arguments.empty())
        Arguments.insert(Arguments.end(), {"LvS00A1_Menu.vnt", "-framelimit", "10"});
    for (const std::string& Argument : Case.Arguments)
        Arguments.push_back(Argument);
    const std::string Log = (Folder / "output.txt").string();
    std::fflush(stdout);
    const pid_t Parent = getpid();
    const pid_t Pid = fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0)
    {
        EnterHeadlessRun(Parent, Log, Folder);
        for (const std::string& Setting : Environment)
        {
            const std::string Text = InFolder(Setting, Folder);
            const size_t Equals = Text.find('=');
            setenv(Text.substr(0, Equals).c_str(), Text.substr(Equals + 1).c_str(), 1);
        }
        ExecProgram(Program, Arguments);
    }
    waitpid(Pid, &Status, 0);
    Output = ReadFileBytes(Log);
}

std::vector<FHostileStart> HostileStarts()
{
    std::vector<FHostileStart> Cases;
    // Every class the engine makes from the ini's [Engine.Engine], named as
    // a class of another kind.
    for (const char* Key : {"SaveGameDevice", "NetworkDevice", "Canvas", "Input", "Input2", "DefaultGame",
                            "RenderDevice", "ViewportManager", "AudioDevice", "GameEngine"})
        for (const char* Class : {"Core.Object", "Engine.Actor"})
        {
            const std::string Line = std::string(Key) + "=" + Class;
            Cases.push_back({Key, Line, {}, {}, 3, nullptr});
        }
    Cases.push_back({"a map URL's game of another kind",
                     "",
                     {"LvS00A1_Menu.vnt?Game=Engine.Actor", "-framelimit", "10"},
                     {},
                     3,
                     "the map URL's option Game=Engine.Actor names a class that is not a kind of GameInfo"});
    Cases.push_back({"a level URL's game of another kind",
                     "",
                     {"BoxRoom.vnt?Game=Core.Object", "-framelimit", "10"},
                     {},
                     3,
                     "the map URL's option Game=Core.Object names a class that is not a kind of GameInfo"});
    Cases.push_back({"a map URL's game that does not exist",
                     "",
                     {"LvS00A1_Menu.vnt?Game=Nonexistent.Class", "-framelimit", "10"},
                     {},
                     3,
                     "the map URL's option Game=Nonexistent.Class names a class that cannot be loaded"});
    Cases.push_back({"-ml",
                     "",
                     {"LvS00A1_Menu.vnt", "-ml", "-framelimit", "10"},
                     {},
                     3,
                     "the option -ml (record the map's link list)"});
    Cases.push_back({"-mfl inside a map's name",
                     "",
                     {"Lv-mfl.vnt", "-framelimit", "10"},
                     {},
                     3,
                     "the option -mfl (make a memory image)"});
    Cases.push_back({"a frame limit that is no number",
                     "",
                     {"LvS00A1_Menu.vnt", "-framelimit", "x"},
                     {},
                     3,
                     "the option -framelimit needs a whole number of frames after it, not \"x\""});
    Cases.push_back({"a negative frame limit",
                     "",
                     {"LvS00A1_Menu.vnt", "-framelimit", "-3"},
                     {},
                     3,
                     "the option -framelimit needs a whole number of frames after it, not \"-3\""});
    Cases.push_back({"video memory in a folder",
                     "",
                     {},
                     {"HALVORN_VRAM_FILE=@/a_folder"},
                     3,
                     "error: HALVORN_VRAM_FILE: the file "});
    Cases.push_back({"video memory on a device",
                     "",
                     {},
                     {"HALVORN_VRAM_FILE=/dev/null"},
                     3,
                     "error: HALVORN_VRAM_FILE: the file /dev/null is a device, not a regular file"});
    Cases.push_back({"a pad script that is a folder",
                     "",
                     {},
                     {"HALVORN_PAD_SCRIPT=@/a_folder"},
                     0,
                     "is a folder: it cannot be read; the pad gives no input"});
    Cases.push_back({"a pad script without end",
                     "",
                     {},
                     {"HALVORN_PAD_SCRIPT=/dev/zero"},
                     0,
                     "HALVORN_PAD_SCRIPT: the pad script /dev/zero is a device, not a regular file"});
    Cases.push_back({"a pad script that is a pipe",
                     "",
                     {},
                     {"HALVORN_PAD_SCRIPT=@/a_pipe"},
                     0,
                     "is a named pipe, not a regular file: it cannot be read; the pad gives no input"});
    Cases.push_back({"a WAV file that cannot be written",
                     "",
                     {},
                     {"HALVORN_WAV_FILE=@/no_folder/sound.wav"},
                     0,
                     "HALVORN_WAV_FILE: the file "});
    Cases.push_back({"a state log that cannot be written",
                     "",
                     {},
                     {"HALVORN_STATE_HASH_FILE=@/a_folder"},
                     0,
                     "HALVORN_STATE_HASH_FILE: the file "});
    Cases.push_back({"a clock start that is no number",
                     "",
                     {},
                     {"HALVORN_CLOCK_START=12x"},
                     0,
                     "HALVORN_CLOCK_START: a whole number of microseconds, not \"12x\""});
    Cases.push_back({"a disc root that does not exist",
                     "",
                     {},
                     {"HALVORN_ROOT=@/no_folder"},
                     3,
                     "error: HALVORN_ROOT: the folder "});
    Cases.push_back({"a disc root without a disc",
                     "",
                     {},
                     {"HALVORN_ROOT=@/a_folder"},
                     3,
                     "holds no disc (no disc0 folder)"});
    // The loading modes that load from files only the recording modes make,
    // on the command line or inside a map's name; "-UMD" waited for the
    // image as for a removed disc.
    Cases.push_back({"-ufl",
                     "",
                     {"LvS00A1_Menu.vnt", "-ufl", "-framelimit", "10"},
                     {},
                     3,
                     "the option -ufl (start from the map's memory image)"});
    Cases.push_back({"-ufl from the disc",
                     "",
                     {"LvS00A1_Menu.vnt", "-ufl", "-UMD", "-framelimit", "10"},
                     {},
                     3,
                     "the option -ufl (start from the map's memory image)"});
    Cases.push_back({"-ul inside a map's name",
                     "",
                     {"Lv-ul.vnt", "-framelimit", "10"},
                     {},
                     3,
                     "the option -ul (load the map from its link list)"});
    // The loader's record: missing, cut, or asking for what cannot be served.
    Cases.push_back({"no video-memory file for the loader's start",
                     "",
                     {"-uEdram ", "-framelimit", "10"},
                     {"HALVORN_VRAM_FILE=@/missing.vram"},
                     3,
                     "finds no loader's record: the video-memory file "});
    const auto Cut = [](size_t Bytes) { return [Bytes](std::string& Video) { Video.resize(Bytes); }; };
    const auto Byte = [](size_t Offset, char Value)
    { return [Offset, Value](std::string& Video) { Video[kRecord + Offset] = Value; }; };
    Cases.push_back({"an empty video-memory file", "", {}, {}, 3, "finds no loader's record", Cut(0)});
    Cases.push_back({"a halved video-memory file", "", {}, {}, 3, "finds no loader's record", Cut(1 << 20)});
    Cases.push_back({"a record cut short",
                     "",
                     {},
                     {},
                     3,
                     "finds the loader's record cut: the video-memory file ",
                     Cut(kRecord + 5000)});
    Cases.push_back({"a record of another size",
                     "",
                     {},
                     {},
                     3,
                     "the record gives its size as 10069 bytes, not 10068",
                     [](std::string& Video) { PutWord(Video, kRecord + 4, 10069); }});
    Cases.push_back({"a record asking for memory images",
                     "",
                     {},
                     {},
                     3,
                     "its field NextUseMemoryImage (offset 0x26B5) asks for memory images (-ufl)",
                     Byte(0x26B5, 1)});
    Cases.push_back({"a record asking for the link-list mode",
                     "",
                     {},
                     {},
                     3,
                     "its field NextUseLinkList (offset 0x26B4) asks for the link-list mode (-ul)",
                     Byte(0x26B4, 1)});
    // Fields out of range go back to their defaults, each named.
    Cases.push_back({"a forged live profile",
                     "",
                     {},
                     {},
                     0,
                     "warning: the loader's record: the live profile UserConfig (offset 0x2214) is damaged",
                     [](std::string& Video)
                     {
                         PutWord(Video, kRecord + 0x2214, 1);
                         PutWord(Video, kRecord + 0x2214 + 4, 1);
                         PutWord(Video, kRecord + 0x2214 + 0x0C, uint32_t(-471398782));
                         std::memset(Video.data() + kRecord + 0x2214 + 0x2C, 'A', 10);
                     }});
    Cases.push_back({"a forged profile copy after a relaunch",
                     "",
                     {},
                     {},
                     0,
                     "warning: the loader's record: the profile's copy Profile (offset 0x26BC) is damaged",
                     [](std::string& Video)
                     {
                         PutWord(Video, kRecord + 0x26B8, 1);
                         PutWord(Video, kRecord + 0x26BC + 0x20, 1000);
                     }});
    Cases.push_back({"a record's language out of range",
                     "",
                     {},
                     {},
                     0,
                     "warning: the loader's record: LanguageIndex (offset 0x2210) is 77, no language",
                     [](std::string& Video) { PutWord(Video, kRecord + 0x2210, 77); }});
    // Start settings that cannot serve.
    Cases.push_back({"video memory that cannot be mapped",
                     "",
                     {},
                     {"HALVORN_VRAM_FILE=/proc/self/mem"},
                     3,
                     "error: HALVORN_VRAM_FILE: the file /proc/self/mem cannot be mapped as memory"});
    Cases.push_back({"a state log that is a pipe",
                     "",
                     {},
                     {"HALVORN_STATE_HASH_FILE=@/a_pipe"},
                     0,
                     "is a named pipe, not a regular file; no state log is written"});
    Cases.push_back({"a command line too long to hold",
                     "",
                     {"LvS00A1_Menu.vnt", std::string(1030, 'x'), "-framelimit", "10"},
                     {},
                     3,
                     "the command line is longer than the 1023 characters the launcher holds"});
    Cases.push_back({"a disc root that is a file",
                     "",
                     {},
                     {"HALVORN_ROOT=@/a_file"},
                     3,
                     "a_file is a file, not a folder"});
    Cases.push_back({"a disc root that is a device",
                     "",
                     {},
                     {"HALVORN_ROOT=/dev/null"},
                     3,
                     "error: HALVORN_ROOT: /dev/null is a device, not a folder"});
    Cases.push_back(
        {"a map name holding a folder",
         "",
         {"Maps/LvS00A1_Menu.vnt", "-framelimit", "10"},
         {},
         3,
         "the map name \"Maps/LvS00A1_Menu\" (before .vnt in the command line) holds a folder separator"});
    // A start map given as a path without ".vnt" is refused under its own
    // name, not under the map the engine would have fallen back to.
    for (const char* Map : {"/etc/passwd", "../BoxRoom", "Maps\\BoxRoom?Game=Engine.GameInfo"})
        Cases.push_back({"a start map path without .vnt",
                         "",
                         {Map, "-framelimit", "10"},
                         {},
                         3,
                         nullptr,
                         nullptr,
                         std::string("error: the start map \"") + Map +
                             "\" (the command line's first word) holds a folder separator"});
    // Frame limits that would each read as no limit at all.
    for (const char* Limit : {"0", "000", "2147483648", "100000000000000000000"})
        Cases.push_back({"a frame limit that means no limit",
                         "",
                         {"LvS00A1_Menu.vnt", "-framelimit", Limit},
                         {},
                         3,
                         nullptr,
                         nullptr,
                         std::string("the option -framelimit needs a number of frames from 1 to 2147483647 "
                                     "after it, not \"") +
                             Limit + "\""});
    Cases.push_back({"a clock start at the counter's end",
                     "",
                     {},
                     {"HALVORN_CLOCK_START=18446744073709551000"},
                     0,
                     "HALVORN_CLOCK_START: 18446744073709551000 microseconds is past the latest start the "
                     "clock takes, 9007199254740992; the real clock runs"});
    Cases.push_back({"a window scale that is no whole factor",
                     "",
                     {},
                     {"HALVORN_WINDOW_SCALE=1e9"},
                     0,
                     "HALVORN_WINDOW_SCALE: a whole factor 1-16, not \"1e9\""});
    return Cases;
}

class SampleDiscHostileStart : public ::testing::TestWithParam<bool>
{
};

TEST_P(SampleDiscHostileStart, EveryStartEndsWithTheProgramsOwnWordsOnWhatIsWrong)
{
    const bool SinglePlayer = GetParam();
    const char* Program = SinglePlayer ? PROGRAM_SP : PROGRAM_M;
    const fs::path Root = fs::temp_directory_path() /
                          ("halvorn_hostile_" + std::to_string(getpid()) + (SinglePlayer ? "_sp" : "_m"));
    for (const FHostileStart& Case : HostileStarts())
    {
        const std::string Name =
            std::string(Case.What) + (Case.IniLine.empty() ? "" : " (" + Case.IniLine + ")");
        int Status = 0;
        std::string Output;
        RunStart(Program, Case, Root / "run", Status, Output);
        ASSERT_FALSE(HasFatalFailure()) << Name;
        ASSERT_TRUE(WIFEXITED(Status)) << Name << ": ended by signal " << WTERMSIG(Status) << "\n" << Output;
        EXPECT_EQ(WEXITSTATUS(Status), Case.Status) << Name << "\n" << Output;
        EXPECT_EQ(Output.find("fatal check failed"), std::string::npos) << Name << "\n" << Output;
        EXPECT_EQ(SanitizerReportIn(Output), "") << Name;
        if (Case.Expected || !Case.ExpectedText.empty())
            EXPECT_NE(Output.find(Case.Expected ? Case.Expected : Case.ExpectedText), std::string::npos)
                << Name << "\n"
                << Output;
        else
        {
            // An ini key's refusal names the file, the section and the key.
            const std::string Key = Case.IniLine.substr(0, Case.IniLine.find('='));
            const std::string Class = Case.IniLine.substr(Case.IniLine.find('=') + 1);
            EXPECT_NE(Output.find("error: MorrowgatePSP_Game.ini: [Engine.Engine] " + Key +
                                  " names the class " + Class + ", which is not a kind of "),
                      std::string::npos)
                << Name << "\n"
                << Output;
        }
    }
    fs::remove_all(Root);
}

// An install whose other program cannot start: the multiplayer program
// beside a single-player program that is missing, a folder, not executable,
// empty, or a file that is no program. The front end's campaign relaunches
// into it; the program must name it and why, and end (status 3) at once
// rather than try for ever, leaving no held frame behind.
struct FBrokenInstall
{
    const char* What;
    std::function<void(const fs::path&)> Plant; // makes the other program at the path
    const char* Why;
};

TEST(SampleDiscBrokenInstall, ARelaunchThatCannotStartEndsNamingTheProgram)
{
    const auto File = [](const std::string& Bytes, fs::perms Mode)
    {
        return [Bytes, Mode](const fs::path& Path)
        {
            std::ofstream(Path, std::ios::binary) << Bytes;
            fs::permissions(Path, Mode);
        };
    };
    const fs::perms Runnable = fs::perms::owner_all;
    const std::vector<FBrokenInstall> Cases = {
        {"missing", [](const fs::path&) {}, "it does not exist"},
        {"a folder", [](const fs::path& Path) { fs::create_directories(Path); },
         "it is a folder, not a program"},
        {"not executable",
         File("\x7f"
              "ELF and more",
              fs::perms::owner_read),
         "it is not executable"},
        {"empty", File("", Runnable), "it is not a program this machine runs"},
        {"a text file", File("not a program\n", Runnable), "it is not a program this machine runs"},
        // It passes the look at its start; the exec itself refuses it.
        {"a cut program",
         File("\x7f"
              "ELF cut short",
              Runnable),
         "it is not a program this machine runs"},
    };
    const fs::path Root = fs::temp_directory_path() / ("halvorn_broken_install_" + std::to_string(getpid()));
    for (const FBrokenInstall& Case : Cases)
    {
        const fs::path Folder = Root / "run";
        fs::remove_all(Folder);
        fs::create_directories(Folder / "install");
        fs::create_directories(Folder / "private");
        fs::permissions(Folder / "private", fs::perms::owner_all);
        CopySampleDisc(SAMPLE_DISC_DIR, (Folder / "disc").string());
        // The install: the multiplayer program and the broken other one.
        const fs::path Program = Folder / "install" / "HALVORN_PSP_M";
        std::error_code Linked;
        fs::create_hard_link(PROGRAM_M, Program, Linked);
        if (Linked) fs::copy_file(PROGRAM_M, Program);
        Case.Plant(Folder / "install" / "HALVORN_PSP");
        // The campaign run's pad script up to its New game (the relaunch).
        std::istringstream Script(ReadFileBytes(Folder / "disc" / "sp_campaign.pad"));
        std::string Pad, Line;
        while (std::getline(Script, Line) && Line.rfind("15000", 0) != 0)
            Pad += Line + "\n";
        std::ofstream(Folder / "go.pad") << Pad;
        fs::copy_file(Folder / "disc" / "start.vram", Folder / "video.vram");
        const std::string Log = (Folder / "output.txt").string();
        std::vector<std::string> Arguments = {Program.string(), "-uEdram ", "-framelimit", "3000"};
        std::fflush(stdout);
        const pid_t Parent = getpid();
        const pid_t Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0)
        {
            EnterHeadlessRun(Parent, Log, Folder);
            setenv("HALVORN_VRAM_FILE", (Folder / "video.vram").c_str(), 1);
            setenv("HALVORN_PAD_SCRIPT", (Folder / "go.pad").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (Folder / "private").c_str(), 1);
            ExecProgram(Arguments[0].c_str(), Arguments);
        }
        int Status = 0;
        waitpid(Pid, &Status, 0);
        const std::string Output = ReadFileBytes(Log);
        ASSERT_TRUE(WIFEXITED(Status)) << Case.What << ": ended by signal " << WTERMSIG(Status) << "\n"
                                       << Output;
        EXPECT_EQ(WEXITSTATUS(Status), 3) << Case.What << "\n" << Output;
        const std::string Expected = "error: The game cannot go on: its other program " +
                                     (Folder / "install" / "HALVORN_PSP").string() +
                                     " cannot be started: " + Case.Why + ".";
        EXPECT_NE(Output.find(Expected), std::string::npos) << Case.What << "\n" << Output;
        EXPECT_EQ(SanitizerReportIn(Output), "") << Case.What;
        // The tries prepared no held frame that outlives them.
        EXPECT_TRUE(fs::is_empty(Folder / "private")) << Case.What;
    }
    fs::remove_all(Root);
}

INSTANTIATE_TEST_SUITE_P(Programs, SampleDiscHostileStart, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info)
                         { return Info.param ? "SinglePlayer" : "Multiplayer"; });
} // namespace

// Damaged copies of the sample disc, as a player with a bad copy would have
// them: each file of the disc damaged one way at a time (deleted, cut to
// half, emptied, 16 bytes flipped with one of three seeds, a 100 kB line,
// invalid bytes, its first 64 bytes zeroed, its bytes twice over, a folder in
// its place) under one of the two programs, which plays the front-end map
// with a pad script for a bounded number of frames (the hashed-name files,
// the name files and the packages under their hashes, with "-usecrc"). Every
// run must end either with the program's own refusal (exit status 3 and an
// "error: " line, the file named in its output), or cleanly (exit 0) with the
// front end having taken the pad's input: its log opens the first page that
// only input opens on the undamaged disc. Never a signal, never another exit
// status (the sanitizers' among them), never a sanitizer's report, never a
// silent stop at a page that takes no input, never a report whose text is
// missing from the disc's localisation ("<?int?...?>", unless the damaged
// file is one of them), and the memory stick stays as it was (the front
// end's run saves nothing).
//
// What each run proves:
// - the eight undamaged runs (each program in each name mode, with and
//   without the pad) give the page that only the pad's input opens, which a
//   damaged run that ends cleanly must open too;
// - a damaged run proves, for its file, its kind of damage and its program,
//   the end above. Its whole play-through counts: the front end has read every
//   file it reads by the time it takes the pad's input, but the frames after
//   that play what it read (sounds, scenes, fonts and texts of the menu), so
//   a run is not cut short when its outcome first shows.
//
// Each run has a copy of the disc of its own and runs as a child process on a
// manual clock of its own (HALVORN_CLOCK=manual: frame pacing and the pad
// script's times are the clock's, and no run waits on the machine's); as
// many run at a time as the test has processors. The damage kinds are chosen
// per kind of file (see DamageKindsOf), and each case runs under one program,
// the programs taking turns from case to case, so each program meets every
// file. HALVORN_DAMAGE_ALL=1 runs every kind of every file under both
// programs (the full sweep, several times longer).

#include "tests/support/sample_disc_runs.h"
#include "tests/support/sanitizer_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <csignal>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// The frames each program plays (the multiplayer program's frames are paced
// at 20 a second, the single-player program's are not), and the pad script:
// start pressed every tenth of a second, so that the title page takes it as
// soon as it takes input, whatever the machine's speed; the first press it
// takes opens the main menu, which no run without input reaches.
constexpr const char* kDamageFramesM = "30";
constexpr const char* kDamageFramesSP = "120";
std::string DamagePadScript()
{
    std::string Script = "# start, pressed every 100 ms\n";
    for (int Ms = 100; Ms < 20000; Ms += 100)
        Script += std::to_string(Ms) + " 0x8\n" + std::to_string(Ms + 50) + " 0\n";
    return Script;
}
// Runs at a time: on their manual clocks the runs only compute, so one per
// processor this test may use, at most kDamageParallelRuns.
constexpr size_t kDamageParallelRuns = 8;
size_t DamageParallelRuns()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof(Set), &Set) != 0) return 2;
    return std::clamp<size_t>(size_t(CPU_COUNT(&Set)), 1, kDamageParallelRuns);
}

enum class EDamage
{
    Deleted,
    Half,
    Empty,
    Flip1,
    Flip2,
    Flip3,
    LongLine,
    InvalidBytes,
    Zeroed64,
    Doubled,
    Folder,
};

const char* DamageText(EDamage Kind)
{
    switch (Kind)
    {
    case EDamage::Deleted:
        return "deleted";
    case EDamage::Half:
        return "cut to half";
    case EDamage::Empty:
        return "emptied";
    case EDamage::Flip1:
        return "16 bytes flipped (seed 1)";
    case EDamage::Flip2:
        return "16 bytes flipped (seed 2)";
    case EDamage::Flip3:
        return "16 bytes flipped (seed 3)";
    case EDamage::LongLine:
        return "a 100 kB line";
    case EDamage::InvalidBytes:
        return "invalid bytes";
    case EDamage::Zeroed64:
        return "first 64 bytes zeroed";
    case EDamage::Doubled:
        return "file doubled";
    case EDamage::Folder:
        return "replaced by a folder";
    }
    return "?";
}

void WriteFileBytes(const fs::path& Path, const std::string& Bytes)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

void ApplyDamage(const fs::path& File, EDamage Kind)
{
    if (Kind == EDamage::Deleted || Kind == EDamage::Folder)
    {
        fs::remove(File);
        // An empty folder under the file's name.
        if (Kind == EDamage::Folder) fs::create_directory(File);
        return;
    }
    std::string Bytes = ReadFileBytes(File);
    switch (Kind)
    {
    case EDamage::Half:
        Bytes.resize(Bytes.size() / 2);
        break;
    case EDamage::Empty:
        Bytes.clear();
        break;
    case EDamage::Flip1:
    case EDamage::Flip2:
    case EDamage::Flip3:
    {
        std::mt19937 Random(1 + unsigned(Kind) - unsigned(EDamage::Flip1));
        for (int i = 0; i < 16 && !Bytes.empty(); ++i)
        {
            const size_t At = Random() % Bytes.size();
            Bytes[At] = char(Bytes[At] ^ char(1 + Random() % 255));
        }
        break;
    }
    case EDamage::LongLine:
    {
        // After the line that holds the middle byte.
        const size_t Break = Bytes.find('\n', Bytes.size() / 2);
        const size_t At = Break == std::string::npos ? Bytes.size() / 2 : Break + 1;
        Bytes.insert(At, std::string(100000, 'A') + "\r\n");
        break;
    }
    case EDamage::InvalidBytes:
    {
        static const char kInvalid[] = {0,   char(0xFF), char(0xFE), char(0x80), 0,         '%',
                                        's', '%',        'n',        0,          char(0xC3)};
        Bytes.insert(Bytes.size() / 2, kInvalid, sizeof(kInvalid));
        break;
    }
    case EDamage::Zeroed64:
        std::fill_n(Bytes.begin(), std::min<size_t>(64, Bytes.size()), '\0');
        break;
    case EDamage::Doubled:
        Bytes += Bytes;
        break;
    default:
        break;
    }
    WriteFileBytes(File, Bytes);
}

// The memory stick's files and their bytes.
std::map<std::string, std::string> FolderContents(const fs::path& Folder)
{
    std::map<std::string, std::string> Contents;
    if (!fs::exists(Folder)) return Contents;
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
        if (Entry.is_regular_file())
            Contents[fs::relative(Entry.path(), Folder).string()] = ReadFileBytes(Entry.path());
    return Contents;
}

struct FDamageRun
{
    std::string File; // relative to the disc's root
    EDamage Kind = EDamage::Deleted;
    bool Undamaged = false;
    bool NoPad = false; // an undamaged run without input
    bool SinglePlayer = false;
    bool Hashed = false;
    fs::path Folder;
    pid_t Pid = -1;
    int Status = 0;
    std::string Output;
    std::map<std::string, std::string> StickBefore;
    std::map<std::string, std::string> StickAfter;
    // An undamaged run with the pad: the disc files the program read, as
    // their access times show; none when the host does not keep them.
    std::set<std::string> FilesRead;
    // A case whose run would repeat an undamaged run (see SkipUnreadFlips).
    bool Skipped = false;

    std::string Describe() const
    {
        return File + " " + (Undamaged ? "undamaged" : DamageText(Kind)) + " under " +
               (SinglePlayer ? "HALVORN_PSP" : "HALVORN_PSP_M") + (Hashed ? " -usecrc" : "");
    }
};

// The pages the run's log shows opened ("UI page 0x... opened"), in order.
std::vector<std::string> OpenedPages(const std::string& Output)
{
    std::vector<std::string> Pages;
    const std::string Mark = "UI page ";
    for (size_t At = Output.find(Mark); At != std::string::npos; At = Output.find(Mark, At + 1))
        Pages.push_back(Output.substr(At + Mark.size(), 10));
    return Pages;
}

bool MentionsNoCase(const std::string& Text, const std::string& Part)
{
    if (Part.empty()) return false;
    auto Lower = [](std::string S)
    {
        std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return char(std::tolower(C)); });
        return S;
    };
    return Lower(Text).find(Lower(Part)) != std::string::npos;
}

// The program's exit status when a start cannot go on.
constexpr int kRefusalStatus = 3;

// What is wrong with the end of a run over a copy of the disc with File
// damaged (its wait status and its output), empty when nothing: a
// sanitizer's report, a signal, or a nonzero exit that is not the program's
// own refusal (status 3, an "error: " line and the file named by its name or
// by the name it stands for: its stem, the package or scene it holds). A
// clean exit's pages are checked apart.
std::string DamagedRunFault(int Status, const std::string& Output, const fs::path& File)
{
    const std::string Report = SanitizerReportIn(Output);
    if (!Report.empty()) return "a sanitizer's report in the output:\n" + Report;
    if (WIFSIGNALED(Status)) return "ended by signal " + std::to_string(WTERMSIG(Status));
    if (!WIFEXITED(Status)) return "did not end";
    const int Exit = WEXITSTATUS(Status);
    if (Exit == 0) return {};
    if (Exit != kRefusalStatus)
        return "exit " + std::to_string(Exit) + ", not the refusal's status " +
               std::to_string(kRefusalStatus);
    const bool Message = Output.rfind("error: ", 0) == 0 || Output.find("\nerror: ") != std::string::npos;
    const bool Named =
        MentionsNoCase(Output, File.filename().string()) || MentionsNoCase(Output, File.stem().string());
    if (!Message || !Named) return "exit 3 without an error message naming the file";
    return {};
}

// Planted ends of a run over a damaged package: the program's own refusal
// and a clean end pass; a sanitizer's report fails whatever the status (the
// sanitizers end a program with status 1, and UndefinedBehaviorSanitizer's
// "runtime error:" holds "error: " beside a log that names the file), and so
// do a status other than 3 or 0, a refusal that names no file, and a signal.
TEST(SampleDiscDamageVerdict, OnlyTheRefusalOrACleanEndPasses)
{
    const fs::path File = "disc0/PSP_GAME/USRDIR/System/Engine.u";
    const auto Exited = [](int Code) { return Code << 8; };
    const std::string Log = "log: loading the package Engine.u\n";
    const std::string Refusal = "error: the package Engine.u is damaged (its names end early)\n";
    const std::string AddressReport =
        "=================================================================\n"
        "==4711==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011\n"
        "    #0 0x55d0 in EndDeskNow platform/host/sdl/sdl_desk.cpp:210\n"
        "SUMMARY: AddressSanitizer: heap-buffer-overflow platform/host/sdl/sdl_desk.cpp:210 in EndDeskNow\n";
    const std::string UndefinedReport =
        "core/package/linker.cpp:812:17: runtime error: index 9 out of bounds for type 'int [4]'\n"
        "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior core/package/linker.cpp:812:17\n";
    const std::string LeakReport = "\n=================================================================\n"
                                   "==4711==ERROR: LeakSanitizer: detected memory leaks\n"
                                   "SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s).\n";
    struct FCase
    {
        const char* What;
        int Status;
        std::string Output;
        bool Passes;
    };
    const FCase Cases[] = {
        {"the refusal", Exited(3), Log + Refusal, true},
        {"a clean end", Exited(0), Log + "log: UI page 0x9da62dfb opened\n", true},
        {"UndefinedBehaviorSanitizer's halt", Exited(1), Log + UndefinedReport, false},
        {"UndefinedBehaviorSanitizer's report in a refusal", Exited(3), Log + UndefinedReport + Refusal,
         false},
        {"UndefinedBehaviorSanitizer's report on a clean end", Exited(0), Log + UndefinedReport, false},
        {"AddressSanitizer's report", Exited(1), Log + Refusal + AddressReport, false},
        {"LeakSanitizer's report after a refusal", Exited(3), Log + Refusal + LeakReport, false},
        {"exit 1 with the refusal's message", Exited(1), Log + Refusal, false},
        {"exit 3 naming no file", Exited(3), "error: the disc cannot be read\n", false},
        {"exit 3 without an error line", Exited(3), Log, false},
        {"a signal", SIGSEGV, Log + Refusal, false},
    };
    for (const FCase& Case : Cases)
        EXPECT_EQ(DamagedRunFault(Case.Status, Case.Output, File).empty(), Case.Passes) << Case.What;
}

class SampleDiscDamage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char Template[] = "/tmp/halvorn-damage-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Root = Template;
        WriteFileBytes(Root / "pad_script.txt", DamagePadScript());
    }
    void TearDown() override
    {
        for (FDamageRun& Run : Runs)
            if (Run.Pid > 0)
            {
                kill(Run.Pid, SIGKILL);
                waitpid(Run.Pid, nullptr, 0);
            }
        std::error_code Error;
        fs::remove_all(Root, Error);
    }

    // Copies the disc, damages it and starts the program in a child that dies
    // with this process.
    void Start(FDamageRun& Run, size_t Index)
    {
        Run.Folder = Root / ("run" + std::to_string(Index));
        fs::create_directories(Run.Folder / "disc");
        // The console's devices only (not the files of the other tests).
        for (const char* Device : {"disc0", "ms0", "host0"})
            if (fs::exists(fs::path(SAMPLE_DISC_DIR) / Device))
                fs::copy(fs::path(SAMPLE_DISC_DIR) / Device, Run.Folder / "disc" / Device,
                         fs::copy_options::recursive);
        if (!Run.Undamaged) ApplyDamage(Run.Folder / "disc" / Run.File, Run.Kind);
        // The files' access times set far back, so that a read shows.
        if (Run.Undamaged && !Run.NoPad)
            for (const fs::directory_entry& Entry :
                 fs::recursive_directory_iterator(Run.Folder / "disc" / "disc0"))
            {
                const timespec Times[2] = {{1, 0}, {0, UTIME_OMIT}};
                if (Entry.is_regular_file()) utimensat(AT_FDCWD, Entry.path().c_str(), Times, 0);
            }
        Run.StickBefore = FolderContents(Run.Folder / "disc" / "ms0");
        const std::string Log = (Run.Folder / "output.txt").string();
        const std::string Disc = (Run.Folder / "disc").string();
        const std::string Pad = (Root / "pad_script.txt").string();
        const char* Program = Run.SinglePlayer ? PROGRAM_SP : PROGRAM_M;
        std::vector<std::string> Arguments = {Program, "LvS00A1_Menu.vnt"};
        if (Run.Hashed) Arguments.push_back("-usecrc");
        Arguments.push_back("-framelimit");
        Arguments.push_back(Run.SinglePlayer ? kDamageFramesSP : kDamageFramesM);
        const pid_t Parent = getpid();
        std::fflush(stdout);
        const pid_t Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0)
        {
            EnterRunChild(Parent, Log, Run.Folder);
            UnsetRunVariables();
            setenv("HALVORN_ROOT", Disc.c_str(), 1);
            if (!Run.NoPad) setenv("HALVORN_PAD_SCRIPT", Pad.c_str(), 1);
            setenv("HALVORN_LOG", "all", 1);
            setenv("HALVORN_CLOCK", "manual", 1);
            setenv("HALVORN_ADHOC_DIR", (Run.Folder / "adhoc").c_str(), 1);
            ExecProgram(Program, Arguments);
        }
        Run.Pid = Pid;
    }

    // Runs the cases [From, To) that are not skipped, a few at a time, and
    // collects each one's end.
    void RunAll(size_t From, size_t To)
    {
        const size_t Parallel = DamageParallelRuns();
        size_t Next = From, Running = 0;
        std::map<pid_t, size_t> ByPid;
        while (Next < To || Running > 0)
        {
            while (Next < To && Running < Parallel)
            {
                if (Runs[Next].Skipped)
                {
                    ++Next;
                    continue;
                }
                Start(Runs[Next], Next);
                ASSERT_FALSE(HasFatalFailure());
                ByPid[Runs[Next].Pid] = Next;
                ++Next;
                ++Running;
            }
            if (Running == 0) break;
            int Status = 0;
            const pid_t Done = waitpid(-1, &Status, 0);
            ASSERT_GT(Done, 0);
            auto Found = ByPid.find(Done);
            if (Found == ByPid.end()) continue;
            FDamageRun& Run = Runs[Found->second];
            Run.Status = Status;
            Run.Pid = -1;
            Run.Output = ReadFileBytes(Run.Folder / "output.txt");
            Run.StickAfter = FolderContents(Run.Folder / "disc" / "ms0");
            if (Run.Undamaged && !Run.NoPad)
                for (const fs::directory_entry& Entry :
                     fs::recursive_directory_iterator(Run.Folder / "disc" / "disc0"))
                {
                    struct stat St;
                    if (Entry.is_regular_file() && stat(Entry.path().c_str(), &St) == 0 &&
                        St.st_atim.tv_sec > 1)
                        Run.FilesRead.insert(fs::relative(Entry.path(), Run.Folder / "disc").string());
                }
            std::error_code Error;
            fs::remove_all(Run.Folder, Error);
            --Running;
        }
    }

    // Bytes flipped in a file that the program never reads in its name mode
    // (the undamaged run with the pad read it not) change nothing it sees:
    // the file is there with its size, and the run would repeat that
    // undamaged run step for step (the runs are deterministic on their
    // clocks), so it is not run again. The file's other cases (deleted, cut
    // to half...) change what the program sees of the disc and still run.
    // Where the host keeps no access times, nothing is skipped.
    void SkipUnreadFlips()
    {
        std::map<std::pair<bool, bool>, const std::set<std::string>*> Read;
        for (const FDamageRun& Run : Runs)
            if (Run.Undamaged && !Run.NoPad) Read[{Run.SinglePlayer, Run.Hashed}] = &Run.FilesRead;
        std::vector<std::string> Skipped;
        for (FDamageRun& Run : Runs)
        {
            if (Run.Undamaged ||
                (Run.Kind != EDamage::Flip1 && Run.Kind != EDamage::Flip2 && Run.Kind != EDamage::Flip3))
                continue;
            const std::set<std::string>* Files = Read[{Run.SinglePlayer, Run.Hashed}];
            if (!Files || Files->empty() || Files->count(Run.File)) continue;
            Run.Skipped = true;
            Skipped.push_back(Run.Describe());
        }
        std::printf(
            "%zu cases repeat an undamaged run (bytes flipped in a file the program does not read):\n",
            Skipped.size());
        for (const std::string& Case : Skipped)
            std::printf("  %s\n", Case.c_str());
    }

    fs::path Root;
    std::vector<FDamageRun> Runs;
};

// The files that also get the kinds that change a file's shape (its head
// zeroed, its bytes twice over, a folder in its place): one of each kind of
// file the front end reads (a map, a required package and one under its
// hashed name, a name file, the game ini, a localisation file, a required
// scene, the menu font and its page image, the sound project). Every file
// getting them would make the test half as long again; these reach each
// reader of the disc's files.
const char* const kShapeDamagedFiles[] = {
    "disc0/PSP_GAME/USRDIR/Maps/LvS00A1_Menu.vnt",
    "disc0/PSP_GAME/USRDIR/System/Engine.u",
    "disc0/PSP_GAME/USRDIR/System/01adec36",
    "disc0/PSP_GAME/USRDIR/System/Settings.fna",
    "disc0/PSP_GAME/USRDIR/System/MorrowgatePSP_Game.ini",
    "disc0/PSP_GAME/USRDIR/System/Core.int",
    "disc0/PSP_GAME/USRDIR/DataPSP/pyrel/hv_common.pyb",
    "disc0/PSP_GAME/USRDIR/DataPSP/pyrel/hv_menu.pyf",
    "disc0/PSP_GAME/USRDIR/DataPSP/pyrel/hv_menu_0.tga",
    "disc0/PSP_GAME/USRDIR/DataPSP/Sounds/Halvorn.SP5",
};

bool IsShapeDamaged(const fs::path& File)
{
    return std::find(std::begin(kShapeDamagedFiles), std::end(kShapeDamagedFiles), File.generic_string()) !=
           std::end(kShapeDamagedFiles);
}

// The damage kinds a file gets, by what it is: every file is deleted, cut to
// half and has bytes flipped (the seed taking turns from file to file);
// packages, maps, name files, inis, the font and its page image are also
// emptied, text files also get the long line and the invalid bytes, and the
// files above the kinds that change their shape.
std::vector<EDamage> DamageKindsOf(const fs::path& File, size_t FileIndex, bool All)
{
    if (All)
        return {EDamage::Deleted,  EDamage::Half,    EDamage::Empty,    EDamage::Flip1,
                EDamage::Flip2,    EDamage::Flip3,   EDamage::LongLine, EDamage::InvalidBytes,
                EDamage::Zeroed64, EDamage::Doubled, EDamage::Folder};
    const std::string Extension = File.extension().string();
    const EDamage Flips[] = {EDamage::Flip1, EDamage::Flip2, EDamage::Flip3};
    std::vector<EDamage> Kinds = {EDamage::Deleted, EDamage::Half, Flips[FileIndex % 3]};
    for (const char* Emptied : {".u", ".vnt", ".fna", ".ini", ".pyf", ".tga"})
        if (Extension == Emptied) Kinds.push_back(EDamage::Empty);
    if (Extension == ".ini" || Extension == ".int")
        Kinds.insert(Kinds.end(), {EDamage::LongLine, EDamage::InvalidBytes});
    if (IsShapeDamaged(File))
        Kinds.insert(Kinds.end(), {EDamage::Zeroed64, EDamage::Doubled, EDamage::Folder});
    return Kinds;
}

// A report whose text the disc's localisation lacks, as the loader prints
// it ("<?int?Core.Errors.PackageNotFound?>"); none is expected unless the
// damaged file is a localisation file itself.
bool ShowsMissingLocalisedText(const std::string& Output, const fs::path& File)
{
    return File.extension() != ".int" && Output.find("<?int?") != std::string::npos;
}

TEST_F(SampleDiscDamage, EveryDamagedFileStopsWithItsNameOrPlays)
{
    const char* AllVariable = std::getenv("HALVORN_DAMAGE_ALL");
    const bool All = AllVariable && *AllVariable && std::strcmp(AllVariable, "0") != 0;
    const fs::path Disc = SAMPLE_DISC_DIR;

    // The undamaged disc under both programs in both name modes, with and
    // without the pad: the first page only the pad's input opens is what a
    // damaged run that ends cleanly must open too.
    for (bool SinglePlayer : {false, true})
        for (bool Hashed : {false, true})
            for (bool NoPad : {false, true})
            {
                FDamageRun Run;
                Run.File = "(none)";
                Run.Undamaged = true;
                Run.NoPad = NoPad;
                Run.SinglePlayer = SinglePlayer;
                Run.Hashed = Hashed;
                Runs.push_back(Run);
            }
    const size_t UndamagedRuns = Runs.size();
    std::vector<fs::path> Files;
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Disc / "disc0"))
        if (Entry.is_regular_file()) Files.push_back(fs::relative(Entry.path(), Disc));
    std::sort(Files.begin(), Files.end());
    ASSERT_GT(Files.size(), 20u);
    for (const char* Shaped : kShapeDamagedFiles)
        EXPECT_TRUE(std::find(Files.begin(), Files.end(), fs::path(Shaped)) != Files.end())
            << Shaped << " is not on the disc";
    size_t Turn = 0;
    for (const fs::path& File : Files)
    {
        // Name files and the packages under their hashed names serve the
        // hashed-name mode only.
        const std::string Base = File.filename().string();
        const bool Hashed = File.extension().empty() || File.extension() == ".fna";
        // One program per case, taking turns from case to case: every file
        // has at least three cases, so both programs meet it.
        for (EDamage Kind : DamageKindsOf(File, size_t(&File - &Files[0]), All))
        {
            for (bool SinglePlayer : {false, true})
            {
                if (!All && (Turn % 2 == 1) != SinglePlayer) continue;
                FDamageRun Run;
                Run.File = File.string();
                Run.Kind = Kind;
                Run.SinglePlayer = SinglePlayer;
                Run.Hashed = Hashed;
                Runs.push_back(Run);
            }
            ++Turn;
        }
    }
    // Each damaged case runs once (under both programs in the full sweep),
    // and each program meets every file.
    std::map<std::string, std::set<bool>> ProgramsOfFile;
    std::set<std::tuple<std::string, EDamage, bool>> Cases;
    for (const FDamageRun& Run : Runs)
        if (!Run.Undamaged)
        {
            ProgramsOfFile[Run.File].insert(Run.SinglePlayer);
            EXPECT_TRUE(Cases.insert({Run.File, Run.Kind, Run.SinglePlayer}).second) << Run.Describe();
        }
    for (const auto& [File, Programs] : ProgramsOfFile)
        EXPECT_EQ(Programs.size(), 2u) << File << " meets only one program";
    EXPECT_EQ(Cases.size(), Runs.size() - UndamagedRuns);

    // The undamaged runs first: what they read decides which cases would
    // repeat them.
    RunAll(0, UndamagedRuns);
    ASSERT_FALSE(HasFatalFailure());
    SkipUnreadFlips();
    RunAll(UndamagedRuns, Runs.size());
    ASSERT_FALSE(HasFatalFailure());

    std::map<std::pair<bool, bool>, std::vector<std::string>> WithPad, WithoutPad;
    for (const FDamageRun& Run : Runs)
        if (Run.Undamaged)
        {
            ASSERT_TRUE(WIFEXITED(Run.Status) && WEXITSTATUS(Run.Status) == 0)
                << Run.Describe() << (Run.NoPad ? " without the pad" : "") << " did not end cleanly:\n"
                << OutputTail(Run.Output);
            ASSERT_EQ(SanitizerReportIn(Run.Output), "")
                << Run.Describe() << (Run.NoPad ? " without the pad" : "") << ", its output:\n"
                << OutputTail(Run.Output);
            // Warnings are printed by default: a whole disc gives none.
            EXPECT_EQ(Run.Output.find("warning: "), std::string::npos)
                << Run.Describe() << (Run.NoPad ? " without the pad" : "") << " warned:\n"
                << OutputTail(Run.Output);
            (Run.NoPad ? WithoutPad : WithPad)[{Run.SinglePlayer, Run.Hashed}] = OpenedPages(Run.Output);
        }
    std::map<std::pair<bool, bool>, std::string> InputPage;
    for (const auto& [Key, Pages] : WithPad)
    {
        const std::vector<std::string>& Alone = WithoutPad[Key];
        for (const std::string& Page : Pages)
            if (std::find(Alone.begin(), Alone.end(), Page) == Alone.end())
            {
                InputPage[Key] = Page;
                break;
            }
        ASSERT_FALSE(InputPage[Key].empty())
            << "the undamaged disc's front end took no input under "
            << (Key.first ? "HALVORN_PSP" : "HALVORN_PSP_M") << (Key.second ? " -usecrc" : "");
    }

    for (const FDamageRun& Run : Runs)
    {
        if (Run.Undamaged || Run.Skipped) continue;
        const std::string Tail = OutputTail(Run.Output, 1500);
        SCOPED_TRACE(Run.Describe());
        const std::string Fault = DamagedRunFault(Run.Status, Run.Output, Run.File);
        EXPECT_EQ(Fault, "") << "its output:\n" << Tail;
        EXPECT_FALSE(ShowsMissingLocalisedText(Run.Output, Run.File)) << "a report without its text:\n"
                                                                      << Tail;
        if (!Fault.empty() || !WIFEXITED(Run.Status)) continue;
        EXPECT_EQ(Run.StickAfter, Run.StickBefore) << "the memory stick changed";
        if (WEXITSTATUS(Run.Status) == 0)
        {
            const std::vector<std::string> Pages = OpenedPages(Run.Output);
            const std::string& Expected = InputPage[{Run.SinglePlayer, Run.Hashed}];
            EXPECT_NE(std::find(Pages.begin(), Pages.end(), Expected), Pages.end())
                << "ended cleanly without opening page " << Expected << " (the front end took no input):\n"
                << Tail;
        }
    }
}
} // namespace

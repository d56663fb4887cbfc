// Object references of the disc's maps retargeted, one at a time, to objects
// of other classes, as one changed byte of a damaged or hostile map does: a
// property's object or class reference, an element of an array of them, an
// entry of the level's actor list and the references the engine's own
// records hold. The map's references are found by loading it in this
// process (the loader names each reference it reads, with its place in the
// file); each is then pointed at one export of each class of the map other
// than its own class, written in the same number of bytes, and the program
// that plays the map (the single-player program for the campaign maps) runs
// it for a few frames in a child process on a manual clock. Every run must
// end cleanly or with the program's own refusal: never a signal, a bare
// failed check or a sanitizer's report. A reference that repeats (the same
// field in objects of one class pointing at objects of one class, the
// model's surfaces, say) is retargeted at its first place only; one actor
// put in the place of another passes every class test and is not retargeted,
// except in the level's actor list, whose every entry is also pointed at the
// next actor of the list (one actor twice, one missing); each map's level
// has its model emptied, and its first palette its colour count raised past
// what its file holds.
// A run that does not end within its limit of processor time is killed and
// counts as a failure naming the map, the place and the retarget.
#include "tests/support/sample_disc_runs.h"
#include "tests/support/sanitizer_report.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/package_writer/tests/package_test_fixture.h"

#include "engine/render/texture.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// A reference the loader read from a map: its bytes and the stored value,
// and the export whose data held it.
struct FReferenceSite
{
    s32 Offset = 0;
    s32 Length = 0;
    s32 Reference = 0;
    s32 ReadingExport = -1;
};

std::vector<FReferenceSite>* GSites = nullptr;
UObject* GSweptPackage = nullptr;

void RecordReference(ULinkerLoad& Linker, s32 Offset, s32 Length, s32 Reference)
{
    if (!GSites || Linker.LinkerRoot != GSweptPackage) return;
    GSites->push_back({Offset, Length, Reference, Linker.Reading ? Linker.Reading->LinkerIndex : -1});
}

// A stored object reference: sign and 6 bits, then 7 bits a byte.
std::string PackIndex(s32 Value)
{
    u32 Rest = Value < 0 ? u32(-Value) : u32(Value);
    std::string Bytes(1, char((Value < 0 ? 0x80 : 0) | (Rest >= 0x40 ? 0x40 : 0) | (Rest & 0x3F)));
    for (Rest >>= 6; Rest; Rest >>= 7)
        Bytes += char((Rest >= 0x80 ? 0x80 : 0) | (Rest & 0x7F));
    return Bytes;
}

// One retarget: the map, the place of the reference and its new bytes.
struct FRetarget
{
    std::string Map;
    bool SinglePlayer = false;
    s32 Offset = 0;
    std::string Bytes;
    std::string What; // for the failure's message
};

// A map's references and the retargets made of them.
struct FMapSweep
{
    std::string Map;
    s32 References = 0;
    std::vector<FRetarget> Retargets;
};

class SampleDiscReferences : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        fs::remove_all(DiscRoot);
        ASSERT_TRUE(WriteSampleDisc(DiscRoot));
        ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
        ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Korvath")), {}, "Korvath.u"));
    }
    void TearDown() override
    {
        GObjectRefReadHook = nullptr;
        GSites = nullptr;
        std::error_code Error;
        fs::remove_all(DiscRoot, Error);
        fs::remove_all(RunRoot, Error);
        PackageTest::TearDown();
    }

    // Loads the built disc's map File here and makes its retargets.
    FMapSweep Sweep(const std::string& File)
    {
        FMapSweep Result;
        Result.Map = File;
        const std::string Bytes =
            ReadFileBytes(fs::path(SAMPLE_DISC_DIR) / "disc0/PSP_GAME/USRDIR/Maps" / File);
        EXPECT_FALSE(Bytes.empty()) << File;
        const std::string As = "Swept" + std::to_string(Swept++);
        Files.Files[As + ".u"] = std::vector<u8>(Bytes.begin(), Bytes.end());
        std::vector<FReferenceSite> Sites;
        GSites = &Sites;
        GSweptPackage = UObject::FindOrCreatePackage(nullptr, N(As.c_str()));
        GObjectRefReadHook = RecordReference;
        ULevel* Level = static_cast<ULevel*>(
            UObject::LoadObject(ULevel::StaticClass(), nullptr, (As + ".MyLevel").c_str(), nullptr, 0));
        GObjectRefReadHook = nullptr;
        GSites = nullptr;
        EXPECT_NE(Level, nullptr) << File << ": " << appLastLoaderReport();
        ULinkerLoad* Linker = nullptr;
        for (ULinkerLoad* Each : GPackageLoaders)
            if (Each->LinkerRoot == GSweptPackage) Linker = Each;
        if (!Linker) return Result;

        // Class names of the exports and imports, and one export of each class.
        auto ClassOf = [&](s32 Reference) -> std::string
        {
            if (Reference > 0 && Reference <= Linker->ExportMap.Num())
                return *Linker->GetExportClassName(Reference - 1);
            if (Reference < 0 && -Reference <= Linker->ImportMap.Num())
                return *Linker->ImportMap[-Reference - 1].ClassName;
            return "None";
        };
        auto IsActor = [&](s32 Reference)
        {
            UObject* Class = UObject::FindObject(UClass::StaticClass(), ANY_OUTER,
                                                 FName::FromText(ClassOf(Reference).c_str(), 0), 0);
            return Class && static_cast<UClass*>(Class)->IsChildOf(AActor::StaticClass());
        };
        std::map<std::string, std::vector<s32>> ExportsOfClass;
        for (s32 j = 0; j < Linker->ExportMap.Num(); j++)
            ExportsOfClass[ClassOf(j + 1)].push_back(j + 1);

        std::map<std::pair<s32, std::string>, s32> Ordinals;
        std::set<s32> Places;
        for (const FReferenceSite& Site : Sites)
        {
            if (!Places.insert(Site.Offset).second) continue; // read twice (an object read again)
            Result.References++;
            const std::string Reading = Site.ReadingExport >= 0 ? ClassOf(Site.ReadingExport + 1) : "None";
            const std::string Target = ClassOf(Site.Reference);
            // An object's first reference to a class, and its later ones (its
            // other fields or the rest of a list), stand for those of every
            // object of its class in every map.
            const s32 Ordinal = std::min(Ordinals[{Site.ReadingExport, Target}]++, 1);
            if (Ordinal && Reading != "Level") continue; // the later ones of the actor list only
            if (!Seen.insert({Reading, Target, Ordinal}).second) continue;
            for (const auto& [Class, Exports] : ExportsOfClass)
            {
                if (Class == Target) continue;
                for (s32 Reference : Exports)
                {
                    // One actor for another passes every class test: what the
                    // game makes of a swapped actor is not the loader's to say.
                    if (IsActor(Site.Reference) && IsActor(Reference)) break;
                    const std::string Packed = PackIndex(Reference);
                    if (s32(Packed.size()) != Site.Length) continue;
                    FRetarget Retarget;
                    Retarget.Map = File;
                    Retarget.SinglePlayer = File.rfind("LvS", 0) == 0;
                    Retarget.Offset = Site.Offset;
                    Retarget.Bytes = Packed;
                    Retarget.What =
                        File + " at " + std::to_string(Site.Offset) + " (" + std::to_string(Site.Reference) +
                        " to " + std::to_string(Reference) + "): a reference of " +
                        (Site.ReadingExport >= 0
                             ? std::string(*Linker->ExportMap[Site.ReadingExport].ObjectName)
                             : std::string("None")) +
                        " (" + Reading + ") to " + ClassOf(Site.Reference) + " retargeted to " +
                        std::string(*Linker->ExportMap[Reference - 1].ObjectName) + " (" + Class + ")";
                    Result.Retargets.push_back(Retarget);
                    break;
                }
            }
        }
        // The level's actor list with one entry naming another actor of the
        // list: the same actor twice, and one actor missing from the list.
        std::vector<const FReferenceSite*> ListSites;
        for (const FReferenceSite& Site : Sites)
            if (Site.ReadingExport >= 0 && ClassOf(Site.ReadingExport + 1) == "Level" &&
                IsActor(Site.Reference))
                ListSites.push_back(&Site);
        for (size_t i = 0; i < ListSites.size(); i++)
        {
            const FReferenceSite& Site = *ListSites[i];
            const s32 Reference = ListSites[(i + 1) % ListSites.size()]->Reference;
            const std::string Packed = PackIndex(Reference);
            if (Site.Reference <= 0 || Reference <= 0 || Reference == Site.Reference ||
                s32(Packed.size()) != Site.Length)
                continue;
            FRetarget Retarget;
            Retarget.Map = File;
            Retarget.SinglePlayer = File.rfind("LvS", 0) == 0;
            Retarget.Offset = Site.Offset;
            Retarget.Bytes = Packed;
            Retarget.What = File + " at " + std::to_string(Site.Offset) + ": the actor list's " +
                            std::string(*Linker->ExportMap[Site.Reference - 1].ObjectName) + " replaced by " +
                            std::string(*Linker->ExportMap[Reference - 1].ObjectName);
            Result.Retargets.push_back(Retarget);
        }
        // The level's model emptied (zero, written in the reference's own
        // number of bytes): a map a client draws is refused without one.
        for (const FReferenceSite& Site : Sites)
        {
            if (Site.ReadingExport < 0 || ClassOf(Site.ReadingExport + 1) != "Level" ||
                ClassOf(Site.Reference) != "Model" || Site.Length > 2)
                continue;
            FRetarget Retarget;
            Retarget.Map = File;
            Retarget.SinglePlayer = File.rfind("LvS", 0) == 0;
            Retarget.Offset = Site.Offset;
            Retarget.Bytes = Site.Length == 1 ? std::string(1, '\0') : std::string("\x40\0", 2);
            Retarget.What = File + " at " + std::to_string(Site.Offset) + ": the level's model emptied";
            Result.Retargets.push_back(Retarget);
            break;
        }
        // The first palette's colour count made larger than its file holds:
        // its data cannot be read, and the map is refused before a mesh
        // that uses the palette is built over the emptied colours.
        for (s32 j = 0; j < Linker->ExportMap.Num(); j++)
        {
            const FExportEntry& Export = Linker->ExportMap[j];
            if (ClassOf(j + 1) != "Palette" || !Export.Object) continue;
            auto* Palette = static_cast<UPalette*>(Export.Object);
            if (Palette->Colors.Num() < 64) continue;
            const std::string Count = PackIndex(Palette->Colors.Num());
            if (Count.size() != 2) continue;
            FRetarget Retarget;
            Retarget.Map = File;
            Retarget.SinglePlayer = File.rfind("LvS", 0) == 0;
            Retarget.Offset = Export.SerialOffset + Export.SerialSize - 4 * Palette->Colors.Num() - 2;
            Retarget.Bytes = PackIndex(8191);
            Retarget.What =
                File + ": the colour count of the palette " + std::string(*Export.ObjectName) + " made 8191";
            Result.Retargets.push_back(Retarget);
            break;
        }
        return Result;
    }

    const std::string DiscRoot =
        (fs::temp_directory_path() / ("sample_disc_references_disc_" + std::to_string(getpid()))).string();
    const fs::path RunRoot =
        fs::temp_directory_path() / ("sample_disc_references_runs_" + std::to_string(getpid()));
    s32 Swept = 0;
    std::set<std::tuple<std::string, std::string, s32>> Seen;
};

// The processor time a run of 10 frames may take (a few tenths of a second
// is usual; sanitizer builds take a few times more).
constexpr rlim_t kRunSeconds = 30;

// What is wrong with a run's end, empty when nothing: a sanitizer's report, a
// signal, a bare failed check, or an exit other than a clean one or the
// program's own refusal (status 3 with an "error: " line).
std::string RunFault(int Status, const std::string& Output)
{
    const std::string Report = SanitizerReportIn(Output);
    if (!Report.empty()) return "a sanitizer's report:\n" + Report;
    if (WIFSIGNALED(Status) && (WTERMSIG(Status) == SIGXCPU || WTERMSIG(Status) == SIGKILL))
        return "did not end within " + std::to_string(kRunSeconds) + " seconds of processor time (killed)";
    if (WIFSIGNALED(Status)) return "ended by signal " + std::to_string(WTERMSIG(Status));
    if (!WIFEXITED(Status)) return "did not end";
    if (Output.find("fatal check failed") != std::string::npos) return "a bare failed check";
    const int Exit = WEXITSTATUS(Status);
    if (Exit == 0) return {};
    const bool Message = Output.rfind("error: ", 0) == 0 || Output.find("\nerror: ") != std::string::npos;
    if (Exit == 3 && Message) return {};
    return "exit " + std::to_string(Exit) + (Message ? "" : " without an error line");
}

// How a run's end is judged: a run stopped at its processor-time limit is
// named as such, a bare check or a signal is a fault, the program's own
// refusal is not.
TEST(SampleDiscReferenceRuns, EndsAreJudged)
{
    const struct
    {
        int Status;
        const char* Output;
        const char* Fault; // a part of the fault's text, or "" for none
    } Cases[] = {
        {W_EXITCODE(0, 0), "", ""},
        {W_EXITCODE(3, 0), "loading\nerror: the map X is damaged\n", ""},
        {W_EXITCODE(3, 0), "loading\n", "without an error line"},
        {W_EXITCODE(0, SIGXCPU), "", "seconds of processor time"},
        {W_EXITCODE(0, SIGKILL), "", "seconds of processor time"},
        {W_EXITCODE(0, SIGSEGV), "", "ended by signal 11"},
        {W_EXITCODE(3, 0), "fatal check failed: pNew\nerror: x\n", "a bare failed check"},
    };
    for (const auto& Case : Cases)
    {
        const std::string Fault = RunFault(Case.Status, Case.Output);
        if (!*Case.Fault)
            EXPECT_EQ(Fault, "") << Case.Output;
        else
            EXPECT_NE(Fault.find(Case.Fault), std::string::npos) << Fault;
    }
}

// One run's worker: a disc of its own, whose map file each run rewrites.
struct FWorker
{
    fs::path Folder;
    pid_t Pid = -1;
    const FRetarget* Running = nullptr;
};

TEST_F(SampleDiscReferences, EveryMapReferenceRetargetedToAnotherClassPlaysOrIsRefused)
{
    std::vector<FRetarget> Retargets;
    std::map<std::string, std::string> Originals;
    for (const fs::directory_entry& Entry :
         fs::directory_iterator(fs::path(SAMPLE_DISC_DIR) / "disc0/PSP_GAME/USRDIR/Maps"))
    {
        const std::string File = Entry.path().filename().string();
        FMapSweep Map = Sweep(File);
        // Every map holds references; the level's actor list alone does.
        EXPECT_GT(Map.References, 0) << File;
        std::printf("%s: %d references, %zu retargets\n", File.c_str(), Map.References, Map.Retargets.size());
        Retargets.insert(Retargets.end(), Map.Retargets.begin(), Map.Retargets.end());
        Originals[File] = ReadFileBytes(Entry.path());
    }
    ASSERT_FALSE(Retargets.empty());
    // Each map as it is plays (a map refused for nothing would hide the rest).
    for (const auto& [File, Bytes] : Originals)
        Retargets.push_back({File, File.rfind("LvS", 0) == 0, 0, "", File + " as it is"});

    cpu_set_t Set;
    CPU_ZERO(&Set);
    const int Processors = sched_getaffinity(0, sizeof(Set), &Set) == 0 ? CPU_COUNT(&Set) : 2;
    std::vector<FWorker> Workers(size_t(std::clamp(Processors, 1, 4)));
    for (size_t i = 0; i < Workers.size(); i++)
    {
        Workers[i].Folder = RunRoot / ("worker" + std::to_string(i));
        fs::create_directories(Workers[i].Folder / "disc");
        for (const char* Device : {"disc0", "ms0", "host0"})
            if (fs::exists(fs::path(SAMPLE_DISC_DIR) / Device))
                fs::copy(fs::path(SAMPLE_DISC_DIR) / Device, Workers[i].Folder / "disc" / Device,
                         fs::copy_options::recursive);
    }
    const fs::path MapsIn = fs::path("disc") / "disc0/PSP_GAME/USRDIR/Maps";
    auto Start = [&](FWorker& Worker, const FRetarget& Retarget)
    {
        for (const auto& [File, Bytes] : Originals)
        {
            std::string Written = Bytes;
            if (File == Retarget.Map)
                Written.replace(size_t(Retarget.Offset), Retarget.Bytes.size(), Retarget.Bytes);
            std::ofstream(Worker.Folder / MapsIn / File, std::ios::binary | std::ios::trunc) << Written;
        }
        // Spawned, not forked: this process's heap lies in the console's main
        // memory, a shared mapping that a forked child would write into.
        const std::string Log = (Worker.Folder / "output.txt").string();
        const char* Program = Retarget.SinglePlayer ? PROGRAM_SP : PROGRAM_M;
        std::vector<std::string> Arguments = {Program, Retarget.Map, "-framelimit", "10"};
        std::vector<std::string> Environment = {"HALVORN_ROOT=" + (Worker.Folder / "disc").string(),
                                                "HALVORN_CLOCK=manual",
                                                "HALVORN_SCREEN=headless",
                                                "HALVORN_AUDIO=count",
                                                "HALVORN_PAD_SCRIPT=",
                                                "HALVORN_ADHOC_DIR=" + (Worker.Folder / "adhoc").string()};
        for (const char* Kept : {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* Value = std::getenv(Kept)) Environment.push_back(std::string(Kept) + "=" + Value);
        std::vector<char*> Argv, Envp;
        for (std::string& Each : Arguments)
            Argv.push_back(Each.data());
        Argv.push_back(nullptr);
        for (std::string& Each : Environment)
            Envp.push_back(Each.data());
        Envp.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 1, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&Actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&Actions, Worker.Folder.c_str());
        pid_t Pid = -1;
        if (posix_spawn(&Pid, Program, &Actions, nullptr, Argv.data(), Envp.data()) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&Actions);
        // A run that never ends (a walk that loops) is stopped by a limit on
        // its processor time, not a clock: past it the run gets SIGXCPU, and
        // SIGKILL a second later.
        const rlimit Limit = {kRunSeconds, kRunSeconds + 1};
        if (Pid > 0 && prlimit(Pid, RLIMIT_CPU, &Limit, nullptr) != 0)
        {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
        Worker.Pid = Pid;
        Worker.Running = &Retarget;
    };

    s32 Faults = 0, Refused = 0, Played = 0;
    size_t Next = 0;
    size_t Busy = 0;
    while (Next < Retargets.size() || Busy)
    {
        for (FWorker& Worker : Workers)
            if (Worker.Pid < 0 && Next < Retargets.size())
            {
                Start(Worker, Retargets[Next++]);
                ASSERT_GT(Worker.Pid, 0);
                Busy++;
            }
        int Status = 0;
        const pid_t Ended = wait(&Status);
        ASSERT_GT(Ended, 0);
        for (FWorker& Worker : Workers)
            if (Worker.Pid == Ended)
            {
                const std::string Output = ReadFileBytes(Worker.Folder / "output.txt");
                const std::string Fault = RunFault(Status, Output);
                if (!Fault.empty() && Faults++ < 20)
                    ADD_FAILURE() << Worker.Running->What << ": " << Fault << "\n"
                                  << Output.substr(Output.size() > 1500 ? Output.size() - 1500 : 0);
                if (Worker.Running->Bytes.empty() && !(WIFEXITED(Status) && WEXITSTATUS(Status) == 0))
                    ADD_FAILURE() << Worker.Running->What << " does not play:\n" << Output;
                (WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Played : Refused)++;
                if ((Played + Refused) % 200 == 0)
                    std::printf("%d runs\n", Played + Refused), std::fflush(stdout);
                Worker.Pid = -1;
                Busy--;
            }
    }
    EXPECT_EQ(Faults, 0);
    std::printf("%zu retargets: %d played, %d refused, %d faults\n", Retargets.size(), Played, Refused,
                Faults);
}

} // namespace

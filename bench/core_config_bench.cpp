// Configuration cache speed: parsing a 100 KB ini file, and GetString
// look-ups per second, in the classic and the hashed name mode, on the engine
// heap. Every look-up must find its value.
#include "bench/engine_heap_setup.h"
#include "core/io/archive.h"
#include "core/text/config_cache.h"
#include "core/io/file_manager.h"
#include "core/text/names.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Feeds the ini text to the cache as a loading archive. Position moves forward by each Serialize,
// so successive reads walk the text once from the start. Only a reference to the string is kept,
// so the text must outlive the reader and stay unchanged while it is in use.
class FTextReader : public FArchive
{
public:
    explicit FTextReader(const std::string& InText) : Text(InText) { Loading = 1; }
    void Serialize(void* Data, s32 Length) override
    {
        std::memcpy(Data, Text.data() + Position, size_t(Length));
        Position += Length;
    }
    s32 TotalSize() override { return s32(Text.size()); }

private:
    const std::string& Text;
    s32 Position = 0;
};

// Serves one ini text under every name.
class FOneFileManager final : public FFileManager
{
public:
    // Every open gets a new reader at position 0, so Bench.ini and BenchUser.ini both yield the
    // whole text.
    FArchive* CreateFileReader(const char*, u32, FOutputDevice*) override { return new FTextReader(Text); }
    FArchive* CreateFileWriter(const char*, u32, FOutputDevice*) override { return nullptr; }
    s32 FileSize(const char*) override { return s32(Text.size()); }
    bool Delete(const char*, bool, bool) override { return false; }
    std::string Text;
};

FOneFileManager GBenchFiles;
std::vector<std::pair<std::string, std::string>> GBenchKeys; // section, key

void MakeIniText()
{
    // The library may run a benchmark function several times, and both benchmarks come here; a
    // second fill would duplicate sections and keys.
    if (!GBenchFiles.Text.empty()) return;
    std::string& Text = GBenchFiles.Text;
    // The size is tested only between sections, so the last one is always complete and the text
    // ends slightly above 102,400 bytes: 122 sections, 2,440 keys.
    for (s32 Section = 0; Text.size() < 100 * 1024; Section++)
    {
        char Header[64];
        std::snprintf(Header, sizeof(Header), "[Package%d.Class%d]\r\n", Section / 8, Section);
        Text += Header;
        for (s32 Key = 0; Key < 20; Key++)
        {
            char Line[128];
            std::snprintf(Line, sizeof(Line), "Setting%d=Value %d of section %d // note\r\n", Key, Key,
                          Section);
            Text += Line;
            char SectionName[64], KeyName[32];
            // Must match the header format above, or the look-ups would miss. Section 9 gives
            // Package1.Class9 in both.
            std::snprintf(SectionName, sizeof(SectionName), "Package%d.Class%d", Section / 8, Section);
            std::snprintf(KeyName, sizeof(KeyName), "Setting%d", Key);
            GBenchKeys.push_back({SectionName, KeyName});
        }
    }
}

void SetUpMode(s32 Hashed)
{
    GFileManagerMain = &GBenchFiles;
    // The mode is set before any name or cache is made; only the classic mode sets up the name
    // table.
    g_bNoFName = u32(Hashed);
    if (!Hashed) FName::InitNameTable();
    MakeIniText();
}

void BM_ParseIni100KB(benchmark::State& State)
{
    SetUpMode(s32(State.range(0)));
    char Value[64];
    for (auto _ : State)
    {
        FIniConfigCache Cache;
        Cache.Init("Bench.ini", "BenchUser.ini", 0);
        // Cleared so that a value left by the previous iteration cannot pass the check.
        Value[0] = 0;
        // Compares just the 20 characters of the expected value, so whatever follows them does not
        // matter.
        if (!Cache.GetString("Package0.Class0", "Setting0", Value, sizeof(Value), nullptr) ||
            std::strncmp(Value, "Value 0 of section 0", 20) != 0)
        {
            State.SkipWithError("the parsed file lacks its first setting");
            break;
        }
    }
    State.SetBytesProcessed(s64(State.iterations()) * s64(GBenchFiles.Text.size()));
    State.SetLabel(State.range(0) ? "hashed names" : "classic names");
}
BENCHMARK(BM_ParseIni100KB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GetString(benchmark::State& State)
{
    SetUpMode(s32(State.range(0)));
    FIniConfigCache Cache;
    Cache.Init("Bench.ini", "BenchUser.ini", 0);
    char Value[64];
    size_t Next = 0;
    s64 Missed = 0;
    for (auto _ : State)
    {
        const auto& [Section, Key] = GBenchKeys[Next];
        Missed += !Cache.GetString(Section.c_str(), Key.c_str(), Value, sizeof(Value), nullptr);
        // 7919 is prime and does not divide the 2,440 keys, so the index jumps about (0, 599,
        // 1198, ...) yet visits every key before repeating.
        Next = (Next + 7919) % GBenchKeys.size();
    }
    // Misses are only counted in the timed loop and reported here.
    if (Missed) State.SkipWithError("a setting was not found");
    State.SetItemsProcessed(s64(State.iterations()));
    State.SetLabel(State.range(0) ? "hashed names" : "classic names");
}
BENCHMARK(BM_GetString)->Arg(0)->Arg(1);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "ConfigBench");
}

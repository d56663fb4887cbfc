// URL parsing: FURLRecord::Parse over a corpus of 1,000 URL texts of the
// forms the engine meets (map names with options, travel commands, hosts
// with ports, portals, other protocols, a few invalid ones), each parsed in
// mode 0 against a base URL with identity options, on the engine heap.
// Baseline in the same run: copying each text into an FString, the least
// work a parse that keeps the text must do. Reported: URLs per second.
#include "bench/engine_heap_setup.h"
#include "engine/runtime/url.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr s32 kURLs = 1000;

const std::vector<std::string>& Corpus()
{
    static const std::vector<std::string> Texts = []
    {
        const char* Maps[] = {"LvS02A1_Orbalis", "LvS04C_Ketrane", "LvS09C1_Pellmar", "EndOfGame",
                              "LvS00A1_Menu"};
        std::vector<std::string> Out;
        for (s32 i = 0; i < kURLs; i++)
        {
            const std::string Map = Maps[i % 5];
            switch (i % 8)
            {
            case 0:
                Out.push_back(Map);
                break;
            case 1:
                Out.push_back(Map + ".vnt?Name=Player" + std::to_string(i) + "?Team=1");
                break;
            case 2:
                Out.push_back("MAPNAME=" + Map);
                break;
            case 3:
                Out.push_back("192.168.0." + std::to_string(i % 250) + ":7777/" + Map + "?Game=Duel");
                break;
            case 4:
                Out.push_back("vantor://peer" + std::to_string(i) + ".net/" + Map + "#Start");
                break;
            case 5:
                Out.push_back(Map + "/Gate?Load?Skin=Red?Face=A#East");
                break;
            case 6:
                Out.push_back("http:" + Map + "?Quiet");
                break;
            default:
                Out.push_back(Map + "?Name=A B");
                break; // a blank: invalid
            }
        }
        return Out;
    }();
    return Texts;
}

void SetDefaults()
{
    GURLDefaults.Protocol = "vantor";
    GURLDefaults.Map = "Index.vnt";
    GURLDefaults.MapExt = "vnt";
    GURLDefaults.SaveExt = "usa";
    GURLDefaults.Port = 7777;
}

void BM_ParseURLs(benchmark::State& State)
{
    const std::vector<std::string>& Texts = Corpus();
    FURLRecord Base;
    Base.Parse(nullptr, "LvS00A1_Menu?Name=Kara?Team=2?Class=Scout", URLMODE_New);
    s64 Valid = 0;
    for (auto _ : State)
        for (const std::string& Text : Texts)
        {
            FURLRecord URL;
            URL.Parse(&Base, Text.c_str(), URLMODE_New);
            Valid += URL.bValid;
            benchmark::DoNotOptimize(URL.Map);
        }
    State.SetItemsProcessed(State.iterations() * kURLs);
    State.counters["valid"] = double(Valid) / double(State.iterations());
}
BENCHMARK(BM_ParseURLs)->Unit(benchmark::kMicrosecond);

void BM_CopyTextsBaseline(benchmark::State& State)
{
    const std::vector<std::string>& Texts = Corpus();
    for (auto _ : State)
        for (const std::string& Text : Texts)
        {
            FString Copy(Text.c_str());
            benchmark::DoNotOptimize(Copy);
        }
    State.SetItemsProcessed(State.iterations() * kURLs);
}
BENCHMARK(BM_CopyTextsBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "LvS00A1_Menu", SetDefaults);
}

// The map load's time to the first tick: a map package of 2,000 actors (a
// level info, 1,599 ticking test actors and 400 zone infos) loaded by the game
// engine's LoadMap (the old level left and collected, the level set up, the
// start-up passes, the actor order, the precache) and then ticked once,
// against the baseline of loading the same level object from the same kind
// of package alone. Each iteration loads a package of its own, so that every
// load reads and builds the whole level; items are actors.
#include "bench/engine_heap_setup.h"
#include "core/package/linker.h"
#include "core/package/package_search.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/test_level.h"
#include "tools/map_package/map_package_builder.h"
#include "tools/package_writer/package_writer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr s32 kMapActors = 2000;
constexpr s32 kStaticActors = 400;
// Packages per benchmark: google benchmark runs each function a few times.
constexpr s32 kMapCopies = 64;

// One object system, disc and engine for the whole program; the map
// packages are written once, under names of their own.
struct FMapLoadWorld
{
    static FMapLoadWorld& Get()
    {
        static FMapLoadWorld World;
        return World;
    }
    FMapLoadWorld() : Main(Files)
    {
        EnsureObjectTestHeap();
        UObject::ForgetObjectSystem();
        UObject::StartObjectSystem();
        Paths.AddItem(FString("*.u"));
        GPackageSearchPaths = &Paths;
        SavedDefaults = GURLDefaults;
        GURLDefaults.Protocol = "vantor";
        GURLDefaults.MapExt = "u";
        for (const char* Native : {"Core", "Engine"})
        {
            FPackageWriter Writer(UObject::FindOrCreatePackage(nullptr, FName::FromText(Native, 1)));
            Writer.SaveToFile((std::string(Native) + ".u").c_str());
        }
        ATestGameInfo::StaticClass();
        Engine = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("MapBenchEngine", 1)),
                      FName::FromText("Engine", 1)) UMapLoadingEngine;
        UObject::AddToRootSet(Engine);
        // The map as the builder makes it, saved under every name.
        UObject* Source = UObject::FindOrCreatePackage(nullptr, FName::FromText("MapBenchSource", 1));
        FMapPackageBuilder Builder(Source, ATestLevelInfo::StaticClass());
        for (s32 i = 1; i < kMapActors; i++)
        {
            const std::string Name = "Actor" + std::to_string(i);
            UClass* Class = i % 5 == 0 ? AZoneInfo::StaticClass() : ATickRoadRecorder::StaticClass();
            Builder.AddActor(Class, Name.c_str(),
                             {float(i % 64) * 100.0f, float(i / 64) * 100.0f, 0.0f, 0.0f});
        }
        TArray<u8> Bytes;
        Builder.Save(Bytes);
        for (const char* Prefix : {"Load", "Base"})
            for (s32 i = 0; i < kMapCopies; i++)
                Files.Files[Prefix + std::to_string(i) + ".u"] =
                    std::vector<u8>(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
    }
    ~FMapLoadWorld()
    {
        GURLDefaults = SavedDefaults;
        GPackageSearchPaths = nullptr;
        UObject::ForgetObjectSystem();
    }
    // The next unused copy of the map (wrapping once every copy was used).
    std::string Next(const char* Prefix, s32& Counter)
    {
        return Prefix + std::to_string(Counter++ % kMapCopies) + ".u";
    }

    FMemoryFileManager Files;
    ScopedMainFileManager Main;
    TArray<FString> Paths;
    FURLDefaults SavedDefaults;
    UMapLoadingEngine* Engine = nullptr;
    s32 LoadCounter = 0;
    s32 BaseCounter = 0;
};

void BM_LoadMapToFirstTick(benchmark::State& State)
{
    FMapLoadWorld& World = FMapLoadWorld::Get();
    s32 Actors = 0;
    for (auto _ : State)
    {
        FURLRecord URL;
        URL.Parse(nullptr, (World.Next("Load", World.LoadCounter) + "?game=Core.TestGameInfo").c_str(),
                  URLMODE_New);
        FString Error;
        ULevel* Level = World.Engine->LoadMap(URL, Error);
        Level->Tick(2, 0.05f);
        Actors = Level->Actors.Num();
    }
    State.SetItemsProcessed(State.iterations() * kMapActors);
    State.counters["actors"] = double(Actors);
}
BENCHMARK(BM_LoadMapToFirstTick)->Unit(benchmark::kMillisecond)->Iterations(kMapCopies / 2);

// Baseline: the level object alone, loaded from a package of the same map
// with no set-up, start-up or tick; the old one is left to the collection
// as the map load leaves its old level.
void BM_LoadLevelObjectBaseline(benchmark::State& State)
{
    FMapLoadWorld& World = FMapLoadWorld::Get();
    for (auto _ : State)
    {
        const std::string File = World.Next("Base", World.BaseCounter);
        ULevel* Level = LoadObject<ULevel>(nullptr, "MyLevel", File.c_str(), LOAD_ReportMissing);
        benchmark::DoNotOptimize(Level);
        ResetPackageLoaders(Level->GetOuter());
        UObject::RunGarbageCollection(OF_Native, nullptr);
    }
    State.SetItemsProcessed(State.iterations() * kMapActors);
}
BENCHMARK(BM_LoadLevelObjectBaseline)->Unit(benchmark::kMillisecond)->Iterations(kMapCopies / 2);

} // namespace

int main(int argc, char** argv)
{
    // The engine heap lives in the console memory.
    return bench::RunInConsoleMemory(argc, argv);
}

// The level's line trace end to end (hit collection through the collision
// structure, the sort, the walk for the first blocking hit) over a level of
// 500 colliding actors: lines and swept boxes through the collision octree,
// against the baseline of the same traces over a structure that tests every
// actor for every query. Items are traces.
#include "engine/world/level.h"
#include "engine/world/tests/support/collision_fixture.h"

#include "bench/peer_comparison.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

constexpr s32 kActors = 500;
constexpr s32 kTraces = 1024;
constexpr float kWorldHalf = 2048.0f;
constexpr float kTraceLength = 1024.0f;
constexpr u32 kTraceFlags = TRACE_Pawns | TRACE_Movers | TRACE_ActorsB; // pawns, movers and actors

struct FSegment
{
    FVector Start;
    FVector End;
};

// One object system, level and scene for the whole program: the octree and
// the brute-force structure both hold the same 500 actors.
struct FTraceWorld
{
    static FTraceWorld& Get()
    {
        static FTraceWorld World;
        return World;
    }
    FTraceWorld()
    {
        EnsureObjectTestHeap();
        UObject::ForgetObjectSystem();
        UObject::StartObjectSystem();
        Scene = new FCollisionTestScene(Package(), "TB");
        BruteForce = PlaceCollisionStructure(sizeof(FBruteForceCollision), "FBruteForceCollision",
                                             [](void* Memory) -> FCollisionStructure*
                                             { return new (Memory) FBruteForceCollision; });
        std::mt19937 Random(37);
        std::uniform_real_distribution<float> Coordinate(-kWorldHalf, kWorldHalf);
        std::uniform_real_distribution<float> Size(20.0f, 40.0f);
        for (s32 i = 0; i < kActors; i++)
        {
            ACollisionActor* Actor = Scene->Add({Coordinate(Random), Coordinate(Random), 0.0f, 0.0f},
                                                Size(Random), Size(Random) + 20.0f);
            Actor->CollisionFlags |= CF_BlockActors;
            BruteForce->AddActor(Actor);
        }
        std::uniform_real_distribution<float> Angle(0.0f, 6.2831853f);
        for (s32 i = 0; i < kTraces; i++)
        {
            const FVector Start{Coordinate(Random), Coordinate(Random), 10.0f, 0.0f};
            const float A = Angle(Random);
            const FVector Dir{std::cos(A), std::sin(A), 0.0f, 0.0f};
            Segments.push_back({Start, Start + Dir * kTraceLength});
        }
    }
    static UObject* Package()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("TraceBench", 1));
    }
    ULevel* Level() { return Scene->Builder.Level; }

    // Every segment traced once; the number of blocked traces.
    s32 TraceAll(FCollisionStructure* Structure, const FVector& Extent)
    {
        Level()->CollisionStructure = Structure;
        s32 Blocked = 0;
        for (const FSegment& S : Segments)
        {
            FTraceHit Hit;
            Blocked += Level()->TraceLine(Hit, nullptr, S.End, S.Start, kTraceFlags, Extent) ? 0 : 1;
        }
        Level()->CollisionStructure = Scene->Structure;
        return Blocked;
    }

    FCollisionTestScene* Scene;
    FCollisionStructure* BruteForce;
    std::vector<FSegment> Segments;
};

const FVector kLine{0.0f, 0.0f, 0.0f, 0.0f};
const FVector kBox{16.0f, 16.0f, 32.0f, 0.0f};

void BM_TraceLineOctree(benchmark::State& State)
{
    FTraceWorld& World = FTraceWorld::Get();
    const FVector& Extent = State.range(0) ? kBox : kLine;
    for (auto _ : State)
        benchmark::DoNotOptimize(World.TraceAll(World.Scene->Structure, Extent));
    State.SetItemsProcessed(State.iterations() * kTraces);
}
BENCHMARK(BM_TraceLineOctree)->ArgName("box")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Baseline: the same traces with every actor tested by every query.
void BM_TraceLineBruteForce(benchmark::State& State)
{
    FTraceWorld& World = FTraceWorld::Get();
    const FVector& Extent = State.range(0) ? kBox : kLine;
    for (auto _ : State)
        benchmark::DoNotOptimize(World.TraceAll(World.BruteForce, Extent));
    State.SetItemsProcessed(State.iterations() * kTraces);
}
BENCHMARK(BM_TraceLineBruteForce)->ArgName("box")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The two structures side by side; both must agree on how many traces block.
void CompareStructures(const char* Title, const FVector& Extent)
{
    FTraceWorld& World = FTraceWorld::Get();
    const s32 Expected = World.TraceAll(World.BruteForce, Extent);
    bench::CompareInterleaved(
        Title, [&] { return World.TraceAll(World.Scene->Structure, Extent) == Expected; },
        {{"brute force", [&] { return World.TraceAll(World.BruteForce, Extent) == Expected; }}});
}

} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    CompareStructures("TraceLine, 500 actors, 1024 lines", kLine);
    CompareStructures("TraceLine, 500 actors, 1024 swept boxes", kBox);
    benchmark::Shutdown();
    return 0;
}

// The single-player hide-point finder over 500 navigation points: an AI pawn
// of the framework test world on an anchor point in the middle of a 25 x 20
// grid (spacing 150 units) with the player off to one side; every other
// point is linked from the anchor, so the path search (the real one, over
// those links) refuses about half the points tried. Script answers no
// rationing event, so the first reachable point tried is taken. Heap calls
// are counted through a counting allocator in front of the engine heap. The
// baselines in the same run are the two parts of the finder's cost: the
// walk of the point list with each point's distance alone, and one path
// search from the anchor.
#include "bench/counting_forwarder.h"
#include "bench/engine_heap_setup.h"
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr s32 kCoverBenchColumns = 25;
constexpr s32 kCoverBenchRows = 20;
constexpr float kCoverBenchSpacing = 150.0f;

struct FCoverBenchWorld
{
    static FCoverBenchWorld& Get()
    {
        static FCoverBenchWorld World;
        return World;
    }
    FCoverBenchWorld()
    {
        Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("CoverBench", 1));
        RegisterTarsisEventNames();
        World = new FFrameworkWorld(Package, "CB");
        AI = World->AI;
        AI->GameInfo = World->Game;
        World->Player->EPawn = World->PlayerPawn;
        World->PlayerPawn->Location = {3000, 500, 0, 0};
        AEPawn* Pawn = AI->AIPawn;
        const FVector Middle{kCoverBenchColumns * kCoverBenchSpacing * 0.5f,
                             kCoverBenchRows * kCoverBenchSpacing * 0.5f, 0, 0};
        Pawn->Location = Middle;
        Anchor = World->AddActor<ATestPathNode>("Anchor");
        Anchor->Location = Middle;
        Anchor->KindFlags |= KF_NavigationPoint;
        Pawn->CurrentNavPoint = Anchor;
        World->Info->NavigationPointList = Anchor;
        for (s32 i = 0; i < kCoverBenchColumns * kCoverBenchRows; i++)
        {
            const std::string Id = std::to_string(i);
            ATestPathNode* Point = World->AddActor<ATestPathNode>(("Point" + Id).c_str());
            Point->Location = {float(i % kCoverBenchColumns) * kCoverBenchSpacing,
                               float(i / kCoverBenchColumns) * kCoverBenchSpacing, 0, 0};
            Point->KindFlags |= KF_NavigationPoint;
            Point->NextNavPoint = World->Info->NavigationPointList;
            World->Info->NavigationPointList = Point;
            Points.push_back(Point);
            if (i % 2) continue;
            UReachSpec* Link = new (Package, FName::FromText(("Link" + Id).c_str(), 1)) UReachSpec;
            Link->FromPoint = Anchor;
            Link->ToPoint = Point;
            Link->LinkLength = 100 + i;
            Link->MaxRadius = Link->MaxHeight = 100;
            Link->LinkFlags = 0x100;
            Anchor->OutLinks.AddItem(Link);
        }
    }

    UObject* Package;
    FFrameworkWorld* World;
    ATestEAIController* AI;
    ATestPathNode* Anchor;
    std::vector<ATestPathNode*> Points;
};

template <class FBody> void RunCountedCover(benchmark::State& State, FBody&& Body)
{
    FCoverBenchWorld& W = FCoverBenchWorld::Get();
    FAllocator* SavedAllocator = GAllocator;
    FCountingForwarder Counting(SavedAllocator);
    GAllocator = &Counting;
    for (auto _ : State)
        Body(W);
    GAllocator = SavedAllocator;
    State.counters["heap_calls_per_call"] = double(Counting.Calls) / double(State.iterations());
}

void BM_HidePointFinder500Points(benchmark::State& State)
{
    RunCountedCover(State,
                    [](FCoverBenchWorld& W) { benchmark::DoNotOptimize(W.AI->FindNavPointNearPlayer()); });
}
BENCHMARK(BM_HidePointFinder500Points);

// Baseline: the walk over the 500 points with each one's distance.
void BM_PointListWalkOnly500Points(benchmark::State& State)
{
    RunCountedCover(State,
                    [](FCoverBenchWorld& W)
                    {
                        float Sum = 0.0f;
                        const FVector Own = W.AI->AIPawn->Location;
                        for (ANavigationPoint* P = W.World->Info->NavigationPointList; P; P = P->NextNavPoint)
                            Sum += (P->Location - Own).Size();
                        benchmark::DoNotOptimize(Sum);
                    });
}
BENCHMARK(BM_PointListWalkOnly500Points);

// Baseline: one path search from the anchor (the oracle the finder asks).
void BM_OnePathSearch500Points(benchmark::State& State)
{
    RunCountedCover(State, [](FCoverBenchWorld& W)
                    { benchmark::DoNotOptimize(W.AI->AIPawn->GetPathDistance(W.Anchor, W.Points[0])); });
}
BENCHMARK(BM_OnePathSearch500Points);

void Prepare()
{
    UObject::StartObjectSystem();
    ReadyForScripts = 1;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "CoverBench", &Prepare);
}

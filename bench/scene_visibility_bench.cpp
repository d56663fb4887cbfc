// Scene visibility on a large level: a BSP of 4,095 axis splits over a 64 x 64
// grid of leaves (6,400 units square) with 500 actors, every fifth
// translucent, seen by a camera at the centre. Timed per frame: the zone pass
// updating its kept list and the BSP walk with leaf filing and translucent
// insertion; the same with the zone pass rebuilding its list; and, as the
// baseline in the same run, the full actor pass with the same walk. Items
// are frames.
// The kept list saves the pass over actors the view's zone cannot see, so the
// comparisons after the benchmarks run two scenes: every actor in the view's
// zone (nothing to save: the kept list holds them all), and nine actors in
// ten in a zone hidden from it (distance 3). Each compares the kept-list pass
// with the full pass, alone (only the pass's own time) and with the BSP walk
// after it. The frames are those of a game past its first tick.
#include "engine/render/level_render_frame.h"
#include "engine/render/model.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/runtime/engine.h"

#include "bench/peer_comparison.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr s32 kGrid = 64;
constexpr float kCell = 100.0f;
constexpr s32 kActors = 500;
constexpr u32 kBenchRenderable = 1u << 13;  // ListFlags
constexpr u32 kBenchKeepsRecord = 1u << 15; // RuntimeFlags

FVector BV(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}

// The cells [X0, X1) x [Y0, Y1) split in halves, alternating the axis; a
// single cell is a leaf (cell y * kGrid + x). Answers the node, or -1 and
// the leaf in Leaf.
s32 AddSplits(UModel& Model, s32 X0, s32 X1, s32 Y0, s32 Y1, s32& Leaf)
{
    if (X1 - X0 == 1 && Y1 - Y0 == 1)
    {
        Leaf = Y0 * kGrid + X0;
        return -1;
    }
    const bool bAlongX = X1 - X0 >= Y1 - Y0;
    const s32 Mid = bAlongX ? (X0 + X1) / 2 : (Y0 + Y1) / 2;
    const float At = (float(Mid) - kGrid / 2) * kCell;
    const s32 Index = Model.Nodes.AddZeroed();
    Model.Nodes[Index].Plane = bAlongX ? FPlane{1, 0, 0, At} : FPlane{0, 1, 0, At};
    Model.Nodes[Index].TouchedZones = 2;
    Model.Nodes[Index].SurfaceIndex = Model.Nodes[Index].RenderBoundIndex = Model.Nodes[Index].CoplanarChild =
        -1;
    s32 BackLeaf = -1, FrontLeaf = -1;
    const s32 Back =
        bAlongX ? AddSplits(Model, X0, Mid, Y0, Y1, BackLeaf) : AddSplits(Model, X0, X1, Y0, Mid, BackLeaf);
    const s32 Front =
        bAlongX ? AddSplits(Model, Mid, X1, Y0, Y1, FrontLeaf) : AddSplits(Model, X0, X1, Mid, Y1, FrontLeaf);
    FModelNode& Node = Model.Nodes[Index];
    Node.BackChild = Back;
    Node.FrontChild = Front;
    Node.BackLeaf = BackLeaf;
    Node.FrontLeaf = FrontLeaf;
    Node.BackZone = Node.FrontZone = 1;
    return Index;
}

struct FSceneBench
{
    // Kept to the end of the process: the object system is not torn down.
    FRenderViewWorld* World = nullptr;
    FCameraRenderView* View = nullptr;

    static FSceneBench& Get()
    {
        static FSceneBench Bench;
        return Bench;
    }
    FSceneBench()
    {
        EnsureObjectTestHeap();
        UObject::StartObjectSystem();
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("SceneBench", 1));
        World = new FRenderViewWorld(Package, "SB");
        UModel* Model = World->Model;
        Model->Nodes.Empty();
        s32 Leaf = -1;
        AddSplits(*Model, 0, kGrid, 0, kGrid, Leaf);
        Model->Leaves.AddZeroed(kGrid * kGrid);
        for (FModelLeaf& L : Model->Leaves)
        {
            L.Zone = 1;
            L.FirstLight = -1;
        }
        std::memset(World->Level->ZoneDistance, 0, sizeof(World->Level->ZoneDistance));
        World->Level->FirstDynamicActor = 1;
        std::mt19937 Random(11);
        std::uniform_real_distribution<float> Coord(-kGrid / 2 * kCell + 1.0f, kGrid / 2 * kCell - 1.0f);
        for (s32 i = 0; i < kActors; i++)
        {
            const std::string Name = "Actor" + std::to_string(i);
            AActor* A = World->Builder.AddActor(Name.c_str());
            A->Location = BV(Coord(Random), Coord(Random), 0.0f);
            A->ZoneNumber = 1;
            A->ListFlags |= kBenchRenderable;
            A->RuntimeFlags |= kBenchKeepsRecord;
            const s32 CX = s32((A->Location.X + kGrid / 2 * kCell) / kCell);
            const s32 CY = s32((A->Location.Y + kGrid / 2 * kCell) / kCell);
            A->RenderLeaves.AddItem(CY * kGrid + CX);
            auto* Record = new (::operator new(sizeof(FActorRenderRecord))) FActorRenderRecord(A);
            Record->WorldBox.Min = A->Location - BV(20, 20, 20);
            Record->WorldBox.Max = A->Location + BV(20, 20, 20);
            Record->WorldBox.IsValid = 1;
            Record->WorldSphere = {A->Location.X, A->Location.Y, A->Location.Z, 35.0f};
            Record->NeedsBlending = i % 5 == 0;
            A->RenderProxy = Record;
        }
        World->FrontZone->FarDistance = 20000;
        View = new FCameraRenderView(World->Viewport, World->Controller, BV(1.0f, 1.0f, 0.0f), FRotator{},
                                     90.0f);
        View->Zone = 1;
        View->ViewActor = World->Controller;
        World->Controller->Location = View->Origin;
        // A game past its first tick: the first tick's pass also makes the
        // level's render records, a walk of every actor, on every frame.
        GEngineTickCount = 2;
    }

    // Nine actors in ten move to zone 2, hidden from the view's zone 1, or
    // all come back to zone 1; the kept list is rebuilt at the next frame.
    void HideMostActors(bool bHidden)
    {
        World->Level->ZoneDistance[1][2] = World->Level->ZoneDistance[2][1] = bHidden ? 3 : 0;
        s32 Index = 0;
        for (AActor* Actor : World->Level->Actors)
            if (Actor && Actor->RenderProxy && Actor != World->Controller)
                Actor->ZoneNumber = bHidden && Index++ % 10 != 0 ? 2 : 1;
        Frame(1);
    }

    // One frame's visibility (the actor pass, then the BSP walk unless
    // bWalk is false); answers the entries filed (leaf and loose lists and
    // translucent entries).
    // PassSeconds, when given, gains the processor time of the actor pass
    // alone (the context's set-up, the count and the release are not timed).
    s32 Frame(s32 Pass, bool bWalk = true, double* PassSeconds = nullptr)
    {
        FSceneMemoryMark Mark(GSceneMemoryStack);
        FLevelSceneContext* C = AllocateSceneContext();
        View->SceneContext = C;
        InitSceneContext(View, &World->RI, C);
        GRememberedViewZone = 1;
        if (Pass == 1) World->Level->NearbyListDirty = 1;
        const double Start = PassSeconds ? bench::ProcessSeconds() : 0.0;
        if (Pass == 2)
            CollectVisibleActors(View, &World->RI, C);
        else
            UpdateZoneVisibleActors(View, &World->RI, C);
        if (PassSeconds) *PassSeconds += bench::ProcessSeconds() - Start;
        s32 Translucent = 0;
        if (bWalk)
        {
            TraverseSceneBsp(View, &World->RI, C);
            for (FRenderIndexNode* Node = C->Frame.IndexedItems; Node; Node = Node->Next)
                Translucent++;
        }
        else
        {
            for (s32 Leaf = 0; Leaf < kGrid * kGrid; Leaf++)
                for (FRenderIndexNode* Node = C->LeafActors[Leaf]; Node; Node = Node->Next)
                    Translucent++;
            for (FRenderIndexNode* Node = C->LooseActors; Node; Node = Node->Next)
                Translucent++;
        }
        ReleaseSceneContext(C);
        Mark.Pop();
        World->RI.Calls.clear();
        return Translucent;
    }
};

void RunFrames(benchmark::State& State, s32 Pass)
{
    FSceneBench& Bench = FSceneBench::Get();
    Bench.Frame(1);
    s32 Translucent = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(Translucent = Bench.Frame(Pass));
    State.SetItemsProcessed(State.iterations());
    State.counters["translucent"] = double(Translucent);
}

void BM_ZonePassKeptListAndBspWalk(benchmark::State& State)
{
    RunFrames(State, 0);
}
void BM_ZonePassRebuildAndBspWalk(benchmark::State& State)
{
    RunFrames(State, 1);
}
void BM_FullPassAndBspWalkBaseline(benchmark::State& State)
{
    RunFrames(State, 2);
}
BENCHMARK(BM_ZonePassKeptListAndBspWalk);
BENCHMARK(BM_ZonePassRebuildAndBspWalk);
BENCHMARK(BM_FullPassAndBspWalkBaseline);
} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    FSceneBench& Bench = FSceneBench::Get();
    for (bool bHidden : {false, true})
    {
        Bench.HideMostActors(bHidden);
        const std::string Scene = bHidden ? "450 of 500 actors in a zone hidden from the view"
                                          : "500 actors, all in the view's zone";
        // Both passes must file the same actors.
        const s32 Kept = Bench.Frame(0, false), Full = Bench.Frame(2, false);
        if (Kept != Full)
        {
            std::fprintf(bench::SummaryStream(),
                         "Scene visibility, %s: the passes file %d and %d, no figures\n", Scene.c_str(), Kept,
                         Full);
            continue;
        }
        // A round is many frames, so that each is timed well above the clock's grain.
        const auto Frames = [&](s32 Pass, bool bWalk)
        {
            bool Same = true;
            for (s32 i = 0; i < 200; i++)
                Same = (Bench.Frame(Pass, bWalk) == Kept || bWalk) && Same;
            return Same;
        };
        // The actor pass alone: only the pass's own time counts, interleaved
        // rounds of 200 frames each.
        {
            const int Rounds = bench::ComparisonRounds();
            std::vector<double> KeptTimes, FullTimes;
            bool Same = true;
            for (int Round = 0; Round < Rounds; Round++)
                for (s32 Pass : {0, 2})
                {
                    double Seconds = 0.0;
                    for (s32 i = 0; i < 200; i++)
                        Same = Bench.Frame(Pass, false, &Seconds) == Kept && Same;
                    (Pass == 0 ? KeptTimes : FullTimes).push_back(Seconds);
                }
            if (!Same)
                std::fprintf(bench::SummaryStream(),
                             "Scene visibility, %s: a pass filed other actors, no figures\n", Scene.c_str());
            else if (Rounds > 0)
                bench::PrintComparison("Scene visibility, " + Scene +
                                           ", actor pass alone (kept list), 200 frames",
                                       "full pass", KeptTimes, FullTimes);
        }
        bench::CompareInterleaved("Scene visibility, " + Scene +
                                      ", actor pass and BSP walk over 4,095 nodes (kept list), 200 frames",
                                  [&] { return Frames(0, true); },
                                  {{"full pass", [&] { return Frames(2, true); }}});
    }
    benchmark::Shutdown();
    return 0;
}

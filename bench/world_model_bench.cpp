// Queries of the level model on a grid of 8 × 8 × 8 solid boxes (3,583 BSP
// nodes: axis splits between the cells, six faces and one collision hull a
// box): the point walk, the cylinder point check and the swept-cylinder line
// check, each per query; and the swept cylinder's tree walk against the
// baseline of clipping the sweep against every one of the 512 hulls without
// the tree (same clip code, so the two must find the same times). Items are
// queries.
#include "engine/render/model.h"
#include "engine/world/collision/model_cylinder_check.h"
#include "engine/world/collision/trace_hit.h"

#include "bench/peer_comparison.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <random>
#include <vector>

namespace
{

constexpr s32 kCells = 8;
constexpr float kSpacing = 100.0f, kHalfBox = 30.0f;
constexpr s32 kQueries = 1024;

FVector V(float X, float Y, float Z)
{
    return {X, Y, Z, 0};
}

s32 AddNode(UModel& Model, const FPlane& Plane, u8 VertexCount)
{
    const s32 Index = Model.Nodes.AddZeroed();
    FModelNode& Node = Model.Nodes[Index];
    Node.Plane = Plane;
    Node.BackChild = Node.FrontChild = Node.CoplanarChild = Node.CollisionHullIndex = -1;
    Node.BackLeaf = Node.FrontLeaf = -1;
    Node.VertexCount = VertexCount;
    return Index;
}

// One solid box: six outward faces chained through their back children, the
// innermost one carrying the hull.
s32 AddBox(UModel& Model, const FVector& Centre)
{
    const FVector Min = Centre - V(kHalfBox, kHalfBox, kHalfBox),
                  Max = Centre + V(kHalfBox, kHalfBox, kHalfBox);
    const FPlane Faces[6] = {{-1, 0, 0, -Min.X}, {1, 0, 0, Max.X},   {0, -1, 0, -Min.Y},
                             {0, 1, 0, Max.Y},   {0, 0, -1, -Min.Z}, {0, 0, 1, Max.Z}};
    const s32 First = Model.Nodes.Num();
    for (s32 i = 0; i < 6; i++)
        Model.Nodes[AddNode(Model, Faces[i], 4)].BackChild = i < 5 ? First + i + 1 : -1;
    Model.Nodes[First + 5].CollisionHullIndex = Model.CollisionHulls.Num();
    for (s32 i = 0; i < 6; i++)
        Model.CollisionHulls.AddItem(First + i);
    Model.CollisionHulls.AddItem(-1);
    for (float F : {Min.X, Min.Y, Min.Z, Max.X, Max.Y, Max.Z})
        Model.CollisionHulls.AddItem(std::bit_cast<s32>(F));
    return First;
}

// The cells Lo..Hi (inclusive, per axis) split in halves along the widest axis.
s32 AddCells(UModel& Model, const s32 Lo[3], const s32 Hi[3])
{
    s32 Axis = 0;
    for (s32 a = 1; a < 3; a++)
        if (Hi[a] - Lo[a] > Hi[Axis] - Lo[Axis]) Axis = a;
    auto Centre = [](s32 Cell) { return (float(Cell) - (kCells - 1) * 0.5f) * kSpacing; };
    if (Hi[Axis] == Lo[Axis]) return AddBox(Model, V(Centre(Lo[0]), Centre(Lo[1]), Centre(Lo[2])));
    const s32 Split = (Lo[Axis] + Hi[Axis]) / 2;
    const float At = (Centre(Split) + Centre(Split + 1)) * 0.5f;
    const s32 Node = AddNode(Model, {float(Axis == 0), float(Axis == 1), float(Axis == 2), At}, 0);
    s32 BackHi[3] = {Hi[0], Hi[1], Hi[2]}, FrontLo[3] = {Lo[0], Lo[1], Lo[2]};
    BackHi[Axis] = Split;
    FrontLo[Axis] = Split + 1;
    const s32 Back = AddCells(Model, Lo, BackHi);
    const s32 Front = AddCells(Model, FrontLo, Hi);
    Model.Nodes[Node].BackChild = Back;
    Model.Nodes[Node].FrontChild = Front;
    return Node;
}

struct FSweep
{
    FVector Start, End;
};

struct FGrid
{
    UModel* Model = nullptr;
    std::vector<FVector> Points;
    std::vector<FSweep> Sweeps;
    std::vector<s32> HullNodes;
    FVector Extent = V(12, 12, 24);

    static FGrid& Get()
    {
        static FGrid Grid;
        return Grid;
    }
    FGrid()
    {
        EnsureObjectTestHeap();
        UObject::StartObjectSystem();
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("ModelBench", 1));
        Model = new (Package, FName::FromText("Grid", 1)) UModel;
        Model->Surfaces.AddZeroed();
        const s32 Lo[3] = {0, 0, 0}, Hi[3] = {kCells - 1, kCells - 1, kCells - 1};
        AddCells(*Model, Lo, Hi);
        for (s32 n = 0; n < Model->Nodes.Num(); n++)
            if (Model->Nodes[n].CollisionHullIndex != -1) HullNodes.push_back(n);
        std::mt19937 Random(7);
        const float Reach = kCells * kSpacing * 0.5f;
        std::uniform_real_distribution<float> Coord(-Reach, Reach), Step(-200.0f, 200.0f);
        for (s32 i = 0; i < kQueries; i++)
        {
            const FVector P = V(Coord(Random), Coord(Random), Coord(Random));
            Points.push_back(P);
            Sweeps.push_back({P, P + V(Step(Random), Step(Random), Step(Random))});
        }
    }
    // The earliest hit time of one sweep: from the root, or clipped against every hull.
    float Walk(const FSweep& S) const
    {
        FTraceHit Hit;
        Hit.Time = 2.0f;
        FModelCylinderCheck Check(Hit, Model, nullptr, S.End, S.Start, Extent, 0);
        Check.CheckNode(0, 0, 0, Model->OutsideEmpty);
        return Hit.Time;
    }
    float EveryHull(const FSweep& S) const
    {
        FTraceHit Hit;
        Hit.Time = 2.0f;
        FModelCylinderCheck Check(Hit, Model, nullptr, S.End, S.Start, Extent, 0);
        for (s32 Node : HullNodes)
            Check.CheckNode(Node, -1, 0, 0);
        return Hit.Time;
    }
};

// Runs Query on every prepared point or sweep per iteration; items are queries.
template <class TQuery> void RunQueries(benchmark::State& State, TQuery Query)
{
    FGrid& Grid = FGrid::Get();
    float Sum = 0;
    for (auto _ : State)
        for (s32 i = 0; i < kQueries; i++)
            Sum += Query(Grid, i);
    benchmark::DoNotOptimize(Sum);
    State.SetItemsProcessed(State.iterations() * kQueries);
}

void BM_ModelPointWalk(benchmark::State& State)
{
    FTraceHit Hit;
    RunQueries(State, [&](FGrid& Grid, s32 i)
               { return float(Grid.Model->CheckPoint(Hit, nullptr, Grid.Points[size_t(i)], V(0, 0, 0))); });
}
BENCHMARK(BM_ModelPointWalk);

void BM_ModelCylinderPointCheck(benchmark::State& State)
{
    FTraceHit Hit;
    RunQueries(State, [&](FGrid& Grid, s32 i)
               { return float(Grid.Model->CheckPoint(Hit, nullptr, Grid.Points[size_t(i)], Grid.Extent)); });
}
BENCHMARK(BM_ModelCylinderPointCheck);

void BM_ModelSweptLineCheck(benchmark::State& State)
{
    RunQueries(State,
               [](FGrid& Grid, s32 i)
               {
                   FTraceHit Hit;
                   const FSweep& S = Grid.Sweeps[size_t(i)];
                   return float(Grid.Model->CheckLine(Hit, nullptr, S.End, S.Start, Grid.Extent, 0, 0));
               });
}
BENCHMARK(BM_ModelSweptLineCheck);

void BM_CylinderSweepWalk(benchmark::State& State)
{
    RunQueries(State, [](FGrid& Grid, s32 i) { return Grid.Walk(Grid.Sweeps[size_t(i)]); });
}
BENCHMARK(BM_CylinderSweepWalk);

void BM_CylinderSweepEveryHullBaseline(benchmark::State& State)
{
    RunQueries(State, [](FGrid& Grid, s32 i) { return Grid.EveryHull(Grid.Sweeps[size_t(i)]); });
}
BENCHMARK(BM_CylinderSweepEveryHullBaseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The engine heap lives in the console memory.
    host::MemoryInit(argc, argv);
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The walk against the every-hull baseline, interleaved; both sides must find the same times.
    FGrid& Grid = FGrid::Get();
    std::vector<float> Walked(Grid.Sweeps.size()), Clipped(Grid.Sweeps.size());
    s32 Hits = 0;
    bench::CompareInterleaved("Swept cylinder, 1024 sweeps over 512 hulls",
                              [&]
                              {
                                  Hits = 0;
                                  for (size_t i = 0; i < Grid.Sweeps.size(); i++)
                                      Hits += (Walked[i] = Grid.Walk(Grid.Sweeps[i])) < 2.0f;
                                  return Hits > 0;
                              },
                              {{"every hull", [&]
                                {
                                    for (size_t i = 0; i < Grid.Sweeps.size(); i++)
                                        if ((Clipped[i] = Grid.EveryHull(Grid.Sweeps[i])) != Walked[i])
                                            return false;
                                    return true;
                                }}});
    std::printf("swept cylinder: %d of %zu sweeps hit\n", Hits, Grid.Sweeps.size());
    benchmark::Shutdown();
    return 0;
}

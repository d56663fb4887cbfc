// Route search: the best-first search over a square grid of navigation
// points (each linked to its four neighbours, 100 units apart, some links
// costlier), from one corner to the opposite one, on graphs of 500 and 2,000
// points (rounded to a square). The open list is threaded through the points:
// the search allocates nothing. Items are expansions (evaluator calls).
// Baseline: the reset of every point that each search needs first, alone.
#include "bench/engine_heap_setup.h"
#include "engine/gameplay/navigation.h"
#include "engine/runtime/input.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_path_node.h"

#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A grid of Side x Side points in a level of its own, with a pawn to search.
struct FRouteGraph
{
    explicit FRouteGraph(s32 Points)
    {
        Side = s32(std::ceil(std::sqrt(float(Points))));
        const std::string Prefix = "RB" + std::to_string(Side) + "_";
        Builder = std::make_unique<FTestLevelBuilder>(Package(), Prefix.c_str());
        Pawn = Builder->AddActor<ATestPawn>("Pawn");
        Pawn->CollisionRadius = 20.0f;
        Pawn->CollisionHeight = 40.0f;
        Pawn->SlowSpeedFraction = 0.5f;
        Pawn->PawnFlags |= PAWN_CanWalk;
        for (s32 i = 0; i < Side * Side; i++)
        {
            auto* Node = Builder->AddActor<ATestPathNode>(("N" + std::to_string(i)).c_str());
            Node->Location = {100.0f * float(i % Side), 100.0f * float(i / Side), 0, 0};
            Node->DefaultEntryCost = (i * 7919) % 13 == 0 ? 50 : 0; // a few costly points
            if (!Nodes.empty()) Nodes.back()->NextNavPoint = Node;
            Nodes.push_back(Node);
        }
        Builder->Info->NavigationPointList = Nodes[0];
        for (s32 i = 0; i < Side * Side; i++)
        {
            const s32 X = i % Side, Y = i / Side;
            if (X > 0) Link(i, i - 1);
            if (X + 1 < Side) Link(i, i + 1);
            if (Y > 0) Link(i, i - Side);
            if (Y + 1 < Side) Link(i, i + Side);
        }
    }
    void Link(s32 From, s32 To)
    {
        UReachSpec* Spec = new (Package(), NAME_None) UReachSpec;
        Spec->FromPoint = Nodes[From];
        Spec->ToPoint = Nodes[To];
        Spec->LinkLength = 100 + (From + To) % 7 * 10;
        Spec->MaxRadius = 36;
        Spec->MaxHeight = 92;
        Spec->LinkFlags = 0x100;
        Nodes[From]->OutLinks.AddItem(Spec);
    }
    static UObject* Package()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("RouteBench", 1));
    }
    s32 Side = 0;
    std::unique_ptr<FTestLevelBuilder> Builder;
    ATestPawn* Pawn = nullptr;
    std::vector<ANavigationPoint*> Nodes;
};

FRouteGraph& Graph(s32 Points)
{
    static bool Started = []
    {
        EnsureObjectTestHeap();
        UObject::ForgetObjectSystem();
        UObject::StartObjectSystem();
        return true;
    }();
    (void)Started;
    static std::map<s32, std::unique_ptr<FRouteGraph>> Graphs;
    std::unique_ptr<FRouteGraph>& Found = Graphs[Points];
    if (!Found) Found = std::make_unique<FRouteGraph>(Points);
    return *Found;
}

s64 GRouteExpansions = 0;
float CountingGoalMark(ANavigationPoint* Point, APawn* Pawn, float BestWeight)
{
    GRouteExpansions++;
    return GoalMarkEvaluator(Point, Pawn, BestWeight);
}

void BM_BestPathSearch(benchmark::State& State)
{
    FRouteGraph& G = Graph(s32(State.range(0)));
    ANavigationPoint* Start = G.Nodes.front();
    ANavigationPoint* Goal = G.Nodes.back();
    GRouteExpansions = 0;
    for (auto _ : State)
    {
        G.Pawn->ResetPathSearch();
        Goal->NavFlags |= NAV_SearchGoal;
        Start->SearchCost = 0;
        float Weight = 0.0f;
        if (G.Pawn->BestPathSearch(&CountingGoalMark, Start, G.Pawn->GetReachFlags(), Weight) != Goal)
            State.SkipWithError("no route across the grid");
    }
    State.SetItemsProcessed(GRouteExpansions);
    State.counters["expansions/search"] = double(GRouteExpansions) / double(State.iterations());
}
BENCHMARK(BM_BestPathSearch)->Arg(500)->Arg(2000);

// Baseline: the reset alone, which every search above runs first.
void BM_ResetPathSearchOnly(benchmark::State& State)
{
    FRouteGraph& G = Graph(s32(State.range(0)));
    for (auto _ : State)
        G.Pawn->ResetPathSearch();
    State.SetItemsProcessed(State.iterations() * s64(G.Nodes.size()));
}
BENCHMARK(BM_ResetPathSearchOnly)->Arg(500)->Arg(2000);

} // namespace

int main(int argc, char** argv)
{
    // The engine heap lives in the console memory.
    return bench::RunInConsoleMemory(argc, argv);
}

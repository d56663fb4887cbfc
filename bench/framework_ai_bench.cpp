// The AI frame, CPU, traces and heap calls: 32 AI pawns of the framework
// test world walk routes of four navigation points each toward a point past
// the last, one route-following step a frame each (the blocker trace, the
// corner cutting every 0.15 s, arrival and snapping, the step toward the
// route point with its facing and heading), the pawns then moved by their
// acceleration at 300 units a second; on arrival a pawn turns back along its
// lane with the route laid out again (no route search: the frame measures
// the following). Traces are counted through the trace seam (the level's
// own queries answer, over an empty level), heap calls through a counting
// allocator in front of the engine heap. The baseline in the same run is
// the frame's floor: the 32 blocker traces alone.
#include "bench/engine_heap_setup.h"
#include "bench/trace_counting_seam.h"
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/gameplay/info.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr s32 kAIPawns = 32;
constexpr s32 kLanePoints = 4;
constexpr float kLaneStep = 400.0f;
constexpr float kLaneGap = 200.0f;
constexpr float kAIFrame = 0.05f; // the multiplayer build's fixed frame
constexpr float kWalkSpeed = 300.0f;

struct FAIWalker
{
    ATestEAIController* AI;
    ATestPatrolPoint* Points[kLanePoints];
    FVector Ends[2]; // the lane's two destinations
    s32 Heading;     // 0: toward Ends[0]
};

struct FAIBenchWorld
{
    static FAIBenchWorld& Get()
    {
        static FAIBenchWorld World;
        return World;
    }
    FAIBenchWorld()
    {
        Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("AIFrameBench", 1));
        RegisterTarsisEventNames();
        World = new FFrameworkWorld(Package, "AB");
        for (s32 i = 0; i < kAIPawns; i++)
        {
            const std::string Id = std::to_string(i);
            FAIWalker W;
            W.AI = i == 0 ? World->AI : World->AddMember(("AI" + Id).c_str(), ("Pawn" + Id).c_str());
            const float Y = kLaneGap * float(i);
            for (s32 p = 0; p < kLanePoints; p++)
            {
                W.Points[p] = World->AddPatrolPoint(("Lane" + Id + "_" + std::to_string(p)).c_str(),
                                                    FVector{kLaneStep * float(p + 1), Y, 0, 0});
                W.Points[p]->NavFlags |= NAV_Cuttable;
            }
            W.Ends[0] = {kLaneStep * float(kLanePoints + 1), Y, 0, 0};
            W.Ends[1] = {0, Y, 0, 0};
            W.Heading = 1;
            AEPawn* Pawn = W.AI->AIPawn;
            Pawn->Location = W.Ends[1];
            Pawn->CollisionRadius = 20.0f;
            Pawn->CollisionHeight = 50.0f;
            Pawn->AlertLevel = 1;
            Pawn->WalkTopSpeed = kWalkSpeed;
            Pawn->TurnInPlaceThreshold = 2000.0f;
            W.AI->TurnRate = 20000.0f;
            W.AI->DetourMarker = World->AddActor<ATestActor>(("Avoid" + Id).c_str());
            W.AI->MoveMarker = World->AddActor<ATestActor>(("Destination" + Id).c_str());
            for (AActor* Marker : {W.AI->DetourMarker, W.AI->MoveMarker})
            {
                Marker->AttachFlags |= AF_Movable;
                Marker->MotionFlags |= MF_Hidden; // markers are never drawn
            }
            TurnAround(W);
            Walkers.push_back(W);
        }
        GTickDeltaTime = kAIFrame;
        World->Info->FrameDeltaTime = kAIFrame;
        World->Level->LevelTime = 1.0f;
    }
    // The pawn turned about where it stands (as its script's rotation
    // would have it), the route of the lane toward the end it now heads for
    // as a search would leave it, and that end as the destination already
    // planned for.
    static void TurnAround(FAIWalker& W)
    {
        W.Heading ^= 1;
        AEPawn* Pawn = W.AI->AIPawn;
        Pawn->Rotation = {0, W.Heading == 0 ? 0 : 32768, 0};
        Pawn->Velocity = kZeroVector;
        Pawn->Acceleration = kZeroVector;
        for (AActor*& Entry : W.AI->RoutePath)
            Entry = nullptr;
        for (s32 p = 0; p < kLanePoints; p++)
            W.AI->RoutePath[p] = W.Points[W.Heading == 0 ? p : kLanePoints - 1 - p];
        W.AI->RouteTarget = W.AI->RoutePath[0];
        W.AI->MoveDestination = W.Ends[W.Heading];
        W.AI->AIFlags &= ~u32(AIF_RouteFailed | AIF_ReplanRoute);
    }
    // One AI frame: every controller's route step, then the pawns' moves.
    void Frame()
    {
        World->Level->LevelTime += kAIFrame;
        for (FAIWalker& W : Walkers)
        {
            AEPawn* Pawn = W.AI->AIPawn;
            Pawn->LastDrawnTime = World->Level->LevelTime; // on screen
            if (W.AI->FollowRouteStep(W.Ends[W.Heading], 1, nullptr, 0, 0, 0) != 0) TurnAround(W);
        }
        for (FAIWalker& W : Walkers)
        {
            AEPawn* Pawn = W.AI->AIPawn;
            Pawn->Velocity = Pawn->Acceleration.NormalOrZero() * kWalkSpeed;
            Pawn->Location = Pawn->Location + Pawn->Velocity * kAIFrame;
        }
    }

    UObject* Package;
    FFrameworkWorld* World;
    std::vector<FAIWalker> Walkers;
};

template <class FBody> void RunCountedFrames(benchmark::State& State, FBody&& Body)
{
    FAIBenchWorld& W = FAIBenchWorld::Get();
    for (s32 i = 0; i < 20; i++) // past the first turns
        W.Frame();
    u64 Traces = 0;
    u64 HeapCalls = 0;
    {
        FCountedRun Run;
        for (auto _ : State)
            Body(W);
        Traces = Run.Seam.Traces;
        HeapCalls = Run.Counting.Calls;
    }
    State.SetItemsProcessed(State.iterations() * kAIPawns);
    State.counters["traces_per_frame"] = double(Traces) / double(State.iterations());
    State.counters["heap_calls_per_frame"] = double(HeapCalls) / double(State.iterations());
}

void BM_AIFrame32Pawns(benchmark::State& State)
{
    RunCountedFrames(State, [](FAIBenchWorld& W) { W.Frame(); });
}
BENCHMARK(BM_AIFrame32Pawns);

// Baseline: the 32 blocker traces of a frame alone.
void BM_BlockerTracesOnly32Pawns(benchmark::State& State)
{
    s32 Clear = 0;
    RunCountedFrames(State,
                     [&](FAIBenchWorld& W)
                     {
                         for (const FAIWalker& Walker : W.Walkers)
                         {
                             AEPawn* Pawn = Walker.AI->AIPawn;
                             const float R = Pawn->CollisionRadius;
                             FTraceHit Hit;
                             Clear += Pawn->Level->TraceLine(
                                 Hit, Pawn, Walker.Ends[Walker.Heading], Pawn->Location, 0x403,
                                 FVector{R, R, Pawn->CollisionHeight * 0.5f, 0.0f});
                         }
                     });
    benchmark::DoNotOptimize(Clear);
}
BENCHMARK(BM_BlockerTracesOnly32Pawns);

void Prepare()
{
    UObject::StartObjectSystem();
    ReadyForScripts = 1;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "AIFrameBench", &Prepare);
}

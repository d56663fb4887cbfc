// Pawn walking: one tick of the walking step (velocity update, the move, the
// 37-unit floor probe and its snap) for 50 pawns on a floor of the collision
// octree, against the baseline of the same 50 moves through the level's
// swept move alone (no velocity update, no probe). Items are pawn steps.
//
// Reachability: the walk test at its worst case, a point beyond the step
// budget on open floor (the full 100 steps of 128 units and the step after
// them, each with its arrival check, test move, ledge probe and drop probe),
// against the baseline of the same number of test moves alone. Items are
// simulated steps.
#include "bench/engine_heap_setup.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/pawn_doubles.h"
#include "engine/world/tests/support/test_level.h"

#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr s32 kPawns = 50;
constexpr float kTick = 0.05f;     // the multiplayer build's fixed frame
constexpr float kTurnAt = 1500.0f; // pawns turn back before they leave the area

// One object system, level, floor and 50 free-walking pawns for the whole
// program, in a ring around the origin, each walking outward and back.
struct FPawnWorld
{
    static FPawnWorld& Get()
    {
        static FPawnWorld World;
        return World;
    }
    FPawnWorld()
    {
        EnsureObjectTestHeap();
        UObject::ForgetObjectSystem();
        UObject::StartObjectSystem();
        Scene = new FCollisionTestScene(Package(), "PB");
        ULevel* Level = Scene->Builder.Level;
        Volume = new (Package(), FName::FromText("PBVolume", 1)) ATestPhysicsVolume;
        Volume->Gravity = {0, 0, -1000, 0};
        Volume->GroundFriction = 8.0f;
        Floor = Scene->Make({0, 0, 0, 0});
        UPlanePrimitive* Plane = new (Package(), FName::FromText("PBPlane", 1)) UPlanePrimitive;
        Floor->Primitive = Plane;
        Floor->CollisionFlags |= CF_BlockActors | CF_BlockPlayers;
        Scene->Structure->AddActor(Floor);
        for (s32 i = 0; i < kPawns; i++)
        {
            APhysicsPawn* Pawn =
                Scene->Builder.AddActor<APhysicsPawn>(("Pawn" + std::to_string(i)).c_str(), 2);
            const float A = 6.2831853f * float(i) / float(kPawns);
            Pawn->Location = {400.0f * std::cos(A), 400.0f * std::sin(A), 42.15f, 0};
            Pawn->Acceleration = {1000.0f * std::cos(A), 1000.0f * std::sin(A), 0, 0};
            Pawn->SetUpWalker(Volume);
            Pawn->RuntimeFlags |= RF_AlignToFloor; // walks without a controller
            Pawn->Base = Floor;
            Level->AddToCollision(Pawn);
            Pawns.push_back(Pawn);
        }
    }
    static UObject* Package()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("PawnBench", 1));
    }
    // Turns a pawn that walked far enough back toward the origin.
    void TurnBack()
    {
        for (APhysicsPawn* Pawn : Pawns)
            if (Pawn->Location.X * Pawn->Location.X + Pawn->Location.Y * Pawn->Location.Y >
                    kTurnAt * kTurnAt &&
                Pawn->Acceleration.Dot(Pawn->Location) > 0.0f)
                Pawn->Acceleration = -Pawn->Acceleration;
    }
    FCollisionTestScene* Scene;
    ATestPhysicsVolume* Volume;
    ACollisionActor* Floor;
    std::vector<APhysicsPawn*> Pawns;
};

// A walker of its own on the same floor, out of the walking pawns' way.
constexpr s32 kReachSteps = 101;
constexpr float kReachStepLength = 128.0f;

APhysicsPawn* ReachWalker()
{
    static APhysicsPawn* Walker = []
    {
        FPawnWorld& World = FPawnWorld::Get();
        APhysicsPawn* Pawn = World.Scene->Builder.AddActor<APhysicsPawn>("ReachWalker", 2);
        Pawn->SetUpWalker(World.Volume);
        Pawn->PawnFlags |= PAWN_CanWalk;
        Pawn->Location = {-6400.0f, 3000.0f, 42.0f, 0};
        Pawn->Base = World.Floor;
        return Pawn;
    }();
    return Walker;
}

void BM_ReachabilityWorstCase(benchmark::State& State)
{
    APhysicsPawn* Walker = ReachWalker();
    const FVector Dest = Walker->Location + FVector{kReachStepLength * float(kReachSteps + 10), 0, 0, 0};
    s32 Result = 0;
    for (auto _ : State)
        // The pawn's own walk, past the test double's recording.
        Result |= Walker->APawn::CheckReachability(Dest, nullptr, 0, 0);
    if (Result) State.SkipWithError("the point beyond the budget was reached");
    State.SetItemsProcessed(State.iterations() * kReachSteps);
}
BENCHMARK(BM_ReachabilityWorstCase);

// Baseline: the same number of test moves, then the pawn put back.
void BM_TestMovesOnly(benchmark::State& State)
{
    APhysicsPawn* Walker = ReachWalker();
    const FVector Start = Walker->Location;
    for (auto _ : State)
    {
        for (s32 i = 0; i < kReachSteps; i++)
        {
            FTraceHit Hit;
            Walker->Level->MoveActor(Walker, {kReachStepLength, 0, 0, 0}, Walker->Rotation, Hit, 1, 1);
        }
        Walker->Level->SetActorLocation(Walker, Start, 1, 1);
    }
    State.SetItemsProcessed(State.iterations() * kReachSteps);
}
BENCHMARK(BM_TestMovesOnly);

void BM_WalkingStep50Pawns(benchmark::State& State)
{
    FPawnWorld& World = FPawnWorld::Get();
    for (auto _ : State)
    {
        for (APhysicsPawn* Pawn : World.Pawns)
            Pawn->StartNewPhysics(kTick, 0);
        World.TurnBack();
    }
    State.SetItemsProcessed(State.iterations() * kPawns);
}
BENCHMARK(BM_WalkingStep50Pawns);

// Baseline: the level's swept move alone, by each pawn's top-speed step.
void BM_SweptMoveOnly50Pawns(benchmark::State& State)
{
    FPawnWorld& World = FPawnWorld::Get();
    for (auto _ : State)
    {
        for (APhysicsPawn* Pawn : World.Pawns)
        {
            FTraceHit Hit;
            Pawn->Level->MoveActor(Pawn, Pawn->Acceleration * (0.4f * kTick), Pawn->Rotation, Hit);
        }
        World.TurnBack();
    }
    State.SetItemsProcessed(State.iterations() * kPawns);
}
BENCHMARK(BM_SweptMoveOnly50Pawns);

} // namespace

int main(int argc, char** argv)
{
    // The engine heap lives in the console memory.
    return bench::RunInConsoleMemory(argc, argv);
}

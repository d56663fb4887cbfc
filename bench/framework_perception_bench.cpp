// The AI perception frame, CPU, traces and heap calls: 30 AI controllers of
// the framework test world, each the one member of its group (a group shares
// a sighting, and its other members then need no test), in perception slots
// 0, 1 and 2 (ten each), run
// their full tick (kind 2) once a frame while the game info's slot steps
// 0, 1, 2; their pawns stand in a ring 600 units around the player's and
// face it, so each pass runs the whole sight test to its trace. The
// sightings are forgotten before every frame (they latch otherwise, and a
// latched sighting needs no test). Traces are counted through the trace seam
// (the level's own queries answer, over an empty level), heap calls through
// a counting allocator in front of the engine heap. The baseline in the same
// run is the frame's floor: the ten sight traces alone.
#include "bench/engine_heap_setup.h"
#include "bench/trace_counting_seam.h"
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/gameplay/info.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr s32 kPerceivers = 30;
constexpr s32 kSlots = 3;
constexpr float kRingRadius = 600.0f;
constexpr float kPerceptionFrame = 0.05f;
constexpr u32 kSightTraceFlagsBench = 0x800d6;

struct FPerceptionBenchWorld
{
    static FPerceptionBenchWorld& Get()
    {
        static FPerceptionBenchWorld World;
        return World;
    }
    FPerceptionBenchWorld()
    {
        Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("PerceptionBench", 1));
        RegisterTarsisEventNames();
        World = new FFrameworkWorld(Package, "PB");
        World->PlayerPawn->Location = kZeroVector;
        World->PlayerPawn->CollisionRadius = 20.0f;
        for (s32 i = 0; i < kPerceivers; i++)
        {
            const std::string Id = std::to_string(i);
            AGroupAI* Group = i == 0 ? World->Group : World->AddActor<ATestEGroupAI>(("Group" + Id).c_str());
            ATestEAIController* AI =
                i == 0 ? World->AI : World->AddMember(("AI" + Id).c_str(), ("Pawn" + Id).c_str(), Group);
            AI->GroupAI = static_cast<AEGroupAI*>(Group);
            AI->GameInfo = World->Game;
            AI->PerceptionSlot = i % kSlots;
            AEPawn* Pawn = AI->AIPawn;
            const float Angle = 6.2831853f * float(i) / float(kPerceivers);
            Pawn->Location = {kRingRadius * std::cos(Angle), kRingRadius * std::sin(Angle), 0, 0};
            Pawn->Rotation = (World->PlayerPawn->Location - Pawn->Location).ToRotator();
            Pawn->CollisionRadius = 20.0f;
            Pawn->CollisionHeight = 50.0f;
            Pawn->SightRadius = 1000.0f;
            Pawn->PeripheralAngle = 60.0f;
            Pawn->SightSteepLimit = 45.0f;
            Pawn->SightShallowLimit = 45.0f;
            Controllers.push_back(AI);
        }
        GTickDeltaTime = kPerceptionFrame;
        World->Info->FrameDeltaTime = kPerceptionFrame;
        World->Level->LevelTime = 1.0f;
    }
    // One frame: the game info's next slot, the sightings forgotten, every
    // controller's tick.
    void Frame()
    {
        World->Level->LevelTime += kPerceptionFrame;
        World->Game->CurrentPerceptionSlot = (World->Game->CurrentPerceptionSlot + 1) % kSlots;
        World->Game->PerceptionWorkCount = 0;
        for (ATestEAIController* AI : Controllers)
            AI->ControllerFlags &= ~u32(CTRL_PlayerSeen | CTRL_CompanionSeen);
        for (ATestEAIController* AI : Controllers)
            AI->Tick(kPerceptionFrame, 2);
        WorkCount += u64(World->Game->PerceptionWorkCount);
    }

    UObject* Package;
    FFrameworkWorld* World;
    std::vector<ATestEAIController*> Controllers;
    u64 WorkCount = 0;
};

template <class FBody> void RunCountedPerception(benchmark::State& State, FBody&& Body)
{
    FPerceptionBenchWorld& W = FPerceptionBenchWorld::Get();
    u64 Traces = 0;
    u64 HeapCalls = 0;
    {
        FCountedRun Run;
        W.WorkCount = 0;
        for (auto _ : State)
            Body(W);
        Traces = Run.Seam.Traces;
        HeapCalls = Run.Counting.Calls;
    }
    State.SetItemsProcessed(State.iterations() * kPerceivers);
    State.counters["traces_per_frame"] = double(Traces) / double(State.iterations());
    State.counters["perception_work_per_frame"] = double(W.WorkCount) / double(State.iterations());
    State.counters["heap_calls_per_frame"] = double(HeapCalls) / double(State.iterations());
}

void BM_PerceptionFrame30Controllers(benchmark::State& State)
{
    RunCountedPerception(State, [](FPerceptionBenchWorld& W) { W.Frame(); });
}
BENCHMARK(BM_PerceptionFrame30Controllers);

// Baseline: the ten sight traces of a frame alone (one slot's controllers).
void BM_SightTracesOnly10Controllers(benchmark::State& State)
{
    s32 Clear = 0;
    s32 Slot = 0;
    RunCountedPerception(State,
                         [&](FPerceptionBenchWorld& W)
                         {
                             Slot = (Slot + 1) % kSlots;
                             for (ATestEAIController* AI : W.Controllers)
                             {
                                 if (AI->PerceptionSlot != Slot) continue;
                                 AEPawn* Pawn = AI->AIPawn;
                                 FTraceHit Hit;
                                 const FVector Target = W.World->PlayerPawn->Location + FVector{0, 0, 30, 0};
                                 Clear += Pawn->Level->TraceLine(Hit, Pawn, Target, Pawn->Location,
                                                                 kSightTraceFlagsBench, kZeroVector);
                             }
                         });
    benchmark::DoNotOptimize(Clear);
}
BENCHMARK(BM_SightTracesOnly10Controllers);

void Prepare()
{
    UObject::StartObjectSystem();
    ReadyForScripts = 1;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "PerceptionBench", &Prepare);
}

// The player camera's collision-tested placement per call (the blend
// checks, the state tests, the swept box through the collision octree of a
// level of 300 colliding actors, the placement of the view) with its nine
// state names made once, against the same calls each preceded by the nine
// look-ups by text that the placement would make without them, interleaved
// in one run. Items are placements.
#include "game/camera/player_cam.h"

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

constexpr s32 kActors = 300;
constexpr s32 kPlacements = 1024;
constexpr float kWorldHalf = 2048.0f;

class ABenchPlayerCam : public TNeutralActorSlots<AKVTPlayerCam>
{
    DECLARE_CLASS(ABenchPlayerCam, AKVTPlayerCam, 0, Core)
public:
    ABenchPlayerCam() {}
};

class ABenchViewController : public TNeutralActorSlots<AEPlayerController>
{
    DECLARE_CLASS(ABenchViewController, AEPlayerController, 0, Core)
public:
    ABenchViewController() {}
};

class ABenchViewPawn : public TNeutralActorSlots<AEPawn>
{
    DECLARE_CLASS(ABenchViewPawn, AEPawn, 0, Core)
public:
    ABenchViewPawn() {}
};

// The nine state names the placement tests.
const char* const kCameraStateTexts[9] = {
    "s_WalkingCam",     "s_WalkRoofToWallSlideCam", "s_WallSlideToRoofCam", "s_AnchorPointAnticipation",
    "s_PlayerDiveRoll", "s_CollisionFix",           "s_PlayerWallSlide",    "s_PlayerCeilingSlide",
    "s_PlayerFall",
};

struct FPlacement
{
    FVector View;
    FVector Desired;
};

// One object system, level and camera for the whole program.
struct FCameraWorld
{
    static FCameraWorld& Get()
    {
        static FCameraWorld World;
        return World;
    }
    FCameraWorld()
    {
        EnsureObjectTestHeap();
        UObject::ForgetObjectSystem();
        UObject::StartObjectSystem();
        Scene = new FCollisionTestScene(Package(), "CB");
        std::mt19937 Random(41);
        std::uniform_real_distribution<float> Coordinate(-kWorldHalf, kWorldHalf);
        std::uniform_real_distribution<float> Size(20.0f, 60.0f);
        for (s32 i = 0; i < kActors; i++)
        {
            ACollisionActor* Actor = Scene->Add({Coordinate(Random), Coordinate(Random), 0.0f, 0.0f},
                                                Size(Random), Size(Random) + 40.0f);
            Actor->CollisionFlags |= CF_BlockActors;
        }
        FTestLevelBuilder& B = Scene->Builder;
        View = B.AddActor<ABenchViewController>("CBView");
        View->AttachFlags |= AF_Movable;
        Pawn = B.AddActor<ABenchViewPawn>("CBPawn");
        View->EPawn = Pawn;
        Cam = B.AddActor<ABenchPlayerCam>("CBCam");
        Cam->PlayerController = View;
        Cam->CollisionExtent = 16.0f;
        std::uniform_real_distribution<float> Offset(-300.0f, 300.0f);
        for (s32 i = 0; i < kPlacements; i++)
        {
            const FVector At{Coordinate(Random), Coordinate(Random), 40.0f, 0.0f};
            Placements.push_back({At, At + FVector{Offset(Random), Offset(Random), 0.0f, 0.0f}});
        }
    }
    static UObject* Package()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("CameraBench", 1));
    }
    // Every placement once; the sum of the views' final x (the same on both
    // sides of the comparison).
    float PlaceAll(bool bLookUpByText)
    {
        float Sum = 0.0f;
        for (const FPlacement& P : Placements)
        {
            if (bLookUpByText)
                for (const char* Text : kCameraStateTexts)
                    benchmark::DoNotOptimize(FName::FromText(Text, 1));
            View->Location = P.View;
            Cam->TraceCameraCollision(P.Desired, P.View, P.View, 0, 0, 0.0f);
            Sum += View->Location.X;
        }
        return Sum;
    }
    FCollisionTestScene* Scene;
    ABenchViewController* View;
    ABenchViewPawn* Pawn;
    ABenchPlayerCam* Cam;
    std::vector<FPlacement> Placements;
};

void BM_TraceCameraCollision(benchmark::State& State)
{
    FCameraWorld& World = FCameraWorld::Get();
    for (auto _ : State)
        benchmark::DoNotOptimize(World.PlaceAll(State.range(0) != 0));
    State.SetItemsProcessed(State.iterations() * kPlacements);
}
BENCHMARK(BM_TraceCameraCollision)->Arg(0)->Arg(1)->ArgNames({"lookups"});

void CompareNameCaching()
{
    FCameraWorld& World = FCameraWorld::Get();
    const float Expected = World.PlaceAll(true);
    bench::CompareInterleaved(
        "TraceCameraCollision, 1024 placements, names made once vs looked up by text",
        [&] { return World.PlaceAll(false) == Expected; },
        {{"names looked up by text", [&] { return World.PlaceAll(true) == Expected; }}});
}

} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    CompareNameCaching();
    benchmark::Shutdown();
    return 0;
}

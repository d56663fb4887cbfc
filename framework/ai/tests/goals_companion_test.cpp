// The companion goals: the direct steering step and its obstacle test, the
// robot's wait near its master, the flight behind a target, the teleport
// beside one, the positional spots and the dash to the master's side.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/steering_fixture.h"

#include "core/base/program_variant.h"
#include "core/math/math_constants.h"
#include "core/tests/support/build_matrix.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr float kDegreesPerRadian = 57.29578f;

class CompanionGoalTest : public AISteeringTest
{
protected:
    void SetUp() override
    {
        AISteeringTest::SetUp();
        Master = World->PlayerPawn;
        Master->Location = {0, 0, 0, 0};
        Master->Rotation = {0, 0, 0}; // facing +X
        Master->Health = 100;
        Pawn->AccelLimit = 100.0f;
        GTickDeltaTime = 0.25f;
    }
    UEGoalMain* MakeGoal(u8 Type, float Value = 0.0f)
    {
        UEGoalMain* Goal = new (Pkg, N(("CG" + std::to_string(++GoalCount)).c_str())) UEGoalMain;
        Goal->GoalType = Type;
        Goal->GoalTarget = Master;
        Goal->GoalValue = Value;
        Goal->RefCount = 1;
        return Goal;
    }
    // The angle in degrees of the pawn's acceleration from +X, about +Z.
    float HeadingDegrees() const
    {
        return std::atan2(Pawn->Acceleration.Y, Pawn->Acceleration.X) * kDegreesPerRadian;
    }
    AEPawn* Master = nullptr;
    s32 GoalCount = 0;
};

TEST_F(CompanionGoalTest, MoveAroundTargetTurnsAsideFromAPawnToTheFreeSide)
{
    ATestEPawn* Other = World->AddActor<ATestEPawn>("CGBlocker");
    Other->KindFlags |= KF_Pawn;
    AActor* Wall = World->AddActor<ATestActor>("CGWall");
    const FVector Point{150, 0, 0, 0};
    struct FCase
    {
        AActor* Blocker;
        bool bSideClear;
        float Expected; // degrees
    };
    const float Deflect = 25000.0f * 180.0f / 32768.0f / 2.0f; // half of the 25000-unit turn
    const FCase Cases[] = {
        {nullptr, true, 0.0f}, {Wall, true, 0.0f}, {Other, true, Deflect}, {Other, false, -Deflect}};
    for (const FCase& C : Cases)
    {
        Pawn->Location = {0, 0, 0, 0};
        Pawn->Acceleration = kZeroVector;
        World->Traces.Traces.clear();
        if (C.Blocker)
            World->Traces.QueueTrace(FScriptedTraces::Blocked(C.Blocker, {50, 0, 0, 0}, {-1, 0, 0, 0}, 0.3f));
        else
            World->Traces.QueueTrace(FScriptedTraces::Clear());
        if (C.Blocker == Other)
            World->Traces.QueueTrace(C.bSideClear
                                         ? FScriptedTraces::Clear()
                                         : FScriptedTraces::Blocked(Wall, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.5f));
        EXPECT_EQ(AI->MoveAroundTarget(Point, 0, 0, 10.0f), 0);
        EXPECT_NEAR(std::fabs(HeadingDegrees()), std::fabs(C.Expected), 0.5f);
        if (C.Expected != 0.0f)
        {
            EXPECT_GT(HeadingDegrees() * C.Expected, 0.0f) << "the side";
        }
        ASSERT_FALSE(World->Traces.Traces.empty());
        EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0x45u);
        EXPECT_EQ(World->Traces.Traces[0].End, Point) << "within 200 units the probe ends at the point";
        EXPECT_EQ(World->Traces.Traces.size(), C.Blocker == Other ? 2u : 1u);
    }
    EXPECT_NEAR(Deflect, 68.66f, 0.01f);
    // Within the arrival distance nothing moves; near the point the pawn calms.
    Pawn->Acceleration = kZeroVector;
    EXPECT_EQ(AI->MoveAroundTarget(Point, 1, 0, 200.0f), 1);
    EXPECT_TRUE(IsZero(Pawn->Acceleration));
    Pawn->AlertLevel = 5;
    AI->MoveAroundTarget({60, 0, 0, 0}, 1, 0, 10.0f);
    EXPECT_EQ(Pawn->AlertLevel, 2);
}

TEST_F(CompanionGoalTest, RobixWaitEndsWhenTheMasterLeavesAndFliesOutOfItsView)
{
    // 40 units away with the default radius 35: done at once.
    Pawn->Location = {-40, 0, 0, 0};
    UEGoalMain* Goal = MakeGoal(14);
    EXPECT_EQ(AI->ExecGoalRobixWait(Goal), 1);
    EXPECT_EQ(Goal->GoalValue, 35.0f);
    EXPECT_EQ(AI->FollowedPawn, Master);

    // Behind the master (dot +1): it idles.
    Pawn->Location = {-30, 0, 0, 0};
    Pawn->Acceleration = kZeroVector;
    EXPECT_EQ(AI->ExecGoalRobixWait(Goal), 0);
    EXPECT_TRUE(IsZero(Pawn->Acceleration));

    // In front (dot -1): it flies to the spot 0.7 x 35 behind-beside.
    Pawn->Location = {30, 0, 0, 0};
    EXPECT_EQ(AI->ExecGoalRobixWait(Goal), 0);
    const FVector X{1, 0, 0, 0};
    const FVector Spot = Master->Location - X.RotateAboutAxis(-7000, {0, 0, 1, 0}) * (0.7f * 35.0f);
    const FVector Toward = (Spot - Pawn->Location).NormalOrZero();
    EXPECT_GT(Pawn->Acceleration.NormalOrZero().Dot(Toward), 0.99f);

    // A dead master fails the wait.
    Master->Health = 0;
    EXPECT_EQ(AI->ExecGoalRobixWait(Goal), 2);
}

TEST_F(CompanionGoalTest, MoveToTargetWithFlagsTwelveFliesStraightAndKeepsItsAlertLevel)
{
    Master->Rotation = {0, 0, 0};
    Pawn->Location = {-90, 50, 0, 0};
    UEGoalMain* Goal = MakeGoal(15);
    Goal->GoalMoveFlags = 12;
    World->Traces.Traces.clear();
    EXPECT_EQ(AI->ExecGoalMoveToTarget(Goal), 0);
    EXPECT_EQ(Goal->GoalValue, 10.0f);
    EXPECT_TRUE(World->Traces.Traces.empty()) << "no obstacle test";
    EXPECT_EQ(Pawn->AlertLevel, 12);
    // Another move kind near the point: the test runs and the pawn calms.
    UEGoalMain* Other = MakeGoal(15);
    Other->GoalMoveFlags = 3;
    EXPECT_EQ(AI->ExecGoalMoveToTarget(Other), 0);
    EXPECT_FALSE(World->Traces.Traces.empty());
    EXPECT_EQ(Pawn->AlertLevel, 2);
    // Arrived: done.
    Pawn->Location = {-12, 0, 0, 0};
    EXPECT_EQ(AI->ExecGoalMoveToTarget(Goal), 1);
}

TEST_F(CompanionGoalTest, TeleportNextToAWallTakesTheOtherSide)
{
    Pawn->AttachFlags |= AF_Movable;
    Pawn->CollisionFlags |= CF_CollideWorld;
    Master->CollisionRadius = 20.0f;
    UEGoalMain* Goal = MakeGoal(16);
    World->Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Taken());
    World->Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Free());
    EXPECT_EQ(AI->ExecGoalTeleportToTarget(Goal), 1);
    const FRotator Tilted{8192, 8192, 8192};
    const FVector F = GMathConstants.IdentityCoords.DivideByRotator(Tilted).XAxis;
    const FVector Expected = F.Cross({0, 0, -1, 0}).NormalOrZero() * 80.0f;
    EXPECT_NEAR((Pawn->Location - Expected).Size(), 0.0f, 0.01f);
    // No spot takes it: failed.
    for (s32 i = 0; i < 3; i++)
        World->Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Taken());
    Master->Location = {300, 0, 0, 0};
    EXPECT_EQ(AI->ExecGoalTeleportToTarget(Goal), 2);
}

TEST_F(CompanionGoalTest, ThePositionalSpots)
{
    struct FCase
    {
        u8 Type;
        s32 (AEAIController::*Exec)(UEGoalMain*);
        FVector Spot;
    };
    const FCase Cases[] = {{22, &AEAIController::ExecGoalGoBehind, {-45, 0, 40, 0}},
                           {23, &AEAIController::ExecGoalGoInFront, {45, 0, 0, 0}},
                           {24, &AEAIController::ExecGoalGoAbove, {-45, 0, 90, 0}}};
    // The executors are called through a local pointer: with
    // -fsanitize=undefined, GCC 12 computes a member-function-pointer call's
    // object, when it is a member (AI), only on the virtual-call path, and the
    // plain call then took an unset stack slot for it.
    AEAIController* const Controller = AI;
    for (const FCase& C : Cases)
    {
        UEGoalMain* Goal = MakeGoal(C.Type);
        Pawn->Location = C.Spot + FVector{0, 36, 0, 0};
        EXPECT_EQ((Controller->*C.Exec)(Goal), 0) << int(C.Type) << ": 36 units off";
        EXPECT_EQ(Goal->GoalValue, 35.0f);
        Pawn->Location = C.Spot + FVector{0, 34, 0, 0};
        EXPECT_EQ((Controller->*C.Exec)(Goal), 1) << int(C.Type) << ": within 35 units";
    }
    // A master without a skeleton has no hands to go to; a dead one fails all.
    EXPECT_EQ(AI->ExecGoalGoToHands(MakeGoal(21)), 2);
    Master->Health = 0;
    EXPECT_EQ(AI->ExecGoalGoBehind(MakeGoal(22)), 2);
}

TEST_F(CompanionGoalTest, GoInFrontTestsForObstaclesOnlyFromBehind)
{
    UEGoalMain* Goal = MakeGoal(23);
    Pawn->Location = {-300, 0, 0, 0}; // behind
    World->Traces.Traces.clear();
    AI->ExecGoalGoInFront(Goal);
    EXPECT_FALSE(World->Traces.Traces.empty());
    Pawn->Location = {300, 0, 0, 0}; // in front
    World->Traces.Traces.clear();
    AI->ExecGoalGoInFront(Goal);
    EXPECT_TRUE(World->Traces.Traces.empty());
}

TEST_F(CompanionGoalTest, JumpToWallDashesToTheFreeSideForHalfASecondAtMost)
{
    Pawn->Location = {0, 300, 0, 0}; // the master's positive side
    UEGoalMain* Goal = MakeGoal(25);
    EXPECT_EQ(AI->ExecGoalJumpToWall(Goal), 0);
    EXPECT_NEAR(Goal->GoalDirection.Y, -1.0f, 1e-5f);
    // The single-player program aims at a bone of the master, which has no mesh here.
    const FVector Ahead = GBuildSinglePlayer ? kZeroVector : FVector{100, 0, 0, 0};
    EXPECT_NEAR((Goal->GoalLocation - Ahead).Size(), 0.0f, 1e-3f);
    EXPECT_EQ(Goal->GoalTimer, 0.25f);
    EXPECT_EQ(AI->ExecGoalJumpToWall(Goal), 0);
    EXPECT_EQ(AI->ExecGoalJumpToWall(Goal), 1) << "0.5 s of frames";
    // The other side dashes along +Y to the point behind the master.
    Pawn->Location = {0, -300, 0, 0};
    UEGoalMain* Other = MakeGoal(25);
    AI->ExecGoalJumpToWall(Other);
    EXPECT_NEAR(Other->GoalDirection.Y, 1.0f, 1e-5f);
    EXPECT_NEAR((Other->GoalLocation - (GBuildSinglePlayer ? kZeroVector : FVector{-100, 0, 0, 0})).Size(),
                0.0f, 1e-3f);
}

TEST_F(CompanionGoalTest, SinglePlayerJumpToWallAimsAtTheMastersApproachBoneOfThatSide)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // The master stands away from the origin, so a missing bone shows.
    Master->Location = {500, 200, 0, 0};
    UTestSkeletalMesh* Skeleton = new (Pkg, N("CGSkeleton")) UTestSkeletalMesh;
    BuildTestSkeleton(*Skeleton, {"Root", "TockApproachL", "TockApproachR"});
    Skeleton->DefaultAnimation = new (Pkg, N("CGSkeletonAnim")) UMeshAnimation;
    Master->Mesh = Skeleton;
    Master->MeshInstance = nullptr;
    Master->DrawScale = 1.0f;
    Master->DrawScale3D = {1, 1, 1, 0};
    ASSERT_NE(Skeleton->GetInstanceForActor(Master), nullptr);
    FCoords Left{}, Right{};
    Master->GetBoneCoords(N("TockApproachL"), Left, 0);
    Master->GetBoneCoords(N("TockApproachR"), Right, 0);
    ASSERT_NE(Left.Origin, Right.Origin);
    struct FCase
    {
        float SideY; // the pawn's place across the master
        const FCoords* Bone;
        float DirectionY;
    };
    for (const FCase& C : {FCase{500.0f, &Right, -1.0f}, FCase{-100.0f, &Left, 1.0f}})
    {
        Pawn->Location = {500, C.SideY, 0, 0};
        UEGoalMain* Goal = MakeGoal(25);
        AI->ExecGoalJumpToWall(Goal);
        EXPECT_EQ(Goal->GoalLocation, C.Bone->Origin) << C.SideY;
        EXPECT_NEAR(Goal->GoalDirection.Y, C.DirectionY, 1e-5f) << C.SideY;
    }
    // A mesh without the approach bones gives the origin.
    UTestSkeletalMesh* Bare = new (Pkg, N("CGBare")) UTestSkeletalMesh;
    BuildTestSkeleton(*Bare, {"Root", "Spine"});
    Bare->DefaultAnimation = Skeleton->DefaultAnimation;
    Master->Mesh = Bare;
    Master->MeshInstance = nullptr;
    ASSERT_NE(Bare->GetInstanceForActor(Master), nullptr);
    UEGoalMain* Goal = MakeGoal(25);
    AI->ExecGoalJumpToWall(Goal);
    EXPECT_EQ(Goal->GoalLocation, kZeroVector);
}

} // namespace

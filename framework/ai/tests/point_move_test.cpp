// The point move: the latent move's hold on other requests, the override
// destination, turning on the spot, the looping turn animation, the step
// toward the point, and the latent move to an actor that ends facing a
// direction.
#include "framework/ai/tests/support/steering_fixture.h"

#include "engine/actor/tests/support/native_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

class PointMoveTest : public AISteeringTest
{
protected:
    std::vector<const char*> ExtraEvents() const override
    {
        return {"RotateTowardsRotator", "GetMoveSpeed", "PlayBlend", "LoopAnimOnly"};
    }
    void SetUp() override
    {
        AISteeringTest::SetUp();
        Pawn->Location = {0, 0, 0, 0};
        Pawn->Rotation = {0, 0, 0};
        Pawn->TurnInPlaceThreshold = 100.0f;
        AI->CreateStateFrame();
        Turn = N("TurnLoop");
    }
    size_t Count(const char* Event) const
    {
        const std::vector<std::string> Seen = Pawn->EventNamesSeen();
        return size_t(std::count(Seen.begin(), Seen.end(), Event));
    }
    // The animation argument of the last LoopAnimOnly.
    s32 LastLoopArg() const
    {
        for (auto It = Pawn->Events.rbegin(); It != Pawn->Events.rend(); ++It)
            if (It->Name == "LoopAnimOnly")
            {
                s32 Arg;
                std::memcpy(&Arg, It->Parms + 12, sizeof(Arg));
                return Arg;
            }
        return -1;
    }
    void Reset()
    {
        Pawn->Events.clear();
        Pawn->TurnFlags = 0;
        Pawn->TurnRemaining = 0;
        Pawn->Velocity = Pawn->Acceleration = kZeroVector;
    }
    void RunLatentMove()
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        alignas(16) u8 Result[16] = {};
        EXPECT_TRUE(Harness
                        .Call(AI, static_cast<FNativeFunction>(&AEAIController::execLatentMoveToActorAndFace),
                              "", Result)
                        .EndStepped);
    }
    FName Turn;
};

TEST_F(PointMoveTest, ARequestWhileTheLatentMoveRunsChangesNothing)
{
    AI->StateFrame->LatentAction = LATENT_AIPointMove;
    AI->MoveDestination = {7, 7, 7, 0};
    AI->MoveToDestination({500, 0, 0, 0}, 2, Turn, 0, 0);
    AI->MoveToDestination({500, 0, 0, 0}, 2, FName(NAME_None), 0, 0);
    EXPECT_EQ(AI->MoveDestination, (FVector{7, 7, 7, 0}));
    EXPECT_TRUE(Pawn->Events.empty());
    EXPECT_TRUE(IsZero(Pawn->Acceleration));
    // The latent move's own request goes through.
    AI->MoveToDestination({500, 0, 0, 0}, 2, FName(NAME_None), 0, 1);
    EXPECT_EQ(AI->MoveDestination, (FVector{500, 0, 0, 0}));
    EXPECT_NE(AI->AIFlags & AIF_MovedByLatent, 0u);
    // So does nothing while the pawn passes through a blocker.
    AI->StateFrame->LatentAction = 0;
    Pawn->PassThroughActor = Goal;
    AI->MoveToDestination({0, 500, 0, 0}, 2, FName(NAME_None), 0, 0);
    EXPECT_EQ(AI->MoveDestination, (FVector{500, 0, 0, 0}));
}

TEST_F(PointMoveTest, ANonZeroOverrideRedirectsNormalCallsAndTheStepRunsAtHalfTheFrameTime)
{
    World->Info->FrameDeltaTime = 0.5f;
    AI->MoveToDestination({500, 0, 0, 0}, 3, FName(NAME_None), 0, 0);
    EXPECT_EQ(AI->MoveDestination, (FVector{500, 0, 0, 0})); // (0,0,0): no override
    EXPECT_EQ(AI->MoveKind, 3);
    EXPECT_EQ(AI->AIFlags & AIF_MovedByLatent, 0u);
    EXPECT_EQ(Pawn->Acceleration.X, 1000.0f);
    EXPECT_EQ(World->Info->FrameDeltaTime, 0.5f);

    AI->FocusPoint = {0, 0, 40, 0};
    Reset();
    AI->MoveToDestination({500, 0, 0, 0}, 3, FName(NAME_None), 0, 0);
    EXPECT_EQ(AI->MoveDestination, (FVector{0, 0, 40, 0}));
    // The latent move's calls keep their own point.
    AI->MoveToDestination({500, 0, 0, 0}, 3, FName(NAME_None), 0, 1);
    EXPECT_EQ(AI->MoveDestination, (FVector{500, 0, 0, 0}));
}

TEST_F(PointMoveTest, APawnThatMayNotStartMovingOnlyTurnsItsDesiredRotation)
{
    Pawn->EPawnFlags |= EPAWN_CannotStartMoving;
    Pawn->DesiredRotation = {100, 20000, 5};
    AI->MoveToDestination({0, 500, 0, 0}, 2, Turn, 4, 0);
    EXPECT_EQ(Pawn->DesiredRotation, (FRotator{0, 36383 - 0x10000, 0})); // wrapped to signed 16 bits
    EXPECT_EQ(Count("LoopAnimOnly"), 1u);
    EXPECT_EQ(LastLoopArg(), 4);
    EXPECT_TRUE(IsZero(AI->MoveDestination));
    // The pawn's own place: yaw 0 is the way to turn.
    Pawn->Rotation = {0, 300, 0};
    Pawn->DesiredRotation = {0, 300, 0};
    AI->MoveToDestination(Pawn->Location, 2, FName(NAME_None), 0, 0);
    EXPECT_EQ(Pawn->DesiredRotation.Yaw, 0);
}

TEST_F(PointMoveTest, AnAnimatedTurnLoopsOnlyWhenSmallAndAlertLevel9OnlyLoops)
{
    // Alert level 9: the loop, and no turn, no move.
    AI->MoveToDestination({0, 500, 0, 0}, 9, Turn, 2, 0);
    EXPECT_EQ(Count("LoopAnimOnly"), 1u);
    EXPECT_EQ(Count("RotateTowardsRotator"), 0u);
    EXPECT_TRUE(IsZero(AI->MoveDestination));
    EXPECT_TRUE(IsZero(Pawn->Acceleration));

    // A quarter turn started large: it turns, and loops only once within
    // the threshold.
    Reset();
    AI->MoveToDestination({0, 500, 0, 0}, 2, Turn, 0, 0);
    EXPECT_EQ(Count("LoopAnimOnly"), 0u);
    EXPECT_EQ(Count("RotateTowardsRotator"), 1u);
    EXPECT_EQ(LastRotateYawAndRate().first, 16383);
    EXPECT_EQ(Pawn->TurnRemaining, 16383);
    Pawn->Rotation = {0, 16300, 0};
    AI->MoveToDestination({0, 500, 0, 0}, 2, Turn, 0, 0);
    EXPECT_EQ(Count("LoopAnimOnly"), 1u);
    EXPECT_EQ(Pawn->TurnFlags & EPAWNTURN_InProgress, 0u);
    EXPECT_TRUE(IsZero(AI->MoveDestination));

    // A turn that started within an eighth loops at once.
    Reset();
    Pawn->Rotation = {0, 16384 - 4000, 0};
    AI->MoveToDestination({0, 500, 0, 0}, 2, Turn, 0, 0);
    EXPECT_EQ(Count("LoopAnimOnly"), 1u);
    EXPECT_NE(Pawn->TurnFlags & EPAWNTURN_InProgress, 0u);
    // In physics mode 9 the pawn is not turned.
    Reset();
    Pawn->PhysicsMode = 9;
    AI->MoveToDestination({0, 500, 0, 0}, 2, Turn, 0, 0);
    EXPECT_EQ(Count("RotateTowardsRotator"), 0u);
    // With movement animations off the call moves instead.
    Reset();
    Pawn->PhysicsMode = PHYS_Walking;
    Pawn->AnimFlags |= EPAWNANIM_NoMoveAnims;
    AI->MoveToDestination({0, 500, 0, 0}, 2, Turn, 0, 0);
    EXPECT_EQ(Count("LoopAnimOnly"), 0u);
    EXPECT_EQ(AI->MoveDestination, (FVector{0, 500, 0, 0}));
}

TEST_F(PointMoveTest, TheLatentMoveWalksToTheActorThenTurnsAndEndsEvenWithoutAMesh)
{
    AI->StateFrame->LatentAction = LATENT_AIPointMove;
    AI->LatentMoveMarker = Goal;
    Goal->Location = {0, 0, 30, 0}; // straight above: reached at once
    Pawn->FacingRotator = {0, 16384, 0};
    AI->PathHelperB = Pawn; // kept across the walk
    RunLatentMove();
    EXPECT_NE(AI->AIFlags & AIF_LatentCleared, 0u);
    EXPECT_NEAR(AI->FocusPoint.Y, 100.0f, 0.01f);
    EXPECT_EQ(AI->PathHelperB, Pawn);
    EXPECT_EQ(AI->StateFrame->LatentAction, LATENT_AIPointMove);

    // Facing: still a quarter turn away, then within 6 units. The pawn has
    // no mesh, and the move ends all the same.
    RunLatentMove();
    EXPECT_EQ(AI->StateFrame->LatentAction, LATENT_AIPointMove);
    EXPECT_NEAR(AI->FocusPoint.Y, 100.0f, 0.01f);
    Pawn->Rotation = {0, 16380, 0};
    Pawn->TurnRemaining = 50;
    RunLatentMove();
    EXPECT_EQ(AI->StateFrame->LatentAction, 0);
    EXPECT_TRUE(IsZero(AI->MoveDestination));
    EXPECT_EQ(Pawn->TurnRemaining, 0);
}

} // namespace

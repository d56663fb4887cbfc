// Obstacle avoidance: which band a blocker falls in (and which blockers are
// never avoided), where a side step lands beside a blocker, the mirrored
// sides of two pawns that block each other, and walking through a blocker.
#include "framework/ai/tests/support/steering_fixture.h"

#include "core/math/math_constants.h"

#include <gtest/gtest.h>

namespace
{

class AvoidanceTest : public AISteeringTest
{
protected:
    void SetUp() override
    {
        AISteeringTest::SetUp();
        Pawn->Location = {0, 0, 0, 0};
        // The blocker: an AI pawn of the same class as the pawn, driven by
        // an AI controller of its own.
        Other = World->AddMember("BlockerAI", "BlockerStandIn");
        Blocker = MakeEventPawn(Pawn->GetClass(), "STBlocker");
        Blocker->Controller = Blocker->AIController = Other;
        Other->Pawn = Other->AIPawn = Blocker;
        Goal->Location = {1000, 0, 0, 0};
    }
    // The blocker at Distance ahead, hit by the blocker trace.
    AActor* FindBlockerAt(float Distance)
    {
        Blocker->Location = {Distance, 0, 0, 0};
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Blocker, Blocker->Location, {-1, 0, 0, 0}, 0.1f));
        FVector Delta = Goal->Location - Pawn->Location;
        s32 GaveUp = 0;
        return AI->FindBlocker(Delta, Goal, GaveUp, false, 0);
    }
    static FVector RightOf(const FVector& Direction)
    {
        return GMathConstants.IdentityCoords.DivideByRotator(Direction.ToRotator()).YAxis;
    }
    // The traces of a side probe that finds everything free, a floor under
    // the point and the point reachable (for the pawn Walker at Point).
    template <class TWalker> void QueueFreeSide(TWalker* Walker, const FVector& Point)
    {
        const FScriptedTraces::FTraceAnswer Floor =
            FScriptedTraces::Blocked(nullptr, Point - FVector{0, 0, 100, 0}, {0, 0, 1, 0}, 0.5f);
        for (const auto& Answer : {FScriptedTraces::Clear(), Floor, FScriptedTraces::Clear(),
                                   FScriptedTraces::Clear(), FScriptedTraces::Clear(), Floor})
            World->Traces.QueueTrace(Answer);
        Walker->ReachableX.push_back(Point.X);
    }

    ATestEAIController* Other = nullptr;
    AEventEPawn* Blocker = nullptr;
};

TEST_F(AvoidanceTest, ABlockerWithin5RadiiIsNearWithin10MediumAndBeyondIgnored)
{
    struct FCase
    {
        float Distance;
        s32 NearAfter, MediumAfter; // the attempt counters, both 7 before
    };
    const FCase Cases[] = {{100.0f, 7, 0}, {100.01f, 0, 7}, {200.0f, 0, 7}, {200.02f, 7, 7}};
    for (const FCase& C : Cases)
    {
        AI->DetourAttempts = 7;
        AI->EarlyDetourAttempts = 7;
        FindBlockerAt(C.Distance);
        EXPECT_EQ(AI->DetourAttempts, C.NearAfter) << C.Distance;
        EXPECT_EQ(AI->EarlyDetourAttempts, C.MediumAfter) << C.Distance;
        ASSERT_FALSE(World->Traces.Traces.empty());
        EXPECT_EQ(World->Traces.Traces.back().TraceFlags, 0x403u);
        EXPECT_EQ(World->Traces.Traces.back().Extent, (FVector{20, 20, 25, 0}));
    }
}

TEST_F(AvoidanceTest, FlaggedAIBlockersAreNeverAvoidedAndThePlayerOnlyWithTheBit)
{
    AI->DetourAttempts = AI->EarlyDetourAttempts = 7;
    Other->AIFlags |= AIF_NoPerception;
    EXPECT_EQ(FindBlockerAt(50.0f), nullptr);
    EXPECT_EQ(AI->EarlyDetourAttempts, 7);

    // The player's pawn.
    Other->AIFlags = 0;
    Blocker->Controller = World->Player;
    EXPECT_EQ(FindBlockerAt(50.0f), nullptr);
    EXPECT_EQ(AI->EarlyDetourAttempts, 7);
    AI->AIFlags |= AIF_EnemyVisible;
    FindBlockerAt(50.0f);
    EXPECT_EQ(AI->EarlyDetourAttempts, 0);

    // A pawn without a controller blocks as it is.
    Blocker->Controller = nullptr;
    EXPECT_EQ(FindBlockerAt(300.0f), Blocker);
}

TEST_F(AvoidanceTest, AFreeWayClearsTheSideStepStateAndADetourIsTracedFirst)
{
    AI->PathHelperA = Goal;
    AI->DetourBlocker = Blocker;
    FVector Delta{1, 0, 0, 0};
    s32 GaveUp = 0;
    // The way to the detour point is clear: nothing more is traced.
    EXPECT_EQ(AI->FindBlocker(Delta, Goal, GaveUp, false, 0), nullptr);
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0x401u);
    // Blocked toward the detour point, then a wall toward the target.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Blocker, {10, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {10, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    EXPECT_EQ(AI->FindBlocker(Delta, Goal, GaveUp, false, 0), nullptr);
    EXPECT_EQ(AI->PathHelperA, nullptr);
    EXPECT_EQ(AI->DetourBlocker, nullptr);
    // With a detour point, a blocking pawn counts only while the pawn stands.
    for (const bool bStanding : {true, false})
    {
        AI->PathHelperB = Goal;
        Pawn->Velocity = bStanding ? kZeroVector : FVector{10, 0, 0, 0};
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Blocker, {10, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Blocker, {10, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
        EXPECT_EQ(AI->FindBlocker(Delta, Goal, GaveUp, false, 0), bStanding ? Blocker : nullptr);
    }
    // A player-kind hit on the way to the detour point may be skipped.
    Blocker->KindFlags |= KF_PlayerKind;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Blocker, {10, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    EXPECT_EQ(AI->FindBlocker(Delta, Goal, GaveUp, true, 0), nullptr);
}

TEST_F(AvoidanceTest, TheSidePointLiesByTheSideTracesHitTime)
{
    Blocker->Location = {100, 0, 0, 0};
    const FVector Side{0, 20, 0, 0};
    struct FCase
    {
        bool bNear;
        float HitTime;
        bool bRejected;
        float Radii;
    };
    const FCase Cases[] = {{true, 0.7f, false, 2.0f},
                           {false, 0.7f, false, 2.5f},
                           {false, 0.9f, false, 3.4f},
                           {true, 0.5f, true, 1.0f},
                           {false, 0.3f, true, 1.0f}};
    for (const FCase& C : Cases)
    {
        World->Traces.Traces.clear();
        World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {}, {0, -1, 0, 0}, C.HitTime));
        FVector Point;
        const bool bFound =
            AI->ProbeSideStep(Point, Goal->Location, Blocker->Location, Side, Blocker, false, C.bNear, 0);
        EXPECT_NEAR(Point.Y, 20.0f * C.Radii, 0.001f) << C.HitTime << " " << C.bNear;
        EXPECT_EQ(Point.X, 100.0f);
        if (C.bRejected)
        {
            EXPECT_FALSE(bFound);
            EXPECT_EQ(World->Traces.Traces.size(), 1u);
        }
        // The side trace runs one reach beyond the farthest point.
        EXPECT_EQ(World->Traces.Traces[0].End, Blocker->Location + Side * (C.bNear ? 3.0f : 5.0f));
        EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0x477u);
    }
}

TEST_F(AvoidanceTest, AFreeSideWithoutFloorTriesTheFarThenTheNearPoint)
{
    Blocker->Location = {100, 0, 0, 0};
    const FVector Side{0, 20, 0, 0};
    for (const bool bNear : {false, true})
    {
        World->Traces.Traces.clear();
        FVector Point;
        EXPECT_FALSE(
            AI->ProbeSideStep(Point, Goal->Location, Blocker->Location, Side, Blocker, false, bNear, 0));
        ASSERT_EQ(World->Traces.Traces.size(), 3u);
        // Floor probes: H + 100 below the point.
        EXPECT_EQ(World->Traces.Traces[1].Start, Blocker->Location + Side * (bNear ? 2.0f : 4.0f));
        EXPECT_EQ(World->Traces.Traces[2].Start, Blocker->Location + Side * (bNear ? 1.9f : 2.5f));
        EXPECT_EQ(World->Traces.Traces[2].End, World->Traces.Traces[2].Start - (FVector{0, 0, 150, 0}));
    }
}

TEST_F(AvoidanceTest, TwoPawnsThatBlockEachOtherStepToOppositeSides)
{
    Pawn->Location = {0, 0, 0, 0};
    Blocker->Location = {100, 0, 0, 0};
    const FVector Ahead{1, 0, 0, 0};
    const FVector PawnRight = Blocker->Location + RightOf(Ahead) * 80.0f;
    QueueFreeSide(Pawn, PawnRight);
    FVector Point;
    s32 GaveUp = 1, Attempts = 0;
    ASSERT_TRUE(AI->ChooseSideStep(Point, Goal->Location, Ahead, Blocker, false, GaveUp, Attempts, false, 0));
    EXPECT_EQ(Point, PawnRight);
    EXPECT_EQ(AI->AIFlags & (AIF_SteppingRight | AIF_SteppingLeft), u32(AIF_SteppingRight));
    EXPECT_EQ(GaveUp, 0);
    AI->DetourBlocker = Blocker; // as the handler notes

    // The other pawn, facing back, takes its own right: the other side.
    const FVector Back{-1, 0, 0, 0};
    const FVector OtherRight = Pawn->Location + RightOf(Back) * 80.0f;
    EXPECT_LT(OtherRight.Y * PawnRight.Y, 0.0f);
    QueueFreeSide(Blocker, OtherRight);
    ASSERT_TRUE(Other->ChooseSideStep(Point, Goal->Location, Back, Pawn, false, GaveUp, Attempts, false, 0));
    EXPECT_EQ(Point, OtherRight);

    // Had the first pawn stepped left, the other's right is refused untried
    // and its left (the side opposite) is taken on the next attempt.
    AI->AIFlags = (AI->AIFlags & ~u32(AIF_SteppingRight)) | AIF_SteppingLeft;
    World->Traces.Traces.clear();
    Attempts = 0;
    EXPECT_FALSE(Other->ChooseSideStep(Point, Goal->Location, Back, Pawn, false, GaveUp, Attempts, false, 0));
    EXPECT_TRUE(World->Traces.Traces.empty());
    EXPECT_EQ(Attempts, 1);
    EXPECT_EQ(Point, kZeroVector);
    const FVector OtherLeft = Pawn->Location - RightOf(Back) * 80.0f;
    QueueFreeSide(Blocker, OtherLeft);
    EXPECT_TRUE(Other->ChooseSideStep(Point, Goal->Location, Back, Pawn, false, GaveUp, Attempts, false, 0));
    EXPECT_EQ(Point, OtherLeft);
    EXPECT_EQ(Attempts, 0);
    EXPECT_NE(Other->AIFlags & AIF_SteppingLeft, 0u);

    // From the third attempt on the side steps are given up.
    Attempts = 2;
    GaveUp = 0;
    EXPECT_FALSE(Other->ChooseSideStep(Point, Goal->Location, Back, Pawn, false, GaveUp, Attempts, false, 0));
    EXPECT_EQ(GaveUp, 1);
    EXPECT_EQ(Attempts, 2);
}

TEST_F(AvoidanceTest, APawnWalksThroughAStandingBlockerUnlessSomethingForbidsIt)
{
    Blocker->Location = {40, 0, 0, 0};
    Blocker->CollisionFlags |= CF_CollideActors | CF_BlockActors | CF_BlockPlayers;
    World->Game->PlayerController = World->Player;
    World->Player->Pawn = World->PlayerPawn;
    World->PlayerPawn->Location = {-500, 0, 0, 0};
    AI->GameInfo = World->Game;

    // Refused: a player-kind blocker, one moving the same way, a pawn
    // beyond it on the way.
    Blocker->KindFlags |= KF_PlayerKind;
    EXPECT_EQ(AI->TryPassThrough(Blocker, Goal), Blocker);
    Blocker->KindFlags &= ~u32(KF_PlayerKind);
    Blocker->Velocity = {10, 1, 0, 0};
    Pawn->Velocity = {10, 0, 0, 0};
    EXPECT_EQ(AI->TryPassThrough(Blocker, Goal), Blocker);
    Blocker->Velocity = kZeroVector;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(World->PlayerPawn, {60, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    EXPECT_EQ(AI->TryPassThrough(Blocker, Goal), Blocker);
    EXPECT_EQ(Pawn->PassThroughActor, nullptr);

    // Allowed: the blocker stops blocking actors and keeps the rest.
    EXPECT_EQ(AI->TryPassThrough(Blocker, Goal), nullptr);
    EXPECT_EQ(Pawn->PassThroughActor, Blocker);
    EXPECT_EQ(Blocker->CollisionFlags & CF_BlockActors, 0u);
    EXPECT_NE(Blocker->CollisionFlags & CF_BlockPlayers, 0u);
    EXPECT_NE(Blocker->CollisionFlags & CF_CollideActors, 0u);
    // Only one at a time.
    ATestActor* Second = World->AddActor<ATestActor>("SecondBlocker");
    EXPECT_EQ(AI->TryPassThrough(Second, Goal), Second);
}

TEST_F(AvoidanceTest, ADetourPointFoundBesideANearBlockerTakesTheMarker)
{
    Blocker->Location = {100, 0, 0, 0};
    const FVector Ahead{1, 0, 0, 0};
    const FVector Side = Blocker->Location + RightOf(Ahead) * 40.0f; // the near band's two radii
    QueueFreeSide(Pawn, Side);
    AI->DetourMarker = World->AddActor<ATestActor>("AvoidMarker");
    AI->DetourMarker->AttachFlags |= AF_Movable;
    FVector Delta = Goal->Location - Pawn->Location;
    s32 GaveUp = 0;
    AI->DetourAttempts = 0;
    EXPECT_EQ(AI->PlanDetourAroundActor(Blocker, Delta, Goal, GaveUp, 0), nullptr);
    EXPECT_EQ(AI->DetourMarker->Location, Side);
    EXPECT_EQ(AI->PathHelperA, AI->DetourMarker);
    EXPECT_EQ(AI->PathHelperB, nullptr);
    EXPECT_EQ(Delta, Side - Pawn->Location);
    EXPECT_EQ(AI->DetourBlocker, Blocker);
}

TEST_F(AvoidanceTest, AGivenUpDetourReturnsABlockerAtTheTargetAndPassesThroughOnlyClose)
{
    FVector Delta{1, 0, 0, 0};
    s32 GaveUp = 0;
    // At the target (within one radius of it): the blocker itself.
    Goal->Location = {110, 0, 0, 0};
    Blocker->Location = {100, 0, 0, 0};
    AI->DetourAttempts = 2;
    EXPECT_EQ(AI->PlanDetourAroundActor(Blocker, Delta, Goal, GaveUp, 0), Blocker);
    EXPECT_EQ(GaveUp, 1);
    // Away from the target: the pass-through decides within 2.3 radii (46
    // units); with no first player it refuses and answers the blocker.
    Goal->Location = {1000, 0, 0, 0};
    Blocker->Location = {45, 0, 0, 0};
    EXPECT_EQ(AI->PlanDetourAroundActor(Blocker, Delta, Goal, GaveUp, 0), Blocker);
    Blocker->Location = {47, 0, 0, 0};
    EXPECT_EQ(AI->PlanDetourAroundActor(Blocker, Delta, Goal, GaveUp, 0), nullptr);
}

TEST_F(AvoidanceTest, AnEarlyDetourIsSoughtOnlyAroundStandingOncomingOrSlowerBlockers)
{
    Blocker->Location = {150, 0, 0, 0};
    struct FCase
    {
        FVector BlockerVelocity;
        float PawnSpeed;
        bool bSought;
    };
    const FCase Cases[] = {{{5, 0, 0, 0}, 0.0f, true},   // standing
                           {{-50, 0, 0, 0}, 0.0f, true}, // coming against the move
                           {{0, 50, 0, 0}, 0.0f, false}, // crossing
                           {{50, 0, 0, 0}, 80.0f, true}, // the same way, slower than the pawn
                           {{50, 0, 0, 0}, 70.0f, false}};
    for (const FCase& C : Cases)
    {
        Blocker->Velocity = C.BlockerVelocity;
        Pawn->Velocity = {C.PawnSpeed, 0, 0, 0};
        FVector Delta{10, 0, 0, 0};
        s32 GaveUp = 0;
        AI->EarlyDetourAttempts = 0;
        EXPECT_EQ(AI->PlanEarlyDetour(Blocker, Delta, Goal, GaveUp, 0), nullptr);
        // Every trace is clear, so a search finds no floor and counts a try.
        EXPECT_EQ(AI->EarlyDetourAttempts, C.bSought ? 1 : 0) << C.BlockerVelocity.X << " " << C.PawnSpeed;
    }
}

} // namespace

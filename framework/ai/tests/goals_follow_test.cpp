// The following and approach goals: Follow's defaults, its pick among the
// navigation points around the followed pawn, its marker, its release
// distances, its pauses and its move kinds; FollowClosely's spot behind or
// beside its target, its arrival and its speed near a moving target (on a
// mover too); and the run-at goal's detonation before arrival.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/goal_fixture.h"

#include "core/base/program_variant.h"
#include "engine/actor/tests/support/frand_script.h"
#include "engine/gameplay/mover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

class AFollowTestMover : public TNeutralActorSlots<AMover>
{
    DECLARE_CLASS(AFollowTestMover, AMover, 0, Core)
public:
    AFollowTestMover() {}
};

class FollowGoalTest : public AIGoalTest
{
protected:
    std::vector<const char*> ExtraEvents() const override
    {
        return {"RotateTowardsRotator", "GetMoveSpeed", "PlayBlend", "GetRandomWaitAnim", "Detonate"};
    }
    void SetUp() override
    {
        AIGoalTest::SetUp();
        World->PlayerPawn->Location = {-3000, 0, 0, 0};
        Leader = World->AddMember("Leader", "LeaderPawn");
        LeaderPawn = static_cast<AEPawn*>(Leader->Pawn);
        LeaderPawn->Location = {1000, 0, 0, 0};
        LeaderPawn->Tag = N("Leader");
    }
    s32 Run(s32 (AEAIController::*Exec)(UEGoalMain*), UEGoalMain* Goal) { return (AI->*Exec)(Goal); }
    size_t Count(const char* Event) const
    {
        const std::vector<std::string> Seen = Pawn->EventNamesSeen();
        return size_t(std::count(Seen.begin(), Seen.end(), Event));
    }
    // The kind byte of the last "GetMoveSpeed", or -1.
    s32 LastMoveSpeedKind() const
    {
        for (auto It = Pawn->Events.rbegin(); It != Pawn->Events.rend(); ++It)
            if (It->Name == "GetMoveSpeed") return It->Parms[0];
        return -1;
    }
    static std::vector<u8> FloatBytes(float Value)
    {
        std::vector<u8> Bytes(sizeof(Value));
        std::memcpy(Bytes.data(), &Value, sizeof(Value));
        return Bytes;
    }

    // The close follow's target: the player's pawn, which both programs'
    // steps follow alike.
    AEPawn* CloseTarget() const { return World->PlayerPawn; }

    ATestEAIController* Leader = nullptr;
    AEPawn* LeaderPawn = nullptr;
};

TEST_F(FollowGoalTest, FollowStartsWithItsDefaultsAndWalksToTheMarkerBehindTheFollowedPawn)
{
    UEGoalMain* Follow = MakeGoal("Follow", GOAL_Follow);
    Follow->GoalTag = N("Leader");
    EXPECT_EQ(Run(&AEAIController::ExecGoalFollow, Follow), 0);
    EXPECT_EQ(AI->FollowedPawn, LeaderPawn);
    EXPECT_EQ(Follow->GoalValue, 600.0f);
    EXPECT_EQ(Follow->GoalWaitFlags, 3);
    EXPECT_EQ(Follow->GoalTimer, 0.15f);
    EXPECT_EQ(Follow->GoalLocation, (FVector{-1, 0, 0, 0}));
    // The marker, spawned 200 units behind the followed pawn, is the point;
    // 800 units away the walk is of kind 4.
    ASSERT_NE(AI->FollowMarker, nullptr);
    // The marker's script class is a movable one; the native class here is not.
    AI->FollowMarker->AttachFlags |= AF_Movable;
    EXPECT_EQ(Follow->GoalTarget, AI->FollowMarker);
    EXPECT_EQ(AI->FollowMarker->Location, (FVector{800, 0, 0, 0}));
    EXPECT_EQ(Follow->GoalMoveFlags, 4);

    // A pick: the one point within 600 units of the spot 600 ahead of the
    // standing pawn, unless it is the followed pawn's own route point or
    // either line to it is blocked. The marker goes with the point.
    ATestPatrolPoint* Near = World->AddPatrolPoint("Near", FVector{1600, 590, 0, 0});
    World->AddPatrolPoint("Far", FVector{1600, 610, 0, 0});
    struct FCase
    {
        bool bExcluded;
        bool bLineBlocked;
    };
    for (const FCase C : {FCase{false, false}, FCase{true, false}, FCase{false, true}})
    {
        ScopedFrandScript Random({0.5f});
        Leader->RouteTarget = C.bExcluded ? Near : nullptr;
        World->Traces.ForgetSegments();
        if (C.bLineBlocked)
            World->Traces.OnSegment(LeaderPawn->Location, Near->Location,
                                    FScriptedTraces::Blocked(nullptr, Near->Location, {1, 0, 0, 0}, 0.5f));
        Follow->GoalTarget = nullptr;
        Follow->GoalTimer = -0.5f;
        Run(&AEAIController::ExecGoalFollow, Follow);
        EXPECT_EQ(Follow->GoalTimer, 1.5f);
        const bool bPicked = !C.bExcluded && !C.bLineBlocked;
        EXPECT_EQ(Follow->GoalTarget, bPicked ? static_cast<AActor*>(Near) : AI->FollowMarker);
        const FVector Expected = bPicked ? Near->Location : FVector{800, 0, 0, 0};
        EXPECT_EQ(AI->FollowMarker->Location, Expected);
    }
}

TEST_F(FollowGoalTest, AFollowedPointIsReleasedNearTheStandingPawnOrFarFromTheMovingOne)
{
    struct FCase
    {
        float Speed;
        float Distance; // from the followed pawn to the point
        bool bReleased;
    };
    const FCase Cases[] = {{0, 149, true}, {0, 151, false}, {100, 501, true}, {100, 499, false}};
    for (const FCase& C : Cases)
    {
        UEGoalMain* Follow = MakeGoal("Follow", GOAL_Follow);
        AI->FollowedPawn = LeaderPawn;
        Run(&AEAIController::ExecGoalFollow, Follow);
        LeaderPawn->Velocity = {0, C.Speed, 0, 0};
        Goal->Location = LeaderPawn->Location + FVector{0, C.Distance, 0, 0};
        Follow->GoalTarget = Goal;
        Follow->GoalWaitFlags = 7;
        Pawn->EPawnFlags |= EPAWN_SuppressTurnAnims;
        Run(&AEAIController::ExecGoalFollow, Follow);
        // A release drops the point (the marker replaces it) and walks on.
        EXPECT_EQ(Follow->GoalTarget, C.bReleased ? static_cast<AActor*>(AI->FollowMarker) : Goal)
            << C.Distance;
        EXPECT_EQ(Follow->GoalWaitFlags, C.bReleased ? 3 : 7) << C.Distance;
        EXPECT_EQ((Pawn->EPawnFlags & EPAWN_SuppressTurnAnims) == 0, C.bReleased) << C.Distance;
        LeaderPawn->Velocity = kZeroVector;
    }
    // A followed pawn that is gone or dead fails the goal.
    UEGoalMain* Follow = MakeGoal("Orphan", GOAL_Follow);
    LeaderPawn->Health = 0;
    EXPECT_EQ(Run(&AEAIController::ExecGoalFollow, Follow), 2);
    AI->FollowedPawn = nullptr;
    EXPECT_EQ(Run(&AEAIController::ExecGoalFollow, Follow), 2);
}

TEST_F(FollowGoalTest, EveryOtherArrivalNearTheFollowedPawnPausesTwoSeconds)
{
    GiveMarkers();
    Pawn->Location = {50, 0, 0, 0};
    StandOnReachableFloor();
    LeaderPawn->Location = {250, 0, 0, 0}; // its marker spot is where the pawn stands
    UEGoalMain* Follow = MakeGoal("Follow", GOAL_Follow);
    AI->FollowedPawn = LeaderPawn;

    EXPECT_EQ(Run(&AEAIController::ExecGoalFollow, Follow), 0);
    EXPECT_EQ(Count("GetRandomWaitAnim"), 1u);
    EXPECT_EQ(Follow->GoalTimer, 2.0f);
    EXPECT_NE(Follow->GoalFlags & (GOALF_Flag | GOALF_FlagB), 0u);
    EXPECT_NE(Pawn->EPawnFlags & EPAWN_SuppressTurnAnims, 0u);
    EXPECT_EQ(Follow->GoalFocus, (FVector{550, 0, 0, 0}));
    EXPECT_EQ(Follow->GoalTarget, AI->FollowMarker);
    s32 Ticks = 0;
    while (Follow->GoalFlags & GOALF_FlagB)
    {
        ASSERT_LT(Ticks, 20);
        Run(&AEAIController::ExecGoalFollow, Follow);
        Ticks++;
    }
    EXPECT_EQ(Ticks, 8); // 2 s of 0.25 s ticks
    EXPECT_EQ(Pawn->EPawnFlags & EPAWN_SuppressTurnAnims, 0u);
    EXPECT_EQ(Follow->GoalTarget, nullptr);

    // The next arrival has no extra pause (its wait animation has no
    // length): it pauses and ends in one tick; the one after pauses again.
    Run(&AEAIController::ExecGoalFollow, Follow);
    EXPECT_EQ(Count("GetRandomWaitAnim"), 2u);
    EXPECT_EQ(Follow->GoalFlags & (GOALF_Flag | GOALF_FlagB), 0u);
    EXPECT_EQ(Follow->GoalTimer, 0.0f);
    Run(&AEAIController::ExecGoalFollow, Follow);
    EXPECT_EQ(Count("GetRandomWaitAnim"), 3u);
    EXPECT_EQ(Follow->GoalTimer, 2.0f);
}

TEST_F(FollowGoalTest, TheWalkSwitchesToKind4Beyond400AndBackUnder200)
{
    LeaderPawn->Location = {5000, 0, 0, 0};
    UEGoalMain* Follow = MakeGoal("Follow", GOAL_Follow);
    AI->FollowedPawn = LeaderPawn;
    Run(&AEAIController::ExecGoalFollow, Follow);
    Follow->GoalMoveFlags = 3;
    struct FCase
    {
        float Distance;
        u8 Kind;
    };
    for (const FCase C : {FCase{399, 3}, FCase{401, 4}, FCase{300, 4}, FCase{199, 3}, FCase{300, 3}})
    {
        Goal->Location = {0, C.Distance, 0, 0};
        Follow->GoalTarget = Goal;
        Run(&AEAIController::ExecGoalFollow, Follow);
        EXPECT_EQ(Follow->GoalMoveFlags, C.Kind) << C.Distance;
    }
}

TEST_F(FollowGoalTest, FollowCloselyTakesTheSpotBehindOrTheClearSide)
{
    ATestEAIController* Foe = World->AddMember("Foe", "FoePawn");
    AEPawn* Target = static_cast<AEPawn*>(Foe->Pawn);
    Target->Location = {1000, 0, 0, 0};
    const FVector Up{0, 0, 1, 0};
    const FVector X{1, 0, 0, 0};
    AI->FollowHeight = 5.0f;
    const FVector Raise{0, 0, 5, 0};
    auto Side = [&](s32 Turn) { return Target->Location - X.RotateAboutAxis(Turn, Up) * 35.0f + Raise; };
    auto Probe = [&](s32 Turn) { return Target->Location + X.RotateAboutAxis(Turn, Up) * 150.0f; };
    struct FCase
    {
        bool bPreferBehind;
        bool bBehindBlocked;
        bool bPositiveBlocked;
        bool bNegativeBlocked;
        FVector Spot;
    };
    const FCase Cases[] = {
        {true, false, false, false, Target->Location - X * 35.0f + Raise},
        {true, true, false, false, Side(-14000)},
        {false, false, true, false, Side(14000)},
        {false, false, true, true, Side(-14000)},
    };
    for (const FCase& C : Cases)
    {
        World->Traces.ForgetSegments();
        World->Traces.Traces.clear();
        auto Block = [&](const FVector& End)
        { World->Traces.OnSegment(Target->Location, End, FScriptedTraces::Blocked(nullptr, End, X, 0.5f)); };
        if (C.bBehindBlocked) Block(Target->Location - X * 150.0f);
        if (C.bPositiveBlocked) Block(Probe(16384));
        if (C.bNegativeBlocked) Block(Probe(-16384));
        AI->AIFlags2 = C.bPreferBehind ? AIF2_PreferBehind : 0u;
        // Standing on the spot with the target still: done.
        Pawn->Location = C.Spot;
        UEGoalMain* Close = MakeGoal("Close", GOAL_FollowClosely);
        Close->GoalTarget = Target;
        EXPECT_EQ(Run(&AEAIController::ExecGoalFollowClosely, Close), 1);
        EXPECT_EQ(Close->GoalValue, 35.0f);
        EXPECT_EQ(AI->FollowedPawn, Target);
        ASSERT_FALSE(World->Traces.Traces.empty());
        EXPECT_EQ(World->Traces.Traces[0].Source, Target);
        EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0xc4u);
    }
}

TEST_F(FollowGoalTest, FollowCloselyEndsOnlyWithinTenUnitsLevelWithItsSpotWhileTheTargetStands)
{
    AEPawn* Target = CloseTarget();
    Target->Location = {1000, 0, 0, 0};
    const FVector Spot = Target->Location - FVector{1, 0, 0, 0}.RotateAboutAxis(-14000, {0, 0, 1, 0}) * 35.0f;
    struct FCase
    {
        FVector Offset;
        FVector TargetVelocity;
        s32 Result;
    };
    const FCase Cases[] = {
        {{9, 0, 0, 0}, {0, 0, 0, 0}, 1}, {{11, 0, 0, 0}, {0, 0, 0, 0}, 0}, {{0, 0, 9, 0}, {0, 0, 0, 0}, 1},
        {{6, 0, 7, 0}, {0, 0, 0, 0}, 1}, {{0, 0, 0, 0}, {0, 1, 0, 0}, 0},
    };
    for (const FCase& C : Cases)
    {
        Pawn->Location = Spot + C.Offset;
        Target->Velocity = C.TargetVelocity;
        UEGoalMain* Close = MakeGoal("Close", GOAL_FollowClosely);
        Close->GoalTarget = Target;
        EXPECT_EQ(Run(&AEAIController::ExecGoalFollowClosely, Close), C.Result)
            << C.Offset.X << " " << C.Offset.Z;
    }
    // A dead target fails; one without a controller is walked to and done.
    UEGoalMain* Close = MakeGoal("Dead", GOAL_FollowClosely);
    Close->GoalTarget = Target;
    Target->Health = 0;
    EXPECT_EQ(Run(&AEAIController::ExecGoalFollowClosely, Close), 2);
    Target->Health = 100;
    Target->Controller = nullptr;
    Pawn->Location = {0, 0, 0, 0};
    EXPECT_EQ(Run(&AEAIController::ExecGoalFollowClosely, Close), 1);
    EXPECT_EQ(AI->MoveDestination, Target->Location);
}

TEST_F(FollowGoalTest, FollowCloselyGoesByThePlayersPawnInTheSinglePlayerProgram)
{
    // The spot stays beside the goal's target in both programs; whether the
    // target stands and has a controller is the player's pawn's in the
    // single-player program.
    const bool Sp = GBuildSinglePlayer != 0;
    AEPawn* Player = World->PlayerPawn;
    const FVector Spot =
        LeaderPawn->Location - FVector{1, 0, 0, 0}.RotateAboutAxis(-14000, {0, 0, 1, 0}) * 35.0f;
    struct FCase
    {
        bool bLeaderMoves;
        bool bPlayerMoves;
        bool bPlayerHasController;
        s32 Result;
        bool bWalkedToTheTarget; // the end walks to the goal target rather than stopping at the spot
    };
    const FCase Cases[] = {
        {true, false, true, Sp ? 1 : 0, false},
        {false, true, true, Sp ? 0 : 1, false},
        {false, false, false, 1, Sp},
    };
    for (const FCase& C : Cases)
    {
        Pawn->Location = Spot;
        LeaderPawn->Velocity = C.bLeaderMoves ? FVector{0, 1, 0, 0} : kZeroVector;
        Player->Velocity = C.bPlayerMoves ? FVector{0, 1, 0, 0} : kZeroVector;
        Player->Controller = C.bPlayerHasController ? World->Player : nullptr;
        AI->MoveDestination = kZeroVector;
        UEGoalMain* Close = MakeGoal("ByPlayer", GOAL_FollowClosely);
        Close->GoalTarget = LeaderPawn;
        EXPECT_EQ(Run(&AEAIController::ExecGoalFollowClosely, Close), C.Result)
            << C.bLeaderMoves << C.bPlayerMoves;
        if (C.Result == 1)
        {
            EXPECT_EQ(AI->MoveDestination, C.bWalkedToTheTarget ? LeaderPawn->Location : Spot)
                << C.bPlayerMoves;
        }
    }
}

TEST_F(FollowGoalTest, NearAMovingTargetTheStepAsksForASpeedByDistanceAndOnAMoverTenTimesTheRatio)
{
    AEPawn* Target = CloseTarget();
    Target->Location = {1000, 0, 0, 0};
    AFollowTestMover* Lift = World->AddActor<AFollowTestMover>("Lift");
    Answer("GetMoveSpeed", 4, FloatBytes(600.0f));
    GTickDeltaTime = 1.0f; // the speed steps at most 1000 a second: one tick reaches it
    const FVector Spot{1000, 0, 0, 0};
    struct FCase
    {
        float Gap;
        float TargetSpeed;
        bool bOnMover;
        float Speed;
        s32 Kind;
    };
    const FCase Cases[] = {
        {25, 200, false, 100, 3}, // 200 x 25 / 50
        {25, 200, true, 500, 3},  // 200 x 25 / 10
        {40, 200, true, 600, 3},  // capped by the move-kind-3 speed
        {60, 200, false, 600, 3}, // beyond 50: the run speed
        {25, 0, false, 600, 2},   // a standing target: the walk speed
    };
    for (const FCase& C : Cases)
    {
        Pawn->Location = Spot + FVector{0, C.Gap, 0, 0};
        Pawn->WalkTopSpeed = 0.0f;
        Pawn->Velocity = kZeroVector;
        Pawn->AccelLimit = 800.0f;
        Target->Velocity = {C.TargetSpeed, 0, 0, 0};
        Target->Base = C.bOnMover ? Lift : nullptr;
        UEGoalMain* Close = MakeGoal("Step", GOAL_FollowClosely);
        Close->GoalTarget = Target;
        EXPECT_EQ(AI->FollowCloselyStep(Close, Spot, 35.0f), 0);
        EXPECT_EQ(Pawn->WalkTopSpeed, C.Speed) << C.Gap << " " << C.bOnMover;
        EXPECT_EQ(LastMoveSpeedKind(), C.Kind) << C.Gap;
        EXPECT_EQ(Pawn->AlertLevel, 3);
        EXPECT_NEAR(Pawn->Acceleration.Y, -800.0f, 0.01f);
    }
}

TEST_F(FollowGoalTest, ANeverFarPawnThatKeepsItsOwnRotationTurnsToItAndFloats)
{
    AEPawn* Target = CloseTarget();
    Target->Location = {1000, 0, 0, 0};
    Target->Rotation = {0, 16384, 0};
    Pawn->Rotation = {0, 3000, 0};
    Pawn->PawnFlags |= PAWN_NeverFar;
    UEGoalMain* Close = MakeGoal("Close", GOAL_FollowClosely);
    Close->GoalTarget = Target;
    EXPECT_EQ(Run(&AEAIController::ExecGoalFollowClosely, Close), 0);
    EXPECT_EQ(LastRotateYawAndRate().first, 16384);       // the target's rotation
    EXPECT_NE(Pawn->EPawnFlags & EPAWN_SkipTickTurn, 0u); // the goal turns the pawn itself
    ASSERT_FALSE(Pawn->PhysicsCalls.empty());
    EXPECT_EQ(Pawn->PhysicsCalls.back().Mode, 3);
    EXPECT_EQ(Pawn->PhysicsCalls.back().FloorNormal, (FVector{0, 0, 1, 0}));
    Pawn->bWantsOwnRotation = true;
    Run(&AEAIController::ExecGoalFollowClosely, Close);
    EXPECT_EQ(LastRotateYawAndRate().first, 3000);
}

TEST_F(FollowGoalTest, TheRunAtGoalDetonatesWithinItsDistanceUnlessFlaggedOrOnArrival)
{
    ATestEAIController* Foe = World->AddMember("Foe", "FoePawn");
    AEPawn* Target = static_cast<AEPawn*>(Foe->Pawn);
    Target->Tag = N("Victim");
    struct FCase
    {
        float Distance;
        bool bFlag;
        s32 Result;
    };
    for (const FCase C : {FCase{119, false, 1}, FCase{121, false, 0}, FCase{100, true, 0}})
    {
        Pawn->Events.clear();
        Target->Location = {0, C.Distance, 40, 0}; // the height does not count
        UEGoalMain* RunAt = MakeGoal("RunAt", GOAL_RunAt);
        RunAt->GoalTag = N("Victim");
        RunAt->GoalValue = 120.0f;
        if (C.bFlag) RunAt->GoalFlags |= GOALF_Flag;
        EXPECT_EQ(Run(&AEAIController::ExecGoalRunAt, RunAt), C.Result) << C.Distance;
        EXPECT_EQ(RunAt->GoalTarget, Target);
        EXPECT_EQ(RunAt->GoalMoveFlags, 4);
        EXPECT_NE(RunAt->GoalFlags & GOALF_FlagB, 0u);
        EXPECT_EQ(AI->FocusPoint, Target->Location);
        EXPECT_EQ(Count("Detonate"), C.Result == 1 ? 1u : 0u);
        if (C.Result == 1)
        {
            AActor* Detonated = nullptr;
            std::memcpy(&Detonated, Pawn->Events.back().Parms, sizeof(Detonated));
            EXPECT_EQ(Detonated, Target);
        }
    }
    // Re-aimed at the moving target once 0.25 s have passed, then every 0.1 s.
    UEGoalMain* Chase = MakeGoal("Chase", GOAL_RunAt);
    Chase->GoalTarget = Target;
    Target->Location = {0, 1000, 0, 0};
    GTickDeltaTime = 0.125f;
    Run(&AEAIController::ExecGoalRunAt, Chase);
    Target->Location = {0, 900, 0, 0};
    Run(&AEAIController::ExecGoalRunAt, Chase); // 0.25 s: not yet
    EXPECT_EQ(Chase->GoalLocation, (FVector{0, 1000, 0, 0}));
    Run(&AEAIController::ExecGoalRunAt, Chase);
    EXPECT_EQ(Chase->GoalLocation, (FVector{0, 900, 0, 0}));
    EXPECT_EQ(Chase->GoalTimer, 0.1f);
    Target->Location = {0, 800, 0, 0};
    Run(&AEAIController::ExecGoalRunAt, Chase);
    EXPECT_EQ(Chase->GoalLocation, (FVector{0, 800, 0, 0}));
    // A dead target ends it at once.
    Target->Health = 0;
    EXPECT_EQ(Run(&AEAIController::ExecGoalRunAt, Chase), 1);
}

TEST_F(FollowGoalTest, TheRunAtGoalFailsWithoutAReachableTargetInRange)
{
    UEGoalMain* Nobody = MakeGoal("Nobody", GOAL_RunAt);
    Nobody->GoalTag = N("Nobody");
    EXPECT_EQ(Run(&AEAIController::ExecGoalRunAt, Nobody), 2);
    ATestEAIController* Foe = World->AddMember("Foe", "FoePawn");
    AEPawn* Target = static_cast<AEPawn*>(Foe->Pawn);
    Target->Location = {5001, 0, 0, 0};
    UEGoalMain* Far = MakeGoal("Far", GOAL_RunAt);
    Far->GoalTarget = Target;
    EXPECT_EQ(Run(&AEAIController::ExecGoalRunAt, Far), 2);
    // A point without a target has nothing to run at.
    UEGoalMain* Point = MakeGoal("Point", GOAL_RunAt);
    Point->GoalLocation = {100, 0, 0, 0};
    EXPECT_EQ(Run(&AEAIController::ExecGoalRunAt, Point), 2);
    // No route to the target fails it; arriving detonates.
    GiveMarkers();
    Target->Location = {900, 0, 0, 0};
    UEGoalMain* NoRoute = MakeGoal("NoRoute", GOAL_RunAt);
    NoRoute->GoalTarget = Target;
    EXPECT_EQ(Run(&AEAIController::ExecGoalRunAt, NoRoute), 2);
    // Arrival (within reach of the pawn, away from its held point).
    AI->CurrentNavPoint = World->AddPatrolPoint("Held", FVector{400, 400, 0, 0});
    Pawn->Location = {50, 0, 0, 0};
    Target->Location = {60, 0, 0, 0};
    UEGoalMain* There = MakeGoal("There", GOAL_RunAt);
    There->GoalTarget = Target;
    There->GoalFlags |= GOALF_Flag;
    EXPECT_EQ(Run(&AEAIController::ExecGoalRunAt, There), 1);
    EXPECT_EQ(Count("Detonate"), 1u);
}

} // namespace

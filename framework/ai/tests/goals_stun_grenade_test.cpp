// The stun and grenade-throw goals in both programs: the multiplayer ones
// leave everything to script; the single-player stun releases the held
// player, and its throw checks the member nearest the player, plans the arc
// (rise, descent, floor) and runs until the pawn's throw is over.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/goal_fixture.h"

#include "framework/ai/goal_steps.h"

#include "core/tests/support/build_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class StunGrenadeGoalTest : public AIGoalTest
{
protected:
    void SetUp() override
    {
        AIGoalTest::SetUp();
        World->Traces.bClearByDefault = false;
        Pawn->Health = 100;
        Pawn->Rotation = {0, 0, 0}; // facing +X
        Pawn->CollisionHeight = 50.0f;
        Target = World->AddActor<ATestEPawn>("GrenadeTarget");
        Target->Health = 100;
        Target->Location = {600, 0, 0, 0};
        Target->CollisionHeight = 40.0f;
        Floor = World->AddActor<ATestActor>("GrenadeFloor");
        // The player stands beyond the target, nearest the controller's pawn.
        World->PlayerPawn->Location = {-100, 0, 0, 0};
        Throw = MakeGoal("ThrowGoal", 19);
        Throw->GoalTarget = Target;
    }
    // The rise is clear and the descent lands at Landing on Hit.
    void LandAt(AActor* Hit, const FVector& Landing)
    {
        World->Traces.QueueTrace(FScriptedTraces::Clear());
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Hit, Landing, {0, 0, 1, 0}, 0.5f));
    }

    ATestEPawn* Target = nullptr;
    ATestActor* Floor = nullptr;
    UEGoalMain* Throw = nullptr;
};

TEST_F(StunGrenadeGoalTest, MultiplayerThrowEndsAtOnceAndStunNeverEnds)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    UEGoalMain* Stun = MakeGoal("StunGoal", 18);
    AI->AIFlags |= AIF_ReleasePlayer;
    World->PlayerPawn->EPawnFlags |= EPAWN_SkipTickTurn;
    EXPECT_EQ(AI->ExecGoalThrowGrenade(Throw), GR_Ended);
    for (s32 Tick = 0; Tick < 3; ++Tick)
        EXPECT_EQ(AI->ExecGoalStun(Stun), GR_Running);
    EXPECT_EQ(Pawn->GrenadeFlags, 0u);
    EXPECT_TRUE(World->Traces.Traces.empty());
}

TEST_F(StunGrenadeGoalTest, StunReleasesTheHeldPlayerOrEndsWhileThePlayerTurns)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    UEGoalMain* Stun = MakeGoal("StunGoal", 18);
    // The release clears the hold on the player's controller, once.
    World->Player->StateFlags = EPLAYERSTATE_HeldByAI | EPLAYERSTATE_NoFarPawns;
    AI->AIFlags |= AIF_ReleasePlayer;
    EXPECT_EQ(AI->ExecGoalStun(Stun), GR_Ended);
    EXPECT_EQ(World->Player->StateFlags, EPLAYERSTATE_NoFarPawns);
    EXPECT_FALSE(AI->AIFlags & AIF_ReleasePlayer);
    // Without a controller on the player's pawn the release still ends the goal.
    World->PlayerPawn->Controller = nullptr;
    AI->AIFlags |= AIF_ReleasePlayer;
    EXPECT_EQ(AI->ExecGoalStun(Stun), GR_Ended);
    EXPECT_FALSE(AI->AIFlags & AIF_ReleasePlayer);
    // A player turning on the spot ends it too.
    World->PlayerPawn->EPawnFlags |= EPAWN_SkipTickTurn;
    EXPECT_EQ(AI->ExecGoalStun(Stun), GR_Ended);
    // Otherwise the controller attacks: the attack goal's start-up runs.
    World->PlayerPawn->EPawnFlags &= ~EPAWN_SkipTickTurn;
    Stun->GoalTarget = World->PlayerPawn;
    AI->ExecGoalStun(Stun);
    EXPECT_TRUE(Stun->GoalFlags & GOALF_Initialized);
    EXPECT_TRUE(AI->AIFlags & AIF_UpperBodyAim);
}

TEST_F(StunGrenadeGoalTest, ThrowNeedsTheMemberNearestThePlayerAtLeast350FromTheTarget)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ATestEAIController* Near = World->AddMember("NearMember", "NearPawn");
    World->PlayerPawn->Location = {600, 500, 0, 0};
    struct FCase
    {
        float NearY; // the near member's distance from the target, sideways
        s32 Expected;
    };
    for (const FCase& C : {FCase{350.0f, GR_Running}, FCase{349.0f, GR_Failed}})
    {
        Pawn->GrenadeFlags = 0;
        World->Traces.Traces.clear();
        Near->AIPawn->Location = {600, C.NearY, 0, 0};
        LandAt(Target, Target->Location);
        EXPECT_EQ(AI->ExecGoalThrowGrenade(Throw), C.Expected) << C.NearY;
        EXPECT_EQ(World->Traces.Traces.size(), C.Expected == GR_Running ? 2u : 0u) << C.NearY;
    }
}

TEST_F(StunGrenadeGoalTest, ThrowRunsUntilThePawnsThrowIsOverAndCountsGrenades)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    struct FCase
    {
        s32 Grenades;
        s32 After;
    };
    for (const FCase& C : {FCase{3, 2}, FCase{AIPAWN_UnlimitedGrenades, AIPAWN_UnlimitedGrenades}})
    {
        Pawn->GrenadeCount = C.Grenades;
        Pawn->GrenadeFlags = 0;
        LandAt(Target, Target->Location);
        EXPECT_EQ(AI->ExecGoalThrowGrenade(Throw), GR_Running);
        EXPECT_EQ(Pawn->GrenadeCount, C.After);
        EXPECT_EQ(Pawn->GrenadeFlags, AIPAWN_GrenadeThrowing | AIPAWN_GrenadeThrowStarted);
        // No second plan while the pawn throws; done once script clears the throwing bit.
        const size_t Traced = World->Traces.Traces.size();
        EXPECT_EQ(AI->ExecGoalThrowGrenade(Throw), GR_Running);
        Pawn->GrenadeFlags &= ~AIPAWN_GrenadeThrowing;
        EXPECT_EQ(AI->ExecGoalThrowGrenade(Throw), GR_Ended);
        EXPECT_EQ(Pawn->GrenadeFlags, 0u);
        EXPECT_EQ(Pawn->GrenadeCount, C.After);
        EXPECT_EQ(World->Traces.Traces.size(), Traced);
    }
}

TEST_F(StunGrenadeGoalTest, ThrowFailsWithoutPawnTargetOrLife)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Throw->GoalTarget = Floor; // not a pawn
    EXPECT_EQ(AI->ExecGoalThrowGrenade(Throw), GR_Failed);
    Throw->GoalTarget = Target;
    Pawn->Health = 0;
    EXPECT_EQ(AI->ExecGoalThrowGrenade(Throw), GR_Failed);
    Pawn->Health = 100;
    AI->Pawn = nullptr;
    EXPECT_EQ(AI->ExecGoalThrowGrenade(Throw), GR_Failed);
    EXPECT_EQ(Pawn->GrenadeFlags, 0u);
    EXPECT_TRUE(World->Traces.Traces.empty());
}

TEST_F(StunGrenadeGoalTest, ArcLandingMustBeNearTheTargetAndFarFromTheThrower)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    struct FCase
    {
        float TargetX;
        float LandingX;
        s32 Expected;
    };
    const FCase Cases[] = {
        {600.0f, 850.0f, 1}, // 250 from the target
        {600.0f, 850.1f, 0}, // 250.1
        {500.0f, 349.0f, 0}, // 151 from the target but 349 from the thrower
        {500.0f, 350.0f, 1}, // 350 from the thrower
    };
    for (const FCase& C : Cases)
    {
        Target->Location = {C.TargetX, 0, 0, 0};
        LandAt(Floor, {C.LandingX, 0, 0, 0});
        EXPECT_EQ(AI->ChooseGrenadeThrow(Target), C.Expected) << C.LandingX;
    }
}

TEST_F(StunGrenadeGoalTest, ArcRefusesBlockedRisesMarkedActorsAndMissingFloors)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    const FVector AtTarget = Target->Location;
    // A rise into anything refuses.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Floor, {10, 0, 0, 0}, {0, 0, 1, 0}, 0.1f));
    EXPECT_EQ(AI->ChooseGrenadeThrow(Target), 0);
    // The descent hitting the target accepts at once.
    LandAt(Target, {0, 0, 0, 0});
    EXPECT_EQ(AI->ChooseGrenadeThrow(Target), 1);
    // Marked actors on the descent refuse: 0x4 of the first flag word counts
    // there, and the bits both checks share.
    struct FMark
    {
        u32 Runtime;
        u32 Collision;
    };
    for (const FMark& M :
         {FMark{0x4, 0}, FMark{0x20000, 0}, FMark{0x40000, 0}, FMark{0x100000, 0}, FMark{0, 0x400}})
    {
        Floor->RuntimeFlags = M.Runtime;
        Floor->CollisionFlags = M.Collision;
        LandAt(Floor, AtTarget);
        EXPECT_EQ(AI->ChooseGrenadeThrow(Target), 0) << M.Runtime << " " << M.Collision;
    }
    // A clear descent traces down to below the target's feet: no floor
    // refuses; a floor with 0x4 is still fine there; 0x400 of the third word is not.
    World->Traces.Traces.clear();
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_EQ(AI->ChooseGrenadeThrow(Target), 0);
    ASSERT_EQ(World->Traces.Traces.size(), 3u);
    const FScriptedTraces::FTraceCall& Drop = World->Traces.Traces[2];
    EXPECT_EQ(Drop.Start, World->Traces.Traces[1].End);
    EXPECT_FLOAT_EQ(Drop.End.X, Drop.Start.X);
    EXPECT_FLOAT_EQ(Drop.End.Y, Drop.Start.Y);
    EXPECT_FLOAT_EQ(Drop.End.Z, -50.0f); // target Z 0, height 40, 10 more
    for (const auto& Call : World->Traces.Traces)
    {
        EXPECT_EQ(Call.TraceFlags, 87u);
        EXPECT_EQ(Call.Source, Pawn);
    }
    for (const FMark& M : {FMark{0x4, 0}, FMark{0, 0x400}})
    {
        Floor->RuntimeFlags = M.Runtime;
        Floor->CollisionFlags = M.Collision;
        World->Traces.QueueTrace(FScriptedTraces::Clear());
        World->Traces.QueueTrace(FScriptedTraces::Clear());
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Floor, AtTarget, {0, 0, 1, 0}, 0.5f));
        EXPECT_EQ(AI->ChooseGrenadeThrow(Target), M.Collision ? 0 : 1) << M.Runtime;
    }
}

TEST_F(StunGrenadeGoalTest, ArcVelocityAndApexFollowTheReach)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    struct FCase
    {
        float TargetX;
        bool bTurning; // the thrower's state bit 0x2: the reach is 100 whatever the distance
        float Reach;
    };
    for (const FCase& C : {FCase{600.0f, false, 500.0f}, FCase{1600.0f, true, 100.0f}})
    {
        Target->Location = {C.TargetX, 0, 0, 0};
        Pawn->EPawnFlags = C.bTurning ? u32(EPAWN_SkipTickTurn) : 0u;
        World->Traces.Traces.clear();
        LandAt(Target, Target->Location);
        EXPECT_EQ(AI->ChooseGrenadeThrow(Target), 1);
        const float Time = C.Reach / 500.0f;
        const FVector& V = AI->GrenadeThrowVelocity;
        EXPECT_NEAR(V.X, 500.0f, 1e-3f);
        EXPECT_NEAR(V.Y, 0.0f, 1e-3f);
        EXPECT_NEAR(V.Z, 0.45f * 981.0f * Time, 1e-3f);
        ASSERT_EQ(World->Traces.Traces.size(), 2u);
        const FVector& Apex = World->Traces.Traces[0].End;
        EXPECT_NEAR(Apex.X, 0.5f * C.Reach - 17.65f, 1e-3f);
        EXPECT_NEAR(std::fabs(Apex.Y), 58.19f, 1e-3f);
        EXPECT_NEAR(Apex.Z, V.Z * V.Z / (2.0f * 981.0f) + 62.7f, 1e-2f);
        const FVector& Down = World->Traces.Traces[1].End;
        EXPECT_EQ(World->Traces.Traces[1].Start, Apex);
        EXPECT_NEAR(Down.X, C.Reach - 17.65f, 1e-3f);
        EXPECT_NEAR(Down.Z, -60.0f, 1e-3f);
    }
}

TEST_F(StunGrenadeGoalTest, TargetWithinTheHandsReachGivesNoThrowAndNoNaN)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    for (float X : {100.0f, 60.0f})
    {
        Target->Location = {X, 0, 0, 0};
        EXPECT_EQ(AI->ChooseGrenadeThrow(Target), 0) << X;
        const FVector& V = AI->GrenadeThrowVelocity;
        EXPECT_TRUE(std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z)) << X;
        EXPECT_TRUE(World->Traces.Traces.empty()) << X;
    }
}

} // namespace

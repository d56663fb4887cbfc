// Reachability: the arrival rule, the actor reach test and its shortcuts,
// the simulated walk with its step budget, ledges and drops, the walking
// step, the landing prediction and the controller's line of sight.
#include "engine/world/tests/support/pawn_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_path_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// A scout with the neutral actor slots, blocked by what blocks players.
class ATestScout : public TNeutralActorSlots<AScout>
{
    DECLARE_CLASS(ATestScout, AScout, 0, Core)
public:
    ATestScout() {}
    s32 GetCollisionResponseTo(AActor* Other) override { return AActor::GetCollisionResponseTo(Other); }
};

class Reachability : public PawnFixture
{
protected:
    const char* Prefix() const override { return "PRe"; }
    void SetUp() override
    {
        PawnFixture::SetUp();
        // The class's own height is the pawn's: limits of 40 up and down.
        UObject* Defaults = Pawn->GetClass()->GetDefaultObject();
        ASSERT_NE(Defaults, nullptr);
        appObjectField(Defaults, &AActor::CollisionHeight) = 40.0f;
        Pawn->bWalks = true;
        Pawn->PawnFlags |= PAWN_CanWalk;
        Level->Model = nullptr; // floors and walls are actors: no level geometry in the way
    }
    // A static box floor whose top is at height 0 from X0 to X1.
    ACollisionActor* Floor(float X0, float X1)
    {
        return Wall(V((X0 + X1) * 0.5f, 0, -50), V((X1 - X0) * 0.5f, 400, 50));
    }
    // The pawn standing 2 units above a floor at height 0.
    static constexpr float kStandZ = 42.0f;
};

TEST_F(Reachability, ArrivalCountsEachSidesLimitAndTheGoalsSize)
{
    struct FCase
    {
        FVector Offset;
        bool Reached;
    };
    const FCase Cases[] = {
        {V(0, 0, 40), true},                             // exactly the up limit 2 x 40 - 40
        {V(0, 0, -40), true},                            // exactly the down limit
        {V(20, 0, 0), true},                             // on the radius
        {V(20.01f, 0, 0), false},                        // outside it
        {V(0, 0, 80.01f), false},                        // more than twice the limit, whatever the floor
        {V(0, 0, -80.01f), false}, {V(0, 0, 60), false}, // between the limits: no floor under the pawn
    };
    for (const FCase& C : Cases)
        EXPECT_EQ(Pawn->HasReachedPoint(C.Offset, nullptr) != 0, C.Reached)
            << C.Offset.X << " " << C.Offset.Z;

    // A pawn goal widens the radius by min(1.5 R, ContactRange) plus its radius.
    APhysicsPawn* Other = new (Package(), Named("Other")) APhysicsPawn;
    Other->KindFlags |= KF_Pawn;
    Other->CollisionRadius = 10.0f;
    Other->CollisionHeight = 40.0f;
    Pawn->ContactRange = 100.0f;
    EXPECT_TRUE(Pawn->HasReachedPoint(V(60, 0, 0), Other)); // 20 + 30 + 10
    EXPECT_FALSE(Pawn->HasReachedPoint(V(60.1f, 0, 0), Other));
    Pawn->ContactRange = 5.0f;
    EXPECT_TRUE(Pawn->HasReachedPoint(V(35, 0, 0), Other)); // 20 + 5 + 10
    EXPECT_FALSE(Pawn->HasReachedPoint(V(36, 0, 0), Other));
}

TEST_F(Reachability, BetweenTheLimitsOnlyAWalkableSlopeCounts)
{
    FScriptedTraces Traces;
    auto Slope = [&](float Z) {
        Traces.QueueTrace(
            FScriptedTraces::Blocked(Info, Pawn->Location, V(std::sqrt(1 - Z * Z), 0, Z), 0.5f));
    };
    // Normal Z 0.8: the slope's tangent is 0.75.
    Slope(0.8f);
    EXPECT_TRUE(Pawn->HasReachedPoint(V(0, 0, -54), nullptr)); // below: 54 < 40 + 20 x 0.75
    ASSERT_EQ(Traces.Traces.size(), 1u);
    EXPECT_EQ(Traces.Traces[0].End, Pawn->Location - V(0, 0, 6));
    EXPECT_EQ(Traces.Traces[0].Extent, V(20, 20, 40));
    EXPECT_EQ(Traces.Traces[0].TraceFlags, 70u);
    Slope(0.8f);
    EXPECT_TRUE(Pawn->HasReachedPoint(V(0, 0, 76), nullptr)); // above: 76 < 40 + (80 + 15 - 20) x 0.75
    // A goal of height 10 raises the limits to 50; above, its radius 30
    // allows 40 + (30 + 15 - 20) x 0.75 = 58.75.
    ACollisionActor* Mid = Cyl(V(500, 0), 30, 10);
    Slope(0.8f);
    EXPECT_TRUE(Pawn->HasReachedPoint(V(0, 0, 58), Mid));
    Slope(0.8f);
    EXPECT_FALSE(Pawn->HasReachedPoint(V(0, 0, 60), Mid));
    // A goal no wider than the pawn is not reached from above.
    ACollisionActor* Small = Cyl(V(500, 0), 20, 10);
    Slope(0.8f);
    EXPECT_FALSE(Pawn->HasReachedPoint(V(0, 0, 60), Small));
    // Flat floor and floor steeper than 0.65 never count.
    for (const float Z : {1.0f, 0.95f, 0.6f})
    {
        Slope(Z);
        EXPECT_FALSE(Pawn->HasReachedPoint(V(0, 0, 45), nullptr)) << Z;
    }
}

TEST_F(Reachability, AnActorIsReachedWithinRangeInSightAndOnFoot)
{
    Floor(-500, 2000);
    Pawn->Location = V(0, 0, kStandZ);
    Pawn->bWalks = false;
    ACollisionActor* Goal = Cyl(V(300, 0, kStandZ), 10, 40);
    Pawn->ReachableX = {300.0f, 1700.0f};
    EXPECT_EQ(Pawn->CanReachActor(Goal, 0, 0, 0), 0x101);
    ASSERT_EQ(Pawn->Asked.size(), 1u);
    EXPECT_EQ(Pawn->Asked[0].first, V(0, 0, kStandZ)) << "asked from where it stands";
    EXPECT_EQ(Pawn->Location, V(0, 0, kStandZ));

    // Beyond 1600 units: 0 though the line is clear, and no walk.
    ACollisionActor* Far = Cyl(V(1700, 0, kStandZ), 10, 40);
    EXPECT_EQ(Pawn->CanReachActor(Far, 0, 0, 0), 0);
    // A pawn that cannot walk, and a goal in water.
    Pawn->PawnFlags &= ~u32(PAWN_CanWalk);
    EXPECT_EQ(Pawn->CanReachActor(Goal, 0, 0, 0), 0);
    Pawn->PawnFlags |= PAWN_CanWalk;
    ATestPhysicsVolume* Water = new (Package(), Named("Water")) ATestPhysicsVolume;
    Water->VolumeFlags = 0x1;
    Goal->PhysicsVolume = Water;
    EXPECT_EQ(Pawn->CanReachActor(Goal, 0, 0, 0), 0);
    Goal->PhysicsVolume = nullptr;
    EXPECT_EQ(Pawn->Asked.size(), 1u);

    // Out of sight behind a wall, unless the sight check is skipped.
    Wall(V(150, 0, 100), V(5, 100, 100))->RuntimeFlags |= RF_WorldGeometry; // what sight lines test
    EXPECT_EQ(Pawn->CanReachActor(Goal, 0, 0, 0), 0);
    EXPECT_EQ(Pawn->CanReachActor(Goal, 1, 0, 0), 0x101);
    EXPECT_EQ(Pawn->Asked.size(), 2u);
}

TEST_F(Reachability, PawnsInContactAndTheAnchorNeedNoWalk)
{
    Pawn->bWalks = false;
    Pawn->Location = V(0, 0, kStandZ);
    APhysicsPawn* Other = new (Package(), Named("Other")) APhysicsPawn;
    Other->KindFlags |= KF_Pawn;
    Other->CollisionRadius = 20.0f;
    Other->Location = V(70, 0, kStandZ);
    Pawn->ContactRange = 100.0f;
    EXPECT_EQ(Pawn->CanReachActor(Other, 1, 0, 0), 1); // 20 + 30 + 20 reaches 70
    Other->Location = V(71, 0, kStandZ);
    EXPECT_EQ(Pawn->CanReachActor(Other, 1, 0, 0), 0);
    EXPECT_EQ(Pawn->Asked.size(), 1u) << "only the farther pawn was walked to";

    // Standing at its anchor: reached without a walk, unless told not to.
    ATestPathNode* Anchor = new (Package(), Named("Anchor")) ATestPathNode;
    Anchor->Level = Level;
    Anchor->LevelInfo = Info;
    Anchor->KindFlags |= KF_NavigationPoint;
    Anchor->RuntimeFlags |= RF_TraceGroupSelect;
    Anchor->Location = V(15, 0, kStandZ);
    Pawn->CurrentNavPoint = Anchor;
    EXPECT_EQ(Pawn->CanReachActor(Anchor, 1, 0, 0), 1);
    EXPECT_EQ(Pawn->Asked.size(), 1u);
    EXPECT_EQ(Pawn->CanReachActor(Anchor, 1, 1, 0), 0);
    EXPECT_EQ(Pawn->Asked.size(), 2u);
}

TEST_F(Reachability, AWalkOnOpenFloorEndsWithItsStepBudget)
{
    // One plane under the whole way; steps of 128.
    ACollisionActor* Ground = Plane(V(6400, 0), V(0, 0, 1));
    struct FCase
    {
        bool PawnFlag;
        float Distance;
        s32 Result;
    };
    const FCase Cases[] = {
        {false, 100 * 128.0f + 15.0f, 1}, // 100 steps bring it within its radius
        {false, 100 * 128.0f + 25.0f, 0}, // a step more would
        {true, 40 * 128.0f + 15.0f, 1},   // the pawn flag allows 40
        {true, 40 * 128.0f + 25.0f, 0},
    };
    for (const FCase& C : Cases)
    {
        StandOn(Ground, 0, 0, 2.0f);
        const FVector Start = Pawn->Location;
        Pawn->Velocity = V(5, 6, 7);
        if (C.PawnFlag)
            Pawn->KindFlags |= KF_PlayerKind;
        else
            Pawn->KindFlags &= ~u32(KF_PlayerKind);
        EXPECT_EQ(Pawn->CheckReachability(V(C.Distance, 0, Start.Z), nullptr, 0x100, 0), C.Result ? 0x101 : 0)
            << C.Distance;
        EXPECT_EQ(Pawn->Location, Start) << "put back";
        EXPECT_EQ(Pawn->Velocity, V(5, 6, 7));
    }
}

TEST_F(Reachability, ALedgeShortensALongStepButEndsAShortOne)
{
    Floor(-200, 300);
    // 128, 256, then the whole rest to 380 is past the edge: the step
    // becomes 35 and the walk goes on from where the pawn stands, at 380.
    Pawn->Location = V(0, 0, kStandZ);
    EXPECT_EQ(Pawn->CheckReachability(V(380, 0, kStandZ), nullptr, 0, 0), 1);
    EXPECT_EQ(Pawn->Location, V(0, 0, kStandZ));
    // Farther on (384 past the edge, then a 35-unit step to 419 meets no
    // floor again): failure.
    EXPECT_EQ(Pawn->CheckReachability(V(450, 0, kStandZ), nullptr, 0, 0), 0);
}

TEST_F(Reachability, OutsideTheLevelOrInAHazardTheWalkFails)
{
    Floor(-200, 300);
    Pawn->Location = V(0, 0, kStandZ);
    // Outside the level a ledge is no reason to try shorter steps.
    Pawn->ZoneNumber = 0;
    EXPECT_EQ(Pawn->CheckReachability(V(380, 0, kStandZ), nullptr, 0, 0), 0);
    Pawn->ZoneNumber = 1;
    // Touching a hazard that hurts it, the pawn fails after its first step,
    // though the point is in reach; a point it stands at needs no step.
    ATestPhysicsVolume* Hazard = new (Package(), Named("Hazard")) ATestPhysicsVolume;
    Hazard->VolumeFlags = 0x2;
    Hazard->HazardRate = 1.0f;
    Hazard->HazardKind = Info; // the pawn is immune to no hazard
    Pawn->Touching.AddItem(Hazard);
    EXPECT_EQ(Pawn->CheckReachability(V(200, 0, kStandZ), nullptr, 0, 0), 0);
    EXPECT_EQ(Pawn->CheckReachability(V(10, 0, kStandZ), nullptr, 0, 0), 1);
    Pawn->Touching.Empty();
    EXPECT_EQ(Pawn->CheckReachability(V(200, 0, kStandZ), nullptr, 0, 0), 1);
}

TEST_F(Reachability, AGapUnderTheMiddleOfThePawnIsADrop)
{
    // Floors on both sides of a 24-unit gap at 244..268: the walking probe
    // (radius 20) stands on both edges at 256, the narrower drop probe falls
    // through.
    Floor(-200, 244);
    Floor(268, 800);
    Pawn->Location = V(0, 0, kStandZ);
    EXPECT_EQ(Pawn->CheckReachability(V(500, 0, kStandZ), nullptr, 0, 0), 0x1 | 0x8);
    EXPECT_EQ(Pawn->CheckReachability(V(200, 0, kStandZ), nullptr, 0, 0), 0x1);
}

TEST_F(Reachability, TheWalkingStepClimbsAndTouchesItsGoal)
{
    Floor(-500, 500);
    Pawn->Location = V(0, 0, kStandZ);
    // A 30-unit block ahead is climbed: the pawn ends on it.
    Wall(V(115, 0, 15), V(50, 100, 15));
    FTraceHit Hit;
    EXPECT_EQ(Pawn->WalkStepTest(V(128, 0, 50), Hit, nullptr, 4.1f), 1);
    EXPECT_NEAR(Pawn->Location.Z, 30.0f + 40.0f + 1.8f, 0.01f);
    EXPECT_NEAR(Pawn->Location.X, 128.0f, 0.01f);
    // A goal in the way is touched.
    Pawn->Location = V(0, 0, kStandZ);
    ACollisionActor* Goal = Wall(V(-100, 0, 60), V(10, 100, 60));
    EXPECT_EQ(Pawn->WalkStepTest(V(-128, 0, 0), Hit, Goal, 4.1f), 5);
    // A move of less than the minimum is stuck.
    Pawn->Location = V(0, 0, kStandZ);
    EXPECT_EQ(Pawn->WalkStepTest(V(3, 0, 0), Hit, nullptr, 4.1f), 0);
    // A push-through obstacle (blocking actors, not players) ends the step
    // where it stopped the pawn.
    ACollisionActor* Door = Wall(V(0, 100, 100), V(100, 10, 100));
    Door->CollisionFlags &= ~u32(CF_BlockPlayers);
    Door->MotionFlags |= MF_PushThrough;
    EXPECT_EQ(Pawn->WalkStepTest(V(0, 128, 0), Hit, nullptr, 4.1f), 3);
    EXPECT_NEAR(Pawn->Location.Y, 90.0f - 20.0f - 1.8f, 0.01f);
    // One that blocks players too is climbed at like any wall.
    Door->CollisionFlags |= CF_BlockPlayers;
    Pawn->Location = V(0, 0, kStandZ);
    EXPECT_NE(Pawn->WalkStepTest(V(0, 128, 0), Hit, nullptr, 4.1f), 3);
}

TEST_F(Reachability, LandingPredictionStopsInWaterAndPutsThePawnBack)
{
    Volume->Gravity = V(0, 0, -1000);
    Pawn->SafeFallSpeed = 2000.0f;
    Pawn->Location = V(0, 0, 500);
    // Falls 200 units onto a floor: lands there.
    Plane(V(0, 0, 300), V(0, 0, 1));
    EXPECT_TRUE(Pawn->PredictLanding(V(0, 0, 0), 0));
    EXPECT_EQ(Pawn->Location, V(0, 0, 500));
    EXPECT_TRUE(Pawn->PredictLanding(V(0, 0, 0), 1));
    EXPECT_NEAR(Pawn->Location.Z, 341.8f, 0.01f);

    // From inside a water volume: one step, kept where it ended.
    Pawn->Location = V(0, 0, 500);
    Volume->VolumeFlags = 0x1;
    EXPECT_TRUE(Pawn->PredictLanding(V(100, 0, 0), 1));
    const FVector V1 = Pawn->CalcVelocityStep(V(100, 0, 0), Volume->Gravity, 0.1f);
    EXPECT_NEAR(Pawn->Location.X, V1.X * 0.1f, 1e-3f);
    EXPECT_NEAR(Pawn->Location.Z, 500.0f + V1.Z * 0.1f, 1e-3f);

    // Faster than the safe fall speed: back at the start, no landing.
    Volume->VolumeFlags = 0;
    Pawn->Location = V(0, 0, 500);
    Pawn->SafeFallSpeed = 150.0f;
    EXPECT_FALSE(Pawn->PredictLanding(V(0, 0, 0), 1));
    EXPECT_EQ(Pawn->Location, V(0, 0, 500));
}

TEST_F(Reachability, AScoutRecordsItsFastestLanding)
{
    Plane(V(0, 0, 300), V(0, 0, 1));
    ATestScout* Scout = new (Package(), Named("Scout")) ATestScout;
    Scout->Level = Level;
    Scout->LevelInfo = Info;
    Scout->AttachFlags |= AF_Movable;
    Scout->CollisionFlags |= CF_CollideActors | CF_CollideWorld;
    Scout->CollisionRadius = 20.0f;
    Scout->CollisionHeight = 40.0f;
    Scout->PhysicsVolume = Volume;
    Scout->ZoneNumber = 1;
    Scout->SafeFallSpeed = 2000.0f;
    Scout->Location = V(0, 0, 500);
    // Seven free steps of 0.1 s fall 140 units; the eighth lands at 341.8,
    // 18.2 units below where it began: a landing speed of 182.
    EXPECT_TRUE(Scout->PredictLanding(V(0, 0, 0), 0));
    EXPECT_NEAR(Scout->MaxLandingSpeed, 182.0f, 0.1f);
    Scout->MaxLandingSpeed = 500.0f;
    EXPECT_TRUE(Scout->PredictLanding(V(0, 0, 0), 0));
    EXPECT_EQ(Scout->MaxLandingSpeed, 500.0f) << "the fastest is kept";
}

class LineOfSight : public Reachability
{
protected:
    const char* Prefix() const override { return "PLs"; }
    void SetUp() override
    {
        Reachability::SetUp();
        Traces = std::make_unique<FScriptedTraces>();
        Traces->bClearByDefault = true;
        Target = Cyl(V(1000, 0, 0), 50, 40);
        Pawn->ViewHeight = 30.0f;
        Pawn->Location = V(0, 0, 0);
    }
    void TearDown() override
    {
        Traces.reset();
        Reachability::TearDown();
    }
    void Block(const FVector& End)
    {
        Traces->OnSegment(Eye(), End, FScriptedTraces::Blocked(Info, End, V(-1, 0), 0.5f));
    }
    FVector Eye() const { return V(0, 0, 30); }
    std::vector<FVector> Ends() const
    {
        std::vector<FVector> Out;
        for (const auto& T : Traces->Traces)
            Out.push_back(T.End);
        return Out;
    }
    std::unique_ptr<FScriptedTraces> Traces;
    ACollisionActor* Target = nullptr;
};

TEST_F(LineOfSight, TheEnemyIsSeenByItsCentreOrEyesAndRemembered)
{
    APhysicsPawn* Enemy = new (Package(), Named("Enemy")) APhysicsPawn;
    Enemy->Location = V(800, 100, 0);
    Enemy->ViewHeight = 50.0f;
    Controller->CurrentEnemy = Enemy;
    Block(Enemy->Location);
    EXPECT_TRUE(Controller->LineOfSightTest(Enemy, 0));
    EXPECT_EQ(Ends(), (std::vector<FVector>{V(800, 100, 0), V(800, 100, 50)}));
    EXPECT_EQ(Traces->Traces[0].TraceFlags, 198u);
    EXPECT_EQ(Traces->Traces[0].Source, Pawn);
    EXPECT_EQ(Controller->EnemySeenAt, V(800, 100, 0));
    EXPECT_EQ(Controller->ViewerSeenFrom, V(0, 0, 0));
    Block(V(800, 100, 50));
    Controller->EnemySeenAt = V(1, 2, 3);
    EXPECT_FALSE(Controller->LineOfSightTest(Enemy, 0));
    EXPECT_EQ(Controller->EnemySeenAt, V(1, 2, 3));
    EXPECT_FALSE(Controller->LineOfSightTest(nullptr, 0));
}

TEST_F(LineOfSight, OthersAreSeenByCentreHeadOrTheTwoSideCorners)
{
    // Centre blocked: the head (0.8 x height up), then the two corners that
    // are neither the nearest to the view point nor the farthest from it,
    // in corner order. On the X axis (950, -50) and (950, 50) are equally
    // near: the first of them and the last of the far pair are set aside.
    const FVector Centre = V(1000, 0, 0), Head = V(1000, 0, 32);
    for (const FVector& End : {Centre, Head, V(1050, -50, 0), V(950, 50, 0)})
        Block(End);
    EXPECT_FALSE(Controller->LineOfSightTest(Target, 0));
    EXPECT_EQ(Ends(), (std::vector<FVector>{Centre, Head, V(1050, -50, 0), V(950, 50, 0)}));

    struct FCase
    {
        FVector Eye;
        FVector First, Second;
    };
    const FCase Cases[] = {
        // Nearest (950, -50), farthest (1050, 50).
        {V(0, -600, 0), V(1050, -50, 0), V(950, 50, 0)},
        // Nearest (1050, -50), farthest (950, 50).
        {V(2000, -600, 0), V(950, -50, 0), V(1050, 50, 0)},
    };
    for (const FCase& C : Cases)
    {
        Traces.reset();
        Traces = std::make_unique<FScriptedTraces>();
        Traces->bClearByDefault = true;
        Pawn->Location = C.Eye - V(0, 0, 30);
        for (const FVector& End : {Centre, Head, C.First, C.Second})
            Traces->OnSegment(C.Eye, End, FScriptedTraces::Blocked(Info, End, V(-1, 0), 0.5f));
        EXPECT_FALSE(Controller->LineOfSightTest(Target, 0));
        EXPECT_EQ(Ends(), (std::vector<FVector>{Centre, Head, C.First, C.Second})) << C.Eye.X;
        // The second corner clear: seen.
        Traces.reset();
        Traces = std::make_unique<FScriptedTraces>();
        Traces->bClearByDefault = true;
        for (const FVector& End : {Centre, Head, C.First})
            Traces->OnSegment(C.Eye, End, FScriptedTraces::Blocked(Info, End, V(-1, 0), 0.5f));
        EXPECT_TRUE(Controller->LineOfSightTest(Target, 0));
        EXPECT_EQ(Ends().back(), C.Second);
    }
}

TEST_F(LineOfSight, DistanceAndQuickChecksCutTheWork)
{
    Block(V(1000, 0, 0));
    // Quick: the head only, or the sides only with the side-check flag.
    EXPECT_TRUE(Controller->LineOfSightTest(Target, 1));
    EXPECT_EQ(Ends().back(), V(1000, 0, 32));
    Block(V(1000, 0, 32));
    EXPECT_FALSE(Controller->LineOfSightTest(Target, 1));
    Controller->ControllerFlags |= CTRL_SightToggle;
    const size_t Before = Traces->Traces.size();
    EXPECT_TRUE(Controller->LineOfSightTest(Target, 1));
    EXPECT_EQ(Traces->Traces.size(), Before + 2) << "centre, then a side corner";

    // Beyond 2000 units only a player sees, and only pawns; beyond 8000 nobody.
    Target->Location = V(3000, 0, 0);
    Block(V(3000, 0, 0));
    EXPECT_FALSE(Controller->LineOfSightTest(Target, 0));
    Controller->ControllerFlags |= CTRL_Player;
    EXPECT_FALSE(Controller->LineOfSightTest(Target, 0));
    Target->KindFlags |= KF_Pawn;
    EXPECT_TRUE(Controller->LineOfSightTest(Target, 0));
    Target->Location = V(8100, 0, 0);
    Block(V(8100, 0, 0));
    EXPECT_FALSE(Controller->LineOfSightTest(Target, 0));
    // A tiny target far away has no sides to look at.
    Target->Location = V(1900, 0, 0);
    Target->CollisionRadius = 10.0f; // 100 / 1900² below 0.0001
    Block(V(1900, 0, 0));
    Block(V(1900, 0, 32));
    const size_t Now = Traces->Traces.size();
    EXPECT_FALSE(Controller->LineOfSightTest(Target, 0));
    EXPECT_EQ(Traces->Traces.size(), Now + 2);
}

} // namespace

// The robot pawn: the catch-up behind its player's view (distance, view
// and the three candidates turned about the viewer), what holds it, the
// player index bound, the push away from its player, braking, the shadow
// hand-out, the visibility bones and the free-space native; the
// single-player robot's one player and its tick without bone attachments.
#include "game/creatures.h"
#include "game/tests/support/korvath_doubles.h"

#include "core/base/program_variant.h"
#include "core/tests/support/build_matrix.h"
#include "core/tests/support/test_values.h"
#include "engine/gameplay/volumes.h"

#include <gtest/gtest.h>

#include <cmath>

class ATestKVTRobix : public TEPawnSlots<AKVTRobix>
{
    DECLARE_CLASS(ATestKVTRobix, AKVTRobix, 0, Core)
public:
    ATestKVTRobix() {}
    void StepSwimmingPhysics(float DeltaTime, s32 Iterations) override
    {
        AKVTRobix::StepSwimmingPhysics(DeltaTime, Iterations);
    }
    AActor* GetShadow() override { return AKVTRobix::GetShadow(); }
    void UpdateAttachedActors() override
    {
        ++AttachmentUpdates;
        AKVTRobix::UpdateAttachedActors();
    }
    s32 AttachmentUpdates = 0;
};

namespace
{

float HorizontalDistance(const FVector& A, const FVector& B)
{
    return std::sqrt((A.X - B.X) * (A.X - B.X) + (A.Y - B.Y) * (A.Y - B.Y));
}

class RobotPawn : public KorvathCompanionTest
{
protected:
    void SetUp() override
    {
        KorvathCompanionTest::SetUp();
        Robot = World->AddActor<ATestKVTRobix>("KRRobot");
        Robot->AttachFlags |= AF_Movable;
        Robot->CollisionFlags |= CF_CollideWorld;
        Robot->ZoneNumber = 1;
        Robot->CollisionRadius = 20;
        Robot->CollisionHeight = 40;
        World->Game->PlayerController1 = World->Player;
        World->Player->EPawn = World->PlayerPawn;
        World->PlayerPawn->Controller = World->Player;
        World->PlayerPawn->Location = V(0, 0, 10);
        World->PlayerPawn->CollisionRadius = 30;
        // The view stands at the player's place, looking along +x.
        World->Player->Location = V(0, 0, 60);
        World->Player->Rotation = {0, 0, 0};
    }
    ATestKVTRobix* Robot = nullptr;
};

TEST_F(RobotPawn, OnlyAFarCompanionOutOfViewIsCaughtUp)
{
    World->Traces.bClearByDefault = true;
    World->Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Free());
    // 399 units behind the view: too near.
    Robot->Location = V(-399, 0, 10);
    Robot->CatchUpWithPlayer();
    EXPECT_TRUE(World->Traces.Traces.empty());
    EXPECT_EQ(Robot->Location, V(-399, 0, 10));
    // 401 units ahead of the view (a = 1): in view.
    Robot->Location = V(401, 0, 10);
    Robot->CatchUpWithPlayer();
    EXPECT_TRUE(World->Traces.Traces.empty());
    // 401 units to the side (a = 0 < 0.3): put 50 behind the view at the
    // player's height, traced from the player pawn on its behalf.
    Robot->Location = V(0, 401, 10);
    Robot->CatchUpWithPlayer();
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    const auto& Trace = World->Traces.Traces[0];
    EXPECT_EQ(Trace.Source, World->PlayerPawn);
    EXPECT_EQ(Trace.TraceFlags, 0xF7u);
    EXPECT_EQ(Trace.Start, V(0, 0, 10));
    EXPECT_EQ(Trace.End, V(-50, 0, 10));
    EXPECT_EQ(Trace.Extent, V(0, 0, 0));
    EXPECT_EQ(Robot->Location, V(-50, 0, 10));
}

TEST_F(RobotPawn, ABlockedLineToTheFirstCandidateEndsTheCatchUp)
{
    Robot->Location = V(-500, 0, 10);
    World->Traces.QueueTrace(FScriptedTraces::Blocked(World->AIPawn, V(-20, 0, 10), V(1, 0, 0), 0.4f));
    Robot->CatchUpWithPlayer();
    EXPECT_EQ(World->Traces.Traces.size(), 1u) << "candidates 2 and 3 are not tried";
    EXPECT_TRUE(World->Traces.Spots.empty()) << "nothing is placed";
    EXPECT_EQ(Robot->Location, V(-500, 0, 10));
}

TEST_F(RobotPawn, TheLaterCandidatesTurnAboutTheViewer)
{
    // Decided: turned about the viewer, every candidate lies 50 units from
    // it (turned about the world origin they would not).
    World->Player->Location = V(300, 200, 60);
    World->PlayerPawn->Location = V(300, 200, 10);
    Robot->Location = V(-300, 200, 10);
    World->Traces.bClearByDefault = true;
    for (s32 i = 0; i < 3; i++)
        World->Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Taken());
    Robot->CatchUpWithPlayer();
    ASSERT_EQ(World->Traces.Traces.size(), 3u);
    const FVector Ends[3] = {World->Traces.Traces[0].End, World->Traces.Traces[1].End,
                             World->Traces.Traces[2].End};
    EXPECT_EQ(Ends[0], V(250, 200, 10));
    for (const FVector& End : Ends)
    {
        EXPECT_NEAR(HorizontalDistance(End, World->Player->Location), 50.0f, 0.01f);
        EXPECT_FLOAT_EQ(End.Z, 10.0f) << "the player's height";
    }
    // -10000 units (about 55 degrees) one way, then 20000 the other: the
    // second and third lie on either side of the first.
    const float Turn = 10000.0f * 2.0f * 3.14159265f / 65536.0f;
    EXPECT_NEAR(Ends[1].X, 300 - 50 * std::cos(Turn), 0.01f);
    EXPECT_NEAR(Ends[1].Y, 200 + 50 * std::sin(Turn), 0.01f);
    EXPECT_NEAR(Ends[2].X, 300 - 50 * std::cos(Turn), 0.01f);
    EXPECT_NEAR(Ends[2].Y, 200 - 50 * std::sin(Turn), 0.01f);
    EXPECT_EQ(Robot->Location, V(-300, 200, 10)) << "no placement took it";
}

TEST_F(RobotPawn, TheCatchUpNeedsItsPlayerAndIsHeldByFlagsAndCarryingBases)
{
    Robot->Location = V(-500, 0, 10);
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, V(0, 0, 0), V(0, 0, 0), 0.5f));
    Robot->RobixFlags = ROBIX_NoCatchUp;
    Robot->CatchUpWithPlayer();
    Robot->RobixFlags = 0;
    if (!GBuildSinglePlayer)
    {
        // Mended: a player index other than 0 or 1 belongs to no player.
        Robot->PlayerIndex = 2;
        EXPECT_EQ(Robot->OwningPlayer(), nullptr);
        Robot->CatchUpWithPlayer();
        Robot->PlayerIndex = 1;
        Robot->CatchUpWithPlayer(); // no second player
        EXPECT_TRUE(World->Traces.Traces.empty());
        World->Game->PlayerController2 = World->Player;
        EXPECT_EQ(Robot->OwningPlayer(), World->Player);
        Robot->PlayerIndex = 0;
    }
    World->PlayerPawn->Controller = nullptr;
    Robot->CatchUpWithPlayer();
    EXPECT_TRUE(World->Traces.Traces.empty()) << "a player pawn without a controller has no view";
}

TEST_F(RobotPawn, TheTickCatchesUpUnlessAMoveOrACarryingBaseHoldsIt)
{
    Robot->Location = V(-500, 0, 10);
    World->Traces.bClearByDefault = true;
    Robot->MoveBlockFlags = 0x10;
    Robot->Tick(0.05f, 0);
    EXPECT_TRUE(World->Traces.Traces.empty());
    Robot->MoveBlockFlags = 0x8; // not one of the holding bits
    auto* Carrier = World->AddActor<AMountedTickActor>("KRCarrier");
    Carrier->KindFlags |= KF_PlayerKind;
    Robot->Base = Carrier;
    Robot->Tick(0.05f, 0);
    EXPECT_TRUE(World->Traces.Traces.empty()) << "carried by a player-kind base";
    Carrier->KindFlags &= ~u32(KF_PlayerKind);
    World->Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Taken());
    World->Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Taken());
    World->Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Taken());
    Robot->Tick(0.05f, 0);
    EXPECT_EQ(World->Traces.Traces.size(), 3u) << "any other base: caught up";
}

TEST_F(RobotPawn, TheSinglePlayerRobotServesTheOnePlayerWhateverItsIndex)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    auto* Other = World->AddActor<ATestEPlayerController>("KROther");
    World->Game->PlayerController = World->Player;
    World->Game->PlayerController1 = Other;
    World->Game->PlayerController2 = Other;
    for (s32 Index : {0, 1, 2})
    {
        Robot->PlayerIndex = Index;
        EXPECT_EQ(Robot->OwningPlayer(), World->Player) << Index;
    }
    // The catch-up and the push go by that player's pawn.
    Robot->PlayerIndex = 1;
    Robot->Location = V(-500, 0, 10);
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, V(0, 0, 0), V(0, 0, 0), 0.5f));
    Robot->CatchUpWithPlayer();
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    EXPECT_EQ(World->Traces.Traces[0].Source, World->PlayerPawn);
    World->Game->PlayerController = nullptr;
    EXPECT_EQ(Robot->OwningPlayer(), nullptr);
}

TEST_F(RobotPawn, OnlyTheMultiplayerTickPlacesTheBoneAttachments)
{
    Robot->MoveBlockFlags = 0x10; // no catch-up
    Robot->Tick(0.05f, 0);
    Robot->Tick(0.05f, 0);
    EXPECT_EQ(Robot->AttachmentUpdates, GBuildSinglePlayer ? 0 : 2);
}

TEST_F(RobotPawn, PushAwayStartsInsideOneAndAHalfRadiiAndDecays)
{
    World->Traces.bClearByDefault = true;
    Robot->RobixFlags = ROBIX_PushAway;
    // Radii 20 and 30: the push starts below 75 units.
    Robot->Location = V(76, 0, 10);
    Robot->StepSwimmingPhysics(0.1f, 0);
    EXPECT_EQ(Robot->PushVelocity, V(0, 0, 0));
    Robot->Location = V(74, 0, 500);
    Robot->StepSwimmingPhysics(0.1f, 0);
    // (75 - 74) x 75 x 0.1 along +x, then a quarter off.
    EXPECT_NEAR(Robot->PushVelocity.X, 7.5f * 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(Robot->PushVelocity.Y, 0.0f);
    EXPECT_FLOAT_EQ(Robot->PushVelocity.Z, 0.0f) << "horizontal only";
    // Right on the player the direction is the zero vector: only decay.
    const float Before = Robot->PushVelocity.X;
    Robot->Location = V(0, 0, 10);
    Robot->StepSwimmingPhysics(0.1f, 0);
    EXPECT_NEAR(Robot->PushVelocity.X, Before * 0.75f, 1e-4f);
    Robot->RobixFlags = 0;
    Robot->StepSwimmingPhysics(0.1f, 0);
    EXPECT_EQ(Robot->PushVelocity, V(0, 0, 0)) << "off: reset";
}

TEST_F(RobotPawn, BrakingStopsDeadBelowTenUnitsAndNeverReverses)
{
    Robot->Acceleration = V(0, 0, 0);
    Robot->SpeedFactor = 1.0f;
    Robot->Velocity = V(12, 0, 0);
    Robot->CalcVelocity(V(0, 0, 0), 0.1f, 1000, 2.0f, 0, 1);
    EXPECT_EQ(Robot->Velocity, V(0, 0, 0)) << "about 9.2 left: stopped";
    Robot->Velocity = V(100, 0, 0);
    Robot->CalcVelocity(V(0, 0, 0), 0.1f, 1000, 2.0f, 0, 1);
    EXPECT_GT(Robot->Velocity.X, 10.0f);
    EXPECT_LT(Robot->Velocity.X, 100.0f);
    // A friction so strong a sub-step would run backward: nothing is kept.
    Robot->Velocity = V(100, 0, 0);
    Robot->CalcVelocity(V(0, 0, 0), 0.1f, 1000, 20.0f, 0, 1);
    EXPECT_EQ(Robot->Velocity, V(0, 0, 0));
}

TEST_F(RobotPawn, OutsideTheLevelTheRobotIsDestroyedUnlessAPlayerControlsIt)
{
    // A robot outside every zone goes, unless a player controls it.
    Robot->ZoneNumber = 0;
    Robot->Controller = World->Player;
    World->Player->ControllerFlags |= CTRL_Player;
    Robot->Location = V(5, 5, 5);
    Robot->StepSwimmingPhysics(0.1f, 0);
    EXPECT_FALSE(Robot->RuntimeFlags & RF_Deleted);
    Robot->Controller = nullptr;
    Robot->StepSwimmingPhysics(0.1f, 0);
    EXPECT_TRUE(Robot->RuntimeFlags & RF_Deleted);
}

TEST_F(RobotPawn, TheShadowIsHandedOutOnlyWhileTheServedPlayerAllowsIt)
{
    auto* Shadow = World->AddActor<AMountedTickActor>("KRShadow");
    Robot->Shadow = Shadow;
    EXPECT_EQ(Robot->GetShadow(), nullptr) << "no controller";
    Robot->Controller = World->AI;
    EXPECT_EQ(Robot->GetShadow(), nullptr) << "no leader link";
    World->AI->LeaderLink = MakeLeaderLink("KRLink", Player);
    Player->ControlFlags &= ~u32(KVTCTRL_PawnGivesShadow);
    EXPECT_EQ(Robot->GetShadow(), nullptr) << "the served player's shadow flag is off";
    Player->ControlFlags |= KVTCTRL_PawnGivesShadow;
    EXPECT_EQ(Robot->GetShadow(), Shadow);
    Robot->PawnFlags |= 0x20;
    EXPECT_EQ(Robot->GetShadow(), nullptr) << "hidden by the pawn flag";
}

TEST_F(RobotPawn, TheVisibilityPointsAreTheRobotsSixBonesInOrder)
{
    TArray<FVector> Points;
    Points.AddItem(V(9, 9, 9));
    Robot->GetVisibilityBonePoints(Points);
    ASSERT_EQ(Points.Num(), 7);
    EXPECT_EQ(Points[0], V(9, 9, 9)) << "appended";
    for (s32 i = 1; i < 7; i++)
        EXPECT_EQ(Points[i], V(0, 0, 0)) << "no skeleton: the origin";
    // The wait question and the linked actor.
    EXPECT_TRUE(Robot->IsIdleAnimAllowed());
    Robot->RobixFlags = ROBIX_NoWaitAsk;
    EXPECT_FALSE(Robot->IsIdleAnimAllowed());
    Robot->LinkedActor = World->AIPawn;
    EXPECT_EQ(Robot->GetLinkedActor(), World->AIPawn);
    for (const FName& Name : Robot->AnimNames)
        EXPECT_TRUE(Name.IsNone());
}

TEST_F(RobotPawn, TheSpotNativeChecksTheRobotsCylinder)
{
    Symbols["KRRobot"] = Robot;
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, FScriptedTraces::Free());
    World->Traces.QueueSpot(FScriptedTraces::SPOT_Nearest, FScriptedTraces::Taken(World->AIPawn));
    EXPECT_EQ(RunOn<u32>(Robot, &AKVTRobix::execIsSpotFree, "VectorConst 1 2 3"), 1u);
    EXPECT_EQ(RunOn<u32>(Robot, &AKVTRobix::execIsSpotFree, "VectorConst 4 5 6"), 0u);
    ASSERT_EQ(World->Traces.Spots.size(), 2u);
    EXPECT_EQ(World->Traces.Spots[0].Location, V(1, 2, 3));
    EXPECT_EQ(World->Traces.Spots[0].Extent, V(20, 20, 40));
}

} // namespace

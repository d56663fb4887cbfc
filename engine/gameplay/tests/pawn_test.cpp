// The pawn class: event routing through the controller, the wall events and
// their filters, the physics entry, tick readiness, the trace filter, and
// the path helpers (move timer, point reachability, jump velocity, reach
// flags, path-search reset, node rejection).
#include "engine/runtime/input.h"
#include "engine/gameplay/navigation.h"
#include "engine/world/tests/support/pawn_fixture.h"
#include "engine/world/tests/support/test_path_node.h"
#include "engine/world/tests/support/scripted_traces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

class PawnClass : public PawnFixture
{
protected:
    const char* Prefix() const override { return "PCl"; }
};

TEST_F(PawnClass, BumpAndAnimEndGoThroughTheController)
{
    ACollisionActor* Other = Cyl(V(100, 0));
    for (const bool bTaken : {false, true})
    {
        Recorded.clear();
        Controller->Answers["NotifyBump"] = bTaken;
        Pawn->RaiseBumpEvent(Other, FName());
        EXPECT_EQ(Count(Controller, "NotifyBump"), 1);
        EXPECT_EQ(Count(Pawn, "Bump"), bTaken ? 0 : 1);
    }

    // AnimEnd: to a controller that probes it, else to the pawn.
    Recorded.clear();
    Pawn->RaiseAnimEndEvent(2);
    EXPECT_TRUE(Pawn->RuntimeFlags & RF_AnimEnded);
    EXPECT_EQ(EventNames(), std::vector<std::string>{"AnimEnd"});
    EXPECT_EQ(Count(Controller, "AnimEnd"), 1);
    Controller->CreateStateFrame();
    Controller->StateFrame->ProbeMask = 0; // probes nothing
    Pawn->RaiseAnimEndEvent(2);
    EXPECT_EQ(Count(Pawn, "AnimEnd"), 1);
    Pawn->Controller = nullptr;
    Pawn->RaiseAnimEndEvent(2);
    EXPECT_EQ(Count(Pawn, "AnimEnd"), 2);
}

TEST_F(PawnClass, HitWallIsFilteredAndAnIdlePawnIsEasedOffInstead)
{
    ACollisionActor* WallActor = Wall(V(200, 0), V(10, 100, 100));
    const FVector Normal = V(-1, 0, 0);

    // No acceleration: no events, a push along the normal by the frame's delta.
    Pawn->Location = V(100, 0, 100);
    const float SavedDelta = GTickDeltaTime;
    GTickDeltaTime = 0.05f; // what the level info's delta query answers
    Pawn->RaiseHitWallEvent(Normal, WallActor);
    GTickDeltaTime = SavedDelta;
    EXPECT_TRUE(EventNames().empty());
    EXPECT_NEAR(Pawn->Location.X, 100.0f - 0.05f, 1e-5f);

    // Moving into it: NotifyHitWall, the adjustment, then HitWall.
    Pawn->Acceleration = V(1000, 0, 0);
    Pawn->Velocity = V(300, 0, 0);
    Pawn->RaiseHitWallEvent(Normal, WallActor);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"NotifyHitWall", "HitWall"}));
    ASSERT_EQ(Controller->Adjustments.size(), 1u);
    EXPECT_EQ(Controller->Adjustments[0].second, WallActor);

    // MinHitWall below Dir . Normal: nothing.
    Recorded.clear();
    Controller->MinHitWall = -1.5f;
    Pawn->Velocity = V(-300, 0, 0);
    Pawn->RaiseHitWallEvent(Normal, WallActor);
    EXPECT_TRUE(EventNames().empty());

    // A pawn as the wall: only the unfiltered slot raises the events.
    Controller->MinHitWall = 0.0f;
    Pawn->Velocity = V(300, 0, 0);
    WallActor->KindFlags |= KF_Pawn;
    Pawn->RaiseHitWallEvent(Normal, WallActor);
    EXPECT_TRUE(EventNames().empty());
    Controller->Answers["NotifyHitWall"] = true; // the controller takes it
    Pawn->RaiseHitWallEventUnfiltered(Normal, WallActor);
    EXPECT_EQ(EventNames(), std::vector<std::string>{"NotifyHitWall"});
    Pawn->Controller = nullptr;
    Pawn->RaiseHitWallEventUnfiltered(Normal, WallActor);
    EXPECT_EQ(Count(Pawn, "HitWall"), 1);
}

TEST_F(PawnClass, ThePhysicsEntryKeepsItsBooksAndLeavesPawnsOutsideTheLevelAlone)
{
    Pawn->PhysicsMode = PHYS_None;
    Pawn->Location = V(0, 0, 77);
    Pawn->Acceleration = V(3, 4, 0);
    Pawn->SmoothedStepTime = 1.0f;
    Controller->MoveTimer = 1.0f;
    Pawn->PerformPhysics(0.0002f);
    EXPECT_EQ(Pawn->PhysicsStartZ, 77.0f);
    EXPECT_EQ(Pawn->LastAcceleration, V(3, 4, 0));
    EXPECT_FLOAT_EQ(Controller->MoveTimer, 1.0f - 0.0002f);
    EXPECT_FLOAT_EQ(Pawn->SmoothedStepTime, 0.8f + 0.0002f * 0.2f);
    Controller->ControllerFlags |= CTRL_Suspended; // stops the countdown
    Pawn->PerformPhysics(0.5f);
    EXPECT_FLOAT_EQ(Controller->MoveTimer, 1.0f - 0.0002f);

    // Outside the level: FellOutOfWorld, unless the controller is a player's.
    Pawn->ZoneNumber = 0;
    Pawn->PhysicsStartZ = 0.0f;
    Pawn->PerformPhysics(0.05f);
    EXPECT_EQ(Count(Pawn, "FellOutOfWorld"), 1);
    EXPECT_EQ(Pawn->PhysicsStartZ, 0.0f);
    Controller->ControllerFlags |= CTRL_Player;
    Pawn->PerformPhysics(0.05f);
    EXPECT_EQ(Count(Pawn, "FellOutOfWorld"), 1);
}

TEST_F(PawnClass, TheMoveTimeLimitFollowsTheModesTopSpeed)
{
    struct FCase
    {
        u8 Mode;
        float SpeedFactor, Walk, Swim, Expected;
    };
    const FCase Cases[] = {
        {PHYS_Walking, 0.0f, 400.0f, 300.0f, 0.5f}, // no speed: exactly 0.5
        {3, 1.0f, 400.0f, 0.0f, 0.5f},
        {PHYS_Walking, 0.5f, 400.0f, 300.0f, 600.0f * 1.5f / 200.0f + 1.0f},
        {PHYS_Falling, 1.0f, 400.0f, 300.0f, 600.0f * 1.5f / 400.0f + 1.0f},
        {3, 1.0f, 400.0f, 300.0f, 600.0f * 1.5f / 300.0f + 1.0f},
        {PHYS_None, 1.0f, 400.0f, 300.0f, 600.0f * 1.5f / 200.0f + 1.0f},
    };
    for (const FCase& C : Cases)
    {
        Pawn->PhysicsMode = C.Mode;
        Pawn->SpeedFactor = C.SpeedFactor;
        Pawn->WalkTopSpeed = C.Walk;
        Pawn->SwimTopSpeed = C.Swim;
        Pawn->SetMoveTimeLimit(600.0f);
        EXPECT_FLOAT_EQ(Controller->MoveTimer, C.Expected) << int(C.Mode);
    }
}

TEST_F(PawnClass, APointIsReachableWithin1600UnitsWithSightAndAFloor)
{
    Pawn->ReachableX = {1600.0f, 1601.0f, 500.0f};
    Pawn->Location = V(0, 0, 100);
    EXPECT_EQ(Pawn->TestPointReachable(V(1600, 0, 900), 1, 1, 1), 0x101);
    EXPECT_EQ(Pawn->TestPointReachable(V(1601, 0, 0), 1, 1, 1), 0);
    ASSERT_EQ(Pawn->Asked.size(), 1u);
    EXPECT_EQ(Pawn->AskedFly[0], 1);
    EXPECT_EQ(Pawn->Location, V(0, 0, 100));

    FScriptedTraces Traces;
    Traces.bClearByDefault = true;
    // The floor probe reaches collision height + 100 below the point.
    EXPECT_EQ(Pawn->TestPointReachable(V(500, 0, 100), 1, 0, 1), 0); // no floor
    ASSERT_EQ(Traces.Traces.size(), 1u);
    EXPECT_EQ(Traces.Traces[0].End, V(500, 0, -40));
    EXPECT_EQ(Traces.Traces[0].TraceFlags, 0xF7u);
    Traces.OnSegment(V(500, 0, 100), V(500, 0, -40),
                     FScriptedTraces::Blocked(Info, V(500, 0, 0), V(0, 0, 1), 0.9f));
    EXPECT_EQ(Pawn->TestPointReachable(V(500, 0, 100), 1, 0, 1), 0x101);
    EXPECT_EQ(Pawn->AskedFly.back(), 0); // a floor found: no fly test

    // The sight line from the eyes: a pawn-flagged actor does not block it.
    ACollisionActor* Other = Cyl(V(250, 0));
    Traces.QueueTrace(FScriptedTraces::Blocked(Other, V(250, 0), V(-1, 0), 0.5f));
    EXPECT_EQ(Pawn->TestPointReachable(V(500, 0, 100), 0, 1, 0), 0);
    Other->KindFlags |= KF_PlayerKind;
    Traces.QueueTrace(FScriptedTraces::Blocked(Other, V(250, 0), V(-1, 0), 0.5f));
    EXPECT_EQ(Pawn->TestPointReachable(V(500, 0, 100), 0, 1, 0), 0x101);
}

TEST_F(PawnClass, JumpVelocityIsFiniteEvenWhenTheTargetIsOutOfReach)
{
    Volume->Gravity = V(0, 0, -1000);
    Pawn->JumpSpeed = 300.0f;
    Pawn->WalkTopSpeed = 400.0f;
    Pawn->Location = V(0, 0, 0);
    // Straight up: the larger of BaseZ and the jump speed.
    EXPECT_EQ(Pawn->ComputeJumpVelocity(V(0, 0, 50), 200.0f, 100.0f), V(0, 0, 300));
    // A plain arc: 100 units at 200 take 0.5 s; Vz = 50 / 0.5 + 500 x 0.5.
    EXPECT_EQ(Pawn->ComputeJumpVelocity(V(100, 0, 50), 200.0f, 100.0f), V(200, 0, 350));
    // A negative speed asks for a root of a negative number: the jump then
    // peaks where BaseZ allows (0.1 s), at most WalkTopSpeed across.
    const FVector Jump = Pawn->ComputeJumpVelocity(V(100, 0, 50), -100.0f, 100.0f);
    EXPECT_TRUE(std::isfinite(Jump.X) && std::isfinite(Jump.Y) && std::isfinite(Jump.Z));
    EXPECT_EQ(Jump, V(400, 0, 100));
    // No gravity to fight: straight across.
    Volume->Gravity = V(0, 0, 0);
    EXPECT_EQ(Pawn->ComputeJumpVelocity(V(0, 100, 50), 200.0f, 100.0f), V(0, 200, 0));
}

TEST_F(PawnClass, ReachFlagsReadTheControllerOnlyWhenThereIsOne)
{
    EXPECT_EQ(Pawn->GetReachFlags(), 0x100);
    Pawn->PawnFlags |= PAWN_CanWalk;
    Controller->ControllerFlags = CTRL_SpecialHandling | CTRL_Player;
    EXPECT_EQ(Pawn->GetReachFlags(), 0x321);
    Pawn->Controller = nullptr;
    EXPECT_EQ(Pawn->GetReachFlags(), 0x101);
}

TEST_F(PawnClass, NodesTouchingAHarmfulVolumeAreRejected)
{
    ACollisionActor* Node = Cyl(V(0, 0));
    ATestPhysicsVolume* Hazard = new (Package(), Named("Hazard")) ATestPhysicsVolume;
    UObject* Fire = Hazard; // any object names a hazard kind
    Hazard->VolumeFlags = 0x2;
    Hazard->HazardKind = Fire;
    Hazard->HazardRate = 10.0f;
    Node->Touching.AddItem(Hazard);
    EXPECT_TRUE(Pawn->IsNodeRejected(Node));
    Pawn->HazardImmunity = Fire;
    EXPECT_FALSE(Pawn->IsNodeRejected(Node));
    Pawn->HazardImmunity = nullptr;
    Hazard->HazardRate = 0.0f;
    EXPECT_FALSE(Pawn->IsNodeRejected(Node));
    Hazard->HazardRate = 10.0f;
    Hazard->VolumeFlags = 0;
    EXPECT_FALSE(Pawn->IsNodeRejected(Node));
}

TEST_F(PawnClass, ThePawnTicksOnlyAfterItsOwnerAndController)
{
    // The tick rows (the single-player program starts in its list mode).
    const s32 SavedMode = GTickListMode;
    GTickListMode = 0;
    Level->CurrentTickRow = 2;
    Level->TickRows[2].Parity = 1;
    Controller->TickSlot = 2;
    Controller->RuntimeFlags |= RF_TickStamp;
    EXPECT_TRUE(Pawn->IsReadyToTick(0.05f));
    Controller->RuntimeFlags &= ~u32(RF_TickStamp); // not ticked this frame
    EXPECT_FALSE(Pawn->IsReadyToTick(0.05f));
    Controller->RuntimeFlags |= RF_TickStamp;
    Controller->TickSlot = 1; // another group
    EXPECT_FALSE(Pawn->IsReadyToTick(0.05f));
    Info->OwnerOnlyTick = 1; // the group test waived
    EXPECT_TRUE(Pawn->IsReadyToTick(0.05f));
    // The active lists (the single-player program's sector pass) keep the
    // zone index, the list slot and the frame stamp in TickSlot: the pawn and
    // its controller share the zone index, not the slot.
    Info->OwnerOnlyTick = 0;
    GTickListMode = 1;
    Controller->TickSlot = (5u << 16) | (0u << 6) | 3u;
    Pawn->TickSlot = (4u << 16) | (1u << 6) | 3u;
    EXPECT_TRUE(Pawn->IsReadyToTick(0.05f));
    Controller->TickSlot = (5u << 16) | (0u << 6) | 2u; // another zone's list
    EXPECT_FALSE(Pawn->IsReadyToTick(0.05f));
    GTickListMode = SavedMode;
}

TEST_F(PawnClass, TheCurrentNavPointIsReachedInPlaceAndThePathDistanceIsTheSearchCost)
{
    ATestPathNode* Anchor = new (Package(), Named("Anchor")) ATestPathNode;
    ATestPathNode* Goal = new (Package(), Named("Goal")) ATestPathNode;
    Anchor->LevelInfo = Goal->LevelInfo = Info;
    Anchor->Location = V(10, 15, 30);
    Anchor->KindFlags |= KF_NavigationPoint;
    Pawn->Location = V(0, 0, 40);

    EXPECT_FALSE(Pawn->CanReachCurrentNavPoint()); // none
    Pawn->CurrentNavPoint = Anchor;
    EXPECT_FALSE(Pawn->CanReachCurrentNavPoint()); // not static
    Anchor->RuntimeFlags |= RF_TraceGroupSelect;
    EXPECT_TRUE(Pawn->CanReachCurrentNavPoint()) << "within the pawn's radius of 20";
    Pawn->Location = V(-10, 0, 40);
    EXPECT_FALSE(Pawn->CanReachCurrentNavPoint()) << "25 units away";
    Pawn->Location = V(0, 0, 40);
    Anchor->NavFlags |= 0x8; // closed
    EXPECT_FALSE(Pawn->CanReachCurrentNavPoint());

    Info->NavigationPointList = Anchor;
    Anchor->NextNavPoint = Goal;
    EXPECT_EQ(Pawn->GetPathDistance(Anchor, nullptr), 0);
    EXPECT_EQ(Pawn->GetPathDistance(Anchor, Goal), 0); // no link
    UReachSpec* Link = new (Package(), Named("Link")) UReachSpec;
    Link->FromPoint = Anchor;
    Link->ToPoint = Goal;
    Link->LinkLength = 740;
    Link->MaxRadius = Link->MaxHeight = 100;
    Link->LinkFlags = 0x100;
    Anchor->OutLinks.AddItem(Link);
    Anchor->NavFlags &= ~0x8u;
    EXPECT_EQ(Pawn->GetPathDistance(Anchor, Goal), 740);
    EXPECT_EQ(Goal->NavFlags & 0x1u, 0x1u);
    Link->LinkFlags = 0x100 | 0x8; // a drop: not with this pawn's mask
    EXPECT_EQ(Pawn->GetPathDistance(Anchor, Goal), 0);
}

TEST_F(PawnClass, ResettingThePathSearchAsksScriptForSpecialCosts)
{
    UClass* NavClass = MakeRecordingClass("PClNav", {"SpecialCost"}, ATestPathNode::StaticClass());
    NavClass->Defaults = ATestPathNode::StaticClass()->Defaults;
    ANavigationPoint* Points[3];
    for (s32 i = 2; i >= 0; i--)
    {
        Points[i] = static_cast<ANavigationPoint*>(UObject::CreateObject(
            NavClass, Package(), Named("Nav" + std::to_string(i)), 0, nullptr, GErrorDevice, 0));
        Points[i]->LevelInfo = Info;
        Points[i]->NextNavPoint = i < 2 ? Points[i + 1] : nullptr;
        Points[i]->SearchCost = 5;
        Points[i]->CameFrom = Points[0];
        Points[i]->OpenNext = Points[0];
        Points[i]->NavFlags = 0x1 | 0x8;
        Points[i]->DefaultEntryCost = 100 + i;
        Points[i]->EntryCost = 55;
    }
    Points[1]->NavFlags |= 0x2; // its cost comes from script (no answer here: 0)
    Info->NavigationPointList = Points[0];
    Pawn->ResetPathSearch();
    for (s32 i = 0; i < 3; i++)
    {
        EXPECT_EQ(Points[i]->SearchCost, 10000000);
        EXPECT_EQ(Points[i]->CameFrom, nullptr);
        EXPECT_EQ(Points[i]->OpenNext, nullptr);
        EXPECT_EQ(Points[i]->NavFlags & 0x1u, 0u);
        EXPECT_EQ(Points[i]->NavFlags & 0x8u, 0x8u);
        EXPECT_EQ(Points[i]->EntryCost, i == 1 ? 0 : 100 + i);
    }
    EXPECT_EQ(EventNames(), std::vector<std::string>{"SpecialCost"});
    EXPECT_EQ(Count(Points[1], "SpecialCost"), 1);
}

} // namespace

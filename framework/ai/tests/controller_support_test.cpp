// The AI controller's support operations: taking and releasing navigation
// points, penalising the route ahead and clearing it, the held-back chase
// search, the walk toward a destination and the personality animation.
#include "framework/ai/tests/support/steering_fixture.h"

#include "framework/game_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Adds a point factory and extra recorded events to the steering fixture. World, AI, Pawn and Goal
// come from the base class, and their state carries over from step to step within a test, so the
// steps of a test cannot be reordered freely.
class ControllerSupportTest : public AISteeringTest
{
protected:
    // The first four names turn up in the event lists the tests compare, some of them in exact
    // order. GetRandomWaitAnim is here because the personality test scripts an answer for it.
    std::vector<const char*> ExtraEvents() const override
    {
        return {"RotateTowardsRotator", "GetMoveSpeed", "PlayBlend", "PlayWaitingBlend", "GetRandomWaitAnim"};
    }
    // The points all sit at the origin, because the tests that use this helper look at flags and
    // costs and never at distance. With the default cost of 0 a penalty shows up as its bare
    // amount.
    ATestPatrolPoint* Point(const char* Name, s32 Cost = 0)
    {
        ATestPatrolPoint* Made = World->AddPatrolPoint(Name, {0, 0, 0, 0});
        Made->DefaultEntryCost = Cost;
        return Made;
    }
};

TEST_F(ControllerSupportTest, TakingAPointReleasesTheHeldOnesFirstAndLeavesTheStrategyBitAlone)
{
    ATestPatrolPoint* A = Point("NavA");
    ATestPatrolPoint* B = Point("NavB");
    ATestPatrolPoint* C = Point("NavC");
    AI->ReleaseNavPoints(); // nothing held: nothing changes
    // The flags are joined with OR, so a single stray bit on any of the three points fails the
    // check.
    EXPECT_EQ(A->NavFlags | B->NavFlags | C->NavFlags, 0u);

    AI->TakeNavPoint(A);
    EXPECT_EQ(A->NavFlags, NAVRES_Taken);
    EXPECT_EQ(AI->CurrentNavPoint, A);
    // The extra bit 0x1000 shows that a release clears single bits and does not zero the whole
    // word.
    B->NavFlags = NAVRES_Assigned | 0x1000; // a strategy assigned it
    AI->AssignedNavPoint = B;
    // Taking C has to let go of two different holds first: A through CurrentNavPoint and B through
    // AssignedNavPoint. If the old pointers were overwritten without a release, A would keep its
    // taken bit with nobody left to clear it.
    AI->TakeNavPoint(C);
    EXPECT_EQ(A->NavFlags, 0u);
    EXPECT_EQ(B->NavFlags, 0x1000u);
    EXPECT_EQ(C->NavFlags, NAVRES_Taken); // taken, never assigned
    EXPECT_EQ(AI->CurrentNavPoint, C);
    EXPECT_EQ(AI->AssignedNavPoint, nullptr);

    AI->AssignedNavPoint = B;
    // B now carries both bits while C is the taken point. The release must match each bit to its
    // own pointer: taken goes from C, assigned goes from B, and B's taken bit stays.
    B->NavFlags = NAVRES_Assigned | NAVRES_Taken;
    AI->ReleaseNavPoints();
    EXPECT_EQ(C->NavFlags, 0u);
    EXPECT_EQ(B->NavFlags, NAVRES_Taken); // only the assigned bit of the assigned point
    EXPECT_EQ(AI->CurrentNavPoint, nullptr);
    EXPECT_EQ(AI->AssignedNavPoint, nullptr);
}

TEST_F(ControllerSupportTest, PenaltiesAddAndTakeBackExactly500OnTheCostTheNextSearchReads)
{
    // R1 starts at 800 so that adding can be told from overwriting: 800 + 500 gives 1300, where a
    // plain store would give 500. The null at index 2 is where the loop puts Goal.
    ATestPatrolPoint* Route[5] = {Point("R0"), Point("R1", 800), nullptr, Point("R3"), Point("R4")};
    for (s32 i = 0; i < 5; i++)
        AI->RoutePath[i] = Route[i] ? static_cast<AActor*>(Route[i]) : Goal; // the goal: no cost of its own
    AI->PenaliseRoutePoints();
    AI->PenaliseRoutePoints(); // restores first: never 1000
    EXPECT_EQ(Route[0]->DefaultEntryCost, 500);
    EXPECT_EQ(Route[1]->DefaultEntryCost, 1300);
    EXPECT_EQ(Route[3]->DefaultEntryCost, 500);
    EXPECT_EQ(Route[4]->DefaultEntryCost, 0); // beyond the first four
    // The penalised slots line up with the route slots. The goal got no penalty, so its slot stays
    // empty and the restore has nothing to take back there.
    EXPECT_EQ(AI->PenalisedPoints[2], nullptr);
    // The next search starts from the penalised costs.
    Pawn->ResetPathSearch();
    // The reset copies DefaultEntryCost into EntryCost, which is how a penalty reaches a search. A
    // penalty added after the reset would not show in EntryCost until the next one.
    EXPECT_EQ(Route[0]->EntryCost, 500);
    EXPECT_EQ(Route[1]->EntryCost, 1300);

    AI->RestoreRoutePoints();
    EXPECT_EQ(Route[0]->DefaultEntryCost, 0);
    EXPECT_EQ(Route[1]->DefaultEntryCost, 800);
    EXPECT_EQ(Route[3]->DefaultEntryCost, 0);
    // Emptying the slots is what makes a second restore harmless. If they stayed filled, it would
    // take another 500 off and leave R0 at -500 and R1 at 300.
    for (AActor* Entry : AI->PenalisedPoints)
        EXPECT_EQ(Entry, nullptr);
    AI->RestoreRoutePoints(); // nothing held: nothing goes below 0
    EXPECT_EQ(Route[0]->DefaultEntryCost, 0);

    // A dead pawn, or a controller without perception, penalises nothing.
    Pawn->Health = 0;
    AI->PenaliseRoutePoints();
    EXPECT_EQ(Route[0]->DefaultEntryCost, 0);
    // Health is restored before the flag is set, so that the flag alone explains why the next call
    // adds nothing.
    Pawn->Health = 100;
    AI->AIFlags |= AIF_NoPerception;
    AI->PenaliseRoutePoints();
    EXPECT_EQ(Route[0]->DefaultEntryCost, 0);
}

TEST_F(ControllerSupportTest, ClearingARouteRestoresItsPenaltiesAndDropsTheHelpersOnlyWhenFull)
{
    // A cost of 100 becomes 600 under the penalty, so finding 100 after the clear proves that
    // ClearRoute took the penalty back before it dropped the entries.
    ATestPatrolPoint* P = Point("P", 100);
    AI->RoutePath[0] = P;
    AI->RoutePath[1] = Goal;
    AI->PenaliseRoutePoints();
    // Only two route slots are filled here, so the helpers must survive the clear. The second half
    // fills the whole array and expects them to go.
    AI->PathHelperA = Goal;
    AI->PathHelperB = Goal;
    AI->ClearRoute();
    EXPECT_EQ(P->DefaultEntryCost, 100);
    EXPECT_EQ(AI->RoutePath[0], nullptr);
    EXPECT_EQ(AI->RoutePath[1], nullptr);
    EXPECT_EQ(AI->PathHelperA, Goal);
    EXPECT_EQ(AI->PathHelperB, Goal);

    // The loop variable is a reference to the pointer, so the assignment fills the route array
    // itself and not a copy.
    for (AActor*& Entry : AI->RoutePath)
        Entry = Goal;
    AI->ClearRoute();
    for (AActor* Entry : AI->RoutePath)
        EXPECT_EQ(Entry, nullptr);
    EXPECT_EQ(AI->PathHelperA, nullptr);
    EXPECT_EQ(AI->PathHelperB, nullptr);

    AI->MoveDestination = {1, 2, 3, 0};
    // The route is already empty at this point, so ClearRoute's full-route rule could not drop the
    // helpers. ResetPathState has to do it regardless, and it zeroes the destination too.
    AI->PathHelperA = AI->PathHelperB = Goal;
    AI->ResetPathState();
    EXPECT_EQ(AI->PathHelperA, nullptr);
    EXPECT_EQ(AI->PathHelperB, nullptr);
    EXPECT_TRUE(IsZero(AI->MoveDestination));
}

TEST_F(ControllerSupportTest, AFailedChaseSearchHoldsEveryChaseBackHalfASecond)
{
    // No navigation network: every search fails.
    ATarsisLevelInfo* Info = World->Info;
    World->PlayerPawn->Location = {700, 0, 0, 0};
    World->PlayerPawn->KindFlags |= KF_Pawn;
    // The links from game info to player controller to pawn are set by hand. The last step passes
    // no actor, so the player's place has to be found through them.
    World->Game->PlayerController = World->Player;
    World->Player->Pawn = World->PlayerPawn;
    AI->GameInfo = World->Game;
    // The stamp lies 110 seconds before the clock, far outside the half-second hold, so the first
    // chase is allowed to search. It sits on the level info and not on the controller, which is
    // how one failure can hold back other chasers.
    Info->ChaseSearchTime = -100.0f;
    World->Level->LevelTime = 10.0f;
    EXPECT_EQ(AI->StartMoveToward(Pawn->Location, World->PlayerPawn), nullptr);
    EXPECT_EQ(Info->ChaseSearchTime, 10.0f);
    World->Level->LevelTime = 10.49f; // held back: no search, the stamp stays
    EXPECT_EQ(AI->StartMoveToward(Pawn->Location, World->PlayerPawn), nullptr);
    // Both calls return null, so only the stamp tells a held-back chase from a failed search: a
    // new search would have written 10.49.
    EXPECT_EQ(Info->ChaseSearchTime, 10.0f);
    // A point search is no chase and is not held back.
    AI->StartMoveToward({300, 0, 0, 0}, nullptr);
    EXPECT_EQ(Info->ChaseSearchTime, 10.0f);
    // The first player's place counts as a chase without an actor.
    World->Level->LevelTime = 10.5f;
    AI->StartMoveToward(World->PlayerPawn->Location, nullptr);
    // 10.5 - 10.0 is exactly half a second and the search runs again, so the hold covers only
    // times below 0.5.
    EXPECT_EQ(Info->ChaseSearchTime, 10.5f);
}

TEST_F(ControllerSupportTest, TheWalkStepsWithinTheTurnLimitAndOnlyTurnsBeyondIt)
{
    // The limit is in rotator units. The first destination needs a turn of 0 and the second one of
    // 16383, so they fall on either side of 100.
    Pawn->TurnInPlaceThreshold = 100.0f;
    Pawn->Rotation = {0, 0, 0};
    AI->WalkDestination = {500, 0, 0, 0};
    AI->WalkTowardDestination();
    EXPECT_EQ(Pawn->Acceleration.X, 1000.0f);
    EXPECT_EQ(AI->TickRotation.Yaw, 0);
    EXPECT_EQ(Pawn->TurnFlags & EPAWNTURN_InProgress, 0u);
    // Calling back() on an empty vector is undefined, so the test stops here if no physics change
    // was recorded.
    ASSERT_FALSE(Pawn->PhysicsCalls.empty());
    EXPECT_EQ(Pawn->PhysicsCalls.back().Mode, PHYS_Walking);
    EXPECT_EQ(Pawn->EventNamesSeen().back(), "PlayWaitingBlend");

    // A quarter turn: only the desired rotation, the turn remembered.
    Pawn->Events.clear();
    // The recordings are emptied and the acceleration zeroed, so that whatever is found afterwards
    // comes from the second walk alone.
    Pawn->PhysicsCalls.clear();
    Pawn->Acceleration = kZeroVector;
    Pawn->PawnFlags |= PAWN_NeverFar;
    Pawn->EPawnFlags2 |= EPAWN2_Busy;
    // The focus starts nonzero so that its clearing can be seen. The busy flag set above is what
    // makes the walk drop it.
    AI->FocusPoint = {1, 1, 1, 0};
    AI->WalkDestination = {0, 500, 0, 0};
    AI->WalkTowardDestination();
    EXPECT_TRUE(IsZero(Pawn->Acceleration));
    // A quarter turn is 16384 units, and the rotator computed from the vector comes out one lower.
    // The pawn still has yaw 0, so the remaining turn is the same number.
    EXPECT_EQ(Pawn->DesiredRotation.Yaw, 16383); // the rotator of (0, 500)
    EXPECT_EQ(Pawn->TurnRemaining, 16383);
    EXPECT_TRUE(Pawn->PhysicsCalls.empty()); // never far: the physics stays
    EXPECT_EQ(Pawn->EventNamesSeen(), std::vector<std::string>{"PlayWaitingBlend"});
    EXPECT_TRUE(IsZero(AI->FocusPoint)); // busy

    // Suspended movement walks only for the latent move; a pawn that may
    // not start moving never.
    Pawn->Events.clear();
    // The flags pile up from here on. Suspension alone stops the walk, the latent flag lets it
    // through again, and the pawn's own refusal then wins over both, which is why the event count
    // stays at 1.
    AI->AIFlags |= AIF_MovementSuspended;
    AI->WalkTowardDestination();
    EXPECT_TRUE(Pawn->Events.empty());
    AI->AIFlags |= AIF_MovedByLatent;
    AI->WalkTowardDestination();
    EXPECT_EQ(Pawn->Events.size(), 1u);
    Pawn->EPawnFlags |= EPAWN_CannotStartMoving;
    AI->WalkTowardDestination();
    EXPECT_EQ(Pawn->Events.size(), 1u);
}

TEST_F(ControllerSupportTest, APersonalityAnimationIsChosenOnceAndPlaysOnTheUpperBody)
{
    const FName Scratch = N("Scratch");
    // An answer is given as raw bytes, so the name is copied into a buffer of exactly its own
    // size.
    std::vector<u8> Bytes(sizeof(FName));
    std::memcpy(Bytes.data(), &Scratch, sizeof(FName));
    Pawn->Answers["GetRandomWaitAnim"] = {0, Bytes};
    World->Info->FrameDeltaTime = 0.25f;
    // A nonzero play time makes its reset to 0 visible when the animation is chosen.
    AI->PersonalityPlayTime = 5.0f;

    Pawn->EPawnFlags |= EPAWN_NoExtraAnims;
    AI->UpdatePersonalityAnim();
    EXPECT_EQ(AI->PersonalityTime, 0.0f);
    Pawn->EPawnFlags = 0;
    // The first allowed update adds one frame of 0.25 and also makes the choice. The earlier
    // blocked update added nothing, otherwise the time would be 0.5 here.
    AI->UpdatePersonalityAnim();
    EXPECT_EQ(AI->PersonalityTime, 0.25f); // kept after the choice
    EXPECT_EQ(AI->PersonalityPlayTime, 0.0f);
    EXPECT_EQ(AI->PersonalityAnim, Scratch);
    AI->UpdatePersonalityAnim(); // chosen: nothing counts
    EXPECT_EQ(AI->PersonalityTime, 0.25f);

    AI->StartPersonalityAnim(); // no mesh
    EXPECT_EQ(AI->AIFlags & AIF_FaceTravelDirectly, 0u);
    GiveSkeleton({"B Pelvis", "B Spine2", "B Head"});
    // The sequence must bear the very name the scripted answer returned, because
    // StartPersonalityAnim plays PersonalityAnim.
    AddSequence("Scratch", 10, 10.0f);
    AI->StartPersonalityAnim();
    EXPECT_EQ(AI->AIFlags & AIF_FaceTravelDirectly, u32(AIF_FaceTravelDirectly));
    EXPECT_EQ(Skeletal()->GetChannelSequence(6), Scratch);
    // A blend alpha of 1 means that channel 6 shows the animation at full weight as soon as it
    // starts.
    EXPECT_EQ(Skeletal()->GetChannelBlendAlpha(6), 1.0f);
}

TEST_F(ControllerSupportTest, ARandomNavigationPointIsDrawnOnlyAmongThoseInRange)
{
    ATestPatrolPoint* Near = World->AddPatrolPoint("NearPoint", {99, 0, 0, 0});
    ATestPatrolPoint* Edge = World->AddPatrolPoint("EdgePoint", {100, 0, 0, 0}); // not below the radius
    ATestPatrolPoint* Excluded = World->AddPatrolPoint("ExcludedPoint", {10, 0, 0, 0});
    (void)Edge;
    // The draw is random, so a single call could miss a wrong candidate by luck. With two equally
    // likely points, eight calls would all pass only once in 256 runs.
    for (s32 i = 0; i < 8; i++)
        EXPECT_EQ(AI->PickRandomNavPointNear({0, 0, 0, 0}, 100.0f, Excluded), Near);
    // Even the closest point is 10 units away, so a radius of 5 leaves no candidate and the answer
    // is null.
    EXPECT_EQ(AI->PickRandomNavPointNear({0, 0, 0, 0}, 5.0f, Excluded), nullptr);
}

TEST_F(ControllerSupportTest, TheRunStepArrivesUntouchedOrRunsAtAlertLevel3)
{
    Pawn->Location = {0, 0, 0, 0};
    Pawn->AlertLevel = 1;
    Pawn->AccelLimit = 800.0f;
    // The point is 30 units away and the reach is 30, so the limit itself counts as arrived. The
    // call returns 1 before it touches alert level, events or acceleration.
    EXPECT_EQ(AI->RunTowardPoint({30, 0, 0, 0}, {1, 0, 0, 0}, 0.5f, 30.0f), 1);
    EXPECT_EQ(Pawn->AlertLevel, 1);
    EXPECT_TRUE(Pawn->Events.empty());
    EXPECT_TRUE(IsZero(Pawn->Acceleration));

    // Led back along the direction by 0.5 x the speed of 100: the aim is
    // 50 units short of the point.
    Pawn->Velocity = {0, 100, 0, 0};
    EXPECT_EQ(AI->RunTowardPoint({0, 300, 0, 0}, {0, 1, 0, 0}, 0.5f, 30.0f), 0);
    EXPECT_EQ(Pawn->AlertLevel, 3);
    // The acceleration has the length of AccelLimit and points at the aim: 300 - 0.5 x 100 = 250
    // lies ahead on +Y.
    EXPECT_NEAR(Pawn->Acceleration.Y, 800.0f, 0.01f);
    EXPECT_EQ(Pawn->TurnRemaining, 16383);
    EXPECT_EQ(Pawn->EventNamesSeen(),
              (std::vector<std::string>{"PlayBlend", "RotateTowardsRotator", "GetMoveSpeed"}));
    Pawn->Events.clear();
    // 300 - 5 x 100 = -200 puts the aim on the other side of the pawn, so the same limit of 800
    // now pushes along -Y.
    EXPECT_EQ(AI->RunTowardPoint({0, 300, 0, 0}, {0, 1, 0, 0}, 5.0f, 30.0f), 0); // aim behind the pawn
    EXPECT_NEAR(Pawn->Acceleration.Y, -800.0f, 0.01f);
}

TEST_F(ControllerSupportTest, APassedBlockerBlocksAgainOnceThePawnIsClearOfIt)
{
    Pawn->Location = {0, 0, 0, 0};
    // CF_BlockActors is left out, as for an actor the pawn is passing through. CF_BlockPlayers is
    // set to show that the restore adds a bit and keeps the others.
    Goal->CollisionFlags = CF_CollideActors | CF_BlockPlayers;
    Pawn->PassThroughActor = Goal;
    Goal->Location = {50, 0, 0, 0}; // within 20 x 2.3 x 1.1 = 50.6
    AI->RestorePassedActorCollision();
    EXPECT_EQ(Pawn->PassThroughActor, Goal);
    EXPECT_EQ(Goal->CollisionFlags & CF_BlockActors, 0u);
    // 51 is just over 50.6, so the pawn counts as clear. Blocking returns and the pointer is
    // dropped in the same call.
    Goal->Location = {51, 0, 0, 0};
    AI->RestorePassedActorCollision();
    EXPECT_EQ(Pawn->PassThroughActor, nullptr);
    EXPECT_NE(Goal->CollisionFlags & CF_BlockActors, 0u);
    EXPECT_NE(Goal->CollisionFlags & CF_BlockPlayers, 0u);
}

TEST_F(ControllerSupportTest, TheFiringTurnAndBeingBehindTheFollowedPawn)
{
    AI->GroupAI = World->Group;
    ATestEAIController* Other = World->AddMember("TurnTaker", "TurnTakerPawn");
    AI->AIFlags |= AIF_FiringTurn; // its own turn does not count
    EXPECT_TRUE(AI->IsFiringTurnFree());
    // Any other member holding the turn is enough to refuse it, even while this controller's own
    // flag is set.
    Other->AIFlags |= AIF_FiringTurn;
    EXPECT_FALSE(AI->IsFiringTurnFree());

    AEPawn* Followed = Other->AIPawn;
    AI->FollowedPawn = Followed;
    Followed->Location = {0, 0, 0, 0};
    Followed->Rotation = {0, 0, 0}; // facing +X
    struct FCase
    {
        FVector Place;
        bool bBehind;
    };
    // Behind means a negative offset along the followed pawn's facing. The first place gives -10,
    // and its height of 500 changes nothing because the facing is level. The second gives +10. The
    // third is exactly beside the pawn and gives 0, which is not behind.
    const FCase Cases[] = {{{-10, 0, 500, 0}, true}, {{10, 5, 0, 0}, false}, {{0, 10, 0, 0}, false}};
    for (const FCase& C : Cases)
    {
        Pawn->Location = C.Place;
        EXPECT_EQ(AI->IsBehindFollowedPawn(), C.bBehind) << C.Place.X << " " << C.Place.Y;
    }
}

} // namespace

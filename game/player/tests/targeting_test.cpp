// The game player controller's targeting: the segment-cylinder entry, the
// interaction range, the force throw, close-combat hits, the kidnapper, the
// lockable candidates, aim assist, the yaw pick, the HUD's reveal tracking,
// and the sniper, zoom and anchored views.
#include "game/player/tests/support/kvt_player_fixture.h"

#include "framework/ai/group_ai.h"
#include "framework/ai/strategies.h"
#include "framework/gameplay/projectile_events.h"

#include "core/tests/support/test_values.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"

#include "core/base/program_variant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{

using KController = AKVTPlayerController;

// A gameplay object without the pawn set-up that AddPawn gives, used where targeting must judge a
// plain object and as the source of a zoom table. Its CallEvent only notes the call, so
// getAimPoint leaves the parameter block as the raiser filled it unless Log.Answers names a word
// to overwrite.
class ATestTargetObject : public TNeutralActorSlots<AEGameplayObject>
{
    DECLARE_CLASS(ATestTargetObject, AEGameplayObject, 0, Core)
public:
    ATestTargetObject() {}
    void CallEvent(UFunction* Function, void* Parms) override { Log.Note(Function, Parms); }
    FRaisedEventLog Log;
};

// Puts the controller and Vessa at the origin, so that a pawn's coordinates are also its offset
// from the viewer, and builds the linked target list that candidate collection walks. Tests that
// start from ready candidates skip that list and use SetCandidates.
class TargetingTest : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the lines below already use the package, Player, World
        // and Vessa.
        KVTPlayerTest::SetUp();
        Targets = new (Pkg, N("KTTargets")) UTargetInfoManager;
        Targets->FirstPlayer = Player;
        World->Info->TargetInfoManager = Targets;
        Vessa->Location = V(0, 0, 0);
        Player->Location = V(0, 0, 0);
        Player->AttachFlags |= AF_Movable;
    }
    // Appends at the tail, so the list keeps the order of the calls, and the tests rely on that
    // order when they check candidate slots. Bit 1 of Visible stands for the first player and bit
    // 2 for the second.
    UTargetInfoNode* Add(AActor* Actor, u32 Visible = 1)
    {
        // The running count keeps node names distinct even when the same actor is added more than
        // once.
        auto* Node = new (Pkg, N(("KTNode" + std::to_string(Count++)).c_str())) UTargetInfoNode;
        Node->Target = Actor;
        Node->VisibleFlags = Visible;
        // The new node is the tail until the next Add links one behind it, and a walk of the list
        // stops at this null.
        Node->NextNode = nullptr;
        (Last ? Last->NextNode : Targets->FirstNode) = Node;
        Last = Node;
        return Node;
    }
    // A living framework pawn with a controller that notes its events.
    AEventTestEPawn* AddPawn(const char* Name, const FVector& At, bool bInList = true)
    {
        auto* P = AddEventActor<AEventTestEPawn>(Name, {"getAimPoint"});
        P->KindFlags |= KF_Pawn;
        P->Health = 10;
        P->Location = At;
        P->CollisionRadius = 20;
        P->CollisionHeight = 40;
        // The controller is named after the pawn with AI added, so pawn names must differ within a
        // test. It notes events in its own log, apart from the pawn's.
        P->Controller =
            AddEventActor<AEventTestEAIController>((std::string(Name) + "AI").c_str(), {"ThrowPawn"});
        // Tests pass false when they fill the candidate array themselves, search the groups
        // instead, or need a node with other visibility bits.
        if (bInList) Add(P);
        return P;
    }
    static AEventTestEAIController* ControllerOf(AEventTestEPawn* P)
    {
        // The cast is unchecked. It holds for pawns from AddPawn, whose controller is created with
        // exactly this type.
        return static_cast<AEventTestEAIController*>(P->Controller);
    }
    void SetCandidates(std::initializer_list<AActor*> Actors)
    {
        // Replaces the whole candidate list without running the collection rules. Nothing here
        // checks the length, so callers must stay within the twenty slots.
        Player->NumTargetCandidates = 0;
        for (AActor* A : Actors)
            Player->TargetCandidates[Player->NumTargetCandidates++] = A;
    }
    UTargetInfoManager* Targets = nullptr;
    UTargetInfoNode* Last = nullptr;
    s32 Count = 0;
};

TEST(KVTRayHitsCylinder, TheEntryIsWhereTheSegmentFirstMeetsTheSolid)
{
    // Base is the middle of the bottom face, so the solid spans x 80 to 120, y -10 to 10 and z -50
    // to 50.
    const FVector Base = V(100, 0, -50), Size = V(20, 10, 100); // radii 20 and 10, height 100
    struct FCase
    {
        FVector Start, End;
        bool bHit;
        // Read only when bHit is true; the misses carry a zero vector to fill the field.
        FVector Entry;
    };
    // The expected entries follow from the spans: along x the wall is met at 100 - 20 = 80, along
    // y at -10, and from above at -50 + 100 = 50. The miss at y = 15 lies outside the short radius
    // of 10 but would be inside the long one, so swapped radii would show up.
    const FCase Cases[] = {
        {V(0, 0, 0), V(200, 0, 0), true, V(80, 0, 0)},          // the side wall, across the long radius
        {V(100, -50, 0), V(100, 50, 0), true, V(100, -10, 0)},  // across the short radius
        {V(100, 0, 200), V(100, 0, -200), true, V(100, 0, 50)}, // the top cap
        {V(105, 0, -100), V(105, 0, 0), true, V(105, 0, -50)},  // the bottom cap
        {V(0, 15, 0), V(200, 15, 0), false, V(0, 0, 0)},        // passes beside it
        {V(0, 0, 60), V(200, 0, 60), false, V(0, 0, 0)},        // passes over it
        {V(0, 0, 0), V(70, 0, 0), false, V(0, 0, 0)},           // stops short
        {V(100, 0, 0), V(200, 0, 0), false, V(0, 0, 0)},        // starts inside: never enters
        {V(50, 0, 0), V(50.00005f, 0, 0), false, V(0, 0, 0)},   // too short
    };
    for (const FCase& C : Cases)
    {
        FVector Entry = V(-1, -1, -1);
        EXPECT_EQ(RayHitsCylinder(Base, Size, C.Start, C.End, Entry), C.bHit)
            << C.Start.X << " " << C.Start.Y;
        // After a miss only the return value is checked; what Entry then holds is not part of what
        // the test demands.
        if (C.bHit)
        {
            EXPECT_NEAR(Entry.X, C.Entry.X, 1e-3f);
            EXPECT_NEAR(Entry.Y, C.Entry.Y, 1e-3f);
            EXPECT_NEAR(Entry.Z, C.Entry.Z, 1e-3f);
        }
    }
}

TEST_F(TargetingTest, TheInteractionRangeSetsTheHintBit)
{
    auto* Near = AddPawn("KTNear", V(50, 0, 0));
    Near->ListFlags |= KVTLIST_Interactive;
    // The pawn stands 50 away, so a radius of 60 reaches the player with 10 to spare.
    Near->InteractionRadius = 60;
    Near->bInteractionEnabled = 0;
    // A stale count and a set hint bit go in first, so the checks show that the call resets both
    // even when no pawn qualifies.
    Player->NumTargetCandidates = 5;
    Player->ControllerFlags |= KVTCF_InteractionHintB;
    RunNoValue(&KController::execUpdateInteractionProximity);
    EXPECT_FALSE(Player->ControllerFlags & KVTCF_InteractionHintB); // switched off
    EXPECT_EQ(Player->NumTargetCandidates, 0);
    Near->bInteractionEnabled = 1;
    RunNoValue(&KController::execUpdateInteractionProximity);
    EXPECT_TRUE(Player->ControllerFlags & KVTCF_InteractionHintB);
    Near->InteractionRadius = 50; // strictly inside only
    RunNoValue(&KController::execUpdateInteractionProximity);
    EXPECT_FALSE(Player->ControllerFlags & KVTCF_InteractionHintB);
    Near->InteractionRadius = 60;
    // The radius is back at 60, which set the bit before, so only the companion rule can explain
    // why it is now clear.
    Vessa->Companion = Near; // the companion never counts
    RunNoValue(&KController::execUpdateInteractionProximity);
    EXPECT_FALSE(Player->ControllerFlags & KVTCF_InteractionHintB);
}

TEST_F(TargetingTest, TheForceThrowReachesEveryThrowablePawnWithinItsRadius)
{
    Player->ThrowRadius = 100;
    Player->ThrowStrength = 7;
    // The distance is the root of 3600 + 6400, exactly 100, and the pawn is still thrown: unlike
    // the interaction range, this limit is inclusive. KTBeyond, one unit further along y, is at
    // about 100.6 and is left alone.
    auto* AtEdge = AddPawn("KTEdge", V(60, 80, 0)); // exactly at the radius
    auto* Beyond = AddPawn("KTBeyond", V(60, 81, 0));
    auto* Ignored = AddPawn("KTIgnored", V(10, 0, 0));
    auto* Heavy = AddPawn("KTHeavy", V(10, 0, 0)); // not throwable
    auto* Second = AddPawn("KTSecond", V(0, -30, 10));
    auto* Companion = AddPawn("KTCompanion", V(0, 10, 0));
    // Heavy is missing from this loop on purpose. It shares its place with Ignored, well inside
    // the radius, so the absent flag is the only thing that keeps it from being thrown.
    for (AEventTestEPawn* P : {AtEdge, Beyond, Ignored, Second, Companion})
        P->KindFlags |= KF_Throwable;
    Player->ThrowIgnoredActor = Ignored;
    Vessa->Companion = Companion;
    RunNoValue(&KController::execThrowNearbyPawns);
    // The event is raised on the pawn's controller, not on the pawn, so the controller's log is
    // the one to read.
    ASSERT_EQ(ControllerOf(AtEdge)->Log.Names(), (std::vector<std::string>{"ThrowPawn"}));
    // The block's first words: the target point, pushed on to twice the distance.
    const u32* W = ControllerOf(AtEdge)->Log.Events[0].Words;
    // The pawn is at (60, 80, 0) and the thrower at the origin, so twice the offset gives (120,
    // 160, 0). The log can hold these words because BlockBytes lists ThrowPawn with 16 bytes.
    EXPECT_EQ(std::bit_cast<float>(W[0]), 120.0f);
    EXPECT_EQ(std::bit_cast<float>(W[1]), 160.0f);
    EXPECT_EQ(std::bit_cast<float>(W[2]), 0.0f);
    EXPECT_EQ(ControllerOf(Second)->Log.Events.size(), 1u);
    EXPECT_TRUE(ControllerOf(Beyond)->Log.Events.empty());
    EXPECT_TRUE(ControllerOf(Ignored)->Log.Events.empty());
    EXPECT_TRUE(ControllerOf(Heavy)->Log.Events.empty());
    EXPECT_TRUE(ControllerOf(Companion)->Log.Events.empty());
}

TEST_F(TargetingTest, AStrikeHitsAtMostFourNewPawnsInsideItsBox)
{
    Player->MeleeHitInfo = 0x55;
    auto* Turned = AddPawn("KTTurned", V(0, 0, 0));
    // A full turn is 65536 units, so 16384 is a quarter turn.
    Turned->Rotation = FRotator{0, 16384, 0}; // facing +Y
    // The other pawns stand 1000 apart, so a strike point near one of them cannot fall into the
    // box of another.
    auto* A = AddPawn("KTA", V(0, 1000, 0));
    auto* B = AddPawn("KTB", V(0, 2000, 0));
    auto* C = AddPawn("KTC", V(0, 3000, 0));
    auto* D = AddPawn("KTD", V(0, 4000, 0));
    // The box in the victim's own frame: 55 along X is 55 aside of Turned.
    RunNoValue(&KController::execCheckMeleeHits, "VectorConst 1 2 3 VectorConst 55 0 0");
    ASSERT_EQ(Player->NumMeleeVictims, 1);
    EXPECT_EQ(Player->MeleeVictims[0], Turned);
    ASSERT_EQ(Raised(), (std::vector<std::string>{"LandCCHit"}));
    // The log notes just four bytes for LandCCHit, so the pointer is cut down to 32 bits before
    // the comparison.
    EXPECT_EQ(Player->Log.Events[0].Words[0], u32(uintptr_t(Turned)));
    // The same strike again: Turned is in the list already.
    RunNoValue(&KController::execCheckMeleeHits, "VectorConst 1 2 3 VectorConst 55 0 0");
    EXPECT_EQ(Player->NumMeleeVictims, 1);
    // 41 ahead of A is outside its box, 40 inside; 61 above is outside.
    RunNoValue(&KController::execCheckMeleeHits, "VectorConst 1 2 3 VectorConst 41 1000 0");
    // The height is the only thing wrong with this point: it is level with A in x and y but one
    // unit above the limit of 60.
    RunNoValue(&KController::execCheckMeleeHits, "VectorConst 1 2 3 VectorConst 0 1000 61");
    EXPECT_EQ(Player->NumMeleeVictims, 1);
    // Every pawn inside its box: the fifth does not fit the list.
    Player->NumMeleeVictims = 0;
    // With all five pawns at the origin, the point (40, 0, 60) lies on the box limit for A to D
    // and 40 aside of Turned, so every one of them would be hit if there were room.
    for (AActor* P : {A, B, C, D})
        P->Location = V(0, 0, 0);
    RunNoValue(&KController::execCheckMeleeHits, "VectorConst 1 2 3 VectorConst 40 0 60");
    ASSERT_EQ(Player->NumMeleeVictims, 4);
    EXPECT_EQ(Player->MeleeVictims[0], Turned);
    // Victims are entered in the order the pawns were added, so C takes the last slot and D is the
    // one refused.
    EXPECT_EQ(Player->MeleeVictims[3], C);
    // One event comes from the very first strike and four from this one. The repeated strike, the
    // two misses and the refused fifth pawn raised nothing.
    EXPECT_EQ(Player->Log.Events.size(), 5u);
}

TEST_F(TargetingTest, CountsWrittenPastTheirListsAreReadAsFullLists)
{
    auto* P = AddPawn("KTCounted", V(0, 0, 0));
    P->ListFlags |= KVTLIST_YawTargetableA | KVTLIST_YawTargetableB;
    // With all other slots null, P can only be found by skipping nulls and reading as far as slot
    // 19, the last one. A count of 1000 must therefore be cut to twenty without being treated as
    // an empty list.
    for (AActor*& Slot : Player->TargetCandidates)
        Slot = nullptr;
    Player->TargetCandidates[19] = P;
    Player->NumTargetCandidates = 1000;
    // The view starts 10 behind P, which puts P straight ahead at yaw 0.
    EXPECT_EQ(Player->PickTargetByYaw(V(-10, 0, 0), 0, 0, false, false, nullptr), P);
    Player->AimAssistFactor = 1.0f;
    EXPECT_FLOAT_EQ(Player->FindAimAssistTarget(100, 1, false), 1.0f); // the view starts inside it: no entry
    // A full victim list takes no one, and nothing is written past it.
    AActor* const Guard = Player->MeleeVictims[3];
    // The strike point is P's own position, which would be a hit, so the full list is the only
    // reason for refusing it. The count stays at 9: it is limited when read, not corrected in
    // place.
    Player->NumMeleeVictims = 9;
    Player->CheckMeleeHits(V(0, 0, 0), V(0, 0, 0));
    EXPECT_EQ(Player->NumMeleeVictims, 9);
    EXPECT_EQ(Player->MeleeVictims[3], Guard);
    EXPECT_TRUE(Raised().empty());
}

TEST_F(TargetingTest, TheKidnapperIsTheFirstGroupsLivingKidnapTarget)
{
    // Null entries, a group without a kidnap plan and a plain engine group
    // are passed over; the first group whose kidnap plan targets a living
    // member answers that member's pawn.
    auto* Idle = AddEventActor<AEGroupAI>("KTIdleGroup", {});
    auto* Kidnapping = AddEventActor<AEGroupAI>("KTKidnapGroup", {});
    auto* Plain = AddEventActor<AGroupAI>("KTPlainGroup", {});
    // Kept out of the target list, because the search goes through the level's group actors and
    // not through the targets.
    auto* Taken = AddPawn("KTTaken", V(0, 0, 0), false);
    auto* Plan = new (Pkg, N("KTKidnapPlan")) UEStrategyKidnap;
    Plan->StrategyType = STRATEGY_Kidnap;
    Plan->KidnapTarget = ControllerOf(Taken);
    // AddPawn links the pawn to its controller only. The way back is needed here, since the plan
    // names a controller and the answer is that controller's pawn.
    Plan->KidnapTarget->Pawn = Taken;
    Kidnapping->CurrentStrategy = Plan;
    // The kidnapping group comes last, so the search must get past the null, the group without a
    // plan and the plain engine group before it can answer.
    for (AGroupAI* Group : {static_cast<AGroupAI*>(nullptr), static_cast<AGroupAI*>(Idle), Plain,
                            static_cast<AGroupAI*>(Kidnapping)})
        World->Level->GroupActors.AddItem(Group);
    EXPECT_EQ(Run<AActor*>(&KController::execFindKidnapper), Taken);
    Taken->Health = 0; // a dead target is no kidnapper
    EXPECT_EQ(Run<AActor*>(&KController::execFindKidnapper), nullptr);
    Taken->Health = 10;
    // The object is still a UEStrategyKidnap, so this shows that the StrategyType value decides
    // and not the class of the plan.
    Plan->StrategyType = STRATEGY_Kidnap + 1; // nor one of another kind of plan
    EXPECT_EQ(Run<AActor*>(&KController::execFindKidnapper), nullptr);
}

TEST_F(TargetingTest, CandidatesAreTheVisibleLockableTargetsWithinRangeAhead)
{
    auto* Ahead = AddPawn("KTAhead", V(100, 0, 0));
    auto* AtRange = AddPawn("KTAtRange", V(300, 0, 0)); // exactly at Range: not a candidate
    auto* Behind = AddPawn("KTBehind", V(-100, 0, 0));
    auto* Hidden = AddPawn("KTHidden", V(100, 10, 0), false);
    // The node is added by hand because AddPawn would have marked it visible to the first player.
    Add(Hidden, 2); // visible to the second player only
    auto* Locked = AddPawn("KTLocked", V(100, 20, 0));
    Locked->KindFlags |= KVTKIND_NeedsLockPermission;
    auto* High = AddPawn("KTHigh", V(100, 30, 0));
    // Word 2 of the event's block is the Z of the aim point. Only that word is overwritten, so the
    // point stays 100 ahead but rises to 10000, which is almost straight up.
    High->Log.Answers["getAimPoint"] = {2,
                                        std::bit_cast<u32>(10000.0f)}; // far above: outside the pitch range
    // The first operand is the range of 300. The last one is 0 to take only targets ahead and 1 to
    // take any direction.
    RunNoValue(&KController::execCollectTargetCandidates,
               "FloatConst 300 FloatConst 50 RotationConst 0 0 0 IntConst 0");
    // Each of the other pawns breaks one rule: distance, direction, visibility, lock permission or
    // pitch.
    ASSERT_EQ(Player->NumTargetCandidates, 1);
    EXPECT_EQ(Player->TargetCandidates[0], Ahead);
    // The aim point was asked for once for this candidate; a second query in the same pass would
    // lengthen the log.
    EXPECT_EQ(Ahead->Log.Names(), (std::vector<std::string>{"getAimPoint"}));
    // Any direction, and a lock permission.
    Player->LockPermissions = 1;
    RunNoValue(&KController::execCollectTargetCandidates,
               "FloatConst 300 FloatConst 50 RotationConst 0 0 0 IntConst 1");
    // Ahead, Behind and Locked now pass, in list order. High is still left out, so taking any
    // direction does not lift the pitch limit.
    ASSERT_EQ(Player->NumTargetCandidates, 3);
    EXPECT_EQ(Player->TargetCandidates[1], Behind);
    EXPECT_EQ(Player->TargetCandidates[2], Locked);
    // The second player sees its own; a controller the list does not serve takes none.
    Targets->FirstPlayer = nullptr;
    // Which visibility bit counts depends on the manager's slot that holds this controller. Moving
    // Player to the second slot therefore swaps the whole set, and Hidden alone remains.
    Targets->SecondPlayer = Player;
    RunNoValue(&KController::execCollectTargetCandidates,
               "FloatConst 300 FloatConst 50 RotationConst 0 0 0 IntConst 1");
    ASSERT_EQ(Player->NumTargetCandidates, 1);
    EXPECT_EQ(Player->TargetCandidates[0], Hidden);
    Targets->SecondPlayer = nullptr;
    RunNoValue(&KController::execCollectTargetCandidates,
               "FloatConst 300 FloatConst 50 RotationConst 0 0 0 IntConst 1");
    // The previous pass left one candidate, so a zero here also shows that the count is reset for
    // a controller found in neither slot.
    EXPECT_EQ(Player->NumTargetCandidates, 0);
    (void)AtRange;
}

TEST_F(TargetingTest, TeamAndModeRulesExcludeGameplayObjects)
{
    Vessa->Team = 1;
    struct FCase
    {
        u32 TeamFlags;
        s32 Team;
        u32 Flags2, ModeFlags;
        bool bCandidate;
    };
    // Vessa is on team 1. With TeamFlags 1, teams 1 and 2 are accepted and 3 is not; with 0 even
    // team 3 passes. With 2 the object counts only while KVTCF2_ModeTargets is set and ModeFlags
    // is 0.
    const FCase Cases[] = {
        {1, 1, 0, 0, true},
        {1, 2, 0, 0, true},
        {1, 3, 0, 0, false},
        {0, 3, 0, 0, true},
        {2, 1, 0, 0, false},
        {2, 1, KVTCF2_ModeTargets, 0, true},
        {2, 1, KVTCF2_ModeTargets, 1, false},
    };
    auto* Object = AddEventActor<ATestTargetObject>("KTObject", {"getAimPoint"});
    Object->KindFlags |= KVTKIND_HasTeam;
    Object->Location = V(100, 0, 0);
    Add(Object);
    for (const FCase& C : Cases)
    {
        // All four inputs are written for every case, so none inherits a value from the case
        // before it.
        Object->TeamFlags = C.TeamFlags;
        Object->Team = C.Team;
        Player->ControllerFlags2 = C.Flags2;
        Player->ModeFlags = C.ModeFlags;
        RunNoValue(&KController::execCollectTargetCandidates,
                   "FloatConst 300 FloatConst 0 RotationConst 0 0 0 IntConst 1");
        // The object is the only entry in the target list, so the count alone tells whether it was
        // accepted.
        EXPECT_EQ(Player->NumTargetCandidates, C.bCandidate ? 1 : 0) << C.TeamFlags << " " << C.Team;
    }
    // Without bHasTeam the rules do not apply.
    Object->KindFlags &= ~KVTKIND_HasTeam;
    // Flags 1 with team 3 is the pair refused in the third case, so its acceptance now comes from
    // the cleared kind bit.
    Object->TeamFlags = 1;
    Object->Team = 3;
    RunNoValue(&KController::execCollectTargetCandidates,
               "FloatConst 300 FloatConst 0 RotationConst 0 0 0 IntConst 1");
    EXPECT_EQ(Player->NumTargetCandidates, 1);
}

TEST_F(TargetingTest, AtMostTwentyCandidatesAreTaken)
{
    // Even the last pawn, at (50, 21, 0), is about 54 away and far inside the range of 300, so
    // only the capacity of the list can stop the count at 20.
    for (s32 i = 0; i < 22; i++)
        AddPawn(("KTMany" + std::to_string(i)).c_str(), V(50, float(i), 0));
    RunNoValue(&KController::execCollectTargetCandidates,
               "FloatConst 300 FloatConst 0 RotationConst 0 0 0 IntConst 1");
    EXPECT_EQ(Player->NumTargetCandidates, 20);
}

TEST_F(TargetingTest, AimAssistSlowsTheAimNearTheMiddleOfTheBestTarget)
{
    // The first operand is the length of the aim ray, and the third chooses the aim cylinder over
    // the collision cylinder.
    const char* Assist =
        "FloatConst 1000 FloatConst 1 IntConst 0 VectorConst 0 0 0 FloatConst 0 IntConst 0 IntConst 0";
    // No candidate: factor 1.
    Player->AimAssistFactor = 0.5f;
    // The result is the mean of the previous factor and the new one: (0.5 + 1) / 2 = 0.75. Further
    // down, 0.75 from a start of 0.5 is thus the sign that no target was found.
    EXPECT_FLOAT_EQ(Run<float>(&KController::execFindAimAssistTarget, Assist), 0.75f);
    // Dead centre: the raw factor 0 is raised to 0.35; smoothing from 1 gives 0.675.
    auto* Centre = AddPawn("KTCentre", V(500, 0, 0), false);
    Centre->CollisionRadius = 50;
    Centre->CollisionHeight = 100;
    SetCandidates({Centre});
    Player->AimAssistFactor = 1.0f;
    EXPECT_FLOAT_EQ(Run<float>(&KController::execFindAimAssistTarget, Assist), 0.675f);
    // Starting at the floor itself, the mean of 0.35 and 0.35 stays put, so the smoothing settles
    // there and goes no lower.
    Player->AimAssistFactor = 0.35f;
    EXPECT_FLOAT_EQ(Run<float>(&KController::execFindAimAssistTarget, Assist), 0.35f);
    // Excluded: query-ignored, the controller's own pawn, dead, neither pawn nor aim cylinder.
    for (s32 Case = 0; Case < 4; Case++)
    {
        // The pawn is placed and sized like KTCentre. If its exclusion failed, the result would be
        // (0.5 + 0.35) / 2 = 0.425 instead of 0.75.
        AEventTestEPawn* P = AddPawn(("KTOut" + std::to_string(Case)).c_str(), V(500, 0, 0), false);
        P->CollisionRadius = 50;
        P->CollisionHeight = 100;
        if (Case == 0) P->RuntimeFlags |= KVTRUNTIME_QueryIgnored;
        // This assignment outlasts its case, but each case makes a new pawn, so the later ones are
        // not excluded by it.
        if (Case == 1) Player->EPawn = P;
        if (Case == 2) P->Health = 0;
        if (Case == 3) P->KindFlags &= ~KF_Pawn;
        SetCandidates({P});
        Player->AimAssistFactor = 0.5f;
        EXPECT_FLOAT_EQ(Run<float>(&KController::execFindAimAssistTarget, Assist), 0.75f) << Case;
    }
    // Off the middle: the entry's distance from the centre over the edge's.
    auto* Aside = AddPawn("KTAside", V(500, 30, 0), false);
    Aside->CollisionRadius = 50;
    Aside->CollisionHeight = 100;
    SetCandidates({Aside});
    // From a previous factor of 0 the smoothed result is exactly half the raw one, which is why
    // Expected is halved below.
    Player->AimAssistFactor = 0.0f;
    const float Smoothed = Run<float>(&KController::execFindAimAssistTarget, Assist);
    // The ray enters at (460, 0): 40 before the centre's depth; the screen
    // places the centre 30 aside at depth 500, the edge 50 further.
    FVector Entry;
    // CollisionHeight is a half height: the base lies 100 below the centre and the solid is 200
    // tall. The ray passes 30 beside an axis of radius 50, so it enters 40 before the centre, at x
    // = 460.
    ASSERT_TRUE(RayHitsCylinder(V(500, 30, -100), V(50, 50, 200), V(0, 0, 0), V(1000, 0, 0), Entry));
    // The edge is taken on the ray's side of the centre, at 30 - 50 = -20. That gives CentreX
    // 254.4 and EdgeX 230.4, so the raw factor is 14.4² / 24² = 0.36, just above the floor of
    // 0.35, and the geometry really is what gets tested.
    const float EntryX = 240.0f, CentreX = 240.0f + 240.0f * 30.0f / 500.0f,
                EdgeX = 240.0f + 240.0f * -20.0f / 500.0f;
    const float Expected =
        std::max((EntryX - CentreX) * (EntryX - CentreX) / ((CentreX - EdgeX) * (CentreX - EdgeX)), 0.35f);
    EXPECT_NEAR(Smoothed, Expected * 0.5f, 1e-5f);
    // The aim cylinder instead of the collision cylinder: a thin one is missed.
    Aside->KindFlags |= KVTKIND_HasAimCylinder;
    // The ray runs 30 beside the axis, so a radius of 10 is missed where the collision radius of
    // 50 was hit.
    Aside->AimRadius = 10;
    Aside->AimHalfHeight = 100;
    Player->AimAssistFactor = 0.5f;
    EXPECT_FLOAT_EQ(
        Run<float>(
            &KController::execFindAimAssistTarget,
            "FloatConst 1000 FloatConst 1 IntConst 1 VectorConst 0 0 0 FloatConst 0 IntConst 0 IntConst 0"),
        0.75f);
}

TEST_F(TargetingTest, TheYawPickScoresByTurnOrByTurnAndDistance)
{
    auto* Straight = AddPawn("KTStraight", V(100, 0, 0), false);
    auto* Left = AddPawn("KTLeft", V(0, 100, 0), false); // yaw 16384
    for (AEventTestEPawn* P : {Straight, Left})
        P->ListFlags |= KVTLIST_YawTargetableA | KVTLIST_YawTargetableB;
    // Left comes first in the list, so a win for Straight must come from its score and not from
    // its position.
    SetCandidates({Left, Straight});
    // Runs the pick through its script entry point from the origin at yaw 0. Current is registered
    // as a symbol so that the operand text can name it; a null one is passed as NoObject.
    auto Pick = [&](s32 Mode, AActor* Current, s32 Living = 0, s32 Priority = 0)
    {
        Symbols["KTCurrent"] = Current;
        const std::string Operands = "VectorConst 0 0 0 IntConst 0 IntConst " + std::to_string(Mode) +
                                     " IntConst " + std::to_string(Living) + " IntConst " +
                                     std::to_string(Priority) +
                                     (Current ? " ObjectConst KTCurrent" : " NoObject");
        return Run<AActor*>(&KController::execPickTargetByYaw, Operands.c_str());
    };
    // Mode 0 and mode 2: exactly at Yaw scores 0 and wins.
    EXPECT_EQ(Pick(0, nullptr), Straight);
    EXPECT_EQ(Pick(2, nullptr), Straight);
    // Without Straight, mode 0 turns the long way round (65536 - 16384), mode 2 the short way.
    EXPECT_EQ(Pick(0, Straight), Left);
    // Straight is still in the list and would score better, so the current target is evidently
    // passed over as a candidate. It is also what comes back when nothing else qualifies, as the
    // next checks show.
    EXPECT_EQ(Pick(2, Straight), Left);
    // A failing candidate scores the limit and never counts: Current comes back.
    Left->ListFlags &= ~KVTLIST_YawTargetableB;
    // Only one of the two yaw flags was cleared, and that is enough to rule Left out in this mode.
    EXPECT_EQ(Pick(0, Straight), Straight);
    EXPECT_EQ(Pick(1, Straight), Straight);
    Left->ListFlags |= KVTLIST_YawTargetableB;
    Left->Health = 0;
    EXPECT_EQ(Pick(2, Straight, 1), Straight);
    // Left is still dead: health matters only when the caller asks for living targets.
    EXPECT_EQ(Pick(2, Straight, 0), Left);
    EXPECT_EQ(Pick(2, Straight, 0, 1), Straight); // not a priority target
    Left->TargetFlags |= KVTTARGET_Priority;
    EXPECT_EQ(Pick(2, Straight, 0, 1), Left);
}

TEST_F(TargetingTest, EqualModeOneScoresGoToTheNearerAndThenToTheLater)
{
    // Far enough that the distance term is clamped: equal scores.
    auto* Far = AddPawn("KTFar", V(1000, 0, 0), false);
    auto* Near = AddPawn("KTNearer", V(700, 0, 0), false);
    // Same place as KTNearer, so score and distance both tie and only the order in the list is
    // left to decide.
    auto* Twin = AddPawn("KTTwin", V(700, 0, 0), false);
    for (AEventTestEPawn* P : {Far, Near, Twin})
        P->ListFlags |= KVTLIST_YawTargetableA | KVTLIST_YawTargetableB;
    SetCandidates({Far, Near});
    EXPECT_EQ(Player->PickTargetByYaw(V(0, 0, 0), 0, 1, false, false, nullptr), Near);
    // The same pair in the other order gives the same winner, so distance decides before list
    // position does.
    SetCandidates({Near, Far});
    EXPECT_EQ(Player->PickTargetByYaw(V(0, 0, 0), 0, 1, false, false, nullptr), Near);
    SetCandidates({Near, Twin});
    EXPECT_EQ(Player->PickTargetByYaw(V(0, 0, 0), 0, 1, false, false, nullptr), Twin);
    // A priority target is 10000 better; mode 1 may reach up to 85536.
    Far->TargetFlags |= KVTTARGET_Priority;
    SetCandidates({Near, Far});
    // Far is both more distant and equal in its clamped score, so the priority bonus must be
    // applied after the clamp to make it win.
    EXPECT_EQ(Player->PickTargetByYaw(V(0, 0, 0), 0, 1, false, false, nullptr), Far);
}

TEST_F(TargetingTest, TrackedActorsAreRevealedOnlyAfterTheirDelay)
{
    World->Traces.bClearByDefault = true;
    Player->TrackRevealDelay = 0.5f;
    auto* Seen = AddPawn("KTSeen", V(500, 0, 0), false);
    Seen->ListFlags |= KVTLIST_Trackable;
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 0.25");
    // The last free record takes it.
    EXPECT_EQ(Player->TrackedActors[2].Actor, Seen);
    // The pass that first sees an actor only opens the record; its 0.25 is not counted. The time
    // reads 0.5 after the third pass, and the fourth is the first to exceed the delay.
    EXPECT_EQ(Player->TrackedActors[2].TrackedTime, 0.0f);
    EXPECT_EQ(Player->TrackedActors[2].Seen, 1);
    EXPECT_EQ(Player->NumTrackedActors, 1);
    const auto& Trace = World->Traces.Traces.back();
    // The visibility trace is made on behalf of the controller, not of its pawn.
    EXPECT_EQ(Trace.Source, Player);
    EXPECT_EQ(Trace.TraceFlags, 70u);
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 0.25");
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 0.25");
    EXPECT_EQ(Player->TrackedActors[2].TrackedTime, 0.5f);
    EXPECT_TRUE(Raised().empty()); // exactly the delay: not yet
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 0.25");
    ASSERT_EQ(Raised(), (std::vector<std::string>{"SendActorToPyrel"}));
    // The event's first word is the index of the record, here slot 2, not the actor.
    EXPECT_EQ(Player->Log.Events[0].Words[0], 2u);
    // The reveal does not free the record, so the actor goes on being counted.
    EXPECT_EQ(Player->NumTrackedActors, 1);

    // Behind the view, off the screen, blocked, dead or (multiplayer program)
    // for another viewer: untouched.
    Player->TrackedActors[2].TrackedTime = 0;
    // From here each pass lasts 1 second, so any pass that wrongly counted would add a whole 1.0
    // to the time set back to 0 above.
    Seen->Location = V(-500, 0, 0);
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 1");
    Seen->Location = V(500, 0, 0);
    // A queued result answers in place of the clear default. The obstacle is at 250, halfway to
    // the actor at 500.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(World->Info, V(250, 0, 0), V(-1, 0, 0), 0.5f));
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 1");
    Seen->Health = 0;
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 1");
    Seen->Health = 10;
    Player->InputFlags &= ~PLAYER_LocalViewer;
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 1");
    // The single-player program tracks for every controller.
    EXPECT_EQ(Player->TrackedActors[2].TrackedTime, GBuildSinglePlayer ? 1.0f : 0.0f);
}

TEST_F(TargetingTest, WithoutAFreeRecordANewActorIsNotTracked)
{
    World->Traces.bClearByDefault = true;
    auto* Seen = AddPawn("KTNoRoom", V(500, 0, 0), false);
    Seen->ListFlags |= KVTLIST_Trackable;
    // Any non-null actor makes a record taken. Filling them directly leaves NumTrackedActors
    // alone, so the 0 checked below means that nothing was added.
    for (FTrackedActor& Record : Player->TrackedActors)
        Record.Actor = Vessa;
    RunNoValue(&KController::execTrackVisibleActors, "FloatConst 0.25");
    EXPECT_EQ(Player->NumTrackedActors, 0);
}

TEST_F(TargetingTest, TheSniperScopeLimitsTheZoomByWhatItsLineHits)
{
    ATestEWeapon* Weapon = World->GiveWeapon(Pawn, "KTRifle");
    // At the origin, unrotated and at unit scale, the weapon's own space equals world space, so
    // the trace and eye positions below can be read directly as offsets from the weapon.
    Weapon->Location = V(0, 0, 0);
    Weapon->Rotation = FRotator{0, 0, 0};
    Weapon->DrawScale = 1;
    Weapon->DrawScale3D = V(1, 1, 1);
    // Gives the steps 60, 50, 40, 30 and 20, all different, so the field of view shows which step
    // was read.
    for (s32 i = 0; i < KVT_ZOOM_STEPS; i++)
        Player->ZoomFOV[i] = 60.0f - 10.0f * float(i);
    // The blend counts as finished at 1, so the field of view comes straight from the table.
    Player->ZoomBlendAlpha = 1;
    AActor* Wall = World->AddActor<AEventTestActor>("KTWall");
    struct FCase
    {
        float HitX; // 0: clear
        s32 ZoomIndex, MaxZoom;
        bool bChange;
    };
    // A nearer hit allows fewer steps: 71 allows none, 150 allows up to 2, and 300 or a clear line
    // allows all up to 4. The event is expected only where the current index exceeds the limit, as
    // 2 does over 0.
    for (const FCase& C :
         {FCase{71, 2, 0, true}, FCase{300, 2, 4, false}, FCase{0, 3, 4, false}, FCase{150, 1, 2, false}})
    {
        // The log is emptied for each case, so that an event from the first case is not taken for
        // one of a later case.
        Player->Log.Events.clear();
        Player->ZoomIndex = C.ZoomIndex;
        if (C.HitX > 0)
            World->Traces.QueueTrace(
                FScriptedTraces::Blocked(Wall, V(C.HitX, 0.3f, 14.2f), V(-1, 0, 0), 0.2f));
        else
            World->Traces.QueueTrace(FScriptedTraces::Clear());
        RunNoValue(&KController::execUpdateSniperView);
        EXPECT_EQ(Player->MaxZoomIndex, C.MaxZoom) << C.HitX;
        EXPECT_EQ(!Player->Log.Events.empty(), C.bChange) << C.HitX;
        // Holds in the first case too, where the index is over the limit: the update raises the
        // event but goes on using the index it was given.
        EXPECT_FLOAT_EQ(Player->FieldOfView, Player->ZoomFOV[C.ZoomIndex]) << C.HitX;
        const auto& Trace = World->Traces.Traces.back();
        EXPECT_NEAR(Trace.Start.X, 0.0f, 1e-4f);
        EXPECT_NEAR(Trace.End.X, 360.0f, 1e-4f);
        EXPECT_NEAR(Trace.End.Z, 14.2f, 1e-4f);
        EXPECT_EQ(Trace.Source, Pawn);
        EXPECT_NEAR(Player->Location.X, -30.0f, 1e-4f); // the view sits at the eye
    }
    ASSERT_TRUE(true);
    // ChangeSniperZoom (0, 1, MaxZoomIndex).
    Player->ZoomIndex = 2;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Wall, V(71, 0.3f, 14.2f), V(-1, 0, 0), 0.2f));
    RunNoValue(&KController::execUpdateSniperView);
    // This refers into the log's vector, so it has to be read before another update may append an
    // event and move the storage.
    const FRaisedEvent& Change = Player->Log.Events.back();
    EXPECT_EQ(Change.Name, "ChangeSniperZoom");
    EXPECT_EQ(Change.Words[0], 0u);
    EXPECT_EQ(Change.Words[1], 1u);
    EXPECT_EQ(Change.Words[2], 0u);
    // A zoom index past the table (script's) reads its last step.
    Player->ZoomIndex = 9;
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    RunNoValue(&KController::execUpdateSniperView);
    EXPECT_FLOAT_EQ(Player->FieldOfView, Player->ZoomFOV[4]);
    Player->ZoomIndex = -3;
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    RunNoValue(&KController::execUpdateSniperView);
    // A negative index is raised to the first step, so both ends of the table are guarded.
    EXPECT_FLOAT_EQ(Player->FieldOfView, Player->ZoomFOV[0]);
}

TEST_F(TargetingTest, TheZoomBlendsFromItsStartAtTwoAndAHalfPerSecond)
{
    ATestTargetObject* Source = World->AddActor<ATestTargetObject>("KTZoom");
    Player->ZoomFOVStart = 80;
    Player->ZoomBlendAlpha = 0;
    // 85 differs from the start value 80 and from every table entry, so any write by the two calls
    // that should do nothing would be noticed.
    Player->FieldOfView = 85;
    RunNoValue(&KController::execUpdateZoomFOV); // no zoom source: nothing
    EXPECT_EQ(Player->FieldOfView, 85.0f);
    Player->ZoomSource = Source;
    RunNoValue(&KController::execUpdateZoomFOV); // an empty table: nothing either
    EXPECT_EQ(Player->FieldOfView, 85.0f);
    Source->ZoomFOVs.AddItem(40.0f);
    Source->ZoomFOVs.AddItem(20.0f);
    Player->ZoomIndex = 1;
    // The tick length is global and must be put back for other tests. The checks up to the restore
    // are EXPECTs, which do not leave the function; an ASSERT among them could skip it.
    const float Saved = GTickDeltaTime;
    GTickDeltaTime = 0.2f;
    RunNoValue(&KController::execUpdateZoomFOV);
    // 0.2 seconds at 2.5 per second is 0.5, and halfway between 80 and 20 lies 50.
    EXPECT_FLOAT_EQ(Player->ZoomBlendAlpha, 0.5f);
    EXPECT_FLOAT_EQ(Player->FieldOfView, 50.0f);
    // The step that crosses 1 is not clamped.
    GTickDeltaTime = 0.4f;
    RunNoValue(&KController::execUpdateZoomFOV);
    EXPECT_FLOAT_EQ(Player->ZoomBlendAlpha, 1.5f);
    // The blend reaches 0.5 + 0.4 * 2.5 = 1.5 and overshoots: -40 + 30 = -10 for this one step.
    // The next call finds the blend already past 1 and uses the table value itself.
    EXPECT_FLOAT_EQ(Player->FieldOfView, 80.0f * -0.5f + 20.0f * 1.5f);
    RunNoValue(&KController::execUpdateZoomFOV);
    EXPECT_FLOAT_EQ(Player->FieldOfView, 20.0f);
    Player->ZoomIndex = 5; // past the table: its last entry
    RunNoValue(&KController::execUpdateZoomFOV);
    EXPECT_FLOAT_EQ(Player->FieldOfView, 20.0f);
    GTickDeltaTime = Saved;
}

TEST_F(TargetingTest, TheAnchoredViewApproachesItsAnchorThenHoldsIt)
{
    AActor* Anchor = World->AddActor<AEventTestActor>("KTAnchor");
    Anchor->Location = V(100, 0, 0);
    Anchor->Rotation = FRotator{0, 16384, 0};
    Anchor->DrawScale = 1;
    Anchor->DrawScale3D = V(1, 1, 1);
    RunNoValue(&KController::execFollowViewAnchor); // no anchor: nothing
    EXPECT_EQ(Player->Location, V(0, 0, 0));
    Player->ViewAnchor = Anchor;
    Player->ViewAnchorOffset = V(10, 0, 5); // 10 ahead of the anchor, which faces +Y
    Player->ViewApproachSpeed = 50;
    Player->ControllerFlags |= KVTCF_ApproachViewAnchor;
    const float Saved = GTickDeltaTime;
    GTickDeltaTime = 1.0f;
    RunNoValue(&KController::execFollowViewAnchor);
    // The quarter turn carries the offset (10, 0, 5) to (0, 10, 5), which is added to the anchor
    // at (100, 0, 0).
    const FVector Target = V(100, 10, 5);
    EXPECT_NEAR((Player->Location - V(0, 0, 0)).Size(), 50.0f, 1e-3f);
    EXPECT_TRUE(Player->ControllerFlags & KVTCF_ApproachViewAnchor);
    // The target is about 100.6 away. Two steps of 50 leave roughly 0.6, so the third call arrives
    // and clears the approach flag.
    RunNoValue(&KController::execFollowViewAnchor);
    RunNoValue(&KController::execFollowViewAnchor); // within a step: arrived
    EXPECT_NEAR(Player->Location.X, Target.X, 1e-3f);
    EXPECT_NEAR(Player->Location.Y, Target.Y, 1e-3f);
    EXPECT_NEAR(Player->Location.Z, Target.Z, 1e-3f);
    EXPECT_FALSE(Player->ControllerFlags & KVTCF_ApproachViewAnchor);
    Anchor->Location = V(200, 0, 0); // held: follows at once
    RunNoValue(&KController::execFollowViewAnchor);
    // The anchor jumped 100 units, twice what the approach speed allows in one tick, so reaching
    // 200 at once shows that the speed no longer applies.
    EXPECT_NEAR(Player->Location.X, 200.0f, 1e-3f);
    GTickDeltaTime = Saved;
}

} // namespace

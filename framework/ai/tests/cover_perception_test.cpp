// The AI controller's attack from cover: the facing and distance tests, the
// alternating peek with its random durations, the suppression, the pawn that
// attacks over its cover, a manned turret as the threat, the attack goal's
// alert level, and the single-player perception telling script the side.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/cover_fixture.h"

#include "core/base/program_variant.h"
#include "core/tests/support/build_matrix.h"

#include "core/base/runtime_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Player controller whose script events are recorded in Events and answered from Answers, so a
// test can set what IsTockPreparingBoomerang returns and count how often it was asked.
class ADodgePlayer : public TAnsweringSlots<ATestEPlayerController>
{
    DECLARE_CLASS(ADodgePlayer, ATestEPlayerController, 0, Core)
public:
    ADodgePlayer() {}
};

// Goal list that answers GetCurrent from raw bytes; the alert-level test puts a goal's pointer
// there and reads Events to see whether the list was asked at all.
class ADodgeGoalList : public TAnsweringSlots<TNeutralActorSlots<AEGoalList>>
{
    DECLARE_CLASS(ADodgeGoalList, AEGoalList, 0, Core)
public:
    ADodgeGoalList() {}
};

// Stands in for the random source while the fixture runs. Value is written in either case, but the
// result is true only for Seeded 0. A draw of 0.5 between PeekTimeMin 1 and PeekTimeMax 3 gives 1
// + 0.5 * 2 = 2 seconds.
bool GDodgeFrandHalf(s32 Seeded, float& Value)
{
    Value = 0.5f;
    return Seeded == 0;
}

// Sets up a pawn in cover for which ChooseDodgeSpot answers 1: close to its point, still, facing
// its focus and already peeking. Each test then changes one condition, so a different answer can
// be traced to that change.
class DodgeSpotTest : public CoverTest
{
protected:
    const char* Prefix() const override { return "DS"; }
    std::vector<const char*> ControllerEvents() const override
    {
        return {"IsTimedOut", "TimeoutHidePoint", "AttackFromCover"};
    }
    void SetUp() override
    {
        // Has to run first, because the lines below use World, Brain and Pawn, which this class
        // does not create itself.
        CoverTest::SetUp();
        UClass* PlayerClass = MakeClass("DodgePlayerClass", ADodgePlayer::StaticClass());
        AddRecordingHandler(PlayerClass, "IsTockPreparingBoomerang");
        FinishClass(PlayerClass);
        // Assigned before Spawn, so the class already has its Defaults when an object is made from
        // it.
        PlayerClass->Defaults = ADodgePlayer::StaticClass()->Defaults;
        Player = World->Place<ADodgePlayer>(Spawn(PlayerClass, "DodgePlayer"));
        // Pawn and controller are linked in both directions, and the game's PlayerController is
        // the same object, so the player is found from whichever end the tested code starts.
        Player->Pawn = World->PlayerPawn;
        World->PlayerPawn->Controller = Player;
        World->Game->PlayerController = Player;

        UClass* ListClass = MakeClass("DodgeGoalListClass", ADodgeGoalList::StaticClass());
        AddRecordingHandler(ListClass, "GetCurrent");
        FinishClass(ListClass);
        ListClass->Defaults = ADodgeGoalList::StaticClass()->Defaults;
        Goals = World->Place<ADodgeGoalList>(Spawn(ListClass, "DodgeGoals"));
        Brain->GoalList = Goals;

        // 30 units is inside the 50-unit limit that the distance cases probe.
        Cover = MakeNode("Cover", {30, 0, 0, 0});
        Cover->NavFlags = NAVCOVER_Usable;
        Cover->LeanSides = 2; // leans to the negative side: answer 1 within the quarter turn
        Brain->CurrentNavPoint = Cover;
        Enemy = World->PlayerPawn;
        // On the +X side of the cover point, so the enemy falls within the quarter turn where a
        // one-sided point answers.
        Enemy->Location = {500, 0, 0, 0};
        Brain->FocusPoint = {100, 0, 0, 0}; // straight ahead of the pawn's yaw 0
        Pawn->PeekTimeMin = 1.0f;
        Pawn->PeekTimeMax = 3.0f;
        World->Level->LevelTime = 10.0f;
        // Far past the level time of 10, so the peek does not flip by itself in tests that leave
        // the clock alone.
        Brain->NextPeekTime = 100.0f;
        Brain->AIFlags |= AIF_PeekFromCover;
        // GFrandOverride is global, so the old value is kept for TearDown; otherwise later tests
        // would go on drawing 0.5.
        SavedFrand = GFrandOverride;
        GFrandOverride = &GDodgeFrandHalf;
    }
    void TearDown() override
    {
        GFrandOverride = SavedFrand;
        CoverTest::TearDown();
    }
    bool Peeking() const { return (Brain->AIFlags & AIF_PeekFromCover) != 0; }

    ADodgePlayer* Player = nullptr;
    ADodgeGoalList* Goals = nullptr;
    ATestPathNode* Cover = nullptr;
    APawn* Enemy = nullptr;
    bool (*SavedFrand)(s32, float&) = nullptr;
};

// The state before a flip decides the answer of the call that flips it. At 10.0 the pawn is still
// in cover, so the answer is 0 although the peek starts, and at 12.5 it is still 1 although the
// peek ends.
TEST_F(DodgeSpotTest, ThePeekAlternatesOverRandomDurations)
{
    // Undoes the fixture's running peek; with the next time at 0 the first step is already past
    // due and flips the state.
    Brain->AIFlags &= ~u32(AIF_PeekFromCover);
    Brain->NextPeekTime = 0.0f;
    struct Step
    {
        float Time;
        u8 Expected;
        bool bPeekingAfter;
        float NextPeekAfter;
    };
    // A draw of 0.5 between 1 and 3 seconds: each state lasts 2 s.
    const Step Steps[] = {
        {10.0f, 0, true, 12.0f},  // in cover: the peek starts
        {11.0f, 1, true, 12.0f},  // peeking: the side
        {12.5f, 1, false, 14.5f}, // the side once more, then back in cover
        {13.0f, 0, false, 14.5f}, // in cover
        {14.5f, 0, false, 14.5f}, // not yet past the time
        {14.6f, 0, true, 16.6f},
    };
    // The rows form one timeline and each relies on the state left by the row before, so they
    // cannot be reordered. The flip at 12.5 sets 12.5 + 2 = 14.5, and 14.5 itself does not flip,
    // since the time must be exceeded.
    for (const Step& S : Steps)
    {
        World->Level->LevelTime = S.Time;
        EXPECT_EQ(Brain->ChooseDodgeSpot(Enemy), S.Expected) << S.Time;
        EXPECT_EQ(Peeking(), S.bPeekingAfter) << S.Time;
        EXPECT_FLOAT_EQ(Brain->NextPeekTime, S.NextPeekAfter) << S.Time;
    }
}

// A failed distance test answers 0 but keeps the peek, while turning away or moving also ends it.
// The distance limit of 50 is inclusive; the yaw error must stay below 10 units of a 65536-unit
// turn, about 0.05 degrees.
TEST_F(DodgeSpotTest, ThePawnMustStandStillFacingItsFocusNearItsCoverPoint)
{
    struct Case
    {
        const char* What;
        FVector CoverAt;
        s32 Yaw;
        u32 PawnFlags;
        FVector Velocity;
        u8 Expected;
        bool bPeekKept;
    };
    // The last row keeps EPAWN_AlertLevelLocked set to show that the flag waives the facing test
    // but not standing still: a speed of 0.001 is enough to answer 0.
    const Case Cases[] = {
        {"50 units from the point", {50, 0, 0, 0}, 0, 0, {0, 0, 0, 0}, 1, true},
        {"50.01 units from the point", {50.01f, 0, 0, 0}, 0, 0, {0, 0, 0, 0}, 0, true},
        {"turned 9 units", {30, 0, 0, 0}, 9, 0, {0, 0, 0, 0}, 1, true},
        {"turned 10 units", {30, 0, 0, 0}, 10, 0, {0, 0, 0, 0}, 0, false},
        {"turned -10 units", {30, 0, 0, 0}, -10, 0, {0, 0, 0, 0}, 0, false},
        {"turned 10 units, facing waived", {30, 0, 0, 0}, 10, EPAWN_AlertLevelLocked, {0, 0, 0, 0}, 1, true},
        {"moving", {30, 0, 0, 0}, 0, EPAWN_AlertLevelLocked, {0.001f, 0, 0, 0}, 0, false},
    };
    for (const Case& C : Cases)
    {
        // A row that ended the peek would make the next one answer 0, so the flag is set again
        // each time.
        Brain->AIFlags |= AIF_PeekFromCover;
        Cover->Location = C.CoverAt;
        Pawn->Rotation = {0, C.Yaw, 0};
        Pawn->EPawnFlags = C.PawnFlags;
        Pawn->Velocity = C.Velocity;
        EXPECT_EQ(Brain->ChooseDodgeSpot(Enemy), C.Expected) << C.What;
        EXPECT_EQ(Peeking(), C.bPeekKept) << C.What;
    }
}

TEST_F(DodgeSpotTest, OnlyAHeldPathNodeUsableAsCoverServes)
{
    struct Case
    {
        const char* What;
        ANavigationPoint* Held;
        u32 Flags;
        u8 Expected;
    };
    ATestPatrolPoint* Patrol = World->AddPatrolPoint("Patrol", {30, 0, 0, 0});
    // The patrol point gets the same usable flag and lean side as Cover, so its refusal can only
    // come from its class.
    Patrol->NavFlags = NAVCOVER_Usable;
    Patrol->LeanSides = 2;
    // Either cover bit is enough by itself. In the last row Cover stays usable but is not held,
    // which shows that the held point counts and not one that merely lies nearby.
    const Case Cases[] = {
        {"usable", Cover, NAVCOVER_Usable, 1},         {"destination", Cover, NAVCOVER_Destination, 1},
        {"neither cover bit", Cover, NAVRES_Taken, 0}, {"not a path node", Patrol, NAVCOVER_Usable, 0},
        {"none held", nullptr, NAVCOVER_Usable, 0},
    };
    for (const Case& C : Cases)
    {
        Cover->NavFlags = C.Flags;
        Brain->CurrentNavPoint = C.Held;
        EXPECT_EQ(Brain->ChooseDodgeSpot(Enemy), C.Expected) << C.What;
    }
}

// Two things must coincide to hold the pawn back: AIF_EnemyVisible, and a line from the cover
// point that reaches the enemy. The trace runs in all four rows, also when the flag is clear.
TEST_F(DodgeSpotTest, AClearShotWhileTheEnemyIsVisibleSuppressesThePeek)
{
    AActor* Wall = World->AddActor<ATestActor>("Wall");
    struct Case
    {
        const char* What;
        AActor* Hit;
        bool bVisible;
        u8 Expected;
    };
    const Case Cases[] = {
        {"clear, visible", nullptr, true, 0},
        {"the enemy hit, visible", Enemy, true, 0},
        {"a wall between, visible", Wall, true, 1},
        {"clear, not visible", nullptr, false, 1},
    };
    for (const Case& C : Cases)
    {
        World->Traces.Traces.clear();
        // The enemy and the wall are reported at the same hit location, so the different answers
        // come from which actor was hit and not from where.
        World->Traces.QueueTrace(C.Hit ? FScriptedTraces::Blocked(C.Hit, {200, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f)
                                       : FScriptedTraces::Clear());
        // Only the visibility bit changes; assigning a fresh value would drop the peek flag and
        // make every row answer 0.
        Brain->AIFlags =
            C.bVisible ? Brain->AIFlags | AIF_EnemyVisible : Brain->AIFlags & ~u32(AIF_EnemyVisible);
        EXPECT_EQ(Brain->ChooseDodgeSpot(Enemy), C.Expected) << C.What;
        ASSERT_EQ(World->Traces.Traces.size(), 1u) << C.What;
        EXPECT_EQ(World->Traces.Traces[0].Start, Cover->Location) << C.What;
        EXPECT_EQ(World->Traces.Traces[0].End, Enemy->Location) << C.What;
        EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0xC0057u) << C.What;
    }
}

// For this pawn the free-space query replaces the lean sides: a free space ahead answers 1 and a
// taken one 2.
TEST_F(DodgeSpotTest, APawnAttackingOverItsCoverAsksForTheSpaceAhead)
{
    Pawn->EPawnFlags = EPAWN_AttacksOverCover;
    Cover->LeanSides = 0; // no lean side: only the space ahead decides
    for (const bool bFree : {true, false})
    {
        World->Traces.QueueSpot(FScriptedTraces::SPOT_FreeForActor,
                                bFree ? FScriptedTraces::Free() : FScriptedTraces::Taken());
        EXPECT_EQ(Brain->ChooseDodgeSpot(Enemy), bFree ? 1 : 2);
        const FScriptedTraces::FSpotCall& Spot = World->Traces.Spots.back();
        // The cover's X of 30 plus 100 units toward the enemy.
        EXPECT_NEAR(Spot.Location.X, 130.0f, 1e-3f);
        EXPECT_NEAR(Spot.Location.Y, 0.0f, 1e-3f);
        EXPECT_EQ(Spot.Actor, Pawn);
    }
}

// UsedTurret is set in both rows, so the Manned flag alone moves the threat from the enemy at +500
// to the turret at -500, where the one-sided point has no answer.
TEST_F(DodgeSpotTest, AMannedTurretIsTheThreatInsteadOfItsGunner)
{
    AActor* Turret = World->AddActor<ATestActor>("Turret");
    Turret->Location = {-500, 0, 0, 0}; // behind the point: no lean side toward it
    Player->UsedTurret = Turret;
    for (const u32 Flags : {0u, EPLAYERTURRET_Manned})
    {
        Player->TurretFlags = Flags;
        EXPECT_EQ(Brain->ChooseDodgeSpot(Enemy), Flags ? 0 : 1) << Flags;
    }
}

// The level reaches the goal only if it is not 0 and the current goal has type 7. A level of 0
// leaves the goal alone without even asking GetCurrent, while type 6 is asked for and then left
// unchanged.
TEST_F(DodgeSpotTest, TheCoverPointsAlertLevelGoesToACurrentAttackGoal)
{
    UEGoalMain* Goal = new (Pkg, N("DodgeGoal")) UEGoalMain;
    UObject* GoalRef = Goal;
    // Answers hold raw return bytes, so the pointer itself is copied in; sizeof keeps the buffer
    // right for any pointer size.
    std::vector<u8> Bytes(sizeof(GoalRef));
    std::memcpy(Bytes.data(), &GoalRef, sizeof(GoalRef));
    Goals->Answers["GetCurrent"] = {0, Bytes};
    struct Case
    {
        u8 GoalType;
        u8 CoverLevel;
        u8 Expected;
    };
    const Case Cases[] = {{7, 5, 5}, {7, 0, 3}, {6, 5, 3}};
    for (const Case& C : Cases)
    {
        Goal->GoalType = C.GoalType;
        // Reset for each row, so a 3 afterwards means the goal was not written.
        Goal->GoalMoveFlags = 3;
        Cover->CoverAlertLevel = C.CoverLevel;
        Goals->Events.clear();
        Brain->ChooseDodgeSpot(Enemy);
        EXPECT_EQ(Goal->GoalMoveFlags, C.Expected) << int(C.GoalType) << " " << int(C.CoverLevel);
        EXPECT_EQ(Goals->Events.size(), C.CoverLevel ? 1u : 0u);
    }
}

TEST_F(DodgeSpotTest, TheCompanionsBoomerangEndsThePeek)
{
    // Four bytes holding a little-endian 1, a true script bool. The call must both answer 0 and
    // clear the peek flag, after asking the player exactly once.
    Player->Answers["IsTockPreparingBoomerang"] = {0, {1, 0, 0, 0}};
    EXPECT_EQ(Brain->ChooseDodgeSpot(Enemy), 0);
    EXPECT_FALSE(Peeking());
    ASSERT_EQ(Player->Events.size(), 1u);
}

TEST_F(DodgeSpotTest, TheSinglePlayerPerceptionTellsScriptTheSideUnlessMovingWhileAttacking)
{
    struct Case
    {
        s32 bNoCoverAttack;
        std::vector<u8> Sides; // AttackFromCover's bytes
    };
    // In the single-player build the fixture's usual answer of 1 is passed on. Other builds expect
    // an empty list, as the event is not sent there.
    const std::vector<u8> Told = GBuildSinglePlayer ? std::vector<u8>{1} : std::vector<u8>{};
    const Case Cases[] = {{0, Told}, {1, {}}};
    for (const Case& C : Cases)
    {
        Brain->AttackSides.clear();
        Brain->OnPerceiveActor(Enemy, 0, 0, C.bNoCoverAttack);
        EXPECT_EQ(Brain->AttackSides, C.Sides) << C.bNoCoverAttack;
        EXPECT_TRUE(Brain->AIFlags & AIF_FrameAction);
    }
    // Nothing at all for a dead pawn, a side of 0 is told too.
    Brain->AttackSides.clear();
    Enemy->Health = 0;
    Brain->OnPerceiveActor(Enemy, 0, 0);
    EXPECT_TRUE(Brain->AttackSides.empty());
    Enemy->Health = 100;
    // With no point held there is no side to choose, so the answer becomes 0 for a living enemy.
    Brain->CurrentNavPoint = nullptr;
    Brain->OnPerceiveActor(Enemy, 0, 0);
    // A list holding one 0 means script was told side 0, whereas an empty list means it was told
    // nothing.
    EXPECT_EQ(Brain->AttackSides, GBuildSinglePlayer ? std::vector<u8>{0} : std::vector<u8>{});
}

using DesignatedTargetTest = DodgeSpotTest;

// The designated target straight ahead of the eye, Degrees above the view
// and Distance away.
TEST_F(DesignatedTargetTest, TheTargetIsSeenByTheViewConeAloneWithinItsAngles)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    AActor* Vision = World->AddActor<ATestActor>("Vision");
    Vision->Owner = Pawn;
    Vision->KindFlags = EPAWNVISION_Enabled;
    // The record governs sight only while the pawn points to it and it names the pawn as Owner;
    // the last part of the test breaks the second link.
    Pawn->VisionRecord = Vision;
    World->Info->DesignatedTarget = World->PlayerPawn;
    Pawn->PeripheralAngle = 60.0f;
    Pawn->SightSteepLimit = 40.0f;   // upward
    Pawn->SightShallowLimit = 30.0f; // downward
    Pawn->SightRadius = 1000.0f;
    World->Traces.bClearByDefault = false;
    // This single clear result must survive until the last check. If an earlier call traced, it
    // would use up the result.
    World->Traces.QueueTrace(FScriptedTraces::Clear()); // taken only by an ordinary sight test
    FVector Eye = Pawn->Location, View = kZeroVector;
    // The rows are measured from the eye and along the view, so an eye offset from the pawn's
    // location does not shift the angles.
    Pawn->GetEyePoint(Eye, View);
    struct Case
    {
        float Degrees; // up (negative: down)
        float YawDegrees;
        float Distance;
        bool bSeen;
    };
    // Beyond about 300 units the pawn's own limits hold, 40 degrees up and 30 down. Closer in, a
    // wider limit between 44 and 50 degrees replaces them, so 44 passes at 299 units but fails at
    // 301. The sideways limit of 60 is not widened: 61 fails even at 100 units.
    const Case Cases[] = {
        {50, 0, 301, false}, {50, 0, 299, false}, {44, 0, 299, true},   {44, 0, 301, false},
        {39, 0, 900, true},  {-29, 0, 900, true}, {-31, 0, 900, false}, {-44, 0, 299, true},
        {0, 59, 900, true},  {0, 61, 100, false},
    };
    for (const Case& C : Cases)
    {
        FRotator Aim = View.ToRotator();
        // A full turn is 65536 units, so 44 degrees become 8010. The cast drops less than one
        // unit, and one degree is about 182, so rounding cannot carry a row across its limit.
        Aim.Pitch += s32(C.Degrees / 360.0f * 65536.0f);
        Aim.Yaw += s32(C.YawDegrees / 360.0f * 65536.0f);
        World->PlayerPawn->Location = Eye + appRotatorForward(Aim) * C.Distance;
        // The ordinary sight test counts its work here, so a 0 afterwards shows that the cone
        // alone decided.
        World->Game->PerceptionWorkCount = 0;
        EXPECT_EQ(static_cast<AEAIController*>(Brain)->CanSeeActor(World->PlayerPawn), C.bSeen)
            << C.Degrees << " degrees, " << C.YawDegrees << " across, " << C.Distance << " units";
        EXPECT_EQ(World->Game->PerceptionWorkCount, 0);
        EXPECT_TRUE(World->Traces.Traces.empty());
    }

    // Switched off: never seen, however close; not the record's, not owned
    // by the pawn, or no record: the ordinary test (counted, traced).
    World->PlayerPawn->Location = Eye + View * 100.0f;
    // Owner is still the pawn, so the record stays in charge and its cleared flag refuses a target
    // 100 units straight ahead, without a trace.
    Vision->KindFlags = 0;
    EXPECT_FALSE(static_cast<AEAIController*>(Brain)->CanSeeActor(World->PlayerPawn));
    EXPECT_TRUE(World->Traces.Traces.empty());
    // With no owner the record no longer applies, although its flag is still 0. The ordinary test
    // takes over, uses the queued clear trace and sees the target.
    Vision->Owner = nullptr;
    EXPECT_TRUE(static_cast<AEAIController*>(Brain)->CanSeeActor(World->PlayerPawn));
    EXPECT_EQ(World->Traces.Traces.size(), 1u);
}

} // namespace

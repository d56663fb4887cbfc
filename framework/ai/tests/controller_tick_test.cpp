// The AI controller's tick: its per-frame clears and early stops, the enemy
// registration, the staggered perception pass with its latching sightings
// and the group told of them, the sight test and view cone, the player's
// last known place, and the aim.
#include "framework/ai/tests/support/steering_fixture.h"

#include "framework/game_info.h"

#include "engine/actor/engine_events.h"

#include "core/script/script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// A controller whose state code asks to face StateFocus (when set).
class AFocusingTickController : public ATestEAIController
{
    DECLARE_CLASS(AFocusingTickController, ATestEAIController, 0, Core)
public:
    AFocusingTickController() {}
    // The tick clears FocusPoint before the state code runs, so a focus set from outside would be
    // lost. Writing it here puts it after the clear and before the aim is worked out.
    void RunStateCode(float DeltaSeconds) override
    {
        if (!IsZero(StateFocus)) FocusPoint = StateFocus;
        ATestEAIController::RunStateCode(DeltaSeconds);
    }
    // Zero means that no focus is asked for, so a test cannot use the world origin as a focus.
    FVector StateFocus{0, 0, 0, 0};
};

// Builds a scripted controller, Brain, that takes over the fixture's pawn, and a player controller
// that records the enemy registration. The fixture's own AI remains in the group as a second
// member, which lets the tests see what the group is told.
class ControllerTickTest : public AISteeringTest
{
protected:
    const char* Prefix() const override { return "CT"; }
    void SetUp() override
    {
        // The base set-up comes first because it supplies World and Pawn, on which the steps below
        // build.
        AISteeringTest::SetUp();
        RegisterEngineEventNames(); // "SeeTock" and "getAimPoint" are the engine's
        // Lines of sight are free unless a test queues a blocked trace, so most tests need to
        // place only the actors.
        World->Traces.bClearByDefault = true;
        UClass* ControllerClass = MakeClass("TickController", AFocusingTickController::StaticClass());
        // Only calls to these events are recorded for Brain. Tests that compare the complete event
        // list depend on this set.
        for (const char* Event :
             {"Tick", "SeePlayer", "SeeTock", "EnemyNotVisible", "_plog", "GetMaximumAimAngle"})
            AddRecordingHandler(ControllerClass, Event);
        FinishState(AddState(ControllerClass, "s_alert"), "Stop");
        FinishState(AddState(ControllerClass, "s_deaf", nullptr, 0), "Stop"); // probes nothing
        FinishClass(ControllerClass);
        // The defaults are taken from the native class before the spawn, so that Brain starts out
        // with the native values.
        ControllerClass->Defaults = AFocusingTickController::StaticClass()->Defaults;
        Brain = World->Place<AFocusingTickController>(Spawn(ControllerClass, "Brain"));
        // State code and GotoState work on the state frame, so it is made before any test changes
        // the state.
        Brain->CreateStateFrame();
        Brain->Pawn = Pawn;
        Brain->AIPawn = Pawn;
        // Both links on the pawn are moved to Brain. Until then they belonged to the fixture's
        // controller.
        Pawn->Controller = Pawn->AIController = Brain;
        Brain->GroupAI = World->Group;
        Brain->GameInfo = World->Game;
        // Brain was spawned directly and not through AddMember, so it has to be put into the
        // member list by hand.
        World->Group->MemberList->Append(Brain);

        UClass* PlayerClass =
            MakeRecordingClass("TickPlayer", {"AddEnemyToList"}, ATestEPlayerController::StaticClass());
        Player = World->Place<AEPlayerController>(Spawn(PlayerClass, "TickPlayerC"));
        Player->Pawn = World->PlayerPawn;
        World->PlayerPawn->Controller = Player;
        // The controller finds the player through the game info, so this link has to agree with
        // the pawn and controller links above.
        World->Game->PlayerController = Player;

        Pawn->Location = {0, 0, 0, 0}; // facing +X
        World->PlayerPawn->Location = {500, 0, 0, 0};
        World->PlayerPawn->CollisionRadius = 20.0f;
        World->Game->CurrentPerceptionSlot = 0;
        // Slot -1 lets a pass run in any frame, so tests that are not about slots need not step
        // the game info's slot.
        Brain->PerceptionSlot = -1;
        Pawn->LastDrawnTime = 0.0f; // off screen: no aim unless a test draws it
    }
    // Recordings add up over a test until Recorded is cleared, so a count covers all ticks since
    // then. The comparison gives a bool, which adds 0 or 1.
    s32 Count(const UObject* Object, const char* Event) const
    {
        s32 N = 0;
        for (const std::string& Name : EventsOf(Object))
            N += Name == Event;
        return N;
    }
    // One full tick (kind 2) of 0.25 s.
    void Perceive() { Brain->Tick(0.25f, 2); }

    // The controller's own names: the test class's slots hide its sight test.
    AEAIController* Brain = nullptr;
    AEPlayerController* Player = nullptr;
};

TEST_F(ControllerTickTest, PerceptionRunsOnlyInItsSlotsFramesAndNeverWithoutAGroup)
{
    World->PlayerPawn->Location = {5000, 0, 0, 0}; // beyond sight: every pass reports the player unseen
    struct Case
    {
        s32 Slot;
        bool bGroup;
        std::vector<s32> Passes; // the perception count after frames with the game info's slot 0, 1, 2
    };
    // A controller with slot 1 passes only in the middle frame, and one with slot -1 in all three.
    // Without a group both get nothing, so the slot matters only once there is a group.
    const Case Cases[] = {
        {1, true, {0, 1, 0}}, {-1, true, {1, 1, 1}}, {1, false, {0, 0, 0}}, {-1, false, {0, 0, 0}}};
    for (const Case& C : Cases)
    {
        Brain->PerceptionSlot = C.Slot;
        Brain->GroupAI = C.bGroup ? World->Group : nullptr;
        for (s32 Frame = 0; Frame < 3; Frame++)
        {
            Recorded.clear();
            World->Game->CurrentPerceptionSlot = Frame;
            // The work count is reset for each frame, so the expected value is the work of one
            // tick and not a running total.
            World->Game->PerceptionWorkCount = 0;
            Perceive();
            EXPECT_EQ(World->Game->PerceptionWorkCount, C.Passes[Frame]) << C.Slot << " frame " << Frame;
            EXPECT_EQ(Count(Brain, "EnemyNotVisible"), C.Passes[Frame]) << C.Slot << " frame " << Frame;
        }
    }
    // Other tick kinds, switched-off perception and a companion's own
    // controller never perceive.
    Brain->GroupAI = World->Group;
    // With slot -1 no frame is skipped for its slot, so a missing pass below can only come from
    // the tick kind, the flag or the companion mark.
    Brain->PerceptionSlot = -1;
    World->Game->PerceptionWorkCount = 0;
    Brain->Tick(0.25f, 0);
    Brain->AIFlags |= AIF_NoPerception;
    Perceive();
    // The flag is removed again so that the last tick is stopped by the pawn's mark alone. The
    // work count is checked once, after all three ticks.
    Brain->AIFlags &= ~u32(AIF_NoPerception);
    Pawn->PawnFlags |= PAWN_NeverFar;
    Perceive();
    EXPECT_EQ(World->Game->PerceptionWorkCount, 0);
}

TEST_F(ControllerTickTest, CountdownRunsDownOnlyInPassesAndEndsAtMinusOne)
{
    World->PlayerPawn->Location = {5000, 0, 0, 0};
    // Each pair is the start value and the value after one pass of 0.25 s. 0.1 would go below zero
    // and 0.25 lands exactly on it, and both end at -1. 0.3 keeps 0.05. A start of 0 or -1 counts
    // as not running and stays as it is.
    const float Cases[][2] = {
        {0.1f, -1.0f}, {0.25f, -1.0f}, {0.3f, 0.3f - 0.25f}, {0.0f, 0.0f}, {-1.0f, -1.0f}};
    for (const auto& C : Cases)
    {
        Brain->CountdownTime = C[0];
        Perceive();
        EXPECT_FLOAT_EQ(Brain->CountdownTime, C[1]) << C[0];
    }
    Brain->CountdownTime = 0.1f;
    Brain->Tick(0.25f, 0); // no pass: untouched
    EXPECT_FLOAT_EQ(Brain->CountdownTime, 0.1f);
}

TEST_F(ControllerTickTest, ANewSightingTellsTheGroupAndLatchesWithoutFurtherTests)
{
    ATestEAIController* Other = World->AI; // a second member of the group
    Perceive();
    EXPECT_TRUE(Brain->ControllerFlags & CTRL_PlayerSeen);
    EXPECT_TRUE(Other->ControllerFlags & CTRL_PlayerSeen) << "the group heard of it";
    EXPECT_FALSE(Other->ControllerFlags & CTRL_CompanionSeen);
    EXPECT_EQ(Count(Brain, "SeePlayer"), 1);
    EXPECT_EQ(Count(Brain, "EnemyNotVisible"), 0);
    EXPECT_EQ(Brain->CurrentEnemy, World->PlayerPawn);
    EXPECT_EQ(Player->LastSeenLocation, (FVector{500, 0, 0, 0}));
    // A single trace proves that the sighting took one line test. The test stops if there is none,
    // because the next line reads the first entry.
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    const FScriptedTraces::FTraceCall& Sight = World->Traces.Traces[0];
    EXPECT_EQ(Sight.Source, Pawn);
    // The mask is checked as a whole, so any change to what the sight line collides with shows up
    // here.
    EXPECT_EQ(Sight.TraceFlags, 0x800d6u);
    EXPECT_EQ(Sight.End, (FVector{500, 0, 30, 0})) << "the target point is raised by 30";

    // Latched: the player behind the pawn is still seen, without a test,
    // and the group is not told again.
    Other->ControllerFlags &= ~u32(CTRL_PlayerSeen);
    World->PlayerPawn->Location = {-300, 0, 0, 0};
    Brain->CurrentEnemy = nullptr;
    Perceive();
    // The trace list was not emptied, so a size of 1 still means the first pass's trace and none
    // from this one.
    EXPECT_EQ(World->Traces.Traces.size(), 1u);
    EXPECT_EQ(Count(Brain, "SeePlayer"), 2);
    EXPECT_EQ(Brain->CurrentEnemy, World->PlayerPawn);
    EXPECT_EQ(Player->LastSeenLocation, (FVector{-300, 0, 0, 0}));
    EXPECT_FALSE(Other->ControllerFlags & CTRL_PlayerSeen);
}

TEST_F(ControllerTickTest, AnUnseenPlayerLeavesEverythingButTheEvent)
{
    World->PlayerPawn->Location = {-300, 0, 0, 0}; // behind
    Perceive();
    // The complete list also fixes the order: the state code's Tick comes before the perception
    // event.
    EXPECT_EQ(EventsOf(Brain), (std::vector<std::string>{"Tick", "EnemyNotVisible"}));
    EXPECT_FALSE(Brain->ControllerFlags & (CTRL_PlayerSeen | CTRL_CompanionSeen));
    EXPECT_EQ(Brain->CurrentEnemy, nullptr);
}

TEST_F(ControllerTickTest, WithThePerceptionHintAPassOnlyFiresItsEvent)
{
    // With this flag the pass still works out whether anyone is seen and picks the event from it,
    // but stores neither the enemy, the latch nor the last seen place.
    Player->PlayerFlags |= EPLAYER_PerceptionHint;
    World->PlayerPawn->Location = {-300, 0, 0, 0};
    Perceive();
    EXPECT_EQ(Count(Brain, "EnemyNotVisible"), 1);
    World->PlayerPawn->Location = {500, 0, 0, 0};
    Perceive();
    EXPECT_EQ(Count(Brain, "SeePlayer"), 1);
    // A latched companion sighting counts too; nothing is written.
    World->PlayerPawn->Location = {-300, 0, 0, 0};
    // The player is behind the pawn again, so only this bit, set by hand, can turn the result into
    // SeePlayer.
    Brain->ControllerFlags |= CTRL_CompanionSeen;
    Perceive();
    EXPECT_EQ(Count(Brain, "SeePlayer"), 2);
    EXPECT_EQ(Count(Brain, "EnemyNotVisible"), 1);
    EXPECT_FALSE(Brain->ControllerFlags & CTRL_PlayerSeen);
    EXPECT_EQ(Brain->CurrentEnemy, nullptr);
    // The place still has its starting value of zero although the second pass did see the player
    // at 500.
    EXPECT_EQ(Player->LastSeenLocation, (FVector{0, 0, 0, 0}));
    EXPECT_FALSE(World->AI->ControllerFlags & CTRL_PlayerSeen);
}

TEST_F(ControllerTickTest, OnlyTheCompanionsEventIsNotProbed)
{
    ATestEAIController* Robot =
        World->AddMember("Robot", "RobotPawn", World->AddActor<ATestEGroupAI>("Lone"));
    Robot->AIPawn->PawnFlags |= PAWN_NeverFar;
    Robot->AIPawn->Location = {300, 50, 0, 0};
    Player->CompanionController = Robot;
    // In this state Tick and SeePlayer are masked out and leave no record. SeeTock is sent without
    // asking the probe mask, so it is the only event left.
    Brain->GotoState(FName::FromText("s_deaf", 1));
    Perceive();
    EXPECT_EQ(EventsOf(Brain), std::vector<std::string>{"SeeTock"});
    EXPECT_TRUE(Brain->ControllerFlags & CTRL_PlayerSeen) << "seen all the same";
    EXPECT_EQ(Brain->CurrentEnemy, World->PlayerPawn);
}

TEST_F(ControllerTickTest, TheCompanionIsSeenOnceAndThenReportedEveryPass)
{
    World->PlayerPawn->Location = {-300, 0, 0, 0}; // the player stays unseen
    ATestEAIController* Robot =
        World->AddMember("Robot", "RobotPawn", World->AddActor<ATestEGroupAI>("Lone"));
    Robot->AIPawn->PawnFlags |= PAWN_NeverFar;
    Robot->AIPawn->Location = {300, 0, 0, 0};
    Player->CompanionController = Robot;
    Perceive();
    EXPECT_TRUE(Brain->ControllerFlags & CTRL_CompanionSeen);
    EXPECT_TRUE(World->AI->ControllerFlags & CTRL_CompanionSeen) << "the group heard of it";
    EXPECT_EQ(Count(Brain, "SeeTock"), 1);
    // A sighting of the companion alone is enough to keep the unseen event from firing, although
    // the player is behind the pawn.
    EXPECT_EQ(Count(Brain, "EnemyNotVisible"), 0);

    // The companion moves behind the pawn, where a fresh sight test would fail. The report
    // therefore comes from the latch.
    Robot->AIPawn->Location = {-300, 50, 0, 0};
    Perceive();
    EXPECT_EQ(Count(Brain, "SeeTock"), 2) << "latched";
    Robot->AIPawn = nullptr;
    Perceive();
    EXPECT_EQ(Count(Brain, "SeeTock"), 2) << "nothing to report without the companion's pawn";
    EXPECT_EQ(Count(Brain, "EnemyNotVisible"), 0) << "the latched bit still counts";
}

TEST_F(ControllerTickTest, SightTestOrdersItsChecksAndTracesLast)
{
    APawn* Target = World->PlayerPawn;
    // The limits are chosen so that each case below fails at one check. The trace count then tells
    // whether a target was refused before the line test (0) or got as far as it (1).
    Pawn->SightRadius = 1000.0f;
    Pawn->PeripheralAngle = 45.0f;
    Pawn->SightSteepLimit = 20.0f;
    Pawn->SightShallowLimit = 10.0f;
    struct Case
    {
        FVector At;
        bool bSeen;
        size_t Traces;
        const char* What;
    };
    // The sphere of radius 20 widens the cone. At (300, 340) the target is 48.6 degrees off and
    // its sphere covers about 2.5, so it misses 45 degrees. At (300, 310) it is 45.9 degrees off
    // with about 2.7 covered, so it reaches in. The elevation cases are plain height over
    // distance: 130 over 400 is 18 degrees, below the limit of 20, and 200 over 400 is 26.6.
    const Case Cases[] = {
        {{1000, 0, 0, 0}, true, 1, "exactly at the sight radius"},
        {{1000.5f, 0, 0, 0}, false, 0, "just beyond it"},
        {{-100, 0, 0, 0}, false, 0, "behind"},
        {{300, 340, 0, 0}, false, 0, "outside the 45-degree cone"},
        {{300, 310, 0, 0}, true, 1, "its sphere reaches into the cone"},
        {{400, 0, 130, 0}, true, 1, "18 degrees steeper than the view"},
        {{400, 0, 200, 0}, false, 0, "26.6 degrees steeper"},
        {{400, 0, -130, 0}, true, 1, "the angles have no sign"},
    };
    for (const Case& C : Cases)
    {
        World->Traces.Traces.clear();
        Target->Location = C.At;
        EXPECT_EQ(Brain->CanSeeActor(Target), C.bSeen) << C.What;
        EXPECT_EQ(World->Traces.Traces.size(), C.Traces) << C.What;
    }

    // A view 30 degrees up sees a level target 30 degrees too shallow.
    Target->Location = {500, 0, 0, 0};
    // 5461 of 65536 units is 30 degrees. The level target stays inside the 45-degree cone, so it
    // is the shallow limit of 10 that refuses it, and raising that limit to 31 lets it through.
    Pawn->Rotation = {5461, 0, 0};
    World->Traces.Traces.clear();
    EXPECT_FALSE(Brain->CanSeeActor(Target));
    EXPECT_TRUE(World->Traces.Traces.empty());
    Pawn->SightShallowLimit = 31.0f;
    EXPECT_TRUE(Brain->CanSeeActor(Target));
    Pawn->Rotation = {0, 0, 0};

    // A blocked line hides the target unless the target itself is the hit.
    Target->Location = {500, 0, 0, 0};
    // A queued result answers the next trace only, and later traces are clear again. The first hit
    // is on another actor and hides the target, the second is on the target itself and counts as
    // seeing it.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Goal, {250, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    EXPECT_FALSE(Brain->CanSeeActor(Target));
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Target, {480, 0, 0, 0}, {-1, 0, 0, 0}, 0.9f));
    EXPECT_TRUE(Brain->CanSeeActor(Target));

    // A visible enemy skips facing, cone and elevation.
    Target->Location = {-400, 0, 300, 0};
    // The target is behind the pawn, so this is false until the flag is set. Its distance is 500,
    // so it remains inside the sight radius, and the line is clear.
    EXPECT_FALSE(Brain->CanSeeActor(Target));
    Brain->AIFlags |= AIF_EnemyVisible;
    EXPECT_TRUE(Brain->CanSeeActor(Target));

    // Missing pieces answer false: no actor, a non-pawn, a dead viewer.
    EXPECT_FALSE(Brain->CanSeeActor(nullptr));
    // Goal stands straight ahead, close by and with a clear line, so not being a pawn is the only
    // thing that can refuse it.
    Goal->Location = {100, 0, 0, 0};
    EXPECT_FALSE(Brain->CanSeeActor(Goal));
    // The same target was seen a moment ago and the visible flag is still set, so only the
    // viewer's health makes the difference.
    Pawn->Health = 0;
    EXPECT_FALSE(Brain->CanSeeActor(Target));
}

TEST_F(ControllerTickTest, EqualElevationsPassAndTheSightTestCountsAsWork)
{
    // With both limits at 0 the level view and the level target differ by exactly 0, so the
    // comparison has to let equality pass.
    Pawn->SightSteepLimit = 0.0f;
    Pawn->SightShallowLimit = 0.0f;
    World->PlayerPawn->Location = {500, 0, 0, 0};
    World->Game->PerceptionWorkCount = 0;
    EXPECT_TRUE(Brain->CanSeeActor(World->PlayerPawn)); // both level: 0 and 0
    EXPECT_EQ(World->Game->PerceptionWorkCount, 1);
    World->PlayerPawn->Location = {5000, 0, 0, 0};
    EXPECT_FALSE(Brain->CanSeeActor(World->PlayerPawn)); // out of range: not counted
    EXPECT_EQ(World->Game->PerceptionWorkCount, 1);
}

TEST_F(ControllerTickTest, ViewConeTakesTheTargetsSphere)
{
    const FVector Eye{0, 0, 0, 0}, Ahead{1, 0, 0, 0};
    // The eye is 10 units from the centre of a sphere of radius 20. Being inside it counts as
    // seen, even though the centre lies behind the view.
    EXPECT_TRUE(AEAIController::InViewCone(Eye, Ahead, {-10, 0, 0, 0}, 30.0f, 20.0f)) << "inside its radius";
    EXPECT_TRUE(AEAIController::InViewCone(Eye, Ahead, {100, 50, 0, 0}, 30.0f, 0.0f)) << "26.6 degrees";
    EXPECT_FALSE(AEAIController::InViewCone(Eye, Ahead, {100, 60, 0, 0}, 30.0f, 0.0f)) << "31 degrees";
    // At a distance of 116.6 a radius of 5 covers about 2.5 degrees. That widens the 30-degree
    // cone to 32.5, enough for a target at 31.
    EXPECT_TRUE(AEAIController::InViewCone(Eye, Ahead, {100, 60, 0, 0}, 30.0f, 5.0f))
        << "its sphere reaches in";
    EXPECT_TRUE(AEAIController::InViewCone(Eye, Ahead, {100, 50, 0, 0}, -30.0f, 0.0f)) << "the angle's size";
    EXPECT_FALSE(AEAIController::InViewCone(Eye, Ahead, {-100, 0, 0, 0}, 30.0f, 10.0f));
    // The target is at the eye itself, so there is no direction to compare, and a zero radius
    // cannot contain the eye. The answer is false.
    EXPECT_FALSE(AEAIController::InViewCone(Eye, Ahead, Eye, 30.0f, 0.0f)) << "no direction, no radius";
}

TEST_F(ControllerTickTest, LastKnownPlayerLocationFollowsSightingsAndMemory)
{
    AActor* Seen = World->PlayerPawn;
    World->Level->LevelTime = 10.0f;
    // The two numbers after the actor are whether it is visible and whether the update is forced.
    // This first visible call is a change from unseen to seen, so it also writes the first seen
    // time and the player's own copy of the place.
    Brain->UpdateLastKnownPlayerLocation(Seen, 1, 0);
    EXPECT_TRUE(Brain->AIFlags & AIF_EnemyVisible);
    EXPECT_FLOAT_EQ(Brain->FirstSeenTime, 10.0f);
    EXPECT_FLOAT_EQ(Brain->LastSeenTime, 10.0f);
    EXPECT_EQ(Brain->LastKnownPlayerLocation, Seen->Location);
    EXPECT_EQ(Player->LastSeenLocation, Seen->Location) << "copied when the player becomes visible";
    // The log event fires on a change between seen and unseen and not on each update: the count
    // reaches 2 when the player is lost and 3 when he is back.
    EXPECT_EQ(Count(Brain, "_plog"), 1);

    World->Level->LevelTime = 11.0f;
    // Set to a value that a reset would wipe out, so that this repeated sighting can be shown to
    // leave it alone.
    Brain->PlayerUnseenTime = 3.0f;
    Seen->Location = {600, 0, 0, 0};
    Brain->UpdateLastKnownPlayerLocation(Seen, 1, 0);
    EXPECT_FLOAT_EQ(Brain->FirstSeenTime, 10.0f) << "kept";
    EXPECT_FLOAT_EQ(Brain->LastSeenTime, 11.0f);
    EXPECT_FLOAT_EQ(Brain->PlayerUnseenTime, 3.0f) << "only a newly visible player resets it";
    EXPECT_EQ(Player->LastSeenLocation, (FVector{500, 0, 0, 0}));

    // Lost: followed for the memory duration after the last sighting.
    Pawn->MemoryDuration = 2.0f;
    World->Level->LevelTime = 12.5f;
    Seen->Location = {700, 0, 0, 0};
    Brain->UpdateLastKnownPlayerLocation(Seen, 0, 0);
    EXPECT_FALSE(Brain->AIFlags & AIF_EnemyVisible);
    EXPECT_EQ(Brain->LastKnownPlayerLocation, (FVector{700, 0, 0, 0}));
    World->Level->LevelTime = 13.0f;
    Seen->Location = {800, 0, 0, 0};
    Brain->UpdateLastKnownPlayerLocation(Seen, 0, 0);
    EXPECT_EQ(Brain->LastKnownPlayerLocation, (FVector{700, 0, 0, 0})) << "memory ran out";
    EXPECT_EQ(Count(Brain, "_plog"), 2);

    // Back in sight: the unseen time restarts; forced: only time and place.
    Brain->UpdateLastKnownPlayerLocation(Seen, 1, 0);
    EXPECT_FLOAT_EQ(Brain->PlayerUnseenTime, 0.0f);
    // The last sighting was at 13, so by 20 the memory has long run out and an ordinary unseen
    // update would change nothing. Only forcing it can move the time and the place.
    World->Level->LevelTime = 20.0f;
    Seen->Location = {900, 0, 0, 0};
    // The flag is cleared by hand so that the check below can show that a forced update does not
    // set it. It also means there is no change of visibility, so nothing more is logged.
    Brain->AIFlags &= ~u32(AIF_EnemyVisible);
    Brain->UpdateLastKnownPlayerLocation(Seen, 0, 1);
    EXPECT_FLOAT_EQ(Brain->LastSeenTime, 20.0f);
    EXPECT_EQ(Brain->LastKnownPlayerLocation, (FVector{900, 0, 0, 0}));
    EXPECT_FALSE(Brain->AIFlags & AIF_EnemyVisible);
    EXPECT_EQ(Count(Brain, "_plog"), 3);
    Brain->UpdateLastKnownPlayerLocation(nullptr, 1, 1); // nothing
    EXPECT_FLOAT_EQ(Brain->LastSeenTime, 20.0f);
}

TEST_F(ControllerTickTest, TheTickClearsItsFrameFieldsAndRegistersTheEnemy)
{
    // The fields are filled with nonzero values first, so that each clear can be seen.
    Brain->MoveRequest = Goal;
    Brain->WalkDestination = {1, 2, 3, 0};
    Brain->AimDirection = {1, 0, 0, 0};
    Brain->FocusPoint = {5, 5, 5, 0};
    Brain->StepAsideVelocity = {9, 0, 0, 0};
    Brain->AIFlags = AIF_FrameAction | AIF_AccelerateAlongVelocity | AIF_UpperBodyAim;
    Pawn->EPawnFlags |= EPAWN_SuppressTurnAnims;
    Pawn->Rotation = {0, 4000, 0};
    World->PlayerPawn->Location = {-300, 0, 0, 0};
    Brain->Tick(0.25f, 1); // kind 1: the clears only
    EXPECT_EQ(Brain->MoveRequest, nullptr);
    EXPECT_TRUE(IsZero(Brain->WalkDestination));
    EXPECT_TRUE(IsZero(Brain->AimDirection));
    EXPECT_TRUE(IsZero(Brain->FocusPoint));
    EXPECT_EQ(Brain->TickRotation.Yaw, 4000);
    // Of the three flags only the frame action goes in this kind of tick. The acceleration flag
    // and the step-aside velocity last until a full tick clears them.
    EXPECT_EQ(Brain->AIFlags, u32(AIF_AccelerateAlongVelocity | AIF_UpperBodyAim));
    EXPECT_FALSE(Pawn->EPawnFlags & EPAWN_SuppressTurnAnims);
    EXPECT_EQ(Brain->StepAsideVelocity.X, 9.0f);
    EXPECT_TRUE(EventsOf(Brain).empty());
    EXPECT_TRUE(EventsOf(Player).empty());

    Brain->Tick(0.25f, 0); // the full tick without perception
    EXPECT_EQ(EventsOf(Brain), std::vector<std::string>{"Tick"});
    EXPECT_TRUE(IsZero(Brain->StepAsideVelocity));
    EXPECT_EQ(Brain->AIFlags, u32(AIF_UpperBodyAim));
    // Registration needs distance only: the player is behind the pawn and unseen, yet is
    // registered.
    EXPECT_EQ(EventsOf(Player), std::vector<std::string>{"AddEnemyToList"}) << "300 inside the sight radius";

    Pawn->SightRadius = 300.0f; // exactly at it: not registered
    Brain->Tick(0.25f, 0);
    EXPECT_EQ(Count(Player, "AddEnemyToList"), 1);
    // The radius is widened again so that the companion mark, and not the distance, is what
    // prevents the registration.
    Pawn->SightRadius = 1000.0f;
    Pawn->PawnFlags |= PAWN_NeverFar;
    Brain->Tick(0.25f, 0);
    EXPECT_EQ(Count(Player, "AddEnemyToList"), 1);
}

TEST_F(ControllerTickTest, SuspendedCulledAndPawnlessControllersStopEarly)
{
    // A suspended pawn: only the move clears (unless it plays root motion).
    Pawn->PawnFlags |= PAWN_TickSuspended;
    Brain->MoveRequest = Goal;
    Brain->AIFlags = AIF_FrameAction;
    Brain->Tick(0.25f, 2);
    EXPECT_EQ(Brain->MoveRequest, nullptr);
    // The early stop comes before the flags are cleared, so the frame action outlives this tick
    // although the move request does not.
    EXPECT_EQ(Brain->AIFlags, u32(AIF_FrameAction));
    EXPECT_TRUE(EventsOf(Brain).empty());
    // Root motion lifts the stop for a suspended pawn, and the state code runs again.
    Pawn->PhysicsMode = PHYS_RootMotion;
    Brain->Tick(0.25f, 0);
    EXPECT_EQ(EventsOf(Brain), std::vector<std::string>{"Tick"});
    Pawn->PawnFlags &= ~u32(PAWN_TickSuspended);
    Pawn->PhysicsMode = PHYS_Walking;

    // Distance cull: runs while the pawn was drawn in the last 5 s.
    Recorded.clear();
    // This mark switches the distance cull on. Without it the time of the last drawing would not
    // stop the tick.
    Brain->RuntimeFlags |= RF_DormancyMark;
    World->Level->LevelTime = 10.0f;
    // 10 - 4.9 = 5.1 seconds since the pawn was drawn, so the tick is culled. At 5.0 the gap is
    // exactly 5 and the tick still runs.
    Pawn->LastDrawnTime = 4.9f;
    Brain->FocusPoint = {1, 1, 1, 0};
    Brain->Tick(0.25f, 0);
    EXPECT_TRUE(EventsOf(Brain).empty());
    EXPECT_FALSE(IsZero(Brain->FocusPoint)) << "culled before the clears of the aim";
    Pawn->LastDrawnTime = 5.0f;
    Brain->Tick(0.25f, 0);
    EXPECT_EQ(EventsOf(Brain), std::vector<std::string>{"Tick"});
    Brain->PhysicsMode = PHYS_Walking; // a mode the cull leaves alone
    // The pawn was last drawn 10 seconds ago, which would cull the tick. It runs because of the
    // controller's own physics mode, not the pawn's.
    Pawn->LastDrawnTime = 0.0f;
    Brain->Tick(0.25f, 0);
    EXPECT_EQ(Count(Brain, "Tick"), 2);

    // Mended: without its pawn the controller runs its state code and
    // skips the pawn's steps.
    Brain->PhysicsMode = PHYS_None;
    Brain->RuntimeFlags &= ~u32(RF_DormancyMark);
    Brain->AIPawn = nullptr;
    Brain->AIFlags = AIF_FrameAction;
    // A full tick of kind 2 still returns 1 and clears the frame action, so the flags end at 0
    // without a pawn.
    EXPECT_EQ(Brain->Tick(0.25f, 2), 1);
    EXPECT_EQ(Count(Brain, "Tick"), 3);
    EXPECT_EQ(Brain->AIFlags, 0u);
}

TEST_F(ControllerTickTest, OneExpiredMemoryLeavesPerTick)
{
    UObject* A = Goal;
    World->Level->LevelTime = 10.0f;
    // All four entries hold the same object, so only their times tell them apart. With the clock
    // at 10 the entries for 9 and 5 have expired.
    Brain->MemoryList.AddItem({A, 12.0f});
    Brain->MemoryList.AddItem({A, 9.0f});
    Brain->MemoryList.AddItem({A, 10.0f}); // not below the clock
    Brain->MemoryList.AddItem({A, 5.0f});
    Brain->Tick(0.25f, 0);
    ASSERT_EQ(Brain->MemoryList.Num(), 3);
    // The search goes from the front and keeps the order: 9 leaves first and 12, 10, 5 remain. Had
    // 5 gone first, 9 would be in this place.
    EXPECT_FLOAT_EQ(Brain->MemoryList[1].ExpiryTime, 10.0f);
    Brain->Tick(0.25f, 0);
    ASSERT_EQ(Brain->MemoryList.Num(), 2);
    EXPECT_FLOAT_EQ(Brain->MemoryList[1].ExpiryTime, 10.0f);
    Brain->Tick(0.25f, 0);
    EXPECT_EQ(Brain->MemoryList.Num(), 2);
}

TEST_F(ControllerTickTest, AimKeepsTheLastDirectionForOneEmptyFrame)
{
    World->Level->LevelTime = 10.0f;
    // Drawn 0.1 seconds ago counts as on screen. Further down 9.8, a gap of 0.2, already counts as
    // off screen.
    Pawn->LastDrawnTime = 9.9f; // on screen
    Brain->LastAimDirection = {0, 0, 1, 0};
    Brain->Tick(0.25f, 0);
    // The kept (0,0,1) is used and turned along the pawn's facing.
    const float Half = std::sqrt(0.5f);
    // The kept height of 1 and the facing (1, 0, 0) give (1, 0, 1), which at unit length is 0.707
    // on both axes.
    EXPECT_NEAR(Brain->AimDirection.X, Half, 1e-6f);
    EXPECT_NEAR(Brain->AimDirection.Z, Half, 1e-6f);
    EXPECT_TRUE(IsZero(Brain->LastAimDirection));
    Brain->Tick(0.25f, 0); // nothing to aim at this frame: nothing kept either
    EXPECT_TRUE(IsZero(Brain->LastAimDirection));
    // With nothing kept and nothing to aim at, the aim is just the pawn's facing.
    EXPECT_NEAR(Brain->AimDirection.X, 1.0f, 1e-6f);

    // A focus point asked for this frame gives the direction from the eye,
    // which is kept for the next frame.
    static_cast<AFocusingTickController*>(Brain)->StateFocus = {100, 0, 100, 0};
    Brain->Tick(0.25f, 0);
    EXPECT_NEAR(Brain->LastAimDirection.X, Half, 1e-6f);
    EXPECT_NEAR(Brain->LastAimDirection.Z, Half, 1e-6f);
    static_cast<AFocusingTickController*>(Brain)->StateFocus = kZeroVector;
    // The direction kept from the focus is dropped, so that the steps below start from a value of
    // their own.
    Brain->LastAimDirection = kZeroVector;

    // No aim while the pawn turns on the spot, is off screen or is the
    // companion: the kept direction waits.
    Pawn->EPawnFlags |= EPAWN_SkipTickTurn; // turning on the spot: no aim
    Brain->LastAimDirection = {0, 1, 0, 0};
    Brain->Tick(0.25f, 0);
    EXPECT_EQ(Brain->LastAimDirection, (FVector{0, 1, 0, 0}));
    // Each obstacle is removed before the next one is set up, so each tick is held back for one
    // reason only.
    Pawn->EPawnFlags &= ~u32(EPAWN_SkipTickTurn);
    Pawn->LastDrawnTime = 9.8f;
    Brain->Tick(0.25f, 0);
    Pawn->LastDrawnTime = 9.9f;
    Pawn->PawnFlags |= PAWN_NeverFar;
    Brain->Tick(0.25f, 0);
    EXPECT_EQ(Brain->LastAimDirection, (FVector{0, 1, 0, 0}));
    Pawn->PawnFlags &= ~u32(PAWN_NeverFar);
    // With all obstacles gone the waiting direction is used and emptied, which also proves that
    // the earlier ticks did not touch it.
    Brain->Tick(0.25f, 0);
    EXPECT_TRUE(IsZero(Brain->LastAimDirection)) << "used at last";
}

TEST_F(ControllerTickTest, UpdateAimTurnsTheAimAlongThePawnsFacing)
{
    Pawn->Rotation = {0, 0, 0}; // facing +X
    Brain->AimDirection = {0, 0, 1, 0};
    Brain->UpdateAim();
    const float Half = std::sqrt(0.5f);
    EXPECT_NEAR(Brain->AimDirection.X, Half, 1e-6f);
    EXPECT_NEAR(Brain->AimDirection.Y, 0.0f, 1e-6f);
    EXPECT_NEAR(Brain->AimDirection.Z, Half, 1e-6f);
}

TEST_F(ControllerTickTest, UpdateAimChoosesTheBoneAimInAlertWithAnAnimationSet)
{
    // The upper arm bone must be in the skeleton, because the expected direction at the end of the
    // test is measured from it.
    USkeletalMeshInstance* Instance = GiveSkeleton({"Root", "B R UpperArm"});
    ASSERT_NE(Instance, nullptr);
    Pawn->Rotation = {0, 16384, 0}; // facing +Y
    Brain->AimDirection = {1, 0, 0.5f, 0};
    Brain->UpdateAim(); // no target: nothing chosen
    EXPECT_EQ(Instance->AimMode, 0);

    Brain->Target = Goal;
    Brain->UpdateAim();
    EXPECT_EQ(Instance->AimMode, 1) << "along AimDirection";
    // The asked direction was (1, 0, 0.5), but the result lies along +Y, the pawn's facing, and
    // its height is dropped.
    EXPECT_NEAR(Instance->AimDirection.Y, 1.0f, 1e-4f) << "the flat direction";
    EXPECT_NEAR(Instance->AimLimitAMax, DegreesToRadians(70.0f), 1e-6f);
    EXPECT_NEAR(Instance->AimLimitBMin, -DegreesToRadians(70.0f), 1e-6f);

    Brain->GotoState(FName::FromText("s_alert", 1));
    // The target and the alert state are now both present, and the bone aim is still not chosen.
    // It needs an animation kind other than 0 as well.
    Pawn->AnimKind = 0;
    Brain->UpdateAim();
    EXPECT_EQ(Instance->AimMode, 1) << "no animation set";
    Pawn->AnimKind = 1;
    Brain->UpdateAim();
    EXPECT_EQ(Instance->AimMode, 2) << "the bone aim";
    EXPECT_NEAR(Instance->AimDirection.Y, 1.0f, 1e-4f) << "the forward axis";
    // From the shoulder to the target's aim point (its script has none: the
    // origin).
    FCoords Shoulder;
    Pawn->GetBoneCoords(FName::FromText("B R UpperArm", 1), Shoulder, 0);
    // The aim point is the origin, so the direction from the shoulder is simply the negated
    // shoulder position at unit length.
    const FVector ToAimPoint = (-Shoulder.Origin).NormalOrZero();
    // If the shoulder lay at the origin there would be no direction, and the three comparisons
    // below would only match zeros.
    ASSERT_FALSE(IsZero(ToAimPoint));
    EXPECT_NEAR(Instance->AimBodyDirection.X, ToAimPoint.X, 1e-5f);
    EXPECT_NEAR(Instance->AimBodyDirection.Y, ToAimPoint.Y, 1e-5f);
    EXPECT_NEAR(Instance->AimBodyDirection.Z, ToAimPoint.Z, 1e-5f);
}

} // namespace

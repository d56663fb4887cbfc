// The action, wait and stop goals: an action's length from its animation,
// its sound or a blend of two animations, its floor snap and root-motion
// end; a wait's defaults, time limit, walk back and seated idles (the pose
// table under scripted random numbers); and a stop's shooting and time.
#include "framework/ai/goal_steps.h"
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/goal_fixture.h"

#include "engine/actor/tests/support/frand_script.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/mesh/skeletal_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

// Drives the action, wait and stop executors tick by tick on a fixture pawn and checks what they
// leave on the goal, the controller and the pawn's recorded script events. A test makes a goal,
// fills in its fields and passes it to Run, or to RunOut to count the ticks until it ends; 0 means
// running, 1 done and 2 failed. A tick is 0.25 s, so lengths are checked as tick counts. Event
// answers, sounds, floor traces and random draws are scripted before the tick that reads them.
// Goals keep their state between ticks, so a new case mostly takes a new goal.
class ActionGoalTest : public AIGoalTest
{
protected:
    // Gives the fixture the script events that these tests answer, count or read back, such as
    // PlayAnimNoMovement, BlendAnimOverCurrent and PlayAnimOnly, along with others.
    std::vector<const char*> ExtraEvents() const override
    {
        return {"RotateTowardsRotator", "GetMoveSpeed", "PlayBlend",    "PlayAnimNoMovement",
                "BlendAnimOverCurrent", "PlayAnimOnly", "LoopAnimOnly", "RotateTowardsPosition"};
    }
    // The base set-up runs first because the calls after it work on the pawn it prepares. A
    // sequence lasts (frames - 1) / rate seconds: 26 frames at 10 a second give 2.5 s, not 2.6 s.
    // The tick counts below rest on these lengths.
    void SetUp() override
    {
        AIGoalTest::SetUp();
        GiveSkeleton({"Root", "B Spine2"});
        AddSequence("Wave", 26, 10.0f); // 2.5 s
        AddSequence("Bow", 46, 10.0f);  // 4.5 s
        AddSequence("Sit", 11, 10.0f);  // 1 s
        // The seat names, each two frames long: one frame at the rate.
        const std::pair<const char*, float> Seats[] = {{"SeatOnTranDD", 10.0f},   {"SeatOnTranDDEE", 5.0f},
                                                       {"SeatOnTranEE", 4.0f},    {"SeatOnTranEENt", 2.0f},
                                                       {"SeatOnTranAA", 1.0f},    {"SeatOnTranBB", 0.5f},
                                                       {"SeatOnTranCC", 0.25f},   {"SeatOnTranBBAA", 8.0f},
                                                       {"SeatOnTranAACC", 16.0f}, {"SeatOnTranBBCC", 32.0f}};
        // Each lasts 1 / rate seconds: DD 0.1, DDEE 0.2, EE 0.25, EENt 0.5, BBAA 0.125, BBCC
        // 0.03125. No two lengths are alike, so a SeatTimer value tells which sequence was timed;
        // changing a rate changes the expected timers and indices in both seat tests.
        for (const auto& [Name, Rate] : Seats)
            AddSequence(Name, 2, Rate);
        // The pawn begins on a floor, so an action keeps its normal blend unless a test lifts the
        // pawn first.
        GiveMarkers();
        StandOnReachableFloor();
    }
    // Runs one tick of an executor. The frame flag is cleared first because it would otherwise
    // stay set from the tick before, and the stop test reads it as "a shot was fired in this
    // tick".
    s32 Run(s32 (AEAIController::*Exec)(UEGoalMain*), UEGoalMain* Run)
    {
        AI->AIFlags &= ~u32(AIF_FrameAction);
        return (AI->*Exec)(Run);
    }
    // Ticks until the goal leaves "running" (at most Limit ticks): the
    // ticks run and the last result.
    std::pair<s32, s32> RunOut(s32 (AEAIController::*Exec)(UEGoalMain*), UEGoalMain* Goal, s32 Limit)
    {
        // Counting starts at 1 and takes in the tick that ends the goal, so a 2.5 s action gives
        // {10, 1}. A goal still running at the limit gives {Limit, 0}, which can't be mistaken for
        // an end.
        for (s32 i = 1; i <= Limit; i++)
            if (const s32 R = Run(Exec, Goal); R != 0) return {i, R};
        return {Limit, 0};
    }
    // Searches from the newest event back, so a repeated event yields its latest call; null when
    // the pawn has not seen the name. The pointer leads into the pawn's own list, so read it
    // before another tick adds events.
    const AEventEPawn::FEvent* LastEvent(const char* Name) const
    {
        for (auto It = Pawn->Events.rbegin(); It != Pawn->Events.rend(); ++It)
            if (It->Name == Name) return &*It;
        return nullptr;
    }
    size_t Count(const char* Name) const
    {
        const std::vector<std::string> Seen = Pawn->EventNamesSeen();
        return size_t(std::count(Seen.begin(), Seen.end(), Name));
    }
    // Reads one parameter from the event's raw block; Offset is in bytes and T must be the type
    // stored there. Copying the bytes avoids reading the block through a pointer of another type
    // or alignment.
    template <class T> T Word(const AEventEPawn::FEvent* Event, size_t Offset) const
    {
        T Value;
        std::memcpy(&Value, Event->Parms + Offset, sizeof(T));
        return Value;
    }
    // Writes a 1 at byte 16, just past the four 4-byte parameters, as the event's result: handled.
    // Without this answer the action falls back to BlendAnimOverCurrent, as the Flagged goal
    // shows.
    void HandlePlayAnim() { Answer("PlayAnimNoMovement", 16, {1, 0, 0, 0}); }
    // The length is stored under the sound's id, not its name, so two sounds sharing an id would
    // share the later length. The sound does not count as playing until a test puts it in Playing.
    USound* MakeSound(const char* Name, s32 Id, float Seconds)
    {
        USound* Made = new (Pkg, N(Name)) USound;
        Made->SoundId = Id;
        World->Audio->Durations[Id] = Seconds;
        return Made;
    }
};

TEST_F(ActionGoalTest, AnActionLastsItsAnimationItsSoundOrTheBlendOfTwoAnimations)
{
    // GoalValue 0: one animation length (2.5 s, ten ticks), played at the
    // pawn's rate with a blend (the pawn stands on its floor).
    HandlePlayAnim();
    Pawn->DefaultAnimRate = 1.5f;
    UEGoalMain* Plain = MakeGoal("Plain", GOAL_Action);
    Plain->GoalAnim = N("Wave");
    // The 1.5 rate is handed to the event but does not shorten the goal: 2.5 s / 0.25 s is still
    // ten ticks.
    EXPECT_EQ(RunOut(&AEAIController::ExecGoalAction, Plain, 40), std::make_pair(10, 1));
    const AEventEPawn::FEvent* Play = LastEvent("PlayAnimNoMovement");
    ASSERT_NE(Play, nullptr);
    // The parameter block by byte offset: the animation's name at 0, the rate at 4, the blend time
    // at 8 and the flag that a GoalValue of -1 sets at 12.
    EXPECT_EQ(Word<FName>(Play, 0), N("Wave"));
    EXPECT_EQ(Word<float>(Play, 4), 1.5f);
    EXPECT_EQ(Word<float>(Play, 8), 0.2f);
    EXPECT_EQ(Word<s32>(Play, 12), 0);
    EXPECT_EQ(Count("BlendAnimOverCurrent"), 0u); // the event handled it
    EXPECT_EQ(Plain->GoalMoveFlags, 2);
    EXPECT_NE(AI->AIFlags & AIF_UpperBodyAim, 0u);
    EXPECT_EQ(AI->DesiredRotation, Pawn->Rotation);

    // -1: the event's flag set, one animation length; unhandled, the
    // animation is blended over the current one.
    Pawn->Answers.clear();
    UEGoalMain* Flagged = MakeGoal("Flagged", GOAL_Action);
    Flagged->GoalAnim = N("Wave");
    Flagged->GoalValue = -1.0f;
    EXPECT_EQ(RunOut(&AEAIController::ExecGoalAction, Flagged, 40), std::make_pair(10, 1));
    EXPECT_NE(Flagged->GoalFlags & GOALF_UpdatePlayerPos, 0u);
    EXPECT_EQ(Word<s32>(LastEvent("PlayAnimNoMovement"), 12), 1);
    EXPECT_EQ(Word<FName>(LastEvent("BlendAnimOverCurrent"), 0), N("Wave"));
    // -2 only marks the goal; a stale flag is cleared for other values.
    UEGoalMain* Marked = MakeGoal("Marked", GOAL_Action);
    Marked->GoalAnim = N("Wave");
    Marked->GoalValue = -2.0f;
    Marked->GoalFlags |= GOALF_UpdatePlayerPos;
    Run(&AEAIController::ExecGoalAction, Marked);
    EXPECT_NE(Marked->GoalFlags & GOALF_FlagB, 0u);

    // Two animations at weight 0.25: 2.5 + 0.25 x (4.5 - 2.5) = 3 s.
    UEGoalMain* Pair = MakeGoal("Pair", GOAL_Action);
    Pair->GoalAnim = N("Wave");
    Pair->GoalAnimB = N("Bow");
    Pair->GoalValue = 0.25f;
    EXPECT_EQ(RunOut(&AEAIController::ExecGoalAction, Pair, 40), std::make_pair(12, 1));

    // An explicit duration wins over the animation's.
    UEGoalMain* Timed = MakeGoal("Timed", GOAL_Action);
    Timed->GoalAnim = N("Wave");
    // With no GoalAnimB the value is a time in seconds, so 0.5 ends after two ticks; in Pair,
    // where both animations are given, 0.25 was a weight.
    Timed->GoalValue = 0.5f;
    Timed->GoalFlags |= GOALF_UpdatePlayerPos;
    EXPECT_EQ(RunOut(&AEAIController::ExecGoalAction, Timed, 40), std::make_pair(2, 1));
    EXPECT_EQ(Timed->GoalFlags & GOALF_UpdatePlayerPos, 0u) << "a stale flag is cleared";

    // No animation and no sound: no length at all fails the goal.
    UEGoalMain* Empty = MakeGoal("Empty", GOAL_Action);
    EXPECT_EQ(Run(&AEAIController::ExecGoalAction, Empty), 2);
}

TEST_F(ActionGoalTest, ASoundTimedActionEndsWhenItsSoundStopsWhateverItsTime)
{
    HandlePlayAnim();
    USound* Line = MakeSound("Line", 7, 4.0f);
    // The test holds the playing state by hand, so the end of the action can be tied to the sound
    // and not to the clock.
    World->Audio->Playing.insert({Pawn, Line});
    UEGoalMain* Speak = MakeGoal("Speak", GOAL_Action);
    Speak->GoalAnim = N("Wave");
    Speak->GoalSound = Line;
    EXPECT_EQ(Run(&AEAIController::ExecGoalAction, Speak), 0);
    EXPECT_EQ(Speak->GoalValue, 3.75f); // the longer of 2.5 and 4, one tick on
    EXPECT_EQ(Speak->GoalTimer, 1.0f);
    EXPECT_EQ(World->Audio->CountOf(40), 1) << "the sound is played on the pawn";
    // Past its 4 s while the sound plays: still running.
    for (s32 i = 0; i < 30; i++)
        ASSERT_EQ(Run(&AEAIController::ExecGoalAction, Speak), 0) << i;
    World->Audio->Playing.clear();
    EXPECT_EQ(Run(&AEAIController::ExecGoalAction, Speak), 1);

    // A sound that stops early ends the action early.
    UEGoalMain* Short = MakeGoal("Short", GOAL_Action);
    Short->GoalAnim = N("Wave");
    Short->GoalSound = Line;
    World->Audio->Playing.insert({Pawn, Line});
    EXPECT_EQ(Run(&AEAIController::ExecGoalAction, Short), 0);
    World->Audio->Playing.clear();
    // The second tick, at 0.5 s, ends it although neither the animation nor the sound's stated
    // length has run out.
    EXPECT_EQ(Run(&AEAIController::ExecGoalAction, Short), 1);
}

TEST_F(ActionGoalTest, AnActionWaitsForABusyPawnAndPutsAFloatingPawnOnItsFloor)
{
    HandlePlayAnim();
    Pawn->EPawnFlags2 |= EPAWN2_Busy;
    UEGoalMain* Busy = MakeGoal("Busy", GOAL_Action);
    Busy->GoalAnim = N("Wave");
    // A busy pawn holds the goal before its start: it reports running but is not initialised and
    // plays nothing, so none of its time is spent.
    EXPECT_EQ(Run(&AEAIController::ExecGoalAction, Busy), 0);
    EXPECT_EQ(Busy->GoalFlags & GOALF_Initialized, 0u);
    EXPECT_EQ(Count("PlayAnimNoMovement"), 0u);
    Pawn->EPawnFlags2 &= ~EPAWN2_Busy;

    // 10 units above the floor: put 2 units above it, played unblended.
    Pawn->AttachFlags |= AF_Movable;
    struct FCase
    {
        float Height;
        float ExpectedZ;
        float Blend;
    };
    // The first height needs the move to the floor and so loses its blend; the second is already 2
    // units up, so it stays put and keeps the 0.2 s blend. Each pass takes a new goal because the
    // floor step belongs to the start of an action.
    for (const FCase& C : {FCase{10.0f, 2.0f, 0.0f}, FCase{2.0f, 2.0f, 0.2f}})
    {
        Pawn->Location = {0, 0, C.Height, 0};
        // The last argument is the share of the 50-unit trace covered before the hit: 10 / 50 =
        // 0.2 and 2 / 50 = 0.04. It must agree with the floor at height 0.
        World->Traces.OnSegment(
            Pawn->Location, Pawn->Location - FVector{0, 0, 50, 0},
            FScriptedTraces::Blocked(nullptr, {0, 0, 0, 0}, {0, 0, 1, 0}, C.Height / 50.0f));
        UEGoalMain* Float = MakeGoal("Float", GOAL_Action);
        Float->GoalAnim = N("Wave");
        Run(&AEAIController::ExecGoalAction, Float);
        EXPECT_EQ(Pawn->Location.Z, C.ExpectedZ) << C.Height;
        EXPECT_EQ(Word<float>(LastEvent("PlayAnimNoMovement"), 8), C.Blend) << C.Height;
    }
}

TEST_F(ActionGoalTest, ARootMotionActionLocksItsRootAndEndsIntoTheNextGoalsAnimation)
{
    HandlePlayAnim();
    // These are set beforehand so that the checks can tell flags the action clears from flags that
    // were never on. CF_CollideActors is the one that must stay on throughout.
    Pawn->CollisionFlags |= CF_CollideActors | CF_CollideWorld | CF_BlockActors | CF_BlockPlayers;
    // The idle is Bow and the next goal's animation is Sit, so the name left on channel zero shows
    // which of the two the action ended into.
    Pawn->AnimNameSet[PANIM_DefaultIdle] = N("Bow");
    UEGoalMain* Next = MakeGoal("Next", GOAL_Wait);
    Next->GoalAnim = N("Sit");
    UEGoalMain* Roll = MakeGoal("Roll", GOAL_Action);
    Roll->GoalAnim = N("Sit");
    Roll->GoalFlags |= GOALF_Flag;
    Roll->GoalMoveFlags = 4;
    // A focus off to one side gives the pawn something to turn to, so the missing
    // RotateTowardsPosition below is a real result.
    Roll->GoalFocus = {100, 100, 0, 0};
    Roll->LinkedGoal = Next;

    EXPECT_EQ(Run(&AEAIController::ExecGoalAction, Roll), 0);
    EXPECT_NE(Skeletal()->bRootLocked, 0);
    EXPECT_EQ(Pawn->CollisionFlags & (CF_CollideWorld | CF_BlockActors | CF_BlockPlayers), 0u);
    EXPECT_NE(Pawn->CollisionFlags & CF_CollideActors, 0u);
    ASSERT_FALSE(Pawn->PhysicsCalls.empty());
    EXPECT_EQ(Pawn->PhysicsCalls.back().Mode, PHYS_RootMotion);
    EXPECT_EQ(Word<float>(LastEvent("PlayAnimNoMovement"), 8), 0.0f);
    EXPECT_EQ(Count("RotateTowardsPosition"), 0u) << "root motion turns the pawn";

    // One tick has already run, so three more make the four ticks of the 1 s animation.
    EXPECT_EQ(RunOut(&AEAIController::ExecGoalAction, Roll, 20), std::make_pair(3, 1)); // 1 s in all
    EXPECT_EQ(ChannelZeroAnim(Pawn), N("Sit")) << "the Wait goal's animation, not the idle";
    // Ending must undo the start: walking physics return and the three cleared collision flags
    // come back. Otherwise the pawn would enter the next goal still passing through the world.
    EXPECT_EQ(Pawn->PhysicsCalls.back().Mode, PHYS_Walking);
    EXPECT_EQ(Pawn->CollisionFlags & (CF_CollideWorld | CF_BlockActors | CF_BlockPlayers),
              u32(CF_CollideWorld | CF_BlockActors | CF_BlockPlayers));
}

TEST_F(ActionGoalTest, AnActionFacesItsTargetUnlessTheBusyPawnPlaysSomethingElse)
{
    HandlePlayAnim();
    Goal->Tag = N("Faced");
    Goal->Location = {0, 300, 0, 0};
    UEGoalMain* Face = MakeGoal("Face", GOAL_Action);
    Face->GoalAnim = N("Wave");
    Face->GoalTag = N("Faced");
    Run(&AEAIController::ExecGoalAction, Face);
    // The tag is resolved at the start: the actor found becomes the goal's target and its place
    // the focus.
    EXPECT_EQ(Face->GoalTarget, Goal);
    EXPECT_EQ(Face->GoalFocus, Goal->Location);
    EXPECT_EQ(Word<FVector>(LastEvent("RotateTowardsPosition"), 0), Goal->Location);
    EXPECT_NE(Pawn->EPawnFlags & EPAWN_SuppressTurnAnims, 0u);

    // The goal has already started, so the busy flag no longer holds it back as it did in the test
    // above; it now decides just whether the pawn may turn.
    Pawn->EPawnFlags2 |= EPAWN2_Busy;
    const size_t Before = Count("RotateTowardsPosition");
    Run(&AEAIController::ExecGoalAction, Face);
    EXPECT_EQ(Count("RotateTowardsPosition"), Before) << "busy with another animation";
    // Puts the action's own animation on channel 0 while the pawn stays busy. The next tick
    // compares names and asks for one more turn.
    Pawn->PlayAnim(0, N("Wave"), 0, 0, 0, 0, 1.0f, 0.0f);
    Run(&AEAIController::ExecGoalAction, Face);
    EXPECT_EQ(Count("RotateTowardsPosition"), Before + 1) << "busy with the action's own";
}

TEST_F(ActionGoalTest, AWaitStartsWithItsDefaultsEndsOnlyAfterItsLimitAndWalksBackWhenPushed)
{
    UEGoalMain* Wait = MakeGoal("Wait", GOAL_Wait);
    // A value the start must overwrite: the wait sets its own move flags, 1, whatever the goal
    // came with.
    Wait->GoalMoveFlags = 9;
    AI->SeatChoice = 2;
    EXPECT_EQ(Run(&AEAIController::ExecGoalWait, Wait), 0);
    EXPECT_EQ(Wait->GoalMoveFlags, 1);
    EXPECT_EQ(Wait->GoalWaitFlags, 2);
    EXPECT_EQ(Wait->GoalAnim, Pawn->AnimNameSet[PANIM_DefaultIdle]);
    EXPECT_EQ(Wait->GoalAnimB, FName(NAME_None));
    EXPECT_EQ(Wait->GoalLocation, Pawn->Location);
    // GoalValue was left at 0, which for a wait means no limit; the timer then stands at -1 and
    // the hundred ticks below don't end the goal.
    EXPECT_EQ(Wait->GoalTimer, -1.0f);
    FVector Eyes, Direction;
    Pawn->GetEyePoint(Eyes, Direction);
    const FVector Ahead = Eyes + Pawn->ForwardAxis() * 300.0f;
    EXPECT_EQ(Wait->GoalFocus, Ahead);
    EXPECT_EQ(AI->FocusPoint, Ahead);
    EXPECT_NE(Wait->GoalFlags & GOALF_FlagB, 0u) << "arrived on its own spot at once";
    EXPECT_EQ(AI->SeatChoice, 2) << "the chosen pose outlives the goal";

    // No limit: never ends; 199 units away it stays, 201 it walks back.
    for (s32 i = 0; i < 100; i++)
        ASSERT_EQ(Run(&AEAIController::ExecGoalWait, Wait), 0) << i;
    // The distance is measured from the GoalLocation stored at the start, and the two positions
    // lie on either side of a 200-unit limit. Inside it the arrived flag stays; outside it is
    // dropped and the pawn sets off again.
    Pawn->Location = {199, 0, 0, 0};
    Run(&AEAIController::ExecGoalWait, Wait);
    EXPECT_NE(Wait->GoalFlags & GOALF_FlagB, 0u);
    // A failure left over from an earlier route is planted here. The walk back must clear it, or
    // the new move would begin as already failed.
    AI->AIFlags |= AIF_RouteFailed;
    Pawn->Location = {201, 0, 0, 0};
    Run(&AEAIController::ExecGoalWait, Wait);
    EXPECT_EQ(Wait->GoalFlags & GOALF_FlagB, 0u);
    EXPECT_EQ(AI->AIFlags & AIF_RouteFailed, 0u);

    // A limit of 1 s: four ticks; an animation given is kept in GoalAnimB.
    Pawn->Location = {0, 0, 0, 0};
    UEGoalMain* Timed = MakeGoal("Timed", GOAL_Wait);
    Timed->GoalValue = 1.0f;
    Timed->GoalAnim = N("Sit");
    // 1 s / 0.25 s is four ticks, the last of which returns 1.
    EXPECT_EQ(RunOut(&AEAIController::ExecGoalWait, Timed, 20), std::make_pair(4, 1));
    EXPECT_EQ(Timed->GoalAnimB, N("Sit"));
}

TEST_F(ActionGoalTest, AWaitAtATaggedActorTakesItsPlaceAndDropsItsLimit)
{
    Goal->Tag = N("Post");
    Goal->Location = {0, 500, 0, 0};
    // Without GoalFlag the target is only faced once there.
    UEGoalMain* Face = MakeGoal("Face", GOAL_Wait);
    Face->GoalTag = N("Post");
    Run(&AEAIController::ExecGoalWait, Face);
    EXPECT_EQ(Face->GoalLocation, Pawn->Location);
    EXPECT_EQ(Face->GoalFocus, Goal->Location);
    EXPECT_EQ(AI->FocusPoint, Goal->Location);

    UEGoalMain* Wait = MakeGoal("Wait", GOAL_Wait);
    Wait->GoalTag = N("Post");
    Wait->GoalFlags |= GOALF_Flag;
    Wait->GoalValue = 1.0f;
    // The 1 s limit would have ended the goal on the fourth tick. Still running after twelve, it
    // shows that taking the actor's place sets GoalValue to 0.
    EXPECT_EQ(RunOut(&AEAIController::ExecGoalWait, Wait, 12), std::make_pair(12, 0));
    EXPECT_EQ(Wait->GoalLocation, Goal->Location);
    EXPECT_EQ(Wait->GoalValue, 0.0f);
}

TEST_F(ActionGoalTest, TheSeatCyclePlaysItsFiveLoopsThenTheLastOnceAndStartsAgain)
{
    Pawn->SeatMode = 1;
    Pawn->SeatIdleChance = 0.5f;
    // One draw for each tick spent waiting to begin: 0.6 is over the 0.5 chance and 0.4 is under
    // it. The arrival tick draws nothing, so it does not use up the first number.
    ScopedFrandScript Frand({0.6f, 0.4f});
    UEGoalMain* Wait = MakeGoal("Seated", GOAL_Wait);
    Run(&AEAIController::ExecGoalWait, Wait); // arrives
    Run(&AEAIController::ExecGoalWait, Wait); // 0.6: not yet
    EXPECT_EQ(AI->SeatPhase, 0);
    Run(&AEAIController::ExecGoalWait, Wait); // 0.4: the cycle starts
    EXPECT_EQ(AI->SeatPhase, 1);
    EXPECT_EQ(AI->SeatTimer, 0.1f);
    // Name lengths 0.1, 0.2, 0.25, 0.5, 0.25, 0.2 at 0.25 s a tick.
    std::vector<s32> Indices;
    // The next loop starts once the timer has gone below zero, not when it reaches it. Index 2 is
    // set with 0.25 s, stands at 0 after one tick and moves on after the next, so it is seen
    // twice; 0.5 s is seen three times, while 0.1 s and 0.2 s run out in one tick.
    for (s32 i = 0; i < 10; i++)
    {
        Run(&AEAIController::ExecGoalWait, Wait);
        Indices.push_back(AI->SeatIndex);
    }
    EXPECT_EQ(Indices, (std::vector<s32>{1, 2, 2, 3, 3, 3, 4, 4, 5, 0}));
    EXPECT_EQ(Count("PlayAnimOnly"), 1u);
    EXPECT_EQ(Word<FName>(LastEvent("PlayAnimOnly"), 0), N("SeatOnTranDDEE"));
    EXPECT_EQ(AI->SeatPhase, 2);
    Run(&AEAIController::ExecGoalWait, Wait);
    EXPECT_EQ(AI->SeatPhase, 1);
    // Still the two draws from before the start: the chance is asked for the first cycle and the
    // repeat follows without it.
    EXPECT_EQ(Frand.Draws(0), 2);
}

TEST_F(ActionGoalTest, SeatPosesChangeOnlyAfterALoopWithChanceThreeTenthsAndNeverPastTheTable)
{
    Pawn->SeatMode = 2;
    // A chance of 1 lets the scripted 0.5 start the poses on the first tick after arrival, so
    // later draws belong to the pose changes alone.
    Pawn->SeatIdleChance = 1.0f;
    ScopedFrandScript Frand({0.5f});
    UEGoalMain* Wait = MakeGoal("Posed", GOAL_Wait);
    Run(&AEAIController::ExecGoalWait, Wait); // arrives
    Run(&AEAIController::ExecGoalWait, Wait); // pose AA, timed by name 0 (0.1 s)
    ASSERT_EQ(AI->SeatPhase, 1);
    ASSERT_EQ(AI->SeatIndex, 0);

    // One tick and the state it must leave. Index is the pose being held and Choice the one
    // wanted, so they differ while a transition plays (phase 2). The rows form one run: each
    // starts from the timer and pose the row before it left.
    struct FStep
    {
        std::vector<float> Draws; // scripted for this tick
        s32 Phase, Index, Choice;
        float Timer;
        const char* Note;
    };
    // A finished loop draws once for the chance, where 0.3 still passes and 0.31 does not, and a
    // second time for the pose if it passed. Of the three poses, 0.5 picks index 1 and 0.7 index
    // 2, and 1.0 is held to index 2. In the sixth row 0.25 - 0.25 = 0 has not gone below zero, so
    // nothing is drawn.
    const FStep Steps[] = {
        {{0.31f}, 1, 0, 0, 0.1f, "0.31: the pose stays, timed by name 0"},
        {{0.3f, 0.5f}, 2, 0, 1, 0.125f, "0.3: to BB through BBAA"},
        {{}, 1, 1, 1, 0.2f, "the transition played, BB timed by name 1"},
        {{0.2f, 1.0f}, 2, 1, 2, 0.03125f, "a generator answering 1.0 picks CC, the last pose"},
        {{}, 1, 2, 2, 0.25f, "through BBCC to CC, timed by name 2"},
        {{}, 1, 2, 2, 0.0f, "the loop not yet run out: no draw"},
        {{0.1f, 0.7f}, 1, 2, 2, 0.2f, "the current pose chosen: kept, timed by name 5"},
    };
    for (const FStep& S : Steps)
    {
        for (const float D : S.Draws)
            Frand.PushFrand(D);
        // Comparing the counts proves that the tick used exactly its own numbers; one left over or
        // one too many would shift the draws of the rows after it.
        const s32 Before = Frand.Draws(0);
        Run(&AEAIController::ExecGoalWait, Wait);
        EXPECT_EQ(Frand.Draws(0) - Before, s32(S.Draws.size())) << S.Note;
        EXPECT_EQ(AI->SeatPhase, S.Phase) << S.Note;
        EXPECT_EQ(AI->SeatIndex, S.Index) << S.Note;
        EXPECT_EQ(AI->SeatChoice, S.Choice) << S.Note;
        EXPECT_EQ(AI->SeatTimer, S.Timer) << S.Note;
    }
    // AA to BB plays its transition reversed through PlayAnimOnly, BB to CC
    // forward through the move.
    EXPECT_EQ(Count("PlayAnimOnly"), 1u);
    EXPECT_EQ(Word<FName>(LastEvent("PlayAnimOnly"), 0), N("SeatOnTranBBAA"));
}

TEST_F(ActionGoalTest, AStopShootsAtALivingTargetForItsTimeThenEnds)
{
    ATestEAIController* Foe = World->AddMember("Foe", "FoePawn");
    AEPawn* FoePawn = static_cast<AEPawn*>(Foe->Pawn);
    FoePawn->Location = {400, 0, 0, 0};
    Pawn->AlertLevel = 9;
    // Held on the spot, the pawn only turns: the frame's perception flag
    // then tells the shot.
    Pawn->EPawnFlags |= EPAWN_CannotStartMoving;
    UEGoalMain* Stop = MakeGoal("Stop", GOAL_Stop);
    Stop->GoalValue = 3.0f;
    Stop->GoalTarget = FoePawn;
    Stop->GoalFlags |= GOALF_Flag;
    // Eleven ticks run and shoot; the twelfth completes 3 s and ends the goal without a shot.
    for (s32 i = 1; i < 12; i++)
    {
        ASSERT_EQ(Run(&AEAIController::ExecGoalStop, Stop), 0) << i;
        EXPECT_NE(AI->AIFlags & AIF_FrameAction, 0u) << i;
    }
    EXPECT_EQ(Stop->GoalMoveFlags, 1) << "alert level 9 walks calmly";
    EXPECT_EQ(Stop->GoalWaitFlags, 1);
    EXPECT_NE(Stop->GoalFlags & GOALF_FlagB, 0u);
    EXPECT_EQ(Stop->GoalFocus, FoePawn->Location);
    EXPECT_EQ(AI->FocusPoint, FoePawn->Location);
    EXPECT_EQ(Run(&AEAIController::ExecGoalStop, Stop), 1); // 3 s
    EXPECT_EQ(AI->AIFlags & AIF_FrameAction, 0u);

    // A dead target is faced but not shot at; without a target the pawn
    // faces ahead; 0 s ends at once.
    FoePawn->Health = 0;
    // The shooting flag is set as before, so the target's lack of health is what holds the fire.
    UEGoalMain* Dead = MakeGoal("Dead", GOAL_Stop);
    Dead->GoalValue = 1.0f;
    Dead->GoalTarget = FoePawn;
    Dead->GoalFlags |= GOALF_Flag;
    EXPECT_EQ(Run(&AEAIController::ExecGoalStop, Dead), 0);
    EXPECT_EQ(AI->AIFlags & AIF_FrameAction, 0u);
    UEGoalMain* Ahead = MakeGoal("Ahead", GOAL_Stop);
    Ahead->GoalValue = 1.0f;
    EXPECT_EQ(Run(&AEAIController::ExecGoalStop, Ahead), 0);
    EXPECT_EQ(Ahead->GoalFocus, GoalPointAhead(AI));
    // GoalValue 0 means the opposite of what it does for a wait: no time at all instead of no
    // limit.
    UEGoalMain* Zero = MakeGoal("Zero", GOAL_Stop);
    EXPECT_EQ(Run(&AEAIController::ExecGoalStop, Zero), 1);
}

TEST_F(ActionGoalTest, AStopWalksBackToItsSpotAndFailsWithoutARoute)
{
    // Its own spot is reached at once and forgotten.
    UEGoalMain* Back = MakeGoal("Back", GOAL_Stop);
    Back->GoalValue = 2.0f;
    Back->GoalLocation = Pawn->Location;
    EXPECT_EQ(Run(&AEAIController::ExecGoalStop, Back), 0);
    EXPECT_EQ(Back->GoalLocation, kZeroVector);

    UEGoalMain* Far = MakeGoal("Far", GOAL_Stop);
    Far->GoalValue = 2.0f;
    Far->GoalLocation = {900, 0, 0, 0};
    // The stop has to reach its spot before it can stand there, so a spot without a route fails
    // the goal on the first tick, long before its 2 s.
    EXPECT_EQ(Run(&AEAIController::ExecGoalStop, Far), 2);

    // A held point more than two radii away (flat) is given up.
    ATestPatrolPoint* Held = World->AddPatrolPoint("Held", {41, 0, 0, 0});
    AI->CurrentNavPoint = Held;
    UEGoalMain* Release = MakeGoal("Release", GOAL_Stop);
    Release->GoalValue = 2.0f;
    // The goal has no spot or target of its own, so starting the stop is enough to make the
    // controller let go of the point.
    Run(&AEAIController::ExecGoalStop, Release);
    EXPECT_EQ(AI->CurrentNavPoint, nullptr);
}

} // namespace

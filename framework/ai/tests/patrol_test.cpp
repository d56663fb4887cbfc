// Patrol and idle behaviour of the AI controller: the arrival at a patrol
// point (its event, the wait and its animation, a group woken, a
// rendezvous), the step to the next point and the patrol focus, random wait
// animations while standing and the upper body's fade.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/answering_actor.h"

#include "core/base/runtime_helpers.h"
#include "engine/actor/tests/support/frand_script.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Records the events it is sent and returns prepared answers. The rendezvous test reads its
// Trigger events, the idle test sets its answer to GetPersonalityUpdateTime.
class APatrolTestController : public TAnsweringActor<ATestEAIController>
{
    DECLARE_CLASS(APatrolTestController, ATestEAIController, 0, Core)
public:
    APatrolTestController() {}
};

// Its answers to GetNextPatrolPt and GetNext form the patrol route, so a test builds a route
// without any script.
class APatrolTestPoint : public TAnsweringActor<ATestPatrolPoint>
{
    DECLARE_CLASS(APatrolTestPoint, ATestPatrolPoint, 0, Core)
public:
    APatrolTestPoint() {}
};

// Records what a controller reports to a group: the wake-up label or the check point of a meeting.
class APatrolTestGroup : public TAnsweringActor<ATestEGroupAI>
{
    DECLARE_CLASS(APatrolTestGroup, ATestEGroupAI, 0, Core)
public:
    APatrolTestGroup() {}
};

// A plain target for the event of a patrol point.
class APatrolTestActor : public TAnsweringActor<ATestActor>
{
    DECLARE_CLASS(APatrolTestActor, ATestActor, 0, Core)
public:
    APatrolTestActor() {}
};

// The parameter block of "Trigger" as the controller lays it out.
struct FTriggerBlock
{
    // Recorded parameter bytes are copied straight over this struct, so the order and types of the
    // fields must match the call. ParmSizes["Trigger"] must be its sizeof, or the recorded block
    // would not fill it.
    AActor* Other;
    APawn* Instigator;
    FName Name;
    s32 Value;
};

// Fixture with a patroller at the origin, standing at the start of a route along X: the point Here
// at 300 and its successor Next at 600. Tests change the PatrolInfo of Here and let the patroller
// arrive.
class PatrolTest : public AnsweringAITest
{
protected:
    // Events the pawn has to handle besides those of the base fixture. PawnEvents counts some of
    // them.
    std::vector<const char*> ExtraEvents() const override
    {
        return {"RotateTowardsRotator", "GetMoveSpeed", "PlayBlend", "GetRandomWaitAnim",
                "PlayAnimNoMovement"};
    }
    void SetUp() override
    {
        // Runs first, because the pawn handed to MakePatroller comes from the base fixture.
        AnsweringAITest::SetUp();
        Patroller = MakePatroller("Patroller", Pawn);
        Goal = new (Pkg, N("PatrolGoal")) UEGoalMain;
        Goal->GoalType = 3;
        Here = MakePoint("Here", {300, 0, 0, 0});
        Next = MakePoint("Next", {600, 0, 0, 0});
        // The answer is kept as raw bytes, so the cast makes sure an AActor pointer is stored
        // rather than one to the derived class.
        Here->Answer("GetNext", 8, static_cast<AActor*>(Next));
        Patroller->PatrolPoint = Here;
        Pawn->Location = {0, 0, 0, 0};
    }
    // Makes a controller that drives Body. Its names all start as NAME_None, so a name found later
    // was set by the code under test or by the test itself.
    APatrolTestController* MakePatroller(const char* Name, AEPawn* Body)
    {
        APatrolTestController* Made = MakeAnswering<APatrolTestController>(
            (std::string(Name) + "Class").c_str(), {"Trigger", "GetPersonalityUpdateTime"}, Name);
        // Sets how many parameter bytes are recorded, which must cover the whole block the tests
        // copy out.
        Made->ParmSizes["Trigger"] = sizeof(FTriggerBlock);
        Made->AIPawn = Body;
        Made->Pawn = Body;
        Body->Controller = Made;
        Made->PendingPatrolName = FName(NAME_None);
        Made->IdleAnim = FName(NAME_None);
        Made->PersonalityAnim = FName(NAME_None);
        Made->Tag = N((std::string(Name) + "Tag").c_str());
        // Two patrollers at a rendezvous hold no pointer to each other; the controller list is
        // what they have in common.
        Made->AddToControllerList();
        return Made;
    }
    // Makes a point that asks for nothing: no wait, no animation, no event and no meeting. A test
    // switches on just the parts it needs. Without an answer for either successor event the point
    // ends the route.
    APatrolTestPoint* MakePoint(const char* Name, const FVector& Location)
    {
        APatrolTestPoint* Point = MakeAnswering<APatrolTestPoint>((std::string(Name) + "PointClass").c_str(),
                                                                  {"GetNextPatrolPt", "GetNext"}, Name);
        // GetNext takes one four-byte argument, which the first test compares with four zero
        // bytes.
        Point->ParmSizes["GetNext"] = 4;
        Point->Location = Location;
        Point->EventNameA = FName(NAME_None);
        Point->PatrolInfo = new (Pkg, N((std::string(Name) + "Info").c_str())) UEPatrolInfo;
        UEPatrolInfo* Info = Point->PatrolInfo;
        Info->WaitTime = Info->RandomAnimChance = Info->MeetTime = 0.0f;
        Info->AnimName = Info->GroupTag = Info->GroupLabel = Info->MeetTag = Info->LookAtTag =
            FName(NAME_None);
        Info->PatrolFlags = 0;
        Info->Reference = nullptr;
        return Point;
    }
    void AnswerWaitAnim(const char* Name)
    {
        const FName Anim = N(Name);
        std::vector<u8> Bytes(sizeof(FName));
        std::memcpy(Bytes.data(), &Anim, sizeof(FName));
        // Replaces the whole entry, so calling this again in the same test changes the answer.
        Pawn->Answers["GetRandomWaitAnim"] = {0, Bytes};
    }
    // Counts over the whole life of the pawn. The list is never cleared here, so a test compares
    // totals or takes a count beforehand.
    s32 PawnEvents(const char* Name) const
    {
        s32 Count = 0;
        for (const AEventEPawn::FEvent& E : Pawn->Events)
            Count += E.Name == Name ? 1 : 0;
        return Count;
    }

    APatrolTestController* Patroller = nullptr;
    UEGoalMain* Goal = nullptr;
    APatrolTestPoint* Here = nullptr;
    APatrolTestPoint* Next = nullptr;
};

TEST_F(PatrolTest, APointWithoutAStopMovesThePatrollerOnAtOnce)
{
    // Rules out a random animation, which would make the patroller stay at the point.
    Pawn->IdleAnimChance = 0.0f;
    Patroller->ArriveAtPatrolPoint(Goal);
    EXPECT_EQ(Patroller->PatrolPoint, Next);
    EXPECT_EQ(Goal->GoalValue, 0.0f);
    EXPECT_EQ(Goal->GoalAnim, FName(NAME_None));
    // Asked for its patrol successor first, then along the chain (argument 0).
    ASSERT_EQ(Here->Events.size(), 2u);
    EXPECT_EQ(Here->Events[0].Name, "GetNextPatrolPt");
    EXPECT_EQ(Here->Events[1].Parms, std::vector<u8>(4, 0));
    // Facing the next point: 100 units beyond it, seen from the pawn.
    EXPECT_EQ(Goal->GoalFocus, (FVector{700, 0, 0, 0}));

    // A point that names a patrol successor hands it out on the second asking.
    APatrolTestPoint* Branch = MakePoint("Branch", {0, 900, 0, 0});
    Next->Answer("GetNextPatrolPt", 0, static_cast<AActor*>(Branch));
    // Steps on without an arrival, so the waits and events of the point play no part.
    Patroller->AdvancePatrolPoint(Goal);
    EXPECT_EQ(Patroller->PatrolPoint, Branch);
    EXPECT_EQ(Next->Count("GetNextPatrolPt"), 2);
    // The named successor takes precedence, and the chain is not asked at all.
    EXPECT_EQ(Next->Count("GetNext"), 0);
    // The end of the chain.
    Patroller->AdvancePatrolPoint(Goal);
    // Branch has no answer for either event, so the patroller is left without a point.
    EXPECT_EQ(Patroller->PatrolPoint, nullptr);
    Patroller->AdvancePatrolPoint(Goal); // nothing without a point
}

TEST_F(PatrolTest, AnAnimationLongerThanTheWaitStretchesItAndThePatrollerFacesTheLookTarget)
{
    GiveSkeleton({"B Pelvis", "B Spine2"});
    AddSequence("Salute", 30, 10.0f); // about 3 seconds
    UEPatrolInfo* Info = Here->PatrolInfo;
    // Shorter than the animation, so the animation's length becomes the wait.
    Info->WaitTime = 1.0f;
    Info->AnimName = N("Salute");
    Info->LookAtTag = N("Statue");
    ATestActor* Statue = World->AddActor<ATestActor>("StatueActor");
    Statue->Tag = N("Statue");
    Statue->Location = {300, 400, 0, 0};
    Patroller->ArriveAtPatrolPoint(Goal);
    EXPECT_EQ(Goal->GoalAnim, N("Salute"));
    // Makes sure the duration is real and longer than the wait of 1 second. Otherwise the next
    // line could pass by comparing two zeros.
    EXPECT_GT(Pawn->GetAnimDuration(N("Salute")), 2.5f);
    EXPECT_EQ(Goal->GoalValue, Pawn->GetAnimDuration(N("Salute")));
    EXPECT_EQ(Patroller->PatrolPoint, Here); // waits
    // The tag was resolved to the actor carrying it, and its location becomes the focus of both
    // the goal and the controller.
    EXPECT_EQ(Goal->GoalTarget, Statue);
    EXPECT_EQ(Goal->GoalFocus, Statue->Location);
    EXPECT_EQ(Patroller->FocusPoint, Statue->Location);

    // A shorter animation keeps the wait; with bit 3 the wait keeps the
    // controller's own focus.
    Info->WaitTime = 5.0f;
    Info->PatrolFlags = PATROL_KeepFocusWhileWaiting;
    // Cleared so that a write to it would show. The goal's focus is still set, the controller's is
    // not.
    Patroller->FocusPoint = kZeroVector;
    // The patroller waited, so its point is still Here and it can arrive a second time.
    Patroller->ArriveAtPatrolPoint(Goal);
    EXPECT_EQ(Goal->GoalValue, 5.0f);
    EXPECT_EQ(Goal->GoalFocus, Statue->Location);
    EXPECT_TRUE(IsZero(Patroller->FocusPoint));
}

TEST_F(PatrolTest, ARandomWaitAnimationComesFromThePointsChanceThenThePawns)
{
    GiveSkeleton({"B Pelvis", "B Spine2"});
    AddSequence("Stretch", 20, 10.0f);
    AnswerWaitAnim("Stretch");
    Here->PatrolInfo->RandomAnimChance = 0.5f;
    Pawn->IdleAnimChance = 0.25f;
    struct FCase
    {
        // Draws for the point's chance and the pawn's, in this order.
        float Draws[2];
        bool bAnim;
        int DrawCount;
    };
    const FCase Cases[] = {
        {{0.4f, 0.9f}, true, 1},  // the point's chance
        {{0.5f, 0.2f}, true, 2},  // not below it: the pawn's chance
        {{0.6f, 0.25f}, false, 2} // neither
    };
    for (const FCase& Case : Cases)
    {
        // Supplies the draws for this case alone and ends with the loop body. Both are given even
        // where the second should stay unused.
        ScopedFrandScript Script({Case.Draws[0], Case.Draws[1]});
        // The last case moves the patroller on, so the point is set anew each time.
        Patroller->PatrolPoint = Here;
        Patroller->ArriveAtPatrolPoint(Goal);
        EXPECT_EQ(Goal->GoalAnim == N("Stretch"), Case.bAnim) << Case.Draws[0];
        // One draw in the first case shows that the pawn's chance is not tried once the point's
        // has succeeded. A draw equal to the chance fails: 0.5 against 0.5, and 0.25 against 0.25.
        EXPECT_EQ(Script.Draws(0), Case.DrawCount) << Case.Draws[0];
        EXPECT_EQ(Patroller->PatrolPoint, Case.bAnim ? Here : Next) << Case.Draws[0];
        // The point's own wait is 0, so the wait is the length of the animation, or nothing at
        // all.
        EXPECT_EQ(Goal->GoalValue, Case.bAnim ? Pawn->GetAnimDuration(N("Stretch")) : 0.0f);
    }
}

TEST_F(PatrolTest, ThePointsEventTriggersTaggedActorsAndItsGroupIsWoken)
{
    // Two actors with the same tag show that the event reaches both and does not stop at the
    // first.
    APatrolTestActor* Lamps[2];
    for (s32 i = 0; i < 2; i++)
    {
        Lamps[i] = MakeAnswering<APatrolTestActor>(("LampClass" + std::to_string(i)).c_str(), {"Trigger"},
                                                   ("Lamp" + std::to_string(i)).c_str());
        Lamps[i]->ParmSizes["Trigger"] = sizeof(FTriggerBlock);
        Lamps[i]->Tag = N("Alarm");
    }
    APatrolTestGroup* Sleepers =
        MakeAnswering<APatrolTestGroup>("SleeperClass", {"SendJumpEvent"}, "Sleepers");
    // The event carries one name, the label to wake up with.
    Sleepers->ParmSizes["SendJumpEvent"] = sizeof(FName);
    Sleepers->Tag = N("Sleepers");
    ATestActor* NotAGroup = World->AddActor<ATestActor>("NotAGroup");
    NotAGroup->Tag = N("Decoy");
    Here->EventNameA = N("Alarm");
    Here->PatrolInfo->GroupTag = N("Sleepers");
    Here->PatrolInfo->GroupLabel = N("WakeUp");
    Patroller->ArriveAtPatrolPoint(Goal);
    for (APatrolTestActor* Lamp : Lamps)
    {
        ASSERT_EQ(Lamp->Events.size(), 1u);
        FTriggerBlock Block;
        std::memcpy(&Block, Lamp->Events[0].Parms.data(), sizeof(Block));
        // The controller is the sender, its pawn the instigator, and the name is the controller's
        // own tag, not the event's.
        EXPECT_EQ(Block.Other, Patroller);
        EXPECT_EQ(Block.Instigator, Pawn);
        EXPECT_EQ(Block.Name, Patroller->Tag);
        EXPECT_EQ(Block.Value, 0);
    }
    ASSERT_EQ(Sleepers->Events.size(), 1u);
    FName Label;
    std::memcpy(&Label, Sleepers->Events[0].Parms.data(), sizeof(Label));
    EXPECT_EQ(Label, N("WakeUp"));
    // A tag that names no group wakes nothing (and nothing breaks).
    Patroller->PatrolPoint = Here;
    Here->PatrolInfo->GroupTag = N("Decoy");
    // The point keeps its event name, so the lamps had to be checked before this second arrival.
    Patroller->ArriveAtPatrolPoint(Goal);
    EXPECT_EQ(Sleepers->Events.size(), 1u);
}

TEST_F(PatrolTest, TheSecondPatrollerAtARendezvousReleasesBothAndClearsBothNames)
{
    AEventEPawn* OtherPawn = MakeEventPawn(Pawn->GetClass(), "PartnerPawn");
    APatrolTestController* Partner = MakePatroller("Partner", OtherPawn);
    APatrolTestController* Stranger =
        MakePatroller("Stranger", MakeEventPawn(Pawn->GetClass(), "StrangerPawn"));
    // Waits for a different meeting, and must be left alone by the one at the bridge.
    Stranger->PendingPatrolName = N("OtherMeeting");
    APatrolTestPoint* There = MakePoint("There", {0, 300, 0, 0});
    // Two separate points share one meeting name: the name brings the patrollers together, not the
    // place.
    for (APatrolTestPoint* Point : {Here, There})
    {
        Point->PatrolInfo->MeetTime = 8.0f;
        Point->PatrolInfo->MeetTag = N("Bridge");
    }
    Patroller->ArriveAtPatrolPoint(Goal);
    // Nobody is waiting under this name yet, so the first to arrive leaves it on itself and waits.
    EXPECT_EQ(Patroller->PendingPatrolName, N("Bridge"));
    EXPECT_EQ(Goal->GoalValue, 8.0f); // waits up to the meeting time
    EXPECT_EQ(Patroller->Count("Trigger"), 0);

    UEGoalMain* PartnerGoal = new (Pkg, N("PartnerGoal")) UEGoalMain;
    // MakePatroller sets no patrol point, so the partner gets its own before it arrives.
    Partner->PatrolPoint = There;
    Partner->ArriveAtPatrolPoint(PartnerGoal);
    for (APatrolTestController* C : {Patroller, Partner})
    {
        EXPECT_EQ(C->PendingPatrolName, FName(NAME_None));
        // The second arrival sends Trigger to both controllers. The assert also guards the read of
        // the last event below.
        ASSERT_EQ(C->Count("Trigger"), 1);
        FTriggerBlock Block;
        std::memcpy(&Block, C->Events.back().Parms.data(), sizeof(Block));
        // Unlike the trigger of a point's event, this one carries no sender, instigator or name.
        EXPECT_EQ(Block.Other, nullptr);
        EXPECT_EQ(Block.Instigator, nullptr);
        EXPECT_EQ(Block.Name, FName(NAME_None));
    }
    EXPECT_EQ(Stranger->Count("Trigger"), 0);
    EXPECT_EQ(Stranger->PendingPatrolName, N("OtherMeeting"));
}

TEST_F(PatrolTest, AMeetingWithoutANameWaitsAtThePointOrReportsToTheGroup)
{
    UEPatrolInfo* Info = Here->PatrolInfo;
    Info->MeetTime = 4.0f;
    // A name left from an earlier meeting must go, or another patroller could still be matched
    // with it.
    Patroller->PendingPatrolName = N("Stale");
    Patroller->ArriveAtPatrolPoint(Goal);
    EXPECT_EQ(Patroller->AIFlags & AIF_AdvancePatrol, u32(AIF_AdvancePatrol));
    // The point remembers who is waiting there, since there is no name to match on.
    EXPECT_EQ(Info->Reference, Patroller);
    EXPECT_EQ(Goal->GoalValue, 4.0f);
    EXPECT_EQ(Patroller->PendingPatrolName, FName(NAME_None));

    APatrolTestGroup* Squad =
        MakeAnswering<APatrolTestGroup>("SquadClass", {"AddOrUpdateCheckPoint"}, "Squad");
    struct FCheckPointBlock
    {
        AActor* Controller;
        float Time;
    };
    // As with the trigger block, the recorded size must cover the whole local struct.
    Squad->ParmSizes["AddOrUpdateCheckPoint"] = sizeof(FCheckPointBlock);
    Info->PatrolFlags = PATROL_MeetAtGroup;
    // With the group flag set this name is not used: the pending name ends up as none, not as this
    // tag.
    Info->MeetTag = N("Ignored");
    Patroller->PendingPatrolName = N("Stale");
    Patroller->GroupAI = nullptr; // no group: nothing to report to
    Patroller->ArriveAtPatrolPoint(Goal);
    EXPECT_EQ(Patroller->PendingPatrolName, FName(NAME_None));
    EXPECT_EQ(Patroller->PatrolPoint, Next); // the group keeps the meeting: no wait here
    Patroller->GroupAI = Squad;
    // The arrival without a group moved the patroller on to Next, so it is put back.
    Patroller->PatrolPoint = Here;
    Patroller->ArriveAtPatrolPoint(Goal);
    // One event after two arrivals: the one without a group reported nothing.
    ASSERT_EQ(Squad->Events.size(), 1u);
    FCheckPointBlock Block;
    std::memcpy(&Block, Squad->Events[0].Parms.data(), sizeof(Block));
    EXPECT_EQ(Block.Controller, Patroller);
    EXPECT_EQ(Block.Time, 4.0f);
}

TEST_F(PatrolTest, TheLookTargetIsFoundAmongTheGroupFirstAndKeptUnlessForced)
{
    Here->PatrolInfo->LookAtTag = N("Lookout");
    ATestActor* InLevel = World->AddActor<ATestActor>("LevelLookout");
    InLevel->Tag = N("Lookout");
    InLevel->Location = {0, 500, 0, 0};
    // Carries the same tag as the actor in the level, so the test shows which of the two is found
    // first. The tag and location are those of the controller, not its pawn.
    ATestEAIController* InGroup = World->AddMember("GroupLookout", "GroupLookoutPawn");
    InGroup->Tag = N("Lookout");
    InGroup->Location = {0, -500, 0, 0};
    Patroller->GroupAI = World->Group;
    Patroller->SetPatrolFocus(Goal, 0);
    EXPECT_EQ(Goal->GoalTarget, InGroup);
    Patroller->GroupAI = nullptr;
    // The second argument forces a new search. With 0 the old target stays, although the patroller
    // no longer belongs to the group.
    Patroller->SetPatrolFocus(Goal, 0); // kept
    EXPECT_EQ(Goal->GoalTarget, InGroup);
    Patroller->SetPatrolFocus(Goal, 1);
    EXPECT_EQ(Goal->GoalTarget, InLevel);
    EXPECT_EQ(Goal->GoalFocus, InLevel->Location);
    // A target within the pawn's collision radius changes no focus.
    Goal->GoalFocus = kZeroVector;
    Patroller->FocusPoint = kZeroVector;
    // The pawn is at the origin, so the target is 10 units away.
    InLevel->Location = {10, 0, 0, 0};
    Patroller->SetPatrolFocus(Goal, 1);
    EXPECT_TRUE(IsZero(Goal->GoalFocus));
    EXPECT_TRUE(IsZero(Patroller->FocusPoint));
    // Without a look target: just past the point, seen from the pawn; not
    // when the pawn stands on it.
    Here->PatrolInfo->LookAtTag = FName(NAME_None);
    Patroller->SetPatrolFocus(Goal, 1);
    EXPECT_EQ(Goal->GoalTarget, nullptr);
    // The point is at 300 and the pawn at 0, so the focus lies 100 units past the point, at 400.
    EXPECT_EQ(Goal->GoalFocus, (FVector{400, 0, 0, 0}));
    Goal->GoalFocus = kZeroVector;
    // 10 units from the point, too close to give a direction, so the focus stays zero.
    Pawn->Location = {290, 0, 0, 0};
    Patroller->SetPatrolFocus(Goal, 1);
    EXPECT_TRUE(IsZero(Goal->GoalFocus));
}

TEST_F(PatrolTest, AnUpdateTimeOf0TriesAWaitAnimationEveryFrameItDoesNotPlayOne)
{
    USkeletalMeshInstance* Instance = GiveSkeleton({"B Pelvis", "B Spine2"});
    AddSequence("Yawn", 10, 10.0f);
    AddSequence("Idle", 10, 10.0f);
    // A quarter is exact in binary, so the sums of frames below can be compared without a
    // tolerance.
    GTickDeltaTime = 0.25f;
    Patroller->Answer("GetPersonalityUpdateTime", 0, 0.0f);

    Pawn->EPawnFlags |= EPAWN_NoExtraAnims;
    EXPECT_FALSE(Patroller->PlayPersonalityIdle());
    // The flag ends the call before the update time is asked for.
    EXPECT_EQ(Patroller->Count("GetPersonalityUpdateTime"), 0);
    Pawn->EPawnFlags = 0;

    // No animation answered: asked again every frame.
    for (s32 Frame = 1; Frame <= 3; Frame++)
    {
        EXPECT_FALSE(Patroller->PlayPersonalityIdle());
        EXPECT_EQ(PawnEvents("GetRandomWaitAnim"), Frame);
        // The time starts again after each try, even one that found no animation.
        EXPECT_EQ(Patroller->PersonalityTime, 0.0f);
    }
    // Channel 0 already plays it: not again.
    AnswerWaitAnim("Idle");
    // Playing the answered animation beforehand makes the answer a repeat, so nothing is started.
    Instance->PlayAnimation(0, N("Idle"), 1, 0, 0, 0, 1.0f, 0.0f);
    EXPECT_FALSE(Patroller->PlayPersonalityIdle());
    EXPECT_EQ(PawnEvents("PlayAnimNoMovement"), 0);
    // A new one plays (tween 0.4) and holds the wait until channel 0 ends.
    Patroller->IdleAnim = FName(NAME_None);
    AnswerWaitAnim("Yawn");
    EXPECT_TRUE(Patroller->PlayPersonalityIdle());
    ASSERT_EQ(PawnEvents("PlayAnimNoMovement"), 1);
    struct
    {
        FName Anim;
        float Tween;
    } Play;
    // Copies the first two parameters, the name and the tween; any that follow are not read.
    std::memcpy(&Play, Pawn->Events.back().Parms, sizeof(Play));
    EXPECT_EQ(Play.Anim, N("Yawn"));
    EXPECT_EQ(Play.Tween, 0.4f);
    // The recording handler starts nothing, so the test plays the animation itself to give channel
    // 0 something to wait for.
    Instance->PlayAnimation(0, N("Yawn"), 0, 0, 0, 0, 1.0f, 0.0f);
    const s32 Asked = Patroller->Count("GetPersonalityUpdateTime");
    EXPECT_TRUE(Patroller->PlayPersonalityIdle());
    // While the channel is still playing the call returns early and does not ask for the update
    // time.
    EXPECT_EQ(Patroller->Count("GetPersonalityUpdateTime"), Asked);
    // Frame 1.0 is the end of the animation, which releases the wait.
    Instance->SetChannelFrame(0, 1.0f);
    Pawn->Rotation = {0, 1234, 0};
    EXPECT_FALSE(Patroller->PlayPersonalityIdle());
    EXPECT_EQ(Patroller->IdleAnim, FName(NAME_None));
    // When the animation ends the controller takes over the pawn's rotation; 1234 is just a value
    // that can be recognised.
    EXPECT_EQ(Patroller->TickRotation, Pawn->Rotation);

    // A longer update time lets the frames add up first.
    Patroller->Answer("GetPersonalityUpdateTime", 0, 0.6f);
    AnswerWaitAnim("Idle");
    // Earlier tries are in the count too, so it is compared with this starting point.
    const s32 Tries = PawnEvents("GetRandomWaitAnim");
    EXPECT_FALSE(Patroller->PlayPersonalityIdle());
    EXPECT_FALSE(Patroller->PlayPersonalityIdle());
    EXPECT_EQ(PawnEvents("GetRandomWaitAnim"), Tries);
    // Two frames give 0.5, short of 0.6. The third reaches 0.75 and tries again.
    EXPECT_EQ(Patroller->PersonalityTime, 0.5f);
    Patroller->PlayPersonalityIdle();
    EXPECT_EQ(PawnEvents("GetRandomWaitAnim"), Tries + 1);
}

TEST_F(PatrolTest, TheUpperBodyFadesOverTheLastFifthAndFastWhileSpeaking)
{
    USkeletalMeshInstance* Instance = GiveSkeleton({"B Pelvis", "B Spine2", "B Head"});
    AddSequence("Wave", 10, 10.0f);
    AddSequence("Lean", 10, 10.0f);
    GTickDeltaTime = 0.05f;
    Patroller->UpdatePersonalityBlend(); // channel 5 idle: faded out, nothing else
    EXPECT_EQ(Patroller->PersonalityAnim, FName(NAME_None));

    Patroller->PersonalityAnim = N("Wave");
    Patroller->StartPersonalityAnim();
    // The fades below mean nothing unless the animation really runs on channel 6.
    ASSERT_TRUE(Instance->IsChannelAnimating(6));
    struct FCase
    {
        float Frame;
        float Alpha;
    };
    // In the last fifth the alpha is the remaining part divided by 0.2: at 0.9 it is 0.1 / 0.2 =
    // 0.5, at 0.95 it is 0.25. At 0.8 and before it stays 1.
    for (const FCase Case : {FCase{0.5f, 1.0f}, FCase{0.8f, 1.0f}, FCase{0.9f, 0.5f}, FCase{0.95f, 0.25f}})
    {
        Instance->SetChannelFrame(6, Case.Frame);
        Patroller->UpdatePersonalityBlend();
        EXPECT_NEAR(Instance->GetChannelBlendAlpha(6), Case.Alpha, 1e-5f) << Case.Frame;
    }
    // Speaking: 5 alpha units a second, then the channel stops advancing.
    Instance->SetChannelFrame(6, 0.2f);
    // One frame of 0.05 seconds at 5 units a second takes off 0.25, which leaves 0.25. Frame 0.2
    // is far from the end, so the normal fade plays no part.
    Instance->SetChannelBlendAlpha(6, 0.5f);
    Patroller->AIFlags |= AIF_UpperBodyAim;
    Patroller->UpdatePersonalityBlend();
    EXPECT_NEAR(Instance->GetChannelBlendAlpha(6), 0.25f, 1e-5f);
    Patroller->UpdatePersonalityBlend();
    EXPECT_NEAR(Instance->GetChannelBlendAlpha(6), 0.25f, 1e-5f); // not below 0: the rate is stopped
    EXPECT_EQ(Instance->GetChannelSequence(6), N("Wave"));

    // Once the travel facing is dropped everything resets.
    Patroller->AIFlags &= ~u32(AIF_FaceTravelDirectly);
    // Set to nonzero values so that the reset can be seen.
    Patroller->PersonalityTime = 3.0f;
    Patroller->PersonalityPlayTime = 2.0f;
    Patroller->UpdatePersonalityBlend();
    EXPECT_EQ(Patroller->PersonalityAnim, FName(NAME_None));
    // The reset also drops the aiming flag that was set above, not just the one the test cleared.
    EXPECT_EQ(Patroller->AIFlags & (AIF_FaceTravelDirectly | AIF_UpperBodyAim), 0u);
    EXPECT_EQ(Patroller->PersonalityTime, 0.0f);
    EXPECT_EQ(Patroller->PersonalityPlayTime, 0.0f);
    EXPECT_EQ(Instance->GetChannelBlendAlpha(6), 0.0f);
}

} // namespace

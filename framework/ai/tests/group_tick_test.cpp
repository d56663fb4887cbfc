// The AI group's frame: the first strategy, the alert hook, the timeout to
// calm, the check-point request, stepping or updating at the interval, and
// the end of an empty group's strategy.
#include "framework/ai/tests/group_fixture.h"

#include "engine/actor/tests/support/test_actor.h"

namespace
{

// A generic strategy that counts its steps.
class UCountingStrategy : public UEStrategyGenericNPC
{
    DECLARE_CLASS(UCountingStrategy, UEStrategyGenericNPC, 0, Core)
public:
    UCountingStrategy() {}
    // Counts instead of calling the base step, so a tick moves no member and leaves one mark that
    // can be read.
    void StepMember() override { Steps++; }
    s32 Steps = 0;
};

// A group that records its alert hook.
class AAlertRecordingGroup : public ATestEGroupAI
{
    DECLARE_CLASS(AAlertRecordingGroup, ATestEGroupAI, 0, Core)
public:
    AAlertRecordingGroup() {}
    // Replaces the base behaviour: the alert is noted with its arguments and has no other effect.
    void AlertNearGrenadeLanding(AActor* Actor, u8 Value) override { Alerts.push_back({Actor, Value}); }
    std::vector<std::pair<AActor*, u8>> Alerts;
};

// The group starts switched on, initialised and alertable with a counting strategy, so a tick goes
// straight to stepping or updating. Tests of the earlier stages clear the flags they need.
class GroupTickTest : public GroupWorldTest
{
protected:
    void SetUp() override
    {
        GroupWorldTest::SetUp();
        Counting = new (Pkg, N("Counting")) UCountingStrategy;
        // The same type as the group's alerted one, so an update that chooses the type anew has no
        // reason to replace this strategy.
        Counting->StrategyType = STRATEGY_Military;
        Counting->StrategyFlags = 0;
        Group->ActivityFlags = GROUPACT_On;
        Group->GroupFlags = GROUP_StrategyInitialised | GROUP_Alertable;
        Group->AlertedStrategyType = STRATEGY_Military;
        Group->CurrentStrategy = Counting;
        // Without check points the tick has none to verify; the test of that request adds its own.
        Group->CheckPoints.Empty();
    }
    UCountingStrategy* Counting = nullptr;
};

TEST_F(GroupTickTest, AnInactiveGroupOnlyTicksAsAnActor)
{
    Group->ActivityFlags = 0;
    Group->GroupFlags = 0;
    Group->Tick(0.1f, 0);
    EXPECT_EQ(Counting->Steps, 0);
    // The initialised bit is still clear, so the tick did not start a first strategy either.
    EXPECT_EQ(Group->GroupFlags, 0u);
}

TEST_F(GroupTickTest, TheFirstActiveTickStartsTheAlertedStrategy)
{
    // Leaves out GROUP_StrategyInitialised, which makes this tick count as the first.
    Group->GroupFlags = GROUP_Alertable;
    Group->CurrentStrategy = nullptr;
    Group->Tick(0.1f, 0);
    EXPECT_TRUE(Group->GroupFlags & GROUP_StrategyInitialised);
    // Pool[1] is the strategy the fixture's pool provides for the alerted type, Military.
    EXPECT_EQ(Group->CurrentStrategy, Pool[1]);
    EXPECT_EQ(EventsOf(Pool[1]).front(), "StartStrategyPattern");
}

TEST_F(GroupTickTest, IntervalMinusOneStepsEveryFrameAndUpdatesOnRequest)
{
    Group->StrategyInterval = -1.0f;
    for (s32 i = 0; i < 3; i++)
        Group->Tick(0.5f, 0);
    EXPECT_EQ(Counting->Steps, 3);
    // The interval of -1 sets no time limit, so the elapsed time simply adds up: three frames of
    // 0.5.
    EXPECT_FLOAT_EQ(Group->StrategyElapsed, 1.5f);
    // A request updates instead of stepping (the strategy is asked to tick,
    // a native class has no handler) and restarts the interval.
    Group->StrategyRequestFlags = GROUPREQ_Update;
    Group->Tick(0.5f, 0);
    EXPECT_EQ(Counting->Steps, 3);
    // The request is used up by the update, so the next frame would step again.
    EXPECT_EQ(Group->StrategyRequestFlags, 0u);
    EXPECT_EQ(Group->StrategyElapsed, 0.0f);
    EXPECT_EQ(Group->CurrentStrategy, Counting);
}

TEST_F(GroupTickTest, IntervalZeroUpdatesEveryFrameAndNeverSteps)
{
    Group->StrategyInterval = 0.0f;
    Group->Countdown = 1.0f;
    // A pool strategy records the events it is sent, so its updates can be seen. The counting one
    // shows just its steps.
    Group->CurrentStrategy = Pool[1];
    for (s32 i = 0; i < 3; i++)
        Group->Tick(0.25f, 0);
    EXPECT_EQ(EventsOf(Pool[1]), (std::vector<std::string>{"StrategyTick", "StrategyTick", "StrategyTick"}));
    // The countdown runs with the frames whatever the interval is: 1.0 less three times 0.25.
    EXPECT_FLOAT_EQ(Group->Countdown, 0.25f);
    // At 2 seconds: steps until the elapsed time reaches it, then an update.
    Group->CurrentStrategy = Counting;
    Group->StrategyInterval = 2.0f;
    for (s32 i = 0; i < 5; i++)
        Group->Tick(0.5f, 0);
    // Four ticks step and bring the elapsed time to 2.0. The fifth updates instead, and the time
    // starts again from 0.
    EXPECT_EQ(Counting->Steps, 4);
    EXPECT_EQ(Group->StrategyElapsed, 0.0f);
}

TEST_F(GroupTickTest, AlertsOfTheTimedKindsReturnToCalm)
{
    struct
    {
        u8 Kind;
        bool bCalms;
    } const Cases[] = {{3, true}, {1, true}, {4, true}, {5, true}, {2, false}, {0, false}};
    for (const auto& Case : Cases)
    {
        // Strategy, calm flags and timer are all set again, so that nothing carries over from the
        // case before.
        Group->CurrentStrategy = Counting;
        Group->CalmFlags = GROUPCALM_TimerRunning;
        Group->CalmTimer = 0.0f;
        Group->AlertKind = Case.Kind;
        // Gives the four slots 1, 2, 3 and 4 seconds, so that a kind reading the wrong slot would
        // stop at the wrong time.
        for (s32 i = 0; i < 4; i++)
            Group->CalmAfter[i] = 1.0f + float(i);
        // Kinds 3, 1, 4 and 5 use slots 0 to 3. Kinds 2 and 0 have no slot and fall through to the
        // last, which gives them the longest run in which to stay uncalmed.
        const s32 Slot = Case.Kind == 3 ? 0 : Case.Kind == 1 ? 1 : Case.Kind == 4 ? 2 : 3;
        // Four frames of 0.25 make a second. Slot 0 needs 4 frames and runs for 12; the 8 extra
        // ones would show a timer that kept counting after the calm.
        const s32 Frames = s32(Group->CalmAfter[Slot]) * 4;
        for (s32 i = 0; i < Frames + 8; i++)
            Group->Tick(0.25f, 0);
        EXPECT_EQ((Group->CalmFlags & GROUPCALM_Reached) != 0, Case.bCalms) << int(Case.Kind);
        if (Case.bCalms)
        {
            EXPECT_FLOAT_EQ(Group->CalmTimer, Group->CalmAfter[Slot]) << int(Case.Kind);
        } // reached, not passed
    }
}

TEST_F(GroupTickTest, TheAlertHookAndCheckPointsAndTheHoldingFirstPawn)
{
    UClass* GroupClass =
        MakeRecordingClass("CheckingGroup", {"VerifyCheckPoints"}, AAlertRecordingGroup::StaticClass());
    auto* Checking = Place<AAlertRecordingGroup>(GroupClass, "Checking");
    // Borrowed from Group, so that the held pawn below belongs to this group as well. The last
    // line of the test lets go of it.
    Checking->MemberList = Group->MemberList;
    Checking->ActivityFlags = GROUPACT_On | GROUPACT_AlertHook;
    Checking->GroupFlags = GROUP_StrategyInitialised | GROUP_Alertable;
    Checking->AlertHookTarget = World->PlayerPawn;
    Checking->AlertHookArg = 7;
    Checking->CurrentStrategy = Counting;
    Checking->StrategyInterval = -1.0f;
    Checking->CheckPoints.AddItem(World->AddCheckPoint("Check", {0, 0, 0, 0}));
    Checking->Tick(0.1f, 0);
    EXPECT_EQ(EventsOf(Checking), std::vector<std::string>{"VerifyCheckPoints"});
    ASSERT_EQ(Checking->Alerts.size(), 1u);
    // The hook's argument of 7 arrives unchanged as the alert's value.
    EXPECT_EQ(Checking->Alerts[0].second, 7);
    EXPECT_EQ(Counting->Steps, 1);

    // A suspending actor stops the hook and the step.
    ATestActor* Suspender = World->AddActor<ATestActor>("Suspender");
    // The bit on the actor is set along with the pointer in the group; the two together make up
    // the suspension.
    Suspender->RuntimeFlags |= GROUP_SuspendingBit;
    Checking->SuspendingActor = Suspender;
    Checking->Tick(0.1f, 0);
    EXPECT_EQ(Checking->Alerts.size(), 1u);
    EXPECT_EQ(Counting->Steps, 1);
    Checking->SuspendingActor = nullptr;

    // A held first pawn: no step, no update, and the strategy stays.
    World->AIPawn->HoldFlags = EPAWNHOLD_Held;
    Checking->StrategyRequestFlags = GROUPREQ_Update;
    Checking->Tick(0.1f, 0);
    EXPECT_EQ(Counting->Steps, 1);
    // The request is still pending, so the hold puts the update off and does not drop it.
    EXPECT_EQ(Checking->StrategyRequestFlags, GROUPREQ_Update);
    EXPECT_EQ(Checking->CurrentStrategy, Counting);
    World->AIPawn->HoldFlags = 0;
    Checking->MemberList = nullptr;
}

TEST_F(GroupTickTest, AnEmptiedGroupEndsItsStrategyOnceAndTicksOn)
{
    Group->CurrentStrategy = Pool[1];
    Group->MemberList->Empty();
    // The first tick ends the strategy and clears the pointer. The second finds none, so the end
    // event is not sent again.
    Group->Tick(0.1f, 0);
    Group->Tick(0.1f, 0);
    EXPECT_EQ(EventsOf(Pool[1]), std::vector<std::string>{"EndStrategyPattern"});
    EXPECT_EQ(Group->CurrentStrategy, nullptr);
}

} // namespace

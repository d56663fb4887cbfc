// A group's alert: grenade marks within the radius, attack reports and
// deaths as pattern events, and a notification held back by a busy pattern.
#include "framework/ai/tests/group_fixture.h"

#include "engine/actor/tests/support/build_matrix.h"

namespace
{

class GroupAlertTest : public GroupWorldTest
{
protected:
    void SetUp() override
    {
        GroupWorldTest::SetUp();
        UClass* Class =
            MakeRecordingClass("AlertPatternClass", {"PatternEventCallBack"}, AEPattern::StaticClass());
        Class->Defaults = AEPattern::StaticClass()->Defaults;
        Pattern = World->Place<AEPattern>(
            UObject::CreateObject(Class, Pkg, N("AlertPattern"), 0, nullptr, GErrorDevice, 0));
        Pattern->PatternFlags = 0;
        Group->ActivePattern = Pattern;
        Group->GroupFlags = GROUP_StrategyInitialised | GROUP_Alertable;
        Group->CalmStrategyType = STRATEGY_Military;
        Group->MemberList->Remove(World->AI); // the group is A and B alone
        A = AddMember("GA");
        B = AddMember("GB");
    }
    size_t PatternEvents() const { return EventsOf(Pattern).size(); }

    AEPattern* Pattern = nullptr;
    ATestEAIController* A = nullptr;
    ATestEAIController* B = nullptr;
};

TEST_F(GroupAlertTest, GrenadeAlertReachesMembersWithinTheRadiusInclusive)
{
    PawnOf(A)->Location = FVector(350.0f, 0.0f, 0.0f);
    PawnOf(B)->Location = FVector(350.01f, 0.0f, 0.0f);
    EXPECT_EQ(Group->AlertPawnsNearLocation(FVector(0.0f, 0.0f, 0.0f), 350.0f), 1);
    EXPECT_TRUE(A->AIFlags & AIF_GrenadeAlert);
    EXPECT_EQ(A->GrenadeAlertLocation, FVector(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(B->AIFlags & AIF_GrenadeAlert);
}

TEST_F(GroupAlertTest, FirstAttackReportSendsSevenThenThreeLaterOnlyThree)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Group->AlertNearGrenadeLanding(PawnOf(B), 3);
    EXPECT_FALSE(Group->GroupFlags & GROUP_Alertable);
    EXPECT_TRUE(Group->CalmFlags & GROUPCALM_TimerRunning);
    EXPECT_EQ(Group->AlertKind, 3);
    EXPECT_EQ(PatternEvents(), 2u);
    EXPECT_EQ(Pattern->EventRecord.EventType, 3); // the later of the two
    EXPECT_EQ(Pattern->EventInstigator, B);
    Group->AlertNearGrenadeLanding(PawnOf(B), 3);
    EXPECT_EQ(PatternEvents(), 3u);
    EXPECT_EQ(Pattern->EventRecord.EventType, 3);
}

TEST_F(GroupAlertTest, LastMembersDeathSendsFiveThenSix)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Group->AlertNearGrenadeLanding(PawnOf(A), 5);
    EXPECT_EQ(PatternEvents(), 1u);
    EXPECT_EQ(Pattern->EventRecord.EventType, 5);
    EXPECT_TRUE(Group->GroupFlags & GROUP_Alertable); // a death alone does not alert
    Group->AlertNearGrenadeLanding(PawnOf(B), 5);
    EXPECT_EQ(PatternEvents(), 3u);
    EXPECT_EQ(Pattern->EventRecord.EventType, 6);
    EXPECT_EQ(Pattern->EventInstigator, B);
    EXPECT_TRUE(Group->HasNoMembers());
    EXPECT_TRUE(Group->StrategyRequestFlags & GROUPREQ_Update);
}

TEST_F(GroupAlertTest, BusyPatternStoresTheNotificationAndTheTickReplaysIt)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Pattern->PatternFlags = PATTERNF_Busy;
    Group->AlertNearGrenadeLanding(PawnOf(A), 3);
    EXPECT_TRUE(Group->GroupFlags & GROUP_Alertable);
    EXPECT_TRUE(Group->ActivityFlags & GROUPACT_AlertHook);
    EXPECT_EQ(Group->AlertHookTarget, PawnOf(A));
    EXPECT_EQ(Group->AlertHookArg, 3);

    Group->ActivityFlags |= GROUPACT_On;
    Group->Tick(0.1f, 0); // still busy: nothing replayed
    EXPECT_TRUE(Group->GroupFlags & GROUP_Alertable);
    Pattern->PatternFlags = 0;
    Group->Tick(0.1f, 0);
    EXPECT_FALSE(Group->GroupFlags & GROUP_Alertable);
    EXPECT_EQ(Group->AlertKind, 3);
}

TEST_F(GroupAlertTest, MultiplayerGroupsIgnoreNotifications)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    Group->AlertNearGrenadeLanding(PawnOf(B), 3);
    Group->AlertNearGrenadeLanding(PawnOf(B), 5);
    EXPECT_TRUE(Group->GroupFlags & GROUP_Alertable);
    EXPECT_EQ(PatternEvents(), 0u);
    EXPECT_FALSE(Group->HasNoMembers());
}

} // namespace

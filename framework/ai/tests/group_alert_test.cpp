// A group's alert: grenade marks within the radius, attack reports and
// deaths as pattern events, and a notification held back by a busy pattern.
#include "framework/ai/tests/group_fixture.h"

#include <cstring>

#include "engine/actor/tests/support/build_matrix.h"

namespace
{

// A pattern that notes the event type its record holds at each event.
class AEventTypePattern : public TNeutralActorSlots<AEPattern>
{
    DECLARE_CLASS(AEventTypePattern, AEPattern, 0, Core)
public:
    AEventTypePattern() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        FPatternEventData Data{};
        ReadPatternEventData(EventRecord, Data);
        EventTypes.push_back(Data.EventType);
        AEPattern::CallEvent(Function, Parms);
    }
    std::vector<s32> EventTypes;
};

class GroupAlertTest : public GroupWorldTest
{
protected:
    void SetUp() override
    {
        GroupWorldTest::SetUp();
        UClass* Class = MakeRecordingClass("AlertPatternClass", {"PatternEventCallBack"},
                                           AEventTypePattern::StaticClass());
        Class->Defaults = AEventTypePattern::StaticClass()->Defaults;
        Pattern = World->Place<AEventTypePattern>(
            UObject::CreateObject(Class, Pkg, N("AlertPattern"), 0, nullptr, GErrorDevice, 0));
        Pattern->PatternFlags = 0;
        Group->ActivePattern = Pattern;
        RecordClass = MakeClass("PatternEventRecordClass", UObject::StaticClass());
        AddProperty<UIntProperty>(RecordClass, "RecordWords")->ArrayDim =
            u16((sizeof(FPatternEventData) + 3) / 4);
        FinishClass(RecordClass);
        Group->EventRecord = Spawn(RecordClass, "GroupRecord");
        Pattern->EventRecord = Spawn(RecordClass, "PatternRecord");
        Group->GroupFlags = GROUP_StrategyInitialised | GROUP_Alertable;
        Group->CalmStrategyType = STRATEGY_Military;
        Group->MemberList->Remove(World->AI); // the group is A and B alone
        A = AddMember("GA");
        B = AddMember("GB");
    }
    size_t PatternEvents() const { return EventsOf(Pattern).size(); }

    AEventTypePattern* Pattern = nullptr;
    UClass* RecordClass = nullptr;
    ATestEAIController* A = nullptr;
    ATestEAIController* B = nullptr;
};

TEST_F(GroupAlertTest, PatternEventRecordsCopyWholeAndOnlyFromASource)
{
    FPatternEventData Data{};
    Data.EventType = 8;
    Data.Location = FVector(1.0f, 2.0f, 3.0f);
    Data.Subject = Pattern;
    Data.SecondByte = 9;
    Data.Values[0] = 0.5f;
    Data.Values[1] = -2.0f;
    std::memcpy(reinterpret_cast<u8*>(Group->EventRecord) + sizeof(UObject), &Data, sizeof(Data));
    CopyPatternEventData(Pattern->EventRecord, nullptr); // no source: untouched
    FPatternEventData Read{};
    ASSERT_TRUE(ReadPatternEventData(Pattern->EventRecord, Read));
    EXPECT_EQ(Read.EventType, 0);
    CopyPatternEventData(Pattern->EventRecord, Group->EventRecord);
    ASSERT_TRUE(ReadPatternEventData(Pattern->EventRecord, Read));
    EXPECT_EQ(std::memcmp(&Read, &Data, sizeof(Data)), 0);
    // A record whose class has no room for the fields is neither read nor written.
    UClass* SmallClass = MakeClass("SmallRecordClass", UObject::StaticClass());
    FinishClass(SmallClass);
    UObject* Small = Spawn(SmallClass, "SmallRecord");
    EXPECT_FALSE(ReadPatternEventData(Small, Read));
    CopyPatternEventData(Small, Group->EventRecord);
}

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
    EXPECT_EQ(Pattern->EventTypes, (std::vector<s32>{7, 3}));
    EXPECT_EQ(Pattern->EventInstigator, B);
    Group->AlertNearGrenadeLanding(PawnOf(B), 3);
    EXPECT_EQ(Pattern->EventTypes, (std::vector<s32>{7, 3, 3}));
}

TEST_F(GroupAlertTest, LastMembersDeathSendsFiveThenSix)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Group->AlertNearGrenadeLanding(PawnOf(A), 5);
    EXPECT_EQ(Pattern->EventTypes, (std::vector<s32>{5}));
    EXPECT_TRUE(Group->GroupFlags & GROUP_Alertable); // a death alone does not alert
    Group->AlertNearGrenadeLanding(PawnOf(B), 5);
    EXPECT_EQ(Pattern->EventTypes, (std::vector<s32>{5, 5, 6}));
    EXPECT_EQ(PatternEvents(), 3u);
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

TEST_F(GroupAlertTest, AGroupWithoutARecordSetsTheInstigatorOnly)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Group->EventRecord = nullptr;
    Group->OnGroupEvent(1, A);
    EXPECT_EQ(Pattern->EventInstigator, A);
    EXPECT_EQ(PatternEvents(), 0u);
}

TEST_F(GroupAlertTest, TurretBarkOncePerTurretUseByTheMemberNearestThePlayer)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    UClass* PawnClass = MakeRecordingClass("TurretBarkPawn", {"PlayBark"}, ATestEAIPawn::StaticClass());
    Group->MemberList->Empty();
    AEAIPawn* Pawns[2];
    for (s32 i = 0; i < 2; i++)
    {
        auto* Controller = Place<AEAIController>(ATestEAIController::StaticClass(), i ? "BarkC1" : "BarkC0");
        Pawns[i] = Place<AEAIPawn>(PawnClass, i ? "BarkP1" : "BarkP0");
        Controller->Pawn = Controller->AIPawn = Pawns[i];
        Pawns[i]->Controller = Controller;
        Pawns[i]->Location = FVector(i ? 100.0f : 900.0f, 0.0f, 0.0f);
        Group->MemberList->Append(Controller);
    }
    World->PlayerPawn->Location = FVector(0.0f, 0.0f, 0.0f);
    Group->ActivityFlags = GROUPACT_On;
    Group->CurrentStrategy = nullptr;
    World->Player->TurretFlags = EPLAYERTURRET_Manned;
    Group->Tick(0.1f, 0);
    Group->Tick(0.1f, 0);
    EXPECT_TRUE(EventsOf(Pawns[0]).empty());
    EXPECT_EQ(EventsOf(Pawns[1]), std::vector<std::string>{"PlayBark"});
    World->Player->TurretFlags = 0; // the player leaves the turret, then mans one again
    Group->Tick(0.1f, 0);
    EXPECT_FALSE(Group->StrategyRequestFlags & GROUPREQ_TurretBarkDone);
    World->Player->TurretFlags = EPLAYERTURRET_Manned;
    Group->Tick(0.1f, 0);
    EXPECT_EQ(EventsOf(Pawns[1]), (std::vector<std::string>{"PlayBark", "PlayBark"}));
}

} // namespace

// A group's alert: grenade marks within the radius, attack reports and
// deaths as pattern events, and a notification held back by a busy pattern.
#include "framework/ai/patterns.h"
#include "framework/ai/tests/group_fixture.h"

#include <cstring>

#include "core/tests/support/build_matrix.h"

namespace
{

// A pattern that notes the event type its record holds at each event.
class AEventTypePattern : public TNeutralActorSlots<AEPattern>
{
    DECLARE_CLASS(AEventTypePattern, AEPattern, 0, Core)
public:
    AEventTypePattern() {}
    // Reads the pattern's own record before passing the call on, so the noted type is what the
    // record held at the moment of that event and not what a later event leaves in it.
    void CallEvent(UFunction* Function, void* Parms) override
    {
        FPatternEventData Data{};
        ReadPatternEventData(EventRecord, Data);
        EventTypes.push_back(Data.EventType);
        AEPattern::CallEvent(Function, Parms);
    }
    // One entry per event in arrival order, so a single comparison checks the types, their order
    // and their count.
    std::vector<s32> EventTypes;
};

// A level info that notes each music request's two numbers and group.
class AMusicRequestInfo : public TNeutralActorSlots<ATarsisLevelInfo>
{
    DECLARE_CLASS(AMusicRequestInfo, ATarsisLevelInfo, 0, Core)
public:
    AMusicRequestInfo() {}
    // Laid over the raw parameter block of the event, so the order and types of these fields must
    // match what the sender passes: two 32-bit numbers, the group pointer, then a float.
    struct FRequest
    {
        s32 First;
        s32 Second;
        AEGroupAI* Group;
        float Value;
    };
    // Casts the parameters without looking at the function, so every event reaching this object
    // must carry a music request. The expectation inside checks that each request passes 0 as its
    // last value.
    void CallEvent(UFunction* Function, void* Parms) override
    {
        const FRequest* Request = static_cast<const FRequest*>(Parms);
        Requests.push_back({Request->First, Request->Second});
        EXPECT_EQ(Request->Value, 0.0f);
        Groups.push_back(Request->Group);
        ATarsisLevelInfo::CallEvent(Function, Parms);
    }
    std::vector<std::pair<s32, s32>> Requests;
    // Filled in step with Requests, until a test clears one list and not the other.
    std::vector<AEGroupAI*> Groups;
};

// Gives the world's group two members, an idle pattern that notes its events, and one event record
// each for group and pattern. The tests report through the group and then look at what reached the
// pattern.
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
        // Not busy, so notifications are delivered at once; the test of a held notification sets
        // the busy flag itself.
        Pattern->PatternFlags = 0;
        Group->ActivePattern = Pattern;
        RecordClass = MakeClass("PatternEventRecordClass", UObject::StaticClass());
        // The record is one array of 32-bit words, rounded up so that the whole structure fits: 45
        // bytes would give (45 + 3) / 4 = 12 words, or 48 bytes.
        AddProperty<UIntProperty>(RecordClass, "RecordWords")->ArrayDim =
            u16((sizeof(FPatternEventData) + 3) / 4);
        FinishClass(RecordClass);
        Group->EventRecord = Spawn(RecordClass, "GroupRecord");
        // A second object, not the group's record shared: the pattern reads its types from here,
        // so a type seen there has travelled from the group to the pattern.
        Pattern->EventRecord = Spawn(RecordClass, "PatternRecord");
        // The alertable flag starts set because an alert clears it; the tests take the cleared
        // flag as the sign that the alert went through. The initialised flag keeps
        // InitialiseStrategy from choosing a strategy.
        Group->GroupFlags = GROUP_StrategyInitialised | GROUP_Alertable;
        Group->CalmStrategyType = STRATEGY_Military;
        Group->MemberList->Remove(World->AI); // the group is A and B alone
        A = AddMember("GA");
        B = AddMember("GB");
    }
    // Counts only the recorded PatternEventCallBack events, while EventTypes grows with any event
    // the pattern is sent.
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
    Data.Location = FVector{1.0f, 2.0f, 3.0f, 0};
    Data.Subject = Pattern;
    Data.SecondByte = 9;
    Data.Values[0] = 0.5f;
    Data.Values[1] = -2.0f;
    // The class derives straight from UObject and its word array is the only property, so the data
    // begins right behind the UObject part.
    std::memcpy(reinterpret_cast<u8*>(Group->EventRecord) + sizeof(UObject), &Data, sizeof(Data));
    CopyPatternEventData(Pattern->EventRecord, nullptr); // no source: untouched
    FPatternEventData Read{};
    ASSERT_TRUE(ReadPatternEventData(Pattern->EventRecord, Read));
    EXPECT_EQ(Read.EventType, 0);
    CopyPatternEventData(Pattern->EventRecord, Group->EventRecord);
    ASSERT_TRUE(ReadPatternEventData(Pattern->EventRecord, Read));
    // Comparing the bytes covers the whole structure, including fields this test does not set.
    EXPECT_EQ(std::memcmp(&Read, &Data, sizeof(Data)), 0);
    // A record whose class has no room for the fields is neither read nor written.
    UClass* SmallClass = MakeClass("SmallRecordClass", UObject::StaticClass());
    FinishClass(SmallClass);
    UObject* Small = Spawn(SmallClass, "SmallRecord");
    EXPECT_FALSE(ReadPatternEventData(Small, Read));
    // The small record ends with its UObject part, so a copy that skipped the size check would
    // write past the object.
    CopyPatternEventData(Small, Group->EventRecord);
}

TEST_F(GroupAlertTest, GrenadeAlertReachesMembersWithinTheRadiusInclusive)
{
    // Measured from the origin with a radius of 350, A lies exactly on the edge and counts, while
    // B is 0.01 outside and does not.
    PawnOf(A)->Location = FVector{350.0f, 0.0f, 0.0f, 0};
    PawnOf(B)->Location = FVector{350.01f, 0.0f, 0.0f, 0};
    EXPECT_EQ(Group->AlertPawnsNearLocation(FVector{0.0f, 0.0f, 0.0f, 0}, 350.0f), 1);
    EXPECT_TRUE(A->AIFlags & AIF_GrenadeAlert);
    EXPECT_EQ(A->GrenadeAlertLocation, (FVector{0.0f, 0.0f, 0.0f, 0}));
    EXPECT_FALSE(B->AIFlags & AIF_GrenadeAlert);
}

TEST_F(GroupAlertTest, FirstAttackReportSendsSevenThenThreeLaterOnlyThree)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // The second argument is the kind of report and also the event type the pattern receives: 3
    // for an attack here, 5 for a death in the next test.
    Group->AlertNearGrenadeLanding(PawnOf(B), 3);
    EXPECT_FALSE(Group->GroupFlags & GROUP_Alertable);
    EXPECT_TRUE(Group->CalmFlags & GROUPCALM_TimerRunning);
    EXPECT_EQ(Group->AlertKind, 3);
    EXPECT_EQ(PatternEvents(), 2u);
    // The group was still alertable, so the alert's own event 7 goes out ahead of the report's 3.
    // That clears the flag, and the same report below adds just another 3.
    EXPECT_EQ(Pattern->EventTypes, (std::vector<s32>{7, 3}));
    // The report names a pawn, but the pattern is given that pawn's controller.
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
    // A's death sent one 5 because B was left. B's death sends its own 5 and, with the member list
    // now empty, the closing 6.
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
    // The alert has not happened yet: the flag is untouched, and the two arguments of the call are
    // kept in the hook fields for a later tick.
    EXPECT_TRUE(Group->GroupFlags & GROUP_Alertable);
    EXPECT_TRUE(Group->ActivityFlags & GROUPACT_AlertHook);
    EXPECT_EQ(Group->AlertHookTarget, PawnOf(A));
    EXPECT_EQ(Group->AlertHookArg, 3);

    // Added with OR because the hook bit set by the notification lives in the same word; a plain
    // assignment would drop the stored notification.
    Group->ActivityFlags |= GROUPACT_On;
    Group->Tick(0.1f, 0); // still busy: nothing replayed
    EXPECT_TRUE(Group->GroupFlags & GROUP_Alertable);
    Pattern->PatternFlags = 0;
    Group->Tick(0.1f, 0);
    EXPECT_FALSE(Group->GroupFlags & GROUP_Alertable);
    EXPECT_EQ(Group->AlertKind, 3);
}

// The music of a group: its alert asks for the alert music, its end (the
// last member dead) for the calm music, which waits while a music actor of
// the level info holds the music and goes out from the group's tick once
// none does.
TEST_F(GroupAlertTest, MusicRequestsOnAlertAndOnTheLastDeathWaitWhileTheMusicIsHeld)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    UClass* InfoClass =
        MakeRecordingClass("MusicRequestInfoClass", {"SendMusicRequest"}, AMusicRequestInfo::StaticClass());
    InfoClass->Defaults = AMusicRequestInfo::StaticClass()->Defaults;
    auto* Info = static_cast<AMusicRequestInfo*>(
        UObject::CreateObject(InfoClass, Pkg, N("MusicInfo"), 0, nullptr, GErrorDevice, 0));
    AActor* const LevelInfo = World->Level->Actors[0];
    // The level info sits in slot 0 of the level's actors. The recording one takes its place for
    // this test, and the world's own is put back at the end.
    World->Level->Actors[0] = Info;
    auto* Music = static_cast<AEMusic*>(
        UObject::CreateObject(AEMusic::StaticClass(), Pkg, N("GroupMusic"), 0, nullptr, GErrorDevice, 0));
    // An empty entry ahead of the music actor: the search for a holder has to step over it.
    Info->MusicActors.AddItem(nullptr);
    Info->MusicActors.AddItem(Music);
    Group->CalmFlags = GROUPCALM_MusicEnabled;
    Group->ActivityFlags |= GROUPACT_On;
    using FRequests = std::vector<std::pair<s32, s32>>;

    Group->AlertNearGrenadeLanding(PawnOf(A), 3);
    // Each change of music is a pair of requests, the one with second number 0 first: {0, 0}, {1,
    // 1} for the alert and {1, 0}, {0, 1} for the calm.
    EXPECT_EQ(Info->Requests, (FRequests{{0, 0}, {1, 1}}));
    Group->AlertNearGrenadeLanding(PawnOf(A), 5); // B remains: no calm music yet
    EXPECT_EQ(Info->Requests.size(), 2u);

    Music->SoundMode = MUSIC_HoldsGroupMusic | 0x8;
    Group->AlertNearGrenadeLanding(PawnOf(B), 5);
    EXPECT_EQ(Info->Requests.size(), 2u);
    EXPECT_TRUE(Group->CalmFlags & GROUPCALM_MusicPending);
    Group->Tick(0.1f, 0); // still held
    EXPECT_EQ(Info->Requests.size(), 2u);
    // Only the holding bit is dropped. The 0x8 stays, so the tick must test that bit and not
    // merely whether the mode is zero.
    Music->SoundMode = 0x8;
    Group->Tick(0.1f, 0);
    EXPECT_EQ(Info->Requests, (FRequests{{0, 0}, {1, 1}, {1, 0}, {0, 1}}));
    EXPECT_FALSE(Group->CalmFlags & GROUPCALM_MusicPending);
    Group->Tick(0.1f, 0); // once
    EXPECT_EQ(Info->Requests.size(), 4u);
    for (AEGroupAI* Requester : Info->Groups)
        EXPECT_EQ(Requester, Group);

    // Nothing holds the music: the calm music goes out with the last death.
    Info->Requests.clear();
    // The group was empty, so this new member is again its last one, and its death ends the group
    // a second time.
    ATestEAIController* C = AddMember("GC");
    Group->AlertNearGrenadeLanding(PawnOf(C), 5);
    EXPECT_EQ(Info->Requests, (FRequests{{1, 0}, {0, 1}}));
    World->Level->Actors[0] = LevelInfo;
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
    // Only the group's record is taken away; the pattern keeps its own, and still no event is
    // sent.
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
        // The nearer pawn is second in the list, at 100 against 900, so simply taking the first
        // member would fail the test.
        Pawns[i]->Location = FVector{i ? 100.0f : 900.0f, 0.0f, 0.0f, 0};
        Group->MemberList->Append(Controller);
    }
    World->PlayerPawn->Location = FVector{0.0f, 0.0f, 0.0f, 0};
    Group->ActivityFlags = GROUPACT_On;
    Group->CurrentStrategy = nullptr;
    World->Player->TurretFlags = EPLAYERTURRET_Manned;
    Group->Tick(0.1f, 0);
    Group->Tick(0.1f, 0);
    EXPECT_TRUE(EventsOf(Pawns[0]).empty());
    EXPECT_EQ(EventsOf(Pawns[1]), std::vector<std::string>{"PlayBark"});
    World->Player->TurretFlags = 0; // the player leaves the turret, then mans one again
    // This tick is needed: the group learns that the turret was left only by ticking while the
    // flag is clear, and that resets the mark which holds back a second bark.
    Group->Tick(0.1f, 0);
    EXPECT_FALSE(Group->StrategyRequestFlags & GROUPREQ_TurretBarkDone);
    World->Player->TurretFlags = EPLAYERTURRET_Manned;
    Group->Tick(0.1f, 0);
    EXPECT_EQ(EventsOf(Pawns[1]), (std::vector<std::string>{"PlayBark", "PlayBark"}));
}

} // namespace

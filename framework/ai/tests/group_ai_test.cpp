// The AI group: strategy switching on alert and calm, handing members to a
// strategy, switching on and off, returning to calm, turret reservations,
// member queries, the actor slots of membership, and the zone AI.
#include "framework/ai/tests/group_fixture.h"

#include "engine/actor/tests/support/native_call.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/world/level.h"

#include <cstring>

namespace
{

using GroupAITest = GroupWorldTest;

TEST_F(GroupAITest, UpdatesTickTheStrategyOrChangeIt)
{
    // The single-player choice also waits for the alert reaction and a
    // living player pawn.
    Group->CalmFlags = GROUPCALM_Reached;
    World->Player->EPawn = World->PlayerPawn;
    World->PlayerPawn->Health = 100;
    // No member: nothing at all.
    UESList* Members = Group->MemberList;
    Group->MemberList = World->MakeList("NoMembers");
    Group->CurrentStrategy = Pool[1];
    Group->GroupFlags = GROUP_Alertable;
    Group->AlertedStrategyType = STRATEGY_Military;
    Group->UpdateStrategy();
    EXPECT_TRUE(EventNames().empty());
    Group->MemberList = Members;

    // The desired type is the current one: a tick.
    Group->UpdateStrategy();
    EXPECT_EQ(EventsOf(Pool[1]), std::vector<std::string>{"StrategyTick"});
    // Desired type 0 (calm) keeps the current strategy ticking.
    Group->GroupFlags = 0;
    Group->CalmStrategyType = STRATEGY_Idle;
    Group->UpdateStrategy();
    EXPECT_EQ(EventsOf(Pool[1]), (std::vector<std::string>{"StrategyTick", "StrategyTick"}));
    // A forced change takes another strategy of the same type.
    Group->GroupFlags = GROUP_Alertable;
    Group->CalmStrategyType = STRATEGY_CoverAttack; // an alert type: the group may be alerted
    Pool[1]->StrategyFlags |= STRATEGY_InUse;
    Group->StrategyRequestFlags = GROUPREQ_Change;
    Group->UpdateStrategy();
    EXPECT_EQ(Group->StrategyRequestFlags, 0u);
    EXPECT_EQ(Group->CurrentStrategy, Pool[2]);
    EXPECT_EQ(EventsOf(Pool[1]).back(), "EndStrategyPattern");
    EXPECT_EQ(EventsOf(Pool[2]), (std::vector<std::string>{"StartStrategyPattern", "StrategyTick"}));
}

TEST_F(GroupAITest, AGroupWithoutAStrategyAsksForItsDesiredOneAgain)
{
    // The single-player choice also waits for the alert reaction and a
    // living player pawn.
    Group->CalmFlags = GROUPCALM_Reached;
    World->Player->EPawn = World->PlayerPawn;
    World->PlayerPawn->Health = 100;
    Group->GroupFlags = GROUP_Alertable;
    Group->AlertedStrategyType = STRATEGY_Military;
    Group->CalmStrategyType = STRATEGY_CoverAttack; // an alert type: the group may be alerted
    Group->CurrentStrategy = nullptr;
    Factory->FactoryFlags = 0; // the pool gives nothing
    Group->UpdateStrategy();
    EXPECT_EQ(Group->CurrentStrategy, nullptr);
    Factory->FactoryFlags = STRATFACTORY_Filled;
    Group->UpdateStrategy();
    EXPECT_EQ(Group->CurrentStrategy, Pool[1]);
    // Calm with type 0 and no strategy: nothing to tick.
    Group->CurrentStrategy = nullptr;
    Group->GroupFlags = 0;
    Group->CalmStrategyType = STRATEGY_Idle;
    Group->UpdateStrategy();
    EXPECT_EQ(Group->CurrentStrategy, nullptr);
}

TEST_F(GroupAITest, ChangingStartsTheNewStrategyWithItsMembers)
{
    ATestEAIController* Second = AddMember("Second");
    ATestEAIController* Blocked = AddMember("Blocked");
    Blocked->AIFlags = AIF_Blocked;
    World->AI->AIFlags = AIF_OrderB | AIF_FiringTurn | AIF_EnemyVisible;
    Group->MemberList->Append(Second); // listed twice
    Group->CurrentStrategy = Pool[3];
    Pool[2]->StrategyFlags = STRATEGY_NoImmediateUpdate;
    Group->ChangeStrategy(STRATEGY_Military);
    EXPECT_EQ(EventsOf(Pool[3]), std::vector<std::string>{"EndStrategyPattern"});
    UEStrategyPattern* Now = Group->CurrentStrategy;
    ASSERT_EQ(Now, Pool[1]);
    EXPECT_EQ(Now->Group, Group);
    EXPECT_EQ(World->AI->AIFlags, u32(AIF_EnemyVisible));
    // Blocked members are left out; a member listed twice is handed over once.
    ASSERT_EQ(Now->Members.Num(), 2);
    EXPECT_EQ(Now->Members[0], World->AI->StrategyAssignment);
    EXPECT_EQ(Now->Members[1], Second->StrategyAssignment);
    EXPECT_TRUE(PawnOf(Second)->StrategyFlags & STRATPAWN_InStrategy);
    EXPECT_FALSE(PawnOf(Blocked)->StrategyFlags & STRATPAWN_InStrategy);
    // Started, then updated at once (a tick) unless its flag says not.
    EXPECT_EQ(EventsOf(Now), (std::vector<std::string>{"StartStrategyPattern", "StrategyTick"}));
    Pool[1]->StrategyFlags |= STRATEGY_InUse;
    Group->ChangeStrategy(STRATEGY_Military);
    EXPECT_EQ(Group->CurrentStrategy, Pool[2]);
    EXPECT_EQ(EventsOf(Pool[2]), std::vector<std::string>{"StartStrategyPattern"});

    // Type 0 (and any type past 5) ends the old strategy and starts nothing.
    Recorded.clear();
    Group->ChangeStrategy(9);
    EXPECT_EQ(EventsOf(Pool[2]), std::vector<std::string>{"EndStrategyPattern"});
    EXPECT_EQ(Group->CurrentStrategy, Pool[0]);
    EXPECT_TRUE(EventsOf(Pool[0]).empty());
    EXPECT_EQ(Pool[0]->Members.Num(), 0);
    Group->ChangeStrategy(STRATEGY_Idle);
    EXPECT_EQ(EventsOf(Pool[0]), std::vector<std::string>{"EndStrategyPattern"});
    EXPECT_EQ(Group->CurrentStrategy, Pool[0]);
}

TEST_F(GroupAITest, InitialisationTakesTheAlertedTypeOrTheIdleStrategyQuietly)
{
    Group->AlertedStrategyType = STRATEGY_Idle;
    Group->InitialiseStrategy();
    EXPECT_EQ(Group->CurrentStrategy, Pool[0]);
    EXPECT_EQ(Pool[0]->Group, Group);
    EXPECT_TRUE(EventNames().empty());
    EXPECT_TRUE(Group->GroupFlags & GROUP_StrategyInitialised);
    Group->AlertedStrategyType = STRATEGY_Military;
    Group->InitialiseStrategy(); // already initialised
    EXPECT_EQ(Group->CurrentStrategy, Pool[0]);
    Group->GroupFlags = 0;
    Group->InitialiseStrategy();
    EXPECT_EQ(Group->CurrentStrategy, Pool[1]);
    EXPECT_EQ(EventsOf(Pool[1]).front(), "StartStrategyPattern");
}

// A member actor that records its switches.
class ASwitchRecordingActor : public ATestActor
{
    DECLARE_CLASS(ASwitchRecordingActor, ATestActor, 0, Core)
public:
    ASwitchRecordingActor() {}
    void SetEnabled(s32 On) override { Switches.push_back(On); }
    std::vector<s32> Switches;
};

TEST_F(GroupAITest, SwitchingOnAndOff)
{
    ASwitchRecordingActor* Actor = World->AddActor<ASwitchRecordingActor>("Switched");
    Group->MemberActors.AddItem(nullptr);
    Group->MemberActors.AddItem(Actor);
    Group->ActivityFlags = GROUPACT_AlertHook;
    Group->SetActive(1);
    Group->SetActive(1); // no change the second time
    EXPECT_EQ(Actor->Switches, std::vector<s32>{1});
    EXPECT_EQ(Group->ActivityFlags, GROUPACT_On | GROUPACT_AlertHook);

    // Off with a strategy not in use: the strategy stays.
    Group->CurrentStrategy = Pool[1];
    Group->SetActive(0);
    EXPECT_EQ(Group->CurrentStrategy, Pool[1]);
    EXPECT_EQ(Actor->Switches, (std::vector<s32>{1, 0}));
    // Off with the strategy in use: it ends and the group starts over alerted.
    Group->SetActive(1);
    Pool[1]->StrategyFlags = STRATEGY_InUse;
    Group->GroupFlags = GROUP_StrategyInitialised;
    Group->CalmFlags = GROUPCALM_TimerRunning | GROUPCALM_Reached | 0x1;
    World->AI->AIFlags = AIF_EnemyVisible | AIF_FiringTurn | AIF_OrderB;
    World->AI->ControllerFlags = CTRL_PlayerSeen | CTRL_CompanionSeen | 0x2;
    Group->SetActive(0);
    EXPECT_EQ(Group->CurrentStrategy, nullptr);
    EXPECT_EQ(EventsOf(Pool[1]), std::vector<std::string>{"EndStrategyPattern"});
    EXPECT_EQ(Group->GroupFlags, GROUP_Alertable);
    EXPECT_EQ(Group->CalmFlags, 0x1u);
    EXPECT_EQ(Group->ActivityFlags, 0u);
    EXPECT_EQ(World->AI->AIFlags, u32(AIF_OrderB));
    EXPECT_EQ(World->AI->ControllerFlags, 0x2u);

    // An unavailable AI pawn is not switched on.
    World->AIPawn->StrategyFlags = STRATPAWN_Unavailable;
    World->AIPawn->ListFlags &= ~LF_ActiveTick;
    Group->MemberActors.AddItem(World->AIPawn);
    Group->SetActive(1);
    EXPECT_EQ(Actor->Switches, (std::vector<s32>{1, 0, 1, 0, 1}));
}

TEST_F(GroupAITest, ReturningToCalmReplacesGoalsAndBarks)
{
    UClass* ControllerClass =
        MakeRecordingClass("CalmController", {"ReplaceDefaultGoal"}, ATestEAIController::StaticClass());
    UClass* PawnClass = MakeRecordingClass("BarkPawn", {"PlayBark"}, ATestEAIPawn::StaticClass());
    auto* Controller = Place<AEAIController>(ControllerClass, "CalmC");
    auto* Pawn = Place<AEAIPawn>(PawnClass, "CalmP");
    Controller->Pawn = Pawn;
    Controller->AIPawn = Pawn;
    Pawn->Controller = Controller;
    Pawn->StrategyFlags = 0;
    Group->MemberList->Empty();
    Group->MemberList->Append(Controller);
    Group->MemberList->Append(World->AI);
    Group->CalmStrategyType = STRATEGY_Idle;
    Group->CurrentStrategy = Pool[1];
    Group->ReturnToCalm();
    EXPECT_EQ(EventsOf(Pool[1]), std::vector<std::string>{"EndStrategyPattern"});
    EXPECT_EQ(Group->CurrentStrategy, Pool[0]);
    EXPECT_EQ(EventsOf(Controller), std::vector<std::string>{"ReplaceDefaultGoal"});
    EXPECT_EQ(EventsOf(Pawn), std::vector<std::string>{"PlayBark"});
    EXPECT_EQ(Pawn->StrategyFlags, STRATPAWN_CalmingA | STRATPAWN_CalmingB);
    EXPECT_EQ(World->AIPawn->StrategyFlags, STRATPAWN_CalmingA | STRATPAWN_CalmingB);
    EXPECT_EQ(Group->CalmFlags, GROUPCALM_Reached);
}

TEST_F(GroupAITest, TurretsAreReservedAndReleasedByTheirFirstRecord)
{
    AActor* Turret = World->AddActor<ATestActor>("Turret");
    AActor* Stranger = World->AddActor<ATestActor>("Stranger");
    Group->TurretReservations.AddItem({Turret, 0});
    Group->TurretReservations.AddItem({Turret, 0});
    EXPECT_EQ(Group->ReserveTurret(Stranger), 0);
    EXPECT_EQ(Group->ReserveTurret(nullptr), 0);
    EXPECT_EQ(Group->TurretReservations.Num(), 2);
    EXPECT_EQ(Group->ReserveTurret(Turret), 1);
    EXPECT_EQ(Group->TurretReservations[0].Flags, GROUPTURRET_Reserved);
    EXPECT_EQ(Group->TurretReservations[1].Flags, 0u);
    EXPECT_EQ(Group->ReleaseTurret(Turret), 1);
    EXPECT_EQ(Group->TurretReservations[0].Flags, 0u);
}

TEST_F(GroupAITest, MemberQueries)
{
    ATestEAIController* Second = AddMember("Near");
    World->AIPawn->Location = {100, 0, 0, 0};
    PawnOf(Second)->Location = {0, 100, 50, 0};
    // Equal distance: the earlier member; horizontal ignores the height.
    EXPECT_EQ(Group->FindNearestMember({0, 0, 0, 0}, 1), World->AI);
    EXPECT_EQ(Group->FindNearestMember({0, 0, 0, 0}, 0), World->AI);
    EXPECT_EQ(Group->FindNearestMember({0, 90, 0, 0}, 0), Second);
    EXPECT_EQ(Group->CountLivingMembers(), 2);
    PawnOf(Second)->Health = 0;
    EXPECT_EQ(Group->CountLivingMembers(), 1);

    // Ready: ready flag, neither busy nor on a turret, no turret use, not blocked.
    EXPECT_EQ(Group->HasReadyMember(), 0);
    World->AIPawn->EPawnFlags0 = EPAWN0_Ready;
    EXPECT_EQ(Group->HasReadyMember(), 1);
    World->AI->TurretUseState = 2;
    EXPECT_EQ(Group->HasReadyMember(), 0);

    // The kidnap target's living pawn.
    UEStrategyKidnap* Kidnap = new (Pkg, N("KidnapPlan")) UEStrategyKidnap;
    Kidnap->StrategyType = STRATEGY_Kidnap;
    Kidnap->KidnapTarget = World->AI;
    Group->CurrentStrategy = Kidnap;
    EXPECT_EQ(Group->GetKidnapTargetPawn(), World->AIPawn);
    Kidnap->KidnapTarget = Second;
    EXPECT_EQ(Group->GetKidnapTargetPawn(), nullptr);

    // Noticing the player or the companion marks every member controller.
    Group->NoticeActor(World->PlayerPawn);
    EXPECT_TRUE(Second->ControllerFlags & CTRL_PlayerSeen);
    EXPECT_FALSE(Second->ControllerFlags & CTRL_CompanionSeen);
    ATestEPawn* Companion = World->AddActor<ATestEPawn>("Companion");
    Companion->KindFlags |= KF_Pawn;
    Companion->PawnFlags = PAWN_NeverFar;
    Group->NoticeActor(Companion);
    EXPECT_TRUE(World->AI->ControllerFlags & CTRL_CompanionSeen);

    // The patrol-tag look-up walks this group's member list.
    Second->Tag = N("Wanted");
    EXPECT_EQ(World->AI->FindListedActorByTag(N("Wanted"), Group), Second);
}

TEST_F(GroupAITest, LeavingTheStrategyAndTheGroup)
{
    ATestEAIController* Second = AddMember("Leaver");
    UEStrategyPattern* Strategy = Pool[1];
    Group->CurrentStrategy = Strategy;
    Strategy->Members.AddItem(Second->StrategyAssignment);
    Strategy->Members.AddItem(World->AI->StrategyAssignment);
    Strategy->Members.AddItem(Second->StrategyAssignment);
    PawnOf(Second)->StrategyFlags = STRATPAWN_InStrategy;
    Group->RemoveFromStrategy(PawnOf(Second));
    ASSERT_EQ(Strategy->Members.Num(), 1);
    EXPECT_FALSE(PawnOf(Second)->StrategyFlags & STRATPAWN_InStrategy);

    // RemovePawn unlinks the controller and destroys its assignment, which
    // nothing references afterwards.
    Group->RemovePawn(nullptr);
    Group->RemovePawn(World->AIPawn);
    EXPECT_EQ(Group->MemberList->Count(), 1);
    EXPECT_EQ(World->AI->StrategyAssignment, nullptr);
    EXPECT_EQ(Strategy->Members.Num(), 0);
    Group->RemovePawn(PawnOf(Second));
    EXPECT_EQ(Group->HasNoMembers(), 1);
}

TEST_F(GroupAITest, MembershipSlots)
{
    EXPECT_EQ(Group->GetGroupName(), FName(NAME_None));
    Group->GroupEventObject = Pool[1];
    EXPECT_EQ(Group->GetGroupName(), Pool[1]->GetFName());

    ATestActor* A = World->AddActor<ATestActor>("MemberA");
    ATestActor* B = World->AddActor<ATestActor>("MemberB");
    ATestActor* C = World->AddActor<ATestActor>("MemberC");
    for (ATestActor* Actor : {A, B, C})
        Actor->GroupMemberName = FName(NAME_None);
    Group->AddGroupMember(A);
    Group->AddGroupMember(B);
    Group->AddGroupMember(C);
    // B leaves; it is named for "Squad", and C is tagged "Squad": C goes
    // too, as no one else is named for it.
    B->GroupMemberName = N("Squad");
    C->Tag = N("Squad");
    Group->RemoveGroupMember(B);
    EXPECT_EQ(Group->MemberActors[1], nullptr);
    EXPECT_EQ(Group->MemberActors[2], nullptr);
    EXPECT_EQ(Group->MemberActors[0], A);
    // While someone is named for the tag, the tagged member stays.
    Group->MemberActors[2] = C;
    A->GroupMemberName = N("Squad");
    Group->OnGroupMemberRemoved(N("Squad"));
    EXPECT_EQ(Group->MemberActors[2], C);

    // The map load's collection: the actors filed under the group's tag.
    UClass* Listener = MakeRecordingClass("GroupListener", {"SetGroupAI"}, ATestActor::StaticClass());
    auto* D = Place<AActor>(Listener, "MemberD");
    Group->Tag = N("Alpha");
    Group->MemberActors.Empty();
    TMap<FName, AActor*> Map;
    Map.Add(N("Alpha"), A);
    Map.Add(N("Beta"), B);
    Map.Add(N("Alpha"), D);
    Group->CollectMembers(Map);
    ASSERT_EQ(Group->MemberActors.Num(), 2);
    EXPECT_EQ(Group->MemberActors[0], D); // the later pair comes first in its chain
    EXPECT_EQ(Group->MemberActors[1], A);
    EXPECT_EQ(EventsOf(D), std::vector<std::string>{"SetGroupAI"});
}

TEST_F(GroupAITest, ZonesSwitchGroupsByNameOnceButListThemEachTime)
{
    ASwitchRecordingActor* Actor = World->AddActor<ASwitchRecordingActor>("Zoned");
    Group->MemberActors.AddItem(Actor);
    Group->Tag = N("East");
    World->Level->GroupActors.Empty();
    const s32 SavedMode = GTickListMode;
    GTickListMode = 0;
    TArray<FName> On;
    On.AddItem(N("East"));
    On.AddItem(N("Nowhere"));
    On.AddItem(N("East"));
    TArray<FName> Off;
    AEZoneAI::SwitchGroups(World->Level, On, Off);
    EXPECT_EQ(Actor->Switches, std::vector<s32>{1});
    EXPECT_EQ(World->Level->GroupActors.Num(), 2);
    AEZoneAI::SwitchGroups(World->Level, Off, On);
    EXPECT_EQ(Actor->Switches, (std::vector<s32>{1, 0}));
    EXPECT_EQ(World->Level->GroupActors.Num(), 0);
    GTickListMode = SavedMode;

    // A zone's own lists, and the copies its slots hand out.
    AEZoneAI* Zone = World->AddActor<ATestZoneAI>("Zone");
    Zone->GroupsToActivate = On;
    TArray<FName> Copy;
    Zone->GetEventNameListA(Copy);
    EXPECT_EQ(Copy.Num(), 3);
    Zone->GetEventNameListB(Copy);
    EXPECT_EQ(Copy.Num(), 0);
}

// The natives read their operands in script's order and hand them on.
TEST_F(GroupAITest, NativesReadTheirOperandsInOrder)
{
    alignas(16) u8 Locals[16] = {};
    auto Call = [&](UObject* Object, FNativeFunction Native, const std::string& Operands, void* Result)
    {
        FNativeCallHarness Harness(Resolver(), Locals);
        return Harness.Call(Object, Native, Operands.c_str(), Result).EndStepped;
    };
    auto Operand = [&](UObject* Object)
    {
        Symbols[Object->GetName()] = Object;
        return std::string("ObjectConst ") + Object->GetName();
    };
    alignas(16) u8 Result[16] = {};

    Group->GroupTimer = 1.0f;
    EXPECT_TRUE(
        Call(Group, static_cast<FNativeFunction>(&AEGroupAI::execAddGroupTime), "FloatConst 0.5", Result));
    EXPECT_FLOAT_EQ(Group->GroupTimer, 1.5f);

    ATestEAIController* Far = AddMember("Far");
    World->AIPawn->Location = {0, 0, 500, 0};
    PawnOf(Far)->Location = {0, 100, 0, 0};
    EXPECT_TRUE(Call(Group, static_cast<FNativeFunction>(&AEGroupAI::execFindNearestMember),
                     "VectorConst 0 0 0 True", Result));
    UObject* Found = nullptr;
    std::memcpy(&Found, Result, sizeof(Found));
    EXPECT_EQ(Found, World->AI); // horizontally at the point
    EXPECT_TRUE(Call(Group, static_cast<FNativeFunction>(&AEGroupAI::execFindNearestMember),
                     "VectorConst 0 0 0 False", Result));
    std::memcpy(&Found, Result, sizeof(Found));
    EXPECT_EQ(Found, Far);

    AActor* Turret = World->AddActor<ATestActor>("NativeTurret");
    Group->TurretReservations.AddItem({Turret, 0});
    std::memset(Result, 0, sizeof(Result));
    EXPECT_TRUE(
        Call(Group, static_cast<FNativeFunction>(&AEGroupAI::execReserveTurret), Operand(Turret), Result));
    u32 Answer = 0;
    std::memcpy(&Answer, Result, sizeof(Answer));
    EXPECT_EQ(Answer, 1u);
    EXPECT_EQ(Group->TurretReservations[0].Flags, GROUPTURRET_Reserved);

    EXPECT_TRUE(
        Call(Group, static_cast<FNativeFunction>(&AEGroupAI::execChangeStrategy), "ByteConst 2", Result));
    EXPECT_EQ(Group->CurrentStrategy, Pool[1]);
    EXPECT_TRUE(Call(Group, static_cast<FNativeFunction>(&AEGroupAI::execRemoveFromStrategy),
                     Operand(PawnOf(Far)), Result));
    EXPECT_EQ(Pool[1]->Members.Num(), 1);
    EXPECT_TRUE(Call(Group, static_cast<FNativeFunction>(&AEGroupAI::execOnGroupEvent),
                     "ByteConst 8 " + Operand(World->AI), Result));
}

} // namespace

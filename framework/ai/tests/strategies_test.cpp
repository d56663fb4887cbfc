// The strategies' numeric work: AI property normalisation, scoring, the
// row set-up, the greedy capped assignment, the member step and the
// reassignment of one member, the availability tests and the strategy pool.
#include "framework/ai/tests/support/strategy_fixture.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/actor/tests/support/test_actor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

class StrategiesTest : public StrategyWorldTest
{
protected:
    void SetUp() override
    {
        StrategyWorldTest::SetUp();
        Strategy = MakeGeneric("Generic");
    }
    // Members 0..Count-1 in the strategy (the world's member first).
    void AddMembers(s32 Count)
    {
        Controllers.push_back(World->AI);
        for (s32 i = 1; i < Count; i++)
            Controllers.push_back(AddMember("M" + std::to_string(i)));
        for (AEAIController* C : Controllers)
            Strategy->Members.AddItem(C->StrategyAssignment);
    }
    UEStrategyGenericNPC* Strategy = nullptr;
    std::vector<ATestEAIController*> Controllers;
};

TEST_F(StrategiesTest, NormalisedValuesClampAndEqualBoundsGiveOne)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    struct
    {
        float Value, Min, Max, Linear;
    } const Cases[] = {
        {5.0f, 0.0f, 10.0f, 0.5f}, {-3.0f, 0.0f, 10.0f, 0.0f}, {12.0f, 0.0f, 10.0f, 1.0f},
        {7.0f, 4.0f, 4.0f, 1.0f},  {-7.0f, 4.0f, 4.0f, 1.0f},  {NaN, 0.0f, 1.0f, 1.0f},
        {3.0f, 2.0f, 6.0f, 0.25f},
    };
    for (const auto& Case : Cases)
    {
        UEAIProperty* Property = MakeProperty("Norm", Case.Value, Case.Min, Case.Max);
        EXPECT_FLOAT_EQ(Property->GetNormalizedValue(1), Case.Linear) << Case.Value;
        if (!std::isnan(Case.Value))
        {
            EXPECT_FLOAT_EQ(Property->GetNormalizedValue(0), 1.0f / (1.0f + std::exp(-Case.Value)))
                << Case.Value;
        }
    }
    // Native 1513 hands the form on.
    UEAIProperty* Property = MakeProperty("NativeNorm", 2.0f, 0.0f, 8.0f);
    alignas(16) u8 Locals[16] = {};
    FNativeCallHarness Harness(Resolver(), Locals);
    float Result = 0.0f;
    EXPECT_TRUE(Harness
                    .Call(Property, static_cast<FNativeFunction>(&UEAIProperty::execGetNormalizedValue),
                          "True", &Result)
                    .EndStepped);
    EXPECT_FLOAT_EQ(Result, 0.25f);
}

TEST_F(StrategiesTest, ScoresAreWeightedSumsTimesTheMultiplier)
{
    AEAIPawn* Pawn = World->AIPawn;
    Pawn->AIProperties[0] = MakeProperty("P0", 0.5f);
    Pawn->AIProperties[3] = MakeProperty("P3", 1.0f);
    Strategy->Weights[2][0] = 4.0f;
    Strategy->Weights[2][3] = -1.0f;
    Strategy->Weights[2][5] = 9.0f; // its property is missing: adds nothing
    Strategy->ActionSettings[2].Multiplier = 3.0f;
    EXPECT_FLOAT_EQ(Strategy->ScoreAction(Pawn, 2), (0.5f * 4.0f - 1.0f) * 3.0f);
    // All weights 0: impossible, not 0; no pawn: 0; not allowed: impossible.
    EXPECT_EQ(Strategy->ScoreAction(Pawn, 4), STRATEGY_ImpossibleScore);
    EXPECT_EQ(Strategy->ScoreAction(nullptr, 2), 0.0f);
    Pawn->ActionAllowed[2] = 0;
    EXPECT_EQ(Strategy->ScoreAction(Pawn, 2), STRATEGY_ImpossibleScore);
    // A sum that cancels to exactly 0 is impossible too.
    Pawn->ActionAllowed[2] = 1;
    Strategy->Weights[2][3] = -2.0f;
    EXPECT_EQ(Strategy->ScoreAction(Pawn, 2), STRATEGY_ImpossibleScore);
}

TEST_F(StrategiesTest, SetupKeepsAtLeastFourRowsWithCountsOfZero)
{
    AddMembers(2);
    Strategy->SetupMembers();
    EXPECT_EQ(Strategy->RowCount, 4);
    EXPECT_EQ(Strategy->ScoreRows.Num(), 0);
    EXPECT_GE(Strategy->ScoreRows.Max(), 4);
    EXPECT_EQ(Strategy->AssignedAction.Num(), 0);
    EXPECT_EQ(Strategy->ScoreRows.GetData()[0].RowPawn, World->AIPawn);
    EXPECT_EQ(Strategy->ScoreRows.GetData()[1].RowPawn, PawnOf(Controllers[1]));
    EXPECT_EQ(Strategy->ScoreRows.GetData()[2].RowPawn, nullptr);

    // The same slot count keeps the storage; spare rows are cleared again.
    FStrategyScoreRow* Rows = Strategy->ScoreRows.GetData();
    SetScores(Strategy, 3, {5, 5, 5, 5, 5, 5, 5});
    Strategy->AssignedAction.GetData()[3] = 4;
    Strategy->SetupMembers();
    EXPECT_EQ(Strategy->ScoreRows.GetData(), Rows);
    EXPECT_EQ(Strategy->ScoreRows.GetData()[3].Scores.GetData()[6], 0.0f);
    EXPECT_EQ(Assigned(Strategy, 3), 0);

    // A fifth member rebuilds the rows for five.
    Controllers.push_back(AddMember("M2"));
    Controllers.push_back(AddMember("M3"));
    Controllers.push_back(AddMember("M4"));
    for (s32 i = 2; i < 5; i++)
        Strategy->Members.AddItem(Controllers[i]->StrategyAssignment);
    Strategy->SetupMembers();
    EXPECT_EQ(Strategy->RowCount, 5);
    EXPECT_EQ(Strategy->ScoreRows.GetData()[4].RowPawn, PawnOf(Controllers[4]));
}

TEST_F(StrategiesTest, ScoringSkipsDeadPawnsAndKeepsTheirOldScores)
{
    AddMembers(2);
    // Without a player pawn the single-player refresh keeps the values set here.
    World->Player->Pawn = nullptr;
    for (AEAIController* C : Controllers)
        PawnOf(C)->AIProperties[1] = MakeProperty("Time" + std::string(C->GetName()), 0.5f);
    Strategy->Weights[5][1] = 2.0f;
    Strategy->SetupMembers();
    SetScores(Strategy, 1, {7, 7, 7, 7, 7, 7, 7});
    PawnOf(Controllers[1])->Health = 0;
    Strategy->ScoreAllMembers();
    EXPECT_FLOAT_EQ(Strategy->ScoreRows.GetData()[0].Scores.GetData()[5], 1.0f);
    EXPECT_EQ(Strategy->ScoreRows.GetData()[0].Scores.GetData()[1], STRATEGY_ImpossibleScore);
    EXPECT_EQ(Strategy->ScoreRows.GetData()[1].Scores.GetData()[5], 7.0f);
}

// The greedy assignment over scores set directly.
TEST_F(StrategiesTest, AssignmentIsGreedyUnderCapsAndFlags)
{
    AddMembers(3);
    Strategy->SetupMembers();
    const float X = STRATEGY_ImpossibleScore;
    SetScores(Strategy, 0, {X, 5, 9, X, X, X, X});
    SetScores(Strategy, 1, {X, 5, 9, X, X, X, X});
    SetScores(Strategy, 2, {X, 8, 8, X, 1, X, X});
    Strategy->ActionSettings[2].Cap = 1;
    Strategy->AssignActions();
    // Member 0 takes the one action 2 (tie with member 1: the lower member);
    // member 2's tie of 8 goes to the lower action; member 1 gets action 1.
    EXPECT_EQ(Assigned(Strategy, 0), 2);
    EXPECT_EQ(Assigned(Strategy, 2), 1);
    EXPECT_EQ(Assigned(Strategy, 1), 1);
    EXPECT_EQ(Strategy->StepIndex, 2);

    // Cap 0 and a switched-off action are never handed out; a negative cap
    // hands one action to everybody.
    Strategy->ActionSettings[2].Cap = 0;
    Strategy->ActionSettings[1].ActionFlags = SACTIONF_Off;
    Strategy->AssignActions();
    EXPECT_EQ(Assigned(Strategy, 0), 2); // unchanged: nothing left for it
    EXPECT_EQ(Assigned(Strategy, 2), 4);
    Strategy->ActionSettings[2].Cap = -1;
    Strategy->ActionSettings[1].ActionFlags = 0;
    Strategy->AssignActions();
    EXPECT_EQ(Assigned(Strategy, 0), 2);
    EXPECT_EQ(Assigned(Strategy, 1), 2);
    EXPECT_EQ(Assigned(Strategy, 2), 1);
}

TEST_F(StrategiesTest, NothingAllowedAssignsNothing)
{
    AddMembers(3);
    for (AEAIController* C : Controllers)
    {
        PawnOf(C)->AIProperties[0] = MakeProperty("H" + std::string(C->GetName()), 1.0f);
        for (u8& Allowed : PawnOf(C)->ActionAllowed)
            Allowed = 0;
    }
    for (s32 a = 0; a < SACTION_Count; a++)
        Strategy->Weights[a][0] = 1.0f;
    Strategy->SetupMembers();
    Strategy->ScoreAllMembers();
    for (s32 i = 0; i < 3; i++)
        for (s32 a = 0; a < SACTION_Count; a++)
            EXPECT_EQ(Strategy->ScoreRows.GetData()[i].Scores.GetData()[a], STRATEGY_ImpossibleScore);
    Strategy->AssignedAction.GetData()[1] = 5;
    Strategy->AssignActions();
    EXPECT_EQ(Assigned(Strategy, 0), 0);
    EXPECT_EQ(Assigned(Strategy, 1), 5); // untouched
    EXPECT_EQ(Strategy->StepIndex, 2);
}

TEST_F(StrategiesTest, ABusyMemberKeepsItsActionAndGetsTheNewOneWhenFree)
{
    AddMembers(2);
    Strategy->SetupMembers();
    const float X = STRATEGY_ImpossibleScore;
    SetScores(Strategy, 0, {X, X, X, X, 9, X, X});
    SetScores(Strategy, 1, {X, X, X, X, 8, 2, X});
    Strategy->ActionSettings[4].Cap = 1;
    Strategy->SentAction.GetData()[0] = 1;
    Strategy->AssignedAction.GetData()[0] = 1;
    PawnOf(Controllers[0])->StrategyFlags |= STRATPAWN_Busy;
    Strategy->AssignActions();
    EXPECT_EQ(Assigned(Strategy, 0), 1);
    EXPECT_EQ(Pending(Strategy, 0), 4);
    EXPECT_EQ(Assigned(Strategy, 1), 5); // action 4 is full with the busy member

    // Steps 1 and 0: member 1 gets its order; member 0 is still busy.
    Strategy->StepMember();
    Strategy->StepMember();
    EXPECT_EQ(AssignmentOf(Controllers[1])->Orders,
              (std::vector<std::pair<std::string, std::string>>{{"s_Attack", "ThrowGrenade"}}));
    EXPECT_TRUE(AssignmentOf(Controllers[0])->Orders.empty());
    // Free again: its first step applies the waiting action and sends it.
    PawnOf(Controllers[0])->StrategyFlags &= ~STRATPAWN_Busy;
    Strategy->StepIndex = 0;
    Strategy->StepMember();
    EXPECT_EQ(Pending(Strategy, 0), 0);
    EXPECT_EQ(Sent(Strategy, 0), 4);
    EXPECT_EQ(AssignmentOf(Controllers[0])->Orders,
              (std::vector<std::pair<std::string, std::string>>{{"s_Attack", "MoveToOptimalDistance"}}));
}

TEST_F(StrategiesTest, StepsCountDownOneMemberACall)
{
    AddMembers(4);
    Strategy->SetupMembers();
    for (s32 i = 0; i < 4; i++)
        Strategy->AssignedAction.GetData()[i] = u8(i + 1);
    Strategy->SentAction.GetData()[1] = 2; // already sent: skipped
    Strategy->StepIndex = 3;
    std::vector<std::string> Sequence;
    for (s32 Step = 0; Step < 5; Step++)
    {
        Strategy->StepMember();
        Sequence.push_back(std::to_string(Strategy->StepIndex));
    }
    EXPECT_EQ(Sequence, (std::vector<std::string>{"2", "1", "0", "-1", "-1"}));
    const char* const Labels[] = {"Stun", nullptr, "TakeCoverAndAttack", "MoveToOptimalDistance"};
    for (s32 i = 0; i < 4; i++)
    {
        UTestStrategyAssignment* Assignment = AssignmentOf(Controllers[i]);
        if (!Labels[i])
            EXPECT_TRUE(Assignment->Orders.empty());
        else
        {
            ASSERT_EQ(Assignment->Orders.size(), 1u) << i;
            EXPECT_EQ(Assignment->Orders[0].second, Labels[i]);
        }
        EXPECT_EQ(Sent(Strategy, i), i + 1);
    }
    // ResendOrder sends the same order again and is cleared.
    PawnOf(Controllers[0])->StrategyFlags |= STRATPAWN_ResendOrder;
    Strategy->StepIndex = 0;
    Strategy->StepMember();
    EXPECT_EQ(AssignmentOf(Controllers[0])->Orders.size(), 2u);
    EXPECT_FALSE(PawnOf(Controllers[0])->StrategyFlags & STRATPAWN_ResendOrder);
}

TEST_F(StrategiesTest, TheStepReleasesCoverAndTurretAndSurvivesMissingLinks)
{
    AddMembers(2);
    Strategy->SetupMembers();
    ATestPatrolPoint* Cover = World->AddPatrolPoint("Cover", {0, 0, 0, 0});
    Cover->NavFlags = 0x10000 | 0x4;
    Controllers[0]->AssignedNavPoint = Cover;
    Strategy->AssignedAction.GetData()[0] = SACTION_TakeCoverAndAttack;
    AActor* Turret = World->AddActor<ATestActor>("Turret");
    World->Group->TurretReservations.AddItem({Turret, GROUPTURRET_Reserved});
    AEAIPawn* Gunner = PawnOf(Controllers[0]);
    Gunner->StrategyFlags |= STRATPAWN_OnTurret;
    Gunner->ReservedTurret = Turret;
    Strategy->StepIndex = 0;
    Strategy->StepMember();
    EXPECT_EQ(Cover->NavFlags, 0x4u); // the reservation mark is gone
    EXPECT_EQ(Controllers[0]->AssignedNavPoint, nullptr);
    EXPECT_FALSE(Gunner->StrategyFlags & STRATPAWN_OnTurret);
    EXPECT_EQ(Gunner->ReservedTurret, nullptr);
    EXPECT_EQ(World->Group->TurretReservations[0].Flags, 0u);

    // A pawn without controller still gets its cover order; a member
    // removed since the assignment is a step that sends nothing.
    PawnOf(Controllers[1])->Controller = nullptr;
    Strategy->AssignedAction.GetData()[1] = SACTION_TakeCoverAndAttack;
    Strategy->StepIndex = 1;
    Strategy->StepMember();
    EXPECT_EQ(AssignmentOf(Controllers[1])->Orders.size(), 1u);
    Strategy->Members.Remove(1, 1);
    Strategy->StepIndex = 1;
    Strategy->StepMember();
    EXPECT_EQ(Strategy->StepIndex, 0);
}

// Eleven members (past the ten the tables once held) and seventeen (past
// the assignment's table on the stack), each with one member listed twice.
TEST_F(StrategiesTest, LargeGroupsAndARepeatedMemberStayInsideTheirTables)
{
    AddMembers(17);
    for (const s32 Count : {11, 17})
    {
        UEStrategyGenericNPC* Large = MakeGeneric(("Large" + std::to_string(Count)).c_str());
        for (s32 i = 0; i < Count; i++)
            Large->Members.AddItem(Controllers[i]->StrategyAssignment);
        Large->Members.AddItem(Controllers[3]->StrategyAssignment); // listed twice
        Large->SetupMembers();
        for (s32 i = 0; i <= Count; i++)
            SetScores(Large, i, {0, 1, 2, 3, 4, 5, float(6 + i)});
        Large->ActionSettings[6].Cap = Count;
        Large->AssignActions();
        for (s32 i = 0; i < Count; i++)
            EXPECT_EQ(Assigned(Large, i), 6) << Count << " " << i;
        EXPECT_EQ(Assigned(Large, Count), 0) << Count; // the repeat takes no share
        EXPECT_EQ(Large->StepIndex, Count);
        Large->ReassignMember(PawnOf(Controllers[3]));
        EXPECT_EQ(Assigned(Large, 3), 6);
    }
}

TEST_F(StrategiesTest, ReassignmentCountsTheOthersSentActionsByEquality)
{
    AddMembers(3);
    Strategy->SetupMembers();
    AEAIPawn* Pawn = PawnOf(Controllers[0]);
    Pawn->AIProperties[0] = MakeProperty("Re", 1.0f);
    Strategy->Weights[2][0] = 9.0f;
    Strategy->Weights[1][0] = 1.0f;
    Strategy->ActionSettings[2].Cap = 2;
    Strategy->SentAction.GetData()[1] = 2;
    Strategy->SentAction.GetData()[2] = 2;
    Strategy->StepIndex = -1;
    Strategy->ReassignMember(Pawn);
    EXPECT_EQ(Assigned(Strategy, 0), 1); // action 2 is full: exactly at its cap
    EXPECT_EQ(Strategy->StepIndex, 0);
    // Past its cap the action opens again (the test is equality).
    Strategy->ActionSettings[2].Cap = 1;
    Strategy->ReassignMember(Pawn);
    EXPECT_EQ(Assigned(Strategy, 0), 2);
    // Nothing open: no choice, StepIndex stays.
    for (FStrategyActionSettings& Settings : Strategy->ActionSettings)
        Settings.ActionFlags = SACTIONF_Off;
    Strategy->StepIndex = -1;
    Strategy->ReassignMember(Pawn);
    EXPECT_EQ(Strategy->StepIndex, -1);
    // A dead pawn or a stranger changes nothing.
    Pawn->Health = 0;
    Strategy->ReassignMember(Pawn);
    Strategy->ReassignMember(World->PlayerPawn);
    EXPECT_EQ(Assigned(Strategy, 0), 2);
}

TEST_F(StrategiesTest, AvailabilityOfMembers)
{
    UEStrategyKidnap* Kidnap = new (Pkg, N("Kidnap")) UEStrategyKidnap;
    Kidnap->Group = World->Group;
    AEAIPawn* Pawn = World->AIPawn;
    AEAIController* AI = World->AI;
    struct
    {
        u32 PawnBits;
        s32 TurretUse;
        u32 AIBits;
        s32 Health;
        s32 Generic, KidnapAnswer;
    } const Cases[] = {
        {0, 0, 0, 100, 1, 1},
        {STRATPAWN_Unavailable, 0, 0, 100, 0, 1},
        {STRATPAWN_OnTurret, 0, 0, 100, 1, 0}, // the generic test takes it off the turret
        {STRATPAWN_OnTurret, 1, 0, 100, 0, 0},
        {0, 1, 0, 100, 0, 0},
        {0, 0, AIF_Blocked, 100, 0, 0},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& Case : Cases)
    {
        for (UEStrategyPattern* S :
             {static_cast<UEStrategyPattern*>(Strategy), static_cast<UEStrategyPattern*>(Kidnap)})
        {
            Pawn->StrategyFlags = Case.PawnBits;
            AI->TurretUseState = Case.TurretUse;
            AI->AIFlags = Case.AIBits;
            Pawn->Health = Case.Health;
            EXPECT_EQ(S->CanMemberAct(Pawn), S == Strategy ? Case.Generic : Case.KidnapAnswer)
                << Case.PawnBits << " " << Case.TurretUse << " " << Case.AIBits << " " << Case.Health;
        }
    }
    EXPECT_EQ(Strategy->CanMemberAct(nullptr), 0);
    Pawn->Controller = nullptr;
    EXPECT_EQ(Strategy->CanMemberAct(Pawn), 1);
    EXPECT_EQ(Kidnap->CanMemberAct(Pawn), 1);
    Pawn->Controller = AI;

    // Leaving the turret: OnTurret and Busy go, ReadyFlag takes its saved
    // copy, the turret is freed and the pawn keeps its reference.
    AActor* Turret = World->AddActor<ATestActor>("Gun");
    World->Group->TurretReservations.AddItem({Turret, GROUPTURRET_Reserved});
    Pawn->Health = 100;
    AI->AIFlags = 0;
    AI->TurretUseState = 0;
    Pawn->StrategyFlags = STRATPAWN_OnTurret | STRATPAWN_Busy;
    Pawn->EPawnFlags0 = EPAWN0_ReadySaved;
    Pawn->ReservedTurret = Turret;
    EXPECT_EQ(Strategy->CanMemberAct(Pawn), 1);
    EXPECT_EQ(Pawn->StrategyFlags, 0u);
    EXPECT_EQ(Pawn->EPawnFlags0, EPAWN0_ReadySaved | EPAWN0_Ready);
    EXPECT_EQ(World->Group->TurretReservations[0].Flags, 0u);
    EXPECT_EQ(Pawn->ReservedTurret, Turret);
}

// The pool, with the class defaults giving each class its type number.
class StrategyPoolTest : public StrategyWorldTest
{
protected:
    void SetUp() override
    {
        StrategyWorldTest::SetUp();
        UClass* const Classes[STRATEGY_TypeCount] = {
            UEStrategyPattern::StaticClass(),        UEStrategyCoverAttack::StaticClass(),
            UEStrategyMilitary::StaticClass(),       UEStrategyKidnap::StaticClass(),
            UEStrategyTurretReaction::StaticClass(), UEStrategyAllAttack::StaticClass(),
        };
        for (s32 Type = 0; Type < STRATEGY_TypeCount; Type++)
        {
            u8* Type_ = DefaultStrategyType(Classes[Type]);
            ASSERT_NE(Type_, nullptr);
            SavedTypes[Type] = *Type_;
            *Type_ = u8(Type);
        }
        Factory = new (Pkg, N("Factory")) UEStrategyFactory;
        Factory->FactoryFlags = 0;
        Factory->PoolOwner = World->Info;
        for (UEStrategyPattern*& Entry : Factory->Pool)
            Entry = nullptr;
    }
    void TearDown() override
    {
        UClass* const Classes[STRATEGY_TypeCount] = {
            UEStrategyPattern::StaticClass(),        UEStrategyCoverAttack::StaticClass(),
            UEStrategyMilitary::StaticClass(),       UEStrategyKidnap::StaticClass(),
            UEStrategyTurretReaction::StaticClass(), UEStrategyAllAttack::StaticClass(),
        };
        for (s32 Type = 0; Type < STRATEGY_TypeCount; Type++)
            if (u8* Type_ = DefaultStrategyType(Classes[Type])) *Type_ = SavedTypes[Type];
        StrategyWorldTest::TearDown();
    }
    // The type byte of a class's default object, found at the field's place
    // in a live strategy: default objects are raw property blocks, not C++
    // objects of their class, so they are not reached through a class cast.
    u8* DefaultStrategyType(UClass* Class)
    {
        UObject* Defaults = Class->GetDefaultObject();
        if (!Defaults) return nullptr;
        if (!TypeOffset)
        {
            auto* Probe = new (Pkg, N("TypeProbe")) UEStrategyPattern;
            TypeOffset = reinterpret_cast<u8*>(&Probe->StrategyType) - reinterpret_cast<u8*>(Probe);
        }
        return reinterpret_cast<u8*>(Defaults) + TypeOffset;
    }
    UEStrategyFactory* Factory = nullptr;
    u8 SavedTypes[STRATEGY_TypeCount] = {};
    ptrdiff_t TypeOffset = 0;
};

TEST_F(StrategyPoolTest, FillingCreatesThirteenStrategiesBesideTheOwner)
{
    EXPECT_EQ(Factory->GetStrategy(1), nullptr); // not filled yet
    Factory->PoolOwner = nullptr;
    Factory->FillPool();
    EXPECT_EQ(Factory->FactoryFlags, 0u);
    Factory->PoolOwner = World->Info;
    Factory->FillPool();
    EXPECT_EQ(Factory->FactoryFlags, STRATFACTORY_Filled);
    const u8 Types[] = {0, 0, 2, 2, 2, 2, 1, 3, 3, 4, 4, 5, 5};
    for (s32 i = 0; i < 13; i++)
    {
        ASSERT_NE(Factory->Pool[i], nullptr) << i;
        EXPECT_EQ(Factory->Pool[i]->StrategyType, Types[i]) << i;
        EXPECT_EQ(Factory->Pool[i]->GetOuter(), World->Info->GetOuter());
    }
    EXPECT_TRUE(UEStrategyCoverAttack::CastObject(Factory->Pool[6]));
    EXPECT_TRUE(UEStrategyKidnap::CastObject(Factory->Pool[7]));
    EXPECT_TRUE(UEStrategyAllAttack::CastObject(Factory->Pool[12]));
    EXPECT_EQ(Factory->Pool[13], nullptr);
    EXPECT_EQ(Factory->CreateStrategy(6), nullptr);
}

TEST_F(StrategyPoolTest, RequestsTakeFreeStrategiesThenEmptyEntriesThenNothing)
{
    Factory->FillPool();
    EXPECT_EQ(Factory->GetStrategy(1), Factory->Pool[6]);
    Factory->Pool[7]->StrategyFlags |= STRATEGY_InUse;
    EXPECT_EQ(Factory->GetStrategy(3), Factory->Pool[8]);
    Factory->Pool[8]->StrategyFlags |= STRATEGY_InUse;
    UEStrategyPattern* Created = Factory->GetStrategy(3);
    ASSERT_NE(Created, nullptr);
    EXPECT_EQ(Factory->Pool[13], Created);
    EXPECT_EQ(Created->StrategyType, 3);
    Created->StrategyFlags |= STRATEGY_InUse;
    Factory->GetStrategy(3)->StrategyFlags |= STRATEGY_InUse;
    Factory->GetStrategy(3)->StrategyFlags |= STRATEGY_InUse;
    EXPECT_NE(Factory->Pool[15], nullptr);
    EXPECT_EQ(Factory->GetStrategy(3), nullptr); // all 16 used
    // Native 1312 reads its type through the reference.
    alignas(16) u8 Locals[16] = {};
    s32 Type = 1;
    std::memcpy(Locals, &Type, sizeof(Type));
    UClass* Holder = MakeClass("PoolLocals");
    UFunction* Scope = AddFunction(Holder, "Locals");
    AddProperty<UIntProperty>(Scope, "TypeLocal")->Offset = 0;
    FNativeCallHarness Harness(Resolver(), Locals);
    UObject* Result = nullptr;
    EXPECT_TRUE(Harness
                    .Call(Factory, static_cast<FNativeFunction>(&UEStrategyFactory::execGetStrategy),
                          "LocalVariable TypeLocal", &Result)
                    .EndStepped);
    EXPECT_EQ(Result, Factory->Pool[6]);
    // Without an owner nothing is created.
    Factory->PoolOwner = nullptr;
    EXPECT_EQ(Factory->CreateStrategy(2), nullptr);
}

} // namespace

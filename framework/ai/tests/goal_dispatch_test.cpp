// The goal runner: no goal, the script goal types, "Start" until a goal is
// initialised, "End" and "Fail" by the executor's result, the frame time on
// every execution, and the Idle and TakeTurret executors.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/steering_fixture.h"

#include "core/base/program_variant.h"
#include "core/object/properties.h"

#include <gtest/gtest.h>

namespace
{

class GoalDispatchTest : public AISteeringTest
{
protected:
    void SetUp() override
    {
        AISteeringTest::SetUp();
        GoalClass = MakeClass("DispatchGoal", UEGoalMain::StaticClass());
        for (const char* Event : {"Start", "End", "Fail"})
            AddRecordingHandler(GoalClass, Event, 1);
        // "Execute" (controller, frame time) answers true.
        UFunction* Execute = AddFunction(GoalClass, "Execute");
        AddProperty<UObjectProperty>(Execute, "Controller", CPF_Parm);
        AddProperty<UFloatProperty>(Execute, "FrameTime", CPF_Parm);
        AddProperty<UBoolProperty>(Execute, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Execute, "Native 4010 NameConst Execute EndFunctionParms Return True");
        FinishClass(GoalClass);
        List = World->AddActor<TNeutralActorSlots<AEGoalList>>("Goals");
        List->CurrentGoal = nullptr;
        GTickDeltaTime = 0.25f;
        SavedReader = GReadTurretState;
    }
    void TearDown() override
    {
        GReadTurretState = SavedReader;
        AISteeringTest::TearDown();
    }
    UEGoalMain* MakeGoal(const char* Name, u8 Type)
    {
        UEGoalMain* Goal = static_cast<UEGoalMain*>(Spawn(GoalClass, Name));
        Goal->GoalType = Type;
        Goal->RefCount = 1;
        return Goal;
    }
    // A turret whose "ReserveTurret" answers bAccept.
    AActor* MakeTurret(bool bAccept)
    {
        UClass* Class = MakeClass(bAccept ? "AcceptingTurret" : "RefusingTurret", ATestActor::StaticClass());
        AddRecordingHandler(Class, "GetLocationNearTurret");
        UFunction* Reserve = AddFunction(Class, "ReserveTurret");
        AddProperty<UObjectProperty>(Reserve, "Controller", CPF_Parm);
        AddProperty<UBoolProperty>(Reserve, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Reserve, bAccept
                                    ? "Native 4010 NameConst ReserveTurret EndFunctionParms Return True"
                                    : "Native 4010 NameConst ReserveTurret EndFunctionParms Return False");
        FinishClass(Class);
        AActor* Turret = static_cast<AActor*>(Spawn(Class, bAccept ? "TurretA" : "TurretR"));
        Turret->Level = World->Level;
        Turret->LevelInfo = World->Info;
        return Turret;
    }

    UClass* GoalClass = nullptr;
    AEGoalList* List = nullptr;
    void (*SavedReader)(AActor*, FTurretState&) = nullptr;
};

TEST_F(GoalDispatchTest, WithoutAGoalNothingRunsAndAScriptTypeReachesScript)
{
    AI->GoalList = nullptr;
    EXPECT_FALSE(AI->RunCurrentGoal());
    AI->GoalList = List;
    EXPECT_FALSE(AI->RunCurrentGoal());
    EXPECT_TRUE(EventNames().empty());

    UEGoalMain* Script = MakeGoal("ScriptGoal", 27);
    List->CurrentGoal = Script;
    EXPECT_TRUE(AI->RunCurrentGoal()); // the event's answer
    EXPECT_EQ(EventsOf(Script), std::vector<std::string>{"Execute"});
    EXPECT_EQ(Script->RefCount, 1);
    EXPECT_EQ(Script->ElapsedTime, 0.0f);
    // Handed to the executor step directly, a script type counts as running.
    EXPECT_FALSE(AI->ExecuteGoal(Script));
    EXPECT_EQ(Script->ElapsedTime, 0.25f);
}

TEST_F(GoalDispatchTest, TheResultEndsFailsOrKeepsTheGoalAndTheTimeGrowsAlways)
{
    AI->GoalList = List;
    struct FCase
    {
        u8 Type;
        const char* Event; // fired by the first execution, or none
    };
    // The single-player throw fails without a target, and its stun attacks
    // a missing target, which ends it.
    const FCase Cases[] = {{12, "End"},  {19, GBuildSinglePlayer ? "Fail" : "End"},
                           {6, nullptr}, {18, GBuildSinglePlayer ? "End" : nullptr},
                           {7, "End"},   {20, "Fail"}};
    for (const FCase& C : Cases)
    {
        Recorded.clear();
        UEGoalMain* Goal = MakeGoal(("Typed" + std::to_string(C.Type)).c_str(), C.Type);
        Goal->GoalFlags |= GOALF_Initialized;
        List->CurrentGoal = Goal;
        EXPECT_EQ(AI->RunCurrentGoal(), C.Event != nullptr) << int(C.Type);
        EXPECT_EQ(AI->ExecuteGoal(Goal), C.Event != nullptr) << int(C.Type);
        const std::vector<std::string> Expected =
            C.Event ? std::vector<std::string>{C.Event, C.Event} : std::vector<std::string>{};
        EXPECT_EQ(EventsOf(Goal), Expected) << int(C.Type);
        EXPECT_EQ(Goal->ElapsedTime, 0.5f) << int(C.Type);
        EXPECT_EQ(Goal->RefCount, 1) << int(C.Type);
    }
}

TEST_F(GoalDispatchTest, AnIdleGoalStartsOnceStopsThePawnAndTurnsToItsFocusOrTarget)
{
    AI->GoalList = List;
    UEGoalMain* Idle = MakeGoal("Idle", 0);
    List->CurrentGoal = Idle;
    Pawn->Velocity = {50, 0, 0, 0};
    EXPECT_FALSE(AI->RunCurrentGoal());
    EXPECT_EQ(EventsOf(Idle), std::vector<std::string>{"Start"});
    EXPECT_TRUE(IsZero(Pawn->Velocity));
    EXPECT_NE(Idle->GoalFlags & GOALF_Initialized, 0u);
    EXPECT_EQ(Pawn->EventNamesSeen().back(), "PlayBlend");
    AI->RunCurrentGoal();
    EXPECT_EQ(EventsOf(Idle), std::vector<std::string>{"Start"}); // not again

    // The focus wins while the flag is clear; the target otherwise, faced
    // with the flag and copied without it.
    Pawn->Location = {0, 0, 0, 0};
    Goal->Location = {0, -300, 0, 0};
    Goal->Rotation = {0, 1234, 0};
    Idle->GoalTarget = Goal;
    Idle->GoalFocus = {0, 300, 0, 0};
    AI->RunCurrentGoal();
    EXPECT_EQ(LastRotateYawAndRate().first, 16383);
    Idle->GoalFlags |= GOALF_Flag;
    AI->RunCurrentGoal();
    EXPECT_EQ(LastRotateYawAndRate().first, -16383);
    Idle->GoalFlags &= ~u32(GOALF_Flag);
    Idle->GoalFocus = kZeroVector;
    AI->RunCurrentGoal();
    EXPECT_EQ(LastRotateYawAndRate().first, 1234);
}

TEST_F(GoalDispatchTest, ATurretIsTakenFromWithin100UnitsAndNeverFromItsOwnController)
{
    AI->GoalList = List;
    UEGoalMain* Take = MakeGoal("Take", 20);
    Take->GoalFlags |= GOALF_Initialized;
    AActor* Turret = MakeTurret(true);
    Pawn->ReservedTurret = Turret;
    Pawn->AIGroup = World->Group;
    World->Group->StrategyRequestFlags = 0;
    static AController* Holder = nullptr;
    GReadTurretState = [](AActor*, FTurretState& Out) { Out = FTurretState{0, Holder}; };

    // Held by this controller, or unusable: fails at once.
    Holder = AI;
    EXPECT_EQ(AI->ExecGoalTakeTurret(Take), 2);
    Holder = nullptr;
    GReadTurretState = [](AActor*, FTurretState& Out) { Out = FTurretState{0x2, nullptr}; };
    EXPECT_EQ(AI->ExecGoalTakeTurret(Take), 2);
    GReadTurretState = [](AActor*, FTurretState& Out) { Out = FTurretState{0, nullptr}; };

    // The near place answers the origin: 101 units away fails untouched.
    Pawn->Location = {101, 0, 0, 0};
    EXPECT_EQ(AI->ExecGoalTakeTurret(Take), 2);
    EXPECT_EQ(AI->TurretUseState, 0);
    EXPECT_EQ(World->Group->StrategyRequestFlags, 0u);
    EXPECT_EQ(AI->UsedTurret, nullptr);
    EXPECT_EQ(EventsOf(Turret), std::vector<std::string>{"GetLocationNearTurret"}); // nothing reserved
    Recorded.clear();
    Pawn->Location = {100, 0, 0, 0};
    EXPECT_EQ(AI->ExecGoalTakeTurret(Take), 0);
    EXPECT_EQ(AI->TurretUseState, 1);
    EXPECT_EQ(AI->UsedTurret, Turret);
    EXPECT_EQ(World->Group->StrategyRequestFlags, u32(GROUPREQ_Update));
    EXPECT_EQ(EventsOf(Turret), (std::vector<std::string>{"GetLocationNearTurret", "ReserveTurret"}));
    EXPECT_EQ(AI->ExecGoalTakeTurret(Take), 0); // in use
    AI->TurretUseState = -1;                    // script ended the use
    EXPECT_EQ(AI->ExecGoalTakeTurret(Take), 2);
    EXPECT_EQ(AI->TurretUseState, 0);
    EXPECT_EQ(AI->UsedTurret, nullptr);

    // A refusing turret leaves the goal failed and the use state reset.
    Pawn->ReservedTurret = MakeTurret(false);
    EXPECT_EQ(AI->ExecGoalTakeTurret(Take), 2);
    EXPECT_EQ(AI->TurretUseState, 0);
    EXPECT_EQ(AI->UsedTurret, nullptr);
}

} // namespace

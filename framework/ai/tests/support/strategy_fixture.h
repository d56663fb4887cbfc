// Test support of the strategy and group tests: the framework world with a
// script assignment class (a native recorder of the orders it is sent with
// the script field "AssignmentPawn"), members with their assignments, and
// generic strategies with plain weights and caps.
#pragma once

#include "framework/ai/ai_controller.h"
#include "framework/ai/strategies.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Records the state and label each order names.
class UTestStrategyAssignment : public UObject
{
    DECLARE_CLASS(UTestStrategyAssignment, UObject, 0, Core)
public:
    UTestStrategyAssignment() {}
    s32 GotoStateAndLabel(FName State, FName Label) override
    {
        Orders.push_back({*State, *Label});
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> Orders;
};

class StrategyWorldTest : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        RegisterTarsisEventNames();
        World = std::make_unique<FFrameworkWorld>(Pkg, "SW");
        AssignmentClass = MakeClass("MemberAssignment", UTestStrategyAssignment::StaticClass());
        AddProperty<UObjectProperty>(AssignmentClass, "AssignmentPawn")->PropertyClass =
            AEAIPawn::StaticClass();
        FinishClass(AssignmentClass);
        PawnField = FindFieldOfClass<UObjectProperty>(AssignmentClass, N("AssignmentPawn"));
        World->Group->TurretReservations.Empty();
        Prepare(World->AI, "AIAssignment");
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }

    // A new member of the world's group (controller and pawn) with its
    // assignment.
    ATestEAIController* AddMember(const std::string& Name)
    {
        ATestEAIController* Controller =
            World->AddMember((Name + "C").c_str(), (Name + "P").c_str(), World->Group);
        Prepare(Controller, (Name + "A").c_str());
        return Controller;
    }
    // Gives Controller an assignment naming its pawn, and clears the
    // strategy bits and AI properties of the pawn.
    void Prepare(ATestEAIController* Controller, const char* AssignmentName)
    {
        auto* Assignment = static_cast<UTestStrategyAssignment*>(Spawn(AssignmentClass, AssignmentName));
        SetAssignmentPawn(Assignment, static_cast<AEAIPawn*>(Controller->Pawn));
        Controller->StrategyAssignment = Assignment;
        Controller->AIFlags = 0;
        Controller->TurretUseState = 0;
        Controller->AssignedNavPoint = nullptr;
        AEAIPawn* Pawn = static_cast<AEAIPawn*>(Controller->Pawn);
        Pawn->StrategyFlags = 0;
        Pawn->ReservedTurret = nullptr;
        Pawn->EPawnFlags0 = 0;
        for (u8& Allowed : Pawn->ActionAllowed)
            Allowed = 1;
        for (UEAIProperty*& Property : Pawn->AIProperties)
            Property = nullptr;
    }
    void SetAssignmentPawn(UObject* Assignment, AEAIPawn* Pawn)
    {
        *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(Assignment) + PawnField->Offset) = Pawn;
    }
    static UTestStrategyAssignment* AssignmentOf(AEAIController* Controller)
    {
        return static_cast<UTestStrategyAssignment*>(Controller->StrategyAssignment);
    }
    static AEAIPawn* PawnOf(AEAIController* Controller) { return static_cast<AEAIPawn*>(Controller->Pawn); }

    // A property of Value within 0..1 (normalises to Value).
    UEAIProperty* MakeProperty(const std::string& Name, float Value, float Min = 0.0f, float Max = 1.0f)
    {
        UEAIProperty* Property = new (Pkg, N(Name.c_str())) UEAIProperty;
        Property->Value = Value;
        Property->MinValue = Min;
        Property->MaxValue = Max;
        return Property;
    }

    // A generic strategy with zero weights, multipliers 1, no caps (-1) and
    // every action on.
    UEStrategyGenericNPC* MakeGeneric(const char* Name)
    {
        UEStrategyGenericNPC* Strategy = new (Pkg, N(Name)) UEStrategyGenericNPC;
        Strategy->StepIndex = -1;
        Strategy->RowCount = 0;
        Strategy->StrategyType = STRATEGY_Military;
        Strategy->StrategyFlags = 0;
        Strategy->Group = World->Group;
        for (auto& Row : Strategy->Weights)
            for (float& Weight : Row)
                Weight = 0.0f;
        for (FStrategyActionSettings& Settings : Strategy->ActionSettings)
            Settings = {1.0f, -1, 0};
        return Strategy;
    }
    // Row Index's scores, set directly.
    static void SetScores(UEStrategyGenericNPC* Strategy, s32 Index, std::initializer_list<float> Scores)
    {
        float* Row = Strategy->ScoreRows.GetData()[Index].Scores.GetData();
        s32 a = 0;
        for (float Score : Scores)
            Row[a++] = Score;
    }
    // An instance of a script actor class in the world's level.
    template <class T> T* Place(UClass* Class, const char* Name)
    {
        return World->Place<T>(Spawn(Class, Name));
    }

    static u8 Assigned(UEStrategyGenericNPC* S, s32 i) { return S->AssignedAction.GetData()[i]; }
    static u8 Sent(UEStrategyGenericNPC* S, s32 i) { return S->SentAction.GetData()[i]; }
    static u8 Pending(UEStrategyGenericNPC* S, s32 i) { return S->PendingAction.GetData()[i]; }

    std::unique_ptr<FFrameworkWorld> World;
    UClass* AssignmentClass = nullptr;
    UObjectProperty* PawnField = nullptr;
};

// Test support for the goal executors: the steering world with the
// controller in the world's group and game, the player's framework pawn
// known, a goal list, 0.25 s ticks, bare goals of a type, and the route
// step's markers with a reachable floor under the pawn, where a route to
// the pawn's own spot arrives at once.
#pragma once

#include "framework/ai/goals.h"
#include "framework/ai/tests/support/steering_fixture.h"

class AIGoalTest : public AISteeringTest
{
protected:
    void SetUp() override
    {
        AISteeringTest::SetUp();
        AI->GroupAI = World->Group;
        AI->GameInfo = World->Game;
        World->Player->EPawn = World->PlayerPawn;
        Pawn->Location = {0, 0, 0, 0};
        List = World->AddActor<TNeutralActorSlots<AEGoalList>>("Goals");
        AI->GoalList = List;
        GTickDeltaTime = 0.25f;
    }
    UEGoalMain* MakeGoal(const char* Name, u8 Type)
    {
        UEGoalMain* Made = new (Pkg, N(Name)) UEGoalMain;
        Made->GoalType = Type;
        Made->RefCount = 1;
        return Made;
    }
    void GiveMarkers()
    {
        AI->DetourMarker = World->AddActor<ATestActor>("AvoidMarker");
        AI->MoveMarker = World->AddActor<ATestActor>("DestinationMarker");
        for (AActor* Marker : {AI->DetourMarker, AI->MoveMarker})
            Marker->AttachFlags |= AF_Movable;
    }
    // The pawn's spot is reachable and has a floor 150 units down at most.
    void StandOnReachableFloor()
    {
        Pawn->ReachableX.push_back(Pawn->Location.X);
        World->Traces.OnSegment(Pawn->Location, Pawn->Location - FVector{0, 0, 150, 0},
                                FScriptedTraces::Blocked(nullptr, Pawn->Location, {0, 0, 1, 0}, 0.5f));
    }

    AEGoalList* List = nullptr;
};

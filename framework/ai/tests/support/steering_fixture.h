// Test support for the AI controller's steering, avoidance and approach:
// the framework test world with the controller driving an event-noting AI
// pawn (its movement events and their first bytes kept, GetMoveSpeed
// answered from its table), clear traces by default, the level clock at 10 s
// and a tick of 0.01 s, and a goal actor to walk to.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "framework/tests/support/epawn_fixture.h"

#include "engine/actor/tests/support/test_actor.h"
#include "engine/gameplay/info.h"
#include "engine/world/level.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

class AISteeringTest : public EPawnTest
{
protected:
    const char* Prefix() const override { return "ST"; }
    std::vector<const char*> ExtraEvents() const override
    {
        return {"RotateTowardsRotator", "GetMoveSpeed", "PlayBlend"};
    }
    void SetUp() override
    {
        EPawnTest::SetUp();
        AI = World->AI;
        AI->AIPawn = Pawn;
        AI->Pawn = Pawn;
        Pawn->Controller = Pawn->AIController = AI;
        World->Traces.bClearByDefault = true;
        Goal = World->AddActor<ATestActor>("Goal");
        SavedDelta = GTickDeltaTime;
        GTickDeltaTime = 0.01f;
        World->Level->LevelTime = 10.0f;
        Pawn->LastDrawnTime = 0.0f; // off screen
    }
    void TearDown() override
    {
        GTickDeltaTime = SavedDelta;
        EPawnTest::TearDown();
    }
    // The yaw RotateTowardsRotator was last handed, and its turn rate.
    std::pair<s32, s32> LastRotateYawAndRate() const
    {
        for (auto It = Pawn->Events.rbegin(); It != Pawn->Events.rend(); ++It)
            if (It->Name == "RotateTowardsRotator")
            {
                s32 Words[4];
                std::memcpy(Words, It->Parms, sizeof(Words));
                return {Words[1], Words[3]};
            }
        return {-1, -1};
    }

    ATestEAIController* AI = nullptr;
    ATestActor* Goal = nullptr;
    float SavedDelta = 0.0f;
};

// Test support: an actor that notes the ticks it is given (delta and tick
// type) and answers 1.
#pragma once

#include "engine/actor/tests/support/test_actor.h"

#include <utility>
#include <vector>

class ATickNoter : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(ATickNoter, AActor, 0, Core)
public:
    ATickNoter() {}
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        Ticks.push_back({DeltaTime, TickType});
        return 1;
    }
    std::vector<std::pair<float, s32>> Ticks;
};

// A test actor for level-tick benchmarks: counts the ticks it gets.
#pragma once

#include "engine/actor/tests/support/test_actor.h"

class ATickCountActor : public ATestActor
{
    DECLARE_CLASS(ATickCountActor, ATestActor, 0, Core)
public:
    ATickCountActor() {}
    void TickScriptAndPhysics(float DeltaTime) override { Ticks += DeltaTime > 0.0f; }
    static inline u64 Ticks = 0;
};

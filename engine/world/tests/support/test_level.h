// Test support: a level object for tests of the level's lists and tick
// passes, and actors whose Tick records each call (the delta and the frame
// counter). The level's loading, destruction and tick slots answer
// neutrally until their code exists.
#pragma once

#include "core/io/block_file.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/world/level.h"

#include <vector>

class UTestLevel : public ULevel
{
    DECLARE_CLASS(UTestLevel, ULevel, 0, Core)
public:
    UTestLevel() {}
    void FinishLoad() override { UObject::FinishLoad(); }
    void DestroyObject() override { UObject::DestroyObject(); }
    void Serialize(FArchive& Ar) override { UObject::Serialize(Ar); }
    void MarkModified() override {}
    void Tick(s32, float) override {}
    void NotifyDetailChange(s32) override {}
};

class ATickRecorder : public ATestActor
{
    DECLARE_CLASS(ATickRecorder, ATestActor, 0, Core)
public:
    ATickRecorder() {}
    struct FTickCall
    {
        float Delta;
        u64 Frame;
    };
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        (void)TickType;
        Ticks.push_back({DeltaTime, GFrameCounter});
        Order().push_back(this);
        return 1;
    }
    std::vector<FTickCall> Ticks;
    // Every recorder's ticks, in order.
    static std::vector<ATickRecorder*>& Order()
    {
        static std::vector<ATickRecorder*> All;
        return All;
    }
};

// Test support: a concrete pawn for tests of the level's tick passes. It
// records its ticks and its off-frame updates; the pawn's movement,
// reachability and physics slots, and the actor slots it shares with the
// test actor, answer neutrally until their code exists.
#pragma once

#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/pawn.h"
#include "engine/world/trace_hit.h"

#include <vector>

class ATestPawn : public TNeutralActorSlots<APawn>
{
    DECLARE_CLASS(ATestPawn, APawn, 0, Core)
public:
    ATestPawn() {}

    std::vector<float> Ticks;
    std::vector<float> OffFrameUpdates;
    s32 TickPawnHook(float DeltaTime) override
    {
        OffFrameUpdates.push_back(DeltaTime);
        return 1;
    }

    void CallEvent(UFunction* Function, void* Parms) override { UObject::CallEvent(Function, Parms); }
    void RunStateCode(float DeltaSeconds) override { (void)DeltaSeconds; }
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        (void)TickType;
        Ticks.push_back(DeltaTime);
        return 1;
    }
    void SetBase(AActor* NewBase, const FVector& InFloorNormal, s32 Notify, s32 SkipBoneRefresh) override
    {
        (void)NewBase;
        (void)InFloorNormal;
        (void)Notify;
        (void)SkipBoneRefresh;
    }
    s32 IsReadyToTick(float DeltaTime) override
    {
        (void)DeltaTime;
        return 0;
    }
    void TickScriptAndPhysics(float DeltaTime) override { (void)DeltaTime; }
    void UpdateTimers(float DeltaTime) override { (void)DeltaTime; }
    void PostTick(float DeltaTime) override { (void)DeltaTime; }
    s32 CheckReachability(const FVector& Dest, AActor* Goal, s32 ReachFlags, s32 FlyTest) override
    {
        (void)Dest;
        (void)Goal;
        (void)ReachFlags;
        (void)FlyTest;
        return 0;
    }
    s32 IsNodeRejected(AActor* Node) override
    {
        (void)Node;
        return 0;
    }
    void StepSwimmingPhysics(float DeltaTime, s32 Iterations) override
    {
        (void)DeltaTime;
        (void)Iterations;
    }
    void UpdateRotation(float DeltaTime) override { (void)DeltaTime; }
    s32 GetShadow() override { return 0; }
};

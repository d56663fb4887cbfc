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
    void FinishLoad() override { UObject::FinishLoad(); }
    s32 GetCollisionResponseTo(AActor* Other) override
    {
        (void)Other;
        return 0;
    }
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        (void)TickType;
        Ticks.push_back(DeltaTime);
        return 1;
    }
    UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags) override
    {
        (void)Source;
        (void)TraceFlags;
        return nullptr;
    }
    UPrimitive* IsBlockingFor(AActor* Source, u32 TraceFlags) override
    {
        (void)Source;
        (void)TraceFlags;
        return nullptr;
    }
    s32 HasLineOfSightTo(const FVector& End, const FVector& Start, AActor* Target, s32 FlagA, s32 FlagB,
                         s32 FlagC) override
    {
        (void)End;
        (void)Start;
        (void)Target;
        (void)FlagA;
        (void)FlagB;
        (void)FlagC;
        return 0;
    }
    void RaiseBumpEvent(AActor* Other, FName HitBone) override
    {
        (void)Other;
        (void)HitBone;
    }
    s32 SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height) override
    {
        (void)SkipEncroachTest;
        (void)Radius;
        (void)Height;
        return 0;
    }
    void SetBase(AActor* NewBase, const FVector& InFloorNormal, s32 Notify, s32 SkipBoneRefresh) override
    {
        (void)NewBase;
        (void)InFloorNormal;
        (void)Notify;
        (void)SkipBoneRefresh;
    }
    void RaiseAnimEndEvent(s32 Channel) override { (void)Channel; }
    void TickAnimation(float DeltaTime) override { (void)DeltaTime; }
    void FinishAnim() override {}
    s32 PollFinishAnim(s32 Channel) override
    {
        (void)Channel;
        return 0;
    }
    s32 IsReadyToTick(float DeltaTime) override
    {
        (void)DeltaTime;
        return 0;
    }
    void TickScriptAndPhysics(float DeltaTime) override { (void)DeltaTime; }
    void UpdateTimers(float DeltaTime) override { (void)DeltaTime; }
    void PlayAnimWithNotify(s32 Channel, FName Sequence, s32 SyncChannel, FName StartBone, float BlendAlpha,
                            float TweenTime, s32 Loop, s32 OptionA, s32 OptionC) override
    {
        (void)Channel;
        (void)Sequence;
        (void)SyncChannel;
        (void)StartBone;
        (void)BlendAlpha;
        (void)TweenTime;
        (void)Loop;
        (void)OptionA;
        (void)OptionC;
    }
    void RemoveFromChangedList(s32 Flag) override { (void)Flag; }
    void RemoveOthersFromChangedList(AActor* ListOwner, s32 Flag) override
    {
        (void)ListOwner;
        (void)Flag;
    }
    s32 CanSeeActor(u8 Kind, const FVector& ViewerLocation, AActor* Viewer) override
    {
        (void)Kind;
        (void)ViewerLocation;
        (void)Viewer;
        return 0;
    }
    s32 CheckActorVisibility(AActor* Target) override
    {
        (void)Target;
        return 0;
    }
    s32 TraceVisibleFrom(const FVector& Viewpoint, AActor* Viewer) override
    {
        (void)Viewpoint;
        (void)Viewer;
        return 0;
    }
    void MakeNoise(u8 Kind, const FVector& Location, float Loudness, float Radius) override
    {
        (void)Kind;
        (void)Location;
        (void)Loudness;
        (void)Radius;
    }
    UPrimitive* PassesTraceQuery() override { return nullptr; }
    UPrimitive* PassesTraceQueryFlags() override { return nullptr; }
    void AddToLevelLists(s32 ZoneIndex) override { (void)ZoneIndex; }
    void RemoveFromLevelLists() override {}
    void AnimBlendParams(s32 Channel, float BlendAlpha, float InValue, float OutValue,
                         FName StartBone) override
    {
        (void)Channel;
        (void)BlendAlpha;
        (void)InValue;
        (void)OutValue;
        (void)StartBone;
    }
    void AnimBlendToAlpha(s32 Channel, float Target, float Time) override
    {
        (void)Channel;
        (void)Target;
        (void)Time;
    }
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

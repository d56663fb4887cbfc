// Test support: a concrete pawn for tests of the level's tick passes. It
// records its ticks and its off-frame updates. The pawn's own slots are the
// pawn's, except the zone update and the actor slots it shares with the test
// actor, which answer neutrally; TPawnSlots gives the same to test pawns of
// other pawn classes.
#pragma once

#include "engine/actor/tests/support/test_actor.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>
#include <utility>
#include <vector>

// The pawn's own slots over the neutral actor slots, for test pawns of any
// pawn class: what the pawn overrides of the actor stays the pawn's.
template <class TPawn> class TPawnSlots : public TNeutralActorSlots<TPawn>
{
public:
    UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags) override
    {
        return APawn::AcceptsTrace(Source, TraceFlags);
    }
    void RaiseBumpEvent(AActor* Other, FName HitBone) override { APawn::RaiseBumpEvent(Other, HitBone); }
    void SetBase(AActor* NewBase, const FVector& InFloorNormal, s32 Notify, s32 SkipBoneRefresh) override
    {
        APawn::SetBase(NewBase, InFloorNormal, Notify, SkipBoneRefresh);
    }
    void RaiseAnimEndEvent(s32 Channel) override { APawn::RaiseAnimEndEvent(Channel); }
    void PerformPhysics(float DeltaTime) override { APawn::PerformPhysics(DeltaTime); }
    void RaiseHitWallEvent(const FVector& HitNormal, AActor* Wall) override
    {
        APawn::RaiseHitWallEvent(HitNormal, Wall);
    }
    void HandleLanded(const FVector& HitNormal, AActor* Floor) override
    {
        APawn::HandleLanded(HitNormal, Floor);
    }
    void StepFallingPhysics(s32 Iterations, float DeltaTime) override
    {
        APawn::StepFallingPhysics(Iterations, DeltaTime);
    }
    void RaiseHitWallEventUnfiltered(const FVector& HitNormal, AActor* Wall) override
    {
        APawn::RaiseHitWallEventUnfiltered(HitNormal, Wall);
    }
    void MoveAndSlide(const FVector& GravityDir, const FVector& DesiredDir, const FVector& Delta,
                      FTraceHit& Hit, s32 StopAfterFirstBlock) override
    {
        APawn::MoveAndSlide(GravityDir, DesiredDir, Delta, Hit, StopAfterFirstBlock);
    }
    UPrimitive* PassesTraceQuery() override { return APawn::PassesTraceQuery(); }
};

class ATestPawn : public TPawnSlots<APawn>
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
    void TickScriptAndPhysics(float DeltaTime) override { (void)DeltaTime; }
    void UpdateTimers(float DeltaTime) override { (void)DeltaTime; }
};

// A pawn whose reachability (slot 112) records where it stood and what it
// asked, and answers 0x101 for the points whose X a test lists (0 for the
// others); with bWalks set the pawn's own walk answers instead.
class AReachPawn : public ATestPawn
{
    DECLARE_CLASS(AReachPawn, ATestPawn, 0, Core)
public:
    AReachPawn() {}
    s32 CheckReachability(const FVector& Dest, AActor* Goal, s32 ReachFlags, s32 FlyTest) override
    {
        Asked.push_back({Location, Dest});
        AskedFly.push_back(FlyTest);
        if (bWalks) return APawn::CheckReachability(Dest, Goal, ReachFlags, FlyTest);
        return std::find(ReachableX.begin(), ReachableX.end(), Dest.X) != ReachableX.end() ? 0x101 : 0;
    }
    bool bWalks = false;
    std::vector<float> ReachableX;
    std::vector<std::pair<FVector, FVector>> Asked; // where it stood, the point asked for
    std::vector<s32> AskedFly;
};

// Test support: a concrete actor class for tests of the actor object. The
// slots whose behaviour belongs to the actor's physics, attachment,
// trace-filter, visibility, animation and bookkeeping code answer
// neutrally here until that code exists; tests of those parts use the real
// slots. The tick road, the event gate and the state code are the actor's own.
#pragma once

#include "engine/actor/actor.h"
#include "engine/world/collision/trace_hit.h"

// The neutral slots over any actor class (TBase).
template <class TBase> class TNeutralActorSlots : public TBase
{
public:
    // Goes straight to UObject, so any load steps that AActor or TBase add in this slot do not
    // run.
    void FinishLoad() override { UObject::FinishLoad(); }
    // Other is not read, so the answer is the same 0 for every actor and for null.
    s32 GetCollisionResponseTo(AActor* Other) override
    {
        (void)Other;
        return 0;
    }
    // Null offers the trace no primitive, whatever the source and flags; IsBlockingFor below
    // answers the same way.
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
    // Touching and collision settings are the actor's own.
    void RaiseBumpEvent(AActor* Other, FName HitBone) override { AActor::RaiseBumpEvent(Other, HitBone); }
    // Names AActor and not TBase, so an override in a TBase derived from AActor would be bypassed;
    // RaiseBumpEvent above does the same.
    s32 SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height) override
    {
        return AActor::SetCollisionSize(SkipEncroachTest, Radius, Height);
    }
    // The request is dropped: the slot changes no attachment and notifies nobody, even when Notify
    // is set.
    void SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify, s32 SkipBoneRefresh) override
    {
        (void)NewBase;
        (void)FloorNormal;
        (void)Notify;
        (void)SkipBoneRefresh;
    }
    void RaiseAnimEndEvent(s32 Channel) override { (void)Channel; }
    void TickAnimation(float DeltaTime) override { (void)DeltaTime; }
    void FinishAnim() override {}
    // A constant 0 that does not depend on the channel, so a test cannot use it to learn whether
    // an animation has ended.
    s32 PollFinishAnim(s32 Channel) override
    {
        (void)Channel;
        return 0;
    }
    // Zone and volume state stays as the test left it, and no event comes from here even when
    // NoEvents is 0.
    void UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion) override
    {
        (void)NoEvents;
        (void)ResetRegion;
    }
    void RegisterInVolumes() override {}
    void UpdateMaterialFlags() override {}
    // A mode change asked for through this slot has no effect, so a test that needs a certain mode
    // must set it up another way.
    void SetPhysics(u8 NewMode, AActor* NewBase, const FVector& FloorNormal, s32 SkipFloorCheck) override
    {
        (void)NewMode;
        (void)NewBase;
        (void)FloorNormal;
        (void)SkipFloorCheck;
    }
    // A tick that reaches this slot moves nothing through it, however large the time step.
    void PerformPhysics(float DeltaTime) override { (void)DeltaTime; }
    void RaiseHitWallEvent(const FVector& HitNormal, AActor* Wall) override
    {
        (void)HitNormal;
        (void)Wall;
    }
    void HandleLanded(const FVector& HitNormal, AActor* Floor) override
    {
        (void)HitNormal;
        (void)Floor;
    }
    void StepFallingPhysics(s32 Iterations, float DeltaTime) override
    {
        (void)Iterations;
        (void)DeltaTime;
    }
    FRotator FloorAlignedRotation(const FVector& FloorNormal, const FRotator& Rotation) override
    {
        (void)FloorNormal;
        (void)Rotation;
        // The input comes back unchanged, not zeroed, so a caller that assigns the result keeps
        // the rotation it had.
        return Rotation;
    }
    void RaiseHitWallEventUnfiltered(const FVector& HitNormal, AActor* Wall) override
    {
        (void)HitNormal;
        (void)Wall;
    }
    // Neither moves the actor nor writes Hit, so a caller must have initialised Hit before reading
    // it after the call.
    void MoveAndSlide(const FVector& GravityDir, const FVector& DesiredDir, const FVector& Delta,
                      FTraceHit& Hit, s32 StopAfterFirstBlock) override
    {
        (void)GravityDir;
        (void)DesiredDir;
        (void)Delta;
        (void)Hit;
        (void)StopAfterFirstBlock;
    }
    u8 GetVisibilityModifier(AActor* Other, u8 Kind, s32 Extra) override
    {
        (void)Other;
        (void)Kind;
        (void)Extra;
        return 0;
    }
    // No sequence is started and no channel changes, so code that looks at the channel afterwards
    // finds what was there before.
    void PlayAnim(s32 Channel, FName Sequence, s32 Loop, s32 OptionA, s32 OptionB, s32 OptionC, float Rate,
                  float TweenTime) override
    {
        (void)Channel;
        (void)Sequence;
        (void)Loop;
        (void)OptionA;
        (void)OptionB;
        (void)OptionC;
        (void)Rate;
        (void)TweenTime;
    }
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
    // Like the single removal above, this leaves every list as it is; ListOwner is not
    // dereferenced and may be null.
    void RemoveOthersFromChangedList(AActor* ListOwner, s32 Flag) override
    {
        (void)ListOwner;
        (void)Flag;
    }
    // This and the two checks below answer 0 without tracing, so the positions and actors passed
    // in cannot alter the outcome.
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
    // The noise ends here: no other actor hears of it through this slot, whatever the loudness and
    // radius.
    void MakeNoise(u8 Kind, const FVector& Location, float Loudness, float Radius) override
    {
        (void)Kind;
        (void)Location;
        (void)Loudness;
        (void)Radius;
    }
    UPrimitive* PassesTraceQuery() override { return nullptr; }
    UPrimitive* PassesTraceQueryFlags() override { return nullptr; }
    // ZoneIndex is neither checked nor stored, so any value is accepted, and the removal below has
    // nothing to undo.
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
    // The alpha does not jump to Target either, even with a Time of 0; the channel keeps the value
    // it had.
    void AnimBlendToAlpha(s32 Channel, float Target, float Time) override
    {
        (void)Channel;
        (void)Target;
        (void)Time;
    }
};

// The class tests can instantiate: it adds no behaviour of its own to the neutral slots, and a
// subclass brings real ones back by forwarding to AActor.
class ATestActor : public TNeutralActorSlots<AActor>
{
    // The parent named here is AActor although the C++ base is the template, which declares no
    // class of its own, so the neutral layer does not appear as a parent class.
    DECLARE_CLASS(ATestActor, AActor, 0, Core)
public:
    ATestActor() {}
};

// Test support: an actor whose base, animation, physics, visibility and
// collision-response slots are the actor's own (the neutral test actor
// answers them neutrally), for the tests of those parts.
#pragma once

#include "engine/actor/tests/support/test_actor.h"

// Each override names AActor explicitly, which bypasses virtual dispatch and so skips the neutral
// version that ATestActor inherits. Slots not overridden here stay neutral, among them the trace
// filters, zone and volume updates, level lists and changed-list removal, so a test cannot expect
// those to act. A slot made neutral in the base needs a matching forward here before its real
// behaviour can be tested on this class.
class AOwnSlotsActor : public ATestActor
{
    DECLARE_CLASS(AOwnSlotsActor, ATestActor, 0, Core)
public:
    AOwnSlotsActor() {}
    s32 GetCollisionResponseTo(AActor* Other) override { return AActor::GetCollisionResponseTo(Other); }
    s32 HasLineOfSightTo(const FVector& End, const FVector& Start, AActor* Target, s32 FlagA, s32 FlagB,
                         s32 FlagC) override
    {
        return AActor::HasLineOfSightTo(End, Start, Target, FlagA, FlagB, FlagC);
    }
    // Without this forward the request would be dropped silently, since the inherited slot ignores
    // its arguments.
    void SetPhysics(u8 NewMode, AActor* NewBase, const FVector& FloorNormal, s32 SkipFloorCheck) override
    {
        AActor::SetPhysics(NewMode, NewBase, FloorNormal, SkipFloorCheck);
    }
    void PerformPhysics(float DeltaTime) override { AActor::PerformPhysics(DeltaTime); }
    void RaiseHitWallEvent(const FVector& HitNormal, AActor* Wall) override
    {
        AActor::RaiseHitWallEvent(HitNormal, Wall);
    }
    void HandleLanded(const FVector& HitNormal, AActor* Floor) override
    {
        AActor::HandleLanded(HitNormal, Floor);
    }
    // Iterations comes first and the time second; the two types convert to each other implicitly,
    // so a call with them swapped would still compile.
    void StepFallingPhysics(s32 Iterations, float DeltaTime) override
    {
        AActor::StepFallingPhysics(Iterations, DeltaTime);
    }
    // The neutral slot hands InRotation back as it came; here the answer is the one AActor
    // computes.
    FRotator FloorAlignedRotation(const FVector& FloorNormal, const FRotator& InRotation) override
    {
        return AActor::FloorAlignedRotation(FloorNormal, InRotation);
    }
    void RaiseHitWallEventUnfiltered(const FVector& HitNormal, AActor* Wall) override
    {
        AActor::RaiseHitWallEventUnfiltered(HitNormal, Wall);
    }
    // Hit is passed on by reference, so whatever AActor writes there reaches the caller; the
    // neutral slot leaves it as it was.
    void MoveAndSlide(const FVector& GravityDir, const FVector& DesiredDir, const FVector& Delta,
                      FTraceHit& Hit, s32 StopAfterFirstBlock) override
    {
        AActor::MoveAndSlide(GravityDir, DesiredDir, Delta, Hit, StopAfterFirstBlock);
    }
    u8 GetVisibilityModifier(AActor* Other, u8 Kind, s32 Extra) override
    {
        return AActor::GetVisibilityModifier(Other, Kind, Extra);
    }
    s32 CanSeeActor(u8 Kind, const FVector& ViewerLocation, AActor* Viewer) override
    {
        return AActor::CanSeeActor(Kind, ViewerLocation, Viewer);
    }
    // The neutral check answers 0 for every target, so a test that expects any other answer
    // depends on this forward.
    s32 CheckActorVisibility(AActor* Target) override { return AActor::CheckActorVisibility(Target); }
    s32 TraceVisibleFrom(const FVector& Viewpoint, AActor* Viewer) override
    {
        return AActor::TraceVisibleFrom(Viewpoint, Viewer);
    }
    void MakeNoise(u8 Kind, const FVector& NoiseLocation, float Loudness, float Radius) override
    {
        AActor::MakeNoise(Kind, NoiseLocation, Loudness, Radius);
    }
    void SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify, s32 SkipBoneRefresh) override
    {
        AActor::SetBase(NewBase, FloorNormal, Notify, SkipBoneRefresh);
    }
    void RaiseAnimEndEvent(s32 Channel) override { AActor::RaiseAnimEndEvent(Channel); }
    void TickAnimation(float DeltaTime) override { AActor::TickAnimation(DeltaTime); }
    void FinishAnim() override { AActor::FinishAnim(); }
    // The neutral slot says 0 whatever the channel is doing, so only this forward lets the answer
    // follow the animation state.
    s32 PollFinishAnim(s32 Channel) override { return AActor::PollFinishAnim(Channel); }
    void PlayAnim(s32 Channel, FName Sequence, s32 Loop, s32 OptionA, s32 OptionB, s32 OptionC, float Rate,
                  float TweenTime) override
    {
        AActor::PlayAnim(Channel, Sequence, Loop, OptionA, OptionB, OptionC, Rate, TweenTime);
    }
    // Loop is the seventh argument here but the third in PlayAnim, and there is no Rate or
    // OptionB, so an argument list cannot be carried over from one to the other.
    void PlayAnimWithNotify(s32 Channel, FName Sequence, s32 SyncChannel, FName StartBone, float BlendAlpha,
                            float TweenTime, s32 Loop, s32 OptionA, s32 OptionC) override
    {
        AActor::PlayAnimWithNotify(Channel, Sequence, SyncChannel, StartBone, BlendAlpha, TweenTime, Loop,
                                   OptionA, OptionC);
    }
    void AnimBlendParams(s32 Channel, float BlendAlpha, float InValue, float OutValue,
                         FName StartBone) override
    {
        AActor::AnimBlendParams(Channel, BlendAlpha, InValue, OutValue, StartBone);
    }
    void AnimBlendToAlpha(s32 Channel, float Target, float Time) override
    {
        AActor::AnimBlendToAlpha(Channel, Target, Time);
    }
};

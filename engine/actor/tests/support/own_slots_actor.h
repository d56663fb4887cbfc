// Test support: an actor whose owner, base, animation, physics and
// visibility slots are the actor's own (the neutral test actor answers them
// neutrally), for the tests of those parts.
#pragma once

#include "engine/actor/tests/support/test_actor.h"

class AOwnSlotsActor : public ATestActor
{
    DECLARE_CLASS(AOwnSlotsActor, ATestActor, 0, Core)
public:
    AOwnSlotsActor() {}
    void SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify, s32 SkipBoneRefresh) override
    {
        AActor::SetBase(NewBase, FloorNormal, Notify, SkipBoneRefresh);
    }
    void RaiseAnimEndEvent(s32 Channel) override { AActor::RaiseAnimEndEvent(Channel); }
    void TickAnimation(float DeltaTime) override { AActor::TickAnimation(DeltaTime); }
    void FinishAnim() override { AActor::FinishAnim(); }
    s32 PollFinishAnim(s32 Channel) override { return AActor::PollFinishAnim(Channel); }
    void PlayAnim(s32 Channel, FName Sequence, float Rate, float TweenTime, s32 Loop, s32 OptionA,
                  s32 OptionB, s32 OptionC) override
    {
        AActor::PlayAnim(Channel, Sequence, Rate, TweenTime, Loop, OptionA, OptionB, OptionC);
    }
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

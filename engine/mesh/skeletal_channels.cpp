// Animation channels of the skeletal instance: starting sequences (play,
// loop, tween, synchronised tween), the per-frame advance with notifies and
// end events, the sequence queries and the channel accessors.
#include "core/object/class.h"
#include "core/object/properties.h"
#include "engine/actor/actor.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Sequences travel through the instance's interface as opaque handles.
FMeshAnimSequence* AsSequence(UObject* Handle)
{
    return reinterpret_cast<FMeshAnimSequence*>(Handle);
}
// The handle points into an animation's Sequences array, so it holds only while that array stays
// where it is.
UObject* AsHandle(FMeshAnimSequence* Sequence)
{
    return reinterpret_cast<UObject*>(Sequence);
}

const FMeshAnimNotify* NotifyAt(UObject* Handle, s32 Index)
{
    FMeshAnimSequence* Sequence = AsSequence(Handle);
    // One check for a null handle and an index out of range serves the four notify accessors.
    if (!Sequence || Index < 0 || Index >= Sequence->Notifies.Num()) return nullptr;
    return &Sequence->Notifies[Index];
}

// At most this many passes (notifies and ends) per channel and update.
constexpr s32 MaxPassesPerUpdate = 4;
// Channel numbers 0 to this are valid.
constexpr s32 MaxChannel = 256;

} // namespace

FAnimChannel* USkeletalMeshInstance::ChannelAt(s32 Channel)
{
    // The pointer leads into Channels and is lost when EnsureChannel grows the array; a channel
    // not yet created gives null.
    return Channel >= 0 && Channel < Channels.Num() ? &Channels[Channel] : nullptr;
}

bool USkeletalMeshInstance::EnsureChannel(s32 Channel)
{
    if (Channel < 0 || Channel > MaxChannel) return false;
    // With two channels, asking for channel 5 adds 5 + 1 - 2 = 4. A zeroed channel has rates of 0
    // and AnimIndex 0, which means the first linked animation, not none.
    if (Channels.Num() <= Channel) Channels.AddZeroed(Channel + 1 - Channels.Num());
    return true;
}

s32 USkeletalMeshInstance::LinkAnimation(UMeshAnimation* Anim)
{
    if (!Anim) return 1;
    s32 Index;
    // Channels store positions in LinkedAnims, so an animation already linked keeps its place and
    // is not added twice. A call links at most one, hence the single state entry added below.
    if (!LinkedAnims.FindItem(Anim, Index)) LinkedAnims.AddItem(Anim);
    if (LinkedAnimState.Num() < LinkedAnims.Num()) LinkedAnimState.AddZeroed(1);
    return 1;
}

void USkeletalMeshInstance::LinkDefaultAnimationIfNone()
{
    // The mesh's default animation is linked on first need, and only into an empty list; once
    // another animation is linked, this adds nothing.
    if (LinkedAnims.Num() != 0) return;
    if (USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh)) LinkAnimation(Skeletal->DefaultAnimation);
}

UMeshAnimation* USkeletalMeshInstance::FindAnimationForSequence(FName Name)
{
    // When two linked animations hold the same name, the one linked first wins; FindSequence walks
    // the list in the same order.
    LinkDefaultAnimationIfNone();
    for (UMeshAnimation* Anim : LinkedAnims)
        if (Anim && Anim->FindSequenceByName(Name)) return Anim;
    return nullptr;
}

UMeshAnimation* USkeletalMeshInstance::GetChannelAnimation(s32 Channel)
{
    USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh);
    UMeshAnimation* Default = Skeletal ? Skeletal->DefaultAnimation : nullptr;
    FAnimChannel* C = ChannelAt(Channel);
    if (!C) return Default;
    // A negative or outdated AnimIndex, or an empty entry in the list, falls back to the mesh's
    // default animation.
    if (C->AnimIndex >= 0 && C->AnimIndex < LinkedAnims.Num() && LinkedAnims[C->AnimIndex])
        return LinkedAnims[C->AnimIndex];
    return Default;
}

// ---------------------------------------------------------------------------
// Sequence queries.

s32 USkeletalMeshInstance::GetSequenceCount()
{
    LinkDefaultAnimationIfNone();
    s32 Count = 0;
    for (UMeshAnimation* Anim : LinkedAnims)
        if (Anim) Count += Anim->Sequences.Num();
    return Count;
}

UObject* USkeletalMeshInstance::GetSequenceByIndex(s32 Index)
{
    // Index counts within channel 0's animation, or the mesh's default one if that channel has
    // none.
    UMeshAnimation* Anim = GetChannelAnimation(0);
    if (!Anim || Index < 0 || Index >= Anim->Sequences.Num()) return nullptr;
    return AsHandle(&Anim->Sequences[Index]);
}

UObject* USkeletalMeshInstance::FindSequence(FName Name)
{
    LinkDefaultAnimationIfNone();
    for (UMeshAnimation* Anim : LinkedAnims)
        if (Anim)
            for (FMeshAnimSequence& Sequence : Anim->Sequences)
                if (Sequence.Name == Name) return AsHandle(&Sequence);
    return nullptr;
}

FName USkeletalMeshInstance::GetSequenceName(UObject* Sequence)
{
    return Sequence ? AsSequence(Sequence)->Name : FName();
}

FName USkeletalMeshInstance::GetSequenceGroup(UObject* Sequence)
{
    // A sequence may be in several groups: this answers the first, while IsSequenceInGroup
    // searches them all.
    if (!Sequence || AsSequence(Sequence)->Groups.Num() == 0) return FName();
    return AsSequence(Sequence)->Groups[0];
}

s32 USkeletalMeshInstance::IsSequenceInGroup(UObject* Sequence, FName Group)
{
    if (!Sequence) return 0;
    for (FName G : AsSequence(Sequence)->Groups)
        if (G == Group) return 1;
    return 0;
}

float USkeletalMeshInstance::GetSequenceFrames(UObject* Sequence)
{
    return Sequence ? float(AsSequence(Sequence)->NumFrames) : 0.0f;
}

float USkeletalMeshInstance::GetSequenceRate(UObject* Sequence)
{
    return Sequence ? AsSequence(Sequence)->Rate : 0.0f;
}

s32 USkeletalMeshInstance::GetNotifyCount(UObject* Sequence)
{
    return Sequence ? AsSequence(Sequence)->Notifies.Num() : 0;
}

// The notify accessors also refuse an index outside the list.
float USkeletalMeshInstance::GetNotifyTime(UObject* Sequence, s32 Index)
{
    const FMeshAnimNotify* Notify = NotifyAt(Sequence, Index);
    return Notify ? Notify->Time : 0.0f;
}

const char* USkeletalMeshInstance::GetNotifyText(UObject* Sequence, s32 Index)
{
    const FMeshAnimNotify* Notify = NotifyAt(Sequence, Index);
    return Notify ? *Notify->FunctionName : "";
}

FName USkeletalMeshInstance::GetNotifyName(UObject* Sequence, s32 Index)
{
    const FMeshAnimNotify* Notify = NotifyAt(Sequence, Index);
    return Notify ? Notify->FunctionName : FName();
}

FName USkeletalMeshInstance::GetNotifyObjectName(UObject* Sequence, s32 Index)
{
    const FMeshAnimNotify* Notify = NotifyAt(Sequence, Index);
    return Notify ? Notify->ObjectName : FName();
}

// ---------------------------------------------------------------------------
// Channel queries and setters.

s32 USkeletalMeshInstance::IsChannelAnimating(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    if (!C || C->Sequence.IsNone()) return 0;
    // A negative Frame means the channel is still tweening toward the sequence's first frame, so
    // TweenRate moves it; from 0 on Rate does. A negative Rate counts as moving too.
    return (C->Frame < 0.0f ? C->TweenRate : C->Rate) != 0.0f;
}

s32 USkeletalMeshInstance::StopAllChannels()
{
    // Sequence and Frame are left alone, so each channel keeps its place; with both rates at 0
    // AdvanceChannel no longer moves it.
    for (FAnimChannel& C : Channels)
        C.Rate = C.TweenRate = C.BlendAlpha = 0.0f;
    return 1;
}

s32 USkeletalMeshInstance::IsChannelTweening(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    if (!C) return 0;
    // A synchronised tween runs with Frame at 0 or above, so the sign of Frame cannot show it and
    // its own flag is asked.
    return (C->Frame < 0.0f && IsChannelAnimating(Channel)) || C->bSyncing;
}

s32 USkeletalMeshInstance::IsChannelLooping(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    return C ? C->bLooping : 0;
}

s32 USkeletalMeshInstance::IsChannelReversed(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    return C ? C->bReversed : 0;
}

s32 USkeletalMeshInstance::IsChannelAtEnd(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    // A loop also counts as at its end while it travels from EndFrame to 1, before it wraps.
    return C ? C->Frame >= C->EndFrame : 0;
}

s32 USkeletalMeshInstance::StopChannelLooping(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    if (!C) return 0;
    // The current round is not cut short: AdvanceChannel reads the flag when Frame reaches
    // EndFrame, then holds there and sets the rate to 0.
    C->bLooping = 0;
    C->PendingFlag = 0;
    return 1;
}

FName USkeletalMeshInstance::GetChannelSequence(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    return C ? C->Sequence : FName();
}

float USkeletalMeshInstance::GetChannelRate(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    return C ? C->Rate : 0.0f;
}

float USkeletalMeshInstance::GetChannelFrame(s32 Channel)
{
    return ReadChannelFrame(Channel);
}

float USkeletalMeshInstance::ReadChannelFrame(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    return C ? C->Frame : 0.0f;
}

void USkeletalMeshInstance::SetChannelFrame(s32 Channel, float Frame)
{
    if (FAnimChannel* C = ChannelAt(Channel)) C->Frame = Frame;
}

void USkeletalMeshInstance::SetChannelSequence(s32 Channel, FName Name)
{
    FAnimChannel* C = ChannelAt(Channel);
    if (!C) return;
    // The name is stored even when no linked animation has it; NormRate is then 0. Frame, Rate and
    // AnimIndex stay as they were.
    C->Sequence = Name;
    FMeshAnimSequence* Sequence = AsSequence(FindSequence(Name));
    // A sequence without frames has no rate rather than a division by zero.
    C->NormRate = Sequence && Sequence->NumFrames > 0 ? Sequence->Rate / float(Sequence->NumFrames) : 0.0f;
}

void USkeletalMeshInstance::SetChannelRateScale(s32 Channel, float Scale)
{
    // Rates are shares of the whole sequence per unit of time: 60 frames at a sequence rate of 30
    // give NormRate 0.5, and Scale 2 makes Rate 1. SetChannelSequence or a play must have set
    // NormRate first.
    if (FAnimChannel* C = ChannelAt(Channel)) C->Rate = Scale * C->NormRate;
}

float USkeletalMeshInstance::GetChannelBlendAlpha(s32 Channel)
{
    FAnimChannel* C = ChannelAt(Channel);
    return C ? C->BlendAlpha : 0.0f;
}

void USkeletalMeshInstance::SetChannelBlendAlpha(s32 Channel, float Alpha)
{
    if (FAnimChannel* C = ChannelAt(Channel)) C->BlendAlpha = std::clamp(Alpha, 0.0f, 1.0f);
}

void USkeletalMeshInstance::StepChannelBlendAlpha(s32 Channel, float Target, float Step)
{
    FAnimChannel* C = ChannelAt(Channel);
    if (!C) return;
    // The last step lands on Target exactly instead of swinging around it: from 0.5 toward 1 by
    // 0.2 the values are 0.7, 0.9 and 1. Unlike SetChannelBlendAlpha, this does not clamp.
    if (std::fabs(C->BlendAlpha - Target) <= Step)
        C->BlendAlpha = Target;
    else
        C->BlendAlpha += C->BlendAlpha < Target ? Step : -Step;
}

void USkeletalMeshInstance::StartChannelBlendToAlpha(s32 Channel, float Target, float Time)
{
    FAnimChannel* C = ChannelAt(Channel);
    if (!C) return;
    // Only the goal is stored here; AdvanceChannel moves the alpha. A Time of 0 makes it jump to
    // Target on the next update with a positive time step.
    C->BlendTarget = Target;
    C->BlendTimeLeft = Time;
    C->bBlendingToAlpha = 1;
}

bool USkeletalMeshInstance::SetChannelBlendParams(s32 Channel, FName BoneName, float Alpha, float Param1,
                                                  float Param2)
{
    // Channel 0 takes no blend settings, but the check comes after EnsureChannel, so a refused
    // call can still create it.
    if (!EnsureChannel(Channel) || Channel == 0) return false;
    FAnimChannel& C = Channels[Channel];
    C.BlendAlpha = Alpha;
    C.BlendParam1 = std::min(Param1, 1.0f);
    C.BlendParam2 = std::min(Param2, 1.0f);
    // An unknown bone gives -1, which is raised to 0, the first bone of the reference skeleton.
    C.StartBone = std::max(FindBoneIndex(BoneName), 0);
    // A timed blend still running would overwrite the alpha just set, so it is cancelled.
    C.bBlendingToAlpha = 0;
    return true;
}

bool USkeletalMeshInstance::EnableChannelNotify(s32 Channel, s32 bEnable)
{
    if (!EnsureChannel(Channel)) return false;
    // The flag is stored inverted so that a zeroed channel starts with notifies on. It also
    // silences the channel's end events.
    Channels[Channel].bNotifiesOff = !bEnable;
    return true;
}

s32 USkeletalMeshInstance::FindBoneIndex(FName Name)
{
    if (Name.IsNone()) return -1;
    USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh);
    if (!Skeletal) return -1;
    // An alias without a target is ignored. The name is translated once, so an alias of an alias
    // is not followed, and an alias wins over a bone of the same name.
    const s32 Aliases = std::min(Skeletal->BoneAliases.Num(), Skeletal->BoneAliasTargets.Num());
    for (s32 i = 0; i < Aliases; i++)
        if (Skeletal->BoneAliases[i] == Name)
        {
            Name = Skeletal->BoneAliasTargets[i];
            break;
        }
    for (s32 i = 0; i < Skeletal->RefSkeleton.Num(); i++)
        if (Skeletal->RefSkeleton[i].Name == Name) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Starting a sequence.

void USkeletalMeshInstance::StartSyncTween(FAnimChannel& C, float TweenTime)
{
    // Rate must already be that of the new sequence. The channel plays on for TweenTime and must
    // end at SyncTargetFrame: from Frame 0.75 at Rate 0.5 for 1 unit of time, 1.25 wraps to 0.25.
    C.TweenRate = 0.0f;
    C.bSyncing = 1;
    C.SyncTimeLeft = C.SyncTimePrev = TweenTime;
    float Target = C.Frame + C.Rate * TweenTime;
    while (Target > 1.0f)
        Target -= 1.0f;
    C.SyncTargetFrame = std::clamp(Target, 0.0f, 1.0f);
}

// Answers 1 when the sequence plays or holds and 0 when it is refused. Frame is a share of the
// sequence: 0 is its first frame, 1 - 1/NumFrames its last, and a negative value is a tween on its
// way to 0. A positive TweenTime is the length of the tween, -1 derives its speed from the
// channel's previous rate, and other values start without one.
s32 USkeletalMeshInstance::PlayAnimation(s32 Channel, FName SequenceName, s32 bLoop, s32 bReversed,
                                         s32 bKeepFrame, s32 bSyncToFrame, float Rate, float TweenTime)
{
    if (Channel < 0 || !EnsureChannel(Channel)) return 0;
    FMeshAnimSequence* Sequence = AsSequence(FindSequence(SequenceName));
    if (!Sequence || !Actor) return 0;
    UMeshAnimation* Anim = FindAnimationForSequence(SequenceName);
    if (!Anim) return 0;

    FAnimChannel& C = Channels[Channel];
    s32 AnimIndex = -1;
    LinkedAnims.FindItem(Anim, AnimIndex);
    C.AnimIndex = AnimIndex;
    // Compared now because C.Sequence is overwritten below.
    const bool NameChanged = C.Sequence != SequenceName;

    // Another play interrupts a synchronised tween: it is finished at once, so that a kept frame
    // continues from where the tween was heading. Repeating the same synchronised play leaves it
    // running.
    if (C.bSyncing && (NameChanged || !bSyncToFrame || !bKeepFrame))
    {
        C.bSyncing = 0;
        if (std::fabs(C.Frame - C.SyncTargetFrame) > 0.0001f) C.Frame = C.SyncTargetFrame;
    }

    const s32 NumFrames = Sequence->NumFrames;
    const float SequenceRate = Sequence->Rate;
    const s32 NotifyCount = Sequence->Notifies.Num();

    // A single play refuses a negative rate and takes 0 as tween only. Loops pass with either: a
    // negative rate makes AdvanceChannel follow the actor's speed.
    if (!bLoop && Rate <= 0.0f)
    {
        // Tween only: move to the sequence's first frame and hold.
        if (Rate != 0.0f || NumFrames <= 0) return 0;
        C.Sequence = SequenceName;
        // With the end at 0, the channel counts as at its end as soon as the tween lands.
        C.EndFrame = 0.0f;
        C.bHasNotifies = C.PendingFlag = C.bLooping = 0;
        C.Rate = C.PrevRate = 0.0f;
        C.NormRate = SequenceRate / float(NumFrames);
        if (TweenTime > 0.0f)
        {
            // For 10 frames and a TweenTime of 0.2 the rate is 0.5 and Frame starts at -0.1, so it
            // reaches 0 after exactly 0.2.
            C.TweenRate = 1.0f / (TweenTime * float(NumFrames));
            C.Frame = -1.0f / float(NumFrames);
        }
        else
        {
            C.TweenRate = 0.0f;
            C.Frame = 0.0f;
        }
        return 1;
    }

    if (bLoop)
    {
        // A loop that has stopped moving fails this test and is started afresh below.
        if (!NameChanged && C.bLooping && ActorSeesChannelAnimating(Channel))
        {
            // A running loop keeps its position; only the rate changes.
            // A sequence without frames has no rate rather than a division by zero.
            C.NormRate = NumFrames > 0 ? SequenceRate / float(NumFrames) : 0.0f;
            C.Rate = Rate * C.NormRate;
            C.PendingFlag = 0;
            C.PrevRate = C.Rate;
            C.bReversed = bReversed;
            return 1;
        }
    }
    else if (C.Sequence.IsNone())
        TweenTime = 0.0f; // the first play on a channel does not tween

    // From here on there is at least one frame, so the divisions below are sound.
    if (NumFrames <= 0) return 0;
    const float Frames = float(NumFrames);
    C.Sequence = SequenceName;
    C.NormRate = SequenceRate / Frames;
    C.Rate = Rate * C.NormRate;
    // The last frame's position: 0.95 for 20 frames. A single play stops there; a loop goes on to
    // 1, the way back to its first frame.
    C.EndFrame = 1.0f - 1.0f / Frames;
    C.bHasNotifies = NotifyCount != 0;
    C.PendingFlag = 0;
    C.bLooping = bLoop ? 1 : 0;
    // Looping stores the direction without mirroring the position.
    const bool ReverseChanged = !bLoop && (C.bReversed != 0) != (bReversed != 0);
    // Stored only after ReverseChanged has compared the old direction.
    C.bReversed = bReversed;

    // With one frame the end is 1 - 1/1 = 0. Frame then starts at -1, so 1 / TweenTime brings it
    // to 0 in TweenTime, and the fallback rate of 10 in 0.1.
    if (C.EndFrame == 0.0f)
    {
        // One frame: tween to it and hold.
        C.bHasNotifies = 0;
        C.PrevRate = 0.0f;
        C.TweenRate = TweenTime > 0.0f ? 1.0f / TweenTime : 10.0f;
        C.Frame = -1.0f / Frames;
        C.Rate = 0.0f;
    }
    else if (TweenTime > 0.0f)
    {
        // The tween rate acts only while Frame is negative, so a kept frame at 0 or above plays on
        // without it. A change of direction mirrors the position: with the end at 0.95, 0.2
        // becomes 0.75.
        C.TweenRate = 1.0f / (TweenTime * Frames);
        if (!bKeepFrame)
            C.Frame = -1.0f / Frames;
        else if (ReverseChanged)
            C.Frame = C.EndFrame - C.Frame;
        else if (NameChanged && bSyncToFrame)
            StartSyncTween(C, TweenTime);
    }
    else if (TweenTime == -1.0f)
    {
        if (!bKeepFrame)
            C.Frame = -1.0f / Frames;
        else if (ReverseChanged)
            C.Frame = C.EndFrame - C.Frame;
        // PrevRate still belongs to the previous play. A positive one is used as it is; a negative
        // one is scaled by the actor's speed, with half the new rate as the floor; 0 gives a tween
        // of 0.025, since 1/Frames is covered at 1 / (0.025 x Frames).
        if (C.PrevRate > 0.0f)
            C.TweenRate = C.PrevRate;
        else if (C.PrevRate < 0.0f)
            C.TweenRate = std::max(0.5f * C.Rate, -C.PrevRate * Actor->Velocity.Size());
        else
            C.TweenRate = 1.0f / (0.025f * Frames);
    }
    else
    {
        C.TweenRate = 0.0f;
        if (!bKeepFrame)
            C.Frame = bLoop ? 0.0001f : 0.001f;
        else if (ReverseChanged)
            C.Frame = C.EndFrame - C.Frame;
    }
    // Must come last: the branch for a TweenTime of -1 reads the old value, and this one serves
    // the next play.
    C.PrevRate = C.Rate;
    return 1;
}

// Moves the channel to NewFrame and answers whether a notify lies on the way, without raising it.
// The start is excluded and the end included: from 0.2 to 0.5 a notify at 0.5 counts and one at
// 0.2 does not. A move backwards finds none.
s32 USkeletalMeshInstance::SeekChannelForNotify(s32 Channel, FName SequenceName, float NewFrame)
{
    if (!EnsureChannel(Channel)) return 0;
    UMeshAnimation* Anim = FindAnimationForSequence(SequenceName);
    if (!Anim) return 0;
    FAnimChannel& C = Channels[Channel];
    s32 AnimIndex = -1;
    LinkedAnims.FindItem(Anim, AnimIndex);
    C.AnimIndex = AnimIndex;
    const float OldFrame = C.Frame;
    C.Frame = NewFrame;
    C.Sequence = SequenceName;
    FMeshAnimSequence* Sequence = Anim->FindSequenceByName(SequenceName);
    for (const FMeshAnimNotify& Notify : Sequence->Notifies)
        if (Notify.Time > OldFrame && Notify.Time <= NewFrame) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The per-frame advance.

bool USkeletalMeshInstance::ActorSeesChannelAnimating(s32 Channel)
{
    // AdvanceChannel relies on this check before it uses Actor; an actor not drawn as a mesh has
    // its channels stand still.
    return Actor && Actor->DrawType == DT_Mesh && IsChannelAnimating(Channel);
}

void USkeletalMeshInstance::RaiseNotify(const FMeshAnimNotify& Notify)
{
    UObject* Target = Actor;
    // ObjectName may name an object property of the actor, and the object held there then receives
    // the event. If there is no such property or it is empty, the actor itself does.
    if (!Notify.ObjectName.IsNone())
        if (UObjectProperty* Property = FindFieldOfClass<UObjectProperty>(Actor->Class, Notify.ObjectName))
            if (UObject* Held = *reinterpret_cast<UObject**>(reinterpret_cast<u8*>(Actor) + Property->Offset))
                Target = Held;
    UFunction* Function = Target->FindEventFunction(Notify.FunctionName, 0);
    if (!Function) return;
    NotifyChannel = 0;
    // The event receives zeros for its parameters, in a block sized from the function with 16
    // bytes to spare.
    std::vector<u8> Parms(size_t(Function->ParmsSize) + 16, 0);
    Target->CallEvent(Function, Parms.data());
}

// Spends DeltaTime in passes. Each pass moves Frame up to the next event (a tween's landing, a
// notify, a loop's end or the final end) and hands the unused time to the next, so events come in
// order even in a long frame. Time left after the last allowed pass is dropped.
void USkeletalMeshInstance::AdvanceChannel(s32 Index, float DeltaTime)
{
    // Events may grow the channel array, so the channel is found anew by index.
    auto C = [&]() -> FAnimChannel& { return Channels[Index]; };
    // Dividing by the time left makes the blend linear: from 0 to 1 in 0.4 with steps of 0.1, the
    // first adds 1/4 of 1 and the second 1/3 of 0.75, giving 0.25 and 0.5. It runs even when the
    // sequence stands still.
    if (C().bBlendingToAlpha && C().AnimIndex >= 0 && DeltaTime > 0.0f)
    {
        C().BlendAlpha += (C().BlendTarget - C().BlendAlpha) * std::min(DeltaTime / C().BlendTimeLeft, 1.0f);
        C().BlendTimeLeft = std::max(C().BlendTimeLeft - DeltaTime, 0.0f);
        if (C().BlendTimeLeft == 0.0f) C().bBlendingToAlpha = 0;
    }

    float Remaining = DeltaTime;
    for (s32 Pass = 0; Pass < MaxPassesPerUpdate; Pass++)
    {
        // Tested again on each pass, because an event may have changed the channels, the actor or
        // the rates.
        if (Index >= Channels.Num() || C().AnimIndex < 0 || !ActorSeesChannelAnimating(Index) ||
            Remaining <= 0.0f)
            return;
        const float Old = C().Frame;
        if (Old < 0.0f)
        {
            C().Frame += C().TweenRate * Remaining;
            if (C().Frame < 0.0f) return;
            // The time past the landing is kept: from -0.1 at 0.5 for 0.3, Frame comes to 0.05,
            // and 0.3 x 0.05 / 0.15 leaves 0.1.
            Remaining = Remaining * C().Frame / (C().Frame - Old);
            C().Frame = 0.0f;
            // Nothing plays after a tween-only start, so its landing is the end of the animation.
            if (C().Rate == 0.0f)
            {
                LastEndedChannel = Index;
                if (!C().bNotifiesOff) Actor->RaiseAnimEndEvent(Index);
            }
            continue;
        }

        // A synchronised tween moves at Rate until its time is up. Otherwise a Rate of 0 or more
        // is steady, and a negative one is multiplied by the actor's speed, at least 0.3: -0.002
        // at speed 400 gives 0.8.
        if (C().bSyncing)
        {
            C().Frame += C().Rate * Remaining;
            C().SyncTimePrev = C().SyncTimeLeft;
            C().SyncTimeLeft -= Remaining;
            if (C().SyncTimeLeft <= 0.0f)
            {
                C().bSyncing = 0;
                if (std::fabs(C().Frame - C().SyncTargetFrame) > 0.0001f) C().Frame = C().SyncTargetFrame;
            }
        }
        else if (C().Rate >= 0.0f)
            C().Frame += C().Rate * Remaining;
        else
            C().Frame += std::max(-C().Rate * Actor->Velocity.Size(), 0.3f) * Remaining;

        // Channels above 0 raise notifies only while they have some blend weight.
        if (C().bHasNotifies && Actor->Mesh && !C().bNotifiesOff && (Index == 0 || C().BlendAlpha > 0.0f))
        {
            FMeshAnimSequence* Sequence = AsSequence(FindSequence(C().Sequence));
            const FMeshAnimNotify* Next = nullptr;
            float NextTime = 0.0f;
            if (Sequence)
                for (const FMeshAnimNotify& Notify : Sequence->Notifies)
                {
                    // Frame counts upward in reversed play too, so the notify times are mirrored
                    // instead: with the end at 0.95, 0.2 becomes 0.75.
                    const float T = C().bReversed ? C().EndFrame - Notify.Time : Notify.Time;
                    // Old is excluded, so the notify that ended the previous pass does not fire
                    // again. The earliest one wins.
                    if (T > Old && T <= C().Frame && (!Next || T - Old < NextTime - Old))
                    {
                        Next = &Notify;
                        NextTime = T;
                    }
                }
            if (Next)
            {
                // Gives back the time after the notify: from 0.2 to 0.6 in 0.1 with a notify at
                // 0.3, 0.075 is left. Frame is set before the event, so its handler sees the
                // notify's position.
                Remaining = Remaining * (C().Frame - NextTime) / (C().Frame - Old);
                C().Frame = NextTime;
                // The event may change the sequence's list: it is copied first.
                const FMeshAnimNotify Fired = *Next;
                RaiseNotify(Fired);
                continue;
            }
        }

        if (C().Frame < C().EndFrame) return;
        if (C().bLooping)
        {
            // Between EndFrame and 1 the loop has used all its time; from 1 on it wraps to 0 and
            // plays on with the surplus.
            if (C().Frame < 1.0f)
                Remaining = 0.0f;
            else
            {
                Remaining = Remaining * (C().Frame - 1.0f) / (C().Frame - Old);
                C().Frame = 0.0f;
            }
            // Only the pass that crosses EndFrame reports it, so a loop that stays several updates
            // between EndFrame and 1 raises one event per round.
            if (Old < C().EndFrame)
            {
                LastEndedChannel = Index;
                if (!C().bNotifiesOff) Actor->RaiseAnimEndEvent(Index);
            }
            continue;
        }
        Remaining = Remaining * (C().Frame - C().EndFrame) / (C().Frame - Old);
        C().Frame = C().EndFrame;
        LastEndedChannel = Index;
        // The rate is cleared before the event, so a handler that starts a new sequence keeps its
        // own rate, and the next pass plays it with the time left. A rate that was negative raises
        // no end event.
        const float RateBefore = C().Rate;
        C().Rate = 0.0f;
        if (!C().bNotifiesOff && RateBefore > 0.0f) Actor->RaiseAnimEndEvent(Index);
    }
}

s32 USkeletalMeshInstance::UpdateAnimation(s32 bUpdateAim, float DeltaTime)
{
    BeginUpdate();
    // Stored before the aim update because the aim angles' steps are multiplied by it.
    LastDeltaTime = DeltaTime;
    if (bUpdateAim) UpdateAimDecay();
    // Set before the channels advance, so a root query made from an event evaluates the pose
    // again.
    bPoseDirty = 1;
    // The count is read each time round, so channels added by an event are advanced in this update
    // as well.
    for (s32 i = 0; i < Channels.Num(); i++)
        AdvanceChannel(i, DeltaTime);
    RefreshSkeletalBounds(Actor);
    EndUpdate();
    return 1;
}

// Script animation and bones: the natives read their operands, obtain the
// actor's mesh instance and call one of its channel or bone operations. What
// a native answers without the mesh it needs is its zero value.
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"

namespace
{
// The instance of the actor's mesh, obtained from the mesh; null without one.
UMeshInstance* InstanceOf(AActor* Actor)
{
    return Actor->Mesh ? Actor->Mesh->GetInstanceForActor(Actor) : nullptr;
}

// PlayAnim and LoopAnim: sequence, rate, tween time, channel, three options.
u32 PlayFromScript(AActor* Self, FScriptFrame& Stack, s32 Loop)
{
    // Operands are consumed in the order of these reads, so the order is part of the script
    // signature and must not be rearranged. The second argument of each read is the default value.
    const FName Sequence = ReadParamOr<FName>(Stack, FName(NAME_None));
    const float Rate = ReadParamOr<float>(Stack, 1.0f);
    const float TweenTime = ReadParamOr<float>(Stack, 0.0f);
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    const s32 PlayFlag = ReadParamOr<s32>(Stack, 0);
    const s32 OptionB = ReadParamOr<s32>(Stack, 0);
    const s32 OptionC = ReadParamOr<s32>(Stack, 0);
    // Closes the operand list, so it comes after the last read and before any work that uses the
    // values.
    FinishParms(Stack);
    // PlayAnim takes the channel first and the rate and tween time last, unlike the script order
    // above; PlayFlag travels as its OptionA.
    Self->PlayAnim(Channel, Sequence, Loop, PlayFlag, OptionB, OptionC, Rate, TweenTime);
    return NR_NoValue;
}

// A channel query of the instance: false without a mesh.
u32 ChannelQuery(AActor* Self, FScriptFrame& Stack, void* Result, s32 (UMeshInstance::*Query)(s32))
{
    // Reads the operands itself, so a native that forwards here must not touch the stack
    // beforehand.
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    u32 Answer = 0;
    // The query is passed as a member pointer, and comparing its answer with 0 reduces any
    // non-zero result to exactly 1 for script.
    if (UMeshInstance* Instance = InstanceOf(Self)) Answer = (Instance->*Query)(Channel) != 0;
    return WriteResult(Result, Answer);
}

// A root query of the skeletal instance; the zero value without one.
template <class T>
u32 RootQuery(AActor* Self, FScriptFrame& Stack, void* Result, T (USkeletalMeshInstance::*Query)())
{
    // Takes no operands, but the list still has to be closed before the result is written.
    FinishParms(Stack);
    // T is deduced from the return type of the member pointer, so one body serves both location
    // and rotation queries, and T{} supplies the matching zero.
    T Answer{};
    if (USkeletalMeshInstance* Instance = Self->GetSkeletalInstance()) Answer = (Instance->*Query)();
    return WriteResult(Result, Answer);
}
} // namespace

u32 AActor::execPlayAnim(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return PlayFromScript(this, Stack, 0);
}
IMPLEMENT_NATIVE(AActor, PlayAnim, 259)

u32 AActor::execLoopAnim(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The loop argument of 1 is the only difference from PlayAnim; operands and defaults are
    // shared.
    return PlayFromScript(this, Stack, 1);
}
IMPLEMENT_NATIVE(AActor, LoopAnim, 260)

u32 AActor::execTweenAnim(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // There is no rate operand here: the second operand is the tween time, where PlayAnim and
    // LoopAnim expect the rate.
    const FName Sequence = ReadParamOr<FName>(Stack, FName(NAME_None));
    const float Time = ReadParamOr<float>(Stack, 0.0f);
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // Rate 0: the channel only tweens into the sequence's first frame.
    PlayAnim(Channel, Sequence, 0, 0, 0, 0, 0.0f, Time);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, TweenAnim, 294)

u32 AActor::execStopAnimating(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // Takes no channel operand and stops them all; an actor without a mesh is left alone.
    if (UMeshInstance* Instance = InstanceOf(this)) Instance->StopAllChannels();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, StopAnimating, 844)

u32 AActor::execIsAnimating(FScriptFrame& Stack, void* Result)
{
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // Goes through the actor's IsAnimating and not ChannelQuery, so the DrawType test applies here
    // as well. IsTweening and GetChannelPlayFlag have no such test.
    return WriteResult(Result, u32(IsAnimating(Channel) ? 1 : 0));
}
IMPLEMENT_NATIVE(AActor, IsAnimating, 282)

u32 AActor::execIsTweening(FScriptFrame& Stack, void* Result)
{
    return ChannelQuery(this, Stack, Result, &UMeshInstance::IsChannelTweening);
}
IMPLEMENT_NATIVE(AActor, IsTweening, 845)

u32 AActor::execGetChannelPlayFlag(FScriptFrame& Stack, void* Result)
{
    // Slot 61 answers the first play option stored with the channel.
    return ChannelQuery(this, Stack, Result, &UMeshInstance::IsChannelReversed);
}
IMPLEMENT_INDEX_NATIVE(AActor, GetChannelPlayFlag, 684)

u32 AActor::execHasAnim(FScriptFrame& Stack, void* Result)
{
    const FName Sequence = ReadParamOr<FName>(Stack, FName(NAME_None));
    FinishParms(Stack);
    UMeshInstance* Instance = InstanceOf(this);
    // The message does not end the call: the result is still written below, where the null
    // instance short-circuits before FindSequence.
    if (!Instance) Stack.Printf("HasAnim: No mesh");
    // Mended: without a mesh the answer is false rather than whatever the caller's slot held.
    return WriteResult(Result, u32(Instance && Instance->FindSequence(Sequence) ? 1 : 0));
}
IMPLEMENT_NATIVE(AActor, HasAnim, 263)

u32 AActor::execAnimIsInGroup(FScriptFrame& Stack, void* Result)
{
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    const FName Group = ReadParamOr<FName>(Stack, FName(NAME_None));
    FinishParms(Stack);
    u32 InGroup = 0;
    if (UMeshInstance* Instance = InstanceOf(this))
    {
        // The channel yields only a name, which is looked up again to get the sequence object that
        // the group test needs. A channel with no sequence, or a name the instance cannot find,
        // leaves the answer at 0.
        const FName Playing = Instance->GetChannelSequence(Channel);
        if (!Playing.IsNone())
            if (UObject* Sequence = Instance->FindSequence(Playing))
                InGroup = Instance->IsSequenceInGroup(Sequence, Group) ? 1 : 0;
    }
    return WriteResult(Result, InGroup);
}
IMPLEMENT_NATIVE(AActor, AnimIsInGroup, 865)

u32 AActor::execGetAnimParams(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    // The three out operands are taken as addresses now and filled at the end, once the list has
    // been closed.
    u8* SequenceOut = ReadOutParam(Stack);
    u8* FrameOut = ReadOutParam(Stack);
    u8* RateOut = ReadOutParam(Stack);
    FinishParms(Stack);
    // These defaults are what script receives without a mesh: None, 0 and 0. The outs are written
    // in either case, so the caller's variables never keep old values.
    FName Sequence(NAME_None);
    float Frame = 0.0f, Rate = 0.0f;
    if (UMeshInstance* Instance = InstanceOf(this))
    {
        Sequence = Instance->GetChannelSequence(Channel);
        Frame = Instance->GetChannelFrame(Channel);
        Rate = Instance->GetChannelRate(Channel);
    }
    StoreOut(SequenceOut, Sequence);
    StoreOut(FrameOut, Frame);
    StoreOut(RateOut, Rate);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, GetAnimParams, 864)

u32 AActor::execFinishAnim(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // FinishAnim takes no argument and reads the channel back from LatentValue, so this store must
    // come first. Channel 3 is kept as 3.0 and converts back to 3 exactly.
    LatentValue = float(Channel);
    FinishAnim();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, FinishAnim, 261)

u32 AActor::execAnimBlendParams(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Script gives the bone last, while the instance takes it straight after the channel;
    // AnimBlendParams does the reordering.
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    const float BlendAlpha = ReadParamOr<float>(Stack, 0.0f);
    const float InValue = ReadParamOr<float>(Stack, 0.0f);
    const float OutValue = ReadParamOr<float>(Stack, 0.0f);
    const FName StartBone = ReadParamOr<FName>(Stack, FName(NAME_None));
    FinishParms(Stack);
    AnimBlendParams(Channel, BlendAlpha, InValue, OutValue, StartBone);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, AnimBlendParams, 849)

u32 AActor::execAnimBlendToAlpha(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    const float Target = ReadParamOr<float>(Stack, 0.0f);
    const float Time = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    AnimBlendToAlpha(Channel, Target, Time);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, AnimBlendToAlpha, 850)

u32 AActor::execEnableChannelNotify(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Channel = ReadParamOr<s32>(Stack, 0);
    // Defaults to 1, so a script call that omits the switch turns notifies on.
    const s32 Switch = ReadParamOr<s32>(Stack, 1);
    FinishParms(Stack);
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
        Instance->EnableChannelNotify(Channel, Switch);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, EnableChannelNotify, 846)

u32 AActor::execGetNotifyChannel(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    const USkeletalMeshInstance* Instance = GetSkeletalInstance();
    // The fallback 0 is also the default channel number used by the other natives, so script
    // cannot tell "no skeletal mesh" from channel 0 by this answer.
    return WriteResult(Result, Instance ? Instance->NotifyChannel : s32(0));
}
IMPLEMENT_NATIVE(AActor, GetNotifyChannel, 847)

u32 AActor::execLinkSkelAnim(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Animation = ReadParamOr<UObject*>(Stack, nullptr);
    FinishParms(Stack);
    USkeletalMeshInstance* Instance = GetSkeletalInstance();
    if (!Instance) return NR_NoValue;
    // A null operand means going back to the mesh's own default animation. The cast of Mesh is
    // valid because GetSkeletalInstance returns an instance only when Mesh is a USkeletalMesh.
    if (!Animation) Instance->LinkAnimation(static_cast<USkeletalMesh*>(Mesh)->DefaultAnimation);
    // An object of another class is no animation to link.
    if (UMeshAnimation* Anim = UMeshAnimation::CastObject(Animation)) Instance->LinkAnimation(Anim);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, LinkSkelAnim, 848)

u32 AActor::execSetIKFade(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float A = ReadParamOr<float>(Stack, 0.0f);
    const float B = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    // The instance keeps the two values as its aim steer and relax rates.
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance()) Instance->SetAimRates(A, B);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetIKFade, 852)

u32 AActor::execSetBoneRotation(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Bone = ReadParamOr<FName>(Stack, FName(NAME_None));
    // Scratch space for the struct read. The rotator is copied into BoneRotation at once, so later
    // reads cannot disturb it.
    u8 LocalRotation[16];
    const FRotator BoneRotation = ReadStructRefAs<FRotator>(Stack, LocalRotation);
    const s32 Space = ReadParamOr<s32>(Stack, 0);
    const float A = ReadParamOr<float>(Stack, 0.0f);
    const float B = ReadParamOr<float>(Stack, 0.0f);
    const float C = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
        Instance->SetBoneRotation(Bone, BoneRotation, Space, A, B, C);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetBoneRotation, 863)

u32 AActor::execSetBoneLocation(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Bone = ReadParamOr<FName>(Stack, FName(NAME_None));
    // FVector carries four components here, as the SetBase calls below show, so the scratch buffer
    // needs room for four and not three.
    u8 LocalOffset[16];
    const FVector Offset = ReadStructRefAs<FVector>(Stack, LocalOffset);
    const float A = ReadParamOr<float>(Stack, 0.0f);
    const float B = ReadParamOr<float>(Stack, 0.0f);
    const float C = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
        Instance->SetBoneLocation(Bone, Offset, A, B, C);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetBoneLocation, 862)

u32 AActor::execSetBoneDirection(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Bone = ReadParamOr<FName>(Stack, FName(NAME_None));
    // Each struct operand gets its own buffer, so reading the vector cannot overwrite the storage
    // used for the rotator.
    u8 LocalRotation[16], LocalVector[16];
    const FRotator BoneRotation = ReadStructRefAs<FRotator>(Stack, LocalRotation);
    const FVector BoneVector = ReadStructRefAs<FVector>(Stack, LocalVector);
    // Defaults to 1, unlike the trailing floats of SetBoneRotation and SetBoneLocation, which
    // default to 0.
    const float Alpha = ReadParamOr<float>(Stack, 1.0f);
    FinishParms(Stack);
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
        Instance->SetBoneDirection(Bone, BoneRotation, BoneVector, Alpha);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetBoneDirection, 861)

u32 AActor::execSetBoneScale(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The slot number leads and the bone name comes last, the reverse of the other bone setters,
    // which start with the bone.
    const s32 Slot = ReadParamOr<s32>(Stack, 0);
    const float Scale = ReadParamOr<float>(Stack, 1.0f);
    const FName Bone = ReadParamOr<FName>(Stack, FName(NAME_None));
    FinishParms(Stack);
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance()) Instance->SetBoneScale(Slot, Scale, Bone);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetBoneScale, 860)

u32 AActor::execGetBoneRotation(FScriptFrame& Stack, void* Result)
{
    const FName Bone = ReadParamOr<FName>(Stack, FName(NAME_None));
    // The instance answers in world space whatever the space operand says.
    ReadParamOr<s32>(Stack, 0);
    // The unused space operand still had to be read above: skipping it would leave the stack short
    // of the end of the list.
    FinishParms(Stack);
    // Mended: without a skeletal mesh the answer is the zero rotator rather than the caller's slot.
    FRotator Answer{0, 0, 0};
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
    {
        const s32 Index = Instance->FindBoneIndex(Bone);
        // A negative index means the bone was not found; the answer then stays the zero rotator,
        // the same as without a skeletal mesh.
        if (Index >= 0) Answer = Instance->GetBoneRotation(Index);
    }
    return WriteResult(Result, Answer);
}
IMPLEMENT_NATIVE(AActor, GetBoneRotation, 853)

u32 AActor::execGetBoneCoords(FScriptFrame& Stack, void* Result)
{
    const FName Bone = ReadParamOr<FName>(Stack, FName(NAME_None));
    ReadParamOr<s32>(Stack, 0); // the instance answers the world frame
    FinishParms(Stack);
    // Mended: without a skeletal mesh the answer is an all-zero frame rather than the caller's slot.
    FCoords Answer{};
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
    {
        const s32 Index = Instance->FindBoneIndex(Bone);
        // Two misses give different answers: an unknown bone yields the identity frame, while a
        // missing skeletal instance leaves the all-zero one. The C++ GetBoneCoords gives FCoords{}
        // for an unknown bone instead.
        Answer = Index >= 0 ? Instance->GetBoneCoords(Index) : GMathConstants.IdentityCoords;
    }
    return WriteResult(Result, Answer);
}
IMPLEMENT_NATIVE(AActor, GetBoneCoords, 851)

u32 AActor::execLockRootMotion(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Defaults to 1, so calling it without operands locks.
    const s32 bLock = ReadParamOr<s32>(Stack, 1);
    const s32 Param = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance()) Instance->LockRootMotion(bLock, Param);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, LockRootMotion, 859)

// Mended (the four root queries): without a skeletal mesh the answer is zero rather than the caller's slot.
u32 AActor::execGetRootLocation(FScriptFrame& Stack, void* Result)
{
    // RootQuery closes the operand list and writes the result, so these four natives only choose
    // which member to call.
    return RootQuery(this, Stack, Result, &USkeletalMeshInstance::GetRootLocation);
}
IMPLEMENT_NATIVE(AActor, GetRootLocation, 854)

u32 AActor::execGetRootRotation(FScriptFrame& Stack, void* Result)
{
    return RootQuery(this, Stack, Result, &USkeletalMeshInstance::GetRootRotation);
}
IMPLEMENT_NATIVE(AActor, GetRootRotation, 855)

u32 AActor::execGetRootLocationDelta(FScriptFrame& Stack, void* Result)
{
    return RootQuery(this, Stack, Result, &USkeletalMeshInstance::GetRootLocationDelta);
}
IMPLEMENT_NATIVE(AActor, GetRootLocationDelta, 805)

u32 AActor::execGetRootRotationDelta(FScriptFrame& Stack, void* Result)
{
    return RootQuery(this, Stack, Result, &USkeletalMeshInstance::GetRootRotationDelta);
}
IMPLEMENT_NATIVE(AActor, GetRootRotationDelta, 856)

u32 AActor::execAttachToBone(FScriptFrame& Stack, void* Result)
{
    AActor* Attachment = ReadParamOr<AActor*>(Stack, nullptr);
    const FName Bone = ReadParamOr<FName>(Stack, FName(NAME_None));
    const s32 bPlaceNow = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    u32 Attached = 0;
    USkeletalMeshInstance* Instance = GetSkeletalInstance();
    // Everything is checked before the attachment is touched: on an unknown bone, a null actor or
    // an invalid object, nothing changes and the answer is 0. The null test stands ahead of
    // IsValidObject.
    if (Instance && Instance->FindBoneIndex(Bone) >= 0 && Attachment && UObject::IsValidObject(Attachment))
    {
        // The bone name is stored before SetBase, so it is already in place while the base changes
        // and when UpdateBoneAttachment runs.
        Attachment->AttachBone = Bone;
        Attachment->SetBase(this, FVector{0.0f, 0.0f, 1.0f, 0.0f}, 1, 0);
        // Placement happens in this call only when script asks for it. The cast holds because a
        // non-null Instance implies a skeletal Mesh.
        if (bPlaceNow) static_cast<USkeletalMesh*>(Mesh)->UpdateBoneAttachment(this, Attachment);
        Attached = 1;
    }
    return WriteResult(Result, Attached);
}
IMPLEMENT_NATIVE(AActor, AttachToBone, 857)

u32 AActor::execDetachFromBone(FScriptFrame& Stack, void* Result)
{
    AActor* Attachment = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);
    u32 Detached = 0;
    // Whether Attachment hangs on this actor is not checked.
    if (Attachment && Mesh && Mesh->IsA(USkeletalMesh::StaticClass()))
    {
        // Clears the base first and the bone name after it, the reverse of the order in
        // AttachToBone, so AttachBone still names the bone while SetBase runs.
        Attachment->SetBase(nullptr, FVector{0.0f, 0.0f, 1.0f, 0.0f}, 1, 0);
        Attachment->AttachBone = FName(NAME_None);
        // The 1 says that the call went through on a skeletal mesh, not that Attachment had been
        // hanging on a bone of this actor.
        Detached = 1;
    }
    return WriteResult(Result, Detached);
}
IMPLEMENT_NATIVE(AActor, DetachFromBone, 858)

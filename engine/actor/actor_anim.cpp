// An actor's side of animation: the calls it makes on its mesh's instance for
// playing, blending, ticking and waiting on channels, the AnimEnd event, and
// the small helpers AI and script use (sequence length, rotator blend, angle
// stepping).
#include "core/math/quat.h"
#include "core/script/script.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/actor_natives.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"

#include <cmath>

namespace
{

// A null mesh answers false, so callers may pass an actor's Mesh without testing it first.
bool IsSkeletalMesh(UMesh* Mesh)
{
    return Mesh && Mesh->IsA(USkeletalMesh::StaticClass());
}

// Checks the class before the static cast; a null instance or one of another class comes back as
// null, which callers take as "nothing to do".
USkeletalMeshInstance* AsSkeletalInstance(UMeshInstance* Instance)
{
    return Instance && Instance->IsA(USkeletalMeshInstance::StaticClass())
               ? static_cast<USkeletalMeshInstance*>(Instance)
               : nullptr;
}
} // namespace

// Angles are 16-bit, 65536 to a full turn, and inputs outside that range are wrapped first. From
// 65000 to 500, Up is 1036, so a step of 300 gives 65300 and a step of 2000 lands on 500 without
// overshooting.
u16 StepAngleAlongShortArc(s32 Current, s32 Target, s32 Step)
{
    const s32 From = Current & 0xFFFF;
    const s32 To = Target & 0xFFFF;
    if (From == To) return u16(From);
    // Direction and length of the shorter arc: a difference below half a
    // turn goes directly, a larger one across the wrap.
    const s32 Up = (To - From) & 0xFFFF;
    // Exactly half a turn, Up equal to 32768, counts as the downward arc.
    const s32 Direction = Up < 32768 ? 1 : -1;
    const s32 Distance = Up < 32768 ? Up : 65536 - Up;
    if (Step >= Distance) return u16(To);
    return u16((From + Direction * Step) & 0xFFFF);
}

void AActor::RaiseAnimEndEvent(s32 Channel)
{
    // The flag is raised before the event, so the script handler already sees it set.
    RuntimeFlags |= RF_AnimEnded;
    struct
    {
        s32 Channel;
    } Parms{Channel};
    RaiseNamedEvent(this, "AnimEnd", &Parms);
}

void AActor::TickAnimation(float DeltaTime)
{
    if (Mesh) Mesh->GetInstanceForActor(this)->UpdateAnimation(1, DeltaTime);
}

// An actor whose DrawType is not DT_Mesh answers false even if it has a mesh with a running
// channel.
bool AActor::IsAnimating(s32 Channel)
{
    if (DrawType != DT_Mesh || !Mesh) return false;
    // Called ahead of the next line because that line reads the MeshInstance field, not a returned
    // pointer.
    Mesh->GetInstanceForActor(this);
    return MeshInstance->IsChannelAnimating(Channel) != 0;
}

// Starts the script wait for a channel. The channel number comes in through LatentValue, which the
// caller must set first.
void AActor::FinishAnim()
{
    const s32 Channel = s32(LatentValue);
    if (!Mesh) return;
    UMeshInstance* Instance = Mesh->GetInstanceForActor(this);
    // Looping is switched off before the wait is considered, since the wait is for the channel to
    // reach its end.
    if (Instance->IsChannelLooping(Channel)) Instance->StopChannelLooping(Channel);
    // No wait begins if the channel is idle or already at its end, or if the actor has no state
    // frame to hold the latent action.
    if (IsAnimating(Channel) && !MeshInstance->IsChannelAtEnd(Channel) && StateFrame)
        StateFrame->LatentAction = kLatentFinishAnim;
}

// Answers 1 when the wait is over: no mesh, channel no longer animating, or channel at its end. It
// answers 0 while the channel still runs.
s32 AActor::PollFinishAnim(s32 Channel)
{
    if (!Mesh) return 1;
    UMeshInstance* Instance = Mesh->GetInstanceForActor(this);
    if (!Instance->IsChannelAnimating(Channel)) return 1;
    return Instance->IsChannelAtEnd(Channel) != 0;
}

void AActor::PlayAnim(s32 Channel, FName Sequence, s32 Loop, s32 OptionA, s32 OptionB, s32 OptionC,
                      float Rate, float TweenTime)
{
    if (Mesh)
        Mesh->GetInstanceForActor(this)->PlayAnimation(Channel, Sequence, Loop, OptionA, OptionB, OptionC,
                                                       Rate, TweenTime);
}

void AActor::PlayAnimWithNotify(s32 Channel, FName Sequence, s32 SyncChannel, FName StartBone,
                                float BlendAlpha, float TweenTime, s32 Loop, s32 OptionA, s32 OptionC)
{
    if (!Mesh) return;
    Mesh->GetInstanceForActor(this);
    USkeletalMeshInstance* Instance = AsSkeletalInstance(MeshInstance);
    if (!Instance) return;
    // Blend and frame are set up before PlayAnim starts the sequence; the two zeros are the in and
    // out values that AnimBlendParams lets its caller choose.
    Instance->SetChannelBlendParams(Channel, StartBone, BlendAlpha, 0.0f, 0.0f);
    Instance->SetChannelBlendAlpha(Channel, BlendAlpha);
    Instance->SetChannelFrame(Channel, Instance->GetChannelFrame(SyncChannel));
    // The channel starts where the sync channel is: the play keeps that frame.
    PlayAnim(Channel, Sequence, Loop, OptionA, 1, OptionC, 1.0f, TweenTime);
}

USkeletalMeshInstance* AActor::GetSkeletalInstance()
{
    if (!IsSkeletalMesh(Mesh)) return nullptr;
    return AsSkeletalInstance(Mesh->GetInstanceForActor(this));
}

void AActor::AnimBlendParams(s32 Channel, float BlendAlpha, float InValue, float OutValue, FName StartBone)
{
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
        Instance->SetChannelBlendParams(Channel, StartBone, BlendAlpha, InValue, OutValue);
}

void AActor::AnimBlendToAlpha(s32 Channel, float Target, float Time)
{
    if (USkeletalMeshInstance* Instance = GetSkeletalInstance())
        Instance->StartChannelBlendToAlpha(Channel, Target, Time);
}

float AActor::GetAnimDuration(FName Sequence)
{
    // Reads the MeshInstance field as it stands and does not ask the mesh for an instance, so an
    // actor without one yet gets 0.
    USkeletalMeshInstance* Instance = AsSkeletalInstance(MeshInstance);
    if (!Instance) return 0.0f;
    UMeshAnimation* Anim = Instance->FindAnimationForSequence(Sequence);
    if (!Anim) return 0.0f;
    const FMeshAnimSequence* Found = Anim->FindSequenceByName(Sequence);
    if (!Found) return 0.0f;
    // N frames span N - 1 intervals, with a minimum of one: 31 frames at rate 30 last 1 second,
    // and a single frame lasts 1/30.
    const s32 Frames = Found->NumFrames - 1 > 1 ? Found->NumFrames - 1 : 1;
    return float(Frames) / Found->Rate;
}

void AActor::GetBoneCoords(FName Bone, FCoords& Out, s32 Flag)
{
    (void)Flag; // the instance answers in world space
    USkeletalMeshInstance* Instance = GetSkeletalInstance();
    // Without a skeletal instance Out is left as the caller had it; an unknown bone overwrites it
    // with FCoords{}.
    if (!Instance) return;
    const s32 Index = Instance->FindBoneIndex(Bone);
    Out = Index < 0 ? FCoords{} : Instance->GetBoneCoords(Index);
}

void AActor::SlerpRotators(FRotator& Out, const FRotator& A, const FRotator& B, float Alpha)
{
    const FQuat QA = FQuat::FromRotator(A);
    FQuat QB = FQuat::FromRotator(B);
    // A quaternion and its negation are the same rotation. Flipping QB when the dot product is
    // negative makes the blend take the shorter way round.
    if (QB.X * QA.X + QB.Y * QA.Y + QB.Z * QA.Z + QB.W * QA.W < 0.0f) QB = {-QB.X, -QB.Y, -QB.Z, -QB.W};
    Out = FQuat::Slerp(QB, QA, Alpha).ToRotator();
}

u16 AActor::StepAngleTowards(s32 Current, s32 Target, float Step)
{
    // Rounds to the nearest whole unit, halves away from zero: 2.5 steps by 3, while 0.4 becomes 0
    // and leaves the angle where it is.
    return StepAngleAlongShortArc(Current, Target, s32(std::lround(Step)));
}

// Patrol and idle behaviour of the AI controller: what a patroller does at
// a reached patrol point (the point's event, the wait and its animation, a
// group woken, a rendezvous with another patroller), the step to the next
// point and the focus on the point's look target, random wait animations
// while standing, and the upper-body channel's fade. The arrival walks the
// level's actors (for the event) and controllers (for the rendezvous) once;
// the rest costs a few events and channel queries.
#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/navigation_points.h"
#include "framework/ai/steering_events.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

#include "engine/actor/engine_events.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"

#include <algorithm>

namespace
{
// The patroller faces a point without a look target from this far beyond
// it.
constexpr float kPatrolFocusBeyond = 100.0f;
constexpr float kIdleAnimTween = 0.4f;
// The upper-body channel and the channel below it that fades when idle.
constexpr s32 kUpperBodyChannel = 6;
constexpr s32 kUpperBodyBelowChannel = 5;
constexpr float kBelowFadeTime = 0.25f;
constexpr float kUpperBodyBlendValue = 0.2f;
// While the controller speaks, the upper body fades out at this many
// alpha units a second; otherwise over the last fifth of its animation.
constexpr float kSpeakingFadeRate = 5.0f;
constexpr float kUpperBodyFadeFrom = 0.8f;

// The script's "Trigger": an actor, a pawn, a name, an integer.
struct FPatrolTriggerParms
{
    AActor* Other;
    APawn* Instigator;
    FName Name;
    s32 Value;
};

FName UpperBodyBone()
{
    static const FName Bone = FName::FromText("B Spine2", 1);
    return Bone;
}

// The mesh's instance for Pawn (made on first use) when it is a skeletal
// one; Pawn has a mesh.
USkeletalMeshInstance* SkeletalInstanceOf(AEPawn* Pawn)
{
    return USkeletalMeshInstance::CastObject(Pawn->Mesh->GetInstanceForActor(Pawn));
}

// The pawn's answer to "GetRandomWaitAnim", starting from Current.
FName AskRandomWaitAnim(AEPawn* Pawn, FName Current)
{
    struct
    {
        FName Anim;
    } Parms{Current};
    RaiseTarsisEvent(Pawn, TARSIS_GetRandomWaitAnim, &Parms);
    return Parms.Anim;
}
} // namespace

// --- Arrival at a patrol point.

void AEAIController::ArriveAtPatrolPoint(UEGoalMain* Goal)
{
    APatrolPoint* Point = APatrolPoint::CastObject(PatrolPoint);
    if (!Goal || !Point || !AIPawn) return;
    // A point without patrol information reads as one without a stop.
    UEPatrolInfo* Info = Point->PatrolInfo;

    if (Point->EventNameA != NAME_None)
        for (AActor* Actor : Level->Actors)
            if (Actor && Actor->Tag == Point->EventNameA)
            {
                FPatrolTriggerParms Parms{this, AIPawn, Tag, 0};
                RaiseTarsisEvent(Actor, FName(NAME_Trigger), &Parms);
            }

    Goal->GoalValue = Info && Info->WaitTime > 0.0f ? Info->WaitTime : 0.0f;
    FName Anim = Info ? Info->AnimName : FName(NAME_None);
    if (Anim == NAME_None)
    {
        if (Info && Info->RandomAnimChance > 0.0f && appFrand() < Info->RandomAnimChance)
            Anim = AskRandomWaitAnim(AIPawn, NAME_None);
        else if (AIPawn->IdleAnimChance > 0.0f && appFrand() < AIPawn->IdleAnimChance)
            Anim = AskRandomWaitAnim(AIPawn, NAME_None);
    }
    Goal->GoalAnim = Anim;
    if (Anim != NAME_None) Goal->GoalValue = std::max(Goal->GoalValue, AIPawn->GetAnimDuration(Anim));

    if (Info && Info->GroupTag != NAME_None)
        if (AEGroupAI* Woken = AEGroupAI::CastObject(FindLevelActorByTag(Info->GroupTag)))
        {
            struct
            {
                FName Label;
            } Parms{Info->GroupLabel};
            RaiseTarsisEvent(Woken, TARSIS_SendJumpEvent, &Parms);
        }

    if (Info && Info->MeetTime > 0.0f)
    {
        if (Info->PatrolFlags & PATROL_MeetAtGroup)
        {
            PendingPatrolName = NAME_None;
            if (GroupAI)
            {
                struct
                {
                    AActor* Controller;
                    float Time;
                } Parms{this, Info->MeetTime};
                RaiseTarsisEvent(GroupAI, TARSIS_AddOrUpdateCheckPoint, &Parms);
            }
        }
        else if (Info->MeetTag != NAME_None)
        {
            // Whoever comes first waits up to MeetTime; the second one
            // releases both.
            PendingPatrolName = Info->MeetTag;
            Goal->GoalValue = Info->MeetTime;
            for (AController* Other = LevelInfo->ControllerList; Other; Other = Other->NextController)
            {
                AEAIController* Partner = AEAIController::CastObject(Other);
                if (!Partner || Partner == this || Partner->PendingPatrolName != PendingPatrolName) continue;
                Partner->PendingPatrolName = NAME_None;
                FPatrolTriggerParms Parms{nullptr, nullptr, FName(NAME_None), 0};
                RaiseTarsisEvent(Partner, FName(NAME_Trigger), &Parms);
                PendingPatrolName = NAME_None;
                Parms = {nullptr, nullptr, FName(NAME_None), 0};
                RaiseTarsisEvent(this, FName(NAME_Trigger), &Parms);
                break;
            }
        }
        else
        {
            AIFlags |= AIF_AdvancePatrol;
            Info->Reference = this;
            Goal->GoalValue = Info->MeetTime;
            PendingPatrolName = NAME_None;
        }
    }

    if (Goal->GoalValue != 0.0f)
        SetPatrolFocus(Goal, 1);
    else
        AdvancePatrolPoint(Goal);
}

// --- Stepping the patrol and its focus.

void AEAIController::AdvancePatrolPoint(UEGoalMain* Goal)
{
    if (!PatrolPoint) return;
    struct
    {
        AActor* Next;
    } Patrol{nullptr};
    RaiseTarsisEvent(PatrolPoint, ENGINE_GetNextPatrolPt, &Patrol);
    if (!Patrol.Next)
    {
        struct
        {
            s32 Argument;
            AActor* Next;
        } Chain{0, nullptr};
        RaiseTarsisEvent(PatrolPoint, ENGINE_GetNext, &Chain);
        PatrolPoint = ANavigationPoint::CastObject(Chain.Next);
    }
    else
    {
        // The point hands out its successor on the second asking.
        Patrol.Next = nullptr;
        RaiseTarsisEvent(PatrolPoint, ENGINE_GetNextPatrolPt, &Patrol);
        PatrolPoint = ANavigationPoint::CastObject(Patrol.Next);
    }
    SetPatrolFocus(Goal, 1);
}

void AEAIController::SetPatrolFocus(UEGoalMain* Goal, s32 bForced)
{
    if (!Goal || !AIPawn) return;
    APatrolPoint* Point = APatrolPoint::CastObject(PatrolPoint);
    UEPatrolInfo* Info = Point ? Point->PatrolInfo : nullptr;
    if (bForced || !Goal->GoalTarget)
    {
        Goal->GoalTarget = nullptr;
        if (Info && Info->LookAtTag != NAME_None)
        {
            AActor* Found = GroupAI ? FindListedActorByTag(Info->LookAtTag, GroupAI) : nullptr;
            Goal->GoalTarget = Found ? Found : FindLevelActorByTag(Info->LookAtTag);
        }
    }
    const float Reach = AIPawn->CollisionRadius;
    if (!Goal->GoalTarget)
    {
        if (!PatrolPoint) return;
        const FVector Toward = PatrolPoint->Location - AIPawn->Location;
        if (Toward.Size() > Reach)
            Goal->GoalFocus = PatrolPoint->Location + Toward.NormalOrZero() * kPatrolFocusBeyond;
        return;
    }
    if ((Goal->GoalTarget->Location - AIPawn->Location).Size() <= Reach) return;
    Goal->GoalFocus = Goal->GoalTarget->Location;
    const bool bKeepFocus =
        Goal->GoalValue > 0.0f && Info && (Info->PatrolFlags & PATROL_KeepFocusWhileWaiting);
    if (!bKeepFocus) FocusPoint = Goal->GoalFocus;
}

// --- Idle animations and the upper body.

bool AEAIController::PlayPersonalityIdle()
{
    if (!AIPawn || (AIPawn->EPawnFlags & EPAWN_NoExtraAnims)) return false;
    if (AIPawn->Mesh && IdleAnim != NAME_None)
    {
        USkeletalMeshInstance* Instance = SkeletalInstanceOf(AIPawn);
        if (Instance && !Instance->IsChannelAtEnd(0)) return true;
        IdleAnim = NAME_None;
        TickRotation = AIPawn->Rotation;
        return false;
    }
    PersonalityTime += LevelInfo->GetFrameDeltaTime();
    struct
    {
        float Time;
    } Update{0.0f};
    RaiseTarsisEvent(this, TARSIS_GetPersonalityUpdateTime, &Update);
    if (PersonalityTime <= Update.Time) return false;
    PersonalityTime = 0.0f;
    PersonalityPlayTime = 0.0f;
    IdleAnim = AskRandomWaitAnim(AIPawn, IdleAnim);
    if (IdleAnim == NAME_None || !AIPawn->Mesh) return false;
    USkeletalMeshInstance* Instance = SkeletalInstanceOf(AIPawn);
    if (Instance && Instance->GetChannelSequence(0) == IdleAnim) return false;
    // The event's whole parameter block: the rest of its arguments unset.
    FPlayAnimParms Play{IdleAnim, kIdleAnimTween, 0.0f, 0, 0};
    RaiseTarsisEvent(AIPawn, TARSIS_PlayAnimNoMovement, &Play);
    return true;
}

void AEAIController::UpdatePersonalityBlend()
{
    USkeletalMeshInstance* Instance = AIPawn && AIPawn->Mesh ? SkeletalInstanceOf(AIPawn) : nullptr;
    if (!Instance) return;
    if (!Instance->IsChannelAnimating(kUpperBodyBelowChannel))
        Instance->StartChannelBlendToAlpha(kUpperBodyBelowChannel, 0.0f, kBelowFadeTime);
    if ((AIPawn->EPawnFlags & EPAWN_NoExtraAnims) || PersonalityAnim == NAME_None) return;
    if (!(AIFlags & AIF_FaceTravelDirectly) || !Instance->IsChannelAnimating(kUpperBodyChannel))
    {
        AIFlags &= ~u32(AIF_FaceTravelDirectly | AIF_UpperBodyAim);
        PersonalityAnim = NAME_None;
        PersonalityTime = 0.0f;
        PersonalityPlayTime = 0.0f;
        Instance->SetChannelBlendParams(kUpperBodyChannel, UpperBodyBone(), 0.0f, kUpperBodyBlendValue,
                                        kUpperBodyBlendValue);
        return;
    }
    if (AIFlags & AIF_UpperBodyAim)
    {
        const float Alpha = Instance->GetChannelBlendAlpha(kUpperBodyChannel) -
                            kSpeakingFadeRate * LevelInfo->GetFrameDeltaTime();
        if (Alpha <= 0.0f)
            Instance->SetChannelRateScale(kUpperBodyChannel, 0.0f);
        else
            Instance->SetChannelBlendParams(kUpperBodyChannel, UpperBodyBone(), Alpha, kUpperBodyBlendValue,
                                            kUpperBodyBlendValue);
        return;
    }
    const float Frame = Instance->GetChannelFrame(kUpperBodyChannel);
    if (Frame > kUpperBodyFadeFrom)
        Instance->SetChannelBlendParams(kUpperBodyChannel, UpperBodyBone(),
                                        (1.0f - Frame) / (1.0f - kUpperBodyFadeFrom), kUpperBodyBlendValue,
                                        kUpperBodyBlendValue);
}

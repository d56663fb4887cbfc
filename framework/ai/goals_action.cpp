// The AI controller's staying goals: play a scripted action (Action), wait
// at a spot with seated idles (Wait), and stand, facing and shooting, for a
// while (Stop). A tick is at most one route step, one point move and a few
// script events; the start-up of Action traces once. Nothing allocates
// after the seat name table is built on first use.
#include "framework/ai/goal_steps.h"
#include "framework/ai/goals.h"
#include "framework/ai/steering_events.h"

#include "engine/actor/actor_natives.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/mesh/skeletal_mesh.h"

#include <algorithm>

namespace
{
constexpr u8 kActionRouteMoveKind = 2;
// Action: the floor under the pawn is looked for this far down and the pawn
// put this high above it when it floats more than kActionFloatTolerance.
constexpr float kActionFloorProbe = 50.0f;
constexpr float kActionFloorClearance = 2.0f;
constexpr float kActionFloatTolerance = 2.4f;
constexpr u32 kActionFloorTraceFlags = TRACE_Blocking | TRACE_RespondingOnly;
constexpr float kActionBlendTime = 0.2f;
constexpr s32 kActionTurnRate = 60000;
// A GoalValue that plays the animation with the event's flag set, and one
// only marked in GoalFlagB.
constexpr float kActionValuePlayerPos = -1.0f;
constexpr float kActionValueMarked = -2.0f;
constexpr float kActionSoundTimed = 1.0f;
// Wait: the facing point ahead of the eyes, and the distance (squared) the
// pawn may be pushed from its spot before it walks back.
constexpr float kWaitFocusDistance = 300.0f;
constexpr float kWaitLeashSquared = 40000.0f;
constexpr u8 kWaitAlertMoveKind = 9;
// The seat poses: a pose changes after a loop with this chance.
constexpr float kSeatPoseChangeChance = 0.3f;
constexpr s32 kSeatPoses = 3;
constexpr s32 kSeatCycleLast = 5;
constexpr s32 kSeatPoseNames = 6;
constexpr u8 kStopCalmAlertLevel = 9;

// The seated idle names: the cycle (0-5), the pose loops AA, BB, CC (6-8)
// and the transitions between them (9-11).
const FName* SeatAnimNames()
{
    static const FName* Names = []
    {
        static FName Table[12];
        const char* const Texts[12] = {"SeatOnTranDD", "SeatOnTranDDEE", "SeatOnTranEE",   "SeatOnTranEENt",
                                       "SeatOnTranEE", "SeatOnTranDDEE", "SeatOnTranAA",   "SeatOnTranBB",
                                       "SeatOnTranCC", "SeatOnTranBBAA", "SeatOnTranAACC", "SeatOnTranBBCC"};
        for (s32 i = 0; i < 12; i++)
            Table[i] = FName::FromText(Texts[i], 1);
        return Table;
    }();
    return Names;
}

// A pose change: the transition (a name index past the pose names, -1 for
// none) and whether it plays reversed.
struct FSeatTransition
{
    s32 Transition;
    s32 Reversed;
};
constexpr FSeatTransition kSeatTransitions[kSeatPoses][kSeatPoses] = {
    {{-1, -1}, {3, 1}, {4, 0}},
    {{3, 0}, {-1, -1}, {5, 0}},
    {{4, 1}, {5, 1}, {-1, -1}},
};

float SeatAnimDuration(AEPawn* Pawn, s32 Index)
{
    return Pawn->GetAnimDuration(SeatAnimNames()[Index]);
}

void PlayPawnAnimOnly(AEPawn* Pawn, FName Anim)
{
    FPlayAnimParms Parms{Anim, 1.0f, 0.0f, 1, 0};
    RaiseTarsisEvent(Pawn, TARSIS_PlayAnimOnly, &Parms);
}

// The pawn's collision switches: actors, then blocking actors and players,
// the fourth switch kept.
void SetPawnCollision(AEPawn* Pawn, s32 bBlock)
{
    Pawn->SetCollision(1, bBlock, bBlock, (Pawn->CollisionFlags & CF_FourthSwitch) != 0);
}

// Both seat modes start from idle by chance, on the first name (pose AA).
void StartSeatIdle(AEAIController* AI)
{
    if (!(appFrand() < AI->AIPawn->SeatIdleChance)) return;
    AI->SeatIndex = 0;
    AI->SeatPhase = 1;
    AI->SeatTimer = SeatAnimDuration(AI->AIPawn, 0);
}

bool IsActionOrWaitWithAnim(UEGoal* Linked)
{
    UEGoalMain* Next = UEGoalMain::CastObject(Linked);
    return Next && (Next->GoalType == GOAL_Action || Next->GoalType == GOAL_Wait) &&
           Next->GoalAnim != NAME_None;
}
} // namespace

s32 AEAIController::ExecGoalAction(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        AIFlags &= ~u32(AIF_Overshooting);
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed);
        Goal->GoalFlags &= ~u32(GOALF_FlagB);
        Goal->GoalTimer = 0.0f;
        if (Goal->GoalValue == kActionValuePlayerPos)
        {
            Goal->GoalValue = 0.0f;
            Goal->GoalFlags |= GOALF_UpdatePlayerPos;
        }
        else if (Goal->GoalValue == kActionValueMarked)
            Goal->GoalFlags |= GOALF_FlagB;
        else
            Goal->GoalFlags &= ~u32(GOALF_UpdatePlayerPos);
        const s32 bPlayerPos = (Goal->GoalFlags & GOALF_UpdatePlayerPos) ? 1 : 0;

        // A pawn floating above the floor is put down on it and plays
        // without blending.
        float BlendTime = kActionBlendTime;
        const float Radius = AIPawn->CollisionRadius;
        FTraceHit Hit;
        const FVector Below = AIPawn->Location - FVector{0.0f, 0.0f, kActionFloorProbe, 0.0f};
        Level->TraceLine(Hit, AIPawn, Below, AIPawn->Location, kActionFloorTraceFlags,
                         FVector{Radius, Radius, AIPawn->CollisionHeight, 0.0f});
        if (Hit.Time > 0.0f && Hit.Time < 1.0f &&
            (Hit.Location - AIPawn->Location).Size() > kActionFloatTolerance)
        {
            Level->SetActorLocation(AIPawn, Hit.Location + FVector{0.0f, 0.0f, kActionFloorClearance, 0.0f});
            BlendTime = 0.0f;
        }

        if (Goal->GoalAnim != NAME_None)
        {
            if (AIPawn->EPawnFlags2 & EPAWN2_Busy) return GR_Running;
            StopPawn();
            if (Goal->GoalAnimB != NAME_None)
            {
                AIPawn->PlaySyncedPair(Goal->GoalAnim, Goal->GoalAnimB, 0.25f, 0.25f, Goal->GoalValue);
                const float First = AIPawn->GetAnimDuration(Goal->GoalAnim);
                const float Second = AIPawn->GetAnimDuration(Goal->GoalAnimB);
                Goal->GoalValue = First + (Second - First) * Goal->GoalValue;
            }
            else
            {
                FPlayAnimParms Play{Goal->GoalAnim, AIPawn->DefaultAnimRate, BlendTime, bPlayerPos, 0};
                if (!(Goal->GoalFlags & GOALF_Flag))
                    RaiseTarsisEvent(AIPawn, TARSIS_PlayAnimNoMovement, &Play);
                else
                {
                    // Root motion drives the pawn: it touches but blocks
                    // nothing and leaves the world's collision meanwhile.
                    if (USkeletalMeshInstance* Instance = AIPawn->GetSkeletalInstance())
                        Instance->LockRootMotion(1, 1);
                    SetPawnCollision(AIPawn, 0);
                    AIPawn->CollisionFlags &= ~u32(CF_CollideWorld);
                    Play.BlendTime = 0.0f;
                    RaiseTarsisEvent(AIPawn, TARSIS_PlayAnimNoMovement, &Play);
                    AIPawn->SetPhysics(PHYS_RootMotion, nullptr, FVector{0.0f, 0.0f, 1.0f, 0.0f}, 0);
                }
                if (!Play.Handled)
                {
                    static const FName Spine = FName::FromText("B Spine2", 1);
                    FBlendOverCurrentParms Blend{Goal->GoalAnim, 1.0f, Spine, 1.0f, BlendTime, 5, 0};
                    RaiseTarsisEvent(AIPawn, TARSIS_BlendAnimOverCurrent, &Blend);
                }
            }
        }
        if (Goal->GoalValue <= 0.0f)
        {
            Goal->GoalValue = AIPawn->GetAnimDuration(Goal->GoalAnim);
            if (Goal->GoalSound)
            {
                Goal->GoalValue = std::max(Goal->GoalValue, Goal->GoalSound->GetDuration());
                Goal->GoalTimer = kActionSoundTimed;
            }
        }
        if (Goal->GoalValue == 0.0f) return GR_Failed;
        if (!Goal->GoalTarget && Goal->GoalTag != NAME_None)
            Goal->GoalTarget = FindGoalTagActor(this, Goal->GoalTag);
        if (Goal->GoalSound) AIPawn->PlaySound(Goal->GoalSound, 0);
        if (Goal->GoalMoveFlags == 0) Goal->GoalMoveFlags = kActionRouteMoveKind;
        AIFlags |= AIF_UpperBodyAim;
        Goal->GoalFlags |= GOALF_Initialized;
    }

    AIPawn->EPawnFlags |= EPAWN_SuppressTurnAnims;
    if (Goal->GoalTarget) Goal->GoalFocus = Goal->GoalTarget->Location;
    if (Goal->GoalAnim == NAME_None)
        MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    else if (Goal->GoalSound)
        MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Goal->GoalAnim,
                          (Goal->GoalFlags & GOALF_UpdatePlayerPos) ? 1 : 0, 0);
    if (AIPawn->MeshInstance &&
        (!(AIPawn->EPawnFlags2 & EPAWN2_Busy) || ChannelZeroAnim(AIPawn) == Goal->GoalAnim) &&
        !IsZero(Goal->GoalFocus) && AIPawn->PhysicsMode != PHYS_RootMotion)
    {
        FRotateTowardsPositionParms Turn{Goal->GoalFocus, kActionTurnRate, 0.0f};
        RaiseTarsisEvent(AIPawn, TARSIS_RotateTowardsPosition, &Turn);
    }

    Goal->GoalValue -= GoalFrameTime(this);
    bool bFinished = Goal->GoalValue <= 0.0f && Goal->GoalTimer == 0.0f;
    // A sound-timed action ends when its sound stops, not on its time.
    UAudioSubsystem* Audio = AIPawn->GetAudioSubsystem();
    if (Goal->GoalTimer == kActionSoundTimed && Audio && Goal->GoalSound)
        bFinished = bFinished || !Audio->IsPlaying(AIPawn, Goal->GoalSound);
    if (!bFinished) return GR_Running;

    if (Goal->GoalFlags & GOALF_Flag)
    {
        AIPawn->SetAlertLevel(Goal->GoalMoveFlags, 0);
        const FName Idle = AIPawn->AnimNameSet[PANIM_DefaultIdle];
        FName Next = Goal->GoalAnimB != NAME_None ? Goal->GoalAnimB : Idle;
        if (Next == Idle && IsActionOrWaitWithAnim(Goal->LinkedGoal))
            Next = static_cast<UEGoalMain*>(Goal->LinkedGoal)->GoalAnim;
        AIPawn->ExitSpecialPhysics(Next);
        SetPawnCollision(AIPawn, 1);
        AIPawn->CollisionFlags |= CF_CollideWorld;
    }
    DesiredRotation = AIPawn->Rotation;
    return GR_Ended;
}

s32 AEAIController::ExecGoalWait(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        SeatPhase = 0;
        SeatTimer = 0.0f;
        SeatIndex = 0;
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        if (Goal->GoalMoveFlags == 0) Goal->GoalMoveFlags = 2;
        if (Goal->GoalMoveFlags == kWaitAlertMoveKind) Goal->GoalMoveFlags = 1;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = 2;
        Goal->GoalAnimB = FName(NAME_None);
        if (Goal->GoalAnim == NAME_None)
            Goal->GoalAnim = AIPawn->AnimNameSet[PANIM_DefaultIdle];
        else
            Goal->GoalAnimB = Goal->GoalAnim;
        StopPawn();
        Goal->GoalFlags &= ~u32(GOALF_FlagB);
        if (Goal->GoalTag != NAME_None)
        {
            Goal->GoalTarget = FindGoalTagActor(this, Goal->GoalTag);
            if (Goal->GoalTarget && (Goal->GoalFlags & GOALF_Flag))
            {
                Goal->GoalLocation = Goal->GoalTarget->Location;
                Goal->GoalValue = 0.0f;
            }
        }
        if (IsZero(Goal->GoalFocus))
        {
            FVector Eyes = kZeroVector;
            FVector Direction = kZeroVector;
            AIPawn->GetEyePoint(Eyes, Direction);
            Goal->GoalFocus = Eyes + AIPawn->ForwardAxis() * kWaitFocusDistance;
        }
        FocusPoint = Goal->GoalFocus;
        if (IsZero(Goal->GoalLocation)) Goal->GoalLocation = AIPawn->Location;
        Goal->GoalTimer = Goal->GoalValue > 0.0f ? Goal->GoalValue : -1.0f;
        ResetPathState();
        Goal->GoalFlags |= GOALF_Initialized;
    }

    FocusPoint = Goal->GoalFocus;
    if (Goal->GoalValue > 0.0f)
    {
        Goal->GoalTimer -= GoalFrameTime(this);
        if (Goal->GoalTimer <= 0.0f) return GR_Ended;
    }
    AIPawn->EPawnFlags &= ~u32(EPAWN_SkipTickTurn);
    if (!AIPawn->CanStartMoving()) Goal->GoalLocation = AIPawn->Location;
    const bool bFaceTarget = Goal->GoalTarget && !(Goal->GoalFlags & GOALF_Flag);

    if (!(Goal->GoalFlags & GOALF_FlagB))
    {
        const u8 Step = FollowRouteStep(Goal->GoalLocation, Goal->GoalMoveFlags, nullptr, 0, 0, 0);
        if (Step == 1)
        {
            Goal->GoalFlags |= GOALF_FlagB;
            StopPawn();
            if (bFaceTarget) Goal->GoalFocus = FocusPoint = Goal->GoalTarget->Location;
            MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Goal->GoalAnim, 0, 0);
        }
        else if (Step == 2)
        {
            MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Goal->GoalAnim, 0, 0);
            if (Goal->GoalWaitFlags == kWaitAlertMoveKind) AIFlags &= ~u32(AIF_RouteFailed);
        }
        return GR_Running;
    }

    if (bFaceTarget) Goal->GoalFocus = FocusPoint = Goal->GoalTarget->Location;
    switch (AIPawn->SeatMode)
    {
    case 0:
        MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Goal->GoalAnim, 0, 0);
        break;
    case 1:
        SeatCycleStep(Goal);
        break;
    case 2:
        SeatPoseStep(Goal);
        break;
    default:
        break;
    }
    if ((AIPawn->Location - Goal->GoalLocation).SizeSquared() > kWaitLeashSquared)
    {
        Goal->GoalFlags &= ~u32(GOALF_FlagB);
        AIFlags &= ~u32(AIF_RouteFailed);
    }
    return GR_Running;
}

void AEAIController::SeatCycleStep(UEGoalMain* Goal)
{
    const FName* Names = SeatAnimNames();
    if (SeatPhase == 0)
    {
        StartSeatIdle(this);
        return;
    }
    if (SeatIndex != kSeatCycleLast)
    {
        SeatPhase = 1;
        MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Names[SeatIndex], 0, 0);
    }
    else if (SeatPhase == 1)
    {
        PlayPawnAnimOnly(AIPawn, Names[kSeatCycleLast]);
        SeatPhase = 2;
    }
    SeatTimer -= GoalFrameTime(this);
    if (SeatTimer < 0.0f)
    {
        SeatIndex = SeatIndex == kSeatCycleLast ? 0 : SeatIndex + 1;
        SeatTimer = SeatAnimDuration(AIPawn, SeatIndex);
    }
}

void AEAIController::SeatPoseStep(UEGoalMain* Goal)
{
    const FName* Names = SeatAnimNames();
    if (SeatPhase == 0)
    {
        StartSeatIdle(this);
        return;
    }
    if (SeatPhase == 1)
    {
        MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Names[kSeatPoseNames + SeatIndex], 0, 0);
        SeatTimer -= GoalFrameTime(this);
        if (SeatTimer >= 0.0f) return;
        if (appFrand() <= kSeatPoseChangeChance && SeatIndex < kSeatPoses)
        {
            // Clamped: a generator that answers 1.0 would pick a fourth pose
            // past the table.
            SeatChoice = std::min(s32(kSeatPoses * appFrand()), kSeatPoses - 1);
            if (SeatChoice != SeatIndex) SeatPhase = 2;
            SeatTimer =
                SeatAnimDuration(AIPawn, kSeatPoseNames + kSeatTransitions[SeatIndex][SeatChoice].Transition);
        }
        else
            SeatTimer = SeatAnimDuration(AIPawn, SeatIndex);
        return;
    }
    if (SeatPhase == 2)
    {
        const FSeatTransition& Change = kSeatTransitions[SeatIndex][SeatChoice];
        const FName Anim = Names[kSeatPoseNames + Change.Transition];
        if (Change.Reversed == 1)
            PlayPawnAnimOnly(AIPawn, Anim);
        else
            MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Anim, Change.Reversed, 0);
        SeatTimer -= GoalFrameTime(this);
        if (SeatTimer < 0.0f)
        {
            SeatPhase = 1;
            SeatIndex = SeatChoice;
            SeatTimer = SeatAnimDuration(AIPawn, SeatChoice);
        }
    }
}

s32 AEAIController::ExecGoalStop(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        Goal->GoalFlags &= ~u32(GOALF_FlagB);
        if (AIPawn->AlertLevel == kStopCalmAlertLevel) Goal->GoalMoveFlags = 1;
        if (Goal->GoalMoveFlags == 0) Goal->GoalMoveFlags = AIPawn->AlertLevel;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = Goal->GoalMoveFlags;
        if (Goal->GoalTag != NAME_None) Goal->GoalTarget = FindGoalTagActor(this, Goal->GoalTag);
        if (IsZero(Goal->GoalFocus))
        {
            if (!Goal->GoalTarget)
                Goal->GoalFocus = GoalPointAhead(this);
            else
            {
                Goal->GoalFlags |= GOALF_FlagB;
                Goal->GoalFocus = Goal->GoalTarget->Location;
            }
        }
        if (CurrentNavPoint)
        {
            const float DX = CurrentNavPoint->Location.X - AIPawn->Location.X;
            const float DY = CurrentNavPoint->Location.Y - AIPawn->Location.Y;
            const float Limit = 2.0f * AIPawn->CollisionRadius;
            if (DX * DX + DY * DY > Limit * Limit) ReleaseNavPoints();
        }
        ResetPathState();
        Goal->GoalFlags |= GOALF_Initialized;
    }

    Goal->GoalValue -= GoalFrameTime(this);
    if (Goal->GoalValue <= 0.0f) return GR_Ended;
    if (!AIPawn->CanStartMoving()) Goal->GoalLocation = AIPawn->Location;
    if (!IsZero(Goal->GoalLocation))
    {
        const u8 Step = FollowRouteStep(Goal->GoalLocation, Goal->GoalMoveFlags, nullptr, 1, 0, 0);
        if (Step == 0) return GR_Running;
        if (Step == 1) Goal->GoalLocation = kZeroVector;
        if (Step == 2) return GR_Failed;
    }
    if (AActor* Target = Goal->GoalTarget)
    {
        if (AIPawn->TraceVisibleFrom(Target->Location, Target) && (Goal->GoalFlags & GOALF_FlagB))
            Goal->GoalFocus = Target->Location;
        if ((Goal->GoalFlags & GOALF_Flag) && !IsPawnDead(APawn::CastObject(Target)))
            OnPerceiveActor(Target, 0, 0);
    }
    FocusPoint = Goal->GoalFocus;
    MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Goal->GoalAnim, 0, 0);
    return GR_Running;
}

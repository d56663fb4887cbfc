// The AI controller's point move: what every goal executor calls to send its
// pawn to a point, turn it on the spot or loop a turning animation, and the
// latent move that walks the pawn to an actor and then turns it to a stored
// direction. A call fires at most three script events and allocates nothing.
#include "framework/ai/ai_controller.h"
#include "framework/ai/steering_events.h"
#include "framework/pawn/pawns.h"

#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"

#include "core/math/math_constants.h"

#include <cstdlib>

namespace
{
// The alert level that only loops the named animation.
constexpr u8 kLoopOnlyAlertLevel = 9;
// A turn that started within an eighth of a turn loops its animation at once.
constexpr s32 kSmallTurnStart = 8192;
constexpr u8 kPointMovePhysicsSpecial = 9;
constexpr float kLoopTweenTime = 0.3f;
// The latent move faces its point this far ahead of the actor or the pawn,
// and ends once the pawn's yaw is within this many units of the facing.
constexpr float kFacingLead = 100.0f;
constexpr s32 kFacingTolerance = 6;
constexpr u8 kLatentMoveState = 2;

void LoopAnim(AEPawn* Pawn, FName Anim, s32 Arg)
{
    FLoopAnimParms Parms{Anim, 1.0f, kLoopTweenTime, Arg, 0};
    RaiseTarsisEvent(Pawn, TARSIS_LoopAnimOnly, &Parms);
}
} // namespace

void AEAIController::MoveToDestination(const FVector& Point, u8 AlertLevel, FName Anim, s32 AnimArg,
                                       s32 bFromLatent)
{
    FVector Destination = Point;
    if (!AIPawn || AIPawn->PassThroughActor) return;
    if (StateFrame && StateFrame->LatentAction == LATENT_AIPointMove && !bFromLatent) return;
    if (!bFromLatent && !IsZero(FocusPoint)) Destination = FocusPoint;
    if (USkeletalMeshInstance* Instance = AIPawn->BoundSkeletalInstance())
        Instance->SetChannelBlendParams(1, FName(NAME_None), 0.0f, 0.0f, 0.0f);
    const bool bAnimate = !(AIPawn->AnimFlags & EPAWNANIM_NoMoveAnims) && Anim != NAME_None;

    if (!AIPawn->CanStartMoving())
    {
        if (bAnimate) LoopAnim(AIPawn, Anim, AnimArg);
        FVector Direction = Destination - AIPawn->Location;
        Direction.Z = 0.0f;
        FRotator Toward = Direction.NormalOrZero().ToRotator();
        const s32 Turn = YawDifference(Toward, AIPawn->Rotation);
        s32 Yaw = (AIPawn->DesiredRotation.Yaw + Turn) & 0xFFFF;
        if (Yaw > 0x7FFF) Yaw -= 0x10000;
        AIPawn->DesiredRotation = FRotator{0, Yaw, 0};
        return;
    }

    if (AIPawn->Velocity.SizeSquared() > 0.0f) StopPawn();
    AIPawn->SetAlertLevel(AlertLevel, 0);
    if (bAnimate)
    {
        if (AlertLevel == kLoopOnlyAlertLevel)
        {
            LoopAnim(AIPawn, Anim, AnimArg);
            return;
        }
        FVector Direction = Destination - AIPawn->Location;
        Direction.Z = 0.0f;
        FRotator Toward = Direction.ToRotator();
        const s32 Turn = YawDifference(Toward, AIPawn->Rotation);
        if (!(AIPawn->TurnFlags & EPAWNTURN_InProgress))
        {
            AIPawn->TurnFlags |= EPAWNTURN_InProgress;
            AIPawn->TurnRemaining = Turn;
        }
        if (float(std::abs(Turn)) <= AIPawn->TurnInPlaceThreshold)
        {
            LoopAnim(AIPawn, Anim, AnimArg);
            AIPawn->TurnFlags &= ~EPAWNTURN_InProgress;
        }
        else if (std::abs(AIPawn->TurnRemaining) <= kSmallTurnStart)
            LoopAnim(AIPawn, Anim, AnimArg);
        if (AIPawn->PhysicsMode == kPointMovePhysicsSpecial) return;
        FRotateTowardsParms Rotate{Toward, AskTurnSpeed(this), 0.0f, 0};
        RaiseTarsisEvent(AIPawn, TARSIS_RotateTowardsRotator, &Rotate);
        return;
    }

    MoveDestination = Destination;
    MoveKind = AlertLevel;
    AIFlags = bFromLatent ? AIFlags | AIF_MovedByLatent : AIFlags & ~u32(AIF_MovedByLatent);
    // The script events of the step read half the frame time.
    LevelInfo->FrameDeltaTime *= 0.5f;
    MoveStepToDestination();
    LevelInfo->FrameDeltaTime *= 2.0f;
}

u32 AEAIController::execLatentMoveToActorAndFace(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (!AIPawn) return NR_NoValue;
    const u8 AlertLevel = AIPawn->GetAlertLevelForState(kLatentMoveState);
    const FVector Forward = GMathConstants.IdentityCoords.DivideByRotator(AIPawn->FacingRotator).XAxis;
    if (!(AIFlags & AIF_LatentCleared))
    {
        if (!LatentMoveMarker) return NR_NoValue;
        FocusPoint = LatentMoveMarker->Location + Forward * kFacingLead;
        AActor* SavedShortcut = PathHelperB;
        PathHelperB = nullptr;
        const s32 Outcome = MoveToActor(LatentMoveMarker, AlertLevel, true, 1, false, false);
        PathHelperB = SavedShortcut;
        if (Outcome == 1)
            AIFlags |= AIF_LatentCleared;
        else if (Outcome == 2)
        {
            // Mended: the move ends here with or without a mesh; a meshless
            // pawn would otherwise keep the latent action for ever.
            if (StateFrame) StateFrame->LatentAction = 0;
            MoveDestination = kZeroVector;
        }
        return NR_NoValue;
    }
    FocusPoint = AIPawn->Location + Forward * kFacingLead;
    MoveToDestination(FocusPoint, AlertLevel, FName(NAME_None), 0, 1);
    if (std::abs(YawDifference(AIPawn->FacingRotator, AIPawn->Rotation)) < kFacingTolerance)
    {
        // Ends with or without a mesh, as above.
        if (StateFrame) StateFrame->LatentAction = 0;
        MoveDestination = kZeroVector;
        AIPawn->TurnRemaining = 0;
        AIPawn->TurnFlags &= ~EPAWNTURN_InProgress;
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, LatentMoveToActorAndFace, 330)

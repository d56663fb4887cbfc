// The AI controller's facing and move steps: what turns a wish to go
// somewhere into the pawn's desired rotation (sent to its script), the
// controller's facing and an acceleration for the pawn's physics. The
// approach runs the step toward an actor, the roll and the scripted move the
// step along a direction; both run for every moving pawn every frame, so
// nothing here allocates and only a bending on-screen heading traces.
#include "framework/ai/ai_controller.h"
#include "framework/ai/steering_events.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

#include "engine/actor/engine_events.h"
#include "engine/gameplay/info.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include "core/math/math_constants.h"

#include <cmath>
#include <cstring>

namespace
{
// A standing pawn that must turn more than this turns on the spot first.
constexpr s32 kSteerTurnOnSpotLimit = 80;
// The facing follows the bend of the path from this yaw change on.
constexpr s32 kSteerPathBendMin = 6;
constexpr float kSteerEyeHeight = 64.0f;
constexpr float kSteerAcceleration = 1000.0f;
// Below this speed the desired rotation turns slowly (the speed rule).
constexpr float kSteerSlowSpeed = 20.0f;
constexpr s32 kSteerSlowTurnRate = 2000;
constexpr float kSteerSlowTurnExtra = 0.01f;
constexpr s32 kSteerFastTurnRate = 600000;
// The heading bends only at this speed or more, toward targets this far.
constexpr float kBendMinSpeed = 75.0f;
constexpr float kBendMinDistance = 100.0f;
// The bend's rate: 600 beyond 700 units, up to 1050 close by, plus 100.
constexpr float kBendFarDistance = 700.0f;
constexpr float kBendFarFactor = 600.0f;
constexpr float kBendNearExtra = 450.0f;
constexpr float kBendStepBase = 100.0f;
constexpr u32 kBendTraceFlags = TRACE_Blocking | TRACE_RespondingOnly | TRACE_BlockTest;
// The upper-body animation starts when the facing and the travel agree.
constexpr float kUpperBodyAlignment = 0.95f;
// The move speed a step along a direction asks for.
constexpr u8 kAlongSpeedLevel = 13;
constexpr float kBlendTime = 0.2f;

} // namespace

void AEAIController::UpdateFacing(FRotator& Out, const FVector& MoveDirection, u8 AlertLevel)
{
    if (!AIPawn) return;
    FRotator R = MoveDirection.ToRotator();
    if (AIFlags & AIF_FaceTravelDirectly)
    {
        TickRotation = R;
        return;
    }
    if (!IsZero(FocusPoint))
    {
        const FVector Eye = AIPawn->Location + FVector{0.0f, 0.0f, kSteerEyeHeight, 0.0f};
        R = (FocusPoint - Eye).ToRotator();
        AimDirection = appRotatorForward(R);
    }
    else if (!IsZero(AIPawn->Velocity) && !IsZero(AIPawn->PreviousVelocity))
    {
        FRotator Now = AIPawn->Velocity.ToRotator();
        FRotator Before = AIPawn->PreviousVelocity.ToRotator();
        const s32 Bend = YawDifference(Now, Before);
        if (std::abs(Bend) >= kSteerPathBendMin) TickRotation.Yaw += Bend;
    }
    if (IsZero(MoveDirection))
    {
        AIFlags |= AIF_FrameAction;
        TickRotation = Out;
        return;
    }
    const FRotator Travel = MoveDirection.ToRotator();
    if (SnapLargeTurn(R, Travel, AlertLevel))
    {
        AimDirection = kZeroVector;
        FocusPoint = kZeroVector;
    }
    Out = R;
    Out.Yaw = AActor::StepAngleTowards(TickRotation.Yaw, R.Yaw, TurnRate * LevelInfo->GetFrameDeltaTime());
    TickRotation = Out;
}

void AEAIController::SmoothTurnHeading(FRotator& Out, const FVector& TargetDirection)
{
    FRotator Travel = AIPawn ? AIPawn->Velocity.NormalOrZero().ToRotator() : FRotator{};
    FRotator Target = TargetDirection.NormalOrZero().ToRotator();
    Out = Target;
    if (!AIPawn || !IsPawnRecentlyDrawn()) return;
    const float Speed = AIPawn->Velocity.Size();
    const float Distance = TargetDirection.Size();
    if (Speed < kBendMinSpeed || Distance < kBendMinDistance) return;
    if (float(std::abs(YawDifference(Travel, Target))) <= AIPawn->TurnInPlaceThreshold) return;
    const float Factor = Distance >= kBendFarDistance
                             ? kBendFarFactor
                             : kBendFarFactor + kBendNearExtra * (1.0f - Distance / kBendFarDistance);
    const float Step = Factor * Speed * LevelInfo->GetFrameDeltaTime() + kBendStepBase;
    Out.Yaw = AActor::StepAngleTowards(Travel.Yaw, Target.Yaw, Step);
    if (((Out.Yaw - Target.Yaw) & 0xFFFF) == 0) return;
    FTraceHit Hit;
    const FVector Ahead = AIPawn->Location + appRotatorForward(Out) * Speed;
    if (!Level->TraceLine(Hit, AIPawn, Ahead, AIPawn->Location, kBendTraceFlags, AIPawn->CylinderExtent()))
        Out.Yaw = Target.Yaw;
}

namespace
{
// What differs between the step toward an actor and the step along a
// direction: the target direction (from the pawn) and whether the
// actor step's extras run.
struct FSteerStep
{
    FVector Toward;
    bool bTowardActor;
};
} // namespace

static void RunSteerStep(AEAIController* AI, const FSteerStep& Step);

void AEAIController::MoveStepToActor()
{
    if (!AIPawn || !MoveRequest) return;
    RunSteerStep(this, {MoveRequest->Location - AIPawn->Location, true});
}

void AEAIController::MoveStepAlong(const FVector& Direction)
{
    if (!AIPawn) return;
    RunSteerStep(this, {Direction, false});
}

void AEAIController::MoveRequestStep()
{
    MoveStepToActor();
}

// The scripted move (the roll) keeps its direction in the pawn's record.
void AEAIController::ScriptedMoveStep(u32 (&MoveData)[4])
{
    FVector Direction;
    static_assert(sizeof(Direction) == sizeof(MoveData));
    std::memcpy(&Direction, MoveData, sizeof(Direction));
    MoveStepAlong(Direction);
}

static void RunSteerStep(AEAIController* AI, const FSteerStep& Step)
{
    AEPawn* Pawn = AI->AIPawn;
    const bool bOverride = !IsZero(AI->FocusPoint);
    FRotator Facing = Step.bTowardActor && bOverride ? (AI->FocusPoint - Pawn->Location).ToRotator()
                                                     : Step.Toward.ToRotator();
    const s32 Turn = AEAIController::YawDifference(Facing, Pawn->Rotation);
    if (!(Pawn->TurnFlags & EPAWNTURN_InProgress))
    {
        Pawn->TurnFlags |= EPAWNTURN_InProgress;
        Pawn->TurnRemaining = Turn;
    }
    if (IsZero(Pawn->Velocity) && std::abs(Turn) > kSteerTurnOnSpotLimit)
    {
        FRotateTowardsParms Parms{Facing, AskTurnSpeed(AI), 0.0f, 0};
        RaiseTarsisEvent(Pawn, TARSIS_RotateTowardsRotator, &Parms);
        Pawn->EPawnFlags |= EPAWN_SkipTickTurn;
        AI->IdleTurnStateA = kZeroVector;
        AI->IdleTurnStateB = kZeroVector;
        return;
    }
    Pawn->EPawnFlags &= ~u32(EPAWN_SkipTickTurn);
    const bool bOnScreen = Step.bTowardActor && AI->IsPawnRecentlyDrawn();
    if (bOnScreen && !bOverride && AI->MoveKind >= 1 && AI->MoveKind <= 3) AI->UpdatePersonalityAnim();
    AI->UpdateFacing(Facing, Pawn->Velocity, AI->MoveKind);
    if (bOnScreen && appRotatorForward(Facing).Dot(Pawn->Velocity.NormalOrZero()) > kUpperBodyAlignment)
        AI->StartPersonalityAnim();

    const float Speed = Pawn->Velocity.Size();
    FRotateTowardsParms Rotate{Facing, kSteerFastTurnRate, 0.0f, 0};
    if (Speed < kSteerSlowSpeed) Rotate = {Facing, kSteerSlowTurnRate, kSteerSlowTurnExtra, 0};
    if (Step.bTowardActor && Pawn->TurnStyle >= 2 && AI->MoveKind != 4 && AI->MoveKind != 8)
    {
        Rotate = {Facing, AskTurnSpeed(AI), 0.0f, 0};
    }
    RaiseTarsisEvent(Pawn, TARSIS_RotateTowardsRotator, &Rotate);
    Pawn->SetAlertLevel(AI->MoveKind, 0);

    FRotator Heading;
    AI->SmoothTurnHeading(Heading, Step.Toward);
    if (!IsZero(AI->StepAsideVelocity))
        Pawn->Acceleration = AI->StepAsideVelocity;
    else if (AI->AIFlags & AIF_AccelerateAlongVelocity)
        Pawn->Acceleration = Pawn->Velocity * kSteerAcceleration;
    else
        Pawn->Acceleration = appRotatorForward(Heading) * kSteerAcceleration;
    if (IsZero(Pawn->Velocity)) RaiseTarsisEvent(AI, TARSIS_StartedMoving);
    if (!(Pawn->EPawnFlags & EPAWN_CannotStartMoving) && !(Pawn->HoldFlags & EPAWNHOLD_Held) &&
        !(Pawn->PhysicsLockFlags & EPAWNLOCK_KeepPhysics))
        Pawn->SetPhysics(PHYS_Walking, nullptr, FVector{0.0f, 0.0f, 1.0f, 0.0f}, 0);
    struct
    {
        u8 Level;
        float Speed;
    } MoveSpeed{Step.bTowardActor ? Pawn->AlertLevel : kAlongSpeedLevel, Pawn->WalkTopSpeed};
    RaiseTarsisEvent(Pawn, TARSIS_GetMoveSpeed, &MoveSpeed);
    Pawn->WalkTopSpeed = MoveSpeed.Speed;

    if (Step.bTowardActor)
    {
        FPlayBlendParms Blend{};
        for (s32 i = 0; i < 6; i++)
            Blend.Anims[i] = Pawn->AnimNameSet[i];
        Blend.Rotation = Pawn->Rotation;
        Blend.Direction = IsZero(Pawn->Velocity) ? Pawn->ForwardAxis() : Pawn->Velocity;
        Blend.BlendTime = kBlendTime;
        RaiseTarsisEvent(Pawn, TARSIS_PlayBlend, &Blend);
    }
    Pawn->PreviousVelocity = Pawn->Velocity;
    if (Step.bTowardActor && (AI->AIFlags & AIF_Overshooting))
    {
        Pawn->Velocity = Pawn->Velocity * 0.5f;
        Pawn->WalkTopSpeed *= 0.5f;
        Pawn->Acceleration = Pawn->Acceleration * 0.5f;
    }
}

void AEAIController::MoveStepToDestination()
{
    if (!AIPawn) return;
    RunSteerStep(this, {MoveDestination - AIPawn->Location, true});
}

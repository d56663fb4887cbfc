// Scripted moves to a prepared camera point: after a delay the view travels
// there at a constant speed (turning at its own rate) or at a speed set by
// the distance (turning with the distance covered), steering its roll and
// field of view on the way; and the turn that goes with the camera-point
// move.
#include "game/camera/player_cam.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"

bool AKVTPlayerCam::BeginApproachStep(FScriptFrame& Stack)
{
    ReadParam<s32>(Stack); // read and ignored
    FinishParms(Stack);
    if (!HasView()) return false;
    if (ApproachSpeed < 0.0f)
    {
        // At once, every frame, whatever the delay.
        RequestFOV(ApproachFOV);
        PlaceViewAt(PlacedLocation);
        return false;
    }
    return !(ApproachTime < ApproachDelay);
}

void AKVTPlayerCam::ApproachStepTo(float Speed)
{
    const FVector N = StepTowardsVector(PlayerController->Location, PlacedLocation, FrameDelta(), Speed);
    PlaceViewAt(N);
    // The view did not end where it was sent (it could not be moved).
    if (PlayerController->Location == N)
        CamFlags &= ~KVTCAM_AnchorJump;
    else
        CamFlags |= KVTCAM_AnchorJump;
}

void AKVTPlayerCam::StepApproachFOV()
{
    RequestFOV(StepTowardsFloat(PlayerController->FieldOfView, ApproachFOV, FrameDelta(), ApproachFOVRate));
}

u32 AKVTPlayerCam::execPlaceApproach(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    if (!BeginApproachStep(Stack)) return NR_NoValue;
    StepApproachFOV();
    ApproachStepTo(ApproachSpeed);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceApproach, 1225)

u32 AKVTPlayerCam::execPlaceApproachEased(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    if (!BeginApproachStep(Stack)) return NR_NoValue;
    const float L = (PlacedLocation - BlendStartLocation).Size();
    const float Speed = ApproachMinSpeed + (L - ApproachMinSpeed) * ApproachSpeedScale;
    ApproachStepTo(Speed);
    // The covered fraction, which the eased turn follows; coinciding ends
    // count as arrived.
    const float Covered = (PlayerController->Location - BlendStartLocation).Size();
    ApproachAlpha = L > 0.0f ? Covered / L : 1.0f;
    if (!(ApproachAlpha < 1.0f)) ApproachAlpha = 1.0f;
    StepApproachFOV();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceApproachEased, 1231)

u32 AKVTPlayerCam::AimApproach(FScriptFrame& Stack, bool bEased)
{
    ReadParam<s32>(Stack); // read and ignored
    FinishParms(Stack);
    if (!HasView()) return NR_NoValue;
    const float Dt = FrameDelta();
    if (ApproachRate < 0.0f)
    {
        SetViewRotation({PlacedRotation.Pitch, PlacedRotation.Yaw, appTruncToInt(ApproachRoll)});
        return NR_NoValue;
    }
    if (ApproachTime < ApproachDelay)
    {
        ApproachTime += Dt;
        return NR_NoValue;
    }
    if (!bEased)
    {
        ApproachAlpha += ApproachRate * Dt;
        if (!(ApproachAlpha < 1.0f)) ApproachAlpha = 1.0f;
    }
    FRotator Q;
    AActor::SlerpRotators(Q, PlacedRotation, PlacementStartRotation, ApproachAlpha);
    // Within 30 units of the wanted roll the roll stays.
    const float R = float(PlayerController->Rotation.Roll);
    if (R - 30.0f < ApproachRoll && ApproachRoll < R + 30.0f)
        Q.Roll = appTruncToInt(R);
    else
        Q.Roll = appTruncToInt(StepTowardsFloat(R, ApproachRoll, Dt, ApproachRollRate));
    SetViewRotation(Q);
    ApproachTime += Dt;
    return NR_NoValue;
}

u32 AKVTPlayerCam::execAimApproach(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return AimApproach(Stack, false);
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimApproach, 1226)

u32 AKVTPlayerCam::execAimApproachEased(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return AimApproach(Stack, true);
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimApproachEased, 1233)

u32 AKVTPlayerCam::execAimCameraPoint(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ReadParam<s32>(Stack); // read and ignored
    FinishParms(Stack);
    if (!HasView()) return NR_NoValue;
    CamFlags |= KVTCAM_Cut;
    const float Dt = FrameDelta();
    CameraPointTurnAlpha += CameraPointTurnRate * Dt;
    if (!(CameraPointTurnAlpha < 1.0f)) CameraPointTurnAlpha = 1.0f;
    if (!(CamFlags & KVTCAM_CameraPointMove)) return NR_NoValue;
    const bool bReached = CamFlags & KVTCAM_CameraPointReached;
    FRotator Q;
    if ((CamFlags2 & KVTCAM2_BlendViewRoll) && !bReached)
    {
        // Pitch and yaw turn with the move; the roll eases separately, a
        // fraction dt/2 of the way each frame.
        const FRotator A{PlacedRotation.Pitch, PlacedRotation.Yaw, 0};
        const FRotator B{SignedAngle(PlacementStartRotation.Pitch, 0x7FFF),
                         SignedAngle(PlacementStartRotation.Yaw, 0x7FFF),
                         SignedAngle(PlacementStartRotation.Roll, 0x7FFF)};
        AActor::SlerpRotators(Q, A, B, CameraPointTurnAlpha);
        ApplyViewRotation(Q, 60000.0f);
        FRotator Roll;
        AActor::SlerpRotators(Roll, {0, 0, PlacedRotation.Roll}, {0, 0, PlayerController->Rotation.Roll},
                              Dt * 0.5f);
        FRotator Now = PlayerController->Rotation;
        Now.Roll = Roll.Roll;
        SetViewRotation(Now);
        return NR_NoValue;
    }
    if (bReached)
        Q = PlacedRotation;
    else
        AActor::SlerpRotators(Q, PlacedRotation, PlacementStartRotation, CameraPointTurnAlpha);
    ApplyViewRotation(Q, 60000.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimCameraPoint, 1252)

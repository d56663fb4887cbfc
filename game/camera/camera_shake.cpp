// The player camera's shake (random pitch and yaw rates decaying over the
// duration, the start pitch restored at the end, a radial blur flash at the
// start) and the mounted view's aim.
#include "game/camera/player_cam.h"

#include "core/base/runtime_helpers.h"
#include "core/base/runtime_math.h"
#include "core/math/color.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/world/ai_support.h"

void AKVTPlayerCam::StartShake(u8 bLoop, float Duration, float Magnitude)
{
    // The shake turns the view: without it nothing starts.
    if (!PlayerController) return;
    FRotator& ViewRotation = PlayerController->Rotation;
    // A new shake never stacks on the offset of the previous one.
    if (CamFlags2 & KVTCAM2_Shaking) ViewRotation.Pitch = ShakeBasePitch;
    ShakePitchRate = ShakeYawRate = ShakeRollRate = 0;
    ShakeTime = 0.0f;
    ShakeDuration = Duration;
    ShakeStartMagnitude = ShakeMagnitude = Magnitude;
    if (bLoop)
        CamFlags |= KVTCAM_ShakeLoop;
    else
        CamFlags &= ~KVTCAM_ShakeLoop;
    ShakeBasePitch = ShakeLastPitch = ViewRotation.Pitch;
    CamFlags2 |= KVTCAM2_Shaking;
}

void AKVTPlayerCam::StopShake()
{
    ShakeMagnitude = 0.0f;
    CamFlags &= ~KVTCAM_ShakeLoop;
    CamFlags2 &= ~KVTCAM2_Shaking;
}

void AKVTPlayerCam::UpdateShake()
{
    if (!HasView()) return;
    FRotator& ViewRotation = PlayerController->Rotation;
    if (ShakeMagnitude > 0.0f)
    {
        // Something else turned the view since the last step.
        if (ViewRotation.Pitch != ShakeLastPitch) ShakeBasePitch = ViewRotation.Pitch;
        const float M = ShakeMagnitude;
        ShakeYawRate = appTruncToInt(appFrand() * 2.0f * M - M);
        ShakePitchRate = appTruncToInt(appFrand() * 2.0f * M - M);
        ShakeTime += FrameDelta();
        if (!(CamFlags & KVTCAM_ShakeLoop))
            ShakeMagnitude = ShakeStartMagnitude - ShakeStartMagnitude * (ShakeTime / ShakeDuration);
        const float Delta = FrameDelta();
        ViewRotation.Pitch += appTruncToInt(float(ShakePitchRate) * Delta);
        ViewRotation.Yaw += appTruncToInt(float(ShakeYawRate) * Delta);
        ViewRotation.Roll += appTruncToInt(float(ShakeRollRate) * Delta);
        ShakeLastPitch = ViewRotation.Pitch;
        return;
    }
    if (CamFlags & KVTCAM_ShakeLoop)
    {
        ShakeTime = 0.0f;
        ShakeMagnitude = ShakeStartMagnitude;
        return;
    }
    // The yaw keeps whatever the random steps added.
    ViewRotation.Pitch = ShakeBasePitch;
    CamFlags2 &= ~KVTCAM2_Shaking;
}

void AKVTPlayerCam::AimMountCamera()
{
    // The mounted view needs its mount (with its offset) and its aim target.
    FVector MountOffset;
    if (!HasView() || !Anchor || !AimTarget || !MountOffsetOf(Anchor, MountOffset)) return;
    const AActor* Mount = Anchor;
    const FVector Pivot =
        Mount->Location +
        MountOffset.TransformDirection(GMathConstants.IdentityCoords.RotateByRotator(Mount->Rotation));
    const FVector F = GMathConstants.IdentityCoords.DivideByRotator(Mount->Rotation).XAxis.NormalOrZero();
    const FRotator A = ComputeMountAim(Pivot);
    const FVector W = F.TransformDirection(GMathConstants.IdentityCoords.RotateByRotator(A));
    FVector ViewPoint = Pivot - W * CurrentDistance;
    ViewPoint.Z += CurrentHeight;

    // The look height sweeps its range in the time the view height needs
    // for its own. An empty height range leaves no time at all: the look
    // height takes its desired value at once (the rate would divide by 0).
    if (MountHeightMax == MountHeightMin)
        MountLookHeight = DesiredMountLookHeight;
    else
    {
        const float Rate =
            (MountLookHeightMax - MountLookHeightMin) / ((MountHeightMax - MountHeightMin) / HeightEaseRate);
        MountLookHeight = StepTowardsFloat(MountLookHeight, DesiredMountLookHeight, FrameDelta(), Rate);
    }
    FVector LookPoint = Pivot;
    LookPoint.Z += MountLookHeight;
    FRotator R = (LookPoint - ViewPoint).ToRotator();
    R.Pitch -= appTruncToInt(float(A.Pitch) * MountCounterTurn);
    R.Yaw -= appTruncToInt(float(A.Yaw) * MountCounterTurn);
    R.Roll = ClampAngle(appTruncToInt(float(A.Yaw) * MountRollScale), MountRollLimit);
    ApplyViewRotation(R, 50000.0f);
}

// --- Natives.

u32 AKVTPlayerCam::execStartShake(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Duration = ReadParam<float>(Stack);
    const float Magnitude = ReadParam<float>(Stack);
    const u8 bLoop = ReadParam<u32>(Stack) != 0;
    FinishParms(Stack);
    if (!HasView()) return NR_NoValue;
    StartShake(bLoop, Duration, Magnitude);
    // The blur rises to 0.8 in 0.15 s, falls back as fast and switches
    // itself off; a flash already running is left alone.
    if (URadialBlurManager* Blur = LevelInfo->RadialBlurManager)
    {
        Blur->Enable();
        Blur->SetEffectMode();
        Blur->SetColor(FColor{255, 255, 255, 0}, 0);
        Blur->StartFade(0.8f, 0.15f, 1, 1);
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, StartShake, 1600)

u32 AKVTPlayerCam::execStopShake(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    StopShake();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, StopShake, 1601)

u32 AKVTPlayerCam::execAimMountCamera(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AimMountCamera();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimMountCamera, 1603)

u32 AKVTPlayerCam::execUpdateShake(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (CamFlags2 & KVTCAM2_Shaking) UpdateShake();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, UpdateShake, 1605)

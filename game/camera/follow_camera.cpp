// The walking follow camera: the view keeps its bearing around the pawn's
// reference point at a set distance and height and is dragged along as the
// pawn moves; it swings straight behind the pawn on request, frames the
// locked target during lock-on, smooths its pitch over three frames and
// reports its arrival to script.
#include "game/camera/player_cam.h"

#include "game/korvath.h"

#include "framework/tarsis.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"

#include <cmath>

FVector AKVTPlayerCam::CameraRefPoint(AActor* Followed)
{
    return (Followed->KindFlags & KF_Pawn) ? RaiseVectorEvent(Followed, TARSIS_GetCameraRefPosition)
                                           : Followed->Location;
}

FVector AKVTPlayerCam::CameraAimPoint(AActor* Followed)
{
    return (Followed->KindFlags & KF_Pawn) ? RaiseVectorEvent(Followed, TARSIS_GetCameraAimPoint)
                                           : Followed->Location;
}

bool AKVTPlayerCam::LockOnFlagSet() const
{
    const AKVTPlayerController* Player = AKVTPlayerController::CastObject(PlayerController);
    return Player && (Player->HudModeFlags & KVTHUD_LockedOn);
}

bool AKVTPlayerCam::IsLockedOn() const
{
    return LockOnFlagSet() && PlayerController->LockedTarget;
}

FVector AKVTPlayerCam::LockedAimPoint()
{
    return RaiseVectorEvent(PlayerController, KORVATH_GetLockedAimPoint);
}

void AKVTPlayerCam::RequestFOV(float FOV)
{
    PlayerController->SetFOVRequest(PlayerController, FOV);
}

void AKVTPlayerCam::CutIfCrossingPawn(const AActor* Pawn, const FVector& Desired)
{
    const FVector N1 = CameraUnitHorizontal(Pawn->Location - PlayerController->Location);
    const FVector N2 = CameraUnitHorizontal(Pawn->Location - Desired);
    if (N1.Dot(N2) < 0.0f) CamFlags |= KVTCAM_Cut;
}

s32 AKVTPlayerCam::SignedAngle(s32 Angle, s32 Limit)
{
    const s32 A = Angle & 0xFFFF;
    return A > Limit ? A - 65536 : A;
}

u32 AKVTPlayerCam::execPlaceFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Followed = ReadFollowedActor(Stack);
    if (!Followed) return NR_NoValue;
    if (CamFlags & KVTCAM_Cut) CamFlags &= ~KVTCAM_ReportArrival;
    const FVector R = CameraRefPoint(Followed);
    const FVector A = CameraAimPoint(Followed);
    FVector D;
    bool bBigRise = false;
    if (CamFlags & KVTCAM_Cut)
    {
        const FVector F = CameraForward(Followed->Rotation);
        D = R - F * FollowDistance + FVector{0, 0, FollowHeight, 0};
        TrackedPawnLocation = R;
        TrackedPawnMove = F;
    }
    else if (IsLockedOn())
    {
        const FVector N = CameraUnitHorizontal(LockedAimPoint() - R);
        D = R - N * FollowDistance + FVector{0, 0, FollowHeight, 0};
        CamFlags |= KVTCAM_Cut;
        RequestFOV(FollowFOV);
        TraceCameraCollision(D, R, A, 1, 0, LockOnMoveSpeed);
        return NR_NoValue;
    }
    else if (CamFlags & KVTCAM_SwingBehind)
    {
        // Behind the controller's own pawn: without one the view stays.
        const AEPawn* Own = PlayerController->EPawn;
        if (!Own) return NR_NoValue;
        D = R - CameraForward(Own->Rotation) * FollowDistance + FVector{0, 0, FollowHeight, 0};
        RequestFOV(FollowFOV);
        CutIfCrossingPawn(Followed, D);
        TraceCameraCollision(D, R, A, 1, 0, 1500.0f);
        if ((D - PlayerController->Location).Size() <= 1.0f) CamFlags &= ~KVTCAM_SwingBehind;
        return NR_NoValue;
    }
    else
    {
        // The present bearing around the reference point. The view takes
        // this point in every state, also where a point behind the pawn's
        // last movement would be at hand.
        FVector P = PlayerController->Location;
        P.Z = R.Z;
        D = R + CameraUnitHorizontal(P - R) * FollowDistance + FVector{0, 0, FollowHeight, 0};
        if (!(R == TrackedPawnLocation))
        {
            bBigRise = std::abs(appTruncToInt(R.Z - TrackedPawnLocation.Z)) > 5;
            TrackedPawnMove = R - TrackedPawnLocation;
            TrackedPawnLocation = R;
            CamFlags2 |= KVTCAM2_SmoothMove;
        }
        else
            CamFlags2 &= ~KVTCAM2_SmoothMove;
    }
    TraceCameraCollision(D, R, A, bBigRise ? 1 : 0, 0, bBigRise ? 100000.0f : FollowMoveSpeed);
    if (BlendStartFOV <= 0.0f || (CamFlags & KVTCAM_Cut))
    {
        BlendStartFOV = FollowFOV;
        RequestFOV(FollowFOV);
    }
    else
        RequestFOV((1.0f - BlendAlpha) * BlendStartFOV + BlendAlpha * FollowFOV);
    if (CamFlags & KVTCAM_ReportArrival)
    {
        if (PlayerController->Location == D)
            CamFlags |= KVTCAM_LocationReached;
        else
            CamFlags &= ~KVTCAM_LocationReached;
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceFollow, 1245)

u32 AKVTPlayerCam::execAimFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Followed = ReadFollowedActor(Stack);
    if (!Followed) return NR_NoValue;
    AEPlayerController* View = PlayerController;
    if (CamFlags & KVTCAM_Cut)
    {
        CamFlags &= ~KVTCAM_ReportArrival;
        PitchHistory0 = PitchHistory1 = View->Rotation.Pitch & 0xFFFF;
    }
    const FVector Q = CameraAimPoint(Followed);
    FRotator T;
    if (IsLockedOn())
    {
        const FVector P = Q * (1.0f - LockOnAimWeight) + LockedAimPoint() * LockOnAimWeight;
        T = (P - View->Location).ToRotator();
        T.Pitch = appTruncToInt(float(T.Pitch) + LockOnPitchOffset);
    }
    else
    {
        T = (Q - View->Location).ToRotator();
        T.Pitch = appTruncToInt(float(T.Pitch) + FollowPitchOffset);
    }
    if ((!(CamFlags & KVTCAM_ReportArrival) || LockOnFlagSet()) &&
        float(SignedAngle(T.Pitch, 0x8000)) <= FollowMinPitch)
        T.Pitch = appTruncToInt(FollowMinPitch);
    if (CamFlags & KVTCAM_SwingBehind)
    {
        SetViewRotation(T);
        PitchHistory0 = PitchHistory1 = View->Rotation.Pitch & 0xFFFF;
    }
    else
    {
        if (!(CamFlags & KVTCAM_Cut))
            T.Pitch = (SignedAngle(T.Pitch, 0x8000) + SignedAngle(PitchHistory0, 0x8000) +
                       SignedAngle(PitchHistory1, 0x8000)) /
                      3;
        ApplyViewRotation(T, FollowTurnRate);
    }
    if (CamFlags & KVTCAM_Cut)
        PitchHistory0 = PitchHistory1 = View->Rotation.Pitch & 0xFFFF;
    else
    {
        PitchHistory1 = PitchHistory0 & 0xFFFF;
        PitchHistory0 = View->Rotation.Pitch & 0xFFFF;
    }
    if (CamFlags & KVTCAM_ReportArrival)
    {
        const bool bReached = SignedAngle(T.Pitch, 0x7FFF) == SignedAngle(View->Rotation.Pitch, 0x7FFF) &&
                              SignedAngle(T.Yaw, 0x7FFF) == SignedAngle(View->Rotation.Yaw, 0x7FFF) &&
                              SignedAngle(T.Roll, 0x7FFF) == SignedAngle(View->Rotation.Roll, 0x7FFF);
        if (bReached)
            CamFlags |= KVTCAM_RotationReached;
        else
            CamFlags &= ~KVTCAM_RotationReached;
    }
    LastFocusPoint = Q;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimFollow, 1246)

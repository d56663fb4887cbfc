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

namespace
{
// Locked on, the view stands this share of its follow distance to the right
// of the line from the target through the pawn: over the pawn's shoulder,
// so that the target and the gauge drawn on it stand beside the pawn.
constexpr float kLockOnSideShare = 0.4f;

// Walking, the view turns its bearing toward the point behind the pawn's
// heading: each second by this share of what is left (as a whole at most),
// and while it is more than a quarter turn away by a step of that share's
// tangent, so that it stands behind a pawn that walks on within about a
// second and never jumps.
constexpr float kSwingBehindRate = 3.0f;
// The least horizontal speed (units a second, over the frame's move) that
// counts as walking on: a speed, not a distance a frame, so that a pawn
// creeping along a wall turns the view as it does at any frame rate (at
// 200 frames a second a slow slide moves well under half a unit a frame).
constexpr float kSwingMinimumSpeed = 10.0f;

// N (the view's present horizontal bearing from the pawn, a unit vector)
// turned by Share toward Behind (the unit bearing behind the pawn):
// straight between them within a quarter turn, else turned about the pawn
// toward it by the tangent Share (to the left where Behind stands straight
// opposite). Sums, products and square roots only, so both consoles of a
// match compute the same bearing.
FVector TurnBearingToward(const FVector& N, const FVector& Behind, float Share)
{
    if (N.Dot(Behind) > 0.0f) return CameraUnitHorizontal(N + (Behind - N) * Share);
    const float Cross = N.X * Behind.Y - N.Y * Behind.X;
    const FVector Side = Cross < 0.0f ? FVector{N.Y, -N.X, 0, 0} : FVector{-N.Y, N.X, 0, 0};
    return CameraUnitHorizontal(N + Side * Share);
}
} // namespace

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
        const FVector Right{-N.Y, N.X, 0, 0};
        D = R - N * FollowDistance + Right * (FollowDistance * kLockOnSideShare) +
            FVector{0, 0, FollowHeight, 0};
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
        // The present bearing around the reference point, turned a step
        // toward the point behind the pawn's heading while the pawn walks
        // on: a wall, a corner or the d-pad's swing leaves the view beside
        // or in front of the pawn only until it walks on. A pawn that stands
        // keeps the view where it is.
        FVector P = PlayerController->Location;
        P.Z = R.Z;
        FVector N = CameraUnitHorizontal(P - R);
        FVector Moved = R - TrackedPawnLocation;
        Moved.Z = 0.0f;
        const float Dt = FrameDelta();
        if (Moved.Size() > kSwingMinimumSpeed * Dt && !(N == kZeroVector))
        {
            const FVector Behind = CameraUnitHorizontal(-CameraForward(Followed->Rotation));
            const float Share = std::fmin(kSwingBehindRate * Dt, 1.0f);
            if (!(Behind == kZeroVector)) N = TurnBearingToward(N, Behind, Share);
        }
        D = R + N * FollowDistance + FVector{0, 0, FollowHeight, 0};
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

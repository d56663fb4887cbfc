// The camera inside a camera volume: the view stands at the volume's camera
// point, slides along the chosen axes to follow the target, looks at it on
// the chosen axes with the designer's angle offsets (faded out on request)
// and blends into the volume's field of view.
#include "game/camera/player_cam.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"

s32 AKVTPlayerCam::AddDegrees(s32 Angle, float Degrees)
{
    return appTruncToInt(float(Angle) + Degrees * KVTCAM_UNITS_PER_DEGREE);
}

AKVTCameraVolume* AKVTPlayerCam::VolumeInCharge(const AActor* Target, FVector& Followed) const
{
    // Without a volume in charge the call changes nothing.
    if (ActiveVolumes.Num() == 0) return nullptr;
    AKVTCameraVolume* Volume = ActiveVolumes[0];
    if (!Volume || !Volume->CameraPoint) return nullptr;
    const AActor* Base = Target->Base;
    const bool bBase =
        (Volume->VolumeFlags & KVTVOL_FollowTargetBase) && Base && (Base->KindFlags & KF_CameraFollowsBase);
    Followed = bBase ? Base->Location : Target->Location;
    return Volume;
}

u32 AKVTPlayerCam::execPlaceVolumeCamera(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    FVector L;
    const AKVTCameraVolume* Volume = VolumeInCharge(Target, L);
    if (!Volume) return NR_NoValue;
    const FVector PointAt = Volume->CameraPoint->Location;
    FVector C = PointAt;
    // The follow point keeps the reference point's offset to the camera
    // point; a volume without a reference point follows the target itself.
    FVector P = L;
    if (Volume->FollowAxes != 9 && Volume->ReferencePoint)
        P = L + (PointAt - Volume->ReferencePoint->Location);
    bool bX = false, bY = false, bZ = false;
    switch (Volume->FollowAxes)
    {
    case 0:
        bX = true;
        break;
    case 1:
        bX = bY = true;
        break;
    case 2:
        bX = bZ = true;
        break;
    case 3:
        bY = true;
        break;
    case 4:
        bY = bZ = true;
        break;
    case 5:
        bZ = true;
        break;
    case 10:
        bX = bY = bZ = true;
        break;
    default:
        break;
    }
    if (bX) C.X = P.X;
    if (bY) C.Y = P.Y;
    if (bZ) C.Z = P.Z;
    if (!(Volume->VolumeFlags & KVTVOL_NoSideSwitchTest)) CutIfCrossingPawn(Target, C);
    MoveViewAround(Target, C, 1, 1, 10000.0f);
    RequestFOV((1.0f - BlendAlpha) * PlayerController->FieldOfView + BlendAlpha * Volume->VolumeFOV);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceVolumeCamera, 1260)

u32 AKVTPlayerCam::execAimVolumeCamera(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    FVector L;
    const AKVTCameraVolume* Volume = VolumeInCharge(Target, L);
    if (!Volume) return NR_NoValue;
    FRotator Q = Volume->CameraPoint->Rotation;
    const FRotator R = (L - PlayerController->Location).ToRotator();
    switch (Volume->AimAxes)
    {
    case 0:
        Q.Pitch = R.Pitch, Q.Yaw = R.Yaw;
        break;
    case 1:
        Q.Yaw = R.Yaw;
        break;
    case 2:
        Q.Pitch = R.Pitch;
        break;
    default:
        break;
    }
    float Keep = 1.0f; // the share of the angle offsets still applied
    if (CamFlags & KVTCAM_FadeVolumeAngleOffset)
    {
        VolumeOffsetFade += FrameDelta() * ((CamFlags & KVTCAM_FastVolumeOffsetFade) ? 2.0f : 0.8f);
        if (!(VolumeOffsetFade < 1.0f)) VolumeOffsetFade = 1.0f;
        Keep = 1.0f - VolumeOffsetFade;
    }
    Q.Pitch = AddDegrees(Q.Pitch, Volume->PitchOffset * Keep);
    Q.Yaw = AddDegrees(Q.Yaw, Volume->YawOffset * Keep);
    ApplyViewRotation(Q, 30000.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimVolumeCamera, 1261)

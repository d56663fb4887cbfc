// The anchor views: the camera point asked of the jump anchor the pawn is
// tied to (with the tests that make the view jump to it), the view placed
// around the pawn by the anchor's axes, and the mounted view kept behind
// the ridden mount at an eased distance and height.
#include "game/camera/jump_anchor.h"
#include "game/camera/player_cam.h"

#include "framework/tarsis.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

bool AKVTPlayerCam::ViewSeesPoint(const FVector& From, const FVector& To)
{
    FTraceHit Hit;
    const FVector Extent{CollisionExtent, CollisionExtent, CollisionExtent, 0.0f};
    return Level->TraceLine(Hit, PlayerController, To, From, KVTCAM_TRACE_FLAGS, Extent);
}

u32 AKVTPlayerCam::execPlaceAtAnchor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The three request parameters name the caller's variables; the anchor
    // only reads them, so their values are taken.
    const FVector RequestPointA = ReadVectorParam(Stack);
    const FVector RequestPointB = ReadVectorParam(Stack);
    const FRotator RequestRotation = ReadRotatorParam(Stack);
    const u8 bIgnoreForcedMode = ReadParam<u32>(Stack) != 0;
    FinishParms(Stack);
    // Without a jump anchor or a view there is no camera point to ask for.
    AKVTJumpAnchor* Jump = AKVTJumpAnchor::CastObject(Anchor);
    if (!Jump || !HasView()) return NR_NoValue;
    CamFlags &= ~KVTCAM_CameraPointReached;
    Jump->PlaceCamera(PlayerController->Location, PlacedLocation, PlacedRotation, RequestPointA,
                      RequestPointB, RequestRotation, bIgnoreForcedMode);
    // A camera point turned at least SnapYawAngle degrees (the shorter way)
    // from the view makes the view jump.
    const s32 YawApart = std::abs((PlacedRotation.Yaw & 0xFFFF) - (PlayerController->Rotation.Yaw & 0xFFFF));
    const s32 Snap = appTruncToInt(float(SnapYawAngle) * KVTCAM_UNITS_PER_DEGREE);
    if (Snap <= YawApart && YawApart <= 65536 - Snap) CamFlags |= KVTCAM_Cut | KVTCAM_CameraPointReached;
    CameraPointBlendAlpha = 0.0f;
    CameraPointTurnAlpha = 0.0f;
    // So does a camera point the pawn's aim point cannot see (no pawn: no
    // aim point, no test).
    if (PlayerController->EPawn)
    {
        const FVector A = RaiseVectorEvent(PlayerController->EPawn, TARSIS_GetCameraAimPoint);
        if (!ViewSeesPoint(A, PlacedLocation)) CamFlags |= KVTCAM_Cut | KVTCAM_CameraPointReached;
    }
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceAtAnchor, 1228)

FVector AKVTPlayerCam::AnchorPointDesired(const AActor* Pawn) const
{
    if (CamFlags & KVTCAM_UseAnchorView) return Anchor->Location;
    const FVector V = Anchor->Location - Pawn->Location;
    const FVector F = CameraForward(Anchor->Rotation);
    FRotator Side = Anchor->Rotation;
    Side.Yaw += 16384;
    const FVector S = CameraForward(Side);
    const FVector P = Pawn->Location;
    const float Horizontal = V.X * V.X + V.Y * V.Y;
    if (V.Z < -10.0f) // below
        return P + F * AnchorViewDistanceBelow + FVector{0, 0, AnchorViewHeightBelow, 0} +
               S * AnchorViewShiftBelow;
    if (Horizontal <= 90000.0f && V.Z > 10.0f) // near and above
        return P + F * AnchorViewDistance + FVector{0, 0, AnchorViewHeight, 0} + S * AnchorViewShift;
    if (Horizontal > 90000.0f) // far: beside the pawn, away from the anchor's side
    {
        const FVector D = P + F * AnchorViewShift + FVector{0, 0, AnchorViewHeight, 0};
        return V.NormalOrZero().Dot(S) < 0.0f ? D + S * AnchorViewDistance : D - S * AnchorViewDistance;
    }
    // Near and level with the pawn no case applies: the view stays where it
    // is (the side test and the collision placement still run).
    return PlayerController->Location;
}

u32 AKVTPlayerCam::execPlaceAnchorPoint(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Pawn = ReadFollowedActor(Stack);
    if (!Pawn || !Anchor) return NR_NoValue;
    const FVector D = AnchorPointDesired(Pawn);
    const FVector R = CameraRefPoint(Pawn);
    const FVector A = CameraAimPoint(Pawn);
    CutIfCrossingPawn(Pawn, D);
    TraceCameraCollision(D, R, A, 1, 0, FollowSpeed);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceAnchorPoint, 1242)

u32 AKVTPlayerCam::execPlaceMountCamera(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float FOV = ReadParam<float>(Stack);
    FinishParms(Stack);
    // Without a mount or the pawn riding it the call changes nothing.
    if (!Anchor || !HasView() || !PlayerController->EPawn) return NR_NoValue;
    const float Dt = FrameDelta();
    RequestFOV(StepTowardsFloat(PlayerController->FieldOfView, FOV, Dt, 80.0f));
    CurrentDistance = StepTowardsFloat(CurrentDistance, DesiredDistance, Dt, DistanceEaseRate);
    CurrentHeight = StepTowardsFloat(CurrentHeight, DesiredHeight, Dt, HeightEaseRate);
    const FVector F = CameraForward(Anchor->Rotation).NormalOrZero();
    const FRotator M = ComputeMountAim(Anchor->Location);
    const FVector W = F.TransformDirection(GMathConstants.IdentityCoords.RotateByRotator(M));
    FVector D = Anchor->Location - W * CurrentDistance;
    D.Z += CurrentHeight;
    const FVector PawnAt = PlayerController->EPawn->Location;
    TraceCameraCollision(D, PawnAt, PawnAt, 1, 0, 5000.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceMountCamera, 1602)

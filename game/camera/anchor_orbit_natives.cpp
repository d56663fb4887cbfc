// The camera natives tied to something other than the pawn's own movement:
// the anchor view, the sideways orbit step, the camera point, the
// preparation of approaches toward the anchor and the start of a
// transition.
#include "game/camera/jump_anchor.h"
#include "game/camera/player_cam.h"

#include "framework/tarsis.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"

#include <cmath>

// The answer starts at zero, so a receiver that writes nothing yields the zero vector. W is
// cleared afterwards because the event may leave something in it that callers would carry into
// their vector sums.
FVector AKVTPlayerCam::RaiseVectorEvent(UObject* Receiver, FName Event)
{
    FVector Answer = kZeroVector;
    RaiseTarsisEvent(Receiver, Event, &Answer);
    Answer.W = 0.0f;
    return Answer;
}

// Null means either that the anchor is no jump anchor or that it has no view point; callers then
// work from the anchor itself.
AActor* AKVTPlayerCam::AnchorViewPoint() const
{
    const AKVTJumpAnchor* Jump = AKVTJumpAnchor::CastObject(Anchor);
    return Jump ? Jump->ViewPoint : nullptr;
}

// Sets both ends of an approach: the goal lies on the line from Base to the anchor and faces it,
// while the blend starts from the view's present place. Callers must have checked Anchor and the
// view first.
void AKVTPlayerCam::PrepareAnchorApproach(const FVector& Base)
{
    const FVector D = Anchor->Location - Base;
    // The whole units between the point and the approach distance: a view
    // closer than that distance moves on toward the anchor, not back.
    const float K = float(appTruncToInt(std::fabs(D.Size() - AnchorApproachDistance)));
    const FVector Direction = D.NormalOrZero();
    // With an approach distance of 200, a Base 500 units away gives K = 300 and a goal 200 short
    // of the anchor; a Base 120 away gives K = 80 and a goal 40 short.
    PlacedLocation = Base + Direction * K;
    PlacedRotation = Direction.ToRotator();
    ApproachAlpha = 0.0f;
    PlacementStartRotation = PlayerController->Rotation;
    BlendStartLocation = PlayerController->Location;
    // Q is the travel time from the view, not from Base: 300 units at speed 600 give 0.5 and a
    // rate of 2. A view already at the goal gives 0, which must not be divided by.
    const float Q = (PlayerController->Location - PlacedLocation).Size() / ApproachSpeed;
    ApproachRate = Q > 0.0f ? 1.0f / Q : 1.0f;
}

u32 AKVTPlayerCam::execAimAnchor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ReadParam<AActor*>(Stack); // read and ignored
    FinishParms(Stack);
    // Without an anchor or a view the call changes nothing.
    if (!Anchor || !HasView()) return NR_NoValue;
    const AActor* ViewPoint = AnchorViewPoint();
    ApplyViewRotation(ViewPoint ? ViewPoint->Rotation : LookAtRotation(Anchor), RotationRate);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimAnchor, 1271)

u32 AKVTPlayerCam::execPlaceAnchor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target || !Anchor) return NR_NoValue;
    SurfaceNormal = CameraForward(Anchor->Rotation);
    FVector Desired;
    if (const AActor* ViewPoint = AnchorViewPoint())
        Desired = ViewPoint->Location;
    else
    {
        // The target's radius is added so that a wider one gets more room: a stand-off of 100 and
        // a radius of 30 put the view 130 units in front of the anchor.
        Desired = Anchor->Location + SurfaceNormal * (SurfaceStandOff + Target->CollisionRadius);
        Desired.Z += SlideOffset;
    }
    // A swing of 60 degrees or more around the anchor jumps, unblended.
    const FVector A = (Anchor->Location - PlayerController->Location).NormalOrZero();
    const FVector B = (Anchor->Location - Desired).NormalOrZero();
    // 0.5 is the cosine of 60 degrees. A view exactly at the anchor has no direction, so the
    // product is 0 and it jumps too.
    if (A.Dot(B) <= 0.5f)
    {
        CamFlags |= KVTCAM_Cut;
        CamFlags &= ~KVTCAM_Blending;
    }
    MoveViewAround(Anchor, Desired, 1, 0, 1000.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceAnchor, 1270)

u32 AKVTPlayerCam::execAimAnchorPoint(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target || !Anchor) return NR_NoValue;
    if (CamFlags & KVTCAM_UseAnchorView)
    {
        ApplyViewRotation(Anchor->Rotation, RotationRate);
        return NR_NoValue;
    }
    const FVector D = Anchor->Location - Target->Location;
    float PitchOffset, YawOffset;
    // The limits are those of AnchorPointDesired, so position and aim fall into the same case.
    // Below wins over far, and 90000 is 300 squared: an offset of (300, 100, 0) gives 100000 and
    // counts as far.
    if (D.Z < -10.0f)
        PitchOffset = AnchorPitchOffsetBelow, YawOffset = AnchorYawOffsetBelow;
    else if (D.X * D.X + D.Y * D.Y > 90000.0f)
        PitchOffset = AnchorPitchOffsetFar, YawOffset = AnchorYawOffsetFar;
    else if (D.Z > 10.0f)
        PitchOffset = AnchorPitchOffsetAbove, YawOffset = AnchorYawOffsetAbove;
    else
        return NR_NoValue; // level with the target and near: no case, the view keeps its rotation
    // The view aims at the followed actor, not the anchor; the offsets then turn it in rotation
    // units, where 16384 is a quarter turn.
    FRotator R = LookAtRotation(Target);
    R.Pitch = appTruncToInt(float(R.Pitch) + PitchOffset);
    R.Yaw = appTruncToInt(float(R.Yaw) + YawOffset);
    R.Roll = 0;
    ApplyViewRotation(R, RotationRate);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, AimAnchorPoint, 1243)

u32 AKVTPlayerCam::execBeginAnchorApproach(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FVector Offset = ReadVectorParam(Stack);
    FinishParms(Stack);
    // A jump under way keeps its goal and start, which a new approach would overwrite.
    if ((CamFlags & KVTCAM_AnchorJump) || !Anchor || !HasView()) return NR_NoValue;
    PrepareAnchorApproach(PlayerController->Location + Offset);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, BeginAnchorApproach, 1229)

u32 AKVTPlayerCam::execBeginAnchorJump(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ReadParam<AActor*>(Stack); // read and ignored
    FinishParms(Stack);
    if (!Anchor || !HasView()) return NR_NoValue;
    // No test for a running jump here: a second call restarts it from where the view is now.
    PrepareAnchorApproach(PlayerController->Location);
    CamFlags |= KVTCAM_AnchorJump;
    ApproachRoll = 0.0f;
    ApproachFOV = 90.0f;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, BeginAnchorJump, 1227)

u32 AKVTPlayerCam::execOrbitStep(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Side = ReadParam<s32>(Stack);
    AActor* Center = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // Without the pawn to ask or a centre to orbit the call changes nothing.
    if (!Center || !HasView() || !PlayerController->EPawn) return NR_NoValue;
    const FVector Ref = RaiseVectorEvent(PlayerController->EPawn, TARSIS_GetCameraRefPosition);
    FVector Pos = PlayerController->Location;
    // Only the direction is taken from the reference height; the step below starts from the view's
    // real location.
    Pos.Z = Ref.Z;
    FRotator R = (Center->Location - Pos).ToRotator();
    if (Side == 0)
        R.Yaw += 16384;
    else if (Side == 1)
        R.Yaw -= 16384;
    else
        return NR_NoValue;
    // The step leaves the circle and is then pulled back to 300 units from the centre: from 300
    // away at the same height, 50 sideways ends about 304 out and comes back, a swing of roughly
    // 9.5 degrees.
    const FVector P = PlayerController->Location + CameraForward(R) * 50.0f;
    PlaceViewAt(Center->Location + (P - Center->Location).NormalOrZero() * 300.0f);
    SetViewRotation(LookAtRotation(Center));
    CamFlags |= KVTCAM_Orbiting;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, OrbitStep, 1259)

u32 AKVTPlayerCam::execPlaceCameraPoint(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    CamFlags |= KVTCAM_Cut;
    // At a rate of 2 and a frame of 0.05 the blend gains 0.1 a call and ends after about ten.
    // PlaceAtAnchor sets it back to 0.
    CameraPointBlendAlpha += CameraPointBlendRate * FrameDelta();
    if (CameraPointBlendAlpha > 1.0f) CameraPointBlendAlpha = 1.0f;
    const float Alpha = CameraPointBlendAlpha;
    const FVector Goal = (CamFlags & KVTCAM_CameraPointReached)
                             ? PlacedLocation
                             : BlendStartLocation * (1.0f - Alpha) + PlacedLocation * Alpha;
    // Without the move flag the blend still advances, but the view stays put.
    if (CamFlags & KVTCAM_CameraPointMove) MoveViewAround(Target, Goal, 1, 0, 5000.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceCameraPoint, 1251)

u32 AKVTPlayerCam::execStartTransition(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Rate = ReadParam<float>(Stack);
    FinishParms(Stack);
    BeginTransition(Rate);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, StartTransition, 1244)

// The camera's pawn-relative place natives: close behind, fixed distance,
// still, rising, motion follow, leash, translate, behind, chase, keep
// distance, snap behind, level and raised follow. Each moves the view toward
// a point derived from the followed actor; the partner aim native turns it.
#include "game/camera/player_cam.h"

#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"
#include "engine/world/level.h"

// Script natives that work out where the view should stand for one frame and then move it there.
// Each one first takes its operands off the script stack, mostly through ReadFollowedActor, whose
// null result ends the call with nothing changed. The goal then goes either through MoveViewAround
// to the collision code, with a speed, or straight to PlaceViewAt, which sets the location at
// once. Some state lasts between calls: PlaceMotionFollow and PlaceTranslate share
// LastPawnLocation, and PlaceChase sets or clears the Cut flag that the aim natives read.
AActor* AKVTPlayerCam::ReadFollowedActor(FScriptFrame& Stack)
{
    AActor* Target = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // Nothing to follow or no view to move: the call changes nothing.
    return Target && HasView() ? Target : nullptr;
}

// Sets the location without a trace or a speed limit of its own. The fourth component is zeroed
// because the callers' sums run on whole vectors. PlayerController is used unchecked, so callers
// test HasView first.
void AKVTPlayerCam::PlaceViewAt(const FVector& Location)
{
    FVector At = Location;
    At.W = 0.0f;
    Level->SetActorLocation(PlayerController, At, 0, 1, 1);
}

// Passes the target's location as both the reference point and the aim point, which PlaceFollow
// supplies separately.
void AKVTPlayerCam::MoveViewAround(const AActor* Target, const FVector& Desired, u8 bGivenSpeed, u8 bNoTrace,
                                   float Speed)
{
    TraceCameraCollision(Desired, Target->Location, Target->Location, bGivenSpeed, bNoTrace, Speed);
}

// Works along the full line from view to target, so the bearing is kept while height changes in
// proportion to distance. A view exactly on the target has no direction and stays there.
void AKVTPlayerCam::KeepViewDistance(const AActor* Target, float Distance)
{
    const FVector V = Target->Location - PlayerController->Location;
    const float Dist = StepTowardsFloat(V.Size(), Distance, FrameDelta(), 200.0f);
    PlaceViewAt(Target->Location - V.NormalOrZero() * Dist);
}

// The view is first brought to the target's height, so Distance is purely horizontal. With the
// target at the origin, the view at (300, 400) and a Distance of 250, the goal is (150, 200) at
// ViewZ. From straight above or below there is no bearing, and the goal is over the target itself.
void AKVTPlayerCam::PlaceFollowAtBearing(const AActor* Target, float Distance, float ViewZ, float Speed)
{
    FVector Flat = PlayerController->Location;
    Flat.Z = Target->Location.Z;
    FVector Desired = Target->Location + (Flat - Target->Location).NormalOrZero() * Distance;
    Desired.Z = ViewZ;
    MoveViewAround(Target, Desired, 0, 0, Speed);
}

u32 AKVTPlayerCam::execPlaceCloseBehind(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    // The step back follows the target's whole facing, pitch included; the 125 is then added in
    // world height.
    FVector Desired = Target->Location - CameraForward(Target->Rotation) * 150.0f;
    Desired.Z += 125.0f;
    MoveViewAround(Target, Desired, 1, 1, 3000.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceCloseBehind, 1286)

u32 AKVTPlayerCam::execPlaceFixedDistance(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    // The direction includes height, so the 500 units are measured along the slope and the view
    // keeps its angle above the target.
    const FVector Away = (PlayerController->Location - Target->Location).NormalOrZero();
    MoveViewAround(Target, Target->Location + Away * 500.0f, 1, 0, 1000.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceFixedDistance, 1283)

u32 AKVTPlayerCam::execPlaceStill(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ReadParam<AActor*>(Stack); // read and ignored: the view stays where it is
    // The operand is still consumed, so that the script frame goes on at the next instruction.
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceStill, 1281)

u32 AKVTPlayerCam::execPlaceRising(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    const float Dt = FrameDelta();
    // From 0 this reaches 1 in a quarter of a second. The placement below does not read it, and
    // nothing in this native sets it back.
    RiseAlpha += 4.0f * Dt;
    if (RiseAlpha > 1.0f) RiseAlpha = 1.0f;
    FVector Desired = Target->Location - CameraForward(Target->Rotation) * 85.0f;
    const float ViewZ = PlayerController->Location.Z;
    // Below 350 above the target the view climbs at 350 a second.
    Desired.Z = ViewZ - Target->Location.Z <= 350.0f ? ViewZ + 350.0f * Dt : Target->Location.Z + 350.0f;
    MoveViewAround(Target, Desired, 1, 0, 1500.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceRising, 1278)

u32 AKVTPlayerCam::execPlaceMotionFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    const FVector Now = Target->Location;
    FVector Motion = Now - LastPawnLocation;
    Motion.Z = 0.0f;
    // The goal lies opposite to the target's horizontal move since the last call. A target that
    // has not moved that way gives no direction, and the goal is straight over it.
    FVector Desired = Now - Motion.NormalOrZero() * FollowDistance;
    Desired.Z += FollowHeight;
    MoveViewAround(Target, Desired, 1, 0, 1000.0f);
    // Stored only after Motion is taken; earlier, the difference would be zero.
    LastPawnLocation = Now;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceMotionFollow, 1276)

u32 AKVTPlayerCam::execPlaceLeash(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    const FVector View = PlayerController->Location;
    FVector Desired = View;
    FVector Flat = View;
    Flat.Z = Target->Location.Z;
    // Only horizontal distance pulls the view. With a radius of 300, the target at the origin and
    // the view at (400, 300), the distance is 500 and the goal becomes (240, 180). Inside the
    // radius the view keeps its place.
    if ((Flat - Target->Location).Size() > LeashRadius)
    {
        Desired = Target->Location - (Target->Location - Flat).NormalOrZero() * LeashRadius;
        Desired.Z = View.Z;
    }
    // Limits how far below the target the view may hang; there is no limit above. With a LeashDrop
    // of 100 and the target at 500, a view at 350 is lifted toward 400.
    if (!(Target->Location.Z - Desired.Z < LeashDrop)) Desired.Z = Target->Location.Z - LeashDrop;
    // No collision trace in this situation.
    PlaceViewAt(StepTowardsVector(View, Desired, FrameDelta(), 1000.0f));
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceLeash, 1274)

u32 AKVTPlayerCam::execPlaceTranslate(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    const FVector Now = Target->Location;
    // Adds the target's whole move, height included, so the offset between them is kept. The move
    // counts from the last call of this native or of PlaceMotionFollow, so a gap between calls is
    // made up in one goal.
    MoveViewAround(Target, PlayerController->Location + (Now - LastPawnLocation), 1, 0, 1000.0f);
    LastPawnLocation = Now;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceTranslate, 1272)

u32 AKVTPlayerCam::execPlaceBehind(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    FRotator Back = Target->Rotation;
    Back.Yaw += 32768;
    FVector Desired = Target->Location + CameraForward(Back) * FollowDistance;
    // Replaces the height that the target's pitch gave the goal: a FollowHeight of 200 puts it
    // 112.5 above the target.
    Desired.Z = Target->Location.Z + FollowHeight - 87.5f;
    MoveViewAround(Target, Desired, 1, 1, FollowSpeed);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceBehind, 1268)

u32 AKVTPlayerCam::execPlaceChase(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    // The reference facing is the controller's pawn's: without one the
    // view stays as it is.
    if (!Target || !PlayerController->EPawn) return NR_NoValue;
    const FVector D = (Target->Location - PlayerController->Location).NormalOrZero();
    const FVector F = CameraForward(PlayerController->EPawn->ReferenceFacing);
    // Measured from the target's centre: a ChaseDistance of 400 and a radius of 50 give 350.
    const float K = ChaseDistance - Target->CollisionRadius;
    // D runs from the view to the target, so it opposes the pawn's facing when the view is in
    // front.
    if (D.Dot(F) < 0.0f)
    {
        // The view is ahead of the pawn: snap behind it, the aim turns at once.
        PlaceViewAt(Target->Location - F * K);
        CamFlags |= KVTCAM_Cut;
        return NR_NoValue;
    }
    KeepViewDistance(Target, K);
    // Cleared on every call that does not snap, so the cut does not carry over into ordinary
    // chasing.
    CamFlags &= ~KVTCAM_Cut;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceChase, 1264)

u32 AKVTPlayerCam::execPlaceKeepDistance(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    // The distance rule of PlaceChase without its snap; the Cut flag is left alone.
    if (Target) KeepViewDistance(Target, ChaseDistance - Target->CollisionRadius);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceKeepDistance, 1262)

u32 AKVTPlayerCam::execPlaceSnapBehind(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target || (CamFlags & KVTCAM_Orbiting)) return NR_NoValue;
    FVector At = Target->Location - CameraForward(Target->Rotation) * 300.0f;
    // Levels the goal after the step back, so a pitched target leaves the view nearer than 300: at
    // 60 degrees, 150.
    At.Z = Target->Location.Z;
    PlaceViewAt(At);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceSnapBehind, 1257)

u32 AKVTPlayerCam::execPlaceLevelFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    // The view's own height is handed back as the goal height, so this follow asks for no climb or
    // drop.
    if (Target)
        PlaceFollowAtBearing(Target, LevelFollowDistance, PlayerController->Location.Z, LevelFollowSpeed);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceLevelFollow, 1255)

u32 AKVTPlayerCam::execPlaceRaisedFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    // Here the height is taken from the target, so the goal rises and falls with it.
    if (Target)
        PlaceFollowAtBearing(Target, RaisedFollowDistance, Target->Location.Z + RaisedFollowHeight,
                             RaisedFollowSpeed);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceRaisedFollow, 1253)

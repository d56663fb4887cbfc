// The orbit and free-look cameras: the walking view swung sideways around
// the pawn at its follow distance and height, and the free look that turns
// a stored rotation by the player's look axes and orbits the target along
// it. Each call costs one swept-box trace.
#include "game/camera/player_cam.h"

#include "framework/tarsis.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

// The player object's flag bits that invert the look axes.
constexpr u32 kInvertLookX = 0x1;
constexpr u32 kInvertLookY = 0x2;

// The free look's pitch window: up to 11000, down to 52000 (13536 below
// level).
constexpr s32 kFreeLookPitchUp = 11000;
constexpr s32 kFreeLookPitchDown = 52000;

} // namespace

u32 AKVTPlayerCam::execOrbitFollow(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Side = ReadParam<s32>(Stack);
    ReadParam<s32>(Stack); // read and ignored
    FinishParms(Stack);
    // Without the view or its pawn the call changes nothing.
    if (!HasView() || !PlayerController->EPawn) return NR_NoValue;
    if (LockOnFlagSet() || (CamFlags & KVTCAM_SwingBehind)) return NR_NoValue;
    AEPlayerController* View = PlayerController;
    AEPawn* Own = View->EPawn;
    const FVector R = RaiseVectorEvent(Own, TARSIS_GetCameraRefPosition);
    FVector P = View->Location;
    P.Z = R.Z;
    const FVector D = R - P;
    FRotator O = D.ToRotator();
    if (Side == 0)
        O.Yaw += 16384;
    else if (Side == 1)
        O.Yaw -= 16384;
    else
        return NR_NoValue;
    const float Dt = FrameDelta();
    const float Distance = D.Size();
    float Radius = FollowDistance, Speed = FollowOrbitSpeed;
    if (Distance < FollowDistance)
    {
        // Close in: the radius grows back and the orbit slows in proportion.
        Radius = StepTowardsFloat(Distance, FollowDistance, Dt, PullBackSpeed);
        Speed = FollowOrbitSpeed * Distance / FollowDistance;
    }
    const FVector P1 = P + CameraForward(O) * Speed * Dt;
    const FVector E = R - P1;
    const FVector V = P1 + E.NormalOrZero() * (E.Size() - Radius) + FVector{0, 0, FollowHeight, 0};

    const FVector A = RaiseVectorEvent(Own, TARSIS_GetCameraAimPoint);
    FTraceHit Hit;
    const FVector Extent{CollisionExtent, CollisionExtent, 0.0f, 0.0f};
    if (Level->TraceLine(Hit, View, V, FVector{A.X, A.Y, V.Z, 0.0f}, KVTCAM_TRACE_FLAGS, Extent))
        PlaceViewAt(V);
    else
        PlaceViewAt({Hit.Location.X, Hit.Location.Y, V.Z, 0.0f});

    FRotator T = (RaiseVectorEvent(Own, TARSIS_GetCameraAimPoint) - View->Location).ToRotator();
    T.Pitch = appTruncToInt(float(T.Pitch) + FollowPitchOffset);
    // Read as always below level, so any upward aim takes the minimum too.
    if (float((T.Pitch & 0xFFFF) - 65536) <= FollowMinPitch) T.Pitch = appTruncToInt(FollowMinPitch);
    SetViewRotation(T);
    RequestFOV(FollowFOV);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, OrbitFollow, 1247)

void AKVTPlayerCam::TurnFreeLook()
{
    const AEPlayerController* View = PlayerController;
    const u32 Invert = View->Player ? View->Player->PlayerFlags : 0;
    // The player's two analog axes, horizontal then vertical.
    const float X = (Invert & kInvertLookX) ? -View->InputAxes[0] : View->InputAxes[0];
    const float Y = (Invert & kInvertLookY) ? -View->InputAxes[1] : View->InputAxes[1];
    const float Dt = FrameDelta();
    FRotator R = View->Rotation;
    R.Yaw = appTruncToInt(float(R.Yaw) + FreeLookTurnRate * X * Dt);
    R.Pitch = appTruncToInt(float(R.Pitch) - FreeLookTurnRate * Y * Dt);
    const s32 P = R.Pitch & 0xFFFF;
    if (P > kFreeLookPitchUp && P < kFreeLookPitchDown)
        R.Pitch = View->Rotation.Pitch <= kFreeLookPitchUp ? kFreeLookPitchUp : kFreeLookPitchDown;
    FreeLookRotation = R;
}

u32 AKVTPlayerCam::execPlaceFreeLook(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    const FVector F = CameraAimPoint(Target);
    TurnFreeLook();
    const FVector V = F - CameraForward(FreeLookRotation) * FreeLookDistance;
    FTraceHit Hit;
    const FVector Extent{CollisionExtent, CollisionExtent, CollisionExtent, 0.0f};
    FVector Goal = V;
    if (!Level->TraceLine(Hit, PlayerController, V, F, KVTCAM_TRACE_FLAGS, Extent))
    {
        // Stopped at the obstacle, never below the orbit point.
        Goal = Hit.Location;
        if (Goal.Z < V.Z) Goal.Z = V.Z;
    }
    MoveViewAround(Target, Goal, 1, 1, FollowSpeed);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceFreeLook, 1248)

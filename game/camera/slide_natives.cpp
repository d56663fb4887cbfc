// The camera while the pawn clings to walls and ceilings: the wall-slide
// view held off the wall that leads or trails the pawn along it, the
// ceiling-slide view hanging below and behind the pawn, the side view
// beside a target, and the two sideways orbits the player steers.
#include "game/camera/player_cam.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"
#include "engine/world/level.h"

#include <cmath>

FVector AKVTPlayerCam::TrailStep(const FVector& From, const FVector& To) const
{
    // Slower as the trailing point gets near, full speed from about 122 units.
    const float Q = (To - From).SizeSquared();
    const float Speed = Q <= 15000.0f ? SlideTrailSpeed * Q / 15000.0f : SlideTrailSpeed;
    return StepTowardsVector(From, To, FrameDelta(), Speed);
}

void AKVTPlayerCam::TrackPawnMove(const FVector& PawnAt)
{
    if (PawnAt == TrackedPawnLocation) return;
    TrackedPawnMove = PawnAt - TrackedPawnLocation;
    TrackedPawnLocation = PawnAt;
}

u32 AKVTPlayerCam::execPlaceWallSlide(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Pawn = ReadFollowedActor(Stack);
    if (!Pawn) return NR_NoValue;
    const FVector PawnAt = Pawn->Location;
    if (!(PawnAt == TrackedPawnLocation)) CamFlags &= ~KVTCAM_Orbiting;
    // A pawn without a wall ahead keeps last frame's normal.
    FVector WallAt;
    AActor* Wall = nullptr;
    if (!(Pawn->KindFlags & KF_Pawn) || Pawn->FindWallAhead(SurfaceNormal, &Wall, PawnAt, WallAt))
    {
        FRotator Back = Pawn->Rotation;
        Back.Yaw += 32768;
        SurfaceNormal = CameraForward(Back);
    }
    SurfaceNormal.Z = 0.0f;
    SurfaceNormal = SurfaceNormal.NormalOrZero();
    if (CamFlags & KVTCAM_Orbiting) return NR_NoValue;

    const FVector ViewAt = PlayerController->Location;
    const FVector D = PawnAt - ViewAt;
    const FVector N = CameraForward(SurfaceNormal.ToRotator());
    // The view moved along the normal into the pawn's plane parallel to the
    // wall, and its offset along the wall.
    const FVector P = ViewAt + N * D.Dot(N);
    const FVector E = P - PawnAt;
    const float K = -TrackedPawnMove.NormalOrZero().Dot(D.NormalOrZero());
    FVector V;
    if (K >= 0.0f) // the pawn comes toward the view: back off ahead of it
        V = P - TrackedPawnMove * WallSlideLead * K;
    else if (E.Size() < SlideOffset)
        V = P;
    else
    {
        const FVector S = PawnAt + E.NormalOrZero() * SlideOffset;
        const FVector T = PawnAt + (TrackedPawnLocation - PawnAt).NormalOrZero() * SlideOffset;
        V = TrailStep(S, T);
    }
    FVector W = V + SurfaceNormal * (SurfaceStandOff + Pawn->CollisionRadius);
    if ((W - PawnAt).Size() < ChaseDistance)
    {
        const float C = float(appTruncToInt(ChaseDistance * ChaseDistance - E.SizeSquared()));
        W = V + SurfaceNormal * std::sqrt(std::fabs(C));
    }
    TrackPawnMove(PawnAt);
    // A swing of 60 degrees or more around the pawn jumps.
    if ((PawnAt - ViewAt).NormalOrZero().Dot((PawnAt - W).NormalOrZero()) <= 0.5f) CamFlags |= KVTCAM_Cut;
    TraceCameraCollision(W, PawnAt, PawnAt, 1, 0, 1000.0f);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceWallSlide, 1234)

u32 AKVTPlayerCam::execPlaceCeilingSlide(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Pawn = ReadFollowedActor(Stack);
    if (!Pawn || !(Pawn->KindFlags & KF_Pawn)) return NR_NoValue;
    FVector Normal, CeilingAt;
    AActor* Ceiling = nullptr;
    const FVector PawnAt = Pawn->Location;
    if (!Pawn->FindCeilingAbove(Normal, &Ceiling, PawnAt, CeilingAt)) return NR_NoValue;
    FVector V = PlayerController->Location;
    if (!(PawnAt == TrackedPawnLocation))
    {
        const FVector Level{V.X, V.Y, PawnAt.Z, 0.0f};
        const FVector P = PawnAt + (Level - PawnAt).NormalOrZero() * LeashRadius;
        const FVector T = PawnAt + (TrackedPawnLocation - PawnAt).NormalOrZero() * SlideOffset;
        V = TrailStep(P, T);
        V.Z -= LeashDrop;
        TrackPawnMove(PawnAt);
    }
    TraceCameraCollision(V, PawnAt, PawnAt, 1, 0, CeilingSlideMoveSpeed);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceCeilingSlide, 1236)

u32 AKVTPlayerCam::execPlaceSlideSide(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const AActor* Target = ReadFollowedActor(Stack);
    if (!Target) return NR_NoValue;
    const FVector ViewAt = PlayerController->Location;
    const FVector TargetAt = Target->Location;
    FRotator Q = Target->Rotation;
    const FVector N = CameraUnitHorizontal(ViewAt - TargetAt);
    FRotator Along = SurfaceNormal.ToRotator();
    Along.Yaw += 16384;
    // Beside the target on the view's side of it along the wall.
    Q.Yaw += N.Dot(CameraForward(Along)) < 0.0f ? 16384 : -16384;
    const FVector B = TargetAt - CameraForward(Target->Rotation) * CollisionExtent;
    FVector G = B + CameraForward(Q) * SlideOffset;
    G.Z -= LeashDrop;
    const float Dt = FrameDelta();
    const FVector V1 = StepTowardsVector(ViewAt, G, Dt, SlideSideMoveSpeed);
    const float R = StepTowardsFloat((ViewAt - TargetAt).Size(), LeashRadius, Dt, 200.0f);
    const FVector V = TargetAt + (V1 - TargetAt).NormalOrZero() * R;
    if (ViewSeesPoint(ViewAt, V)) PlaceViewAt(V);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceSlideSide, 1238)

u32 AKVTPlayerCam::SlideOrbit(FScriptFrame& Stack, bool bLimited)
{
    const s32 Side = ReadParam<s32>(Stack);
    const AActor* Target = ReadFollowedActor(Stack);
    // Without the target or the pawn to turn to the call changes nothing.
    if (!Target || !PlayerController->EPawn || (CamFlags & KVTCAM_Blending)) return NR_NoValue;
    const FVector TargetAt = Target->Location;
    const FVector ViewAt = PlayerController->Location;
    const FVector P{ViewAt.X, ViewAt.Y, TargetAt.Z, 0.0f};
    const FVector D = TargetAt - P;
    FRotator O = D.ToRotator();
    if (Side == 0)
        O.Yaw += 16384;
    else if (Side == 1)
        O.Yaw -= 16384;
    else
        return NR_NoValue;
    const FVector P1 = P + CameraForward(O) * SlideOrbitSpeed * FrameDelta();
    const float R = bLimited ? D.Size() : LeashRadius;
    FVector V = TargetAt - (TargetAt - P1).NormalOrZero() * R;
    V.Z = ViewAt.Z;
    bool bMove = true;
    if (bLimited)
    {
        // Only inside the cone behind the target (half its opening each way).
        FRotator Behind = Target->Rotation;
        Behind.Yaw += 32768;
        const float Cos = CameraForward(Behind).Dot((V - TargetAt).NormalOrZero());
        bMove = appAcos(Cos) < SlideOrbitMaxAngle * 3.1415925f / 360.0f;
    }
    if (bMove && ViewSeesPoint(ViewAt, V)) PlaceViewAt(V);
    CamFlags |= KVTCAM_Orbiting;
    SetViewRotation((PlayerController->EPawn->Location - PlayerController->Location).ToRotator());
    return NR_NoValue;
}

u32 AKVTPlayerCam::execPlaceSlideOrbit(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return SlideOrbit(Stack, false);
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceSlideOrbit, 1240)

u32 AKVTPlayerCam::execPlaceSlideOrbitLimited(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return SlideOrbit(Stack, true);
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerCam, PlaceSlideOrbitLimited, 1241)

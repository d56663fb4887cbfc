// The player camera's view motion: transition blending, the rate-limited
// turn, the collision-tested placement and the mounted aim offset.
#include "game/camera/player_cam.h"

#include "core/base/runtime_math.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/object/class.h"
#include "core/object/properties.h"
#include "engine/gameplay/info.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The states the collision placement tests, made once: find-or-add gives
// the same name on every call.
struct FCameraStateNames
{
    FName WalkingCam = FName::FromText("s_WalkingCam", 1);
    FName WalkRoofToWallSlideCam = FName::FromText("s_WalkRoofToWallSlideCam", 1);
    FName WallSlideToRoofCam = FName::FromText("s_WallSlideToRoofCam", 1);
    FName AnchorPointAnticipation = FName::FromText("s_AnchorPointAnticipation", 1);
    FName PlayerDiveRoll = FName::FromText("s_PlayerDiveRoll", 1);
    FName CollisionFix = FName::FromText("s_CollisionFix", 1);
    FName PlayerWallSlide = FName::FromText("s_PlayerWallSlide", 1);
    FName PlayerCeilingSlide = FName::FromText("s_PlayerCeilingSlide", 1);
    FName PlayerFall = FName::FromText("s_PlayerFall", 1);
};
const FCameraStateNames& CameraStateNames()
{
    // Built on the first call and not during static initialisation, so no name is looked up before
    // a placement needs it.
    static const FCameraStateNames Names;
    return Names;
}

// Left squared because the callers only compare two distances, and the order is the same without
// the root.
float SquaredDistance(const FVector& A, const FVector& B)
{
    const FVector D = A - B;
    return D.X * D.X + D.Y * D.Y + D.Z * D.Z;
}

FVector Flattened(FVector V)
{
    V.Z = 0.0f;
    return V;
}

} // namespace

// Reads the offset through the class's property data, so any mount class that declares a struct
// property of this name will do. Mount must not be null. On false, Offset is left unset and must
// not be used.
bool AKVTPlayerCam::MountOffsetOf(const AActor* Mount, FVector& Offset)
{
    static const FName MountOffsetName = FName::FromText("MountOffset", 1);
    const UStructProperty* Property = FindFieldOfClass<UStructProperty>(Mount->GetClass(), MountOffsetName);
    if (!Property || Property->ElementSize < 3 * sizeof(float)) return false;
    // The copy below fills only X, Y and Z, so the fourth component gets its value here.
    Offset = kZeroVector;
    std::memcpy(&Offset, reinterpret_cast<const u8*>(Mount) + Property->Offset, 3 * sizeof(float));
    return true;
}

float AKVTPlayerCam::FrameDelta() const
{
    return LevelInfo->GetFrameDeltaTime();
}

// Neither pointer is tested; RunAimNative checks the target and the view before it calls this.
FRotator AKVTPlayerCam::LookAtRotation(const AActor* Target) const
{
    return (Target->Location - PlayerController->Location).ToRotator();
}

// Turns the view through the level with a zero move; the hit is discarded. Code that needs the
// outcome reads the view's rotation afterwards, as ApproachViewRotation does.
void AKVTPlayerCam::SetViewRotation(const FRotator& NewRotation)
{
    FTraceHit Hit;
    Level->MoveActor(PlayerController, kZeroVector, NewRotation, Hit);
}

// Places the view in four stages: blend the wanted point with the transition's start, step toward
// it, sweep for obstacles, then set the location. Pivot only helps to choose the speed, and LookAt
// is where the sweep starts.
void AKVTPlayerCam::TraceCameraCollision(const FVector& Desired, const FVector& Pivot, const FVector& LookAt,
                                         u8 bGivenSpeed, u8 bNoTrace, float Speed)
{
    // The placement reads the view and its pawn: without either the view
    // stays as it is for this call.
    if (!HasView() || !PlayerController->EPawn) return;
    AEPlayerController* View = PlayerController;
    AEPawn* Pawn = View->EPawn;

    FVector Target = Desired;
    if (CamFlags & KVTCAM_Blending)
    {
        // BeginTransition leaves both rates at 0. Claiming the alpha here makes ApplyViewRotation
        // follow it without advancing it, so it does not grow twice in a frame.
        if (BlendAlpha <= 0.0f)
        {
            // The location pass takes over the alpha.
            RotationBlendRate = 0.0f;
            LocationBlendRate = BlendRate;
        }
        if (LocationBlendRate != 0.0f)
        {
            // At rate 2 and a frame of 0.125 s the alpha grows by 0.25, so four calls finish the
            // transition; after the first, the target is three quarters start and one quarter
            // Desired.
            BlendAlpha += LocationBlendRate * FrameDelta();
            if (!(BlendAlpha < 1.0f))
            {
                BlendAlpha = 1.0f;
                CamFlags &= ~KVTCAM_Blending;
            }
            Target = Desired * BlendAlpha + BlendStartLocation * (1.0f - BlendAlpha);
        }
    }

    FVector NewLocation;
    if ((CamFlags & KVTCAM_Cut) || !(CamFlags2 & KVTCAM2_SmoothMove))
    {
        // A transition lasts only while the view moves smoothly.
        NewLocation = Target;
        CamFlags &= ~KVTCAM_Blending;
    }
    else
    {
        // These copies serve only the speed choice; the step itself uses the full positions, so
        // height still changes when they are flattened.
        FVector C = View->Location, P = Pivot, T = Target;
        if (!Pawn->Base || (Pawn->Base->KindFlags & KF_CameraFollowsBase))
        {
            C = Flattened(C);
            P = Flattened(P);
            T = Flattened(T);
        }
        // A view nearer the pivot than its target has to move outward and uses PullBackSpeed. With
        // the target 400 from the pivot, a view at 300 compares 90000 < 160000 and pulls back,
        // while one at 500 uses Speed. bGivenSpeed forces Speed.
        const float Step =
            SquaredDistance(C, P) < SquaredDistance(T, P) && !bGivenSpeed ? PullBackSpeed : Speed;
        NewLocation = StepTowardsVector(View->Location, Target, FrameDelta(), Step);
    }

    FVector Start = LookAt, End = NewLocation;
    FVector Extent{CollisionExtent, CollisionExtent, CollisionExtent * 0.25f, 0.0f};
    const FCameraStateNames& Names = CameraStateNames();
    if (IsInState(Names.WalkRoofToWallSlideCam) || IsInState(Names.WallSlideToRoofCam) ||
        IsInState(Names.AnchorPointAnticipation) || !IsInState(Names.WalkingCam))
    {
        // A horizontal sweep at the view's height.
        Extent = {20.0f, 20.0f, 1.0f, 0.0f};
        Start.Z = End.Z;
    }
    else if (!View->IsInState(Names.PlayerDiveRoll) && !Pawn->IsInState(Names.CollisionFix) &&
             !View->IsInState(Names.PlayerWallSlide) && !View->IsInState(Names.PlayerCeilingSlide) &&
             !View->IsInState(Names.PlayerFall))
    {
        // With a CollisionExtent of 20 the sweep ends 5 below the new view height and starts 30
        // below that, keeping only X and Y of LookAt.
        End.Z -= CollisionExtent * 0.25f;
        Start.Z = End.Z - 30.0f;
    }

    FVector Final = NewLocation;
    if (!bNoTrace)
    {
        FTraceHit Hit;
        // The end is passed before the start, and a zero result means the sweep was blocked; only
        // then is Hit used.
        if (!Level->TraceLine(Hit, View, End, Start, KVTCAM_TRACE_FLAGS, Extent))
        {
            // Pulled in to the obstacle; the lowering applies to the trace only.
            Final.X = Hit.Location.X;
            Final.Y = Hit.Location.Y;
        }
    }
    Final.W = 0.0f;
    Level->SetActorLocation(View, Final, 0, 1, 1);
}

// Records the present pose as the start and resets the alpha; calling it again midway restarts
// from where the view is then. Rate is alpha per second, so 2 takes half a second.
void AKVTPlayerCam::BeginTransition(float Rate)
{
    if (!PlayerController) return;
    CamFlags |= KVTCAM_Blending;
    BlendStartLocation = PlayerController->Location;
    BlendStartRotation = PlayerController->Rotation;
    BlendStartFOV = TransitionFOV = PlayerController->FieldOfView;
    LocationBlendRate = 0.0f;
    RotationBlendRate = 0.0f;
    BlendRate = Rate;
    BlendAlpha = 0.0f;
}

void AKVTPlayerCam::ApplyViewRotation(const FRotator& Desired, float Rate)
{
    if (!HasView()) return;
    FRotator R = Desired;
    if (CamFlags & KVTCAM_Blending)
    {
        // A nonzero RotationBlendRate makes this pass advance the alpha; otherwise it reuses the
        // one the location pass advanced. SlerpRotators weights its first rotation by the alpha,
        // so 1 gives Desired.
        if (RotationBlendRate != 0.0f)
        {
            BlendAlpha += RotationBlendRate * FrameDelta();
            if (!(BlendAlpha < 1.0f))
            {
                BlendAlpha = 1.0f;
                CamFlags &= ~KVTCAM_Blending;
            }
            AActor::SlerpRotators(R, Desired, BlendStartRotation, BlendAlpha);
        }
        else if (LocationBlendRate != 0.0f)
            AActor::SlerpRotators(R, Desired, BlendStartRotation, BlendAlpha);
    }
    if (CamFlags & KVTCAM_Cut)
    {
        // A cut takes Desired and not the blended R, and ends the transition.
        SetViewRotation(Desired);
        CamFlags &= ~KVTCAM_Blending;
        return;
    }
    ApproachViewRotation(R, appTruncToInt(Rate), 0.0f);
}

// Turns each axis by at most Rate times the frame time: 50000 at 0.02 s allows 1000 units. The
// result tells whether yaw and pitch have arrived; roll is not compared.
bool AKVTPlayerCam::ApproachViewRotation(const FRotator& Target, s32 Rate, float Keep)
{
    if (!HasView()) return false;
    AEPlayerController* View = PlayerController;
    FRotator New;
    New.Yaw = AActor::StepAngleTowards(View->Rotation.Yaw, Target.Yaw, float(Rate) * FrameDelta());
    New.Pitch = AActor::StepAngleTowards(View->Rotation.Pitch, Target.Pitch, float(Rate) * FrameDelta());
    New.Roll = AActor::StepAngleTowards(View->Rotation.Roll, Target.Roll, float(Rate) * FrameDelta());
    // Keep is the share of the old rotation that stays: 0.25 leaves about three quarters of the
    // step.
    if (Keep > 0.0f)
    {
        const FRotator Stepped = New;
        AActor::SlerpRotators(New, View->Rotation, Stepped, Keep);
    }
    SetViewRotation(New);
    // Masking makes equal angles compare equal whatever turn they are stored in: -16384 and 49152
    // both give 0xC000.
    return (u32(View->Rotation.Yaw) & 0xFFFFu) == (u32(Target.Yaw) & 0xFFFFu) &&
           (u32(View->Rotation.Pitch) & 0xFFFFu) == (u32(Target.Pitch) & 0xFFFFu);
}

// Shifts one angle by a turn where needed so that plain subtraction gives the short way: 30000 and
// -30000 become 30000 and 35536, 5536 apart. The results can leave the normalized range, so
// StepAngle normalizes again.
void AKVTPlayerCam::UnwindAnglePair(s32& A, s32& B)
{
    A = FRotator::NormalizeAxis(A);
    B = FRotator::NormalizeAxis(B);
    if (std::abs(A - B) > 32768)
    {
        if (A < 0)
            A += 65536;
        else if (B < 0)
            B += 65536;
    }
}

// From 32000 toward -32000 at rate 8000 for 0.125 s, the target unwinds to 33536, the difference
// 1536 is cut to 1000, and 33000 normalizes to -32536. Rate and DeltaTime must not be negative, or
// the two limits swap.
s32 AKVTPlayerCam::StepAngle(s32 Current, s32 Target, float Rate, float DeltaTime)
{
    UnwindAnglePair(Current, Target);
    const float Step = Rate * DeltaTime;
    float D = float(Target) - float(Current);
    if (D <= -Step) D = -Step;
    if (D > Step) D = Step;
    return FRotator::NormalizeAxis(Current + appTruncToInt(D));
}

FRotator AKVTPlayerCam::ComputeMountAim(const FVector& From)
{
    // The mounted views need their mount and aim target: without them the
    // offset stays as it is.
    FVector MountOffset;
    if (!HasView() || !Anchor || !AimTarget || !MountOffsetOf(Anchor, MountOffset)) return MountAimOffset;
    const FVector O =
        MountOffset.TransformDirection(GMathConstants.IdentityCoords.RotateByRotator(Anchor->Rotation));
    // AimMountCamera passes a From that carries the same turned offset, so the two cancel and the
    // direction runs from the mount's location to the target's.
    const FVector Q = AimTarget->Location + O;
    const FRotator Toward = (Q - From).NormalOrZero().ToRotator();
    FRotator D = {FRotator::NormalizeAxis(Toward.Pitch - Anchor->Rotation.Pitch),
                  FRotator::NormalizeAxis(Toward.Yaw - Anchor->Rotation.Yaw),
                  FRotator::NormalizeAxis(Toward.Roll - Anchor->Rotation.Roll)};
    // Inside the zone the goal is the centre; outside it the full angle counts. With a zone of
    // 1000, 999 gives 0 and 1000 stays 1000.
    if (-AimYawDeadZone < D.Yaw && D.Yaw < AimYawDeadZone) D.Yaw = 0;
    if (-AimPitchDeadZone < D.Pitch && D.Pitch < AimPitchDeadZone) D.Pitch = 0;
    const s32 Y = ClampAngle(appTruncToInt(float(D.Yaw) * AimYawScale), AimYawLimit);
    const s32 P = ClampAngle(appTruncToInt(float(D.Pitch) * AimPitchScale), AimPitchLimit);
    // The stored offset moves toward the goal by one frame's step per call, so a second call in
    // the same frame would turn it further.
    MountAimOffset.Yaw = StepAngle(MountAimOffset.Yaw, Y, float(AimYawSpeed), FrameDelta());
    MountAimOffset.Pitch = StepAngle(MountAimOffset.Pitch, P, float(AimPitchSpeed), FrameDelta());
    MountAimOffset.Roll = 0;
    return MountAimOffset;
}

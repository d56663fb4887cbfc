// Pawn walking: the velocity update shared with swimming, the walking step
// (move, floor probe, the corrections that keep the pawn 1.9 to 2.4 units
// above its floor, slope sliding, ledges) and the step-up-and-slide move
// that walking, swimming and the direct-velocity step use when blocked.
#include "core/script/script.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/movement/pawn_moves.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{

constexpr float kBrakeStep = 0.03f;
constexpr float kStopSpeedSquared = 100.0f;
constexpr float kLedgeProbeDepth = 37.0f;
constexpr float kSlopeLift = 35.0f;
constexpr float kStepHeight = 35.0f;
constexpr float kSnapLow = 1.9f;
constexpr float kSnapHigh = 2.4f;
constexpr float kSnapTarget = 2.15f;
constexpr float kFlowGain = 25.0f;
constexpr float kFlowSpeedSquared = 90000.0f;
constexpr float kSlideFrictionLimit = 3.3f;
constexpr float kSlideFrictionFloor = 0.5f;
constexpr float kSlopeAway = 2.0f;
constexpr float kWallNormalBand = 0.08f;
constexpr float kStepOverReach = 2.8f;
constexpr float kSameWallDot = 0.99f;
constexpr float kHeadOnShareSquared = 0.01f;
constexpr float kStepDownMinSquared = 144.0f;
constexpr float kMinSlideSquared = 1e-5f;
constexpr float kMinWallSlideSquared = 0.1f;
// The walking pawn's ledge probe looks for the floor it stands on: what
// blocks it, other pawns aside (they are no floor).
constexpr u32 kStandingFloorProbeFlags =
    TRACE_Movers | TRACE_Level | TRACE_ActorsB | TRACE_RespondingOnly | TRACE_ActorsC;
constexpr u32 kStepOverFlags = TRACE_World | TRACE_CollisionPrimitive | TRACE_TouchExcluded;
constexpr u8 kPhysSwimming = 3;
constexpr u8 kPhysDirectVelocity = 10;

using pawn_moves::GravityDirOf;
using pawn_moves::IsTinyMove;
using pawn_moves::MoveBy;

} // namespace

void APawn::UpdateVelocity(const FVector& AccelDir, s32 bFluid, s32 bBrake, float DeltaTime, float MaxSpeed,
                           float Friction)
{
    if (bBrake && Acceleration == kZeroVector)
    {
        // The average velocity over the step, braked in short sub-steps; a
        // sub-step that would run backward adds nothing.
        const FVector V0 = Velocity;
        FVector V = V0;
        FVector Sum = kZeroVector;
        float Remaining = DeltaTime;
        while (Remaining > kBrakeStep)
        {
            V = V - V * 2.0f * kBrakeStep * Friction;
            if (V.Dot(V0) > 0.0f) Sum = Sum + V * kBrakeStep * (1.0f / DeltaTime);
            Remaining -= kBrakeStep;
        }
        V = V - V * 2.0f * Remaining * Friction;
        if (V.Dot(V0) > 0.0f) Sum = Sum + V * Remaining * (1.0f / DeltaTime);
        Velocity = Sum;
        if (V0.Dot(Velocity) < 0.0f || Velocity.SizeSquared() < kStopSpeedSquared) Velocity = kZeroVector;
    }
    else
    {
        const float Speed = Velocity.Size();
        if (Acceleration.SizeSquared() > AccelLimit * AccelLimit) Acceleration = AccelDir * AccelLimit;
        // Turns toward the acceleration direction, keeping the speed.
        Velocity = Velocity - (Velocity - AccelDir * Speed) * DeltaTime * Friction;
    }
    Velocity = Velocity * (1.0f - (bFluid ? 1.0f : 0.0f) * Friction * DeltaTime);
    Velocity = Velocity + Acceleration * DeltaTime;

    const float Cap = IsPawnFlagSet() ? MaxSpeed : MaxSpeed * SpeedFactor;
    if (Velocity.SizeSquared() > Cap * Cap) Velocity = Velocity.NormalOrZero() * Cap;
}

void APawn::StepWalkingPhysics(float DeltaTime, s32 Iterations)
{
    (void)Iterations;
    const bool bFreeWalk = (RuntimeFlags & RF_AlignToFloor) != 0;
    if (!Controller && !bFreeWalk) return;

    APhysicsVolume* Volume = PhysicsVolume;
    const float GroundFriction = Volume ? Volume->GroundFriction : 0.0f;
    Velocity.Z = 0.0f;
    Acceleration.Z = 0.0f;
    const FVector AccelDir = Acceleration == kZeroVector ? kZeroVector : Acceleration.NormalOrZero();
    UpdateVelocity(AccelDir, 0, 1, DeltaTime, WalkTopSpeed, GroundFriction);

    FVector DesiredMove = Velocity;
    const FVector Flow = Volume ? Volume->FlowVelocity : kZeroVector;
    const float FlowSquared = Flow.SizeSquared();
    if (FlowSquared > 0.0f && (IsPawnFlagSet() || FlowSquared > kFlowSpeedSquared))
        DesiredMove = DesiredMove + Flow * kFlowGain * DeltaTime;
    DesiredMove.Z = 0.0f;

    const FVector GravityDir = GravityDirOf(this);
    const FVector Down = GravityDir * kLedgeProbeDepth;
    const FVector OldLocation = Location;
    MotionFlags &= ~u32(MF_PlacedDirectly);

    const FVector Delta = DesiredMove * DeltaTime;
    const bool bZeroDelta = IsTinyMove(Delta);
    FTraceHit Hit;
    if (!bZeroDelta)
    {
        MoveBy(this, Delta, Hit);
        if (Hit.Time < 1.0f)
        {
            MoveAndSlide(GravityDir, Delta.NormalOrZero(), Delta * (1.0f - Hit.Time), Hit, 0);
            if (PhysicsMode == PHYS_Falling)
            {
                RaiseNamedEvent(this, "Falling");
                if (PhysicsMode == kPhysSwimming)
                {
                    Velocity = {0.0f, 0.0f, SwimTopSpeed, 0.0f};
                    Acceleration = {0.0f, 0.0f, AccelLimit, 0.0f};
                }
                return;
            }
        }
    }

    // Marked pawns whose height has not changed skip the probe and keep their velocity.
    if ((PawnFlags & PAWN_ProbeSkip) && FloorSkipLevel > 10)
    {
        if (!(PawnFlags & PAWN_ProbeZRecorded))
        {
            LastProbeZ = Location.Z;
            PawnFlags |= PAWN_ProbeZRecorded;
        }
        if (Location.Z == LastProbeZ) return;
        LastProbeZ = Location.Z;
    }

    Hit = FTraceHit();
    Level->TraceLine(Hit, this, Location + Down, Location, kStandingFloorProbeFlags, CylinderExtent());
    const float DownDist = Hit.Time * kLedgeProbeDepth;
    const bool bEmbedded = Hit.Time == 0.0f && !IsPawnFlagSet() && Hit.Actor && Hit.Primitive &&
                           Hit.Primitive->IsA(UStaticMesh::StaticClass()) && !(Hit.Normal == kZeroVector);
    PawnFlags = bEmbedded ? (PawnFlags | PAWN_Embedded) : (PawnFlags & ~u32(PAWN_Embedded));
    FloorNormal = Hit.Normal;

    const FVector ProbeNormal = Hit.Normal;
    auto BaseCheck = [&]
    {
        if (Hit.Actor != Base && PhysicsMode == PHYS_Walking &&
            !(Hit.Actor && (Hit.Actor->KindFlags & KF_Pawn)))
            SetBase(Hit.Actor, Hit.Normal, 1, 0);
    };
    if (bEmbedded)
        FloorNormal = {0.0f, 0.0f, 1.0f, 0.0f};
    else if (ProbeNormal.Z < kWalkableFloorZ && !bZeroDelta && Delta.Dot(ProbeNormal) < 0.0f)
    {
        // Walked into a steep slope: back down along it.
        const FVector Lift{0.0f, 0.0f, kSlopeLift, 0.0f};
        MoveBy(this, -(Lift - ProbeNormal * Lift.Dot(ProbeNormal)), Hit, 1);
        BaseCheck();
    }
    else if (ProbeNormal.Z < kWalkableFloorZ && bZeroDelta)
    {
        if (ProbeNormal.Z > 0.0f)
        {
            // Standing on a steep slope: step off it, then down.
            FVector Away{ProbeNormal.X, ProbeNormal.Y, 0.0f, 0.0f};
            if (Away.SizeSquared() >= kNormalThreshold) Away = Away.NormalOrZero() * kSlopeAway;
            MoveBy(this, Away, Hit, 1);
            MoveBy(this, Down, Hit, 1);
            BaseCheck();
        }
    }
    else if (Hit.Time < 1.0f && (Hit.Actor != Base || DownDist > kSnapHigh))
    {
        MoveBy(this, Down, Hit);
        if (Hit.Actor != Base && PhysicsMode == PHYS_Walking) SetBase(Hit.Actor, Hit.Normal, 1, 0);
    }
    else if (DownDist < kSnapLow)
    {
        MoveBy(this, {0.0f, 0.0f, kSnapTarget - DownDist, 0.0f}, Hit);
        Hit.Time = 0.0f;
        Hit.Normal = ProbeNormal;
    }

    const FVector N = Hit.Normal;
    if (Hit.Time < 1.0f && N.Z >= kWalkableFloorZ && !bEmbedded)
    {
        if (N.Z < 1.0f && N.Z * GroundFriction < kSlideFrictionLimit)
        {
            const FVector Gravity = Volume ? Volume->Gravity : kZeroVector;
            const float Friction =
                GroundFriction > kSlideFrictionFloor ? GroundFriction : kSlideFrictionFloor;
            const FVector S = Gravity * DeltaTime * DeltaTime * (1.0f / (2.0f * Friction));
            const FVector Slide = S - N * S.Dot(N);
            if (Slide.Dot(S) >= 0.0f) MoveBy(this, Slide, Hit);
        }
    }
    else
    {
        // No walkable floor: a ledge, a steep slope or an embedding.
        if ((PawnFlags & PAWN_LedgeFall) && Controller && !bEmbedded &&
            appProbeDelivers(Controller, FName(NAME_MayFall)))
            RaiseNamedEvent(Controller, "MayFall");
        if (bEmbedded)
        {
            // Carried along with what it is stuck in.
            if (!(RuntimeFlags & RF_AlignToFloor) && (PawnFlags & PAWN_CarriedWhenEmbedded) && Hit.Actor)
                Level->SetActorLocation(this, Location - N + Hit.Actor->Velocity * DeltaTime, 0, 1);
        }
        else if (IsPawnFlagSet() || (MotionFlags & MF_PlacedDirectly) ||
                 (PawnFlags & PAWN_CarriedWhenEmbedded) ||
                 ((PawnFlags & PAWN_LedgeFall) && !(PawnFlags & PAWN_SlowWalk)) ||
                 (RuntimeFlags & RF_AlignToFloor))
        {
            Velocity.Z = 0.0f;
            RaiseNamedEvent(this, "Falling");
            if (PhysicsMode == PHYS_Walking) SetPhysics(PHYS_Falling, nullptr, {0.0f, 0.0f, 1.0f, 0.0f}, 0);
            return;
        }
        else
        {
            Velocity = kZeroVector;
            Acceleration = kZeroVector;
            Level->SetActorLocation(this, OldLocation);
            if (Controller) Controller->MoveTimer = -1.0f;
            return;
        }
    }

    if (!(MotionFlags & MF_PlacedDirectly) && !(PawnFlags & PAWN_KeepVelocity))
        Velocity = (Location - OldLocation) * (1.0f / DeltaTime);
    PawnFlags &= ~u32(PAWN_KeepVelocity);
    Velocity.Z = 0.0f;
}

void APawn::MoveAndSlide(const FVector& GravityDir, const FVector& DesiredDir, const FVector& InDelta,
                         FTraceHit& Hit, s32 StopAfterFirstBlock)
{
    const FVector Down = GravityDir * kStepHeight;
    bool bStepped = true;
    FVector Delta = InDelta;
    FVector OldDelta = Delta;
    FVector OldNormal = kZeroVector;
    float SlideSquared = 0.0f;

    // Raises the wall event; true when it left the pawn falling.
    auto HitWallMadeFall = [&](const FVector& Normal, AActor* Wall)
    {
        if (PhysicsMode == kPhysDirectVelocity) return false;
        RaiseHitWallEvent(Normal, Wall);
        return PhysicsMode == PHYS_Falling;
    };

    bool bWall = std::fabs(Hit.Normal.Z) < kWallNormalBand;
    if (bWall)
        bStepped = false;
    else
    {
        if (Hit.Normal.Z >= kWalkableFloorZ || PhysicsMode != PHYS_Walking)
        {
            // Up the ramp, at about the speed along it.
            const float Length = Delta.Size();
            FVector Ramp = Delta + FVector{0.0f, 0.0f, Length * Hit.Normal.Z, 0.0f};
            if (Ramp.SizeSquared() >= kNormalThreshold)
            {
                const float RampLength = Ramp.Size();
                Ramp = Ramp * ((Length + RampLength) * 0.5f / RampLength);
            }
            MoveBy(this, Ramp, Hit);
        }
        if (Hit.Time >= 1.0f)
        {
            MoveBy(this, Down, Hit);
            return;
        }
        if (StopAfterFirstBlock) return;
        if (std::fabs(Hit.Normal.Z) < kWallNormalBand && Hit.Time * Delta.SizeSquared() > kStepDownMinSquared)
        {
            MoveBy(this, Down, Hit);
            MoveAndSlide(GravityDir, DesiredDir, Delta * (1.0f - Hit.Time), Hit, 0);
            return;
        }
    }

    // The wall: the event, then the move turned along it.
    if (HitWallMadeFall(Hit.Normal, Hit.Actor)) return;
    FVector Normal = Hit.Normal;
    Normal.Z = 0.0f;
    Normal = Normal.NormalOrZero();
    Hit.Normal = Normal;
    OldDelta = Delta;
    OldNormal = Normal;
    Delta = (Delta - Normal * Delta.Dot(Normal)) * (1.0f - Hit.Time);
    SlideSquared = Delta.SizeSquared();

    bool bSlide = true;
    if (bStepped)
    {
        if (SlideSquared < kMinSlideSquared)
        {
            GLogDevice->Printf("Less than Kinda Small Number");
            bSlide = false;
        }
    }
    else
    {
        if (AActor* Wall = Hit.Actor)
        {
            if (Wall->KindFlags & KF_Pawn) return;
            if (!(PawnFlags & PAWN_StepOverVeto))
            {
                // Is the way clear at step height for a while?
                const bool bGeometry = Wall == LevelInfo;
                UPrimitive* Primitive = bGeometry ? Level->Model : Wall->AcceptsTrace(this, kStepOverFlags);
                if (Primitive)
                {
                    const FVector Start = Location - Down;
                    const FVector End = Start + OldDelta * kStepOverReach;
                    if (Primitive->CheckLine(Hit, bGeometry ? nullptr : Wall, End, Start, CylinderExtent(),
                                             kStepOverFlags, 0) != 0)
                    {
                        MoveBy(this, -Down, Hit);
                        MoveBy(this, OldDelta, Hit);
                        // The probe can fall short of the wall (a short
                        // remaining move from a pawn resting a skin's width
                        // from it): when the same wall stops the move at step
                        // height too, the pawn goes back down and slides
                        // along it instead of standing still.
                        const bool bSameWallAbove = Hit.Time < 1.0f &&
                                                    std::fabs(Hit.Normal.Z) < kWallNormalBand &&
                                                    Hit.Normal.Dot(OldNormal) > kSameWallDot;
                        MoveBy(this, Down, Hit);
                        if (!bSameWallAbove) return;
                    }
                }
            }
        }
        // Only a walk (nearly) head on into the wall stops here. A short
        // slide alone does not: at a high frame rate every step is short, and
        // a pawn that stopped once would never start along the wall again.
        if (SlideSquared < kMinWallSlideSquared &&
            SlideSquared < OldDelta.SizeSquared() * kHeadOnShareSquared)
            return;
    }

    if (bSlide && Delta.Dot(OldDelta) >= 0.0f)
    {
        if (StopAfterFirstBlock) return;
        MoveBy(this, Delta, Hit);
        if (Hit.Time < 1.0f)
        {
            if (HitWallMadeFall(Hit.Normal, Hit.Actor)) return;
            SlideAlongWalls(DesiredDir, Delta, Hit.Normal, OldNormal, Hit.Time);
            MoveBy(this, Delta, Hit);
        }
    }
    if (bStepped) MoveBy(this, Down, Hit);
}

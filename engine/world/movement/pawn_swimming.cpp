// Pawn swimming (mode 3: free three-dimensional movement against the fluid
// friction of the volume, low walls stepped over) and direct-velocity
// movement (mode 10: the controller's wanted velocity, in Acceleration,
// taken exactly).
#include "engine/actor/actor_events.h"
#include "engine/world/controller.h"
#include "engine/world/movement/pawn_moves.h"

namespace
{

// This is 300 squared, compared with a squared length to spare the root.
constexpr float kSwimFlowSpeedSquared = 90000.0f;
constexpr float kSwimStepUpNormalZ = 0.2f;
constexpr float kSwimStepUpMaxUpDown = 0.5f;
constexpr float kSwimStepUpMinUpDown = -0.2f;
constexpr float kDirectLandingNormalZ = 0.707f;
constexpr float kDirectGroundSnap = 30.0f;
constexpr u32 kDirectSnapTraceFlags =
    TRACE_Movers | TRACE_Level | TRACE_ActorsB | TRACE_RespondingOnly | TRACE_ActorsC;

// Distance over time, divided per component.
FVector PerSecond(const FVector& Moved, float DeltaTime)
{
    return {Moved.X / DeltaTime, Moved.Y / DeltaTime, Moved.Z / DeltaTime, 0.0f};
}

// Parameter frame for both NotifyLanded and NotifyHitWall, so the field order has to suit the two
// of them.
struct FDirectContactParms
{
    FVector HitNormal;
    AActor* HitActor;
    u32 Result; // not used
};

} // namespace

void APawn::StepSwimmingPhysics(float DeltaTime, s32 Iterations)
{
    (void)Iterations;
    // Comes first because the call may have destroyed the pawn.
    if (LeftTheLevel()) return;
    APhysicsVolume* Volume = PhysicsVolume;
    const FVector AccelDir = Acceleration == kZeroVector ? kZeroVector : Acceleration.NormalOrZero();
    // With the veto flag the pawn moves as if walking: ground friction, walking top speed and
    // braking without input. Otherwise UpdateVelocity uses half the fluid friction both for
    // turning and as drag.
    if (PawnFlags & PAWN_StepOverVeto)
        UpdateVelocity(AccelDir, 0, 1, DeltaTime, WalkTopSpeed, Volume ? Volume->GroundFriction : 0.0f);
    else
        UpdateVelocity(AccelDir, 1, 0, DeltaTime, SwimTopSpeed, Volume ? 0.5f * Volume->FluidFriction : 0.0f);

    FVector Flow = Volume ? Volume->FlowVelocity : kZeroVector;
    // For pawns without the flag, flow counts only above 300 units per second: a flow of 200 gives
    // 40000, below 90000, and is ignored.
    if (!(IsPawnFlagSet() || Flow.SizeSquared() > kSwimFlowSpeedSquared)) Flow = kZeroVector;
    MoveFreely((Velocity + Flow) * DeltaTime, DeltaTime);
}

// Zone 0 counts as outside for pawns that collide with the world. Pawns not run by a player are
// destroyed; a player's pawn stays, but true still makes the caller skip the step.
bool APawn::LeftTheLevel()
{
    if (!(CollisionFlags & CF_CollideWorld) || ZoneNumber != 0) return false;
    if (!(Controller && (Controller->ControllerFlags & CTRL_Player))) Level->DestroyActor(this, 0);
    return true;
}

// Moves once, then either steps over the obstacle or slides along it, and finally derives Velocity
// from the distance covered.
void APawn::MoveFreely(const FVector& Adjusted, float DeltaTime)
{
    FVector OldLocation = Location;
    MotionFlags &= ~u32(MF_PlacedDirectly);
    FTraceHit Hit;
    pawn_moves::MoveBy(this, Adjusted, Hit);
    if (Hit.Time < 1.0f)
    {
        const FVector N = Hit.Normal;
        FloorNormal = N;
        const FVector GravityDir = pawn_moves::GravityDirOf(this);
        const FVector DesiredDir = Adjusted.NormalOrZero();
        // The share of the motion that runs along gravity. Under downward gravity, velocity (100,
        // 0, -20) gives about 0.2 and may step over a wall, while (100, 0, -100) gives 0.71 and
        // slides.
        const float UpDown = GravityDir.Dot(Velocity.NormalOrZero());
        if (std::fabs(N.Z) < kSwimStepUpNormalZ && UpDown < kSwimStepUpMaxUpDown &&
            UpDown > kSwimStepUpMinUpDown)
        {
            // A low wall: step over it; the climb does not count as velocity.
            const float StepZ = Location.Z;
            MoveAndSlide(GravityDir, DesiredDir, Adjusted * (1.0f - Hit.Time), Hit, 0);
            // Raising the start height by the climb cancels it: a step from 100 to 112 adds 12, so
            // the velocity below shows no upward jump.
            OldLocation.Z += Location.Z - StepZ;
        }
        else
        {
            RaiseHitWallEvent(N, Hit.Actor);
            const FVector OldNormal = N;
            FVector Delta = (Adjusted - N * Adjusted.Dot(N)) * (1.0f - Hit.Time);
            if (Delta.Dot(Adjusted) >= 0.0f)
            {
                pawn_moves::MoveBy(this, Delta, Hit);
                if (Hit.Time < 1.0f)
                {
                    RaiseHitWallEvent(Hit.Normal, Hit.Actor);
                    SlideAlongWalls(DesiredDir, Delta, Hit.Normal, OldNormal, Hit.Time);
                    pawn_moves::MoveBy(this, Delta, Hit);
                }
            }
        }
    }
    else
        FloorNormal = {0.0f, 0.0f, 1.0f, 0.0f};

    if (!(MotionFlags & MF_PlacedDirectly) && !(PawnFlags & PAWN_KeepVelocity))
        Velocity = PerSecond(Location - OldLocation, DeltaTime);
    // The flag lasts for one step only and is cleared even when it was not needed.
    PawnFlags &= ~u32(PAWN_KeepVelocity);
}

void APawn::StepDirectVelocityPhysics(float DeltaTime)
{
    // A zero request stops the pawn at once, with neither a move nor the ground snap.
    if (Acceleration == kZeroVector)
    {
        Velocity = kZeroVector;
        return;
    }
    // The three destination-move options of the controller double as this
    // mode's options (a move-to-point request changes them too, by design).
    const u32 Flags = Controller ? Controller->ControllerFlags : 0u;
    const bool bSlide = (Flags & CTRL_DestOptionA) != 0;
    const s32 NoSlide = (Flags & CTRL_DestOptionB) ? 1 : 0;
    const s32 Force = (Flags & CTRL_DestOptionC) ? 1 : 0;

    const FVector OldLocation = Location;
    const FVector Delta = Acceleration * DeltaTime;
    FTraceHit Hit;
    pawn_moves::MoveBy(this, Delta, Hit, 0, Force);
    if (Hit.Time < 1.0f)
    {
        // With NoSlide set, MoveAndSlide still tries the ramp but gives up at the first block
        // after it.
        if (bSlide)
            MoveAndSlide({0.0f, 0.0f, -1.0f, 0.0f}, Delta.NormalOrZero(), Delta * (1.0f - Hit.Time), Hit,
                         NoSlide);
        // Read after the slide, which may have replaced the normal in Hit with that of a later
        // surface.
        FloorNormal = Hit.Normal;
        // Only the non-sliding variant reports contacts. A normal with Z above 0.707, a slope
        // under about 45 degrees, counts as landing, anything steeper as a wall.
        if (!bSlide && Controller)
        {
            FDirectContactParms Parms{FloorNormal, Hit.Actor, 0};
            RaiseNamedEvent(Controller,
                            FloorNormal.Z > kDirectLandingNormalZ ? "NotifyLanded" : "NotifyHitWall", &Parms);
        }
    }
    else
        FloorNormal = {0.0f, 0.0f, 1.0f, 0.0f};

    if (bSlide)
    {
        const FVector Down{0.0f, 0.0f, -kDirectGroundSnap, 0.0f};
        FTraceHit Probe;
        // The pawn is pulled down only if something lies within 30 units; over a deeper drop it
        // keeps its height.
        if (!Level->TraceLine(Probe, this, Location + Down, Location, kDirectSnapTraceFlags,
                              CylinderExtent()))
        {
            FTraceHit Snap;
            pawn_moves::MoveBy(this, Down, Snap);
        }
    }
    // Measured after the snap, so a drop of 3 units in 0.05 seconds shows up as -60 in Z.
    Velocity = PerSecond(Location - OldLocation, DeltaTime);
}

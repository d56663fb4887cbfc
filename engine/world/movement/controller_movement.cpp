// Controller movement: the latent MoveToward and its poll, the steering step
// that turns a move into the pawn's acceleration, the poll of the
// move-to-point action, and the ticks of the controller and the player
// controller.
#include "core/script/script.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/runtime/input.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/package_helpers.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>
#include <cmath>

namespace
{

// Carries out controller moves as latent script actions: a native starts the move, and its poll
// runs again and again until it clears LatentAction. MoveToward sets target, focus, speed and
// timer, and its poll refreshes the destination, bends it for detours or tactics and passes it to
// SteerToward, which sets the pawn's acceleration and reports when the move is over. The
// move-to-point poll instead relies on MoveTowardDestinationStep and finishes with a success or
// failure event. The ticks run state code and physics and count down the sight timer. Script
// events can take away the pawn or target, so these are tested again after several of them.
constexpr float kPawnGoalMoveTime = 1.2f;
constexpr u32 kNavSuggestsPreparation = 0x100;
constexpr u32 kNavEndsTacticalApproach = 0x40;
constexpr float kTacticsInterval = 0.5f;
constexpr float kTacticalNearDistance = 120.0f;
constexpr float kTacticalSidestep = 1.2f;
constexpr float kSwimTargetRaise = 0.7f;
constexpr u8 kPhysSwimmingMode = 3;
constexpr float kWeakGravityShare = 0.9f;
constexpr float kFallingDropMargin = 100.0f;
constexpr float kPawnContactShare = 0.8f;
constexpr float kSteerCorrectionSpeed = 100.0f;
constexpr float kSteerCorrectionGain = 0.2f;
constexpr float kSlowDownReach = 1.4f;
constexpr float kSlowDownSpeed = 200.0f;
constexpr float kPointSpeedDivisor = 50.0f;
constexpr s32 kFinalTurnStep = 3000;
constexpr float kPointTolerance = 0.01f;
constexpr float kStuckDistanceSquared = 4.0f; // 2 units
constexpr float kStuckSeconds = 2.0f;
constexpr float kPlayMoveToDestArrivalRate = 0.2f;
constexpr float kSightCheckInterval = 0.1f;
constexpr float kSightIdleInterval = 0.2f;
constexpr float kDormantAfter = 5.0f;
constexpr u8 kPhysDormantMode = 4;
constexpr s32 kFullTick = 2;
constexpr u32 kWaterVolumeFlag = 0x1;
// Cleared together when a move to a point ends. CTRL_DestOptionD is not among them, so it outlives
// the move.
constexpr u32 kDestinationFlags = CTRL_PlayMoveToDest | CTRL_DestOptionA | CTRL_DestOptionB;

void EndLatentAction(FScriptFrame& Stack)
{
    // The cast is unchecked: Stack has to be the state frame that runs the poll. Zero lets its
    // state code continue past the latent call.
    static_cast<FObjectStateFrame&>(Stack).LatentAction = 0;
}

bool IsPawnActor(const AActor* Actor)
{
    return Actor && (Actor->KindFlags & KF_Pawn);
}

void CopyTickParity(AActor* Actor)
{
    const u32 Parity = Actor->Level->TickRows[Actor->Level->CurrentTickRow].Parity & 1u;
    // The stamp is cleared and then set from the parity bit, leaving the other runtime flags as
    // they were.
    Actor->RuntimeFlags = (Actor->RuntimeFlags & ~u32(RF_TickStamp)) | (Parity ? u32(RF_TickStamp) : 0u);
}

// Every coordinate (or X and Y) within the tolerance.
bool AtPoint(const FVector& A, const FVector& B, bool bHorizontal)
{
    // The tolerance applies to each axis by itself, so the accepted region is a box, not a sphere.
    return std::fabs(A.X - B.X) <= kPointTolerance && std::fabs(A.Y - B.Y) <= kPointTolerance &&
           (bHorizontal || std::fabs(A.Z - B.Z) <= kPointTolerance);
}

// Whether the pawn cannot use Link in a route search.
bool LinkRefuses(APawn* Pawn, const UReachSpec* Link)
{
    // Pawn sizes are cut to whole units first: a radius of 34.9 still fits a link with MaxRadius
    // 34. The flag test finds needs the pawn lacks: link flags 0x5 against reach flags 0x1 leave
    // 0x4 and refuse the link.
    return Link->MaxRadius < s32(Pawn->CollisionRadius) || Link->MaxHeight < s32(Pawn->CollisionHeight) ||
           (Link->LinkFlags & ~Pawn->GetReachFlags()) != 0 || Link->LandingSpeed > s32(Pawn->SafeFallSpeed);
}

} // namespace

// Sets Acceleration toward Dest and returns nonzero when the caller should end the move: on
// arrival, when the timer has run out, on contact with a pawn target, or when a falling pawn has
// dropped too far below Dest. Zero means keep polling, and is also the answer without a
// controller.
s32 APawn::SteerToward(const FVector& Dest, AActor* Goal)
{
    if (!Controller) return 0;
    FVector Direction = Dest - Location;
    if (PhysicsMode == PHYS_Walking)
        Direction.Z = 0.0f;
    else if (PhysicsMode == PHYS_Falling)
    {
        // Steers only under gravity weaker than its volume class's own.
        // (The class's default data is no constructed volume: read through its bytes.)
        const UObject* Defaults = PhysicsVolume ? PhysicsVolume->GetClass()->GetDefaultObject() : nullptr;
        const float GravityZ = PhysicsVolume ? PhysicsVolume->Gravity.Z : 0.0f;
        const float DefaultGravityZ =
            Defaults ? appObjectField(Defaults, &APhysicsVolume::Gravity).Z : GravityZ;
        // Gravity is normally negative, so "less or equal" means at least as strong. With a
        // default of -950 the limit is -855: -900 returns here with Acceleration untouched, while
        // -400 goes on to steer. Without a volume both values are 0 and the pawn does not steer.
        if (GravityZ <= kWeakGravityShare * DefaultGravityZ) return 0;
        Direction.Z = 0.0f;
        Acceleration = Direction.NormalOrZero() * AccelLimit;
        // Gives up once the pawn is already sinking and Dest lies more than 100 units above it.
        return Velocity.Z < 0.0f && Dest.Z > Location.Z + kFallingDropMargin;
    }
    // Measured after the walking case dropped Z, so for a walker this is the horizontal distance.
    const float Distance = Direction.Size();

    // The full offset is passed, height included, not the flattened Direction.
    if (HasReachedPoint(Dest - Location, Goal))
    {
        if (PhysicsMode != kPhysSwimmingMode) Acceleration = kZeroVector;
        // MoveToward later searches the links that leave this point.
        if (Goal && (Goal->KindFlags & KF_NavigationPoint))
            CurrentNavPoint = ANavigationPoint::CastObject(Goal);
        return 1;
    }
    // A swimmer accelerates where it faces, not straight at Dest, so it depends on the
    // controller's tick to turn it. For the others the test on Distance avoids a division by zero.
    if (PhysicsMode == kPhysSwimmingMode)
        Direction = GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
    else if (Distance > 0.0f)
        Direction = Direction * (1.0f / Distance);
    Acceleration = Direction * AccelLimit;
    if (Controller->MoveTimer < 0.0f) return 1;
    // Against a pawn, contact is enough: radii of 30 and 30 with a ContactRange of 50 end the move
    // below 100 units. Such targets never reach the correction and slowdown below.
    if (AActor* Target = Controller->MoveTargetActor; IsPawnActor(Target))
        return Distance < CollisionRadius + Target->CollisionRadius + kPawnContactShare * ContactRange;

    const float Speed = Velocity.Size();
    if (PhysicsMode != kPhysSwimmingMode && Speed > kSteerCorrectionSpeed)
    {
        // Takes out the part of the velocity that runs off the direction.
        const FVector V = Velocity * (1.0f / Speed);
        // The correction is zero when the velocity already runs along Direction and grows with the
        // angle. At speed 300 straight across it, the factor is 60: 60 is added along Direction
        // and 60 taken off sideways.
        Acceleration =
            Acceleration - (V - Direction) * ((1.0f - Direction.Dot(V)) * kSteerCorrectionGain * Speed);
    }
    // Slowing starts within 1.4 steps of travel: at speed 400 and a step of 0.05 seconds, below 28
    // units. A standing pawn always returns here.
    if (Distance >= SmoothedStepTime * kSlowDownReach * Speed) return 0;
    // The flag limits the halving to once per move; MoveToward clears it for the next one.
    if (!(PawnFlags & PAWN_SpeedReduced))
    {
        SpeedFactor *= 0.5f;
        PawnFlags |= PAWN_SpeedReduced;
    }
    // Caps the factor at 200 over the current speed, so at speed 500 it is at most 0.4.
    if (Speed > 0.0f) SpeedFactor = std::min(SpeedFactor, kSlowDownSpeed / Speed);
    // A swimmer counts as arrived inside the slowdown distance; the others keep steering until one
    // of the tests above ends the move.
    return PhysicsMode == kPhysSwimmingMode;
}

u32 AController::execMoveToward(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Goal = ReadParamOr<AActor*>(Stack, nullptr);
    AActor* LookAt = ReadParamOr<AActor*>(Stack, Goal);
    const float Speed = ReadParamOr<float>(Stack, 1.0f);
    FinishParms(Stack);
    // Returns before LatentAction is set, so script does not wait for a move that cannot start.
    if (!Goal || !Pawn) return NR_NoValue;

    if (Speed <= Pawn->SlowSpeedFraction)
        Pawn->PawnFlags |= PAWN_SlowWalk;
    else
        Pawn->PawnFlags &= ~u32(PAWN_SlowWalk);
    Pawn->PawnFlags &= ~u32(PAWN_SpeedReduced);
    // A negative MaxSpeedFactor counts as 0. A requested 1.0 with a maximum of 0.8 gives 0.8.
    Pawn->SpeedFactor = std::min(Speed, std::max(0.0f, Pawn->MaxSpeedFactor));
    MoveTargetActor = Goal;
    FocusActor = LookAt;
    if (IsPawnActor(Goal))
        MoveTimer = kPawnGoalMoveTime;
    else
        Pawn->SetMoveTimeLimit((Goal->Location - Pawn->Location).Size());
    Destination = Goal->Location;
    if (StateFrame) StateFrame->LatentAction = LATENT_MoveToward;
    // A detour left from an earlier move would send the poll to the old DetourPoint first.
    ControllerFlags &= ~u32(CTRL_Detouring);

    ANavigationPoint* Nav = ANavigationPoint::CastObject(Goal);
    if (Nav)
    {
        if (Nav->NavFlags & kNavSuggestsPreparation) RaiseActorEvent(Nav, "SuggestMovePreparation", Pawn);
        // Pawn is tested again because the event just raised may have cleared it.
        if (Pawn && Pawn->CanReachCurrentNavPoint())
            for (UReachSpec* Link : Pawn->CurrentNavPoint->OutLinks)
                if (Link && Link->ToPoint == Nav && LinkRefuses(Pawn, Link))
                {
                    struct
                    {
                        ANavigationPoint* Point;
                        UReachSpec* Link;
                    } Parms{Nav, Link};
                    RaiseNamedEvent(this, "PrepareForMove", &Parms);
                    // One refusing link is enough, and leaving at once avoids reading Pawn or its
                    // links after the event may have changed them.
                    break;
                }
    }
    // The events may have taken the pawn or the goal away.
    if (!(ControllerFlags & CTRL_Suspended) && Pawn && MoveTargetActor)
        Pawn->SteerToward(Destination, MoveTargetActor);
    if ((ControllerFlags & CTRL_TacticalApproach) && Nav && (Nav->NavFlags & kNavEndsTacticalApproach))
        ControllerFlags &= ~u32(CTRL_TacticalApproach);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AController, MoveToward, 755)

u32 AController::execPollMoveToward(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    if (!MoveTargetActor || !Pawn)
    {
        EndLatentAction(Stack);
        return NR_NoValue;
    }
    // A suspended controller keeps its latent action, so the move resumes when the flag clears.
    if (ControllerFlags & CTRL_Suspended) return NR_NoValue;
    if (ControllerFlags & CTRL_Detouring)
    {
        // Reaching the detour point does not end the move: the flag drops and the same poll goes
        // on to steer for the real target.
        if (Pawn->SteerToward(DetourPoint, MoveTargetActor)) ControllerFlags &= ~u32(CTRL_Detouring);
        if (ControllerFlags & CTRL_Detouring) return NR_NoValue;
    }

    Destination = MoveTargetActor->Location;
    // Aims above the target's origin: a CollisionHeight of 40 raises the destination by 28.
    if (Pawn->PhysicsMode == kPhysSwimmingMode && IsPawnActor(MoveTargetActor))
        Destination.Z += kSwimTargetRaise * MoveTargetActor->CollisionHeight;
    if (ControllerFlags & CTRL_TacticalApproach)
    {
        const float Now = Level->LevelTime;
        // Limits the event to about twice a second, however often the poll runs.
        if (LastTacticsTime < Now - kTacticsInterval)
        {
            LastTacticsTime = Now;
            RaiseNamedEvent(this, "UpdateTactics");
            if (!MoveTargetActor || !Pawn)
            {
                EndLatentAction(Stack);
                return NR_NoValue;
            }
        }
        if (Pawn->PhysicsMode == PHYS_Walking)
        {
            const FVector ToGoal = Destination - Pawn->Location;
            const float Distance = ToGoal.Size();
            if (Distance < kTacticalNearDistance)
                ControllerFlags &= ~u32(CTRL_TacticalApproach);
            else if (!(ControllerFlags & CTRL_NoSidestep))
            {
                const float Side = (ControllerFlags & CTRL_SidestepPositive) ? 1.0f : -1.0f;
                // The cross product with up gives a horizontal sideways direction. For a goal 200
                // units along X and a positive side, Across is -Y and the destination shifts by
                // 240. The shift shrinks with the distance, so the path curves in on the goal.
                const FVector Across = ToGoal.NormalOrZero().Cross(FVector{0.0f, 0.0f, 1.0f, 0.0f});
                Destination = Destination + Across * (kTacticalSidestep * Distance * Side);
            }
        }
    }
    if (Pawn->SteerToward(Destination, MoveTargetActor)) EndLatentAction(Stack);
    // Drops the swim raise and the sidestep again, so they shape only the steering and Destination
    // holds the target's true place.
    Destination = MoveTargetActor->Location;
    // For a pawn target in water the negative timer makes the next steering step that gets as far
    // as the timer check end the move.
    if (IsPawnActor(MoveTargetActor) && MoveTargetActor->PhysicsVolume &&
        (MoveTargetActor->PhysicsVolume->VolumeFlags & kWaterVolumeFlag))
        MoveTimer = -1.0f;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AController, PollMoveToward, 343)

u32 AController::execPollMoveToPoint(FScriptFrame& Stack, void* Result)
{
    // On entry Result carries the frame time, so it must be read before anything is written there.
    const float DeltaTime = *static_cast<float*>(Result);
    if (!Pawn)
    {
        EndLatentAction(Stack);
        return NR_NoValue;
    }
    FVector Motion = Pawn->Velocity;
    if (ControllerFlags & CTRL_DestOptionA) Motion.Z = 0.0f;
    // Taken before the step runs, so the test below judges the speed the pawn arrived with.
    const float SpeedSquared = Motion.SizeSquared();

    // Kept as it is: the squared speed against the unsquared MoveToPointSpeed / 50.
    if (!(Pawn->Controller && MoveTowardDestinationStep(Pawn, DeltaTime) &&
          SpeedSquared >= Pawn->MoveToPointSpeed / kPointSpeedDivisor))
    {
        Pawn->Acceleration = kZeroVector;
        // Before finishing, the pawn turns on the spot by up to 3000 units per poll, with
        // LatentAction still set. At 65536 units to a full circle, a half turn takes about 11
        // polls. Option B or D skips this.
        if (!(ControllerFlags & (CTRL_DestOptionB | CTRL_DestOptionD)) &&
            !AnglesNearlyEqual(Pawn->Rotation.Yaw, Pawn->DesiredYaw))
        {
            FRotator Turned = Pawn->Rotation;
            Turned.Yaw =
                AActor::StepAngleTowards(Pawn->Rotation.Yaw, Pawn->DesiredYaw, float(kFinalTurnStep));
            FTraceHit Hit;
            Level->MoveActor(Pawn, kZeroVector, Turned, Hit);
            return NR_NoValue;
        }
        // Ended before the events are raised, so a latent action started by a handler is not wiped
        // out.
        EndLatentAction(Stack);
        Pawn->StuckTime = 0.0f;
        Pawn->StuckCheckLocation = kZeroVector;
        if (AtPoint(Pawn->Location, Pawn->MoveDestination, (ControllerFlags & CTRL_DestOptionA) != 0))
        {
            AController* PawnController = Pawn->Controller;
            if (PawnController && (PawnController->ControllerFlags & CTRL_Player) &&
                (ControllerFlags & CTRL_PlayMoveToDest))
            {
                struct
                {
                    float Rate;
                } Parms{kPlayMoveToDestArrivalRate};
                RaiseNamedEvent(PawnController, "PlayMoveToDest", &Parms);
            }
            RaiseNamedEvent(this, "MoveToDestinationSucceeded");
        }
        else
            RaiseNamedEvent(this, "MoveToDestinationFailed");
        ControllerFlags &= ~kDestinationFlags;
        return NR_NoValue;
    }

    // Polls without elapsed time do not count toward being stuck.
    if (DeltaTime > 0.0f)
    {
        // Stuck: no more than 2 units from one spot for over 2 seconds.
        if ((Pawn->Location - Pawn->StuckCheckLocation).SizeSquared() > kStuckDistanceSquared)
        {
            Pawn->StuckCheckLocation = Pawn->Location;
            Pawn->StuckTime = 0.0f;
        }
        else if (Pawn->StuckTime <= kStuckSeconds)
            Pawn->StuckTime += DeltaTime;
        else
        {
            Pawn->StuckTime = 0.0f;
            Pawn->StuckCheckLocation = kZeroVector;
            EndLatentAction(Stack);
            RaiseNamedEvent(this, "MoveToDestinationFailed");
            ControllerFlags &= ~kDestinationFlags;
        }
    }
    // The failure event above may have removed the pawn.
    if (!Pawn) return NR_NoValue;
    const float FrameTime = LevelInfo ? LevelInfo->GetFrameDeltaTime() : 0.0f;
    // Worked out afresh on each poll that gets here. Height counts even under CTRL_DestOptionA.
    if (AtPoint(Pawn->Location + Pawn->Acceleration * FrameTime, Pawn->MoveDestination, false))
        ControllerFlags |= CTRL_LandsOnDestination;
    else
        ControllerFlags &= ~u32(CTRL_LandsOnDestination);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AController, PollMoveToPoint, 341)

s32 AController::Tick(float DeltaTime, s32 TickType)
{
    // Done ahead of the dormancy test, so a dormant controller is stamped too.
    CopyTickParity(this);
    const bool bDormant = (RuntimeFlags & RF_DormancyMark) ||
                          (Pawn && (Pawn->RuntimeFlags & RF_DormancyMark) &&
                           (Pawn->PhysicsMode == PHYS_None || Pawn->PhysicsMode == kPhysDormantMode) &&
                           Level->LevelTime - Pawn->LastDrawnTime > kDormantAfter);
    if (bDormant) return 1;

    TickScriptAndPhysics(DeltaTime);
    if (TickType == kFullTick)
    {
        // Adding the interval instead of assigning it keeps the overshoot: -0.03 becomes 0.07, so
        // the checks hold their average rate. The check itself is skipped while nothing receives
        // EnemyNotVisible.
        if (SightTimer < 0.0f)
        {
            if (appProbeDelivers(this, FName(NAME_EnemyNotVisible)))
            {
                CheckEnemyVisible();
                SightTimer += kSightCheckInterval;
            }
            else
                SightTimer += kSightIdleInterval;
        }
        SightTimer -= DeltaTime;
        if (Pawn && !(Pawn->RuntimeFlags & RF_Dormant)) ShowSelf();
    }
    if (Pawn)
    {
        if (Pawn->MotionFlags & MF_RotateToDesired)
        {
            if (FocusActor) FocusPoint = FocusActor->Location;
            Pawn->RotateToward(FocusPoint);
        }
        // Copied after the turn, so the controller ends the tick facing as its pawn does.
        Rotation = Pawn->Rotation;
    }
    return 1;
}

s32 APlayerController::Tick(float DeltaTime, s32 TickType)
{
    CopyTickParity(this);
    if (Player)
    {
        if (!InputObject) RaiseNamedEvent(this, "InitInputSystem");
        // Tested again because InitInputSystem is expected to supply the object; if it does not,
        // input is skipped for this tick.
        if (InputObject)
        {
            // The axes are cleared before the read fills them.
            if (UViewport* Viewport = UViewport::CastObject(Player))
            {
                Viewport->ClearInputAxes();
                Viewport->ReadInput(s32(InputFlags & PLAYER_InputOption), DeltaTime);
            }
            if (appProbeDelivers(this, FName(NAME_PlayerTick)))
            {
                struct
                {
                    float DeltaTime;
                } Parms{DeltaTime};
                RaiseNamedEvent(this, "PlayerTick", &Parms);
            }
            // Zeroed after PlayerTick has had its chance to use them, so these two axes do not
            // carry over.
            InputAxes[0] = InputAxes[1] = 0.0f;
        }
    }
    RunStateCode(DeltaTime);
    if (TimerInterval > 0.0f) UpdateTimers(DeltaTime);
    // State code or a timer may have deleted the controller, which must then not go on to physics.
    if (RuntimeFlags & RF_Deleted) return 1;
    if (PhysicsMode != PHYS_None) PerformPhysics(DeltaTime);
    if (TickType == kFullTick)
    {
        // Only keeps the timer cycling; no visibility check is made here.
        if (SightTimer < 0.0f) SightTimer += kSightIdleInterval;
        SightTimer -= DeltaTime;
    }
    return 1;
}

// The pawn's own slots: event routing between pawn and controller, the
// tick readiness against owner and controller, the trace filters, the
// physics entry with its dispatch by mode, and the helpers that movement,
// reachability and route code call.
#include "engine/gameplay/pawn.h"

#include "core/base/trace.h"
#include "core/math/math_constants.h"
#include "core/script/script.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{

// StartNewPhysics drops any step shorter than this; the time is not saved up for a later step.
constexpr float kMinPhysicsStep = 0.0003f;
constexpr float kDefaultTopSpeed = 200.0f;
// Compared with a squared length, so the reach test needs no square root: 1600 x 1600 = 2560000.
constexpr float kReachRangeSquared = 2560000.0f; // 1600 units
constexpr u32 kSightTraceFlags =
    TRACE_Blocking | TRACE_RespondingOnly | TRACE_SingleResult | TRACE_BlockTest | TRACE_GroupB;
// The reach test's probe under a point looks for anything there to stand
// on: the first thing that blocks the pawn, other pawns included.
constexpr u32 kReachFloorProbeFlags = TRACE_Blocking | TRACE_RespondingOnly | TRACE_SingleResult;
constexpr float kFloorProbeMargin = 100.0f;
constexpr float kStepUpHeight = 35.0f;
constexpr float kMinJumpTime = 0.05f;
// This cost and the three navigation bits below repeat NAV_UNVISITED, NAV_SearchGoal,
// NAV_CostByEvent and NAV_Closed from navigation.h. A change on one side must be made on the
// other, or the reset and the searches stop agreeing on a point's state.
constexpr s32 kUnsearchedCost = 10000000;
constexpr u32 kNavSearchGoal = 0x1;
constexpr u32 kNavCostByEvent = 0x2;
constexpr u32 kNavClosed = 0x8;
constexpr u32 kVolumeHazard = 0x2;
constexpr u8 kPhysSwimming = 3;
constexpr u8 kPhysDirectVelocity = 10;
constexpr u8 kPhysWallCrawl = 13;
constexpr u8 kPhysCeilingCrawl = 14;
// Actor flag bits the pawn's trace filter reads by position.
constexpr u32 kCollisionPairMark = 0x80000;    // word 3 bit 19
constexpr u32 kCollisionMeshPass = 0x20000;    // word 3 bit 17
constexpr u32 kKindControllerShot = 0x8000000; // word 4 bit 27

// Parameter block shared by the two wall events below. CallEvent gets its bare address, so the
// order and types of the fields are a contract with the script functions that read it.
struct FHitWallParms
{
    FVector HitNormal;
    AActor* Wall;
    u32 Result;
};

// NotifyHitWall on the controller; true when it took the hit.
bool NotifyControllerHitWall(AController* Controller, const FVector& HitNormal, AActor* Wall)
{
    // Result starts at 0, so an event that writes no answer counts as a hit the controller did not
    // take.
    FHitWallParms Parms{HitNormal, Wall, 0};
    Controller->CallEvent(Controller->FindEventFunction(FName(NAME_NotifyHitWall), 0), &Parms);
    return Parms.Result != 0;
}

void RaisePawnHitWall(APawn* Pawn, const FVector& HitNormal, AActor* Wall)
{
    FHitWallParms Parms{HitNormal, Wall, 0};
    Pawn->CallEvent(Pawn->FindEventFunction(FName(NAME_HitWall), 0), &Parms);
}

// Gives exactly 0 or 1, because IsReadyToTick compares it with a tick row's parity masked to one
// bit.
u32 TickStampBit(const AActor* Actor)
{
    return (Actor->RuntimeFlags & RF_TickStamp) ? 1u : 0u;
}

// The pawn's refusals of a trace source; -1 when the actor's own filter decides.
s32 PawnTraceRefusal(const APawn* Pawn, const AActor* Source)
{
    // Two pawns that both carry the pair mark do not block each other's traces; a mark on only one
    // of them changes nothing.
    if ((Pawn->CollisionFlags & kCollisionPairMark) && (Source->KindFlags & KF_Pawn) &&
        Source->IsA(APawn::StaticClass()) && (Source->CollisionFlags & kCollisionPairMark))
        return 1;
    // Must stay ahead of the two tests below: a mesh-touching source with the pass bit goes
    // straight to the actor's filter, even if the pawn's own controller owns it or the pawn is
    // aligned to the floor.
    if ((Source->KindFlags & KF_MeshTouching) && (Source->CollisionFlags & kCollisionMeshPass)) return -1;
    // A shot owned by the pawn's own controller passes through the pawn.
    if ((Source->KindFlags & kKindControllerShot) && Pawn->Controller &&
        Source->Owner == static_cast<const AActor*>(Pawn->Controller))
        return 1;
    if ((Source->KindFlags & KF_MeshTouching) && (Pawn->RuntimeFlags & RF_AlignToFloor)) return 1;
    return -1;
}

// Without a physics volume the answer is zero gravity, which callers must expect:
// ComputeJumpVelocity then returns a purely horizontal velocity, and StepUpMoveTest still takes
// down as negative Z.
FVector VolumeGravity(const APawn* Pawn)
{
    return Pawn->PhysicsVolume ? Pawn->PhysicsVolume->Gravity : kZeroVector;
}

} // namespace

// --- Event routing.

void APawn::RaiseAnimEndEvent(s32 Channel)
{
    // Set on the pawn whichever of the two gets the event, and before it goes out, so the handler
    // already finds the flag set.
    RuntimeFlags |= RF_AnimEnded;
    struct
    {
        s32 Channel;
    } Parms{Channel};
    if (Controller && appProbeDelivers(Controller, FName(NAME_AnimEnd)))
    {
        RaiseNamedEvent(Controller, "AnimEnd", &Parms);
        return;
    }
    RaiseNamedEvent(this, "AnimEnd", &Parms);
}

void APawn::RaiseBumpEvent(AActor* Other, FName HitBone)
{
    if (Controller)
    {
        struct
        {
            AActor* Other;
            FName HitBone;
            u32 Result;
        } Parms{Other, HitBone, 0};
        Controller->CallEvent(Controller->FindEventFunction(FName(NAME_NotifyBump), 0), &Parms);
        if (Parms.Result) return;
    }
    AActor::RaiseBumpEvent(Other, HitBone);
}

void APawn::SetBase(AActor* NewBase, const FVector& InFloorNormal, s32 Notify, s32 SkipBoneRefresh)
{
    FloorNormal = InFloorNormal;
    AActor::SetBase(NewBase, InFloorNormal, Notify, SkipBoneRefresh);
}

void APawn::PostTick(float DeltaTime)
{
    if (!(PawnFlags & PAWN_EyeHeightEveryTick)) return;
    struct
    {
        float DeltaTime;
    } Parms{DeltaTime};
    RaiseNamedEvent(this, "UpdateEyeHeight", &Parms);
}

AActor* APawn::GetShadow()
{
    // The script answers an object reference: a native pointer wide.
    struct
    {
        AActor* Result;
    } Parms{nullptr};
    RaiseNamedEvent(this, "GetShadow", &Parms);
    return Parms.Result;
}

s32 APawn::IsReadyToTick(float DeltaTime)
{
    (void)DeltaTime;
    const u32 Parity = Level->TickRows[Level->CurrentTickRow].Parity & 1u;
    // Lifts only the group comparison below; the tick stamps must match in either case.
    const bool bWaived = LevelInfo && LevelInfo->OwnerOnlyTick;
    // In the active-list mode TickSlot holds the zone index (bits 0-5), the
    // actor's slot in its list and its frame stamp: the group to share is the
    // zone index (a controller's list slot never equals its pawn's, so the
    // whole word would keep the pawn from ever ticking).
    const u32 Group = GTickListMode ? 0x3Fu : ~0u;
    for (AActor* First : {Owner, static_cast<AActor*>(Controller)})
    {
        if (!First) continue;
        if (TickStampBit(First) != Parity) return 0;
        // With the 0x3F mask, TickSlot values 0x1C5 and 0x245 both give zone index 5 and count as
        // one group, although their upper bits differ.
        if (!bWaived && (First->TickSlot & Group) != (TickSlot & Group)) return 0;
    }
    return 1;
}

// --- Trace filters.

UPrimitive* APawn::AcceptsTrace(AActor* Source, u32 TraceFlags)
{
    // The null test has to come first, since PawnTraceRefusal reads the source's flags at once.
    if (!Source || PawnTraceRefusal(this, Source) > 0) return nullptr;
    return AActor::AcceptsTrace(Source, TraceFlags);
}

UPrimitive* APawn::PassesTraceQuery()
{
    // The level's queries carry no source actor into this filter (the
    // actor's own version tests for no source), and the pawn refuses a
    // query without one.
    return nullptr;
}

// --- Physics entry.

void APawn::PerformPhysics(float DeltaTime)
{
    // Zone 0 means outside the level. The tick's physics ends here for every such pawn, move timer
    // and pending touch included, but a pawn controlled by a player gets no event.
    if ((CollisionFlags & CF_CollideWorld) && ZoneNumber == 0)
    {
        if (!(Controller && (Controller->ControllerFlags & CTRL_Player)))
            RaiseNamedEvent(this, "FellOutOfWorld");
        return;
    }
    // Taken before the step, so it keeps the height at which this tick's movement began.
    PhysicsStartZ = Location.Z;
    StartNewPhysics(DeltaTime, 0);
    if (Controller && !(Controller->ControllerFlags & CTRL_Suspended)) Controller->MoveTimer -= DeltaTime;
    LastAcceleration = Acceleration;
    // A running average in which the new tick weighs one fifth: from 0.020 s, a tick of 0.030 s
    // gives 0.016 + 0.006 = 0.022 s.
    SmoothedStepTime = SmoothedStepTime * 0.8f + DeltaTime * 0.2f;

    // One pending touch is served per tick.
    if (AActor* Pending = PendingTouch)
    {
        RaiseActorEvent(Pending, "PostTouch", this);
        // Waiting actors are chained through their own PendingTouch. The pawn takes over the next
        // link and the served actor is unhooked: with A then B waiting, this tick serves A and the
        // next one B.
        PendingTouch = Pending->PendingTouch;
        Pending->PendingTouch = nullptr;
    }
}

void APawn::StartNewPhysics(float DeltaTime, s32 Iterations)
{
    if (DeltaTime < kMinPhysicsStep) return;
    switch (PhysicsMode)
    {
    case PHYS_Walking:
        StepWalkingPhysics(DeltaTime, Iterations);
        return;
    case PHYS_Falling:
        // The falling step takes its arguments in the opposite order to the walking and swimming
        // steps. Both types convert silently, so a swap would still compile.
        StepFallingPhysics(Iterations, DeltaTime);
        return;
    case kPhysSwimming:
        StepSwimmingPhysics(DeltaTime, Iterations);
        return;
    case PHYS_RootMotion:
        StepRootMotionPhysics(DeltaTime);
        return;
    case kPhysDirectVelocity:
        StepDirectVelocityPhysics(DeltaTime);
        return;
    case kPhysWallCrawl:
        StepWallCrawl(DeltaTime);
        return;
    case kPhysCeilingCrawl:
        StepCeilingCrawl(DeltaTime);
        return;
    default: // 0, 4 to 8, 11, 12 and above 14 do nothing
        return;
    }
}

// --- Wall events.

void APawn::RaiseHitWallEvent(const FVector& InHitNormal, AActor* Wall)
{
    if (Wall && (Wall->KindFlags & KF_Pawn)) return;
    FVector HitNormal = InHitNormal;
    if (Controller)
    {
        if (Acceleration == kZeroVector)
        {
            // A pawn that is not trying to move is eased off the wall instead.
            const FVector Dest = Location + HitNormal * LevelInfo->GetFrameDeltaTime();
            if (Level->IsSpotFreeForActor(Dest, CylinderExtent(), true, true, this, true))
            {
                Level->SetActorLocation(this, Dest);
                // Clears the direct-placement mark, so that the nudge does not pass for a
                // deliberate placement when the movement code derives velocity from the distance
                // moved.
                MotionFlags &= ~u32(MF_PlacedDirectly);
            }
            return;
        }
        FVector Dir = Velocity.NormalOrZero();
        if (PhysicsMode == PHYS_Walking)
        {
            // Walking hits are judged in the horizontal plane only. Neither vector is brought back
            // to unit length, so a sloped wall or a steep velocity gives a weaker dot product
            // below.
            HitNormal.Z = 0.0f;
            Dir.Z = 0.0f;
        }
        // The dot product is -1 for a head-on hit and nears 0 for a graze. With MinHitWall at
        // -0.5, a graze 20 degrees off the wall gives about -0.34 and ends here, without an event
        // for controller or pawn.
        if (Controller->MinHitWall < Dir.Dot(HitNormal)) return;
        if (NotifyControllerHitWall(Controller, HitNormal, Wall)) return;
        // The steering correction does not replace the event: the pawn's own HitWall still
        // follows. A falling pawn gets the event alone.
        if (PhysicsMode != PHYS_Falling) Controller->AdjustAroundWall(HitNormal, Wall);
    }
    RaisePawnHitWall(this, HitNormal, Wall);
}

// Unlike RaiseHitWallEvent, this reports walls that are pawns, hits without acceleration and
// grazing hits, and never asks the controller to steer around the wall. The controller can still
// take the hit and keep it from the pawn.
void APawn::RaiseHitWallEventUnfiltered(const FVector& InHitNormal, AActor* Wall)
{
    FVector HitNormal = InHitNormal;
    if (Controller)
    {
        if (PhysicsMode == PHYS_Walking) HitNormal.Z = 0.0f;
        if (NotifyControllerHitWall(Controller, HitNormal, Wall)) return;
    }
    RaisePawnHitWall(this, HitNormal, Wall);
}

// --- Path helpers.

void APawn::SetMoveTimeLimit(float Distance)
{
    if (!Controller) return;
    float TopSpeed = kDefaultTopSpeed;
    if (PhysicsMode == PHYS_Walking || PhysicsMode == PHYS_Falling)
        TopSpeed = WalkTopSpeed;
    else if (PhysicsMode == kPhysSwimming)
        TopSpeed = SwimTopSpeed;
    const float Speed = SpeedFactor * TopSpeed;
    // One and a half times the ideal travel time plus a second of slack: 400 units at speed 200
    // give 600 / 200 + 1 = 4 s. Zero speed would divide by zero, so it gets a flat half second.
    Controller->MoveTimer = Speed == 0.0f ? 0.5f : Distance * 1.5f / Speed + 1.0f;
}

void APawn::RotateToward(const FVector& FocalPoint)
{
    if (PhysicsMode == kPhysSwimming)
        Acceleration = GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis * AccelLimit;
    DesiredRotation = (FocalPoint - Location).ToRotator();
    // Wraps the yaw into 0 to 65535, one full turn: -16384 becomes 49152.
    DesiredRotation.Yaw &= 0xFFFF;
    if (PhysicsMode == PHYS_Walking &&
        !(Controller && Controller->MoveTargetActor && (Controller->MoveTargetActor->KindFlags & KF_Pawn)))
        DesiredRotation.Pitch = 0;
}

s32 APawn::TestPointReachable(const FVector& InPoint, s32 SkipSightCheck, s32 SkipFloorProbe, s32 FlyTest)
{
    FVector Point = InPoint;
    const FVector Flat{Point.X - Location.X, Point.Y - Location.Y, 0.0f, 0.0f};
    // Only the horizontal distance is limited here; a point far above or below passes on to the
    // later tests.
    if (Flat.SizeSquared() > kReachRangeSquared) return 0;

    FTraceHit Hit;
    if (!SkipSightCheck)
    {
        const FVector Eye = Location + FVector{0.0f, 0.0f, ViewHeight, 0.0f};
        // TraceLine answers false when something is in the way. A blocker with the KF_PlayerKind
        // flag is forgiven, since it may move off.
        if (!Level->TraceLine(Hit, this, Point, Eye, kSightTraceFlags, kZeroVector) &&
            !(Hit.Actor && (Hit.Actor->KindFlags & KF_PlayerKind)))
            return 0;
    }

    const FVector Saved = Location;
    // Tries the pawn at the point and takes the location where it really came to rest as the new
    // target, then puts it back. If it does not fit there, the point is used as given.
    if (Level->SetActorLocation(this, Point, 1))
    {
        Point = Location;
        Level->SetActorLocation(this, Saved, 1, 1);
    }
    if (SkipFloorProbe) return CheckPointReachability(Point, nullptr, FlyTest);

    // The point stands for the cylinder's centre, so half the height plus the margin reaches 100
    // units below the feet.
    const FVector Below = Point - FVector{0.0f, 0.0f, CollisionHeight + kFloorProbeMargin, 0.0f};
    // Cleared so that nothing left from the sight trace can be read as a floor.
    Hit = FTraceHit();
    Level->TraceLine(Hit, this, Below, Point, kReachFloorProbeFlags, kZeroVector);
    // Once a floor is found the walk is tested on foot; FlyTest counts only when the floor probe
    // is skipped.
    if (Hit.Time < 1.0f) return CheckPointReachability(Point, nullptr, 0);
    return 0;
}

s32 APawn::CheckPointReachability(const FVector& Dest, AActor* Goal, s32 FlyTest)
{
    return CheckReachability(Dest, Goal, 0, FlyTest);
}

// Tries the flat move first and, if blocked, goes up 35 units, across by the rest and down again.
// The pawn stays where the moves left it, even for most 0 results, so the caller must save and
// restore its location.
s32 APawn::StepUpMoveTest(const FVector& InDelta, FTraceHit& Hit, AActor* GoalActor, float Threshold)
{
    FVector Delta{InDelta.X, InDelta.Y, 0.0f, 0.0f};
    const FVector GravityDir{0.0f, 0.0f, VolumeGravity(this).Z > 0.0f ? 1.0f : -1.0f, 0.0f};
    const FVector Down = GravityDir * kStepUpHeight;
    const FVector Start = Location;
    auto Move = [&](const FVector& By) { Level->MoveActor(this, By, Rotation, Hit, 1, 1); };

    Move(Delta);
    if (GoalActor && Hit.Actor == GoalActor) return 5;
    if (Hit.Time < 1.0f)
    {
        // Keeps the part not yet covered: a 40-unit move stopped at 0.25 leaves 30. It must be
        // read before the next move overwrites Hit.
        Delta = Delta * (1.0f - Hit.Time);
        Move(-Down);
        Move(Delta);
        if (GoalActor && Hit.Actor == GoalActor) return 5;
        Move(Down);
        // Coming down on a slope too steep to walk voids the whole step, and this is the one case
        // that puts the pawn back at its start.
        if (Hit.Time < 1.0f && Hit.Normal.Z < kWalkableFloorZ)
        {
            Level->SetActorLocation(this, Start, 1, 1);
            return 0;
        }
    }
    // The distance includes height, so a climb counts as progress. With a Threshold of 5, ending 3
    // units from the start is 9 < 25 and means stuck.
    return (Location - Start).SizeSquared() < Threshold * Threshold ? 0 : 1;
}

FVector APawn::ComputeJumpVelocity(const FVector& Dest, float XYSpeed, float BaseZ)
{
    const FVector D = Dest - Location;
    const float H = std::sqrt(D.X * D.X + D.Y * D.Y);
    // Straight above or below there is no direction to divide out, so the jump is purely vertical.
    if (H == 0.0f) return {0.0f, 0.0f, BaseZ > JumpSpeed ? BaseZ : JumpSpeed, 0.0f};
    const FVector Dir{D.X / H, D.Y / H, 0.0f, 0.0f};
    const float G = VolumeGravity(this).Z;
    // Without downward gravity there is no arc to solve, and the code below divides by G.
    if (G >= 0.0f) return Dir * XYSpeed;

    float T = H / XYSpeed;
    // Solves D.Z = Vz x T + G x T x T / 2 for Vz: 400 units at XYSpeed 400 on level ground take 1
    // s, and G = -1000 then needs Vz = 500.
    float Vz = D.Z / T - G * 0.5f * T;
    if (Vz < BaseZ)
    {
        Vz = BaseZ;
        // A target higher than BaseZ carries the pawn has no real root: the
        // jump then peaks as high as BaseZ allows.
        const float Radicand = BaseZ * BaseZ + 2.0f * G * D.Z;
        T = ((Radicand > 0.0f ? std::sqrt(Radicand) : 0.0f) - BaseZ) / G;
        if (T < kMinJumpTime) T = kMinJumpTime;
        XYSpeed = H / T < WalkTopSpeed ? H / T : WalkTopSpeed;
    }
    // The cap also keeps the result finite for an XYSpeed of 0, where T and Vz become infinite.
    const float TopZ = BaseZ + JumpSpeed;
    return {Dir.X * XYSpeed, Dir.Y * XYSpeed, Vz < TopZ ? Vz : TopZ, 0.0f};
}

s32 APawn::GetReachFlags()
{
    s32 Flags = REACH_AnyPawn;
    if (PawnFlags & PAWN_CanWalk) Flags |= REACH_Walk;
    // Callers ask for controlled pawns; without a controller only the pawn's own bits count.
    if (Controller)
    {
        if (Controller->ControllerFlags & CTRL_SpecialHandling) Flags |= REACH_SpecialHandling;
        if (Controller->ControllerFlags & CTRL_Player) Flags |= REACH_Player;
    }
    return Flags;
}

void APawn::ResetPathSearch()
{
    for (ANavigationPoint* Nav = LevelInfo->NavigationPointList; Nav; Nav = Nav->NextNavPoint)
        ResetPathNode(Nav);
}

void APawn::ResetPathNode(ANavigationPoint* Nav)
{
    Nav->SearchCost = kUnsearchedCost;
    Nav->OpenNext = Nav->OpenPrev = Nav->CameFrom = nullptr;
    // Wipes the goal mark of an earlier search, so a caller must mark its goal after the reset, as
    // GetPathDistance does.
    Nav->NavFlags &= ~kNavSearchGoal;
    if (Nav->NavFlags & kNavCostByEvent)
    {
        struct
        {
            APawn* Seeker;
            s32 Result;
        } Parms{this, 0};
        // The cost may depend on who asks, so the seeker is passed and the answer is fetched again
        // at each reset. An event that writes nothing leaves the entry free.
        RaiseNamedEvent(Nav, "SpecialCost", &Parms);
        Nav->EntryCost = Parms.Result;
    }
    else
        Nav->EntryCost = Nav->DefaultEntryCost;
}

s32 APawn::CanReachCurrentNavPoint()
{
    ANavigationPoint* Anchor = CurrentNavPoint;
    if (!Anchor || (Anchor->NavFlags & kNavClosed) || !(Anchor->RuntimeFlags & RF_TraceGroupSelect)) return 0;
    return HasReachedPoint(Anchor->Location - Location, Anchor);
}

s32 APawn::GetPathDistance(ANavigationPoint* Start, ANavigationPoint* Goal)
{
    if (!Start || !Goal) return 0;
    // The order matters: the reset would wipe both the goal mark and the start's zero cost if it
    // came after them.
    ResetPathSearch();
    Goal->NavFlags |= kNavSearchGoal;
    Start->SearchCost = 0;
    float Weight = 0.0f;
    ANavigationPoint* Best = BestPathSearch(&GoalMarkEvaluator, Start, GetReachFlags(), Weight);
    // A result of 0 is ambiguous: it stands for no route, but also for a goal that costs nothing
    // to reach.
    return Best ? Best->SearchCost : 0;
}

FVector APawn::CalcVelocityStep(const FVector& InVelocity, const FVector& InAcceleration, float DeltaTime)
{
    const float Friction = FluidFriction();
    // Friction acts over the full step, acceleration over half of it: velocity 100, friction 0.5,
    // acceleration 200 and 0.1 s give 95 + 10 = 105.
    return InVelocity * (1.0f - Friction * DeltaTime) + InAcceleration * (0.5f * DeltaTime);
}

void APawn::FadeOutAnimChannels(s32 FirstChannel, s32 EndChannel, float DeltaTime)
{
    if (!Mesh || !Mesh->IsA(USkeletalMesh::StaticClass())) return;
    UMeshInstance* Found = Mesh->GetInstanceForActor(this);
    if (!Found || !Found->IsA(USkeletalMeshInstance::StaticClass())) return;
    auto* Instance = static_cast<USkeletalMeshInstance*>(Found);
    bool bAllStopped = true;
    for (s32 Channel = FirstChannel; Channel < EndChannel; Channel++)
        if (Instance->GetChannelBlendAlpha(Channel) > 0.0f)
        {
            bAllStopped = false;
            Instance->StepChannelBlendAlpha(Channel, 0.0f, DeltaTime);
        }
    // The alphas were read before they were stepped, so the channels are frozen only by a later
    // call that finds them all at 0. The caller has to keep calling after the fade looks finished.
    if (!bAllStopped) return;
    for (s32 Channel = FirstChannel; Channel < EndChannel; Channel++)
    {
        Instance->SetChannelRateScale(Channel, 0.0f);
        Instance->SetChannelFrame(Channel, 0.0f);
    }
}

s32 APawn::IsNodeRejected(AActor* Node)
{
    for (AActor* Other : Node->Touching)
    {
        if (!Other || !Other->IsA(APhysicsVolume::StaticClass())) continue;
        const auto* Volume = static_cast<APhysicsVolume*>(Other);
        // A hazard counts only if it has a positive rate and is not the kind this pawn is immune
        // to.
        if ((Volume->VolumeFlags & kVolumeHazard) && Volume->HazardKind != HazardImmunity &&
            Volume->HazardRate > 0.0f)
            return 1;
    }
    return 0;
}

AActor* AController::GetViewTarget()
{
    // Falls back to the controller itself, so callers always get an actor to view from.
    return Pawn ? static_cast<AActor*>(Pawn) : this;
}

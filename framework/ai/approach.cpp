// The AI controller's actor approach and route following: one frame of
// walking at an actor (arrival, snapping onto it, blockers, the stuck clock)
// and one frame of reaching a point (direct or along a route through the
// navigation network, corner cutting, route popping). Each answers 0 while
// moving, 1 on arrival, 2 on failure. Route searches run only on re-plan and
// corner-cutting traces at most every 0.15 s; a frame is otherwise a few
// vector operations, the blocker traces and one move step.
#include "framework/ai/ai_controller.h"
#include "framework/ai/goal_steps.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

#include "engine/gameplay/info.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include "core/math/math_constants.h"

#include <cmath>

namespace
{
// The route is the controller's RoutePath: 16 entries, the last one null
// after a pop of a full route.
constexpr s32 kApproachRouteLength = 16;
// An aim farther than 35 units behind the travel makes the pawn turn.
constexpr float kTurnBackMinDistanceSquared = 1225.0f;
// The dot product of two unit vectors falls below -0.75 when the aim lies more than about 139
// degrees off the travel.
constexpr float kTurnBackDot = -0.75f;
// The stuck clock: the first frame counts 0.5 s, behind a pawn 1 s; the
// pawn turns from 1 s and gives up after 3 s.
constexpr float kStuckStart = 0.5f;
constexpr float kStuckTurn = 1.0f;
constexpr float kStuckGiveUp = 3.0f;
// Planar distance from the next frame's position within which a passed aim still counts as
// overshot.
constexpr float kOvershootReach = 100.0f;
constexpr float kStandingSnapDistance = 10.0f;
constexpr u32 kSnapTraceFlags = TRACE_Blocking | TRACE_RespondingOnly;
constexpr float kSnapDrop = 8.0f;
// The destination counts as reached within 20 units while a cover point
// elsewhere is held.
constexpr float kCoverArrivalSquared = 400.0f;
// Slightly smaller than the pawn, so surfaces that just touch its cylinder do not make a directly
// reachable destination look occupied.
constexpr float kPlacementScale = 0.999f;
constexpr float kShortcutInterval = 0.15f;
constexpr u32 kShortcutTraceFlags = TRACE_WorldSight | TRACE_RespondingOnly | TRACE_CollisionPrimitive;
constexpr float kShortcutExtentScale = 0.75f;

FVector ApproachUp(float Z)
{
    return {0.0f, 0.0f, Z, 0.0f};
}

// Drops element 0 of the route: the later entries move down up to the
// first null; when every entry was used the last becomes null.
void PopRoute(AActor* (&Route)[kApproachRouteLength])
{
    // With A, B, C, null the result is B, C, null: the copy ends as soon as a null has moved down,
    // and entries behind it are not touched.
    for (s32 i = 0; i < kApproachRouteLength - 1; i++)
    {
        Route[i] = Route[i + 1];
        if (!Route[i]) return;
    }
    // Without this a full route would hold its last actor twice, in the last two entries.
    Route[kApproachRouteLength - 1] = nullptr;
}
} // namespace

// Picks the aim (a detour point before the target), lets FindBlocker plan around pawns in the way,
// then either takes one move step or confirms the arrival. Delta is the way to the aim and may be
// rewritten by FindBlocker, so the steps after that call depend on its order.
s32 AEAIController::MoveToActor(AActor* Target, u8 AlertLevel, bool bFromLatent, s32 PassThrough,
                                bool bSkipFlaggedDetourHits, bool bKeepHeight)
{
    (void)PassThrough; // handed on by the callers; the approach does not read it
    // While the latent point move runs, the other callers stand aside and report "still moving";
    // otherwise two drivers would move the pawn in one frame.
    if (StateFrame && StateFrame->LatentAction == LATENT_AIPointMove && !bFromLatent) return 0;
    if (!AIPawn) return 0;
    // Mended: a missing target stops the pawn (the latent walk's too) before
    // its distance is taken.
    if (!Target)
    {
        StopPawn();
        return 0;
    }
    AIFlags &= ~u32(AIF_FireSuppressed);
    // Standing exactly on the target counts as arrival before the movement locks are looked at, so
    // a pawn that may not move can still finish.
    if (PlanarDistance(Target->Location, AIPawn->Location) == 0.0f) return 1;
    if (AIPawn->EPawnFlags & EPAWN_AlertLevelLocked)
    {
        u32 bFromCover = 0;
        RaiseTarsisEvent(this, TARSIS_AttackFromCover, &bFromCover);
    }
    const bool bNoMoveAnims = (AIPawn->AnimFlags & EPAWNANIM_NoMoveAnims) != 0;
    // The latent walk yields to one lock, the missing move animations. Other callers also need
    // unsuspended movement, a pawn that can start moving and a DetourMarker to place side steps
    // with. The answer is 0, not 2, so the caller keeps its goal.
    if (bFromLatent
            ? bNoMoveAnims
            : (AIFlags & AIF_MovementSuspended) || bNoMoveAnims || !AIPawn->CanStartMoving() || !DetourMarker)
    {
        StopPawn();
        return 0;
    }

    AActor* Aim = PathHelperB ? PathHelperB : PathHelperA ? PathHelperA : Target;
    FVector Delta = Aim->Location - AIPawn->Location;
    const bool bMoving = !IsZero(AIPawn->Velocity);
    if (!bFromLatent && bMoving)
    {
        FVector Way = Aim->Location - AIPawn->Location;
        if (!bKeepHeight) Way.Z = 0.0f;
        // An aim 50 units behind gives 2500, above 1225, and makes the pawn turn; one 30 units
        // behind gives 900 and is walked to without that turn.
        if (Way.SizeSquared() > kTurnBackMinDistanceSquared)
        {
            const FVector Travel = FVector{AIPawn->Velocity.X, AIPawn->Velocity.Y, 0.0f, 0.0f}.NormalOrZero();
            if (Way.NormalOrZero().Dot(Travel) < kTurnBackDot)
            {
                MoveToDestination(Aim->Location, AlertLevel, FName(NAME_None), 0, 0);
                return 0;
            }
        }
    }

    s32 GaveUp = 0;
    // May set PathHelperA or PathHelperB and point Delta at the detour. Aim still holds the old
    // choice until the helper is read again further down.
    AActor* Blocker = FindBlocker(Delta, Target, GaveUp, bSkipFlaggedDetourHits, bKeepHeight);
    // A blocker stops the frame when the pawn stands still; a moving pawn walks on and resets the
    // clock below.
    if (Blocker && !bMoving)
    {
        const float Now = Level->LevelTime;
        // A start time of 0 means the clock is off. For a pawn met at 10.00 the start becomes
        // 9.50; a frame at 10.03 reads 0.53 and moves the start to 9.03; the next frame reads just
        // over 1 and turns, and past 12.03 the walk gives up.
        if (StuckStartTime == 0.0f) StuckStartTime = Now;
        const float Stuck = Now - StuckStartTime;
        if (Stuck > kStuckGiveUp)
        {
            // The re-plan flag makes the next FollowRouteStep search again, even though that
            // function also marks the route as failed on this answer.
            PathHelperA = nullptr;
            PathHelperB = nullptr;
            StuckStartTime = 0.0f;
            AIFlags |= AIF_ReplanRoute;
            return 2;
        }
        if (Stuck > kStuckTurn)
        {
            MoveToDestination(Aim->Location, AlertLevel, FName(NAME_None), 0, 0);
            return 0;
        }
        if (Stuck < kStuckStart)
        {
            StuckStartTime = Now - kStuckStart;
            // FindBlocker plans no new side step while a helper is set, so dropping both here lets
            // the next frame choose afresh.
            PathHelperA = nullptr;
            PathHelperB = nullptr;
        }
        else if (Stuck < kStuckTurn && (Blocker->KindFlags & KF_Pawn))
            StuckStartTime = Now - kStuckTurn;
        return 0;
    }
    if (bMoving) StuckStartTime = 0.0f;
    if (AActor* Helper = PathHelperB ? PathHelperB : PathHelperA)
    {
        // The detour point goes to the front of the route once; the comparison keeps later frames
        // from pushing it again. The other entries move up one, and a full route loses its last
        // entry.
        if (Helper != RoutePath[0])
        {
            for (s32 i = kApproachRouteLength - 1; i > 0; i--)
                RoutePath[i] = RoutePath[i - 1];
            RoutePath[0] = Helper;
        }
        Aim = Helper;
    }

    // The pawn's frame and where the next frame carries it.
    const FCoords Frame = GMathConstants.IdentityCoords.DivideByRotator(AIPawn->Rotation);
    const FVector Next = AIPawn->Location + AIPawn->Velocity * LevelInfo->GetFrameDeltaTime();
    const FVector LocalDelta = Delta.TransformDirection(Frame);
    const FVector LocalAhead = (Aim->Location - Next).TransformDirection(Frame);
    // Set when the aim's forward coordinate goes from negative to positive within this frame's
    // travel and the aim is then less than 100 units away. The flag lets the arrival below snap
    // without the passing test.
    if (bMoving && !PathHelperA && !PathHelperB && !bFromLatent && !(AIFlags & AIF_Overshooting) &&
        LocalDelta.X < 0.0f && LocalAhead.X > 0.0f &&
        std::sqrt(LocalAhead.X * LocalAhead.X + LocalAhead.Y * LocalAhead.Y) < kOvershootReach)
        AIFlags |= AIF_Overshooting;

    auto Step = [&]()
    {
        MoveRequest = Aim;
        MoveKind = AlertLevel;
        // The move step reads half the frame time. The value is shared through LevelInfo, so it
        // must be doubled back right after the step, before anything else reads it.
        LevelInfo->FrameDeltaTime *= 0.5f;
        MoveStepToActor();
        LevelInfo->FrameDeltaTime *= 2.0f;
        return 0;
    };
    if (!AIPawn->HasReachedPoint(Delta, Aim)) return Step();

    AIPawn->TurnFlags &= ~EPAWNTURN_InProgress;
    if ((Aim->KindFlags & KF_NavigationPoint) &&
        (static_cast<ANavigationPoint*>(Aim)->NavFlags & NAV_ReachRemembered))
        AIPawn->LastReachedNavPoint = Aim;
    auto Snap = [&]()
    {
        // Starts over the aim at the pawn's own height and sweeps its cylinder 8 units down, or to
        // the aim itself when the height is kept.
        const FVector From{Aim->Location.X, Aim->Location.Y, AIPawn->Location.Z, 0.0f};
        const FVector To = bKeepHeight ? Aim->Location : From - ApproachUp(kSnapDrop);
        FTraceHit Hit;
        Level->TraceLine(Hit, AIPawn, To, From, kSnapTraceFlags, AIPawn->CylinderExtent());
        // Time 0 means the sweep began blocked and 1 that it met nothing; the pawn stays where it
        // is in both cases. A hit at height 95 puts it at 96, one unit clear of the surface.
        if (Hit.Time > 0.0f && Hit.Time < 1.0f)
            Level->SetActorLocation(AIPawn, Hit.Location + ApproachUp(1.0f));
    };
    bool bConfirmed = true;
    if (Delta.X == 0.0f || Delta.Y == 0.0f)
        bConfirmed = true;
    else if (bMoving && (AIFlags & AIF_Overshooting))
        Snap();
    else if (bMoving)
    {
        // Not arrived while the next frame still brings the aim closer without passing it. With
        // the aim 12 units ahead and 8 units of travel, 4 remain and the walk goes on; with 5
        // ahead the result is -3, so the pawn snaps.
        bConfirmed = !(LocalAhead.X >= 0.0f && LocalAhead.X <= LocalDelta.X);
        if (bConfirmed) Snap();
    }
    else
    {
        bConfirmed = PlanarDistance(Aim->Location, AIPawn->Location) < kStandingSnapDistance;
        if (bConfirmed) Snap();
    }
    if (!bConfirmed) return Step();
    // Reaching a detour point is not reaching the target: the helpers are dropped, a new route is
    // requested and the walk continues.
    if (Aim != Target)
    {
        PathHelperA = nullptr;
        PathHelperB = nullptr;
        AIFlags |= AIF_ReplanRoute;
        return Step();
    }
    AIFlags &= ~u32(AIF_Overshooting);
    if (!IsZero(AIPawn->Velocity))
    {
        // A zero FocusPoint means there is none, and the pawn then faces the aim.
        FRotator Facing = ((IsZero(FocusPoint) ? Aim->Location : FocusPoint) - AIPawn->Location).ToRotator();
        UpdateFacing(Facing, AIPawn->Velocity, AlertLevel);
    }
    return 1;
}

u8 AEAIController::FollowRouteToActor(AActor* Point, u8 MoveKindArg, s32 Flag)
{
    return u8(MoveToActor(Point, MoveKindArg, Flag != 0, 0, false, false));
}

// Plans when the destination changes or a re-plan is requested, then on each call shortens the
// route if possible, picks the next route target and hands it to MoveToActor. RouteTarget,
// RoutePath and the flags carry the progress between calls.
u8 AEAIController::FollowRouteStep(const FVector& Destination, u8 AlertLevel, AActor* GoalActor,
                                   s32 PassThrough, s32 bSkipFlaggedDetourHits, s32 bKeepHeight)
{
    if (!MoveMarker || !AIPawn) return 0;
    const float R = AIPawn->CollisionRadius;
    const float H = AIPawn->CollisionHeight;
    if (!(Destination == MoveDestination) || (AIFlags & AIF_ReplanRoute))
    {
        AIFlags &= ~u32(AIF_RouteFailed);
        RouteTarget = nullptr;
        Level->SetActorLocation(MoveMarker, AIPawn->Location);
        MoveDestination = Destination;
        PathHelperA = nullptr;
        PathHelperB = nullptr;
        // Ends the walk before any search. CurrentNavPoint must be set and lie elsewhere,
        // otherwise the pawn walks the remaining distance.
        if ((AIPawn->Location - Destination).SizeSquared() < kCoverArrivalSquared && CurrentNavPoint &&
            !(CurrentNavPoint->Location == Destination))
            return 1;
        const bool bReachable = GoalActor ? AIPawn->CanReachActor(GoalActor, 0, 0, 0) != 0
                                          : AIPawn->TestPointReachable(Destination, 0, 0, 0) != 0;
        // A requested re-plan searches the network even if the straight way tests as reachable, so
        // a pawn that gave up behind a blocker is not simply sent down the same line.
        if ((AIFlags & AIF_ReplanRoute) || !bReachable)
        {
            RouteTarget = StartMoveToward(Destination, GoalActor);
            AIFlags &= ~u32(AIF_ReplanRoute);
        }
        else
        {
            FVector Spot = Destination;
            if (FindFreePlacement(FVector{R, R, H, 0.0f} * kPlacementScale, Spot, 0))
            {
                // MoveToActor needs an actor to walk to, so the marker stands in for the bare
                // point, moved to where the pawn fits.
                Level->SetActorLocation(MoveMarker, Spot);
                RouteTarget = MoveMarker;
            }
            else
            {
                RouteTarget = StartMoveToward(Destination, GoalActor);
                AIFlags &= ~u32(AIF_ReplanRoute);
            }
        }
        if (!RouteTarget)
        {
            // The failure is kept: calls with the same destination answer 2 without searching
            // until a re-plan is requested. A chase search that StartMoveToward holds back returns
            // null and ends here too.
            AIFlags |= AIF_RouteFailed;
            return 2;
        }
        if (CurrentNavPoint &&
            (CurrentNavPoint->Location.X != Destination.X || CurrentNavPoint->Location.Y != Destination.Y))
            ReleaseNavPoints();
    }
    else if (AIFlags & AIF_RouteFailed)
        return 2;

    const float Now = Level->LevelTime;
    if (Now - LastShortcutTime >= kShortcutInterval)
    {
        LastShortcutTime = Now;
        // The second entry is the candidate, because a clear line to it makes the first one
        // needless.
        AActor* Candidate = RoutePath[0] ? RoutePath[1] : nullptr;
        if (Candidate && (Candidate->KindFlags & KF_NavigationPoint) &&
            (static_cast<ANavigationPoint*>(Candidate)->NavFlags & NAV_Cuttable) && !PathHelperA &&
            !PathHelperB && !(Candidate->KindFlags & KF_NoCornerCut))
        {
            // The swept box is slimmer than the pawn: radius 24 and height 50 give 18, 18, 24.
            // FindFreePlacement then tests the spot with the full size.
            const FVector Extent{kShortcutExtentScale * R, kShortcutExtentScale * R, (H - 2.0f) * 0.5f, 0.0f};
            FTraceHit Hit;
            FVector Spot = Candidate->Location;
            if (Level->TraceLine(Hit, AIPawn, Candidate->Location, AIPawn->Location, kShortcutTraceFlags,
                                 Extent) &&
                FindFreePlacement(FVector{R, R, H, 0.0f}, Spot, 0))
            {
                // The free spot may differ from the candidate's own location, so the marker is the
                // target rather than the navigation point.
                Level->SetActorLocation(MoveMarker, Spot);
                RouteTarget = MoveMarker;
                PopRoute(RoutePath);
            }
        }
        if (Candidate) LastShortcutCandidate = Candidate;
    }

    // Empty after an intermediate point was reached. The reached entry is popped and the next
    // navigation point taken; failing that a new search runs, and failing that the pawn heads
    // straight for the destination.
    if (!RouteTarget)
    {
        PopRoute(RoutePath);
        AActor* Next = RoutePath[0];
        if (!Next || !(Next->KindFlags & KF_NavigationPoint)) Next = StartMoveToward(Destination, GoalActor);
        if (!Next)
        {
            Level->SetActorLocation(MoveMarker, Destination);
            Next = MoveMarker;
        }
        RouteTarget = Next;
    }

    const s32 Result = MoveToActor(RouteTarget, AlertLevel, false, PassThrough, bSkipFlaggedDetourHits != 0,
                                   bKeepHeight != 0);
    if (Result == 1)
    {
        const bool bRouteOff =
            RouteTarget->Location.X != Destination.X || RouteTarget->Location.Y != Destination.Y;
        const bool bPawnOff = AIPawn->Location.X != Destination.X || AIPawn->Location.Y != Destination.Y;
        // Either the route target or the pawn matching the destination's X and Y ends the walk. If
        // both differ, this was an intermediate point, and clearing RouteTarget makes the next
        // call advance the route. Height is ignored.
        if (bRouteOff && bPawnOff)
        {
            RouteTarget = nullptr;
            return 0;
        }
        return 1;
    }
    if (Result == 2)
    {
        AIFlags |= AIF_RouteFailed;
        return 2;
    }
    return 0;
}

// Tests the given spot first, then lets nearby obstacles push a copy of it away. Location is
// written only on success, so callers keep their point on failure.
bool AEAIController::FindFreePlacement(const FVector& Extent, FVector& Location, u32 TraceFlags)
{
    FTraceHit Hit;
    auto IsFree = [&](const FVector& Point)
    {
        Hit = FTraceHit();
        return Level->CheckPointNearest(Hit, Point, Extent, TraceFlags, LevelInfo, true);
    };
    if (IsZero(Extent)) return IsFree(Location);
    if (IsFree(Location)) return true;
    const FVector Start = Location;
    FVector Point = Location;
    for (const float Side : {-1.0f, 1.0f})
    {
        // Point carries each push into the next probe, so the order of the axes affects the
        // result.
        AddObstacleRepulsion(Point, Point + FVector{Side * Extent.X, 0.0f, 0.0f, 0.0f}, Hit, Extent.X);
        AddObstacleRepulsion(Point, Point + FVector{0.0f, Side * Extent.Y, 0.0f, 0.0f}, Hit, Extent.Y);
        AddObstacleRepulsion(Point, Point + FVector{0.0f, 0.0f, Side * Extent.Z, 0.0f}, Hit, Extent.Z);
    }
    if (!IsFree(Point))
    {
        // The diagonals are probed only if the axis pushes left the spot blocked; they reach 2
        // units past the box's corner distance.
        const float Length = Extent.Size() + 2.0f;
        for (const float SideX : {-1.0f, 1.0f})
            for (const float SideY : {-1.0f, 1.0f})
            {
                const FVector Diagonal =
                    FVector{SideX * Extent.X, SideY * Extent.Y, 0.0f, 0.0f}.NormalOrZero();
                AddObstacleRepulsion(Point, Point + Diagonal * Length, Hit, Length);
            }
    }
    // Limits the shift to about 1.22 times the extent's length: for 20, 20, 50 that is roughly 70
    // units. The last test is needed because the pushes alone do not prove the spot free.
    if ((Point - Start).Size() > std::sqrt(1.5f * Extent.SizeSquared()) || !IsFree(Point)) return false;
    Location = Point;
    return true;
}

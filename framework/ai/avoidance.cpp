// Obstacle avoidance of the AI controller: finding the pawn that blocks the
// way to the aim, choosing and probing a side step beside it, and letting
// the pawn walk through a blocker that stands close when no side is free.
// A frame costs at most two traces to find the blocker; a side probe up to
// six more (the side, two floors, the clearance, the way on) and the walk
// test of the reachability check.
#include "framework/ai/ai_controller.h"
#include "framework/framework_classes.h"
#include "framework/game_info.h"

#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include "core/math/math_constants.h"

// Accepts null; the kind flag must be tested before the cast, which does no check of its own.
APawn* AsPawn(AActor* Actor)
{
    return Actor && (Actor->KindFlags & KF_Pawn) ? static_cast<APawn*>(Actor) : nullptr;
}

namespace
{
constexpr u32 kDetourTraceFlags = TRACE_Pawns | TRACE_BlockTest;
constexpr u32 kBlockerTraceFlags = TRACE_Pawns | TRACE_Movers | TRACE_BlockTest;
constexpr u32 kSideTraceFlags = TRACE_Blocking | TRACE_RespondingOnly | TRACE_BlockTest;
constexpr u32 kClearanceTraceFlags =
    TRACE_Blocking | TRACE_RespondingOnly | TRACE_SingleResult | TRACE_BlockTest;
// Blockers within these many radii go to the near and the medium handler.
constexpr float kNearBlockerRadii = 5.0f;
constexpr float kMediumBlockerRadii = 10.0f;
// Pawns that move the same way are not walked through.
constexpr float kSameWayDot = 0.8f;
constexpr float kFloorProbeExtra = 100.0f;

// The AI controller of a blocking pawn, or null.
AEAIController* BlockerAI(AActor* Blocker)
{
    APawn* Pawn = AsPawn(Blocker);
    return Pawn ? AEAIController::CastObject(Pawn->Controller) : nullptr;
}
} // namespace

// Returns a pawn when the caller should treat the way as blocked. Null means either a free way or
// a detour just planned; in the second case a path helper is set and Delta already points at it.
AActor* AEAIController::FindBlocker(FVector& Delta, AActor* Target, s32& GaveUp, bool bSkipFlaggedDetourHits,
                                    s32 ReachFlags)
{
    if (!AIPawn || !Target) return nullptr;
    const float R = AIPawn->CollisionRadius;
    const FVector Extent{R, R, AIPawn->CollisionHeight * 0.5f, 0.0f};
    FTraceHit Hit;
    if (AActor* Helper = PathHelperA ? PathHelperA : PathHelperB)
    {
        // TraceLine answers true for a clear line, so an open way to the detour point keeps the
        // current detour.
        if (Level->TraceLine(Hit, AIPawn, Helper->Location, AIPawn->Location, kDetourTraceFlags, Extent))
            return nullptr;
        if (bSkipFlaggedDetourHits && Hit.Actor && (Hit.Actor->KindFlags & KF_PlayerKind)) return nullptr;
    }
    Hit = FTraceHit();
    Level->TraceLine(Hit, AIPawn, Target->Location, AIPawn->Location, kBlockerTraceFlags, Extent);
    APawn* Blocker = AsPawn(Hit.Actor);
    // With no pawn ahead the detour is over, and its helpers must go or MoveToActor would keep
    // aiming at them.
    if (!Blocker)
    {
        DetourBlocker = nullptr;
        PathHelperA = nullptr;
        PathHelperB = nullptr;
        return nullptr;
    }
    // A detour is already under way, so no second one is planned. Reporting the blocker to a
    // standing pawn starts MoveToActor's stuck clock, which drops the helpers.
    if (PathHelperA || PathHelperB) return IsZero(AIPawn->Velocity) ? Blocker : nullptr;
    AController* Other = Blocker->Controller;
    if (!Other) return Blocker;
    if (APlayerController::CastObject(Other))
    {
        // A player's pawn is treated as an obstacle only while AIF_EnemyVisible is set.
        if (!(AIFlags & AIF_EnemyVisible)) return nullptr;
    }
    else if (AEAIController* OtherAI = AEAIController::CastObject(Other);
             OtherAI && (OtherAI->AIFlags & AIF_NoPerception))
        return nullptr;
    // With a radius of 24, blockers up to 120 units away go to the near handler and up to 240 to
    // the early one; farther ones are ignored for now.
    const float Distance = (Blocker->Location - AIPawn->Location).Size();
    if (Distance <= kNearBlockerRadii * R)
    {
        // Each handler resets the other's counter, so a blocker that changes distance band gets
        // both sides tried again.
        EarlyDetourAttempts = 0;
        return PlanDetourAroundActor(Blocker, Delta, Target, GaveUp, ReachFlags);
    }
    if (Distance <= kMediumBlockerRadii * R)
    {
        DetourAttempts = 0;
        return PlanEarlyDetour(Blocker, Delta, Target, GaveUp, ReachFlags);
    }
    return nullptr;
}

// Returns the blocker when passing is refused and null once its blocking is switched off. The
// checks run from cheap flag tests to the trace, and nothing is changed until they have all
// succeeded.
AActor* AEAIController::TryPassThrough(AActor* Blocker, AActor* Target)
{
    if (!AIPawn || !Blocker || !Target) return Blocker;
    APawn* First = GameInfo && GameInfo->PlayerController ? GameInfo->PlayerController->Pawn : nullptr;
    // PassThroughActor holds a single blocker, so a second pass must wait until
    // RestorePassedActorCollision has cleared the first.
    if (!First || (Blocker->KindFlags & KF_PlayerKind) || AIPawn->PassThroughActor) return Blocker;
    if (!IsZero(Blocker->Velocity) &&
        AIPawn->Velocity.NormalOrZero().Dot(Blocker->Velocity.NormalOrZero()) > kSameWayDot)
        return Blocker;
    const float R = AIPawn->CollisionRadius;
    if ((First->Location - Target->Location).Size() < R) return Blocker;
    FTraceHit Hit;
    Level->TraceLine(Hit, AIPawn, Target->Location, AIPawn->Location, kClearanceTraceFlags,
                     AIPawn->CylinderExtent());
    // Opening this blocker would not help if a different pawn is the first thing in the way.
    if (Hit.Actor && Hit.Actor != Blocker && AsPawn(Hit.Actor)) return Blocker;
    if ((Blocker->Location - Target->Location).Size() < R) return Blocker;

    static const FName Attack = FName::FromText("Attack");
    static const FName RunAway = FName::FromText("RunAway");
    const AEAIController* OtherAI = BlockerAI(Blocker);
    const bool bKeepAlert =
        IsCurrentState(Attack) || IsCurrentState(RunAway) || (OtherAI && OtherAI->DetourBlocker == AIPawn);
    // Must be recorded along with the collision change: RestorePassedActorCollision finds the
    // blocker through it and restores blocking beyond 2.53 radii (2.3 x 1.1).
    AIPawn->PassThroughActor = Blocker;
    const u32 Flags = Blocker->CollisionFlags;
    // Only the second switch is turned off; the others are passed on as the blocker has them.
    Blocker->SetCollision((Flags & CF_CollideActors) != 0, 0, (Flags & CF_BlockPlayers) != 0,
                          (Flags & CF_FourthSwitch) != 0);
    if (!bKeepAlert) AIPawn->SetAlertLevel(AIPawn->AlertLevel, 1);
    return nullptr;
}

// Tries one side per call and keeps its place in the caller's counter: 0 tries the right, 1 the
// left, and from 2 on it reports GaveUp. Two failed calls therefore come before the third gives
// up; a success sets the counter back to 0.
bool AEAIController::ChooseSideStep(FVector& OutPoint, const FVector& TargetLocation,
                                    const FVector& Direction, AActor* Blocker, bool bUseRouteAhead,
                                    s32& GaveUp, s32& Attempts, bool bNear, s32 ReachFlags)
{
    if (Attempts > 1 || !AIPawn || !Blocker)
    {
        GaveUp = 1;
        OutPoint = kZeroVector;
        return false;
    }
    const FVector Right = GMathConstants.IdentityCoords.DivideByRotator(Direction.ToRotator()).YAxis;
    AIFlags &= ~u32(AIF_SteppingRight | AIF_SteppingLeft);
    // A blocker that steps around this pawn keeps its side; this one takes
    // the other, so two pawns that block each other pass on opposite sides.
    const AEAIController* OtherAI = BlockerAI(Blocker);
    const u32 OtherSide = OtherAI && OtherAI->DetourBlocker == AIPawn ? OtherAI->AIFlags : 0;
    const float R = AIPawn->CollisionRadius;
    bool bFound = false;
    switch (Attempts % 4)
    {
    case 0:
        // The other pawn's side is checked before the probe, so a side ruled out costs no traces
        // but still uses up the attempt.
        bFound = !(OtherSide & AIF_SteppingLeft) &&
                 ProbeSideStep(OutPoint, TargetLocation, Blocker->Location, Right * R, Blocker,
                               bUseRouteAhead, bNear, ReachFlags);
        if (bFound) AIFlags |= AIF_SteppingRight;
        break;
    case 1:
        bFound = !(OtherSide & AIF_SteppingRight) &&
                 ProbeSideStep(OutPoint, TargetLocation, Blocker->Location, -Right * R, Blocker,
                               bUseRouteAhead, bNear, ReachFlags);
        if (bFound) AIFlags |= AIF_SteppingLeft;
        break;
    default:
        break;
    }
    if (bFound)
    {
        Attempts = 0;
        GaveUp = 0;
        return true;
    }
    Attempts += 1;
    OutPoint = kZeroVector;
    return false;
}

// Side is one collision radius long, so the distances here count radii from the blocker's centre.
// The point must pass the side trace, the floor, the clearance to the pawn, the way on and the
// reachability test; OutPoint is overwritten even when a later test fails.
bool AEAIController::ProbeSideStep(FVector& OutPoint, const FVector& TargetLocation,
                                   const FVector& BlockerLocation, const FVector& Side, AActor* Blocker,
                                   bool bUseRouteAhead, bool bNear, s32 ReachFlags)
{
    if (!AIPawn || !Blocker) return false;
    // The near step lands 1.9 to 2 radii beside the blocker, the early one 2.5 to 4.
    const float Reach = bNear ? 2.0f : 4.0f;
    const float Least = bNear ? 1.9f : 2.5f;
    const float R = AIPawn->CollisionRadius;
    const float H = AIPawn->CollisionHeight;
    const FVector Below{0.0f, 0.0f, H + kFloorProbeExtra, 0.0f};
    auto HasFloor = [&](const FVector& Point)
    {
        FTraceHit Floor;
        return !Level->TraceLine(Floor, AIPawn, Point - Below, Point, kSideTraceFlags, kZeroVector);
    };

    OutPoint = BlockerLocation + Side;
    FTraceHit Hit;
    Level->TraceLine(Hit, AIPawn, BlockerLocation + Side * (Reach + 1.0f), BlockerLocation, kSideTraceFlags,
                     kZeroVector);
    if (Hit.Time <= 0.5f) return false;
    if (Hit.Time < 1.0f)
    {
        // For the early step the trace is 5 radii long, so 5 x Time is the distance to the
        // obstacle, and 1.1 radii are kept free. A hit at 0.8 gives 4 - 1.1 = 2.9 radii.
        const float Radii = std::fmin(std::fmax(5.0f * Hit.Time - 1.1f, Least), Reach);
        OutPoint = BlockerLocation + Side * Radii;
        if (!HasFloor(OutPoint)) return false;
    }
    else
    {
        OutPoint = BlockerLocation + Side * Reach;
        if (!HasFloor(OutPoint))
        {
            // When the far point has no floor, as beside a ledge, the closest allowed one gets a
            // chance.
            OutPoint = BlockerLocation + Side * Least;
            if (!HasFloor(OutPoint)) return false;
        }
    }

    const bool bBlockerMoves = !IsZero(Blocker->Velocity);
    // The near step sweeps half the pawn's width, which leaves room to start moving close beside
    // the blocker.
    const FVector Extent{bNear ? R * 0.5f : R, bNear ? R * 0.5f : R, H, 0.0f};
    Hit = FTraceHit();
    // Sweeps from the side point back to the pawn. A hit on the blocker is accepted if it moves,
    // since it may have left by the time the pawn gets there.
    if (!Level->TraceLine(Hit, AIPawn, AIPawn->Location, OutPoint, kClearanceTraceFlags, Extent) &&
        !(Hit.Actor == Blocker && bBlockerMoves))
        return false;

    FVector Next = TargetLocation;
    if (bUseRouteAhead)
    {
        AActor* Ahead = GetRouteNode(1);
        // A zero vector stands for no further route node, and the test of the way on is then
        // skipped.
        Next = Ahead ? Ahead->Location : kZeroVector;
    }
    if (!IsZero(Next))
    {
        Hit = FTraceHit();
        if (!Level->TraceLine(Hit, AIPawn, Next, OutPoint, kClearanceTraceFlags, Extent))
        {
            // On the way on only the blocker itself may be hit, and if it moves it must be heading
            // the same way, with a positive dot product, rather than toward the side point.
            if (Hit.Actor != Blocker) return false;
            if (bBlockerMoves &&
                Blocker->Velocity.NormalOrZero().Dot((Next - OutPoint).NormalOrZero()) <= 0.0f)
                return false;
        }
    }
    // The walk test comes last because the traces above reject most unsuitable points without it.
    return AIPawn->TestPointReachable(OutPoint, 0, 0, ReachFlags) != 0;
}

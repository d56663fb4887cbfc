// Route search over the navigation points: FindRoute picks the pawn's anchor
// and the end node near the destination, BestPathSearch runs a best-first
// search between them over the links this pawn may use, with the open list
// threaded through the points themselves (no allocation), and the controller
// turns the result into its route.
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/runtime/input.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{
constexpr s32 kRouteRepeatLimit = 250;
// Higher than 0 so that, after the limit is first passed, the weight is looked at again some 50
// points later and not after another 250.
constexpr s32 kRouteRepeatRestart = 200;
constexpr s32 kRouteInsertSteps = 501;
constexpr float kRouteLowLinkCost = 1.1f;
constexpr float kRouteCandidateRangeSquared = 2560000.0f; // 1600 units
constexpr float kRouteGoalDropDepth = 1000.0f;
constexpr float kRouteSameSideDot = 0.9f;
constexpr u8 kRouteSwimmingMode = 3;

// Takes Point out of the open list: its neighbours are joined, its own two
// links stay as they are.
void UnlinkOpenPoint(ANavigationPoint* Point)
{
    if (Point->OpenPrev) Point->OpenPrev->OpenNext = Point->OpenNext;
    if (Point->OpenNext) Point->OpenNext->OpenPrev = Point->OpenPrev;
}
} // namespace

// Default evaluator of FindRoute. A marked point scores 1, which ends BestPathSearch at once; the
// others score 0 and can never become the best.
float GoalMarkEvaluator(ANavigationPoint* Point, APawn* Pawn, float BestWeight)
{
    (void)Pawn, (void)BestWeight;
    return (Point->NavFlags & NAV_SearchGoal) ? 1.0f : 0.0f;
}

// Visits points in order of cost from Start and returns the one the evaluator scores highest, or
// null if none beats the incoming Weight. Weight is both the score to beat and the score found.
// Before the call Start needs its cost set and the other points costs high enough to be undercut,
// since a link is followed only when it makes its end cheaper. The path is left in the CameFrom
// links.
ANavigationPoint* APawn::BestPathSearch(FNodeEvaluator Evaluator, ANavigationPoint* Start, s32 ReachMask,
                                        float& Weight)
{
    const s32 Radius = s32(CollisionRadius);
    const s32 Height = s32(CollisionHeight);
    const s32 LandingLimit = s32(SafeFallSpeed);
    // Makes links lower than the class's default height dearer: a SlowSpeedFraction of 0.5 gives
    // 2.2, so a length of 100 counts as 220.
    const float LowLinkFactor = kRouteLowLinkCost / SlowSpeedFraction;
    // The class's default data is no constructed pawn: read through its bytes.
    const UObject* Defaults = GetClass()->GetDefaultObject();
    const float DefaultHeight =
        Defaults ? appObjectField(Defaults, &AActor::CollisionHeight) : CollisionHeight;

    ANavigationPoint* Current = Start;
    // A second entry into the cost-ordered list, kept roughly halfway along, so that inserting a
    // dear point need not scan from Current.
    ANavigationPoint* Middle = Start;
    s32 Count = 1;
    s32 Advanced = 0;
    s32 Repeats = 0;
    ANavigationPoint* Best = nullptr;
    while (Current)
    {
        const float Score = Evaluator(Current, this, Weight);
        // Strictly greater, so of equal scores the point visited first is kept.
        if (Score > Weight)
        {
            Weight = Score;
            Best = Current;
        }
        if (Weight >= 1.0f) return Best;
        if (Repeats++ > kRouteRepeatLimit)
        {
            if (Weight > 0.0f) return Best;
            Repeats = kRouteRepeatRestart;
        }

        // Such a point has been scored and may be the result, but no path leads on through it.
        if (!(Current->NavFlags & NAV_Closed) && !IsNodeRejected(Current))
            for (UReachSpec* Link : Current->OutLinks)
            {
                // Links from a map may be empty; nothing leads through them.
                if (!Link || !Link->ToPoint) continue;
                // The link must be wide and high enough, and all its flags must lie within
                // ReachMask: with a mask of 0x7, flags 0x5 pass and 0x9 fail.
                if (Link->MaxRadius < Radius || Link->MaxHeight < Height ||
                    (Link->LinkFlags & ReachMask) != Link->LinkFlags || Link->LandingSpeed > LandingLimit)
                    continue;
                ANavigationPoint* End = Link->ToPoint;
                s32 Cost = Link->LinkLength + End->EntryCost;
                if (float(Link->MaxHeight) < DefaultHeight)
                    Cost = s32(LowLinkFactor * float(Link->LinkLength) + float(End->EntryCost));
                const s32 NewCost = Cost + Current->SearchCost;
                if (NewCost >= End->SearchCost) continue;
                End->CameFrom = Current;

                if (End->OpenPrev)
                {
                    UnlinkOpenPoint(End);
                    if (End == Middle)
                    {
                        // Middle must not remain on a point that moves toward the front. Reading
                        // End's old neighbour works because UnlinkOpenPoint leaves End's own links
                        // alone.
                        if (NewCost < End->OpenPrev->SearchCost) Middle = End->OpenPrev;
                    }
                    else if (Middle->SearchCost < End->SearchCost && NewCost < Middle->SearchCost)
                        Count--;
                }
                else if (Middle->SearchCost < NewCost)
                    Count++;
                else
                    Count--;
                // Has to precede the choice below. If Middle is End itself, the comparison there
                // is then false and the scan starts at Current, not at the point being moved.
                End->SearchCost = NewCost;

                ANavigationPoint* After = Middle->SearchCost < NewCost ? Middle : Current;
                // Stops before the first point that costs at least NewCost, so a new point goes
                // ahead of its equals.
                for (s32 Steps = 0; After->OpenNext && After->OpenNext->SearchCost < NewCost; Steps++)
                {
                    // A corrupted or cyclic open list cannot hold the game.
                    if (Steps == kRouteInsertSteps) return nullptr;
                    After = After->OpenNext;
                }
                if (After->OpenNext != End)
                {
                    End->OpenNext = After->OpenNext;
                    End->OpenPrev = After;
                    if (After->OpenNext) After->OpenNext->OpenPrev = End;
                    After->OpenNext = End;
                }
            }

        Count++;
        // Moves Middle on until it has advanced by half of Count: a Count of 5 asks for 2 moves.
        // Moves past the end of the list are counted but change nothing.
        while (Advanced < s32(float(Count) * 0.5f))
        {
            Advanced++;
            if (Middle->OpenNext) Middle = Middle->OpenNext;
        }
        // Visited points stay threaded behind Current. Running off the end means everything
        // reachable was scored and Best may have a score below 1.
        Current = Current->OpenNext;
    }
    return Best;
}

// Settles an anchor for the pawn and an end node for the goal, then searches between them. With an
// Evaluator no end node is needed, since the scores choose it. It returns 0 for no route, the
// straight distance when anchor and end node turn out to be the same, and otherwise the weight of
// the search. CurrentNavPoint may be replaced or cleared on the way.
float APawn::FindRoute(AActor* Goal, const FVector& InDest, FNodeEvaluator Evaluator, s32 ClearPaths,
                       float Weight)
{
    if (!LevelInfo || !LevelInfo->NavigationPointList) return 0.0f;
    FVector Dest = InDest;

    // A falling pawn is searched to as a plain point where it is now.
    if (Goal && PhysicsMode != kRouteSwimmingMode && (Goal->KindFlags & KF_Pawn) &&
        Goal->PhysicsMode == PHYS_Falling)
    {
        APawn* Faller = static_cast<APawn*>(Goal);
        Faller->PredictLanding(Faller->Velocity, 0);
        Dest = Goal->Location;
        Goal = nullptr;
    }

    const FVector Remembered = Location;
    ANavigationPoint* EndNode = nullptr;
    float EndDistance = 0.0f;
    float StartDistance = 0.0f;

    if (Goal)
    {
        Dest = Goal->Location;
        // Test placements throughout: the pawn only visits the goal, so its
        // base, zone and touches stay as they were.
        if ((PhysicsMode == PHYS_Walking || PhysicsMode == kRouteSwimmingMode) &&
            Level->SetActorLocation(this, Dest, 1))
        {
            FTraceHit Hit;
            // Drops the pawn up to 1000 units from the goal, so that Dest is where it would stand
            // beneath a goal in the air.
            Level->MoveActor(this, FVector{0.0f, 0.0f, -kRouteGoalDropDepth, 0.0f}, Rotation, Hit, 1, 1);
            Dest = Location;
            Level->SetActorLocation(this, Remembered, 1, 1);
        }
        if (Goal->IsA(ANavigationPoint::StaticClass()))
            EndNode = static_cast<ANavigationPoint*>(Goal);
        else if ((Goal->KindFlags & KF_Pawn) && static_cast<APawn*>(Goal)->CanReachCurrentNavPoint())
        {
            EndNode = static_cast<APawn*>(Goal)->CurrentNavPoint;
            EndDistance = (Dest - EndNode->Location).Size();
        }
    }

    // An anchor that can no longer be reached is dropped, which makes the candidate loop below
    // look for a new one.
    if (!CanReachCurrentNavPoint()) CurrentNavPoint = nullptr;

    if (CurrentNavPoint && (EndNode || Evaluator))
    {
        // No candidate loop runs on this side, so the old search data is cleared in one call; the
        // other side clears it point by point.
        if (ClearPaths) ResetPathSearch();
    }
    else
    {
        FSortedActorList StartList{};
        FSortedActorList EndList{};
        UESList* Candidates = GetCandidateList();
        for (UEListNode* Entry = Candidates ? Candidates->Head : nullptr; Entry; Entry = Entry->Next)
        {
            ANavigationPoint* Nav = ANavigationPoint::CastObject(Entry->Value);
            if (!Nav) continue;
            // Before the closed test, so that closed points lose their old search data as well.
            if (ClearPaths) ResetPathNode(Nav);
            if (Nav->NavFlags & NAV_Closed) continue;
            if (!CurrentNavPoint)
            {
                const s32 Key = s32((Nav->Location - Location).SizeSquared());
                if (float(Key) < kRouteCandidateRangeSquared) StartList.Insert(Nav, Key);
            }
            if (!EndNode && !Evaluator)
            {
                const s32 Key = s32((Nav->Location - Dest).SizeSquared());
                if (float(Key) < kRouteCandidateRangeSquared) EndList.Insert(Nav, Key);
            }
        }

        if (!CurrentNavPoint)
        {
            CurrentNavPoint = static_cast<ANavigationPoint*>(StartList.FindFirstVisible(this));
            if (!CurrentNavPoint) return 0.0f;
            StartDistance = (CurrentNavPoint->Location - Location).Size();
            // A pawn already touching the anchor has no way to go: radii of 34 and 50 make
            // anything up to 84 count as 0.
            if (StartDistance <= CollisionRadius + CurrentNavPoint->CollisionRadius) StartDistance = 0.0f;
        }
        if (!EndNode && !Evaluator)
        {
            const s32 GoalIsPawn = Controller ? Controller->GoalIsPawn(Goal) : 0;
            EndNode =
                static_cast<ANavigationPoint*>(EndList.FindFirstVisibleFrom(this, Goal, Dest, GoalIsPawn));
            if (!EndNode) return 0.0f;
            EndDistance = (EndNode->Location - Dest).Size();
        }

        if (CurrentNavPoint == EndNode)
        {
            // The goal is next to the anchor: no search.
            ANavigationPoint* Anchor = CurrentNavPoint;
            AActor* NextPoint;
            if (HasReachedPoint(Anchor->Location - Location, Goal))
            {
                // A plain point has no actor to put into the route, so standing at the anchor
                // already gives no result.
                if (!Goal) return 0.0f;
                NextPoint = Goal;
            }
            else
            {
                // Pawn and destination the same way from the anchor: going
                // back to it would be a detour.
                const FVector ToDest = (Dest - Anchor->Location).NormalOrZero();
                const FVector ToPawn = (Location - Anchor->Location).NormalOrZero();
                // 0.9 is an angle of about 26 degrees. With the pawn at (100, 0) and the goal at
                // (300, 50) from the anchor, the product is about 0.99 and the pawn goes straight
                // to the goal.
                NextPoint = ToDest.Dot(ToPawn) > kRouteSameSideDot ? Goal : static_cast<AActor*>(Anchor);
            }
            if (Controller) Controller->RoutePath[0] = NextPoint;
            return (Dest - Location).Size();
        }
    }

    // GoalMarkEvaluator looks for this mark; it is how the search knows its end.
    if (EndNode) EndNode->NavFlags |= NAV_SearchGoal;
    Level->SetActorLocation(this, Remembered, 1, 1);
    // The way to the anchor is part of each cost, cut to whole units.
    CurrentNavPoint->SearchCost = s32(StartDistance);
    ANavigationPoint* Best =
        BestPathSearch(Evaluator ? Evaluator : &GoalMarkEvaluator, CurrentNavPoint, GetReachFlags(), Weight);
    if (!Best) return 0.0f;
    // The search covers only anchor to end node, so the two outer distances are handed over
    // separately.
    if (Controller) Controller->SetRouteCache(Best, StartDistance, EndDistance);
    return Weight;
}

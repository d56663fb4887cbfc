// The controller's own slots and its route and perception helpers: state
// transitions, FinishAnim on the pawn, the controller list, SeePawn and
// ShowSelf, and the path helpers that turn a route search into RoutePath.
#include "engine/world/controller.h"

#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/math/math_constants.h"
#include "core/script/script.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/mesh/mesh.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

// Gives a controller its next move target and decides which pawns it notices. SetRouteCache turns
// the back links of a finished search into RouteEnd and RoutePath, and SetPath picks the next
// actor from these, with HandleSpecial letting a node name a detour. Both can search again and
// re-enter SetPath; PendingGoals, kept per controller, and the program-wide GHandedOutNodes bound
// that recursion. For sight, ShowSelf walks the level's controller list and asks the others'
// SeePawn, which does its cheap rejections before the line test.
void (*GConnectTuningTool)(s32 Argument) = nullptr;

namespace
{
constexpr float kSightRadius = 2500.0f;
constexpr float kShortcutRange = 1600.0f;
constexpr float kShortcutFraction = 0.85f;
constexpr u32 kShortcutTraceFlags = TRACE_WorldSight;
constexpr s32 kHandedOutSlots = 4;

// The nodes SetPath handed out during one chain of calls, for the whole
// program (not per controller).
AActor* GHandedOutNodes[kHandedOutSlots];

// The handed-out list keeps raw actor pointers: the purge clears those of
// actors it is about to free.
void ClearHandedOutNodes(ULevel* Level)
{
    (void)Level;
    for (AActor*& Node : GHandedOutNodes)
        if (Node && (Node->RuntimeFlags & RF_Deleted)) Node = nullptr;
}

void EnsureHandedOutHook()
{
    // The static's initializer runs once, so the hook is registered on the first SetPath call and
    // not again.
    static const bool Registered = (RegisterPurgeClearHook(ClearHandedOutNodes), true);
    (void)Registered;
}

// A null Goal counts as unreachable, so callers may pass an empty result; Pawn must not be null.
s32 CanReach(APawn* Pawn, AActor* Goal)
{
    return Goal ? Pawn->CanReachActor(Goal, 1, 1, 0) : 0;
}

// A search goal weighs 1000 more than any other point.
float RandomDestinationWeight(ANavigationPoint* Point, APawn* Pawn, float BestWeight)
{
    (void)Pawn, (void)BestWeight;
    return (Point->NavFlags & NAV_SearchGoal) ? appFrand() + 1000.0f : appFrand();
}
} // namespace

void AController::NotifyStateChange(FName OldState, FName NewState, s32 BeforeEnd)
{
    TransitionState = BeforeEnd ? NewState : OldState;
}

// LatentValue carries the channel number. Looping is stopped first because a looping channel would
// keep the wait from ending. The latent action is set only while the channel is still short of its
// end; otherwise there is nothing to wait for.
void AController::FinishAnim()
{
    const s32 Channel = s32(LatentValue);
    if (!Pawn || !Pawn->Mesh) return;
    UMeshInstance* Instance = Pawn->Mesh->GetInstanceForActor(Pawn);
    if (Instance->IsChannelLooping(Channel)) Instance->StopChannelLooping(Channel);
    if (Pawn->IsAnimating(Channel) && !Pawn->MeshInstance->IsChannelAtEnd(Channel) && StateFrame)
        StateFrame->LatentAction = kLatentFinishAnim;
}

// Returns 1 when the wait is over. A missing pawn or mesh also counts as over, so losing either
// cannot leave the script waiting.
s32 AController::PollFinishAnim(s32 Channel)
{
    if (!Pawn || !Pawn->Mesh) return 1;
    UMeshInstance* Instance = Pawn->Mesh->GetInstanceForActor(Pawn);
    if (!Instance->IsChannelAnimating(Channel)) return 1;
    return Instance->IsChannelAtEnd(Channel) != 0;
}

void AController::AddToControllerList()
{
    if (!LevelInfo) return;
    // A controller listed twice would make the list circular and every walk
    // of it endless: a second add is refused.
    for (AController* C = LevelInfo->ControllerList; C; C = C->NextController)
        if (C == this) return;
    NextController = LevelInfo->ControllerList;
    LevelInfo->ControllerList = this;
}

// The removed controller keeps its own NextController, so a walk standing on it can still move on.
void AController::RemoveFromControllerList()
{
    if (!LevelInfo) return;
    if (LevelInfo->ControllerList == this)
    {
        LevelInfo->ControllerList = NextController;
        return;
    }
    for (AController* C = LevelInfo->ControllerList; C; C = C->NextController)
        if (C->NextController == this)
        {
            C->NextController = NextController;
            return;
        }
}

bool AController::SeePawn(APawn* Other, s32 MaySkip)
{
    if (!Other || !Pawn) return false;
    // The tracked pawn skips the range, chance and facing tests and goes straight to the line
    // test.
    if (Other == TrackedPawn) return LineOfSightTest(Other, 0);

    ControllerFlags ^= CTRL_SightToggle;
    const FVector Offset = Other->Location - Pawn->Location;
    const float DistSquared = Offset.SizeSquared();
    // Visibility 128 or more gives the full 2500 radius; 64 halves it to 1250.
    const float Scale = float(Other->Visibility) / 128.0f;
    const float Radius = (Scale < 1.0f ? Scale : 1.0f) * kSightRadius;
    const float RadiusSquared = Radius * Radius;
    if (DistSquared > RadiusSquared) return false;

    if (MaySkip)
    {
        // Beyond half the radius, half of the checks are dropped at random.
        if (DistSquared > RadiusSquared * 0.25f && appFrand() < 0.5f) return false;
        // Across zones a pawn within a fifth of the radius always passes. Farther out the chance
        // falls with the squared distance, down to 4% at the full radius.
        if (Pawn->Zone != Other->Zone && !(appFrand() * DistSquared <= RadiusSquared * 0.04f)) return false;
    }

    FVector Dir = Offset.NormalOrZero();
    // Facing comes from the controller's Rotation, not the pawn's. A negative dot product means
    // the other pawn is more than 90 degrees off.
    const FVector Facing = GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
    SightStimulus = Dir.Dot(Facing);
    if (SightStimulus < 0.0f) return false;

    // Within a tenth of the radius this stricter test is always passed over. That includes
    // distance zero, so the division by DistSquared below never sees it.
    if (MaySkip && !(appFrand() * DistSquared <= RadiusSquared * 0.01f))
    {
        Dir.Z *= 2.0f;
        if (Dir.SizeSquared() >= 1e-7f) Dir = Dir.NormalOrZero();
        SightStimulus = Dir.Dot(Facing);
        if (SightStimulus < 0.0f) return false;
        const float Height = std::fabs(Other->Location.Z - Pawn->Location.Z);
        // The chance to miss grows with steepness: a pawn 45 degrees above or below is missed half
        // the time.
        if (appFrand() < Height * Height / DistSquared) return false;
    }

    SightStimulus = 1.0f;
    return LineOfSightTest(Other, MaySkip);
}

void AController::ShowSelf()
{
    if (!Pawn || !LevelInfo) return;
    const bool bPlayer = (ControllerFlags & CTRL_Player) != 0;
    const FName Event(bPlayer ? NAME_SeePlayer : NAME_SeeMonster);
    for (AController* C = LevelInfo->ControllerList; C; C = C->NextController)
    {
        // One of the two must be a player, so monsters do not notice each other here, and only
        // controllers whose SightTimer has dropped below zero look.
        if (C == this || !(bPlayer || (C->ControllerFlags & CTRL_Player)) || !(C->SightTimer < 0.0f))
            continue;
        // The probe goes first: without a receiver for the event, SeePawn's random draws and line
        // test would be wasted.
        if (appProbeDelivers(C, Event) && C->SeePawn(Pawn, 1)) RaiseActorEvent(C, *Event, Pawn);
    }
}

AActor* AController::FindPath(const FVector& GoalLocation, AActor* Goal, s32 Flag)
{
    if (!Pawn) return nullptr;
    if (Pawn->SearchPath(Goal, GoalLocation, nullptr, 0.0f, Flag) > 0.0f) return SetPath(1);
    return nullptr;
}

AActor* AController::FindPathTowardNearest(UClass* Class)
{
    if (!Class || !Pawn || !LevelInfo) return nullptr;
    Pawn->ResetPathSearch();
    ANavigationPoint* Last = nullptr;
    // Marks each point of exactly this class, not of derived ones. Last is simply the final match
    // in list order, not the nearest.
    for (ANavigationPoint* Nav = LevelInfo->NavigationPointList; Nav; Nav = Nav->NextNavPoint)
        if (Nav->GetClass() == Class)
        {
            Nav->NavFlags |= NAV_SearchGoal;
            Last = Nav;
        }
    return Last ? FindPath(kZeroVector, Last, 0) : nullptr;
}

ANavigationPoint* AController::FindRandomDest(s32 bClearPaths)
{
    if (!Pawn) return nullptr;
    if (bClearPaths) Pawn->ResetPathSearch();
    if (Pawn->SearchPath(nullptr, kZeroVector, &RandomDestinationWeight, 0.0f, 1) > 0.0f)
        return ANavigationPoint::CastObject(RouteEnd);
    return nullptr;
}

void AController::SetRouteCache(ANavigationPoint* End, float StartDistance, float EndDistance)
{
    RouteEnd = End;
    if (!End) return;
    RouteLength = float(End->SearchCost) + EndDistance;

    // The search left back links; turn them into forward links.
    End->OpenNext = nullptr;
    ANavigationPoint* Start = End;
    // For a search that went A, B, C with End = C, the links become A to B to C to null. The
    // CameFrom chain must end in null or this loop would not stop.
    while (Start->CameFrom)
    {
        Start->CameFrom->OpenNext = Start;
        Start = Start->CameFrom;
    }

    AActor* First = Start;
    ANavigationPoint* Second = Start->OpenNext;
    if (!Pawn || StartDistance <= 0.0f)
    {
        if (Second) First = Second;
    }
    else if (Second)
    {
        // The start node is skipped when the second is nearer and in sight.
        const float ToSecond = (Second->Location - Pawn->Location).Size();
        const float StartToSecond = (Second->Location - Start->Location).Size();
        // With StartDistance 300 and 700 between the nodes, the second node must be nearer than
        // 850, and under 1600 in any case.
        if (ToSecond < kShortcutRange && ToSecond < (StartToSecond + StartDistance) * kShortcutFraction)
        {
            FTraceHit Hit;
            Level->TraceLine(Hit, this, Second->Location, Pawn->Location, kShortcutTraceFlags, kZeroVector);
            if (!Hit.Actor && CanReach(Pawn, Second)) First = Second;
        }
    }

    ANavigationPoint* Node = static_cast<ANavigationPoint*>(First);
    // A route shorter than RoutePath is padded with nulls, so no entry of an older route survives;
    // a longer one is cut off.
    for (AActor*& Entry : RoutePath)
    {
        Entry = Node;
        if (Node) Node = Node->OpenNext;
    }
}

// bInitial 1 starts a chain and forgets the nodes handed out before. The nested calls pass 0 after
// a new search, which adds that search's end to PendingGoals.
AActor* AController::SetPath(s32 bInitial)
{
    EnsureHandedOutHook();
    AActor* Result = RoutePath[0];
    if (!Pawn || !Pawn->CanReachCurrentNavPoint()) return Result;

    if (bInitial)
    {
        for (AActor*& Node : GHandedOutNodes)
            Node = nullptr;
        if (RouteEnd != PendingGoals[0])
        {
            PendingGoals[0] = RouteEnd;
            PendingGoals[1] = PendingGoals[2] = PendingGoals[3] = nullptr;
        }
        else if (PendingGoals[1])
        {
            // Slot 0 holds the route's end and later slots the detours toward it, newest last.
            // With A, B, C stored, C is tried first; once reachable its slot is cleared, so a
            // later call for the same end turns to B.
            s32 Last = 1;
            while (Last < 3 && PendingGoals[Last + 1])
                Last++;
            AActor* Goal = PendingGoals[Last];
            if (CanReach(Pawn, Goal))
            {
                PendingGoals[Last] = nullptr;
                return Goal;
            }
            if (Pawn->SearchPath(Goal, Goal->Location, nullptr, 0.0f, 1) > 0.0f) Result = SetPath(0);
        }
    }
    else
    {
        for (AActor*& Goal : PendingGoals)
        {
            if (Goal == RouteEnd) break;
            if (!Goal)
            {
                Goal = RouteEnd;
                break;
            }
        }
    }

    // Each node gets its special handling once per chain.
    for (AActor*& Node : GHandedOutNodes)
    {
        if (!Node)
        {
            Node = Result;
            break;
        }
        // A node already handed out returns without a second event, as when a nested SetPath(0)
        // stored it and the outer call arrives with the same result.
        if (Node == Result) return Result;
    }
    if (Result && appProbeDelivers(Result, FName(NAME_SpecialHandling))) return HandleSpecial(Result);
    return Result;
}

AActor* AController::HandleSpecial(AActor* Node)
{
    // A filled last slot means four goals are pending, so no further detour is opened.
    if (!(ControllerFlags & CTRL_SpecialHandling) || PendingGoals[3]) return Node;
    // The event's parameter block: the pawn goes in first and the script's answer comes back in
    // Result, so the field order matters.
    struct
    {
        APawn* Other;
        AActor* Result;
    } Parms{Pawn, nullptr};
    RaiseNamedEvent(Node, "SpecialHandling", &Parms);
    AActor* Goal = Parms.Result;
    if (Goal && Goal != Node)
    {
        // A detour within reach is returned directly; otherwise a route to it is searched, and if
        // that fails the original node stands.
        if (CanReach(Pawn, Goal)) return Goal;
        if (Pawn->SearchPath(Goal, Goal->Location, nullptr, 0.0f, 1) > 0.0f) return SetPath(0);
    }
    return Node;
}

// The AI controller's support operations the goal executors, the tick and
// the natives share: navigation-point reservation and route penalties, the
// chase-limited route search, the walk toward a destination, detours around
// a blocker and the upper-body personality animation. Each runs at most once
// per controller and frame; only the route search walks the navigation
// network.
#include "framework/ai/ai_controller.h"
#include "framework/ai/steering_events.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"

#include "core/math/math_constants.h"

namespace
{
// A penalised route point costs this much more to the next searches.
constexpr s32 kRoutePenalty = 500;
constexpr s32 kPenalisedCount = 4;
// A failed chase search holds the next ones back this long (level seconds);
// a successful one dates the stamp back by a second, so none waits.
constexpr float kChaseSearchHold = 0.5f;
constexpr float kChaseSearchFreed = 1.0f;
// The walk step hands the waiting blend this blend time.
constexpr float kWaitingBlendTime = 0.35f;
// A blocker within this many collision radii of the pawn may be passed
// through once the detour is given up.
constexpr float kPassThroughRadii = 2.3f;
// The early detour: a blocker slower than this (squared) counts as standing;
// one coming against the move or going the same way slower is detoured.
constexpr float kStandingSpeedSquared = 100.0f;
constexpr float kAgainstDot = -0.5f;
constexpr float kSameWayDotLimit = 0.9f;
constexpr float kOvertakeMarginSquared = 2500.0f;
// The personality animation plays on the upper body.
constexpr s32 kPersonalityChannel = 6;
constexpr float kPersonalityBlend = 0.2f;
// The run step's alert level.
constexpr u8 kRunAlertLevel = 3;
// A passed-through blocker gets its blocking back beyond 2.3 radii x 1.1.
constexpr float kPassedClearFactor = 1.1f;
constexpr float kIdleLoopTween = 0.3f;
} // namespace

// --- Reservation and route penalties.

void AEAIController::TakeNavPoint(ANavigationPoint* Point)
{
    ReleaseNavPoints();
    if (!Point) return;
    Point->NavFlags |= NAVRES_Taken;
    CurrentNavPoint = Point;
}

void AEAIController::ReleaseNavPoints()
{
    if (CurrentNavPoint) CurrentNavPoint->NavFlags &= ~NAVRES_Taken;
    if (AssignedNavPoint) AssignedNavPoint->NavFlags &= ~NAVRES_Assigned;
    CurrentNavPoint = nullptr;
    AssignedNavPoint = nullptr;
}

// The penalty goes on DefaultEntryCost: every route search first resets each
// point's EntryCost from it, so a penalty on EntryCost would never reach the
// next search.
void AEAIController::PenaliseRoutePoints()
{
    RestoreRoutePoints();
    if ((AIFlags & AIF_NoPerception) || !Pawn || Pawn->Health <= 0) return;
    for (s32 i = 0; i < kPenalisedCount; i++)
    {
        ANavigationPoint* Point = ANavigationPoint::CastObject(RoutePath[i]);
        if (!Point) continue;
        PenalisedPoints[i] = Point;
        // Mended: the penalty adds exactly 500 (not min(cost + 500, 500)), so
        // an authored cost above 500 survives a penalty and its restore.
        Point->DefaultEntryCost += kRoutePenalty;
    }
}

void AEAIController::RestoreRoutePoints()
{
    for (AActor*& Entry : PenalisedPoints)
    {
        // Mended: takes back exactly the 500 it added, never below 0.
        if (ANavigationPoint* Point = ANavigationPoint::CastObject(Entry))
            Point->DefaultEntryCost = std::max(Point->DefaultEntryCost - kRoutePenalty, 0);
        Entry = nullptr;
    }
}

void AEAIController::ClearRoute()
{
    RestoreRoutePoints();
    for (AActor*& Entry : RoutePath)
    {
        if (!Entry) return;
        Entry = nullptr;
    }
    // A full route leaves the detour and shortcut points too.
    PathHelperA = nullptr;
    PathHelperB = nullptr;
}

void AEAIController::ResetPathState()
{
    PathHelperA = nullptr;
    PathHelperB = nullptr;
    MoveDestination = kZeroVector;
}

AActor* AEAIController::StartMoveToward(const FVector& Point, AActor* Goal)
{
    const bool bGoalIsPawn = Goal && (Goal->KindFlags & KF_Pawn);
    APawn* First = GameInfo && GameInfo->PlayerController ? GameInfo->PlayerController->Pawn : nullptr;
    const bool bChase = bGoalIsPawn || (First && Point == First->Location);
    ATarsisLevelInfo* Info = ATarsisLevelInfo::CastObject(LevelInfo);
    const float Now = Level->LevelTime;
    if (bChase && Info && Now - Info->ChaseSearchTime < kChaseSearchHold) return nullptr;
    RestoreRoutePoints();
    ANavigationPoint* GoalPoint = ANavigationPoint::CastObject(Goal);
    AActor* Route = FindPath(Point, GoalPoint && GoalPoint->Location == Point ? GoalPoint : nullptr, 1);
    if (bChase && Info) Info->ChaseSearchTime = Route ? Now - kChaseSearchFreed : Now;
    return Route;
}

// --- The walk toward WalkDestination.

void AEAIController::WalkTowardDestination()
{
    if (!AIPawn) return;
    if (!(AIFlags & AIF_MovedByLatent) && (AIFlags & AIF_MovementSuspended)) return;
    if (AIPawn->EPawnFlags & EPAWN_CannotStartMoving) return;
    FVector Heading = WalkDestination - AIPawn->Location;
    Heading.Z = 0.0f;
    if (Heading.Size() < AIPawn->CollisionRadius) Heading = AIPawn->ForwardAxis();
    FRotator Rotation = Heading.ToRotator();
    const s32 Turn = YawDifference(Rotation, AIPawn->Rotation);
    if (!(AIPawn->TurnFlags & EPAWNTURN_InProgress))
    {
        AIPawn->TurnFlags |= EPAWNTURN_InProgress;
        AIPawn->TurnRemaining = Turn;
    }
    if (float(std::abs(Turn)) <= AIPawn->TurnInPlaceThreshold)
    {
        MoveStepAlong(Heading);
        TickRotation = Rotation;
        AIPawn->TurnFlags &= ~EPAWNTURN_InProgress;
    }
    else
        AIPawn->DesiredRotation = Rotation;
    if (!(AIPawn->PawnFlags & PAWN_NeverFar) && !(AIPawn->PhysicsLockFlags & EPAWNLOCK_KeepPhysics))
        AIPawn->SetPhysics(PHYS_Walking, nullptr, FVector{0.0f, 0.0f, 1.0f, 0.0f}, 0);
    struct
    {
        FVector Heading;
        FVector Facing;
        float Turn;
        float BlendTime;
    } Blend{Heading, GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis, float(Turn),
            kWaitingBlendTime};
    RaiseTarsisEvent(AIPawn, TARSIS_PlayWaitingBlend, &Blend);
    if (AIPawn->EPawnFlags2 & EPAWN2_Busy) FocusPoint = kZeroVector;
}

// --- Detours around a blocker.

// Places the avoid marker on the detour point found for Blocker: the shortcut
// point past a blocker at the target, else the detour point; Delta becomes
// the way to it.
static void TakeDetourPoint(AEAIController* AI, AActor* Blocker, FVector& Delta, const FVector& Point,
                            bool bNearTarget)
{
    if (AI->DetourMarker) AI->Level->SetActorLocation(AI->DetourMarker, Point);
    (bNearTarget ? AI->PathHelperB : AI->PathHelperA) = AI->DetourMarker;
    Delta = Point - AI->AIPawn->Location;
    AI->DetourBlocker = Blocker;
}

static bool IsNearTarget(AEAIController* AI, AActor* Blocker, AActor* Target)
{
    const float R = AI->AIPawn->CollisionRadius;
    return Target && (Blocker->Location - Target->Location).SizeSquared() < R * R;
}

AActor* AEAIController::PlanDetourAroundActor(AActor* Blocker, FVector& Delta, AActor* Target, s32& GaveUp,
                                              s32 Extra)
{
    if (!AIPawn || !Blocker || !Target) return nullptr;
    const bool bNearTarget = IsNearTarget(this, Blocker, Target);
    FVector Point;
    if (ChooseSideStep(Point, Target->Location, Delta, Blocker, bNearTarget, GaveUp, DetourAttempts, true,
                       bNearTarget ? Extra : 0))
    {
        TakeDetourPoint(this, Blocker, Delta, Point, bNearTarget);
        return nullptr;
    }
    if (bNearTarget) return GaveUp ? Blocker : nullptr;
    const float Close = AIPawn->CollisionRadius * kPassThroughRadii;
    if (GaveUp && (Blocker->Location - AIPawn->Location).SizeSquared() < Close * Close)
        return TryPassThrough(Blocker, Target);
    return nullptr;
}

AActor* AEAIController::PlanEarlyDetour(AActor* Blocker, FVector& Delta, AActor* Target, s32& GaveUp,
                                        s32 Extra)
{
    if (!AIPawn || !Blocker || !Target) return nullptr;
    const float Speed = Blocker->Velocity.SizeSquared();
    const float Dot =
        Speed <= kStandingSpeedSquared ? 0.0f : Delta.NormalOrZero().Dot(Blocker->Velocity.NormalOrZero());
    const bool bSlowerSameWay =
        Dot > kSameWayDotLimit && Speed + kOvertakeMarginSquared < AIPawn->Velocity.SizeSquared();
    if (!(Speed < kStandingSpeedSquared || Dot < kAgainstDot || bSlowerSameWay)) return nullptr;
    const bool bNearTarget = IsNearTarget(this, Blocker, Target);
    FVector Point;
    if (ChooseSideStep(Point, Target->Location, Delta, Blocker, bNearTarget, GaveUp, EarlyDetourAttempts,
                       false, Extra))
        TakeDetourPoint(this, Blocker, Delta, Point, bNearTarget);
    return nullptr;
}

// --- The personality animation.

void AEAIController::UpdatePersonalityAnim()
{
    if (!AIPawn || (AIPawn->EPawnFlags & EPAWN_NoExtraAnims) || PersonalityAnim != NAME_None) return;
    PersonalityTime += LevelInfo->FrameDeltaTime;
    struct
    {
        float Time;
    } Update{0.0f};
    RaiseTarsisEvent(this, TARSIS_GetPersonalityUpdateTime, &Update);
    if (!(Update.Time < PersonalityTime)) return;
    PersonalityPlayTime = 0.0f;
    struct
    {
        FName Anim;
    } Wait{FName(NAME_None)};
    RaiseTarsisEvent(AIPawn, TARSIS_GetRandomWaitAnim, &Wait);
    PersonalityAnim = Wait.Anim;
}

void AEAIController::StartPersonalityAnim()
{
    if (!AIPawn || (AIPawn->EPawnFlags & EPAWN_NoExtraAnims) || (AIFlags & AIF_FaceTravelDirectly)) return;
    if (PersonalityAnim == NAME_None) return;
    USkeletalMeshInstance* Instance = AIPawn->BoundSkeletalInstance();
    if (!Instance) return;
    static const FName Spine = FName::FromText("B Spine2");
    Instance->SetChannelBlendParams(kPersonalityChannel, Spine, 1.0f, kPersonalityBlend, kPersonalityBlend);
    Instance->PlayAnimation(kPersonalityChannel, PersonalityAnim, 0, 0, 0, 0, 1.0f, kPersonalityBlend);
    AIFlags |= AIF_FaceTravelDirectly;
}

// --- Small steps and tests.

ANavigationPoint* AEAIController::PickRandomNavPointNear(const FVector& Point, float Radius, AActor* Excluded)
{
    // Two passes over the level's list: count, then walk to the drawn one.
    const float RadiusSquared = Radius * Radius;
    auto Counts = [&](ANavigationPoint* Nav)
    { return Nav != Excluded && (Nav->Location - Point).SizeSquared() < RadiusSquared; };
    s32 Count = 0;
    for (ANavigationPoint* Nav = LevelInfo->NavigationPointList; Nav; Nav = Nav->NextNavPoint)
        Count += Counts(Nav) ? 1 : 0;
    if (Count == 0) return nullptr;
    s32 Pick = appRand() % Count;
    for (ANavigationPoint* Nav = LevelInfo->NavigationPointList; Nav; Nav = Nav->NextNavPoint)
        if (Counts(Nav) && Pick-- == 0) return Nav;
    return nullptr;
}

s32 AEAIController::RunTowardPoint(const FVector& Point, const FVector& Direction, float Lead, float Arrival)
{
    if (!AIPawn) return 0;
    const FVector Aim = Point - Direction * (Lead * AIPawn->Velocity.Size());
    const FVector Heading = (Aim - AIPawn->Location).NormalOrZero();
    if ((Point - AIPawn->Location).Size() <= Arrival) return 1;
    AIPawn->AlertLevel = kRunAlertLevel;
    SteerAlong(Heading, Heading.ToRotator());
    return 0;
}

void AEAIController::SteerAlong(const FVector& Heading, FRotator Rotation)
{
    if (!(AIPawn->TurnFlags & EPAWNTURN_InProgress))
    {
        AIPawn->TurnFlags |= EPAWNTURN_InProgress;
        AIPawn->TurnRemaining = YawDifference(Rotation, AIPawn->Rotation);
    }
    AIPawn->SetAlertLevel(AIPawn->AlertLevel, 0);
    PlayPawnBlend(AIPawn, Heading, kPersonalityBlend);
    FRotateTowardsParms Rotate{Rotation, AskTurnSpeed(this), 0.0f, 0};
    RaiseTarsisEvent(AIPawn, TARSIS_RotateTowardsRotator, &Rotate);
    AIPawn->Acceleration = Heading * AIPawn->AccelLimit;
    if (IsZero(AIPawn->Velocity)) RaiseTarsisEvent(this, TARSIS_StartedMoving);
    struct
    {
        u8 Level;
        float Speed;
    } MoveSpeed{AIPawn->AlertLevel, AIPawn->WalkTopSpeed};
    RaiseTarsisEvent(AIPawn, TARSIS_GetMoveSpeed, &MoveSpeed);
    AIPawn->WalkTopSpeed = MoveSpeed.Speed;
}

void AEAIController::RestorePassedActorCollision()
{
    AActor* Passed = AIPawn ? AIPawn->PassThroughActor : nullptr;
    if (!Passed) return;
    const float Clear = AIPawn->CollisionRadius * kPassThroughRadii * kPassedClearFactor;
    if ((Passed->Location - AIPawn->Location).Size() <= Clear) return;
    const u32 Flags = Passed->CollisionFlags;
    Passed->SetCollision((Flags & CF_CollideActors) != 0, 1, (Flags & CF_BlockPlayers) != 0, 0);
    AIPawn->PassThroughActor = nullptr;
}

void AEAIController::LoopIdleAnim()
{
    if (!AIPawn || !AIPawn->IsIdleAnimAllowed()) return;
    FLoopAnimParms Parms{AIPawn->AnimNameSet[PANIM_DefaultIdle], 1.0f, kIdleLoopTween, 0, 0};
    RaiseTarsisEvent(AIPawn, TARSIS_LoopAnimOnly, &Parms);
}

bool AEAIController::IsFiringTurnFree()
{
    for (UEListNode* Node = GroupAI && GroupAI->MemberList ? GroupAI->MemberList->Head : nullptr; Node;
         Node = Node->Next)
    {
        AEAIController* Member = AEAIController::CastObject(Node->Value);
        if (Member && Member != this && (Member->AIFlags & AIF_FiringTurn)) return false;
    }
    return true;
}

bool AEAIController::IsBehindFollowedPawn()
{
    if (!FollowedPawn || !AIPawn) return false;
    FVector Forward = FollowedPawn->ForwardAxis();
    FVector Toward = AIPawn->Location - FollowedPawn->Location;
    Forward.Z = Toward.Z = 0.0f;
    return Forward.NormalOrZero().Dot(Toward.NormalOrZero()) < 0.0f;
}

// The small AI controller operations the steering, the avoidance and the
// approach build on: the on-screen test, the yaw limit and the snap of a
// large turn, stopping the pawn, the route point ahead (along a patrol chain
// when the patrol goal walks it) and the nudge off a wall.
#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

#include "engine/actor/engine_events.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{
// The pawn counts as on screen while drawn within this many level seconds.
constexpr float kOnScreenWindow = 0.2f;
constexpr float kUnitsPerDegree = 182.0f;
constexpr u32 kRepulsionTraceFlags = TRACE_World;
constexpr float kRepulsionMargin = 1.05f;
constexpr u8 kPatrolGoalType = 3;
constexpr s32 kRouteLength = 16;
} // namespace

bool AEAIController::IsPawnRecentlyDrawn()
{
    return AIPawn && Level->LevelTime - kOnScreenWindow < AIPawn->LastDrawnTime;
}

bool AEAIController::IsYawWithin(FRotator& A, FRotator& B, float Low, float High)
{
    const s32 Difference = YawDifference(A, B);
    return s32(-Low * kUnitsPerDegree) <= Difference && Difference <= s32(High * kUnitsPerDegree);
}

bool AEAIController::SnapLargeTurn(FRotator& Facing, const FRotator& Travel, u8 Kind)
{
    if (AIPawn && (AIPawn->EPawnFlags & EPAWN_AlertTenApplied))
    {
        Facing.Yaw = Travel.Yaw;
        return true;
    }
    if (!IsZero(FocusPoint)) return false;
    float Limit = 0.0f;
    switch (Kind)
    {
    case 1:
    case 2:
    case 3:
    case 8:
    case 11:
    case 12:
        Limit = 85.0f;
        break;
    case 4:
        Limit = 90.0f;
        break;
    case 6:
        Limit = 87.0f;
        break;
    default:
        return false;
    }
    FRotator Toward = Travel;
    if (IsYawWithin(Facing, Toward, Limit, Limit)) return false;
    Facing.Yaw = Travel.Yaw;
    return true;
}

void AEAIController::StopPawn()
{
    if (!AIPawn) return;
    AIPawn->TurnFlags &= ~EPAWNTURN_InProgress;
    AIPawn->TurnRemaining = 0;
    if (IsZero(AIPawn->Velocity) && IsZero(AIPawn->Acceleration)) return;
    RaiseTarsisEvent(this, TARSIS_StoppedMoving);
    AIPawn->Acceleration = kZeroVector;
    AIPawn->Velocity = kZeroVector;
    AIPawn->WalkTopSpeed = 0.0f;
}

AActor* AEAIController::GetRouteNode(s32 Index)
{
    // Mended: a controller without a goal list (or goal) reads the route, and
    // an index past the route gives no point instead of reading beyond it.
    UEGoalMain* Goal = GoalList ? UEGoalMain::CastObject(GoalList->CurrentGoal) : nullptr;
    if (!Goal || Goal->GoalType != kPatrolGoalType || !(Goal->GoalFlags & GOALF_Flag))
        return Index >= 0 && Index < kRouteLength ? RoutePath[Index] : nullptr;
    AActor* Point = PatrolPoint;
    for (s32 Step = 0; Point && Step < Index; Step++)
    {
        struct
        {
            s32 Argument;
            AActor* Next;
        } Parms{1, nullptr};
        RaiseTarsisEvent(Point, ENGINE_GetNext, &Parms);
        Point = Parms.Next;
        if (Point == PatrolPoint) return nullptr;
    }
    return Point;
}

void AEAIController::AddObstacleRepulsion(FVector& Point, const FVector& Other, FTraceHit& Hit, float Scale)
{
    if (Level->TraceLine(Hit, nullptr, Other, Point, kRepulsionTraceFlags, kZeroVector)) return;
    if (Hit.Time < 1.0f) Point = Point + Hit.Normal * ((kRepulsionMargin - Hit.Time) * Scale);
}

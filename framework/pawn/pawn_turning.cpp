// The framework pawn's lean and turn about its up axis, whether it may start
// moving, and its anchor and nearby navigation point searches (navigation
// points within 1600 units, nearest first, at most 32 of them).
#include "framework/pawn/pawns.h"

#include "core/math/math_constants.h"
#include "engine/render/model.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{
// A base whose kind flags carry bit 13 moves the pawn: no start while it does.
constexpr u32 kPawnMovingBaseKind = 1u << 13;
constexpr float kNavPointRangeSquared = 2560000.0f; // 1600 units
constexpr float kLeanPitchKeep = 0.95f;
constexpr float kCarriedLeanPitchKeep = 0.8f;
constexpr float kTurnAnglePerUnit = 3.1415925f / 32768.0f;

// Applies NewRotation to Pawn by a move of no length.
void RotateInPlace(AEPawn* Pawn, const FRotator& NewRotation)
{
    FTraceHit Hit;
    Pawn->Level->MoveActor(Pawn, kZeroVector, NewRotation, Hit);
}

bool IsInCarriedState(const AEPawn* Pawn)
{
    static const FName Carried = FName::FromText("s_Carried", 1);
    return Pawn->StateFrame && Pawn->StateFrame->StateNode &&
           Pawn->StateFrame->StateNode->GetFName() == Carried;
}

// The navigation points of Pawn's level nearer than 1600 units to Point.
void ListNavPointsNear(AEPawn* Pawn, const FVector& Point, FSortedActorList& List)
{
    for (ANavigationPoint* Nav = Pawn->LevelInfo ? Pawn->LevelInfo->NavigationPointList : nullptr; Nav;
         Nav = Nav->NextNavPoint)
    {
        const float DistanceSquared = (Nav->Location - Point).SizeSquared();
        if (DistanceSquared < kNavPointRangeSquared) List.Insert(Nav, s32(DistanceSquared));
    }
}
} // namespace

s32 AEPawn::CanStartMoving()
{
    if (Base && (Base->KindFlags & kPawnMovingBaseKind) && !(Base->Velocity == kZeroVector)) return 0;
    return (EPawnFlags & EPAWN_CannotStartMoving) ? 0 : 1;
}

void AEPawn::UpdateLean(s32 TargetRoll)
{
    float Rate = LeanRate;
    float PitchKeep = kLeanPitchKeep;
    if (IsInCarriedState(this))
    {
        Rate *= 0.5f;
        PitchKeep = kCarriedLeanPitchKeep;
    }
    const s32 Roll0 = s16(Rotation.Roll);
    const s32 Roll1 = StepTowardsInt(Roll0, TargetRoll, LevelInfo->GetFrameDeltaTime(), Rate);
    EPawnTickFlags |= EPAWNTICK_LeanUpdated;
    RotateInPlace(this, {s32(float(Rotation.Pitch) * PitchKeep), Rotation.Yaw,
                         s32(float(Roll1) * 0.5f + float(Roll0) * 0.5f)});
}

void AEPawn::TurnAboutUpAxis(s32 Angle)
{
    const FCoords Frame = GMathConstants.IdentityCoords.DivideByRotator(Rotation);
    RotateInPlace(this, Frame.RotateAboutAxis(Frame.ZAxis, -float(Angle) * kTurnAnglePerUnit).ToRotator());
}

ANavigationPoint* AEPawn::FindAnchor()
{
    if (CurrentNavPoint) return CurrentNavPoint;
    FSortedActorList List{};
    ListNavPointsNear(this, Location, List);
    CurrentNavPoint = static_cast<ANavigationPoint*>(List.FindFirstVisible(this));
    return CurrentNavPoint;
}

ANavigationPoint* AEPawn::FindNavPointNear(const FVector& Point)
{
    FSortedActorList List{};
    ListNavPointsNear(this, Point, List);
    return static_cast<ANavigationPoint*>(List.FindFirstVisibleFrom(this, nullptr, Point, 0));
}

namespace
{
// AZoneInfo::ZoneFlags bit 0: pawns reach within and between such zones by a clear sweep.
constexpr u32 kZoneDirectReach = 0x1;
constexpr float kDirectReachRise = 100.0f;
constexpr u32 kDirectReachTraceFlags = TRACE_Blocking | TRACE_RespondingOnly | TRACE_BlockTest;

bool ZoneAllowsDirectReach(UModel* Model, u8 Zone)
{
    // Zone numbers are bytes: past the model's table there is no zone actor.
    AZoneInfo* Info = Zone < MODEL_MAX_ZONES ? Model->Zones[Zone].ZoneActor : nullptr;
    return Info && (Info->ZoneFlags & kZoneDirectReach);
}
} // namespace

s32 AEPawn::CheckReachability(const FVector& Dest, AActor* Goal, s32 ReachFlags, s32 FlyTest)
{
    UModel* Model = Level->Model;
    const float GoalZ = Goal ? Goal->Location.Z : Dest.Z;
    if (Model && GoalZ - Location.Z <= kDirectReachRise)
    {
        const u8 GoalZone = Goal ? Goal->ZoneNumber : Model->LocatePoint(LevelInfo, Dest).Zone;
        if (ZoneAllowsDirectReach(Model, ZoneNumber) && ZoneAllowsDirectReach(Model, GoalZone))
        {
            FTraceHit Hit;
            const FVector Extent{CollisionRadius, CollisionRadius, 0.5f * CollisionHeight, 0};
            Level->TraceLine(Hit, this, Dest, Location, kDirectReachTraceFlags, Extent);
            return !Hit.Actor || (Hit.Actor->KindFlags & KF_PlayerKind) ? ReachFlags | REACH_Walk : 0;
        }
    }
    return APawn::CheckReachability(Dest, Goal, ReachFlags, FlyTest);
}

// The AI controller's attack from cover: on a perception, whether the pawn
// leans out of its held cover point to shoot and from which side. The peek
// alternates on its own between reporting a side and staying in cover, each
// state lasting a random time between the pawn's two peek times. At most one
// trace and one spot test (or the lean-side test's) per perception. Also the
// sight test of the level's designated target, by view cone alone.
#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"

#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"

#include "core/base/runtime_helpers.h"
#include "core/script/script.h"

#include <cstdlib>

namespace
{
constexpr s32 kDodgeFacingTolerance = 10; // rotation units
constexpr float kDodgeCoverReachSquared = 2500.0f;
constexpr u32 kDodgeLineTraceFlags = TRACE_Blocking | TRACE_GroupA | TRACE_GroupB;
constexpr float kDodgeOverCoverReach = 100.0f;
constexpr u8 kDodgeAttackGoalType = 7;
// Beyond the vision angles the designated target is still seen within 45
// degrees up or down and 300 units.
constexpr s32 kDesignatedSteepestPitch = 8192;
constexpr float kDesignatedNearSquared = 90000.0f;

} // namespace

u8 AEAIController::ChooseDodgeSpot(AActor* Actor)
{
    if (APlayerController* Player = GameInfo ? GameInfo->PlayerController : nullptr)
    {
        struct
        {
            u32 bPreparing;
        } Boomerang{0};
        RaiseTarsisEvent(Player, TARSIS_IsTockPreparingBoomerang, &Boomerang);
        if (Boomerang.bPreparing) AIFlags &= ~u32(AIF_PeekFromCover);
    }
    if (!AIPawn || !Actor) return 0;

    FRotator TowardFocus = (FocusPoint - AIPawn->Location).ToRotator();
    FRotator Facing = AIPawn->Rotation;
    const s32 Turn = std::abs(YawDifference(Facing, TowardFocus));
    if (!IsZero(AIPawn->Velocity) ||
        (Turn >= kDodgeFacingTolerance && !(AIPawn->EPawnFlags & EPAWN_AlertLevelLocked)))
    {
        AIFlags &= ~u32(AIF_PeekFromCover);
        return 0;
    }

    APathNode* Cover = APathNode::CastObject(CurrentNavPoint);
    if (!Cover || !(Cover->NavFlags & (NAVCOVER_Usable | NAVCOVER_Destination))) return 0;
    const FVector Offset = Cover->Location - AIPawn->Location;
    if (Offset.X * Offset.X + Offset.Y * Offset.Y > kDodgeCoverReachSquared) return 0;

    if (Cover->CoverAlertLevel && GoalList)
    {
        struct
        {
            UObject* Goal;
        } Current{nullptr};
        RaiseTarsisEvent(GoalList, TARSIS_GetCurrent, &Current);
        UEGoalMain* Goal = UEGoalMain::CastObject(Current.Goal);
        if (Goal && Goal->GoalType == kDodgeAttackGoalType) Goal->GoalMoveFlags = Cover->CoverAlertLevel;
    }

    // Each new peek state lasts a random time between the pawn's two.
    auto DrawNextPeek = [this]
    {
        const AEAIPawn* Peeker = AEAIPawn::CastObject(AIPawn);
        const float Min = Peeker ? Peeker->PeekTimeMin : 0.0f;
        const float Max = Peeker ? Peeker->PeekTimeMax : 0.0f;
        NextPeekTime = Level->LevelTime + Min + appFrand() * (Max - Min);
    };
    if (!(AIFlags & AIF_PeekFromCover))
    {
        if (Level->LevelTime > NextPeekTime)
        {
            AIFlags |= AIF_PeekFromCover;
            DrawNextPeek();
        }
        return 0;
    }

    FTraceHit Hit;
    Level->TraceLine(Hit, AIPawn, Actor->Location, Cover->Location, kDodgeLineTraceFlags, kZeroVector);
    // A clear shot while the enemy is in view: no peek.
    if ((!Hit.Actor || Hit.Actor == Actor) && (AIFlags & AIF_EnemyVisible)) return 0;

    u8 Side = 0;
    if (AIPawn->EPawnFlags & EPAWN_AttacksOverCover)
    {
        const FVector Spot = Cover->Location + appRotatorForward(Cover->Rotation) * kDodgeOverCoverReach;
        Side = Level->IsSpotFreeForActor(Spot, AIPawn->CylinderExtent(), true, true, AIPawn, true) ? 1 : 2;
    }
    else
    {
        APawn* Enemy = (Actor->KindFlags & KF_Pawn) ? static_cast<APawn*>(Actor) : nullptr;
        AEPlayerController* Gunner = Enemy ? AEPlayerController::CastObject(Enemy->Controller) : nullptr;
        if (Gunner && (Gunner->TurretFlags & EPLAYERTURRET_Manned) && Gunner->UsedTurret)
            Side = FindFreeSpotAroundDirection(Cover, Gunner->UsedTurret->Location, Gunner->UsedTurret);
        else
            Side = FindFreeSpotAroundDirection(Cover, Actor->Location, nullptr);
    }
    if (Level->LevelTime > NextPeekTime)
    {
        AIFlags &= ~u32(AIF_PeekFromCover);
        DrawNextPeek();
    }
    return Side;
}

s32 AEAIController::SeeDesignatedTarget(AActor* Actor, const FVector& Eye, const FVector& View)
{
    APawn* Target = APawn::CastObject(Actor);
    ATarsisLevelInfo* Info = ATarsisLevelInfo::CastObject(LevelInfo);
    APawn* Record = Info ? Info->DesignatedTarget : nullptr;
    AActor* Vision = AIPawn ? AIPawn->VisionRecord : nullptr;
    if (!Target || !Record || !Vision || Vision->Owner != AIPawn || Target->Controller != Record->Controller)
        return -1;
    if (!(Vision->KindFlags & EPAWNVISION_Enabled)) return 0;

    const FVector Toward = Actor->Location - Eye;
    const FRotator ViewRotation = View.ToRotator();
    const FRotator TowardRotation = Toward.ToRotator();
    const s32 Yaw = std::abs(s32(s16(ViewRotation.Yaw - TowardRotation.Yaw)));
    const s32 Pitch = s16(TowardRotation.Pitch - ViewRotation.Pitch);
    if (!(float(Yaw) < AIPawn->PeripheralAngle / 360.0f * 65536.0f)) return 0;
    if (Pitch >= 0 && float(Pitch) < AIPawn->SightSteepLimit / 360.0f * 65536.0f) return 1;
    if (Pitch <= 0 && float(Pitch) > -AIPawn->SightShallowLimit / 360.0f * 65536.0f) return 1;
    return std::abs(Pitch) <= kDesignatedSteepestPitch && Toward.SizeSquared() <= kDesignatedNearSquared;
}

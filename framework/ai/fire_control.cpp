// Fire control and the combat roll of the AI controller: which hand fires
// and when, the group's one shooter, a player's turret looked through, the
// line of fire with the cover points it blocks, the weapon's "Fire"; and the
// roll the attack goals start away from danger. A fire decision costs at
// most one trace, a roll at most two.
#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"
#include "framework/game_info.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"

#include "engine/actor/engine_events.h"
#include "engine/gameplay/info.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include "core/math/math_constants.h"

#include <algorithm>

namespace
{
// A dual wielder's shots are at least this far apart (level seconds); one
// weapon fires in windows of this length.
constexpr float kDualShotPace = 0.08f;
constexpr float kBurstWindow = 0.3f;
// A cover point from which the line of fire was blocked stays blocked this
// long (seconds).
constexpr float kCoverBlockedTime = 5.0f;
constexpr u32 kFireLineTraceFlags = TRACE_Blocking | TRACE_BoundPrimitivesB | TRACE_GroupA;
constexpr s32 kShotRingLength = 5;
// ControllerFlags bit 31 of a player's controller: the player crouches, and
// the aim goes half its height lower.
constexpr u32 kCrouchAimFlag = 0x80000000u;
// The roll: how far it goes, its trace, the random test (r in 0..249 against
// 2.5 x the roll chance), the distance band of the dive while moving to a
// point, and the dive's sideways test.
constexpr float kRollDistance = 220.0f;
constexpr u32 kRollTraceFlags = TRACE_Pawns | TRACE_Level | TRACE_ActorsC | TRACE_SingleResult;
constexpr s32 kRollDraw = 250;
constexpr float kRollChanceScale = 2.5f;
constexpr float kDiveBandLowSquared = 48400.0f; // exclusive
constexpr float kDiveBandHighSquared = 58400.0f;
constexpr float kDiveSidewaysDot = 0.3f;
constexpr s32 kAttackRollDivisor = 5;
constexpr u8 kGoalMoveAttacking = 17;
constexpr u8 kGoalAttack = 7;

bool IsShootingCover(AActor* Cover)
{
    return Cover && (Cover->RuntimeFlags & COVER_ShootingPosition);
}

// The horizontal unit forward axis of Pawn and its right-hand side
// (forward x up).
FVector RollSide(AEPawn* Pawn)
{
    FVector Forward = Pawn->ForwardAxis();
    Forward.Z = 0.0f;
    return Forward.NormalOrZero().Cross(FVector{0.0f, 0.0f, 1.0f, 0.0f});
}
} // namespace

// --- The fire decision.

void AEAIController::FireAtTarget(AActor* Target, s32 bForce, s32 bUseFireEnd, const FVector& AimOverride)
{
    AEPawn* Shooter = AIPawn;
    if (!Shooter) return;
    const float Now = Level->LevelTime;

    // 1. The hand and a dual wielder's pace.
    const bool bDual = Shooter->Weapon && Shooter->SecondWeapon && Shooter->Weapon != Shooter->SecondWeapon;
    AEWeapon* Weapon = Shooter->Weapon;
    if (bDual)
    {
        const bool bSecondHand = (Shooter->PawnFlags & PAWN_DualFireToggle) != 0;
        if (bSecondHand) Weapon = Shooter->SecondWeapon;
        if (Now > NextShotTime || NextShotTime == 0.0f)
        {
            AIFlags |= AIF_MayFire;
            NextShotTime =
                Now + (bSecondHand ? std::max(Weapon->FireInterval, kDualShotPace) : kDualShotPace);
        }
        else
            AIFlags &= ~u32(AIF_MayFire);
    }

    // 2. One shooter a group. Mended: a controller without a group (or
    // without a member list) counts as its group's only shooter.
    if (!IsFiringTurnFree()) return;
    APawn* TargetPawn = AsPawn(Target);
    if (TargetPawn && (TargetPawn->PawnFlags & PAWN_NotShotAt)) return;
    ATarsisLevelInfo* Info = ATarsisLevelInfo::CastObject(LevelInfo);
    if ((AIFlags & AIF_FireSuppressed) || !Target || !(AIFlags & AIF_FrameAction) ||
        (Shooter->AnimFlags & EPAWNANIM_NoMoveAnims) || (!bForce && !bUseFireEnd) ||
        (Info && (Info->TarsisLevelFlags & TARSISLEVEL_NoAIFire)) || (AIFlags & AIF_FireDisabled))
    {
        AIFlags &= ~u32(AIF_FireSuppressed);
        return;
    }

    // 5. A player on a turret: the shot goes at what the turret aims at.
    APawn* SeenPawn = nullptr;
    AEPlayerController* Player =
        TargetPawn ? AEPlayerController::CastObject(TargetPawn->Controller) : nullptr;
    static const FName UseTurret = FName::FromText("s_PlayerUseTurret", 1);
    if (Player && Player->UsedTurret && Player->IsInState(UseTurret))
    {
        struct
        {
            AActor* Target;
        } Parms{nullptr};
        RaiseTarsisEvent(Player->UsedTurret, TARSIS_GetTarget, &Parms);
        Target = Parms.Target;
        SeenPawn = TargetPawn;
    }

    // 6-8. Readiness and the one-weapon burst windows.
    ShootTarget = Target;
    if (!Shooter->CanUseWeaponNow())
    {
        AIFlags &= ~u32(AIF_FireSuppressed);
        return;
    }
    auto OpenBurstWindow = [&]
    {
        if (bDual) return;
        if (Now >= BurstTime || BurstTime == 0.0f)
        {
            AIFlags |= AIF_MayFire;
            BurstTime = Now + kBurstWindow;
        }
    };
    if (!bDual && BurstTime == 0.0f) AIFlags &= ~u32(AIF_MayFire);
    if (!(AIFlags & AIF_MayFire))
    {
        AIFlags &= ~u32(AIF_FireSuppressed);
        OpenBurstWindow();
        return;
    }

    // 9. Fire start; the window closes after its time.
    FVector FireStart = Shooter->Location;
    if (Weapon)
    {
        struct
        {
            FVector Start;
        } Parms{kZeroVector};
        RaiseTarsisEvent(Weapon, TARSIS_GetFireStart, &Parms);
        FireStart = Parms.Start;
    }
    AimPoint = kZeroVector;
    AimTargetActor = nullptr;
    if (!bDual && Now > BurstTime)
    {
        AIFlags &= ~u32(AIF_MayFire);
        BurstTime = Now + kBurstWindow;
    }

    // 10. Whether to shoot.
    bool bShoot;
    if (bUseFireEnd)
    {
        bShoot = Weapon != nullptr;
        if (Weapon)
        {
            struct
            {
                u32 bUseEnd;
                FVector End;
            } Parms{1, kZeroVector};
            RaiseTarsisEvent(Weapon, TARSIS_GetFireEnd, &Parms);
            AimPoint = Parms.End;
        }
    }
    else
        bShoot = !SeenPawn || ((SeenPawn->KindFlags & KF_PlayerKind) && AimAtPlayerPawn(SeenPawn));

    if (!bShoot && !bForce)
    {
        AIFlags &= ~u32(AIF_FireSuppressed);
        OpenBurstWindow();
        return;
    }

    // 11. The aim, the cone, the line of fire.
    if (!bUseFireEnd && (AIFlags & AIF_EnemyVisible)) AimDirection = kZeroVector;
    if (!IsZero(AimOverride))
        AimPoint = AimOverride;
    else if (IsZero(AimPoint) && Target)
    {
        AimPoint = Target->Location;
        if (Target->KindFlags & KF_AimTarget) AimTargetActor = Target;
    }
    bool bFired = false;
    if (Shooter->IsTargetInWeaponCone(AimPoint, bUseFireEnd))
    {
        FTraceHit Hit;
        if (!Level->TraceLine(Hit, Shooter, FireStart, AimPoint, kFireLineTraceFlags, kZeroVector))
        {
            AActor* HitActor = Hit.Actor;
            bool bBlocked;
            if (APawn* HitPawn = AsPawn(HitActor))
            {
                AEPawn* HitEPawn = AEPawn::CastObject(HitPawn);
                const bool bHeld = HitEPawn && (HitEPawn->HoldFlags & EPAWNHOLD_Held);
                bBlocked = !((HitPawn->KindFlags & KF_PlayerKind) && !bHeld);
            }
            else
                bBlocked = SeenPawn || !HitActor || !(HitActor->KindFlags & KF_FireTransparent);
            if (bBlocked)
            {
                AIFlags &= ~u32(AIF_FireSuppressed);
                AActor* Cover = CurrentNavPoint;
                if (Cover && !(Cover->RuntimeFlags & COVER_Blocked) &&
                    (!IsShootingCover(Cover) || ((Shooter->EPawnFlags & EPAWN_AlertLevelLocked) &&
                                                 !(Shooter->AnimFlags & EPAWNANIM_NoMoveAnims))))
                {
                    Cover->RuntimeFlags |= COVER_Blocked;
                    Cover->TimerInterval = kCoverBlockedTime;
                    if (LevelInfo->TimerWaitList) LevelInfo->TimerWaitList->Append(Cover);
                }
                return;
            }
        }
        AIFlags |= AIF_FiringTurn;
        if (Weapon) RaiseTarsisEvent(Weapon, TARSIS_Fire);
        bFired = true;
    }
    else
        AIFlags &= ~u32(AIF_FireSuppressed);
    // Mended: an index script left outside the ring restarts it instead of
    // writing past it.
    ShotIndex = ShotIndex >= 0 && ShotIndex < kShotRingLength - 1 ? ShotIndex + 1 : 0;
    ShotHistory[ShotIndex] = bFired ? 1 : 0;
}

bool AEAIController::AimAtPlayerPawn(APawn* Target)
{
    AimPoint = Target->Location;
    if ((Target->KindFlags & KF_PlayerKind) && Target->Controller &&
        (Target->Controller->ControllerFlags & kCrouchAimFlag))
        AimPoint.Z -= Target->CollisionHeight * 0.5f;
    AimTargetActor = Target;
    return (ControllerFlags & CTRL_PlayerSeen) != 0;
}

// --- The roll.

namespace
{
// The roll state's labels, made once.
FName RollLabel(bool bRight)
{
    static const FName Left = FName::FromText("RollLeft", 1);
    static const FName Right = FName::FromText("RollRight", 1);
    return bRight ? Right : Left;
}

// Enters the roll state at Label and steps along Offset: the pawn rolls
// until script clears the bit.
void EnterRoll(AEAIController* AI, FName Label, const FVector& Offset, u8 AlertLevel)
{
    static const FName RollState = FName::FromText("s_Roll", 1);
    AEPawn* Pawn = AI->AIPawn;
    Pawn->GotoStateAndLabel(RollState, Label);
    Pawn->EPawnFlags |= EPAWN_ScriptedMove;
    AI->MoveKind = AlertLevel;
    Pawn->RollOffset = Offset;
    AI->MoveStepAlong(Pawn->RollOffset);
}

// Sends the pawn rolling toward Point when the way there is clear (the
// request to dodge is then met); false when it is blocked.
bool StartRollToward(AEAIController* AI, const FVector& Point, bool bRight, u8 AlertLevel)
{
    AEPawn* Pawn = AI->AIPawn;
    FTraceHit Hit;
    if (!AI->Level->TraceLine(Hit, Pawn, Point, Pawn->Location, kRollTraceFlags, kZeroVector)) return false;
    AI->AIFlags &= ~u32(AIF_OrderB);
    EnterRoll(AI, RollLabel(bRight), Point - Pawn->Location, AlertLevel);
    return true;
}
} // namespace

bool AEAIController::TryRoll(UEGoalMain* Goal)
{
    AEPawn* Roller = AIPawn;
    if (!Roller || !Goal || Roller->Health <= 0) return false;
    // A roll runs until script clears the bit: only its step here.
    if (Roller->EPawnFlags & EPAWN_ScriptedMove)
    {
        MoveKind = Goal->GoalMoveFlags;
        MoveStepAlong(Roller->RollOffset);
        return true;
    }
    AEAIPawn* Member = AEAIPawn::CastObject(Roller);
    if (Member && (Member->StrategyFlags & STRATPAWN_Busy)) return false;
    const s32 Draw = appRand() % kRollDraw;
    const s32 Chance = s32(float(Roller->RollChance) * kRollChanceScale);

    if (AIFlags & AIF_OrderB)
    {
        if (!IsZero(DodgeFromLocation) && Draw < Chance)
        {
            const FVector Side = RollSide(Roller);
            const FVector Toward = (DodgeFromLocation - Roller->Location).NormalOrZero();
            const bool bRight = Side.Dot(Toward) > 0.0f;
            const FVector Point =
                bRight ? Roller->Location - Side * kRollDistance : Roller->Location + Side * kRollDistance;
            if (StartRollToward(this, Point, bRight, Goal->GoalMoveFlags))
            {
                if (IsShootingCover(CurrentNavPoint)) ReleaseNavPoints();
                return true;
            }
        }
        AIFlags &= ~u32(AIF_OrderB);
        return false;
    }
    if (Draw >= Chance) return false;
    const float DistanceSquared = (Goal->GoalLocation - Roller->Location).SizeSquared();

    if (Goal->GoalType == kGoalMoveAttacking)
    {
        if (!(DistanceSquared > kDiveBandLowSquared && DistanceSquared <= kDiveBandHighSquared)) return false;
        if (IsZero(Roller->Velocity) || !IsShootingCover(CurrentNavPoint)) return false;
        const FVector Forward = Roller->ForwardAxis();
        const FVector Along = Roller->Velocity.NormalOrZero();
        const float Dot = Forward.Dot(Along);
        if (!(Dot > -kDiveSidewaysDot && Dot < kDiveSidewaysDot)) return false;
        EnterRoll(this, RollLabel(Forward.Cross(Along).Z >= 0.0f), Roller->Velocity, Goal->GoalMoveFlags);
        return true;
    }
    if (Goal->GoalType == kGoalAttack)
    {
        if (!IsZero(Roller->Velocity) || Draw >= Chance / kAttackRollDivisor) return false;
        if (!CurrentNavPoint || IsShootingCover(CurrentNavPoint)) return false;
        AEPlayerController* Player =
            GameInfo ? AEPlayerController::CastObject(GameInfo->PlayerController) : nullptr;
        if (!Player || Player->LockedTarget != Roller) return false;
        struct
        {
            u32 bPressing;
        } Parms{0};
        RaiseTarsisEvent(Player, ENGINE_PressingFireWeapon, &Parms);
        if (!Parms.bPressing) return false;
        const FVector Side = RollSide(Roller) * kRollDistance;
        return StartRollToward(this, Roller->Location + Side, false, Goal->GoalMoveFlags) ||
               StartRollToward(this, Roller->Location - Side, true, Goal->GoalMoveFlags);
    }
    return false;
}

// The AI controller's tick: the per-frame clears, the state code, the enemy
// registration, the perception pass that the game info staggers over three
// frames (the sight test orders its checks from cheap to dear and traces
// once, last), the memory of the player's last known place, the upper-body
// aim and the memory and pattern upkeep. A tick allocates nothing but the
// "_plog" text of a new sighting.
#include "framework/ai/ai_controller.h"
#include "framework/ai/patterns.h"

#include "core/base/program_variant.h"
#include "engine/actor/engine_events.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"

#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/script/script.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Kind 1 ends the tick after the clears, before any state code. Kind 2 adds the perception pass to
// the full tick, and other values run the full tick without it.
constexpr s32 kTickKindClearsOnly = 1;
constexpr s32 kTickKindPerceive = 2;
constexpr u8 kPhysRootMotionMode = 9;
constexpr u8 kPhysCullMode = 4; // with mode 0: the controller modes the distance cull applies to
constexpr float kCullDrawnWithin = 5.0f;
constexpr u32 kSightTraceFlags =
    TRACE_Movers | TRACE_Level | TRACE_ActorsB | TRACE_ActorsC | TRACE_SingleResult | TRACE_GroupB;
constexpr float kSightTargetRaise = 30.0f;
constexpr float kSightPi = 3.1415925f; // the view cone's own constant
constexpr float kAimLimitDegrees = 70.0f;

// Event on Receiver unless it is a probe event its current state does not
// probe ("Tick", "SeePlayer" and "EnemyNotVisible" are).
void RaiseTickEvent(UObject* Receiver, FName Event, void* Parms = nullptr)
{
    if (appProbeDelivers(Receiver, Event)) RaiseTarsisEvent(Receiver, Event, Parms);
}

// An event whose one parameter is a pawn ("SeePlayer", "SeeTock",
// "AddEnemyToList").
void RaisePawnArgEvent(UObject* Receiver, FName Event, APawn* Pawn)
{
    struct
    {
        APawn* Pawn;
    } Parms{Pawn};
    RaiseTickEvent(Receiver, Event, &Parms);
}

} // namespace

s32 AEAIController::Tick(float DeltaTime, s32 TickType)
{
    // These resets stand before the early returns, so a suspended or culled pawn does not carry
    // last tick's move request over.
    MoveRequest = nullptr;
    WalkDestination = kZeroVector;
    RestorePassedActorCollision();
    // Mended: a controller without its pawn skips the pawn's steps (its
    // flags were read unguarded) and still runs its state code.
    if (AIPawn && (AIPawn->PawnFlags & PAWN_TickSuspended) && AIPawn->PhysicsMode != kPhysRootMotionMode)
        return 1;
    AIFlags &= ~u32(AIF_FrameAction);
    if (AIPawn) AIPawn->EPawnFlags &= ~u32(EPAWN_SuppressTurnAnims);
    StampTickParity();

    // A marked controller in one of the two culled modes goes on only if its pawn was drawn
    // lately. A pawn last drawn at 12 still ticks at 17 (5 <= 5) but stops here at 18. A
    // controller without a pawn is culled too.
    if ((RuntimeFlags & RF_DormancyMark) && (PhysicsMode == PHYS_None || PhysicsMode == kPhysCullMode) &&
        !(AIPawn && Level->LevelTime - AIPawn->LastDrawnTime <= kCullDrawnWithin))
        return 1;

    // Both are zeroed before the state code runs, so a value found in them further down was set
    // during this tick. The aim step below relies on that to tell an explicit aim from none.
    AimDirection = kZeroVector;
    FocusPoint = kZeroVector;
    if (AIPawn) TickRotation = AIPawn->Rotation;
    if (TickType == kTickKindClearsOnly) return 1;

    alignas(16) u8 TickParms[16] = {};
    std::memcpy(TickParms, &DeltaTime, sizeof(DeltaTime));
    RaiseTickEvent(this, FName(NAME_Tick), TickParms);
    RunStateCode(DeltaTime);
    if (TimerInterval > 0.0f) UpdateTimers(DeltaTime);

    StepAsideVelocity = kZeroVector;
    AIFlags &= ~u32(AIF_AccelerateAlongVelocity);

    APlayerController* PlayerController = GameInfo ? GameInfo->PlayerController : nullptr;
    const bool bNeverFar = AIPawn && (AIPawn->PawnFlags & PAWN_NeverFar);
    // Reach alone decides here, with no trace or view angle, so the player's controller hears of a
    // pawn that may not see it. Squares are compared to spare the root.
    if (AIPawn && !bNeverFar && PlayerController && PlayerController->Pawn)
    {
        const float Reach = AIPawn->SightRadius;
        if ((PlayerController->Pawn->Location - AIPawn->Location).SizeSquared() < Reach * Reach)
            RaisePawnArgEvent(PlayerController, TARSIS_AddEnemyToList, AIPawn);
    }

    AEPlayerController* Player = AEPlayerController::CastObject(PlayerController);
    // A slot of -1 perceives on every slot's turn. GameInfo needs no null test of its own, because
    // Player was obtained through it.
    if (TickType == kTickKindPerceive && AIPawn && AIPawn->Health > 0 && GroupAI &&
        !(AIFlags & AIF_NoPerception) && Player && Player->Pawn && Player->Pawn->Health > 0 && !bNeverFar &&
        (PerceptionSlot == GameInfo->CurrentPerceptionSlot || PerceptionSlot == -1))
        PerceivePlayer(Player, DeltaTime);

    if (AIPawn && !(AIPawn->EPawnFlags & EPAWN_SkipTickTurn) && IsPawnRecentlyDrawn() && !bNeverFar)
    {
        // An aim set directly wins over the focus point, which only supplies a direction when no
        // aim was given.
        if (IsZero(AimDirection) && !IsZero(FocusPoint))
        {
            FVector Eye = AIPawn->Location, View = kZeroVector;
            AIPawn->GetEyePoint(Eye, View);
            AimDirection = (FocusPoint - Eye).NormalOrZero();
        }
        // With neither set, the last aim is reused for a single tick. If tick 1 aims along A and
        // later ticks set nothing, tick 2 uses A and empties the memory, and tick 3 goes on with a
        // zero direction.
        if (IsZero(AimDirection) && !IsZero(LastAimDirection))
        {
            AimDirection = LastAimDirection;
            LastAimDirection = kZeroVector;
        }
        else
            LastAimDirection = AimDirection;
        UpdateAim();
    }

    UpdatePersonalityBlend();
    if (AIPawn)
    {
        // Turn animations advance at half the frame time.
        const float FrameDelta = GTickDeltaTime;
        GTickDeltaTime = FrameDelta * 0.5f;
        AIPawn->UpdateTurnAnims();
        // The frame time is a global, so it has to be put back before any later code reads it.
        GTickDeltaTime = FrameDelta;
    }

    // At most one expired entry goes per tick, so two that expire together take two ticks. Leaving
    // the loop also keeps the index from being used on the shortened list.
    for (s32 i = 0; i < MemoryList.Num(); i++)
        if (MemoryList[i].ExpiryTime < Level->LevelTime)
        {
            MemoryList.Remove(i);
            break;
        }

    AEPattern* Pattern = GroupAI ? GroupAI->ActivePattern : nullptr;
    if (Pattern && Pattern->StateFrame)
        if (u32* Copy = Pattern->LatentActionCopy()) *Copy = u32(Pattern->StateFrame->LatentAction);
    return 1;
}

// Dereferences GameInfo, GroupAI and the player's pawn without tests, so a caller must make the
// checks that Tick makes first.
void AEAIController::PerceivePlayer(AEPlayerController* Player, float DeltaTime)
{
    GameInfo->PerceptionWorkCount++;
    APawn* PlayerPawn = Player->Pawn;
    // With the hint set, the pass only raises one of the two events. It stores no seen flag or
    // enemy and skips the companion and the countdown.
    if (Player->PlayerFlags & EPLAYER_PerceptionHint)
    {
        if ((ControllerFlags & (CTRL_PlayerSeen | CTRL_CompanionSeen)) || CanSeeActor(PlayerPawn))
            RaisePawnArgEvent(this, FName(NAME_SeePlayer), PlayerPawn);
        else
            RaiseTickEvent(this, FName(NAME_EnemyNotVisible));
        return;
    }

    // Sampled before the flag is set below, so the group is notified only on the first sighting.
    // While the flag stands, CanSeeActor is not called and the player's last seen location follows
    // the pawn even behind walls.
    const bool bPlayerKnown = (ControllerFlags & CTRL_PlayerSeen) != 0;
    if (bPlayerKnown || CanSeeActor(PlayerPawn))
    {
        ControllerFlags |= CTRL_PlayerSeen;
        RaisePawnArgEvent(this, FName(NAME_SeePlayer), PlayerPawn);
        CurrentEnemy = PlayerPawn;
        Player->LastSeenLocation = PlayerPawn->Location;
        if (!bPlayerKnown) GroupAI->NoticeActor(PlayerPawn);
    }

    AEAIController* Companion = AEAIController::CastObject(Player->CompanionController);
    APawn* CompanionPawn = Companion ? Companion->AIPawn : nullptr;
    // The companion follows the same rule: one successful sight test sets the flag, and later
    // passes raise the event without testing again.
    if (!(ControllerFlags & CTRL_CompanionSeen))
    {
        if (CompanionPawn && CanSeeActor(CompanionPawn))
        {
            ControllerFlags |= CTRL_CompanionSeen;
            RaisePawnArgEvent(this, ENGINE_SeeTock, CompanionPawn);
            GroupAI->NoticeActor(CompanionPawn);
        }
    }
    else if (CompanionPawn)
        RaisePawnArgEvent(this, ENGINE_SeeTock, CompanionPawn);

    if (!(ControllerFlags & (CTRL_PlayerSeen | CTRL_CompanionSeen)))
        RaiseTickEvent(this, FName(NAME_EnemyNotVisible));

    // Only a positive countdown runs, and it ends at exactly -1 so that expiry differs from a
    // timer at 0. With 0.1 left and a DeltaTime of 0.25 it would reach -0.15 and is stored as -1.
    if (CountdownTime > 0.0f)
    {
        CountdownTime -= DeltaTime;
        if (CountdownTime <= 0.0f) CountdownTime = -1.0f;
    }
}

bool AEAIController::CanSeeActor(AActor* Actor)
{
    // A missing AI pawn sees nothing, as every other missing piece.
    if (!Actor || !Pawn || Pawn->Health <= 0 || !AIPawn) return false;
    APawn* AsPawn = APawn::CastObject(Actor);
    // Something without the pawn kind flag is refused, unless it casts to a pawn marked
    // PAWN_NeverFar.
    if (!(Actor->KindFlags & KF_Pawn) && !(AsPawn && (AsPawn->PawnFlags & PAWN_NeverFar))) return false;
    const float Reach = AIPawn->SightRadius;
    if ((Actor->Location - AIPawn->Location).SizeSquared() > Reach * Reach) return false;

    FVector Eye = AIPawn->Location, View = kZeroVector;
    AIPawn->GetEyePoint(Eye, View);
    // A result of -1 means the designated-target rule does not apply and the ordinary tests go on.
    // 0 or 1 is final, and skips the elevation limits and the trace below.
    if (GBuildSinglePlayer)
        if (const s32 Designated = SeeDesignatedTarget(Actor, Eye, View); Designated >= 0)
            return Designated != 0;
    if (GameInfo) GameInfo->PerceptionWorkCount++;
    FVector Toward = Actor->Location - Eye;
    Toward.NormalizeAndCopy();

    // The angle tests guard only the first sighting. Once the enemy is visible it stays so in any
    // direction, as long as it is within reach and the trace is clear.
    if (!(AIFlags & AIF_EnemyVisible))
    {
        // Rejects whatever lies more than 90 degrees off the view, even a target so close that
        // InViewCone would accept it.
        if (View.Dot(Toward) < 0.0f) return false;
        if (!InViewCone(Eye, View, Actor->Location, AIPawn->PeripheralAngle, Actor->CollisionRadius))
            return false;
        const float ViewElevation = appElevationDegrees(View);
        const float TargetElevation = appElevationDegrees(Toward);
        // The allowed difference depends on its sign. With the view at 10 degrees, a target at 35
        // is tested as 25 against the steep limit, and one at -5 as 15 against the shallow limit.
        if (ViewElevation <= TargetElevation)
        {
            if (TargetElevation - ViewElevation > AIPawn->SightSteepLimit) return false;
        }
        else if (ViewElevation - TargetElevation > AIPawn->SightShallowLimit)
            return false;
    }

    FTraceHit Hit;
    const FVector Raised = Actor->Location + FVector{0.0f, 0.0f, kSightTargetRaise, 0.0f};
    // A true result counts as a free line. Otherwise the target is still seen if the hit names no
    // actor or names the target itself, while another actor in between hides it.
    if (Level->TraceLine(Hit, AIPawn, Raised, Eye, kSightTraceFlags, kZeroVector)) return true;
    return !Hit.Actor || Hit.Actor == Actor;
}

// HalfAngle is in degrees, measured from the axis to the edge. For 60 degrees (1.047 radians), a
// target 70 degrees off (1.222) with radius 50 at distance 100 has a spread of asin(0.5) = 0.524,
// and 1.222 - 0.524 = 0.698 puts it inside.
bool AEAIController::InViewCone(const FVector& Eye, const FVector& Direction, const FVector& Target,
                                float HalfAngle, float Radius)
{
    const float Half = std::fabs(HalfAngle) / 180.0f * kSightPi;
    const FVector Offset = Target - Eye;
    const float Distance = Offset.Size();
    if (Distance < Radius) return true;
    // Clamped: rounding may carry the dot product of two unit vectors past 1.
    const float Cosine = std::clamp(Offset.NormalOrZero().Dot(Direction.NormalOrZero()), -1.0f, 1.0f);
    const float Angle = std::acos(Cosine);
    if (Angle < Half) return true;
    // The target's sphere reaching into the cone (0 for a point at the eye).
    const float Spread = Distance > 0.0f ? std::asin(std::min(Radius / Distance, 1.0f)) : 0.0f;
    return Angle - Spread <= Half;
}

void AEAIController::UpdateLastKnownPlayerLocation(AActor* Actor, s32 bVisible, s32 bForce)
{
    if (!Actor) return;
    const float Now = Level->LevelTime;
    // A forced update refreshes only the place and its time. The visible flag and the first-seen
    // time stay as they were.
    if (bForce)
    {
        LastSeenTime = Now;
        LastKnownPlayerLocation = Actor->Location;
        return;
    }
    // Has to run before the flag is rewritten below, since the old flag is what shows that sight
    // was just gained.
    if (!(AIFlags & AIF_EnemyVisible) && bVisible)
    {
        PlayerUnseenTime = 0.0f;
        APawn* AsPawn = APawn::CastObject(Actor);
        if (AEPlayerController* Player =
                AsPawn ? AEPlayerController::CastObject(AsPawn->Controller) : nullptr)
            Player->LastSeenLocation = Actor->Location;
    }
    AIFlags = bVisible ? AIFlags | AIF_EnemyVisible : AIFlags & ~u32(AIF_EnemyVisible);
    if (!bVisible)
    {
        // After sight is lost the known place keeps following the actor for MemoryDuration. With a
        // last sighting at 20 and a memory of 3 it still moves at 22.5 and freezes from 23.
        // LastSeenTime is not renewed here, or the memory would never run out.
        const float Memory = AIPawn ? AIPawn->MemoryDuration : 0.0f;
        if (LastSeenTime > 0.0f && Now - LastSeenTime < Memory) LastKnownPlayerLocation = Actor->Location;
        return;
    }
    if (FirstSeenTime == 0.0f) FirstSeenTime = Now;
    struct
    {
        FString Text;
    } Log{FString("UPDATE LastKnownPlayerLocation")};
    RaiseTarsisEvent(this, TARSIS__plog, &Log);
    LastKnownPlayerLocation = Actor->Location;
    LastSeenTime = Now;
}

void AEAIController::UpdateAim()
{
    if (!AIPawn) return;
    const FVector Forward = AIPawn->ForwardAxis();
    // The heading comes from the pawn and only Z survives from the requested aim. With forward (1,
    // 0, 0) and an aim of (0, 0.8, 0.6) the result is (1, 0, 0.6) before scaling, about (0.86, 0,
    // 0.51) after it.
    AimDirection.X = Forward.X;
    AimDirection.Y = Forward.Y;
    AimDirection.NormalizeAndCopy();
    FVector Flat{AimDirection.X, AimDirection.Y, 0.0f, 0.0f};
    Flat.NormalizeAndCopy();

    static const FName ShoulderBone = FName::FromText("B R UpperArm");
    FCoords Shoulder = GMathConstants.IdentityCoords;
    AIPawn->GetBoneCoords(ShoulderBone, Shoulder, 0);
    // Without a target no aim mode is selected here, though AimDirection has already been turned
    // to the pawn's heading.
    if (!Target) return;

    struct
    {
        FVector Point;
    } AimPoint{kZeroVector};
    RaiseTarsisEvent(Target, ENGINE_getAimPoint, &AimPoint);
    const FVector Aim = (AimPoint.Point - Shoulder.Origin).NormalOrZero();
    struct
    {
        float Angle;
    } MaxAngle{0.0f};
    RaiseTarsisEvent(this, TARSIS_GetMaximumAimAngle, &MaxAngle);

    static const FName AlertState = FName::FromText("s_alert");
    // The first mode aims from the shoulder at the target's point, limited by the script's angle
    // to both sides: an answer of 40 gives -40 to 40. The second follows AimDirection within the
    // fixed limits.
    if ((!appIsOtherState(this, AlertState) && AIPawn->AnimKind != 0) || IsZero(AimDirection))
        AIPawn->SelectAimModeEx(1, Aim, Forward, 0.0f, 0.0f, -MaxAngle.Angle, MaxAngle.Angle);
    else
        AIPawn->SelectAimMode(0, AimDirection.NormalOrZero(), Flat, -kAimLimitDegrees, kAimLimitDegrees,
                              -kAimLimitDegrees, kAimLimitDegrees);
}

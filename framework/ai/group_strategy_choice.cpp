// A group's strategy choice in the single-player program (the kidnap and
// turret reactions, the kidnap limit), the member queries that find the
// member nearest the player and the free turret a member should take, and
// the refresh of a member's eight AI property values before the weighted
// strategy scores it. The multiplayer program keeps the plain calm/alert
// choice, answers none to the queries and keeps the property values.
#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/patterns.h"
#include "framework/ai/strategies.h"

#include "core/base/program_variant.h"
#include "core/base/runtime_helpers.h"
#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/tarsis.h"

#include <cmath>

namespace
{
// The most kidnap strategies a group starts.
constexpr s32 kGroupKidnapLimit = 30;
// Squared reach of the turret search: 1500 units.
constexpr double kStrategyTurretReachSquared = 1500.0 * 1500.0;
// Below this move speed the time-to-reach values are 0.
constexpr float kStrategyMinSpeed = 0.001f;
// The move kind whose speed the property refresh asks for.
constexpr u8 kStrategyMoveKind = 4;
// "GrenadeArmed": the distance band, and the facing the pawn needs.
constexpr float kGrenadeMinDistance = 500.0f;
constexpr float kGrenadeMaxDistance = 850.0f;
constexpr float kGrenadeFacingDot = 0.95f;
// "CloseCombat": the reach, and the close-combat words' bit.
constexpr float kCloseCombatReach = 150.0f;
constexpr u32 kCloseCombatBit = 0x2;
// The range PossiblyAttackFromCover is asked about.
constexpr float kCoverAttackRange = 200.0f;

// The property rows, in AIProperties order.
enum EStrategyPropertyRow : s32
{
    SPROP_Health,
    SPROP_TimeToPlayer,
    SPROP_GrenadeArmed,
    SPROP_UseTurret,
    SPROP_TimeToCoverPoint,
    SPROP_TimeToOptimalDistance,
    SPROP_GroupMembersStillAlive,
    SPROP_CloseCombat,
};

// The first player controller of Actor's game-information actor; null when
// a link is missing.
AEPlayerController* StrategyChoicePlayer(const AActor* Actor)
{
    ALevelInfo* Info = Actor ? Actor->LevelInfo : nullptr;
    AGameInfo* Game = Info ? Info->Game : nullptr;
    return Game ? AEPlayerController::CastObject(Game->PlayerController) : nullptr;
}

AEPawn* StrategyChoicePlayerPawn(const AActor* Actor)
{
    AEPlayerController* Player = StrategyChoicePlayer(Actor);
    return Player ? Player->EPawn : nullptr;
}

double SquaredDistance2D(const FVector& A, const FVector& B)
{
    const double X = double(A.X) - double(B.X);
    const double Y = double(A.Y) - double(B.Y);
    return X * X + Y * Y;
}

// The turret's "GetCurrentLocation" answer (the zero vector without one).
FVector AskTurretLocation(UObject* Turret)
{
    struct
    {
        FVector Location;
    } Parms{kZeroVector};
    RaiseTarsisEvent(Turret, TARSIS_GetCurrentLocation, &Parms);
    return Parms.Location;
}

// The pawn nearest the player's pawn (2-D) among the strategy's members that
// Measure accepts (1 measured, 0 skipped, -1 the fallback, the last such
// wins); the fallback when none is measured.
template <class TMeasure> AEAIPawn* NearestMemberToPlayer(const TArray<UObject*>& Members, TMeasure&& Measure)
{
    if (!GBuildSinglePlayer || Members.Num() == 0) return nullptr;
    AEPawn* PlayerPawn = StrategyChoicePlayerPawn(appAssignmentPawn(Members[0]));
    if (!PlayerPawn) return nullptr;
    AEAIPawn* Nearest = nullptr;
    AEAIPawn* Fallback = nullptr;
    double Best = 1e9;
    for (s32 i = 0; i < Members.Num(); i++)
    {
        AEAIPawn* Pawn = appAssignmentPawn(Members[i]);
        if (!Pawn) continue;
        const s32 Kind = Measure(Pawn);
        if (Kind < 0) Fallback = Pawn;
        if (Kind <= 0) continue;
        const double Distance = SquaredDistance2D(PlayerPawn->Location, Pawn->Location);
        if (Distance < Best)
        {
            Best = Distance;
            Nearest = Pawn;
        }
    }
    return Nearest ? Nearest : Fallback;
}
} // namespace

float AskMoveSpeed(AEPawn* Pawn, u8 Kind)
{
    struct
    {
        u8 Kind;
        float Speed;
    } Parms{Kind, 0.0f};
    RaiseTarsisEvent(Pawn, TARSIS_GetMoveSpeed, &Parms);
    return Parms.Speed;
}

// --- The group's choice.

u8 AEGroupAI::GetDesiredStrategyType()
{
    // Bit 0x20 set: the group is calm (not yet alerted). The type held while
    // it is set is AlertedStrategyType (the calm type), the one after it is
    // CalmStrategyType (the alert type): the landed names run the other way.
    const u8 Settled = (GroupFlags & GROUP_Alertable) ? AlertedStrategyType : CalmStrategyType;
    if (!GBuildSinglePlayer) return Settled;
    if (!MemberList || !MemberList->Head || CalmStrategyType == STRATEGY_Idle) return STRATEGY_Idle;
    AEPlayerController* Player = StrategyChoicePlayer(this);
    AEPawn* PlayerPawn = Player ? Player->EPawn : nullptr;
    // Until the alert reaction has run the current strategy stays.
    if (!PlayerPawn || PlayerPawn->Health <= 0 || !(CalmFlags & GROUPCALM_Reached)) return STRATEGY_Idle;
    const u8 Current = CurrentStrategy ? CurrentStrategy->StrategyType : u8(STRATEGY_Idle);
    if (StrategyRequestFlags & GROUPREQ_KeepCurrent)
    {
        StrategyRequestFlags |= GROUPREQ_Update;
        return Current;
    }
    u8 Desired = Settled;
    if ((PlayerPawn->EPawnFlags & EPAWN_PlayerTakeable) && HasKidnapCandidate())
    {
        if (KidnapCount < kGroupKidnapLimit)
            Desired = STRATEGY_Kidnap;
        else
            CalmFlags |= GROUPCALM_KidnapLimit;
    }
    if ((Player->TurretFlags & EPLAYERTURRET_Manned) && Current != AlertedStrategyType)
        Desired = STRATEGY_TurretReaction;
    if (CurrentStrategy && Current == Desired && (CurrentStrategy->StrategyFlags & STRATEGY_Finished))
        Desired = Settled;
    if (Desired == STRATEGY_Kidnap && Current != STRATEGY_Kidnap) KidnapCount++;
    return Desired;
}

s32 (*GHasKidnapCandidate)(AEGroupAI* Group) = nullptr;

s32 AEGroupAI::HasKidnapCandidate()
{
    return GHasKidnapCandidate ? GHasKidnapCandidate(this) : 0;
}

AEAIController* AEGroupAI::GetPlayerTargetEntry()
{
    if (!GBuildSinglePlayer || !MemberList || !MemberList->Head) return nullptr;
    AEAIController* First = AEAIController::CastObject(MemberList->Head->Value);
    AEPawn* PlayerPawn = First ? First->FindPlayerEPawn() : nullptr;
    return PlayerPawn ? FindNearestMember(PlayerPawn->Location, 0) : nullptr;
}

u32 AEGroupAI::execGetPlayerTargetEntry(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<UObject*>(Result, GetPlayerTargetEntry());
}
IMPLEMENT_INDEX_NATIVE(AEGroupAI, GetPlayerTargetEntry, 1519)

// --- The member nearest the player.

UObject* UEStrategyPattern::FindMemberNearestPlayer()
{
    return NearestMemberToPlayer(Members, [](AEAIPawn*) { return 1; });
}

UObject* UEStrategyKidnap::FindMemberNearestPlayer()
{
    return NearestMemberToPlayer(
        Members,
        [](AEAIPawn* Pawn) -> s32
        {
            AEAIController* Controller = AEAIController::CastObject(Pawn->Controller);
            if (!Controller || !(Pawn->EPawnFlags0 & EPAWN0_Ready)) return 0;
            // Bit 1 of the state word (the bit the player's
            // pawn carries as EPAWN_PlayerTakeable), or a
            // blocked controller: only the fallback.
            if ((Pawn->EPawnFlags & EPAWN_PlayerTakeable) || (Controller->AIFlags & AIF_Blocked)) return -1;
            return 1;
        });
}

// --- The free turret a member should take.

FGroupTurretReservation* AEAIController::ExecGoalMoveNearGroup(AEGroupAI* Group, APawn* Pawn)
{
    if (!Group || !Pawn || Group->TurretReservations.Num() == 0) return nullptr;
    UEStrategyPattern* Strategy = Group->CurrentStrategy;
    if (Strategy && (Strategy->StrategyFlags & STRATEGY_HoldsTurrets) && Strategy->StrategyCounter <= 0)
        return nullptr;
    FGroupTurretReservation* Best = nullptr;
    double BestDistance = 1e10;
    for (FGroupTurretReservation& Entry : Group->TurretReservations)
    {
        if (!Entry.Turret || (Entry.Flags & GROUPTURRET_Reserved)) continue;
        FTurretState State{0, nullptr};
        if (AActor* Turret = AActor::CastObject(Entry.Turret)) GReadTurretState(Turret, State);
        if (State.Flags & TURRET_Unusable) continue;
        const FVector At = AskTurretLocation(Entry.Turret);
        const double Z = double(Pawn->Location.Z) - double(At.Z);
        const double Distance = SquaredDistance2D(Pawn->Location, At) + Z * Z;
        if (Distance < BestDistance && Distance <= kStrategyTurretReachSquared)
        {
            BestDistance = Distance;
            Best = &Entry;
        }
    }
    if (!Best) return nullptr;
    // Only the member nearest the turret takes it.
    AEAIController* Nearest = Group->FindNearestMember(AskTurretLocation(Best->Turret), 0);
    return Nearest && Nearest == Pawn->Controller ? Best : nullptr;
}

// --- The property refresh.

void AEAIPawn::EmptyStrategyHook()
{
    if (!GBuildSinglePlayer) return;
    AEPlayerController* First = StrategyChoicePlayer(this);
    APawn* PlayerPawn = First ? First->Pawn : nullptr;
    AEPlayerController* Player =
        PlayerPawn ? AEPlayerController::CastObject(PlayerPawn->Controller) : nullptr;
    if (!Player) return;
    const AEPawn* PlayerEPawn = AEPawn::CastObject(PlayerPawn);
    const u32 PlayerState = PlayerEPawn ? PlayerEPawn->EPawnFlags : 0;
    const bool bPlayerOnTurret = (Player->TurretFlags & EPLAYERTURRET_Manned) != 0;
    const float Speed = AskMoveSpeed(this, kStrategyMoveKind);
    const bool bMoves = !(Speed < kStrategyMinSpeed);
    const float Distance = float(std::sqrt(SquaredDistance2D(Location, PlayerPawn->Location)));
    auto Set = [this](s32 Row, float Value)
    {
        if (AIProperties[Row]) AIProperties[Row]->Value = Value;
    };
    auto Max = [this](s32 Row) { return AIProperties[Row] ? AIProperties[Row]->MaxValue : 0.0f; };

    Set(SPROP_Health, float(Health));
    Set(SPROP_TimeToPlayer, bMoves ? Max(SPROP_TimeToPlayer) - Distance / Speed : 0.0f);

    bool bGrenade = (PlayerState & EPAWN_PlayerGrenadeTarget) && (GrenadeCount > 0 || GrenadeCount == -1) &&
                    Distance >= kGrenadeMinDistance && Distance <= kGrenadeMaxDistance;
    if (bGrenade)
    {
        FVector Direction = PlayerPawn->Location - Location;
        Direction.Z = 0.0f;
        const float Length = Direction.SizeSquared();
        if (!(Length < 1e-7f)) Direction = Direction * (1.0f / std::sqrt(Length));
        bGrenade = appRotatorForward(Rotation).Dot(Direction) >= kGrenadeFacingDot &&
                   appFrand() * 100.0f <= float(GrenadeChance);
    }
    Set(SPROP_GrenadeArmed, bGrenade ? 1.0f : 0.0f);

    float UseTurret = 0.0f;
    if (AIGroup && !(AIPawnFlags & AIPAWN_ClaimedTurret) && AIGroup->TurretCooldown <= 0.0f)
        if (FGroupTurretReservation* Entry = AEAIController::ExecGoalMoveNearGroup(AIGroup, this))
        {
            AIPawnFlags |= AIPAWN_ClaimedTurret;
            Entry->Flags |= GROUPTURRET_Reserved;
            ReservedTurret = AActor::CastObject(Entry->Turret);
            UseTurret = 1.0f;
        }
    Set(SPROP_UseTurret, UseTurret);

    struct
    {
        float Parameter;
        float Range;
        u32 bAttacks;
    } Cover{AIGroup ? AIGroup->CoverParameter : 0.0f, kCoverAttackRange, 0};
    RaiseTarsisEvent(this, TARSIS_PossiblyAttackFromCover, &Cover);
    const float CoverDistance = (Location - CoverLocation).Size();
    Set(SPROP_TimeToCoverPoint,
        Cover.bAttacks && bMoves ? Max(SPROP_TimeToCoverPoint) - CoverDistance / Speed : 0.0f);

    // Mended: a speed of 0 gives 0 (the value below any minimum) instead of
    // dividing by it.
    const float Optimal = Distance <= OptimalDistance ? Max(SPROP_TimeToOptimalDistance)
                          : bMoves                    ? Max(SPROP_TimeToOptimalDistance) - Distance / Speed
                                                      : 0.0f;
    Set(SPROP_TimeToOptimalDistance, Optimal);
    Set(SPROP_GroupMembersStillAlive, AIGroup ? float(AIGroup->CountLivingMembers()) : 0.0f);

    // AIFlags2 bit 0 on the controller keeps the pawn out of close combat.
    const AEAIController* Brain = AEAIController::CastObject(Controller);
    const bool bClose = (!Brain || !(Brain->AIFlags2 & AIF2_PreferBehind)) && !bPlayerOnTurret &&
                        Distance <= kCloseCombatReach && (!Brain || !(Brain->AIFlags & AIF_Blocked)) &&
                        !(CloseCombatBlockFlags & kCloseCombatBit) && (CloseCombatFlags & kCloseCombatBit);
    Set(SPROP_CloseCombat, bClose ? 1.0f : 0.0f);
}

// The professional soldier's tick: the AI pawn's, and in the single-player
// program the close-range rule after it.
#include "game/creatures.h"

#include "core/base/program_variant.h"
#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/strategies.h"

namespace
{
// Within 150 units of the player the soldier counts as close.
constexpr float kSoldierCloseRangeSquared = 22500.0f;
// GroupFlags bit 2 of the soldier's group keeps the rule off.
constexpr u32 kGroupNoCloseRange = 0x4;
// AIFlags2 bit 0 of the soldier's controller keeps it from counting as close.
constexpr u32 kControllerNoCloseRange = 0x1;

APawn* FirstPlayerPawn(const AActor* Actor)
{
    const AGameInfo* Game = Actor->LevelInfo ? Actor->LevelInfo->Game : nullptr;
    return Game && Game->PlayerController ? Game->PlayerController->Pawn : nullptr;
}

// The group of a soldier whose group fights: its strategy is the military or
// the all-attack one and the group does not hold the rule off.
AEGroupAI* FightingGroupOf(const AEAIController* Controller)
{
    AEGroupAI* Group = Controller ? Controller->GroupAI : nullptr;
    if (!Group || !Group->CurrentStrategy || (Group->GroupFlags & kGroupNoCloseRange)) return nullptr;
    const u8 Type = Group->CurrentStrategy->StrategyType;
    return Type == STRATEGY_Military || Type == STRATEGY_AllAttack ? Group : nullptr;
}
} // namespace

s32 AKVTAIProfessional::Tick(float DeltaTime, s32 TickType)
{
    const s32 Result = AEAIPawn::Tick(DeltaTime, TickType);
    if (GBuildSinglePlayer) UpdateCloseRange(DeltaTime);
    return Result;
}

void AKVTAIProfessional::UpdateCloseRange(float DeltaTime)
{
    const APawn* Player = FirstPlayerPawn(this);
    AEAIController* AI = AEAIController::CastObject(Controller);
    AEGroupAI* Group = FightingGroupOf(AI);
    const u32 Watch = PRO_CloseRangeWatchA | PRO_CloseRangeWatchB;
    const bool bRuleApplies =
        (CloseRangeFlags & Watch) == Watch && Player && Group && !(CloseRangeHoldA & PRO_CloseRangeHold);
    const bool bClose = bRuleApplies && AI && !(AI->AIFlags & AIF_Blocked) && AI->TurretUseState == 0 &&
                        !(AI->AIFlags2 & kControllerNoCloseRange) && Health > 0 &&
                        !(CloseRangeHoldB & PRO_CloseRangeHold) &&
                        (Player->Location - Location).SizeSquared() <= kSoldierCloseRangeSquared;
    if (!bClose)
    {
        CloseRangeFlags &= ~PRO_CloseRangeTimerRunning;
        CloseRangeResult &= ~PRO_StayedTooClose;
        return;
    }
    if (!(CloseRangeFlags & PRO_CloseRangeTimerRunning))
    {
        CloseRangeTime = 0.0f;
        CloseRangeFlags |= PRO_CloseRangeTimerRunning;
    }
    else if (CloseRangeTime < CloseRangeTimeLimit)
        CloseRangeTime += DeltaTime;
    else
    {
        // Repeats every tick while the soldier stays close.
        CloseRangeResult |= PRO_StayedTooClose;
        if (UEStrategyGenericNPC* Strategy = UEStrategyGenericNPC::CastObject(Group->CurrentStrategy))
            Strategy->ReassignMember(this);
    }
}

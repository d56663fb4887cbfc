// The AI group's frame: its first strategy, the alert hook, the timeout back
// to calm, the check-point request, the strategy's step or update at its
// interval, and the end of the strategy once the group has no members.
#include "framework/ai/group_ai.h"
#include "framework/ai/patterns.h"
#include "framework/ai/strategies.h"

#include "core/base/program_variant.h"

#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

namespace
{
// The CalmAfter entry for an alert kind: kinds 3, 1, 4 and 5 in that order;
// -1 for a kind that never times out.
s32 CalmAfterSlot(u8 AlertKind)
{
    switch (AlertKind)
    {
    case 3:
        return 0;
    case 1:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    default:
        return -1;
    }
}

// The pawn of the member list's first controller holds the group's step.
bool FirstMemberHeld(UESList* List)
{
    AController* First = AController::CastObject(List->Head->Value);
    AEPawn* Pawn = First ? AEPawn::CastObject(First->Pawn) : nullptr;
    return Pawn && (Pawn->HoldFlags & EPAWNHOLD_Held);
}
} // namespace

s32 AEGroupAI::Tick(float DeltaTime, s32 TickType)
{
    if (!(ActivityFlags & GROUPACT_On)) return AActor::Tick(DeltaTime, TickType);
    TickGroupSteps(DeltaTime);
    if (GBuildSinglePlayer)
    {
        TickAlertExtras();
        TickPendingMusic();
    }
    return AActor::Tick(DeltaTime, TickType);
}

void AEGroupAI::TickGroupSteps(float DeltaTime)
{

    if (!(GroupFlags & GROUP_StrategyInitialised)) InitialiseStrategy();
    const bool bStarted = (GroupFlags & GROUP_StrategyInitialised) != 0;
    const bool bSuspended = SuspendingActor && (SuspendingActor->RuntimeFlags & GROUP_SuspendingBit);

    if (bStarted && (GroupFlags & GROUP_Alertable) && (ActivityFlags & GROUPACT_AlertHook) &&
        AlertHookTarget && !bSuspended && !(ActivePattern && (ActivePattern->PatternFlags & PATTERNF_Busy)))
        AlertNearGrenadeLanding(AlertHookTarget, AlertHookArg);

    if ((CalmFlags & GROUPCALM_TimerRunning) && !(CalmFlags & GROUPCALM_Reached))
    {
        CalmTimer += DeltaTime;
        const s32 Slot = CalmAfterSlot(AlertKind);
        if (Slot >= 0 && CalmTimer >= CalmAfter[Slot])
        {
            ReturnToCalm();
            return;
        }
    }

    if (!CurrentStrategy) return;

    if (CheckPoints.Num() > 0)
    {
        struct
        {
            float DeltaTime;
        } Parms{DeltaTime};
        RaiseTarsisEvent(this, TARSIS_VerifyCheckPoints, &Parms);
    }

    const bool bHasFirst = MemberList && MemberList->Head;
    if (bStarted && !bSuspended && bHasFirst && !FirstMemberHeld(MemberList))
    {
        if ((StrategyInterval != -1.0f && StrategyElapsed >= StrategyInterval) ||
            (StrategyRequestFlags & GROUPREQ_Update))
        {
            StrategyRequestFlags &= ~GROUPREQ_Update;
            UpdateStrategy();
            StrategyElapsed = 0.0f;
        }
        else
        {
            StrategyElapsed += DeltaTime;
            // Script's check-point handler may have ended the strategy.
            if (CurrentStrategy) CurrentStrategy->StepMember();
        }
        if (Countdown > 0.0f) Countdown -= DeltaTime;
    }
    else if (bStarted && HasNoMembers() && CurrentStrategy)
    {
        UEStrategyPattern* Ended = CurrentStrategy;
        CurrentStrategy = nullptr;
        RaiseTarsisEvent(Ended, TARSIS_EndStrategyPattern);
    }
}

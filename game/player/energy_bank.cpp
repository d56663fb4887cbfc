// The energy bank's modifier tick.
#include "game/player/energy_bank.h"

#include "game/korvath.h"

#include "framework/tarsis.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/object/class.h"
#include "engine/actor/actor_natives.h"

// Advances the modifiers in one pass over the list. A record with a restart request only has its
// clock reset, an active one may change Energy, and a waiting one can become active but applies
// its first amount in a later call at the earliest. Index moves on only past records that stay.
void UKVTEnergyBank::TickModifiers(float DeltaTime)
{
    // Every record once, also when records before it leave during the pass.
    s32 Index = 0;
    while (Index < Modifiers.Num())
    {
        FEnergyModifier& M = Modifiers[Index];
        const bool bActive = (M.ModifierFlags & EMOD_Active) != 0;
        if (!bActive) M.WaitTime += DeltaTime;
        if (M.ActiveTime < -1.0f)
        {
            M.ActiveTime = 0.0f;
            Index++;
            continue;
        }
        if (bActive)
        {
            M.ActiveTime += DeltaTime;
            // A zero interval makes the quotient infinite or not a number;
            // the conversion saturates instead of being undefined.
            const s32 Due = appTruncToInt(M.ActiveTime / M.Interval);
            // TicksDone trails Due when a frame spans several intervals, and the backlog is worked
            // off one amount per call: with Interval 0.5, ActiveTime 1.6 gives Due 3, so a
            // TicksDone of 1 becomes 2 now.
            if (M.TicksDone < Due && (M.TicksDone < M.MaxTicks || M.MaxTicks < 0))
            {
                if (M.Amount > 0)
                {
                    Energy -= M.Amount;
                    if (Energy < 0) Energy = 0;
                }
                else if (s64(EnergyMaximum) - Energy < -s64(M.Amount))
                {
                    // With 95 of 100 stored, a gain of 10 has only 5 free and lands here. The
                    // failed attempt still counts in TicksDone.
                    if (M.ModifierFlags & EMOD_FillOnFailure) Energy = EnergyMaximum;
                    if (BankOwner)
                    {
                        struct
                        {
                            s32 ModifierId;
                        } Parms{M.ModifierId};
                        RaiseTarsisEvent(BankOwner, KORVATH_EnergyBankModifierFailed, &Parms);
                    }
                }
                else
                    Energy -= M.Amount;
                M.TicksDone++;
            }
            if (M.MaxTicks >= 0 && M.TicksDone >= M.MaxTicks)
            {
                // The following record now sits at Index, so the index must stay or that record
                // would miss this tick.
                Modifiers.Remove(Index);
                continue;
            }
        }
        else if (M.StartDelay > 0.001f && M.WaitTime >= M.StartDelay)
        {
            M.StartDelay = 0.0f;
            M.WaitTime = 0.0f;
            // A held modifier uses up its delay without becoming active.
            if (M.HoldCount <= 0) M.ModifierFlags |= EMOD_Active;
        }
        Index++;
    }
}

u32 UKVTEnergyBank::execTickModifiers(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float DeltaTime = ReadParam<float>(Stack);
    FinishParms(Stack);
    TickModifiers(DeltaTime);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UKVTEnergyBank, TickModifiers, 1522)

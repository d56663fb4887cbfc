// The generic strategy's member step (one member sent to its action's label
// a call), the rescoring of one member, and the creation of a strategy of a
// type for the level's pool.
#include "framework/ai/ai_controller.h"
#include "framework/ai/strategies.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "framework/pawn/pawns.h"

namespace
{
// The label each action sends in state "s_Attack" (action 0 sends nothing).
FName StrategyActionLabel(u8 Action)
{
    static const FName Labels[SACTION_Count] = {
        FName(NAME_None),
        FName::FromText("Stun", 1),
        FName::FromText("CloseCombat", 1),
        FName::FromText("TakeCoverAndAttack", 1),
        FName::FromText("MoveToOptimalDistance", 1),
        FName::FromText("ThrowGrenade", 1),
        FName::FromText("UseTurret", 1),
    };
    return Action < SACTION_Count ? Labels[Action] : FName(NAME_None);
}
} // namespace

void UEStrategyGenericNPC::StepMember()
{
    ApplyPendingAction();
    if (StepIndex < 0) return;

    // Mended: a member removed since the assignment leaves StepIndex past
    // the list (or past the rows); that step sends nothing.
    const bool bListed = StepIndex < Members.Num() && HasRow(StepIndex);
    UObject* Member = bListed ? Members[StepIndex] : nullptr;
    AEAIPawn* Pawn = appAssignmentPawn(Member);
    AEAIController* Controller = Pawn ? AEAIController::CastObject(Pawn->Controller) : nullptr;

    if (Pawn && Pawn->Health > 0 && !(Pawn->StrategyFlags & STRATPAWN_Busy))
    {
        u8& Assigned = AssignedAction.GetData()[StepIndex];
        u8& Sent = SentAction.GetData()[StepIndex];
        if (Assigned != Sent || (Pawn->StrategyFlags & STRATPAWN_ResendOrder))
        {
            const FName Label = StrategyActionLabel(Assigned);
            if (Label != FName(NAME_None))
            {
                // Mended: a member accepted without a controller takes no
                // cover point; its order goes out all the same.
                if (Assigned == SACTION_TakeCoverAndAttack && Controller)
                    Controller->TakeNavPoint(Controller->AssignedNavPoint);
                static const FName AttackState = FName::FromText("s_Attack", 1);
                Member->GotoStateAndLabel(AttackState, Label);
            }
            Sent = Assigned;
            Pawn->StrategyFlags &= ~STRATPAWN_ResendOrder;
            LeaveTurretUnlessOrdered(Pawn, Sent);
        }
    }
    if (Controller) ReleaseCoverPoint(Controller);
    StepIndex--;
}

void UEStrategyGenericNPC::ReassignMember(APawn* Pawn)
{
    if (!Pawn || Pawn->Health <= 0) return;
    const s32 Index = FindMemberOf(Pawn);
    if (Index < 0 || !HasRow(Index)) return;

    // The other members' sent actions, each member once (a member listed
    // twice counts once, and never against itself).
    s32 Counts[SACTION_Count] = {};
    for (s32 i = 0; i < Members.Num(); i++)
    {
        if (i == Index || !HasRow(i) || Members[i] == Members[Index] || IsRepeatedMember(i)) continue;
        const u8 Sent = SentAction.GetData()[i];
        if (Sent < SACTION_Count) Counts[Sent]++;
    }

    AEAIPawn* Member = static_cast<AEAIPawn*>(Pawn); // FindMemberOf matched an AI pawn
    ScoreMember(Member);
    const float* Scores = ScoreRows.GetData()[Index].Scores.GetData();
    float Best = STRATEGY_ImpossibleScore;
    s32 Choice = -1;
    for (s32 k = 0; k < SACTION_Count; k++)
    {
        if (!ActionOpen(k, Counts[k])) continue;
        if (Scores[k] > Best)
        {
            Best = Scores[k];
            Choice = k;
        }
    }
    if (Choice < 0) return;
    GiveAction(Index, Member, u8(Choice));
    if (StepIndex < Index) StepIndex = Index;
}

u32 UEStrategyGenericNPC::execReassignMember(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Object = ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    ReassignMember(APawn::CastObject(Object));
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UEStrategyGenericNPC, ReassignMember, 1300)

UEStrategyPattern* UEStrategyFactory::CreateStrategy(u8 Type)
{
    if (!PoolOwner || Type >= STRATEGY_TypeCount) return nullptr;
    UClass* const Classes[STRATEGY_TypeCount] = {
        UEStrategyPattern::StaticClass(),        UEStrategyCoverAttack::StaticClass(),
        UEStrategyMilitary::StaticClass(),       UEStrategyKidnap::StaticClass(),
        UEStrategyTurretReaction::StaticClass(), UEStrategyAllAttack::StaticClass(),
    };
    UClass* Class = Classes[Type];
    UObject* Template = (Class->ClassFlags & CLASS_NoDefaults) ? nullptr : Class->GetDefaultObject();
    return static_cast<UEStrategyPattern*>(
        UObject::CreateObject(Class, PoolOwner->GetOuter(), FName(NAME_None), 0, Template, GErrorDevice, 0));
}

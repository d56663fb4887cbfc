// The strategies' numeric work: the AI properties' normalisation, the
// generic strategy's scoring, row set-up and greedy capped assignment, the
// members' availability tests, the turret and cover releases, and the
// level's strategy pool.
#include "framework/ai/ai_controller.h"
#include "framework/ai/strategies.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "framework/pawn/pawns.h"

#include <cmath>
#include <cstring>

namespace
{
// The fewest row slots a generic strategy keeps.
constexpr s32 kStrategyMinRows = 4;

// The assignment's taken marks, one a member: on the stack for up to 16
// members, beyond that in an array sized from the member count.
class FStrategyTakenTable
{
public:
    explicit FStrategyTakenTable(s32 Count)
    {
        if (Count > kInlineCount)
        {
            Heap.AddZeroed(Count);
            Marks = Heap.GetData();
        }
        else
        {
            std::memset(Inline, 0, sizeof(Inline));
            Marks = Inline;
        }
    }
    u8& operator[](s32 Index) { return Marks[Index]; }

private:
    static constexpr s32 kInlineCount = 16;
    u8 Inline[kInlineCount];
    TArray<u8> Heap;
    // Points either into this object's own Inline or at Heap's buffer, so the table has to stay
    // where it was built: a copied table would carry a pointer into the one it came from.
    u8* Marks;
};

AEAIController* StrategyControllerOf(APawn* Pawn)
{
    return Pawn ? AEAIController::CastObject(Pawn->Controller) : nullptr;
}
} // namespace

// Reads the pawn through the class's property data, since the assignment is known here only as a
// plain UObject. The property is looked up by name in the object's own class and its pointer is
// read at the offset found there. Gives null for a null assignment or a class without that
// property, so callers test the result.
AEAIPawn* appAssignmentPawn(UObject* Assignment)
{
    if (!Assignment) return nullptr;
    static const FName PawnName = FName::FromText("AssignmentPawn", 1);
    const UObjectProperty* Property = FindFieldOfClass<UObjectProperty>(Assignment->GetClass(), PawnName);
    if (!Property) return nullptr;
    UObject* Value =
        *reinterpret_cast<UObject* const*>(reinterpret_cast<const u8*>(Assignment) + Property->Offset);
    return AEAIPawn::CastObject(Value);
}

// --- AI properties.

float UEAIProperty::GetNormalizedValue(s32 bLinear) const
{
    // The logistic curve ignores MinValue and MaxValue: a Value of 0 gives 1 / (1 + 1) = 0.5, and
    // large values approach 1.
    if (!bLinear) return 1.0f / (1.0f + std::exp(-Value));
    // Equal bounds would divide by zero below, so they count as a full value.
    if (MaxValue == MinValue) return 1.0f;
    // With bounds 10 and 50, a Value of 30 gives 20 / 40 = 0.5.
    const float Ratio = (Value - MinValue) / (MaxValue - MinValue);
    if (!(Ratio <= 1.0f)) return 1.0f; // above 1, or not a number
    if (Ratio < 0.0f) return 0.0f;
    return Ratio;
}

u32 UEAIProperty::execGetNormalizedValue(FScriptFrame& Stack, void* Result)
{
    // The parameter has to be read off the script stack before FinishParms closes the parameter
    // list.
    const s32 bLinear = ReadParam<s32>(Stack);
    FinishParms(Stack);
    return WriteResult<float>(Result, GetNormalizedValue(bLinear));
}
IMPLEMENT_INDEX_NATIVE(UEAIProperty, GetNormalizedValue, 1513)

// --- The base strategy.

u32 UEStrategyPattern::execFindMemberNearestPlayer(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<UObject*>(Result, FindMemberNearestPlayer());
}
IMPLEMENT_INDEX_NATIVE(UEStrategyPattern, FindMemberNearestPlayer, 1303)

// --- The generic strategy.

void UEStrategyGenericNPC::DestroyObject()
{
    FreeRows();
    UEStrategyPattern::DestroyObject();
}

void UEStrategyGenericNPC::FreeRows()
{
    // The rows' counts are 0, so their score arrays are freed one by one.
    FStrategyScoreRow* Rows = ScoreRows.GetData();
    // RowCount can be larger than the array once script has resized it, so the loop stops at
    // whichever of the two is smaller. RowCount itself is left as it was; SetupMembers sets it
    // again after rebuilding.
    const s32 Built = RowCount < ScoreRows.Max() ? RowCount : ScoreRows.Max();
    for (s32 i = 0; i < Built; i++)
        Rows[i].Scores.Empty();
    ScoreRows.Empty();
}

// The score is the weighted sum of the pawn's normalised properties times the action's multiplier.
// Properties of 0.5 and 1.0 with weights 2 and 3 and a multiplier of 2 give (1 + 3) * 2 = 8. An
// action the pawn is not allowed gets the impossible score, which AssignActions cannot choose.
float UEStrategyGenericNPC::ScoreAction(AEAIPawn* Pawn, s32 Action) const
{
    if (!Pawn) return 0.0f;
    if (!Pawn->ActionAllowed[Action]) return STRATEGY_ImpossibleScore;
    float Sum = 0.0f;
    for (s32 p = 0; p < AIPAWN_PropertyCount; p++)
    {
        // Mended: a property script has not created yet adds nothing.
        const UEAIProperty* Property = Pawn->AIProperties[p];
        if (Property) Sum += Property->GetNormalizedValue(1) * Weights[Action][p];
    }
    Sum *= ActionSettings[Action].Multiplier;
    // A sum of exactly 0 means nothing speaks for the action, so it is ruled out instead of
    // competing as a low score. A multiplier of 0 therefore switches an action off for every pawn.
    return Sum == 0.0f ? STRATEGY_ImpossibleScore : Sum;
}

// Prepares one row a member, with at least four slots: 2 members give 4 slots, 7 give 7. It has to
// run before scoring and assignment, because both skip members without a row. The arrays are used
// by their reserved capacity and their counts stay 0, which is why the code goes through GetData
// and Max and not through Num.
void UEStrategyGenericNPC::SetupMembers()
{
    const s32 MemberCount = Members.Num();
    const s32 Slots = MemberCount > kStrategyMinRows ? MemberCount : kStrategyMinRows;
    // Testing the last slot shows whether all four arrays still reach that far; if script has
    // shrunk one, everything is rebuilt.
    if (RowCount == Slots && HasRow(Slots - 1))
    {
        for (s32 i = MemberCount; i < Slots; i++)
        {
            FStrategyScoreRow& Row = ScoreRows.GetData()[i];
            Row.RowPawn = nullptr;
            std::memset(Row.Scores.GetData(), 0, SACTION_Count * sizeof(float));
            AssignedAction.GetData()[i] = SentAction.GetData()[i] = PendingAction.GetData()[i] = 0;
        }
    }
    else
    {
        // This must come before the Empty below, which would drop the rows without freeing the
        // score array each one owns.
        FreeRows();
        ScoreRows.Empty(Slots);
        // The reserved memory is raw. Zeroing it makes every Scores a valid empty array, which the
        // Empty call in the loop below relies on.
        std::memset(static_cast<void*>(ScoreRows.GetData()), 0, size_t(Slots) * sizeof(FStrategyScoreRow));
        for (s32 i = 0; i < Slots; i++)
        {
            TArray<float>& Scores = ScoreRows.GetData()[i].Scores;
            Scores.Empty(SACTION_Count);
            std::memset(Scores.GetData(), 0, SACTION_Count * sizeof(float));
        }
        for (TArray<u8>* Bytes : {&AssignedAction, &SentAction, &PendingAction})
        {
            Bytes->Empty(Slots);
            std::memset(Bytes->GetData(), 0, size_t(Slots));
        }
    }
    RowCount = Slots;
    for (s32 i = 0; i < MemberCount; i++)
    {
        if (!Members[i]) continue;
        FStrategyScoreRow& Row = ScoreRows.GetData()[i];
        // ScoreRow works on this stored pawn, so when a member's assignment gets another pawn,
        // SetupMembers has to run again before the scores follow it.
        Row.RowPawn = appAssignmentPawn(Members[i]);
        std::memset(Row.Scores.GetData(), 0, SACTION_Count * sizeof(float));
        AssignedAction.GetData()[i] = SentAction.GetData()[i] = PendingAction.GetData()[i] = 0;
    }
}

bool UEStrategyGenericNPC::HasRow(s32 Index) const
{
    // Script may resize the arrays; a member past any of them has no row.
    return Index >= 0 && Index < RowCount && Index < ScoreRows.Max() && Index < AssignedAction.Max() &&
           Index < SentAction.Max() && Index < PendingAction.Max() &&
           ScoreRows.GetData()[Index].Scores.Max() >= SACTION_Count;
}

void UEStrategyGenericNPC::ScoreRow(s32 Index)
{
    if (!HasRow(Index)) return;
    FStrategyScoreRow& Row = ScoreRows.GetData()[Index];
    if (!Row.RowPawn || Row.RowPawn->Health <= 0) return;
    float* Scores = Row.Scores.GetData();
    for (s32 a = 0; a < SACTION_Count; a++)
        Scores[a] = ScoreAction(Row.RowPawn, a);
}

void UEStrategyGenericNPC::ScoreAllMembers()
{
    for (s32 i = 0; i < Members.Num(); i++)
    {
        AEAIPawn* Pawn = appAssignmentPawn(Members[i]);
        if (!Pawn) continue;
        Pawn->EmptyStrategyHook();
        ScoreRow(i);
    }
}

// Members holds assignments, not pawns, so the search compares the pawn behind each one and
// returns the first match, or -1.
s32 UEStrategyGenericNPC::FindMemberOf(APawn* Pawn) const
{
    if (!Pawn) return -1;
    for (s32 i = 0; i < Members.Num(); i++)
        if (appAssignmentPawn(Members[i]) == Pawn) return i;
    return -1;
}

void UEStrategyGenericNPC::ScoreMember(AEAIPawn* Pawn)
{
    const s32 Index = FindMemberOf(Pawn);
    // A null Pawn also gives -1, so the call on Pawn below is reached only with a real one.
    if (Index < 0) return;
    Pawn->EmptyStrategyHook();
    ScoreRow(Index);
}

// Looks only at earlier entries, so the first listing of a member counts as the original and later
// ones as repeats. Empty entries are never repeats.
bool UEStrategyGenericNPC::IsRepeatedMember(s32 Index) const
{
    UObject* Member = Members[Index];
    if (!Member) return false;
    for (s32 i = 0; i < Index; i++)
        if (Members[i] == Member) return true;
    return false;
}

// With a Cap of 2 the action is open at counts 0 and 1 and closed at 2; a Cap of 0 closes it from
// the start.
bool UEStrategyGenericNPC::ActionOpen(s32 Action, s32 Count) const
{
    // The cap is tested for equality: a count past it (never reached by
    // one assignment) would open the action again.
    return ActionSettings[Action].Cap != Count && !(ActionSettings[Action].ActionFlags & SACTIONF_Off);
}

// A busy pawn is not interrupted: the new action waits in PendingAction and the assigned one goes
// back to what was last sent. ApplyPendingAction moves it over once the pawn is free.
void UEStrategyGenericNPC::GiveAction(s32 Index, AEAIPawn* Pawn, u8 Action)
{
    if (Pawn->StrategyFlags & STRATPAWN_Busy)
    {
        PendingAction.GetData()[Index] = Action;
        AssignedAction.GetData()[Index] = SentAction.GetData()[Index];
    }
    else
        AssignedAction.GetData()[Index] = Action;
}

// Each pass takes the highest score left among the free members and open actions, then removes
// that member. If A scores 5 and B scores 4 for an action capped at 1, A gets it and B falls back
// to its best other open action, even where another pairing would give a higher total.
void UEStrategyGenericNPC::AssignActions()
{
    s32 Counts[SACTION_Count] = {};
    // Mended: the taken table is sized from the member count (it held 10
    // members), and a member listed twice takes part once.
    const s32 MemberCount = Members.Num();
    FStrategyTakenTable Taken(MemberCount);
    // Members without a row are marked as well, so the loops below read ScoreRows only where
    // HasRow held.
    for (s32 j = 0; j < MemberCount; j++)
        if (!HasRow(j) || IsRepeatedMember(j)) Taken[j] = 1;

    for (s32 Pass = 0; Pass < Members.Num(); Pass++)
    {
        float Best = STRATEGY_ImpossibleScore;
        s32 Chosen = -1;
        s32 ChosenAction = 0;
        for (s32 j = 0; j < MemberCount; j++)
        {
            if (Taken[j]) continue;
            const float* Scores = ScoreRows.GetData()[j].Scores.GetData();
            for (s32 k = 0; k < SACTION_Count; k++)
            {
                if (!ActionOpen(k, Counts[k])) continue;
                // The strict comparison keeps impossible scores out, as Best starts there, and
                // settles ties for the lower member index, then the lower action.
                if (Scores[k] > Best)
                {
                    Best = Scores[k];
                    Chosen = j;
                    ChosenAction = k;
                }
            }
        }
        // Nothing chosen, or a member without a pawn: every later pass would
        // choose the same, so the assignment ends here.
        if (Chosen < 0) break;
        AEAIPawn* Pawn = appAssignmentPawn(Members[Chosen]);
        if (!Pawn) break;
        GiveAction(Chosen, Pawn, u8(ChosenAction));
        Taken[Chosen] = 1;
        // Counted even if GiveAction only made the action pending, so busy members use up the cap
        // too.
        Counts[ChosenAction]++;
    }
    // Becomes -1 without members, which ApplyPendingAction rejects.
    StepIndex = Members.Num() - 1;
}

// Handles only the member at StepIndex. While that pawn is busy its pending action stays put; 0
// stands for nothing pending.
void UEStrategyGenericNPC::ApplyPendingAction()
{
    if (StepIndex < 0 || StepIndex >= Members.Num() || !HasRow(StepIndex)) return;
    AEAIPawn* Pawn = appAssignmentPawn(Members[StepIndex]);
    if (!Pawn || (Pawn->StrategyFlags & STRATPAWN_Busy)) return;
    u8& Pending = PendingAction.GetData()[StepIndex];
    if (Pending == 0) return;
    AssignedAction.GetData()[StepIndex] = Pending;
    Pending = 0;
}

void UEStrategyGenericNPC::LeaveTurretUnlessOrdered(AEAIPawn* Pawn, u8 Action)
{
    if (!Pawn || !(Pawn->StrategyFlags & STRATPAWN_OnTurret) || Action == SACTION_UseTurret) return;
    Pawn->StrategyFlags &= ~STRATPAWN_OnTurret;
    // The group needs the turret pointer, so the release comes before the pointer is cleared.
    if (Group) Group->ReleaseTurret(Pawn->ReservedTurret);
    Pawn->ReservedTurret = nullptr;
}

void UEStrategyGenericNPC::ReleaseCoverPoint(AEAIController* Controller)
{
    if (!Controller || !Controller->AssignedNavPoint) return;
    // The flag is cleared first, while the controller still holds the pointer to the point.
    Controller->AssignedNavPoint->NavFlags &= ~NAVRES_Assigned;
    Controller->AssignedNavPoint = nullptr;
}

// More than a test: it also takes a pawn off a turret its controller has stopped using, so calling
// it can change the pawn and the group. A pawn without a controller counts as able to act.
s32 UEStrategyGenericNPC::CanMemberAct(AEAIPawn* Pawn)
{
    if (!Pawn) return 0;
    AEAIController* Controller = StrategyControllerOf(Pawn);
    if (!Controller) return 1;
    if ((Pawn->StrategyFlags & STRATPAWN_OnTurret) && Controller->TurretUseState == 0)
    {
        // The controller has left its turret: so does the pawn.
        Pawn->StrategyFlags &= ~(STRATPAWN_OnTurret | STRATPAWN_Busy);
        // Restores Ready from its saved copy. The shift by one works only while ReadySaved is the
        // bit directly above Ready.
        Pawn->EPawnFlags0 =
            (Pawn->EPawnFlags0 & ~EPAWN0_Ready) | ((Pawn->EPawnFlags0 & EPAWN0_ReadySaved) >> 1);
        if (Group) Group->ReleaseTurret(Pawn->ReservedTurret);
    }
    // Reads the flags after the release above, so a pawn that has just left its turret can pass in
    // the same call.
    if (Pawn->StrategyFlags & (STRATPAWN_Unavailable | STRATPAWN_OnTurret)) return 0;
    return Controller->TurretUseState <= 0 && !(Controller->AIFlags & AIF_Blocked) && Pawn->Health > 0;
}

// Unlike the generic test, this one changes nothing and does not look at STRATPAWN_Unavailable; a
// pawn flagged as on a turret is simply refused.
s32 UEStrategyKidnap::CanMemberAct(AEAIPawn* Pawn)
{
    if (!Pawn) return 0;
    AEAIController* Controller = StrategyControllerOf(Pawn);
    if (!Controller) return 1;
    if (Pawn->StrategyFlags & STRATPAWN_OnTurret) return 0;
    return Controller->TurretUseState <= 0 && !(Controller->AIFlags & AIF_Blocked) && Pawn->Health > 0;
}

u32 UEStrategyGenericNPC::execSetupMembers(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    SetupMembers();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UEStrategyGenericNPC, SetupMembers, 1310)

u32 UEStrategyGenericNPC::execScoreAllMembers(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    ScoreAllMembers();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UEStrategyGenericNPC, ScoreAllMembers, 1514)

u32 UEStrategyGenericNPC::execAssignActions(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AssignActions();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UEStrategyGenericNPC, AssignActions, 1515)

// --- The strategy pool.

void UEStrategyFactory::FillPool()
{
    if (!PoolOwner) return;
    for (UEStrategyPattern*& Entry : Pool)
        Entry = nullptr;
    FactoryFlags |= STRATFACTORY_Filled;
    // Thirteen strategies are made up front, so Pool needs at least that many entries. The entries
    // after them stay null and are the room GetStrategy grows into.
    static constexpr u8 kFirstTypes[] = {
        STRATEGY_Idle,      STRATEGY_Idle,           STRATEGY_Military,       STRATEGY_Military,
        STRATEGY_Military,  STRATEGY_Military,       STRATEGY_CoverAttack,    STRATEGY_Kidnap,
        STRATEGY_Kidnap,    STRATEGY_TurretReaction, STRATEGY_TurretReaction, STRATEGY_AllAttack,
        STRATEGY_AllAttack,
    };
    for (s32 i = 0; i < s32(std::size(kFirstTypes)); i++)
        Pool[i] = CreateStrategy(kFirstTypes[i]);
}

// Returns the first idle strategy of the type, or creates one in the first empty entry. Stopping
// at that entry relies on the pool being filled from the front without gaps. With both first Idle
// strategies in use, a third goes into entry 13 if nothing has been added yet. It does not set
// STRATEGY_InUse, so until that flag is set a repeated call can return the same strategy. A full
// pool gives null.
UEStrategyPattern* UEStrategyFactory::GetStrategy(s32 Type)
{
    if (!(FactoryFlags & STRATFACTORY_Filled)) return nullptr;
    for (UEStrategyPattern*& Entry : Pool)
    {
        if (!Entry)
        {
            Entry = CreateStrategy(u8(Type));
            return Entry;
        }
        if (Entry->StrategyType == Type && !(Entry->StrategyFlags & STRATEGY_InUse)) return Entry;
    }
    return nullptr;
}

u32 UEStrategyFactory::execFillPool(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    FillPool();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UEStrategyFactory, FillPool, 1311)

u32 UEStrategyFactory::execGetStrategy(FScriptFrame& Stack, void* Result)
{
    const u8* TypeVariable = ReadOutParam(Stack);
    FinishParms(Stack);
    s32 Type = 0;
    // Without a variable to read, Type stays 0.
    if (TypeVariable) std::memcpy(&Type, TypeVariable, sizeof(Type));
    return WriteResult<UObject*>(Result, GetStrategy(Type));
}
IMPLEMENT_INDEX_NATIVE(UEStrategyFactory, GetStrategy, 1312)

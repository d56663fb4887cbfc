// Goals and the goal factory: the reference count that frees a goal through
// its factory, the "Start" and "End" notifications, the shared goal that is
// never released or freed, and the goal-type table published to script.
#include "framework/ai/goals.h"

#include "engine/actor/actor_natives.h"
#include "framework/tarsis.h"

#include "core/object/properties.h"

namespace
{
// The bool answer of a goal event without parameters; false without a handler.
s32 AskGoalEvent(UEGoal* Goal, FName Event)
{
    struct
    {
        u32 ReturnValue;
    } Parms{0};
    RaiseTarsisEvent(Goal, Event, &Parms);
    return Parms.ReturnValue != 0;
}
} // namespace

s32 UEGoal::NotifyEnd()
{
    return AskGoalEvent(this, TARSIS_End);
}

s32 UEGoal::NotifyStart()
{
    return AskGoalEvent(this, TARSIS_Start);
}

s32 UEGoal::NotifyFail()
{
    return AskGoalEvent(this, TARSIS_Fail);
}

void UEGoal::Release()
{
    RefCount--;
    // Mended: a goal without a factory that reaches 0 stays where it is
    // (nothing can free it) instead of calling through a null factory.
    if (RefCount == 0 && Factory) Factory->FreeGoal(this);
}

u32 UEGoal::execNotifyStart(FScriptFrame& Stack, void* Result)
{
    ReadParam<UObject*>(Stack); // handed on by script, not used
    FinishParms(Stack);
    return WriteBool(Result, NotifyStart() != 0);
}
IMPLEMENT_INDEX_NATIVE(UEGoal, NotifyStart, 571)

u32 UEGoal::execNotifyEnd(FScriptFrame& Stack, void* Result)
{
    ReadParam<UObject*>(Stack); // both handed on by script, not used
    ReadParam<float>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, NotifyEnd() != 0);
}
IMPLEMENT_INDEX_NATIVE(UEGoal, NotifyEnd, 570)

UEGoal* UEGoalFactory::GetSharedGoal() const
{
    if (!Owner) return nullptr;
    static const FName SharedGoalName = FName::FromText("SharedGoal", 1);
    const UObjectProperty* Property = FindFieldOfClass<UObjectProperty>(Owner->GetClass(), SharedGoalName);
    if (!Property) return nullptr;
    UObject* Value =
        *reinterpret_cast<UObject* const*>(reinterpret_cast<const u8*>(Owner) + Property->Offset);
    return UEGoal::CastObject(Value);
}

void UEGoalFactory::ReleaseGoal(UEGoal* Goal)
{
    if (Goal && Goal != GetSharedGoal()) Goal->Release();
}

void UEGoalFactory::FreeGoal(UEGoal* Goal)
{
    if (!Goal || Goal == GetSharedGoal()) return;
    UObject::AddToKillList(Goal);
    LiveGoalCount--;
}

u32 UEGoalFactory::execReleaseGoal(FScriptFrame& Stack, void* Result)
{
    UEGoal* Goal = UEGoal::CastObject(ReadParam<UObject*>(Stack));
    FinishParms(Stack);
    ReleaseGoal(Goal);
    return WriteResult<s32>(Result, 0);
}
IMPLEMENT_INDEX_NATIVE(UEGoalFactory, ReleaseGoal, 575)

u32 UEGoalFactory::execFreeGoal(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UEGoal* Goal = UEGoal::CastObject(ReadParam<UObject*>(Stack));
    FinishParms(Stack);
    FreeGoal(Goal);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UEGoalFactory, FreeGoal, 574)

u32 UEGoalFactory::execPassType(FScriptFrame& Stack, void* Result)
{
    const u8 Type = ReadParam<u8>(Stack);
    FinishParms(Stack);
    return WriteResult<s32>(Result, Type);
}
IMPLEMENT_INDEX_NATIVE(UEGoalFactory, PassType, 573)

u32 UEGoalFactory::execPassGoal(FScriptFrame& Stack, void* Result)
{
    UObject* Goal = ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    return WriteResult<UObject*>(Result, Goal);
}
IMPLEMENT_INDEX_NATIVE(UEGoalFactory, PassGoal, 572)

namespace
{
// The seventeen shared parameters: name, type text, default text.
struct FGoalParamRow
{
    const char* Name;
    const char* TypeText;
    const char* DefaultText;
};
constexpr FGoalParamRow kSharedGoalParams[] = {
    {"GoalLocation", "vector", ""},
    {"GoalFocus", "vector", ""},
    {"GoalDirection", "vector", ""},
    {"GoalTarget", "actor", "none"},
    {"GoalSubject", "actor", "none"},
    {"GoalTag", "actor", "none"},
    {"GoalSound", "sound", "none"},
    {"GoalAnim", "anim", "none"},
    {"GoalAnimB", "anim", "none"},
    {"GoalTimer", "float", "0.0"},
    {"GoalValue", "float", "0.0"},
    {"GoalMoveFlags", "Actor.MoveFlags", "none"},
    {"GoalWaitFlags", "Actor.MoveFlags", "none"},
    {"GoalFlag", "bool", "false"},
    {"GoalFlagB", "bool", "false"},
    {"GoalUpdatePlayerPos", "bool", "false"},
    {"bInitialized", "bool", "false"},
};

// The native types that take the shared parameters, in the order they are named.
struct FGoalTypeRow
{
    s32 Type;
    const char* Name;
};
constexpr FGoalTypeRow kNativeGoalTypes[] = {
    {2, "GOAL_Guard"},
    {3, "GOAL_Patrol"},
    {4, "GOAL_Action"},
    {5, "GOAL_MoveTo"},
    {6, "GOAL_Search"},
    {7, "GOAL_Attack"},
    {8, "GOAL_Wait"},
    {9, "GOAL_Follow"},
    {10, "GOAL_MoveAndAttack"},
    {11, "GOAL_Stop"},
    {13, "GOAL_FollowClosely"},
    {14, "GOAL_RobixWait"},
    {16, "GOAL_TeleportToTarget"},
    {21, "GOAL_GoToHands"},
    {22, "GOAL_GoBehind"},
    {23, "GOAL_GoInFront"},
    {24, "GOAL_GoAbove"},
    {0, "GOAL_Idle"},
    {15, "GOAL_MoveToTarget"},
    {25, "GOAL_JumpToWall"},
    {17, "GOAL_MoveToWhileAttacking"},
    {18, "GOAL_Stun"},
    {19, "GOAL_ThrowGrenade"},
    {20, "GOAL_TakeTurret"},
};
} // namespace

FFactoryTypeTable* UEGoalFactory::DescribeGoalTypes()
{
    FFactoryTypeTable& Table = GGoalTypeTable;
    if (Table.Num() > 0) return &Table;
    SetTypeName(Table, GOAL_None, "GOAL_None");
    SetTypeName(Table, GOAL_Main, "GOAL_Main");
    CopyParams(Table, GOAL_Main, GOAL_None);
    for (const FGoalParamRow& Param : kSharedGoalParams)
        AddParam(Table, GOAL_Main, Param.Name, Param.Name, Param.TypeText, Param.DefaultText, 0);
    for (const FGoalTypeRow& Row : kNativeGoalTypes)
    {
        SetTypeName(Table, Row.Type, Row.Name);
        CopyParams(Table, Row.Type, GOAL_Main);
    }
    SetTypeName(Table, GOAL_JumpToLabel, "GOAL_JumpToLabel");
    CopyParams(Table, GOAL_JumpToLabel, GOAL_None);
    AddParam(Table, GOAL_JumpToLabel, "ProcessImmediatly", "ProcessImmediatly", "bool", "TRUE", 0);
    AddParam(Table, GOAL_JumpToLabel, "JumpLabel", "JumpLabel", "name", "", 0);
    AddParam(Table, GOAL_JumpToLabel, "GroupTag", "GroupTag of pattern  if none current NPC Pattern", "name",
             "", 0);
    return &Table;
}

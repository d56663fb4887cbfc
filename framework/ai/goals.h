// The framework AI's goals: the goal factory with its goal-type table (the
// only thing here that allocates, on its copy), the goal base, the
// extended goal and the main goal.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"

class UEGoal;
class USound;

// Frees goals whose count reached 0 and publishes the goal-type table (29
// types, each of the native types with the seventeen shared parameters) to
// script through the factory base's type queries. The table is filled once,
// by the first query of any goal factory.
class UEGoalFactory : public UIFactory
{
    DECLARE_CLASS(UEGoalFactory, UIFactory, CLASS_Transient, Tarsis)
public:
    UEGoalFactory() {}

    // GGoalTypeTable, filled on first use.
    void DescribeTypes(FFactoryTypeTable*& Table) override { Table = DescribeGoalTypes(); } // 29
    static FFactoryTypeTable* DescribeGoalTypes();

    // The Owner's shared goal (its script field "SharedGoal"), or null.
    UEGoal* GetSharedGoal() const;
    // Unless Goal is the shared goal: the goal's Release.
    void ReleaseGoal(UEGoal* Goal);
    // Unless Goal is the shared goal: onto the object system's kill list
    // (destroyed at the next garbage step), one live goal fewer.
    void FreeGoal(UEGoal* Goal);

    DECLARE_NATIVE(ReleaseGoal) // 575
    DECLARE_NATIVE(FreeGoal)    // 574
    DECLARE_NATIVE(PassType)    // 573
    DECLARE_NATIVE(PassGoal)    // 572

    UObject* Owner;    // holds the shared goal; its class is script's
    s32 LiveGoalCount; // goals handed out and not yet freed
    u32 HostPadding;   // keeps subclasses from packing into the tail

    // Empties every record's parameter strings, parameter records and name,
    // then the table; frees the table object itself when bFree is set.
    static void DestroyTypeTable(FFactoryTypeTable* Table, bool bFree);
    // Makes To a deep copy of From (nothing when they are one table);
    // answers To.
    static FFactoryTypeTable* CopyTypeTable(FFactoryTypeTable* To, const FFactoryTypeTable* From);
};

// The goal type numbers that native code names (the table in goals.cpp
// names them all).
enum EGoalType : u8
{
    GOAL_Idle = 0,
    GOAL_RunAt = 1, // unnamed in the table: run at a target and detonate
    GOAL_Guard = 2,
    GOAL_Patrol = 3,
    GOAL_Action = 4,
    GOAL_MoveTo = 5,
    GOAL_Attack = 7,
    GOAL_Wait = 8,
    GOAL_Follow = 9,
    GOAL_MoveAndAttack = 10,
    GOAL_Stop = 11,
    GOAL_FollowClosely = 13,
    GOAL_MoveToWhileAttacking = 17,
    GOAL_Main = 26,
    GOAL_JumpToLabel = 27,
    GOAL_None = 28,
    GOAL_TypeCount = 29,
};

// A task of a non-player character, kept alive by a reference count: the
// goal runner holds a reference around every execution, and the Release
// that brings the count to 0 hands the goal to its factory to be freed.
// Script creates and fills goals; nothing native allocates one.
class UEGoal : public UObject
{
    DECLARE_CLASS(UEGoal, UObject, 0, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 33;
    UEGoal() {}

    void DestroyObject() override { UObject::DestroyObject(); } // 9
    // The script events "End" and "Start" on the goal; their bool answer
    // (false without a handler).
    virtual s32 NotifyEnd();              // 29
    virtual s32 NotifyStart();            // 30
    virtual void AddRef() { RefCount++; } // 31
    // One reference fewer; the one that reaches exactly 0 frees the goal
    // through its factory.
    virtual void Release(); // 32
    // The script event "Fail" on the goal; its bool answer.
    s32 NotifyFail();

    DECLARE_NATIVE(NotifyStart) // 571
    DECLARE_NATIVE(NotifyEnd)   // 570

    UEGoalFactory* Factory; // receives the goal when its count reaches 0
    u8 GoalType;            // EGoalType; executors may rewrite it
    UEGoal* LinkedGoal;     // the Action executor reads its type and animation
    float ElapsedTime;      // seconds executed; the dispatcher adds each frame's time
    s32 RefCount;
};

class UEGoalExtended : public UEGoal
{
    DECLARE_CLASS(UEGoalExtended, UEGoal, 0, Tarsis)
public:
    UEGoalExtended() {}
    void DestroyObject() override { UEGoal::DestroyObject(); } // 9
};

// UEGoalMain::GoalFlags bits.
enum EGoalFlags : u32
{
    GOALF_Flag = 0x1,
    GOALF_FlagB = 0x2,
    GOALF_UpdatePlayerPos = 0x4, // set by the action goal, read by the attack goal
    GOALF_Initialized = 0x8,     // "Start" has been fired
};

// The goal of types 0 to 26: the seventeen shared parameters the executors
// read, in the order of their descriptions in the type table.
class UEGoalMain : public UEGoal
{
    DECLARE_CLASS(UEGoalMain, UEGoal, 0, Tarsis)
public:
    UEGoalMain() {}

    FVector GoalLocation;
    FVector GoalFocus;
    FVector GoalDirection;
    AActor* GoalTarget;
    AActor* GoalSubject; // filled from GoalTag when empty
    FName GoalTag;
    USound* GoalSound;
    FName GoalAnim;
    FName GoalAnimB;
    float GoalTimer; // seconds
    float GoalValue;
    u8 GoalMoveFlags; // alert level or move kind
    u8 GoalWaitFlags; // move kind of the walk; 0: GoalMoveFlags
    u32 GoalFlags;    // EGoalFlags
};

// The framework AI's native classes: the goal factory and the goals, the AI
// controller, the patrol and navigation points, the group and zone AI,
// patterns and their sub-actions, strategies and their factory, and the AI
// properties. This header gives their companions (class objects, in-place
// construction, destructors, casts), the one-line virtual operations and the
// goal-type table's copy and destroy; their fields and natives come with the
// code that uses them. Nothing here allocates but the type-table copy.
#pragma once

#include "engine/runtime/navigation.h"
#include "engine/runtime/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"

class UEGoal;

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

// One timed memory of the AI controller: what it remembers and when that
// expires (level time).
struct FAIMemoryRecord
{
    UObject* Reference;
    float ExpiryTime;
};

class AEAIController : public AAIController
{
    DECLARE_CLASS(AEAIController, AAIController, 0, Tarsis)
public:
    // Every name of the actor and the controller is None.
    AEAIController();

    s32 GetTickWeight() override { return 1; } // 29
    // Hands Value and the pawn to the pawn's weapon (its slot 112) when the
    // controller has a pawn that holds one.
    void ControllerHookB(s32 Value) override { ForwardToWeapon(Value); } // 112
    void ForwardToWeapon(s32 Value);

    TArray<FAIMemoryRecord> MemoryList;
    FName PendingStateName; // a state name script stores; the pawn's alert mapping compares it
};

class APatrolPoint : public ANavigationPoint
{
    DECLARE_CLASS(APatrolPoint, ANavigationPoint, 0, Tarsis)
public:
    APatrolPoint() {}
};

class AEDynamicNavPoint : public ANavigationPoint
{
    DECLARE_CLASS(AEDynamicNavPoint, ANavigationPoint, 0, Tarsis)
public:
    AEDynamicNavPoint() {}
};

class AESpawnableNavPoint : public ANavigationPoint
{
    DECLARE_CLASS(AESpawnableNavPoint, ANavigationPoint, 0, Tarsis)
public:
    AESpawnableNavPoint() {}
};

class AEGroupAI : public AGroupAI
{
    DECLARE_CLASS(AEGroupAI, AGroupAI, CLASS_Config, Tarsis)
public:
    AEGroupAI() {}
};

// The actor kind code of patterns (slot 109).
constexpr s32 KIND_Pattern = 13;

class AEPattern : public AActor
{
    DECLARE_CLASS(AEPattern, AActor, 0, Tarsis)
public:
    AEPattern() {}
    s32 GetKindCode() override { return KIND_Pattern; } // 109
};

class AEScriptedPattern : public AEPattern
{
    DECLARE_CLASS(AEScriptedPattern, AEPattern, 0, Tarsis)
public:
    AEScriptedPattern() {}
};

class AEZoneAI : public AActor
{
    DECLARE_CLASS(AEZoneAI, AActor, 0, Tarsis)
public:
    AEZoneAI() {}
};

class AEGoalList : public AActor
{
    DECLARE_CLASS(AEGoalList, AActor, 0, Tarsis)
public:
    AEGoalList() {}
};

class UESubActionPatternCue : public USubActionPatternCue
{
    DECLARE_CLASS(UESubActionPatternCue, USubActionPatternCue, 0, Tarsis)
public:
    UESubActionPatternCue() {}
};

class UESubActionFade : public USubActionFade
{
    DECLARE_CLASS(UESubActionFade, USubActionFade, 0, Tarsis)
public:
    UESubActionFade() {}
};

class UEStrategyPattern : public UObject
{
    DECLARE_CLASS(UEStrategyPattern, UObject, 0, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 32;
    UEStrategyPattern() {}

    // One member's step of the strategy, run by the group tick; nothing in
    // the base strategy.
    virtual void StepMember() {} // 29
    // A slot native code never calls on a strategy.
    virtual void StrategySlot30() {} // 30
    // Whether a member may be given an action; always in the base strategy.
    virtual s32 IsMemberAvailable() { return 1; } // 31
};

class UEStrategyGenericNPC : public UEStrategyPattern
{
    DECLARE_CLASS(UEStrategyGenericNPC, UEStrategyPattern, CLASS_Config, Tarsis)
public:
    UEStrategyGenericNPC() {}
};

class UEStrategyMilitary : public UEStrategyGenericNPC
{
    DECLARE_CLASS(UEStrategyMilitary, UEStrategyGenericNPC, CLASS_Config, Tarsis)
public:
    UEStrategyMilitary() {}
};

class UEStrategyAllAttack : public UEStrategyMilitary
{
    DECLARE_CLASS(UEStrategyAllAttack, UEStrategyMilitary, CLASS_Config, Tarsis)
public:
    UEStrategyAllAttack() {}
};

class UEStrategyTurretReaction : public UEStrategyGenericNPC
{
    DECLARE_CLASS(UEStrategyTurretReaction, UEStrategyGenericNPC, CLASS_Config, Tarsis)
public:
    UEStrategyTurretReaction() {}
};

class UEStrategyCoverAttack : public UEStrategyGenericNPC
{
    DECLARE_CLASS(UEStrategyCoverAttack, UEStrategyGenericNPC, CLASS_Config, Tarsis)
public:
    UEStrategyCoverAttack() {}
};

class UEStrategyKidnap : public UEStrategyPattern
{
    DECLARE_CLASS(UEStrategyKidnap, UEStrategyPattern, 0, Tarsis)
public:
    UEStrategyKidnap() {}
};

class UEStrategyFactory : public UObject
{
    DECLARE_CLASS(UEStrategyFactory, UObject, 0, Tarsis)
public:
    UEStrategyFactory() {}
};

// The goal type numbers that native code names (the table in goals.cpp
// names them all).
enum EGoalType : u8
{
    GOAL_Idle = 0,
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

class USound;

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

class UEAIProperty : public UObject
{
    DECLARE_CLASS(UEAIProperty, UObject, 0, Tarsis)
public:
    UEAIProperty() {}
};

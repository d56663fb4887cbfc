// The framework AI's strategies: the strategy kinds a group chooses from,
// their scoring rows and action settings, the strategy factory, and the
// AI properties the strategies score.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "framework/ai/ai_controller.h"
#include "framework/ai/group_ai.h"

class AEAIPawn;

// AEAIPawn::StrategyFlags bits: what the group and its strategy know of a
// member pawn.
enum EStrategyPawnFlags : u32
{
    STRATPAWN_ResendOrder = 0x1, // send the current order again at the next step
    STRATPAWN_Unavailable = 0x2, // may not take actions
    STRATPAWN_Busy = 0x4,        // keeps its current action; a new one waits
    STRATPAWN_OnTurret = 0x8,    // uses a turret
    STRATPAWN_InStrategy = 0x10, // handed to its group's strategy
    STRATPAWN_CalmingA = 0x20,   // the two returning-to-calm bits
    STRATPAWN_CalmingB = 0x40,
};

// The combat actions of the generic strategy; each but the first is a label
// of state "s_Attack".
enum EStrategyAction : u8
{
    SACTION_None = 0,
    SACTION_Stun = 1,
    SACTION_CloseCombat = 2,
    SACTION_TakeCoverAndAttack = 3,
    SACTION_MoveToOptimalDistance = 4,
    SACTION_ThrowGrenade = 5,
    SACTION_UseTurret = 6,
    SACTION_Count = 7,
};

// The strategy type numbers the factory creates by.
enum EStrategyType : u8
{
    STRATEGY_Idle = 0,
    STRATEGY_CoverAttack = 1,
    STRATEGY_Military = 2,
    STRATEGY_Kidnap = 3,
    STRATEGY_TurretReaction = 4,
    STRATEGY_AllAttack = 5,
    STRATEGY_TypeCount = 6,
};

// UEStrategyPattern::StrategyFlags bits; script sets both.
constexpr u32 STRATEGY_NoImmediateUpdate = 0x1; // no strategy update right after the start
constexpr u32 STRATEGY_InUse = 0x4;             // held by a group; the factory skips it
// Read by the strategy choice: the strategy has finished (the same bit as
// STRATEGY_NoImmediateUpdate) and the turret search is held back while the
// strategy's counter is 0 or less.
constexpr u32 STRATEGY_Finished = 0x1;
constexpr u32 STRATEGY_HoldsTurrets = 0x2;

// The impossible score: it never wins an assignment.
constexpr float STRATEGY_ImpossibleScore = -100000.0f;

// The member's pawn an assignment (a script object a member controller
// holds) names in its field "AssignmentPawn"; null without one.
AEAIPawn* appAssignmentPawn(UObject* Assignment);

// The plan an AI group follows: its members' assignments, its type and the
// group that runs it. Script drives it through "StartStrategyPattern",
// "StrategyTick" and "EndStrategyPattern"; native code steps its members.
class UEStrategyPattern : public UObject
{
    DECLARE_CLASS(UEStrategyPattern, UObject, 0, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 32;
    UEStrategyPattern() {}

    // One member's step of the strategy, run by the group tick; nothing in
    // the base strategy.
    virtual void StepMember() {} // 29
    // The member pawn nearest the player's pawn (2-D; the first of equals);
    // null in the multiplayer program.
    virtual UObject* FindMemberNearestPlayer(); // 30
    // Whether the group may hand the member with Pawn to this strategy;
    // always in the base strategy.
    virtual s32 CanMemberAct(AEAIPawn* Pawn) // 31
    {
        (void)Pawn;
        return 1;
    }

    DECLARE_NATIVE(FindMemberNearestPlayer) // 1303

    TArray<UObject*> Members; // the members' assignments
    u8 StrategyType;          // EStrategyType
    AEGroupAI* Group;         // set by the group that takes the strategy
    u32 StrategyFlags;        // STRATEGY_NoImmediateUpdate, STRATEGY_InUse
    s32 StrategyCounter;      // script's; the turret search reads it
};

// One member's row of action scores.
struct FStrategyScoreRow
{
    TArray<float> Scores; // room for the seven actions, addressed by index
    AEAIPawn* RowPawn;    // null for a spare row
};

// How one action may be handed out.
struct FStrategyActionSettings
{
    float Multiplier; // factor of the action's whole score
    s32 Cap;          // members that may take it in one assignment; negative: any number
    u32 ActionFlags;  // 1: switched off
};
constexpr u32 SACTIONF_Off = 0x1;

// Scores every member on the seven actions from its pawn's eight AI
// properties, hands the actions out greedily under their caps and sends one
// member a step to its action's label. Rows stay between turns and are
// rebuilt only when the slot count changes; scoring is 7 x 8 multiply-adds
// a member and the assignment allocates nothing for up to 16 members.
class UEStrategyGenericNPC : public UEStrategyPattern
{
    DECLARE_CLASS(UEStrategyGenericNPC, UEStrategyPattern, CLASS_Config, Tarsis)
public:
    UEStrategyGenericNPC() {}

    // Frees the score rows (their own score arrays too) first.
    void DestroyObject() override; // 9
    // Sends the member at StepIndex its assigned action, then counts down.
    void StepMember() override; // 29
    // False without a pawn or for an unavailable, turret-bound, blocked or
    // dead one; a pawn whose controller left its turret leaves it here.
    s32 CanMemberAct(AEAIPawn* Pawn) override; // 31

    // The pawn's score of Action: 0 without a pawn, the impossible score for
    // an action it cannot do or a sum of exactly 0.
    float ScoreAction(AEAIPawn* Pawn, s32 Action) const;
    // Sizes the rows for the members (at least 4 slots) and clears them.
    void SetupMembers();
    void ScoreAllMembers();
    // Rescores the first member whose pawn is Pawn.
    void ScoreMember(AEAIPawn* Pawn);
    // Hands every free member its best action under the caps, greedily.
    void AssignActions();
    // Rescores Pawn's member and gives it its best action under the caps
    // the other members' sent actions leave.
    void ReassignMember(APawn* Pawn);
    // A waiting action of the member at StepIndex becomes its assigned one
    // once its pawn is free.
    void ApplyPendingAction();
    // A turret user given any action but the turret leaves its turret.
    void LeaveTurretUnlessOrdered(AEAIPawn* Pawn, u8 Action);
    // The controller's assigned navigation point loses its reservation.
    static void ReleaseCoverPoint(AEAIController* Controller);

    DECLARE_NATIVE(SetupMembers)    // 1310
    DECLARE_NATIVE(ScoreAllMembers) // 1514
    DECLARE_NATIVE(AssignActions)   // 1515
    DECLARE_NATIVE(ReassignMember)  // 1300

    s32 StepIndex; // next member to step; negative: none left
    // Their counts stay 0: entries are addressed by index within the room
    // (RowCount entries) SetupMembers allocates.
    TArray<FStrategyScoreRow> ScoreRows;
    s32 RowCount;
    float Weights[SACTION_Count][8]; // [action][AI property]
    FStrategyActionSettings ActionSettings[SACTION_Count];
    TArray<u8> AssignedAction;
    TArray<u8> SentAction;
    TArray<u8> PendingAction;

private:
    // Whether member Index has a row (SetupMembers sized the rows for it).
    bool HasRow(s32 Index) const;
    // Row Index's seven scores from its living pawn; nothing without one.
    void ScoreRow(s32 Index);
    // Whether Members holds member Index's assignment at a lower index too.
    bool IsRepeatedMember(s32 Index) const;
    // The first member whose assignment's pawn is Pawn; -1 when none.
    s32 FindMemberOf(APawn* Pawn) const;
    // Whether Action may still be handed out with Count members on it.
    bool ActionOpen(s32 Action, s32 Count) const;
    // Action for member Index; a busy pawn keeps its sent action and gets
    // Action at its first free step.
    void GiveAction(s32 Index, AEAIPawn* Pawn, u8 Action);
    // Frees every row's score array and the rows' storage.
    void FreeRows();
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

    u32 CoverAttackWord; // script's
    u32 HostPadding;     // keeps subclasses from packing into the tail
};

// The kidnap plan: a target member and its own availability test.
class UEStrategyKidnap : public UEStrategyPattern
{
    DECLARE_CLASS(UEStrategyKidnap, UEStrategyPattern, 0, Tarsis)
public:
    UEStrategyKidnap() {}

    // Only ready members (EPAWN0_Ready); a member taken by the player or
    // blocked is the answer only when no other is measured.
    UObject* FindMemberNearestPlayer() override; // 30
    // As the generic test, without the turret release and the availability bit.
    s32 CanMemberAct(AEAIPawn* Pawn) override; // 31

    AEAIController* KidnapTarget; // the member to kidnap
    u32 KidnapWord;               // script's
    u32 HostPadding;              // keeps subclasses from packing into the tail
};

constexpr s32 STRATEGY_PoolSize = 16;
// UEStrategyFactory::FactoryFlags bit 0: the pool is filled.
constexpr u32 STRATFACTORY_Filled = 0x1;

// The level's pool of at most 16 strategies, filled once by script; a
// request hands out the first free strategy of its type or creates one in
// the first empty entry.
class UEStrategyFactory : public UObject
{
    DECLARE_CLASS(UEStrategyFactory, UObject, 0, Tarsis)
public:
    UEStrategyFactory() {}

    // Clears the pool and creates its 13 first strategies; nothing without
    // a PoolOwner.
    void FillPool();
    // A strategy of Type not in use, or a new one in the first empty entry;
    // null while the pool is not filled or when it is full.
    UEStrategyPattern* GetStrategy(s32 Type);
    // A new strategy of the class for Type (0-5) beside the owner; null
    // without an owner or for another type.
    UEStrategyPattern* CreateStrategy(u8 Type);

    DECLARE_NATIVE(FillPool)    // 1311
    DECLARE_NATIVE(GetStrategy) // 1312

    u32 FactoryFlags;                           // STRATFACTORY_Filled
    UObject* PoolOwner;                         // set by script
    UEStrategyPattern* Pool[STRATEGY_PoolSize]; // filled from the front
};

// One named, bounded input of the strategies' scoring; script keeps Value
// up to date.
class UEAIProperty : public UObject
{
    DECLARE_CLASS(UEAIProperty, UObject, 0, Tarsis)
public:
    UEAIProperty() {}

    // Linear: (Value - MinValue) / (MaxValue - MinValue) clamped to 0..1
    // (1 for equal bounds or no number); else the logistic of Value.
    float GetNormalizedValue(s32 bLinear) const;

    DECLARE_NATIVE(GetNormalizedValue) // 1513

    FName PropertyName;
    float Value;
    float MinValue;
    float MaxValue;
};

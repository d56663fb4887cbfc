// The framework AI's groups: the group AI with its pattern event records
// and turret reservations, the zone AI and goal lists.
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

class AEPattern;
class UEGoal;
class UEStrategyPattern;

// What a group tells its pattern: the own fields of a pattern-event record,
// an object of a script class. The event type comes first (1 noise heard, 3
// attack report, 5 member dead, 6 group wiped out, 7 first attack report, 8
// alert reaction), then what script fills in.
struct FPatternEventData
{
    u8 EventType;
    FVector Location;
    UObject* Subject;
    u8 SecondByte;
    float Values[2];
};
// Reads Record's pattern-event fields into Out; false (Out untouched) for a
// missing record or one whose class has no room for them.
bool ReadPatternEventData(const UObject* Record, FPatternEventData& Out);
// Copies Source's pattern-event fields into Destination; nothing without
// a source (or a record with no room for them).
void CopyPatternEventData(UObject* Destination, const UObject* Source);

// One turret the group's members may reserve; script fills the list.
struct FGroupTurretReservation
{
    UObject* Turret;
    u32 Flags; // GROUPTURRET_Reserved
};
constexpr u32 GROUPTURRET_Reserved = 0x1;

// AEGroupAI::GroupFlags bit 4 (bit 5, GROUP_Alertable, is the engine's: set
// while the group is calm, that is not yet alerted).
constexpr u32 GROUP_StrategyInitialised = 0x10;
// AEGroupAI::StrategyRequestFlags bits.
constexpr u32 GROUPREQ_Update = 0x1;         // update the strategy at the next tick
constexpr u32 GROUPREQ_KeepCurrent = 0x2;    // the desired type stays the current one
constexpr u32 GROUPREQ_Change = 0x4;         // change it at the next update, even to the same type
constexpr u32 GROUPREQ_TurretBarkDone = 0x8; // a member barked at the player's turret use
// AEGroupAI::ActivityFlags bits.
constexpr u32 GROUPACT_On = 0x1;        // the group is switched on
constexpr u32 GROUPACT_AlertHook = 0x2; // the alert hook may run
// AEGroupAI::CalmFlags bits; GROUPCALM_Reached also marks the alert
// reaction as run (the strategy choice waits for it).
constexpr u32 GROUPCALM_KidnapLimit = 0x1;         // the group has started its last kidnap
constexpr u32 GROUPCALM_FirstAttackReported = 0x4; // pattern event 7 was sent
constexpr u32 GROUPCALM_MusicPending = 0x8;        // the calm-music request waits for the music
constexpr u32 GROUPCALM_MusicEnabled = 0x10;       // the alert sends music requests
constexpr u32 GROUPCALM_TimerRunning = 0x20;
constexpr u32 GROUPCALM_Reached = 0x40;
// Bit 0 of the suspending actor's first flag word suspends the group.
constexpr u32 GROUP_SuspendingBit = 0x1;

// The non-player characters that fight together: their actors and their
// controllers (MemberList), the strategy they follow, which changes when
// the group is alerted or calms down, the turrets they may reserve, and the
// group's frame: the first strategy, the calm timeout, the strategy's step
// or update, the end of an empty group's strategy. Every operation walks
// the member list at most once (the strategy change twice).
class AEGroupAI : public AGroupAI
{
    DECLARE_CLASS(AEGroupAI, AGroupAI, CLASS_Config, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 115;
    AEGroupAI() {}

    // The actor's destruction, then the member list object's.
    void DestroyObject() override; // 9
    // The group's frame; every path ends in the actor's tick.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The group's own steps of an active frame, before the actor's tick.
    void TickGroupSteps(float DeltaTime);
    // The name of GroupEventObject; None without one.
    FName GetGroupName() override; // 97
    // Every actor filed under the group's tag joins MemberActors, leaves
    // its zone's tick list and hears "SetGroupAI".
    void CollectMembers(const TMap<FName, AActor*>& NameMap) override; // 102
    void RemoveGroupMember(AActor* Member) override;                   // 103
    // The last member tagged Name leaves when none is named for it.
    void GroupHookB(FName Name) override { OnGroupMemberRemoved(Name); } // 104
    void AddGroupMember(AActor* Member) override;                        // 105
    // No member list, or no node on it.
    s32 HasNoMembers() override; // 112
    // Pawn's controller leaves the member list; its assignment is destroyed.
    virtual void RemovePawn(APawn* Pawn); // 113
    virtual s32 CountLivingMembers();     // 114

    // --- Strategy switching.
    // The strategy type the group wants now; 0 keeps the current one. The
    // single-player program adds the kidnap and turret reactions and counts
    // the kidnaps started (group_strategy_choice.cpp).
    u8 GetDesiredStrategyType();
    void UpdateStrategy();
    void ChangeStrategy(u8 Type);
    void InitialiseStrategy();
    void AssignMembersToStrategy();
    void RemoveFromStrategy(APawn* Pawn);
    void ReturnToCalm();
    void ReplaceDefaultGoals();
    void SetActive(s32 bOn);

    // --- Members.
    void OnGroupMemberRemoved(FName Name);
    // Every member controller notes that it saw the player or the companion.
    void NoticeActor(AActor* Actor);
    AEAIController* FindNearestMember(const FVector& Point, s32 bHorizontal);
    // The member controller nearest the player's pawn (3-D); null in the
    // multiplayer program and when a link is missing.
    AEAIController* GetPlayerTargetEntry();
    // Whether a member may kidnap the player now.
    s32 HasKidnapCandidate();
    s32 HasReadyMember();
    APawn* GetKidnapTargetPawn();
    // False for a turret without a record; else the first record's mark.
    s32 ReserveTurret(UObject* Turret) { return MarkTurret(Turret, true); }
    s32 ReleaseTurret(UObject* Turret) { return MarkTurret(Turret, false); }
    s32 MarkTurret(UObject* Turret, bool bReserved);
    // Pattern event Code with its instigator: the single-player build fills
    // the event record and calls the pattern's "PatternEventCallBack"; the
    // multiplayer build does nothing.
    void OnGroupEvent(u8 Code, AController* Controller);

    // --- Alerts (single-player build; the multiplayer build is never alerted).
    // The notification of slot 111: Kind 1 noise, 3 attack report, 4 grenade,
    // 5 member dead.
    void AlertNearGrenadeLanding(AActor* Actor, u8 Kind) override; // 111
    // Marks every member whose pawn is within Radius of Location (inclusive)
    // with a grenade alert there; returns how many.
    s32 AlertPawnsNearLocation(const FVector& Location, float Radius);
    void OnMemberDead(APawn* Pawn);
    // The single-player steps at the end of an active group's frame: the
    // nearest member barks once when the player mans a turret; then a
    // waiting calm-music request goes out once no music actor holds the
    // music.
    void TickAlertExtras();
    void TickPendingMusic();
    // The music back to calm once the group is gone: now, or later (the
    // pending bit) while a music actor of the level info holds the music.
    void RequestCalmMusic();

    // The point list of PointListObject: that object's (script-declared)
    // field holding a UESList; null when a link is missing.
    UESList* GetPointList();

    DECLARE_NATIVE(OnGroupEvent)         // 1308
    DECLARE_NATIVE(HasReadyMember)       // 1307
    DECLARE_NATIVE(GetKidnapTargetPawn)  // 1306
    DECLARE_NATIVE(RemoveFromStrategy)   // 1305
    DECLARE_NATIVE(FindNearestMember)    // 1304
    DECLARE_NATIVE(ReserveTurret)        // 1302
    DECLARE_NATIVE(ReleaseTurret)        // 1301
    DECLARE_NATIVE(AddGroupTime)         // 1703
    DECLARE_NATIVE(GetPlayerTargetEntry) // 1519
    DECLARE_NATIVE(ChangeStrategy)       // 1510
    DECLARE_NATIVE(UpdateStrategy)       // 1503

    // GroupFlags, GroupEventObject and MemberList are AGroupAI's.
    TArray<AActor*> MemberActors; // entries may be null
    UEStrategyPattern* CurrentStrategy;
    u8 AlertedStrategyType;
    u8 CalmStrategyType;
    u32 StrategyRequestFlags; // GROUPREQ_*
    float GroupTimer;         // script advances it (native 1703)
    u32 ActivityFlags;        // GROUPACT_*
    TArray<FGroupTurretReservation> TurretReservations;
    u32 CalmFlags; // GROUPCALM_*
    AActor* FocusActor;
    // The group tick's own fields.
    AActor* SuspendingActor; // its flag word's bit 0 suspends the group
    TArray<AActor*> CheckPoints;
    float StrategyInterval; // seconds between updates; -1: only on request
    float StrategyElapsed;
    AActor* AlertHookTarget;
    u8 AlertHookArg;
    u8 AlertKind;       // 3, 1, 4 and 5 time out to calm
    float Countdown;    // seconds, run down while the strategy steps
    float CalmAfter[4]; // for alert kinds 3, 1, 4 and 5
    float CalmTimer;
    UObject* PointListObject; // the group's navigation points, for its members' position searches
    // The pattern the group plays: each member's tick copies its latent
    // action for script (AEPattern::LatentActionCopy).
    AEPattern* ActivePattern;
    UObject* EventRecord; // the pattern-event record filled for pattern events (script's)
    // The strategy choice's fields (script sets the cooldown and the cover
    // parameter).
    s32 KidnapCount;      // kidnap strategies started
    float TurretCooldown; // seconds; members look for free turrets once it is 0 or less
    float CoverParameter; // handed to the members' PossiblyAttackFromCover
    u32 GroupHostPadding; // keeps subclasses from packing into the tail
};

// Switches groups on and off by name as the player moves between parts of
// a level.
class AEZoneAI : public AActor
{
    DECLARE_CLASS(AEZoneAI, AActor, 0, Tarsis)
public:
    AEZoneAI() {}

    void GetEventNameListA(TArray<FName>& Names) override { Names = GroupsToActivate; }   // 99
    void GetEventNameListB(TArray<FName>& Names) override { Names = GroupsToDeactivate; } // 100

    // Activate's groups on, then Deactivate's off, in Level.
    static void SwitchGroups(ULevel* Level, const TArray<FName>& Activate, const TArray<FName>& Deactivate);
    // Each name's first group in List from Start switched to bOn, then put
    // onto (each time) or taken off (every entry) the level's active groups.
    static void SetGroupsActive(ULevel* Level, const TArray<FName>& Names, s32 bOn,
                                const TArray<AActor*>& List, s32 Start);

    DECLARE_NATIVE(SwitchGroups)    // 2002
    DECLARE_NATIVE(ApplyZoneGroups) // 2003

    u32 ZoneWords[2]; // script's
    TArray<FName> GroupsToActivate;
    TArray<FName> GroupsToDeactivate;
};

// A character's goals in order; script edits the list.
class AEGoalList : public AActor
{
    DECLARE_CLASS(AEGoalList, AActor, 0, Tarsis)
public:
    AEGoalList() {}

    UEGoal* CurrentGoal; // the goal being run
};

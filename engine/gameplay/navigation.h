// HUDs, navigation points, projectiles and the small helper actors: the
// path network's points with their search fields, the player starts and
// teleporters, the projectile's speed limit, notes, the attached-actor reset
// helpers and the group AI actor the framework extends.
//
// Costs: one actor each; route searches walk the points through their
// intrusive open list. Building a point's links measures one walk of the
// scout per other point of the level.
#pragma once

#include "core/containers/string.h"
#include "engine/actor/actor.h"

class APlayerController;
class ASceneManager;
class UReachSpec;
class UESList;

class ASimpleHUD : public AActor
{
    DECLARE_CLASS(ASimpleHUD, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ASimpleHUD() {}
};

class AHUD : public AActor
{
    DECLARE_CLASS(AHUD, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AHUD() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    // Script native 882: one line from Start to End in LineColor on the
    // owning player's viewport, drawn at once; nothing without one.
    DECLARE_NATIVE(Draw3DLine)
    APlayerController* OwningController;
    FString HudText;
};

// NavFlags bits.
enum ENavFlags : u32
{
    NAV_SearchGoal = 0x1,
    NAV_CostByEvent = 0x2,
    NAV_Closed = 0x8,
    NAV_OneWay = 0x20,
    NAV_Changed = 0x1000, // links need rebuilding
};

constexpr s32 NAV_UNVISITED = 10000000;

class ANavigationPoint : public AActor
{
    DECLARE_CLASS(ANavigationPoint, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 117;
    ANavigationPoint() {}

    void DestroyObject() override; // 9
    // The level's paths need building again; so do this point's links.
    void OnSpawned() override; // 33
    // The link policy toward Other: 0 measure the link, 1 no link (behind a
    // one-way point, or beyond 1600 units), 2 record a blocked link (Other
    // is named in BlockedPathNames).
    virtual s32 RejectPathTo(AActor* Other); // 111
    // Checks the point's placement, then links it to every other point of
    // the level by its policy, its forced names and the Scout's walk; with
    // OnlyChanged, only toward or from points marked changed.
    virtual void BuildReachSpecs(class APawn* Scout, s32 OnlyChanged); // 112
    virtual void LinkHookA() {}                                        // 113
    virtual void LinkHookB() {}                                        // 114
    // Out of every list, with no links.
    virtual void ClearPaths(); // 115
    // Settles the point on the floor under it (a floor of normal Z above
    // 0.65) and makes that its base; no base over anything steeper.
    virtual void FindBase(); // 116

    TArray<UReachSpec*> OutLinks;
    FName BlockedPathNames[4];
    FName ForcedPathNames[4];
    s32 SearchCost; // NAV_UNVISITED: not reached
    ANavigationPoint* NextNavPoint;
    ANavigationPoint* OpenNext;
    ANavigationPoint* OpenPrev;
    ANavigationPoint* CameFrom;
    s32 EntryCost;
    s32 DefaultEntryCost;
    u32 NavFlags;
    float LastSeenTime; // level seconds, written by the level info's path-node scan
    // What the AI's cover and hide-point queries read; the level data sets them.
    u32 HideFlags;         // NAVHIDE_*
    u8 LeanSides;          // 0 none, 1 the positive side, 2 the negative side, 3 (or more) both
    u8 CoverAlertLevel;    // an attack goal run from this cover point takes it
    u8 PointMoveKind;      // the move kind the AI takes on arriving here; 0: none
    float FacingHalfAngle; // degrees either side of the point's facing that it covers
    u32 HostPadding[3];    // keeps subclasses from packing into the tail
};
// ANavigationPoint::HideFlags bits.
constexpr u32 NAVHIDE_Preferred = 0x8; // tried first as a hide point
constexpr u32 NAVHIDE_Never = 0x20;    // never a hide point

class APlayerStart : public ANavigationPoint
{
    DECLARE_CLASS(APlayerStart, ANavigationPoint, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 117;
    APlayerStart() {}
    // The links, then a report when a 36 x 90 pawn does not fit at the start.
    void BuildReachSpecs(class APawn* Scout, s32 OnlyChanged) override; // 112
};

class ATeleporter : public ANavigationPoint
{
    DECLARE_CLASS(ATeleporter, ANavigationPoint, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 117;
    ATeleporter() {}
    // A link to the first teleporter named by DestinationName, then the
    // navigation point's links.
    void BuildReachSpecs(class APawn* Scout, s32 OnlyChanged) override; // 112
    FString DestinationName;
};

class ACheckPointStart : public ANavigationPoint
{
    DECLARE_CLASS(ACheckPointStart, ANavigationPoint, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 117;
    ACheckPointStart() {}
    TArray<u32> CheckPointArray;
};

class APathNode : public ANavigationPoint
{
    DECLARE_CLASS(APathNode, ANavigationPoint, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 117;
    APathNode() {}
    FName GetEventNameA() override { return PathNodeName; } // 96
    FName PathNodeName;
};

class AProjectile : public AActor
{
    DECLARE_CLASS(AProjectile, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AProjectile() {}
    void LimitVelocity() override; // 61: clamps Velocity to SpeedLimit
    float SpeedLimit;
};

class ANote : public AActor
{
    DECLARE_CLASS(ANote, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ANote() {}
    FString NoteText;
};

class AResetAttachedActorsDelayed : public AActor
{
    DECLARE_CLASS(AResetAttachedActorsDelayed, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AResetAttachedActorsDelayed() {}
    // Script native 2201: FollowScene.
    DECLARE_NATIVE(FollowScene)
    // Rides FollowedScene's path SceneDelay behind it, carries the attached
    // actors, then passes the scene down the chain of NextFollower.
    void FollowScene();

    float SceneDelay;
    AActor* NextFollower;
    ASceneManager* FollowedScene;
};

class AResetAttachedActors : public AActor
{
    DECLARE_CLASS(AResetAttachedActors, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AResetAttachedActors() {}
    // The scene that moves this actor; set by the scene each frame.
    ASceneManager* ControllingScene;
    u32 SceneFlags; // 0x1 moved by a scene
};

class AGroupAI : public AActor
{
    DECLARE_CLASS(AGroupAI, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 113;
    AGroupAI() {}
    // Script native 1511 calls slot 111.
    DECLARE_NATIVE(AlertNearGrenadeLanding)
    virtual void AlertNearGrenadeLanding(AActor* Actor, u8 Value) { (void)Actor, (void)Value; } // 111
    // Whether the group has no members: always for the engine's group; the
    // framework's group looks at its member list.
    virtual s32 HasNoMembers() { return 1; } // 112

    u32 GroupFlags; // 0x10 strategy started, 0x20 calm (not yet alerted; a grenade's noise reaches it)
    UObject* GroupEventObject;
    UESList* MemberList; // the members' controllers
};

// GroupFlags bit 5: calm, not yet alerted: the group hears grenade landings
// and alerts, and wants its first (calm) strategy type; the alert clears it.
constexpr u32 GROUP_Alertable = 0x20;

// The running level: ULevelBase (the actor array and the tick rows, the
// engine and the URL) and ULevel (the BSP model, the clock, the collision
// structure, the pools, the zone tick lists and the render helpers), with the
// list records the tick schedules use.
//
// Costs: one level object per map, 24752 bytes on the console; the actor
// array holds every actor with the level info at index 0. Each field group
// keeps the relative order its owning code gives; slots declared pure belong
// to the level tick, serialisation and destruction and are defined there.
#pragma once

#include "core/containers/map.h"
#include "core/containers/string.h"
#include "core/memory/memory_stack.h"
#include "engine/actor/actor.h"
#include "engine/actor/engine_helpers.h"
#include "engine/runtime/url.h"
#include "engine/world/collision/trace_hit.h"

class AGroupAI;
class ALevelInfo;
class UEngine;
class UModel;
class FCollisionStructure;

// How many of the nearest candidates a player's visibility search tries.
constexpr s32 kPlayerViewerTries = 3;

// Whether Actor was destroyed (its deleted flag; the level frees it later).
inline bool IsDeleted(const AActor* Actor)
{
    return (Actor->RuntimeFlags & RF_Deleted) != 0;
}

// One group-mode tick row.
struct FTickRow
{
    TArray<s32> ActorIndices;
    u8 Parity; // bit 0 flips each time the row has ticked
    u8 Weight; // sum of the entrants' tick weights, modulo 256
    float AccumulatedTime;
};

// Index-stable actor list: a free slot holds null and has its bit set.
struct FActorSlotList
{
    TArray<AActor*> Slots;
    s32 FreeCount = 0; // set bits in FreeBits
    TArray<u32> FreeBits;

    // The actor's slot (an existing one when asked to check), reusing the
    // lowest free slot first. Never writes the actor's TickSlot.
    s32 Add(AActor* Actor, bool bCheckExisting);
    // False when the actor is not listed; the slot array never shrinks.
    bool Remove(AActor* Actor);
    // Tries the slot cached in TickSlot bits 6-15 first.
    bool Find(AActor* Actor, s32& OutIndex) const;
    void TakeFreeSlot(s32& OutIndex);
    void GrowFreeBits(s32 Index);
    // Empties the lists, keeping their storage.
    void Clear();
};

// One zone's tick lists.
struct FZoneTickList
{
    s32 ZoneIndex = 0; // 0-63, written into TickSlot bits 0-5
    s32 ResetWord = 0;
    TArray<FZoneTickList*> ChildLists; // the connected zones' lists
    FActorSlotList TickActors;         // ListFlags bit 1
    FActorSlotList AudioActors;        // both audio words non-zero
    s32 Counters[3] = {};

    FZoneTickList() { Reset(0); }
    // A full list (1023 actors, the most TickSlot's 10-bit slot field holds)
    // refuses the actor with a log line.
    void AddActor(AActor* Actor);
    bool RemoveActor(AActor* Actor);
    void AddAudioActor(AActor* Actor);
    void RemoveAudioActor(AActor* Actor);
    // One zone's pass; a null Parent also ticks the child lists.
    void Tick(FZoneTickList* Parent);
    void Reset(s32 InZoneIndex);
    // Ticks every live, unstamped actor of a level-wide slot list.
    static void TickActorList(FActorSlotList& List);
};

// The most actors a zone's tick or audio list holds.
constexpr s32 ZONE_LIST_MAX_ACTORS = 1023;

// A per-class pool of parked actors.
struct FActorPool
{
    s32 NextIndex; // ring index of the next actor to revive
    TArray<AActor*> Actors;
};

// A put-off group-mode tick: the actor's index in 16 bits (scratch record).
struct FDeferredTick
{
    u16 ActorIndex;
    FDeferredTick* Next;
};
// An actor waiting within the pause pass (scratch record).
struct FPausedDeferredTick
{
    AActor* Actor;
    FPausedDeferredTick* Next;
};

// Releases a memory stack to the mark taken at construction when it leaves
// scope, so every exit of a query drops its records.
class FScopedStackMark
{
public:
    explicit FScopedStackMark(FMemoryStack& Stack) : Mark(Stack) {}
    ~FScopedStackMark() { Mark.Pop(); }
    FScopedStackMark(const FScopedStackMark&) = delete;
    FScopedStackMark& operator=(const FScopedStackMark&) = delete;

private:
    FMemMark Mark;
};

// The engine's per-tick scratch stack; the level tick releases it on exit.
extern FMemoryStack GEngineMemoryStack;

class AController;
class APlayerController;
class UTargetInfoManager;
class APawn;
class UViewport;
class UStaticMeshInstance;

// Code that keeps actor pointers outside the reflected properties (target
// info, list values, trails, render state) registers a hook that clears its
// pointers to actors being deleted; the purge calls every hook before it
// frees. At most MAX_PURGE_CLEAR_HOOKS; registering one twice keeps one.
using FPurgeClearHook = void (*)(ULevel* Level);
constexpr s32 MAX_PURGE_CLEAR_HOOKS = 16;
void RegisterPurgeClearHook(FPurgeClearHook Hook);
void UnregisterPurgeClearHook(FPurgeClearHook Hook);

// 1 at start; "-nozd" clears it. While set, compaction asks the scene render
// to rebuild its nearby-actor list and actors changing zone (physics volumes
// among them) go on the level's zone-changed list.
extern s32 GZoneRenderLists;
// An actor's TickSlot while it is in no zone tick list.
constexpr u32 NO_TICK_LIST_SLOT = ~u32(0);
struct FPointZone;
// The zone record at the actor's location (the level info's zone in a level
// without a model), with its region first set to the level info's when asked.
FPointZone LocateActorZone(AActor* Actor, s32 ResetRegion);
// An actor entering New's zone from another: the zone-changed list (unless
// "-nozd"), its zone tick list when it is not static and the lists are set
// up, its audio list, then the region; unless bSilent, "ActorLeaving" on the
// old zone and "ZoneChange" before the region changes, "ActorEntered" on the
// new zone after.
void MoveActorToZone(AActor* Actor, const FPointZone& New, s32 bSilent);
// Compaction runs beyond this many actor slots; the purge frees in batches
// of this many pending actors.
constexpr s32 COMPACT_ACTOR_SLOTS = 8000;
constexpr s32 PURGE_BATCH = 64;

constexpr s32 LEVEL_TICK_ROWS = 3;
// The most hit records one line collection keeps.
constexpr s32 MAX_LINE_HITS = 64;
// −1, 0 or 1 as A's Time is below, equal to or above B's.
s32 CompareHitTimes(const FTraceHit& A, const FTraceHit& B);

// Tick state written by the level tick before its passes and read by actor
// ticking and by framework and game code.
extern s32 GTickType;
extern float GTickDeltaTime;     // frame delta × GGameSpeed × GDebugGameSpeedFactor
extern float GTickRealDeltaTime; // the frame delta before the two factors
extern float GGameSpeed;
extern float GDebugGameSpeedFactor;
extern u32 GTickFrameStamp; // (GFrameCounter mod 65535) << 16
extern u32 GPrevTickFrameStamp;
extern float GTickSkippedTime;
extern s32 GTickFirstPass; // 1 for the flagged and active lists, 0 for the zone lists
extern s32 GPawnTickAlternator;
extern s32 GDebugTickLog;
extern s32 GZoneTickListsReady;
constexpr s32 LEVEL_ZONE_LISTS = 64;
constexpr s32 LEVEL_RESERVED_OBJECTS = 16;

// The URL record's archive form: the four strings, the options, port and
// valid word.
FArchive& operator<<(FArchive& Ar, FURLRecord& URL);
// The parameter block of the game's "Login" event.
struct FLoginParms
{
    FString Portal;
    s32 PlayerIndex;
    s32 PlayerFlag;
    FString Options;
    FString Error; // out
    APlayerController* Result;
};
// The login's options text: "?" and each option in order; false when it
// exceeds 1023 characters.
bool BuildLoginOptions(const FURLRecord& URL, FString& Options);

// A static-mesh actor's line-check record: its flag byte (0), the actor and
// the corners of its mesh's first collision triangle (zero when the mesh has
// none loaded).
struct FStaticMeshLineCheck
{
    u8 Flag = 0;
    AActor* Actor = nullptr;
    FVector Corners[3] = {};
};

class ULevelBase : public UObject
{
    DECLARE_CLASS(ULevelBase, UObject, CLASS_Abstract, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    ULevelBase() {}

    // The actor count and capacity, the actors and the URL (only the URL
    // when transacting).
    void Serialize(FArchive& Ar) override; // 10

    TArray<AActor*> Actors; // element 0 is the level info
    FTickRow TickRows[LEVEL_TICK_ROWS];
    s32 CurrentTickRow;
    s32 AITickRow; // 0 or 1, flipped every frame
    FDeferredTick* DeferredTicks;
    TArray<AGroupAI*> GroupActors;
    UEngine* Engine;
    FURLRecord URL;
};

class ULevel : public ULevelBase
{
    DECLARE_CLASS(ULevel, ULevelBase, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 33;
    ULevel() {}

    void FinishLoad() override;                          // 8
    void DestroyObject() override;                       // 9: pools, collision structure, object
    void Serialize(FArchive& Ar) override;               // 10
    virtual void MarkModified();                         // 29: the level's and the model's record
    virtual void Tick(s32 TickType, float DeltaSeconds); // 30
    virtual s32 LevelQuery() { return 0; }               // 31
    virtual void NotifyDetailChange(s32 bHighDetail);    // 32: level info detail bit, "DetailChange"

    // The level's command hook, asked first by the input's command chain;
    // the level takes no command.
    s32 Exec(const char* Command, FOutputDevice& Ar) { return (void)Command, (void)Ar, 0; }

    // Collision on creates the structure and files every colliding actor;
    // off destroys it (removing the actors first unless kept listed).
    void SetActorCollision(s32 bCollision, s32 bKeepActorsListed);
    // Files the actor in the collision structure, or takes it out, when it
    // collides with actors and the level has a structure.
    void AddToCollision(AActor* Actor);
    void RemoveFromCollision(AActor* Actor);
    // The level info, element 0 of Actors (null in an empty level).
    AActor* LevelInfoActor() const { return Actors.Num() ? Actors[0] : nullptr; }
    // Sets location and rotation without collision tests, carries the
    // attached actors along and updates zone, volume and render leaves.
    s32 PlaceActorNoCollision(AActor* Actor, const FVector& NewLocation, const FRotator& NewRotation);
    // Raises "Login" on the game with the URL's options ("?a?b"); null when
    // the game gave no controller or the options exceed 1023 characters.
    APlayerController* LoginViewportPlayer(UViewport* Viewport, s32 PlayerIndex, s32 PlayerFlag,
                                           const FURLRecord& LoginURL, FString& Error);
    // The local date and time into the level info's eight clock fields.
    void UpdateClockFields(ALevelInfo* Info);
    // Files every terrain actor in its zone's terrain list.
    void RebuildZoneTerrainLists();
    void ResetRenderCounters();

    // Group mode: puts the actor (index Index in Actors) into a tick row; returns 0.
    s32 AssignTickRow(AActor* Actor, s32 Index);
    // Moves the actor while the row walk of OldRow drops its old entry.
    void MoveToTickRow(AActor* Actor, s32 Index, s32 OldRow, s32 NewRow);
    // Zone list i takes zone index i; the zone-change code may then move actors.
    void ResetZoneTickLists();
    // Active-list mode: ticks the actor after its owner; false when the
    // actor must wait for its owner.
    bool TickActorAndParents(AActor* Actor);
    // Group mode: ticks row CurrentTickRow with the delta, owners first.
    void TickGroupActors(s32 TickType, float DeltaSeconds);
    // A new actor of Class at the location (fitted unless bNoCollisionFail)
    // with its start-up events; null when refused, when an event destroyed
    // it or when it encroaches.
    AActor* SpawnActor(UClass* Class, FName Name, const FVector& SpawnLocation, const FRotator& SpawnRotation,
                       AActor* Template, s32 bNoCollisionFail, AActor* SpawnOwner, AActor* SpawnInstigator);
    // Revives the next actor of the class's pool ring (even one still in
    // use); no fit, encroachment, tick row or "SetInitialState".
    AActor* SpawnActorFromPool(UClass* Class, AActor* ZoneSource, const FVector& SpawnLocation,
                               const FRotator& SpawnRotation, AActor* SpawnOwner);
    // Takes the actor out of the world and links it onto PendingDestroy; the
    // purge at the end of the level tick frees it. 1 when destroyed (now or
    // before), 0 for a static or no-delete actor. Option is unused.
    s32 DestroyActor(AActor* Actor, s32 Option);
    // Frees the pending destroyed actors once PURGE_BATCH wait (any number
    // when forced), after every live actor dropped its references to them;
    // unforced, it first compacts the actor list.
    void PurgeDestroyedActors(s32 bForce);
    // Pools: parking hides an actor, stops its ticking and takes it out of
    // collision; the actor keeps its slot and is revived in place.
    void AddActorInPool(AActor* Actor);
    // Parks an actor that is already in a pool; false when it was not in
    // the pooled tick list.
    bool DestroyActorInPool(AActor* Actor);
    void ReleaseActorPools();
    // Beyond COMPACT_ACTOR_SLOTS slots, squeezes out the null and deleted
    // slots from FirstDynamicActor on and renumbers the survivors.
    void CompactActorList();
    // The scene render's list of actors near the view (0: a free entry).
    void AddNearbyActorIndex(u16 Index);
    void RemoveNearbyActor(AActor* Actor);
    // Everything along End..Start (a swept box for a non-zero Extent): the
    // level geometry first when TraceFlags has TRACE_Level and LevelActor is
    // given, then the collision structure's actors (any of TRACE_ActorKinds).
    // Keeps the first 64 records gathered, sorts them by Time and links them
    // in one block on Stack; null when nothing was hit. ExtraFlag (a target
    // actor was given) skips the actors after a level hit, as
    // TRACE_SingleResult does.
    FTraceHit* CollectLineHits(FMemoryStack& Stack, const FVector& End, const FVector& Start,
                               const FVector& Extent, AActor* LevelActor, u32 TraceFlags, AActor* Source,
                               s32 ExtraFlag);

    // Gives every actor from index 2 up to FirstDynamicActor that asks for
    // one (MotionFlags bit 5) and has none a render proxy, fully updated;
    // empties the static-mesh groups' member arrays first.
    void CreateActorRenderProxies();
    // The level's light colour of a hue, saturation and value (bytes), after
    // its colour-adjust scales; alpha 1.
    FPlane ConvertHSVToColor(u8 Hue, u8 Saturation, u8 Value) const;
    // Once a level tick: refills the static-mesh groups' members (at most 32
    // each, in actor order) and every static-mesh actor's world bounds.
    void UpdateStaticMeshGroups();

    // --- Traces and spot checks. Every query keeps its records on
    // GMainMemoryStack between its own mark and release.

    // The first blocking hit along End..Start (a swept box for a non-zero
    // Extent): Source and its owners are skipped, pass-through hits raise
    // "BulletWentTru" on the hit actor and go on. True when nothing blocked
    // (Hit's Actor null and Time 1.0, its other fields as they were).
    bool TraceLine(FTraceHit& Hit, AActor* Source, const FVector& End, const FVector& Start, u32 TraceFlags,
                   const FVector& Extent, AActor* TargetActor = nullptr, bool bStopAtFlaggedActors = false);
    // What the box at Location overlaps: the collision structure's actors
    // (when asked) and, with a GeometryActor, the level model in front.
    FTraceHit* GatherPointHits(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                               u32 TraceFlags, AActor* GeometryActor, bool bQueryActors);
    // The same, with the actors asked for on Querier's behalf.
    FTraceHit* GatherActorPointHits(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                    u32 TraceFlags, AActor* GeometryActor, bool bQueryActors,
                                    AActor* Querier);
    // True when nothing overlaps; else Hit is the overlap nearest Location.
    bool CheckPointNearest(FTraceHit& Hit, const FVector& Location, const FVector& Extent, u32 TraceFlags,
                           AActor* GeometryActor, bool bQueryActors);
    // True when no actor that Actor's collision response accepts (pawns only
    // when asked) and, when asked, no level geometry overlaps the box.
    bool IsSpotFreeForActor(const FVector& Location, const FVector& Extent, bool bQueryActors,
                            bool bCheckGeometry, AActor* Actor, bool bIncludePawns);
    // True when Extent fits at Location, possibly after moving it up, down or
    // sideways; false leaves Location where the search gave up.
    bool AdjustSpotForExtent(const FVector& Extent, FVector& Location);

    // --- Moves and placement.

    // Sweeps the actor's cylinder along Delta, stops it 1.8 units short of
    // the first blocking hit, turns it, carries its attached actors and
    // raises the contact events. 1 when it moved at all (hit time above 0).
    s32 MoveActor(AActor* Actor, const FVector& Delta, const FRotator& NewRotation, FTraceHit& Hit,
                  s32 bTestOnly = 0, s32 bSkipPawns = 0, s32 bCarriedByBase = 0, s32 bForceMove = 0);
    // Puts the actor at NewLocation without a sweep (fitting its cylinder
    // first unless bNoCheck); 1 placed, 0 refused.
    s32 SetActorLocation(AActor* Actor, const FVector& NewLocation, s32 bTestOnly = 0, s32 bNoCheck = 0,
                         s32 bKeepBase = 0);
    // Whether an actor that pushes through others must be refused the pose;
    // pushes or lifts what it encroaches on and raises "EncroachingOn" and
    // "EncroachedBy". 1 refuses.
    s32 CheckEncroachment(AActor* Actor, const FVector& TestLocation, const FRotator& TestRotation,
                          s32 bTouchNotify);
    // The vertical part of the spot search: 1 when Extent fits at the
    // adjusted Location; bBlockedAtSpot tells whether the flattened probe at
    // the spot itself was blocked.
    s32 SettleSpotVertically(FVector& Location, const FVector& Extent, s32& bBlockedAtSpot);
    // The trace word of the spot search's probes (SettleSpotVertically,
    // AdjustSpotForExtent): only the world's geometry stops them.
    static constexpr u32 kSpotFitFlags = TRACE_World;

    UModel* Model;
    UObject* ReservedObjects[LEVEL_RESERVED_OBJECTS];
    float LevelTime;
    FString LevelText;
    s32 RenderCounters[3];
    float HueScale;
    float SaturationScale;
    float ValueScale;
    float RedScale;
    float GreenScale;
    float BlueScale;
    // What nested (sky) views draw once the first of them has filled them:
    // persistent static-mesh records, mesh actors and emitters.
    TArray<struct FActorRenderRecord*> NestedStaticMeshes;
    TArray<AActor*> NestedMeshes;
    TArray<AActor*> NestedEmitters;
    FCollisionStructure* CollisionStructure;
    AActor* PendingDestroy; // chained through NextDestroyed
    TMap<FName, FActorPool*> ActorPools;
    s32 FirstDynamicActor;
    FZoneTickList ZoneTickLists[LEVEL_ZONE_LISTS];
    s32 ZoneListsDirty;
    TArray<AActor*> FlaggedTickActors;
    FActorSlotList PooledTickActors;
    FActorSlotList ActiveTickActors;
    TArray<u16> NearbyActorIndices; // 0 marks a free entry
    TArray<AActor*> ZoneChangedActors;
    s32 NearbyListDirty;
    FNoiseTable NoiseTable;
    TArray<AActor*> SpawnableLights; // fixed slots, null when free
    FPausedDeferredTick* PausedDeferredList;
    s32 bInTick; // 1 while Tick runs
    // Portal hops from zone i to zone j (255: unreachable), made by the map load.
    u8 ZoneDistance[64][64];
    FString TravelData; // the engine's travel records at load time
    // The sky zone the level's sky surfaces last showed (the scene render's).
    AZoneInfo* CurrentSkyZone;
    // One record per actor whose static mesh collides (mesh flag bit 0), in
    // actor order, made by the map load. Only the collision hash reads them,
    // and the level always uses the octree.
    TArray<FStaticMeshLineCheck> StaticMeshLineChecks;
    // Set by the actor reordering: where, after the first two actors and the
    // static ones without per-frame render work, the other static ones begin.
    s32 StaticActorCount;
    s32 bActorsOrdered; // set by the actor reordering of the map load
};

// Whether Actor is Start or lies up Start's chain of Link (AActor::Owner or
// AActor::Base). A chain that loops ends at its first repeated actor.
bool IsInActorChain(AActor* Start, const AActor* Actor, AActor* AActor::*Link);

// The world frame of an actor attached to Parent: its relative rotation and
// location carried through Parent's frame.
FCoords AttachedActorFrame(AActor* Parent, const AActor* Child);
// Whether a BSP node of the model lies on a backdrop surface (poly flag
// 0x80), which some traces see through; false for a node out of range.
bool IsBackdropNode(const UModel* Model, s32 Node);
// The first actor field a loaded level's finish emptied because it named an
// object of another kind than the engine uses it as ("<actor> (<class>): its
// <field> names ..."); empty when none. The map load clears it before a load
// and refuses the map when it is set after.
extern char GMisclassedActorField[512];
// The first actor a loaded level's actor list names twice, or null. One
// changed byte of a map makes an entry name another actor of the list: that
// actor would begin play and tick twice, and the actor the entry named (a
// group, the game rules) would be lost to the level while others still
// point at it.
AActor* FindRepeatedActor(const ULevel* Level);

// Up to 32 actors kept in ascending key order (squared distances, as a
// rule); lives on its caller's stack, zeroed before use.
struct FSortedActorList
{
    static constexpr s32 Capacity = 32;
    AActor* Entries[Capacity];
    s32 Keys[Capacity];
    s32 Count;

    // Before the first entry whose key is greater or equal; a full list
    // drops its last entry, and a key past all 32 is not inserted.
    void Insert(AActor* Actor, s32 Key);
    // The first entry the viewer sees (a line, or one raised by both
    // collision heights) and reaches; at most 3 tried for a player-kind viewer.
    AActor* FindFirstVisible(AActor* Viewer);
    // The first entry from which Point (the goal's location when Goal is
    // given) is visible and reachable for Viewer, who is moved to each
    // candidate for the test and put back. With bAcceptUnreachable the first
    // that only sees it is the fallback.
    AActor* FindFirstVisibleFrom(APawn* Viewer, AActor* Goal, const FVector& Point, s32 bAcceptUnreachable);
};

// Stands in for the level's collision answers in tests of the code above the
// level. While installed, TraceLine and the spot checks ask it first; an
// answer of -1 lets the level's own query run, any other is the result
// (TraceLine's and CheckPointNearest's hit record filled by the seam).
class FTraceSeam
{
public:
    virtual ~FTraceSeam() = default;
    virtual s32 TraceLine(ULevel* Level, FTraceHit& Hit, AActor* Source, const FVector& End,
                          const FVector& Start, u32 TraceFlags, const FVector& Extent) = 0;
    virtual s32 CheckPointNearest(ULevel* Level, FTraceHit& Hit, const FVector& Location,
                                  const FVector& Extent, u32 TraceFlags) = 0;
    virtual s32 IsSpotFreeForActor(ULevel* Level, const FVector& Location, const FVector& Extent,
                                   AActor* Actor) = 0;
    virtual s32 AdjustSpotForExtent(ULevel* Level, const FVector& Extent, FVector& Location) = 0;
};
extern FTraceSeam* GTraceSeam; // null in the program

// The one actor the level info names as its render actor, with the render
// record the map load's actor reordering made for it (held in the actor's
// RenderProxy too, and released with the global delete, as every render
// record is).
struct FRenderCompanion
{
    struct FActorRenderRecord* Companion;
    AActor* Actor;
};
extern FRenderCompanion GRenderCompanion;

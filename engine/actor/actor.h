// Actors: AActor, the base of every object placed in a level (pawns,
// controllers, lights, volumes, triggers, projectiles, cameras and every game
// and framework actor), with its fields in the order script lays them out,
// its six flag words and its 111 virtual operations in slot order.
//
// Costs: an actor is one object of 752 bytes on the console (more here, where
// pointers are 8 bytes); it owns its arrays, two native blocks and one count
// of each object in CountedRefs. The level ticks it every frame or every
// other frame; everything runs on the main thread.
//
// Slots whose behaviour is simple are defined here. The others belong to the
// actor's tick, physics, attachment, touching, trace-filter, visibility,
// animation and level-bookkeeping code: they are declared pure, in slot
// order, until that code defines them, so the table's layout is fixed now
// and the class registers (as an abstract one) meanwhile. Subclasses add slots after 110:
// pawns to 124, controllers to 117, player controllers to 130, navigation
// points to 116.
#pragma once

// The least Z of a floor's normal that a pawn can stand on.
constexpr float kWalkableFloorZ = 0.65f;

#include "core/math/engine_math.h"
#include "core/object/object.h"

class AActor;
template <typename K, typename V> class TMap;
class ALevelInfo;
class APhysicsVolume;
class AZoneInfo;
class ALight;
class UMaterial;
class UAudioSubsystem;
class UMesh;
class UMeshInstance;
class USkeletalMeshInstance;
class UModel;
class FLevelRenderView;
class UPrimitive;
class UProjectorRenderInfo;
class USound;
class UStaticMesh;
class ULevel;
class FOctreeNode;
struct FTraceHit;

// ---------------------------------------------------------------------------
// The six flag words. Each bit is a script boolean packed into its word. The
// names are the actor code's; where the level, pawn and controller code read
// the same bit with its own meaning, the comment gives that reading too.

// Word 1, RuntimeFlags.
enum ERuntimeFlags : u32
{
    RF_TraceGroupSelect = 0x8000,   // bit 15: traced by trace group 0x40000000 (level code: the static flag)
    RF_Dormant = 0x10000,           // bit 16: parked in a pool (sight checks: hidden from sight)
    RF_AnimEnded = 0x40000,         // bit 18: set when AnimEnd is raised
    RF_Deleted = 0x80000,           // bit 19: being deleted (IsBeingDeleted)
    RF_TickStamp = 0x100000,        // bit 20: parity of the tick row at the last tick
    RF_TimerRepeats = 0x400000,     // bit 22: the timer repeats
    RF_TicksWhilePaused = 0x800000, // bit 23: level tick only: ticks while the game is paused
    RF_DormancyMark = 0x2000000,    // bit 25: controller tick only: skipped while dormant
    RF_WorldGeometry = 0x10000000,  // bit 28: world geometry (level code: no bump events)
    RF_NoProjectileDamage = 0x10000000, // the framework's reading of bit 28: projectiles deal no damage
    RF_AlignToFloor = 0x40000000,       // bit 30: align to the floor on landing (pawn code: free walk)
};

// Word 2, AttachFlags.
enum EAttachFlags : u32
{
    AF_OctreeNodeRule = 0x2, // bit 1: octree node rule used (level code: inserted whole)
    AF_Unlit = 0x10,         // bit 4: render code: drawn without lighting
    AF_TraceSelect = 0x40,   // bit 6: traced by trace bit 0x400000
    AF_Fading = 0x400,       // bit 10: render code: drawn with the actor's Opacity
    AF_TwoSided = 0x800,     // bit 11: render code: no face culling
    AF_NoStencil = 0x2000,   // bit 13: render code: drawn with the stencil test off
    AF_Movable = 0x20000,    // bit 17: level code only: movable
    AF_NoCollisionStructure =
        0x100000,                 // bit 20: never in the collision structure (level code: being destroyed)
    AF_OnBone = 0x400000,         // bit 22: hangs on a bone directly or through its base chain
    AF_ClingSurface = 0x10000000, // bit 28: pawn code only: every surface may be clung to
    AF_ReflectsProjectiles = 0x20000000, // bit 29: framework: projectiles that may rebound do so off it
};

// Word 3, CollisionFlags. Bits 0, 6, 7, 11-18 and 20-27 are trace-group and
// response bits of the trace filters. A blocking bit answers sources of one
// kind (GetCollisionResponseTo) with the actor's own primitive, its
// ...ByCollision partner with the actor's CollisionPrimitive; a group bit
// answers the trace group of the same letter (TRACE_Group...).
enum ECollisionFlags : u32
{
    CF_IgnoresPlayerKind = 0x1,            // bit 0: a player-kind source that has it too passes through
    CF_CollideActors = 0x20,               // bit 5: in the level's collision structure
    CF_CollideWorld = 0x40,                // bit 6: pawn and level code: collides with the world
    CF_DefaultPrimitive = 0x80,            // bit 7: GetPrimitive may prefer the engine's default primitive
    CF_BlockPlayers = 0x200,               // bit 9: player-kind sources; also TRACE_GroupSelect's bit
    CF_BlockActors = 0x400,                // bit 10: sources of no other kind
    CF_BlockTraceMarkers = 0x800,          // bit 11: sources with KF_TraceMarker
    CF_GroupC = 0x1000,                    // bit 12
    CF_GroupD = 0x2000,                    // bit 13
    CF_GroupA = 0x4000,                    // bit 14
    CF_GroupB = 0x8000,                    // bit 15
    CF_GroupBit16 = 0x10000,               // bit 16: what TRACE_GroupBit16Only asks for
    CF_BlockAll = 0x40000,                 // bit 18: the third blocking bit; pawns with PAWN_StepOverVeto
    CF_FourthSwitch = 0x80000,             // bit 19: set with the three above by SetCollision
    CF_BlockPlayersByCollision = 0x100000, // bit 20: also TRACE_GroupSelect's
    CF_BlockActorsByCollision = 0x200000,  // bit 21
    CF_BlockTraceMarkersByCollision = 0x400000, // bit 22
    CF_GroupCByCollision = 0x800000,            // bit 23
    CF_GroupDByCollision = 0x2000000,           // bit 25
    CF_GroupAByCollision = 0x4000000,           // bit 26
    CF_GroupBByCollision = 0x8000000,           // bit 27
    CF_BlockAllByCollision = 0x10000000,        // bit 28
};

// Word 4, KindFlags.
enum EKindFlags : u32
{
    KF_Pawn = 0x4,                // bit 2: a pawn (has a controller and slots 111-124)
    KF_TickScheduling = 0x8,      // bit 3: read by the level's tick scheduling
    KF_PlayerKind = 0x10,         // bit 4: the pawn-flag query bit (HasPawnFlag)
    KF_Throwable = 0x40,          // bit 6: a force throw or a bolt's hit may throw it
    KF_ExcludingSourceA = 0x1000, // bit 12: a source whose traces actors with MF_TraceExcludeA stay out of
    KF_MeshTouching = 0x2000, // bit 13: static mesh tested precisely for touching (pawn code: mesh collision)
    KF_BrushTouching = 0x100000,      // bit 20: brush tested for encroachment and touching
    KF_NavigationPoint = 0x400000,    // bit 22: level code only: a navigation point
    KF_StaticMeshHitWall = 0x8000000, // bit 27: HitWall with a raised normal at hit time 0
    // bit 28: its sweeps ask for TRACE_BoundPrimitivesA; its traces leave out
    // actors that do not respond to it
    KF_TraceMarker = 0x10000000,
    KF_TouchOnCollide = 0x80000000, // bit 31: touches what it overlaps when collision goes on
};

// Word 5, MotionFlags.
enum EMotionFlags : u32
{
    MF_TraceExcludeA = 0x1,     // bit 0: excluded from traces of sources with KindFlags bit 12
    MF_TraceExcludeB = 0x2,     // bit 1: excluded from traces of sources with KindFlags bit 4
    MF_Hidden = 0x10,           // bit 4: ignored by traces
    MF_Bounce = 0x80,           // bit 7: projectile physics bounces
    MF_FixedRotation = 0x100,   // bit 8: spins by RotationRate (pawn code: fixed-direction turn)
    MF_RotateToDesired = 0x200, // bit 9: turns toward DesiredRotation
    MF_Interpolating = 0x400,   // bit 10: moved along an interpolation path
    MF_PlacedDirectly = 0x800,  // bit 11: placed by the level during this physics step
    MF_MatrixDirty = 0x40000,   // bit 18: render code: the static-mesh draw rebuilds the record's matrix
    MF_PushThrough = 0x200000,  // bit 21: level code only: push-through mark
    // bit 24: render code: drawn with the deferred actors, after the scene
    MF_DeferredDraw = 0x1000000,
    MF_NoSightHit = 0x4000000,         // bit 26: a sight trace that hits it does not see it
    MF_SkipReducedTick = 0x8000000,    // bit 27: render code: beyond detail (pawns skip their reduced tick)
    MF_FarDrawAllowed = 0x10000000,    // bit 28: render code: detail cull beyond 3800 units
    MF_SoundNoisePending = 0x20000000, // bit 29: framework: the sound being played makes a noise
    MF_SoundNoiseTypeOne = 0x40000000, // bit 30: framework: that noise has type 1, not 10
};

// Word 6, ListFlags.
enum EListFlags : u32
{
    LF_NeedsBlending = 0x1,         // bit 0: a material needs blending
    LF_ZoneTickList = 0x2,          // bit 1: in a zone tick list
    LF_FlaggedTick = 0x4,           // bit 2: in the level's flagged tick list
    LF_AlternateFrames = 0x8,       // bit 3: ticks on alternate frames
    LF_EveryFrame = 0x10,           // bit 4: ticks every frame
    LF_PooledTick = 0x20,           // bit 5: in the pooled tick list
    LF_ActiveTick = 0x40,           // bit 6: in the active slot list
    LF_SkipTick = 0x80,             // bit 7: not ticked
    LF_AnimatedBounds = 0x200,      // bit 9: a skeletal mesh's bounds follow its instance's pose
    LF_PoolA = 0x800,               // bit 11: pool bookkeeping
    LF_PoolB = 0x1000,              // bit 12: pool bookkeeping
    LF_PoolDormant = 0x2000,        // bit 13: pool and dormancy bookkeeping
    LF_Encroacher = 0x8000,         // bit 15: level code only: encroacher
    LF_RefreshAttachment = 0x40000, // bit 18: refresh attachment
    LF_RadiusQueryAll =
        0x80000, // bit 19: found by the radius query for all actors (target info: target flag)
    LF_TargetTraceable = 0x100000, // bit 20: level code only: target traceable
    // Projectile hits (framework): bit 21 damage through "TakeDamage" with
    // the projectile's damage kinds, bit 25 a rebound handed to script as a
    // surface rebound, bit 26 (on the projectile) it may rebound, bit 27
    // hits spawn impact effects.
    LF_TakesProjectileDamage = 0x200000,
    LF_SurfaceRebound = 0x2000000,
    LF_CanRebound = 0x4000000,
    LF_ShowsImpactEffects = 0x8000000,
    // bit 31: render code: the static-mesh draw turns the depth override off
    LF_DepthOverrideExempt = 0x80000000,
};

// Physics modes (PhysicsMode).
enum EPhysicsMode : u8
{
    PHYS_None = 0,
    PHYS_Walking = 1,
    PHYS_Falling = 2,
    PHYS_Projectile = 5,
    PHYS_Interpolating = 7, // movers
    PHYS_Nothing = 8,
    PHYS_RootMotion = 9,
    PHYS_Last = 10,
};

// Draw types this code reads.
// AActor::RenderFlags bits.
enum ERenderFlags : u8
{
    RNF_StaticLighting = 0x2, // lit by the level's static lighting
    RNF_NoAmbientCopy = 0x4,  // the ambient colour is not copied back to AmbientCache
    RNF_NeverDraw = 0x8,      // no view draws it
};

enum EDrawType : u8
{
    DT_Mesh = 2,
    DT_Brush = 3,
    DT_StaticMesh = 8,
    DT_Emitter = 10,
};

// AActor::SoundFlags bits.
enum ESoundFlags : u32
{
    SNDF_AmbientPlaying = 0x4,       // bit 2: the ambient start event plays
    SNDF_StopAtDestroy = 0x800000,   // bit 23: sounds stop when the actor is destroyed
    SNDF_ZoneRestricted = 0x1000000, // bit 24: heard only from its own zone
    SNDF_CounterBlocked = 0x2000000, // bit 25: no ambient while the counter is not positive
    SNDF_RightFoot = 0x8000000,      // bit 27: footsteps trace under "B R Foot"
};
// AActor::SoundFlags2 bits.
enum ESoundFlags2 : u32
{
    SNDF2_SingleVoice = 0x4,        // bit 2: a new sound silences the actor's voices first
    SNDF2_VoiceExempt = 0x10,       // bit 4: with bit 2, the silencing is skipped
    SNDF2_SurfaceA = 0x100000,      // bit 20: footsteps on it answer its SurfaceType
    SNDF2_CounterGated = 0x8000000, // bit 27: the ambient needs a positive counter
    SNDF2_SurfaceB = 0x20000000,    // bit 29
};

// Kind codes of GetKindCode.
constexpr s32 KIND_Actor = 10;

// The actor tick-schedule switch: 0 group mode, otherwise active-list mode.
// The program's build variant gives its start value (0 in the multiplayer, 1
// in the single-player program); "-grtick" writes 0.
extern s32 GTickListMode;
// Called with the actor after each PlaySound when set.
extern void (*GActorSoundHook)(AActor* Actor);
// The movement class of the sound an actor plays (3 and 4 are the player's
// quiet steps); the framework installs its movement-sound classing. While it
// is null every sound is of class 0.
extern s32 (*GSoundClassHook)(AActor* Actor);

// Current moved by Step units toward Target along the shorter arc (a
// difference below half a turn goes directly, otherwise across the wrap),
// never past it; both angles and the result taken modulo 65536.
u16 StepAngleAlongShortArc(s32 Current, s32 Target, s32 Step);
// The next sub-step of a fall with Remaining seconds left: all of it up to
// 0.05 s, else half of it but at most 0.05 s. A remainder a rounding step
// above 0.05 is taken whole: 0.2 s falls in four steps of 0.05, not three
// and two halves.
float NextFallingStep(float Remaining);

class AActor : public UObject
{
    DECLARE_CLASS(AActor, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AActor() {}

    // --- UObject slots the actor replaces.
    void CallEvent(UFunction* Function, void* Parms) override; // 4: only while events are enabled
    void RunStateCode(float DeltaSeconds) override;            // 6: at most 5 state changes a call
    void FinishLoad() override;                                // 8: localized values, RenderMode remap
    void DestroyObject() override;                             // 9: releases CountedRefs and the owned blocks
    s32 IsBeingDeleted() override { return (RuntimeFlags & RF_Deleted) != 0; } // 11
    s32 QueryFlagBit(s32 Bit) override                                         // 27
    {
        (void)Bit;
        return (AttachFlags & AF_NoCollisionStructure) != 0;
    }

    // --- Slots 29-110.
    virtual s32 GetTickWeight() { return 0; } // 29
    // 0: Other does not block this actor; 1: it blocks with its normal
    // primitive; 2: it blocks with its CollisionPrimitive.
    virtual s32 GetCollisionResponseTo(AActor* Other);                         // 30
    virtual float GetScaledRadius() { return 25.0f * float(RadiusClass + 1); } // 31
    virtual s32 Tick(float DeltaTime, s32 TickType);                           // 32: 0 when not ready
    virtual void OnSpawned() {}                                                // 33
    virtual UMaterial* GetMaterialOverride(s32 Index)                          // 34
    {
        return Index < MaterialOverrides.Num() ? MaterialOverrides[Index] : nullptr;
    }
    virtual FCoords GetLocalToWorldCoords(); // 35
    virtual FCoords GetWorldToLocalCoords(); // 36
    virtual FMatrix GetLocalToWorldMatrix(); // 37
    virtual FMatrix GetWorldToLocalMatrix(); // 38
    virtual void ReleaseExtraReferences() {} // 39
    // The trace filters: the primitive a query of Source with these flags
    // tests for this actor, or null when the query skips it.
    virtual UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags);  // 40
    virtual UPrimitive* IsBlockingFor(AActor* Source, u32 TraceFlags); // 41
    virtual UPrimitive* GetPrimitive(s32 PreferDefault);               // 42
    // The target is the first thing a line from Start to End hits; the
    // flags pick the trace flag set.
    virtual s32 HasLineOfSightTo(const FVector& End, const FVector& Start, AActor* Target, s32 FlagA,
                                 s32 FlagB,
                                 s32 FlagC); // 43
    // "Bump" on this actor; pawns override.
    virtual void RaiseBumpEvent(AActor* Other, FName HitBone); // 44
    // Refiles the actor in the collision structure around the change and,
    // unless told to skip, asks the level's encroachment check; answers 1.
    virtual s32 SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height); // 45
    // A base whose chain leads back to this actor is ignored.
    virtual void SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify,
                         s32 SkipBoneRefresh);   // 46
    virtual void RaiseAnimEndEvent(s32 Channel); // 47: sets RuntimeFlags bit 18 first
    virtual void TickAnimation(float DeltaTime); // 48
    // Latent start: waits (latent 385) on channel LatentValue while it
    // animates short of its end.
    virtual void FinishAnim();                                  // 49
    virtual s32 PollFinishAnim(s32 Channel);                    // 50
    virtual s32 IsReadyToTick(float DeltaTime);                 // 51
    virtual void TickScriptAndPhysics(float DeltaTime);         // 52
    virtual void PostTick(float DeltaTime) { (void)DeltaTime; } // 53
    virtual s32 HasPawnFlag() { return 0; }                     // 54
    // The zone (ActorLeaving, ZoneChange, ActorEntered) and, unless
    // NoEvents, the physics volume (ActorLeavingVolume, PhysicsVolumeChange,
    // ActorEnteredVolume) of Location.
    virtual void UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion); // 55
    // After spawning: the volumes holding Location touch it (once each).
    virtual void RegisterInVolumes();   // 56
    virtual void UpdateMaterialFlags(); // 57
    virtual void SpareHookA() {}        // 58
    virtual void SetPhysics(u8 NewMode, AActor* NewBase, const FVector& FloorNormal,
                            s32 SkipFloorCheck);                                                 // 59
    virtual void PerformPhysics(float DeltaTime);                                                // 60
    virtual void LimitVelocity() {}                                                              // 61
    virtual void RaiseHitWallEvent(const FVector& HitNormal, AActor* Wall);                      // 62
    virtual void HandleLanded(const FVector& HitNormal, AActor* Floor);                          // 63
    virtual void StepFallingPhysics(s32 Iterations, float DeltaTime);                            // 64
    virtual FRotator FloorAlignedRotation(const FVector& FloorNormal, const FRotator& Rotation); // 65
    virtual void RaiseHitWallEventUnfiltered(const FVector& HitNormal, AActor* Wall);            // 66
    virtual void MoveAndSlide(const FVector& GravityDir, const FVector& DesiredDir, const FVector& Delta,
                              FTraceHit& Hit, s32 StopAfterFirstBlock);  // 67
    virtual u8 GetVisibilityModifier(AActor* Other, u8 Kind, s32 Extra); // 68
    virtual u8 GetOwnVisibility(AActor* Other, u8 Value, s32 Extra)      // 69
    {
        (void)Other, (void)Extra;
        return Value;
    }
    virtual u8 FilterVisibilityFor(AActor* Viewer, u8 Value, s32 Extra) // 70
    {
        (void)Viewer, (void)Extra;
        return Value;
    }
    virtual void SpareHookB() {}                                                                      // 71
    virtual void SpareHookC() {}                                                                      // 72
    virtual AActor* GetGeometryActor() { return (RuntimeFlags & RF_WorldGeometry) ? this : nullptr; } // 73
    // The arguments go unchanged to the mesh instance's PlayAnimation.
    virtual void PlayAnim(s32 Channel, FName Sequence, s32 Loop, s32 OptionA, s32 OptionB, s32 OptionC,
                          float Rate, float TweenTime); // 74
    virtual void SpareHookD() {}                        // 75
    virtual void SpareHookE() {}                        // 76
    virtual void UpdateTimers(float DeltaTime);         // 77
    virtual void PlayAnimWithNotify(s32 Channel, FName Sequence, s32 SyncChannel, FName StartBone,
                                    float BlendAlpha, float TweenTime, s32 Loop, s32 OptionA,
                                    s32 OptionC);                          // 78
    virtual void RemoveFromChangedList(s32 Flag);                          // 79
    virtual void RemoveOthersFromChangedList(AActor* ListOwner, s32 Flag); // 80
    virtual float QueryLevelValue(s32 A, s32 B)                            // 81
    {
        (void)A, (void)B;
        CachedLevelValue = 255.0f;
        return 255.0f;
    }
    virtual s32 IsVisibleByDefault(const FVector& ViewerLocation, s32 Extra)
    {
        return (void)ViewerLocation, (void)Extra, 1;
    }                                                                                // 82
    virtual s32 CanSeeActor(u8 Kind, const FVector& ViewerLocation, AActor* Viewer); // 83
    virtual s32 CheckActorVisibility(AActor* Target);                                // 84
    virtual s32 TraceVisibleFrom(const FVector& Viewpoint, AActor* Viewer);          // 85
    virtual s32 TraceVisibleFromForwarded(const FVector& Viewpoint, AActor* Viewer)  // 86
    {
        return TraceVisibleFrom(Viewpoint, Viewer);
    }
    virtual void TickFromList(float DeltaTime) { (void)DeltaTime; }                         // 87
    virtual void MakeNoise(u8 Kind, const FVector& Location, float Loudness, float Radius); // 88
    virtual void SpareHookF() {}                                                            // 89
    virtual float GetDisplayValue() { return 0.0f; }                                        // 90
    virtual void GetAimData(const FVector** PointA, const FVector** PointB, const FVector** PointC,
                            float* ValueA,
                            float* ValueB) // 91
    {
        *PointA = *PointB = *PointC = nullptr;
        *ValueA = *ValueB = 0.0f;
    }
    // The two filters for trace flags 0 and no source.
    virtual UPrimitive* PassesTraceQuery();      // 92
    virtual UPrimitive* PassesTraceQueryFlags(); // 93
    // Into the level list ListFlags names (first of bits 1, 2, 5, 6).
    virtual void AddToLevelLists(s32 ZoneIndex); // 94
    // Out of its zone's audio list and its tick list; a flagged-list actor
    // that is not listed is a fatal check.
    virtual void RemoveFromLevelLists();                                  // 95
    virtual FName GetEventNameA() { return FName(); }                     // 96
    virtual FName GetGroupName() { return FName(); }                      // 97
    virtual FName GetEventNameB() { return FName(); }                     // 98
    virtual void GetEventNameListA(TArray<FName>& Names) { (void)Names; } // 99
    virtual void GetEventNameListB(TArray<FName>& Names) { (void)Names; } // 100
    virtual void SetEnabled(s32 On) { (void)On; }                         // 101
    // The map load's group links: every group member from the first
    // dynamic actor on, by its group key (slot 96); a group owner collects
    // its members from it.
    virtual void CollectMembers(const TMap<FName, AActor*>& NameMap) { (void)NameMap; } // 102
    virtual void RemoveGroupMember(AActor* Member) { (void)Member; }                    // 103
    virtual void GroupHookB(FName Name) { (void)Name; }                                 // 104
    virtual void AddGroupMember(AActor* Member) { (void)Member; }                       // 105
    // 106: 1 when the actor is beyond its detail distance from View (the
    // zone pass then files it with the loose actors); 0 by default.
    virtual s32 IsOutOfGroupRange(FLevelRenderView* View) // 106
    {
        (void)View;
        return 0;
    }
    virtual void AnimBlendParams(s32 Channel, float BlendAlpha, float InValue, float OutValue,
                                 FName StartBone);                        // 107
    virtual void AnimBlendToAlpha(s32 Channel, float Target, float Time); // 108
    virtual s32 GetKindCode() { return KIND_Actor; }                      // 109
    // Called by skinned drawing once the actor's mesh is drawn, with its light list.
    virtual void OnMeshDrawn(const void* Lights) { (void)Lights; } // 110

    // Owner and base (the base's Attached lists the actor unless the base
    // is world geometry). False when the new owner's chain leads back here.
    bool SetOwner(AActor* NewOwner);
    // RelativeRotation from Rotation in the base's frame (plain bases only).
    void UpdateRelativeRotation();
    // AttachFlags bit 22 for this actor and everything attached below it.
    void RefreshBoneAttachment();
    // ListFlags bit 18 on the attached tree, skipping actors on bones.
    void MarkAttachedForRefresh();

    // Places each actor hanging on a bone at half the collision height
    // above Location (direct placement, keeping its base).
    void MoveAttachedToHeight();

    // --- Physics steps of the base actor (the slots above dispatch to them).
    void StepProjectilePhysics(s32 Iterations, float DeltaTime);
    void StepRootMotionPhysics(float DeltaTime);
    void StepRotationPhysics(float DeltaTime);
    // What follows the mode's step in PerformPhysics: the rotation update
    // (not while interpolating) and one pending touch served.
    void FinishPhysicsStep(float DeltaTime);
    // One rotation axis stepped by the rotate-to-desired and fixed-rotation
    // bits of MotionFlags, modulo 65536.
    u16 StepRotationAxis(s32 Current, s32 Desired, s32 Step);
    // The fluid friction of the water the actor is in, by the part of its
    // height under the surface; 0 out of water.
    float FluidFriction();
    // Moves by Delta, stepping up or sliding along what blocks it; the
    // answer is whether the first move moved at all.
    s32 MoveSmooth(const FVector& Delta);
    // Bases the actor on what lies up to 8 units below it (nothing: no
    // base); false when the actor does not collide with what it found.
    bool UpdateBaseFromFloor();

    // --- Traces for script: the hit actor (null for none), the hit's
    // location and normal and, when asked, its material.
    AActor* Trace(FVector& HitLocation, FVector& HitNormal, const FVector& End, const FVector& Start,
                  s32 bTraceActors, const FVector& Extent, UMaterial** HitMaterial, s32 bSourceBlockTest,
                  s32 bDropBit0);
    // True when nothing blocks the line (flags | 0x80).
    bool FastTrace(const FVector& End, const FVector& Start, const FVector& Extent, u32 TraceFlags);

    // Drawn as a mesh and the channel animates.
    bool IsAnimating(s32 Channel);
    // The actor's instance of its skeletal mesh (obtained from the mesh);
    // null without a Mesh of class USkeletalMesh.
    USkeletalMeshInstance* GetSkeletalInstance();
    // The world frame of a bone of the skeletal mesh (all zero for a bone
    // it lacks); nothing is written without a skeletal mesh.
    void GetBoneCoords(FName Bone, FCoords& Out, s32 Flag);
    // Seconds of the sequence at its own rate (frames - 1, at least 1); 0
    // without a skeletal instance or sequence.
    float GetAnimDuration(FName Sequence);
    // Alpha 0 gives B, 1 gives A, along the shorter quaternion arc.
    static void SlerpRotators(FRotator& Out, const FRotator& A, const FRotator& B, float Alpha);
    // Current moved toward Target along the shorter arc by Step rounded.
    static u16 StepAngleTowards(s32 Current, s32 Target, float Step);

    // RF_TickStamp takes the parity of the tick row being walked (of the
    // every-frame row in the active-list mode): this actor has ticked in
    // this pass. Ticks that replace the actor's call it as it does.
    void StampTickParity();

    // The BSP leaves the drawn bounds touch (none while hidden).
    void UpdateRenderLeaves();
    // The level info's changed-actor list, highest ChangedPriority first.
    bool IsInChangedList();
    void AddToChangedList();
    // The first actor of the level with this Tag, or null.
    AActor* FindLevelActorByTag(FName Name);
    // The first actor with this Tag on the member list of the group Holder;
    // null without a group (any other holder) or its list.
    AActor* FindListedActorByTag(FName Name, AActor* Holder);
    // The colour goes into the glow modifiers (those with a glow material)
    // of the static-mesh section or mesh-slot materials.
    void SetGlowColour(u8 A, u8 R, u8 G, u8 B);
    // The engine's audio subsystem through Level; null without one.
    UAudioSubsystem* GetAudioSubsystem() const;
    // Through the engine's audio subsystem (nothing without one). The
    // answer is the sound's script handle (see SoundHandle), 0 when nothing
    // started; the sound hook is called with or without a subsystem.
    s32 PlaySound(USound* Sound, u8 Flags);
    void ResumeSound();
    void StopSoundsOfKind(u8 Kind);
    // One count more of a projector's render record, listed once.
    void AddCountedRef(AActor* Source);

    // Active-list mode only: enters the actor into the level's active slot
    // list (on) or takes it out (off).
    void SetAITickActive(s32 On);
    // Latent waits the state code polls (natives 384, 385, 302): Result
    // points to the frame's delta time.
    DECLARE_NATIVE(PollSleep)
    DECLARE_NATIVE(PollFinishAnim)
    DECLARE_NATIVE(PollFinishInterpolation)

    // The name-table look-up of the actor's natives (GNativeLookups slot 2).
    static FNativeEntry* FindNative(const char* Text);
    // Iterators: each runs a whole script loop (actor_iterators.cpp).
    DECLARE_NATIVE(AllActors)
    DECLARE_NATIVE(DynamicActors)
    DECLARE_NATIVE(ChildActors)
    DECLARE_NATIVE(BasedActors)
    DECLARE_NATIVE(TouchingActors)
    DECLARE_NATIVE(RadiusActors)
    DECLARE_NATIVE(VisibleActors)
    DECLARE_NATIVE(VisibleCollidingActors)
    DECLARE_NATIVE(CollidingRadiusActors)
    DECLARE_NATIVE(TargetableActors)
    DECLARE_NATIVE(TraceActors)
    DECLARE_NATIVE(TraceActorsExtended)
    // Spawning, pools, destruction and the timer (actor_spawn_natives.cpp).
    DECLARE_NATIVE(Spawn)
    DECLARE_NATIVE(SpawnFromPool)
    DECLARE_NATIVE(AddInPool)
    DECLARE_NATIVE(DestroyInPool)
    DECLARE_NATIVE(Destroy)
    DECLARE_NATIVE(SetTimer)
    // Math and colour (actor_math_natives.cpp).
    DECLARE_NATIVE(Multiply_ColorFloat)
    DECLARE_NATIVE(Multiply_FloatColor)
    DECLARE_NATIVE(Add_ColorColor)
    DECLARE_NATIVE(Subtract_ColorColor)
    DECLARE_NATIVE(InterpolateRotator)
    DECLARE_NATIVE(InterpolateRotatorValue)
    DECLARE_NATIVE(RandomConeDirection)
    DECLARE_NATIVE(DistancePointToLine)
    DECLARE_NATIVE(WorldToLocalDirection)
    DECLARE_NATIVE(WorldToLocal)
    DECLARE_NATIVE(LocalToWorldDirection)
    DECLARE_NATIVE(LocalToWorld)
    // Traces (actor_trace_natives.cpp).
    DECLARE_NATIVE(Trace)
    DECLARE_NATIVE(FastTrace)
    DECLARE_NATIVE(FastTraceLevelOnly)
    DECLARE_NATIVE(TraceNPCVision)
    DECLARE_NATIVE(TracePawn)
    DECLARE_NATIVE(TraceLasers)
    DECLARE_NATIVE(TraceSniperBullet)
    DECLARE_NATIVE(TraceTarget)
    DECLARE_NATIVE(TraceBone)
    DECLARE_NATIVE(TraceOwnPrimitive)
    // Moves, placement and collision (actor_move_natives.cpp).
    DECLARE_NATIVE(Move)
    DECLARE_NATIVE(MoveSmooth)
    DECLARE_NATIVE(SetLocation)
    DECLARE_NATIVE(SetRotation)
    DECLARE_NATIVE(SetRelativeLocation)
    DECLARE_NATIVE(SetRelativeRotation)
    DECLARE_NATIVE(MoveNoCollision)
    DECLARE_NATIVE(SetBase)
    DECLARE_NATIVE(SetOwner)
    DECLARE_NATIVE(FindBase)
    DECLARE_NATIVE(AutonomousPhysics)
    DECLARE_NATIVE(SetPhysics)
    DECLARE_NATIVE(SetCollision)
    DECLARE_NATIVE(SetCollisionSize)
    DECLARE_NATIVE(SetDrawType)
    DECLARE_NATIVE(SetDrawScale)
    DECLARE_NATIVE(SetDrawScale3D)
    DECLARE_NATIVE(FloorRotation)
    DECLARE_NATIVE(AddToAllLeaves)
    // Animation and bones (actor_anim_natives.cpp).
    DECLARE_NATIVE(PlayAnim)
    DECLARE_NATIVE(LoopAnim)
    DECLARE_NATIVE(TweenAnim)
    DECLARE_NATIVE(StopAnimating)
    DECLARE_NATIVE(IsAnimating)
    DECLARE_NATIVE(IsTweening)
    DECLARE_NATIVE(GetChannelPlayFlag)
    DECLARE_NATIVE(HasAnim)
    DECLARE_NATIVE(AnimIsInGroup)
    DECLARE_NATIVE(GetAnimParams)
    DECLARE_NATIVE(FinishAnim)
    DECLARE_NATIVE(AnimBlendParams)
    DECLARE_NATIVE(AnimBlendToAlpha)
    DECLARE_NATIVE(EnableChannelNotify)
    DECLARE_NATIVE(GetNotifyChannel)
    DECLARE_NATIVE(LinkSkelAnim)
    DECLARE_NATIVE(SetIKFade)
    DECLARE_NATIVE(SetBoneRotation)
    DECLARE_NATIVE(SetBoneLocation)
    DECLARE_NATIVE(SetBoneDirection)
    DECLARE_NATIVE(SetBoneScale)
    DECLARE_NATIVE(GetBoneRotation)
    DECLARE_NATIVE(GetBoneCoords)
    DECLARE_NATIVE(LockRootMotion)
    DECLARE_NATIVE(GetRootLocation)
    DECLARE_NATIVE(GetRootRotation)
    DECLARE_NATIVE(GetRootLocationDelta)
    DECLARE_NATIVE(GetRootRotationDelta)
    DECLARE_NATIVE(AttachToBone)
    DECLARE_NATIVE(DetachFromBone)
    // Sound, voice and music (actor_sound_natives.cpp).
    DECLARE_NATIVE(PlaySound)
    DECLARE_NATIVE(StopSound)
    DECLARE_NATIVE(SetReverbEffect)
    DECLARE_NATIVE(VerifyOcclusion)
    DECLARE_NATIVE(AddSoundRequest)
    DECLARE_NATIVE(StopAllSounds)
    DECLARE_NATIVE(CanPlayMusic)
    DECLARE_NATIVE(StopAllSoundsActor)
    DECLARE_NATIVE(StopAllVoicesActor)
    DECLARE_NATIVE(IsPlayingAnyActor)
    DECLARE_NATIVE(IsPlaying)
    DECLARE_NATIVE(GetVolumeLineValue)
    DECLARE_NATIVE(SetVolumeLineValue)
    DECLARE_NATIVE(GetSoundPosition)
    DECLARE_NATIVE(GetSoundDuration)
    DECLARE_NATIVE(FlushRequests)
    DECLARE_NATIVE(SetLaserLocked)
    DECLARE_NATIVE(ResumeSoundHUD)
    DECLARE_NATIVE(ResumeSound)
    DECLARE_NATIVE(PauseSound)
    DECLARE_NATIVE(AddOneVoice)
    DECLARE_NATIVE(StartFadeOut)
    DECLARE_NATIVE(IsGameOver)
    DECLARE_NATIVE(StopSoundsOfKind)
    // World, mesh and state (actor_world_natives.cpp).
    DECLARE_NATIVE(MakeNoise)
    DECLARE_NATIVE(RemoveFromChangedList)
    DECLARE_NATIVE(AddToChangedList)
    DECLARE_NATIVE(IsSpotFree)
    DECLARE_NATIVE(FastTraceModel)
    DECLARE_NATIVE(LoopAnimSynced)
    DECLARE_NATIVE(GetAnimDuration)
    DECLARE_NATIVE(InterruptSleep)
    DECLARE_NATIVE(GetMeshBoundingBox)
    DECLARE_NATIVE(QueryLevelValue)
    DECLARE_NATIVE(GetVisibilityModifier)
    DECLARE_NATIVE(SetCollisionStaticMesh)
    DECLARE_NATIVE(SetStaticMesh)
    DECLARE_NATIVE(AddSpawnableLight)
    DECLARE_NATIVE(RotateNoCollision)
    DECLARE_NATIVE(UpdateAttached)
    DECLARE_NATIVE(PlayerCanSeeMe)
    DECLARE_NATIVE(SetGlowColour)
    // Latent waits, clocks, console, launcher and group hooks
    // (actor_latent_natives.cpp).
    DECLARE_NATIVE(Sleep)
    DECLARE_NATIVE(FinishInterpolation)
    DECLARE_NATIVE(GetSystemTime)
    DECLARE_NATIVE(GetCpuCycles)
    DECLARE_NATIVE(Error)
    DECLARE_NATIVE(ConsoleCommand)
    DECLARE_NATIVE(GetURLMapName)
    DECLARE_NATIVE(SetMapTransition)
    DECLARE_NATIVE(EnableAITicking)
    DECLARE_NATIVE(TickAIActor)
    DECLARE_NATIVE(AlertGroups)
    DECLARE_NATIVE(FindListedActorByTag)

    // --- Touching and collision settings.
    // Adds Other to Touching with "Touch"; false when Other is not (or no
    // longer, after the event) listed.
    bool AddTouching(AActor* Other);
    // A's touch of B, then B's of A only when A's held.
    static void SetTouchingPair(AActor* A, AActor* B);
    // Ends the touch on both sides; bNoEvent spares this actor's "UnTouch"
    // only, Other always hears of it.
    void EndTouch(AActor* Other, s32 bNoEvent);
    // The four switches (CollisionFlags bits 5, 10, 9, 19); switching off
    // ends every touch, switching on touches what overlaps when either side
    // has KF_TouchOnCollide.
    void SetCollision(s32 bCollideActors, s32 bBlockActors, s32 bBlockPlayers, s32 bFourthSwitch);
    // Store the value with the actor refiled in the collision structure.
    void SetDrawScale(float NewScale);
    void SetDrawScale3D(const FVector& NewScale3D);
    void SetDrawType(u8 NewDrawType);
    // The touch overlap of two actors; Hit (may be null) gets the primitive's
    // answer where one side's primitive decides.
    static bool OverlapTest(AActor* A, AActor* B, FTraceHit* Hit);
    // Whether moving A overlaps B (brush encroachers and projectors by their
    // primitive, all others by their cylinders).
    static bool CheckEncroachOverlap(AActor* A, AActor* B);
    // Turns the rest of a blocked move into a slide along the wall hit, or
    // along the crease of two walls; never runs against DesiredDir.
    void SlideAlongWalls(const FVector& DesiredDir, FVector& Delta, const FVector& HitNormal,
                         const FVector& OldHitNormal, float HitTime);
    // A clingable wall ahead along the yaw (radius + 60), probed from Point
    // shifted one radius toward its side (and down by the height when Point
    // is lower): 1 with its normal (turned toward the actor), the hit point
    // and, when HitActor is given, the actor hit; 0 for none.
    s32 FindWallAhead(FVector& Normal, AActor** HitActor, const FVector& Point, FVector& HitLocation);
    // A clingable ceiling above Point (height + 20), probed half a radius
    // toward Point's side: 1 with its normal, the hit point and the actor.
    s32 FindCeilingAbove(FVector& Normal, AActor** HitActor, const FVector& Point, FVector& HitLocation);

    // Never true: the encroachment and touch queries go on for every pair.
    static bool IsPairExcluded(const AActor* A, const AActor* B)
    {
        (void)A, (void)B;
        return false;
    }

    // --- Fields, in script layout order.
    TArray<u32> ScriptArrayA;
    TArray<u32> ScriptArrayB;
    // The 36-byte script block: the two audio words (the actor is in its
    // zone's audio list only while both are non-zero) and LightSlotFlags.
    u32 AudioWordA;
    u32 AudioWordB;
    u32 ScriptBlockA[2];
    u32 LightSlotFlags; // bit 4: holds a spawnable-light slot
    u32 ScriptBlockB[4];
    u32 TickSlot; // group mode: tick row; active-list mode: zone 0-5, slot 6-15, stamp 16-31
    FName Tag;
    u32 ScriptWordA;
    float TimerInterval; // 0 or less: no timer
    float TimerElapsed;
    float LifeRemaining; // exactly 0: unlimited
    UMeshInstance* MeshInstance;
    u32 ScriptWordB;
    AActor* Owner;
    FName ScriptNames[2];
    ALevelInfo* LevelInfo;
    ULevel* Level;
    FName ScriptNameC; // the attach name: the map load bases the actor on the first actor of that tag
    u32 SpawnLink;
    AActor* Base;
    AZoneInfo* Zone;
    s32 ZoneLeaf;
    u8 ZoneNumber; // 0: outside the world
    TArray<s32> RenderLeaves;
    float LatentValue; // sleep seconds left, or the FinishAnim channel
    TArray<AActor*> Touching;
    TArray<FOctreeNode*> CollisionNodes;
    u32 ScriptWordC;
    FVector CollisionBoxCentre;
    FVector CollisionBoxExtent;
    FVector Location;
    FVector Velocity;
    FVector Acceleration;
    u8 ScriptBlockC[16];
    FVector RelativeLocation;
    FVector DrawScale3D;
    FVector PivotOffset;
    FVector CollisionLocation;
    FBox CollisionBox;
    FRotator CollisionRotation;
    FRotator Rotation;
    FRotator RelativeRotation;
    AActor* NextDestroyed;
    u32 CollisionTag;
    void* OwnedBlockA; // released with the global delete
    void* RenderProxy; // dropped when the bounds change
    APhysicsVolume* PhysicsVolume;
    FName GroupMemberName; // passed to the group's GroupHookB when the actor leaves it
    TArray<AActor*> Attached;
    FName AttachBone;                          // None: attached to the base as a whole
    TArray<UProjectorRenderInfo*> CountedRefs; // one count held of each
    u32 ScriptWordD;
    UMesh* Mesh;
    UStaticMesh* StaticMesh;
    UObject* StaticMeshInstance;
    UModel* Brush;
    float DrawScale;
    TArray<UMaterial*> MaterialOverrides;
    u32 ScriptWordE;
    TArray<AZoneInfo*> ExcludedZones; // views standing in one of these zones do not draw the actor
    u32 ScriptWordF;
    float CollisionRadius;
    float CollisionHeight; // half height
    UPrimitive* CollisionPrimitive;
    float Brightness; // scales the ambient colour of a lit static-mesh actor
    float Opacity;    // 0..1: the alpha of a fading (AF_Fading) static-mesh actor
    s32 SortPriority; // translucent actors of higher priority draw later
    u8 ScriptBlockD[16];
    void* OwnedBlockB; // released through the global allocator
    u32 ScriptWordG;
    AActor* NextChanged;
    float CachedLevelValue;
    float Mass;
    FRotator RotationRate;
    FRotator DesiredRotation;
    AActor* PendingTouch;
    u32 ScriptWordH;
    s32 LevelIndex;
    u32 ScriptWordI;
    float LastDrawnTime;
    u32 RuntimeFlags;
    u32 AttachFlags;
    u32 CollisionFlags;
    u32 KindFlags;
    u32 MotionFlags;
    u32 ListFlags;
    FName EventNameA;
    FName EventNameB;
    u8 ScriptBytesA[2];
    u8 PhysicsMode;
    u8 DrawType;
    // The light bytes: any actor whose light type is not 0 gives light, not
    // only lights (RadiusClass is the light radius).
    u8 LightHue;
    u8 LightSaturation;
    u8 ScriptByteB;
    u8 ChangedPriority;
    u8 RenderClass;
    u8 RenderMode;
    u8 LightType;       // 0: gives no light; 1 steady, 2 pulse, 3 blink, ...
    u8 LightEffect;     // the light's shape (20: directional, 8 and 12: spot)
    u8 LightBrightness; // /255
    u8 RadiusClass;     // GetScaledRadius = 25 × (RadiusClass + 1)
    u8 Style;           // 3: drawn in the translucent pass
    u8 Glow;            // added to the ambient colour, /255
    u8 AmbientCache[4]; // the render record's ambient colour, copied back once
    u8 RenderFlags;     // ERenderFlags
    u8 LightPeriod;
    u8 LightPhase;
    u8 LightCone; // spot lights: the cone angle, 256 a half turn
    u8 ScriptBlockE[16];
    // What the audio subsystem reads of the actor (set by script).
    USound* AmbientStartEvent; // the ambient pair: both set for the actor to take part
    USound* AmbientStopEvent;
    float SoundRollOffNear; // game units; 0 or less: disabled
    float SoundRollOffFar;
    float AmbientStartRadius;
    float AmbientStopRadius;
    TArray<AActor*> AudibleZoneActors;     // when non-empty, heard only from these actors' zones
    TArray<ALight*> OwnLights;             // lights for this actor alone, in place of its leaves' lights
    class FLightRenderRecord* LightRecord; // made by the renderer for an actor that gives light
    u32 SoundFlags;                        // ESoundFlags
    u32 SoundFlags2;                       // ESoundFlags2
    s32 AmbientCounter;
    u32 FootstepProxy;      // non-zero: footsteps are traced under the player's view target
    u8 SurfaceType;         // answered by surface-typed actors (SoundFlags2 bit 20 or 29)
    float SoundNoiseRadius; // framework: the radius of the noise the sound being played makes
    float ReboundValue;     // framework: handed to script with a surface rebound off this actor
    u32 HostPadding;        // fills the tail to the alignment: subclasses cannot pack into it
};

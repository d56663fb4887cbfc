// The game package's native classes other than the player controller and
// the energy bank (game/player/) and the player camera and jump anchor
// (game/camera/): spawn points and groups, walkers, turrets, robots,
// projectiles, interaction actors, the movie player, camera volume and
// shake, the player character and its effects, shadows and the track
// follower. Each has the generated companions (class object built and
// linked on first use with the package name "Korvath", in-place
// construction, destructor, down-cast); their fields and natives come with
// the code that uses them. Costs nothing beyond their bases.
#pragma once

#include "framework/ai/ai_classes.h"
#include "framework/framework_classes.h"
#include "framework/game_info.h"
#include "framework/player_info.h"

#include "engine/runtime/navigation.h"
#include "engine/runtime/scene_manager.h"
#include "engine/runtime/static_mesh_actors.h"
#include "engine/runtime/volumes.h"

struct FTraceHit;

constexpr u32 CLASS_ConfigTransient = CLASS_Config | CLASS_Transient;

// The name of Object's current state; None without one (or in the class's
// own code).
FName KorvathStateName(const UObject* Object);
// Puts every actor attached to one of Actor's bones at that bone (nothing
// without a skeletal mesh).
void PlaceBoneAttachedActors(AActor* Actor);
// The player controller a companion's controller serves: the first own field
// of its LeaderLink object; null without a controller, a link or a player
// controller there.
APlayerController* KorvathLeaderController(const AEAIController* Controller);

// The head of one of a spawn fountain's records; the rest is script's.
struct FSpawnEntry
{
    s32 EntryValueA;
    s32 EntryValueB;
    TArray<u32> EntryItems;
};

// ASpawnFountain::FountainFlags bit 1: the fountain is spawning.
constexpr u32 FOUNTAIN_Busy = 0x2;

// A respawning group's spawn point; script spawns from it.
class ASpawnFountain : public AKeypoint
{
    DECLARE_CLASS(ASpawnFountain, AKeypoint, 0, Korvath)
public:
    ASpawnFountain() {}

    TArray<FSpawnEntry> SpawnEntries;
    u32 FountainFlags; // FOUNTAIN_*
};

constexpr s32 RESPAWN_FOUNTAINS = 4;

// An AI group that stays alive while script still has members to spawn
// from its fountains, and asks script for the next enemy when a member
// leaves. Its queries cost a walk of the member list at most.
class ARespawnGroupAI : public AEGroupAI
{
    DECLARE_CLASS(ARespawnGroupAI, AEGroupAI, CLASS_Config, Korvath)
public:
    // Every name None.
    ARespawnGroupAI();

    // Not empty while a member is listed, or while spawns are pending from
    // a busy fountain.
    s32 HasNoMembers() override; // 112
    // The group's removal; then the last throwable member's leaving stops
    // the fountains, any other leaving raises "SpawnNextEnemy".
    void RemovePawn(APawn* Pawn) override; // 113
    // The living members and those still to be spawned.
    s32 CountLivingMembers() override; // 114
    bool AnyFountainBusy() const;

    FName FountainNames[RESPAWN_FOUNTAINS];
    FName RespawnTag; // script's
    s32 SpawnsLeft;   // members still to be spawned (script keeps it)
    ASpawnFountain* Fountains[RESPAWN_FOUNTAINS];
};

// AKVTBasicWalker::WalkerFlags bit 0: a Tromk ticks its second and third
// mounted actors too.
constexpr u32 WALKER_TicksAllMounts = 0x1;

// The walking vehicles' base; script drives them.
class AKVTBasicWalker : public AEPawn
{
    DECLARE_CLASS(AKVTBasicWalker, AEPawn, CLASS_Config, Korvath)
public:
    AKVTBasicWalker() {}

    u32 WalkerFlags; // WALKER_TicksAllMounts
};

// A walker with one mounted actor, ticked right after the walker.
class AKVTAbstractSkrel : public AKVTBasicWalker
{
    DECLARE_CLASS(AKVTAbstractSkrel, AKVTBasicWalker, CLASS_Config, Korvath)
public:
    AKVTAbstractSkrel() {}
    // The framework pawn's tick, then the mounted actor's; 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    AActor* MountedActor1;
    u32 HostPadding[2]; // keeps subclasses from packing into the tail
};

// A walker with up to three mounted actors (the second and third only with
// WALKER_TicksAllMounts), each ticked right after the walker.
class AKVTAbstractTromk : public AKVTBasicWalker
{
    DECLARE_CLASS(AKVTAbstractTromk, AKVTBasicWalker, CLASS_Config, Korvath)
public:
    AKVTAbstractTromk() {}
    // The framework pawn's tick, then the mounted actors'; 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    AActor* MountedActor1;
    AActor* MountedActor2;
    AActor* MountedActor3;
};

constexpr s32 KVT_SUIT_ACTORS = 6;

// The battle suit: six mounted actors ticked right after the suit.
class AKVTAbstractBattleSuit : public AEPawn
{
    DECLARE_CLASS(AKVTAbstractBattleSuit, AEPawn, CLASS_Config, Korvath)
public:
    AKVTAbstractBattleSuit() {}
    // The framework pawn's tick, then slots 0, 2, 1, 3, 5 and 4; 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    AActor* SuitActors[KVT_SUIT_ACTORS];
};

// The creature: a probe of its surroundings for a horizontal push away from
// what it touches, and a line check against one chosen actor. Each native
// costs one point check or one primitive line check.
class AKVTAbstractGrolm : public AEPawn
{
    DECLARE_CLASS(AKVTAbstractGrolm, AEPawn, CLASS_Config, Korvath)
public:
    AKVTAbstractGrolm() {}

    // A box a little larger than the creature, raised 20: PushDirection
    // takes the nearest overlap's normal made horizontal and unit (zero for
    // none); true when that overlap names an actor.
    bool ProbeSurroundings();
    // The line Start..End (a box sweep for a non-zero Extent) against
    // LineCheckActor's primitive for these trace flags; true with Hit
    // filled when it hits.
    bool LineCheckActorHit(FTraceHit& Hit, const FVector& End, const FVector& Start, bool bWide,
                           const FVector& Extent);

    DECLARE_NATIVE(LineCheckActor)    // 1606
    DECLARE_NATIVE(ProbeSurroundings) // 1609

    AActor* LineCheckActor;
    FVector PushDirection;
};

// AKVTAIProfessional::CloseRangeFlags bits: the two switches script sets
// for the close-range rule (both needed) and the rule's running timer.
constexpr u32 PRO_CloseRangeTimerRunning = 0x1;
constexpr u32 PRO_CloseRangeWatchA = 0x2;
constexpr u32 PRO_CloseRangeWatchB = 0x4;
// AKVTAIProfessional::CloseRangeResult bit 1: the soldier stayed too close.
constexpr u32 PRO_StayedTooClose = 0x2;
// Bit 1 of CloseRangeHoldA holds the rule off; of CloseRangeHoldB, the
// closeness test.
constexpr u32 PRO_CloseRangeHold = 0x2;

// The professional soldier. In the single-player program its tick adds a
// close-range rule: a soldier that stays within 150 units of the player for
// longer than CloseRangeTimeLimit while its group fights (military or
// all-attack strategy) has its action chosen again by that strategy.
class AKVTAIProfessional : public AEAIPawn
{
    DECLARE_CLASS(AKVTAIProfessional, AEAIPawn, CLASS_Config, Korvath)
public:
    AKVTAIProfessional() {}

    // The AI pawn's tick; the single-player program then the close-range rule.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // One step of the close-range rule after a tick of DeltaTime.
    void UpdateCloseRange(float DeltaTime);

    // Script properties of the rule.
    float CloseRangeTime;      // seconds the player has been near
    float CloseRangeTimeLimit; // seconds allowed
    u32 CloseRangeFlags;       // PRO_CloseRange*
    u32 CloseRangeResult;      // PRO_StayedTooClose
    u32 CloseRangeHoldA;       // PRO_CloseRangeHold: no rule
    u32 CloseRangeHoldB;       // PRO_CloseRangeHold: never close
};

// A turret object whose gun part it ticks itself.
class AKVTAbstractSimpleGroupTurret : public AEGameplayObject
{
    DECLARE_CLASS(AKVTAbstractSimpleGroupTurret, AEGameplayObject, CLASS_Config, Korvath)
public:
    AKVTAbstractSimpleGroupTurret() {}
    // The gameplay object's tick, then the gun's; 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    AActor* GunActor;
    u32 HostPadding[2]; // keeps subclasses from packing into the tail
};

// AKVTAbstractTurret::TurretFlags bits.
constexpr u32 TURRET_NoAngleLimits = 0x1; // only range and line of fire limit a target

// A destroyable turret that picks the pawn to shoot: within its range,
// outside its blocked yaw arc and pitch band (world degrees), inside its
// facing cone and with a clear line of fire. A search walks the members of
// the level's AI groups and costs one "getAimPoint" event and at most one
// trace per member in range.
class AKVTAbstractTurret : public AEDestroyableObject
{
    DECLARE_CLASS(AKVTAbstractTurret, AEDestroyableObject, CLASS_Config, Korvath)
public:
    AKVTAbstractTurret() {}
    // The gameplay object's tick, then the gun's; 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    // Angle becomes its remainder by Period (fmod), moved into [0, Period);
    // unchanged for a period of 0 or less.
    static void WrapAngle(float& Angle, float Period);
    // The arc tests of wrapped world degrees: outside the blocked yaw arc
    // (its ends pass) and outside the blocked pitch band (its ends fail).
    bool IsYawAllowed(float Yaw) const;
    bool IsPitchAllowed(float Pitch) const;
    // Whether the turret may engage Pawn: its aim point in the arcs and in
    // range, its location in the line of fire.
    bool CanTarget(APawn* Pawn);
    // The first member pawn of the level's AI groups that is throwable,
    // alive, in range, targetable and inside the facing cone; null for none.
    APawn* FindTarget();

    DECLARE_NATIVE(CanTarget)  // 1317
    DECLARE_NATIVE(FindTarget) // 1318

    // --- Fields read natively, in declaration order (script's lie between).
    float BlockedYawStart; // degrees
    float BlockedYawEnd;
    float BlockedPitchLow; // degrees
    float BlockedPitchHigh;
    float Range;         // world units
    u32 TurretFlags;     // TURRET_NoAngleLimits
    float FacingConeCos; // 0.0: the cone faces the world x axis
    AActor* GunActor;
    // The controller that uses the turret (script sets it when the turret
    // accepts a reservation); the AI's turret goal reads it.
    AController* TurretController;
};

// A stalactite: its behaviour is script's; native 1604 is a level trace for
// script with the hit location, normal and bone.
class AKVTAbstractStalactite : public AActor
{
    DECLARE_CLASS(AKVTAbstractStalactite, AActor, 0, Korvath)
public:
    AKVTAbstractStalactite() {}
    DECLARE_NATIVE(TraceHit) // 1604
};

// AKVTRobix::RobixFlags bits.
enum EKVTRobixFlags : u32
{
    ROBIX_PushAway = 0x1,   // pushed away from its player while too close
    ROBIX_NoWaitAsk = 0x20, // may not be asked to wait
    ROBIX_NoCatchUp = 0x40, // never put back behind its player
};
// AKVTRobix::MoveBlockFlags bits that hold the catch-up for the frame.
constexpr u32 ROBIX_CatchUpBlocked = 0x1 | 0x2 | 0x4 | 0x10;
constexpr s32 KVT_ROBIX_ANIM_NAMES = 77;

// The robot pawn, the companion that follows each player among them: its own
// movement (physics mode 3) that brakes to a stop and keeps out of its
// player's way, a per-frame catch-up that puts it just behind its player's
// view when it fell far behind out of sight, bone-attached actors, its own
// visibility bones, its shadow and a free-space test. A tick costs at most
// three traces and three placements for the catch-up; a physics step at
// most three swept moves.
class AKVTRobix : public AEPawn
{
    DECLARE_CLASS(AKVTRobix, AEPawn, CLASS_Config, Korvath)
public:
    static constexpr s32 VirtualSlotCount = 136;
    // Every animation name None.
    AKVTRobix();

    // The pose and the attachments (not in the single-player program), the
    // catch-up unless it stands on a base that carries it (KF_PlayerKind) or
    // a move holds it, then the framework pawn's tick (its answer).
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // Physics mode 3: braking movement plus the push away from its player.
    void StepSwimmingPhysics(float DeltaTime, s32 Iterations) override; // 114
    // Shadow, while the served player lets companions show theirs.
    AActor* GetShadow() override; // 124
    // The world points of the robot's six visibility bones.
    void GetVisibilityBonePoints(TArray<FVector>& Points) override; // 128
    // Whether the robot may be asked to wait (ROBIX_NoWaitAsk clear).
    s32 IsIdleAnimAllowed() override { return (RobixFlags & ROBIX_NoWaitAsk) == 0; } // 134
    // Puts every actor attached to a bone at that bone.
    virtual void UpdateAttachedActors(); // 135

    AActor* GetLinkedActor() const { return LinkedActor; }
    // Puts a companion far behind and out of view just behind its player's
    // view (or, when no spot there takes it, sends it toward its own spot).
    void CatchUpWithPlayer();
    // Physics mode 3's velocity step (the pawn's velocity update).
    void CalcVelocity(const FVector& AccelDir, float DeltaTime, float MaxSpeed, float Friction, s32 bFluid,
                      s32 bBrake);
    // The player controller the robot belongs to (PlayerIndex 0 or 1 of the
    // game info's two; null for any other index); the single-player
    // program's one player's controller.
    APlayerController* OwningPlayer() const;
    bool IsSpotFree(const FVector& Point);

    DECLARE_NATIVE(IsSpotFree) // 1528

    // --- Fields read natively, in declaration order (script's lie between).
    FVector PushVelocity; // added to every move; decays by a quarter a step
    u32 RobixFlags;       // EKVTRobixFlags
    AActor* LinkedActor;
    u32 MoveBlockFlags; // ROBIX_CatchUpBlocked
    FName AnimNames[KVT_ROBIX_ANIM_NAMES];
    AActor* Shadow;
    s32 PlayerIndex; // the player it belongs to: 0 or 1
};

class AKVTRobixPattern : public AEPattern
{
    DECLARE_CLASS(AKVTRobixPattern, AEPattern, 0, Korvath)
public:
    AKVTRobixPattern() {}
};

// AKVTBattleSuitLaser::LaserFlags bits.
constexpr u32 LASER_AtRest = 0x1;    // resting against a surface: damage per second
constexpr u32 LASER_Rebounded = 0x2; // its one rebound bolt was spawned

// A laser bolt that rebounds once off a deflector and, once at rest against
// a surface, keeps damaging by DamagePerSecond. An impact costs one trace.
class AKVTBattleSuitLaser : public AEBlasterBolt
{
    DECLARE_CLASS(AKVTBattleSuitLaser, AEBlasterBolt, CLASS_ConfigTransient, Korvath)
public:
    AKVTBattleSuitLaser() {}

    // The framework projectile's level trace (not the bolt's prediction).
    s32 TraceSegment(const FVector& Start, const FVector& End) override // 111
    {
        return AEProjectile::TraceSegment(Start, End);
    }
    // The rebound, damage and hit report of the trace from LaunchLocation to
    // End; then, unless the laser went back to its pool, it rests 10 units
    // short of the hit. 0 when nothing was hit or the impact was refused.
    s32 ProcessImpact(const FVector& Start, const FVector& End, float Elapsed) override; // 114

    float DamagePerSecond;
    u32 LaserFlags; // LASER_*
};

// A shot that explodes where it hits: full damage within InnerRadius of an
// actor's surface, scaled damage up to OuterRadius, then its explosion from
// the pool, its own return to the pool and a noise. One radius query.
class AKVTDrumoBigShot : public AEProjectile
{
    DECLARE_CLASS(AKVTDrumoBigShot, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTDrumoBigShot() {}

    void OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction, UMaterial* Detail,
                         s32 HitKind) override; // 113

    float InnerRadius;
    float OuterRadius;
    float ExtraQueryRadius; // added to OuterRadius for the query
    float OuterDamageScale;
    UClass* ExplosionClass;
};

class AKVTLaserBeamDetector : public AEDestroyableObject
{
    DECLARE_CLASS(AKVTLaserBeamDetector, AEDestroyableObject, CLASS_Config, Korvath)
public:
    AKVTLaserBeamDetector() {}
};

class UKVTMPGameSettings;
class AKVTLootSpawnManager;

// AKVTGameInfo::MPFlags bit 1: the multiplayer rules have been applied.
constexpr u32 KVTMP_RulesApplied = 0x2;

// The game's game info. In a network game of the multiplayer build it turns
// the session's ten setting indices into the match's limits and per-player
// values once per map start (nine session look-ups and a handful of writes).
class AKVTGameInfo : public ATarsisGameInfo
{
    DECLARE_CLASS(AKVTGameInfo, ATarsisGameInfo, CLASS_Config, Korvath)
public:
    AKVTGameInfo() {}

    // The engine's post-start-up hand-over: the multiplayer rules.
    void SetNetworkPlayers(const TArray<FString>& Names, const TArray<s32>& Parameters) override // 111
    {
        ApplyMultiplayerRules(Names, Parameters);
    }
    // Applies the session's settings to the settings object, the loot
    // spawner, both controllers and their pawns, and gives the remote peer's
    // name and parameter (entry 1 of each array) to the remote player's
    // controller. Does nothing in the single-player build.
    void ApplyMultiplayerRules(const TArray<FString>& Names, const TArray<s32>& Parameters);
    // Its two halves: the session's settings into the limits and the
    // per-player values (once a map start), and the remote peer's name and
    // parameter (every hand-over).
    void ApplyMatchSettings();
    void AssignRemotePlayer(const TArray<FString>& Names, const TArray<s32>& Parameters);
    // The helpers of the rules, each with one value (a write whose target is
    // missing is skipped).
    void SetLootGoods(s32 Count);
    void SetProtection(float Value);
    void SetRespawnTime(float Seconds);
    void ScaleEnergyMaximum(s32 Percent);
    void ScaleShieldMaximum(s32 Percent);

    // --- Fields read natively, in declaration order (script's lie between).
    AKVTLootSpawnManager* LootSpawnManager;
    UKVTMPGameSettings* MPSettings;
    float TimeLimitSeconds; // the match time left (the rules start it at the limit); 0: no time limit
    u32 MPFlags;            // KVTMP_*
    float TimerWarning;     // seconds left from which the HUD's match timer warns (script sets it)
    u32 HostPadding;        // keeps subclasses from packing into the tail
};

// The match's limits, written by the multiplayer rules; the rest is script's.
class UKVTMPGameSettings : public UObject
{
    DECLARE_CLASS(UKVTMPGameSettings, UObject, 0, Korvath)
public:
    UKVTMPGameSettings() {}

    s32 VictoryCondition;
    s32 CreditLimit;
    s32 TimeLimitMinutes;
    s32 KillLimit;
};

class UKVTMPGameStats : public UObject
{
    DECLARE_CLASS(UKVTMPGameStats, UObject, 0, Korvath)
public:
    UKVTMPGameStats() {}
};

class AKVTGroundPound : public AActor
{
    DECLARE_CLASS(AKVTGroundPound, AActor, CLASS_Config, Korvath)
public:
    AKVTGroundPound() {}

    // Throws every pawn of the level's target list standing in the ring
    // (InnerRadius - 20 to OuterRadius, within HalfHeight of the ring's
    // height) through its controller's "ThrowPawn", and tells a player
    // Instigator of each one struck. One walk of the target list.
    void ApplyGroundPound(AController* Instigator);
    DECLARE_NATIVE(ApplyGroundPound) // 1531

    // Fields read natively, in declaration order (script's lie between).
    float FlaggedPawnDamage; // damage to pawns with the pawn flag
    float HalfHeight;        // world units: half the height of the struck band
    float StunDuration;      // seconds a pulse field stuns a pawn
    float OuterRadius;       // world units
    float InnerRadius;
};

class AKVTInteractionTrigger : public ATrigger
{
    DECLARE_CLASS(AKVTInteractionTrigger, ATrigger, 0, Korvath)
public:
    AKVTInteractionTrigger() {}

    FString InteractionText;
    TArray<u32> InteractionItems;
};

// A hack console's trigger: registered for name look-ups under the actor's
// two event names.
class AKVTHackConsoleTrigger : public AKVTInteractionTrigger
{
    DECLARE_CLASS(AKVTHackConsoleTrigger, AKVTInteractionTrigger, 0, Korvath)
public:
    AKVTHackConsoleTrigger() : ConsoleName(NAME_None) {}

    FName GetEventNameA() override { return EventNameA; } // 96
    FName GetEventNameB() override { return EventNameB; } // 98

    FName ConsoleName; // script's
};

class AKVTInteractionObject : public AEGameplayObject
{
    DECLARE_CLASS(AKVTInteractionObject, AEGameplayObject, CLASS_Config, Korvath)
public:
    AKVTInteractionObject() {}
};

class AKVTHackConsole : public AKVTInteractionObject
{
    DECLARE_CLASS(AKVTHackConsole, AKVTInteractionObject, CLASS_Config, Korvath)
public:
    AKVTHackConsole() {}
};

class AKVTDisguiseHackConsole : public AKVTHackConsole
{
    DECLARE_CLASS(AKVTDisguiseHackConsole, AKVTHackConsole, CLASS_Config, Korvath)
public:
    AKVTDisguiseHackConsole() {}
};

class AKVTLoot : public AEGameplayObject
{
    DECLARE_CLASS(AKVTLoot, AEGameplayObject, CLASS_Config, Korvath)
public:
    AKVTLoot() {}
};

class AKVTLootSpawnManager : public AActor
{
    DECLARE_CLASS(AKVTLootSpawnManager, AActor, CLASS_Config, Korvath)
public:
    AKVTLootSpawnManager() {}

    s32 GoodsCount; // the goods the multiplayer rules tell it to spawn
};

constexpr s32 KVT_NEAREST_PAWN_CANDIDATES = 10;

// The companion robot's controller: its goals are the framework AI's and
// script's; native 1523 picks the nearest eligible pawn within its search
// radius among the first ten the target list offers.
class AKVTTockController : public AEAIController
{
    DECLARE_CLASS(AKVTTockController, AEAIController, CLASS_Config, Korvath)
public:
    AKVTTockController() {}

    APawn* FindNearestPawn();
    DECLARE_NATIVE(FindNearestPawn) // 1523

    float SearchRadius; // world units
    u32 HostPadding[3]; // keeps subclasses from packing into the tail
};

// The movie calls of native 2120: the console's movie player by default;
// tests install their own.
struct FKVTMovieCalls
{
    bool (*Prepare)(const char* Path, s32 AudioChannel);
    bool (*Play)();
};
extern FKVTMovieCalls GKVTMovieCalls;
// Native 2120 plays a movie at most this many times when it keeps being
// interrupted before its end.
constexpr s32 KVT_MOVIE_MAX_PLAYS = 8;

// Plays a full-screen movie from script, blocking the game loop until it
// ends, with the sound output muted meanwhile.
class AKVTMoviePlayer : public AActor
{
    DECLARE_CLASS(AKVTMoviePlayer, AActor, 0, Korvath)
public:
    AKVTMoviePlayer() {}

    // Prepares and plays Path until a play reaches its end (at most
    // KVT_MOVIE_MAX_PLAYS plays); nothing with movies switched off. The
    // audio channel is 0 with bSubtitled, else -1.
    static void PlayMovie(const char* Path, bool bSubtitled);
    // Raises "NotifyCutSceneEnded" on the game's first player controller,
    // when the level has one (the single-player native's last step).
    void NotifyCutSceneEnded();

    DECLARE_NATIVE(PlayMovie)      // 2120: always true
    DECLARE_NATIVE(MovieQueryZero) // 2121: always 0
};

// A pickup that script can have culled beyond 3000 units of the view
// (MF_FarDrawAllowed); culled for this view it carries MF_SkipReducedTick.
class AKVTPickup : public AEPickup
{
    DECLARE_CLASS(AKVTPickup, AEPickup, CLASS_Config, Korvath)
public:
    AKVTPickup() {}
    s32 IsOutOfGroupRange(FLevelRenderView* View) override; // 106: skipped in this view
};

// AKVTCameraVolume::VolumeFlags bits.
enum EKVTCameraVolumeFlags : u32
{
    KVTVOL_NoSideSwitchTest = 1u << 0, // bNoSideSwitchTest: the view may cross the target
    KVTVOL_FollowTargetBase = 1u << 3, // bFollowTargetBase: follow the target's base
};

// A volume whose camera settings place and turn the player's view while it
// is the first of the camera's active volumes.
class AKVTCameraVolume : public AVolume
{
    DECLARE_CLASS(AKVTCameraVolume, AVolume, 0, Korvath)
public:
    AKVTCameraVolume() {}

    // --- Fields, in script declaration order.
    u8 FollowAxes;          // the view follows the target on: 0 X, 1 XY, 2 XZ, 3 Y, 4 YZ, 5 Z, 10 XYZ
    u8 AimAxes;             // the view looks at the target in: 0 pitch and yaw, 1 yaw, 2 pitch
    u32 VolumeFlags;        // EKVTCameraVolumeFlags
    float VolumeFOV;        // degrees
    float PitchOffset;      // degrees
    float YawOffset;        // degrees
    AActor* ReferencePoint; // its offset to CameraPoint is kept while following
    AActor* CameraPoint;    // where the view stands, and its base rotation
};

// UKVTSubActionCameraShake::ShakeFlags bit.
constexpr u32 KVTSHAKESTEP_Started = 0x1; // this step started a shake that is still on

// A scripted-sequence step that shakes the player camera while it runs.
class UKVTSubActionCameraShake : public USubActionCameraShake
{
    DECLARE_CLASS(UKVTSubActionCameraShake, USubActionCameraShake, 0, Korvath)
public:
    UKVTSubActionCameraShake() {}
    // Starts the shake (looping, Delay seconds, at Intensity) when the step
    // starts running and stops it as the step ends.
    s32 Update(float Fraction, ASceneManager* Scene) override; // 29
    FString GetDebugString() override;                         // 30
    s32 GetParamCount() override { return 1; }                 // 32
    FString GetParamLabel(s32 Index) override;                 // 33
    FString GetParamValue(s32 Index) override;                 // 34

    // --- Fields, in script declaration order.
    u32 ShakeFlags; // KVTSHAKESTEP_Started
    float Intensity;
};

class AKVTShadow;
class AKVTTrackFollower;

// AKVTVessa::CharacterFlags bits.
enum EKVTCharacterFlags : u32
{
    KVTCHAR_KeepAttachmentsPlaced = 1u << 1, // bKeepAttachmentsPlaced: bone attachments follow the pose
    KVTCHAR_AfterImage = 1u << 2,            // bAfterImage: the after-image is drawn
};

// AKVTVessa::CharacterHudFlags bit 2: the HUD is off while the player
// controls this character.
constexpr u32 KVTCHARHUD_HudOff = 0x4;

// The number of the character's animation-name fields beside the riding
// names (script's; the constructor sets them to None).
constexpr s32 KVT_VESSA_ANIM_NAMES = 228;

// The player character: the framework pawn with the dive roll's fit and
// room tests, a trace query, an after-image drawn behind it, bone-attached
// actors kept on their bones, the hand-off of its blob shadow and a riding
// pose blended from the track follower it rides. Its tick adds one pose
// evaluation and one walk of the attached actors while they are kept placed.
class AKVTVessa : public AEPawn
{
    DECLARE_CLASS(AKVTVessa, AEPawn, CLASS_Config, Korvath)
public:
    static constexpr s32 VirtualSlotCount = 136;
    // Every name field None.
    AKVTVessa();

    // The framework pawn's tick, then the attachments and the after-image's
    // time; the framework tick's answer.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The size change, then, growing back during the dive roll into a room
    // that has no space, the state "s_CollisionFix".
    s32 SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height) override; // 45
    // Drawn after the character: its after-image, while it shows.
    void OnMeshDrawn(const void* Lights) override; // 110
    // The shadow with its floor mode set, when the player controller lets
    // the character hand it out; else null.
    AActor* GetShadow() override; // 124
    // Puts every actor attached to a bone at that bone's transform.
    virtual void PlaceBoneAttachments(); // 135

    // Whether a box of the given cylinder fits at Location.
    bool IsLocationFree(const FVector& Location, float Height, float Radius);
    // Whether the room the character stands in is too small for its
    // cylinder (the box raised 20 and 20 shorter); BlockNormal takes the
    // blocking hit's horizontal normal.
    bool IsRoomBlocked();
    // The after-image's colour at its remaining time.
    FColor AfterImageColor() const;
    // The riding pose from the follower's springs and its place on the track.
    void UpdateRidePose();

    DECLARE_NATIVE(IsLocationFree) // 1529
    DECLARE_NATIVE(IsRoomBlocked)  // 1285
    DECLARE_NATIVE(TraceForHit)    // 1280
    DECLARE_NATIVE(SetRideActor)   // 1904
    DECLARE_NATIVE(UpdateRidePose) // 1905

    // --- Fields read natively, in declaration order (script's lie between).
    s32 ShieldMaximum;
    float Protection;                              // the multiplayer rules' protection setting
    FName RideOffsetLeftAnim, RideOffsetRightAnim; // channel 2 by the offset's sign
    FName RideLeanLeftAnim, RideLeanRightAnim;     // channel 3 by the lean's sign
    FName RideNegativeAnim, RidePositiveAnim;      // the one-channel and two-sided styles
    FName AnimNames[KVT_VESSA_ANIM_NAMES];
    u32 CharacterFlags; // EKVTCharacterFlags
    AActor* AfterImage; // its TimerCounter holds the after-image's remaining time
    AKVTShadow* Shadow;
    float AfterImageFadeTime; // seconds
    AKVTTrackFollower* RideActor;
    u8 RideStyle; // KVTRIDE_*
    AActor* Companion;
    FVector BlockNormal;   // horizontal normal of the room test's last blocking hit
    u32 CharacterHudFlags; // KVTCHARHUD_*
    u32 HostPadding;       // keeps subclasses from packing into the tail
};

// AKVTVessa::RideStyle: the two-channel pose, the one-channel pose, and
// the two-sided one-channel pose.
enum EKVTRideStyle : u8
{
    KVTRIDE_TwoChannel = 0,
    KVTRIDE_OneChannel = 1,
    KVTRIDE_TwoSided = 2,
};

// The shock ring that stuns the pawns in reach instead of throwing them.
class AKVTPulseField : public AKVTGroundPound
{
    DECLARE_CLASS(AKVTPulseField, AKVTGroundPound, CLASS_Config, Korvath)
public:
    AKVTPulseField() {}
    // Stuns (or, when mounted, throws) the living pawns within OuterRadius.
    void StunPawnsInRange();
    DECLARE_NATIVE(StunPawnsInRange) // 1232
};

class AKVTShield : public AEFadeableActor
{
    DECLARE_CLASS(AKVTShield, AEFadeableActor, CLASS_Transient, Korvath)
public:
    AKVTShield() {}
};

class AKVTVessaImpostor : public AEFadeableActor
{
    DECLARE_CLASS(AKVTVessaImpostor, AEFadeableActor, CLASS_Config, Korvath)
public:
    AKVTVessaImpostor() {}
};

// A rocket: traces its flight as its own source and explodes where it hits
// like the big shot, crediting the damage to its instigator. One radius
// query per explosion.
class AKVTRocket : public AEProjectile
{
    DECLARE_CLASS(AKVTRocket, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTRocket() {}

    // A level trace from Start to End on its own behalf (the framework's
    // traces for the instigator); the trace's answer, 1 when clear.
    s32 TraceSegment(const FVector& Start, const FVector& End) override; // 111
    void OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction, UMaterial* Detail,
                         s32 HitKind) override; // 113

    float InnerRadius;
    float OuterRadius;
    float ExtraQueryRadius;
    float OuterDamageScale;
    UClass* ExplosionClass;
};

// AKVTShadow::ShadowFlags bit 0: the ground comes from the caster's floor
// instead of a downward trace; bit 1: the foot bones have been looked up.
constexpr u32 SHADOW_UseOwnerFloor = 0x1;
constexpr u32 SHADOW_FootBonesFound = 0x2;

// A flat blob shadow laid on the ground under its caster (between its two
// foot bones when it has them), shrinking and fading with the caster's
// height above the ground. Script places it (native 1502), and so does the
// single-player program's tick each frame; a placement costs at most two
// downward traces.
class AKVTShadow : public AEFadeableActor
{
    DECLARE_CLASS(AKVTShadow, AEFadeableActor, 0, Korvath)
public:
    AKVTShadow() {}
    // The single-player program places the shadow every frame, looking the
    // caster's foot bones up once; the multiplayer one leaves it to script.
    // No script tick, timers or physics either way; always 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // Places the shadow under its caster: 1 when placed, 0 when it destroyed
    // itself (the caster is gone) or found no ground (it stays where it was).
    s32 UpdateShadow();
    DECLARE_NATIVE(UpdateShadow) // 1502

    AActor* ShadowOwner; // the caster
    float FadeDistance;  // height above the ground at which the shadow has shrunk away
    s32 FootBoneA;       // the caster's right and left foot bones; either below 0: none
    s32 FootBoneB;
    s32 TraceDepth; // continuation traces made by the last traced placement
    FVector BaseScale;
    u32 ShadowFlags; // SHADOW_*
};

// The companion robot's shadow: placed at the robot, never between feet.
class AKVTTockShadow : public AKVTShadow
{
    DECLARE_CLASS(AKVTTockShadow, AKVTShadow, 0, Korvath)
public:
    AKVTTockShadow() {}
    // Single-player: the placement, told to script through the player
    // controller's flag word; 0 when the caster is gone and the shadow
    // destroyed itself, else 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
};

// A shadow turned along the line between the caster's feet and stretched
// when they stand wider apart than FootSpreadLimit.
class AKVTDynamicShadow : public AKVTShadow
{
    DECLARE_CLASS(AKVTDynamicShadow, AKVTShadow, 0, Korvath)
public:
    AKVTDynamicShadow() {}
    // Single-player: the placement, then the turn and the stretch; always 1.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The placed rotation turned to the heading of FeetLine (left foot minus
    // right, flat): the placement's pitch is shared between pitch and roll by
    // triangle waves over the fraction of a turn between the two headings.
    static FRotator TurnAlongFeet(const FRotator& Placed, const FVector& FeetLine);

    float FootSpreadLimit;
    u32 HostPadding[3]; // keeps subclasses from packing into the tail
};

class AKVTSniperBolt : public AActor
{
    DECLARE_CLASS(AKVTSniperBolt, AActor, CLASS_Transient, Korvath)
public:
    AKVTSniperBolt() {}
};

class AKVTSniperHUD : public ASimpleHUD
{
    DECLARE_CLASS(AKVTSniperHUD, ASimpleHUD, CLASS_Transient, Korvath)
public:
    AKVTSniperHUD() {}
};

// AKVTStunBolt::StunBoltFlags bit 1, bStunBoltHit: the bolt has hit.
constexpr u32 STUNBOLT_Hit = 0x2;

// A bolt that only marks its hit (drawn with its opacity from then on); the
// stun is script's.
class AKVTStunBolt : public AEProjectile
{
    DECLARE_CLASS(AKVTStunBolt, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTStunBolt() {}

    void OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction, UMaterial* Detail,
                         s32 HitKind) override; // 113

    u32 StunBoltFlags; // STUNBOLT_Hit
};

class AKVTSuicideRobixController : public AEAIController
{
    DECLARE_CLASS(AKVTSuicideRobixController, AEAIController, 0, Korvath)
public:
    AKVTSuicideRobixController() {}
};

class AKVTVexa_FighterBlasterBolt : public AEBlasterBolt
{
    DECLARE_CLASS(AKVTVexa_FighterBlasterBolt, AEBlasterBolt, CLASS_ConfigTransient, Korvath)
public:
    AKVTVexa_FighterBlasterBolt() {}
};

class AKVTToggleStaticMesh : public AActor
{
    DECLARE_CLASS(AKVTToggleStaticMesh, AActor, 0, Korvath)
public:
    AKVTToggleStaticMesh() {}
};

// AKVTTrackFollower::FollowFlags bit 0, bFollowing: the tick moves the follower.
constexpr u32 FOLLOW_Following = 0x1;

// The vehicle the player character rides through a scripted scene: while
// the scene runs, its tick pushes it sideways by the steering offset, runs
// the sway and lag springs the rider's pose reads, and sweeps its attached
// actors along their path so that they touch what the follower's own move
// passed through. A tick costs one swept move and one trace per attached
// actor.
class AKVTTrackFollower : public AActor
{
    DECLARE_CLASS(AKVTTrackFollower, AActor, CLASS_Config, Korvath)
public:
    AKVTTrackFollower() {}
    // The actor tick, then (while following a running scene) the steering
    // move, the springs and the touch sweep; the actor tick's answer.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // Attaches the follower to Scene; script starts the following.
    void AttachToScene(ASceneManager* Scene);
    DECLARE_NATIVE(AttachToScene) // 1906

    ASceneManager* TrackScene;
    u32 FollowFlags;      // FOLLOW_Following
    FVector SteerOffset;  // in the follower's yaw frame; Y is the sway spring's target
    float TrackParameter; // along the scene path, read by the rider's pose
    FVector PrevLocation; // where the last tick left the follower
    float SwayPosition, SwayVelocity, SwayAccel;
    float SwayStiffness, SwayMass, SwayDamping;
    float LagPosition, LagVelocity, LagAccel;
    float LagStiffness, LagMass, LagDamping;
};

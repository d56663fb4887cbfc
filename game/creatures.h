// The game's creatures and robots: walkers, battle suits, the professional
// soldier, stalactites, the robot with its pattern and controllers, and the
// ground pound.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "framework/ai/ai_controller.h"
#include "framework/ai/patterns.h"
#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_info.h"

struct FTraceHit;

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

class AKVTSuicideRobixController : public AEAIController
{
    DECLARE_CLASS(AKVTSuicideRobixController, AEAIController, 0, Korvath)
public:
    AKVTSuicideRobixController() {}
};

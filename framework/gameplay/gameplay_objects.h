// The framework's gameplay objects: placed objects the player and the AI
// interact with, the usable items and weapons among them, destroyable
// objects and the controls of turrets.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/canvas.h"
#include "engine/world/controller.h"
#include "engine/world/collision/trace_hit.h"

// The framework's kind code of gameplay objects (GetKindCode).
constexpr s32 KIND_GameplayObject = 14;

// AEGameplayObject::GameplayFlags bits.
enum EGameplayFlags : u32
{
    GOF_Enabled = 1u << 1,
    GOF_SequenceRunning = 1u << 17,
    GOF_SequenceWaiting = 1u << 19,
    GOF_SequenceLoops = 1u << 20,
    GOF_SequenceWaitsAtEnd = 1u << 21,
    GOF_RestsEnabled = 1u << 22,
};

// SequenceStep::StepFlags bits.
enum ESequenceStepFlags : u32
{
    SSF_Show = 0x1,
    SSF_Hide = 0x2, // wins over SSF_Show
    SSF_Trigger = 0x4,
};

struct FSequenceStep
{
    u32 StepFlags;
    float StepDuration; // seconds
};

// Two static meshes an object switches between, preloaded by native 567.
struct FMeshStateEntry
{
    UStaticMesh* Meshes[2];
    s32 Value; // script's
};

// The per-view skip of actors culled by distance: clears MF_SkipReducedTick,
// then, when Actor allows it (MF_FarDrawAllowed) and the view does not exempt
// itself (a flat frame), sets it and answers 1 beyond the distance.
s32 SkipWhenFarFromView(AActor* Actor, FLevelRenderView* View, float DistanceSquared);

// Placed objects the player and the AI interact with: a timed show, hide
// and trigger sequence, a destruction timer, enable and disable through the
// script states "s_Enabled" and "s_Disabled", visibility aimed at the
// centre of their bounds, the target search's candidate test and the far
// view test of the level renderer. A tick costs a few compares.
class AEGameplayObject : public ATargetable
{
    DECLARE_CLASS(AEGameplayObject, ATargetable, CLASS_Config, Tarsis)
public:
    AEGameplayObject();

    // The destruction timer ("Destructed" once it runs out), the actor
    // tick, then the sequence; the actor tick's answer.
    s32 Tick(float DeltaTime, s32 TickType) override;          // 32
    s32 CheckActorVisibility(AActor* Viewer) override;         // 84
    float GetDisplayValue() override { return GameplayValue; } // 90
    FName GetEventNameA() override { return EventNameA; }      // 96
    FName GetEventNameB() override { return EventNameB; }      // 98
    void SetEnabled(s32 On) override;                          // 101
    // Far from the view (3800 units) with far drawing allowed: drawn without
    // per-leaf sorting, and the reduced tick is skipped.
    s32 IsOutOfGroupRange(FLevelRenderView* View) override;    // 106
    s32 GetKindCode() override { return KIND_GameplayObject; } // 109

    // The target search's test of a candidate: fast enough (unless
    // *IgnoreSpeed) and not slower than *BestSpeed, and seen by this object;
    // an accepted candidate's speed becomes *BestSpeed.
    virtual s32 AcceptCandidate(AActor* Candidate, u8* IgnoreSpeed, float* MinSpeed, float* BestSpeed); // 111
    // What an AI controller hands its pawn's weapon (the value and the
    // holder); nothing in the framework's objects and weapons.
    virtual void OnGameplayHook(s32 Value, APawn* Holder) { (void)Value, (void)Holder; } // 112

    DECLARE_NATIVE(PreloadMeshStates)   // 567
    DECLARE_NATIVE(PreloadMeshes)       // 568
    DECLARE_NATIVE(FindTarget)          // 565
    DECLARE_NATIVE(SegmentHitsCylinder) // 1204

    // The target search: the local player's pawn, then the changed actors
    // (filtered by Mode 0-4), then at most one controller's pawn per call
    // (modes 2 and 4), resuming at SearchCursor.
    AActor* FindTarget(u8 bIgnoreSpeed, float MinSpeed, u8 Mode);

    float SequenceRestartDelay;
    float SequenceTimer; // seconds left in the current step
    s32 SequenceIndex;
    TArray<FSequenceStep> SequenceSteps;
    FName GameplayNames[2];
    u8 ScriptBlockA[8];
    u32 GameplayFlags; // EGameplayFlags
    u8 ScriptBlockB[28];
    float GameplayValue;
    u8 ScriptBlockC[8];
    FName GameplayNameC;
    TArray<FMeshStateEntry> MeshStates;
    u8 ScriptBlockD[32];
    float DestructTimer; // seconds until "Destructed"; 0 or less: not running
    u8 ScriptBlockE[12];
    FName GameplayNameD;
    u8 ScriptBlockF[4];
    UObject* SearchCursor; // the target search's list cursor
    FName GameplayNameE;
    u8 ScriptBlockG[92];
    // Read by the game's targeting; placed after the fields above.
    u32 TeamFlags;          // bit 0 team-owned, bit 1 mode-restricted
    s32 Team;               // the owning team
    TArray<float> ZoomFOVs; // the scoped views' field of view per zoom step, degrees

private:
    // The step at SequenceIndex: hides or shows the object, may trigger it,
    // and adds its duration to the timer.
    void ApplySequenceStep();
};

class AEUsableItem : public AEGameplayObject
{
    DECLARE_CLASS(AEUsableItem, AEGameplayObject, CLASS_Config, Tarsis)
public:
    AEUsableItem() {}
    u8 UsableScriptBlock[16];
};

// WeaponFlags bit 7: marked by the level info's group-weapon pass.
constexpr u32 WEAPON_GroupMarked = 0x80;

class AEWeapon : public AEUsableItem
{
    DECLARE_CLASS(AEWeapon, AEUsableItem, CLASS_Config, Tarsis)
public:
    AEWeapon() {}
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        return AEGameplayObject::Tick(DeltaTime, TickType);
    } // 32

    u32 WeaponFlags;           // bit 3: the HUD's alert style
    UMaterial* WeaponMaterial; // what the weapon is made of (footstep switch 4)
    // Placed after the fields above: what the HUD shows of the weapon.
    UObject* AmmoType; // its script field AmmoFlags (read by name) has bit 1 for a timed weapon
    s32 WeaponCountA;
    s32 WeaponCountB;
    float ChargePercent; // 0 to 100
    float FireInterval;  // seconds between a dual wielder's shots (0.08 at least)
    u32 HostPadding[2];  // keeps subclasses from packing into the tail
};

class AETwoHandedWeapon : public AEWeapon
{
    DECLARE_CLASS(AETwoHandedWeapon, AEWeapon, CLASS_Config, Tarsis)
public:
    AETwoHandedWeapon() {}
};

class AEDestroyableObject : public AEGameplayObject
{
    DECLARE_CLASS(AEDestroyableObject, AEGameplayObject, CLASS_Config, Tarsis)
public:
    AEDestroyableObject() {}
    u8 DestroyableScriptBlock[16];
};

// A targetable control that makes its base (a marked pawn, once a frame)
// and the object it controls tick right after itself.
class AEAbstractUsableTurretControl : public ATargetable
{
    DECLARE_CLASS(AEAbstractUsableTurretControl, ATargetable, CLASS_Config, Tarsis)
public:
    AEAbstractUsableTurretControl() {}
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    u32 ControlWords[13]; // script-declared
    AActor* ControlledObject;
};

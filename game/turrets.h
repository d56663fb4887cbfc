// The game's turrets and detectors.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "framework/game_info.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/player/player_info.h"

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

class AKVTLaserBeamDetector : public AEDestroyableObject
{
    DECLARE_CLASS(AKVTLaserBeamDetector, AEDestroyableObject, CLASS_Config, Korvath)
public:
    AKVTLaserBeamDetector() {}
};

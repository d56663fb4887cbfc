// The framework's lights, volumes and damage types: lights that answer the
// visibility tests, volumes that describe their events to map loading
// (checkpoints, sounds), and the damage types of shots.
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

// The framework's light: no tick of its own, and visible to a viewer that
// sees the light or a place its light falls on (rays cast along its shape).
class AELight : public ALight
{
    DECLARE_CLASS(AELight, ALight, 0, Tarsis)
public:
    AELight() {}

    s32 Tick(float DeltaTime, s32 TickType) override // 32: no script tick, timers or physics
    {
        (void)DeltaTime, (void)TickType;
        return 1;
    }
    s32 CheckActorVisibility(AActor* Viewer) override;           // 84
    float GetDisplayValue() override { return LightExtraValue; } // 90

    u32 LightWordA; // script-declared
    float LightExtraValue;
};

class AEDynamicSunLight : public AELight
{
    DECLARE_CLASS(AEDynamicSunLight, AELight, 0, Tarsis)
public:
    AEDynamicSunLight() {}
};

// A volume that describes itself to map loading by its enter and exit
// event names.
class AEVolume : public APhysicsVolume
{
    DECLARE_CLASS(AEVolume, APhysicsVolume, 0, Tarsis)
public:
    AEVolume();

    // "Enter: [A], Exit: [B]", "Enter: [A]", "Exit: [B]" or None, of
    // EventNameA and ExitEventName (the second: of EventNameB and
    // SecondExitEventName); the name is added to the table when new.
    FName GetEventNameA() override;                                                     // 96
    FName GetEventNameB() override;                                                     // 98
    void GetEventNameListA(TArray<FName>& Names) override { Names = IndexNames; }       // 99
    void GetEventNameListB(TArray<FName>& Names) override { Names = SecondIndexNames; } // 100

    TArray<FName> IndexNames;
    TArray<FName> SecondIndexNames;
    FName ExitEventName;
    FName SecondExitEventName;
    FName VolumeNames[2];
};

class AESaveCheckPointVolume : public AEVolume
{
    DECLARE_CLASS(AESaveCheckPointVolume, AEVolume, 0, Tarsis)
public:
    AESaveCheckPointVolume();
    FName CheckPointNames[3];
    // Placed after the fields above: what the travel state reads.
    u32 CheckPointFlags; // bit 0: reached
    s32 CheckPointId;    // what the level info's current checkpoint names
    // Started when the game reloads at this checkpoint; it may link a
    // further checkpoint, whose level music starts then.
    AESaveCheckPointVolume* LinkedCheckPoint;
};

class AESoundVolume : public APhysicsVolume
{
    DECLARE_CLASS(AESoundVolume, APhysicsVolume, 0, Tarsis)
public:
    AESoundVolume() {}
};

class AEBlasterBoltDamage : public ADamageType
{
    DECLARE_CLASS(AEBlasterBoltDamage, ADamageType, 0, Tarsis)
public:
    AEBlasterBoltDamage() {}
};

class AEGenericDamage : public ADamageType
{
    DECLARE_CLASS(AEGenericDamage, ADamageType, 0, Tarsis)
public:
    AEGenericDamage() {}
};

// Effect, light, brush and volume actors: the emitter actor that owns and
// resets particle emitters, lights, brushes with their scales, volumes with
// their point test, physics volumes (gravity, friction, hazards) and the
// trigger actors.
//
// Costs: one actor each; an emitter actor also owns its particle emitters
// and their material.
#pragma once

#include "core/containers/string.h"
#include "core/math/coords.h"
#include "engine/actor/actor.h"
#include "engine/render/particle_emitter.h"

class FRenderInterface;
class UParticleMaterial;

class AEmitter : public AActor
{
    DECLARE_CLASS(AEmitter, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 114;
    AEmitter() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    DECLARE_NATIVE(doKill) // 877: runs slot 113

    void FinishLoad() override { AActor::FinishLoad(); } // 8
    s32 GetCollisionResponseTo(AActor* Other) override;  // 30
    // Sets up on the first tick, then advances, resets and disables the
    // emitters, grows the collision bound and ends or restarts the effect.
    s32 Tick(float DeltaTime, s32 TickType) override;  // 32
    void OnSpawned() override { SpawnedFlags |= 0x1; } // 33
    // Destroys the emitters and the particle material.
    void ReleaseExtraReferences() override; // 39
    // Once: the particle material, SpawnVector and ResetTimer drawn.
    virtual void InitializeEmitter();       // 111
    virtual s32 EmitterHook() { return 0; } // 112
    // Stops every emitter spawning and makes the actor go when they are done.
    virtual void KillEmitters(); // 113

    // Draws the emitters into the frame's open display list (the renderer's
    // two arguments go to each emitter); the first call only sets up.
    void RenderEmitters(FRenderInterface* RI, void* SceneView, void* DrawContext);

    using FRange = FParticleRange;
    TArray<UParticleEmitter*> ParticleSystems;
    u32 EmitterActorFlags; // 0x1 destroy when done, 0x2 reset when done, 0x4 forces emitter flag 0x8
    FRange ResetRange[3];
    float ResetDelayMin;
    float ResetDelayMax;
    s32 SetupMarker;
    float BoundRadius;
    float BoundHeight;
    u32 BoundState;
    FVector SpawnVector;
    float ResetTimer;
    u32 EmitterState;
    UParticleMaterial* ParticleMaterial;
    u32 SpawnedFlags;
    u32 HostPadding[3]; // keeps subclasses from packing into the tail
};

class AEPathNodeGroup : public AActor
{
    DECLARE_CLASS(AEPathNodeGroup, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AEPathNodeGroup() {}
};

class ALight : public AActor
{
    DECLARE_CLASS(ALight, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ALight() {}
    void FinishLoad() override { AActor::FinishLoad(); } // 8

    // The light bytes (type, effect, brightness, hue, ...) are the actor's.
    TArray<u32> LightArrays[2];
    u8 LightColourScale; // the colour scale of the hardware light, /255
    u32 LightFlags;      // ELightActorFlags
    // The shape of the light's reach (LightEffect gives the shape): the
    // near distance and range along its facing, and the lit area's size.
    float LightNearDistance;
    float LightRange;
    float LightAreaHeight;
    float LightAreaWidth;
};

// ALight::LightFlags bits.
enum ELightActorFlags : u32
{
    LAF_Animated = 0x1,        // brightness changes from frame to frame
    LAF_AlwaysAnimated = 0x2,  // treated as animated whatever its type
    LAF_Special = 0x4,         // reaches neither moving nor static actors by itself
    LAF_StaticLighting = 0x8,  // baked into the static lighting
    LAF_StaticLighting2 = 0x10 // baked into the second static lighting set
};

class AMainActorShadowLight : public ALight
{
    DECLARE_CLASS(AMainActorShadowLight, ALight, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AMainActorShadowLight() {}
};

class AAntiPortalActor : public AActor
{
    DECLARE_CLASS(AAntiPortalActor, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AAntiPortalActor() {}
};

class ABrush : public AActor
{
    DECLARE_CLASS(ABrush, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 113;
    ABrush() {}

    void FinishLoad() override { AActor::FinishLoad(); } // 8
    // The brush frame: pre-pivot, inner scale, rotation, outer scale, location.
    FCoords GetLocalToWorldCoords() override; // 35
    FCoords GetWorldToLocalCoords() override; // 36
    // The brush model, else the actor's fallback.
    UPrimitive* GetPrimitive(s32 PreferDefault) override; // 42
    // Location, rotation, pre-pivot and both scales of Other.
    virtual void CopyPosRotScaleFrom(ABrush* Other); // 111
    // Unit scales; location, rotation and pre-pivot zero.
    virtual void InitPosRotScale(); // 112

    FScale InnerScale;
    FScale OuterScale;
};

class AVolume : public ABrush
{
    DECLARE_CLASS(AVolume, ABrush, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 113;
    AVolume() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    DECLARE_NATIVE(Encompasses)      // 909: the actor's location
    DECLARE_NATIVE(EncompassesPoint) // 804, by number only

    void RegisterInVolumes() override {} // 56: never registered in other volumes
    // Whether the brush model's point check hits Point; false without a model.
    bool EncompassesPoint(const FVector& Point);

    FString VolumeText;
    TArray<u32> VolumeArray;
    u32 HostPadding[2]; // keeps subclasses from packing into the tail
};

class APhysicsVolume : public AVolume
{
    DECLARE_CLASS(APhysicsVolume, AVolume, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 113;
    APhysicsVolume() {}
    // Its own zone and lists (the level's zone-changed list among them);
    // always its own physics volume.
    void UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion) override; // 55

    FVector FlowVelocity;
    FVector Gravity;
    float GroundFriction;
    float TerminalSpeed;
    float HazardRate; // counts only above 0
    UObject* HazardKind;
    s32 VolumePriority; // −1000000 for the level's default volume
    float FluidFriction;
    u32 VolumeFlags;    // 0x1 water, 0x2 hazard, 0x10 landing pad
    u32 FogFlags;       // PVF_FogOverride: a view of a target in the volume takes this fog
    FColor FogColor;    // the override's colour, start and end
    float FogStart;     // game units
    float FogEnd;       // game units
    u32 HostPadding[3]; // keeps subclasses from packing into the tail
};

// APhysicsVolume::FogFlags bits.
constexpr u32 PVF_FogOverride = 0x1;

class ADefaultPhysicsVolume : public APhysicsVolume
{
    DECLARE_CLASS(ADefaultPhysicsVolume, APhysicsVolume, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 113;
    ADefaultPhysicsVolume() {}
};

class ATriggers : public AActor
{
    DECLARE_CLASS(ATriggers, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ATriggers() {}
};

class ALineOfSightTrigger : public ATriggers
{
    DECLARE_CLASS(ALineOfSightTrigger, ATriggers, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ALineOfSightTrigger() {}
    // Then the sight test: PlayerSeesMe when the first player in range
    // looks at WatchedActor with nothing in between.
    void TickScriptAndPhysics(float DeltaTime) override; // 52

    float SightRange;
    float LastCheckTime; // level time of the last tick
    u32 LOSTriggerFlags; // 0x1 enabled, 0x2 already triggered
    AActor* WatchedActor;
    float SightCosine; // a view direction must exceed it
};

class ATrigger : public ATriggers
{
    DECLARE_CLASS(ATrigger, ATriggers, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ATrigger() {}
    FString TriggerText;
};

class ADamageType : public AActor
{
    DECLARE_CLASS(ADamageType, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ADamageType() {}
};

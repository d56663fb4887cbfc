// Effect, light, brush and volume actors: the emitter actor that owns and
// resets particle emitters, lights, brushes with their scales, volumes with
// their point test, physics volumes (gravity, friction, hazards) and the
// trigger actors.
//
// Costs: one actor each. Slots declared pure belong to the emitter, brush,
// volume and trigger code.
#pragma once

#include "core/containers/string.h"
#include "core/math/coords.h"
#include "engine/actor/actor.h"

class UParticleEmitter;
class UParticleMaterial;

class AEmitter : public AActor
{
    DECLARE_CLASS(AEmitter, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 114;
    AEmitter() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    // Script native doKill runs slot 113.

    void FinishLoad() override = 0;                         // 8
    s32 GetCollisionResponseTo(AActor* Other) override = 0; // 30
    s32 Tick(float DeltaTime, s32 TickType) override = 0;   // 32
    void OnSpawned() override { SpawnedFlags |= 0x1; }      // 33
    void ReleaseExtraReferences() override = 0;             // 39
    virtual void InitializeEmitter() = 0;                   // 111
    virtual s32 EmitterHook() { return 0; }                 // 112
    virtual void KillEmitters() = 0;                        // 113

    struct FRange
    {
        float Min;
        float Max;
    };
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
    void FinishLoad() override = 0; // 8

    u8 LightType;
    u8 LightEffect;
    u8 LightBrightness;
    TArray<u32> LightArrays[2];
    u8 LightHue;
    u8 LightSaturation;
    u8 LightPeriod;
    u8 LightPhase;
    u8 LightCone;
    u8 LightColourScale;                   // the colour scale of the hardware light, /255
    u32 LightFlags;                        // ELightActorFlags
    class FLightRenderRecord* LightRecord; // made by the renderer, owned here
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

    void FinishLoad() override = 0;                           // 8
    FCoords GetLocalToWorldCoords() override = 0;             // 35
    FCoords GetWorldToLocalCoords() override = 0;             // 36
    UPrimitive* GetPrimitive(s32 PreferDefault) override = 0; // 42
    virtual void CopyPosRotScaleFrom(ABrush* Other) = 0;      // 111
    virtual void InitPosRotScale() = 0;                       // 112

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
    // Script natives Encompasses and the point test 804.

    void RegisterInVolumes() override {} // 56: never registered in other volumes
    // Whether the brush model holds Point.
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
    void UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion) override = 0; // 55

    FVector FlowVelocity;
    FVector Gravity;
    float GroundFriction;
    float TerminalSpeed;
    float HazardRate; // counts only above 0
    UObject* HazardKind;
    s32 VolumePriority; // −1000000 for the level's default volume
    float FluidFriction;
    u32 VolumeFlags;    // 0x1 water, 0x2 hazard, 0x10 landing pad
    u32 HostPadding[3]; // keeps subclasses from packing into the tail
};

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
    void TickScriptAndPhysics(float DeltaTime) override = 0; // 52: then the sight test

    float SightRange;
    float LastCheckTime;
    u32 LOSTriggerFlags; // 0x1 enabled, 0x2 already triggered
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

// The light state of a light-giving actor: animated brightness and colour
// (steady, pulse, blink, flicker, strobe, subtle pulse, palette once and
// palette loop), position, direction, radius and cone, and the ready-made
// values of the hardware light it becomes (point, directional or spot).
//
// Costs: a steady light computes its brightness once and an animated one at
// every update; point lights recompute their geometry only when their effect
// changes, directional and spot lights at every update. No allocation.
#pragma once

#include "core/math/color.h"
#include "core/math/plane.h"

class AActor;
struct FActorRenderRecord;

// FLightRenderRecord::Flags bits.
enum ELightRecordFlags : u32
{
    LRF_ReachesMoving = 1u << 0, // the light reaches moving actors
    LRF_Animated = 1u << 1,      // brightness is animated
    LRF_EffectClassShift = 2,    // bits 2-3: 1 effect 33..37, 0 effect 22..27, else 2
    LRF_EffectClassMask = 3u << 2,
    LRF_Bit4 = 1u << 4, // cleared by the constructor
    LRF_Effect25Or35 = 1u << 5,
    LRF_FrameBits = 3u << 6, // bits 6, 7: cleared at the start of every update
    LRF_RecomputeBrightness = 1u << 8,
    LRF_RecomputeGeometry = 1u << 9,
    LRF_GeometryEffectShift = 10, // bits 10-15: the effect the geometry was computed for
    LRF_GeometryEffectMask = 63u << 10,
    LRF_Effect21To37 = 1u << 16,
    LRF_Effect30 = 1u << 17,
    LRF_Effect33To37 = 1u << 18,
    LRF_Effect22To27 = 1u << 19,
    LRF_EffectRanged = 1u << 20, // bit 18 or bit 19
    LRF_Effect22_25_33_35 = 1u << 21,
    LRF_IsLightActor = 1u << 22, // the actor is an ALight or derives from it
};

// The kind of hardware light a record becomes.
enum ELightRecordKind : s32
{
    LRK_Point = 0,
    LRK_Directional = 1,
    LRK_Spot = 2,
};

constexpr u8 LIGHT_EFFECT_DIRECTIONAL = 20;
constexpr s32 LIGHT_SORT_KEY_DIRECTIONAL = 2147483647;

class FLightRenderRecord
{
public:
    // InActor must not be null. Runs one Update.
    explicit FLightRenderRecord(AActor* InActor);
    ~FLightRenderRecord() { --LiveCount; }
    FLightRenderRecord(const FLightRenderRecord&) = delete;
    FLightRenderRecord& operator=(const FLightRenderRecord&) = delete;

    // Records alive now (tests, memory reports).
    static inline s32 LiveCount = 0;

    // Refreshes the record from its actor; 1 when the light switched on or
    // off in this update (brightness reached exactly 0 or left it), else 0.
    s32 Update();

    // The light's importance for an actor whose bounding sphere is centred
    // at Centre: the largest int32 for a directional light; for an ALight
    // (1 - d^2 / Radius^2) x brightness byte x 1024, rounded half away from
    // zero; else 0.
    s32 ComputeSortKey(const FVector& Centre) const;

    AActor* Actor;
    FActorRenderRecord* LastLinkedRecord = nullptr; // linked once per actor a frame
    u32 Flags = 0;
    float Radius = 0.0f;
    FVector Location = kZeroVector;
    FVector Direction = kZeroVector;
    s32 Kind = LRK_Point;
    FVector HardwarePosition = kZeroVector;
    FVector HardwareDirection = kZeroVector;
    FPlane Colour = {};
    FColor ColourBytes = {};
    float ColourScale[4] = {};
    float HardwareRadius = 0.0f;
    float Attenuation0 = 0.0f; // the three go to the hardware light in this order
    float Attenuation1 = 0.0f;
    float Attenuation2 = 0.0f;
    float SpotReserved = 0.0f;
    float ConeAngle = 0.0f; // radians
    float SpotExponentScale = 0.0f;
    AActor* Actor2;
    s32 SortKey = 0;
    FPlane CachedColour = {};
    float Brightness = 0.0f;
    u8 CachedHue = 0;
    u8 CachedSaturation = 0;
    u8 CachedLightType = 0;

private:
    void UpdateGeometry(u8 Effect);
};

// A light list entry: {light record, next}.
struct FLightNode
{
    FLightRenderRecord* Light;
    FLightNode* Next;
};

// Frees the actor's light record with the actor: the level's actors that
// keep a light list holding it drop that list (the next frame that draws them
// links their lights again), and the actor's pointer is cleared.
void ReleaseLightRecord(AActor* Actor);

// The local player's light: the record the map start makes for the first
// viewport's actor, which the console's actor lighting sets as hardware
// light 0 for actors near the player. A late-bound reference until engine
// start-up and map loading set it; null: no player light.
extern FLightRenderRecord* GLocalPlayerLight;

// The time and toggle all strobe lights share.
extern float GStrobeTime;
extern s32 GStrobeToggle;

// Value rounded to the nearest integer, halves away from zero.
s32 RoundHalfAwayFromZero(float Value);

// The particle emitter object: one effect layer of an emitter actor, with its
// fixed pool of particles, its spawn rates, its simple physics and its size
// and colour curves and fades. The emitter actor sets each one up, ticks,
// resets, stops and draws it through the slots and fields below. Every random
// value comes from the seeded generator in a fixed order, so both consoles of
// a network game make the same particles.
//
// Costs: one object per layer; the pool is allocated once at Initialize and
// reused in ring order, so updating and spawning never allocate.
#pragma once

#include "core/base/runtime_helpers.h"
#include "core/containers/array.h"
#include "core/math/color.h"
#include "core/math/rotator.h"
#include "core/math/vector.h"
#include "core/object/object.h"
#include "core/script/script.h"

class AEmitter;
class FRenderInterface;
class UMaterial;

// A value drawn from a range is Max + (Min − Max) × a seeded random number.
struct FParticleRange
{
    float Min;
    float Max;

    float Draw() const { return Max + (Min - Max) * appSeededFrand(); }
};

// Three ranges drawn x, then y, then z.
struct FParticleRangeVector
{
    FParticleRange X;
    FParticleRange Y;
    FParticleRange Z;

    FVector Draw() const
    {
        const float DX = X.Draw();
        const float DY = Y.Draw();
        const float DZ = Z.Draw();
        return {DX, DY, DZ, 0.0f};
    }
};
static_assert(sizeof(FParticleRangeVector) == 24);

// FParticle::ParticleFlags bits.
enum EParticleFlags : u32
{
    PF_Alive = 0x1,
    PF_Resting = 0x2,
    PF_SkipAge = 0x4 // spawned within this frame: the next update neither ages nor moves it
};

struct FParticle
{
    FVector Location; // world, or relative to the owner in coordinate space 1
    FVector OldLocation;
    FVector Velocity;
    FVector StartSize;
    FVector SpinRate;  // rotation units (65535 a turn) per second, per axis
    FVector StartSpin; // rotation units
    FVector Size;
    FVector SpawnLocation;
    float ColorScale[4]; // red, green, blue factors and a spare word
    FColor Color;
    float Age;
    float Lifetime;
    float InvRate; // reciprocal of the drawn rate, 0 stays 0
    float Reserved;
    u32 ParticleFlags; // EParticleFlags
    s32 SubImage;      // -1 for none
};
static_assert(offsetof(FParticle, Color) == 144 && offsetof(FParticle, SubImage) == 168);

struct FParticleColorPoint
{
    float Time;
    FColor Color;
};
static_assert(sizeof(FParticleColorPoint) == 8);

struct FParticleSizePoint
{
    float Time;
    float Scale;
};
static_assert(sizeof(FParticleSizePoint) == 8);

// UParticleEmitter::EmitterFlags bits.
enum EParticleEmitterFlags : u32
{
    PEF_UseRenderColor = 0x1,     // the material's draw colour is RenderColor
    PEF_Initialised = 0x2,        // set up; the actor leaves its reported flag alone
    PEF_Started = 0x4,            // updated at least once since the last reset; cleared by each draw
    PEF_Derived = 0x8,            // own request (0x8000) or forced by the actor
    PEF_Finished = 0x10,          // nothing alive and nothing to spawn
    PEF_WarmedUp = 0x20,          // the warm-up has run
    PEF_AutomaticRate = 0x40,     // rate from the pool size and the mean lifetime; cleared by the kill
    PEF_SpriteOption = 0x80,      // the sprites' first draw option (without random sub-images)
    PEF_RandomSubImage = 0x200,   // each particle draws its sub-image
    PEF_Respawn = 0x800,          // respawns dead particles; cleared by the kill
    PEF_DisableWhenDone = 0x1000, // stops for good once finished
    PEF_ResetWhenDone = 0x2000,   // resets after a delay once finished
    PEF_Disabled = 0x4000,        // stopped: neither updated nor drawn
    PEF_DerivedRequest = 0x8000,  // asks for PEF_Derived
    PEF_UseColorCurve = 0x10000,
    PEF_UseColorScaleBytes = 0x20000,
    PEF_FadeOut = 0x40000,
    PEF_FadeIn = 0x80000,
    PEF_Spin = 0x100000,          // sprites turn by their spin
    PEF_DrawOption4 = 0x400000,   // bit 22
    PEF_Reported = 0x800000,      // bit 23: mirrored into the actor's EmitterState and the draw flags
    PEF_DrawOption5 = 0x1000000,  // bit 24
    PEF_DrawOption6 = 0x2000000,  // bit 25
    PEF_NeedsBound = 0x4000000,   // the actor's collision must cover the particles
    PEF_UseSizeCurve = 0x8000000, // size factor from SizeCurve
    PEF_SizeShrinks = 0x10000000, // with PEF_UseSizeCurve: 1 / (Age + 1) instead
    PEF_UniformSize = 0x20000000, // all three start sizes take the x draw
    PEF_AlwaysUpdate = 0x40000000 // updated however long it has been active
};

// SpawnParticle's spawn flags.
enum EParticleSpawnFlags : u32
{
    PSF_NoSpawnOffset = 0x1, // SpawnOffset is not added
    PSF_NoOwnerPlace = 0x2   // world-space start positions are not moved to the owner
};

class UParticleEmitter : public UObject
{
    DECLARE_CLASS(UParticleEmitter, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 38;
    UParticleEmitter() {}
    // The name-table look-up of the class's natives.
    DECLARE_NATIVE(Initialize)    // 799
    DECLARE_NATIVE(SpawnParticle) // 892: Count particles at once

    // The object step, then a pool of ConfiguredMaxParticles.
    void FinishLoad() override; // 8
    // CleanUp, then the object step.
    void DestroyObject() override; // 9

    // A pool of Count particles, then Reset; sets PEF_Initialised.
    virtual void Initialize(s32 Count); // 29
    // Empties the pool.
    virtual void CleanUp(); // 30
    // Starts the effect over: no owner, no particles spawned, the reset values drawn anew.
    virtual void Reset(); // 31
    // Scales the start shapes, sizes and velocities and the speed limits.
    virtual void Scale(float Factor); // 32
    virtual void Slot33() {}          // 33
    // Spawns the particles due in Seconds at Rate, each placed at its own
    // moment of the frame; returns the fraction carried to the next frame.
    virtual float SpawnParticles(float Fraction, float Rate, float Seconds); // 34
    // Fills pool slot Slot with a new particle born Seconds ago.
    virtual void SpawnParticle(s32 Slot, u32 ParticleFlags, u32 SpawnFlags, const FVector& Offset,
                               float Seconds); // 35
    // Advances the particles by Seconds; the number alive afterwards.
    virtual s32 UpdateParticles(float Seconds); // 36
    // Draws the live particles; the base only clears PEF_Started. The
    // arguments are the level view and the draw's light list.
    virtual s32 Render(FRenderInterface* RI, void* SceneView, void* DrawContext); // 37

    // Sets bits of EmitterFlags (the actor reports PEF_Reported through it).
    void SetEmitterFlags(u32 Bits) { EmitterFlags |= Bits; }
    // After a spawn into NextParticle: ActiveSlots covers it and the ring moves on.
    void AdvanceRing();
    // Whether SpawnParticle would fill Slot now (pool, owner, not stopped, a lifetime).
    bool CanSpawnInto(s32 Slot) const;
    // The size factor and the colour at position X of the curves.
    float SizeCurveAt(float X) const;
    FColor ColorCurveAt(float X) const;

    FColor RenderColor;
    FVector Acceleration;
    u32 InitVector[4];
    s32 OtherEmitterC; // another emitter of the owner, -1 none
    TArray<FParticleColorPoint> ColorCurve;
    FParticleRangeVector ColorScaleRange;
    float ColorCurveRepeats;
    u8 ColorScaleBytes[3];
    float FadeOutColor[4]; // per-channel weights: red, green, blue, alpha
    float FadeInColor[4];
    float FadeOutStart;
    float FadeInEnd;
    s32 ConfiguredMaxParticles;
    FParticleRange ResetRangeB;
    FParticleRange RateRange;
    FParticleRangeVector BoxRange;
    FParticleRangeVector PolarRange; // azimuth and polar angle in degrees, radius
    FVector StartOffset;
    FParticleRange SphereRadiusRange;
    s32 LocationFromEmitter;            // -1 none
    FParticleRangeVector SpinRateRange; // turns per second
    FParticleRangeVector StartSpinRange;
    FRotator RotationOffset;
    float SpinReverseChance[3];
    FVector RotationDirection;
    s32 RenderStyle;
    TArray<FParticleSizePoint> SizeCurve;
    FParticleRangeVector StartSizeRange;
    float SizeCurveRepeats;
    float SizeFactorX; // used when above 0
    float SizeFactorY;
    float ParticlesPerSecond;        // once every pool slot has been used
    float InitialParticlesPerSecond; // while the pool fills
    UMaterial* Material;             // nothing is drawn without it
    s32 SubImagesU;
    s32 SubImagesV;
    s32 SubImageFirst;
    s32 SubImageLast;
    float RestingSpeedSquared; // 0 disables resting
    FParticleRange InitialAgeRange;
    FParticleRange LifetimeRange;
    FParticleRange ResetRangeA;
    FParticleRangeVector StartVelocityRange;
    FParticleRangeVector VelocityLossRange; // fraction lost per second, drawn every update
    FParticleRangeVector InheritVelocityRange;
    FParticleRange StartSpeedRange;
    float MaxVelocity[3]; // 0: no limit on that axis
    s32 VelocityFromEmitter;
    TArray<FParticle> Particles;
    FVector BoundsMin; // around the live particles after the last update
    FVector BoundsMax;
    u8 bBoundsValid;
    AEmitter* Owner; // none after Reset until the owner sets it
    float SpawnFraction;
    s32 NextParticle;
    s32 ActiveSlots; // one past the highest slot spawned into since Reset
    u32 InitVectorCopy[4];
    float SpawnOffset[3]; // the owner's spawn vector, copied every tick
    float ResetValueA;
    float ResetValueB;
    float MaxSizeScale;
    s32 SpawnCount;
    s32 MaxParticles;
    u32 bStopSpawning; // the kill's stop marker: nothing new spawns
    u32 EmitterFlags;  // EParticleEmitterFlags
    u8 VelocityMode;
    u8 CoordinateSpace; // 0 world, 1 relative to the owner, 2 world without the owner's placement
    u8 bPitchDown;
    u8 StartShape; // 0 box, 1 sphere, 2 polar
    u8 RotationSource;
    u8 ColorMode; // fade style and the material's blend kind
    // What the emitter actor keeps per emitter.
    float InitialDelay;  // seconds before the first update
    float WarmupRate;    // warm-up updates per second of warm-up
    float WarmupTime;    // warm-up length as a fraction of the mean lifetime
    float ActiveTime;    // seconds since the first update after a reset
    s32 ActiveParticles; // the last update's answer
    float ResetTimer;    // countdown to the next reset once finished
    FParticleRange ResetDelayRange;
};

// Camera- or axis-facing textured quads, one per live particle.
class USpriteEmitter : public UParticleEmitter
{
    DECLARE_CLASS(USpriteEmitter, UParticleEmitter, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 39;
    USpriteEmitter() {}

    // The base, then the unit facing normal; facing mode 0 forces uniform sizes.
    void Initialize(s32 Count) override; // 29
    void CleanUp() override;             // 30
    // The base, then the box widened by the largest sprite half size.
    s32 UpdateParticles(float Seconds) override; // 36
    // Two triangles a live particle with the particle material, in the
    // standard and glow-mask passes (every pass with colour mode 3).
    s32 Render(FRenderInterface* RI, void* SceneView, void* DrawContext) override; // 37
    // Six 24-byte vertices for each live particle in slot order, facing as
    // FacingMode says in the level view SceneView; answers 0.
    virtual s32 FillVertices(void* Vertices, void* SceneView); // 38

    FVector FacingAxis;
    FVector FacingNormal; // unit FacingAxis
    u8 FacingMode;        // 0..9; above 9 draws empty quads
};

// One spark's ballistic record, written at its spawn.
struct FSpark
{
    float DrawA;
    float Step; // seconds between two trail points
    FVector Start;
    FVector Velocity;
};

// Short poly-lines tracing each particle's path back in time.
class USparkEmitter : public UParticleEmitter
{
    DECLARE_CLASS(USparkEmitter, UParticleEmitter, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 38;
    USparkEmitter() {}

    // The base, then the segment counts and a spark record per pool slot.
    void Initialize(s32 Count) override; // 29
    void CleanUp() override;             // 30
    // The base, then the slot's spark record from the new particle.
    void SpawnParticle(s32 Slot, u32 ParticleFlags, u32 SpawnFlags, const FVector& Offset,
                       float Seconds) override; // 35
    // The base, then the box widened by MaxSizeScale.
    s32 UpdateParticles(float Seconds) override; // 36
    // Each live particle's path back in time as SegmentCount lines.
    s32 Render(FRenderInterface* RI, void* SceneView, void* DrawContext) override; // 37

    FParticleRange SegmentRange; // the larger bound gives the segment count
    FParticleRange SparkRangeA;
    FParticleRange SparkRangeB; // the step between trail points
    TArray<FSpark> Sparks;      // one per pool slot
    s32 SegmentCount;           // at least 2
    s32 SegmentVertices;        // twice the segments
    s32 LineVertices;           // twice the segments
    s32 LineCount;              // the segments
};

// The particle emitter object: one effect layer of an emitter actor, with its
// pool of particles, its spawn rates and its update and draw. The emitter
// actor sets each one up, ticks, resets, stops and draws it through the slots
// and fields below.
//
// Costs: one object per layer; the particle pool is its own.
#pragma once

#include "core/base/runtime_helpers.h"
#include "core/math/vector.h"
#include "core/object/object.h"

class AEmitter;
class FRenderInterface;

// A value drawn from a range is Max + (Min − Max) × a seeded random number.
struct FParticleRange
{
    float Min;
    float Max;

    float Draw() const { return Max + (Min - Max) * appSeededFrand(); }
};

// UParticleEmitter::EmitterFlags bits the emitter actor reads and writes.
enum EParticleEmitterFlags : u32
{
    PEF_Initialised = 0x2,        // set up; the actor leaves its reported flag alone
    PEF_Started = 0x4,            // updated at least once since the last reset
    PEF_Derived = 0x8,            // own request (0x8000) or forced by the actor
    PEF_Finished = 0x10,          // nothing alive and nothing to spawn
    PEF_WarmedUp = 0x20,          // the warm-up has run
    PEF_AutomaticRate = 0x40,     // cleared by the kill
    PEF_Respawn = 0x800,          // respawns dead particles; cleared by the kill
    PEF_DisableWhenDone = 0x1000, // stops for good once finished
    PEF_ResetWhenDone = 0x2000,   // resets after a delay once finished
    PEF_Disabled = 0x4000,        // stopped: neither updated nor drawn
    PEF_DerivedRequest = 0x8000,  // asks for PEF_Derived
    PEF_Reported = 0x800000,      // mirrored into the actor's EmitterState
    PEF_NeedsBound = 0x4000000,   // the actor's collision must cover the particles
    PEF_AlwaysUpdate = 0x40000000 // updated however long it has been active
};

// Abstract until the particle simulation and its sprite and spark drawing
// give the slots their bodies.
class UParticleEmitter : public UObject
{
    DECLARE_CLASS(UParticleEmitter, UObject, 0, Engine)
public:
    UParticleEmitter() {}

    // Sets up a pool of Count particles.
    virtual void Initialize(s32 Count) = 0; // 29
    // Starts the effect over: no particles, the reset values drawn anew.
    virtual void Reset() = 0; // 31
    // Advances the particles by Seconds; the number alive afterwards.
    virtual s32 UpdateParticles(float Seconds) = 0; // 36
    // Draws the live particles; the two arguments come from the renderer.
    virtual s32 Render(FRenderInterface* RI, void* SceneView, void* DrawContext) = 0; // 37

    // Sets bits of EmitterFlags (the actor reports PEF_Reported through it).
    void SetEmitterFlags(u32 Bits) { EmitterFlags |= Bits; }

    float ParticlesPerSecond;        // once every pool slot has been used
    float InitialParticlesPerSecond; // while the pool fills
    FParticleRange LifetimeRange;
    FVector BoundsMin; // around the live particles after the last update
    FVector BoundsMax;
    u8 bBoundsValid;
    AEmitter* Owner;
    s32 MaxParticles;
    u32 bStopSpawning;   // the kill's stop marker: nothing new spawns
    u32 EmitterFlags;    // EParticleEmitterFlags
    u8 CoordinateSpace;  // 1: particle positions (and the bounds) relative to the owner
    float InitialDelay;  // seconds before the first update
    float WarmupRate;    // warm-up updates per second of warm-up
    float WarmupTime;    // warm-up length as a fraction of the mean lifetime
    float ActiveTime;    // seconds since the first update after a reset
    s32 ActiveParticles; // the last update's answer
    float ResetTimer;    // countdown to the next reset once finished
    FParticleRange ResetDelayRange;
    FVector SpawnVector; // the owner's, copied every tick
};

// The emitter actor's tick: start delays, the one warm-up, finished emitters
// reset or disabled, running ones updated, the collision bound grown to
// cover the particles, and the whole effect destroyed or restarted once
// every emitter is done.
#include "engine/actor/actor_events.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/particle_emitter.h"
#include "engine/world/level.h"

#include <cmath>

namespace
{

// Slack that avoids a resize on every small increase: an extent of 100 over a smaller bound sets
// 120, and the next resize waits for more than 120.
constexpr float kEmitterBoundGrowth = 1.2f;
// An emitter stops being updated this long after its first update unless it
// always updates.
constexpr float kEmitterActiveUpdateSeconds = 1.0f;

// The horizontal radius and half height about Centre that cover Emitter's
// particle box; false when its box holds no particle.
bool MeasureParticleExtent(const UParticleEmitter* Emitter, const FVector& Centre, float& Radius,
                           float& Height)
{
    if (!Emitter->bBoundsValid) return false;
    const FVector Low = Emitter->BoundsMin - Centre;
    const FVector High = Emitter->BoundsMax - Centre;
    // The farther side counts on each axis, because the cylinder is centred on Centre and the box
    // need not be. X from -30 to 10 gives 30; with 40 on Y the radius is 50.
    const float X = std::fmax(std::fabs(Low.X), std::fabs(High.X));
    const float Y = std::fmax(std::fabs(Low.Y), std::fabs(High.Y));
    Radius = std::sqrt(X * X + Y * Y);
    Height = std::fmax(std::fabs(Low.Z), std::fabs(High.Z));
    return true;
}

} // namespace

// Runs each emitter through delay, warm-up and then either its finished handling or an update, and
// uses the combined result to size the bound and end or restart the effect. Returns 0 only when
// the base tick does.
s32 AEmitter::Tick(float DeltaTime, s32 TickType)
{
    if (!AActor::Tick(DeltaTime, TickType)) return 0;
    // Comes before the TickType test, so a tick of type 1 still sets the effect up though it
    // advances no emitter.
    if (SetupMarker == 0) InitializeEmitter();
    if (IsBeingDeleted() || TickType == 1) return 1;

    EmitterState &= ~0x1u;
    // These start true and are disproved by emitters. A waiting or running one clears both, a
    // finished one clears only bAllDisabled, and null or disabled ones clear neither.
    bool bAllDone = true, bAllDisabled = true, bNeedBound = false;
    for (UParticleEmitter* Emitter : ParticleSystems)
    {
        if (!Emitter || (Emitter->EmitterFlags & PEF_Disabled)) continue;
        // Read before the SetEmitterFlags call below, so a flag raised there can reach
        // EmitterState on the next tick at the earliest.
        if (Emitter->EmitterFlags & PEF_Reported) EmitterState |= 0x1;
        Emitter->Owner = this;
        if (!(Emitter->EmitterFlags & PEF_Initialised)) Emitter->SetEmitterFlags(PEF_Reported);
        const bool bDerived = (Emitter->EmitterFlags & PEF_DerivedRequest) || (EmitterActorFlags & 0x4);
        Emitter->EmitterFlags =
            (Emitter->EmitterFlags & ~u32(PEF_Derived)) | (bDerived ? u32(PEF_Derived) : 0u);

        if (Emitter->InitialDelay != 0.0f)
        {
            Emitter->InitialDelay -= DeltaTime;
            if (Emitter->InitialDelay > 0.0f)
            {
                bAllDone = bAllDisabled = false;
                continue;
            }
            // The overshoot is discarded: 0.05 s left and a 0.1 s tick give zero, and the emitter
            // runs at once with the full DeltaTime.
            Emitter->InitialDelay = 0.0f;
        }
        Emitter->SpawnOffset[0] = SpawnVector.X;
        Emitter->SpawnOffset[1] = SpawnVector.Y;
        Emitter->SpawnOffset[2] = SpawnVector.Z;

        if (!(Emitter->EmitterFlags & PEF_WarmedUp))
        {
            if (Emitter->WarmupRate != 0.0f && Emitter->WarmupTime != 0.0f)
            {
                const float MeanLifetime = (Emitter->LifetimeRange.Min + Emitter->LifetimeRange.Max) / 2.0f;
                // Rate 10, lifetimes 2 to 4 and warm-up time 2 make 10 * 3 * 2 = 60 steps of 0.1
                // s, all run within this tick.
                const s32 Steps = s32(Emitter->WarmupRate * MeanLifetime * Emitter->WarmupTime);
                const float Step = 1.0f / Emitter->WarmupRate;
                for (s32 i = 0; i < Steps; i++)
                    Emitter->UpdateParticles(Step);
            }
            // Set even when no warm-up is configured, so the question is settled once.
            Emitter->EmitterFlags |= PEF_WarmedUp;
        }

        if (Emitter->EmitterFlags & PEF_Finished)
        {
            // Resetting takes precedence over disabling. Actor bit 0x2 blocks the single reset, as
            // the whole effect restarts together below; bit 0x1 blocks the disabling, so
            // bAllDisabled stays false for the destroy test.
            if ((Emitter->EmitterFlags & PEF_ResetWhenDone) && !(EmitterActorFlags & 0x2))
            {
                Emitter->ResetTimer -= DeltaTime;
                if (Emitter->ResetTimer <= 0.0f)
                {
                    // The delay drawn here is for the next time the emitter finishes.
                    Emitter->ResetTimer = Emitter->ResetDelayRange.Draw();
                    Emitter->Reset();
                }
            }
            else if ((Emitter->EmitterFlags & PEF_DisableWhenDone) && !(EmitterActorFlags & 0x1))
                Emitter->EmitterFlags |= PEF_Disabled;
            bAllDisabled = false;
            continue;
        }
        // The first update counts as time zero. Once past the limit, an emitter without
        // PEF_AlwaysUpdate keeps its last ActiveParticles but still counts as running.
        Emitter->ActiveTime = (Emitter->EmitterFlags & PEF_Started) ? Emitter->ActiveTime + DeltaTime : 0.0f;
        if ((Emitter->EmitterFlags & PEF_AlwaysUpdate) || Emitter->ActiveTime < kEmitterActiveUpdateSeconds)
            Emitter->ActiveParticles = Emitter->UpdateParticles(DeltaTime);
        Emitter->EmitterFlags |= PEF_Started;
        bAllDone = bAllDisabled = false;
        if (Emitter->EmitterFlags & PEF_NeedsBound) bNeedBound = true;
    }

    if (bNeedBound)
    {
        // BoundState bit 0 records that collision was switched on here, so the calls are made on a
        // change and not every tick.
        if (!(BoundState & 0x1)) SetCollision(1, 0, 0, 0);
        // The particles' own boxes measure the extent, taken about the actor
        // unless their positions are relative to it already.
        float Radius = 0.0f, Height = 0.0f;
        for (UParticleEmitter* Emitter : ParticleSystems)
        {
            float R, H;
            // One comparison demands PEF_NeedsBound set and PEF_Disabled clear. Finished and
            // delayed emitters are measured too.
            if (!Emitter || (Emitter->EmitterFlags & (PEF_Disabled | PEF_NeedsBound)) != PEF_NeedsBound)
                continue;
            const FVector Centre = Emitter->CoordinateSpace == 1 ? FVector{0, 0, 0, 0} : Location;
            if (!MeasureParticleExtent(Emitter, Centre, R, H)) continue;
            Radius = std::fmax(Radius, R);
            Height = std::fmax(Height, H);
        }
        if (Radius > BoundRadius || Height > BoundHeight)
        {
            // Each dimension grows on its own and neither shrinks here, so the bound keeps the
            // largest size reached.
            if (Radius > BoundRadius) BoundRadius = kEmitterBoundGrowth * Radius;
            if (Height > BoundHeight) BoundHeight = kEmitterBoundGrowth * Height;
            SetCollisionSize(0, BoundRadius, BoundHeight);
        }
        BoundState |= 0x1;
    }
    else if (BoundState & 0x1)
    {
        SetCollision(0, 0, 0, 0);
        BoundState &= ~0x1u;
    }

    if (!bAllDone) return 1;
    if (EmitterActorFlags & 0x1)
    {
        // Only an effect that played out goes: one whose emitters were all
        // disabled already stays, without asking the script.
        if (bAllDisabled || ParticleSystems.Num() == 0) return 1;
        // bKeep starts at zero, so the effect is destroyed unless the event sets it.
        struct
        {
            u32 bKeep;
        } Parms{0};
        RaiseNamedEvent(this, "DestroyActorPool", &Parms);
        if (!Parms.bKeep) Level->DestroyActor(this, 0);
    }
    else if (EmitterActorFlags & 0x2)
    {
        // Counts down only while every emitter is done or disabled; any running one returns
        // earlier.
        ResetTimer -= DeltaTime;
        if (ResetTimer > 0.0f) return 1;
        // One draw serves all emitters, which receive it as SpawnOffset on a later tick.
        SpawnVector.X = ResetRange[0].Draw();
        SpawnVector.Y = ResetRange[1].Draw();
        SpawnVector.Z = ResetRange[2].Draw();
        ResetTimer = FRange{ResetDelayMin, ResetDelayMax}.Draw();
        // Disabled emitters are reset as well; only null entries are skipped.
        for (UParticleEmitter* Emitter : ParticleSystems)
            if (Emitter) Emitter->Reset();
    }
    return 1;
}

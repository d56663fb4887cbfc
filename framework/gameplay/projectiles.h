// The framework's projectiles: the native half of every shot (flight
// segments, impacts, rebounds, the pool), grenades and blaster bolts.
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

// AEProjectile::ProjectileFlags bit 0: back to the pool after a reported hit.
constexpr u32 PROJ_ReturnToPool = 0x1;
// AEProjectile::HitReportFlags bit 0: OnProjectileHit after an impact.
constexpr u32 PROJ_ReportHits = 0x1;
// AEProjectile::PredictFlags bit 0: the next prediction traces the level.
constexpr u32 PROJ_RetracePrediction = 0x1;
// The trace flags of a flight segment and of the cached hit check, and of
// the level trace of a prediction; the material is asked for (0x200) while
// TraceDetail is set.
constexpr u32 PROJ_SegmentTraceFlags =
    TRACE_Blocking | TRACE_BoundPrimitivesB | TRACE_PassThrough | TRACE_GroupC;
constexpr u32 PROJ_PredictTraceFlags =
    TRACE_BlockingActors | TRACE_BoundPrimitivesB | TRACE_PassThrough | TRACE_GroupC;
constexpr u32 PROJ_TraceMaterialFlag = TRACE_Material;

// The native half of every shot: script moves it; a flight segment stands
// for 0.4 s of flight. The impact waits until the flight reaches the hit,
// then rebounds off reflecting actors (a fresh pooled copy handed to script)
// or deals damage, reports the hit and may return the projectile to its
// pool. A prediction caches the actor the whole remaining flight would hit
// and then tests only that actor. An impact costs one level trace at most.
class AEProjectile : public AActor
{
    DECLARE_CLASS(AEProjectile, AActor, CLASS_Config, Tarsis)
public:
    static constexpr s32 VirtualSlotCount = 115;
    AEProjectile() {}

    // The first hit from Start to End (a line, on behalf of the instigator
    // or the projectile) into HitActor and the hit fields; 1 when clear.
    virtual s32 TraceSegment(const FVector& Start, const FVector& End); // 111
    // The cached actor's hit on Start..End, or (once asked, or with the
    // level's prediction off) a level trace along the rest of the flight,
    // cached; the actor when the hit lies before End, else null.
    virtual AActor* PredictHit(const FVector& Start, const FVector& End); // 112
    virtual void OnProjectileHit(AActor* Other, const FVector& Location, const FVector& Direction,
                                 UMaterial* Detail, s32 HitKind) // 113: the class's hit hook
    {
        (void)Other, (void)Location, (void)Direction, (void)Detail, (void)HitKind;
    }
    // The impact of the segment Start..End after Elapsed of its 0.4 s; true
    // when the projectile went back to its pool.
    virtual s32 ProcessImpact(const FVector& Start, const FVector& End, float Elapsed); // 114

    DECLARE_NATIVE(PredictHit)    // 800
    DECLARE_NATIVE(ProcessImpact) // 1221

    // The instigator (the spawn link word), or null.
    AActor* GetInstigator() const;
    // Puts the projectile 10 units from the hit toward LaunchLocation and
    // takes a copy of its class from the pool there into ReboundProjectile;
    // script hears InitSurfaceRebound (bSurface) or InitRebound.
    void Rebound(AActor* Other, bool bSurface);

    FVector LaunchLocation;
    s32 Damage;
    s32 MomentumTransfer;
    s32 HeavyHitDamage;  // a hit of more damage is heavy (kind 2)
    u32 ProjectileFlags; // PROJ_ReturnToPool
    s32 MaxRebounds;
    s32 ReboundCount; // script counts
    s32 DamageKindOther;
    s32 DamageKindPawn;
    float HealthDamageFraction; // above 0.001: the damage is the target's Health times it
    float PawnEffectTime;       // positive: written into a hit pawn's EffectTimer
    float TimeToImpact;         // seconds into the segment's 0.4 s at which it hits
    FVector ReboundLocation;
    AActor* ReboundProjectile; // the copy the last rebound took from the pool
    u32 HitReportFlags;        // PROJ_ReportHits
    AActor* HitActor;          // the current segment's hit, null for none
    UMaterial* TraceDetail;    // set: traces ask for the material, which it then holds
    FVector HitLocation;
    FVector HitNormal;
    s32 HitItem; // the hit bone
    AActor* PredictedHitActor;
    u32 PredictFlags; // PROJ_RetracePrediction
    FVector PredictedHitLocation;
    FVector PredictedHitNormal;
    s32 PredictedHitItem;
    u32 ProjectileHostPadding[3]; // ends the record on its alignment, so subclasses start after it
};

class AEGrenade : public AEProjectile
{
    DECLARE_CLASS(AEGrenade, AEProjectile, CLASS_Config | CLASS_Transient, Tarsis)
public:
    AEGrenade() {}
};

// AEBlasterBolt::BoltFlags bit 0: a hit may throw a throwable pawn.
constexpr u32 BOLT_ThrowsPawns = 0x1;

// The bolt predicts its hits and, on a hit, raises the player's shield when
// it is ready, or spawns an impact effect and may throw the pawn it hit.
class AEBlasterBolt : public AEProjectile
{
    DECLARE_CLASS(AEBlasterBolt, AEProjectile, CLASS_Config | CLASS_Transient, Tarsis)
public:
    AEBlasterBolt() {}

    s32 TraceSegment(const FVector& Start, const FVector& End) override; // 111
    void OnProjectileHit(AActor* Other, const FVector& Location, const FVector& Direction, UMaterial* Detail,
                         s32 HitKind) override; // 113

    UClass* ImpactEffectLight;    // hit kind 1
    UClass* ImpactEffectHeavy;    // hit kind 2
    UClass* ImpactEffectWall;     // other kinds, turned along the flight
    UClass* ImpactEffectOverride; // set: every hit's effect
    u32 BoltFlags;                // BOLT_ThrowsPawns
    u32 BoltHostPadding[1];
};

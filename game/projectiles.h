// The game's shots: lasers, big shots, rockets, sniper and stun bolts.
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
#include "framework/gameplay/projectiles.h"
#include "framework/player/player_info.h"
#include "game/game_classes.h"

// AKVTBattleSuitLaser::LaserFlags bits.
constexpr u32 LASER_AtRest = 0x1;    // resting against a surface: damage per second
constexpr u32 LASER_Rebounded = 0x2; // its one rebound bolt was spawned

// A laser bolt that rebounds once off a deflector and, once at rest against
// a surface, keeps damaging by DamagePerSecond. An impact costs one trace.
class AKVTBattleSuitLaser : public AEBlasterBolt
{
    DECLARE_CLASS(AKVTBattleSuitLaser, AEBlasterBolt, CLASS_ConfigTransient, Korvath)
public:
    AKVTBattleSuitLaser() {}

    // The framework projectile's level trace (not the bolt's prediction).
    s32 TraceSegment(const FVector& Start, const FVector& End) override // 111
    {
        return AEProjectile::TraceSegment(Start, End);
    }
    // The rebound, damage and hit report of the trace from LaunchLocation to
    // End; then, unless the laser went back to its pool, it rests 10 units
    // short of the hit. 0 when nothing was hit or the impact was refused.
    s32 ProcessImpact(const FVector& Start, const FVector& End, float Elapsed) override; // 114

    float DamagePerSecond;
    u32 LaserFlags; // LASER_*
};

// A shot that explodes where it hits: full damage within InnerRadius of an
// actor's surface, scaled damage up to OuterRadius, then its explosion from
// the pool, its own return to the pool and a noise. One radius query.
class AKVTDrumoBigShot : public AEProjectile
{
    DECLARE_CLASS(AKVTDrumoBigShot, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTDrumoBigShot() {}

    void OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction, UMaterial* Detail,
                         s32 HitKind) override; // 113

    float InnerRadius;
    float OuterRadius;
    float ExtraQueryRadius; // added to OuterRadius for the query
    float OuterDamageScale;
    UClass* ExplosionClass;
};

// A rocket: traces its flight as its own source and explodes where it hits
// like the big shot, crediting the damage to its instigator. One radius
// query per explosion.
class AKVTRocket : public AEProjectile
{
    DECLARE_CLASS(AKVTRocket, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTRocket() {}

    // A level trace from Start to End on its own behalf (the framework's
    // traces for the instigator); the trace's answer, 1 when clear.
    s32 TraceSegment(const FVector& Start, const FVector& End) override; // 111
    void OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction, UMaterial* Detail,
                         s32 HitKind) override; // 113

    float InnerRadius;
    float OuterRadius;
    float ExtraQueryRadius;
    float OuterDamageScale;
    UClass* ExplosionClass;
};

class AKVTSniperBolt : public AActor
{
    DECLARE_CLASS(AKVTSniperBolt, AActor, CLASS_Transient, Korvath)
public:
    AKVTSniperBolt() {}
};

// AKVTStunBolt::StunBoltFlags bit 1, bStunBoltHit: the bolt has hit.
constexpr u32 STUNBOLT_Hit = 0x2;

// A bolt that only marks its hit (drawn with its opacity from then on); the
// stun is script's.
class AKVTStunBolt : public AEProjectile
{
    DECLARE_CLASS(AKVTStunBolt, AEProjectile, CLASS_ConfigTransient, Korvath)
public:
    AKVTStunBolt() {}

    void OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction, UMaterial* Detail,
                         s32 HitKind) override; // 113

    u32 StunBoltFlags; // STUNBOLT_Hit
};

class AKVTVexa_FighterBlasterBolt : public AEBlasterBolt
{
    DECLARE_CLASS(AKVTVexa_FighterBlasterBolt, AEBlasterBolt, CLASS_ConfigTransient, Korvath)
public:
    AKVTVexa_FighterBlasterBolt() {}
};

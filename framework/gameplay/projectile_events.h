// The parameter blocks of the script events a projectile's impact raises,
// laid out as their script functions declare them: on the hit actor
// "TakeDamage" and "GetDamageMul", on the projectile "IsActorImmune",
// "InitRebound" and "InitSurfaceRebound", on a hit pawn's controller
// "SpawnShield" and "ThrowPawn".
#pragma once

#include "engine/actor/actor.h"
#include "engine/actor/actor_events.h"

#include "core/math/rotator.h"
#include "core/math/vector.h"

struct FTakeDamageParms
{
    s32 Amount;
    AActor* Instigator; // a pawn, or null
    FVector HitLocation;
    FVector HitNormal;
    FVector Momentum;
    s32 DamageKind; // 128: the target takes no projectile damage
    s32 HitItem;
    u32 bRebounded; // the projectile had rebounded before
};

// "TakeDamage" on Target with the parameter block its script function lays out.
inline void RaiseTakeDamage(AActor* Target, s32 Amount, AActor* Instigator, const FVector& Location,
                            const FVector& Normal, const FVector& Momentum, s32 Kind, s32 Item,
                            bool bRebounded)
{
    FTakeDamageParms Parms{Amount, Instigator, Location, Normal, Momentum, Kind, Item, bRebounded ? 1u : 0u};
    RaiseNamedEvent(Target, "TakeDamage", &Parms);
}

struct FIsActorImmuneParms
{
    AActor* Other;
    s32 Unused;
    u8 Answer; // 1 no damage, 2 no impact
};

struct FGetDamageMulParms
{
    float Multiplier; // 0 unless script answers
};

struct FInitReboundParms
{
    AActor* Copy; // the pooled copy that flies on
};

struct FInitSurfaceReboundParms
{
    AActor* Copy;
    float ReboundValue; // the surface's
    AActor* Instigator; // the surface's owner, else the projectile's instigator
    float Multiplier;   // the surface's GetDamageMul answer
};

struct FSpawnShieldParms
{
    FVector HitLocation;
    FRotator BoltRotation;
};

struct FThrowPawnParms
{
    FVector Target;
    AActor* Thrower; // a pawn, or null
    s32 Strength;
    s32 Zero[2];
};

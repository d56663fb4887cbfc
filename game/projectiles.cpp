// The game's projectiles: the battle-suit laser's single rebound and its
// damage at rest, the big shot's and the rocket's radius blast, and the stun
// bolt's hit mark.
#include "game/korvath.h"
#include "game/projectiles.h"

#include "framework/gameplay/projectile_events.h"
#include "framework/tarsis.h"

#include "engine/actor/actor_events.h"
#include "engine/actor/engine_events.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include "core/base/runtime_math.h"
#include "core/memory/memory_stack.h"

namespace
{
// The laser rests this far short of its hit, toward where it came from.
constexpr float kLaserRestStandOff = 10.0f;
// "TakeDamage" amount kind of a hit on an actor that takes no projectile damage.
constexpr s32 kLaserUndamageableKind = 128;
// The blast's noise alerts the level's active AI groups.
constexpr u8 kBlastNoiseType = 18;
constexpr float kBlastNoiseLoudness = 1000.0f;
} // namespace

s32 AKVTBattleSuitLaser::ProcessImpact(const FVector& Start, const FVector& End, float Elapsed)
{
    TraceSegment(LaunchLocation, End);
    AActor* const Other = HitActor;
    if (!Other) return 0;

    bool bRest = false;
    if ((Other->AttachFlags & AF_ReflectsProjectiles) && ReboundCount < MaxRebounds)
    {
        bRest = true;
        if (!(LaserFlags & LASER_Rebounded))
        {
            ReboundProjectile =
                Level->SpawnActorFromPool(GetClass(), nullptr, ReboundLocation, FRotator{0, 0, 0}, Owner);
            LaserFlags |= LASER_Rebounded;
            if (Other->ListFlags & LF_SurfaceRebound)
            {
                struct
                {
                    FVector At;
                } Bounce{HitLocation};
                RaiseNamedEvent(Other, "NotifyBounce", &Bounce);
                FGetDamageMulParms Mul{0.0f};
                RaiseNamedEvent(Other, "GetDamageMul", &Mul);
                FInitSurfaceReboundParms Parms{ReboundProjectile, 1.0f,
                                               Other->Owner ? Other->Owner : GetInstigator(), Mul.Multiplier};
                RaiseTarsisEvent(this, TARSIS_InitSurfaceRebound, &Parms);
            }
            else
            {
                FInitReboundParms Parms{ReboundProjectile};
                RaiseTarsisEvent(this, TARSIS_InitRebound, &Parms);
            }
        }
    }

    if (!bRest)
    {
        AActor* const InstigatorActor = GetInstigator();
        AActor* const Instigator =
            InstigatorActor && (InstigatorActor->KindFlags & KF_Pawn) ? InstigatorActor : nullptr;
        const FVector Momentum = (HitLocation - Start).NormalOrZero() * float(MomentumTransfer);
        const bool bRebounded = ReboundCount > 0;
        s32 HitKind = 0;
        if (!(Other->RuntimeFlags & RF_NoProjectileDamage) && (Other->ListFlags & LF_TakesProjectileDamage))
        {
            s32 Amount = (LaserFlags & LASER_AtRest) ? appTruncToInt(DamagePerSecond * Elapsed) : Damage;
            HitKind = Amount > HeavyHitDamage ? 2 : 1;
            FIsActorImmuneParms Immune{Other, 0, 0};
            RaiseTarsisEvent(this, TARSIS_IsActorImmune, &Immune);
            if (Immune.Answer == 2) return 0;
            if (Immune.Answer == 1) Amount = 0;
            APawn* const OtherPawn = APawn::CastObject(Other);
            const s32 Kind = OtherPawn && (OtherPawn->PawnFlags & PAWN_UsesPawnDamageKind) ? DamageKindPawn
                                                                                           : DamageKindOther;
            if (Kind > 0)
                RaiseTakeDamage(Other, Amount, Instigator, HitLocation, HitNormal, Momentum, Kind, HitItem,
                                bRebounded);
        }
        else
            RaiseTakeDamage(Other, Damage, Instigator, HitLocation, HitNormal, Momentum,
                            kLaserUndamageableKind, HitItem, bRebounded);
        OnProjectileHit(Other, HitLocation, Momentum.NormalOrZero(), TraceDetail, HitKind);
        if (ProjectileFlags & PROJ_ReturnToPool)
        {
            Level->DestroyActorInPool(this);
            return 1;
        }
    }

    // At rest against what it hit.
    const FVector Back = (LaunchLocation - HitLocation).NormalOrZero();
    Level->SetActorLocation(this, HitLocation + Back * kLaserRestStandOff);
    if (!(LaserFlags & LASER_AtRest) && ReboundCount < MaxRebounds) LaserFlags |= LASER_AtRest;
    return 1;
}

// The radius blast of the big shot and the rocket: every actor within
// OuterRadius + ExtraQueryRadius of the traced hit (parked ones aside) takes
// full or scaled damage by its surface's distance from Centre; then the
// explosion from the pool at At, the shot back to its pool, and a noise.
namespace
{
template <class TShot>
void ExplodeInRadius(TShot* Shot, const FVector& Centre, const FVector& At, AActor* Instigator, s32 Kind)
{
    ULevel* const Level = Shot->Level;
    if (Level->CollisionStructure)
    {
        FScopedStackMark Mark(GMainMemoryStack);
        for (FTraceHit* Hit =
                 Level->CollisionStructure->QueryRadiusAll(GMainMemoryStack, Shot->HitLocation, 0, nullptr,
                                                           Shot->OuterRadius + Shot->ExtraQueryRadius, 0.0f);
             Hit; Hit = Hit->Next)
        {
            AActor* const A = Hit->Actor;
            if (!A || (A->RuntimeFlags & RF_Dormant)) continue;
            const float Distance = (A->Location - Centre).Size();
            const float D = (Distance > 1.0f ? Distance : 1.0f) - A->CollisionRadius;
            s32 Amount;
            if (D <= Shot->InnerRadius)
                Amount = Shot->Damage;
            else if (D <= Shot->OuterRadius)
                Amount = appTruncToInt(float(Shot->Damage) * Shot->OuterDamageScale);
            else
                continue;
            const FVector Toward = (A->Location - Centre).NormalOrZero();
            RaiseTakeDamage(A, Amount, Instigator, A->Location, Toward, Toward, Kind, 0, false);
        }
    }
    Level->SpawnActorFromPool(Shot->ExplosionClass, nullptr, At, FRotator{0, 0, 0}, Shot);
    Level->DestroyActorInPool(Shot);
    // Noise type 18 alerts the level's AI groups; it reads neither the place
    // nor the loudness.
    Shot->MakeNoise(kBlastNoiseType, kZeroVector, kBlastNoiseLoudness, Shot->SoundNoiseRadius);
}
} // namespace

void AKVTDrumoBigShot::OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction,
                                       UMaterial* Detail, s32 HitKind)
{
    (void)Other, (void)Direction, (void)Detail, (void)HitKind;
    ExplodeInRadius(this, HitLocation, At, nullptr, kLaserUndamageableKind);
}

s32 AKVTRocket::TraceSegment(const FVector& Start, const FVector& End)
{
    FTraceHit Hit;
    const u32 Flags = PROJ_SegmentTraceFlags | (TraceDetail ? PROJ_TraceMaterialFlag : 0u);
    const bool bClear = Level->TraceLine(Hit, this, End, Start, Flags, kZeroVector);
    HitActor = Hit.Actor;
    HitLocation = Hit.Location;
    HitNormal = Hit.Normal;
    HitItem = s32(Hit.Bone);
    if (TraceDetail) TraceDetail = Hit.Material;
    return bClear ? 1 : 0;
}

void AKVTRocket::OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction,
                                 UMaterial* Detail, s32 HitKind)
{
    (void)Other, (void)Direction, (void)Detail, (void)HitKind;
    ExplodeInRadius(this, At, At, GetInstigator(), DamageKindOther);
}

void AKVTStunBolt::OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction,
                                   UMaterial* Detail, s32 HitKind)
{
    (void)Other, (void)At, (void)Direction, (void)Detail, (void)HitKind;
    AttachFlags |= AF_Fading; // bUseOpacity
    StunBoltFlags |= STUNBOLT_Hit;
}

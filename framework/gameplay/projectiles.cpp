// Projectiles: where a flight segment hits, the cached hit prediction, and
// the impact (rebound, damage, hit report, return to the pool); the blaster
// bolt's prediction-only segment trace and its hit hook (the player's
// shield, impact effects, thrown pawns).
#include "framework/gameplay/projectile_events.h"
#include "framework/gameplay/projectiles.h"
#include "framework/player/player_controller.h"

#include "core/base/address_word.h"
#include "engine/actor/actor_events.h"
#include "engine/actor/actor_natives.h"
#include "engine/render/model.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"
#include "core/script/script.h"
#include "framework/tarsis.h"

namespace
{
// A flight segment stands for this much flight, in seconds.
constexpr float kSegmentSeconds = 0.4f;
// A hit this far into the segment is traced again next time instead of kept.
constexpr float kKeepHitWithin = 0.1f;
constexpr float kReboundStandOff = 10.0f;
constexpr float kHealthFractionFloor = 0.001f;
constexpr s32 kDamageKindUndamageable = 128;
constexpr float kDirectionEpsilonSquared = 1e-7f;
constexpr float kThrowReach = 100.0f;
constexpr s32 kBoltThrowStrength = 50;

// Null comes back as null without reaching CastObject, so callers can pass a hit or an instigator
// that may be missing and test the result once.
APawn* CastToPawn(AActor* Actor)
{
    return Actor ? APawn::CastObject(Actor) : nullptr;
}

// The three outputs are references, so the same copy fills either the live hit fields or the
// Predicted ones. TraceSegment and both branches of PredictHit rely on it to keep location, normal
// and item from one and the same hit.
void CopyHit(const FTraceHit& Hit, FVector& Location, FVector& Normal, s32& Item)
{
    Location = Hit.Location;
    Normal = Hit.Normal;
    Item = s32(Hit.Bone);
}

// The projectile's "IsActorImmune" about Other: 1 no damage, 2 no impact.
u8 AskImmunity(AEProjectile* Projectile, AActor* Other)
{
    FIsActorImmuneParms Parms{Other, 0, 0};
    RaiseTarsisEvent(Projectile, TARSIS_IsActorImmune, &Parms);
    return Parms.Answer;
}
} // namespace

// SpawnLink holds the pointer as a plain word. The result need not be a pawn: ProcessImpact checks
// KF_Pawn before handing it to TakeDamage, and the traces fall back to the projectile itself when
// it is null.
AActor* AEProjectile::GetInstigator() const
{
    return appWordToPointer<AActor>(SpawnLink);
}

s32 AEProjectile::TraceSegment(const FVector& Start, const FVector& End)
{
    AActor* Instigator = GetInstigator();
    FTraceHit Hit;
    const u32 Flags = PROJ_SegmentTraceFlags | (TraceDetail ? PROJ_TraceMaterialFlag : 0u);
    const bool bClear = Level->TraceLine(Hit, Instigator ? Instigator : this, End, Start, Flags, kZeroVector);
    // HitActor is overwritten even by a miss, while the location, normal and item keep their old
    // values then. They mean something only while HitActor is set.
    HitActor = Hit.Actor;
    if (!HitActor) return 1;
    CopyHit(Hit, HitLocation, HitNormal, HitItem);
    // TraceDetail is both request and answer: a non-null pointer adds the material flag to the
    // trace above and is then replaced by the material that was hit.
    if (TraceDetail) TraceDetail = Hit.Material;
    return bClear ? 1 : 0;
}

AActor* AEProjectile::PredictHit(const FVector& Start, const FVector& End)
{
    const bool bNoPrediction = LevelInfo && (LevelInfo->ModeFlags & LIF_NoHitPrediction);
    const u32 Detail = TraceDetail ? PROJ_TraceMaterialFlag : 0u;
    if (!(PredictFlags & PROJ_RetracePrediction) && !bNoPrediction)
    {
        // The cheap path: without a cached actor there is nothing to test, and with one only its
        // own primitive is checked against the segment. The hit is measured afresh, so a target
        // that moved since the prediction is hit where it is now, or missed.
        if (!PredictedHitActor) return nullptr;
        UPrimitive* Primitive = PredictedHitActor->GetPrimitive(0);
        FTraceHit Hit;
        if (!Primitive || Primitive->CheckLine(Hit, PredictedHitActor, End, Start, kZeroVector,
                                               PROJ_SegmentTraceFlags | Detail, 0) != 0)
            return nullptr;
        CopyHit(Hit, HitLocation, HitNormal, HitItem);
        return PredictedHitActor;
    }

    // The rest of the flight, or only the segment without prediction.
    const FVector FlightEnd = bNoPrediction ? End : Location + Velocity * LifeRemaining;
    AActor* Instigator = GetInstigator();
    FTraceHit Hit;
    Level->TraceLine(Hit, Instigator ? Instigator : this, FlightEnd, Start, PROJ_PredictTraceFlags | Detail,
                     kZeroVector);
    // The request is spent whatever the trace found, so later calls take the cached path until the
    // bit is set again.
    PredictFlags &= ~PROJ_RetracePrediction;
    if (!Hit.Actor) return nullptr;
    PredictedHitActor = Hit.Actor;
    CopyHit(Hit, PredictedHitLocation, PredictedHitNormal, PredictedHitItem);
    // The actor stays cached even when its hit lies beyond this segment. With a segment of 100
    // units and a hit 250 units away, 62500 >= 10000 answers null now, and a later segment that
    // reaches the actor finds it through the cached path. A hit exactly at End also counts as not
    // reached yet.
    if ((PredictedHitLocation - Start).SizeSquared() >= (End - Start).SizeSquared()) return nullptr;
    HitLocation = PredictedHitLocation;
    HitNormal = PredictedHitNormal;
    HitItem = PredictedHitItem;
    return PredictedHitActor;
}

void AEProjectile::Rebound(AActor* Other, bool bSurface)
{
    // When the hit lies on LaunchLocation the direction is zero, and both this projectile and its
    // copy stay at the hit itself without the stand-off.
    const FVector Back = (LaunchLocation - HitLocation).NormalOrZero();
    ReboundLocation = HitLocation + Back * kReboundStandOff;
    Level->SetActorLocation(this, ReboundLocation);
    ReboundProjectile =
        Level->SpawnActorFromPool(GetClass(), nullptr, ReboundLocation, FRotator{0, 0, 0}, Owner);
    if (bSurface)
    {
        // The multiplier has to be asked of the surface first, because it travels in the parameter
        // block built next. It stays 0 when the surface's script gives no answer.
        FGetDamageMulParms MulParms{0.0f};
        RaiseNamedEvent(Other, "GetDamageMul", &MulParms);
        FInitSurfaceReboundParms Parms{ReboundProjectile, Other->ReboundValue,
                                       Other->Owner ? Other->Owner : GetInstigator(), MulParms.Multiplier};
        RaiseTarsisEvent(this, TARSIS_InitSurfaceRebound, &Parms);
    }
    else
    {
        FInitReboundParms Parms{ReboundProjectile};
        RaiseTarsisEvent(this, TARSIS_InitRebound, &Parms);
    }
}

// Called for a segment until the hit is due. Each call either waits, rebounds, or deals the hit;
// the answer is 1 only when the projectile has just been returned to its pool, after which the
// caller must not go on using it as a live shot.
s32 AEProjectile::ProcessImpact(const FVector& Start, const FVector& End, float Elapsed)
{
    // A hit kept from an earlier call lands now.
    AActor* const KeptHit = HitActor;
    if (!HitActor)
    {
        // The answer is ignored and the outcome read from HitActor, so an override of TraceSegment
        // must set that field, as the blaster bolt's does.
        TraceSegment(Start, End);
        if (!HitActor)
        {
            TimeToImpact = kSegmentSeconds;
            return 0;
        }
        // A segment of no length hits where it starts, at once (no division
        // by its zero length).
        const float SegmentLength = (End - Start).Size();
        // The hit's share of the segment, scaled to its 0.4 s. In a segment of 200 units a hit
        // after 40 units is due at 0.4 * 40 / 200 = 0.08 s, and one after 100 units at 0.2 s.
        TimeToImpact =
            SegmentLength > 0.0f ? kSegmentSeconds * (HitLocation - Start).Size() / SegmentLength : 0.0f;
        if (Elapsed < TimeToImpact)
        {
            // A hit due at 0.08 s is kept and lands on the next call without another trace or time
            // test. One due at 0.2 s is forgotten, so the next call traces again and notices a
            // target that has moved away.
            if (TimeToImpact > kKeepHitWithin) HitActor = nullptr;
            return 0;
        }
    }
    AActor* const Other = HitActor;

    // Both sides must agree: the actor reflects and the shot can rebound. With MaxRebounds 2,
    // counts 0 and 1 rebound and count 2 falls through to damage. Nothing here raises
    // ReboundCount.
    if ((Other->AttachFlags & AF_ReflectsProjectiles) && (ListFlags & LF_CanRebound) &&
        ReboundCount < MaxRebounds)
    {
        Rebound(Other, (Other->ListFlags & LF_SurfaceRebound) != 0);
        HitActor = nullptr;
        return 0;
    }

    AActor* const InstigatorActor = GetInstigator();
    AActor* const Instigator =
        InstigatorActor && (InstigatorActor->KindFlags & KF_Pawn) ? InstigatorActor : nullptr;
    const FVector Momentum = (HitLocation - Start).NormalOrZero() * float(MomentumTransfer);
    const bool bRebounded = ReboundCount > 0;
    s32 HitKind = 0;
    if (!(Other->RuntimeFlags & RF_NoProjectileDamage) && (Other->ListFlags & LF_TakesProjectileDamage))
    {
        s32 Amount = Damage;
        // The fraction replaces Damage instead of adding to it: Health 80 with a fraction of 0.25
        // deals 20. A target that is no ATargetable counts as Health 0 and so takes 0.
        if (HealthDamageFraction > kHealthFractionFloor)
        {
            ATargetable* Target = ATargetable::CastObject(Other);
            Amount = s32(float(Target ? Target->Health : 0) * HealthDamageFraction);
        }
        if (Amount < 0) Amount = 0;
        // The kind is settled before immunity is asked, so a target that then takes no damage
        // still reports a light or heavy hit, and the bolt picks its effect accordingly.
        HitKind = Amount > HeavyHitDamage ? 2 : 1;
        const u8 Immunity = AskImmunity(this, Other);
        if (Immunity == 2) return 0;
        if (Immunity == 1) Amount = 0;
        // KeptPawn is set only when the hit was kept by an earlier call. A hit found and landed
        // within this same call neither starts the effect timer nor deflects below.
        APawn* const KeptPawn = CastToPawn(KeptHit);
        if (KeptPawn && PawnEffectTime > 0.0f) KeptPawn->EffectTimer = PawnEffectTime;
        // A harmless hit on a pawn that shows no effect deflects the shot.
        if (Amount == 0 && (ListFlags & LF_CanRebound) && ReboundCount < MaxRebounds && KeptPawn &&
            KeptPawn->EffectTimer <= 0.0f)
        {
            // Other still names the pawn after the field is cleared; Rebound works from the hit
            // location and the local pointer, not from HitActor.
            HitActor = nullptr;
            Rebound(Other, false);
            return 0;
        }
        APawn* const OtherPawn = CastToPawn(Other);
        const s32 Kind =
            OtherPawn && (OtherPawn->PawnFlags & PAWN_UsesPawnDamageKind) ? DamageKindPawn : DamageKindOther;
        // A kind of 0 or less suppresses the TakeDamage event, but the hit report below still
        // follows.
        if (Kind > 0)
            RaiseTakeDamage(Other, Amount, Instigator, HitLocation, HitNormal, Momentum, Kind, HitItem,
                            bRebounded);
    }
    else
        RaiseTakeDamage(Other, Damage, Instigator, HitLocation, HitNormal, Momentum, kDamageKindUndamageable,
                        HitItem, bRebounded);

    // Without a report there is no return to the pool either, whatever ProjectileFlags says.
    if (!(HitReportFlags & PROJ_ReportHits)) return 0;
    // Momentum is brought back to unit length. It is nearly zero when MomentumTransfer is 0 or the
    // hit lies at Start, and is then passed on as it is, so hooks must cope with a zero Direction.
    const FVector Direction =
        Momentum.SizeSquared() < kDirectionEpsilonSquared ? Momentum : Momentum.NormalOrZero();
    OnProjectileHit(HitActor, HitLocation, Direction, TraceDetail, HitKind);
    if (!(ProjectileFlags & PROJ_ReturnToPool)) return 0;
    Level->DestroyActorInPool(this);
    return 1;
}

u32 AEProjectile::execProcessImpact(FScriptFrame& Stack, void* Result)
{
    alignas(16) u8 Local[2][16];
    // The reads step through the script's argument stream, so their order is the parameter order,
    // and FinishParms may only follow the last of them.
    const FVector Start = ReadStructRefAs<FVector>(Stack, Local[0]);
    const FVector End = ReadStructRefAs<FVector>(Stack, Local[1]);
    const float Elapsed = ReadParam<float>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, ProcessImpact(Start, End, Elapsed) != 0);
}
IMPLEMENT_INDEX_NATIVE(AEProjectile, ProcessImpact, 1221)

u32 AEProjectile::execPredictHit(FScriptFrame& Stack, void* Result)
{
    alignas(16) u8 Local[2][16];
    const FVector Start = ReadStructRefAs<FVector>(Stack, Local[0]);
    const FVector End = ReadStructRefAs<FVector>(Stack, Local[1]);
    FinishParms(Stack);
    return WriteResult<AActor*>(Result, PredictHit(Start, End));
}
IMPLEMENT_INDEX_NATIVE(AEProjectile, PredictHit, 800)

s32 AEBlasterBolt::TraceSegment(const FVector& Start, const FVector& End)
{
    // Replaces the per-segment level trace by the prediction, which has already filled the hit
    // fields when it returns an actor. ProcessImpact then times and lands the hit as for other
    // projectiles.
    HitActor = PredictHit(Start, End);
    return HitActor ? 0 : 1;
}

void AEBlasterBolt::OnProjectileHit(AActor* Other, const FVector& Location, const FVector& Direction,
                                    UMaterial* Detail, s32 HitKind)
{
    (void)Detail;
    if (!Other) return;
    APawn* const OtherPawn = CastToPawn(Other);
    AController* const Controller = OtherPawn ? OtherPawn->Controller : nullptr;
    AEPlayerController* const Player = AEPlayerController::CastObject(Controller);
    // A ready shield uses up the hit: the flag is cleared so that it answers one bolt, and the
    // return skips both the impact effect and the throw.
    if ((Other->KindFlags & KF_PlayerKind) && Player && (Player->PlayerFlags & EPLAYER_ShieldReady))
    {
        FSpawnShieldParms Parms{Location, Rotation};
        RaiseTarsisEvent(Player, TARSIS_SpawnShield, &Parms);
        Player->PlayerFlags &= ~u32(EPLAYER_ShieldReady);
        return;
    }
    if (!(Other->ListFlags & LF_ShowsImpactEffects)) return;

    // An override wins over the kinds and keeps the zero rotation, even for a hit of kind 0 that
    // would otherwise be turned along the flight.
    UClass* Effect = ImpactEffectOverride;
    FRotator EffectRotation{0, 0, 0};
    if (!Effect)
    {
        if (HitKind == 1)
            Effect = ImpactEffectLight;
        else if (HitKind == 2)
            Effect = ImpactEffectHeavy;
        else
        {
            Effect = ImpactEffectWall;
            EffectRotation = Direction.ToRotator();
        }
    }
    Level->SpawnActorFromPool(Effect, nullptr, Location, EffectRotation, Other);

    AActor* const Instigator = GetInstigator();
    if ((Other->KindFlags & KF_Throwable) && Controller && (BoltFlags & BOLT_ThrowsPawns) && Instigator &&
        appProbeDelivers(Controller, FName(NAME_ThrowPawn)))
    {
        // The throw aims 100 units beyond the pawn along the bolt's direction. An instigator is
        // required, but one that is no pawn still throws and leaves Thrower null.
        FThrowPawnParms Parms{
            Other->Location + Direction * kThrowReach, CastToPawn(Instigator), kBoltThrowStrength, {0, 0}};
        Controller->CallEvent(Controller->FindEventFunction(FName(NAME_ThrowPawn), 0), &Parms);
    }
}

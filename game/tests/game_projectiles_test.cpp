// The game's projectiles: the battle-suit laser's one rebound off a
// deflector, its damage on a hit and at rest; the big shot's full and scaled
// radius damage, explosion, return to its pool and noise.
#include "game/korvath.h"
#include "game/projectiles.h"

#include "framework/gameplay/projectile_events.h"
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"
#include "framework/tests/support/projectile_doubles.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/world/tests/support/move_fixture.h"

#include "core/base/address_word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Puts projectiles, pools and targets into a scripted world and checks where they end up and which
// events are raised. HitOnSegment queues a hit for the next segment trace, so it comes before a
// ProcessImpact or TraceSegment that is meant to strike; with none queued the line is clear.
// Script events gather in Notes in the order raised and stay until cleared. Radius queries are
// answered from a scripted collision structure that the fixture swaps into the level, which is how
// OnProjectileHit finds the actors around a blast.
class ATestKVTLaser : public TNoiseNoting<TEventNoting<TNeutralActorSlots<AKVTBattleSuitLaser>>>
{
    DECLARE_CLASS(ATestKVTLaser, AKVTBattleSuitLaser, 0, Core)
public:
    ATestKVTLaser() {}
};

class ATestKVTBigShot : public TNoiseNoting<TEventNoting<TNeutralActorSlots<AKVTDrumoBigShot>>>
{
    DECLARE_CLASS(ATestKVTBigShot, AKVTDrumoBigShot, 0, Core)
public:
    ATestKVTBigShot() {}
};

class ATestKVTRocket : public TNoiseNoting<TEventNoting<TNeutralActorSlots<AKVTRocket>>>
{
    DECLARE_CLASS(ATestKVTRocket, AKVTRocket, 0, Core)
public:
    ATestKVTRocket() {}
};

class ATestKVTStunBolt : public TNeutralActorSlots<AKVTStunBolt>
{
    DECLARE_CLASS(ATestKVTStunBolt, AKVTStunBolt, 0, Core)
public:
    ATestKVTStunBolt() {}
};

const FVector kLaserFrom{0, 0, 0, 0};
const FVector kLaserTo{100, 0, 0, 0};

class GameProjectiles : public ProjectileWorldTest
{
protected:
    GameProjectiles() : ProjectileWorldTest("GP") {}
    void SetUp() override
    {
        ProjectileWorldTest::SetUp();
        // The immunity event answers "not immune" unless a test says otherwise.
        Notes.Answers["IsActorImmune"] = {0};
        // Kept so that TearDown can give the level its own structure back before the base
        // tear-down runs.
        SavedCollision = World->Level->CollisionStructure;
        Collision = FScriptedCollision::Place();
        World->Level->CollisionStructure = Collision;
        LaserClass = ScriptClass("GPLaser", ATestKVTLaser::StaticClass(),
                                 {"IsActorImmune", "InitRebound", "InitSurfaceRebound"});
        TargetClass = ScriptClass("GPTarget", ATestShotTarget::StaticClass(),
                                  {"TakeDamage", "GetDamageMul", "NotifyBounce"});
        Laser = Place<ATestKVTLaser>(LaserClass, "GPLaser0", {0, 0, 0, 0});
        // Values differ from field to field so that an expected number points to its source: 10
        // can come from Damage but not from HeavyHitDamage, and kind 5 from DamageKindOther but
        // not from DamageKindPawn.
        Laser->Damage = 10;
        Laser->HeavyHitDamage = 20;
        Laser->MomentumTransfer = 100;
        Laser->DamageKindOther = 5;
        Laser->DamageKindPawn = 6;
        Laser->DamagePerSecond = 30.0f;
        // The launch point lies on the far side of the origin from the target, so stepping 10 back
        // toward it from a hit at X 30 ends at X 20.
        Laser->LaunchLocation = {-100, 0, 0, 0};
        Laser->ReboundLocation = {-7, 0, 0, 0};
        Laser->MaxRebounds = 1;
        Laser->AttachFlags |= AF_Movable;
        Laser->Owner = World->Player;
        Target = Place<ATestShotTarget>(TargetClass, "GPTarget0", {30, 0, 0, 0});
        // Without this flag the target is damaged with kind 128 instead of the laser's own kind.
        Target->ListFlags |= LF_TakesProjectileDamage;
    }
    void TearDown() override
    {
        // The level's pointer still holds the scripted structure placed in SetUp. It is freed
        // first and the saved one put back, so that the base tear-down does not meet a deleted
        // pointer.
        delete World->Level->CollisionStructure;
        World->Level->CollisionStructure = SavedCollision;
        ProjectileWorldTest::TearDown();
    }
    // Does not call the base's version, so both the framework's and the game's names have to be
    // registered here.
    void RegisterEventNames() override
    {
        RegisterTarsisEventNames();
        RegisterKorvathEventNames();
    }
    FCollisionStructure* SavedCollision = nullptr;
    FScriptedCollision* Collision = nullptr;
    UClass* LaserClass = nullptr;
    UClass* TargetClass = nullptr;
    ATestKVTLaser* Laser = nullptr;
    ATestShotTarget* Target = nullptr;
};

TEST_F(GameProjectiles, TheLaserMissesWithoutAHit)
{
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f), 0);
    EXPECT_TRUE(Notes.Events.empty());
}

TEST_F(GameProjectiles, ALaserOffADeflectorSpawnsOneReboundBoltThenOnlyComesToRest)
{
    // Placed far off at 999 so that a move to the spawn slot is unmistakable. It has to be in the
    // pool before the impact, since the laser takes its rebound bolt from there.
    ATestKVTLaser* Copy = Place<ATestKVTLaser>(LaserClass, "GPLaserCopy", {999, 0, 0, 0});
    World->Level->AddActorInPool(Copy);
    Target->AttachFlags |= AF_ReflectsProjectiles;
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f), 1);
    EXPECT_EQ(Laser->ReboundProjectile, Copy);
    EXPECT_EQ(Copy->Location, (FVector{-7, 0, 0, 0})) << "at the pool spawn slot";
    EXPECT_EQ(Copy->Owner, World->Player);
    // The absence of TakeDamage matters as much as the presence of InitRebound: a deflected hit
    // does not hurt the deflector.
    EXPECT_EQ(Notes.Names(), std::vector<std::string>{"InitRebound"});
    EXPECT_EQ(Laser->LaserFlags, LASER_Rebounded | LASER_AtRest);
    EXPECT_EQ(Laser->Location, (FVector{20, 0, 0, 0})) << "10 units back toward the launch";

    // The second hit spawns nothing more and damages nothing.
    Notes.Events.clear();
    // Moved back to 999 so that a second spawn would show as a change. MaxRebounds is 1 and that
    // one rebound is used up.
    Copy->Location = {999, 0, 0, 0};
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f), 1);
    EXPECT_TRUE(Notes.Events.empty());
    EXPECT_EQ(Copy->Location, (FVector{999, 0, 0, 0}));
}

TEST_F(GameProjectiles, ASurfaceDeflectorHearsTheBounceAndTheReboundCarriesItsMultiplier)
{
    ATestKVTLaser* Copy = Place<ATestKVTLaser>(LaserClass, "GPLaserCopy", {999, 0, 0, 0});
    World->Level->AddActorInPool(Copy);
    Target->AttachFlags |= AF_ReflectsProjectiles;
    Target->ListFlags |= LF_SurfaceRebound;
    // Set apart from 1.0 so that the check further down can tell that this number is not the one
    // passed on.
    Target->ReboundValue = 0.25f;
    Laser->SpawnLink = appPointerToWord(World->PlayerPawn);
    HitOnSegment(Target, {30, 0, 0, 0});
    Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f);
    // On the surface path the deflector hears of the bounce first, then the multiplier is asked
    // for, then the copy is set up; InitRebound is not raised. The checks below index into this
    // order.
    EXPECT_EQ(Notes.Names(),
              (std::vector<std::string>{"NotifyBounce", "GetDamageMul", "InitSurfaceRebound"}));
    EXPECT_EQ(Notes.Events[0].As<FVector>(), (FVector{30, 0, 0, 0}));
    const FInitSurfaceReboundParms Surface = Notes.Events[2].As<FInitSurfaceReboundParms>();
    EXPECT_EQ(Surface.Copy, Copy);
    EXPECT_EQ(Surface.ReboundValue, 1.0f) << "always 1.0, not the surface's value";
    EXPECT_EQ(Surface.Instigator, World->PlayerPawn) << "the deflector has no owner";
}

TEST_F(GameProjectiles, TheLaserDamagesOnItsHitThenByDamagePerSecondAtRest)
{
    Laser->SpawnLink = appPointerToWord(World->PlayerPawn);
    World->PlayerPawn->KindFlags |= KF_Pawn;
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f), 1);
    ASSERT_EQ(Notes.Named("TakeDamage").size(), 1u);
    const FTakeDamageParms First = Notes.Named("TakeDamage")[0].As<FTakeDamageParms>();
    EXPECT_EQ(First.Amount, 10);
    EXPECT_EQ(First.Instigator, World->PlayerPawn);
    EXPECT_EQ(First.DamageKind, 5);
    // MomentumTransfer 100 along the unit direction of the segment, +X.
    EXPECT_EQ(First.Momentum, (FVector{100, 0, 0, 0}));
    EXPECT_EQ(Laser->LaserFlags, LASER_AtRest);
    EXPECT_EQ(Laser->Location, (FVector{20, 0, 0, 0}));

    // At rest: 30 per second; a short step truncates to nothing.
    struct FCase
    {
        float Delta;
        s32 Amount;
    };
    // 30 x 0.5 = 15, and 30 x 0.02 = 0.6, which drops to 0. The event is still sent with amount 0,
    // hence one TakeDamage in both cases.
    for (const FCase& C : {FCase{0.5f, 15}, FCase{0.02f, 0}})
    {
        Notes.Events.clear();
        HitOnSegment(Target, {30, 0, 0, 0});
        Laser->ProcessImpact(kLaserFrom, kLaserTo, C.Delta);
        ASSERT_EQ(Notes.Named("TakeDamage").size(), 1u) << C.Delta;
        EXPECT_EQ(Notes.Named("TakeDamage")[0].As<FTakeDamageParms>().Amount, C.Amount) << C.Delta;
    }

    // Immunity 2 ends the impact early; an undamageable actor gets kind 128.
    Notes.Events.clear();
    // This answer stays in force for the rest of the test, so the last impact also shows that it
    // does not hold back damage to a target without the flag.
    Notes.Answers["IsActorImmune"] = {2};
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.5f), 0);
    EXPECT_TRUE(Notes.Named("TakeDamage").empty());
    Target->ListFlags &= ~LF_TakesProjectileDamage;
    HitOnSegment(Target, {30, 0, 0, 0});
    Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.5f);
    ASSERT_EQ(Notes.Named("TakeDamage").size(), 1u);
    EXPECT_EQ(Notes.Named("TakeDamage")[0].As<FTakeDamageParms>().DamageKind, 128);
    // Damage itself, not 30 x 0.5 = 15: even at rest the rate is not used for this target.
    EXPECT_EQ(Notes.Named("TakeDamage")[0].As<FTakeDamageParms>().Amount, 10);
}

TEST_F(GameProjectiles, ALaserThatReturnsToItsPoolDoesNotComeToRest)
{
    World->Level->AddActorInPool(Laser);
    // Cleared after the laser joins the pool, so that it starts live and finding the flag set at
    // the end means it went back.
    Laser->RuntimeFlags &= ~RF_Dormant;
    Laser->ProjectileFlags |= PROJ_ReturnToPool;
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f), 1);
    EXPECT_EQ(Laser->LaserFlags, 0u);
    EXPECT_NE(Laser->RuntimeFlags & RF_Dormant, 0u);
}

TEST_F(GameProjectiles, TheBigShotDamagesByDistanceFromEachActorsSurface)
{
    UClass* ShotClass = ScriptClass("GPBigShot", ATestKVTBigShot::StaticClass(), {});
    ATestKVTBigShot* Shot = Place<ATestKVTBigShot>(ShotClass, "GPBigShot0", {0, 0, 0, 0});
    World->Level->AddActorInPool(Shot);
    Shot->RuntimeFlags &= ~RF_Dormant;
    ATestImpactEffect* Explosion = World->AddActor<ATestImpactEffect>("GPBoom");
    World->Level->AddActorInPool(Explosion);
    Shot->ExplosionClass = ATestImpactEffect::StaticClass();
    Shot->Damage = 40;
    Shot->InnerRadius = 0.75f;
    Shot->OuterRadius = 100.0f;
    // Widens the query alone: 100 + 50 = 150 is searched, but damage still ends at 100 from an
    // actor's surface.
    Shot->ExtraQueryRadius = 50.0f;
    Shot->OuterDamageScale = 0.5f;
    // Distances are measured from here, while the explosion goes to the location given to
    // OnProjectileHit, X 990.
    Shot->HitLocation = {1000, 0, 0, 0};
    struct FCase
    {
        // What counts is Distance, raised to at least 1, less Radius. {0.7, 0.5} gives 1 - 0.5 =
        // 0.5, within 0.75, so the full 40. {60, 10} gives 50, so 40 x 0.5 = 20. {120, 20} gives
        // exactly 100 and is still scaled, while {100.5, 0} is out of reach.
        float Distance, Radius;
        s32 Amount; // -1: skipped
    };
    // 0.5 from the hit counts as 1.0 (beyond InnerRadius 0.75, so scaled);
    // exactly at OuterRadius is scaled.
    const FCase Cases[] = {{0.5f, 5.0f, 40},   {0.5f, 0.0f, 20},   {0.7f, 0.5f, 40},   {60.0f, 10.0f, 20},
                           {100.0f, 0.0f, 20}, {100.5f, 0.0f, -1}, {120.0f, 20.0f, 20}};
    std::vector<ATestShotTarget*> Targets;
    for (const FCase& C : Cases)
    {
        ATestShotTarget* T = Place<ATestShotTarget>(
            TargetClass, ("GPNear" + std::to_string(Targets.size())).c_str(), {1000, C.Distance, 0, 0});
        T->CollisionRadius = C.Radius;
        Targets.push_back(T);
        Collision->RadiusHits.push_back(FScriptedCollision::Record(T, 0.0f));
    }
    // A parked actor in reach is left alone.
    ATestShotTarget* Parked = Place<ATestShotTarget>(TargetClass, "GPParked", {1000, 0, 0, 0});
    // It stands right at the hit location, so nothing but this flag keeps it from being damaged.
    Parked->RuntimeFlags |= RF_Dormant;
    Collision->RadiusHits.push_back(FScriptedCollision::Record(Parked, 0.0f));

    Shot->OnProjectileHit(Target, {990, 0, 0, 0}, {1, 0, 0, 0}, nullptr, 1);
    EXPECT_EQ(Collision->LastRadius, 150.0f);
    const std::vector<FNotedEvent> Hits = Notes.Named("TakeDamage");
    // Walks the noted hits beside the cases and stays put on a skipped case, so a missing or extra
    // event shifts the receivers and fails.
    size_t Next = 0;
    for (size_t i = 0; i < Targets.size(); i++)
    {
        if (Cases[i].Amount < 0) continue;
        ASSERT_LT(Next, Hits.size());
        EXPECT_EQ(Hits[Next].Receiver, Targets[i]) << i;
        const FTakeDamageParms Hit = Hits[Next].As<FTakeDamageParms>();
        EXPECT_EQ(Hit.Amount, Cases[i].Amount) << i;
        EXPECT_EQ(Hit.Instigator, nullptr);
        EXPECT_EQ(Hit.DamageKind, 128);
        EXPECT_EQ(Hit.HitLocation, Targets[i]->Location);
        // The unit direction from the hit location to the target, which is offset in Y alone.
        EXPECT_EQ(Hit.Momentum, (FVector{0, 1, 0, 0}));
        Next++;
    }
    EXPECT_EQ(Next, Hits.size());
    EXPECT_EQ(Explosion->Location, (FVector{990, 0, 0, 0}));
    EXPECT_EQ(Explosion->Owner, Shot);
    EXPECT_NE(Shot->RuntimeFlags & RF_Dormant, 0u) << "back in its pool";
    ASSERT_EQ(Shot->Noises.size(), 1u);
    EXPECT_EQ(Shot->Noises[0].first, 18);
}

TEST_F(GameProjectiles, TheRocketTracesAsItselfAndKeepsTheMaterialOnlyWhenAsked)
{
    UClass* RocketClass = ScriptClass("GPRocket", ATestKVTRocket::StaticClass(), {});
    ATestKVTRocket* Rocket = Place<ATestKVTRocket>(RocketClass, "GPRocket0", {0, 0, 0, 0});
    Rocket->SpawnLink = appPointerToWord(World->PlayerPawn);
    HitOnSegment(Target, {30, 0, 0, 0});
    // Here 0 reports a hit and 1 a clear line, the reverse of ProcessImpact.
    EXPECT_EQ(Rocket->TraceSegment(kLaserFrom, kLaserTo), 0);
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    EXPECT_EQ(World->Traces.Traces[0].Source, Rocket) << "not its instigator";
    EXPECT_EQ(World->Traces.Traces[0].TraceFlags, PROJ_SegmentTraceFlags);
    EXPECT_EQ(Rocket->HitActor, Target);
    EXPECT_EQ(Rocket->HitLocation, (FVector{30, 0, 0, 0}));
    EXPECT_EQ(Rocket->TraceDetail, nullptr);

    // A set material field asks for the material and takes the hit's, here none.
    Rocket->TraceDetail = reinterpret_cast<UMaterial*>(Target);
    // TraceDetail now holds an actor's address, not a material's. It serves as a non-null marker
    // and must not be read through.
    HitOnSegment(Target, {30, 0, 0, 0});
    Rocket->TraceSegment(kLaserFrom, kLaserTo);
    EXPECT_EQ(World->Traces.Traces[1].TraceFlags, PROJ_SegmentTraceFlags | PROJ_TraceMaterialFlag);
    EXPECT_EQ(Rocket->TraceDetail, nullptr);
    EXPECT_EQ(Rocket->TraceSegment(kLaserFrom, kLaserTo), 1) << "a clear line";
}

TEST_F(GameProjectiles, TheRocketBlastCreditsItsInstigatorAndSkipsQueryIgnoredActors)
{
    UClass* RocketClass = ScriptClass("GPRocket", ATestKVTRocket::StaticClass(), {});
    ATestKVTRocket* Rocket = Place<ATestKVTRocket>(RocketClass, "GPRocket0", {0, 0, 0, 0});
    World->Level->AddActorInPool(Rocket);
    Rocket->RuntimeFlags &= ~RF_Dormant;
    Rocket->SpawnLink = appPointerToWord(World->PlayerPawn);
    Rocket->Damage = 50;
    Rocket->DamageKindOther = 7;
    // With 0 here, full damage goes to actors whose surface reaches the blast point.
    Rocket->InnerRadius = 0.0f;
    Rocket->OuterRadius = 80.0f;
    Rocket->OuterDamageScale = 0.3f;
    Rocket->HitLocation = {500, 0, 0, 0}; // the query's centre only
    // Inside its cylinder around the blast point; at OuterRadius from its
    // surface; just beyond; and one the queries ignore.
    ATestShotTarget* Around = Place<ATestShotTarget>(TargetClass, "GPAround", {0, 3, 0, 0});
    // 3 away less radius 10 is below zero, so it is inside and takes the full 50.
    Around->CollisionRadius = 10.0f;
    ATestShotTarget* Edge = Place<ATestShotTarget>(TargetClass, "GPEdge", {0, 0, 90, 0});
    // 90 - 10 = 80, exactly OuterRadius, so still hit: 50 x 0.3 = 15.
    Edge->CollisionRadius = 10.0f;
    ATestShotTarget* Beyond = Place<ATestShotTarget>(TargetClass, "GPBeyond", {0, 0, -90.5f, 0});
    // 90.5 - 10 = 80.5, past OuterRadius and skipped.
    Beyond->CollisionRadius = 10.0f;
    ATestShotTarget* Ignored = Place<ATestShotTarget>(TargetClass, "GPIgnored", {0, 1, 0, 0});
    Ignored->RuntimeFlags |= RF_Dormant; // bQueryIgnored
    for (AActor* A : {static_cast<AActor*>(Around), static_cast<AActor*>(Edge), static_cast<AActor*>(Beyond),
                      static_cast<AActor*>(Ignored)})
        Collision->RadiusHits.push_back(FScriptedCollision::Record(A, 0.0f));

    // The blast point is the origin passed here, not HitLocation at X 500; measured from there,
    // all four targets would be out of range.
    Rocket->OnProjectileHit(Target, {0, 0, 0, 0}, {1, 0, 0, 0}, nullptr, 0);
    const std::vector<FNotedEvent> Hits = Notes.Named("TakeDamage");
    ASSERT_EQ(Hits.size(), 2u);
    EXPECT_EQ(Hits[0].Receiver, Around);
    const FTakeDamageParms Near = Hits[0].As<FTakeDamageParms>();
    EXPECT_EQ(Near.Amount, 50);
    EXPECT_EQ(Near.Instigator, World->PlayerPawn);
    EXPECT_EQ(Near.DamageKind, 7);
    EXPECT_EQ(Near.HitNormal, (FVector{0, 1, 0, 0})) << "from the blast point";
    EXPECT_EQ(Hits[1].Receiver, Edge);
    EXPECT_EQ(Hits[1].As<FTakeDamageParms>().Amount, 15);
    EXPECT_NE(Rocket->RuntimeFlags & RF_Dormant, 0u);
    ASSERT_EQ(Rocket->Noises.size(), 1u);
    EXPECT_EQ(Rocket->Noises[0].first, 18);
}

TEST_F(GameProjectiles, AStunBoltMarksItsHitAndDrawsWithItsOpacity)
{
    ATestKVTStunBolt* Bolt = World->AddActor<ATestKVTStunBolt>("GPStun");
    const s32 Damage = Bolt->Damage;
    Bolt->OnProjectileHit(Target, {30, 0, 0, 0}, {1, 0, 0, 0}, nullptr, 1);
    EXPECT_NE(Bolt->AttachFlags & AF_Fading, 0u);
    EXPECT_EQ(Bolt->StunBoltFlags, STUNBOLT_Hit);
    EXPECT_EQ(Bolt->Damage, Damage);
    // The bolt's class has no event noting, so what this shows is that Target was sent no
    // TakeDamage.
    EXPECT_TRUE(Notes.Events.empty());
}

} // namespace

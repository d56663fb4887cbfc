// The game's projectiles: the battle-suit laser's one rebound off a
// deflector, its damage on a hit and at rest; the big shot's full and scaled
// radius damage, explosion, return to its pool and noise.
#include "game/korvath.h"
#include "game/projectiles.h"

#include "framework/gameplay/projectile_events.h"
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/world/tests/support/move_fixture.h"

#include "core/base/address_word.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct FShotEvent
{
    UObject* Receiver;
    std::string Name;
    FTakeDamageParms Parms; // the first bytes of any block
};

struct FShotLog
{
    std::vector<FShotEvent> Events;
    u8 ImmunityAnswer = 0;
    std::vector<std::string> Names() const
    {
        std::vector<std::string> Out;
        for (const FShotEvent& E : Events)
            Out.push_back(E.Name);
        return Out;
    }
    std::vector<FShotEvent> Named(const char* Name) const
    {
        std::vector<FShotEvent> Out;
        for (const FShotEvent& E : Events)
            if (E.Name == Name) Out.push_back(E);
        return Out;
    }
};

size_t ShotParmsSize(const std::string& Name)
{
    if (Name == "TakeDamage") return sizeof(FTakeDamageParms);
    if (Name == "IsActorImmune") return sizeof(FIsActorImmuneParms);
    if (Name == "InitRebound") return sizeof(FInitReboundParms);
    if (Name == "InitSurfaceRebound") return sizeof(FInitSurfaceReboundParms);
    if (Name == "NotifyBounce") return sizeof(FVector);
    return sizeof(float);
}

template <class TBase> class TShotNoting : public TBase
{
public:
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Function || !Log) return;
        FShotEvent Event{this, Function->GetName(), {}};
        if (Parms) std::memcpy(&Event.Parms, Parms, ShotParmsSize(Event.Name));
        Log->Events.push_back(Event);
        if (Event.Name == "IsActorImmune" && Parms)
            static_cast<FIsActorImmuneParms*>(Parms)->Answer = Log->ImmunityAnswer;
    }
    void MakeNoise(u8 Kind, const FVector& At, float Loudness, float Radius) override
    {
        (void)At, (void)Loudness;
        Noises.push_back({Kind, Radius});
    }
    FShotLog* Log = nullptr;
    std::vector<std::pair<u8, float>> Noises;
};

class ATestKVTLaser : public TShotNoting<TNeutralActorSlots<AKVTBattleSuitLaser>>
{
    DECLARE_CLASS(ATestKVTLaser, AKVTBattleSuitLaser, 0, Core)
public:
    ATestKVTLaser() {}
};

class ATestKVTBigShot : public TShotNoting<TNeutralActorSlots<AKVTDrumoBigShot>>
{
    DECLARE_CLASS(ATestKVTBigShot, AKVTDrumoBigShot, 0, Core)
public:
    ATestKVTBigShot() {}
};

class ATestKVTRocket : public TShotNoting<TNeutralActorSlots<AKVTRocket>>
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

class ATestKVTShotTarget : public TShotNoting<TNeutralActorSlots<ATargetable>>
{
    DECLARE_CLASS(ATestKVTShotTarget, ATargetable, 0, Core)
public:
    ATestKVTShotTarget() {}
};

class ATestKVTExplosion : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(ATestKVTExplosion, AActor, 0, Core)
public:
    ATestKVTExplosion() {}
};

const FVector kLaserFrom{0, 0, 0, 0};
const FVector kLaserTo{100, 0, 0, 0};

class GameProjectiles : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        RegisterTarsisEventNames();
        RegisterKorvathEventNames();
        World = std::make_unique<FFrameworkWorld>(Pkg, "GP");
        World->Traces.bClearByDefault = true;
        SavedCollision = World->Level->CollisionStructure;
        Collision = FScriptedCollision::Place();
        World->Level->CollisionStructure = Collision;
        LaserClass = ScriptClass("GPLaser", ATestKVTLaser::StaticClass(),
                                 {"IsActorImmune", "InitRebound", "InitSurfaceRebound"});
        TargetClass = ScriptClass("GPTarget", ATestKVTShotTarget::StaticClass(),
                                  {"TakeDamage", "GetDamageMul", "NotifyBounce"});
        Laser = Place<ATestKVTLaser>(LaserClass, "GPLaser0", {0, 0, 0, 0});
        Laser->Damage = 10;
        Laser->HeavyHitDamage = 20;
        Laser->MomentumTransfer = 100;
        Laser->DamageKindOther = 5;
        Laser->DamageKindPawn = 6;
        Laser->DamagePerSecond = 30.0f;
        Laser->LaunchLocation = {-100, 0, 0, 0};
        Laser->ReboundLocation = {-7, 0, 0, 0};
        Laser->MaxRebounds = 1;
        Laser->AttachFlags |= AF_Movable;
        Laser->Owner = World->Player;
        Target = Place<ATestKVTShotTarget>(TargetClass, "GPTarget0", {30, 0, 0, 0});
        Target->ListFlags |= LF_TakesProjectileDamage;
    }
    void TearDown() override
    {
        delete World->Level->CollisionStructure;
        World->Level->CollisionStructure = SavedCollision;
        World.reset();
        EventRecorderTest::TearDown();
    }
    UClass* ScriptClass(const char* Name, UClass* Native, std::initializer_list<const char*> Events)
    {
        UClass* Class = MakeClass(Name, Native);
        for (const char* Event : Events)
            AddRecordingHandler(Class, Event);
        FinishClass(Class);
        Class->Defaults = Native->Defaults;
        return Class;
    }
    template <class T> T* Place(UClass* Class, const char* Name, const FVector& Location)
    {
        T* Actor = static_cast<T*>(UObject::CreateObject(Class, Pkg, N(Name), 0, nullptr, GErrorDevice, 0));
        Actor->Level = World->Level;
        Actor->LevelInfo = World->Info;
        Actor->LevelIndex = World->Level->Actors.AddItem(Actor);
        Actor->Location = Location;
        if constexpr (requires { Actor->Log; }) Actor->Log = &Log;
        return Actor;
    }
    void HitOnSegment(AActor* Actor, const FVector& Location)
    {
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Actor, Location, {-1, 0, 0, 0}, 0.5f));
    }

    FShotLog Log;
    std::unique_ptr<FFrameworkWorld> World;
    FCollisionStructure* SavedCollision = nullptr;
    FScriptedCollision* Collision = nullptr;
    UClass* LaserClass = nullptr;
    UClass* TargetClass = nullptr;
    ATestKVTLaser* Laser = nullptr;
    ATestKVTShotTarget* Target = nullptr;
};

TEST_F(GameProjectiles, TheLaserMissesWithoutAHit)
{
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f), 0);
    EXPECT_TRUE(Log.Events.empty());
}

TEST_F(GameProjectiles, ALaserOffADeflectorSpawnsOneReboundBoltThenOnlyComesToRest)
{
    ATestKVTLaser* Copy = Place<ATestKVTLaser>(LaserClass, "GPLaserCopy", {999, 0, 0, 0});
    World->Level->AddActorInPool(Copy);
    Target->AttachFlags |= AF_ReflectsProjectiles;
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f), 1);
    EXPECT_EQ(Laser->ReboundProjectile, Copy);
    EXPECT_EQ(Copy->Location, (FVector{-7, 0, 0, 0})) << "at the pool spawn slot";
    EXPECT_EQ(Copy->Owner, World->Player);
    EXPECT_EQ(Log.Names(), std::vector<std::string>{"InitRebound"});
    EXPECT_EQ(Laser->LaserFlags, LASER_Rebounded | LASER_AtRest);
    EXPECT_EQ(Laser->Location, (FVector{20, 0, 0, 0})) << "10 units back toward the launch";

    // The second hit spawns nothing more and damages nothing.
    Log.Events.clear();
    Copy->Location = {999, 0, 0, 0};
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f), 1);
    EXPECT_TRUE(Log.Events.empty());
    EXPECT_EQ(Copy->Location, (FVector{999, 0, 0, 0}));
}

TEST_F(GameProjectiles, ASurfaceDeflectorHearsTheBounceAndTheReboundCarriesItsMultiplier)
{
    ATestKVTLaser* Copy = Place<ATestKVTLaser>(LaserClass, "GPLaserCopy", {999, 0, 0, 0});
    World->Level->AddActorInPool(Copy);
    Target->AttachFlags |= AF_ReflectsProjectiles;
    Target->ListFlags |= LF_SurfaceRebound;
    Target->ReboundValue = 0.25f;
    Laser->SpawnLink = appPointerToWord(World->PlayerPawn);
    HitOnSegment(Target, {30, 0, 0, 0});
    Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.1f);
    EXPECT_EQ(Log.Names(), (std::vector<std::string>{"NotifyBounce", "GetDamageMul", "InitSurfaceRebound"}));
    FVector Bounce;
    std::memcpy(&Bounce, &Log.Events[0].Parms, sizeof(FVector));
    EXPECT_EQ(Bounce, (FVector{30, 0, 0, 0}));
    FInitSurfaceReboundParms Surface;
    std::memcpy(&Surface, &Log.Events[2].Parms, sizeof(Surface));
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
    ASSERT_EQ(Log.Named("TakeDamage").size(), 1u);
    const FTakeDamageParms First = Log.Named("TakeDamage")[0].Parms;
    EXPECT_EQ(First.Amount, 10);
    EXPECT_EQ(First.Instigator, World->PlayerPawn);
    EXPECT_EQ(First.DamageKind, 5);
    EXPECT_EQ(First.Momentum, (FVector{100, 0, 0, 0}));
    EXPECT_EQ(Laser->LaserFlags, LASER_AtRest);
    EXPECT_EQ(Laser->Location, (FVector{20, 0, 0, 0}));

    // At rest: 30 per second; a short step truncates to nothing.
    struct FCase
    {
        float Delta;
        s32 Amount;
    };
    for (const FCase& C : {FCase{0.5f, 15}, FCase{0.02f, 0}})
    {
        Log.Events.clear();
        HitOnSegment(Target, {30, 0, 0, 0});
        Laser->ProcessImpact(kLaserFrom, kLaserTo, C.Delta);
        ASSERT_EQ(Log.Named("TakeDamage").size(), 1u) << C.Delta;
        EXPECT_EQ(Log.Named("TakeDamage")[0].Parms.Amount, C.Amount) << C.Delta;
    }

    // Immunity 2 ends the impact early; an undamageable actor gets kind 128.
    Log.Events.clear();
    Log.ImmunityAnswer = 2;
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_EQ(Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.5f), 0);
    EXPECT_TRUE(Log.Named("TakeDamage").empty());
    Target->ListFlags &= ~LF_TakesProjectileDamage;
    HitOnSegment(Target, {30, 0, 0, 0});
    Laser->ProcessImpact(kLaserFrom, kLaserTo, 0.5f);
    ASSERT_EQ(Log.Named("TakeDamage").size(), 1u);
    EXPECT_EQ(Log.Named("TakeDamage")[0].Parms.DamageKind, 128);
    EXPECT_EQ(Log.Named("TakeDamage")[0].Parms.Amount, 10);
}

TEST_F(GameProjectiles, ALaserThatReturnsToItsPoolDoesNotComeToRest)
{
    World->Level->AddActorInPool(Laser);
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
    ATestKVTExplosion* Explosion = World->AddActor<ATestKVTExplosion>("GPBoom");
    World->Level->AddActorInPool(Explosion);
    Shot->ExplosionClass = ATestKVTExplosion::StaticClass();
    Shot->Damage = 40;
    Shot->InnerRadius = 0.75f;
    Shot->OuterRadius = 100.0f;
    Shot->ExtraQueryRadius = 50.0f;
    Shot->OuterDamageScale = 0.5f;
    Shot->HitLocation = {1000, 0, 0, 0};
    struct FCase
    {
        float Distance, Radius;
        s32 Amount; // -1: skipped
    };
    // 0.5 from the hit counts as 1.0 (beyond InnerRadius 0.75, so scaled);
    // exactly at OuterRadius is scaled.
    const FCase Cases[] = {{0.5f, 5.0f, 40},   {0.5f, 0.0f, 20},   {0.7f, 0.5f, 40},   {60.0f, 10.0f, 20},
                           {100.0f, 0.0f, 20}, {100.5f, 0.0f, -1}, {120.0f, 20.0f, 20}};
    std::vector<ATestKVTShotTarget*> Targets;
    for (const FCase& C : Cases)
    {
        ATestKVTShotTarget* T = Place<ATestKVTShotTarget>(
            TargetClass, ("GPNear" + std::to_string(Targets.size())).c_str(), {1000, C.Distance, 0, 0});
        T->CollisionRadius = C.Radius;
        Targets.push_back(T);
        Collision->RadiusHits.push_back(FScriptedCollision::Record(T, 0.0f));
    }
    // A parked actor in reach is left alone.
    ATestKVTShotTarget* Parked = Place<ATestKVTShotTarget>(TargetClass, "GPParked", {1000, 0, 0, 0});
    Parked->RuntimeFlags |= RF_Dormant;
    Collision->RadiusHits.push_back(FScriptedCollision::Record(Parked, 0.0f));

    Shot->OnProjectileHit(Target, {990, 0, 0, 0}, {1, 0, 0, 0}, nullptr, 1);
    EXPECT_EQ(Collision->LastRadius, 150.0f);
    const std::vector<FShotEvent> Hits = Log.Named("TakeDamage");
    size_t Next = 0;
    for (size_t i = 0; i < Targets.size(); i++)
    {
        if (Cases[i].Amount < 0) continue;
        ASSERT_LT(Next, Hits.size());
        EXPECT_EQ(Hits[Next].Receiver, Targets[i]) << i;
        EXPECT_EQ(Hits[Next].Parms.Amount, Cases[i].Amount) << i;
        EXPECT_EQ(Hits[Next].Parms.Instigator, nullptr);
        EXPECT_EQ(Hits[Next].Parms.DamageKind, 128);
        EXPECT_EQ(Hits[Next].Parms.HitLocation, Targets[i]->Location);
        EXPECT_EQ(Hits[Next].Parms.Momentum, (FVector{0, 1, 0, 0}));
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
    EXPECT_EQ(Rocket->TraceSegment(kLaserFrom, kLaserTo), 0);
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    EXPECT_EQ(World->Traces.Traces[0].Source, Rocket) << "not its instigator";
    EXPECT_EQ(World->Traces.Traces[0].TraceFlags, PROJ_SegmentTraceFlags);
    EXPECT_EQ(Rocket->HitActor, Target);
    EXPECT_EQ(Rocket->HitLocation, (FVector{30, 0, 0, 0}));
    EXPECT_EQ(Rocket->TraceDetail, nullptr);

    // A set material field asks for the material and takes the hit's, here none.
    Rocket->TraceDetail = reinterpret_cast<UMaterial*>(Target);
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
    Rocket->InnerRadius = 0.0f;
    Rocket->OuterRadius = 80.0f;
    Rocket->OuterDamageScale = 0.3f;
    Rocket->HitLocation = {500, 0, 0, 0}; // the query's centre only
    // Inside its cylinder around the blast point; at OuterRadius from its
    // surface; just beyond; and one the queries ignore.
    ATestKVTShotTarget* Around = Place<ATestKVTShotTarget>(TargetClass, "GPAround", {0, 3, 0, 0});
    Around->CollisionRadius = 10.0f;
    ATestKVTShotTarget* Edge = Place<ATestKVTShotTarget>(TargetClass, "GPEdge", {0, 0, 90, 0});
    Edge->CollisionRadius = 10.0f;
    ATestKVTShotTarget* Beyond = Place<ATestKVTShotTarget>(TargetClass, "GPBeyond", {0, 0, -90.5f, 0});
    Beyond->CollisionRadius = 10.0f;
    ATestKVTShotTarget* Ignored = Place<ATestKVTShotTarget>(TargetClass, "GPIgnored", {0, 1, 0, 0});
    Ignored->RuntimeFlags |= RF_Dormant; // bQueryIgnored
    for (AActor* A : {static_cast<AActor*>(Around), static_cast<AActor*>(Edge), static_cast<AActor*>(Beyond),
                      static_cast<AActor*>(Ignored)})
        Collision->RadiusHits.push_back(FScriptedCollision::Record(A, 0.0f));

    Rocket->OnProjectileHit(Target, {0, 0, 0, 0}, {1, 0, 0, 0}, nullptr, 0);
    const std::vector<FShotEvent> Hits = Log.Named("TakeDamage");
    ASSERT_EQ(Hits.size(), 2u);
    EXPECT_EQ(Hits[0].Receiver, Around);
    EXPECT_EQ(Hits[0].Parms.Amount, 50);
    EXPECT_EQ(Hits[0].Parms.Instigator, World->PlayerPawn);
    EXPECT_EQ(Hits[0].Parms.DamageKind, 7);
    EXPECT_EQ(Hits[0].Parms.HitNormal, (FVector{0, 1, 0, 0})) << "from the blast point";
    EXPECT_EQ(Hits[1].Receiver, Edge);
    EXPECT_EQ(Hits[1].Parms.Amount, 15);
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
    EXPECT_TRUE(Log.Events.empty());
}

} // namespace

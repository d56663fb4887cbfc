// Projectiles: the impact's timing along a segment (and a segment of no
// length), rebounds off reflecting actors and surfaces, damage with health
// fractions, immunity, damage kinds and deflection off pawns, the hit report
// and the return to the pool; the cached hit prediction; the blaster bolt's
// shield, impact effects and thrown pawns; the two natives.
#include "framework/gameplay/projectile_events.h"
#include "framework/gameplay/projectiles.h"
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"
#include "framework/tests/support/projectile_doubles.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/runtime/engine.h"
#include "core/base/address_word.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{

// One OnProjectileHit call copied by value, so a test can count the reports and compare their
// arguments after ProcessImpact has returned. The two pointers are only borrowed.
struct FReportedHit
{
    AActor* Other;
    FVector Location;
    FVector Direction;
    UMaterial* Detail;
    // 1 for an ordinary damaging hit, 2 when the damage exceeds HeavyHitDamage, 0 for world
    // geometry or an actor that takes no projectile damage. The bolt tests pass the same values by
    // hand to choose an effect.
    s32 Kind;
};

// The projectile with its hit report replaced by a recorder. The override does not call the
// parent's version, so a report in the Projectiles tests has no effect beyond the entry in
// Reports. DECLARE_CLASS names AEProjectile as the parent although the C++ bases are the helper
// templates.
class ATestProjectile : public TEventNoting<TNeutralActorSlots<AEProjectile>>
{
    DECLARE_CLASS(ATestProjectile, AEProjectile, 0, Core)
public:
    ATestProjectile() {}
    void OnProjectileHit(AActor* Other, const FVector& At, const FVector& Direction, UMaterial* Detail,
                         s32 Kind) override
    {
        Reports.push_back({Other, At, Direction, Detail, Kind});
    }
    std::vector<FReportedHit> Reports;
};

// Unlike ATestProjectile this keeps the bolt's own OnProjectileHit, because the bolt tests call it
// directly and check what it does to effects, shields and controllers.
class ATestBlasterBolt : public TEventNoting<TNeutralActorSlots<AEBlasterBolt>>
{
    DECLARE_CLASS(ATestBlasterBolt, AEBlasterBolt, 0, Core)
public:
    ATestBlasterBolt() {}
};

class ATestShotPawn : public TEventNoting<TEPawnSlots<AEPawn>>
{
    DECLARE_CLASS(ATestShotPawn, AEPawn, 0, Core)
public:
    ATestShotPawn() {}
};

class ATestShotController : public TEventNoting<TNeutralActorSlots<AEPlayerController>>
{
    DECLARE_CLASS(ATestShotController, AEPlayerController, 0, Core)
public:
    ATestShotController() {}
};

// The segment lies on X and is 100 long, so a hit's X reads as a percentage of the way and the
// flight's direction is exactly (1, 0, 0).
const FVector kShotStart{0, 0, 0, 0};
const FVector kShotEnd{100, 0, 0, 0};
const FVector kUp{0, 0, 1, 0};

// Places one shot at the segment's start, its shooter behind it and a damageable target 30 units
// ahead. Traces are scripted: a test first queues the answer of the next trace, then calls the
// projectile, then reads the noted events, the reports and the recorded traces.
class Projectiles : public ProjectileWorldTest
{
protected:
    Projectiles() : ProjectileWorldTest("PJ") {}
    void SetUp() override
    {
        ProjectileWorldTest::SetUp();
        // The names listed with each class are the script events that the tests look for in Notes.
        ProjectileClass = ScriptClass("PJShot", ATestProjectile::StaticClass(),
                                      {"IsActorImmune", "InitRebound", "InitSurfaceRebound"});
        TargetClass = ScriptClass("PJTarget", ATestShotTarget::StaticClass(), {"TakeDamage", "GetDamageMul"});
        PawnClass = ScriptClass("PJPawn", ATestShotPawn::StaticClass(), {"TakeDamage"});
        Shot = Place<ATestProjectile>(ProjectileClass, "PJShot0", {0, 0, 0, 0});
        // 10 stays under the heavy threshold of 20, so hits report kind 1 until a test raises
        // Damage above 20.
        Shot->Damage = 10;
        Shot->HeavyHitDamage = 20;
        Shot->MomentumTransfer = 1000;
        // The two kinds differ, so the kind in a noted TakeDamage tells whether the pawn branch or
        // the other-actor branch chose it.
        Shot->DamageKindOther = 5;
        Shot->DamageKindPawn = 6;
        // Behind the start on the line of flight, so a step back toward the launch runs along
        // negative X.
        Shot->LaunchLocation = {-100, 0, 0, 0};
        // Without this flag an impact neither calls OnProjectileHit nor sends the projectile back
        // to its pool.
        Shot->HitReportFlags = PROJ_ReportHits;
        Shooter = Place<ATestShotPawn>(PawnClass, "PJShooter", {-200, 0, 0, 0});
        // The instigator is stored as a word rather than a pointer, and 0 means there is none.
        Shot->SpawnLink = appPointerToWord(Shooter);
        Shot->AttachFlags |= AF_Movable;
        Shooter->KindFlags |= KF_Pawn;
        Target = Place<ATestShotTarget>(TargetClass, "PJTarget0", {30, 0, 0, 0});
        Target->ListFlags |= LF_TakesProjectileDamage;
        // An odd value makes truncation visible: half of 7 is 3.5, which must arrive as 3.
        Target->Health = 7;
    }
    // The first "TakeDamage" noted, if any.
    std::optional<FTakeDamageParms> Damage() const
    {
        // Find gives the first match, so a test that lands several hits has to clear Notes.Events
        // in between or it reads the older damage again.
        const FNotedEvent* E = Notes.Find("TakeDamage");
        if (!E) return std::nullopt;
        return E->As<FTakeDamageParms>();
    }
    // Sets what a script event returns when the code under test calls it. The bytes must have the
    // layout of the event's return value: one byte for IsActorImmune, the four bytes of a float
    // for GetDamageMul.
    void Answer(const char* Event, std::vector<u8> Bytes) { Notes.Answers[Event] = std::move(Bytes); }
    // A parked copy of the projectile's class for rebounds to take.
    ATestProjectile* PoolCopy()
    {
        // X = 999 is far from the segment, so a copy later found at the rebound point must have
        // been moved there.
        ATestProjectile* Copy = Place<ATestProjectile>(ProjectileClass, "PJShotCopy", {999, 0, 0, 0});
        World->Level->AddActorInPool(Copy);
        return Copy;
    }

    UClass* ProjectileClass = nullptr;
    UClass* TargetClass = nullptr;
    UClass* PawnClass = nullptr;
    ATestProjectile* Shot = nullptr;
    ATestShotPawn* Shooter = nullptr;
    ATestShotTarget* Target = nullptr;
};

TEST_F(Projectiles, TheImpactWaitsUntilTheFlightReachesTheHit)
{
    // Nothing hit: the whole segment's time.
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f));
    EXPECT_FLOAT_EQ(Shot->TimeToImpact, 0.4f);
    EXPECT_EQ(Shot->HitActor, nullptr);

    // 30% along: 0.12 s; earlier the hit is forgotten and traced again.
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 0.11f));
    EXPECT_NEAR(Shot->TimeToImpact, 0.12f, 1e-6f);
    EXPECT_EQ(Shot->HitActor, nullptr);
    EXPECT_EQ(Notes.Find("TakeDamage"), nullptr);
    const size_t TracesBefore = World->Traces.Traces.size();
    // The first queued answer was used up by the trace above, so the renewed trace needs its own.
    HitOnSegment(Target, {30, 0, 0, 0});
    // 0.13 is past the 0.12 at which the hit is due, so this call both traces and lands the hit.
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 0.13f));
    EXPECT_EQ(World->Traces.Traces.size(), TracesBefore + 1);
    ASSERT_TRUE(Damage());
    EXPECT_EQ(Shot->HitActor, Target) << "kept after a damage impact";

    // 20% along: 0.08 s; an earlier call keeps the hit, the next one lands
    // it without tracing.
    Notes.Events.clear();
    // The landed hit left HitActor set. With it set the next call would land the old hit and never
    // trace the new segment, so tests clear it between hits.
    Shot->HitActor = nullptr;
    HitOnSegment(Target, {20, 0, 0, 0});
    // 0.05 falls short of 0.08, so nothing lands yet, but this time the actor stays in HitActor.
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 0.05f));
    EXPECT_NEAR(Shot->TimeToImpact, 0.08f, 1e-6f);
    EXPECT_EQ(Shot->HitActor, Target);
    EXPECT_EQ(Notes.Find("TakeDamage"), nullptr);
    const size_t TracesKept = World->Traces.Traces.size();
    // The time is again 0.05, still below 0.08, yet the hit lands because it was kept from the
    // previous call.
    Shot->ProcessImpact(kShotStart, kShotEnd, 0.05f);
    EXPECT_EQ(World->Traces.Traces.size(), TracesKept);
    EXPECT_TRUE(Damage());
}

// With start and end equal there is no length to divide by and no direction to normalize. The time
// must come out as 0, so that even an elapsed time of 0 lands the hit, and the direction as the
// zero vector, which also makes the momentum zero.
TEST_F(Projectiles, ASegmentOfNoLengthHitsAtOnce)
{
    // The time to the hit divides by the segment's length: none here.
    HitOnSegment(Target, kShotStart);
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotStart, 0.0f));
    EXPECT_EQ(Shot->TimeToImpact, 0.0f);
    ASSERT_TRUE(Damage());
    EXPECT_EQ(Damage()->Momentum, kZeroVector) << "a hit at the start gives no momentum";
    ASSERT_EQ(Shot->Reports.size(), 1u);
    EXPECT_EQ(Shot->Reports[0].Direction, kZeroVector);
}

// Calls TraceSegment directly. It traces even while HitActor holds the result of an earlier trace;
// reusing a kept hit is up to ProcessImpact.
TEST_F(Projectiles, TheSegmentIsTracedForTheInstigatorWithTheMaterialWhenAsked)
{
    HitOnSegment(Target, {30, 0, 0, 0});
    Shot->TraceSegment(kShotStart, kShotEnd);
    ASSERT_FALSE(World->Traces.Traces.empty());
    EXPECT_EQ(World->Traces.Traces.back().Source, Shooter);
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, PROJ_SegmentTraceFlags);
    EXPECT_EQ(Shot->HitActor, Target);
    EXPECT_EQ(Shot->HitLocation, (FVector{30, 0, 0, 0}));

    UMaterial* Material = new (Pkg, N("PJMaterial")) UShader;
    FScriptedTraces::FTraceAnswer Hit = FScriptedTraces::Blocked(Target, {40, 0, 0, 0}, {-1, 0, 0, 0}, 0.4f);
    Hit.Hit.Material = Material;
    // The trace's bone index is what ends up in HitItem.
    Hit.Hit.Bone = 7;
    World->Traces.QueueTrace(Hit);
    Shot->SpawnLink = 0;
    // A TraceDetail that is set before the trace is the request for the material: it adds
    // PROJ_TraceMaterialFlag to the usual flags. After the trace the same field holds the material
    // that was hit.
    Shot->TraceDetail = Material;
    Shot->TraceSegment(kShotStart, kShotEnd);
    EXPECT_EQ(World->Traces.Traces.back().Source, Shot) << "without an instigator";
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, PROJ_SegmentTraceFlags | PROJ_TraceMaterialFlag);
    EXPECT_EQ(Shot->TraceDetail, Material);
    EXPECT_EQ(Shot->HitItem, 7);
}

// Each row lands one fresh hit. The amount is Damage, or Health × HealthDamageFraction once the
// fraction is above 0.001, and is never sent below 0. The reported kind turns to 2 only when the
// damage is strictly greater than HeavyHitDamage.
TEST_F(Projectiles, DamageFollowsHealthFractionsHeavyHitsAndDamageKinds)
{
    struct FCase
    {
        s32 Damage;
        float Fraction;
        s32 ExpectedAmount;
        s32 ExpectedKind;
    };
    const FCase Cases[] = {
        {10, 0.0f, 10, 1},   // plain damage
        {20, 0.0f, 20, 1},   // equal to the heavy threshold: not heavy
        {21, 0.0f, 21, 2},   // above it
        {10, 0.5f, 3, 1},    // Health 7 × 0.5, truncated
        {10, 0.001f, 10, 1}, // at the floor the fraction is unused
        {-4, 0.0f, 0, 1},    // negative damage is none
    };
    for (const FCase& Case : Cases)
    {
        // All three are reset for each row: Damage() reads the first event, the report count is
        // compared with 1, and a HitActor left from the previous row would suppress the trace.
        Notes.Events.clear();
        Shot->Reports.clear();
        Shot->HitActor = nullptr;
        Shot->Damage = Case.Damage;
        Shot->HealthDamageFraction = Case.Fraction;
        HitOnSegment(Target, {30, 0, 0, 0});
        EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f));
        ASSERT_TRUE(Damage()) << Case.Damage;
        EXPECT_EQ(Damage()->Amount, Case.ExpectedAmount) << Case.Damage << " " << Case.Fraction;
        EXPECT_EQ(Damage()->DamageKind, 5) << "the other-actor kind";
        EXPECT_EQ(Damage()->Instigator, Shooter);
        // MomentumTransfer times the unit direction: 1000 × (1, 0, 0).
        EXPECT_EQ(Damage()->Momentum, (FVector{1000, 0, 0, 0}));
        EXPECT_EQ(Damage()->HitLocation, (FVector{30, 0, 0, 0}));
        EXPECT_EQ(Damage()->bRebounded, 0u);
        ASSERT_EQ(Shot->Reports.size(), 1u);
        EXPECT_EQ(Shot->Reports[0].Kind, Case.ExpectedKind) << Case.Damage;
        EXPECT_EQ(Shot->Reports[0].Direction, (FVector{1, 0, 0, 0}));
        EXPECT_EQ(Shot->Reports[0].Other, Target);
    }
}

// Covers the choice of damage kind: DamageKindPawn for pawns flagged for it, and a fixed 128 for
// whatever takes no projectile damage.
TEST_F(Projectiles, PawnsTakeThePawnKindAndUndamageableActorsKind128)
{
    ATestShotPawn* Victim = Place<ATestShotPawn>(PawnClass, "PJVictim", {30, 0, 0, 0});
    Victim->ListFlags |= LF_TakesProjectileDamage;
    Victim->PawnFlags |= PAWN_UsesPawnDamageKind;
    HitOnSegment(Victim, {30, 0, 0, 0});
    Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f);
    ASSERT_TRUE(Damage());
    EXPECT_EQ(Damage()->DamageKind, 6);

    // A kind that is not positive sends nothing, but the hit is reported.
    Notes.Events.clear();
    Shot->Reports.clear();
    Shot->HitActor = nullptr;
    // Only the event is dropped for a kind of 0. The rest of the impact goes on, so the report
    // still arrives.
    Shot->DamageKindPawn = 0;
    HitOnSegment(Victim, {30, 0, 0, 0});
    Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f);
    EXPECT_FALSE(Damage());
    EXPECT_EQ(Shot->Reports.size(), 1u);

    // World geometry, or an actor that takes no projectile damage: the
    // projectile's damage with kind 128, hit kind 0.
    for (bool bWorld : {true, false})
    {
        Notes.Events.clear();
        Shot->Reports.clear();
        Shot->HitActor = nullptr;
        // Would give 3 if the fraction applied. The 10 expected below shows that this branch uses
        // the plain Damage.
        Shot->HealthDamageFraction = 0.5f;
        // Each pass leaves exactly one reason to refuse damage: first the runtime flag while the
        // list flag would allow it, then the missing list flag alone. Both fields are assigned,
        // not combined, so nothing carries over from the pass before.
        Target->RuntimeFlags = bWorld ? u32(RF_NoProjectileDamage) : 0u;
        Target->ListFlags = bWorld ? u32(LF_TakesProjectileDamage) : 0u;
        // Any earlier rebound shows up as bRebounded in the damage event; the count itself is not
        // sent.
        Shot->ReboundCount = 1;
        HitOnSegment(Target, {30, 0, 0, 0});
        Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f);
        ASSERT_TRUE(Damage());
        EXPECT_EQ(Damage()->Amount, 10);
        EXPECT_EQ(Damage()->DamageKind, 128);
        EXPECT_EQ(Damage()->bRebounded, 1u);
        // Immunity is not asked about on this branch, so script cannot zero the damage or stop the
        // impact here.
        EXPECT_EQ(Notes.Find("IsActorImmune"), nullptr);
        ASSERT_EQ(Shot->Reports.size(), 1u);
        EXPECT_EQ(Shot->Reports[0].Kind, 0);
    }
}

// IsActorImmune has two effective answers. With 1 the impact runs to its end with an amount of 0,
// so event, report and return to the pool still happen. With 2 the impact ends at once and none of
// them does.
TEST_F(Projectiles, ImmunityZeroesTheDamageOrStopsTheImpact)
{
    Shot->ProjectileFlags = PROJ_ReturnToPool;
    Answer("IsActorImmune", {1});
    HitOnSegment(Target, {30, 0, 0, 0});
    // True because the reported hit also sent the projectile back to its pool.
    EXPECT_TRUE(Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f));
    ASSERT_TRUE(Damage());
    EXPECT_EQ(Damage()->Amount, 0);
    EXPECT_EQ(Notes.Find("IsActorImmune")->As<FIsActorImmuneParms>().Other, Target);

    // A second projectile is needed because the first has just gone back to the pool.
    ATestProjectile* Second = Place<ATestProjectile>(ProjectileClass, "PJShot1", {0, 0, 0, 0});
    Second->HitReportFlags = PROJ_ReportHits;
    Second->ProjectileFlags = PROJ_ReturnToPool;
    Notes.Events.clear();
    Answer("IsActorImmune", {2});
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_FALSE(Second->ProcessImpact(kShotStart, kShotEnd, 1.0f));
    EXPECT_FALSE(Damage());
    EXPECT_TRUE(Second->Reports.empty());
    EXPECT_EQ(Second->RuntimeFlags & RF_Dormant, 0u) << "not pooled";
}

// Going back to the pool takes two flags together: PROJ_ReturnToPool on the projectile and
// PROJ_ReportHits in HitReportFlags. ProcessImpact returns true when it happens, which tells the
// caller that the projectile is dormant now.
TEST_F(Projectiles, AReportedHitReturnsTheProjectileToItsPool)
{
    World->Level->AddActorInPool(Shot);
    // Wakes the parked shot again. It is the only projectile in the pool, so the spawn must hand
    // back Shot itself, as the next check confirms.
    World->Level->SpawnActorFromPool(ProjectileClass, nullptr, kShotStart, {0, 0, 0}, nullptr);
    ASSERT_EQ(Shot->RuntimeFlags & RF_Dormant, 0u);
    Shot->ProjectileFlags = PROJ_ReturnToPool;
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_TRUE(Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f));
    EXPECT_NE(Shot->RuntimeFlags & RF_Dormant, 0u);

    // Unreported hits keep the projectile out.
    World->Level->SpawnActorFromPool(ProjectileClass, nullptr, kShotStart, {0, 0, 0}, nullptr);
    Shot->HitReportFlags = 0;
    Shot->HitActor = nullptr;
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f));
    // Still the one report from the first impact; the second added none.
    EXPECT_TRUE(Shot->Reports.size() == 1u);
    EXPECT_EQ(Shot->RuntimeFlags & RF_Dormant, 0u);
}

// A rebound needs a reflecting actor, a projectile that can rebound and ReboundCount below
// MaxRebounds. The projectile then moves back from the hit, takes a copy of its class from the
// pool, places it there and tells script through InitRebound or InitSurfaceRebound. It forgets the
// hit, and no damage or report follows. The count is read here but not raised: that is left to the
// script event, so this test sets it by hand.
TEST_F(Projectiles, AReflectingActorReboundsAFreshCopyWhileScriptCountsBelowTheLimit)
{
    ATestProjectile* Copy = PoolCopy();
    Target->AttachFlags |= AF_ReflectsProjectiles;
    Shot->ListFlags |= LF_CanRebound;
    Shot->MaxRebounds = 2;
    Shot->Owner = Shooter;
    HitOnSegment(Target, {30, 0, 0, 0});
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f));
    EXPECT_EQ(Shot->HitActor, nullptr);
    // From the hit at 30 toward the launch at -100 is along negative X, so 10 units back gives 30
    // - 10 = 20.
    EXPECT_EQ(Shot->ReboundLocation, (FVector{20, 0, 0, 0})) << "10 units back toward the launch";
    EXPECT_EQ(Shot->Location, Shot->ReboundLocation);
    EXPECT_EQ(Shot->ReboundProjectile, Copy);
    EXPECT_EQ(Copy->Location, Shot->ReboundLocation);
    EXPECT_EQ(Copy->Rotation, (FRotator{0, 0, 0}));
    EXPECT_EQ(Copy->Owner, Shooter);
    // The whole list is compared, which also shows that neither IsActorImmune nor TakeDamage was
    // sent.
    EXPECT_EQ(Notes.Names(), (std::vector<std::string>{"InitRebound"}));
    EXPECT_EQ(Notes.Events[0].Receiver, Shot);
    EXPECT_EQ(Notes.Events[0].As<FInitReboundParms>().Copy, Copy);
    EXPECT_TRUE(Shot->Reports.empty());

    // A surface rebound asks the surface for its multiplier.
    Notes.Events.clear();
    Target->ListFlags |= LF_SurfaceRebound;
    Target->ReboundValue = 0.75f;
    const float Multiplier = 1.5f;
    // The answer has to be raw bytes, so the float is copied into a buffer of its own size.
    std::vector<u8> Bytes(sizeof(float));
    std::memcpy(Bytes.data(), &Multiplier, sizeof(float));
    Answer("GetDamageMul", Bytes);
    HitOnSegment(Target, {30, 0, 0, 0});
    Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f);
    // The order matters: the multiplier has to be fetched first because it is an argument of
    // InitSurfaceRebound. That event replaces InitRebound and is not sent in addition to it.
    EXPECT_EQ(Notes.Names(), (std::vector<std::string>{"GetDamageMul", "InitSurfaceRebound"}));
    const FInitSurfaceReboundParms Surface = Notes.Events[1].As<FInitSurfaceReboundParms>();
    EXPECT_EQ(Surface.Copy, Copy);
    EXPECT_FLOAT_EQ(Surface.ReboundValue, 0.75f);
    EXPECT_EQ(Surface.Instigator, Shooter) << "the surface has no owner";
    EXPECT_FLOAT_EQ(Surface.Multiplier, 1.5f);
    Notes.Events.clear();
    // An owned surface passes on its owner as the instigator, so the rebounded shot counts as the
    // owner's and no longer as the shooter's.
    Target->Owner = World->Player;
    HitOnSegment(Target, {30, 0, 0, 0});
    Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f);
    EXPECT_EQ(Notes.Events[1].As<FInitSurfaceReboundParms>().Instigator, World->Player);

    // At the limit the reflecting actor is damaged like any other.
    Notes.Events.clear();
    // The count must be strictly below MaxRebounds: 2 of 2 is no longer enough.
    Shot->ReboundCount = 2;
    HitOnSegment(Target, {30, 0, 0, 0});
    Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f);
    EXPECT_TRUE(Damage());
    EXPECT_EQ(Notes.Find("InitRebound"), nullptr);

    // A hit where it was launched rebounds from the hit point itself.
    Notes.Events.clear();
    Shot->ReboundCount = 0;
    // The damage impact just above kept its hit, whereas the rebounds before it had cleared
    // theirs.
    Shot->HitActor = nullptr;
    // Launch and hit coincide, so there is no direction to step back along and the 10 units are
    // left out.
    Shot->LaunchLocation = {30, 0, 0, 0};
    HitOnSegment(Target, {30, 0, 0, 0});
    Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f);
    EXPECT_EQ(Shot->ReboundLocation, (FVector{30, 0, 0, 0}));
}

// A pawn that is hit for an amount of 0 can turn the shot away although it has no reflecting flag.
// This shares the rebound path, so LF_CanRebound and a free rebound are still needed, and neither
// damage nor a report is sent.
TEST_F(Projectiles, AHarmlessKeptHitOnAPawnWithoutAnEffectDeflects)
{
    ATestProjectile* Copy = PoolCopy();
    ATestShotPawn* Victim = Place<ATestShotPawn>(PawnClass, "PJVictim", {20, 0, 0, 0});
    Victim->ListFlags |= LF_TakesProjectileDamage;
    Shot->ListFlags |= LF_CanRebound;
    Shot->MaxRebounds = 1;
    // Answer 1 brings the amount down to 0, which is what makes the hit harmless.
    Answer("IsActorImmune", {1});
    // The hit is kept from an earlier call.
    HitOnSegment(Victim, {20, 0, 0, 0});
    // A hit at 20 is due at 0.08 s. Time 0 only stores it, and the call with 0.1 lands it.
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 0.0f));
    ASSERT_EQ(Shot->HitActor, Victim);
    EXPECT_FALSE(Shot->ProcessImpact(kShotStart, kShotEnd, 0.1f));
    EXPECT_EQ(Notes.Names(), (std::vector<std::string>{"IsActorImmune", "InitRebound"}));
    EXPECT_EQ(Shot->ReboundProjectile, Copy);
    EXPECT_EQ(Shot->HitActor, nullptr);
    EXPECT_TRUE(Shot->Reports.empty());

    // The projectile's effect time lands on the pawn first: no deflection.
    Notes.Events.clear();
    // Landing a kept hit first writes this time into the pawn's EffectTimer. The timer is then no
    // longer 0 when the deflection is considered, so the harmless hit goes through as damage of 0
    // and is reported.
    Shot->PawnEffectTime = 2.0f;
    HitOnSegment(Victim, {20, 0, 0, 0});
    Shot->ProcessImpact(kShotStart, kShotEnd, 0.0f);
    Shot->ProcessImpact(kShotStart, kShotEnd, 0.1f);
    EXPECT_FLOAT_EQ(Victim->EffectTimer, 2.0f);
    ASSERT_TRUE(Damage());
    EXPECT_EQ(Damage()->Amount, 0);
    EXPECT_EQ(Shot->Reports.size(), 1u);

    // A hit traced in this call writes no effect time.
    Victim->EffectTimer = 0.0f;
    Shot->HitActor = nullptr;
    HitOnSegment(Victim, {20, 0, 0, 0});
    // Time 1.0 lands the hit in the same call that traced it, so it was never a kept hit and the
    // timer stays at 0.
    Shot->ProcessImpact(kShotStart, kShotEnd, 1.0f);
    EXPECT_EQ(Victim->EffectTimer, 0.0f);
}

// PredictHit makes one long trace through the level, remembers the actor it found and afterwards
// tests short segments against that actor alone. This saves a level trace for each segment, but
// the answer for a segment is only an actor hit within it.
TEST_F(Projectiles, APredictionTracesTheRestOfTheFlightOnceThenTestsTheCachedActor)
{
    Target->CollisionRadius = 20.0f;
    Target->CollisionHeight = 50.0f;
    // With a radius of 20 the side facing the shot is at X = 480, where both the queued trace and
    // the later cylinder test put the hit.
    Target->Location = {500, 0, 0, 0};
    // The target's collision is the engine's cylinder primitive.
    ASSERT_NE(World->Level->Engine, nullptr);
    World->Level->Engine->DefaultPrimitive = new (Pkg, N("PJCylinder")) UPrimitive;
    Shot->Velocity = {1000, 0, 0, 0};
    // Velocity × LifeRemaining gives the rest of the flight: 1000 × 2 = 2000 units from the start,
    // the end expected of the trace below.
    Shot->LifeRemaining = 2.0f;

    // Nothing cached and no retrace asked for: no trace at all.
    const size_t Before = World->Traces.Traces.size();
    EXPECT_EQ(Shot->PredictHit(kShotStart, kShotEnd), nullptr);
    EXPECT_EQ(World->Traces.Traces.size(), Before);

    // The level trace runs to where the flight ends; a hit beyond End is
    // cached but not answered.
    Shot->PredictFlags = PROJ_RetracePrediction;
    // 480 lies beyond the segment's end at 100, so the actor is stored but the call still answers
    // null.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Target, {480, 0, 0, 0}, {-1, 0, 0, 0}, 0.2f));
    EXPECT_EQ(Shot->PredictHit(kShotStart, kShotEnd), nullptr);
    ASSERT_EQ(World->Traces.Traces.size(), Before + 1);
    EXPECT_EQ(World->Traces.Traces.back().End, (FVector{2000, 0, 0, 0}));
    EXPECT_EQ(World->Traces.Traces.back().Source, Shooter);
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, PROJ_PredictTraceFlags);
    EXPECT_EQ(Shot->PredictedHitActor, Target);
    EXPECT_EQ(Shot->PredictedHitLocation, (FVector{480, 0, 0, 0}));
    // The request is cleared by the trace it caused, so the following calls use the cache until
    // someone sets the flag again.
    EXPECT_EQ(Shot->PredictFlags & PROJ_RetracePrediction, 0u);

    // Later segments test only the cached actor's cylinder.
    const FVector Near{400, 0, 0, 0}, Far{600, 0, 0, 0};
    EXPECT_EQ(Shot->PredictHit(kShotStart, kShotEnd), nullptr);
    // From 400 to 600 the segment crosses the cylinder, while 0 to 100 stops well short of it. The
    // trace count checked below shows that no level trace was used for either.
    EXPECT_EQ(Shot->PredictHit(Near, Far), Target);
    EXPECT_NEAR(Shot->HitLocation.X, 480.0f, 0.5f);
    EXPECT_EQ(World->Traces.Traces.size(), Before + 1);

    // A hit closer than End is answered at once; without prediction the
    // trace ends at End.
    World->Info->ModeFlags |= LIF_NoHitPrediction;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Target, {50, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    EXPECT_EQ(Shot->PredictHit(kShotStart, kShotEnd), Target);
    EXPECT_EQ(World->Traces.Traces.back().End, kShotEnd);
    EXPECT_EQ(Shot->HitLocation, (FVector{50, 0, 0, 0}));
    // A clear trace keeps the cache.
    EXPECT_EQ(Shot->PredictHit(kShotStart, kShotEnd), nullptr);
    EXPECT_EQ(Shot->PredictedHitActor, Target);
}

// Adds a bolt, a pawn with a controller to receive its events and one parked effect for each
// impact case. The tests call OnProjectileHit directly, so kind and direction are chosen freely
// and no trace or timing is involved.
class BlasterBolts : public Projectiles
{
protected:
    void SetUp() override
    {
        Projectiles::SetUp();
        BoltClass = ScriptClass("PJBolt", ATestBlasterBolt::StaticClass(), {"IsActorImmune"});
        Bolt = Place<ATestBlasterBolt>(BoltClass, "PJBolt0", {0, 0, 0, 0});
        Bolt->SpawnLink = appPointerToWord(Shooter);
        Bolt->Rotation = {0, 100, 0};
        ControllerClass = ScriptClass("PJController", ATestShotController::StaticClass(), {"SpawnShield"});
        Controller = Place<ATestShotController>(ControllerClass, "PJController0", {0, 0, 0, 0});
        Victim = Place<ATestShotPawn>(PawnClass, "PJVictim", {30, 0, 0, 0});
        Victim->Controller = Controller;
        // The order fixes the indices used below: 0 light, 1 heavy, 2 wall, 3 override.
        for (const char* Name : {"PJLight", "PJHeavy", "PJWall", "PJOverride"})
        {
            UClass* Class = ScriptClass(Name, ATestImpactEffect::StaticClass(), {});
            Effects.push_back(Class);
            auto* Parked = static_cast<AActor*>(UObject::CreateObject(
                Class, Pkg, N((std::string(Name) + "0").c_str()), 0, nullptr, GErrorDevice, 0));
            Parked->Level = World->Level;
            Parked->LevelInfo = World->Info;
            // The index returned by AddItem is stored in the actor so that both agree on its slot.
            // Being in Actors is also what lets EffectOf find the parked effect.
            Parked->LevelIndex = World->Level->Actors.AddItem(Parked);
            World->Level->AddActorInPool(Parked);
        }
        Bolt->ImpactEffectLight = Effects[0];
        Bolt->ImpactEffectHeavy = Effects[1];
        Bolt->ImpactEffectWall = Effects[2];
    }
    // The parked effect of Class (the one pooled actor of its pool).
    AActor* EffectOf(UClass* Class)
    {
        // Matches the exact class and not subclasses. Slots in Actors can be null, hence the check
        // before GetClass, and the result is null when no such actor exists.
        for (AActor* Actor : World->Level->Actors)
            if (Actor && Actor->GetClass() == Class) return Actor;
        return nullptr;
    }
    UClass* BoltClass = nullptr;
    UClass* ControllerClass = nullptr;
    ATestBlasterBolt* Bolt = nullptr;
    ATestShotController* Controller = nullptr;
    ATestShotPawn* Victim = nullptr;
    std::vector<UClass*> Effects;
};

// The bolt's TraceSegment goes through PredictHit. The recorded trace carries the prediction flags
// and not PROJ_SegmentTraceFlags, and the predicted actor becomes HitActor.
TEST_F(BlasterBolts, TheSegmentIsThePrediction)
{
    Bolt->PredictFlags = PROJ_RetracePrediction;
    World->Info->ModeFlags |= LIF_NoHitPrediction;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Target, {50, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    EXPECT_EQ(Bolt->TraceSegment(kShotStart, kShotEnd), 0);
    EXPECT_EQ(Bolt->HitActor, Target);
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, PROJ_PredictTraceFlags);
}

TEST_F(BlasterBolts, AReadyShieldTakesTheHitOfThePlayersPawn)
{
    Victim->KindFlags |= KF_PlayerKind;
    Victim->ListFlags |= LF_ShowsImpactEffects;
    // The second flag is there to show that only the shield's own bit is cleared when the shield
    // is used up.
    Controller->PlayerFlags = EPLAYER_ShieldReady | EPLAYER_NewGoal;
    Bolt->OnProjectileHit(Victim, {30, 0, 0, 0}, {1, 0, 0, 0}, nullptr, 1);
    ASSERT_EQ(Notes.Names(), (std::vector<std::string>{"SpawnShield"}));
    EXPECT_EQ(Notes.Events[0].Receiver, Controller);
    const FSpawnShieldParms Shield = Notes.Events[0].As<FSpawnShieldParms>();
    EXPECT_EQ(Shield.HitLocation, (FVector{30, 0, 0, 0}));
    EXPECT_EQ(Shield.BoltRotation, Bolt->Rotation);
    EXPECT_EQ(Controller->PlayerFlags, u32(EPLAYER_NewGoal));
    EXPECT_NE(EffectOf(Effects[0])->RuntimeFlags & RF_Dormant, 0u) << "no effect with the shield";

    // Not ready: the effect shows instead.
    Notes.Events.clear();
    // The same hit again: the ready flag is gone, so no second shield is asked for and kind 1
    // wakes the light effect.
    Bolt->OnProjectileHit(Victim, {30, 0, 0, 0}, {1, 0, 0, 0}, nullptr, 1);
    EXPECT_TRUE(Notes.Events.empty());
    EXPECT_EQ(EffectOf(Effects[0])->RuntimeFlags & RF_Dormant, 0u);
}

// Kind 2 wakes the heavy effect, 0 the wall effect and 1 the light one, each taken from its pool
// and placed at the hit. An override replaces the choice for any kind passed here. Only the wall
// effect is turned along the flight; the others keep a zero rotation.
TEST_F(BlasterBolts, ImpactEffectsFollowTheHitKindUnlessOverridden)
{
    Target->ListFlags |= LF_ShowsImpactEffects;
    // Along Y, because the direction must not convert to a zero rotation; otherwise a turned
    // effect could not be told from an unturned one.
    const FVector Direction{0, 1, 0, 0};
    Bolt->OnProjectileHit(Target, {30, 0, 0, 0}, Direction, nullptr, 2);
    AActor* Heavy = EffectOf(Effects[1]);
    EXPECT_EQ(Heavy->RuntimeFlags & RF_Dormant, 0u);
    EXPECT_EQ(Heavy->Location, (FVector{30, 0, 0, 0}));
    EXPECT_EQ(Heavy->Owner, Target);
    EXPECT_EQ(Heavy->Rotation, (FRotator{0, 0, 0}));
    Bolt->OnProjectileHit(Target, {35, 0, 0, 0}, Direction, nullptr, 0);
    AActor* Wall = EffectOf(Effects[2]);
    EXPECT_EQ(Wall->RuntimeFlags & RF_Dormant, 0u);
    EXPECT_EQ(Wall->Rotation, Direction.ToRotator()) << "turned along the flight";

    Bolt->ImpactEffectOverride = Effects[3];
    Bolt->OnProjectileHit(Target, {40, 0, 0, 0}, Direction, nullptr, 0);
    // Kind 0 would turn the wall effect, but its override stays unturned.
    EXPECT_EQ(EffectOf(Effects[3])->Rotation, (FRotator{0, 0, 0}));
    EXPECT_EQ(EffectOf(Effects[0])->RuntimeFlags & RF_Dormant, u32(RF_Dormant));

    // No effects on actors that show none.
    Target->ListFlags &= ~u32(LF_ShowsImpactEffects);
    Bolt->ImpactEffectOverride = nullptr;
    Bolt->OnProjectileHit(Target, {40, 0, 0, 0}, Direction, nullptr, 1);
    EXPECT_NE(EffectOf(Effects[0])->RuntimeFlags & RF_Dormant, 0u);
}

// A throw needs the bolt's flag, a throwable pawn with a controller and an instigator that is a
// pawn. The bolt does not move the pawn itself; it sends ThrowPawn to the pawn's controller.
TEST_F(BlasterBolts, ABoltThrowsAThrowablePawnThroughItsController)
{
    UClass* Class = ScriptClass("PJThrowController", ATestShotController::StaticClass(), {"ThrowPawn"});
    ATestShotController* Thrown = Place<ATestShotController>(Class, "PJThrowController0", {0, 0, 0, 0});
    Victim->Controller = Thrown;
    Victim->ListFlags |= LF_ShowsImpactEffects;
    Victim->KindFlags |= KF_Throwable;
    Shooter->KindFlags |= KF_Pawn;
    const FVector Direction{0, 1, 0, 0};
    // Without the bolt's flag, nothing is thrown.
    Bolt->OnProjectileHit(Victim, {30, 0, 0, 0}, Direction, nullptr, 1);
    EXPECT_TRUE(Notes.Events.empty());
    Bolt->BoltFlags = BOLT_ThrowsPawns;
    Bolt->OnProjectileHit(Victim, {30, 0, 0, 0}, Direction, nullptr, 1);
    ASSERT_EQ(Notes.Names(), (std::vector<std::string>{"ThrowPawn"}));
    EXPECT_EQ(Notes.Events[0].Receiver, Thrown);
    const FThrowPawnParms Throw = Notes.Events[0].As<FThrowPawnParms>();
    // The hit location plus 100 units along the flight: (30, 0, 0) + 100 × (0, 1, 0).
    EXPECT_EQ(Throw.Target, (FVector{30, 100, 0, 0}));
    EXPECT_EQ(Throw.Thrower, Shooter);
    EXPECT_EQ(Throw.Strength, 50);
    EXPECT_EQ(Throw.Zero[0] | Throw.Zero[1], 0);

    // No instigator: no throw.
    Notes.Events.clear();
    Bolt->SpawnLink = 0;
    Bolt->OnProjectileHit(Victim, {30, 0, 0, 0}, Direction, nullptr, 1);
    EXPECT_TRUE(Notes.Events.empty());
}

// Runs the two natives as script would call them, with the arguments given as script expressions.
// EndStepped shows that a native read exactly its own arguments and then stepped over the end
// marker; stopping early or late would leave the script reading from the wrong place.
TEST_F(Projectiles, TheNativesReadTheirArgumentsAndAnswer)
{
    alignas(16) u8 Locals[64] = {};
    FNativeCallHarness Harness(Resolver(), Locals);
    // Starts at a value the native cannot return, so the 0 below proves that the result was
    // written.
    u32 Result = 7;
    HitOnSegment(Target, {30, 0, 0, 0});
    FNativeCallResult R = Harness.Call(Shot, static_cast<FNativeFunction>(&AEProjectile::execProcessImpact),
                                       "VectorConst 0 0 0 VectorConst 100 0 0 FloatConst 0.05", &Result);
    EXPECT_TRUE(R.EndStepped) << R.Error;
    EXPECT_EQ(Result, 0u);
    EXPECT_NEAR(Shot->TimeToImpact, 0.12f, 1e-6f);

    // Seeded with a different actor for the same reason: Target can only come from the native.
    AActor* Answer = Shooter;
    Shot->PredictFlags = PROJ_RetracePrediction;
    Shot->Velocity = {1000, 0, 0, 0};
    Shot->LifeRemaining = 1.0f;
    // 1000 units of flight remain, so a hit at 30 is 0.03 of the way. It lies before the segment's
    // end at 100 and is therefore answered.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Target, {30, 0, 0, 0}, {-1, 0, 0, 0}, 0.03f));
    R = Harness.Call(Shot, static_cast<FNativeFunction>(&AEProjectile::execPredictHit),
                     "VectorConst 0 0 0 VectorConst 100 0 0", &Answer);
    EXPECT_TRUE(R.EndStepped) << R.Error;
    EXPECT_EQ(Answer, Target);
}

} // namespace

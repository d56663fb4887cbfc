// Particle emitters: the spawn rate and its carried fraction, bursts capped
// at the pool, the ring, placement by the owner, the bounded respawn of a
// particle born past its lifetime, zero lifetimes, curves and fades, bounds,
// the sprite and spark layers' records, reset without an owner, and the same
// particles from the same seed.
#include "engine/render/particle_emitter.h"

#include "engine/actor/tests/support/frand_script.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/gameplay/volumes.h"

#include "core/tests/support/object_fixture.h"
#include "core/tests/support/script_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Records every spawn's slot and time before the base fills it.
class URecordingParticleEmitter : public UParticleEmitter
{
    DECLARE_CLASS(URecordingParticleEmitter, UParticleEmitter, 0, Core)
public:
    URecordingParticleEmitter() {}
    // The base's repeat of a birth comes back through this override, so Spawns lists repeats as
    // well as direct calls.
    void SpawnParticle(s32 Slot, u32 InFlags, u32 SpawnFlags, const FVector& Offset, float Seconds) override
    {
        // Recorded before the base call, because that call may spawn again. The outer spawn
        // therefore comes ahead of its repeats.
        Spawns.push_back({Slot, Seconds});
        UParticleEmitter::SpawnParticle(Slot, InFlags, SpawnFlags, Offset, Seconds);
    }
    struct FSpawn
    {
        s32 Slot;
        float Seconds;
    };
    std::vector<FSpawn> Spawns;
};

// Fixture with one owner actor and emitters listed in its ParticleSystems. Tests set ranges with
// equal bounds so that random draws have one possible result, and step time by hand.
class ParticleEmitters : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Owner = new (Outer(), FName::FromText("Owner", 1)) AEmitter;
    }
    void TearDown() override
    {
        // Empties the owner's list so that it holds no emitter while the object system is torn
        // down.
        Owner->ParticleSystems.Empty();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("ParticleTests", 1)); }
    // A box-shaped emitter with a pool of Pool, a fixed lifetime and no
    // spread anywhere, owned by Owner.
    template <class T = URecordingParticleEmitter> T* Make(s32 Pool, float Lifetime = 5.0f)
    {
        const std::string Name = "E" + std::to_string(Count++);
        T* E = new (Outer(), FName::FromText(Name.c_str(), 1)) T;
        E->ConfiguredMaxParticles = Pool;
        E->LifetimeRange = {Lifetime, Lifetime};
        // An index of -1 means that no other emitter lends a position or velocity.
        E->LocationFromEmitter = E->VelocityFromEmitter = E->OtherEmitterC = -1;
        E->Initialize(Pool);
        // Set after Initialize, which clears it. Without an owner the emitter neither spawns nor
        // updates.
        E->Owner = Owner;
        // The order of creation gives each emitter its index in this list, which
        // LocationFromEmitter refers to.
        Owner->ParticleSystems.AddItem(E);
        return E;
    }
    static s32 Alive(const UParticleEmitter* E)
    {
        s32 N = 0;
        for (s32 i = 0; i < E->ActiveSlots; i++)
            N += (E->Particles[i].ParticleFlags & PF_Alive) ? 1 : 0;
        return N;
    }

    AEmitter* Owner = nullptr;
    s32 Count = 0;
    const FVector Zero = {0, 0, 0, 0};
};

TEST_F(ParticleEmitters, TenPerSecondOverTwentiethsSpawnsEverySecondFrameAndCarriesTheFraction)
{
    URecordingParticleEmitter* E = Make(20);
    // 10 a second x 0.05 s is half a particle a frame. The first frame keeps 0.5, the second
    // reaches 1.0, spawns one and keeps 0.
    E->InitialParticlesPerSecond = 10.0f;
    std::vector<s32> Slots;
    std::vector<float> Fractions;
    for (s32 Frame = 0; Frame < 6; Frame++)
    {
        E->UpdateParticles(0.05f);
        Slots.push_back(E->ActiveSlots);
        Fractions.push_back(E->SpawnFraction);
    }
    EXPECT_EQ(Slots, (std::vector<s32>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(Fractions, (std::vector<float>{0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f}));
    // Born at the frame's end, flagged to skip its first age step.
    ASSERT_FALSE(E->Spawns.empty());
    // The second frame's particle completes exactly as the frame ends, so it has no time to catch
    // up.
    EXPECT_NEAR(E->Spawns[0].Seconds, 0.0f, 1e-6f);
    EXPECT_EQ(E->SpawnCount, 3);
}

TEST_F(ParticleEmitters, RatesUseThePoolStateAndTheAutomaticRateWhileFilling)
{
    URecordingParticleEmitter* E = Make(4, 2.0f);
    // Used until the pool has filled: 20 x 0.05 is one particle a frame, so four frames fill the
    // four slots.
    E->InitialParticlesPerSecond = 20.0f; // one a frame
    E->ParticlesPerSecond = 40.0f;        // two a frame once full
    for (s32 i = 0; i < 4; i++)
        E->UpdateParticles(0.05f);
    EXPECT_EQ(E->ActiveSlots, 4);
    const size_t Before = E->Spawns.size();
    E->UpdateParticles(0.05f);
    // Once the pool is full the other rate applies, 40 x 0.05 = 2. The lifetime of 2 s keeps all
    // the earlier particles alive, so the new ones take over slots 0 and 1.
    EXPECT_EQ(E->Spawns.size() - Before, 2u);
    EXPECT_EQ(E->NextParticle, 2) << "the ring replaced the two oldest";

    URecordingParticleEmitter* A = Make(10, 1.0f);
    A->EmitterFlags |= PEF_AutomaticRate; // 10 / mean lifetime 1 = 10 a second
    // A rate this high would fill all ten slots in the half second. Ending with 5 shows that the
    // automatic rate replaces it.
    A->InitialParticlesPerSecond = 1000.0f;
    A->UpdateParticles(0.5f);
    EXPECT_EQ(A->ActiveSlots, 5);
}

TEST_F(ParticleEmitters, ABurstIsCappedAtThePoolAndNothingSpawnsWithoutARateOrOwner)
{
    URecordingParticleEmitter* E = Make(8);
    // The arguments are the carried fraction, the rate and the elapsed time. The total is 0.25 +
    // 1000 x 1 = 1000.25, so 1000 are due, 8 fit in the pool and 0.25 is returned. The particles
    // over the cap are dropped, not carried.
    EXPECT_FLOAT_EQ(E->SpawnParticles(0.25f, 1000.0f, 1.0f), 0.25f);
    EXPECT_EQ(E->Spawns.size(), 8u);
    EXPECT_EQ(E->ActiveSlots, 8);
    // Eight spawns in a pool of eight bring the ring back to its first slot.
    EXPECT_EQ(E->NextParticle, 0);
    // Each particle at its own moment: 1/1000 s apart, the newest at the end.
    EXPECT_NEAR(E->Spawns[0].Seconds, 1.0f + 0.00025f - 0.001f, 1e-5f);
    // Seconds is the time left to the end of the frame. The first particle has 1 + 0.00025 - 0.001
    // = 0.99925 s and each later one 0.001 s less.
    EXPECT_NEAR(E->Spawns[1].Seconds - E->Spawns[0].Seconds, -0.001f, 1e-6f);

    E->Spawns.clear();
    // With no rate the carried 0.5 is dropped too: the result is 0, not the old fraction. The same
    // holds without an owner.
    EXPECT_EQ(E->SpawnParticles(0.5f, 0.0f, 1.0f), 0.0f);
    E->Owner = nullptr;
    EXPECT_EQ(E->SpawnParticles(0.5f, 100.0f, 1.0f), 0.0f);
    EXPECT_TRUE(E->Spawns.empty());
    // A negative total spawns nothing and keeps a fraction in [0, 1).
    E->Owner = Owner;
    // The total is -0.5 + 0.25 = -0.25. Rounding down gives -1 whole particles, and what remains
    // above it is 0.75.
    EXPECT_FLOAT_EQ(E->SpawnParticles(-0.5f, 1.0f, 0.25f), 0.75f);
    EXPECT_TRUE(E->Spawns.empty());
}

TEST_F(ParticleEmitters, ResetDropsTheOwnerAndNothingSpawnsOrUpdatesUntilItIsSetAgain)
{
    URecordingParticleEmitter* E = Make(8);
    // 100 x 0.05 s gives the 5 particles expected before the reset and again after it.
    E->InitialParticlesPerSecond = 100.0f;
    E->ResetRangeA = {3.0f, 3.0f};
    E->ResetRangeB = {7.0f, 7.0f};
    E->UpdateParticles(0.05f);
    ASSERT_EQ(E->ActiveSlots, 5);
    // Dirties the state that Reset has to clear, so the zeros checked below are not just the
    // starting values.
    E->bStopSpawning = 1;
    E->EmitterFlags |= PEF_Finished | PEF_WarmedUp;

    E->Reset();
    EXPECT_EQ(E->Owner, nullptr);
    EXPECT_EQ(E->ActiveSlots, 0);
    EXPECT_EQ(E->NextParticle, 0);
    EXPECT_EQ(E->SpawnCount, 0);
    EXPECT_EQ(E->bStopSpawning, 0u);
    EXPECT_EQ(E->EmitterFlags & (PEF_Finished | PEF_WarmedUp), 0u);
    // Equal bounds on ResetRangeA and ResetRangeB make these two values certain.
    EXPECT_EQ(E->ResetValueA, 3.0f);
    EXPECT_EQ(E->ResetValueB, 7.0f);

    E->Spawns.clear();
    EXPECT_EQ(E->UpdateParticles(0.05f), 0);
    // A direct spawn is also ignored without an owner. The recorder still notes the call, so the
    // emitter's own counters are checked instead.
    E->SpawnParticle(0, 0, 0, Zero, 0.0f);
    EXPECT_EQ(E->ActiveSlots, 0);
    EXPECT_EQ(E->SpawnCount, 0) << "the spawn did nothing";
    E->Owner = Owner;
    // Giving the owner back is enough to start again, because Reset leaves the rate and the other
    // settings alone.
    EXPECT_EQ(E->UpdateParticles(0.05f), 5);
}

TEST_F(ParticleEmitters, InitializeAndCleanUpSizeThePoolAndCopyTheInitVector)
{
    URecordingParticleEmitter* E = Make(3);
    // Initialize copies the vector, so it is filled before the call.
    E->InitVector[0] = 11;
    E->InitVector[3] = 44;
    E->Initialize(6);
    EXPECT_EQ(E->Particles.Num(), 6);
    EXPECT_EQ(E->MaxParticles, 6);
    EXPECT_EQ(E->InitVectorCopy[0], 11u);
    EXPECT_EQ(E->InitVectorCopy[3], 44u);
    EXPECT_NE(E->EmitterFlags & PEF_Initialised, 0u);
    EXPECT_EQ(E->Owner, nullptr) << "Initialize resets";
    E->CleanUp();
    EXPECT_EQ(E->Particles.Num(), 0);
    EXPECT_EQ(E->EmitterFlags & PEF_Initialised, 0u);
    // A negative size is taken as zero.
    E->Initialize(-4);
    EXPECT_EQ(E->Particles.Num(), 0);
    EXPECT_EQ(E->MaxParticles, 0);
}

TEST_F(ParticleEmitters, PlacementAddsTheOwnerItsMotionTheSpawnOffsetAndTheExtraOffset)
{
    Owner->Location = {100, 200, 300, 0};
    Owner->Velocity = {10, 0, 0, 0};
    URecordingParticleEmitter* E = Make(4, 10.0f);
    E->StartOffset = {1, 2, 3, 0};
    // Offsets X only, so the case that skips it differs from the first in X alone.
    E->SpawnOffset[0] = 5;
    const FVector Extra = {0, 0, 1000, 0};
    // In the first case X is 100 + 1 + 5 plus two seconds of the owner's speed 10, which is 126.
    // PSF_NoOwnerPlace drops both the owner's location and its motion, and coordinate spaces 1 and
    // 2 leave them out without a flag.
    struct
    {
        u8 Space;
        u32 SpawnFlags;
        FVector Expected;
    } Cases[] = {
        {0, 0, {100 + 1 + 5 + 10 * 2, 202, 1303, 0}},
        {0, PSF_NoOwnerPlace, {1 + 5, 2, 1003, 0}},
        {0, PSF_NoSpawnOffset, {100 + 1 + 10 * 2, 202, 1303, 0}},
        {1, 0, {6, 2, 1003, 0}},
        {2, 0, {6, 2, 1003, 0}},
    };
    for (const auto& C : Cases)
    {
        E->CoordinateSpace = C.Space;
        // Born 2 s before the end of the frame, well inside the lifetime of 10, so the birth is
        // not repeated.
        E->SpawnParticle(0, 0, C.SpawnFlags, Extra, 2.0f);
        const FParticle& P = E->Particles[0];
        EXPECT_EQ(P.Location, C.Expected) << int(C.Space) << " " << C.SpawnFlags;
        EXPECT_EQ(P.SpawnLocation, C.Expected);
        EXPECT_EQ(P.Age, 2.0f);
        EXPECT_EQ(P.ParticleFlags, u32(PF_Alive));
        EXPECT_EQ(P.SubImage, -1);
    }
}

TEST_F(ParticleEmitters, VelocityGetsTheAccelerationRotationAndStartDirection)
{
    Owner->Location = {0, 0, 0, 0};
    URecordingParticleEmitter* E = Make(2, 10.0f);
    E->StartOffset = {0, 10, 0, 0};
    E->StartVelocityRange = {{4, 4}, {0, 0}, {0, 0}};
    E->Acceleration = {0, 0, -10, 0};
    E->RotationSource = 2;
    E->RotationOffset = {0, 16384, 0}; // a quarter turn of yaw: X goes to Y
    E->SpawnParticle(0, 0, 0, Zero, 0.5f);
    const FParticle& P = E->Particles[0];
    EXPECT_NEAR(P.Velocity.X, 0.0f, 1e-3f);
    EXPECT_NEAR(P.Velocity.Y, 4.0f, 1e-3f);
    // Half a second of acceleration at -10 is added at birth.
    EXPECT_NEAR(P.Velocity.Z, -5.0f, 1e-3f);
    // The start position turned too, then moved by the velocity for 0.5 s.
    EXPECT_NEAR(P.Location.X, -10.0f, 1e-3f);
    EXPECT_NEAR(P.Location.Y, 2.0f, 1e-3f);
    // The move uses the velocity after the acceleration was added: -5 x 0.5 = -2.5. Likewise the
    // turned offset (-10, 0, 0) gains 4 x 0.5 = 2 in Y.
    EXPECT_NEAR(P.Location.Z, -2.5f, 1e-3f);

    // Mode 3 adds a start speed along the direction away from the owner.
    E->RotationSource = 0;
    // Rotation, acceleration and start velocity are all cleared, so only the start speed can
    // contribute to the result.
    E->Acceleration = Zero;
    E->StartVelocityRange = {{0, 0}, {0, 0}, {0, 0}};
    E->VelocityMode = 3;
    E->StartSpeedRange = {7, 7};
    Owner->Location = {0, 0, 0, 0};
    E->CoordinateSpace = 1;
    E->SpawnParticle(1, 0, 0, Zero, 0.0f);
    // StartOffset is still (0, 10, 0), so the direction away from the owner is +Y and the speed of
    // 7 goes there whole.
    EXPECT_NEAR(E->Particles[1].Velocity.Y, 7.0f, 1e-5f);
}

TEST_F(ParticleEmitters, ABirthPastTheLifetimeRespawnsInPlaceAndTheRepeatsAreBounded)
{
    URecordingParticleEmitter* E = Make(2, 1.0f);
    E->SpawnParticle(1, PF_SkipAge, 0, Zero, 5.5f);
    // One repeat is enough, because the remainder of 5.5 over the lifetime of 1 is taken at once,
    // not one lifetime at a time.
    ASSERT_EQ(E->Spawns.size(), 2u);
    EXPECT_EQ(E->Spawns[1].Slot, 1);
    EXPECT_FLOAT_EQ(E->Spawns[1].Seconds, 0.5f);
    EXPECT_FLOAT_EQ(E->Particles[1].Age, 0.5f);
    EXPECT_EQ(E->Particles[1].ParticleFlags, u32(PF_Alive)) << "the repeat takes particle flags 0";

    // An initial age above the lifetime can never be born young enough: the
    // repeat gives up after a bounded number of tries.
    E->Spawns.clear();
    E->InitialAgeRange = {3.0f, 3.0f};
    E->SpawnParticle(0, 0, 0, Zero, 0.0f);
    // The first call and 16 repeats. Without a bound, an initial age of 3 against a lifetime of 1
    // would repeat for ever.
    EXPECT_EQ(E->Spawns.size(), 17u);
    EXPECT_EQ(E->EmitterFlags & PEF_Finished, 0u);
}

TEST_F(ParticleEmitters, AZeroLifetimeHasAgeZeroSizeFactorOneAndRespawnsWithTimeZero)
{
    URecordingParticleEmitter* E = Make(1, 1.0f);
    E->LifetimeRange = {0.0f, 1.0f};
    E->EmitterFlags |= PEF_UseSizeCurve | PEF_Respawn;
    // With this point a size of 2 would become 8, so a result of 2 shows that the curve was not
    // read.
    E->SizeCurve.AddItem({0.0f, 4.0f}); // 4 at normalised age 0 for a real lifetime
    E->StartSizeRange = {{2, 2}, {2, 2}, {2, 2}};
    {
        // The lifetime is the tenth draw (box 3, colour scale 3, velocity 3).
        ScopedFrandScript Script({}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f});
        // A draw of 1 picks the low end of the lifetime range, 0. The braces end the script here,
        // so it does not feed later draws.
        E->SpawnParticle(0, 0, 0, Zero, 0.0f);
    }
    // The spawn fills the slot but does not move the ring, so the slot is made active by hand.
    E->ActiveSlots = 1;
    ASSERT_EQ(E->Particles[0].Lifetime, 0.0f);
    E->Spawns.clear();
    {
        // The update takes one draw of its own before the respawn, so the lifetime is now the
        // eleventh.
        ScopedFrandScript Script({}, {0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f});
        E->UpdateParticles(0.05f);
    }
    ASSERT_EQ(E->Spawns.size(), 1u);
    // There is no remainder to take over a lifetime of zero, so the repeat starts at time 0.
    EXPECT_EQ(E->Spawns[0].Seconds, 0.0f);
    EXPECT_EQ(E->Particles[0].Lifetime, 0.0f);
    EXPECT_EQ(E->Particles[0].Size.X, 2.0f) << "size factor 1";

    // A real lifetime reads the curve at normalised age 0.
    E->LifetimeRange = {1.0f, 1.0f};
    E->EmitterFlags &= ~u32(PEF_Respawn);
    E->SpawnParticle(0, PF_SkipAge, 0, Zero, 0.0f);
    E->UpdateParticles(0.0f);
    // The start size 2 times the curve's 4 at age 0.
    EXPECT_EQ(E->Particles[0].Size.X, 8.0f);
    EXPECT_EQ(E->MaxSizeScale, 4.0f);
}

TEST_F(ParticleEmitters, CurvesBlendFromTheirPredecessorAndEndAtOne)
{
    URecordingParticleEmitter* E = Make(1);
    // The curve has no point at 0, so the stretch before this one blends from an implied value of
    // 1: at 0.25 it is halfway from 1 to 3, which is 2.
    E->SizeCurve.AddItem({0.5f, 3.0f});
    E->SizeCurve.AddItem({1.0f, 5.0f});
    const struct
    {
        float X, Size;
    } Sizes[] = {{0.0f, 1.0f}, {0.25f, 2.0f}, {0.5f, 3.0f}, {0.75f, 4.0f}, {1.0f, 5.0f}, {1.5f, 1.0f}};
    // Between the points, 0.75 is halfway from 3 to 5. Past the last point, 1.5 gives the neutral
    // 1, not the last value 5.
    for (const auto& S : Sizes)
        EXPECT_FLOAT_EQ(E->SizeCurveAt(S.X), S.Size) << S.X;

    E->ColorCurve.AddItem({0.5f, FColor{55, 155, 255, 5}});
    // Halfway from white to the point: R is (255 + 55) / 2 = 155 and A is (255 + 5) / 2 = 130.
    const FColor Half = E->ColorCurveAt(0.25f);
    EXPECT_EQ(Half.R, 155);
    EXPECT_EQ(Half.G, 205);
    EXPECT_EQ(Half.B, 255);
    EXPECT_EQ(Half.A, 130);
    EXPECT_EQ(E->ColorCurveAt(0.75f).R, 255) << "white past the last point";
}

TEST_F(ParticleEmitters, FadesFollowTheColourMode)
{
    // A particle 3 s into a 4 s life, fading out from 2 s: weight 127.5.
    const struct
    {
        u8 Mode;
        float FadeOutStart;
        FColor Expected;
    } Cases[] = {
        {0, 2.0f, {127, 191, 255, 127}}, // 255 - 127.5 x the weight, truncated
        {1, 2.0f, {255, 255, 255, 127}},
        {2, 2.0f, {127, 127, 127, 128}}, // 255 - (127.5 truncated)
        {0, 4.0f, {255, 255, 255, 255}}, // start equal to the lifetime: no fade
    };
    for (const auto& C : Cases)
    {
        URecordingParticleEmitter* E = Make(1, 4.0f);
        // A colour scale of 1 leaves the base colour white, so any change in the result comes from
        // the fade.
        E->ColorScaleRange = {{1, 1}, {1, 1}, {1, 1}};
        E->EmitterFlags |= PEF_FadeOut;
        // When this equals the lifetime the fade has no length to divide by, and the last case
        // expects the colour untouched.
        E->FadeOutStart = C.FadeOutStart;
        // Red and alpha fade fully, green by half. In mode 0 green is 255 - 127.5 x 0.5 = 191.25,
        // cut to 191. Mode 1 fades only alpha, and mode 2 ignores these weights for the colour
        // channels.
        E->FadeOutColor[0] = 1.0f;
        E->FadeOutColor[1] = 0.5f;
        E->FadeOutColor[3] = 1.0f;
        E->ColorMode = C.Mode;
        // The initial age puts the particle at 3 s. The skip flag and the zero step below keep it
        // exactly there.
        E->InitialAgeRange = {3.0f, 3.0f};
        E->SpawnParticle(0, PF_SkipAge, 0, Zero, 0.0f);
        E->ActiveSlots = 1;
        E->UpdateParticles(0.0f);
        const FColor Got = E->Particles[0].Color;
        EXPECT_EQ(Got.R, C.Expected.R) << int(C.Mode);
        EXPECT_EQ(Got.G, C.Expected.G) << int(C.Mode);
        EXPECT_EQ(Got.B, C.Expected.B) << int(C.Mode);
        EXPECT_EQ(Got.A, C.Expected.A) << int(C.Mode);
    }
}

TEST_F(ParticleEmitters, ParticlesAgeMoveDieAndFinishTheEmitter)
{
    URecordingParticleEmitter* E = Make(2, 1.0f);
    E->StartVelocityRange = {{10, 10}, {0, 0}, {0, 0}};
    E->SpawnParticle(0, 0, 0, Zero, 0.0f);
    E->AdvanceRing();
    EXPECT_EQ(E->UpdateParticles(0.5f), 1);
    // Speed 10 over 0.5 s moves it 5, while OldLocation keeps the place before the step.
    EXPECT_FLOAT_EQ(E->Particles[0].Location.X, 5.0f);
    EXPECT_FLOAT_EQ(E->Particles[0].OldLocation.X, 0.0f);
    EXPECT_EQ(E->bBoundsValid, 1);
    EXPECT_FLOAT_EQ(E->BoundsMax.X, 5.0f);
    EXPECT_EQ(E->EmitterFlags & PEF_Finished, 0u);

    // The age reaches 1.1, past the lifetime of 1. With nothing alive there is nothing to bound,
    // so the bounds become invalid too.
    EXPECT_EQ(E->UpdateParticles(0.6f), 0);
    EXPECT_EQ(E->Particles[0].ParticleFlags & PF_Alive, 0u);
    EXPECT_EQ(E->bBoundsValid, 0);
    EXPECT_NE(E->EmitterFlags & PEF_Finished, 0u) << "nothing alive, no rate";

    // Velocity is clamped per axis and slows by the loss drawn each update;
    // a slow particle comes to rest and stops moving.
    URecordingParticleEmitter* S = Make(1, 100.0f);
    S->StartVelocityRange = {{10, 10}, {-10, -10}, {0, 0}};
    S->MaxVelocity[0] = 4.0f;
    S->VelocityLossRange = {{0.5f, 0.5f}, {0, 0}, {0, 0}};
    S->RestingSpeedSquared = 200.0f;
    S->SpawnParticle(0, 0, 0, Zero, 0.0f);
    S->AdvanceRing();
    S->UpdateParticles(1.0f);
    // The clamp comes before the loss: 10 is cut to 4, then loses half of itself in one second.
    // The other order would give 10 to 5 to 4.
    EXPECT_FLOAT_EQ(S->Particles[0].Velocity.X, 2.0f);
    // MaxVelocity is set for X only, so Y keeps its full speed.
    EXPECT_FLOAT_EQ(S->Particles[0].Velocity.Y, -10.0f);
    // The squared speed is now 2 x 2 + 10 x 10 = 104, below the limit of 200.
    EXPECT_NE(S->Particles[0].ParticleFlags & PF_Resting, 0u);
    const FVector Rested = S->Particles[0].Location;
    S->UpdateParticles(1.0f);
    EXPECT_EQ(S->Particles[0].Location, Rested);
}

TEST_F(ParticleEmitters, RelativeBoundsFollowTheOwnerAndOtherEmittersLendPositions)
{
    Owner->Location = {100, 0, 0, 0};
    Owner->Rotation = {0, 16384, 0};
    // Created first, so it is emitter 0 in the owner's list and the borrowing emitter below is 1.
    URecordingParticleEmitter* Source = Make(4, 10.0f);
    Source->StartOffset = {0, 0, 50, 0};
    Source->SpawnParticle(0, 0, 0, Zero, 0.0f);
    Source->AdvanceRing();

    URecordingParticleEmitter* E = Make(1, 10.0f);
    E->CoordinateSpace = 1;
    E->LocationFromEmitter = 7; // clamped to the last emitter by the update
    E->StartOffset = {10, 0, 0, 0};
    E->SpawnParticle(0, PF_SkipAge, 0, Zero, 0.0f);
    EXPECT_EQ(E->LocationFromEmitter, 7) << "the spawn skips an emitter that is not there";
    // In coordinate space 1 the location is relative to the owner, so the owner's 100 is absent.
    EXPECT_EQ(E->Particles[0].Location, (FVector{10, 0, 0, 0}));
    E->ActiveSlots = 1;
    E->UpdateParticles(0.0f);
    // The update brings 7 down to the last valid index, 1, which is this emitter itself.
    EXPECT_EQ(E->LocationFromEmitter, 1);
    // The bounds are in world space: the quarter turn takes (10, 0, 0) to (0, 10, 0), and adding
    // the owner's location gives (100, 10, 0).
    EXPECT_NEAR(E->BoundsMin.X, 100.0f, 1e-3f);
    EXPECT_NEAR(E->BoundsMin.Y, 10.0f, 1e-3f);

    E->LocationFromEmitter = 0;
    // The source has a single live particle, so there is no doubt which position is lent.
    E->SpawnParticle(0, PF_SkipAge, 0, Zero, 0.0f);
    // (The source particle 50 up at the owner) minus the owner: 50 up.
    EXPECT_EQ(E->Particles[0].Location, (FVector{10, 0, 50, 0}));
}

TEST_F(ParticleEmitters, ScaleMultipliesShapesSizesVelocitiesAndLimits)
{
    URecordingParticleEmitter* E = Make(1);
    E->BoxRange = {{1, 2}, {3, 4}, {5, 6}};
    E->PolarRange = {{10, 20}, {30, 40}, {2, 3}};
    E->StartSizeRange = {{1, 1}, {2, 2}, {3, 3}};
    E->StartVelocityRange = {{-1, 1}, {0, 0}, {5, 5}};
    E->MaxVelocity[2] = 7.0f;
    // Lengths and speeds are doubled, including the velocity limit. Were the limit left at 7, the
    // scaled start speed of 10 would be clamped.
    E->Scale(2.0f);
    EXPECT_EQ(E->BoxRange.Z.Max, 12.0f);
    EXPECT_EQ(E->PolarRange.X.Max, 20.0f) << "angles stay";
    // The third polar range is the distance, so it scales while the first, an angle, does not.
    EXPECT_EQ(E->PolarRange.Z.Min, 4.0f);
    EXPECT_EQ(E->StartSizeRange.Y.Min, 4.0f);
    EXPECT_EQ(E->StartVelocityRange.X.Min, -2.0f);
    EXPECT_EQ(E->MaxVelocity[2], 14.0f);
}

TEST_F(ParticleEmitters, SpritesAndSparksKeepTheirOwnRecordsAndWidenTheirBounds)
{
    USpriteEmitter* Sprite = Make<USpriteEmitter>(2);
    Sprite->FacingAxis = {0, 0, 5, 0};
    // Repeated because the one in Make ran before the axis was set. It takes the unit normal from
    // the axis and clears the owner.
    Sprite->Initialize(2);
    Sprite->Owner = Owner;
    EXPECT_EQ(Sprite->FacingNormal, (FVector{0, 0, 1, 0}));
    EXPECT_NE(Sprite->EmitterFlags & PEF_UniformSize, 0u) << "facing mode 0";
    Sprite->StartSizeRange = {{3, 6}, {9, 9}, {0, 0}};
    Sprite->SpawnParticle(0, PF_SkipAge, 0, Zero, 0.0f);
    Sprite->AdvanceRing();
    Sprite->UpdateParticles(0.0f);
    // Y has its own range of 9 to 9, but a uniform size copies X and ignores it.
    EXPECT_EQ(Sprite->Particles[0].StartSize.Y, Sprite->Particles[0].StartSize.X) << "uniform";
    // The margin comes from the range's upper bound, 6 on each side, and not from the size drawn
    // for this particle, so the bounds hold for any size in the range.
    EXPECT_FLOAT_EQ(Sprite->BoundsMax.X - Sprite->BoundsMin.X, 12.0f) << "the larger x bound each side";

    USparkEmitter* Spark = Make<USparkEmitter>(3, 2.0f);
    Spark->SegmentRange = {1.0f, 1.5f};
    Spark->SparkRangeB = {0.1f, 0.1f};
    Spark->Initialize(3);
    EXPECT_EQ(Spark->SegmentCount, 2) << "at least two";
    EXPECT_EQ(Spark->Sparks.Num(), 3);
    // The bounds are the wrong way round on purpose. 6.9 is cut to 6 segments, and each segment is
    // a line with two vertices of its own, 12 in all.
    Spark->SegmentRange = {6.9f, 3.0f};
    Spark->Initialize(3);
    EXPECT_EQ(Spark->SegmentCount, 6);
    EXPECT_EQ(Spark->SegmentVertices, 12);
    EXPECT_EQ(Spark->LineCount, 6);

    Spark->Owner = Owner;
    Spark->StartOffset = {1, 2, 3, 0};
    Spark->StartVelocityRange = {{4, 4}, {0, 0}, {0, 0}};
    // Spawning straight into slot 2 shows that the spark record uses the same index as its
    // particle.
    Spark->SpawnParticle(2, 0, 0, Zero, 0.0f);
    EXPECT_EQ(Spark->Sparks[2].Start, Spark->Particles[2].Location);
    EXPECT_EQ(Spark->Sparks[2].Velocity, (FVector{4, 0, 0, 0}));
    EXPECT_FLOAT_EQ(Spark->Sparks[2].Step, 0.1f);
    // The spark records are dropped together with the particle pool.
    Spark->CleanUp();
    EXPECT_EQ(Spark->Sparks.Num(), 0);
}

// Every drawn value and every particle of a busy emitter, after Frames frames.
std::vector<u8> RunSeeded(UParticleEmitter* E, AEmitter* Owner, u32 Seed, s32 Frames)
{
    // Seeded before Initialize, so that any draw made during its reset also belongs to the
    // repeated sequence.
    appRandInit(Seed);
    // Runs on the same emitter follow each other, so each one starts from an empty pool.
    // Initialize clears the owner, which is set again before the first frame.
    E->Initialize(E->ConfiguredMaxParticles);
    E->Owner = Owner;
    for (s32 f = 0; f < Frames; f++)
        E->UpdateParticles(0.05f);
    std::vector<u8> Bytes(size_t(E->Particles.Num()) * sizeof(FParticle));
    // The whole pool is copied as bytes, so two runs match only if every field of every slot is
    // bit for bit the same.
    std::memcpy(Bytes.data(), E->Particles.GetData(), Bytes.size());
    return Bytes;
}

TEST_F(ParticleEmitters, TheSameSeedAndCallsGiveTheSameParticles)
{
    Owner->Location = {5, 6, 7, 0};
    Owner->Rotation = {100, 2000, 300};
    URecordingParticleEmitter* E = Make(64, 1.0f);
    E->LifetimeRange = {0.5f, 1.5f};
    // 80 x 0.05 is 4 a frame, so 16 frames are enough to fill the 64 slots and the run continues
    // at the second rate.
    E->InitialParticlesPerSecond = 80.0f;
    E->ParticlesPerSecond = 50.0f;
    E->StartShape = 2;
    E->PolarRange = {{0, 360}, {0, 180}, {1, 20}};
    E->RotationSource = 1;
    E->RotationOffset = {0, 4000, 0};
    E->VelocityMode = 3;
    E->StartSpeedRange = {1, 5};
    E->StartVelocityRange = {{-5, 5}, {-5, 5}, {0, 10}};
    E->VelocityLossRange = {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}};
    E->SpinRateRange = {{-1, 1}, {0, 0}, {0, 0}};
    E->SpinReverseChance[0] = 0.5f;
    E->ColorScaleRange = {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}};
    // Respawn, fade and random sub-images are switched on so that their code also runs between the
    // spawns and could disturb the order of draws.
    E->EmitterFlags |= PEF_Respawn | PEF_FadeOut | PEF_RandomSubImage;
    E->SubImagesU = E->SubImagesV = 4;
    E->FadeOutStart = 0.25f;
    E->FadeOutColor[3] = 1.0f;
    E->InitialAgeRange = {0, 0.2f};

    // 40 frames of 0.05 s are 2 s, longer than the longest lifetime of 1.5 s, so deaths and
    // respawns take part.
    const std::vector<u8> First = RunSeeded(E, Owner, 1234, 40);
    const std::vector<u8> Second = RunSeeded(E, Owner, 1234, 40);
    EXPECT_EQ(First, Second);
    // Guards against a comparison that would pass whatever was drawn.
    EXPECT_NE(First, RunSeeded(E, Owner, 99, 40)) << "another seed, other particles";
}

// Based on ScriptTest, which supplies the package and the resolver needed to call native functions
// the way script does.
class ParticleEmitterNatives : public ScriptTest
{
};

TEST_F(ParticleEmitterNatives, InitializeSizesThePoolAndSpawnParticleSpawnsAClampedCountAtOnce)
{
    AEmitter* Owner = new (Pkg, N("NativeOwner")) AEmitter;
    URecordingParticleEmitter* E = new (Pkg, N("NativeEmitter")) URecordingParticleEmitter;
    // Differs from the 4 passed by the script call, which shows that the pool size comes from the
    // argument.
    E->ConfiguredMaxParticles = 1;
    E->LifetimeRange = {2.0f, 2.0f};
    E->LocationFromEmitter = E->VelocityFromEmitter = -1;
    FNativeCallHarness Harness(Resolver());
    alignas(16) u8 Result[32] = {};
    FNativeCallResult R = Harness.Call(E, static_cast<FNativeFunction>(&UParticleEmitter::execInitialize),
                                       "IntConst 4", Result);
    ASSERT_TRUE(R.Error.empty()) << R.Error;
    // The native must step past the end of its parameters, or script would go on from the wrong
    // place.
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(E->Particles.Num(), 4);
    // As with a direct call, initialising from script clears the owner, and no particle could
    // spawn without it.
    E->Owner = Owner;

    R = Harness.Call(E, static_cast<FNativeFunction>(&UParticleEmitter::execSpawnParticle), "IntConst 9",
                     Result);
    EXPECT_TRUE(R.EndStepped);
    ASSERT_EQ(E->Spawns.size(), 4u) << "clamped to the pool";
    // All are born at once at time 0, not spread over a frame as SpawnParticles does.
    for (const auto& Spawn : E->Spawns)
        EXPECT_EQ(Spawn.Seconds, 0.0f);
    EXPECT_EQ(E->Particles[3].ParticleFlags, u32(PF_Alive)) << "no skipped age step";
    EXPECT_EQ(E->ActiveSlots, 4);
    // Four spawns go once round the four slots, so the native advances the ring for each.
    EXPECT_EQ(E->NextParticle, 0);
    R = Harness.Call(E, static_cast<FNativeFunction>(&UParticleEmitter::execSpawnParticle), "IntConst -3",
                     Result);
    // A negative count is taken as zero, so nothing is added to the four.
    EXPECT_EQ(E->Spawns.size(), 4u);
    E->Particles.Empty();
}

} // namespace

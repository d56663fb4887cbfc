// Particle updates: 50 emitters of 200 particles each, advanced by one
// 0.05 s frame per item, with every per-particle feature on (respawn, size
// and colour curves, fades, velocity loss, speed limits, resting); the
// baseline in the same run is the same pool with motion and ageing only.
// Before timing, two runs from the same seed must leave identical particles.
#include "engine/gameplay/volumes.h"
#include "engine/render/particle_emitter.h"

#include "bench/peer_comparison.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr s32 kEmitters = 50;
constexpr s32 kPool = 200;
constexpr float kFrame = 0.05f;

struct FParticleBench
{
    // Index 0 holds the emitters with every feature on, index 1 the motion-only ones; Kind is this
    // index throughout.
    AEmitter* Owners[2] = {};

    static FParticleBench& Get()
    {
        // Built on the first call, not at program start, so main can run host::MemoryInit before
        // the constructor sets up the heap and the objects.
        static FParticleBench Bench;
        return Bench;
    }
    FParticleBench()
    {
        EnsureObjectTestHeap();
        UObject::StartObjectSystem();
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("ParticleBench", 1));
        for (s32 Kind = 0; Kind < 2; Kind++)
        {
            const std::string OwnerName = "Owner" + std::to_string(Kind);
            AEmitter* Owner = new (Package, FName::FromText(OwnerName.c_str(), 1)) AEmitter;
            Owner->Location = {100, 200, 50, 0};
            Owner->Rotation = {0, 8000, 0};
            for (s32 i = 0; i < kEmitters; i++)
            {
                // Both kinds share one package, so the name carries kind and index: emitter 7 of
                // the baseline is E1_7.
                const std::string Name = "E" + std::to_string(Kind) + "_" + std::to_string(i);
                USpriteEmitter* E = new (Package, FName::FromText(Name.c_str(), 1)) USpriteEmitter;
                Configure(E, Kind == 0);
                Owner->ParticleSystems.AddItem(E);
            }
            Owners[Kind] = Owner;
        }
    }
    static void Configure(UParticleEmitter* E, bool bFull)
    {
        E->ConfiguredMaxParticles = kPool;
        E->LifetimeRange = {1.0f, 3.0f};
        E->InitialParticlesPerSecond = 400.0f;
        E->ParticlesPerSecond = 100.0f;
        E->LocationFromEmitter = E->VelocityFromEmitter = E->OtherEmitterC = -1;
        E->StartShape = 1;
        E->SphereRadiusRange = {5, 20};
        E->StartVelocityRange = {{-50, 50}, {-50, 50}, {100, 200}};
        E->StartSizeRange = {{4, 8}, {4, 8}, {4, 8}};
        E->ColorScaleRange = {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}};
        E->Acceleration = {0, 0, -300, 0};
        // Everything above is common to both kinds, so pool size, lifetimes and spawn rates stay
        // equal. A setting added below this return widens the measured difference; one added above
        // changes both sides.
        if (!bFull) return;
        E->EmitterFlags |= PEF_Respawn | PEF_UseSizeCurve | PEF_UseColorCurve | PEF_FadeOut | PEF_FadeIn;
        E->SizeCurve.AddItem({0.3f, 2.0f});
        E->SizeCurve.AddItem({1.0f, 0.5f});
        E->ColorCurve.AddItem({0.5f, FColor{255, 128, 0, 255}});
        E->ColorCurve.AddItem({1.0f, FColor{64, 0, 0, 255}});
        E->FadeOutStart = 1.0f;
        E->FadeInEnd = 0.2f;
        for (s32 k = 0; k < 4; k++)
            E->FadeOutColor[k] = E->FadeInColor[k] = 1.0f;
        E->VelocityLossRange = {{0.1f, 0.3f}, {0.1f, 0.3f}, {0, 0}};
        // Without a limit, -300 per second squared would take a start speed of 100 to -800 over a
        // 3 s life, so long-lived particles do reach 400 in magnitude.
        E->MaxVelocity[2] = 400.0f;
        E->RestingSpeedSquared = 1.0f;
        E->RotationSource = 1;
        E->SpinRateRange = {{-1, 1}, {0, 0}, {0, 0}};
        E->SpinReverseChance[0] = 0.5f;
    }
    // Every emitter of Kind from the seed, then warmed up to a full pool.
    void Restart(s32 Kind, u32 Seed)
    {
        // Seeded before Initialize and the warm-up, so that random draws in either start from the
        // same state in each run.
        appRandInit(Seed);
        for (UParticleEmitter* E : Owners[Kind]->ParticleSystems)
        {
            E->Initialize(E->ConfiguredMaxParticles);
            E->Owner = Owners[Kind];
        }
        // 20 frames of 0.05 s make 1 s; at 400 particles per second a pool of 200 needs only half
        // of that.
        for (s32 f = 0; f < 20; f++)
            Frame(Kind);
    }
    // One frame of every emitter of Kind; answers the particles alive.
    s32 Frame(s32 Kind)
    {
        s32 Alive = 0;
        for (UParticleEmitter* E : Owners[Kind]->ParticleSystems)
            Alive += E->UpdateParticles(kFrame);
        return Alive;
    }
    std::vector<u8> Snapshot(s32 Kind)
    {
        std::vector<u8> Bytes;
        for (UParticleEmitter* E : Owners[Kind]->ParticleSystems)
        {
            // Raw bytes are taken in emitter order, so a later comparison is exact to the bit,
            // including any padding inside FParticle.
            const u8* Data = reinterpret_cast<const u8*>(E->Particles.GetData());
            Bytes.insert(Bytes.end(), Data, Data + size_t(E->Particles.Num()) * sizeof(FParticle));
        }
        return Bytes;
    }
};

void RunFrames(benchmark::State& State, s32 Kind)
{
    FParticleBench& Bench = FParticleBench::Get();
    // Google Benchmark may call this function several times with different iteration counts;
    // restarting outside the timed loop gives each call the same starting pool.
    Bench.Restart(Kind, 7);
    s32 Alive = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(Alive = Bench.Frame(Kind));
    // One item is a frame of all 50 emitters, not one particle. The alive counter is taken from
    // the last frame only.
    State.SetItemsProcessed(State.iterations());
    State.counters["alive"] = double(Alive);
}

void BM_UpdateParticles50x200(benchmark::State& State)
{
    RunFrames(State, 0);
}
void BM_UpdateParticlesMotionOnlyBaseline(benchmark::State& State)
{
    RunFrames(State, 1);
}
BENCHMARK(BM_UpdateParticles50x200);
BENCHMARK(BM_UpdateParticlesMotionOnlyBaseline);
} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    // Has to run before the first line is printed below, or the result of the seed check would
    // land in the JSON on standard output.
    bench::ChooseSummaryStream(argc, argv);
    FParticleBench& Bench = FParticleBench::Get();
    Bench.Restart(0, 1234);
    // With the 20 warm-up frames this makes 120 frames or 6 s, twice the longest lifetime, so the
    // check also covers particles that were respawned.
    for (s32 f = 0; f < 100; f++)
        Bench.Frame(0);
    const std::vector<u8> First = Bench.Snapshot(0);
    // The same emitter objects are used again, so the check also fails if Initialize leaves
    // anything behind from the first run that affects the particles.
    Bench.Restart(0, 1234);
    for (s32 f = 0; f < 100; f++)
        Bench.Frame(0);
    const bool bSame = First == Bench.Snapshot(0);
    std::fprintf(bench::SummaryStream(), "Particles from one seed, run twice: %s\n",
                 bSame ? "identical" : "DIFFERENT");
    if (!bSame) return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The benchmarks leave each pool after a varying number of frames, so both are brought back to
    // the same seed and age before they are compared.
    Bench.Restart(0, 7);
    Bench.Restart(1, 7);
    // A side with no particle alive returns false, which makes the comparison print a message
    // instead of figures.
    bench::CompareInterleaved("UpdateParticles, 50 emitters x 200 particles, one 0.05 s frame",
                              [&] { return Bench.Frame(0) > 0; },
                              {{"motion only", [&] { return Bench.Frame(1) > 0; }}});
    benchmark::Shutdown();
    return 0;
}

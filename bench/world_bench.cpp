// The actor life cycle of a running level: 5,000 actors spawned, destroyed
// onto the pending list and purged in batches of 64, against the baseline of
// creating and deleting the same objects without the level's bookkeeping;
// and the pool ring's revive-and-park churn over 5,000 pooled actors. Items
// are actors.
#include "bench/engine_heap_setup.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/test_level.h"

#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{

constexpr s32 kActors = 5000;

class ABenchLifeActor : public ATestActor
{
    DECLARE_CLASS(ABenchLifeActor, ATestActor, 0, Core)
public:
    ABenchLifeActor() {}
};

// One object system and level for the whole program (google benchmark runs
// each function several times, and forgetting the object system frees
// nothing), with services that do no recording (the recording doubles
// would grow without bound).
struct FLifeCycleLevel
{
    static FLifeCycleLevel& Get()
    {
        static FLifeCycleLevel World;
        return World;
    }
    // The pooled actors, parked once on first use.
    void FillPool()
    {
        if (bPoolFilled) return;
        bPoolFilled = true;
        for (s32 i = 0; i < kActors; i++)
            Level()->AddActorInPool(Spawn(Level()));
    }
    static AActor* Spawn(ULevel* Level)
    {
        return Level->SpawnActor(ABenchLifeActor::StaticClass(), FName(), {0, 0, 0, 0}, {0, 0, 0}, nullptr, 1,
                                 nullptr, nullptr);
    }
    bool bPoolFilled = false;

    FLifeCycleLevel()
    {
        EnsureObjectTestHeap();
        UObject::ForgetObjectSystem();
        UObject::StartObjectSystem();
        Builder = new FTestLevelBuilder(Package(), "L");
    }
    ~FLifeCycleLevel()
    {
        Builder->Level->PurgeDestroyedActors(1);
        delete Builder;
        UObject::ForgetObjectSystem();
    }
    static UObject* Package()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("LifeBench", 1));
    }
    ULevel* Level() { return Builder->Level; }
    FTestLevelBuilder* Builder;
};

void BM_SpawnDestroyPurge(benchmark::State& State)
{
    FLifeCycleLevel& World = FLifeCycleLevel::Get();
    ULevel* Level = World.Level();
    const s32 Kept = Level->Actors.Num();
    std::vector<AActor*> Spawned(kActors);
    for (auto _ : State)
    {
        for (s32 i = 0; i < kActors; i++)
            Spawned[size_t(i)] = FLifeCycleLevel::Spawn(Level);
        for (s32 i = 0; i < kActors; i++)
        {
            Level->DestroyActor(Spawned[size_t(i)], 0);
            // The level tick purges once at its end; here a tick every 64.
            if (i % PURGE_BATCH == PURGE_BATCH - 1) Level->PurgeDestroyedActors(0);
        }
        Level->PurgeDestroyedActors(1);
        // The emptied slots stay until a compaction; drop them for the next pass.
        Level->Actors.Remove(Kept, Level->Actors.Num() - Kept);
    }
    State.SetItemsProcessed(State.iterations() * kActors);
}
BENCHMARK(BM_SpawnDestroyPurge)->Unit(benchmark::kMillisecond);

// Baseline: the same objects created and deleted through the object system alone.
void BM_CreateDeleteBaseline(benchmark::State& State)
{
    FLifeCycleLevel& World = FLifeCycleLevel::Get();
    std::vector<UObject*> Made(kActors);
    for (auto _ : State)
    {
        for (s32 i = 0; i < kActors; i++)
            Made[size_t(i)] = UObject::CreateObject(ABenchLifeActor::StaticClass(), World.Package(), FName(),
                                                    0, nullptr, GErrorDevice, 0);
        for (s32 i = 0; i < kActors; i++)
            UObject::DeleteObject(Made[size_t(i)], 3);
    }
    State.SetItemsProcessed(State.iterations() * kActors);
}
BENCHMARK(BM_CreateDeleteBaseline)->Unit(benchmark::kMillisecond);

// Each step revives the next actor of the ring and parks it again.
void BM_PoolReviveChurn(benchmark::State& State)
{
    FLifeCycleLevel& World = FLifeCycleLevel::Get();
    World.FillPool();
    ULevel* Level = World.Level();
    for (auto _ : State)
    {
        AActor* Actor = Level->SpawnActorFromPool(ABenchLifeActor::StaticClass(), nullptr, {1, 2, 3, 0},
                                                  {0, 0, 0}, nullptr);
        Level->DestroyActorInPool(Actor);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_PoolReviveChurn);

} // namespace

int main(int argc, char** argv)
{
    // The engine heap lives in the console memory.
    return bench::RunInConsoleMemory(argc, argv);
}

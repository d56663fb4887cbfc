#include "core/tests/support/heap_traces.h"

#include "core/memory/heap_allocator.h"

namespace
{
// A deterministic generator, the same trace on every run.
class FRandom
{
public:
    explicit FRandom(u32 InSeed) : Seed(InSeed) {}
    u32 Next()
    {
        Seed = Seed * 1664525u + 1013904223u;
        return Seed >> 8;
    }
    u32 Below(u32 Limit) { return Next() % Limit; }

private:
    u32 Seed;
};

// Small sizes picked with the weights of the pool configuration.
class FPoolSizes
{
public:
    FPoolSizes() : Counts(FindPoolConfiguration(kHeapTraceMapName))
    {
        for (u32 i = 0; i < kPoolSizeCount; ++i)
            Total += Counts[i];
    }
    u32 Pick(FRandom& Random) const
    {
        u64 Pick = (u64(Random.Next()) << 8 | (Random.Next() & 0xFF)) % Total;
        u32 Class = 0;
        while (Pick >= Counts[Class])
            Pick -= Counts[Class++];
        return 4 * (Class + 1) - Random.Below(4);
    }
    const u32* Counts;
    u64 Total = 0;
};

// Records operations on slots, knowing which slots hold a block.
class FTraceBuilder
{
public:
    FTraceBuilder(FTrace& InTrace, u32 Slots) : Trace(InTrace), Live(Slots)
    {
        Trace.Slots = Slots;
        Trace.Ops.reserve(Slots * 4);
    }
    void Allocate(u32 Slot, u32 Size)
    {
        if (Live[Slot]) Release(Slot);
        Trace.Ops.push_back({FTraceOp::Allocate, Slot, Size});
        Live[Slot] = true;
    }
    void Reallocate(u32 Slot, u32 Size)
    {
        Trace.Ops.push_back({FTraceOp::Reallocate, Slot, Size});
        Live[Slot] = true;
    }
    void Release(u32 Slot)
    {
        if (!Live[Slot]) return;
        Trace.Ops.push_back({FTraceOp::Release, Slot, 0});
        Live[Slot] = false;
    }
    void ReleaseAll()
    {
        for (u32 Slot = 0; Slot < Live.size(); ++Slot)
            Release(Slot);
    }
    bool IsLive(u32 Slot) const { return Live[Slot]; }

private:
    FTrace& Trace;
    std::vector<bool> Live;
};

} // namespace

FTrace MixedTrace()
{
    FTrace Trace{"mixed"};
    constexpr u32 kSlots = 8192;
    FTraceBuilder Build(Trace, kSlots);
    FRandom Random(0x1234567u);
    FPoolSizes Sizes;
    for (u32 i = 0; i < 200000; ++i)
    {
        const u32 Slot = Random.Below(kSlots);
        if (Build.IsLive(Slot))
            Build.Release(Slot);
        else
            Build.Allocate(Slot, Random.Below(10) == 0 ? 129 + Random.Below(4000) : Sizes.Pick(Random));
    }
    Build.ReleaseAll();
    return Trace;
}

FTrace MapLoadAndChurnTrace()
{
    FTrace Trace{"map load and churn"};
    FPoolSizes Sizes;
    constexpr u32 kLongLived = 3000, kYoung = 256, kMedium = 2048, kChurn = 300000;
    u32 PoolBlocks = 0;
    for (u32 i = 0; i < kPoolSizeCount; ++i)
        PoolBlocks += Sizes.Counts[i] + Sizes.Counts[i] / 8;
    const u32 Slots = PoolBlocks + kLongLived + kYoung + kMedium;
    FTraceBuilder Build(Trace, Slots);
    FRandom Random(0xC0FFEEu);

    // The load: each pool size to 90-100% of its count, every fourth size an
    // eighth past it; long-lived heap blocks (129 bytes to 16 KB, mostly
    // small) in between, as objects and their data arrive together.
    u32 Slot = 0, LongLived = 0;
    for (u32 Class = 0; Class < kPoolSizeCount; ++Class)
    {
        const u32 Count = Sizes.Counts[Class];
        const u32 Fill = Class % 4 == 3 ? Count + Count / 8 : Count - Random.Below(Count / 10 + 1);
        for (u32 i = 0; i < Fill; ++i)
        {
            Build.Allocate(Slot++, 4 * (Class + 1) - Random.Below(4));
            if (Random.Below(32) == 0 && LongLived < kLongLived)
                Build.Allocate(PoolBlocks + LongLived++,
                               129 + (Random.Below(4) ? Random.Below(1024) : Random.Below(16384)));
        }
    }
    while (LongLived < kLongLived)
        Build.Allocate(PoolBlocks + LongLived++, 129 + Random.Below(2048));

    // The churn: most blocks die young (a ring of 256), one in twenty lives
    // in a longer-lived set; sizes as the pools weight them, one in eight
    // larger. Small blocks find their pools nearly full and overflow.
    const u32 YoungBase = PoolBlocks + kLongLived, MediumBase = YoungBase + kYoung;
    for (u32 i = 0; i < kChurn; ++i)
    {
        const u32 Size = Random.Below(8) == 0 ? 129 + Random.Below(2048) : Sizes.Pick(Random);
        if (Random.Below(20) == 0)
            Build.Allocate(MediumBase + Random.Below(kMedium), Size);
        else
            Build.Allocate(YoungBase + i % kYoung, Size);
        // A few of the map's own blocks are let go while it runs.
        if (Random.Below(64) == 0) Build.Release(Random.Below(PoolBlocks));
    }
    Build.ReleaseAll();
    return Trace;
}

FTrace ArrayGrowthTrace()
{
    FTrace Trace{"array growth by Realloc"};
    constexpr u32 kArrays = 1500, kSmall = 512, kSteps = 120000;
    FTraceBuilder Build(Trace, kArrays + kSmall);
    FRandom Random(0xA11A7u);
    std::vector<u32> Count(kArrays, 0), ElementSize(kArrays);
    for (u32 a = 0; a < kArrays; ++a)
        ElementSize[a] = a % 3 == 0 ? 4 : a % 3 == 1 ? 12 : 16;
    for (u32 i = 0; i < kSteps; ++i)
    {
        // Script arrays grow to their count plus eight; one that reached 4 KB
        // is emptied and starts again.
        const u32 a = Random.Below(kArrays);
        Count[a] += 8;
        if (Count[a] * ElementSize[a] > 4096)
        {
            Build.Release(a);
            Count[a] = 8;
            Build.Allocate(a, 8 * ElementSize[a]);
        }
        else if (Count[a] == 8)
            Build.Allocate(a, 8 * ElementSize[a]);
        else
            Build.Reallocate(a, Count[a] * ElementSize[a]);
        if (Random.Below(4) == 0) Build.Allocate(kArrays + Random.Below(kSmall), 4 + Random.Below(124));
    }
    Build.ReleaseAll();
    return Trace;
}

const std::vector<FTrace>& HeapTraces()
{
    static const std::vector<FTrace> All = {MixedTrace(), MapLoadAndChurnTrace(), ArrayGrowthTrace()};
    return All;
}

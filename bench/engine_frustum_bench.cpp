// Culling with plane sets: 10,000 boxes and 10,000 spheres classified
// against a six-plane view volume (about a third inside, a third across, a
// third outside), with FFrustumPlanes::TestBox and TestSphere, against the
// baseline of the same dot products for every plane with no early return.
// Inputs are made before timing; each loop sums its results so nothing
// folds away.
#include "engine/render/frustum_planes.h"

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
constexpr s32 kObjects = 10000;

struct FObject
{
    float X, Y, Z, Extent;
};

FFrustumPlanes ViewVolume()
{
    // A box-shaped volume of half size 100 around the origin.
    FFrustumPlanes Set;
    const float Normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (s32 i = 0; i < 6; i++)
        Set.Planes[i] = {Normals[i][0], Normals[i][1], Normals[i][2], 100.0f};
    Set.NumPlanes = 6;
    return Set;
}

const std::vector<FObject>& Objects()
{
    static const std::vector<FObject> Made = []
    {
        std::vector<FObject> Out;
        u32 Seed = 12345;
        auto Next = [&Seed]
        {
            Seed = Seed * 1664525u + 1013904223u;
            return float(Seed >> 8) / float(1u << 24);
        };
        for (s32 i = 0; i < kObjects; i++)
            Out.push_back({Next() * 300.0f - 150.0f, Next() * 300.0f - 150.0f, Next() * 300.0f - 150.0f,
                           1.0f + Next() * 20.0f});
        return Out;
    }();
    return Made;
}

// Every plane's distance, then the classification; RadiusOf gives the
// object's extent along a plane's normal.
template <class TRadius> s32 AllPlanes(const FFrustumPlanes& Set, const FObject& O, TRadius RadiusOf)
{
    s32 Result = 1;
    bool Outside = false;
    for (s32 i = 0; i < Set.NumPlanes; i++)
    {
        const FPlane& P = Set.Planes[i];
        const float D = P.X * O.X + P.Y * O.Y + P.Z * O.Z - P.W;
        const float R = RadiusOf(P);
        Result |= D > -R ? 2 : 0;
        Outside |= D > R;
    }
    return Outside ? 2 : Result;
}

s32 FullBox(const FFrustumPlanes& Set, const FObject& O)
{
    return AllPlanes(
        Set, O,
        [&O](const FPlane& P)
        { return std::fabs(O.Extent * P.X) + std::fabs(O.Extent * P.Y) + std::fabs(O.Extent * P.Z); });
}

s32 FullSphere(const FFrustumPlanes& Set, const FObject& O)
{
    return AllPlanes(Set, O, [&O](const FPlane&) { return O.Extent; });
}

template <class TTest> void Run(benchmark::State& State, TTest Test)
{
    const FFrustumPlanes Set = ViewVolume();
    const std::vector<FObject>& All = Objects();
    s64 Sum = 0;
    for (auto _ : State)
    {
        for (const FObject& O : All)
            Sum += Test(Set, O);
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(State.iterations() * kObjects);
}

void BM_TestBox(benchmark::State& State)
{
    Run(State, [](const FFrustumPlanes& Set, const FObject& O)
        { return Set.TestBox(O.X, O.Y, O.Z, O.Extent, O.Extent, O.Extent); });
}
void BM_TestBoxAllPlanesBaseline(benchmark::State& State)
{
    Run(State, FullBox);
}
void BM_TestSphere(benchmark::State& State)
{
    Run(State,
        [](const FFrustumPlanes& Set, const FObject& O) { return Set.TestSphere(O.X, O.Y, O.Z, O.Extent); });
}
void BM_TestSphereAllPlanesBaseline(benchmark::State& State)
{
    Run(State, FullSphere);
}
} // namespace

BENCHMARK(BM_TestBox);
BENCHMARK(BM_TestBoxAllPlanesBaseline);
BENCHMARK(BM_TestSphere);
BENCHMARK(BM_TestSphereAllPlanesBaseline);
BENCHMARK_MAIN();

// Engine math and geometry in the loops that run them every frame: the line
// against box test of the octree walk, segment distances of the skeleton
// checks, frame and matrix products, quaternion blends, and the actor matrix
// for an upright actor (yaw only, the short path) against a fully turned one.
// Inputs are made before timing; each loop feeds its result back so nothing
// folds away.
#include "bench/engine_heap_setup.h"
#include "bench/tick_count_actor.h"
#include "engine/actor/geometry.h"
#include "engine/actor/resource_records.h"
#include "engine/mesh/key_tracks.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/collision/static_mesh_collision_check.h"
#include "engine/world/collision/trace_hit.h"
#include "engine/mesh/tests/support/key_block_encoder.h"
#include "engine/world/level.h"
#include "engine/world/collision/collision_octree.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "engine/world/tests/support/test_level.h"

#include "core/tests/support/heap_fixture.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_memory.h"

#include "core/math/engine_math.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>

namespace
{

FVector V(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}

// Deterministic spread of values in [-1, 1).
float Spread(u32 I)
{
    return float((I * 2654435761u) >> 8) / float(1u << 24) * 2.0f - 1.0f;
}

void BM_LineBoxIntersects(benchmark::State& State)
{
    std::vector<FBox> Boxes;
    for (u32 i = 0; i < 256; i++)
    {
        const FVector C = V(Spread(i) * 100, Spread(i + 7) * 100, Spread(i + 13) * 100);
        Boxes.push_back({C - V(10, 10, 10), C + V(10, 10, 10), 1});
    }
    const FVector Start = V(-150, -20, 5), Dir = V(300, 40, -10);
    const FVector Inv = V(1 / Dir.X, 1 / Dir.Y, 1 / Dir.Z);
    u32 Hits = 0;
    for (auto _ : State)
        for (const FBox& B : Boxes)
            Hits += LineBoxIntersects(B, Start, Start + Dir, Dir, Inv);
    benchmark::DoNotOptimize(Hits);
    State.SetItemsProcessed(State.iterations() * Boxes.size());
}
BENCHMARK(BM_LineBoxIntersects);

void BM_SegmentSegmentDistance(benchmark::State& State)
{
    std::vector<FVector> P;
    for (u32 i = 0; i < 1024; i++)
        P.push_back(V(Spread(i) * 50, Spread(i + 3) * 50, Spread(i + 5) * 50));
    float Sum = 0;
    for (auto _ : State)
        for (size_t i = 0; i + 3 < P.size(); i += 4)
            Sum += SegmentSegmentDistance(P[i], P[i + 1], P[i + 2], P[i + 3]);
    benchmark::DoNotOptimize(Sum);
    State.SetItemsProcessed(State.iterations() * (P.size() / 4));
}
BENCHMARK(BM_SegmentSegmentDistance);

void BM_CoordsTransformByCoords(benchmark::State& State)
{
    FCoords A = GMathConstants.IdentityCoords.DivideByRotator({1000, 20000, -3000});
    const FCoords B = GMathConstants.IdentityCoords.DivideByRotator({-500, 4000, 700});
    for (auto _ : State)
    {
        A = A.TransformByCoords(B);
        benchmark::DoNotOptimize(A);
    }
}
BENCHMARK(BM_CoordsTransformByCoords);

void BM_MatrixMultiply(benchmark::State& State)
{
    FMatrix A = FMatrix::FromRotator({1000, 20000, -3000});
    const FMatrix B = FMatrix::FromRotator({-500, 4000, 700});
    for (auto _ : State)
    {
        A = FMatrix::Multiply(A, B);
        benchmark::DoNotOptimize(A);
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& State)
{
    FMatrix A =
        FMatrix::FromLocationRotationScale({1000, 20000, -3000}, V(1, 2, 3), V(5, 6, 7), V(0, 0, 0), 1.5f);
    for (auto _ : State)
    {
        A = A.Inverse();
        benchmark::DoNotOptimize(A);
    }
}
BENCHMARK(BM_MatrixInverse);

void BM_QuatSlerp(benchmark::State& State)
{
    const FQuat A = FQuat::FromRotator({1000, 20000, -3000});
    const FQuat B = FQuat::FromRotator({-500, 4000, 700});
    float Alpha = 0.25f;
    FQuat R{};
    for (auto _ : State)
    {
        R = FQuat::Slerp(A, B, Alpha);
        Alpha = R.W * 0.5f;
        benchmark::DoNotOptimize(R);
    }
}
BENCHMARK(BM_QuatSlerp);

// A 60-bone, 300-frame key block of stepped tracks (a step every third frame
// on each half), played forward a frame at a time as pose evaluation does:
// with the channel cache, and with the cache invalidated every frame so each
// track replays from its base.
const FTestKeyBlockBuffer& SteppedAnimation()
{
    static const FTestKeyBlockBuffer Block = []
    {
        std::vector<float> Table(128);
        for (u32 i = 0; i < 128; i++)
            Table[i] = 0.01f * float(i + 1);
        std::vector<FTestKeyTrack> Tracks(60);
        for (u32 t = 0; t < Tracks.size(); t++)
        {
            FTestKeyTrack& T = Tracks[t];
            T.Flags = KEYTRACK_PosStepped | KEYTRACK_RotStepped | KEYTRACK_WideCounts;
            T.KeyCount = 300;
            T.RotBase = {0, 0, 0, 32767};
            for (s32 f = 1; f < 300; f += 3)
            {
                u8 B = u8((f * 7 + t) & 0xff);
                T.PosTimes.push_back(f);
                T.PosSteps.push_back({B, u8(B ^ 0x80), u8(B + 3)});
                T.RotTimes.push_back(f);
                T.RotSteps.push_back({u8(B & 0x87), u8(B & 0x83), 1, 0x81});
            }
        }
        return FTestKeyBlockBuffer(EncodeKeyBlock(Table, Table, Tracks));
    }();
    return Block;
}

void SampleForward(benchmark::State& State, bool bKeepCache)
{
    ScopedEngineHeap Heap; // the channel's cache arrays
    const FTestKeyBlockBuffer& Buf = SteppedAnimation();
    const FAnimKeyBlock& Block = Buf.Block();
    FAnimChannel Channel;
    Channel.KeyCacheA.AddZeroed(60);
    Channel.ValueCacheA.AddZeroed(60);
    Channel.KeyCacheB.AddZeroed(60);
    Channel.ValueCacheB.AddZeroed(60);
    float Time = 0.0f;
    for (auto _ : State)
    {
        const u8* Track = Block.FirstTrack();
        FVector Pos;
        FQuat Rot;
        for (s32 i = 0; i < 60; i++)
        {
            Track += 1 + SampleKeyTrack(Block.PosStepTable(), Block.RotStepTable(), Track + 1, *Track, Pos,
                                        Rot, 0, 1, Time, 300.0f, &Channel, i);
            benchmark::DoNotOptimize(Pos);
            benchmark::DoNotOptimize(Rot);
        }
        Channel.SampleCacheTime = bKeepCache ? Time : 99999.0f;
        Time += 1.0f;
        if (Time >= 300.0f) Time = 0.0f;
    }
    State.SetItemsProcessed(State.iterations() * 60);
}

void BM_SampleKeyTrackCached(benchmark::State& State)
{
    SampleForward(State, true);
}
BENCHMARK(BM_SampleKeyTrackCached);

void BM_SampleKeyTrackUncached(benchmark::State& State)
{
    SampleForward(State, false);
}
BENCHMARK(BM_SampleKeyTrackUncached);

// Arg 0: yaw only (the short path); 1: pitch, yaw and roll.
void BM_FromLocationRotationScale(benchmark::State& State)
{
    const FRotator R = State.range(0) ? FRotator{1000, 20000, -3000} : FRotator{0, 20000, 0};
    FVector Location = V(5, 6, 7);
    for (auto _ : State)
    {
        const FMatrix M = FMatrix::FromLocationRotationScale(R, V(1, 1, 1), Location, V(0, 0, 0), 1.0f);
        Location.X = M.M[3][0] * 0.5f;
        benchmark::DoNotOptimize(M);
    }
}
BENCHMARK(BM_FromLocationRotationScale)->Arg(0)->Arg(1);

// Slot-list churn: a list of 1000 actors where every step removes one actor
// and adds another (the freed slot is reused through the bitmap). The actors
// are only addresses here; the list reads their cached slot words.
void BM_ActorSlotListChurn(benchmark::State& State)
{
    constexpr u32 kActors = 1000;
    ScopedEngineHeap Heap; // the lists allocate from the engine heap
    std::vector<AActor*> Actors;
    std::vector<std::vector<u8>> Memory(kActors + 1, std::vector<u8>(sizeof(AActor) + 16));
    for (auto& Block : Memory)
    {
        u8* Aligned =
            reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(Block.data()) + 15) & ~uintptr_t(15));
        Actors.push_back(reinterpret_cast<AActor*>(Aligned));
    }
    FActorSlotList List;
    for (u32 i = 0; i < kActors; i++)
    {
        appObjectField(Actors[i], &AActor::TickSlot) = u32(List.Add(Actors[i], false)) << 6;
    }
    u32 Step = 0;
    for (auto _ : State)
    {
        const u32 Out = (Step * 7919u) % kActors;
        AActor* Leaving = Actors[Out];
        List.Remove(Leaving);
        appObjectField(Leaving, &AActor::TickSlot) = u32(List.Add(Leaving, false)) << 6;
        Step++;
    }
    benchmark::DoNotOptimize(List.FreeCount);
}
BENCHMARK(BM_ActorSlotListChurn);

// The level tick of 1,000 actors in each schedule (argument 0: group mode,
// 1: active-list mode). Group mode: 700 actors in the every-frame row, 300
// in the alternating rows, one in ten owned by the actor before it. Active
// list: the same actors in zone 0's list, one in five ticking every frame,
// the others on alternate frames. Items are actor ticks; the counter
// "ticks/frame" gives the share of actors ticked per frame.
void BM_LevelTick(benchmark::State& State)
{
    constexpr s32 kActors = 1000;
    const s32 SavedMode = GTickListMode;
    GTickListMode = s32(State.range(0));
    EnsureObjectTestHeap();
    UObject::ForgetObjectSystem();
    UObject::StartObjectSystem();
    {
        FTestLevelBuilder Builder(UObject::FindOrCreatePackage(nullptr, FName::FromText("LevelTickBench", 1)),
                                  "B");
        char Name[32];
        AActor* Previous = nullptr;
        for (s32 i = 0; i < kActors; i++)
        {
            std::snprintf(Name, sizeof(Name), "Actor%d", i);
            const s32 Row = i % 10 < 7 ? 2 : i % 2;
            AActor* Owner = (i % 10 == 9 && Previous && s32(Previous->TickSlot) == Row) ? Previous : nullptr;
            ATickCountActor* Actor = Builder.AddActor<ATickCountActor>(Name, GTickListMode ? 3 : Row, Owner);
            if (GTickListMode)
            {
                Actor->TickSlot = ~u32(0);
                Actor->ListFlags = LF_ZoneTickList | (i % 5 == 0 ? LF_EveryFrame : 0u);
                Builder.Level->ZoneTickLists[0].AddActor(Actor);
            }
            Previous = Actor;
        }
        ATickCountActor::Ticks = 0;
        u64 Frames = 0;
        for (auto _ : State)
        {
            Builder.Level->Tick(2, 0.05f);
            GFrameCounter++;
            Frames++;
        }
        State.SetItemsProcessed(s64(ATickCountActor::Ticks));
        State.counters["ticks/frame"] = Frames ? double(ATickCountActor::Ticks) / double(Frames) : 0.0;
    }
    UObject::ForgetObjectSystem();
    GTickListMode = SavedMode;
}
BENCHMARK(BM_LevelTick)->Arg(0)->Arg(1);
// Archive loads of a level's bulk arrays from memory: vectors widened from 12
// to 16 bytes, 16-bit indices, BSP nodes with packed indices, and a raw byte
// array of the same size as the baseline (one block copy). Bytes per second
// are those of the stored form.
template <class T> TArray<u8> StoredArray(s32 Count, T (*Make)(s32))
{
    TArray<T> Values;
    for (s32 i = 0; i < Count; i++)
        Values.AddItem(Make(i));
    TArray<u8> Bytes;
    FArrayWriter Writer(Bytes);
    Writer << Values;
    return Bytes;
}

template <class T> void LoadStoredArray(benchmark::State& State, T (*Make)(s32))
{
    ScopedEngineHeap Heap;
    TArray<u8> Bytes = StoredArray<T>(s32(State.range(0)), Make);
    TArray<T> Loaded;
    for (auto _ : State)
    {
        FArrayReader Reader(Bytes);
        Reader.Transacting = 0;
        Reader << Loaded;
        benchmark::DoNotOptimize(Loaded.GetData());
    }
    State.SetBytesProcessed(s64(State.iterations()) * Bytes.Num());
}

void BM_ArchiveLoadVectors(benchmark::State& State)
{
    LoadStoredArray<FVector>(State, [](s32 i) { return V(Spread(u32(i)), Spread(u32(i) + 1), float(i)); });
}
BENCHMARK(BM_ArchiveLoadVectors)->Arg(100000);

void BM_ArchiveLoadIndices(benchmark::State& State)
{
    LoadStoredArray<u16>(State, [](s32 i) { return u16(i * 7); });
}
BENCHMARK(BM_ArchiveLoadIndices)->Arg(600000);

void BM_ArchiveLoadBspNodes(benchmark::State& State)
{
    LoadStoredArray<FModelNode>(State,
                                [](s32 i)
                                {
                                    FModelNode Node = {};
                                    Node.Plane = FPlane{0.0f, 0.0f, 1.0f, float(i)};
                                    Node.SurfaceIndex = i;
                                    Node.BackChild = i * 2 + 1;
                                    Node.FrontChild = i * 2 + 2;
                                    Node.CoplanarChild = -1;
                                    return Node;
                                });
}
BENCHMARK(BM_ArchiveLoadBspNodes)->Arg(10000);

void BM_ArchiveLoadRawBytes(benchmark::State& State)
{
    LoadStoredArray<u8>(State, [](s32 i) { return u8(i); });
}
BENCHMARK(BM_ArchiveLoadRawBytes)->Arg(1200000);

// The collision octree on a level of N actors (cylinders of radius 10-60)
// spread over ±20000 units, filed after play began, and the same scene in the
// brute-force list structure as the baseline of the line collector.
class FCollisionScene
{
public:
    FCollisionScene(s32 Count, bool bBruteForce, const char* Prefix)
    {
        Scene.emplace(UObject::FindOrCreatePackage(nullptr, FName::FromText("CollisionBench", 1)), Prefix,
                      bBruteForce);
        for (s32 i = 0; i < Count; i++)
        {
            const u32 k = u32(i);
            ACollisionActor* Actor =
                Scene->Add(V(Spread(k * 3) * 20000, Spread(k * 3 + 1) * 20000, Spread(k * 3 + 2) * 200),
                           35 + Spread(k + 11) * 25, 35 + Spread(k + 17) * 25);
            Actor->ListFlags |= LF_RadiusQueryAll;
            Actors.push_back(Actor);
        }
    }
    // Scenes are built once and kept for the run (google benchmark calls
    // each function several times, and the object system only forgets).
    static FCollisionScene& Get(s32 Count, bool bBruteForce)
    {
        static const bool bStarted = []
        {
            EnsureObjectTestHeap();
            UObject::ForgetObjectSystem();
            UObject::StartObjectSystem();
            return true;
        }();
        (void)bStarted;
        static std::map<std::pair<s32, bool>, std::unique_ptr<FCollisionScene>> Scenes;
        std::unique_ptr<FCollisionScene>& Slot = Scenes[{Count, bBruteForce}];
        if (!Slot)
        {
            const std::string Prefix = "C" + std::to_string(Count) + (bBruteForce ? "b" : "o");
            Slot = std::make_unique<FCollisionScene>(Count, bBruteForce, Prefix.c_str());
        }
        return *Slot;
    }
    // Segment i of a deterministic set: 2000-unit rays and swept boxes.
    static void Segment(u32 i, FVector& Start, FVector& End)
    {
        Start = V(Spread(i * 5) * 20000, Spread(i * 5 + 1) * 20000, Spread(i * 5 + 2) * 100);
        End = Start + V(Spread(i * 5 + 3) * 2000, Spread(i * 5 + 4) * 2000, 0);
    }

    std::optional<FCollisionTestScene> Scene;
    std::vector<ACollisionActor*> Actors;
};

// Add/remove churn: each step takes an actor out, moves it and files it again.
void BM_OctreeChurn(benchmark::State& State)
{
    FCollisionScene& Scene = FCollisionScene::Get(2000, false);
    u32 Step = 0;
    for (auto _ : State)
    {
        ACollisionActor* Actor = Scene.Actors[(Step * 7919u) % Scene.Actors.size()];
        Scene.Scene->Structure->RemoveActor(Actor);
        Actor->Location = V(Spread(Step * 2 + 100000) * 20000, Spread(Step * 2 + 100001) * 20000, 0);
        Scene.Scene->Structure->AddActor(Actor);
        Step++;
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_OctreeChurn);

// 10,000 queries a pass, in turn a ray, a swept box, a box and a radius query.
void BM_OctreeMixedQueries(benchmark::State& State)
{
    FCollisionScene& Scene = FCollisionScene::Get(2000, false);
    u64 Hits = 0;
    for (auto _ : State)
        for (u32 i = 0; i < 10000; i++)
        {
            FMemMark Mark(Scene.Scene->Stack);
            FVector Start, End;
            FCollisionScene::Segment(i, Start, End);
            FTraceHit* List = nullptr;
            switch (i % 4)
            {
            case 0:
                List = Scene.Scene->Structure->QueryLine(Scene.Scene->Stack, End, Start, V(0, 0, 0), 0x10,
                                                         nullptr, 0);
                break;
            case 1:
                List = Scene.Scene->Structure->QueryLine(Scene.Scene->Stack, End, Start, V(20, 20, 40), 0x10,
                                                         nullptr, 0);
                break;
            case 2:
                List = Scene.Scene->Structure->QueryBox(Scene.Scene->Stack, Start, V(300, 300, 300), 0x10, 0);
                break;
            default:
                List = Scene.Scene->Structure->QueryRadiusAll(Scene.Scene->Stack, Start, 0, nullptr, 800, 0);
                break;
            }
            for (; List; List = List->Next)
                Hits++;
            Mark.Pop();
        }
    benchmark::DoNotOptimize(Hits);
    State.SetItemsProcessed(State.iterations() * 10000);
}
BENCHMARK(BM_OctreeMixedQueries)->Unit(benchmark::kMillisecond);

// The line collector over the octree (argument 1: over the brute-force list
// instead) on N actors; items are collected segments.
void BM_CollectLineHits(benchmark::State& State)
{
    FCollisionScene& Scene = FCollisionScene::Get(s32(State.range(0)), State.range(1) != 0);
    u64 Hits = 0;
    u32 i = 0;
    for (auto _ : State)
    {
        FMemMark Mark(Scene.Scene->Stack);
        FVector Start, End;
        FCollisionScene::Segment(i++, Start, End);
        for (FTraceHit* List = Scene.Scene->Builder.Level->CollectLineHits(
                 Scene.Scene->Stack, End, Start, V(0, 0, 0), nullptr, 0x10, nullptr, 0);
             List; List = List->Next)
            Hits++;
        Mark.Pop();
    }
    benchmark::DoNotOptimize(Hits);
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_CollectLineHits)->ArgsProduct({{100, 500, 2000}, {0, 1}});

// Static-mesh collision on a height-field grid whose tree has eight children
// a node: swept cylinders through the tree (with the vertex cache's hit
// rate) against every face tested in turn, and rays through the triangle
// line check against every triangle in turn (argument 1: the baseline).
struct FGridMesh
{
    UStaticMesh* Mesh = nullptr;

    // Node Index covers triangles [First, Last); returns its bounds.
    FBox Build(s32 Index, s32 First, s32 Last)
    {
        TArray<FVector> Corners;
        auto Cover = [&](s32 Face)
        {
            const FStaticCollisionTriangle& T = Mesh->CollisionTriangles.Array[Face];
            for (u16 C : {T.Corner0, T.Corner1, T.Corner2})
                Corners.AddItem(Mesh->CollisionVertices.Array[C]);
        };
        if (Last - First <= 8)
            for (s32 f = First; f < Last; f++)
            {
                Mesh->CollisionNodes.Array[Index].Children.AddItem(u16(f));
                Cover(f);
            }
        else
        {
            const s32 Step = (Last - First + 7) / 8;
            for (s32 a = First; a < Last; a += Step)
            {
                const s32 Child = Mesh->CollisionNodes.Array.AddZeroed(1);
                Mesh->CollisionNodes.Array[Index].Children.AddItem(u16(0x8000 + Child));
                const FBox B = Build(Child, a, std::min(Last, a + Step));
                Corners.AddItem(B.Min);
                Corners.AddItem(B.Max);
            }
        }
        const FBox Bounds = FBox::FromPoints(Corners.GetData(), Corners.Num());
        Mesh->CollisionNodes.Array[Index].Bounds = Bounds;
        return Bounds;
    }

    FGridMesh(const char* Name, s32 Columns, s32 Rows)
    {
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("StaticMeshBench", 1));
        Mesh = new (Package, FName::FromText(Name, 1)) UStaticMesh;
        for (s32 y = 0; y <= Rows; y++)
            for (s32 x = 0; x <= Columns; x++)
                Mesh->CollisionVertices.Array.AddItem(
                    V(x * 100.0f, y * 100.0f, Spread(u32(x * 31 + y)) * 40.0f));
        for (s32 y = 0; y < Rows; y++)
            for (s32 x = 0; x < Columns; x++)
            {
                const u16 A = u16(y * (Columns + 1) + x), B = u16(A + 1), C = u16(A + Columns + 1),
                          D = u16(C + 1);
                Mesh->CollisionTriangles.Array.AddItem({A, B, D, 0});
                Mesh->CollisionTriangles.Array.AddItem({A, D, C, 0});
            }
        Mesh->CollisionMaterials.Array.AddItem(nullptr);
        Mesh->CollisionNodes.Array.AddZeroed(1);
        Build(0, 0, Mesh->CollisionTriangles.Array.Num());
    }
};

void StartBenchObjects()
{
    EnsureObjectTestHeap();
    UObject::ForgetObjectSystem();
    UObject::StartObjectSystem();
}

// Arg 0: through the tree; arg 1: every face through the sweep test.
void BM_StaticMeshSweep(benchmark::State& State)
{
    StartBenchObjects();
    {
        FGridMesh Grid("SweepGrid", 25, 20); // 1,000 triangles
        UStaticMesh* Mesh = Grid.Mesh;
        const FVector Extent = V(20, 20, 40);
        std::vector<std::pair<FVector, FVector>> Sweeps;
        for (u32 i = 0; i < 256; i++)
        {
            const FVector Start = V(1250 + Spread(i) * 1200, 1000 + Spread(i + 3) * 950, 150);
            Sweeps.push_back({Start, Start + V(Spread(i + 5) * 300, Spread(i + 9) * 300, -250)});
        }
        const u32 Lookups = GCollisionCacheLookups, Misses = GCollisionCacheMisses;
        u64 Hits = 0, Count = 0;
        for (auto _ : State)
        {
            const auto& [Start, End] = Sweeps[Count++ & 255];
            const FVector D = End - Start;
            const FVector Inv = {1.0f / D.X, 1.0f / D.Y, 1.0f / D.Z, 0};
            FTraceHit Hit;
            AdvanceCollisionVertexCache();
            if (State.range(0) == 0)
                Hits +=
                    StaticMeshLineCheckNode(Hit, End, Start, D, Inv, Extent, GIdentityMatrix, Mesh, 0x8000);
            else
                for (s32 f = 0; f < Mesh->CollisionTriangles.Array.Num(); f++)
                    Hits += StaticMeshLineCheckNode(Hit, End, Start, D, Inv, Extent, GIdentityMatrix, Mesh,
                                                    u16(f));
        }
        benchmark::DoNotOptimize(Hits);
        const double Looked = double(GCollisionCacheLookups - Lookups);
        State.counters["cache_hit_rate"] =
            Looked > 0 ? 1.0 - double(GCollisionCacheMisses - Misses) / Looked : 0.0;
        State.counters["hits"] = double(Hits) / double(Count ? Count : 1);
        State.SetItemsProcessed(State.iterations());
    }
    UObject::ForgetObjectSystem();
}
BENCHMARK(BM_StaticMeshSweep)->Arg(0)->Arg(1);

// Arg 0: LineCheckTree from the root; arg 1: every triangle in turn.
void BM_StaticMeshLineCheckTree(benchmark::State& State)
{
    StartBenchObjects();
    {
        FGridMesh Grid("RayGrid", 50, 50); // 5,000 triangles
        const UStaticMesh* Mesh = Grid.Mesh;
        std::vector<FVector> Starts;
        for (u32 i = 0; i < 256; i++)
            Starts.push_back(V(2500 + Spread(i) * 2450, 2500 + Spread(i + 11) * 2450, 200));
        const FVector D = V(30, -20, -400);
        const FVector Inv = {1.0f / D.X, 1.0f / D.Y, 1.0f / D.Z, 0};
        u64 Hits = 0, Count = 0;
        for (auto _ : State)
        {
            const FVector& Start = Starts[Count++ & 255];
            FTraceHit Hit;
            if (State.range(0) == 0)
                Hits += Mesh->LineCheckTree(Hit, GIdentityMatrix, 0x8000, Start, D, Inv);
            else
                for (s32 f = 0; f < Mesh->CollisionTriangles.Array.Num(); f++)
                    Hits += Mesh->LineCheckTree(Hit, GIdentityMatrix, u16(f), Start, D, Inv);
        }
        benchmark::DoNotOptimize(Hits);
        State.counters["hits"] = double(Hits) / double(Count ? Count : 1);
        State.SetItemsProcessed(State.iterations());
    }
    UObject::ForgetObjectSystem();
}
BENCHMARK(BM_StaticMeshLineCheckTree)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    // The engine heap lives in the console memory.
    return bench::RunInConsoleMemory(argc, argv);
}

// Display-list recording: GE state switches written into the frame's
// 409,600-byte list with the inline budget check before each write (the list
// is finished and started again when the budget runs out), against the same
// writes with no budget check, restarting the bare list by its own size.
// Immediate stream conversion: engine vertices (position, normal, colour,
// texture coordinates) converted into GE floats inside the frame's list,
// against a plain copy of the same output bytes into the list.
// Offline display lists: a ".dsl" archive of 1,000 recorded meshes loaded
// with every check and fixup, against reading the same file's bytes alone;
// swizzling and DXT reordering of a 3 MB texture pool, against copying it.
// Skinned-mesh conversion: the greedy batch build of 5,000- and
// 20,000-triangle sections (a grid skinned to 32 bones in bands, two
// influences a point), recorded into fresh offline lists; no peer.
#include "bench/engine_heap_setup.h"
#include "core/base/launcher_services.h"
#include "core/tests/support/memory_file_manager.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_device.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/skin_converter.h"
#include "platform/psp/tests/support/fake_vertex_stream.h"

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
void BM_RecordWithBudget(benchmark::State& State)
{
    qelVolatileRelease();
    GUseLinkList = 1;
    PSPDisplayListManager::Init();
    PSPDisplayListManager::Start();
    for (auto _ : State)
    {
        PSPDisplayListManager::ReserveCommandBytes(16);
        sceGuEnable(GU_BLEND);
    }
    PSPDisplayListManager::Finish();
    State.SetItemsProcessed(State.iterations());
    GUseLinkList = 0;
    qelVolatileRelease();
}

void BM_RecordWithoutBudget(benchmark::State& State)
{
    constexpr uint32_t kBytes = PSPDisplayListManager::kListBytes;
    qelVolatileRelease();
    void* List = qelVolatileAllocAligned(kBytes, 64, 0);
    sceGuInit();
    sceGuStart(GU_SEND, List, kBytes);
    for (auto _ : State)
    {
        if (sceGuCheckList() >= PSPDisplayListManager::kBytesLimit) [[unlikely]]
        {
            sceGuFinish();
            sceGuStart(GU_SEND, List, kBytes);
        }
        sceGuEnable(GU_BLEND);
    }
    sceGuFinish();
    State.SetItemsProcessed(State.iterations());
    qelVolatileRelease();
}
constexpr s32 kConvertVertices = 256;
constexpr s32 kConvertOutputBytes = 8 + 4 + 12 + 12;

// The frame's list open for a render interface, as the device keeps it.
struct FConvertSetup
{
    FConvertSetup()
        : Stream({{CT_Float3, FVF_Position},
                  {CT_Float3, FVF_Normal},
                  {CT_Color, FVF_Diffuse},
                  {CT_Float2, FVF_TexCoord0}},
                 44, kConvertVertices)
    {
        qelVolatileRelease();
        GUseLinkList = 1;
        PSPDisplayListManager::Init();
        PSPDisplayListManager::Start();
        RI = std::make_unique<FPSPRenderInterface>(nullptr);
        RI->Init();
        for (s32 V = 0; V < kConvertVertices; ++V)
        {
            const float P[4] = {float(V), 1.0f, 2.0f, 0.0f};
            Stream.Put(V, 0, P);
            Stream.Put(V, 16, P);
            Stream.Put(V, 32, 0xFF00FF00u);
            Stream.Put(V, 36, P);
        }
        for (s32 I = 0; I < kConvertVertices; ++I)
            Indices.push_back(u16(I));
        RI->SetVertexStream(&Stream);
        RI->SetIndexData(Indices.data(), 0);
    }
    ~FConvertSetup()
    {
        RI.reset();
        PSPDisplayListManager::Finish();
        GUseLinkList = 0;
        qelVolatileRelease();
    }
    FFakeVertexStream Stream;
    std::vector<u16> Indices;
    std::unique_ptr<FPSPRenderInterface> RI;
};

void BM_DrawConvertedIndexed(benchmark::State& State)
{
    FConvertSetup Setup;
    const uint32_t Dropped = host::GuDroppedWords();
    for (auto _ : State)
        Setup.RI->DrawConvertedIndexed(0, 0, kConvertVertices / 3);
    if (host::GuDroppedWords() != Dropped) State.SkipWithError("the list dropped words");
    State.SetItemsProcessed(State.iterations() * kConvertVertices);
    State.SetBytesProcessed(State.iterations() * kConvertVertices * kConvertOutputBytes);
}

// Baseline: the converted bytes copied into the list as they are, with the
// same budget reservations and no conversion.
void BM_CopyPreconvertedBaseline(benchmark::State& State)
{
    FConvertSetup Setup;
    std::vector<u8> Converted(size_t(kConvertVertices) * kConvertOutputBytes, 0x5A);
    const u32 Bytes = u32(Converted.size());
    for (auto _ : State)
    {
        PSPDisplayListManager::ReserveCommandBytes(kConvertVertices / 3 * 3 * 2 + 16);
        void* IndexCopy = sceGuGetMemory(kConvertVertices / 3 * 3 * 2);
        std::memcpy(IndexCopy, Setup.Indices.data(), kConvertVertices / 3 * 3 * 2);
        PSPDisplayListManager::ReserveCommandBytes(s32(Bytes) + 16);
        void* Out = sceGuGetMemory(Bytes);
        std::memcpy(Out, Converted.data(), Bytes);
        PSPDisplayListManager::ReserveCommandBytes(24);
        sceGuDrawArray(GU_TRIANGLES,
                       GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_NORMAL_32BITF | GU_VERTEX_32BITF |
                           GU_INDEX_16BIT,
                       kConvertVertices / 3 * 3, IndexCopy, Out);
    }
    State.SetItemsProcessed(State.iterations() * kConvertVertices);
    State.SetBytesProcessed(State.iterations() * kConvertVertices * kConvertOutputBytes);
}
} // namespace

constexpr s32 kBenchMeshes = 1000;
constexpr u32 kTexturePoolBytes = 3 * 1024 * 1024;
FMemoryFileManager GDslFiles;

// 1,000 meshes: each a section list with a texture and two draws (one
// indexed) and a mesh list calling it; written once.
void RecordBenchArchive()
{
    PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::CreateForRecording();
    PSPRenderOfflineDisplayList::SetFileManager(&GDslFiles);
    PSPRenderOfflineDisplayList::SetFileName("Bench.dsl");
    u8* Texels = Lists->AllocTexture(1024);
    for (s32 Mesh = 0; Mesh < kBenchMeshes; ++Mesh)
    {
        u8* Indices = Lists->AllocIndexAndVertex(96);
        u8* Vertices = Lists->AllocIndexAndVertex(512);
        const u32 Section = Lists->BeginList();
        Lists->RecordTexture(32, 32, 32, u32(Texels - Lists->TextureBase));
        Lists->RecordDraw(GU_TRIANGLES, 0x11F, 48, Indices, Vertices);
        Lists->RecordDraw(GU_TRIANGLE_STRIP, 0x11F, 16, nullptr, Vertices);
        Lists->EndList();
        Lists->BeginList();
        Lists->RecordCall(Section);
        Lists->EndList();
    }
    Lists->Finalize();
    Lists->WriteArchive(0xFFFFFFFF);
    PSPRenderOfflineDisplayList::DestroySingleton();
}

void BM_LoadDslThousandMeshes(benchmark::State& State)
{
    if (GDslFiles.Files.empty()) RecordBenchArchive();
    for (auto _ : State)
    {
        qelVolatileRelease();
        PSPRenderOfflineDisplayList::GenerateSingletonFromArchive();
    }
    PSPRenderOfflineDisplayList::DestroySingleton();
    qelVolatileRelease();
    State.SetBytesProcessed(State.iterations() * s64(GDslFiles.Files["Bench.dsl"].size()));
}

// The same file read into buffers through its reader, with no checks or fixups.
void BM_ReadDslBytesBaseline(benchmark::State& State)
{
    if (GDslFiles.Files.empty()) RecordBenchArchive();
    const s32 Size = s32(GDslFiles.Files["Bench.dsl"].size());
    std::unique_ptr<u8[]> Buffer(new u8[size_t(Size)]);
    for (auto _ : State)
    {
        FArchive* Reader = GDslFiles.CreateFileReader("Bench.dsl", 0, nullptr);
        Reader->Serialize(Buffer.get(), Size);
        delete Reader;
        benchmark::DoNotOptimize(Buffer.get());
    }
    State.SetBytesProcessed(State.iterations() * s64(Size));
}

std::unique_ptr<u8[]> TexturePool()
{
    std::unique_ptr<u8[]> Pool(new u8[kTexturePoolBytes]);
    for (u32 I = 0; I < kTexturePoolBytes; ++I)
        Pool[I] = u8(I * 31);
    return Pool;
}

// Twelve 512 x 512 8-bit textures.
void BM_SwizzleTexturePool(benchmark::State& State)
{
    std::unique_ptr<u8[]> Pool = TexturePool();
    for (auto _ : State)
        for (u32 At = 0; At < kTexturePoolBytes; At += 512 * 512)
            UPSPRenderDevice::TextureSwizzle(Pool.get() + At, 512, 512);
    State.SetBytesProcessed(State.iterations() * s64(kTexturePoolBytes));
}

void BM_ReorderDxt5TexturePool(benchmark::State& State)
{
    std::unique_ptr<u8[]> Pool = TexturePool();
    for (auto _ : State)
        PSPReorderDxtBlocks(Pool.get(), s32(kTexturePoolBytes), 8);
    State.SetBytesProcessed(State.iterations() * s64(kTexturePoolBytes));
}

void BM_ReorderDxt1TexturePool(benchmark::State& State)
{
    std::unique_ptr<u8[]> Pool = TexturePool();
    for (auto _ : State)
        PSPReorderDxtBlocks(Pool.get(), s32(kTexturePoolBytes), 3);
    State.SetBytesProcessed(State.iterations() * s64(kTexturePoolBytes));
}

void BM_CopyTexturePoolBaseline(benchmark::State& State)
{
    std::unique_ptr<u8[]> Pool = TexturePool();
    std::unique_ptr<u8[]> Copy(new u8[kTexturePoolBytes]);
    for (auto _ : State)
    {
        std::memcpy(Copy.get(), Pool.get(), kTexturePoolBytes);
        benchmark::DoNotOptimize(Copy.get());
    }
    State.SetBytesProcessed(State.iterations() * s64(kTexturePoolBytes));
}

// Feeds a grid of Side x Side quads (two triangles each) to the converter:
// each point is skinned to the bone of its band and the next one.
void FeedSkinGrid(PSPSkinConverter& Converter, s32 Side)
{
    constexpr s32 kBones = 32;
    const s32 Row = Side + 1;
    Converter.ResizePoints(Row * Row);
    for (s32 Y = 0; Y < Row; ++Y)
        for (s32 X = 0; X < Row; ++X)
        {
            const s32 Point = Y * Row + X;
            const s32 Band = Y * (kBones - 1) / Row;
            Converter.SetPoint(Point, FVector{float(X), float(Y), 0, 0}, FVector{0, 0, 1, 0}, float(2 * Row));
            Converter.AddInfluence(Point, 40000, u16(Band));
            Converter.AddInfluence(Point, 25535, u16(Band + 1));
            Converter.NormalizeWeights(Point);
        }
    Converter.ReserveVertices(Row * Row);
    for (s32 Point = 0; Point < Row * Row; ++Point)
        Converter.AddVertex(Point, float(Point % Row) / float(Row), float(Point / Row) / float(Row));
    Converter.ClearPoints();
    std::vector<u16> Indices;
    for (s32 Y = 0; Y < Side; ++Y)
        for (s32 X = 0; X < Side; ++X)
        {
            const u16 A = u16(Y * Row + X), B = u16(A + 1), C = u16(A + Row), D = u16(C + 1);
            Indices.insert(Indices.end(), {A, B, C, B, D, C});
        }
    Converter.AddTriangles(s32(Indices.size() / 3), Indices.data());
}

void BM_SkinBuildBatches(benchmark::State& State)
{
    const s32 Triangles = s32(State.range(0));
    const s32 Side = Triangles == 5000 ? 50 : 100;
    PSPSkinConverter Converter;
    s64 Batches = 0;
    for (auto _ : State)
    {
        State.PauseTiming();
        PSPRenderOfflineDisplayList::CreateForRecording();
        FeedSkinGrid(Converter, Side);
        TArray<FSkinBatch> Out;
        State.ResumeTiming();
        Converter.BuildBatches(32, Out);
        State.PauseTiming();
        Batches = Out.Num();
        Converter.ClearVertices();
        PSPRenderOfflineDisplayList::DestroySingleton();
        State.ResumeTiming();
    }
    State.counters["batches"] = double(Batches);
    State.SetItemsProcessed(State.iterations() * Triangles);
}

BENCHMARK(BM_RecordWithBudget);
BENCHMARK(BM_RecordWithoutBudget);
BENCHMARK(BM_DrawConvertedIndexed);
BENCHMARK(BM_CopyPreconvertedBaseline);
BENCHMARK(BM_LoadDslThousandMeshes);
BENCHMARK(BM_ReadDslBytesBaseline);
BENCHMARK(BM_SwizzleTexturePool);
BENCHMARK(BM_ReorderDxt5TexturePool);
BENCHMARK(BM_ReorderDxt1TexturePool);
BENCHMARK(BM_CopyTexturePoolBaseline);
BENCHMARK(BM_SkinBuildBatches)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    bench::StartEngineHeap(argc, argv, "RenderBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Launcher benchmarks. The memory image: about 19 MB of program state (the
// launcher's heap area, in four regions) inflated from its file in 128 KB
// chunks by the launcher's loader, against zlib's own inflate (uncompress)
// of the same chunks from memory in the same run. The loader's figure
// includes reading the file and drawing the progress bar; the ratio is
// printed as the counter "vs_zlib".
#include "bench/engine_heap_setup.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/files/psp_io.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/base/memory_image.h"
#include "core/base/address_word.h"
#include "tools/memory_image_writer/memory_image_writer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
// Image() prepares everything once: it fills the launcher's heap area with synthetic state,
// compresses it chunk by chunk, and writes the same regions to a file that the descriptor names.
// Each benchmark iteration then has the loader rebuild the area from that file and zlib rebuild it
// from the chunks kept in memory. Both therefore work on the same content and the same
// destination, one after the other.
struct FImage
{
    std::vector<std::vector<u8>> Chunks; // zlib streams, as in the file
    std::vector<u32> ChunkSizes;
    FMemoryImageDescriptor Descriptor{};
    u8* ReadBuffer = nullptr;
};

// Program state: zeroed pools, repeated records with small variations, text
// and some incompressible bytes.
void FillProgramState(u8* Bytes, u32 Size)
{
    // A fixed seed gives the same bytes, and so the same compression work, in every run of the
    // program.
    std::mt19937 Random(1234);
    u32 Offset = 0;
    while (Offset < Size)
    {
        // Runs are 256 to 8447 bytes long, and the last one is cut to what is left, so the fill
        // ends exactly at Size.
        const u32 Run = std::min<u32>(Size - Offset, 256 + Random() % 8192);
        switch (Random() % 4)
        {
        case 0:
            std::memset(Bytes + Offset, 0, Run);
            break;
        case 1:
            // Records of 44 bytes: byte 2 of record 7 is 2 * 3 + 7 % 5 = 8. The largest value is
            // 43 * 3 + 4 = 133, so nothing wraps in a byte.
            for (u32 I = 0; I < Run; ++I)
                Bytes[Offset + I] = u8((I % 44) * 3 + (I / 44 % 5));
            break;
        case 2:
            for (u32 I = 0; I < Run; ++I)
                Bytes[Offset + I] = u8("Engine.Actor Location Rotation "[I % 31]);
            break;
        default:
            for (u32 I = 0; I < Run; ++I)
                Bytes[Offset + I] = u8(Random());
        }
        Offset += Run;
    }
}

FImage& Image()
{
    // Built on the first call only; later calls return the same object, so the file and the read
    // buffer are made once.
    static FImage Built = []
    {
        FImage I;
        u8* Area = host::LauncherHeapArea();
        const u32 Total = u32(host::kLauncherHeapAreaSize);
        FillProgramState(Area, Total);
        std::vector<memory_image::Region> Regions;
        const u32 Quarter = Total / 4;
        for (u32 R = 0; R < 4; ++R)
        {
            // The last region also takes the remainder of the division: a total of 4099 would give
            // 1024, 1024, 1024 and 1027.
            const u32 Size = R < 3 ? Quarter : Total - 3 * Quarter;
            Regions.push_back({Area + R * Quarter, Size});
            I.Descriptor.Regions[R] = {Size, appPointerToWord(Area + R * Quarter)};
            for (u32 Offset = 0; Offset < Size; Offset += kMemoryImageChunkBytes)
            {
                std::vector<u8> Chunk;
                // Chunks restart at each region, so the last chunk of a region may be short and
                // none crosses into the next region.
                const u32 Bytes = std::min(kMemoryImageChunkBytes, Size - Offset);
                memory_image::AppendChunk(Chunk, Area + R * Quarter + Offset, Bytes);
                // Drops the four bytes ahead of the stream, because uncompress must start at the
                // zlib header.
                Chunk.erase(Chunk.begin(), Chunk.begin() + 4);
                I.Chunks.push_back(std::move(Chunk));
                I.ChunkSizes.push_back(Bytes);
            }
        }
        const std::filesystem::path Root = std::filesystem::temp_directory_path() / "halvorn_launcher_bench";
        std::filesystem::create_directories(Root / "host0");
        memory_image::WriteFile((Root / "host0" / "Bench.BIN").string(), memory_image::Build(Regions));
        host::SetFileRoot(Root.string());
        std::snprintf(I.Descriptor.FileName, sizeof(I.Descriptor.FileName), "host0:Bench.BIN");
        I.Descriptor.RegionCount = 4;
        I.Descriptor.LoadFlag = 1;
        I.ReadBuffer =
            static_cast<u8*>(host::CarveUserMemory(kMemoryImageReadBufferBytes, 16, "bench read buffer"));
        GDataSource = DATASOURCE_Host;
        PrepareProgressBarGradient(false);
        return I;
    }();
    return Built;
}

double ZlibSeconds(const FImage& I)
{
    const auto Start = std::chrono::steady_clock::now();
    u8* Area = host::LauncherHeapArea();
    u32 Offset = 0;
    for (size_t C = 0; C < I.Chunks.size(); ++C)
    {
        // In: the room at the destination; out: the bytes written. It is set again for each chunk.
        uLongf Size = I.ChunkSizes[C];
        if (uncompress(Area + Offset, &Size, I.Chunks[C].data(), uLong(I.Chunks[C].size())) != Z_OK)
            std::abort();
        // One running offset is enough because the four regions lie end to end and the chunks were
        // stored in that order.
        Offset += I.ChunkSizes[C];
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_MemoryImageLoad(benchmark::State& State)
{
    // Fetched before the loop so that building the image is not timed.
    FImage& I = Image();
    double Loader = 0, Zlib = 0;
    for (auto _ : State)
    {
        const auto Start = std::chrono::steady_clock::now();
        if (LoadMemoryImage(&I.Descriptor, I.ReadBuffer) != 0) State.SkipWithError("load failed");
        const double Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        State.SetIterationTime(Seconds);
        Loader += Seconds;
        // Runs after the loader's time is taken, so it adds nothing to the reported iteration
        // time.
        Zlib += ZlibSeconds(I);
    }
    State.SetBytesProcessed(s64(State.iterations()) * s64(host::kLauncherHeapAreaSize));
    State.counters["zlib_ms"] = Zlib * 1000.0 / double(State.iterations());
    // Above 1 the loader is slower: 60 ms against 50 ms gives 1.2.
    State.counters["vs_zlib"] = Loader / Zlib;
}
BENCHMARK(BM_MemoryImageLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char** argv)
{
    // The engine heap lives in the console memory.
    return bench::RunInConsoleMemory(argc, argv);
}

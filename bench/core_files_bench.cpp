// Reading compressed files: the block-file reader and the link-list chunk
// reader against zlib's own inflate of the same streams, in the same run.
// The block format holds at most 127 blocks (about 2 MB), so the block
// benchmark reads the largest such file twice per pass (4 MB of data).
#include "core/io/block_file.h"
#include "core/io/link_list.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace
{
constexpr s32 kBlockFileBytes = 126 * kBlockSize;
constexpr s32 kStreamBytes = 4 * 1024 * 1024;
constexpr s32 kReadSize = 4096;

std::vector<u8> Compressible(size_t Size)
{
    std::vector<u8> Out(Size);
    u32 State = 12345;
    for (size_t i = 0; i < Size; i++)
    {
        State = State * 1103515245u + 12345u;
        Out[i] = static_cast<u8>(i % 61) + ((i & 31) == 0 ? static_cast<u8>(State >> 24) : 0);
    }
    return Out;
}

class VectorWriter final : public FArchive
{
public:
    explicit VectorWriter(std::vector<u8>& InBytes) : Bytes(InBytes) { Saving = 1; }
    void Serialize(void* Data, s32 Length) override
    {
        Bytes.insert(Bytes.end(), static_cast<u8*>(Data), static_cast<u8*>(Data) + Length);
    }
    std::vector<u8>& Bytes;
};

class VectorReader final : public FArchive
{
public:
    explicit VectorReader(const std::vector<u8>& InBytes) : Bytes(InBytes) { Loading = 1; }
    void Serialize(void* Data, s32 Length) override
    {
        std::memcpy(Data, Bytes.data() + Position, static_cast<size_t>(Length));
        Position += Length;
    }
    const std::vector<u8>& Bytes;
    s32 Position = 0;
};

void WriteBlockFile()
{
    static bool Written = false;
    if (Written) return;
    std::vector<u8> Data = Compressible(kBlockFileBytes);
    FArchive* Writer = FMemFileManagerPSP::Get().CreateFileWriter("bench", 0, nullptr);
    for (s32 Offset = 0; Offset < kBlockFileBytes; Offset += kReadSize)
        Writer->Serialize(Data.data() + Offset, kReadSize);
    delete Writer;
    Written = true;
}

const std::vector<u8>& LinkListFile()
{
    static std::vector<u8> File;
    if (File.empty())
    {
        std::vector<u8> Data = Compressible(kStreamBytes);
        FLinkChunkWriter Writer(new VectorWriter(File), nullptr);
        Writer.Serialize(Data.data(), kStreamBytes);
        Writer.Close();
    }
    return File;
}

u32 Word(const u8* P)
{
    return u32(P[0]) | (u32(P[1]) << 8) | (u32(P[2]) << 16) | (u32(P[3]) << 24);
}

void BM_BlockFileReader(benchmark::State& State)
{
    WriteBlockFile();
    std::vector<u8> Out(kReadSize);
    for (auto _ : State)
    {
        for (int Pass = 0; Pass < 2; Pass++)
        {
            FArchive* Reader = FMemFileManagerPSP::Get().CreateFileReader("bench", 0, nullptr);
            for (s32 Offset = 0; Offset < kBlockFileBytes; Offset += kReadSize)
                Reader->Serialize(Out.data(), kReadSize);
            delete Reader;
        }
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetBytesProcessed(State.iterations() * 2 * kBlockFileBytes);
}

// zlib alone: inflate every stored block of the same file into one buffer.
void BM_BlockFileZlib(benchmark::State& State)
{
    WriteBlockFile();
    const u8* Base = GBlockFileRegion;
    u32 Stored = Word(Base);
    std::vector<u32> Index(kBlockIndexCount);
    for (s32 i = 0; i < kBlockIndexCount; i++)
        Index[i] = Word(Base + 4 + 4 * i);
    std::vector<u8> Out(kBlockSize);
    for (auto _ : State)
    {
        for (int Pass = 0; Pass < 2; Pass++)
            for (s32 b = 0; b < kBlockIndexCount && (b == 0 || Index[b]); b++)
            {
                u32 End =
                    b == 0 ? Stored : (b + 1 < kBlockIndexCount && Index[b + 1] ? Index[b + 1] : Index[0]);
                uLongf Length = kBlockSize;
                uncompress(Out.data(), &Length, Base + Index[b], End - Index[b]);
            }
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetBytesProcessed(State.iterations() * 2 * kBlockFileBytes);
}

void BM_LinkListReader(benchmark::State& State)
{
    const std::vector<u8>& File = LinkListFile();
    std::vector<u8> Out(kReadSize);
    for (auto _ : State)
    {
        FLinkChunkReader Reader(new VectorReader(File), nullptr);
        for (s32 Offset = 0; Offset < kStreamBytes; Offset += kReadSize)
            Reader.Serialize(Out.data(), kReadSize);
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetBytesProcessed(State.iterations() * kStreamBytes);
}

void BM_LinkListZlib(benchmark::State& State)
{
    const std::vector<u8>& File = LinkListFile();
    std::vector<u8> Out(kLinkChunkSize);
    for (auto _ : State)
    {
        for (size_t Offset = 0; Offset < File.size();)
        {
            u32 Packed = Word(File.data() + Offset + 4);
            uLongf Length = kLinkChunkSize;
            uncompress(Out.data(), &Length, File.data() + Offset + 8, Packed);
            Offset += 8 + Packed;
        }
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetBytesProcessed(State.iterations() * kStreamBytes);
}
} // namespace

BENCHMARK(BM_BlockFileReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockFileZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkListReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkListZlib)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Reading compressed files: the block-file reader and the link-list chunk
// reader (whole blocks decoded by libdeflate) against zlib's own inflate of
// the same streams and against libdeflate alone on the same blocks (what the
// readers add to their decoder), interleaved in one run. Data that deflates about 2:1 as
// real assets do, and an easy pattern that deflates about 9:1. Both sides
// check every byte they decode against the source, and zlib's return codes.
// A block file holds at most 127 blocks and 520 KB stored, so each pass reads
// the largest file of each kind that fits, twice.
#include "bench/peer_comparison.h"
#include "core/io/block_file.h"
#include "core/io/link_list.h"
#include "core/tests/support/asset_bytes.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr s32 kStreamBytes = 4 * 1024 * 1024;
constexpr s32 kReadSize = 4096;

// The easy pattern: 61 repeating bytes with a noise byte every 32.
std::vector<u8> Pattern(size_t Size)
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

u32 Word(const u8* P)
{
    return u32(P[0]) | (u32(P[1]) << 8) | (u32(P[2]) << 16) | (u32(P[3]) << 24);
}

// One kind of data as a block file (kept aside, copied into the region before
// a read) and as a link-list stream.
struct FCompressedData
{
    std::vector<u8> BlockSource;
    std::vector<u8> BlockFile; // the region's stored bytes
    std::vector<u8> StreamSource;
    std::vector<u8> LinkList;

    FCompressedData(std::vector<u8> (*Make)(size_t), s32 Blocks)
        : BlockSource(Make(size_t(Blocks) * kBlockSize)), StreamSource(Make(kStreamBytes))
    {
        FArchive* Writer = FMemFileManagerPSP::Get().CreateFileWriter("bench", 0, nullptr);
        for (size_t Offset = 0; Offset < BlockSource.size(); Offset += kReadSize)
            Writer->Serialize(BlockSource.data() + Offset, kReadSize);
        delete Writer;
        BlockFile.assign(GBlockFileRegion, GBlockFileRegion + Word(GBlockFileRegion));
        FLinkChunkWriter Links(new VectorWriter(LinkList), nullptr);
        Links.Serialize(StreamSource.data(), kStreamBytes);
        Links.Close();
    }

    // The block reader over the whole file, twice, every read checked.
    bool ReadBlocks() const
    {
        // The region holds one file: copied in when the other kind was there.
        static const FCompressedData* InRegion = nullptr;
        if (InRegion != this) std::memcpy(GBlockFileRegion, BlockFile.data(), BlockFile.size());
        InRegion = this;
        std::vector<u8> Out(kReadSize);
        bool Same = true;
        for (int Pass = 0; Pass < 2; Pass++)
        {
            FArchive* Reader = FMemFileManagerPSP::Get().CreateFileReader("bench", 0, nullptr);
            for (size_t Offset = 0; Offset < BlockSource.size(); Offset += kReadSize)
            {
                Reader->Serialize(Out.data(), kReadSize);
                Same = Same && std::memcmp(Out.data(), BlockSource.data() + Offset, kReadSize) == 0;
            }
            Same = Same && !Reader->Error;
            delete Reader;
        }
        return Same;
    }
    // A decoder alone on every stored block of the same file, twice.
    template <class FDecode> bool DecodeBlocks(FDecode Decode) const
    {
        const u8* Base = BlockFile.data();
        const u32 Stored = Word(Base);
        std::vector<u8> Out(kBlockSize);
        bool Same = true;
        for (int Pass = 0; Pass < 2; Pass++)
            for (s32 b = 0; b < kBlockIndexCount && (b == 0 || Word(Base + 4 + 4 * b)); b++)
            {
                const u32 Start = Word(Base + 4 + 4 * b);
                const u32 Next = b + 1 < kBlockIndexCount ? Word(Base + 8 + 4 * b) : 0;
                const u32 End = b == 0 ? Stored : Next ? Next : Word(Base + 4);
                size_t Length = kBlockSize;
                // Block 0 is stored last but holds the file's first bytes.
                Same = Same && Decode(Out.data(), Length, Base + Start, End - Start) &&
                       std::memcmp(Out.data(), BlockSource.data() + size_t(b) * kBlockSize, Length) == 0;
            }
        return Same;
    }
    bool InflateBlocks() const { return DecodeBlocks(ZlibDecode); }
    bool DeflateLibBlocks() const { return DecodeBlocks(LibdeflateDecode); }
    bool ReadLinks() const
    {
        FLinkChunkReader Reader(new VectorReader(LinkList), nullptr);
        std::vector<u8> Out(kReadSize);
        bool Same = true;
        for (s32 Offset = 0; Offset < kStreamBytes; Offset += kReadSize)
        {
            Reader.Serialize(Out.data(), kReadSize);
            Same = Same && std::memcmp(Out.data(), StreamSource.data() + Offset, kReadSize) == 0;
        }
        return Same && !Reader.Error;
    }
    template <class FDecode> bool DecodeLinks(FDecode Decode) const
    {
        std::vector<u8> Out(kLinkChunkSize);
        bool Same = true;
        size_t Produced = 0;
        for (size_t Offset = 0; Offset < LinkList.size();)
        {
            const u32 Size = Word(LinkList.data() + Offset), Packed = Word(LinkList.data() + Offset + 4);
            size_t Length = kLinkChunkSize;
            Same = Same && Decode(Out.data(), Length, LinkList.data() + Offset + 8, Packed) &&
                   Length == Size && std::memcmp(Out.data(), StreamSource.data() + Produced, Length) == 0;
            Produced += Length;
            Offset += 8 + Packed;
        }
        return Same && Produced == size_t(kStreamBytes);
    }
    bool InflateLinks() const { return DecodeLinks(ZlibDecode); }
    bool DeflateLibLinks() const { return DecodeLinks(LibdeflateDecode); }

    // One zlib stream into Out (Length: its room, then what was decoded).
    static bool ZlibDecode(u8* Out, size_t& Length, const u8* In, u32 InLength)
    {
        uLongf Decoded = Length;
        const bool Ok = uncompress(Out, &Decoded, In, InLength) == Z_OK;
        Length = Decoded;
        return Ok;
    }
    static bool LibdeflateDecode(u8* Out, size_t& Length, const u8* In, u32 InLength)
    {
        static libdeflate_decompressor* const Decompressor = libdeflate_alloc_decompressor();
        return libdeflate_zlib_decompress(Decompressor, In, InLength, Out, Length, &Length) ==
               LIBDEFLATE_SUCCESS;
    }
};

std::vector<u8> AssetLike(size_t Size)
{
    return AssetLikeBytes(Size, 0x5eed);
}

// Asset-like blocks store at about 8 KB, so 60 fit the region; pattern
// blocks store at under 2 KB, so all 126 do.
const FCompressedData& Assets()
{
    static const FCompressedData Data(AssetLike, 60);
    return Data;
}
const FCompressedData& Patterned()
{
    static const FCompressedData Data(Pattern, 126);
    return Data;
}

template <bool (FCompressedData::*Read)() const>
void RunRead(benchmark::State& State, const FCompressedData& Data, size_t Bytes)
{
    for (auto _ : State)
        if (!(Data.*Read)())
        {
            State.SkipWithError("decoded bytes differ from the source");
            break;
        }
    State.SetBytesProcessed(s64(State.iterations()) * s64(Bytes));
}

void BM_BlockFileReader(benchmark::State& State)
{
    const FCompressedData& Data = State.range(0) ? Assets() : Patterned();
    RunRead<&FCompressedData::ReadBlocks>(State, Data, 2 * Data.BlockSource.size());
    State.SetLabel(State.range(0) ? "2:1 assets" : "9:1 pattern");
}
void BM_BlockFileZlib(benchmark::State& State)
{
    const FCompressedData& Data = State.range(0) ? Assets() : Patterned();
    RunRead<&FCompressedData::InflateBlocks>(State, Data, 2 * Data.BlockSource.size());
    State.SetLabel(State.range(0) ? "2:1 assets" : "9:1 pattern");
}
void BM_BlockFileLibdeflate(benchmark::State& State)
{
    const FCompressedData& Data = State.range(0) ? Assets() : Patterned();
    RunRead<&FCompressedData::DeflateLibBlocks>(State, Data, 2 * Data.BlockSource.size());
    State.SetLabel(State.range(0) ? "2:1 assets" : "9:1 pattern");
}
void BM_LinkListReader(benchmark::State& State)
{
    const FCompressedData& Data = State.range(0) ? Assets() : Patterned();
    RunRead<&FCompressedData::ReadLinks>(State, Data, kStreamBytes);
    State.SetLabel(State.range(0) ? "2:1 assets" : "9:1 pattern");
}
void BM_LinkListZlib(benchmark::State& State)
{
    const FCompressedData& Data = State.range(0) ? Assets() : Patterned();
    RunRead<&FCompressedData::InflateLinks>(State, Data, kStreamBytes);
    State.SetLabel(State.range(0) ? "2:1 assets" : "9:1 pattern");
}
void BM_LinkListLibdeflate(benchmark::State& State)
{
    const FCompressedData& Data = State.range(0) ? Assets() : Patterned();
    RunRead<&FCompressedData::DeflateLibLinks>(State, Data, kStreamBytes);
    State.SetLabel(State.range(0) ? "2:1 assets" : "9:1 pattern");
}
} // namespace

BENCHMARK(BM_BlockFileReader)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockFileZlib)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockFileLibdeflate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkListReader)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkListZlib)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkListLibdeflate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& Pair : {std::pair<const char*, const FCompressedData*>{"2:1 assets", &Assets()},
                             {"9:1 pattern", &Patterned()}})
    {
        const char* Name = Pair.first;
        const FCompressedData* Data = Pair.second;
        bench::CompareInterleaved(std::string("Block-file reads, ") + Name,
                                  [Data] { return Data->ReadBlocks(); },
                                  {{"zlib", [Data] { return Data->InflateBlocks(); }},
                                   {"libdeflate", [Data] { return Data->DeflateLibBlocks(); }}});
        bench::CompareInterleaved(std::string("Link-list reads, ") + Name,
                                  [Data] { return Data->ReadLinks(); },
                                  {{"zlib", [Data] { return Data->InflateLinks(); }},
                                   {"libdeflate", [Data] { return Data->DeflateLibLinks(); }}});
    }
    return 0;
}

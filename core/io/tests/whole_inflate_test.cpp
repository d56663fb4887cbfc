// The whole-buffer decoder against zlib's own inflate: on intact, padded,
// truncated and corrupted streams both must give the same bytes or both
// refuse.
#include "core/io/whole_inflate.h"
#include "core/tests/support/asset_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace
{
std::vector<u8> Deflate(const std::vector<u8>& Data, int Level)
{
    uLongf Length = compressBound(uLong(Data.size()));
    std::vector<u8> Out(Length);
    EXPECT_EQ(compress2(Out.data(), &Length, Data.data(), uLong(Data.size()), Level), Z_OK);
    Out.resize(Length);
    return Out;
}

struct FDecoded
{
    bool Ok;
    std::vector<u8> Bytes;
};

FDecoded WithZlib(const std::vector<u8>& In, s32 Capacity)
{
    std::vector<u8> Out(size_t(Capacity) + 1);
    uLongf Length = uLongf(Capacity);
    if (uncompress(Out.data(), &Length, In.data(), uLong(In.size())) != Z_OK) return {false, {}};
    Out.resize(Length);
    return {true, Out};
}

FDecoded WithWholeInflate(const std::vector<u8>& In, s32 Capacity)
{
    std::vector<u8> Out(size_t(Capacity) + 1);
    const s32 Length = appInflateWhole(In.data(), s32(In.size()), Out.data(), Capacity);
    if (Length < 0) return {false, {}};
    Out.resize(size_t(Length));
    return {true, Out};
}

// Runs both decoders; returns how many inputs they accepted.
s32 ExpectSameOutcome(const std::vector<std::vector<u8>>& Inputs, s32 Capacity, const std::string& What)
{
    s32 Accepted = 0;
    for (size_t i = 0; i < Inputs.size(); i++)
    {
        const FDecoded Zlib = WithZlib(Inputs[i], Capacity);
        const FDecoded Whole = WithWholeInflate(Inputs[i], Capacity);
        EXPECT_EQ(Zlib.Ok, Whole.Ok) << What << ", input " << i;
        if (Zlib.Ok && Whole.Ok)
        {
            EXPECT_EQ(Zlib.Bytes, Whole.Bytes) << What << ", input " << i;
        }
        Accepted += Zlib.Ok;
    }
    return Accepted;
}

TEST(WholeInflate, IntactStreamsDecodeAsZlibDoesWhateverTheLevelAndRoom)
{
    const std::vector<u8> Data = AssetLikeBytes(16384, 7);
    for (int Level : {0, 1, 6, 9})
    {
        const std::vector<u8> Stream = Deflate(Data, Level);
        EXPECT_LT(Stream.size(), Level ? Data.size() * 11 / 20 : Data.size() + 64) << "level " << Level;
        std::vector<u8> Padded = Stream;
        Padded.resize((Padded.size() + 15) & ~size_t(15), 0); // block files pad to 16 bytes
        // Exact room, more room, and one byte too little (refused by both).
        EXPECT_EQ(ExpectSameOutcome({Stream, Padded}, 16384, "exact room"), 2);
        EXPECT_EQ(ExpectSameOutcome({Stream, Padded}, 20000, "more room"), 2);
        EXPECT_EQ(ExpectSameOutcome({Stream, Padded}, 16383, "too little room"), 0);
    }
}

TEST(WholeInflate, TruncatedStreamsAreRefusedByBoth)
{
    const std::vector<u8> Data = AssetLikeBytes(16384, 11);
    for (int Level : {0, 1, 9})
    {
        const std::vector<u8> Stream = Deflate(Data, Level);
        std::vector<std::vector<u8>> Cuts;
        for (size_t Keep = 1; Keep < Stream.size(); Keep += Keep < 64 ? 1 : 37)
            Cuts.emplace_back(Stream.begin(), Stream.begin() + Keep);
        for (size_t Keep = Stream.size() - 8; Keep < Stream.size(); Keep++)
            Cuts.emplace_back(Stream.begin(), Stream.begin() + Keep); // the checksum cut
        EXPECT_EQ(ExpectSameOutcome(Cuts, 16384, "truncated at level " + std::to_string(Level)), 0);
    }
}

TEST(WholeInflate, CorruptStreamsGiveTheSameBytesOrTheSameRefusal)
{
    const std::vector<u8> Data = AssetLikeBytes(8192, 23);
    for (int Level : {1, 9})
    {
        const std::vector<u8> Stream = Deflate(Data, Level);
        std::vector<std::vector<u8>> Corrupt;
        // Every bit of the header and the first code tables, then a stride
        // through the data and every bit of the checksum.
        for (size_t Bit = 0; Bit < Stream.size() * 8; Bit += Bit < 8 * 96 ? 1 : 29)
        {
            Corrupt.push_back(Stream);
            Corrupt.back()[Bit / 8] ^= u8(1u << (Bit % 8));
        }
        for (size_t Bit = (Stream.size() - 4) * 8; Bit < Stream.size() * 8; Bit++)
        {
            Corrupt.push_back(Stream);
            Corrupt.back()[Bit / 8] ^= u8(1u << (Bit % 8));
        }
        // Whole bytes overwritten: zeros and ones through the stream.
        for (size_t At = 2; At < Stream.size(); At += 53)
            for (u8 Fill : {u8(0x00), u8(0xFF)})
            {
                Corrupt.push_back(Stream);
                Corrupt.back()[At] = Fill;
            }
        ExpectSameOutcome(Corrupt, 8192, "corrupt at level " + std::to_string(Level));
        ExpectSameOutcome(Corrupt, 16384, "corrupt with more room at level " + std::to_string(Level));
    }
}

TEST(WholeInflate, MalformedHeadersAreRefusedByBoth)
{
    const std::vector<u8> Stream = Deflate(AssetLikeBytes(4096, 5), 6);
    auto WithHeader = [&Stream](u8 Cmf, u8 Flg)
    {
        std::vector<u8> Out = Stream;
        Out[0] = Cmf;
        Out[1] = Flg;
        return Out;
    };
    const std::vector<std::vector<u8>> Inputs = {
        WithHeader(0x78, 0x9D),    // check bits wrong
        WithHeader(0x77, 0x85),    // method 7, check bits right
        WithHeader(0x88, 0x98),    // window of 64 KB, check bits right
        WithHeader(0x78, 0xBB),    // preset dictionary asked for
        {},                        // nothing at all
        {0x78},                    // half a header
        {0x78, 0x9C, 0x03, 0x00}}; // an empty stream without its checksum
    EXPECT_EQ(ExpectSameOutcome(Inputs, 4096, "malformed header"), 0);
    // The empty stream with its checksum decodes to nothing in both.
    EXPECT_EQ(ExpectSameOutcome({Deflate({}, 6)}, 16, "empty stream"), 1);
    EXPECT_EQ(appInflateWhole(nullptr, 4, nullptr, 16), -1);
}
} // namespace

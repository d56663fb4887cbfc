/*
 * Builds a memory image as a growing byte vector: a header of words, then zlib chunks with a
 * length word before each. Build puts the pieces together for whole regions, while the Append
 * functions let a caller lay out an image of its own.
 */
#include "tools/memory_image_writer/memory_image_writer.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace memory_image
{
namespace
{
constexpr uint32_t kMagic = 0x474D4948; // "HIMG"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kChunkBytes = 0x20000;

void AppendWord(std::vector<uint8_t>& Image, uint32_t Value)
{
    // Low byte first whatever the host, so kMagic is stored as the letters H, I, M, G.
    for (int Shift = 0; Shift < 32; Shift += 8)
        Image.push_back(uint8_t(Value >> Shift));
}
} // namespace

void AppendHeader(std::vector<uint8_t>& Image, const std::vector<uint32_t>& Sizes)
{
    AppendWord(Image, kMagic);
    AppendWord(Image, kVersion);
    AppendWord(Image, uint32_t(Sizes.size()));
    for (uint32_t Size : Sizes)
        AppendWord(Image, Size);
}

void AppendChunk(std::vector<uint8_t>& Image, const uint8_t* Bytes, uint32_t Size, int Level)
{
    // The worst case to reserve; compress2 then lowers Length to the bytes it wrote.
    uLongf Length = compressBound(Size);
    std::vector<uint8_t> Stream(Length);
    if (compress2(Stream.data(), &Length, Bytes, Size, Level) != Z_OK) throw std::runtime_error("compress2");
    AppendWord(Image, uint32_t(Length));
    Image.insert(Image.end(), Stream.begin(), Stream.begin() + ptrdiff_t(Length));
}

void AppendEnd(std::vector<uint8_t>& Image)
{
    AppendWord(Image, 0);
}

std::vector<uint8_t> Build(const std::vector<Region>& Regions, int Level)
{
    std::vector<uint8_t> Image;
    std::vector<uint32_t> Sizes;
    for (const Region& R : Regions)
        Sizes.push_back(R.Size);
    AppendHeader(Image, Sizes);
    // A region of 0x20001 bytes gives chunks of 0x20000 and 1; an empty region gives none.
    for (const Region& R : Regions)
        for (uint32_t Offset = 0; Offset < R.Size; Offset += kChunkBytes)
            AppendChunk(Image, R.Bytes + Offset,
                        R.Size - Offset < kChunkBytes ? R.Size - Offset : kChunkBytes, Level);
    return Image;
}

bool WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes)
{
    std::FILE* File = std::fopen(Path.c_str(), "wb");
    if (!File) return false;
    const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
    // Closing comes first so the file is closed even after a short write.
    return std::fclose(File) == 0 && Written;
}
} // namespace memory_image

// Writes memory images ("%s.BIN") as the launcher's loader reads them: the
// header (magic, version, region count, region sizes), then each region in
// chunks of at most 0x20000 bytes, each a u32 length and a zlib stream.
// For tests, the benchmark, the fuzz seeds and the sample disc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace memory_image
{
struct Region
{
    const uint8_t* Bytes;
    uint32_t Size;
};

// The header for these region sizes.
void AppendHeader(std::vector<uint8_t>& Image, const std::vector<uint32_t>& Sizes);
// One chunk: the length word and the zlib stream of Size bytes.
void AppendChunk(std::vector<uint8_t>& Image, const uint8_t* Bytes, uint32_t Size, int Level = 6);
// A chunk length of 0: the region ends here.
void AppendEnd(std::vector<uint8_t>& Image);
// A whole image: header and every region in full chunks.
std::vector<uint8_t> Build(const std::vector<Region>& Regions, int Level = 6);
// Writes Bytes to a host file; false on failure.
bool WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes);
} // namespace memory_image

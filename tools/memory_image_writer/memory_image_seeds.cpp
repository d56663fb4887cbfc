// Writes the memory-image fuzz seeds into the folder given as the argument:
// four small regions of byte patterns in full chunks, one region ended early
// by a 0 length, and a header alone.
#include "tools/memory_image_writer/memory_image_writer.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string Folder = argv[1];
    // The fuzz target's regions: 64, 300, 16 and 4 bytes.
    const std::vector<uint32_t> Sizes = {64, 300, 16, 4};
    std::vector<std::vector<uint8_t>> Bytes;
    for (uint32_t Size : Sizes)
    {
        std::vector<uint8_t> Region(Size);
        for (uint32_t I = 0; I < Size; ++I)
            Region[I] = uint8_t(I * 7 + Size);
        Bytes.push_back(Region);
    }
    std::vector<memory_image::Region> Regions;
    for (const auto& Region : Bytes)
        Regions.push_back({Region.data(), uint32_t(Region.size())});

    bool Ok = memory_image::WriteFile(Folder + "/whole.bin", memory_image::Build(Regions));

    std::vector<uint8_t> Early;
    memory_image::AppendHeader(Early, Sizes);
    memory_image::AppendChunk(Early, Bytes[0].data(), 64);
    memory_image::AppendEnd(Early);
    memory_image::AppendEnd(Early);
    memory_image::AppendChunk(Early, Bytes[2].data(), 16);
    memory_image::AppendEnd(Early);
    Ok = memory_image::WriteFile(Folder + "/ended_early.bin", Early) && Ok;

    std::vector<uint8_t> Header;
    memory_image::AppendHeader(Header, Sizes);
    Ok = memory_image::WriteFile(Folder + "/header_only.bin", Header) && Ok;
    return Ok ? 0 : 1;
}

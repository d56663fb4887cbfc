// Fuzz target: a memory image file as the loader reads it, over four small
// regions in main memory (the sizes of the seeds the writer in tools makes).
// Whatever the file holds, nothing is written outside the regions.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/files/psp_io.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/base/memory_image.h"
#include "core/base/address_word.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
constexpr u32 kSizes[kMemoryImageRegionCount] = {64, 300, 16, 4};
constexpr u32 kGuard = 64;
// One guard lies before each region and one after the last, hence five for four regions: 384 + 320
// = 704 bytes.
constexpr u32 kArea = 64 + 300 + 16 + 4 + 5 * kGuard;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static host::ManualClock Clock;
    static u8* Area = nullptr;
    static u8* ReadBuffer = nullptr;
    static std::string Image;
    // Runs on the first input only, as the carved memory and the file root serve every later one.
    // Image is declared above it because the lambda assigns to it.
    static const bool Ready = []
    {
        char Name[] = "memory_image_fuzz";
        char* Argv[] = {Name, nullptr};
        host::MemoryInit(1, Argv);
        host::SetClock(&Clock);
        const std::string Folder = FuzzTempFolder("memory_image_fuzz");
        host::SetFileRoot(Folder);
        Image = Folder + "/host0/Map.BIN";
        std::filesystem::create_directories(Folder + "/host0");
        Area = static_cast<u8*>(host::CarveUserMemory(kArea, 16, "fuzz regions"));
        ReadBuffer =
            static_cast<u8*>(host::CarveUserMemory(kMemoryImageReadBufferBytes, 16, "fuzz read buffer"));
        GDataSource = DATASOURCE_Host;
        PrepareProgressBarGradient(false);
        return true;
    }();
    (void)Ready;

    // Mode "wb" truncates, so a short input keeps no tail of a longer one before it. The file is
    // closed before the load so that all its bytes are flushed.
    std::FILE* File = std::fopen(Image.c_str(), "wb");
    if (!File) return 0;
    std::fwrite(Data, 1, Size, File);
    std::fclose(File);

    // Area outlives the call, so it is refilled to keep one input's data from reaching the next.
    std::memset(Area, 0xA5, kArea);
    FMemoryImageDescriptor Descriptor{};
    std::snprintf(Descriptor.FileName, sizeof(Descriptor.FileName), "host0:Map.BIN");
    Descriptor.RegionCount = kMemoryImageRegionCount;
    Descriptor.LoadFlag = 1;
    u32 Offset = kGuard;
    // The regions start at 64, 192, 556 and 636, each a guard's width past the end of the one
    // before.
    for (u32 I = 0; I < kMemoryImageRegionCount; ++I)
    {
        Descriptor.Regions[I] = {kSizes[I], appPointerToWord(Area + Offset)};
        Offset += kSizes[I] + kGuard;
    }
    LoadMemoryImage(&Descriptor, ReadBuffer);

    // The guards around the regions are never written.
    Offset = 0;
    // Runs once more than there are regions, for the closing guard at 640; no region follows it,
    // so the last pass adds nothing to Offset.
    for (u32 I = 0; I <= kMemoryImageRegionCount; ++I)
    {
        for (u32 J = 0; J < kGuard; ++J)
            if (Area[Offset + J] != 0xA5) __builtin_trap();
        if (I < kMemoryImageRegionCount) Offset += kGuard + kSizes[I];
    }
    if (Descriptor.BytesDone > Descriptor.TotalBytes) __builtin_trap();
    return 0;
}

// make_sample_disc <root>: writes the sample disc under root (see
// sample_disc.h). Runs at build time, so tests and scripts/run always find a
// fresh disc in out/disc.
#include "tools/make_sample_disc/sample_disc.h"

#include "core/base/launcher_services.h"
#include "core/memory/heap_allocator.h"
#include "core/object/object.h"
#include "platform/host/kernel/host_memory.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_sample_disc <root>\n");
        return 2;
    }
    // The objects written live on the engine heap, as in the program.
    host::MemoryInit(argc, argv);
    std::strncpy(GCurrentMapName, kSampleDiscMap, sizeof(GCurrentMapName) - 1);
    GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
    GAllocator = &GHeapAllocator;
    UObject::StartObjectSystem();
    return WriteSampleDisc(argv[1]) ? 0 : 1;
}

// The program's entry. Until the launcher is complete, main does the early
// steps that Core needs: it maps the console memory and sets up the heap.
#include "build/build_switch.h"
#include "platform/host/host_memory.h"
#include "platform/psp/launcher_memory.h"

#include <cstring>

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-ufl") == 0) GUseMemoryImage = 1;
    SetupDynamicMemoryManager();
    return 0;
}

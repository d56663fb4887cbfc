// The program's entry. Until the launcher is complete, main does the early
// steps that Core needs: it maps the console memory and sets up the heap.
#include "build/build_switch.h"
#include "platform/host/host_memory.h"

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    return 0;
}

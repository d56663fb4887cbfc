#include "engine/render/scene_memory_stack.h"

#include <cstdlib>

FMemoryStack GSceneMemoryStack;

namespace SceneMemoryStack
{
void Construct()
{
    GSceneMemoryStack.Init(kChunkSize);
}

void Destruct(FMemoryStack* Stack, u32 Flags)
{
    FMemoryStack::FreeUnusedChunks();
    if (Flags & 1) delete Stack;
}
} // namespace SceneMemoryStack

namespace
{
// The engine's static initialisation: the stack exists before the engine
// starts, and its unused chunks go back at exit.
struct FSceneMemoryStackStart
{
    FSceneMemoryStackStart()
    {
        SceneMemoryStack::Construct();
        std::atexit([] { SceneMemoryStack::Destruct(&GSceneMemoryStack, 0); });
    }
} GSceneMemoryStackStart;
} // namespace

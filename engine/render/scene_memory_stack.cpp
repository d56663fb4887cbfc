/*
 * Holds the one scene memory stack, sizes its chunks and hands unused ones back to the heap.
 */
#include "engine/render/scene_memory_stack.h"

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

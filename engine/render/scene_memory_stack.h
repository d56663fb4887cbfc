// The scene memory stack: all per-frame scratch memory of level scene
// rendering (the scene context, render records made for one draw, list
// nodes, surface records, nested views) comes from this mark-and-release
// stack, so a frame makes no heap allocation once its chunks exist and drops
// everything in one release. Chunks of 32 KB are taken on demand and kept on
// the unused-chunk list for the next frame. Main thread only.
#pragma once

#include "core/memory/memory_stack.h"

extern FMemoryStack GSceneMemoryStack;

namespace SceneMemoryStack
{
constexpr s32 kChunkSize = 0x8000;
constexpr s32 kAlign = 16;

// An empty stack; run by the engine's static initialisation.
void Construct();
// Gives the unused chunks back to the heap; Flags bit 0 also deletes Stack.
void Destruct(FMemoryStack* Stack, u32 Flags);

// N bytes, 16-byte aligned, not cleared. When they do not fit, a chunk of at
// least N + 16 bytes is made the top chunk.
inline u8* Allocate(s32 N)
{
    return GSceneMemoryStack.PushBytes(N, kAlign);
}
} // namespace SceneMemoryStack

// A render's mark: {Top, TopChunk}; Pop releases what the render allocated.
// A nested render takes none: the outer mark releases its allocations too.
using FSceneMemoryMark = FMemMark;

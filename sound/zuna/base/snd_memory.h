// Sound memory. All memory of the sound engine comes from SND_fn_pAlloc and
// goes back through SND_fn_vFree. Requests of up to 12 bytes take a block of a
// fixed pool of 512 (LIFO, constant time, no header); everything else comes
// from the engine heap with the tag "Zuna" behind a 4-byte size word. Heap
// exhaustion is a fatal stop, so SND_fn_pAlloc never answers null.
//
// On this host the 12-byte rule applies to request sizes: records holding
// native pointers are larger and go to the heap. Pool blocks are only 4-byte
// aligned, heap blocks at least 4-byte aligned; callers that need more use
// SND_fn_pAllocAligned. Nothing takes a lock: one thread at a time.
#pragma once

#include "core/base/core_types.h"

constexpr u32 SND_C_ulPoolBlockSize = 12;
constexpr u32 SND_C_ulPoolBlockCount = 512;

// Clears the pool and stacks its free indices so that block 511 goes first.
// Returns 1.
u32 SND_fn_bInitMemory();

void* SND_fn_pAlloc(u32 ulSize);
// Null does nothing; a pool block goes back to the pool, any other block to
// the heap. More frees than pool blocks stop the program.
void SND_fn_vFree(void* pBlock);
// Resizes a live block (never null). A pool block moves to a new block (the
// first min(12, size) bytes kept); a heap block stays on the heap.
void* SND_fn_pRealloc(void* pBlock, u32 ulSize);

// A block whose address is a multiple of the alignment (rounded up to a
// multiple of 4, a power of two), with the requested size at address - 8 and
// the underlying block at address - 4. Size 0 gives null.
void* SND_fn_pAllocAligned(u32 ulSize, u32 ulAlignment);
// Size 0 frees the block and answers null; otherwise a new aligned block with
// the old contents up to the smaller size. The old block is freed either way.
void* SND_fn_pReallocAligned(void* pBlock, u32 ulSize, u32 ulAlignment);
// Frees an aligned block (not null).
void SND_fn_vFreeAligned(void* pBlock);

void SND_fn_vCopyMemory(void* pDestination, const void* pSource, u32 ulCount);
// Fills count bytes with the byte value, whole 64-byte lines at a time where
// the cached view of memory allows.
void SND_fn_vFillMemory(void* pDestination, u8 ucValue, u32 ulCount);

// Pool inspection for tests and diagnostics.
u8* SND_fn_pGetPoolStart();
s32 SND_fn_lGetPoolTop();

// Storage for one or more objects of type T: plain sound memory when T needs
// no more than 4-byte alignment, else an aligned block. Contents undefined.
template <typename T> T* SND_fn_pAllocFor(u32 ulCount = 1)
{
    const u64 Bytes = u64(sizeof(T)) * ulCount;
    if (Bytes > 0xFFFFFFF0u) return nullptr;
    if constexpr (alignof(T) <= 4)
        return static_cast<T*>(SND_fn_pAlloc(u32(Bytes)));
    else
        return static_cast<T*>(SND_fn_pAllocAligned(u32(Bytes ? Bytes : 1), alignof(T)));
}

// Storage for an object of a class family: the family's operator new does not
// know which derived type it serves, so the block is aligned for any record
// of this host (native pointers, 64-bit fields), never just to 4 bytes.
constexpr u32 SND_C_ulObjectAlignment = 16;
inline void* SND_fn_pAllocObject(size_t Size)
{
    return SND_fn_pAllocAligned(u32(Size), SND_C_ulObjectAlignment);
}
// Null does nothing.
inline void SND_fn_vFreeObject(void* pBlock)
{
    if (pBlock) SND_fn_vFreeAligned(pBlock);
}

template <typename T> void SND_fn_vFreeFor(T* pBlock)
{
    if (!pBlock) return;
    if constexpr (alignof(T) <= 4)
        SND_fn_vFree(pBlock);
    else
        SND_fn_vFreeAligned(pBlock);
}

// Per-channel arrays in sound memory: ulCount entries, the first ulKept of
// pOld (which is freed) kept and the rest Fill.
template <typename T> T* SND_fn_pResizeArray(T* pOld, u32 ulKept, u32 ulCount, T Fill)
{
    T* pNew = SND_fn_pAllocFor<T>(ulCount);
    for (u32 i = 0; i < ulCount; ++i)
        pNew[i] = pOld && i < ulKept ? pOld[i] : Fill;
    SND_fn_vFreeFor(pOld);
    return pNew;
}

// Frees the array and clears the holder.
template <typename T> void SND_fn_vFreeArray(T*& pArray)
{
    SND_fn_vFreeFor(pArray);
    pArray = nullptr;
}

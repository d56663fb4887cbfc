#include "sound/zuna/base/snd_memory.h"

#include "core/base/program_variant.h"

#include "core/base/address_word.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/memory/allocator.h"
#include "sound/zuna/base/snd_errors.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr u32 kPoolBytes = SND_C_ulPoolBlockSize * SND_C_ulPoolBlockCount;
constexpr const char* kTag = "Zuna";

alignas(16) u8 GPool[kPoolBytes];
s16 GFreeIndices[SND_C_ulPoolBlockCount];
s16 GTop = -1;

bool InPool(const void* pBlock)
{
    const u8* P = static_cast<const u8*>(pBlock);
    return P >= GPool && P < GPool + kPoolBytes;
}

// Sizes that come from data files are checked by their loaders before they get
// here, so running out of heap is a fault of the game data: stop.
[[noreturn]] void OutOfHeap()
{
    SND_fn_vDebugPrint("Warning, not enough RAM in DMM Pool !!!!\n");
    appFailedCheck("0");
}

// A heap block follows its size word. On this host the block also starts on
// 8 bytes, the alignment of records that hold pointers (the engine heap hands
// out 4-aligned blocks, as the console's did): the allocation holds up to 12
// bytes before the block, the word at block - 8 the block's offset in it and
// the word at block - 4 the size.
constexpr u32 kHeapHeaderBytes = 12;

// The allocation that holds pBlock.
void* HeapHeader(void* pBlock)
{
    u32 Offset;
    std::memcpy(&Offset, static_cast<u8*>(pBlock) - 8, 4);
    return static_cast<u8*>(pBlock) - Offset;
}

void* HeapBlockIn(void* Allocation, u32 ulSize)
{
    const uintptr_t Start = reinterpret_cast<uintptr_t>(Allocation);
    u8* Block = reinterpret_cast<u8*>((Start + 8 + 7) & ~uintptr_t(7));
    const u32 Offset = u32(reinterpret_cast<uintptr_t>(Block) - Start);
    std::memcpy(Block - 8, &Offset, 4);
    std::memcpy(Block - 4, &ulSize, 4);
    return Block;
}

struct SND_tdstAlignedHeader
{
    u32 ulSize;
    u32 ulBlock; // address word of the block SND_fn_pAlloc returned
};
} // namespace

u32 SND_fn_bInitMemory()
{
    std::memset(GPool, 0, sizeof(GPool));
    for (u32 i = 0; i < SND_C_ulPoolBlockCount; ++i)
        GFreeIndices[i] = s16(i);
    GTop = s16(SND_C_ulPoolBlockCount - 1);
    return 1;
}

u8* SND_fn_pGetPoolStart()
{
    return GPool;
}
s32 SND_fn_lGetPoolTop()
{
    return GTop;
}

void* SND_fn_pAlloc(u32 ulSize)
{
    if (ulSize <= SND_C_ulPoolBlockSize && GTop >= 0)
        return GPool + u32(GFreeIndices[GTop--]) * SND_C_ulPoolBlockSize;
    // A request so large that the size word would wrap cannot be served.
    if (ulSize > 0xFFFFFFFFu - kHeapHeaderBytes) OutOfHeap();
    void* Allocation = GAllocator->Malloc(ulSize + kHeapHeaderBytes, kTag);
    if (!Allocation) OutOfHeap();
    return HeapBlockIn(Allocation, ulSize);
}

void SND_fn_vFree(void* pBlock)
{
    if (!pBlock) return;
    if (InPool(pBlock))
    {
        if (GTop >= s16(SND_C_ulPoolBlockCount - 1))
        {
            SND_fn_vDebugPrint("panic: too many frees from the baby pool!\n");
            appFailedCheck("too many frees from the baby pool");
        }
        GFreeIndices[++GTop] = s16((static_cast<u8*>(pBlock) - GPool) / SND_C_ulPoolBlockSize);
        return;
    }
    GAllocator->Free(HeapHeader(pBlock));
}

void* SND_fn_pRealloc(void* pBlock, u32 ulSize)
{
    if (InPool(pBlock))
    {
        void* NewBlock = SND_fn_pAlloc(ulSize);
        if (!NewBlock)
        {
            SND_fn_vPrintError(SND_E_uwNotEnoughMemory, "");
            return nullptr;
        }
        std::memcpy(NewBlock, pBlock, std::min(SND_C_ulPoolBlockSize, ulSize));
        SND_fn_vFree(pBlock);
        return NewBlock;
    }
    if (ulSize > 0xFFFFFFFFu - kHeapHeaderBytes) OutOfHeap();
    // A new allocation may put the block at another offset, so the bytes
    // move by hand.
    u32 ulOldSize;
    std::memcpy(&ulOldSize, static_cast<u8*>(pBlock) - 4, 4);
    void* Allocation = GAllocator->Malloc(ulSize + kHeapHeaderBytes, kTag);
    if (!Allocation) OutOfHeap();
    void* Block = HeapBlockIn(Allocation, ulSize);
    std::memcpy(Block, pBlock, std::min(ulOldSize, ulSize));
    GAllocator->Free(HeapHeader(pBlock));
    return Block;
}

void* SND_fn_pAllocAligned(u32 ulSize, u32 ulAlignment)
{
    if (ulSize == 0) return nullptr;
    ulAlignment = (ulAlignment + 3) & ~3u;
    SND_M_Assert(ulAlignment >= 4 && (ulAlignment & (ulAlignment - 1)) == 0);
    const u64 Total = u64(ulSize) + ulAlignment + sizeof(SND_tdstAlignedHeader);
    if (Total > 0xFFFFFFFFu) OutOfHeap();
    u8* Block = static_cast<u8*>(SND_fn_pAlloc(u32(Total)));
    if (!Block) return nullptr;
    const uintptr_t First = reinterpret_cast<uintptr_t>(Block) + sizeof(SND_tdstAlignedHeader);
    u8* Aligned = reinterpret_cast<u8*>((First + ulAlignment - 1) & ~uintptr_t(ulAlignment - 1));
    SND_tdstAlignedHeader Header{ulSize, appPointerToWord(Block)};
    std::memcpy(Aligned - sizeof(Header), &Header, sizeof(Header));
    return Aligned;
}

void SND_fn_vFreeAligned(void* pBlock)
{
    SND_tdstAlignedHeader Header;
    std::memcpy(&Header, static_cast<u8*>(pBlock) - sizeof(Header), sizeof(Header));
    SND_fn_vFree(appWordToPointer(Header.ulBlock));
}

void* SND_fn_pReallocAligned(void* pBlock, u32 ulSize, u32 ulAlignment)
{
    if (ulSize == 0)
    {
        if (pBlock) SND_fn_vFreeAligned(pBlock);
        return nullptr;
    }
    void* NewBlock = SND_fn_pAllocAligned(ulSize, ulAlignment);
    if (pBlock)
    {
        if (NewBlock)
        {
            SND_tdstAlignedHeader Header;
            std::memcpy(&Header, static_cast<u8*>(pBlock) - sizeof(Header), sizeof(Header));
            std::memcpy(NewBlock, pBlock, std::min(ulSize, Header.ulSize));
        }
        SND_fn_vFreeAligned(pBlock);
    }
    return NewBlock;
}

void SND_fn_vCopyMemory(void* pDestination, const void* pSource, u32 ulCount)
{
    appMemcpy(pDestination, pSource, ulCount);
}

void SND_fn_vFillMemory(void* pDestination, u8 ucValue, u32 ulCount)
{
    if (GBuildSinglePlayer)
    {
        std::memset(pDestination, ucValue, ulCount);
        return;
    }
    u8* P = static_cast<u8*>(pDestination);
    u8* const End = P + ulCount;
    u8* const Line = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(P) + 63) & ~uintptr_t(63));
    // The uncached view, or no whole line to fill: byte by byte.
    if ((reinterpret_cast<uintptr_t>(P) & 0x40000000u) || End < Line)
    {
        while (P < End)
            *P++ = ucValue;
        return;
    }
    while (P < Line)
        *P++ = ucValue;
    u8* const LastLine = reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(End) & ~uintptr_t(63));
    const u32 Word = 0x01010101u * ucValue;
    for (; P < LastLine; P += 64)
    {
        // The console creates the line in its cache without reading memory;
        // here the sixteen words are simply stored.
        u32 Words[16];
        for (u32& W : Words)
            W = Word;
        std::memcpy(P, Words, sizeof(Words));
    }
    while (P < End)
        *P++ = ucValue;
}

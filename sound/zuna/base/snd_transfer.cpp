/*
 * Moves sound blocks in two layers of handles. A sound transfer wraps an inner transfer: for kind
 * 1 a memory transfer from this code's own table, for kinds 0, 2 and 3 one begun by the platform
 * helpers. Creating a memory transfer only records the block, and finishing it does the copy. The
 * create calls hand out encoded handles rather than record addresses, and the finish calls look
 * them up again before touching a slot.
 */
#include "sound/zuna/base/snd_transfer.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_handle_table.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"

// The record borrows both blocks: finishing copies from one to the other and frees neither.
struct SND_tdstMemoryTransfer
{
    const void* pSource;
    void* pDestination;
    u32 ulSize;
    u32 ulMarker;
};

struct SND_tdstSoundTransfer
{
    u32 ulMarker;
    s32 lKind;
    u32 ulInner; // handle of the memory transfer (kind 1) or of the platform's
};

namespace
{
// Creation stores the live marker in the record and lookup passes it to the table; the dead marker
// is passed when a transfer ends.
constexpr u32 kMemoryLive = 0x00112233;
constexpr u32 kMemoryDead = 0x44556677;
constexpr u32 kSoundLive = 0x11223344;
constexpr u32 kSoundDead = 0x55667788;

SndHandleTable<SND_tdstMemoryTransfer, 256, 1> GMemoryTransfers;
SndHandleTable<SND_tdstSoundTransfer, 256, 2> GSoundTransfers;

// Kind 1 is left out because callers test for it separately and send it to the engine's own
// allocator or memory transfer.
bool IsPlatformKind(s32 lKind)
{
    return lKind == 0 || lKind == 2 || lKind == 3;
}
} // namespace

// The second argument is ignored, and a kind outside 0 to 3 answers null.
void* SND_fn_pAllocTransferMemory(u32 ulSize, u32, s32 lKind)
{
    if (lKind == SND_C_lMainMemoryKind) return SND_fn_pAlloc(ulSize);
    if (IsPlatformKind(lKind)) return SND_fn_pAllocPlatformMemory(ulSize);
    return nullptr;
}

// The kind must be the one the block was allocated with, since it alone selects the allocator that
// takes the block back. An unknown kind frees nothing.
void SND_fn_vFreeTransferMemory(void* pBlock, s32 lKind)
{
    if (lKind == SND_C_lMainMemoryKind)
    {
        if (pBlock) SND_fn_vFree(pBlock);
    }
    else if (IsPlatformKind(lKind))
        SND_fn_vFreePlatformMemory(pBlock);
}

// Nothing is copied yet, so both blocks must stay valid until the transfer is finished. The
// returned pointer is a handle in disguise and must not be dereferenced.
SND_tdstMemoryTransfer* SND_fn_pCreateMemoryTransfer(const void* pSource, void* pDestination, u32 ulSize)
{
    u32 Handle = 0;
    SND_tdstMemoryTransfer* Transfer = GMemoryTransfers.TakeOrReport(&Handle);
    if (!Transfer) return nullptr;
    *Transfer = {pSource, pDestination, ulSize, kMemoryLive};
    return SND_fn_pHandleToPointer<SND_tdstMemoryTransfer>(Handle);
}

s32 SND_fn_lFinishMemoryTransfer(SND_tdstMemoryTransfer* pTransfer)
{
    // A finished handle misses in the table: its slot is never read as a live record.
    const u32 Handle = SND_fn_ulPointerToHandle(pTransfer);
    SND_tdstMemoryTransfer* Transfer = GMemoryTransfers.FindOrReport(Handle, kMemoryLive, false);
    if (!Transfer) return SND_C_lTransferFailed;
    // The copy comes before End because its addresses and size are read from the slot that End
    // gives up.
    SND_fn_vCopyMemory(Transfer->pDestination, Transfer->pSource, Transfer->ulSize);
    GMemoryTransfers.End(Handle, kMemoryDead);
    return SND_C_lTransferDone;
}

SND_tdstSoundTransfer* SND_fn_pCreateSoundTransfer(const void* pSource, void* pDestination, u32 ulSize,
                                                   s32 lKind)
{
    u32 Handle = 0;
    SND_tdstSoundTransfer* Transfer = GSoundTransfers.TakeOrReport(&Handle);
    if (!Transfer) return nullptr;
    Transfer->ulMarker = kSoundLive;
    Transfer->lKind = lKind;
    if (lKind == SND_C_lMainMemoryKind)
        Transfer->ulInner =
            SND_fn_ulPointerToHandle(SND_fn_pCreateMemoryTransfer(pSource, pDestination, ulSize));
    else if (IsPlatformKind(lKind))
        Transfer->ulInner =
            SND_fn_ulPointerToHandle(SND_fn_pBeginPlatformTransfer(pSource, pDestination, ulSize));
    // Without an inner handle there is nothing to finish, so the slot just taken goes back and the
    // caller gets null.
    if (Transfer->ulInner == 0)
    {
        GSoundTransfers.Release(Handle);
        return nullptr;
    }
    return SND_fn_pHandleToPointer<SND_tdstSoundTransfer>(Handle);
}

s32 SND_fn_lFinishSoundTransfer(SND_tdstSoundTransfer* pTransfer)
{
    // Stale handles are caught by their generation, not by a marker in freed memory.
    const u32 Handle = SND_fn_ulPointerToHandle(pTransfer);
    SND_tdstSoundTransfer* Transfer = GSoundTransfers.FindOrReport(Handle, kSoundLive, false);
    if (!Transfer) return SND_C_lTransferFailed;
    s32 Result = SND_C_lTransferFailed;
    // Kind 1 copies now, and that call also ends the inner handle. The other kinds answer whatever
    // status the platform gives for theirs.
    if (Transfer->lKind == SND_C_lMainMemoryKind)
        Result =
            SND_fn_lFinishMemoryTransfer(SND_fn_pHandleToPointer<SND_tdstMemoryTransfer>(Transfer->ulInner));
    else
        Result = SND_fn_eGetPlatformTransferStatus(
            SND_fn_pHandleToPointer<SND_tdstPlatformTransfer>(Transfer->ulInner));
    // Busy (2) keeps the record live, so the caller can ask again with the same handle; 0, 1 and 3
    // are final.
    if (Result == 0 || Result == 1 || Result == SND_C_lTransferDone)
    {
        GSoundTransfers.End(Handle, kSoundDead);
    }
    return Result;
}

s32 SND_fn_lReadIntoTransferMemory(s32 lFile, u32 ulSize, void* pDestination, s32 lKind)
{
    // Every valid kind is main memory here: the platform's read is the kind-1 read.
    if (lKind != SND_C_lMainMemoryKind && !IsPlatformKind(lKind)) return 0;
    if (lFile == -1) return 0;
    return SND_fn_lReadSoundFile(lFile, ulSize, pDestination);
}

u32 SND_fn_ulGetLiveMemoryTransfers()
{
    return GMemoryTransfers.LiveCount();
}

u32 SND_fn_ulGetLiveSoundTransfers()
{
    return GSoundTransfers.LiveCount();
}

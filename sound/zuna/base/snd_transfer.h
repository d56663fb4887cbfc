// Sound transfers: handles that move a block of sound data into the memory it
// will be played from. Kind 1 is main memory through the engine allocator;
// kinds 0, 2 and 3 are the platform's memory kinds, which the platform helpers
// map to main memory as well. The copy happens when the transfer is finished.
// Handles name a slot and its generation (snd_handle_table.h); a finished or
// never-made handle is refused with "Invalid sound transfer handle.".
#pragma once

#include "sound/zuna/base/interface.h"

// Transfer results.
constexpr s32 SND_C_lTransferFailed = 0;
constexpr s32 SND_C_lTransferBusy = 2;
constexpr s32 SND_C_lTransferDone = 3;

constexpr s32 SND_C_lMainMemoryKind = 1;

SND_tdstMemoryTransfer* SND_fn_pCreateMemoryTransfer(const void* pSource, void* pDestination, u32 ulSize);
// Copies the block, ends the transfer and answers 3; 0 for an invalid handle.
s32 SND_fn_lFinishMemoryTransfer(SND_tdstMemoryTransfer* pTransfer);

// Live transfers of each table (tests and diagnostics).
u32 SND_fn_ulGetLiveMemoryTransfers();
u32 SND_fn_ulGetLiveSoundTransfers();

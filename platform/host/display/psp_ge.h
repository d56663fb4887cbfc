// The graphics engine (GE) as the program sees it: video memory (EDRAM), the
// queue of display lists, and the conversion between host addresses and the
// 28-bit addresses that GE commands carry.
//
// Queued lists run in order on the software GE (platform/host/ge/), which
// draws into video memory: a list runs inside the call that queues it, up to
// its stall address (to its END when there is none), and a stall update runs
// it further, so once a call returns everything the GE could draw is drawn.
// A list queued behind a stalled one waits for it. A GeRecorder sees every
// list handed to the GE.
#pragma once

#include "platform/host/kernel/psp_types.h"

#include <mutex>

// sceGeListSync / sceGeDrawSync answers in peek mode.
constexpr int32_t PSP_GE_LIST_DONE = 0;
constexpr int32_t PSP_GE_LIST_QUEUED = 1;
constexpr int32_t PSP_GE_LIST_STALLING = 3;

extern "C"
{
    // The base of video memory and its size (2 MB).
    void* sceGeEdramGetAddr();
    uint32_t sceGeEdramGetSize();
    // Queues List (console memory) at the tail, or at the head, to run up to
    // Stall (null: to its end). Returns the list's id (positive).
    int32_t sceGeListEnQueue(const void* List, const void* Stall, int32_t Callback, void* Options);
    int32_t sceGeListEnQueueHead(const void* List, const void* Stall, int32_t Callback, void* Options);
    int32_t sceGeListUpdateStallAddr(int32_t Id, const void* Stall);
    // Mode 0 waits until the list (every list) has run; mode 1 only asks:
    // PSP_GE_LIST_DONE, PSP_GE_LIST_STALLING (the list the GE is on waits
    // for a stall update) or PSP_GE_LIST_QUEUED (behind such a list).
    int32_t sceGeListSync(int32_t Id, int32_t Mode);
    int32_t sceGeDrawSync(int32_t Mode);
}

namespace host
{
// The 28-bit GE address of a console address (either mirror); 0 for null.
// Any other address is a fatal check: every buffer the GE reads (lists,
// vertices, indices, textures, palettes) must lie in console memory.
uint32_t GeAddress(const void* Address);
// The host address (cached view) of a GE address in console memory, or null.
void* GeToHost(uint32_t GeAddress);
// The host address of an offset into video memory (frame-buffer pointers).
void* VideoMemoryAt(uint32_t Offset);
// Held while the GE draws. Another thread that reads video memory (the
// display's frame read) takes it too, and so does the system's clear of
// video memory, so that the read never sees a list or the clear half done.
std::mutex& VideoMemoryLock();
// Zeroes the first Bytes of video memory under that lock.
void ClearVideoMemory(uint32_t Bytes);
// Forgets every queued list and the GE's registers (tests).
void ResetGe();
} // namespace host

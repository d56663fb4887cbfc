/*
 * Records the frame's GE commands into two alternating lists and hands finished ones to the GE.
 * Init or Reinit allocates both lists and queues an empty one; after that Start and Finish bracket
 * each recording. Start waits for the GE, queues the list recorded last and opens the other with
 * the copy prologue. Writers call ReserveCommandBytes in between, which can close the list and
 * open the next through RestartList. The static members carry this state, and m_bDrawingStarted
 * makes a repeated Start or an unmatched Finish a logged no-op.
 */
#include "platform/psp/render/display_list_manager.h"

#include "core/base/launcher_services.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/render/render_ge_helpers.h"

#include <cstdint>

float GBrightnessFactor = 1.0f;

u32* PSPDisplayListManager::m_displayLists[2] = {nullptr, nullptr};
s32 PSPDisplayListManager::m_currentList = 0;
u8 PSPDisplayListManager::m_bDrawingStarted = 0;
s32 PSPDisplayListManager::m_bytesUsed = 0;
s32 PSPDisplayListManager::m_bytesLimit = PSPDisplayListManager::kBytesLimit;
u32* PSPDisplayListManager::m_kickList = nullptr;
u8* PSPDisplayListManager::m_edramBase = nullptr;
u32 PSPDisplayListManager::m_drawBufferOffset = PSPDisplayListManager::kDrawBufferOffset;

namespace
{
using psp_render::kStateSwitchBytes;
constexpr s32 kCopyStripWidth = 64;
using psp_render::kScreenHeight;
using psp_render::kScreenWidth;
// The GE's drawing space is 4096 x 4096; the screen sits in its middle.
constexpr s32 kGuardCentre = 2048;

// One corner of a copy sprite: texture and screen coordinates, 16 bits each.
struct FCopyVertex
{
    u16 U, V;
    s16 X, Y, Z;
};
// The GE works out the vertex stride from the vertex type, texture before position, so field order
// and the absence of padding both matter.
static_assert(sizeof(FCopyVertex) == 10);
constexpr u32 kCopyVertexType = GU_TEXTURE_16BIT | GU_VERTEX_16BIT | GU_TRANSFORM_2D;
// Inline memory (jump and two corners) and the draw (type, address, primitive).
constexpr s32 kCopySpriteBytes = 44;

u32* Uncached(void* Address)
{
    return reinterpret_cast<u32*>(reinterpret_cast<uintptr_t>(Address) | host::kUncachedBit);
}

void Reserve(s32 Bytes)
{
    PSPDisplayListManager::ReserveCommandBytes(Bytes);
}

// Hands a finished list to the GE through a one-shot direct list.
void KickList(u32* List)
{
    // A direct list runs while it is being written, whereas the GU_SEND lists wait until they are
    // sent. The same kick buffer is rewritten each time, which is why Start syncs first.
    sceGuStart(GU_DIRECT, PSPDisplayListManager::m_kickList, PSPDisplayListManager::kKickListBytes);
    sceGuSendList(GU_TAIL, List);
    sceGuFinish();
}
} // namespace

void PSPDisplayListManager::SwitchState(s32 State, bool On)
{
    Reserve(kStateSwitchBytes);
    if (On)
        sceGuEnable(State);
    else
        sceGuDisable(State);
}

// A factor of 1.0 gives 128, so the colour is 0x80808080, the neutral value of the modulating
// texture function; 2.0 gives exactly 255.
u32 PSPDisplayListManager::PrologueColor(float Brightness)
{
    float V = Brightness * 127.0f + 1.0f;
    // Written as a negated comparison so that a NaN factor also ends up as 0.
    if (!(V > 0.0f)) V = 0.0f;
    if (V > 255.0f) V = 255.0f;
    const u32 Byte = static_cast<u32>(V);
    return Byte | Byte << 8 | Byte << 16 | Byte << 24;
}

void PSPDisplayListManager::AllocateLists(bool FromVolatileMemory)
{
    for (u32*& List : m_displayLists)
    {
        void* Memory =
            FromVolatileMemory ? qelVolatileAllocAligned(kListBytes, 64, 0) : MallocAligned(64, kListBytes);
        // Dirty cache lines over the new block are flushed before the uncached view is used;
        // written back later, they would overwrite commands.
        sceKernelDcacheWritebackAll();
        List = Uncached(Memory);
    }
    // Both buffers hold a valid empty list before either is queued.
    m_currentList = 0;
    for (u32* List : m_displayLists)
    {
        sceGuStart(GU_SEND, List, kListBytes);
        sceGuFinish();
    }
    sceKernelDcacheWritebackAll();
    // Carved once and kept, so Reinit replaces the two big lists but not this buffer.
    if (!m_kickList) m_kickList = Uncached(host::CarveUserMemory(kKickListBytes, 64, "GE kick list"));
    // List 1 is queued while m_currentList is 0. The first Start therefore queues the empty list 0
    // and records into list 1.
    KickList(m_displayLists[1]);
    m_edramBase = static_cast<u8*>(sceGeEdramGetAddr());
    m_drawBufferOffset = kDrawBufferOffset;
    sceKernelDcacheWritebackAll();
}

void PSPDisplayListManager::Init()
{
    sceGuInit();
    AllocateLists(GUseLinkList != 0);
}

void PSPDisplayListManager::Reinit()
{
    AllocateLists(true);
}

void PSPDisplayListManager::Start()
{
    if (m_bDrawingStarted)
    {
        DebugPrint("PSPDisplayListManager::Start() called twice in a row !!!!!!!!\n");
        return;
    }
    // Set before the prologue, because its reservations check this flag.
    m_bDrawingStarted = 1;
    // The list about to be rewritten may still be running on the GE until this wait returns.
    sceGuSync(0, 0);
    KickList(m_displayLists[m_currentList]);
    m_currentList = 1 - m_currentList;
    sceGuStart(GU_SEND, m_displayLists[m_currentList], kListBytes);
    // Starts the count from what sceGuStart has already written.
    m_bytesUsed = sceGuCheckList();
    EmitFramePrologue();
    Reserve(12);
    // The prologue left the 16-bit display buffer as the target, so drawing is pointed back at the
    // 32-bit buffer.
    sceGuDrawBuffer(GU_PSM_8888, m_drawBufferOffset, kBufferWidth);
    sceDisplaySetFrameBuf(m_edramBase + kDisplayBufferOffset, kBufferWidth, PSP_DISPLAY_PIXEL_FORMAT_565,
                          PSP_DISPLAY_SETBUF_NEXTFRAME);
}

void PSPDisplayListManager::Finish()
{
    if (!m_bDrawingStarted)
    {
        DebugPrint("PSPDisplayListManager::Finish() called, but ::Start() was not called !\n");
        return;
    }
    m_bDrawingStarted = 0;
    sceGuFinish();
}

void PSPDisplayListManager::RestartList(s32 Bytes)
{
    Finish();
    Start();
    // Replaces the count Start built up. The request that overflowed belongs to the new list: 16
    // bytes leave the count at 48.
    m_bytesUsed = Bytes + kRestartAllowance;
}

void PSPDisplayListManager::Term()
{
    DebugPrint("PSPDisplayListManager::Term()\n");
    DebugPrint("  -> Finishing drawing\n");
    Finish();
    DebugPrint("  -> Synching\n");
    sceGuSync(0, 0);
    DebugPrint("  -> Turning Display OFF\n");
    sceGuDisplay(0);
    DebugPrint("  -> Killing GU\n");
    sceGuTerm();
    DebugPrint("  -> Everything is OK !!!!\n");
}

void PSPDisplayListManager::EmitFramePrologue()
{
    SwitchState(GU_STENCIL_TEST, false);
    SwitchState(GU_DEPTH_TEST, false);
    SwitchState(GU_FOG, false);
    SwitchState(GU_LIGHTING, false);
    SwitchState(GU_BLEND, false);
    Reserve(4);
    sceGuTexWrap(GU_CLAMP, GU_CLAMP);
    SwitchState(GU_DITHER, true);

    // The draw buffer is the texture.
    Reserve(8);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    Reserve(16);
    // Texture sizes are powers of two, hence 512 x 512, although the copy reads just the top 272
    // rows.
    sceGuTexImage(0, 512, 512, kBufferWidth, m_edramBase + kDrawBufferOffset);
    SwitchState(GU_TEXTURE_2D, true);

    // With the modulating texture function the colour scales the copy.
    Reserve(16);
    sceGuColor(PrologueColor(GBrightnessFactor));

    Reserve(12);
    sceGuDrawBuffer(GU_PSM_5650, kDisplayBufferOffset, kBufferWidth);
    Reserve(16);
    sceGuViewport(0, 0, kScreenWidth, kScreenHeight);
    Reserve(8);
    sceGuOffset(0, 0);

    // Strips of 64 columns, converted to 5-6-5 with the hardware dither.
    for (s32 Strip = 0; Strip < 512 / kCopyStripWidth; ++Strip)
    {
        Reserve(kCopySpriteBytes);
        auto* Corners = static_cast<FCopyVertex*>(sceGuGetMemory(2 * sizeof(FCopyVertex)));
        if (!Corners) continue;
        const s16 Left = static_cast<s16>(Strip * kCopyStripWidth);
        const s16 Right = static_cast<s16>(Left + kCopyStripWidth);
        Corners[0] = {u16(Left), 0, Left, 0, 0};
        Corners[1] = {u16(Right), u16(kScreenHeight), Right, s16(kScreenHeight), 0};
        sceGuDrawArray(GU_SPRITES, kCopyVertexType, 2, nullptr, Corners);
    }

    Reserve(8);
    // Puts the screen back in the middle of the drawing space: 2048 - 240 = 1808 across and 2048 -
    // 136 = 1912 down.
    sceGuOffset(kGuardCentre - kScreenWidth / 2, kGuardCentre - kScreenHeight / 2);
    SwitchState(GU_DITHER, false);
    Reserve(16);
    sceGuViewport(kGuardCentre, kGuardCentre, kScreenWidth, kScreenHeight);
    SwitchState(GU_STENCIL_TEST, true);
    Reserve(8);
    sceGuAmbientColor(0xFF000000);
}

/*
 * Reserves display-list bytes before sending command words, and changes render state by editing a
 * copy of the cached record.
 */
#include "platform/psp/skinned_draw_host.h"

#include "platform/host/psp_gu.h"
#include "platform/psp/display_list_manager.h"
#include "platform/psp/render_interface.h"

FPSPSkinnedDrawHost GPSPSkinnedDrawHost;

namespace
{
// A GE command word: the operation in the top byte, its argument below.
void Send(u32 Word)
{
    // 0x12345678 goes out as operation 0x12 with argument 0x345678.
    sceGuSendCommandi(s32(Word >> 24), Word & 0xFFFFFFu);
}
} // namespace

bool FPSPSkinnedDrawHost::IsDrawingStarted()
{
    return PSPDisplayListManager::m_bDrawingStarted != 0;
}

void FPSPSkinnedDrawHost::QueueCommand(u32 Word)
{
    PSPDisplayListManager::ReserveCommandBytes(4);
    Send(Word);
}

void FPSPSkinnedDrawHost::QueueCommands4(const u32 (&Words)[4])
{
    // One reservation covers all four 4-byte words before the first is sent.
    PSPDisplayListManager::ReserveCommandBytes(16);
    for (u32 Word : Words)
        Send(Word);
}

void FPSPSkinnedDrawHost::SetRenderState(u8 BlendMode, u32 SetFlags, u32 ClearFlags)
{
    if (!GPSPRenderInterface) return;
    PSPRenderState& State = GPSPRenderInterface->RenderState;
    PSPMaterialRecord Record = State.Cached;
    Record.BlendMode = BlendMode;
    // Clearing comes last, so it wins for a flag in both masks: flags 1, set 6, clear 2 give 5.
    Record.Flags = (Record.Flags | SetFlags) & ~ClearFlags;
    State.SetFromMaterial(Record);
}

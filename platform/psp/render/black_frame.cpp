// The display-list clear to black.
#include "platform/psp/render/black_frame.h"

#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/display_list_manager.h"

namespace
{
constexpr s32 kBlackClearBytes = 0x1A0;
} // namespace

void ClearFrameToBlack()
{
    // sceGuClearColor only stores the colour for later; sceGuClear writes the commands, so the
    // reservation need only come before that call.
    sceGuClearColor(0);
    PSPDisplayListManager::ReserveCommandBytes(kBlackClearBytes);
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_FAST_CLEAR_BIT);
}

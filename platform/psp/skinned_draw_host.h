// The console side of the skinned-draw set-up the mesh code asks for: GE
// command words go into the frame's display list under its budget, and the
// render state goes through the render interface's state cache. The render
// device installs it in GSkinnedDrawHost while its render interface exists.
#pragma once

#include "engine/mesh/skinned_draw_host.h"

class FPSPSkinnedDrawHost final : public FSkinnedDrawHost
{
public:
    bool IsDrawingStarted() override;
    void QueueCommand(u32 Word) override;
    void QueueCommands4(const u32 (&Words)[4]) override;
    // Starts from the cached record, so only the blend mode and the named
    // flags change; nothing without a render interface.
    void SetRenderState(u8 BlendMode, u32 SetFlags, u32 ClearFlags) override;
};

extern FPSPSkinnedDrawHost GPSPSkinnedDrawHost;

// The frame's display list as skinned drawing sets it up: the console layer's
// display-list manager and render-state cache behind an interface the mesh
// code can reach. The console layer installs it in GSkinnedDrawHost at
// start-up; while it is null (tools, tests without a render back end) the
// set-up is skipped. Costs: a few virtual calls per skinned draw.
#pragma once

#include "core/base/core_types.h"

class FSkinnedDrawHost
{
public:
    virtual ~FSkinnedDrawHost() = default;
    // Whether the frame's display list is open.
    virtual bool IsDrawingStarted() = 0;
    // Queue GE command words; a list too full for them is finished and a new
    // one started first.
    virtual void QueueCommand(u32 Word) = 0;
    virtual void QueueCommands4(const u32 (&Words)[4]) = 0;
    // The render-state cache's blend mode and flag bits, as a material sets
    // them (flags to set, then flags to clear).
    virtual void SetRenderState(u8 BlendMode, u32 SetFlags, u32 ClearFlags) = 0;
};

extern FSkinnedDrawHost* GSkinnedDrawHost; // may be null

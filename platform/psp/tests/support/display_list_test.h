// Test support: a fresh GE, display and volatile arena with the display lists
// taken from the arena, and the launch switches the render code reads put
// back afterwards.
#pragma once

#include "core/base/launcher_services.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/render/display_list_manager.h"

inline void ResetDisplayListTest()
{
    host::ResetGe();
    host::ResetDisplay();
    qelVolatileRelease();
    GUseLinkList = 1;
    PSPDisplayListManager::m_bDrawingStarted = 0;
}

inline void EndDisplayListTest()
{
    if (PSPDisplayListManager::m_bDrawingStarted) PSPDisplayListManager::Finish();
    GUseLinkList = 0;
    GUseMemoryImage = 0;
    qelVolatileRelease();
}

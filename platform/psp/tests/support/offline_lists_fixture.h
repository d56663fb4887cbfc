// Test support: a fresh GE, volatile arena and glow palette with the offline
// display lists made for recording (and installed) for each test.
#pragma once

#include "core/base/launcher_services.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/display/psp_ge.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_palette.h"

class OfflineListsTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        host::ResetGe();
        qelVolatileRelease();
        PSPRenderPalette::GetInstance()->Reset();
        L = PSPRenderOfflineDisplayList::CreateForRecording();
    }
    void TearDown() override
    {
        PSPRenderOfflineDisplayList::DestroySingleton();
        qelVolatileRelease();
        ObjectSystemTest::TearDown();
    }

    PSPRenderOfflineDisplayList* L = nullptr;
};

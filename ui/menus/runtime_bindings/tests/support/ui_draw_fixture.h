// Test support of the UI drawing: a menu test whose UI manager has a viewport
// with a canvas batch over the recording render interface, the frame's
// display list open, textures registered in memory by name, and the UI pass
// begun and ended as the UI manager's frame draw does.
#pragma once

#include "engine/render/draw_batch.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/world/tests/support/test_player.h"
#include "ui/menus/tests/support/menu_fixture.h"

#include <functional>
#include <vector>

class UCanvas;
class UTexture;

namespace menus::test
{
class UiDrawTest : public MenuTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A texture of U x V texels at "Package.Name".
    UTexture* MakeUiTexture(const char* Package, const char* Name, s32 U, s32 V);
    // The package "<Owner>_pyl" and its group "Font", made on the engine
    // heap: a texture lookup that misses then makes no object of its own
    // (which the UI test heap would not give back).
    void MakeUiPackages(const char* Owner);
    // Begins the batch for the UI pass (virtual 640 x 480 coordinates).
    void BeginPass();
    void EndPass();
    FDrawBatch& Batch();
    // The vertices written since BeginPass (committed or pending).
    std::vector<FDirectBatchVertex> Written() const;
    // The vertices Draw writes in a pass of its own.
    std::vector<FDirectBatchVertex> WrittenBy(const std::function<void()>& Draw);

    FFakeRenderInterface RI;
    UTestViewport* Viewport = nullptr;
    UCanvas* Canvas = nullptr;
    const FDirectBatchVertex* PassStart = nullptr;
};
} // namespace menus::test

// A whole page drawn by the UI manager's frame draw: a scene with bitmaps and
// a glyph font loads through the game's host objects, its images, rectangles
// and texts reach the batch in the virtual resolution, and in the HUD cache
// mode the page replays the same primitives once its countdowns run out.
#include "engine/render/texture.h"
#include "tools/pyrel_fixtures/drawing_page.h"
#include "ui/menus/runtime_bindings/game_matrix_stack.h"
#include "ui/menus/runtime_bindings/game_scene_manager.h"
#include "ui/menus/runtime_bindings/game_textures.h"
#include "ui/menus/runtime_bindings/tests/support/ui_draw_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

using namespace pyrel;
using namespace pyrel::fixtures;

namespace
{
constexpr u32 kImages = 16; // every fourth rotated: 12 sprites and 4 quads
constexpr u32 kRects = 10;  // a fill and four bars each
constexpr u32 kTexts = 6;   // "Drawing text 1nn": 14 glyphs and 2 spaces
constexpr s32 kPrimitives = 12 + 4 * 2 + kRects * 5 + kTexts * 14;

class UiPageDrawingTest : public menus::test::UiDrawTest
{
protected:
    void SetUp() override
    {
        UiDrawTest::SetUp();
        Icons = MakeUiTexture("hv_drawing_pyl", "ICONS", 64, 64);
        MakeUiTexture("hv_drawing_pyl", "PANEL", 64, 64);
        Glyphs = MakeUiTexture("hv_drawing_pyl", "BENCH_0", 256, 256);
        Put("hv_drawing.pyb", DrawingPageScene(kImages, kRects, kTexts));
        Put(kDrawingFontFile, DrawingPageFont());
    }
    // One frame's primitives as the render interface drew them.
    s32 DrawFrame()
    {
        const size_t Before = RI.Batches.size();
        Manager->DrawUi();
        s32 Count = 0;
        for (size_t I = Before; I < RI.Batches.size(); ++I)
            Count += RI.Batches[I].Count;
        Flushes = s32(RI.Batches.size() - Before);
        return Count;
    }

    UTexture* Icons = nullptr;
    UTexture* Glyphs = nullptr;
    s32 Flushes = 0;
};

TEST_F(UiPageDrawingTest, APageOfImagesRectanglesAndTextsDrawsEveryTile)
{
    Scene* Loaded = Manager->LoadUiScene("hv_drawing.pyb", 0, nullptr);
    ASSERT_NE(Loaded, nullptr); // its bitmaps are engine bitmaps now
    ASSERT_EQ(Loaded->Bitmaps.Num(), 2u);
    EXPECT_EQ(Loaded->Bitmaps[0]->GetTexture(), Icons);
    ASSERT_NE(Manager->OpenPageByName(kDrawingPageName), nullptr);
    auto* Font = dynamic_cast<GameFont*>(Loaded->FindFont("Bench"));
    ASSERT_NE(Font, nullptr);
    ASSERT_EQ(Font->PageCount, 1);
    EXPECT_EQ(Font->Pages[0], Glyphs);

    EXPECT_EQ(DrawFrame(), kPrimitives);
    // The two bitmaps alternate, so every image is a run of its own; the
    // rectangles share one run (the last image is a quad), the texts, all of
    // one glyph page, another.
    EXPECT_EQ(Flushes, s32(kImages + 2));
    EXPECT_EQ(Manager->GetSceneManager()->Matrices->Index, 0u);
    EXPECT_EQ(g_UiDrawState->ColorLevel, 0);
    EXPECT_FALSE(Errors->Raised());
    EXPECT_EQ(Batch().bVirtualResolution, 0); // the UI pass's mode ends with it
}

TEST_F(UiPageDrawingTest, TheCacheModeReplaysTheSamePrimitives)
{
    ASSERT_NE(Manager->LoadUiScene("hv_drawing.pyb", 0, nullptr), nullptr);
    ASSERT_NE(Manager->OpenPageByName(kDrawingPageName), nullptr);
    Manager->SetHudCacheMode(true);
    Manager->GeometryRefreshFrames = 3;
    s32 Frames = 0;
    // Every frame draws the same primitives, rebuilt or replayed.
    while (Manager->GeometryRefreshFrames > 0 && Frames < 10)
    {
        EXPECT_EQ(DrawFrame(), kPrimitives) << Frames;
        ++Frames;
    }
    // Two more frames fill both of the batch's alternating buffers.
    EXPECT_EQ(DrawFrame(), kPrimitives);
    const size_t LastBuilt = RI.Batches.size();
    EXPECT_EQ(DrawFrame(), kPrimitives);
    const float FirstX = static_cast<const FDirectBatchVertex*>(RI.Batches[LastBuilt].Vertices)[0].X;
    EXPECT_FLOAT_EQ(FirstX, -0.5f * 0.75f);

    // Countdowns at 0: a moved image still shows its kept vertices until
    // it is refreshed.
    Page* Top = Pages().FindTop(false, 127);
    ASSERT_NE(Top, nullptr);
    Element* First = Top->Children[0]->PlacedElement;
    ASSERT_EQ(First->GetKind(), ELEMENT_Image);
    static_cast<RectKey*>(First->CurrentKey)->Rect.MoveTo(300, 0);
    const size_t Before = RI.Batches.size();
    EXPECT_EQ(DrawFrame(), kPrimitives);
    EXPECT_EQ(static_cast<const FDirectBatchVertex*>(RI.Batches[Before].Vertices)[0].X, FirstX);
    First->MarkChanged();
    const size_t Refreshed = RI.Batches.size();
    EXPECT_EQ(DrawFrame(), kPrimitives);
    EXPECT_FLOAT_EQ(static_cast<const FDirectBatchVertex*>(RI.Batches[Refreshed].Vertices)[0].X,
                    299.5f * 0.75f);
    EXPECT_FALSE(Errors->Raised());
}
} // namespace

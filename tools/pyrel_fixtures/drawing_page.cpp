/*
 * Builds a one-page UI scene and the font it draws with, both as file bytes in memory. The scene
 * is written strictly in stream order: bitmaps, fonts, the page symbol, then its child elements by
 * kind. Image and rectangle positions follow from the element's index in a grid, and texts run
 * down one column, so equal arguments give equal bytes. The scene refers to the font by file name
 * and face, which must match what the font writer stores.
 */
#include "tools/pyrel_fixtures/drawing_page.h"

#include "tools/pyrel_fixtures/font_writer.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/pyrel/base/ui_object.h"

#include <string>

namespace pyrel::fixtures
{
std::vector<u8> DrawingPageScene(u32 Images, u32 Rects, u32 Texts, u32 PageId, const std::vector<u32>& Ids)
{
    SceneWriter W;
    W.Header().SceneStart("hv_drawing");
    W.Count(2).Bitmap(1, "icons.tga", 0, 0, 64, 64).Bitmap(2, "panel.tga", 0, 0, 64, 64);
    W.Count(0);
    W.Count(1).SharedFont(0, "Bench", kDrawingFontFile);
    W.Count(1).NamedFont("Body", "Bench");
    W.DiscardedBlock();
    // The page states its child count up front, so it must equal the total of the three loops
    // below.
    W.Count(1).Symbol(SYMBOL_Page, PageId ? PageId : NameToId(kDrawingPageName), 25, 0,
                      s32(Images + Rects + Texts));
    u32 Next = 0;
    // Next keeps counting past the given ids: with two ids, the third element gets 0x102.
    const auto NextId = [&] { return Next < Ids.size() ? Ids[Next++] : 0x100 + Next++; };
    for (u32 I = 0; I < Images; ++I)
    {
        // Eight images to a row, 70 apart: image 9 lands at 70, 70.
        const s16 X = s16((I % 8) * 70), Y = s16((I / 8) * 70);
        const RectKeyFields Key{0xFFFFFFFFu, I % 4 == 3 ? 15.0f : 0.0f, 32, 32, X, s16(X + 64), Y,
                                s16(Y + 64)};
        W.Child(KIND_Image, NextId(), true, 0).Keyframe(0, 0);
        W.ImageKey(Key, 1, 1, 0, 0, 0, 0, 0, {~0u, ~0u, ~0u, ~0u}).ActionCount(0);
        W.ImageElement(true, 1 + I % 2, "", 0, 0, 0);
    }
    for (u32 I = 0; I < Rects; ++I)
    {
        // Ten to a row, starting at height 300: rectangle 12 lands at 120, 330.
        const s16 X = s16((I % 10) * 60), Y = s16(300 + (I / 10) * 30);
        W.Child(KIND_RectShape, NextId(), true, 0).Keyframe(0, 0);
        W.ShapeKey({0x80204060u, 0.0f, 0, 0, X, s16(X + 50), Y, s16(Y + 20)}, 2, 0xFFFFFFFFu).ActionCount(0);
        W.RectShapeElement(1, 1);
    }
    for (u32 I = 0; I < Texts; ++I)
    {
        const s16 Y = s16(20 + I * 18);
        W.Child(KIND_Text, NextId(), true, 0).Keyframe(0, 0);
        W.TextKey({0xFFFFFFFFu, 0.0f, 0, 0, 10, 400, Y, s16(Y + 16)}, 0, 0, 0, 16, 0, 0, 16, 0)
            .ActionCount(0);
        // The number stays within 100 to 999, which keeps each text at kDrawingTextLength
        // characters. Text 900 starts again at 100.
        std::string Text = "Drawing text " + std::to_string(100 + I % 900);
        W.TextElement(std::u16string(Text.begin(), Text.end()), "Body", "hv_drawing");
    }
    W.StringTableFlag(0).SceneEnd();
    return W.Bytes;
}

std::vector<u8> DrawingPageFont()
{
    FontFile Font;
    Font.Face = "Bench";
    Font.Height = 16;
    Font.Glyphs.clear();
    // Codes without a glyph keep index 0, which is the glyph of code 32.
    std::vector<u16> Block(256, 0);
    for (u32 Code = 32; Code < 127; ++Code)
    {
        const u32 Cell = Code - 32;
        FontGlyph Glyph;
        Glyph.Code = u16(Code);
        Glyph.Width = 12;
        Glyph.Height = 16;
        Glyph.XOffset = 1;
        Glyph.YOffset = 13;
        Glyph.Advance = 12;
        // Code 65 is cell 33, so column 1 and row 2: LeftU is 0.0625 and TopV 0.125. The glyph
        // covers 12 of the cell's 16 pixels in width.
        Glyph.LeftU = float(Cell % 16) / 16.0f;
        Glyph.TopV = float(Cell / 16) / 16.0f;
        Glyph.RightU = Glyph.LeftU + 12.0f / 256.0f;
        Glyph.BottomV = Glyph.TopV + 1.0f / 16.0f;
        // Taken before the push, so it is the index the glyph is about to get.
        Block[Code] = u16(Font.Glyphs.size());
        Font.Glyphs.push_back(Glyph);
    }
    Font.MapBlocks = {{0, Block}};
    Font.Pages.resize(1);
    Font.Pages[0].FileName = "bench 0.tga";
    Font.Pages[0].Width = 256;
    Font.Pages[0].Height = 256;
    return WriteFontFile(Font);
}
} // namespace pyrel::fixtures

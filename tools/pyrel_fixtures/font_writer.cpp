/*
 * Serialises font descriptions and page images into the byte layouts the UI runtime reads, using
 * SceneWriter as a plain byte stream. The font's version decides which fields appear, so each
 * version test must stay at its place in the sequence. Inputs that are too short are padded with
 * zeros or default glyphs, which lets a test describe just the part it cares about.
 */
#include "tools/pyrel_fixtures/font_writer.h"

#include "tools/pyrel_fixtures/scene_writer.h"

#include <algorithm>

namespace pyrel::fixtures
{
namespace
{
// A zero-padded text field of Size bytes.
void Fixed(SceneWriter& W, const std::string& Text, size_t Size)
{
    // Cut first, then padded: the 10 characters of "Pyrel Font" get one zero in a field of 11,
    // while a text of full length gets none.
    std::string Field = Text.substr(0, Size);
    Field.resize(Size, '\0');
    W.Raw(Field);
}

void Glyph(SceneWriter& W, const FontGlyphFields& G)
{
    W.U16(G.Code).U8(G.Width).U8(G.Height).I8(G.XOffset).I8(G.YOffset).U8(G.Advance);
    W.F32(G.LeftU).F32(G.TopV).F32(G.RightU).F32(G.BottomV);
}
} // namespace

std::vector<u8> WriteFontFile(const FontFile& Font)
{
    SceneWriter W;
    Fixed(W, Font.Magic, 11);
    W.I16(Font.Version).U16(Font.Marker);
    Fixed(W, Font.Face, 64);
    if (Font.Version >= 143) W.U32(u32(Font.Comment.size())).Raw(Font.Comment);
    if (Font.Version >= 142) W.U8(Font.ColorPages);
    W.U8(Font.Height);
    if (Font.Version >= 140)
        for (u8 Margin : Font.Margins)
            W.U8(Margin);
    W.U32(0x5EED);
    // Newer fonts store a glyph count and a code map. Older ones have neither, so a glyph's slot
    // stands for its code, and slot 33 is filled with code 65 if missing.
    if (Font.Version >= 111)
    {
        W.U16(u16(Font.Glyphs.size()));
        for (const FontGlyphFields& G : Font.Glyphs)
            Glyph(W, G);
        for (u32 High = 0; High < 256; ++High)
        {
            // Each high byte gets a flag, and a present block adds 256 indices. If a high byte is
            // listed twice, the first block is used.
            auto Block = std::find_if(Font.MapBlocks.begin(), Font.MapBlocks.end(),
                                      [High](const auto& Entry) { return Entry.first == High; });
            W.I8(Block == Font.MapBlocks.end() ? 0 : 1);
            if (Block == Font.MapBlocks.end()) continue;
            for (u32 Low = 0; Low < 256; ++Low)
                W.U16(Low < Block->second.size() ? Block->second[Low] : 0);
        }
    }
    else
        for (size_t I = 0; I < 224; ++I)
            Glyph(W, I < Font.Glyphs.size() ? Font.Glyphs[I] : FontGlyphFields{u16(I + 32)});
    W.F32(Font.ValueA).F32(Font.ValueB);
    // The count takes one byte, so a font may have at most 255 pages.
    if (Font.Version >= 111) W.U8(u8(Font.Pages.size()));
    for (const FontPageFields& Page : Font.Pages)
    {
        if (Font.Version >= 144) W.U32(u32(Page.FileName.size())).Raw(Page.FileName);
        W.U16(Page.Width).U16(Page.Height);
    }
    if (Font.Version >= 130)
        Fixed(W, Font.PageFormat, 10);
    else
        for (const FontPageFields& Page : Font.Pages)
        {
            // Works on a copy sized to exactly Width x Height bytes, so a default 4 x 2 page
            // always adds 8. Pixels follow after the sizes of all pages.
            std::vector<u8> Pixels = Page.Pixels;
            Pixels.resize(size_t(Page.Width) * Page.Height, 0);
            W.Bytes.insert(W.Bytes.end(), Pixels.begin(), Pixels.end());
        }
    return W.Bytes;
}

std::vector<u8> WriteTga(u16 Width, u16 Height, u8 Depth, bool TopDown, const std::vector<u8>& Pixels)
{
    SceneWriter W;
    W.U8(0).U8(0).U8(Depth == 8 ? 3 : 2).U16(0).U16(0).U8(0).U16(0).U16(0);
    // The 0x20 bit of the descriptor marks the first stored row as the top one.
    W.U16(Width).U16(Height).U8(Depth).U8(TopDown ? 0x20 : 0x00);
    const size_t RowSize = size_t(Width) * (Depth / 8);
    for (size_t Row = 0; Row < Height; ++Row)
    {
        // Bottom-up files take the rows in reverse: with a height of 3, the first row stored is
        // source row 2.
        const size_t Source = TopDown ? Row : Height - 1 - Row;
        for (size_t I = 0; I < RowSize; ++I)
        {
            const size_t At = Source * RowSize + I;
            W.U8(At < Pixels.size() ? Pixels[At] : 0);
        }
    }
    return W.Bytes;
}
} // namespace pyrel::fixtures

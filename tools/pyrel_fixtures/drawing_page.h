// A scene of the drawn element kinds and its font, for the UI drawing's tests
// and benchmarks: images of two bitmaps (some rotated), filled and outlined
// rectangles and texts in a glyph font, on one page.
#pragma once

#include "core/base/core_types.h"

#include <vector>

namespace pyrel::fixtures
{
constexpr const char* kDrawingPageName = "P_Drawing";
constexpr const char* kDrawingFontFile = "bench.pyf";
constexpr u32 kDrawingTextLength = 16; // "Drawing text nnn"

// "hv_drawing": bitmaps 1 "icons.tga" and 2 "panel.tga" (64 x 64 pixels
// each), the shared font "Bench" of kDrawingFontFile named "Body", and the
// page kDrawingPageName with Images images (the bitmaps in turn, every fourth
// image rotated), Rects rectangles (filled and outlined, border 2) and Texts
// TEXT elements in "Body". The page's id is PageId (0: kDrawingPageName's);
// the elements take the ids of Ids in order (images, rectangles, texts),
// then 0x100 + their index.
std::vector<u8> DrawingPageScene(u32 Images, u32 Rects, u32 Texts, u32 PageId = 0,
                                 const std::vector<u32>& Ids = {});
// Version 144, one 256 x 256 page "bench 0.tga" (texture BENCH_0), a glyph
// for every code 32 to 126 in a grid of 16 x 16-pixel cells.
std::vector<u8> DrawingPageFont();
} // namespace pyrel::fixtures

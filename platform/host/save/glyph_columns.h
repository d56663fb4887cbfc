// The host's own letters, printable ASCII from the space on, five columns of
// eight pixels each (bit 0 the top row; the last row holds descenders). The
// system's dialogs write with them, and the sample disc's menu font is drawn
// from them, so both speak in the same hand.
#pragma once

#include <cstdint>

namespace host
{
constexpr int32_t kGlyphCount = 95;
constexpr int32_t kGlyphWidth = 5;
constexpr int32_t kGlyphHeight = 8;
// One column of a letter; codes outside the set give the space.
uint8_t GlyphColumn(char Code, int32_t Column);
} // namespace host

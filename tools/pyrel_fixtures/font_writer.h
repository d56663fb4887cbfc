// Writers of the UI runtime's font files (".pyf", versions 110 to 144) and
// of the uncompressed TGA page images beside them, for tests, fuzz seeds and
// the sample disc. A FontFile describes what to write; fields that a version
// does not store are left out.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/text/ui_fonts.h"

#include <string>
#include <vector>

namespace pyrel::fixtures
{
// The glyph record's fields, as the runtime keeps them.
using FontGlyphFields = FontGlyph;

struct FontPageFields
{
    std::string FileName; // stored from version 144
    u16 Width = 4;
    u16 Height = 2;
    std::vector<u8> Pixels; // inline pages (below version 130): Width x Height bytes, zeros when empty
};

struct FontFile
{
    std::string Magic = "Pyrel Font";
    s16 Version = 144;
    u16 Marker = 0xAB00;
    std::string Face = "Menu"; // up to 64 bytes; 64 leaves it unterminated
    std::string Comment;       // from version 143
    u8 ColorPages = 0;         // from version 142
    u8 Height = 12;
    u8 Margins[4] = {1, 2, 3, 4}; // from version 140
    // Below version 111 the file always holds 224 glyphs: missing ones are
    // written as default glyphs.
    std::vector<FontGlyphFields> Glyphs = std::vector<FontGlyphFields>(3);
    // From version 111: per high byte, the 256 glyph indices of a present
    // block; absent high bytes are written with flag 0.
    std::vector<std::pair<u8, std::vector<u16>>> MapBlocks;
    float ValueA = 1.5f;
    float ValueB = -2.0f;
    std::vector<FontPageFields> Pages = std::vector<FontPageFields>(1);
    std::string PageFormat = "TGA"; // from version 130, 10 bytes
};

std::vector<u8> WriteFontFile(const FontFile& Font);

// An uncompressed TGA (image type 3 for 8 bpp, 2 for 32 bpp). Pixels are
// given top row first (Depth / 8 bytes each, B G R A for 32 bpp) and stored
// top-down or bottom-up as asked.
std::vector<u8> WriteTga(u16 Width, u16 Height, u8 Depth, bool TopDown, const std::vector<u8>& Pixels);
} // namespace pyrel::fixtures

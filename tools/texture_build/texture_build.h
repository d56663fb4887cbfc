// Texture build: turns the small RGBA pictures checked in under data/textures
// into the texel layouts the console's textures hold: an 8-bit indexed
// picture with its palette (format 0), or 32-bit texels stored blue, green,
// red, alpha (format 5, which the render back end turns to red first when it
// prepares the texture). Pictures are square-free but each side must be a
// power of two from 1 to 256, as the GE's texture registers want.
// Costs: one pass over the texels; the palette search is linear (at most 256
// colours), fine for the disc's tiny pictures.
#pragma once

#include "core/base/core_types.h"
#include "core/math/color.h"

#include <string>
#include <vector>

struct FTextureImage
{
    s32 Width = 0;
    s32 Height = 0;
    std::vector<u8> Rgba; // rows top to bottom, 4 bytes a texel
};

struct FIndexedTexels
{
    std::vector<u8> Indices; // one a texel
    std::vector<FColor> Palette;
};

// Reads the PNG at Path; false with Error set when it cannot be read or a
// side is not a power of two within 1..256.
bool ReadTextureSource(const std::string& Path, FTextureImage& Image, std::string& Error);
// The picture's exact colours as a palette (first seen first) and one index a
// texel; false with Error set when it has more than 256 colours.
bool MakeIndexedTexels(const FTextureImage& Image, FIndexedTexels& Out, std::string& Error);
// The picture's texels blue, green, red, alpha.
std::vector<u8> MakeTrueColourTexels(const FTextureImage& Image);
// Log2 of a power of two.
u8 TextureSideLog2(s32 Side);

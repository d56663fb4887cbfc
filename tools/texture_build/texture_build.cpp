/*
 * Reads a picture into an FTextureImage and converts it to one of two texel layouts.
 * ReadTextureSource enforces the side limits; the converters do not check them again and take the
 * image as given, so Rgba must hold 4 bytes for each texel of Width x Height.
 */
#include "tools/texture_build/texture_build.h"

#include "platform/host/display/frame_image.h"

#include <cstring>

namespace
{
bool IsTextureSide(s32 Side)
{
    // The range test also rejects 0, which the bit test alone would let through; 24 fails because
    // 24 & 23 = 16.
    return Side >= 1 && Side <= 256 && (Side & (Side - 1)) == 0;
}
} // namespace

u8 TextureSideLog2(s32 Side)
{
    u8 Log = 0;
    // A side that is no power of two rounds up: 24 gives 5.
    while ((1 << Log) < Side)
        Log++;
    return Log;
}

bool ReadTextureSource(const std::string& Path, FTextureImage& Image, std::string& Error)
{
    host::RgbaImage Png;
    if (!host::ReadPng(Path, Png, &Error))
    {
        Error = Path + ": " + Error;
        return false;
    }
    if (!IsTextureSide(Png.Width) || !IsTextureSide(Png.Height))
    {
        Error = Path + ": each side must be a power of two from 1 to 256, not " + std::to_string(Png.Width) +
                " x " + std::to_string(Png.Height);
        return false;
    }
    Image.Width = Png.Width;
    Image.Height = Png.Height;
    Image.Rgba = std::move(Png.Pixels);
    return true;
}

bool MakeIndexedTexels(const FTextureImage& Image, FIndexedTexels& Out, std::string& Error)
{
    // Drops earlier results, so Out can be reused; after a refusal it holds the part converted so
    // far.
    Out = {};
    const size_t Count = size_t(Image.Width) * size_t(Image.Height);
    Out.Indices.reserve(Count);
    for (size_t i = 0; i < Count; i++)
    {
        const u8* P = &Image.Rgba[4 * i];
        const FColor Colour{P[0], P[1], P[2], P[3]};
        size_t Index = 0;
        // Compares all four channels, so colours differing only in alpha get separate entries.
        while (Index < Out.Palette.size() && Out.Palette[Index].DWord() != Colour.DWord())
            Index++;
        if (Index == Out.Palette.size())
        {
            // Reached only for a new colour, so a full palette still serves known ones and the
            // highest index, 255, fits a byte.
            if (Out.Palette.size() == 256)
            {
                Error = "the picture has more than 256 colours";
                return false;
            }
            Out.Palette.push_back(Colour);
        }
        Out.Indices.push_back(u8(Index));
    }
    return true;
}

std::vector<u8> MakeTrueColourTexels(const FTextureImage& Image)
{
    std::vector<u8> Texels(Image.Rgba.size());
    for (size_t i = 0; i + 3 < Image.Rgba.size(); i += 4)
    {
        Texels[i + 0] = Image.Rgba[i + 2];
        Texels[i + 1] = Image.Rgba[i + 1];
        Texels[i + 2] = Image.Rgba[i + 0];
        Texels[i + 3] = Image.Rgba[i + 3];
    }
    return Texels;
}

// Fonts: the canvas's bitmap fonts. A font is a set of pages, each a texture
// with the rectangles of its characters, an optional character remapping and
// a set of special characters the canvas draws in a fixed colour. Loading
// makes sure the texels of the pages that hold the first 256 codes are in
// memory at once; later pages load when asked for. Look-ups cost a division
// and, for remapped fonts, a hash probe.
#pragma once

#include "core/containers/map.h"
#include "engine/actor/serialisation.h"

class UTexture;

class UFont : public UObject
{
    DECLARE_CLASS(UFont, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    static constexpr u8 kSpecialCharacters[] = {217, 218, 219, 253};
    UFont() {}
    void Serialize(FArchive& Ar) override;

    // The code a character is drawn as: through CharRemap when remapped (a
    // space for a code it lacks), else the code itself.
    u8 RemapCharacter(u8 Code) const;
    // The rectangle of a (remapped) code and its page, or null when the font
    // has no such character.
    const FGlyph* FindGlyph(u8 Code, const FGlyphPage** Page = nullptr) const;
    // Whether the canvas draws the (remapped) code in its fixed colour.
    bool IsSpecial(u8 Code) const { return (SpecialChars[Code >> 3] >> (Code & 7)) & 1; }

    s32 CharactersPerPage;
    TArray<FGlyphPage> Pages;
    TMap<u8, u8> CharRemap;
    s32 IsRemapped;
    u8 SpecialChars[32]; // bit (c mod 8) of byte (c div 8)
};

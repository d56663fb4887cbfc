#include "engine/render/font.h"

#include "core/object/class.h"
#include "engine/render/texture.h"

#include <cstring>

void UFont::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    const u32 SavedDefer = GDeferLazyLoads;
    GDeferLazyLoads = 1;
    Ar << Pages;
    // A page is drawn as a texture: a reference to an object of another class
    // (a palette, the font itself) is a damaged font, and its page is dropped.
    for (FGlyphPage& Page : Pages)
        if (Page.Texture && !reinterpret_cast<UObject*>(Page.Texture)->IsA(UTexture::StaticClass()))
            Page.Texture = nullptr;
    Ar << CharactersPerPage;
    if (CharactersPerPage <= 0)
    {
        // A font without characters per page has no page a code could be on
        // (and its page walk would never end): refuse it.
        Pages.Empty();
        Ar.Error = 1;
    }
    else if (!SavedDefer)
    {
        // The pages of the first 256 codes load their texels now; missing pages are passed over.
        for (s32 Page = 0; Page * CharactersPerPage < 256 && Page < Pages.Num(); Page++)
            if (UTexture* Texture = Pages[Page].Texture)
                for (s32 i = 0; i < Texture->Mips.Num(); i++)
                    Texture->Mips[i].DataArray.Load();
    }
    GDeferLazyLoads = SavedDefer;
    Ar << CharRemap;
    Ar << IsRemapped;
    std::memset(SpecialChars, 0, sizeof(SpecialChars));
    for (u8 Code : kSpecialCharacters)
        SpecialChars[Code >> 3] |= u8(1u << (Code & 7));
}

u8 UFont::RemapCharacter(u8 Code) const
{
    if (!IsRemapped) return Code;
    const u8* Mapped = CharRemap.Find(Code);
    return Mapped ? *Mapped : u8(' ');
}

const FGlyph* UFont::FindGlyph(u8 Code, const FGlyphPage** OutPage) const
{
    if (CharactersPerPage <= 0) return nullptr;
    const s32 PageIndex = Code / CharactersPerPage;
    const s32 Index = Code % CharactersPerPage;
    if (PageIndex >= Pages.Num()) return nullptr;
    const FGlyphPage& Page = Pages[PageIndex];
    if (Index >= Page.Characters.Num()) return nullptr;
    if (OutPage) *OutPage = &Page;
    return &Page.Characters[Index];
}

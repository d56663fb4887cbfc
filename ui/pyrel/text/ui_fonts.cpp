/*
 * Finds, loads and releases shared fonts, and measures text from their glyph tables. A request
 * first searches the manager's list by name; on a miss the factory makes a font, which loads from
 * a resolved path and joins the list. The list holds one reference and the requester another, and
 * purging relies on that count. Measuring goes from code unit through the character map to a glyph
 * index, and from there to an advance.
 */
#include "ui/pyrel/text/ui_fonts.h"

#include "core/base/runtime_helpers.h"
#include "ui/pyrel/files/ui_file_system.h"

namespace pyrel
{
namespace
{
ResourceManager* GResourceManager = nullptr;

// A path object of the font kind set to Name resolved against Base (or to
// Name alone without a base); null without a file system.
UiPathBase* ResolveFontPath(UiPathBase* Base, const char* Name)
{
    // The caller owns the returned path and deletes it.
    UiPathBase* Path = g_UiFileSystem ? g_UiFileSystem->CreatePath(UIFILE_Font) : nullptr;
    if (!Path) return nullptr;
    if (Base)
        Path->SetRelative(*Base, Name);
    else
        Path->Set(Name);
    return Path;
}
} // namespace

void FontBase::SetName(const char* Text)
{
    // Names come from files: copy what fits the 64-byte field instead of writing past it.
    u32 Length = 0;
    while (Text[Length] && Length < kFontNameSize - 1)
    {
        Name[Length] = Text[Length];
        ++Length;
    }
    Name[Length] = 0;
}

void FontBase::SetMetrics(u8 BaseHeight, const u8 (&InMargins)[4])
{
    // The sum is cut to eight bits; base height 20 with margins {1, 2, 3, 4} gives 27.
    Height = u8(BaseHeight + InMargins[2] + InMargins[3]);
    for (u32 I = 0; I < 4; ++I)
        Margins[I] = InMargins[I];
}

bool ExternalFont::Load(UiPathBase*, const char* FontName, Scene*)
{
    // Nothing is read, so this succeeds even with a null path.
    SetName(FontName);
    return true;
}

ResourceManager::~ResourceManager()
{
    // The factory's destructor is protected, so only its memory is returned here.
    UiFree(Factory);
    delete BasePath;
    for (FontBase* Font : Fonts)
        UiRelease(Font);
}

void ResourceManager::SetBasePath(const char* Text)
{
    // The path is made on the first call that finds a file system; before that, calls have no
    // effect.
    if (!BasePath && g_UiFileSystem) BasePath = g_UiFileSystem->CreatePath(UIFILE_Font);
    if (BasePath) BasePath->Set(Text);
}

void ResourceManager::GetFont(FontBase*& Out, const char* FontName, const char* FileName, s32 Kind,
                              Scene* Owner)
{
    // A miss also sets Out to null, so the early returns below leave it null.
    Find(Out, FontName);
    if (Out) return;
    FontBase* Font = CreateResource(Kind);
    if (!Font) return;
    UiPathBase* Path = ResolveFontPath(BasePath, FileName);
    const bool Loaded = Font->Load(Path, FontName, Owner);
    // Load must not keep the path, which ends here whether or not loading worked.
    delete Path;
    if (Loaded && Fonts.Add(Font))
    {
        // This reference belongs to the list; UiAssignRef then takes the requester's own.
        UiAddRef(Font);
        UiAssignRef(Out, Font);
        return;
    }
    UiRelease(Font);
}

void ResourceManager::Find(FontBase*& Out, const char* FontName)
{
    FontBase* Found = nullptr;
    for (FontBase* Font : Fonts)
    {
        if (appStrcmpNoCase(Font->Name, FontName) == 0)
        {
            Found = Font;
            break;
        }
    }
    UiAssignRef(Out, Found);
}

void ResourceManager::PurgeUnused()
{
    for (u32 I = 0; I < Fonts.Num();)
    {
        FontBase* Font = Fonts[I];
        if (Font->RefCount >= 2)
        {
            ++I;
            continue;
        }
        Fonts.RemoveAt(I);
        UiRelease(Font);
    }
}

FontBase* ResourceManager::CreateResource(s32 Kind)
{
    return Factory ? Factory->CreateResource(Kind) : nullptr;
}

NamedFont* ResourceManager::CreateNamedFont()
{
    return Factory ? Factory->CreateNamedFont() : nullptr;
}

ResourceManager* CreateResourceManager(ResourceFactory* Factory)
{
    GResourceManager = new ResourceManager(Factory);
    return GResourceManager;
}

void DestroyResourceManager()
{
    delete GResourceManager;
    GResourceManager = nullptr;
}

ResourceManager* GetResourceManager()
{
    return GResourceManager;
}
} // namespace pyrel

namespace pyrel
{
void CharacterMap::Set(char16_t Code, u16 Glyph, bool MakeDefault)
{
    // Set before the block is made, so a new block is filled with this very glyph. The default
    // changes even if the block cannot be allocated.
    if (MakeDefault) Default = Glyph;
    if (!MakeBlock(u8(Code >> 8))) return;
    // Code 0x4E00 goes to block 0x4E, entry 0.
    Blocks[Code >> 8][Code & 0xFF] = Glyph;
}

u16 CharacterMap::Lookup(char16_t Code) const
{
    // An absent block gives glyph 0, not Default, which only fills new blocks.
    const u16* Block = Blocks[Code >> 8];
    return Block ? Block[Code & 0xFF] : 0;
}

bool CharacterMap::MakeBlock(u8 High)
{
    if (Blocks[High]) return true;
    u16* Block = static_cast<u16*>(UiAlloc(256 * sizeof(u16)));
    if (!Block) return false;
    for (u32 I = 0; I < 256; ++I)
        Block[I] = Default;
    Blocks[High] = Block;
    return true;
}

void CharacterMap::Clear()
{
    // Taken by reference so that the null reaches the array; clearing twice, as the destructor
    // may, is then harmless.
    for (u16*& Block : Blocks)
    {
        UiFree(Block);
        Block = nullptr;
    }
    Default = 0;
}

s32 GlyphFont::GetCharAdvance(char16_t Unit)
{
    const u16 Glyph = Map.Lookup(Unit);
    // With a count of 4, index 4 gives 0. An empty font has count 0, so its null table is not
    // read.
    return Glyph < GlyphCount ? Glyphs[Glyph].Advance : 0;
}

s32 GlyphFont::GetTextWidth(const char16_t* Text)
{
    s32 Width = 0;
    // The terminating zero is below 32 as well, so one test ends the walk at a control code or at
    // the text's end.
    for (; *Text >= 32; ++Text)
        Width += GetCharAdvance(*Text);
    return Width;
}

void FontResource::FreePagePixels()
{
    if (!PagePixels) return;
    for (u32 I = 0; I < PageCount; ++I)
        UiFree(PagePixels[I]);
    UiFree(PagePixels);
    // Reset so that the destructor's call after an earlier one frees nothing twice. PageCount must
    // still match the array when this runs.
    PagePixels = nullptr;
}

FontResource::~FontResource()
{
    FreePagePixels();
    UiFree(PageWidths);
    UiFree(PageHeights);
    // The vector holds bare pointers, so the paths are deleted before its storage is released.
    for (UiPathBase* Path : PagePaths)
        delete Path;
    PagePaths.Release();
}
} // namespace pyrel

// UI pictures as engine textures: the glyph pages of a game font and the
// picture of an engine bitmap are UTexture objects, found by name among the
// loaded objects or else loaded from the package named after the scene that
// owns the font or bitmap ("<scene>_pyl"; font pages in its group "Font").
// The runtime's own readers of page and image files are not used for them;
// textures stay with the engine's object system and are never released here.
// Costs: a lookup is one name search, and a package load when it misses;
// each happens once per font page or bitmap, when its scene loads.
#pragma once

#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <string>

class UTexture;

// The part of a path after its last "\", upper-cased (a to z only) and cut at
// the last occurrence of Extension (upper case) when it has one.
std::string UiTextureBaseName(const std::string& Path, const char* Extension);
// The loaded texture named Name in any package, else the one at Package +
// "." + Name loaded quietly (null when neither exists).
UTexture* FindUiTexture(const std::string& Name, const std::string& Package);

// The font the game's resource factory makes for kind 0: the runtime reads
// the font file; its pages are the textures "<FONT>_0", "<FONT>_1", ... of
// the font file's name.
class GameFont final : public pyrel::FontResource
{
public:
    // Frees the page table; the textures stay with the engine.
    ~GameFont() override;
    // A run of glyphs as tiles of the UI draw batch (see game_drawing.h).
    void DrawText(const char16_t* Text, s32 PenX, s32 PenY, const pyrel::TextDrawParams& Params, u32 Count,
                  bool Replay, float BlankExtra) override;
    // Finds each page's texture, once: true when every page has one. A
    // missing page is reported, stays null and fails the font's load.
    bool LoadPageImages(pyrel::UiPathBase* Path, pyrel::Scene* Owner) override;
    // Builds the page table and looks for each page's texture; false when
    // the table cannot be allocated.
    bool FindPageTextures(pyrel::UiPathBase* Path, pyrel::Scene* Owner);
    // Pages missing from the texture package are made from the font's page
    // image files (discs made on the desk ship those instead), in Package.
    void MakeMissingPageTextures(const std::string& Package, const std::string& FontName);
    // Nothing to make: the pages are textures already.
    bool CreatePageTextures() override { return true; }

    // PageCount entries, null until the pages are loaded.
    UTexture** Pages = nullptr;
};

// The bitmap the game's element factory makes: its picture is the texture
// named after its file ("logo.tga" gives LOGO).
class EngineBitmap final : public pyrel::Bitmap
{
public:
    ~EngineBitmap() override { Texture = nullptr; }
    // Finds the texture; with one, the pixel rectangle and the page size are
    // the texture's, without one the rectangle is empty and the page size is
    // kept. True when a texture was found.
    bool Load(pyrel::Scene* Owner, pyrel::UiPathBase* BasePath, const char* FileName) override;
    void OnCurrentBitmapChanged(pyrel::Bitmap* Current, pyrel::Bitmap* Previous) override
    {
        (void)Current;
        (void)Previous;
    }
    // The UTexture, or null: images of a bitmap without one are skipped.
    void* GetTexture() override { return Texture; }

    UTexture* Texture = nullptr;
};

// Fonts as shared resources. A scene file names the fonts it uses; the
// resource manager loads each font once through the host's factory and
// shares it between every scene that names it, counting references. Scenes
// can also carry fonts of their own (embedded fonts) and give names to fonts
// (named fonts) so that text elements of any scene refer to a font by name.
// Font kinds: 0 "Pixmap" (a font file with glyph pages), 1 "Vector" (no class
// here), 2 "External" (a font the host draws by name).
// Costs: finding a font by name is a linear scan of the loaded fonts.
#pragma once

#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/base/ui_visitor.h"

namespace pyrel
{
class Scene;
class UiPathBase;

enum EFontKind : s32
{
    FONT_Pixmap = 0,
    FONT_Vector = 1,
    FONT_External = 2,
};

// What text layout hands to a font's DrawText for one run.
struct TextDrawParams
{
    float Scale = 1.0f;
    u32 Color = 0xFFFFFFFFu; // 0xAARRGGBB
    float Tracking = 0.0f;   // added after every glyph
    // The text element's three style switches, as draw flags: bit 0 is style
    // bit 0, bit 1 style bit 2, bit 2 style bit 1.
    u8 Flags = 0;
};

constexpr u32 kFontNameSize = 64;

// The resource base: reference counted (UiAddRef, UiRelease).
class FontBase : public UiAllocated
{
public:
    virtual ~FontBase() = default;
    // Loads the font named Name from Path for Scene; false on failure.
    virtual bool Load(UiPathBase* Path, const char* FontName, Scene* Owner) = 0;
    // Draws Count code units of Text at the pen (y is the baseline).
    virtual void DrawText(const char16_t* Text, s32 PenX, s32 PenY, const TextDrawParams& Params, u32 Count,
                          bool Pass, float BlankExtra) = 0;
    virtual s32 GetCharAdvance(char16_t Unit) = 0;
    virtual s32 GetTextWidth(const char16_t* Text) = 0;
    virtual bool IsScalable() const = 0;
    // The font kind (EFontKind).
    virtual s32 GetResourceKind() const = 0;
    virtual void Accept(UiVisitor& Visitor) { Visitor.VisitFontBase(this); }

    // Copies at most 63 characters of Text and terminates the name.
    void SetName(const char* Text);
    // Height = BaseHeight + m2 + m3 (the line height); the four bytes are kept
    // in order. A font file's nominal height is stored as it is instead
    // (ParseFontFile), since its glyph metrics are given at that height.
    void SetMetrics(u8 BaseHeight, const u8 (&InMargins)[4]);

    u32 RefCount = 0;
    char Name[kFontNameSize] = {};
    u8 Unused = 0;
    u8 Height = 0;
    u8 Margins[4] = {};
};

// A font the host draws by name; it measures nothing itself.
class ExternalFont : public FontBase
{
public:
    bool Load(UiPathBase* Path, const char* FontName, Scene* Owner) override;
    void DrawText(const char16_t*, s32, s32, const TextDrawParams&, u32, bool, float) override {}
    s32 GetCharAdvance(char16_t) override { return 0; }
    s32 GetTextWidth(const char16_t*) override { return 0; }
    bool IsScalable() const override { return false; }
    s32 GetResourceKind() const override { return FONT_External; }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitExternalFont(this); }

    // Set by the scene loader with the metrics.
    u32 Value = 0;
};

// One glyph of a glyph font: its cell in a page and its metrics in pixels
// of the nominal height.
struct FontGlyph
{
    u16 Code = 0;
    u8 Width = 0;
    u8 Height = 0;
    s8 XOffset = 0;
    s8 YOffset = 0;
    u8 Advance = 0;
    float LeftU = 0.0f;
    float TopV = 0.0f;
    float RightU = 0.0f;
    float BottomV = 0.0f;
};

// Code unit -> glyph index in two levels: 256 blocks of 256 entries, made on
// first use and filled with the default entry.
class CharacterMap
{
public:
    CharacterMap() = default;
    ~CharacterMap() { Clear(); }
    CharacterMap(const CharacterMap&) = delete;
    CharacterMap& operator=(const CharacterMap&) = delete;

    // With MakeDefault the glyph also becomes the fill of blocks made later.
    void Set(char16_t Code, u16 Glyph, bool MakeDefault);
    // 0 when the code's block is absent.
    u16 Lookup(char16_t Code) const;
    // Makes the block of the high byte when absent; false when out of memory.
    bool MakeBlock(u8 High);
    // Frees every block; the default entry becomes 0.
    void Clear();

    u16* Blocks[256] = {};
    u16 Default = 0;
};

// A font that measures from a glyph table; drawing stays with subclasses.
class GlyphFont : public FontBase
{
public:
    ~GlyphFont() override { UiFree(Glyphs); }
    // 0 when the code maps outside the glyph table.
    s32 GetCharAdvance(char16_t Unit) override;
    // Sum of the advances up to the first unit below 32.
    s32 GetTextWidth(const char16_t* Text) override;

    u16 GlyphCount = 0;
    FontGlyph* Glyphs = nullptr; // GlyphCount records, UiAlloc'd
    CharacterMap Map;
    float ValueA = 0.0f;
    float ValueB = 0.0f;
};

enum EFontPageFormat : s32
{
    FONTPAGE_Unknown = -1,
    FONTPAGE_Tga = 0,
    FONTPAGE_Tga32 = 1,
    FONTPAGE_Dxt3 = 2,
};

// A glyph font with pages of glyph images; the host derives from it and
// draws the pages.
// Loading reads a ".pyf" font file (versions 110 to 144): the face name,
// the metrics, the glyph table, the character map and the page sizes; old
// versions carry 8-bit pages inline, later ones name TGA (or DDS) page images
// beside the font file, which LoadPageImages reads.
class FontResource : public GlyphFont
{
public:
    ~FontResource() override;
    // Path designates the font file; Owner is handed to LoadPageImages.
    bool Load(UiPathBase* Path, const char* FontName, Scene* Owner) override;
    // Reads the TGA pages (formats TGA and TGA32) into the page pixels;
    // hosts with their own page images replace it.
    virtual bool LoadPageImages(UiPathBase* Path, Scene* Owner);
    bool IsScalable() const override { return true; }
    s32 GetResourceKind() const override { return FONT_Pixmap; }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitFontResource(this); }
    // The host turns the pages into textures; the runtime keeps none.
    virtual bool CreatePageTextures() { return true; }
    // Frees the page pixel buffers.
    void FreePagePixels();

    s32 PageFormat = FONTPAGE_Tga32;
    UiVector<UiPathBase*> PagePaths; // owned, one per page
    u16* PageWidths = nullptr;       // PageCount entries, UiAlloc'd
    u16* PageHeights = nullptr;
    u8 PageCount = 0;
    u8** PagePixels = nullptr; // PageCount buffers while a load runs
    u8 ColorPages = 0;         // RGBA bytes when set, alpha bytes when clear
};

// A name for a font (not owned) that text elements refer to.
class NamedFont : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitNamedFont(this); }

    FontBase* Font = nullptr;
    UiString Name;
};

// The host's creators of fonts and named fonts; the resource manager returns
// its memory to UiFree without destroying it.
class ResourceFactory : public UiAllocated
{
public:
    // A new font of the kind, or null.
    virtual FontBase* CreateResource(s32 Kind) = 0;
    virtual NamedFont* CreateNamedFont() = 0;

protected:
    ~ResourceFactory() = default;
};

class ResourceManager : public UiAllocated
{
public:
    explicit ResourceManager(ResourceFactory* InFactory) : Factory(InFactory) {}
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Font file names resolve against this directory.
    void SetBasePath(const char* Text);
    // Out = the font loaded under FontName (ignoring case), else a new one
    // of the kind loaded from FileName; null when loading fails. Out holds a
    // reference (UiAssignRef rules).
    void GetFont(FontBase*& Out, const char* FontName, const char* FileName, s32 Kind, Scene* Owner);
    void Find(FontBase*& Out, const char* FontName);
    // Releases every font only the manager still holds.
    void PurgeUnused();
    FontBase* CreateResource(s32 Kind);
    NamedFont* CreateNamedFont();

    UiVector<FontBase*> Fonts;
    ResourceFactory* Factory;
    UiPathBase* BasePath = nullptr;
};

// The global manager, created and destroyed by the host.
ResourceManager* CreateResourceManager(ResourceFactory* Factory);
void DestroyResourceManager();
ResourceManager* GetResourceManager();
} // namespace pyrel

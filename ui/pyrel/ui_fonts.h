// Fonts as shared resources. A scene file names the fonts it uses; the
// resource manager loads each font once through the host's factory and
// shares it between every scene that names it, counting references. Scenes
// can also carry fonts of their own (embedded fonts) and give names to fonts
// (named fonts) so that text elements of any scene refer to a font by name.
// Font kinds: 0 "Pixmap" (a font file with glyph pages), 1 "Vector" (no class
// here), 2 "External" (a font the host draws by name).
// Costs: finding a font by name is a linear scan of the loaded fonts.
#pragma once

#include "ui/pyrel/ui_object.h"
#include "ui/pyrel/ui_visitor.h"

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
    // Height = BaseHeight + m2 + m3; the four bytes are kept in order.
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

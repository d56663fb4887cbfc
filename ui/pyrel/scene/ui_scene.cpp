/*
 * Holds the contents of a scene and answers lookups into them: symbols and bitmaps by id, fonts by
 * name. The scene destroys the objects its add methods accepted, while the fonts in Fonts are
 * reference counted and only released. Embedded fonts stay sorted by name, so adding and finding
 * share one lower-bound search. The free functions at the end search a list of scenes for one that
 * matches a path or name, or that holds a given object.
 */
#include "core/base/runtime_helpers.h"
#include "ui/pyrel/files/ui_file_system.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/text/ui_string_table.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cstring>

namespace pyrel
{
namespace
{
// Index of the first embedded font whose name is not below Name.
u32 LowerBound(const UiVector<Scene::EmbeddedFont>& Fonts, const char* Name)
{
    // Relies on the entries being in strcmp order. With "a" and "c" stored, "b" gives 1, the place
    // to insert it; a name above all entries gives Num(), so callers test the index before
    // reading.
    u32 Index = 0;
    while (Index < Fonts.Num() && std::strcmp(Fonts[Index].Name, Name) < 0)
        ++Index;
    return Index;
}

bool HoldsBitmap(const Scene* Candidate, const Bitmap* Object)
{
    return Candidate->Bitmaps.Find(const_cast<Bitmap*>(Object)) >= 0;
}

bool HoldsNamedFont(const Scene* Candidate, const NamedFont* Font)
{
    for (u32 I = 0; I < Candidate->CountNamedFonts(); ++I)
        if (Candidate->GetNamedFont(I) == Font) return true;
    return false;
}

// Preferred when Holds says so, else the first other scene that it holds.
template <class T, class F> Scene* FindHolder(const SceneList& Scenes, Scene* Preferred, T Object, F Holds)
{
    if (Preferred && Holds(Preferred, Object)) return Preferred;
    // Preferred was already asked above, so the walk skips it.
    for (Scene* Candidate : Scenes)
        if (Candidate != Preferred && Holds(Candidate, Object)) return Candidate;
    return nullptr;
}
} // namespace

Scene::Scene()
{
    if (g_UiFileSystem) Path = g_UiFileSystem->CreatePath(UIFILE_Scene);
}

Scene::~Scene()
{
    for (Area* Symbol : Symbols)
        delete Symbol;
    for (Bitmap* Image : Bitmaps)
        delete Image;
    // Named fonts can point at fonts in Fonts or EmbeddedFonts, so they go before both.
    for (NamedFont* Font : NamedFonts)
        delete Font;
    for (FontBase* Font : Fonts)
        UiRelease(Font);
    // Purging follows the releases, so fonts this scene was the last to use can go too.
    if (ResourceManager* Manager = GetResourceManager()) Manager->PurgeUnused();
    for (EmbeddedFont& Entry : EmbeddedFonts)
    {
        delete Entry.Font;
        // The name is the copy that AddEmbeddedFont allocated.
        UiFree(Entry.Name);
    }
    EmbeddedFonts.Release();
    delete Strings;
    delete Path;
}

void Scene::SetPath(const char* Text)
{
    if (Path) Path->Set(Text);
}

void Scene::GetPathText(UiString& Out) const
{
    if (Path)
        Path->GetText(Out);
    else
        Out.Clear();
}

// On false the symbol was not taken and the caller still has to destroy it.
bool Scene::AddSymbol(Area* Symbol)
{
    return Symbols.Add(Symbol);
}

// Hands the symbol back to the caller: once out of Symbols, the destructor no longer deletes it.
Area* Scene::RemoveSymbol(Area* Symbol)
{
    return Symbols.RemoveFirst(Symbol) ? Symbol : nullptr;
}

Area* Scene::FindPageById(u32 SymbolId) const
{
    for (Area* Symbol : Symbols)
        if (Symbol->Id == SymbolId) return Symbol;
    return nullptr;
}

Bitmap* Scene::FindBitmapById(u32 BitmapId) const
{
    for (Bitmap* Image : Bitmaps)
        if (Image->Id == BitmapId) return Image;
    return nullptr;
}

void Scene::SetCurrentBitmap(Bitmap* Current)
{
    // Bitmaps are told of both the new and the old current bitmap, so CurrentBitmap may change
    // only after the loop. Current may be null, which leaves no bitmap current.
    for (Bitmap* Image : Bitmaps)
        Image->OnCurrentBitmapChanged(Current, CurrentBitmap);
    CurrentBitmap = Current;
}

// Takes ownership of Font only when it returns true. A taken name or a failed allocation returns
// false, and the caller keeps the font.
bool Scene::AddEmbeddedFont(const char* FontName, FontBase* Font)
{
    const u32 Index = LowerBound(EmbeddedFonts, FontName);
    if (Index < EmbeddedFonts.Num() && std::strcmp(EmbeddedFonts[Index].Name, FontName) == 0) return false;
    const u32 Size = u32(std::strlen(FontName)) + 1;
    char* Copy = static_cast<char*>(UiAlloc(Size));
    if (!Copy) return false;
    std::memcpy(Copy, FontName, Size);
    if (EmbeddedFonts.Insert(Index, EmbeddedFont{Copy, Font})) return true;
    UiFree(Copy);
    return false;
}

FontBase* Scene::FindEmbeddedFont(const char* FontName) const
{
    const u32 Index = LowerBound(EmbeddedFonts, FontName);
    if (Index < EmbeddedFonts.Num() && std::strcmp(EmbeddedFonts[Index].Name, FontName) == 0)
        return EmbeddedFonts[Index].Font;
    return nullptr;
}

// Embedded fonts win and match by exact case; shared fonts match in any case. "arial" finds a
// shared "Arial" but not an embedded one.
FontBase* Scene::FindFont(const char* FontName) const
{
    if (FontBase* Embedded = FindEmbeddedFont(FontName)) return Embedded;
    for (FontBase* Font : Fonts)
        if (appStrcmpNoCase(Font->Name, FontName) == 0) return Font;
    return nullptr;
}

bool Scene::AddNamedFont(NamedFont* Font)
{
    return NamedFonts.Add(Font);
}

NamedFont* Scene::FindNamedFont(const char* FontName, u32 Length) const
{
    // Lengths are compared first, so memcmp stays inside both names.
    for (NamedFont* Font : NamedFonts)
        if (Font->Name.Length() == Length && std::memcmp(Font->Name.CStr(), FontName, Length) == 0)
            return Font;
    return nullptr;
}

Scene* FindSceneByPath(const SceneList& Scenes, const UiPathBase& Path)
{
    UiString Text;
    for (Scene* Candidate : Scenes)
    {
        // A scene without a path clears Text, so the path of the previous candidate is not
        // compared again.
        Candidate->GetPathText(Text);
        if (Path.Equals(Text.CStr())) return Candidate;
    }
    return nullptr;
}

Scene* FindSceneByName(const SceneList& Scenes, const char* SceneName)
{
    for (Scene* Candidate : Scenes)
        if (appStrcmpNoCase(Candidate->GetName().CStr(), SceneName) == 0) return Candidate;
    return nullptr;
}

Scene* FindSceneWithObject(const SceneList& Scenes, Scene* Preferred, const Bitmap* Object)
{
    return FindHolder(Scenes, Preferred, Object, HoldsBitmap);
}

Scene* FindSceneWithNamedFont(const SceneList& Scenes, Scene* Preferred, const NamedFont* Font)
{
    return FindHolder(Scenes, Preferred, Font, HoldsNamedFont);
}
} // namespace pyrel

#include "ui/menus/runtime_bindings/game_textures.h"

#include "core/text/output_device.h"
#include "engine/render/texture.h"
#include "ui/pyrel/files/ui_file_system.h"

#include <cstring>

using namespace pyrel;

namespace
{
// Quiet loads: a texture that is not there prints nothing.
constexpr u32 kUiTextureLoadFlags = 2;
// Font pages made from their image files: 32-bit colour.
constexpr u8 kUiPageTextureFormat = 5;

std::string PathText(const UiPathBase* Path)
{
    if (!Path) return {};
    UiString Text;
    Path->GetText(Text);
    return Text.CStr() ? std::string(Text.CStr()) : std::string();
}

std::string OwnerName(const Scene* Owner)
{
    return Owner && Owner->GetName().CStr() ? std::string(Owner->GetName().CStr()) : std::string();
}
} // namespace

std::string UiTextureBaseName(const std::string& Path, const char* Extension)
{
    const size_t Slash = Path.rfind('\\');
    std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    for (char& C : Name)
        if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
    const size_t Cut = Name.rfind(Extension);
    if (Cut != std::string::npos) Name.resize(Cut);
    return Name;
}

UTexture* FindUiTexture(const std::string& Name, const std::string& Package)
{
    // Names come from scene and font files: one too long for an object name
    // names no texture (the name table stops the program on such a text).
    if (Name.empty() || Name.size() >= NAME_SIZE) return nullptr;
    const FName Named = FName::FromText(Name.c_str(), 1);
    if (!Named.IsNone())
        if (UObject* Found = UObject::FindObject(UTexture::StaticClass(), ANY_OUTER, Named, 0))
            return static_cast<UTexture*>(Found);
    for (size_t Start = 0, Dot = 0; Dot != std::string::npos; Start = Dot + 1)
    {
        Dot = Package.find('.', Start);
        const size_t Length = (Dot == std::string::npos ? Package.size() : Dot) - Start;
        if (Length == 0 || Length >= NAME_SIZE) return nullptr;
    }
    const std::string Path = Package + "." + Name;
    return LoadObject<UTexture>(nullptr, Path.c_str(), nullptr, kUiTextureLoadFlags);
}

GameFont::~GameFont()
{
    UiFree(Pages);
    Pages = nullptr;
}

bool GameFont::LoadPageImages(UiPathBase* Path, Scene* Owner)
{
    if (!Pages && !FindPageTextures(Path, Owner)) return false;
    // A font without one of its pages would draw nothing of the glyphs on
    // it: its load fails, so the scene that names it knows it is without it.
    for (u32 Page = 0; Page < PageCount; ++Page)
        if (!Pages[Page]) return false;
    return true;
}

bool GameFont::FindPageTextures(UiPathBase* Path, Scene* Owner)
{
    Pages = static_cast<UTexture**>(UiAlloc(u32(PageCount) * sizeof(UTexture*)));
    if (!Pages) return false;
    // Names are built in growing strings: a long path or owner name is never
    // cut or written past a buffer.
    const std::string FontName = UiTextureBaseName(PathText(Path), ".PYF");
    const std::string Package = OwnerName(Owner) + "_pyl.Font";
    for (u32 Page = 0; Page < PageCount; ++Page)
    {
        const std::string PageName = FontName + "_" + std::to_string(Page);
        Pages[Page] = FindUiTexture(PageName, Package);
    }
    MakeMissingPageTextures(OwnerName(Owner) + "_pyl", FontName);
    for (u32 Page = 0; Page < PageCount; ++Page)
    {
        if (Pages[Page]) continue;
        if (GFeedback)
            GFeedback->Printf("PYREL Error: Font texture not found - %s",
                              (Package + "." + FontName + "_" + std::to_string(Page)).c_str());
        // The player's log names the file a disc would ship the page in.
        const std::string Image = Page < PagePaths.Num() ? PathText(PagePaths[Page]) : std::string("(none)");
        if (GLogDevice)
            GLogDevice->CategoryPrintf(FName(NAME_Warning),
                                       "the font %s has no page %u: its page image %s is missing or damaged",
                                       PathText(Path).c_str(), Page, Image.c_str());
    }
    return true;
}

void GameFont::MakeMissingPageTextures(const std::string& Package, const std::string& FontName)
{
    bool Missing = false;
    for (u32 Page = 0; Page < PageCount; ++Page)
        Missing = Missing || !Pages[Page];
    // The pages' own image files, read by the runtime's page reader (white
    // with the byte as alpha for 8-bit pages, as the runtime draws them).
    if (!Missing || !FontResource::LoadPageImages(nullptr, nullptr)) return;
    UPackage* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText(Package.c_str(), 1));
    for (u32 Page = 0; Page < PageCount; ++Page)
    {
        if (Pages[Page] || !PagePixels || !PagePixels[Page]) continue;
        const s32 Width = PageWidths[Page], Height = PageHeights[Page];
        // The console takes power-of-two textures only.
        if (Width <= 0 || Height <= 0 || (Width & (Width - 1)) || (Height & (Height - 1))) continue;
        const std::string PageName = FontName + "_" + std::to_string(Page);
        if (PageName.size() >= NAME_SIZE) continue;
        auto* Texture = new (Outer, FName::FromText(PageName.c_str(), 1)) UTexture;
        Texture->Format = kUiPageTextureFormat;
        Texture->TextureFlags |= TF_Alpha;
        Texture->Init(Width, Height);
        u8* Out = Texture->Mips[0].DataArray.Array.GetData();
        const u8* In = PagePixels[Page];
        for (s32 Texel = 0; Texel < Width * Height; ++Texel, Out += 4)
        {
            if (ColorPages)
                std::memcpy(Out, In + 4 * Texel, 4);
            else
            {
                Out[0] = Out[1] = Out[2] = 255;
                Out[3] = In[Texel];
            }
        }
        // Fonts hold their pages without a reference the collector sees:
        // a made page stays for the program's life (a map change would
        // otherwise collect it under the font).
        UObject::AddToRootSet(Texture);
        Pages[Page] = Texture;
    }
}

bool EngineBitmap::Load(Scene* Owner, UiPathBase* BasePath, const char* FileName)
{
    // A growing string instead of a fixed text buffer: no length of folder or
    // file name is cut or overruns.
    std::string Path = PathText(BasePath);
    if (FileName && FileName[0] && FileName[0] != '\\') Path += '\\';
    if (FileName) Path += FileName;
    Texture = FindUiTexture(UiTextureBaseName(Path, ".TGA"), OwnerName(Owner) + "_pyl");
    if (!Texture)
    {
        Left = Right = Top = Bottom = 0;
        return false;
    }
    const s32 TextureWidth = Texture->GetUSize();
    const s32 TextureHeight = Texture->GetVSize();
    Left = 0;
    Top = 0;
    Right = s16(TextureWidth);
    Bottom = s16(TextureHeight);
    Width = u16(TextureWidth);
    Height = u16(TextureHeight);
    return true;
}

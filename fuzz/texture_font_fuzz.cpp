// Textures, palettes and fonts: the first byte picks the class and the
// archive's secondary version (old or new packed texture fields); the rest is
// read as that object's stored form, with a texture and a palette the input
// may refer to (a font's pages). A loaded texture then runs its post-load
// preparation and ticks; a loaded font looks up every code.
#include "engine/render/font.h"
#include "core/tests/support/lazy_array_list.h"
#include "engine/render/texture.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

namespace
{
// Lazy arrays remember the reader, so a font can load its pages' texels.
class FLazyFuzzReader : public FFuzzReader
{
public:
    using FFuzzReader::FFuzzReader;
    void AttachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Attach(this, Record, Tell()); }
    void DetachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Detach(Record); }
    FLazyArrayList LazyArrays;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const u8 Pick = In.Byte();
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            UClass* const Classes[] = {UTexture::StaticClass(), UPalette::StaticClass(), UFont::StaticClass(),
                                       UCubemap::StaticClass()};
            UTexture* Page = static_cast<UTexture*>(MakeFuzzObject(UTexture::StaticClass(), "Page"));
            UPalette* Palette = static_cast<UPalette*>(MakeFuzzObject(UPalette::StaticClass(), "Palette"));
            UObject* Object = MakeFuzzObject(Classes[Pick % 4], "Loaded");
            if (!Page || !Palette || !Object) return;
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            FLazyFuzzReader Reader(Bytes, {FName(NAME_None)}, {Page, Palette, Object});
            Reader.Transacting = 0; // a package load, not an undo record
            Reader.SecondaryVersion = (Pick & 0x10) ? 31 : 35;
            GDeferLazyLoads = (Pick & 0x20) ? 1 : 0;
            Object->Serialize(Reader);
            GDeferLazyLoads = 0;
            if (UTexture* Texture = UTexture::CastObject(Object))
            {
                Texture->FinishLoad();
                Texture->Get(0x12345, nullptr);
                FTextureRenderInterface* Interface = Texture->GetRenderInterface();
                (void)Interface->GetFirstMip();
                (void)Interface->GetNumMips();
            }
            if (UFont* Font = UFont::CastObject(Object))
                for (s32 Code = 0; Code < 256; Code++)
                    (void)Font->FindGlyph(Font->RemapCharacter(u8(Code)));
            TArray<u8> Written;
            FArrayWriter Writer(Written);
            Object->Serialize(Writer);
        });
    return 0;
}

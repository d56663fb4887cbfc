// Fuzz target: a projection's render record read from its stored form (the
// object part with names as packed indices into {None}, then the count, the
// time left, references as packed indices into a one-material list, the
// matrices and the bytes), then saved again.
#include "engine/render/projector_render_info.h"
#include "engine/render/texture.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            UObject* Material = MakeFuzzObject(UTexture::StaticClass(), "Decal");
            auto* Info = static_cast<UProjectorRenderInfo*>(
                MakeFuzzObject(UProjectorRenderInfo::StaticClass(), "Info"));
            if (!Material || !Info) return;
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            FFuzzReader Reader(Bytes, {FName(NAME_None)}, {Material});
            Reader.Transacting = 0;
            Info->Serialize(Reader);
            TArray<u8> Written;
            FArrayWriter Writer(Written);
            Info->Serialize(Writer);
        });
    return 0;
}

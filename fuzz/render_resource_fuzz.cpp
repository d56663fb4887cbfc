// Render resources: the first byte picks one of the seven resource classes;
// the rest is read as that object's stored form (the base object's tagged
// properties, the resource words, a packed count and the elements), then the
// object is written again and its vertex data size taken.
#include "engine/render/render_resource.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

namespace
{
UClass* ResourceClass(u8 Pick)
{
    UClass* (*const Classes[])() = {&UVertexBuffer::StaticClass,
                                    &UVertexStreamVECTOR::StaticClass,
                                    &UVertexStreamCOLOR::StaticClass,
                                    &UVertexStreamUV::StaticClass,
                                    &UVertexStreamPosNormTex::StaticClass,
                                    &USkinVertexBuffer::StaticClass,
                                    &UIndexBuffer::StaticClass};
    return Classes[Pick % (sizeof(Classes) / sizeof(Classes[0]))]();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const u8 Pick = In.Byte();
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            UObject* Object = MakeFuzzObject(ResourceClass(Pick), "Resource");
            if (!Object) return;
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            FFuzzReader Reader(Bytes, {FName(NAME_None)}, {Object});
            Reader.Transacting = 0; // a package load, not an undo record
            Object->Serialize(Reader);
            TArray<u8> Written;
            FArrayWriter Writer(Written);
            Object->Serialize(Writer);
            if (UVertexStreamBase* Stream = UVertexStreamBase::CastObject(Object))
                (void)Stream->GetVertexDataSize();
        });
    return 0;
}

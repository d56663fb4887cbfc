#include "engine/mesh/skin_converter.h"

#include "core/core_startup.h"

#include <cstring>

FSkinConverter* GPSPSkinConverter = nullptr;
// Made on the heap a soft restart rebuilds, at the next pass's first skeletal mesh again.
static const bool GSkinConverterForgotten = (appForgetAtRestart([] { GPSPSkinConverter = nullptr; }), true);

FSkinConverter* (*GCreateSkinConverter)() = nullptr;

FSkinConverter* GetSkinConverter()
{
    if (!GPSPSkinConverter && GCreateSkinConverter) GPSPSkinConverter = GCreateSkinConverter();
    return GPSPSkinConverter;
}

FArchive& operator<<(FArchive& Ar, FSkinBatch& Batch)
{
    u32 BoneWords[2];
    std::memcpy(BoneWords, Batch.Bones, sizeof(BoneWords));
    Ar << Batch.ListOffset << Batch.BoneCount << BoneWords[0] << BoneWords[1];
    std::memcpy(Batch.Bones, BoneWords, sizeof(BoneWords));
    return Ar;
}

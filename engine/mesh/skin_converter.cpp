#include "engine/mesh/skin_converter.h"

#include <cstring>

FSkinConverter* GPSPSkinConverter = nullptr;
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

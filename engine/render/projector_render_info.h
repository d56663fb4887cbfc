// The record of one projection: what a projector casts (material, matrices,
// flags) with a reference count held by every BSP node entry and every actor
// the projection is attached to. The last holder to let go deletes it.
#pragma once

#include "core/math/matrix.h"
#include "core/object/object.h"

class AActor;
class UMaterial;

class UProjectorRenderInfo : public UObject
{
    DECLARE_CLASS(UProjectorRenderInfo, UObject, CLASS_Localized, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UProjectorRenderInfo() {}

    // Keeps the target time as the time remaining across a save and reload.
    void Serialize(FArchive& Ar) override = 0; // 10

    s32 RefCount;
    float LoadTime;
    float TargetTime;
    UMaterial* Material;
    FMatrix Matrix;
    u32 Flags;
    UObject* AuxObject;
    u8 Byte0;
    u8 Byte1;
    FMatrix MatrixA;
    FMatrix MatrixB;
    AActor* Projector; // not saved
};

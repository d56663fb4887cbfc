// The record of one projection: what a projector casts (material, matrices,
// flags) with a reference count held by every BSP node entry and every actor
// the projection is attached to. The last holder to let go deletes it.
#pragma once

#include "core/math/box.h"
#include "core/math/matrix.h"
#include "core/object/object.h"

class AActor;
class AProjector;
class UMaterial;
class UModel;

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

// Lets go of one count of Info; the last count destroys it at once.
inline void ReleaseProjectorRenderInfo(UProjectorRenderInfo* Info)
{
    if (--Info->RefCount == 0) UObject::DeleteObject(Info, 3);
}

// The scene side of a projection that the projector's attach step calls:
// stand-ins until the projection code (the render info's construction from
// a projector, the level model's gathering of the nodes a frustum meets and
// its attaching of a projection to one node) installs them. Calling one not
// installed is a fatal check, and the attach step then goes on without it.
struct FProjectorSceneHooks
{
    // A new render info with the projector's level as its outer, filled from
    // the projector, with a count of 0.
    UProjectorRenderInfo* (*MakeRenderInfo)(AProjector* Projector);
    // Fills Nodes with the model nodes that meet the frustum (Box, the
    // planes, the projection direction); returns their number.
    s32 (*GatherModelNodes)(UModel* Model, const FBox& Box, const FPlane* Planes, s32 PlaneCount,
                            const FVector& Direction, TArray<s32>& Nodes);
    // Attaches Info to one node (its count already raised for it), clipped to
    // Planes when given.
    void (*AttachToModelNode)(UModel* Model, s32 Node, UProjectorRenderInfo* Info, const FPlane* Planes);
};
extern FProjectorSceneHooks GProjectorSceneHooks;

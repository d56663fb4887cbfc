// Projections: the record of one projection (what a projector casts:
// material, matrices, flags) with a reference count held by every BSP node
// entry and every actor it is attached to, the last holder deleting it; and
// the one collision primitive every projector answers with, whose point and
// line checks test the projector's frustum. The level model's gathering and
// clipping of the nodes a frustum falls on are UModel's (model.h).
//
// Costs: one record per attach; the checks are six plane tests (a line
// check up to six intersections, each tested against the other planes).
#pragma once

#include "core/math/box.h"
#include "core/math/matrix.h"
#include "core/object/object.h"
#include "engine/render/model.h"

class AActor;
class AProjector;
class AZoneInfo;
class FRenderInterface;
class UMaterial;
struct FLevelSceneContext;

class UProjectorRenderInfo : public UObject
{
    DECLARE_CLASS(UProjectorRenderInfo, UObject, CLASS_Localized, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UProjectorRenderInfo() {}

    // The construction step: the fields from Projector, the count 0, the
    // given absolute clock time as the target.
    void InitFromProjector(AProjector* InProjector, float InTargetTime);
    // The object part, then the count, the time left until TargetTime (0
    // unless saving), the material, the matrices, the aux object and the
    // bytes. Loading sets LoadTime to now and TargetTime to now plus the
    // time left. Flags and Projector are not saved.
    void Serialize(FArchive& Ar) override; // 10

    s32 RefCount;
    float LoadTime;
    float TargetTime;
    UMaterial* Material;
    FMatrix Matrix; // the projector's texture matrix
    u32 Flags;      // EProjectorInfoFlags
    UObject* AuxObject;
    u8 Byte0;
    u8 Byte1;
    FMatrix MatrixA;   // the gradient matrix
    FMatrix MatrixB;   // the secondary matrix
    AActor* Projector; // not saved
};

// UProjectorRenderInfo::Flags bits.
enum EProjectorInfoFlags : u32
{
    PIF_Perspective = 0x1, // the projection angle is not 0
    PIF_Option40 = 0x2,    // the projector's flag 0x40
    PIF_Gradient = 0x4,    // a gradient with its material
    PIF_Mirrored = 0x8     // U of the parallel projection mirrored
};

// Lets go of one count of Info; the last count destroys it at once.
inline void ReleaseProjectorRenderInfo(UProjectorRenderInfo* Info)
{
    if (--Info->RefCount == 0) UObject::DeleteObject(Info, 3);
}

// The collision primitive of every projector (the owner passed to each slot
// is the projector): its frustum, grown by the query's extent.
class UProjectorPrimitive : public UPrimitive
{
    DECLARE_CLASS(UProjectorPrimitive, UPrimitive, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UProjectorPrimitive() {}

    // Clears the shared instance, then the object step.
    void DestroyObject() override; // 9
    // 0 (a hit at Location, facing along the projector) unless Location is
    // more than the extent's reach behind one of the six planes.
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                   const FVector& Extent) override; // 29
    // 0 at time 0 when both ends are inside the grown frustum; else the
    // nearest crossing of a grown plane ahead of Start that lies inside the
    // other five (the end is not compared: a time above 1 is possible).
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override; // 30
    FBox GetCollisionBox(AActor* Owner) override;                                  // 33: the frustum box
    FVector GetCollisionExtent(AActor* Owner) override;                            // 35
    FVector GetCollisionCentre(AActor* Owner) override;                            // 36
};

// The one instance every projector shares, made on first request.
extern UProjectorPrimitive* GProjectorPrimitive;

// Sets the distance fog for drawing in a zone (null: the level's own).
using FProjectorZoneFog = void (*)(FRenderInterface* RI, AZoneInfo* Zone);
// Draws the projections on the BSP nodes whose surfaces the frame's BSP pass
// filed: each entry's polygon (the whole node's when it has none) as batch
// triangles with the projection's material, its texture coordinates from the
// projection's texture matrix, fogged as its node's zone through ZoneFog.
// Answers the number of entries drawn.
s32 DrawNodeProjectors(FLevelSceneContext* C, FProjectorZoneFog ZoneFog);

// A brush's editable polygon list and the three polygon operations (reverse,
// split by a plane, clip by a plane) that the level renderer and the view
// frustum use. Polygons hold at most 16 corners in place; nothing here
// allocates except loading the list.
#pragma once

#include "engine/actor/resource_records.h"

// A brush's editable polygon list.
class UPolys : public UObject
{
    DECLARE_CLASS(UPolys, UObject, CLASS_KeepOnLoaderReset, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UPolys() {}

    // Raw element count and capacity, then every polygon. A stored polygon
    // of more than 15 corners is refused: splitting one needs a spare slot.
    void Serialize(FArchive& Ar) override; // 10

    TArray<FPolygon> Polygons;
};

// The largest polygon the loader accepts: a split adds up to one corner.
constexpr s32 POLYGON_MAX_LOADED_VERTICES = 15;

// Flips the normal and reverses the order of the corners.
void ReversePolygon(FPolygon& Polygon);
// Classifies Polygon against Plane: 0 coplanar, 1 in front, 2 behind, 3
// split. On a split with both halves given they receive the two parts (corner
// count, Base, Normal, PolyFlags; their other fields are left alone). Precise
// ignores corners within 0.25 of the plane when deciding whether each side
// has a part.
s32 SplitPolygon(const FPolygon& Polygon, const FPlane& Plane, FPolygon* Front, FPolygon* Back, s32 Precise);
// Keeps the part of Polygon in front of the plane through Base with Normal;
// returns the corners left, 0 when nothing remains. With NoOverflow, a
// polygon of 14 or more corners is only classified and stays whole.
s32 ClipPolygon(FPolygon& Polygon, const FVector& Normal, const FVector& Base, s32 NoOverflow, s32 Precise);

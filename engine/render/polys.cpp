// Brush polygon lists and the polygon operations.
#include "engine/render/polys.h"

#include "core/object/class.h"
#include "engine/actor/actor.h"
#include "engine/actor/geometry.h"
#include "engine/render/material.h"

#include <utility>

namespace
{
// The console's record size, which the archive's size report counts in.
constexpr s32 kPolygonRecordBytes = 416;

// Appends a corner to a half. A polygon that is not convex can cross the
// plane more than twice; the corners past the record's 16 are dropped rather
// than written beyond it.
void AppendCorner(FPolygon& Half, const FVector& Corner)
{
    if (Half.NumVertices < POLYGON_MAX_VERTICES) Half.Vertices[Half.NumVertices++] = Corner;
}
} // namespace

// Loading keeps either all polygons or none: a refused count, a failed read or a polygon with too
// many corners leaves the list empty. A transacting archive gets only the base object's data.
void UPolys::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    if (Ar.IsTransacting()) return;
    Ar.ReportArraySize(Polygons.Num() * kPolygonRecordBytes, Polygons.Max() * kPolygonRecordBytes);
    s32 Count = Polygons.Num(), Capacity = Polygons.Max();
    // Capacity is read to stay in step with the stored data, but a loaded list reserves by Count
    // alone.
    Ar << Count << Capacity;
    if (Ar.IsLoading())
    {
        Polygons.Empty();
        // The count is raw file data: check it against the bytes left before reserving.
        if (!CheckArchiveCount(Ar, Count, ArchiveMinBytes<FPolygon>())) return;
        if (Count > 0)
        {
            Polygons.Empty(Count);
            Polygons.AddZeroed(Count);
        }
    }
    for (s32 i = 0; i < Polygons.Num(); i++)
    {
        FPolygon& Polygon = Polygons[i];
        Ar << Polygon;
        CheckLoadedObjectRef(Ar, Polygon.Actor, AActor::StaticClass(), "polygon actor");
        CheckLoadedObjectRef(Ar, Polygon.Material, UMaterial::StaticClass(), "polygon material");
        // A split adds a corner: polygons past 15 would overflow the 16-corner halves.
        if (Ar.IsLoading() && !Ar.Error && Polygon.NumVertices > POLYGON_MAX_LOADED_VERTICES) Ar.Error = 1;
        if (Ar.IsLoading() && Ar.Error)
        {
            Polygons.Empty();
            return;
        }
    }
}

void ReversePolygon(FPolygon& Polygon)
{
    Polygon.Normal = {-Polygon.Normal.X, -Polygon.Normal.Y, -Polygon.Normal.Z, Polygon.Normal.W};
    const s32 Count = Polygon.NumVertices;
    for (s32 i = 0; i < Count / 2; i++)
        std::swap(Polygon.Vertices[i], Polygon.Vertices[Count - 1 - i]);
}

// The first pass stores each corner's signed distance and classifies; the second deals the corners
// out by those distances. With Precise, a polygon lying in the plane gives 0; without it, distance
// 0 counts as front and the same polygon gives 1.
s32 SplitPolygon(const FPolygon& Polygon, const FPlane& Plane, FPolygon* Front, FPolygon* Back, s32 Precise)
{
    constexpr float kPreciseThreshold = 0.25f;
    const s32 Count = Polygon.NumVertices;
    float Distances[POLYGON_MAX_VERTICES];
    bool HasFront = false, HasBack = false;
    for (s32 i = 0; i < Count; i++)
    {
        const float D = Plane.PlaneDot(Polygon.Vertices[i]);
        Distances[i] = D;
        if (Precise)
        {
            HasBack |= D < -kPreciseThreshold;
            HasFront |= D > kPreciseThreshold;
        }
        else
        {
            HasBack |= D < 0.0f;
            HasFront |= D >= 0.0f;
        }
    }
    if (!HasFront) return HasBack ? 2 : 0;
    if (!HasBack) return 1;
    if (!Front || !Back) return 3;

    Front->NumVertices = Back->NumVertices = 0;
    for (s32 i = 0; i < Count; i++)
    {
        const s32 Previous = i == 0 ? Count - 1 : i - 1;
        // The cut goes by the exact sign even with Precise: once a split is decided, a corner at
        // -0.1 goes to Back.
        const bool Behind = Distances[i] < 0.0f;
        if (Behind != (Distances[Previous] < 0.0f))
        {
            // The crossing point joins both halves before the current corner, which keeps each
            // outline in order. A square with distances 1, 1, -1, -1 crosses at corners 0 and 2
            // and gives two halves of 4 corners.
            const FVector Cross =
                LinePlaneIntersection(Polygon.Vertices[Previous], Polygon.Vertices[i], Plane);
            AppendCorner(*Front, Cross);
            AppendCorner(*Back, Cross);
        }
        AppendCorner(Behind ? *Back : *Front, Polygon.Vertices[i]);
    }
    for (FPolygon* Half : {Front, Back})
    {
        Half->Base = Polygon.Base;
        Half->Normal = Polygon.Normal;
        Half->PolyFlags = Polygon.PolyFlags;
    }
    return 3;
}

s32 ClipPolygon(FPolygon& Polygon, const FVector& Normal, const FVector& Base, s32 NoOverflow, s32 Precise)
{
    // W is Normal dot Base, so Base itself lies at distance 0.
    const FPlane Plane = {Normal.X, Normal.Y, Normal.Z, Normal.Dot(Base)};
    if (NoOverflow && Polygon.NumVertices >= 14)
        return SplitPolygon(Polygon, Plane, nullptr, nullptr, Precise) == 2 ? 0 : Polygon.NumVertices;

    // The split reads Polygon while it fills the halves, so it needs separate storage. Only the
    // front half is copied back, and Polygon's remaining fields stay as they were.
    FPolygon Front, Back;
    switch (SplitPolygon(Polygon, Plane, &Front, &Back, Precise))
    {
    case 2:
        // Polygon is not emptied here: its NumVertices keeps the old count, so callers must go by
        // the returned 0.
        return 0;
    case 3:
        for (s32 i = 0; i < Front.NumVertices; i++)
            Polygon.Vertices[i] = Front.Vertices[i];
        Polygon.NumVertices = Front.NumVertices;
        Polygon.Base = Front.Base;
        Polygon.Normal = Front.Normal;
        Polygon.PolyFlags = Front.PolyFlags;
        return Polygon.NumVertices;
    default:
        return Polygon.NumVertices;
    }
}

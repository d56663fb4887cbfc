// Plane sets: the renderer's convex volume (a view frustum, a portal's or a
// projector's volume) as up to 32 planes whose normals point out of it, with
// sphere and box classification and polygon clipping; and the line batch,
// which draws coloured 3D segments through the render interface with one
// draw call around the solid white texture.
//
// Costs: a test is one four-component dot product per plane and stops at the
// first plane that rejects; a clip copies the polygon once and clips it in
// place plane by plane. A line batch keeps two vertices a segment.
#pragma once

#include "core/math/plane.h"
#include "engine/actor/resource_records.h"
#include "engine/render/draw_batch.h"

// Classification bits of the plane-set tests: 1 inside every plane, 3 across
// at least one, 2 wholly outside one.
enum EFrustumTest : s32
{
    FRUSTUM_NotOutside = 0x1,
    FRUSTUM_NotInside = 0x2,
};

struct FFrustumPlanes
{
    static constexpr s32 kMaxPlanes = 32;

    FPlane Planes[kMaxPlanes];
    s32 NumPlanes = 0;

    FFrustumPlanes& Clear()
    {
        NumPlanes = 0;
        return *this;
    }
    // A point p is inside a plane when X px + Y py + Z pz - W <= 0. A NaN
    // distance counts as beyond the plane.
    s32 TestSphere(float X, float Y, float Z, float Radius) const;
    // The box by its centre and half extent; its projected radius on each
    // plane's normal takes the sphere's radius.
    s32 TestBox(float X, float Y, float Z, float ExtentX, float ExtentY, float ExtentZ) const;
    // Out = the part of In inside every plane; a vertex count of 0 when a
    // plane removes all of it.
    void ClipPolygon(FPolygon& Out, const FPolygon& In) const;
};

// A box as the renderer's volume tests describe one: its eight corners, then
// the normals of its six faces.
struct FBoxCorners
{
    FVector Corners[8];
    FVector Normals[6];
};
// Whether any face of the box reaches into the plane set (its quad leaves
// something when clipped by it); the faces are tried in order and the first
// that does answers.
bool BoxTouchesPlaneSet(const FBoxCorners& Box, const FFrustumPlanes& Planes);

// Coloured segments drawn together; the destructor draws what is left.
// Flag is the blend's second flag byte.
class FLineBatch : public FLineList
{
public:
    FLineBatch(FRenderInterface* RI, u8 Flag) : FLineList(RI, Flag) {}
    ~FLineBatch() override { Flush(); }
    FLineBatch(const FLineBatch&) = delete;
    FLineBatch& operator=(const FLineBatch&) = delete;

    // Draws the segments as lines with the white-texture material and
    // empties the batch; the material applicator in use is restored after.
    // Nothing happens without a render interface, without vertices, or
    // while applicator 6 is in use.
    void Flush();
};

class UProxyBitmapMaterial;
class UFinalBlend;
// The line batch's two materials: a proxy of the solid white texture and the
// final blend over it. Made on first use, kept until the next garbage
// collection clears them through the temporary-object holder.
extern UProxyBitmapMaterial* GLineProxyMaterial;
extern UFinalBlend* GLineFinalBlend;

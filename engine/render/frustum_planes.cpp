/*
 * Tests spheres and boxes against a set of outward-facing planes, clips polygons to the volume
 * they bound, and draws collected line segments in one call. Both shape tests run the same loop
 * and differ only in the radius a plane sees; the box-against-volume test sends each face of the
 * box through the polygon clip. The line flush builds two materials shared by all batches when
 * their pointers are null, and the restart hook nulls those pointers so that the next flush builds
 * them again.
 */
#include "engine/render/frustum_planes.h"

#include "core/core_startup.h"

#include "core/base/significant_bits.h"
#include "core/base/trace.h"
#include "engine/render/material.h"
#include "engine/render/polys.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/engine.h"

#include <cmath>

UProxyBitmapMaterial* GLineProxyMaterial = nullptr;
UFinalBlend* GLineFinalBlend = nullptr;
// Objects of the heap a soft restart rebuilds.
static const bool GLineMaterialsForgotten = (appForgetAtRestart(
                                                 []
                                                 {
                                                     GLineProxyMaterial = nullptr;
                                                     GLineFinalBlend = nullptr;
                                                 }),
                                             true);

namespace
{
// The shared loop of both tests: Radius is the shape's extent along each
// plane's normal. "!(d <= r)" makes a NaN distance count as beyond.
template <class TRadius> s32 Classify(const FFrustumPlanes& Set, float X, float Y, float Z, TRadius RadiusOf)
{
    // Plane normal (1,0,0), W 10, sphere radius 5: x = 4 gives distance -6 and the result stays 1,
    // x = 7 gives -3 and makes it 3, x = 16 gives 6 and returns 2. An empty set returns 1.
    s32 Result = FRUSTUM_NotOutside;
    for (s32 i = 0; i < Set.NumPlanes; i++)
    {
        const FPlane& P = Set.Planes[i];
        const float Distance = P.X * X + P.Y * Y + P.Z * Z + P.W * -1.0f;
        const float Radius = RadiusOf(P);
        if (!(Distance <= -Radius))
        {
            Result |= FRUSTUM_NotInside;
            // Beyond one plane is outside the whole set, so the bits gathered from earlier planes
            // are dropped.
            if (!(Distance <= Radius)) return FRUSTUM_NotInside;
        }
    }
    return Result;
}
} // namespace

s32 FFrustumPlanes::TestSphere(float X, float Y, float Z, float Radius) const
{
    return Classify(*this, X, Y, Z, [Radius](const FPlane&) { return Radius; });
}

s32 FFrustumPlanes::TestBox(float X, float Y, float Z, float ExtentX, float ExtentY, float ExtentZ) const
{
    return Classify(*this, X, Y, Z,
                    [=](const FPlane& P) {
                        // The absolute values add up to the reach of the farthest corner: extents
                        // (1,2,3) on normal (0.6,0.8,0) give 0.6 + 1.6 + 0 = 2.2.
                        return std::fabs(ExtentX * P.X) + std::fabs(ExtentY * P.Y) + std::fabs(ExtentZ * P.Z);
                    });
}

void FFrustumPlanes::ClipPolygon(FPolygon& Out, const FPolygon& In) const
{
    // Clipping a copy leaves In untouched and lets Out and In be the same polygon.
    FPolygon Copy = In;
    for (s32 i = 0; i < NumPlanes; i++)
    {
        const FPlane& P = Planes[i];
        // The clip keeps the side its normal points to: the inside here.
        const FVector Inward = {-P.X, -P.Y, -P.Z, 0.0f};
        // The normal times W lies on the plane only when the normal has unit length: (0,0,1) with
        // W 5 gives (0,0,5).
        const FVector OnPlane = {P.X * P.W, P.Y * P.W, P.Z * P.W, 0.0f};
        // The leading :: picks the free function; without it the name would find this member.
        if (!::ClipPolygon(Copy, Inward, OnPlane, 1, 0))
        {
            // Callers judge by the vertex count, so it is set to 0 whatever the failed clip left
            // in the copy.
            Copy.NumVertices = 0;
            break;
        }
    }
    Out = Copy;
}

// A box wholly inside the set answers true at its first face. A closed volume lying wholly within
// the box clips every face away and answers false.
bool BoxTouchesPlaneSet(const FBoxCorners& Box, const FFrustumPlanes& Planes)
{
    // The corners of each face's quad.
    static constexpr s32 kFaceCorners[6][4] = {{0, 1, 3, 2}, {6, 0, 2, 4}, {6, 7, 1, 0},
                                               {5, 7, 6, 4}, {5, 4, 2, 3}, {5, 3, 1, 7}};
    FPolygon Face, Clipped;
    for (s32 i = 0; i < 6; i++)
    {
        for (s32 j = 0; j < 4; j++)
            Face.Vertices[j] = Box.Corners[kFaceCorners[i][j]];
        Face.NumVertices = 4;
        // Row i of the corner table and Normals[i] must describe the same face.
        Face.Normal = Box.Normals[i];
        Face.Base = Face.Vertices[0];
        Planes.ClipPolygon(Clipped, Face);
        if (Clipped.NumVertices > 0) return true;
    }
    return false;
}

namespace
{
// The holder gets the address of the pointer, not the object, so the pointer itself can be
// cleared. The slot must therefore outlive the holder's use of it, as a global does.
void RegisterTemporary(UObject** Slot)
{
    check(GGlobalTempObjects);
    GGlobalTempObjects->Slots.AddItem(Slot);
}
} // namespace

void FLineBatch::Flush()
{
    FRenderInterface* RI = RenderInterface;
    if (!RI) return;
    const s32 Applicator = RI->GetMaterialApplicator();
    // Returning here leaves the vertices in the batch, so a later flush can still draw them.
    if (Applicator == 6 || Vertices.Num() == 0) return;
    RI->SelectMaterialApplicator(0);
    // The interface reads the stream from vertex 0.
    RI->SetVertexStream(static_cast<FVertexStreamInterface*>(this));
    const s32 FirstVertex = 0;

    if (!GLineProxyMaterial)
    {
        // Objects without an outer of their own live in the transient package.
        GLineProxyMaterial = ::CreateObject<UProxyBitmapMaterial>(UProxyBitmapMaterial::StaticClass(),
                                                                  OUTER_Transient, FName(NAME_None), 0);
        RegisterTemporary(reinterpret_cast<UObject**>(&GLineProxyMaterial));
        FTextureRenderInterface& White = GSolidWhiteTexture;
        UProxyBitmapMaterial& M = *GLineProxyMaterial;
        M.TextureInterface = &White;
        M.Format = u8(White.GetFormat());
        M.UWrapMode = u8(White.GetUClamp());
        M.VWrapMode = u8(White.GetVClamp());
        M.USize = M.ULimit = White.GetWidth();
        M.VSize = M.VLimit = White.GetHeight();
        M.ULog2 = u8(appSignificantBits(u32(M.USize)));
        M.VLog2 = u8(appSignificantBits(u32(M.VSize)));
    }
    if (!GLineFinalBlend)
    {
        GLineFinalBlend =
            ::CreateObject<UFinalBlend>(UFinalBlend::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
        RegisterTemporary(reinterpret_cast<UObject**>(&GLineFinalBlend));
        GLineFinalBlend->Material = GLineProxyMaterial;
        GLineFinalBlend->BlendMode = 0;
    }
    // Set at each flush, because all batches share this blend while each has its own flag.
    GLineFinalBlend->ScriptByte = u8(Word);

    RI->SetLighting(0, 1, 0);
    RI->SetMaterial(GLineFinalBlend);
    RI->SetIndexData(nullptr, 0);
    // Two vertices make a segment: 6 vertices give 3 lines over the vertex range 0 to 5.
    RI->DrawPrimitive(4, FirstVertex, Vertices.Num() / 2, 0, Vertices.Num() - 1);

    // Emptied after the draw so that the destructor's flush does not draw the same segments again.
    Vertices.Empty();
    RI->SelectMaterialApplicator(Applicator);
}

// The level's projected decals: each BSP node entry of a projection whose
// surface the frame's BSP pass filed is drawn as a fan of batch vertices over
// the entry's clipped polygon (or the whole node polygon), its texture
// coordinates from the projection's texture matrix, with the projection's
// material, after the opaque actors and before the translucent pass.
#include "engine/render/projector_render_info.h"

#include "core/math/math_constants.h"
#include "engine/gameplay/info.h"
#include "engine/render/draw_batch.h"
#include "engine/render/model.h"
#include "engine/render/render_interface.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/scene_visibility.h"

#include <algorithm>

namespace
{
constexpr s32 kDecalLocalToWorld = 0;
// A whole-node entry is lifted off its surface as the clipping lifts a
// clipped polygon: half the node's plane normal.
constexpr float kDecalWholeNodeLift = 0.5f;

// The zone actor of Zone in Model's zone table, or null.
AZoneInfo* DecalNodeZoneInfo(const UModel* Model, s32 Zone)
{
    if (Zone <= 0 || Zone >= Model->ZoneCount || Zone >= MODEL_MAX_ZONES) return nullptr;
    return Model->Zones[Zone].ZoneActor;
}

// The node's own polygon, lifted, into Out (at most Capacity points).
s32 DecalWholeNodePolygon(const UModel* Model, const FModelNode& Node, FVector* Out, s32 Capacity)
{
    const FVector Lift = FVector{Node.Plane.X, Node.Plane.Y, Node.Plane.Z, 0.0f} * kDecalWholeNodeLift;
    s32 Count = 0;
    for (s32 k = 0; k < Node.VertexCount && Count < Capacity; k++)
    {
        const s32 Ref = Node.VertexPoolIndex + k;
        if (Ref < 0 || Ref >= Model->VertexRefs.Num()) return 0;
        const s32 Point = Model->VertexRefs[Ref].PointIndex;
        if (Point < 0 || Point >= Model->Points.Num()) return 0;
        Out[Count++] = Model->Points[Point] + Lift;
    }
    return Count;
}
} // namespace

s32 DrawNodeProjectors(FLevelSceneContext* C, FProjectorZoneFog ZoneFog)
{
    UModel* Model = C->Model;
    FRenderInterface* RI = C->RenderInterface;
    if (!Model || !RI || !C->SurfaceDraws) return 0;
    constexpr s32 kMaxPoints = 64;
    FVector Points[kMaxPoints];
    s32 Drawn = 0;
    bool bPrepared = false;
    for (const FModelNode& Node : Model->Nodes)
    {
        if (Node.Projectors.Num() == 0) continue;
        // Only the surfaces this frame's BSP pass filed for drawing.
        if (Node.SurfaceIndex < 0 || Node.SurfaceIndex >= Model->Surfaces.Num() ||
            !C->SurfaceDraws[Node.SurfaceIndex])
            continue;
        for (const FNodeProjector& Entry : Node.Projectors)
        {
            UProjectorRenderInfo* Info = Entry.RenderInfo;
            if (!Info || !Info->Material) continue;
            s32 Count = 0;
            if (Entry.Polygon.Num() == 0)
                Count = DecalWholeNodePolygon(Model, Node, Points, kMaxPoints);
            else
                for (const FVector& P : Entry.Polygon)
                    if (Count < kMaxPoints) Points[Count++] = P;
            if (Count < 3) continue;
            if (!bPrepared)
            {
                // World positions, unlit: the decal shows its own colours
                // under the zone's fog.
                RI->SetTransform(kDecalLocalToWorld, GIdentityMatrix);
                RI->SetLighting(0, 0, 0);
                bPrepared = true;
            }
            if (ZoneFog) ZoneFog(RI, DecalNodeZoneInfo(Model, Node.FrontZone));
            if (!RI->SetBatchMaterial(Info->Material)) continue;
            const s32 Triangles = Count - 2;
            auto* Vertices = reinterpret_cast<FDirectBatchVertex*>(
                SceneMemoryStack::Allocate(s32(sizeof(FDirectBatchVertex)) * 3 * Triangles));
            auto Write = [&](FDirectBatchVertex& V, const FVector& P)
            {
                const FPlane T = Info->Matrix.TransformPoint(P);
                V.U = T.X;
                V.V = T.Y;
                V.Color = 0xFFFFFFFFu;
                V.X = P.X;
                V.Y = P.Y;
                V.Z = P.Z;
            };
            for (s32 t = 0; t < Triangles; t++)
            {
                Write(Vertices[3 * t], Points[0]);
                Write(Vertices[3 * t + 1], Points[t + 1]);
                Write(Vertices[3 * t + 2], Points[t + 2]);
            }
            RI->DrawBatch(Vertices, 1, Triangles);
            Drawn++;
        }
    }
    return Drawn;
}

// Ribbon trails: the per-frame sampling of each trail's two bone points into
// its ring (with ageing, the timed fade-out and the shortening strip) and the
// draw of every live trail as one triangle strip over the shared trail
// vertices, with its glow index in the stencil.
#include "core/base/launcher_services.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_view.h"
#include "engine/world/ai_support.h"
#include "engine/world/vertex_sources.h"

#include <cstddef>

namespace
{
constexpr s32 kTrailLocalToWorld = 0;
constexpr s32 kTrailWorldToCamera = 1;
constexpr s32 kTrailCameraToScreen = 2;
constexpr s32 kTrailTriangleStrip = 1;

// The shared trail vertices are drawn as wide vertices: the same layout.
static_assert(sizeof(FTrailVertex) == sizeof(FWideVertex) &&
              offsetof(FTrailVertex, Color) == offsetof(FWideVertex, Color) &&
              offsetof(FTrailVertex, U) == offsetof(FWideVertex, U) &&
              offsetof(FTrailVertex, V) == offsetof(FWideVertex, V));

FVector TrailPointOnBone(const FCoords& Frame, const FVector& Offset)
{
    return Frame.Origin + Frame.XAxis * Offset.X + Frame.YAxis * Offset.Y + Frame.ZAxis * Offset.Z;
}
} // namespace

void URibbonTrailManager::UpdateTrails()
{
    const float DeltaTime = LevelInfo ? LevelInfo->GetFrameDeltaTime() : 0.0f;
    for (FRibbonTrail& Trail : TrailRows)
    {
        if (!(Trail.Flags & RTF_Active)) continue;
        Trail.Age += DeltaTime;
        if ((Trail.Flags & RTF_Timed) && Trail.Age >= Trail.Duration) Trail.Flags |= RTF_FadingOut;
        if (!Trail.Actor) continue;

        USkeletalMeshInstance* Instance = Trail.Actor->GetSkeletalInstance();
        if (!Instance)
            DebugPrint("********* /!\\ SKEL IS NULL !!!!!\n");
        else
        {
            if (!(Trail.Flags & RTF_BonesResolved))
            {
                Trail.FirstBoneIndex = GetBoneIndex(Trail.Actor, Trail.FirstBone);
                Trail.SecondBoneIndex = GetBoneIndex(Trail.Actor, Trail.SecondBone);
                Trail.Flags |= RTF_BonesResolved;
            }
            // A trail without a ring has nowhere to put the sample.
            if (Trail.Points && Trail.Head >= 0 && Trail.Head < Trail.Capacity)
            {
                const FCoords First = Instance->GetBoneCoords(Trail.FirstBoneIndex);
                const FCoords Second = Trail.SecondBoneIndex == Trail.FirstBoneIndex
                                           ? First
                                           : Instance->GetBoneCoords(Trail.SecondBoneIndex);
                Trail.Points[2 * Trail.Head] = TrailPointOnBone(First, Trail.OffsetA);
                Trail.Points[2 * Trail.Head + 1] = TrailPointOnBone(Second, Trail.OffsetB);
            }
        }

        Trail.Head++;
        if (!(Trail.Flags & RTF_FadingOut))
        {
            if (Trail.PointCount < Trail.Capacity) Trail.PointCount++;
        }
        else if (--Trail.PointCount < 2)
            Trail.Flags &= ~u32(RTF_Active);
        if (Trail.Head >= Trail.Capacity) Trail.Head = 0;
    }
}

void URibbonTrailManager::DrawTrails(FRenderInterface* RI, FLevelRenderView* View)
{
    // Installed by the console's render device before anything draws.
    FRenderBackend* Backend = RenderBackendFor(RBP_TransformState | RBP_EffectDraw);
    check(Backend);
    if (!Backend) return;
    // The material applicators take no null material (a fatal check): a
    // manager without one draws nothing.
    if (!Material) return;
    RI->SelectMaterialApplicator(0);
    Backend->DisableDepthOverride();
    RI->SetTransform(kTrailLocalToWorld, GIdentityMatrix);
    RI->SetTransform(kTrailWorldToCamera, View->WorldToCamera);
    RI->SetTransform(kTrailCameraToScreen, View->CameraToScreen);
    RI->SetLighting(0, 0, 0);
    RI->SetDistanceFog(0, FColor{0, 0, 0, 0}, 0.0f, 0.0f);
    RI->SetMaterial(Material);
    RI->SetIndexData(nullptr, 0);
    for (s32 i = 0; i < TrailRows.Num(); i++)
    {
        const FRibbonTrail& Trail = TrailRows[i];
        if (!(Trail.Flags & RTF_Active) || Trail.PointCount < 2) continue;
        Backend->SetStencilAlways(Trail.GlowIndex, 0xFF);
        FStaticVertexList Strip;
        Strip.Count = FillTrailVertices(i);
        if (Strip.Count == 0) continue; // no room for the vertices
        Strip.Vertices = reinterpret_cast<FWideVertex*>(TrailVertexBuffer.Vertices);
        RI->SetVertexStream(&Strip);
        RI->DrawPrimitive(kTrailTriangleStrip, 0, 2 * Trail.PointCount - 2, -1, -1);
    }
    Backend->EnableDepthOverride();
    Backend->SetStencilAlways(0, 0xFF);
}

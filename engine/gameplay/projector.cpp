// The projector's geometry: its frustum (planes, corners, box), texture and
// gradient matrices, built from its own placement or from a caller's view,
// and its attaching to level surfaces and actors.
#include "core/base/trace.h"
#include "core/math/math_constants.h"
#include "core/memory/memory_stack.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/render/material.h"
#include "engine/render/projector_render_info.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{
constexpr float kProjectorPi = 3.1415925f;
constexpr u32 kProjectorActorQueryFlags = TRACE_BlockingActors | TRACE_BoundPrimitivesB | TRACE_GroupC;
constexpr u32 kReceivesProjectors = 0x20000000; // RuntimeFlags bit 29

// The four near-corner directions, in corner order: top-left, top-right,
// bottom-right, bottom-left (Left to the left when looking along Forward).
void CornerDiagonals(const FVector& Up, const FVector& Left, FVector (&Out)[4])
{
    // The sums are not unit vectors: with unit axes each has length 1.414, so a caller that needs
    // a distance along them must normalise first.
    Out[0] = Up + Left;
    Out[1] = Up - Left;
    Out[2] = -Up - Left;
    Out[3] = -Up + Left;
}

// P maps camera-space points (x right, y down, z forward) onto U and V
// around 0.5 after the divide by the fourth component.
FMatrix PerspectiveProjection(float T)
{
    // Points multiply from the left, so row 2 carries z. U becomes 0.5 + 0.5 * x / (z * T): a
    // point at x = z * T lands on 1 and one at x = -z * T on 0. T must not be zero.
    FMatrix P = {};
    P.M[0][0] = 0.5f / T;
    P.M[1][1] = 0.5f / T;
    P.M[2][0] = 0.5f;
    P.M[2][1] = 0.5f;
    P.M[2][2] = 1.0f;
    P.M[2][3] = 1.0f;
    return P;
}

// Sides through the apex and consecutive near corners, facing inward.
void ApexSidePlanes(const FVector& Apex, const FVector* Corners, FPlane* Planes)
{
    // The order of the three points sets which way each normal faces, so swapping two of them
    // would turn the volume inside out. Slots 0 and 5 are left to the caller for the near and far
    // planes.
    Planes[1] = FPlane::FromThreePoints(Apex, Corners[1], Corners[0]);
    Planes[2] = FPlane::FromThreePoints(Apex, Corners[2], Corners[1]);
    Planes[3] = FPlane::FromThreePoints(Apex, Corners[3], Corners[2]);
    Planes[4] = FPlane::FromThreePoints(Apex, Corners[0], Corners[3]);
}

// The fourth component is the normal's dot product with the point, so a point X lies on the plane
// when Normal.Dot(X) equals it, and on the inner side when the product is greater.
FPlane PlaneThrough(const FVector& Normal, const FVector& Point)
{
    return FPlane{Normal.X, Normal.Y, Normal.Z, Normal.Dot(Point)};
}

// S must not be zero. Callers use this to scale an axis so that a length of S along it measures 1.
FVector Divided(const FVector& V, float S)
{
    return {V.X / S, V.Y / S, V.Z / S, 0.0f};
}

FVector ProjectorForward(const FRotator& Rotation)
{
    return GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
}
} // namespace

// Builds from the projector's own Location and Rotation: near corners first, then planes, matrix
// and far corners by projection kind, then the box. The later steps read the corners, so the order
// matters.
void AProjector::BuildFrustum()
{
    // Without a material there is no size to work from, and the planes, corners, matrices and box
    // all keep their earlier values.
    if (!ProjectedMaterial) return;
    const FCoords Axes = GMathConstants.IdentityCoords.DivideByRotator(Rotation);
    const FVector Forward = Axes.XAxis;
    const FVector Up = Axes.ZAxis;
    const FVector Left = -Axes.YAxis;
    const float W = DrawScale * float(ProjectedMaterial->GetUSize());
    const float H = DrawScale * float(ProjectedMaterial->GetVSize());
    // Half the diagonal of the scaled texture: W 8 and H 6 give 5.
    const float E = std::sqrt(0.25f * W * W + 0.25f * H * H);
    const FVector L = Location;

    FVector Diagonals[4];
    CornerDiagonals(Up, Left, Diagonals);
    // A normalised diagonal puts each corner exactly E from Location. PhysicsMode 4 keeps the raw
    // diagonal, which puts it 1.414 times as far out.
    for (s32 k = 0; k < 4; k++)
        FrustumCorners[k] = L + (PhysicsMode == 4 ? Diagonals[k] : Diagonals[k].NormalOrZero()) * E;
    FrustumPlanes[0] = PlaneThrough(Forward, L);

    // An angle of zero means a parallel projection. It also has to stay out of this branch because
    // T would be zero and the apex distance divides by it.
    if (ProjectionAngle != 0.0f)
    {
        const float HalfAngle = ProjectionAngle * 0.5f * kProjectorPi / 180.0f;
        const float T = std::tan(HalfAngle);
        const float C = std::cos(HalfAngle);
        // The apex sits where the cone is W wide on reaching Location. With W 128 and an angle of
        // 90 degrees, T is 1 and the apex lies 64 behind.
        const FVector Apex = L - Forward * (W * 0.5f / T);
        ApexSidePlanes(Apex, FrustumCorners, FrustumPlanes);
        // The axes are right, down and forward, the camera space that PerspectiveProjection
        // expects; the view matrix must come first in the product.
        const FCoords View{Apex, -Left, -Up, Forward};
        TextureMatrix = FMatrix::Multiply(View.ToMatrix(), PerspectiveProjection(T));
        // A ray tilted by the half angle needs a longer run for the same depth, hence the cosine:
        // a MaxDistance of 1000 at 45 degrees becomes about 1414 along each edge.
        for (s32 k = 0; k < 4; k++)
            FrustumCorners[4 + k] =
                FrustumCorners[k] + (FrustumCorners[k] - Apex).NormalOrZero() * (float(MaxDistance) / C);
    }
    else
    {
        // Each side plane faces back along its corner's diagonal and meets that corner, so the
        // planes follow the corner directions, not the texture's edges.
        for (s32 k = 0; k < 4; k++)
            FrustumPlanes[k + 1] = PlaneThrough(-Diagonals[k].NormalOrZero(), FrustumCorners[k]);
        // U runs across the width (mirrored on request), V down the height.
        const bool bMirror = (MirrorFlags & 1) != 0;
        const FVector Across = Left * (W / 2);
        // The origin is the corner where U and V are 0, and each axis is divided by its size so
        // the far edge measures 1. Location itself comes out at 0.5, 0.5. Mirroring starts from
        // the opposite side and reverses U.
        const FCoords Texture{(bMirror ? L - Across : L + Across) + Up * (H / 2),
                              bMirror ? Divided(Left, W) : Divided(-Left, W), Divided(-Up, H), Forward};
        TextureMatrix = Texture.ToMatrix();
        for (s32 k = 0; k < 4; k++)
            FrustumCorners[4 + k] = FrustumCorners[k] + Forward * float(MaxDistance);
    }
    // Placed through a far corner, so both branches above must have filled the corners by now.
    FrustumPlanes[5] = PlaneThrough(-Forward, FrustumCorners[7]);

    if ((GradientFlags & 1) && GradientMaterial)
    {
        // The scale divides by the height less two: a gradient under three
        // texels high has no sound scale and is not built.
        const s32 N = GradientMaterial->GetVSize();
        if (N >= 3)
        {
            // The product is taken unsigned so that a large one wraps instead of overflowing a
            // signed value. For MaxDistance 1024 and N 64 the scale is about 1057 and the origin
            // 16 behind Location, so the gradient runs from about 0.015 at the projector to 0.984
            // at full distance.
            const float Scale = float(s32(u32(MaxDistance) * u32(N))) / float(N - 2);
            const FCoords Gradient{L - Forward * float(MaxDistance / N), kZeroVector, Divided(Forward, Scale),
                                   kZeroVector};
            GradientMatrix = Gradient.ToMatrix();
        }
    }
    FrustumBox = FBox::FromPoints(FrustumCorners, 8);
    // Refreshes a render info that already exists; on a first attach there is none yet, and
    // AttachProjection creates it after this call.
    if (ProjectorRenderInfo) ProjectorRenderInfo->Matrix = TextureMatrix;
}

// Takes the axes from the caller's view but the position from the projector; the view's origin is
// not read. HalfAngle is in radians, whereas ProjectionAngle is in degrees and here only chooses
// between parallel and perspective. The gradient matrix is not touched.
void AProjector::BuildFrustumFromView(const FCoords& View, float HalfAngle, float Aspect)
{
    if (!ProjectedMaterial) return;
    const FVector Forward = View.XAxis;
    const FVector Left = -View.YAxis;
    const FVector Up = View.ZAxis;
    const float W = DrawScale * float(ProjectedMaterial->GetUSize());
    const float H = DrawScale * float(ProjectedMaterial->GetVSize());
    const float T = std::tan(HalfAngle);
    const FVector Apex = Location - Forward * (W * 0.5f / T);
    // The near plane goes through the apex here, not through Location as in BuildFrustum.
    FrustumPlanes[0] = PlaneThrough(Forward, Apex);

    FMatrix P;
    if (ProjectionAngle == 0.0f)
    {
        // Dividing by Aspect cancels the Aspect on the frame's vertical axis below: the bottom
        // edge measures T * H there, which the matrix turns into V = 1.
        const FVector Vertical = Up * (T * H / Aspect);
        const FVector Across = Left * (T * W);
        FrustumCorners[0] = Location + Vertical + Across;
        FrustumCorners[1] = Location + Vertical - Across;
        FrustumCorners[2] = Location - Vertical - Across;
        FrustumCorners[3] = Location - Vertical + Across;
        // These normals point inward along the view's axes, so one corner on each edge is enough
        // to place its plane.
        FrustumPlanes[1] = PlaneThrough(-Up, FrustumCorners[0]);
        FrustumPlanes[2] = PlaneThrough(Left, FrustumCorners[1]);
        FrustumPlanes[3] = PlaneThrough(Up, FrustumCorners[2]);
        FrustumPlanes[4] = PlaneThrough(-Left, FrustumCorners[3]);
        P = {};
        P.M[0][0] = 0.5f / (T * W);
        P.M[1][1] = 0.5f / (T * H);
        // Row 3 is added whatever the point, which centres U and V on 0.5 and holds the fourth
        // component at 1, so the divide changes nothing.
        P.M[3][0] = 0.5f;
        P.M[3][1] = 0.5f;
        P.M[3][2] = 1.0f;
        P.M[3][3] = 1.0f;
    }
    else
    {
        const FVector Vertical = Up * H;
        const FVector Across = Left * (W * Aspect);
        FrustumCorners[0] = Location + Vertical + Across;
        FrustumCorners[1] = Location + Vertical - Across;
        FrustumCorners[2] = Location - Vertical - Across;
        FrustumCorners[3] = Location - Vertical + Across;
        ApexSidePlanes(Apex, FrustumCorners, FrustumPlanes);
        P = PerspectiveProjection(T);
    }
    const FCoords Frame{Apex, -Left, -Up * Aspect, Forward};
    TextureMatrix = FMatrix::Multiply(Frame.ToMatrix(), P);
    const float Reach = float(MaxDistance) / std::cos(HalfAngle);
    for (s32 k = 0; k < 4; k++)
        FrustumCorners[4 + k] = FrustumCorners[k] + (FrustumCorners[k] - Apex).NormalOrZero() * Reach;
    FrustumPlanes[5] = PlaneThrough(-Forward, FrustumCorners[7]);
    FrustumBox = FBox::FromPoints(FrustumCorners, 8);
    if (ProjectorRenderInfo)
    {
        ProjectorRenderInfo->MatrixB = SecondaryMatrix;
        ProjectorRenderInfo->Matrix = TextureMatrix;
    }
}

// Rebuilds the frustum, makes a fresh render info and hands it to the level's surfaces, then
// registers the projector with one given actor or with those found in the box.
void AProjector::AttachProjection(AActor* Actor)
{
    BuildFrustum();
    if (GUseCollisionHash)
    {
        AttachLocation = Location;
        UpdateZoneAndVolume(0, 0);
    }
    // No target time yet: the detach or the abandon gives it one.
    ProjectorRenderInfo = ::CreateObject<UProjectorRenderInfo>(
        UProjectorRenderInfo::StaticClass(), Level ? static_cast<UObject*>(Level) : OUTER_Transient,
        FName(NAME_None), 0);
    if (!ProjectorRenderInfo) return;
    ProjectorRenderInfo->InitFromProjector(this, 0.0f);
    // This reference belongs to the projector's own pointer; each surface node below adds one of
    // its own.
    ProjectorRenderInfo->RefCount++;

    if ((ProjectFlags & PROJ_OnLevel) && Level && Level->Model)
    {
        TArray<s32> Nodes;
        Level->Model->GatherProjectorNodes(FrustumBox, FrustumPlanes, 6, ProjectorForward(Rotation), Nodes);
        // Clipping is optional: a null pointer tells the node attach that there are no planes to
        // cut by.
        const FPlane* Clip = (ProjectFlags & PROJ_ClipToPlanes) ? FrustumPlanes : nullptr;
        for (s32 Node : Nodes)
        {
            ProjectorRenderInfo->RefCount++;
            Level->Model->AttachProjectorToNode(Node, ProjectorRenderInfo, Clip);
        }
    }

    if (!(ProjectFlags & PROJ_OnActors)) return;
    // A given actor is attached alone, without the tag and flag tests used below. A level info
    // does not count as a target and falls through to the box query.
    if (Actor && !Actor->IsA(ALevelInfo::StaticClass()))
    {
        Actor->AddCountedRef(this);
        return;
    }
    if (!Level || !Level->CollisionStructure) return;
    // The hit list is allocated on this stack and released when the mark leaves scope, so the mark
    // must come before the query and no hit may be kept afterwards.
    FScopedStackMark Mark(GEngineMemoryStack);
    // The query wants a centre and half extents: a Min of -100 and a Max of 300 on one axis give
    // 100 and 200. No test against the planes follows, so the box alone decides which actors are
    // reached.
    const FVector Centre = (FrustumBox.Min + FrustumBox.Max) * 0.5f;
    const FVector HalfSize = (FrustumBox.Max - FrustumBox.Min) * 0.5f;
    for (FTraceHit* Hit = Level->CollisionStructure->QueryBox(GEngineMemoryStack, Centre, HalfSize,
                                                              kProjectorActorQueryFlags, 0);
         Hit; Hit = Hit->Next)
    {
        AActor* Other = Hit->Actor;
        if (!Other || !(Other->RuntimeFlags & kReceivesProjectors)) continue;
        // An empty TargetTag accepts every actor that passed the flag test.
        if (TargetTag.IsNone() || Other->Tag == TargetTag) Other->AddCountedRef(this);
    }
}

/*
 * Builds collision data for BSP sweep tests and works out the expected sweep result by plain
 * search. A model is filled either with one solid box or with a random tree cut inside a cube;
 * both append nodes and store hulls in the model's flat hull array, which the nodes index. While
 * the random tree grows, each branch carries the convex region it covers, and that region becomes
 * a hull where a leaf is solid. The sweep ignores the tree's child links: it clips the path
 * against the hull of each node that has one and keeps the earliest entry time, with 2 meaning no
 * hit.
 */
#include "engine/world/tests/support/bsp_fixture.h"

#include "engine/actor/engine_helpers.h"
#include "engine/render/tests/support/model_fixture.h"
#include "core/tests/support/test_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

namespace
{

// A region bounded by planes with outward normals (inside: N·p <= W), each
// named by its hull entry.
struct FRegion
{
    std::vector<FPlane> Planes;
    // Runs parallel to Planes: entry i names the node whose plane, flipped or not, is Planes[i],
    // so both lists must grow together.
    std::vector<s32> Entries;
};

// The corners of a region: every point where three planes meet that lies
// inside all of them.
std::vector<FVector> Corners(const FRegion& Region)
{
    std::vector<FVector> Out;
    const std::vector<FPlane>& P = Region.Planes;
    const size_t N = P.size();
    for (size_t a = 0; a < N; a++)
        for (size_t b = a + 1; b < N; b++)
            for (size_t c = b + 1; c < N; c++)
            {
                const double M[3][3] = {
                    {P[a].X, P[a].Y, P[a].Z}, {P[b].X, P[b].Y, P[b].Z}, {P[c].X, P[c].Y, P[c].Z}};
                const double R[3] = {P[a].W, P[b].W, P[c].W};
                auto Det = [](const double A[3][3])
                {
                    return A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                           A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                           A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
                };
                const double D = Det(M);
                // Cramer's rule needs a nonzero determinant; planes that are parallel or share a
                // direction have no single meeting point. Of a cube's 20 triples, 12 hold an
                // opposite pair and drop out here, which leaves its 8 corners.
                if (std::fabs(D) < 1e-9) continue;
                double X[3];
                for (s32 k = 0; k < 3; k++)
                {
                    double Mk[3][3];
                    for (s32 i = 0; i < 3; i++)
                        for (s32 j = 0; j < 3; j++)
                            Mk[i][j] = j == k ? R[i] : M[i][j];
                    X[k] = Det(Mk) / D;
                }
                bool bInside = true;
                // The tolerance keeps a corner that rounding puts slightly outside one of its own
                // planes. A point where more than three planes meet can be listed several times.
                for (const FPlane& Q : P)
                    bInside = bInside && Q.X * X[0] + Q.Y * X[1] + Q.Z * X[2] - Q.W <= 1e-3;
                if (bInside) Out.push_back(V(float(X[0]), float(X[1]), float(X[2])));
            }
    return Out;
}

void AddRegionHull(UModel& Model, s32 Node, const FRegion& Region)
{
    const std::vector<FVector> Points = Corners(Region);
    if (Points.empty()) return;
    const FBox Box = FBox::FromPoints(Points.data(), s32(Points.size()));
    Model.Nodes[Node].CollisionHullIndex = AddHull(Model, Region.Entries, Box.Min, Box.Max);
}

struct FRandomBuilder
{
    UModel& Model;
    std::mt19937 Random;
    float Uniform(float Low, float High) { return std::uniform_real_distribution<float>(Low, High)(Random); }

    // Returns the node, or −1 for a leaf.
    s32 Build(const FRegion& Region, s32 Depth, bool bEmpty)
    {
        // Draws come from one generator in call order, so adding or moving a draw changes the
        // trees that a seed gives.
        if (Depth == 0 || Uniform(0, 1) < 0.15f) return -1;
        const std::vector<FVector> Points = Corners(Region);
        if (Points.size() < 4) return -1;
        FVector Centre = V(0, 0, 0);
        for (const FVector& P : Points)
            Centre = Centre + P;
        // An average of corners lies within the convex region, so the plane put through it cuts
        // the region instead of missing it.
        Centre = Centre * (1.0f / float(Points.size()));
        FVector Normal;
        if (Uniform(0, 1) < 0.3f)
        {
            const s32 Axis = s32(Uniform(0, 2.999f));
            Normal = V(Axis == 0, Axis == 1, Axis == 2);
        }
        else
            Normal = V(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)).NormalOrZero();
        if (Normal.SizeSquared() == 0) return -1;
        const FPlane Plane = {Normal.X, Normal.Y, Normal.Z, Normal.Dot(Centre)};
        const u8 FlagChoices[4] = {0, 0, 0x01, 0x20};
        const u8 Flags = FlagChoices[s32(Uniform(0, 3.999f))];
        // From here on this local hides the function Corners, so the region's points have to be
        // gathered above.
        const u8 Corners = Uniform(0, 1) < 0.8f ? 4 : 0;
        const s32 Node = AddBspNode(Model, Plane, -1, -1, Flags, 0, Corners);
        const bool bSolidFace = Corners > 0 && !(Flags & MODEL_NODE_NOT_SOLID);
        FRegion Back = Region, Front = Region;
        Back.Planes.push_back(Plane);
        Back.Entries.push_back(Node);
        Front.Planes.push_back({-Plane.X, -Plane.Y, -Plane.Z, -Plane.W});
        Front.Entries.push_back(Node | s32(MODEL_HULL_FLIPPED));
        // A solid face makes its front empty and its back solid; any other face passes the
        // parent's state to both sides.
        const bool bFrontEmpty = bEmpty || bSolidFace, bBackEmpty = bEmpty && !bSolidFace;
        const s32 BackChild = Build(Back, Depth - 1, bBackEmpty);
        const s32 FrontChild = Build(Front, Depth - 1, bFrontEmpty);
        Model.Nodes[Node].BackChild = BackChild;
        Model.Nodes[Node].FrontChild = FrontChild;
        // Only a leaf can be solid space here; a side with a child node leaves its hulls to the
        // nodes below.
        const bool bSolidBack = BackChild == -1 && !bBackEmpty,
                   bSolidFront = FrontChild == -1 && !bFrontEmpty;
        // A node holds a single hull index, so when both sides are solid leaves one hull covers
        // the whole region, without this node's plane.
        if (bSolidBack && bSolidFront)
            AddRegionHull(Model, Node, Region);
        else if (bSolidBack)
            AddRegionHull(Model, Node, Back);
        else if (bSolidFront)
            AddRegionHull(Model, Node, Front);
        return Node;
    }
};

// One hull's sweep interval by the clip rules; the entry time or 2.
float ClipHull(const std::vector<FPlane>& Planes, const FVector& Start, const FVector& End,
               const FVector& Extent)
{
    float Enter = -1.0f, Leave = 2.0f;
    for (size_t i = 0; i < Planes.size(); i++)
    {
        const FPlane& Q = Planes[i];
        const float A = Q.PlaneDot(Start), B = Q.PlaneDot(End);
        const float Reach = SupportDistanceCylinder(Q.Normal(), Extent.X, Extent.Z);
        const float Toward = A - B;
        // A start in front of the plane but already within Reach of it counts as touching at time
        // 0 when moving inward. With A 5, B -50 and Reach 20 the gap is 0, not -15, so the hit is
        // not lost as a negative time.
        const float Gap = (A > B && A >= 0.0f && A < Reach) ? 0.0f : A - Reach;
        // Moving inward gives an entry time, moving outward an exit time. With A 50, B -50 and
        // Reach 20, entry is 30 / 100 = 0.3; the reverse path leaves at -70 / -100 = 0.7.
        if (Toward > 1e-5f)
            Enter = std::max(Enter, Gap / Toward);
        else if (Toward < -1e-5f)
            Leave = std::min(Leave, Gap / Toward);
        else if (std::fabs(Toward) < 1e-5f ? !(A < Reach && B < Reach) : !(A <= Reach || B <= Reach))
            return 2.0f;
        if (Enter >= Leave) return 2.0f;
    }
    // Enter stays negative when the start is already inside every plane, and that counts as no
    // hit.
    return Enter >= 0.0f && Leave > 0.0f && Enter <= 1.0f ? Enter : 2.0f;
}

} // namespace

s32 AddHull(UModel& Model, const std::vector<s32>& Entries, const FVector& Min, const FVector& Max)
{
    const s32 Index = Model.CollisionHulls.Num();
    for (s32 Entry : Entries)
        Model.CollisionHulls.AddItem(Entry);
    // The layout is the entries, a -1 that ends them, then the box as six float bit patterns,
    // minimum first. Six entries take 13 items.
    Model.CollisionHulls.AddItem(-1);
    for (float F : {Min.X, Min.Y, Min.Z, Max.X, Max.Y, Max.Z})
        Model.CollisionHulls.AddItem(std::bit_cast<s32>(F));
    return Index;
}

s32 AddSolidBox(UModel& Model, const FVector& Min, const FVector& Max, u8 Flags)
{
    const FPlane Faces[6] = {{-1, 0, 0, -Min.X}, {1, 0, 0, Max.X},   {0, -1, 0, -Min.Y},
                             {0, 1, 0, Max.Y},   {0, 0, -1, -Min.Z}, {0, 0, 1, Max.Z}};
    const s32 First = Model.Nodes.Num();
    std::vector<s32> Entries;
    // Each node links to the next before that one exists, which relies on AddBspNode appending
    // exactly one node per call.
    for (s32 i = 0; i < 6; i++)
        Entries.push_back(AddBspNode(Model, Faces[i], i < 5 ? First + i + 1 : -1, -1, Flags));
    Model.Nodes[First + 5].CollisionHullIndex = AddHull(Model, Entries, Min, Max);
    return First;
}

void BuildRandomBsp(UModel& Model, u32 Seed, s32 Depth, float Half)
{
    if (Model.Surfaces.Num() == 0) AddBspSurface(Model, {0, 0, 1, 0});
    FRandomBuilder Builder{Model, std::mt19937(Seed)};
    const FPlane Walls[6] = {{-1, 0, 0, Half}, {1, 0, 0, Half},  {0, -1, 0, Half},
                             {0, 1, 0, Half},  {0, 0, -1, Half}, {0, 0, 1, Half}};
    FRegion Region;
    for (s32 i = 0; i < 6; i++)
    {
        // The walls are no solid boundary: the whole cube starts empty.
        const s32 Node = AddBspNode(Model, Walls[i], -1, -1, 0x01);
        if (i > 0) Model.Nodes[Node - 1].BackChild = Node;
        Region.Planes.push_back(Walls[i]);
        Region.Entries.push_back(Node);
    }
    // The fixed index 5 is the last wall, so Model must have no nodes on entry.
    Model.Nodes[5].BackChild = Builder.Build(Region, Depth, true);
    Model.OutsideEmpty = 1;
}

float BruteForceSweep(const UModel& Model, const FVector& Start, const FVector& End, const FVector& Extent)
{
    float Best = 2.0f;
    for (s32 n = 0; n < Model.Nodes.Num(); n++)
    {
        const s32 HullIndex = Model.Nodes[n].CollisionHullIndex;
        FModelHull Hull;
        if (HullIndex == -1 || !LoadModelHull(Model, HullIndex, nullptr, 0x3FFFFFFF, Hull)) continue;
        std::vector<FPlane> Planes(Hull.Planes, Hull.Planes + Hull.Count);
        // The box faces are moved out by this margin: a Min.Z of 10 gives a face at 9.9.
        const float M = 0.1f;
        for (const FPlane& Face : {FPlane{0, 0, -1, M - Hull.Min.Z}, FPlane{0, 0, 1, Hull.Max.Z + M},
                                   FPlane{-1, 0, 0, M - Hull.Min.X}, FPlane{1, 0, 0, Hull.Max.X + M},
                                   FPlane{0, -1, 0, M - Hull.Min.Y}, FPlane{0, 1, 0, Hull.Max.Y + M}})
            Planes.push_back(Face);
        // Edge planes come from pairs of the hull's own planes only; the box faces added above
        // take no part.
        for (s32 j = 0; j < Hull.Count; j++)
            for (s32 k = 0; k < j; k++)
                for (s32 Axis = 0; Axis < 3; Axis++)
                {
                    FPlane Bevel;
                    if (HullEdgePlane(Hull.Planes[j], Hull.Codes[j], Hull.Planes[k], Hull.Codes[k], Axis,
                                      Bevel))
                        Planes.push_back(Bevel);
                }
        Best = std::min(Best, ClipHull(Planes, Start, End, Extent));
    }
    return Best;
}

/*
 * Turns a skinned mesh into batches the GE can draw with its few bone matrices, and draws them.
 * Points collect a position, a normal and bone influences; vertices copy a point and add texture
 * coordinates; triangles index the vertices. A point must therefore be filled and its weights
 * normalised before a vertex is made from it, and the vertices must stay until BuildBatches is
 * done. BuildBatches groups triangles by the bones they share and has WriteBatch record each group
 * as a display list. DrawBatches then loads each batch's matrices and calls its list.
 */
#include "platform/psp/render/skin_converter.h"

#include "core/base/runtime_math.h"
#include "core/base/trace.h"
#include "core/text/output_device.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/render/triangle_strip.h"

#include <algorithm>
#include <cstring>

using namespace psp_render;

namespace
{
constexpr s32 kMaxBatchBones = PSPSkinConverter::NB_BONES_PER_PSP_TRIANGLE_BATCH;
constexpr s32 kBoneMatrixBytes = 56;
// The GE's vertex count is 16 bits: a batch takes at most this many
// triangles, so its de-indexed vertices always fit the count.
constexpr s32 kMaxBatchTriangles = 0xFFFF / 3;
// 8-bit weights, 16-bit positions, 8-bit normals and texture coordinates.
constexpr u32 kBatchVertexBits = 0x321;

// An index read from the mesh data, checked against its array.
void CheckIndex(bool InRange)
{
    if (!InRange) appFailedCheck("vector");
}

// Counts the leading slots in use and stops at the first empty one, so influences must stay packed
// at the front with no gaps.
s32 UsedSlots(const PSPSkinConverter::PSPSkinPoint& Point)
{
    s32 Used = 0;
    while (Used < 4 && Point.bones[Used] != PSPSkinConverter::kNoBone)
        ++Used;
    return Used;
}

// Scales the weights to a total of 128, which the GE takes as 1.0 for 8-bit weights. Weights 128,
// 64 and 64 become 64, 32 and 32. Truncation can leave the total slightly lower: three weights of
// 85 become 42 each, 126 in all. A point with no influence fails the check.
void Normalize(PSPSkinConverter::PSPSkinPoint& Point)
{
    const s32 Used = UsedSlots(Point);
    if (Used < 1) appFailedCheck("nbWeight");
    s32 Sum = 0;
    for (s32 Slot = 0; Slot < Used; ++Slot)
        Sum += Point.weights[Slot];
    const float Factor = 128.0f / float(Sum);
    for (s32 Slot = 0; Slot < Used; ++Slot)
        Point.weights[Slot] = u8(appTruncToInt(float(Point.weights[Slot]) * Factor));
}

// A set of bones (0..255) as bits.
struct FBoneSet
{
    // Bone 70 is bit 6 of word 2.
    u32 Words[8] = {};
    bool Has(u8 Bone) const { return (Words[Bone >> 5] >> (Bone & 31)) & 1; }
    void Add(u8 Bone) { Words[Bone >> 5] |= 1u << (Bone & 31); }
};
} // namespace

// The caller owns the new converter.
FSkinConverter* PSPSkinConverter::Create()
{
    return new PSPSkinConverter();
}

// A bone's slot is both the GE matrix it is loaded into and the position of its weight in a
// vertex. A bone that is not mapped gives -1.
s32 PSPSkinConverter::FBoneMapping::SlotOf(u8 Bone) const
{
    for (s32 Slot = 0; Slot < Num; ++Slot)
        if (Bones[Slot] == Bone) return Slot;
    return -1;
}

// Does not look for duplicates: the caller asks SlotOf first.
void PSPSkinConverter::FBoneMapping::Add(u8 Bone)
{
    if (Num >= NB_BONES_PER_PSP_TRIANGLE_BATCH + 1)
        appFailedCheck("internalBoneMapping.size() < (NB_BONES_PER_PSP_TRIANGLE_BATCH + 1)");
    Bones[Num++] = Bone;
}

// Places the parts of a GE vertex: one weight byte per bone, two texture bytes, three normal
// bytes, then the position on an even offset because its parts are 16-bit. Five bones give offsets
// 5, 7 and 10 and a stride of 16; three give 3, 5 and 8 and a stride of 14. BoneCount must be at
// least 1, since the vertex type stores the count less one.
PSPSkinConverter::FBatchLayout PSPSkinConverter::LayoutFor(s32 BoneCount)
{
    FBatchLayout Layout;
    Layout.UVOffset = BoneCount;
    Layout.NormalOffset = BoneCount + 2;
    Layout.PositionOffset = (BoneCount + 5 + 1) & ~1;
    Layout.Stride = Layout.PositionOffset + 6;
    Layout.VertexType = u32(BoneCount - 1) << 14 | kBatchVertexBits;
    return Layout;
}

// The reference points into the array, so it must not be kept across ResizePoints or ClearPoints.
PSPSkinConverter::PSPSkinPoint& PSPSkinConverter::PointAt(s32 Index)
{
    CheckIndex(Index >= 0 && Index < points.Num());
    return points[Index];
}

void PSPSkinConverter::ResizePoints(s32 Count)
{
    if (Count < points.Num())
    {
        points.Remove(Count, points.Num() - Count);
        return;
    }
    // Zeroed memory would name bone 0 in all four slots, so new points have their bones marked
    // empty before any influence is added.
    const s32 First = points.AddZeroed(Count - points.Num());
    for (s32 Index = First; Index < points.Num(); ++Index)
        std::memset(points[Index].bones, kNoBone, sizeof(points[Index].bones));
}

// Positions become 16-bit fractions of Scale: with a Scale of 64, a coordinate of 16 is stored as
// 8192. Coordinates must stay below Scale, as Scale itself would give 32768, one more than an s16
// holds. The normal may have any length except zero and is stored with 127 for 1.0.
void PSPSkinConverter::SetPoint(s32 Index, const FVector& Position, const FVector& Normal, float Scale)
{
    PSPSkinPoint& Point = PointAt(Index);
    const float ToFixed = 32768.0f * (1.0f / Scale);
    Point.x = s16(appTruncToInt(Position.X * ToFixed));
    Point.y = s16(appTruncToInt(Position.Y * ToFixed));
    Point.z = s16(appTruncToInt(Position.Z * ToFixed));
    const float Length = appSqrt(Normal.X * Normal.X + Normal.Y * Normal.Y + Normal.Z * Normal.Z);
    Point.nx = s8(appTruncToInt(Normal.X / Length * 127.0f));
    Point.ny = s8(appTruncToInt(Normal.Y / Length * 127.0f));
    Point.nz = s8(appTruncToInt(Normal.Z / Length * 127.0f));
}

void PSPSkinConverter::AddInfluence(s32 Index, u16 Weight, u16 Bone)
{
    PSPSkinPoint& Point = PointAt(Index);
    // Influences under the threshold are ignored, so they neither take a slot nor push out a kept
    // one.
    if (Weight < kInfluenceThreshold) return;
    const s32 Used = UsedSlots(Point);
    s32 Slot = Used;
    if (Used >= MaxBonesPerVertex)
    {
        // The lightest kept influence (the first of equals) gives way,
        // whatever the new one weighs.
        Slot = 0;
        for (s32 Each = 1; Each < Used; ++Each)
            if (Point.weights[Each] < Point.weights[Slot]) Slot = Each;
    }
    if (Slot >= MaxBonesPerVertex) appFailedCheck("scan < MaxBonesPerVertex");
    Point.bones[Slot] = u8(Bone);
    // Only the high byte of the 16-bit weight is kept: 0x4000 becomes 64. NormalizeWeights
    // restores the total afterwards.
    Point.weights[Slot] = u8(Weight >> 8);
}

// Call this once a point has all its influences and before AddVertex copies it.
void PSPSkinConverter::NormalizeWeights(s32 Index)
{
    Normalize(PointAt(Index));
}

void PSPSkinConverter::ReserveVertices(s32 Count)
{
    // Growing also discards the vertices already there, so reserve before adding any.
    if (Count > vertices.Max()) vertices.Empty(Count);
}

// Copies the point, so later changes to it do not reach the vertex. Texture coordinates are stored
// with 127 for 1.0: 0.5 becomes 63 and 2.0 becomes 254. Negative values do not fit the unsigned
// byte.
void PSPSkinConverter::AddVertex(s32 PointIndex, float U, float V)
{
    PSPSkinVertex Vertex;
    Vertex.Point = PointAt(PointIndex);
    Vertex.u = u8(appTruncToInt(U * 127.0f));
    Vertex.v = u8(appTruncToInt(V * 127.0f));
    vertices.AddItem(Vertex);
}

// Can be called as soon as the last vertex is added, because vertices hold their own copies.
void PSPSkinConverter::ClearPoints()
{
    points.Empty();
}

void PSPSkinConverter::AddTriangles(s32 Count, const u16* Indices)
{
    // A new set replaces the previous triangles, but a Count of zero leaves them in place.
    if (Count > 0) triangles.Empty(Count);
    for (s32 T = 0; T < Count; ++T)
    {
        PSPSkinTriangle Triangle = {};
        Triangle.Vertices = &vertices;
        std::memcpy(Triangle.Indices, Indices + 3 * T, sizeof(Triangle.Indices));
        triangles.AddItem(Triangle);
    }
}

void PSPSkinConverter::ClearVertices()
{
    vertices.Empty();
}

// Gathers the distinct bones of the three corners in the order they are met. It starts from zero
// each time, so it can be run again after a corner's influences change. A ninth distinct bone
// fails the check.
void PSPSkinConverter::CollectTriangleBones(PSPSkinTriangle& Triangle) const
{
    Triangle.m_amountofBonesUsed = 0;
    for (u16 Index : Triangle.Indices)
    {
        CheckIndex(Index < vertices.Num());
        const PSPSkinPoint& Point = vertices[Index].Point;
        for (s32 Slot = 0; Slot < 4; ++Slot)
        {
            const u8 Bone = Point.bones[Slot];
            if (Bone == kNoBone) continue;
            bool Seen = false;
            for (s32 Each = 0; Each < Triangle.m_amountofBonesUsed; ++Each)
                Seen |= Triangle.Bones[Each] == Bone;
            if (Seen) continue;
            if (Triangle.m_amountofBonesUsed >= 8) appFailedCheck("triangle.m_amountofBonesUsed < 9");
            Triangle.Bones[Triangle.m_amountofBonesUsed++] = Bone;
        }
    }
}

// Mended: a triangle whose corners use six bones fits no batch, and the
// conversion would stop. Its lightest influences are dropped, one at a time
// (from a corner that keeps another influence), until it fits five bones;
// the corner's remaining weights are normalised again. The corners are the
// section's shared vertices, so other triangles using them lose the bone too.
void PSPSkinConverter::ReduceToBatchBones(PSPSkinTriangle& Triangle, s32 Number)
{
    GLogDevice->Printf(
        "Skin conversion: triangle %d uses %d bones; its lightest influences are dropped to fit %d", Number,
        Triangle.m_amountofBonesUsed, kMaxBatchBones);
    // Dropping one influence may not lower the bone count, as another corner can use the same
    // bone, so the bones are collected again after each drop. The loop ends because every pass
    // removes one of at most twelve influences.
    while (Triangle.m_amountofBonesUsed > kMaxBatchBones)
    {
        PSPSkinPoint* Lightest = nullptr;
        s32 LightestSlot = 0;
        for (u16 Index : Triangle.Indices)
        {
            PSPSkinPoint& Point = vertices[Index].Point;
            const s32 Used = UsedSlots(Point);
            // A corner's last influence is never taken: Normalize fails on a point without any.
            if (Used < 2) continue;
            for (s32 Slot = 0; Slot < Used; ++Slot)
                if (!Lightest || Point.weights[Slot] < Lightest->weights[LightestSlot])
                    Lightest = &Point, LightestSlot = Slot;
        }
        // Nothing is found only when every corner is down to one influence, which means three
        // bones at most.
        if (!Lightest) break;
        // The slots after it move down, so the used slots stay the leading ones.
        for (s32 Slot = LightestSlot; Slot + 1 < 4; ++Slot)
        {
            Lightest->bones[Slot] = Lightest->bones[Slot + 1];
            Lightest->weights[Slot] = Lightest->weights[Slot + 1];
        }
        Lightest->bones[3] = kNoBone;
        Lightest->weights[3] = 0;
        // With weights 80, 40 and 8, dropping the 8 leaves a sum of 120, and the others become 85
        // and 42.
        Normalize(*Lightest);
        CollectTriangleBones(Triangle);
    }
}

// Picks the unplaced triangle that adds the fewest bones to the batch; among equals, the one whose
// bones are used most, then the first. With bones 1, 2 and 3 mapped, a triangle on 2 and 3 beats
// one on 3 and 4 whatever their usage. The result is -1 when all are assigned.
s32 PSPSkinConverter::ChooseBestTriangle(const FBoneMapping& Mapping, const TArray<s32>& Usage) const
{
    FBoneSet Mapped;
    for (s32 Slot = 0; Slot < Mapping.Num; ++Slot)
        Mapped.Add(Mapping.Bones[Slot]);
    s32 Best = -1, BestNew = 0, BestUsage = 0;
    for (s32 T = 0; T < triangles.Num(); ++T)
    {
        const PSPSkinTriangle& Triangle = triangles[T];
        if (Triangle.Assigned) continue;
        s32 New = 0;
        for (s32 Each = 0; Each < Triangle.m_amountofBonesUsed; ++Each)
            New += !Mapped.Has(Triangle.Bones[Each]);
        const s32 Used = Usage[T];
        if (Best < 0 || New < BestNew || (New == BestNew && Used > BestUsage))
        {
            Best = T;
            BestNew = New;
            BestUsage = Used;
        }
    }
    return Best;
}

// Splits the triangles into batches greedily. Each round fills one bone mapping, records its
// triangles and removes them, until none are left. New batches are added after any already in
// Batches.
void PSPSkinConverter::BuildBatches(s32 BoneCount, TArray<FSkinBatch>& Batches)
{
    for (s32 T = 0; T < triangles.Num(); ++T)
    {
        CollectTriangleBones(triangles[T]);
        if (triangles[T].m_amountofBonesUsed > kMaxBatchBones) ReduceToBatchBones(triangles[T], T);
    }
    // A reduction may have taken a bone from a corner an earlier triangle shares.
    for (PSPSkinTriangle& Triangle : triangles)
        CollectTriangleBones(Triangle);

    TArray<s32> BoneUsage, TriangleUsage;
    TArray<u16> Indices, Strip;
    s32 Remaining = triangles.Num();
    while (Remaining > 0)
    {
        // Bone usage over the triangles still to place, fixed for this batch.
        BoneUsage.Empty(BoneCount > 0 ? BoneCount : 0);
        BoneUsage.AddZeroed(BoneCount);
        for (const PSPSkinTriangle& Triangle : triangles)
            for (s32 Each = 0; Each < Triangle.m_amountofBonesUsed; ++Each)
            {
                // A bone number beyond the skeleton stops the conversion here, before it can index
                // the usage table.
                CheckIndex(Triangle.Bones[Each] < BoneCount);
                ++BoneUsage[Triangle.Bones[Each]];
            }
        // Runs parallel to triangles, entry for entry, so triangles must not be moved until the
        // batch is chosen. Bones used 5 and 2 times give their triangle a score of 7.
        TriangleUsage.Empty(Remaining);
        for (const PSPSkinTriangle& Triangle : triangles)
        {
            s32 Sum = 0;
            for (s32 Each = 0; Each < Triangle.m_amountofBonesUsed; ++Each)
                Sum += BoneUsage[Triangle.Bones[Each]];
            TriangleUsage.AddItem(Sum);
        }

        FBoneMapping Mapping;
        s32 Taken = 0;
        // Staying below Remaining guarantees that an unassigned triangle exists, so the choice is
        // never -1.
        while (Taken < Remaining && Taken < kMaxBatchTriangles)
        {
            PSPSkinTriangle& Best = triangles[ChooseBestTriangle(Mapping, TriangleUsage)];
            s32 New = 0;
            for (s32 Each = 0; Each < Best.m_amountofBonesUsed; ++Each)
                New += Mapping.SlotOf(Best.Bones[Each]) < 0;
            // The best triangle adds the fewest bones, so if it does not fit, no other does and
            // the batch is full.
            if (Mapping.Num + New > kMaxBatchBones) break;
            Best.Assigned = 1;
            for (s32 Each = 0; Each < Best.m_amountofBonesUsed; ++Each)
                if (Mapping.SlotOf(Best.Bones[Each]) < 0) Mapping.Add(Best.Bones[Each]);
            ++Taken;
        }
        // Any reduced triangle fits an empty mapping, so at least one is taken; with none,
        // Remaining would never fall and the loop would not end.
        if (Taken < 1) appFailedCheck("numOfTriangles");

        // Indices are gathered in the order of the triangle array, not in the order the triangles
        // were picked.
        Indices.Empty(3 * Taken);
        for (const PSPSkinTriangle& Triangle : triangles)
            if (Triangle.Assigned)
                for (u16 Index : Triangle.Indices)
                    Indices.AddItem(Index);
        if (Indices.Num() != 3 * Taken) appFailedCheck("IndexCount==numOfTriangles");
        BuildStitchedStrip(Indices.GetData(), Taken, Strip);
        // A batch of only degenerate or repeated triangles has no strip: it
        // is recorded as its list.
        const bool UseStrip = Strip.Num() > 0 && Strip.Num() < Indices.Num();
        // Each index is written as a whole vertex, so the strip is used only when it is shorter:
        // two triangles sharing an edge take 4 vertices instead of 6.
        WriteBatch(Mapping, UseStrip ? Strip : Indices, UseStrip, Batches);

        // Closes the gaps in place and keeps the order. Kept never passes T, so no triangle is
        // overwritten before it is read.
        s32 Kept = 0;
        for (s32 T = 0; T < triangles.Num(); ++T)
            if (!triangles[T].Assigned) triangles[Kept++] = triangles[T];
        triangles.Remove(Kept, triangles.Num() - Kept);
        Remaining -= Taken;
    }
    triangles.Empty();
}

// Records one batch as a display list of its own, with its vertices written out in index order, so
// the draw needs no index array. The list holds just the draw; the mapping is stored in the batch
// for DrawBatches.
void PSPSkinConverter::WriteBatch(const FBoneMapping& Mapping, const TArray<u16>& Indices, bool Strip,
                                  TArray<FSkinBatch>& Batches) const
{
    PSPRenderOfflineDisplayList* Lists = PSPRenderOfflineDisplayList::GetSingleton();
    check(Lists);
    FSkinBatch Batch;
    Batch.ListOffset = s32(Lists->BeginList());
    const s32 Bones = std::min(Mapping.Num, kMaxBatchBones);
    const FBatchLayout Layout = LayoutFor(Bones);
    const s32 Count = Indices.Num();
    u8* Data = Lists->AllocIndexAndVertex(u32(Count * Layout.Stride));
    Batch.BoneCount = Bones;
    for (s32 Slot = 0; Slot < Mapping.Num; ++Slot)
        Batch.Bones[Slot] = Mapping.Bones[Slot];

    for (s32 K = 0; K < Count; ++K)
    {
        CheckIndex(Indices[K] < vertices.Num());
        const PSPSkinVertex& Vertex = vertices[Indices[K]];
        u8* Out = Data + K * Layout.Stride;
        // Weights of mapped bones this vertex does not use must be zero, and so must any padding
        // byte before the position.
        std::memset(Out, 0, size_t(Layout.Stride));
        for (s32 Slot = 0; Slot < 4; ++Slot)
        {
            const u8 Bone = Vertex.Point.bones[Slot];
            if (Bone == kNoBone) continue;
            // The bone number gives way to its slot: with bones 12, 4 and 30 mapped, a weight for
            // bone 30 goes to byte 2. The triangles' bones were collected from these same
            // vertices, so each bone should be in the mapping.
            const s32 Register = Mapping.SlotOf(Bone);
            CheckIndex(Register >= 0 && Register < Bones);
            Out[Register] = Vertex.Point.weights[Slot];
        }
        Out[Layout.UVOffset] = Vertex.u;
        Out[Layout.UVOffset + 1] = Vertex.v;
        const s8 Normal[3] = {Vertex.Point.nx, Vertex.Point.ny, Vertex.Point.nz};
        std::memcpy(Out + Layout.NormalOffset, Normal, sizeof(Normal));
        const s16 Position[3] = {Vertex.Point.x, Vertex.Point.y, Vertex.Point.z};
        std::memcpy(Out + Layout.PositionOffset, Position, sizeof(Position));
    }
    Lists->RecordDraw(Strip ? GU_TRIANGLE_STRIP : GU_TRIANGLES, Layout.VertexType, Count, nullptr, Data);
    Lists->EndList();
    Batches.AddItem(Batch);
}

// BoneMatrices is indexed by skeleton bone and must cover every bone the batches name. The
// matrices change from frame to frame while the recorded lists stay the same, so they are loaded
// just before each call.
void PSPSkinConverter::DrawBatches(const TArray<FSkinBatch>& Batches, const FMatrix* BoneMatrices)
{
    for (const FSkinBatch& Batch : Batches)
    {
        for (s32 Register = 0; Register < Batch.BoneCount && Register < kMaxBatchBones; ++Register)
        {
            Reserve(kBoneMatrixBytes);
            sceGuBoneMatrix(u32(Register), &BoneMatrices[Batch.Bones[Register]].M[0][0]);
        }
        Reserve(kCallBytes);
        sceGuCallList(GPSPOfflineBlockBase + Batch.ListOffset);
    }
}

// The skin converter: points keep at most two influences normalised to 128,
// triangles are grouped greedily into batches of at most five bones (fewest
// new bones, then most used, then first), each recorded as a de-indexed strip
// or list of packed vertices; a triangle needing six bones is reduced.
#include "core/base/launcher_services.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/skin_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace host::ge;
using Lists = PSPRenderOfflineDisplayList;

namespace
{
using FInfluences = std::vector<std::pair<u16, u16>>; // weight, bone

class SkinConverter : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        host::ResetGe();
        qelVolatileRelease();
        L = Lists::CreateForRecording();
    }
    void TearDown() override
    {
        Lists::DestroySingleton();
        qelVolatileRelease();
        ObjectSystemTest::TearDown();
    }
    // Feeds one point per entry (at (i, 2i, -i), normal +Z) and one wedge
    // per point, as the skeletal mesh does.
    void Feed(const std::vector<FInfluences>& Points, float Scale = 64.0f)
    {
        C.ResizePoints(s32(Points.size()));
        for (s32 I = 0; I < s32(Points.size()); ++I)
        {
            C.SetPoint(I, FVector{float(I), 2.0f * float(I), -float(I), 0}, FVector{0, 0, 2, 0}, Scale);
            for (const auto& [Weight, Bone] : Points[size_t(I)])
                C.AddInfluence(I, Weight, Bone);
            C.NormalizeWeights(I);
        }
        C.ReserveVertices(s32(Points.size()));
        for (s32 I = 0; I < s32(Points.size()); ++I)
            C.AddVertex(I, 0.25f * float(I), 1.0f);
        C.ClearPoints();
    }
    TArray<FSkinBatch> Build(const std::vector<FInfluences>& Points, const std::vector<u16>& Triangles,
                             s32 BoneCount = 8)
    {
        Feed(Points);
        C.AddTriangles(s32(Triangles.size() / 3), Triangles.data());
        TArray<FSkinBatch> Batches;
        C.BuildBatches(BoneCount, Batches);
        C.ClearVertices();
        return Batches;
    }
    // Points with one full influence each, on the given bones.
    static std::vector<FInfluences> OnBones(const std::vector<u16>& Bones)
    {
        std::vector<FInfluences> Out;
        for (u16 Bone : Bones)
            Out.push_back({{65535, Bone}});
        return Out;
    }
    std::vector<Decoded> Decode(const FSkinBatch& Batch) const
    {
        return DecodeList(host::GeAddress(L->Block() + Batch.ListOffset)).Commands;
    }
    static Decoded Find(const std::vector<Decoded>& Commands, uint8_t Op)
    {
        for (const Decoded& D : Commands)
            if (D.Op == Op) return D;
        ADD_FAILURE() << "no command " << int(Op);
        return {};
    }
    // The vertex block of the batch recorded n-th.
    const u8* VertexBlock(s32 N) const { return L->IndexAndVertexBase + L->VertexFixups[N].VertexReference; }

    Lists* L = nullptr;
    PSPSkinConverter C;
};

TEST_F(SkinConverter, PointsKeepTwoInfluencesNormalisedTo128)
{
    struct FCase
    {
        FInfluences In;
        std::vector<u8> Bones, Weights;
    };
    const FCase Cases[] = {
        // The third replaces the lighter kept one: 128 and 51 become 91 and 36.
        {{{32768, 4}, {19661, 5}, {13107, 6}}, {4, 6}, {91, 36}},
        // 5000 is below the threshold: one influence, weight 128.
        {{{30000, 1}, {5000, 2}}, {1}, {128}},
        {{{0x17FF, 3}, {0x1800, 7}}, {7}, {128}},
        // On equal weights the first kept one gives way.
        {{{0x4000, 1}, {0x4000, 2}, {0x2000, 3}}, {3, 2}, {42, 85}},
    };
    for (const FCase& Case : Cases)
    {
        Feed({Case.In});
        ASSERT_EQ(C.vertices.Num(), 1);
        const PSPSkinConverter::PSPSkinPoint& P = C.vertices[0].Point;
        for (size_t Slot = 0; Slot < 4; ++Slot)
        {
            const bool Used = Slot < Case.Bones.size();
            EXPECT_EQ(P.bones[Slot], Used ? Case.Bones[Slot] : PSPSkinConverter::kNoBone) << Slot;
            if (Used)
            {
                EXPECT_EQ(P.weights[Slot], Case.Weights[Slot]) << Slot;
            }
        }
        C.ClearVertices();
    }
}

TEST_F(SkinConverter, PositionsNormalsAndTextureCoordinatesArePacked)
{
    Feed({{{65535, 0}}, {{65535, 0}}, {{65535, 0}}}, 64.0f);
    const PSPSkinConverter::PSPSkinVertex& V = C.vertices[2];
    EXPECT_EQ(V.Point.x, 1024); // 2 x 32768 / 64
    EXPECT_EQ(V.Point.y, 2048);
    EXPECT_EQ(V.Point.z, -1024);
    EXPECT_EQ(V.Point.nx, 0);
    EXPECT_EQ(V.Point.nz, 127) << "the normal is made unit length first";
    EXPECT_EQ(V.u, 63); // truncate(0.5 x 127)
    EXPECT_EQ(V.v, 127);
    EXPECT_EQ(C.points.Num(), 0) << "points are cleared once the wedges are made";
}

TEST_F(SkinConverter, APointWithNoInfluenceLeftStopsTheConversion)
{
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Feed({{{100, 1}}}), FFatalCheckFailed);
    C.points.Empty();
    C.ResizePoints(1);
    try
    {
        C.AddVertex(1, 0, 0);
        ADD_FAILURE() << "a point index outside the points is refused";
    }
    catch (const FFatalCheckFailed& E)
    {
        EXPECT_STREQ(E.what(), "vector");
    }
}

TEST_F(SkinConverter, BatchLayoutsFollowTheBoneCount)
{
    // n: stride, position offset, vertex type.
    const s32 Expected[6][3] = {
        {}, {12, 6, 0x321}, {14, 8, 0x4321}, {14, 8, 0x8321}, {16, 10, 0xC321}, {16, 10, 0x10321}};
    for (s32 N = 1; N <= 5; ++N)
    {
        const PSPSkinConverter::FBatchLayout Layout = PSPSkinConverter::LayoutFor(N);
        EXPECT_EQ(Layout.Stride, Expected[N][0]) << N;
        EXPECT_EQ(Layout.PositionOffset, Expected[N][1]) << N;
        EXPECT_EQ(Layout.VertexType, u32(Expected[N][2])) << N;
        EXPECT_EQ(Layout.UVOffset, N);
        EXPECT_EQ(Layout.NormalOffset, N + 2);
    }
}

TEST_F(SkinConverter, ASectionOnThreeBonesIsOneBatch)
{
    // Four triangles of a strip, on bones 2, 5 and 7.
    const TArray<FSkinBatch> Batches =
        Build(OnBones({2, 5, 7, 2, 5, 7}), {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5});
    ASSERT_EQ(Batches.Num(), 1);
    EXPECT_EQ(Batches[0].BoneCount, 3);
    EXPECT_EQ(std::vector<u8>(Batches[0].Bones, Batches[0].Bones + 8),
              (std::vector<u8>{2, 5, 7, 0, 0, 0, 0, 0}));
    EXPECT_EQ(C.triangles.Num(), 0) << "the triangles are consumed";

    const std::vector<Decoded> List = Decode(Batches[0]);
    EXPECT_EQ(Find(List, VTYPE).Argument, 0x8321u);
    EXPECT_EQ(Find(List, PRIM).Argument, u32(GU_TRIANGLE_STRIP) << 16 | 6) << "six indices beat twelve";
    EXPECT_EQ(L->VertexFixups.Last().IndexReference, -1) << "batches have no index data";
}

TEST_F(SkinConverter, NewBonesThenUsageThenArrayOrderChooseTheNextTriangle)
{
    // T0 on bones 0-2 (usage 3), T1 on 3, 4, 5 (usage 5), T2 on 3, 4, 6
    // (usage 5): T1 wins over T0 by usage and over T2 by order; T2 then needs
    // one new bone, T0 three more than fit.
    const TArray<FSkinBatch> Batches =
        Build(OnBones({0, 1, 2, 3, 4, 5, 3, 4, 6}), {0, 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(Batches.Num(), 2);
    EXPECT_EQ(Batches[0].BoneCount, 4);
    EXPECT_EQ(std::vector<u8>(Batches[0].Bones, Batches[0].Bones + 5), (std::vector<u8>{3, 4, 5, 6, 0}));
    EXPECT_EQ(Batches[1].BoneCount, 3);
    EXPECT_EQ(std::vector<u8>(Batches[1].Bones, Batches[1].Bones + 3), (std::vector<u8>{0, 1, 2}));
}

TEST_F(SkinConverter, AStripNotShorterThanTheListIsRecordedAsTheList)
{
    // Two triangles sharing an edge the same way round cannot share a strip:
    // the stitched strip is longer than six, so the list is kept, and its
    // shared corners are written once per use.
    const TArray<FSkinBatch> Batches = Build(OnBones({0, 1, 1, 0}), {0, 1, 2, 0, 1, 3});
    ASSERT_EQ(Batches.Num(), 1);
    EXPECT_EQ(Find(Decode(Batches[0]), PRIM).Argument, u32(GU_TRIANGLES) << 16 | 6);
    const PSPSkinConverter::FBatchLayout Layout = PSPSkinConverter::LayoutFor(2);
    const u8* Block = VertexBlock(0);
    for (s32 K : {0, 3})
    {
        const u8* V = Block + K * Layout.Stride;
        EXPECT_EQ(V[0], 128) << "corner 0 on bone 0, register 0";
        EXPECT_EQ(V[1], 0);
        EXPECT_EQ(V[Layout.UVOffset], 0);
        s16 Position[3];
        std::memcpy(Position, V + Layout.PositionOffset, sizeof(Position));
        EXPECT_EQ(Position[0], 0);
    }
    const u8* Corner1 = Block + 1 * Layout.Stride;
    EXPECT_EQ(Corner1[0], 0);
    EXPECT_EQ(Corner1[1], 128);
    EXPECT_EQ(Corner1[Layout.UVOffset], 31); // truncate(0.25 x 127)
    EXPECT_EQ(Corner1[Layout.UVOffset + 1], 127);
    EXPECT_EQ(s8(Corner1[Layout.NormalOffset + 2]), 127);
    s16 Position[3];
    std::memcpy(Position, Corner1 + Layout.PositionOffset, sizeof(Position));
    EXPECT_EQ(Position[0], 512); // 1 x 32768 / 64
    EXPECT_EQ(Position[1], 1024);
    EXPECT_EQ(Position[2], -512);
}

TEST_F(SkinConverter, ATriangleOnSixBonesLosesItsLightestInfluenceAndIsBatched)
{
    FCapturingOutput Log;
    FOutputDevice* Saved = GLogDevice;
    GLogDevice = &Log;
    // Normalised: corner 0 80/48, corner 1 85/42, corner 2 75/52: bone 3 of
    // corner 1 is the lightest.
    const TArray<FSkinBatch> Batches = Build(
        {{{0xA000, 0}, {0x6000, 1}}, {{0xA000, 2}, {0x5000, 3}}, {{0xA000, 4}, {0x7000, 5}}}, {0, 1, 2});
    GLogDevice = Saved;
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("triangle 0 uses 6 bones"), std::string::npos) << Log.Lines[0];
    ASSERT_EQ(Batches.Num(), 1);
    EXPECT_EQ(Batches[0].BoneCount, 5);
    EXPECT_EQ(std::vector<u8>(Batches[0].Bones, Batches[0].Bones + 5), (std::vector<u8>{0, 1, 2, 4, 5}));
    const PSPSkinConverter::FBatchLayout Layout = PSPSkinConverter::LayoutFor(5);
    const u8* Corner1 = VertexBlock(0) + Layout.Stride;
    EXPECT_EQ(std::vector<u8>(Corner1, Corner1 + 5), (std::vector<u8>{0, 0, 128, 0, 0}))
        << "its other influence takes the whole weight";
    const u8* Corner2 = VertexBlock(0) + 2 * Layout.Stride;
    EXPECT_EQ(std::vector<u8>(Corner2, Corner2 + 5), (std::vector<u8>{0, 0, 0, 75, 52}));
}

TEST_F(SkinConverter, ABoneOutsideTheSkeletonStopsTheBuild)
{
    ScopedThrowingHalt Halt;
    try
    {
        Build(OnBones({0, 1, 3}), {0, 1, 2}, 3);
        ADD_FAILURE() << "bone 3 of a three-bone skeleton is refused";
    }
    catch (const FFatalCheckFailed& E)
    {
        EXPECT_STREQ(E.what(), "vector");
    }
}
} // namespace

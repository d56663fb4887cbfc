// The BSP walks: the line check's tolerance, its solid start, its surface
// pass-through bits and frame; the segment solidity test with the sign bit;
// the coplanar polygon search; the facing-node gathering; and walks over
// node arrays with indices past their end or a loop.
#include "engine/actor/bsp_walks.h"

#include "core/math/math_constants.h"
#include "core/tests/support/object_fixture.h"
#include "engine/render/model.h"
#include "engine/render/tests/support/model_fixture.h"
#include "engine/world/collision/trace_hit.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class BspWalks : public ObjectSystemTest
{
protected:
    UModel* Make()
    {
        const std::string Name = "BspWalkModel" + std::to_string(Count++);
        return new (UObject::FindOrCreatePackage(nullptr, FName::FromText("BspWalkTests", 1)),
                    FName::FromText(Name.c_str(), 1)) UModel;
    }
    // Two walls across X: node 0 at x = 5 with surface 0, its back split by
    // node 1 at x = 0 (surface 1, flag 0x01: no solid boundary), so all of
    // x < 5 is solid.
    UModel* TwoWalls(u32 NearFlags)
    {
        UModel* M = Make();
        AddBspSurface(*M, {1, 0, 0, 5}, NearFlags);
        AddBspSurface(*M, {1, 0, 0, 0});
        AddBspNode(*M, {1, 0, 0, 5}, 1, -1, 0, 0);
        AddBspNode(*M, {1, 0, 0, 0}, -1, -1, 0x01, 1);
        return M;
    }
    // One wall on x = 0: solid behind, empty in front.
    UModel* OneWall()
    {
        UModel* M = Make();
        AddBspSurface(*M, {1, 0, 0, 0});
        AddBspNode(*M, {1, 0, 0, 0}, -1, -1);
        return M;
    }
    static bool Line(UModel* M, const FVector& Start, const FVector& End, u32 Flags, FTraceHit& Hit,
                     const FCoords* Frame = nullptr)
    {
        GBspLineSawEmpty = 0;
        return BspLineCheck(Hit, M, Frame, 0, 0, End, Start, true, Flags);
    }
    s32 Count = 0;
};

TEST_F(BspWalks, LineCheckCrossesIntoSolidAtThePlane)
{
    UModel* M = OneWall();
    FTraceHit Hit;
    ASSERT_FALSE(Line(M, V(10, 3, 1), V(-10, 3, 1), 0, Hit));
    EXPECT_EQ(Hit.Location, V(0, 3, 1));
    EXPECT_EQ(Hit.Normal, V(1, 0, 0));
    EXPECT_EQ(Hit.Item, 0);
    EXPECT_EQ(Hit.Primitive, M);
    EXPECT_EQ(GBspLineSawEmpty, 1);
    // Leaving solid space for empty space is no hit with bit 4, a hit at the start without.
    EXPECT_TRUE(Line(M, V(-10, 0), V(10, 0), 0x10, Hit));
    FTraceHit Out;
    ASSERT_FALSE(Line(M, V(-10, 0), V(10, 0), 0, Out));
    EXPECT_EQ(Out.Location, V(-10, 0));
}

TEST_F(BspWalks, LineCheckDoesNotSplitASegmentWithinTheTolerance)
{
    UModel* M = OneWall();
    struct Case
    {
        FVector Start, End;
        bool bClear;
    };
    const Case Cases[] = {
        {V(-0.0009f, 0), V(10, 0), true},        // start on the plane: wholly in front
        {V(0.0009f, -10), V(0.0009f, 10), true}, // along the plane, just in front
        {V(-0.002f, 0), V(10, 0), false},        // starts behind: the solid part hits
        {V(-0.0009f, -10), V(-0.0009f, 10), true},
    };
    for (const Case& C : Cases)
    {
        FTraceHit Hit;
        EXPECT_EQ(Line(M, C.Start, C.End, 0, Hit), C.bClear) << C.Start.X << "," << C.Start.Y;
    }
}

TEST_F(BspWalks, LineCheckThatNeverLeavesSolidSpace)
{
    UModel* M = OneWall();
    FTraceHit Hit;
    EXPECT_TRUE(Line(M, V(-10, 0), V(-5, 0), 0x10, Hit));
    EXPECT_EQ(GBspLineSawEmpty, 0);
    EXPECT_EQ(Hit.Item, -1); // untouched
    ASSERT_FALSE(Line(M, V(-10, 0), V(-5, 0), 0, Hit));
    EXPECT_EQ(Hit.Location, V(-10, 0));
    EXPECT_EQ(Hit.Item, 0);
    // Once a part has reached empty space, bit 4 no longer hides the hit.
    GBspLineSawEmpty = 1;
    EXPECT_FALSE(BspLineCheck(Hit, M, nullptr, 0, 0, V(-5, 0), V(-10, 0), true, 0x10));
}

TEST_F(BspWalks, SurfaceBitsThatLetATraceThrough)
{
    struct Case
    {
        u32 SurfaceFlags, TraceFlags;
        bool bClear;
    };
    const Case Cases[] = {
        {0, 0, false},           {0x4000, 0, true}, // bit 14 never stops a trace
        {0x4000, 0x20000, true}, {0x80, 0, false},  // bit 7 stops traces without bit 17
        {0x80, 0x20000, true},                      // and lets those with it through
    };
    for (const Case& C : Cases)
    {
        UModel* M = TwoWalls(C.SurfaceFlags);
        FTraceHit Hit;
        const bool bClear = Line(M, V(10, 0), V(-10, 0), C.TraceFlags, Hit);
        EXPECT_EQ(bClear, C.bClear) << std::hex << C.SurfaceFlags << " " << C.TraceFlags;
        if (!bClear)
        {
            EXPECT_EQ(Hit.Location, V(5, 0));
        }
    }
}

TEST_F(BspWalks, LineCheckCarriesPlanesThroughTheFrame)
{
    UModel* M = OneWall();
    FCoords Frame = GMathConstants.IdentityCoords;
    Frame.Origin = V(-20, 0); // the wall's plane, brought through the frame, lies at x = 20
    FTraceHit Hit;
    ASSERT_FALSE(Line(M, V(30, 0), V(10, 0), 0, Hit, &Frame));
    EXPECT_NEAR(Hit.Location.X, 20.0f, 1e-4f);
    EXPECT_EQ(Hit.Normal, V(1, 0, 0)); // the stored plane's normal
}

TEST_F(BspWalks, SegmentInEmptyFollowsTheSignBit)
{
    UModel* M = Make();
    AddBspSurface(*M, {1, 0, 0, 0});
    AddBspNode(*M, {1, 0, 0, 0}, -1, -1);
    GBspNodes = &M->Nodes;
    EXPECT_TRUE(BspSegmentInEmpty(0, V(1, 0), V(5, 0), false));
    EXPECT_FALSE(BspSegmentInEmpty(0, V(-1, 0), V(-5, 0), true));
    EXPECT_FALSE(BspSegmentInEmpty(0, V(-1, 0), V(5, 0), true));
    // −0 counts as behind, +0 as in front.
    EXPECT_TRUE(BspSegmentInEmpty(0, V(0, 0, 0), V(5, 0), false));
    EXPECT_FALSE(BspSegmentInEmpty(0, V(-0.0f, -0.0f, -0.0f), V(5, 0), true));
    // A node with flag bit 0 keeps the state it was given.
    M->Nodes[0].Flags = 0x01;
    EXPECT_TRUE(BspSegmentInEmpty(0, V(-1, 0), V(-5, 0), true));
    EXPECT_FALSE(BspSegmentInEmpty(0, V(1, 0), V(-5, 0), false));
}

TEST_F(BspWalks, FindPolygonAtSearchesTheCoplanarChain)
{
    UModel* M = Make();
    AddBspSurface(*M, {0, 0, 1, 0});
    for (const FVector& P :
         {V(20, 0), V(30, 0), V(30, 10), V(20, 10), V(0, 0), V(10, 0), V(10, 10), V(0, 10)})
        M->Points.AddItem(P);
    for (s32 i = 0; i < 8; i++)
        M->VertexRefs.AddItem({i, 0});
    AddBspNode(*M, {0, 0, 1, 0}, -1, -1, 0, 0, 4); // corners 0-3: the square at x 20..30
    M->Nodes[0].VertexPoolIndex = 0;
    const s32 Empty = AddBspNode(*M, {0, 0, 1, 0}, -1, -1, 0, 0, 0);
    M->Nodes[Empty].VertexPoolIndex = 0; // no polygon: skipped even where its pool would hold
    M->Nodes[0].CoplanarChild = Empty;
    const s32 Square = AddBspNode(*M, {0, 0, 1, 0}, -1, -1, 0, 0, 4);
    M->Nodes[Square].VertexPoolIndex = 4;
    M->Nodes[Empty].CoplanarChild = Square;
    struct Case
    {
        FVector Point;
        s32 Node;
    };
    const Case Cases[] = {
        {V(25, 5), 0},       {V(5, 5), Square}, {V(10, 5), Square}, // on an edge: inside
        {V(10, 10), Square}, {V(11, 5), -1},    {V(15, 5), -1},     // between the squares
        {V(5, -0.5f), -1},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(BspFindPolygonAt(M, 0, C.Point), C.Node) << C.Point.X << "," << C.Point.Y;
    EXPECT_EQ(BspFindPolygonAt(M, Square, V(25, 5)), -1); // the chain only runs forward
    // A pool range past the vertex references holds nothing.
    M->Nodes[Square].VertexPoolIndex = 6;
    EXPECT_EQ(BspFindPolygonAt(M, 0, V(5, 5)), -1);
}

TEST_F(BspWalks, GatherFacingNodesWithinTheBox)
{
    UModel* M = Make();
    AddBspSurface(*M, {1, 0, 0, 0});
    AddBspNode(*M, {1, 0, 0, 0}, 2, 1);                     // 0: x = 0
    AddBspNode(*M, {0, 1, 0, 50}, -1, -1);                  // 1: y = 50, in front of node 0
    AddBspNode(*M, {-1, 0, 0, 10}, -1, -1);                 // 2: x = -10 facing −X, behind node 0
    const s32 Twin = AddBspNode(*M, {-1, 0, 0, 0}, -1, -1); // 3: coplanar with node 0, facing the other way
    M->Nodes[0].CoplanarChild = Twin;
    auto Gather = [&](const FVector& Center, const FVector& Extent, const FVector& Direction)
    {
        TArray<s32> Out;
        BspGatherFacingNodes(M, 0, Center, Extent, Direction, Out);
        std::vector<s32> List;
        for (s32 i = 0; i < Out.Num(); i++)
            List.push_back(Out[i]);
        return List;
    };
    // Straddling x = 0 only: of the coplanar pair, the one facing against the direction.
    EXPECT_EQ(Gather(V(0, 0), V(5, 5, 5), V(1, 0)), (std::vector<s32>{3}));
    EXPECT_EQ(Gather(V(0, 0), V(5, 5, 5), V(-1, 0)), (std::vector<s32>{0}));
    EXPECT_EQ(Gather(V(0, 50), V(15, 5, 5), V(0, -1)), (std::vector<s32>{1}));
    EXPECT_EQ(Gather(V(-10, 0), V(15, 5, 5), V(1, 0)), (std::vector<s32>{3, 2}));
    EXPECT_EQ(Gather(V(30, 0), V(5, 5, 5), V(1, 0)), (std::vector<s32>{})); // wholly in front, misses y = 50
}

TEST_F(BspWalks, IndicesPastTheArrayOrALoopEndTheWalk)
{
    UModel* M = OneWall();
    M->Nodes[0].FrontChild = 7;
    M->Nodes[0].BackChild = 0; // loops back to the root
    M->Nodes[0].CoplanarChild = 0;
    FTraceHit Hit;
    EXPECT_TRUE(Line(M, V(10, 0), V(20, 0), 0, Hit));
    (void)Line(M, V(10, 0), V(-10, 0), 0, Hit);
    (void)Line(M, V(-10, 0), V(-20, 0), 0, Hit);
    GBspNodes = &M->Nodes;
    (void)BspSegmentInEmpty(0, V(-1, 0), V(-5, 0), true);
    (void)BspSegmentInEmpty(0, V(1, 0), V(-5, 0), true);
    EXPECT_EQ(BspFindPolygonAt(M, 0, V(0, 0)), -1);
    TArray<s32> Out;
    BspGatherFacingNodes(M, 0, V(0, 0), V(5, 5, 5), V(-1, 0), Out);
    EXPECT_LE(Out.Num(), 2);
}

} // namespace

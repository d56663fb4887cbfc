// The swept cylinder against the level model: entry through a hull face, a
// start within reach or deep inside, parallel sweeps, the bounding-box faces
// only without an owner, the owner's frame, the earlier of two leaves, hulls
// that leave their table, and the walk against a brute-force clip of every
// hull of random trees.
#include "engine/world/collision/model_cylinder_check.h"

#include "core/tests/support/object_fixture.h"
#include "engine/actor/engine_helpers.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/render/tests/support/model_fixture.h"
#include "engine/world/tests/support/bsp_fixture.h"
#include "engine/world/collision/trace_hit.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>

namespace
{

class ModelCylinderCheck : public ObjectSystemTest
{
protected:
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("CylinderTests", 1)); }
    FName Name(const char* Prefix) { return FName::FromText((Prefix + std::to_string(Count++)).c_str(), 1); }
    UModel* Make()
    {
        UModel* M = new (Outer(), Name("CylModel")) UModel;
        AddBspSurface(*M, {0, 0, 1, 0});
        return M;
    }
    // The solid box ±50 as the whole model.
    UModel* Box()
    {
        UModel* M = Make();
        AddSolidBox(*M, V(-50, -50, -50), V(50, 50, 50));
        return M;
    }
    // The sweep from the root with the record's time at 2; the hit time, or 2.
    static float Sweep(UModel* M, const FVector& Start, const FVector& End, const FVector& Extent,
                       FTraceHit& Hit, AActor* Owner = nullptr)
    {
        Hit.Time = 2.0f;
        FModelCylinderCheck Check(Hit, M, Owner, End, Start, Extent, 0);
        Check.CheckNode(0, 0, 0, M->OutsideEmpty);
        EXPECT_EQ(Check.bHitFound != 0, Hit.Time < 2.0f);
        return Hit.Time;
    }
    s32 Count = 0;
};

TEST_F(ModelCylinderCheck, EntersThroughTheFaceTheCylinderReachesFirst)
{
    UModel* M = Box();
    M->OutsideEmpty = 1;
    struct Case
    {
        FVector Start, End, Extent;
        float Time;
        FVector Normal;
        s32 Item;
    };
    const Case Cases[] = {
        {V(-200, 0), V(200, 0), V(10, 10, 20), 0.35f, V(-1, 0), 0},                // radius reaches x = -60
        {V(0, 0, 200), V(0, 0, -200), V(10, 10, 20), 130.0f / 400, V(0, 0, 1), 5}, // half height
        {V(-55, 0), V(200, 0), V(10, 10, 20), 0.0f, V(-1, 0), 0},                  // starts within reach
        {V(-200, 0), V(-80, 0), V(10, 10, 20), 2.0f, V(0, 0), -1},                 // stops short
        {V(-200, 58), V(200, 58), V(10, 10, 20), 0.35f, V(-1, 0), 0},              // grazes within reach
        {V(-200, 70), V(200, 70), V(10, 10, 20), 2.0f, V(0, 0), -1},               // parallel beyond reach
        {V(0, 0), V(200, 0), V(10, 10, 20), 2.0f, V(0, 0), -1},                    // deep start, leaving
        {V(0, 0), V(-200, 0), V(10, 10, 20), 2.0f, V(0, 0), -1}, // deep start, every Ds below 0
        {V(30, 0), V(-200, 0), V(10, 10, 20), 2.0f, V(0, 0), -1},
    };
    for (const Case& C : Cases)
    {
        FTraceHit Hit;
        const float Time = Sweep(M, C.Start, C.End, C.Extent, Hit);
        EXPECT_NEAR(Time, C.Time, 1e-6f) << C.Start.X << "," << C.Start.Y << "," << C.Start.Z;
        if (Time == 2.0f) continue;
        EXPECT_EQ(Hit.Normal, C.Normal);
        EXPECT_EQ(Hit.Item, C.Item);
        EXPECT_EQ(Hit.Primitive, M);
        EXPECT_EQ(Hit.Actor, nullptr);
    }
}

TEST_F(ModelCylinderCheck, AnEarlierHitBoundsTheLeaves)
{
    UModel* M = Box();
    FTraceHit Hit;
    Hit.Time = 0.3f;
    FModelCylinderCheck Check(Hit, M, nullptr, V(200, 0), V(-200, 0), V(10, 10, 20), 0);
    Check.CheckNode(0, 0, 0, 1);
    EXPECT_EQ(Check.bHitFound, 0);
    EXPECT_EQ(Hit.Time, 0.3f);
    // An empty start state makes the box's inside empty: nothing is clipped.
    FTraceHit Inside;
    UModel* Open = Box();
    for (s32 i = 0; i < 6; i++)
        Open->Nodes[i].Flags = 0x20;
    EXPECT_EQ(Sweep(Open, V(-200, 0), V(200, 0), V(10, 10, 20), Inside), 2.0f);
}

TEST_F(ModelCylinderCheck, TheBoxFacesCountOnlyWithoutAnOwner)
{
    // The hull's box is lower than its planes: its top face (0.1 above z = 10)
    // keeps the cylinder off a sweep at z = 40 only for the level's own model.
    UModel* M = Box();
    for (s32 i = 0; i < 3; i++)
        M->CollisionHulls[7 + 3 + i] = std::bit_cast<s32>(i == 2 ? 10.0f : 50.0f);
    M->CollisionHulls[7 + 2] = std::bit_cast<s32>(-50.0f);
    FTraceHit Level;
    EXPECT_EQ(Sweep(M, V(-200, 0, 40), V(200, 0, 40), V(10, 10, 20), Level), 2.0f);
    ATestActor* Owner = new (Outer(), Name("CylOwner")) ATestActor;
    FTraceHit Owned;
    EXPECT_NEAR(Sweep(M, V(-200, 0, 40), V(200, 0, 40), V(10, 10, 20), Owned, Owner), 0.35f, 1e-6f);
    EXPECT_EQ(Owned.Actor, Owner);
    EXPECT_EQ(Owned.Item, 0);
}

TEST_F(ModelCylinderCheck, TheOwnersFrameMovesThePlanes)
{
    UModel* M = Box();
    ATestActor* Owner = new (Outer(), Name("CylMover")) ATestActor;
    Owner->Location = V(1000, 0, 0);
    FTraceHit Hit;
    EXPECT_NEAR(Sweep(M, V(800, 0), V(1200, 0), V(10, 10, 20), Hit, Owner), 0.35f, 1e-5f);
    EXPECT_EQ(Hit.Normal, V(-1, 0));
    FTraceHit Miss;
    EXPECT_EQ(Sweep(M, V(-200, 0), V(200, 0), V(10, 10, 20), Miss, Owner), 2.0f);
}

TEST_F(ModelCylinderCheck, OfTwoLeavesTheEarlierHitWinsWhateverTheOrder)
{
    // A root at y = 0 that is no solid face; box A behind it, box B in front.
    // The sweep runs along y = 0, so the walk takes the front (B) first.
    UModel* M = Make();
    AddBspNode(*M, {0, 1, 0, 0}, -1, -1, 0, 0, 0);
    M->Nodes[0].BackChild = AddSolidBox(*M, V(-50, -100, -50), V(50, -5, 50));
    M->Nodes[0].FrontChild = AddSolidBox(*M, V(100, 5, -50), V(200, 100, 50));
    FTraceHit Hit;
    EXPECT_NEAR(Sweep(M, V(-200, 0), V(400, 0), V(10, 10, 20), Hit), 140.0f / 600, 1e-6f);
    EXPECT_EQ(Hit.Item, 1);
    FTraceHit Back;
    EXPECT_NEAR(Sweep(M, V(400, 0), V(-200, 0), V(10, 10, 20), Back), 190.0f / 600, 1e-6f);
    EXPECT_EQ(Back.Item, 7 + 1);
}

TEST_F(ModelCylinderCheck, TheBevelPlaneCapsARidge)
{
    // The box x, z ±50, y -50..100 with a roof: x + y <= 60 and -x + y <= 60.
    // The ridge's bevel y <= 60 keeps a cylinder of radius 10 off a sweep at
    // y = 72, which the two roof planes alone would let touch near x = 0.
    UModel* M = Make();
    AddSolidBox(*M, V(-50, -50, -50), V(50, 100, 50));
    const float S = std::sqrt(0.5f);
    const s32 Left = AddBspNode(*M, {S, S, 0, 60 * S}, -1, -1);
    const s32 Right = AddBspNode(*M, {-S, S, 0, 60 * S}, -1, -1);
    M->Nodes[5].BackChild = Left;
    M->Nodes[Left].BackChild = Right;
    M->Nodes[Right].CollisionHullIndex =
        AddHull(*M, {0, 1, 2, 3, 4, 5, Left, Right}, V(-50, -50, -50), V(50, 100, 50));
    M->Nodes[5].CollisionHullIndex = -1;
    FPlane Bevel;
    ASSERT_TRUE(HullEdgePlane({-S, S, 0, 60 * S}, PlaneSignCode(V(-S, S)), {S, S, 0, 60 * S},
                              PlaneSignCode(V(S, S)), 0, Bevel));
    EXPECT_NEAR(Bevel.Y, 1.0f, 1e-6f);
    EXPECT_NEAR(Bevel.W, 60.0f, 1e-3f);
    FTraceHit Capped;
    EXPECT_EQ(Sweep(M, V(-200, 72), V(200, 72), V(10, 10, 20), Capped), 2.0f);
    FTraceHit Hit;
    EXPECT_NEAR(Sweep(M, V(-200, 69), V(200, 69), V(10, 10, 20), Hit), 0.5225f - 10.0f / (400 * S), 1e-5f);
    EXPECT_EQ(Hit.Item, Right);
    EXPECT_NEAR(Hit.Normal.X, -S, 1e-6f);
}

TEST_F(ModelCylinderCheck, HullsThatLeaveTheirTableBlockNothing)
{
    // The first plane's node past the array; the box cut off the table's end.
    for (s32 Bad : {0, 1})
    {
        UModel* M = Box();
        if (Bad == 0)
            M->CollisionHulls[0] = 99;
        else
            M->CollisionHulls.Remove(M->CollisionHulls.Num() - 1);
        FTraceHit Hit;
        EXPECT_EQ(Sweep(M, V(-200, 0), V(200, 0), V(10, 10, 20), Hit), 2.0f) << Bad;
    }
    // A hull past the table, and a child past the node array, end quietly.
    UModel* M = Box();
    M->Nodes[5].CollisionHullIndex = 500;
    M->Nodes[2].BackChild = 77;
    FTraceHit Hit;
    EXPECT_EQ(Sweep(M, V(-200, 0), V(200, 0), V(10, 10, 20), Hit), 2.0f);
}

TEST_F(ModelCylinderCheck, TheWalkAgreesWithClippingEveryHull)
{
    std::mt19937 Random(48);
    auto Uniform = [&](float Low, float High)
    { return std::uniform_real_distribution<float>(Low, High)(Random); };
    s32 Compared = 0, Hits = 0;
    // 1,000 sweeps compared: 50 a tree, more trees for the ones set aside near a margin.
    for (s32 Tree = 0; Tree < 40 && Compared < 1000; Tree++)
    {
        UModel* M = Make();
        BuildRandomBsp(*M, 1000 + u32(Tree), 6, 1000.0f);
        for (s32 i = 0; i < 50 && Compared < 1000; i++)
        {
            const FVector Start = V(Uniform(-1100, 1100), Uniform(-1100, 1100), Uniform(-1100, 1100));
            const FVector End = V(Uniform(-1100, 1100), Uniform(-1100, 1100), Uniform(-1100, 1100));
            const FVector Extent = V(Uniform(2, 80), 0, Uniform(2, 80));
            // Away from the walk's wider reach: no node plane near the edge of either reach.
            bool bNearMargin = false;
            for (s32 n = 0; n < M->Nodes.Num() && !bNearMargin; n++)
            {
                const FPlane& P = M->Nodes[n].Plane;
                const float Reach = SupportDistanceCylinder(P.Normal(), Extent.X, Extent.Z);
                const float Low = std::min(P.PlaneDot(Start), P.PlaneDot(End));
                const float High = std::max(P.PlaneDot(Start), P.PlaneDot(End));
                bNearMargin = std::fabs(Low - Reach) < 0.01f * Reach + 0.01f ||
                              std::fabs(High + Reach) < 0.01f * Reach + 0.01f;
            }
            if (bNearMargin) continue;
            FTraceHit Hit;
            const float Walk = Sweep(M, Start, End, Extent, Hit);
            const float Brute = BruteForceSweep(*M, Start, End, Extent);
            EXPECT_EQ(Walk, Brute) << "tree " << Tree << " sweep " << i;
            Compared++;
            Hits += Walk < 2.0f;
        }
    }
    EXPECT_EQ(Compared, 1000);
    EXPECT_GE(Hits, 100); // the trees are not empty
}

} // namespace

// The level model's queries: point location and its zones, the point walk's
// item, the cylinder against a hull with the box faces of a static model,
// the line check's time, normal and material, the swept check's coplanar
// node, the clear-line test, the shared leaf array and an empty model.
#include "engine/render/model.h"

#include "core/tests/support/object_fixture.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/render/tests/support/model_fixture.h"
#include "engine/world/tests/support/bsp_fixture.h"
#include "engine/world/collision/trace_hit.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{

// Stand-ins that are only compared, never used.
AZoneInfo* const GDefaultZone = reinterpret_cast<AZoneInfo*>(uintptr_t(0x1000));
AZoneInfo* const GZoneOne = reinterpret_cast<AZoneInfo*>(uintptr_t(0x2000));
UMaterial* const GWallMaterial = reinterpret_cast<UMaterial*>(uintptr_t(0x3000));

class ModelQueries : public ObjectSystemTest
{
protected:
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("ModelQueryTests", 1)); }
    FName Name(const char* Prefix) { return FName::FromText((Prefix + std::to_string(Count++)).c_str(), 1); }
    UModel* Make()
    {
        UModel* M = new (Outer(), Name("QModel")) UModel;
        AddBspSurface(*M, {0, 0, 1, 0});
        return M;
    }
    // The wall x = 0 (solid behind) with the square polygon y, z ±10 on it.
    UModel* Wall()
    {
        UModel* M = new (Outer(), Name("QWall")) UModel;
        AddBspSurface(*M, {1, 0, 0, 0});
        M->Surfaces[0].Material = GWallMaterial;
        for (const FVector& P : {V(0, -10, -10), V(0, 10, -10), V(0, 10, 10), V(0, -10, 10)})
            M->VertexRefs.AddItem({M->Points.AddItem(P), 0});
        AddBspNode(*M, {1, 0, 0, 0}, -1, -1);
        M->Nodes[0].VertexPoolIndex = 0;
        return M;
    }
    UModel* Box()
    {
        UModel* M = Make();
        AddSolidBox(*M, V(-50, -50, -50), V(50, 50, 50));
        return M;
    }
    ATestActor* Owner(const FVector& Location)
    {
        ATestActor* A = new (Outer(), Name("QOwner")) ATestActor;
        A->Location = Location;
        return A;
    }
    s32 Count = 0;
};

TEST_F(ModelQueries, LocatePointWalksToTheLeafAndItsZone)
{
    UModel* M = Make();
    AddBspNode(*M, {1, 0, 0, 0}, -1, -1);
    M->Nodes[0].BackLeaf = 4;
    M->Nodes[0].FrontLeaf = 9;
    M->Nodes[0].BackZone = 2;
    M->Nodes[0].FrontZone = 1;
    M->ZoneCount = 3;
    M->Zones[1].ZoneActor = GZoneOne;
    struct Case
    {
        FVector Point;
        AZoneInfo* Zone;
        s32 Leaf;
        u8 Number;
    };
    const Case Cases[] = {
        {V(5, 0), GZoneOne, 9, 1},
        {V(0, 0), GZoneOne, 9, 1},      // on the plane: in front
        {V(-5, 0), GDefaultZone, 4, 2}, // zone 2 has no actor
    };
    for (const Case& C : Cases)
    {
        const FPointZone Where = M->LocatePoint(GDefaultZone, C.Point);
        EXPECT_EQ(Where.ZoneActor, C.Zone) << C.Point.X;
        EXPECT_EQ(Where.Leaf, C.Leaf);
        EXPECT_EQ(Where.Zone, C.Number);
    }
    // Without zones: zone 0 and the default actor, the leaf still found.
    M->ZoneCount = 0;
    const FPointZone NoZones = M->LocatePoint(GDefaultZone, V(5, 0));
    EXPECT_EQ(NoZones.ZoneActor, GDefaultZone);
    EXPECT_EQ(NoZones.Zone, 0);
    EXPECT_EQ(NoZones.Leaf, 9);
    // A zone number past the 64-entry table names no actor.
    M->ZoneCount = 3;
    M->Nodes[0].FrontZone = 200;
    EXPECT_EQ(M->LocatePoint(GDefaultZone, V(5, 0)).ZoneActor, GDefaultZone);
}

TEST_F(ModelQueries, ThePointWalkCountsAPointOnAPlaneAsBehind)
{
    UModel* M = Wall();
    FTraceHit Hit;
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(5, 0), V(0, 0, 0)), 1);
    EXPECT_EQ(Hit.Item, 1); // the root's front side
    EXPECT_EQ(Hit.Primitive, M);
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(0, 0), V(0, 0, 0)), 0); // on the plane: behind, solid
    EXPECT_EQ(Hit.Item, 0);
    EXPECT_EQ(Hit.Location, V(0, 0));
    // The owner's frame moves the wall to x = 100.
    EXPECT_EQ(M->CheckPoint(Hit, Owner(V(100, 0)), V(50, 0), V(0, 0, 0)), 0);
    // The cube room: inside is empty, outside solid.
    UModel* Room = Make();
    BuildCubeRoom(*Room);
    EXPECT_EQ(Room->CheckPoint(Hit, nullptr, V(0, 0, 0), V(0, 0, 0)), 1);
    EXPECT_EQ(Hit.Item, 2 * 5 + 1);
    EXPECT_EQ(Room->CheckPoint(Hit, nullptr, V(-150, 0, 0), V(0, 0, 0)), 0);
}

TEST_F(ModelQueries, ACylinderInsideAHullHitsWhereItStands)
{
    UModel* M = Box();
    FTraceHit Hit;
    Hit.Item = 77;
    ASSERT_EQ(M->CheckPoint(Hit, nullptr, V(3, 4, 5), V(10, 10, 20)), 0);
    EXPECT_EQ(Hit.Location, V(3, 4, 5));
    EXPECT_EQ(Hit.Normal, V(0, 0, 0));
    EXPECT_EQ(Hit.Time, 0.0f);
    EXPECT_EQ(Hit.Primitive, M);
    // Outside the reach of a face: no hit.
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(0, 0, 80), V(10, 10, 20)), 1);
    // Extra node flags take the faces out of the solid.
    for (s32 i = 0; i < 6; i++)
        M->Nodes[i].Flags = 0x40;
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(3, 4, 5), V(10, 10, 20), 0x40), 1);
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(3, 4, 5), V(10, 10, 20), 0), 0);
}

TEST_F(ModelQueries, ACylinderTouchingAFaceIsPushedOut)
{
    UModel* M = Box();
    FTraceHit Hit;
    ASSERT_EQ(M->CheckPoint(Hit, nullptr, V(55, 0, 0), V(10, 10, 20)), 0);
    EXPECT_EQ(Hit.Normal, V(1, 0, 0));
    EXPECT_NEAR(Hit.Location.X, 55 + 1.02f * (10 - 5), 1e-4f);
    EXPECT_EQ(Hit.Item, 1);
    // Above the box the top face, 0.1 outside the hull's, is the shallower push.
    ASSERT_EQ(M->CheckPoint(Hit, nullptr, V(0, 0, 60), V(10, 10, 20)), 0);
    EXPECT_NEAR(Hit.Location.Z, 60 + 1.02f * (20 - 9.9f), 1e-3f);
    EXPECT_EQ(Hit.Item, -1);
}

TEST_F(ModelQueries, AStaticModelAlsoTestsItsBoxFacesAndThePlusXFaceLiesInside)
{
    UModel* M = Box();
    // 9.95 in front of the +X face: the hull plane overlaps, but the box's
    // +X face at MaxX − 0.1 lies 10.05 away and separates.
    FTraceHit Hit;
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(59.95f, 0), V(10, 10, 20)), 1);
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(0, 59.95f), V(10, 10, 20)), 1);
    // The −X and −Y faces lie 0.1 outside: the same distance hits.
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(-59.95f, 0), V(10, 10, 20)), 0);
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(0, -59.95f), V(10, 10, 20)), 0);
    // An owned model tests no box faces.
    FTraceHit Owned;
    EXPECT_EQ(M->CheckPoint(Owned, Owner(V(0, 0)), V(59.95f, 0), V(10, 10, 20)), 0);
    EXPECT_EQ(Owned.Normal, V(1, 0));
}

TEST_F(ModelQueries, LineCheckTimeNormalAndMaterial)
{
    UModel* M = Wall();
    struct Case
    {
        FVector Start, End;
        u32 Flags;
        s32 Result;
        float Time;
        FVector Normal;
        s32 Item;
        UMaterial* Material;
    };
    UMaterial* const Untouched = reinterpret_cast<UMaterial*>(uintptr_t(0x4000));
    const Case Cases[] = {
        {V(10, 0), V(-10, 0), 0, 0, 0.5f, V(1, 0), 0, Untouched},         // no material asked for
        {V(10, 0), V(-10, 0), 0x200, 0, 0.5f, V(1, 0), 0, GWallMaterial}, // inside the polygon
        {V(10, 50), V(-10, 50), 0x200, 0, 0.5f, V(1, 0), -1, nullptr},    // outside it
        {V(-10, 0), V(10, 0), 0, 0, 0.0f, V(-1, 0), 0, Untouched},        // starts in solid: faces the start
        {V(-10, 0), V(-10, 0), 0, 0, 0.0f, V(1, 0), 0, Untouched},        // no length: time 0
        {V(10, 0), V(20, 0), 0, 1, 1.0f, V(0, 0), -1, Untouched},         // stays in front
    };
    for (const Case& C : Cases)
    {
        FTraceHit Hit;
        Hit.Material = Untouched;
        ASSERT_EQ(M->CheckLine(Hit, nullptr, C.End, C.Start, V(0, 0, 0), C.Flags, 0), C.Result)
            << C.Start.X << "->" << C.End.X;
        if (C.Result) continue;
        EXPECT_EQ(Hit.Time, C.Time) << C.Start.X << "->" << C.End.X;
        EXPECT_EQ(Hit.Normal, C.Normal);
        EXPECT_EQ(Hit.Item, C.Item);
        EXPECT_EQ(Hit.Material, C.Material);
    }
    // An owner's frame moves the wall to x = 100 and becomes the hit's actor.
    ATestActor* A = Owner(V(100, 0));
    FTraceHit Hit;
    ASSERT_EQ(M->CheckLine(Hit, A, V(90, 0), V(110, 0), V(0, 0, 0), 0, 0), 0);
    EXPECT_NEAR(Hit.Time, 0.5f, 1e-6f);
    EXPECT_EQ(Hit.Actor, A);
    EXPECT_EQ(Hit.Normal, V(1, 0));
    // The cube room from the inside.
    UModel* Room = Make();
    BuildCubeRoom(*Room);
    ASSERT_EQ(Room->CheckLine(Hit, nullptr, V(200, 0, 0), V(0, 0, 0), V(0, 0, 0), 0, 0), 0);
    EXPECT_EQ(Hit.Time, 0.5f);
    EXPECT_EQ(Hit.Item, 1);
    EXPECT_EQ(Hit.Normal, V(-1, 0, 0));
}

TEST_F(ModelQueries, ASweptHitKeepsThePreferredCoplanarNode)
{
    struct Case
    {
        u32 HitSurfaceFlags, CoplanarFlags;
        bool bCoplanar;
    };
    const Case Cases[] = {{0, 0, false}, {0, 0x80, true}, {0x80, 0, true}};
    for (const Case& C : Cases)
    {
        UModel* M = Box();
        M->Surfaces[0].SurfaceFlags = C.HitSurfaceFlags;
        M->Nodes[0].VertexPoolIndex = 100; // the −X face has no polygon of its own
        const s32 Surface = AddBspSurface(*M, {-1, 0, 0, 50}, C.CoplanarFlags);
        for (const FVector& P : {V(-50, -50, -50), V(-50, -50, 50), V(-50, 50, 50), V(-50, 50, -50)})
            M->VertexRefs.AddItem({M->Points.AddItem(P), 0});
        const s32 Coplanar = AddBspNode(*M, {-1, 0, 0, 50}, -1, -1, 0, Surface);
        M->Nodes[Coplanar].VertexPoolIndex = 0;
        M->Nodes[0].CoplanarChild = Coplanar;
        FTraceHit Hit;
        ASSERT_EQ(M->CheckLine(Hit, nullptr, V(200, 0), V(-200, 0), V(10, 10, 20), 0, 0), 0);
        EXPECT_NEAR(Hit.Time, 0.35f, 1e-6f);
        EXPECT_NEAR(Hit.Location.X, -60.0f, 1e-4f);
        EXPECT_EQ(Hit.Item, C.bCoplanar ? Coplanar : 0) << C.HitSurfaceFlags << " " << C.CoplanarFlags;
    }
    // A miss answers 1 and leaves the record's time at 2.
    UModel* M = Box();
    FTraceHit Miss;
    EXPECT_EQ(M->CheckLine(Miss, nullptr, V(200, 90), V(-200, 90), V(10, 10, 20), 0, 0), 1);
    EXPECT_EQ(Miss.Time, 2.0f);
}

TEST_F(ModelQueries, ClearLinesAndTheSharedLeafArray)
{
    UModel* M = Wall();
    EXPECT_EQ(M->IsLineClear(V(20, 0), V(10, 0)), 1);
    EXPECT_EQ(M->IsLineClear(V(-10, 0), V(10, 0)), 0);
    UModel* Room = Make();
    BuildCubeRoom(*Room);
    FBox Inside;
    Inside.Min = V(-10, -10, -10);
    Inside.Max = V(10, 10, 10);
    TArray<s32>& Leaves = Room->LeavesInBox(Inside);
    ASSERT_EQ(Leaves.Num(), 1);
    EXPECT_EQ(Leaves[0], 1);
    FBox Across = Inside;
    Across.Min.X = -120; // reaches behind wall 0
    TArray<s32>& Again = Room->LeavesInBox(Across);
    EXPECT_EQ(&Again, &Leaves);
    EXPECT_EQ(Leaves.Num(), 2);
}

TEST_F(ModelQueries, AModelWithoutNodesAnswersItsOutsideState)
{
    UModel* M = Make();
    FTraceHit Hit;
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(0, 0), V(0, 0, 0)), 1);
    EXPECT_EQ(M->CheckLine(Hit, nullptr, V(1, 0), V(0, 0), V(5, 5, 5), 0, 0), 1);
    const FPointZone Where = M->LocatePoint(GDefaultZone, V(0, 0));
    EXPECT_EQ(Where.ZoneActor, GDefaultZone);
    EXPECT_EQ(Where.Leaf, -1);
    FBox Box;
    Box.Min = V(-1, -1, -1);
    Box.Max = V(1, 1, 1);
    EXPECT_EQ(M->LeavesInBox(Box).Num(), 0);
    M->OutsideEmpty = 0x100;
    EXPECT_EQ(M->IsLineClear(V(1, 0), V(0, 0)), 0);
    EXPECT_EQ(M->CheckPoint(Hit, nullptr, V(0, 0), V(5, 5, 5)), 0x100);
}

} // namespace

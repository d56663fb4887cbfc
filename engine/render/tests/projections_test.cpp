// Projections: the render record's fields from a projector and its target
// time kept across a save as the time left, the gathering of the nodes a
// frustum falls on (facing, plane test, the never-cut surface flag), the
// clipping of a node's polygon (whole, cut and lifted, cut away), and the
// projector primitive's point and line checks.
#include "engine/render/projector_render_info.h"

#include "core/base/runtime_helpers.h"
#include "core/math/math_constants.h"
#include "engine/render/tests/support/test_model.h"
#include "engine/render/texture.h"
#include "engine/runtime/tests/support/test_projector.h"
#include "engine/world/collision/trace_hit.h"

#include "core/tests/support/game_clock.h"
#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

FVector PV(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}

// Inward side planes x > -H, x < H, y > -H, y < H in slots 1 to 4 (0 and 5
// are not used for clipping and are put far away).
void SidePlanes(FPlane (&Planes)[6], float H)
{
    Planes[0] = {0, 0, 1, -1000};
    Planes[1] = {1, 0, 0, -H};
    Planes[2] = {-1, 0, 0, -H};
    Planes[3] = {0, 1, 0, -H};
    Planes[4] = {0, -1, 0, -H};
    Planes[5] = {0, 0, -1, -1000};
}

class Projections : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Model = new (Outer(), FName::FromText("ProjectedModel", 1)) UTestModel;
        // A floor square of half size 100 facing up (node 0, surface 0), and
        // two far squares coplanar with it: node 1 on a never-cut surface,
        // node 2 on an ordinary one.
        for (float X0 : {0.0f, 1100.0f, 1100.0f})
        {
            const s32 First = Model->Points.Num();
            for (const FVector& P : {PV(-100, -100, 0), PV(100, -100, 0), PV(100, 100, 0), PV(-100, 100, 0)})
                Model->Points.AddItem(PV(P.X + X0, P.Y, 0));
            for (s32 k = 0; k < 4; k++)
                Model->VertexRefs.AddItem({First + k, 0});
        }
        for (u32 Flags : {0u, 1u, 0u})
        {
            FModelSurface& S = Model->Surfaces[Model->Surfaces.AddZeroed()];
            S.SurfaceFlags = Flags;
        }
        for (s32 i = 0; i < 3; i++)
        {
            FModelNode& N = Model->Nodes[Model->Nodes.AddZeroed()];
            N.Plane = {0, 0, 1, 0};
            N.VertexPoolIndex = 4 * i;
            N.VertexCount = 4;
            N.SurfaceIndex = i;
            N.BackChild = N.FrontChild = -1;
            N.CoplanarChild = i < 2 ? i + 1 : -1;
        }
        Info = NewInfo("Info");
        Info->RefCount = 2;
    }
    void TearDown() override
    {
        for (FModelNode& N : Model->Nodes)
            N.Projectors.Empty();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("ProjectionTests", 1)); }
    UProjectorRenderInfo* NewInfo(const char* Name)
    {
        return new (Outer(), FName::FromText(Name, 1)) UProjectorRenderInfo;
    }
    // A box frustum x 0..100, y and z -50..50, looking along +X.
    ATestProjector* BoxProjector()
    {
        ATestProjector* P = new (Outer(), FName::FromText("BoxProjector", 1)) ATestProjector;
        const FVector C[4] = {PV(0, -50, 50), PV(0, 50, 50), PV(0, 50, -50), PV(0, -50, -50)};
        for (s32 k = 0; k < 4; k++)
        {
            P->FrustumCorners[k] = C[k];
            P->FrustumCorners[4 + k] = C[k] + PV(100, 0, 0);
        }
        P->FrustumPlanes[0] = {1, 0, 0, 0};
        P->FrustumPlanes[1] = {0, 0, -1, -50};
        P->FrustumPlanes[2] = {0, -1, 0, -50};
        P->FrustumPlanes[3] = {0, 0, 1, -50};
        P->FrustumPlanes[4] = {0, 1, 0, -50};
        P->FrustumPlanes[5] = {-1, 0, 0, -100};
        P->FrustumBox.Min = PV(0, -50, -50);
        P->FrustumBox.Max = PV(100, 50, 50);
        P->FrustumBox.IsValid = 1;
        return P;
    }
    FBox Around(float H)
    {
        FBox B;
        B.Min = PV(-H, -H, -10);
        B.Max = PV(H, H, 10);
        B.IsValid = 1;
        return B;
    }

    ScopedGameClock GameClock;
    UTestModel* Model = nullptr;
    UProjectorRenderInfo* Info = nullptr;
};

TEST_F(Projections, TheRecordCopiesTheProjectorAndKeepsItsTargetAsTheTimeLeftAcrossASave)
{
    ATestProjector* P = BoxProjector();
    UTexture* Decal = new (Outer(), FName::FromText("Decal", 1)) UTexture;
    P->ProjectedMaterial = Decal;
    P->ProjectionAngle = 30.0f;
    P->ProjectFlags = PROJ_Flag40;
    P->GradientFlags = 1;
    P->GradientMaterial = Decal;
    P->ProjectorByte0 = 7;
    P->ProjectorByte1 = 9;
    P->TextureMatrix.M[0][0] = 3.0f;
    P->GradientMatrix.M[1][1] = 4.0f;
    P->SecondaryMatrix.M[2][2] = 5.0f;
    UProjectorRenderInfo* Made = NewInfo("Made");
    Made->InitFromProjector(P, 15.0f);
    EXPECT_EQ(Made->RefCount, 0);
    EXPECT_EQ(Made->TargetTime, 15.0f);
    EXPECT_EQ(Made->Material, Decal);
    EXPECT_EQ(Made->Flags, u32(PIF_Perspective | PIF_Option40 | PIF_Gradient));
    EXPECT_EQ(Made->AuxObject, Decal);
    EXPECT_EQ(Made->Byte1, 9);
    EXPECT_EQ(Made->Matrix.M[0][0], 3.0f);
    EXPECT_EQ(Made->MatrixA.M[1][1], 4.0f);
    EXPECT_EQ(Made->MatrixB.M[2][2], 5.0f);
    EXPECT_EQ(Made->Projector, P);
    P->MirrorFlags = 1;
    P->GradientMaterial = nullptr;
    Made->InitFromProjector(P, 0.0f);
    EXPECT_EQ(Made->Flags, u32(PIF_Perspective | PIF_Option40 | PIF_Mirrored))
        << "no gradient without material";

    // Saved 5 s before its target, loaded at 100: the target is 105.
    Made->RefCount = 3;
    Made->TargetTime = 15.0f;
    Made->Material = nullptr;
    Made->AuxObject = nullptr;
    GameClock.Set(10.0f);
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    Made->Serialize(Writer);
    GameClock.Set(100.0f);
    UProjectorRenderInfo* Loaded = NewInfo("Loaded");
    Loaded->Flags = 0x55;
    FObjectReader Reader(Bytes);
    Loaded->Serialize(Reader);
    EXPECT_EQ(Reader.Error, 0u);
    EXPECT_EQ(Loaded->RefCount, 3);
    EXPECT_EQ(Loaded->LoadTime, 100.0f);
    EXPECT_EQ(Loaded->TargetTime, 105.0f);
    EXPECT_EQ(Loaded->Byte0, 7);
    EXPECT_EQ(Loaded->Matrix.M[0][0], 3.0f);
    EXPECT_EQ(Loaded->MatrixB.M[2][2], 5.0f);
    EXPECT_EQ(Loaded->Flags, 0x55u) << "flags are not saved";
    EXPECT_EQ(Loaded->Projector, nullptr);
}

TEST_F(Projections, GatheringKeepsFacingNodesWithAVertexInFrontOfEveryPlaneOrANeverCutSurface)
{
    FPlane Planes[6];
    SidePlanes(Planes, 50);
    TArray<s32> Nodes;
    Nodes.AddItem(99);
    EXPECT_EQ(Model->GatherProjectorNodes(Around(2000), Planes, 6, PV(0, 0, -1), Nodes), 2);
    ASSERT_EQ(Nodes.Num(), 2);
    EXPECT_EQ(Nodes[0], 0);
    EXPECT_EQ(Nodes[1], 1) << "surface bit 0: never dropped";

    EXPECT_EQ(Model->GatherProjectorNodes(Around(2000), Planes, 6, PV(0, 0, 1), Nodes), 0) << "facing away";
    FBox High = Around(2000);
    High.Min.Z = 500;
    High.Max.Z = 600;
    EXPECT_EQ(Model->GatherProjectorNodes(High, Planes, 6, PV(0, 0, -1), Nodes), 0)
        << "the box misses the floor";

    UTestModel* Empty = new (Outer(), FName::FromText("EmptyModel", 1)) UTestModel;
    Nodes.AddItem(3);
    EXPECT_EQ(Empty->GatherProjectorNodes(Around(2000), Planes, 6, PV(0, 0, -1), Nodes), 0);
    EXPECT_EQ(Nodes.Num(), 0);
}

TEST_F(Projections, AttachingKeepsTheWholePolygonOrClipsAndLiftsItOrGivesTheCountBack)
{
    FPlane Planes[6];
    // No planes, and planes that hold the whole polygon: the whole node.
    Model->AttachProjectorToNode(0, Info, nullptr);
    SidePlanes(Planes, 500);
    Model->AttachProjectorToNode(0, Info, Planes);
    // A vertex exactly on a plane is kept and cuts nothing.
    SidePlanes(Planes, 100);
    Model->AttachProjectorToNode(0, Info, Planes);
    ASSERT_EQ(Model->Nodes[0].Projectors.Num(), 3);
    for (const FNodeProjector& P : Model->Nodes[0].Projectors)
    {
        EXPECT_EQ(P.RenderInfo, Info);
        EXPECT_EQ(P.Polygon.Num(), 0);
    }

    // Cut to half size 50 and lifted half a unit off the floor.
    SidePlanes(Planes, 50);
    Model->AttachProjectorToNode(0, Info, Planes);
    ASSERT_EQ(Model->Nodes[0].Projectors.Num(), 4);
    const TArray<FVector>& Cut = Model->Nodes[0].Projectors[3].Polygon;
    ASSERT_EQ(Cut.Num(), 4);
    for (const FVector& V : Cut)
    {
        EXPECT_FLOAT_EQ(std::fabs(V.X), 50.0f);
        EXPECT_FLOAT_EQ(std::fabs(V.Y), 50.0f);
        EXPECT_FLOAT_EQ(V.Z, 0.5f);
    }

    // Wholly outside: no entry, and the entry's count is given back.
    Planes[1] = {1, 0, 0, 500};
    Info->RefCount = 2;
    Model->AttachProjectorToNode(0, Info, Planes);
    EXPECT_EQ(Model->Nodes[0].Projectors.Num(), 4);
    EXPECT_EQ(Info->RefCount, 1);
}

TEST_F(Projections, ThePrimitivesPointCheckGrowsThePlanesByTheExtent)
{
    ATestProjector* P = BoxProjector();
    UProjectorPrimitive* Prim = new (Outer(), FName::FromText("Prim", 1)) UProjectorPrimitive;
    FTraceHit Hit;
    EXPECT_EQ(Prim->CheckPoint(Hit, P, PV(50, 0, 0), PV(0, 0, 0)), 0);
    EXPECT_EQ(Hit.Actor, P);
    EXPECT_EQ(Hit.Location, PV(50, 0, 0));
    EXPECT_NEAR(Hit.Normal.X, 1.0f, 1e-6f) << "the projector's facing";
    FTraceHit Miss;
    EXPECT_EQ(Prim->CheckPoint(Miss, P, PV(50, 0, 60), PV(0, 0, 0)), 1);
    EXPECT_EQ(Miss.Actor, nullptr);
    EXPECT_EQ(Prim->CheckPoint(Miss, P, PV(50, 0, 60), PV(0, 0, 20)), 0);

    EXPECT_EQ(Prim->GetCollisionBox(P).Max, PV(100, 50, 50));
    EXPECT_EQ(Prim->GetCollisionExtent(P), PV(50, 50, 50));
    EXPECT_EQ(Prim->GetCollisionCentre(P), PV(50, 0, 0));
    EXPECT_EQ(Prim->CheckPoint(Miss, nullptr, PV(50, 0, 0), PV(0, 0, 0)), 1);
}

TEST_F(Projections, ThePrimitivesLineCheckFindsTheNearestEntryAheadOfTheStart)
{
    ATestProjector* P = BoxProjector();
    UProjectorPrimitive* Prim = new (Outer(), FName::FromText("LinePrim", 1)) UProjectorPrimitive;
    const FVector Zero = PV(0, 0, 0);
    struct
    {
        FVector Start, End;
        s32 Answer;
        float Time;
        FVector Location;
    } Cases[] = {
        {PV(10, 0, 0), PV(90, 0, 0), 0, 0.0f, PV(10, 0, 0)},   // both ends inside: at the start
        {PV(-50, 0, 0), PV(50, 0, 0), 0, 0.5f, PV(0, 0, 0)},   // through the near plane
        {PV(-100, 0, 0), PV(-50, 0, 0), 0, 2.0f, PV(0, 0, 0)}, // the end is not compared
        {PV(-50, 0, 60), PV(200, 0, 60), 1, 0.0f, Zero},       // above, parallel to the top
        {PV(50, 0, 0), PV(150, 0, 0), 0, 0.5f, PV(100, 0, 0)}, // out through the far plane
        {PV(-50, 0, 0), PV(-100, 0, 0), 1, 0.0f, Zero},        // moving away
    };
    for (const auto& C : Cases)
    {
        FTraceHit Hit;
        Hit.Primitive = Prim;
        EXPECT_EQ(Prim->CheckLine(Hit, P, C.End, C.Start, Zero, 0, 0), C.Answer)
            << C.Start.X << " " << C.End.X;
        if (C.Answer != 0) continue;
        EXPECT_NEAR(Hit.Time, C.Time, 1e-5f) << C.Start.X;
        EXPECT_EQ(Hit.Location, C.Location) << C.Start.X;
        EXPECT_EQ(Hit.Actor, P);
        EXPECT_EQ(Hit.Primitive, nullptr);
    }
    FTraceHit Inside;
    Prim->CheckLine(Inside, P, PV(90, 0, 0), PV(10, 0, 0), Zero, 0, 0);
    EXPECT_EQ(Inside.Normal, PV(-1, 0, 0)) << "from the end back to the start";

    // An extent grows the planes: a line 55 up passes above without it.
    FTraceHit Grown;
    EXPECT_EQ(Prim->CheckLine(Grown, P, PV(50, 0, 55), PV(-50, 0, 55), Zero, 0, 0), 1);
    EXPECT_EQ(Prim->CheckLine(Grown, P, PV(50, 0, 55), PV(-50, 0, 55), PV(10, 10, 10), 0, 0), 0);
    EXPECT_NEAR(Grown.Location.X, -10.0f, 1e-4f);
    EXPECT_EQ(Prim->CheckLine(Grown, nullptr, PV(50, 0, 0), PV(-50, 0, 0), Zero, 0, 0), 1);
}

TEST_F(Projections, EveryProjectorSharesOnePrimitiveUntilItIsDestroyed)
{
    ATestProjector* A = new (Outer(), FName::FromText("SharerA", 1)) ATestProjector;
    ATestProjector* B = new (Outer(), FName::FromText("SharerB", 1)) ATestProjector;
    UPrimitive* Shared = A->GetPrimitive(0);
    ASSERT_NE(Shared, nullptr);
    EXPECT_TRUE(Shared->IsA(UProjectorPrimitive::StaticClass()));
    EXPECT_EQ(B->GetPrimitive(1), Shared);
    EXPECT_EQ(GProjectorPrimitive, Shared);
    UObject::DeleteObject(Shared, 3);
    EXPECT_EQ(GProjectorPrimitive, nullptr);
}

} // namespace

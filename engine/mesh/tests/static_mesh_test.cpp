/*
 * Checks static meshes from collision queries through saving and loading to the triangles rebuilt
 * after load. The storage tests write a mesh into a byte array, read it into a second mesh and
 * compare the two; the collision arrays of newer packages stay in the stream until
 * LoadDeferredData reads them and turns the raw node list into inner nodes and triangles. The
 * bytes and the reader must therefore outlive that call. In a built tree a child of 0x8000 or more
 * names an inner node and a smaller one a triangle. Line and point checks return 0 for a hit and 1
 * for a miss.
 */
#include "engine/mesh/static_mesh.h"

#include "core/base/launcher_services.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/actor/resource_records.h"
#include "engine/actor/tests/support/record_archives.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/tests/support/static_mesh_fixture.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/world/collision/trace_hit.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

// The objects of all tests share one package, so each is given a name of its own; loaded copies
// mostly add an L to the name of their source.
class StaticMesh : public ObjectSystemTest
{
protected:
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("StaticMeshTests", 1)); }
    FName N(const char* Text) { return FName::FromText(Text, 1); }

    // An actor that places its mesh at Location, unrotated and unscaled.
    ATestActor* Owner(const char* Name, const FVector& Location)
    {
        ATestActor* Actor = new (Outer(), N(Name)) ATestActor;
        Actor->Location = Location;
        Actor->Rotation = {};
        Actor->DrawScale = 1.0f;
        Actor->DrawScale3D = V(1, 1, 1);
        Actor->PivotOffset = V(0, 0, 0);
        return Actor;
    }

    // The cube's tree as the package stores it: the raw list with the inner
    // nodes first (children by raw index), then one leaf per face.
    static void StoreTreeRaw(UStaticMesh* Mesh)
    {
        TArray<FStaticCollisionNode>& Raw = Mesh->RawCollisionNodes.Array;
        // Inner nodes keep their index in the raw list and leaves follow them, so this count is
        // the offset from a triangle's index to its leaf.
        const s32 Inner = Mesh->CollisionNodes.Array.Num();
        for (s32 n = 0; n < Inner; n++)
        {
            // The reference is taken after the list has grown and is dropped before the next
            // AddZeroed, which may move the entries.
            FStaticCollisionNode& Out = Raw[Raw.AddZeroed(1)];
            const FStaticCollisionNode& Node = Mesh->CollisionNodes.Array[n];
            for (s32 c = 0; c < Node.Children.Num(); c++)
            {
                const u16 Child = Node.Children[c];
                // With the cube's 3 inner nodes, child 0x8002 becomes raw index 2 and triangle 5
                // becomes raw index 8.
                Out.Children.AddItem(u16(Child >= 0x8000 ? Child - 0x8000 : Inner + Child));
            }
            Out.Bounds = Node.Bounds;
        }
        for (s32 t = 0; t < Mesh->CollisionTriangles.Array.Num(); t++)
        {
            FStaticCollisionNode& Leaf = Raw[Raw.AddZeroed(1)];
            // A leaf is a raw node without children. It carries the triangle's first 8 bytes, four
            // 16-bit values: three corner indices and the material index.
            std::memcpy(Leaf.Values, &Mesh->CollisionTriangles.Array[t], 8);
        }
        // Emptied so that the saved mesh holds the raw form alone and loading has to build the
        // tree again.
        Mesh->CollisionNodes.Array.Empty();
        Mesh->CollisionTriangles.Array.Empty();
    }

    // The secondary version goes to the writer's constructor, the main one to a field. The object
    // table must match the one in Load, because references are stored as positions in it.
    TArray<u8> Save(UStaticMesh* Mesh, s32 Version = 104, s32 Secondary = 35)
    {
        TArray<u8> Bytes;
        FRecordWriter Writer(Bytes, Secondary);
        Writer.Saving = 1;
        Writer.Version = Version;
        Writer.Table.Objects = {FakeObject(0), FakeObject(1), FakeObject(2)};
        Mesh->Serialize(Writer);
        EXPECT_FALSE(Writer.Error);
        return Bytes;
    }
    // The same address seen as a plain object, so a material set with FakeMaterial(i) is found in
    // the table under FakeObject(i). The tests only compare these pointers.
    static UObject* FakeObject(s32 i) { return reinterpret_cast<UObject*>(FakeMaterial(i)); }

    // Loads Bytes into a new mesh through Reader (kept for the deferred loads).
    UStaticMesh* Load(const char* Name, FRecordReader& Reader, s32 Version = 104)
    {
        UStaticMesh* Mesh = new (Outer(), N(Name)) UStaticMesh;
        // Mode, version and table are set before Serialize, which needs them to choose the layout
        // and resolve references. The secondary version comes with the Reader the caller passes
        // in.
        Reader.Loading = 1;
        Reader.Version = Version;
        Reader.Table.Objects = {FakeObject(0), FakeObject(1), FakeObject(2)};
        Mesh->Serialize(Reader);
        return Mesh;
    }
};

TEST_F(StaticMesh, RayHitsAreBackedOffTheSurface)
{
    UStaticMesh* Cube = MakeCubeMesh(Outer(), "RayCube");
    FTraceHit Hit;
    // The end of the line comes before its start: this ray runs from x = -150 to x = 850 and meets
    // the cube's face at -50.
    ASSERT_EQ(Cube->CheckLine(Hit, nullptr, V(850, 10, 20), V(-150, 10, 20), V(0, 0, 0), 0, 0), 0);
    EXPECT_FLOAT_EQ(Hit.Time, 0.0998f); // 100 along 1000, then 0.2 units short
    EXPECT_FLOAT_EQ(Hit.Location.X, -50.2f);
    EXPECT_EQ(Hit.Normal, V(-1, 0, 0));
    EXPECT_EQ(Hit.Primitive, Cube);
    // A face consists of two triangles, and either may report the hit at this point.
    EXPECT_TRUE(Hit.Item == 4 || Hit.Item == 5) << Hit.Item;
    EXPECT_EQ(Hit.Material, FakeMaterial(0));

    // Through an owner's frame: the cube placed at x = 1000.
    ATestActor* Placed = Owner("RayOwner", V(1000, 0, 0));
    FTraceHit Far;
    // In the actor's frame this is the first ray again, from -150 to 850, so the time must be the
    // same.
    ASSERT_EQ(Cube->CheckLine(Far, Placed, V(1850, 10, 20), V(850, 10, 20), V(0, 0, 0), 0, 0), 0);
    EXPECT_FLOAT_EQ(Far.Time, 0.0998f);
    EXPECT_EQ(Far.Actor, Placed);
    FTraceHit Wide;
    // At y = 90 the ray passes beside the cube, whose sides lie 50 from its centre.
    EXPECT_EQ(Cube->CheckLine(Wide, Placed, V(1850, 90, 20), V(850, 90, 20), V(0, 0, 0), 0, 0), 1);
}

TEST_F(StaticMesh, SweptHitsBackOffUnlessTheyStartTouching)
{
    UStaticMesh* Cube = MakeCubeMesh(Outer(), "SweepCube");
    FTraceHit Hit;
    ASSERT_EQ(Cube->CheckLine(Hit, nullptr, V(850, 10, 20), V(-150, 10, 20), V(10, 10, 10), 0, 0), 0);
    // The swept box reaches 10 ahead of its centre, so the centre stops at -60. That is 90 units
    // along 1000, less 0.2, which gives 0.0898.
    EXPECT_NEAR(Hit.Time, 0.0898f, 1e-6f); // the side meets -X at 90, backed off 0.2
    EXPECT_NEAR(Hit.Location.X, -60.2f, 1e-3f);
    EXPECT_EQ(Hit.Primitive, Cube);
    FTraceHit Touching;
    // Starts at x = -55 with the box reaching to -45, already over the face at -50. The time is
    // then 0 and the location is the start itself, with no step back.
    ASSERT_EQ(Cube->CheckLine(Touching, nullptr, V(-100, 10, 20), V(-55, 10, 20), V(10, 10, 10), 0, 0), 0);
    EXPECT_EQ(Touching.Time, 0.0f);
    EXPECT_EQ(Touching.Location, V(-55, 10, 20));
}

TEST_F(StaticMesh, WithoutATreeLinesNeverHitAndPointsAlwaysDo)
{
    UStaticMesh* Empty = new (Outer(), N("NoTree")) UStaticMesh;
    // One vertex, so the mesh has collision points and lacks only the tree.
    Empty->CollisionVertices.Array.AddItem(V(0, 0, 0));
    ATestActor* Actor = Owner("NoTreeOwner", V(0, 0, 0));
    FTraceHit Hit;
    EXPECT_EQ(Empty->CheckLine(Hit, Actor, V(100, 0, 0), V(-100, 0, 0), V(0, 0, 0), 0, 0), 1);
    // A nonzero extent makes this a sweep; the call before it is a plain ray.
    EXPECT_EQ(Empty->CheckLine(Hit, Actor, V(100, 0, 0), V(-100, 0, 0), V(5, 5, 5), 0, 0), 1);
    FTraceHit Point;
    // The point is far from the mesh's one vertex, so the hit comes from the missing tree and not
    // from contact.
    EXPECT_EQ(Empty->CheckPoint(Point, Actor, V(999, 999, 999), V(1, 1, 1)), 0);
    EXPECT_EQ(Point.Actor, Actor);
    EXPECT_EQ(Point.Primitive, Empty);
}

TEST_F(StaticMesh, PointCheckTouchesTheCubesFaces)
{
    UStaticMesh* Cube = MakeCubeMesh(Outer(), "PointCube");
    ATestActor* Actor = Owner("PointOwner", V(0, 0, 500));
    FTraceHit Hit;
    // The cube stands at z = 500 and its top is at 550. A box centred at 565 with half height 20
    // reaches down to 545 and touches it; at 575 it stops at 555 and stays clear.
    EXPECT_EQ(Cube->CheckPoint(Hit, Actor, V(10, 10, 565), V(10, 10, 20)), 0);
    EXPECT_EQ(Hit.Actor, Actor);
    // Squared, so the normal may point up or down, but it has to lie exactly along Z.
    EXPECT_EQ(Hit.Normal.Z * Hit.Normal.Z, 1.0f);
    FTraceHit Clear;
    EXPECT_EQ(Cube->CheckPoint(Clear, Actor, V(10, 10, 575), V(10, 10, 20)), 1);
    // Would touch if the actor's position were ignored: 65 - 20 = 45 lies below the top of a cube
    // at the origin. The miss proves that the query is moved into the mesh's frame.
    EXPECT_EQ(Cube->CheckPoint(Clear, Actor, V(10, 10, 65), V(10, 10, 20)), 1);
}

TEST_F(StaticMesh, TriangleLineCheckRangeAndDegenerateEdges)
{
    UStaticMesh* Mesh =
        MakeFlatMesh(Outer(), "Range", {V(0, 0, 0), V(100, 0, 0), V(0, 100, 0)}, {{0, 1, 2, 0}});
    // Enters the tree at node 0 (0x8000) without the steps CheckLine adds, so times come back
    // exact and not backed off.
    auto Check = [&](FTraceHit& Hit, const FVector& Start, const FVector& D)
    {
        // A direction component of 0 gives an infinite inverse, which the box tests of the tree
        // have to cope with.
        const FVector Inv = {1.0f / D.X, 1.0f / D.Y, 1.0f / D.Z, 0};
        return Mesh->LineCheckTree(Hit, GIdentityMatrix, 0x8000, Start, D, Inv);
    };
    // The range test takes T = 1 (the record's own time bounds the rest).
    FTraceHit AtEnd;
    // Set above 1 so the record does not reject the hit: the line ends exactly on the plane, at
    // time 1.
    AtEnd.Time = 2.0f;
    ASSERT_TRUE(Check(AtEnd, V(20, 20, 10), V(0, 0, -10)));
    EXPECT_EQ(AtEnd.Time, 1.0f);
    EXPECT_EQ(AtEnd.Item, 0);
    EXPECT_EQ(AtEnd.Normal.Z * AtEnd.Normal.Z, 1.0f);
    FTraceHit Short;
    Short.Time = 2.0f;
    // Ends just above the plane: 10 / 9.999 is slightly over 1. It misses although the record
    // would still accept times up to 2.
    EXPECT_FALSE(Check(Short, V(20, 20, 10), V(0, 0, -9.999f)));
    EXPECT_EQ(Short.Item, -1);

    // A degenerate first edge: skipped, the record untouched and finite.
    UStaticMesh* Flat =
        MakeFlatMesh(Outer(), "Degenerate", {V(0, 0, 0), V(0, 0, 0), V(0, 100, 0)}, {{0, 1, 2, 0}});
    FTraceHit Kept;
    // Values no new record has, so any write to it would show below.
    Kept.Time = 0.7f;
    Kept.Normal = V(1, 2, 3);
    const FVector D = V(0, 0, -20);
    // Calls the tree directly because the Check helper is tied to the other mesh. The inverse is
    // spelled out: 1 / -20 = -0.05, and infinity for the two zero components.
    EXPECT_FALSE(
        Flat->LineCheckTree(Kept, GIdentityMatrix, 0x8000, V(0, 20, 10), D, {INFINITY, INFINITY, -0.05f, 0}));
    EXPECT_EQ(Kept.Time, 0.7f);
    EXPECT_EQ(Kept.Normal, V(1, 2, 3));
    EXPECT_EQ(Kept.Item, -1);
}

TEST_F(StaticMesh, RawNodeListBecomesNodesAndTriangles)
{
    UStaticMesh* One = new (Outer(), N("OneLeaf")) UStaticMesh;
    FStaticCollisionNode& Leaf = One->RawCollisionNodes.Array[One->RawCollisionNodes.Array.AddZeroed(1)];
    const u16 Shorts[4] = {3, 4, 5, 6};
    std::memcpy(Leaf.Values, Shorts, 8);
    // A list with a single leaf becomes one triangle and no inner node at all. The four values 3,
    // 4, 5, 6 turn into the corners and the material index.
    EXPECT_TRUE(One->BuildCollisionTree());
    EXPECT_EQ(One->CollisionNodes.Array.Num(), 0);
    ASSERT_EQ(One->CollisionTriangles.Array.Num(), 1);
    EXPECT_EQ(One->CollisionTriangles.Array[0].Corner2, 5);
    EXPECT_EQ(One->CollisionTriangles.Array[0].MaterialIndex, 6);
    // The raw list is used up by the conversion.
    EXPECT_EQ(One->RawCollisionNodes.Array.Num(), 0);

    // Leaves and inner nodes interleaved: children are renumbered.
    UStaticMesh* Mixed = new (Outer(), N("Mixed")) UStaticMesh;
    TArray<FStaticCollisionNode>& Raw = Mixed->RawCollisionNodes.Array;
    // Raw entries 0 and 2 get children and become nodes 0 and 1; entries 1 and 3 stay leaves and
    // become triangles 0 and 1.
    Raw.AddZeroed(4);
    Raw[0].Children.AddItem(1); // leaf -> triangle 0
    Raw[0].Children.AddItem(2); // inner -> node 1
    Raw[2].Children.AddItem(3); // leaf -> triangle 1
    Raw[2].Bounds.IsValid = 1;
    EXPECT_TRUE(Mixed->BuildCollisionTree());
    ASSERT_EQ(Mixed->CollisionNodes.Array.Num(), 2);
    EXPECT_EQ(Mixed->CollisionNodes.Array[0].Children[0], 0);
    // Raw index 2 is the second inner node, so it is renumbered to 1 and marked with 0x8000.
    EXPECT_EQ(Mixed->CollisionNodes.Array[0].Children[1], 0x8001);
    EXPECT_EQ(Mixed->CollisionNodes.Array[1].Children[0], 1);
    // The bounds must move with their node when the index changes from 2 to 1.
    EXPECT_EQ(Mixed->CollisionNodes.Array[1].Bounds.IsValid, 1);

    // A child index that names no raw node cannot form a tree.
    UStaticMesh* Broken = new (Outer(), N("Broken")) UStaticMesh;
    Broken->RawCollisionNodes.Array.AddZeroed(2);
    Broken->RawCollisionNodes.Array[0].Children.AddItem(7);
    // Index 7 is out of range in a list of two, and the function reports that by returning false.
    EXPECT_FALSE(Broken->BuildCollisionTree());
}

TEST_F(StaticMesh, SavedMeshLoadsItsCollisionDataOnDemand)
{
    UStaticMesh* Cube = MakeCubeMesh(Outer(), "SavedCube");
    StoreTreeRaw(Cube);
    // The fields set from here on get distinct values that are not their defaults, so a field that
    // is skipped or read in the wrong order changes one of the checks.
    Cube->CollisionVertexRecords.AddItem({V(1, 2, 3), V(0, 0, 1), 0.5f, 0.25f});
    Cube->CollisionIndexBuffers[1].Indices.AddItem(9);
    FStaticMeshSection Section;
    Section.Material = FakeMaterial(2);
    Section.NumTriangles = 4;
    Cube->Sections.Array.AddItem(Section);
    Cube->TriangleMarker = 3;
    Cube->SecondMarker = 4;
    Cube->bHasColors = 1;
    Cube->VertexColors.Colors.AddItem({1, 2, 3, 4});
    Cube->LinkedObject = FakeObject(1);
    TArray<u8> Bytes = Save(Cube);

    FRecordReader Reader(Bytes);
    UStaticMesh* Loaded = Load("LoadedCube", Reader);
    EXPECT_FALSE(Reader.Error);
    // The reader must end on the last byte. A field read too wide or too narrow would show here
    // even if its value happened to match.
    EXPECT_EQ(Reader.Tell(), Bytes.Num());
    EXPECT_EQ(Loaded->CollisionVertexRecords.Num(), 1);
    EXPECT_EQ(Loaded->CollisionVertexRecords[0].V, 0.25f);
    EXPECT_EQ(Loaded->CollisionIndexBuffers[1].Indices[0], 9);
    ASSERT_EQ(Loaded->Sections.Array.Num(), 1);
    EXPECT_EQ(Loaded->Sections.Array[0].Material, FakeMaterial(2));
    EXPECT_EQ(Loaded->Sections.Array[0].NumTriangles, 4);
    EXPECT_EQ(Loaded->TriangleMarker, 3);
    EXPECT_EQ(Loaded->SecondMarker, 4);
    EXPECT_EQ(Loaded->VertexColors.Colors.Num(), 1);
    EXPECT_EQ(Loaded->LinkedObject, FakeObject(1));
    EXPECT_EQ(Loaded->BoundingBox.Max.X, 50.0f);

    // The collision arrays wait in the file until asked for.
    EXPECT_EQ(Loaded->RawCollisionNodes.Array.Num(), 0);
    // A position above 0 marks an array whose contents are still in the stream; the array itself
    // is empty until then.
    EXPECT_GT(Loaded->RawCollisionNodes.SavedPosition, 0);
    EXPECT_EQ(Loaded->CollisionVertices.Array.Num(), 0);
    FTraceHit Before;
    // Before the deferred load the mesh has no tree, so the same ray that hits below passes
    // through.
    EXPECT_EQ(Loaded->CheckLine(Before, nullptr, V(850, 10, 20), V(-150, 10, 20), V(0, 0, 0), 0, 0), 1);
    Loaded->LoadDeferredData();
    // The three inner nodes and twelve triangles of the cube come back from the fifteen raw
    // entries.
    EXPECT_EQ(Loaded->CollisionNodes.Array.Num(), 3);
    EXPECT_EQ(Loaded->CollisionTriangles.Array.Num(), 12);
    EXPECT_EQ(Loaded->CollisionVertices.Array.Num(), 8);
    EXPECT_EQ(Loaded->CollisionMaterials.Array[1], FakeMaterial(1));
    FTraceHit Hit;
    ASSERT_EQ(Loaded->CheckLine(Hit, nullptr, V(850, 10, 20), V(-150, 10, 20), V(0, 0, 0), 0, 0), 0);
    EXPECT_FLOAT_EQ(Hit.Time, 0.0998f);

    // A second call keeps the built tree (the stored ready-built lists are empty).
    Loaded->LoadDeferredData();
    EXPECT_EQ(Loaded->CollisionNodes.Array.Num(), 3);
    EXPECT_EQ(Loaded->CollisionTriangles.Array.Num(), 12);
}

// Each case damages a stored cube in one place. Loading must then leave both lists empty, which
// turns the mesh into one without a tree: lines pass through it and no bad index is followed.
TEST_F(StaticMesh, BrokenStoredTreesAreDropped)
{
    const struct
    {
        const char* Name;
        void (*Break)(UStaticMesh*);
    } Cases[] = {
        {"RawChildOutside", [](UStaticMesh* M) { M->RawCollisionNodes.Array[0].Children[0] = 99; }},
        {"CornerOutside",
         [](UStaticMesh* M)
         {
             // Raw entry 5 is the leaf of triangle 2, after the three inner nodes. Its third
             // corner names vertex 40 while the cube has 8.
             u16 Shorts[4] = {0, 1, 40, 0};
             std::memcpy(M->RawCollisionNodes.Array[5].Values, Shorts, 8);
         }},
        {"Cycle", [](UStaticMesh* M) { M->RawCollisionNodes.Array[2].Children[0] = 0; }},
    };
    for (const auto& Case : Cases)
    {
        UStaticMesh* Cube = MakeCubeMesh(Outer(), Case.Name);
        StoreTreeRaw(Cube);
        Case.Break(Cube);
        TArray<u8> Bytes = Save(Cube);
        FRecordReader Reader(Bytes);
        UStaticMesh* Loaded = Load((std::string(Case.Name) + "L").c_str(), Reader);
        // The raw list is converted here, so this is where the damage has to be noticed; Load by
        // itself only records where the arrays are.
        Loaded->LoadDeferredData();
        EXPECT_EQ(Loaded->CollisionNodes.Array.Num(), 0) << Case.Name;
        EXPECT_EQ(Loaded->CollisionTriangles.Array.Num(), 0) << Case.Name;
        FTraceHit Hit;
        EXPECT_EQ(Loaded->CheckLine(Hit, nullptr, V(850, 10, 20), V(-150, 10, 20), V(0, 0, 0), 0, 0), 1);
    }

    // A ready-built tree (no raw list) that loops is dropped as well.
    UStaticMesh* Cube = MakeCubeMesh(Outer(), "BuiltCycle");
    // Makes node 2 a parent of the root. Each index is in range, so only a check for loops can
    // find it.
    Cube->CollisionNodes.Array[2].Children.AddItem(0x8000);
    TArray<u8> Bytes = Save(Cube);
    FRecordReader Reader(Bytes);
    UStaticMesh* Loaded = Load("BuiltCycleL", Reader);
    Loaded->LoadDeferredData();
    EXPECT_EQ(Loaded->CollisionNodes.Array.Num(), 0);
    // ...while a sound one loads as stored.
    UStaticMesh* Good = MakeCubeMesh(Outer(), "BuiltGood");
    TArray<u8> GoodBytes = Save(Good);
    FRecordReader GoodReader(GoodBytes);
    UStaticMesh* GoodLoaded = Load("BuiltGoodL", GoodReader);
    GoodLoaded->LoadDeferredData();
    EXPECT_EQ(GoodLoaded->CollisionNodes.Array.Num(), 3);
    // The children keep their stored numbers, because a ready-built tree is not converted.
    EXPECT_EQ(GoodLoaded->CollisionNodes.Array[0].Children[1], 0x8002);
}

TEST_F(StaticMesh, OldPackagesStoreTheArraysPlain)
{
    // Version 100, secondary 16: the object part, then the fields by hand.
    UStaticMesh* Proto = new (Outer(), N("OldProto")) UStaticMesh;
    TArray<u8> Bytes;
    FRecordWriter W(Bytes, 16);
    W.Saving = 1;
    W.Version = 100;
    // Written by the base class, so the stream starts as a mesh's own does and the fields below
    // follow it.
    Proto->UObject::Serialize(W);
    FBox Box = {V(-1, -1, -1), V(1, 1, 1), 1};
    float Sphere = 0.0f;
    s32 Word = 0, Marker = -5;
    // The stream operators take references, so the constants have to be variables. Counts and
    // references this small take one byte each.
    u8 None = 0, One = 1, Two = 2, Three = 3; // packed counts and references
    W << Box << Sphere << Sphere << Sphere << Sphere;
    W << None << Word << None << Word << None << Word; // no vertex records, two empty buffers
    W << None << Box;                                  // no sections
    // Raw nodes: a root naming the leaf at raw index 1, then the leaf.
    u16 Child = 1, Corners[4] = {0, 1, 2, 0};
    // Reads as two raw nodes, the first with one child (raw index 1) and a box, the second with no
    // children. A leaf stores four shorts in place of the box.
    W << Two << One << Child << Box << None;
    for (u16& C : Corners)
        W << C;
    FVector Corner[3] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
    W << Three << Corner[0] << Corner[1] << Corner[2];
    // The first One is the count, the second the reference. References count from 1, with 0 for
    // none, so object 1 is the first table entry, FakeMaterial(0).
    W << One << One; // one material: object 1
    W << None;       // the plain triangle array, dropped
    W << Marker << Word;

    FRecordReader Reader(Bytes, 16);
    UStaticMesh* Old = Load("OldMesh", Reader, 100);
    EXPECT_FALSE(Reader.Error);
    EXPECT_EQ(Reader.Tell(), Bytes.Num());
    EXPECT_EQ(Old->TriangleMarker, -5);
    EXPECT_EQ(Old->bHasColors, 0);
    ASSERT_EQ(Old->RawCollisionNodes.Array.Num(), 2);
    // Zero means nothing is left in the stream: at this version the arrays are read at once.
    // LoadDeferredData is still needed to turn the raw nodes into a tree.
    EXPECT_EQ(Old->RawCollisionNodes.SavedPosition, 0);
    EXPECT_EQ(Old->CollisionVertices.Array.Num(), 3);
    EXPECT_EQ(Old->CollisionMaterials.Array[0], FakeMaterial(0));
    Old->LoadDeferredData();
    EXPECT_EQ(Old->CollisionNodes.Array.Num(), 1);
    EXPECT_EQ(Old->CollisionTriangles.Array.Num(), 1);
    EXPECT_EQ(Old->CollisionNodes.Array[0].Children[0], 0);

    // Below secondary version 14 such a package is refused.
    FRecordReader TooOld(Bytes, 13);
    // While it is in scope a fatal halt throws, so the refusal can be tested without ending the
    // process.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Load("TooOld", TooOld, 100), FFatalCheckFailed);
}

TEST_F(StaticMesh, LoadingRegistersWithTheDisplayLists)
{
    // Must exist before the first load, since it records the calls that loading makes.
    FFakeOfflineDisplayLists Lists;
    const struct
    {
        const char* Name;
        // The second record holds this value negated, so both signs occur and the size must be
        // judged without the sign. A largest coordinate of 500 gives the scale 505 and
        // compression; 1000 gives the scale 1 and none.
        float Coordinate; // 0: no vertex records
        u32 Options;
        float Scale;
        bool bCompress;
    } Cases[] = {
        {"Within500", 500.0f, 0, 505.0f, true},
        {"Beyond1000", -1000.0f, 0, 1.0f, false},
        {"NoRecords", 0.0f, 0, 1.0f, false},
    };
    for (const auto& Case : Cases)
    {
        UStaticMesh* Mesh = new (Outer(), N(Case.Name)) UStaticMesh;
        if (Case.Coordinate != 0.0f)
        {
            Mesh->CollisionVertexRecords.AddItem({V(Case.Coordinate, 0, 0), V(0, 0, 1), 0, 0});
            Mesh->CollisionVertexRecords.AddItem({V(0, -Case.Coordinate, 3), V(0, 0, 1), 0, 0});
        }
        TArray<u8> Bytes = Save(Mesh);
        FRecordReader Reader(Bytes);
        // Leaves only the entry of the coming load, so the count below must be exactly one.
        Lists.Built.clear();
        UStaticMesh* Loaded = Load((std::string(Case.Name) + "L").c_str(), Reader);
        EXPECT_FLOAT_EQ(Loaded->PositionScale, Case.Scale) << Case.Name;
        ASSERT_EQ(Lists.Built.size(), 1u);
        EXPECT_EQ(Lists.Built[0].Mesh, Loaded);
        EXPECT_FLOAT_EQ(Lists.Built[0].InverseScale, 1.0f / Case.Scale);
        EXPECT_EQ(Lists.Built[0].bCompress, Case.bCompress);
        if (Case.Coordinate != 0.0f)
        {
            // Sphere about the average of the records, out to the farthest.
            EXPECT_FLOAT_EQ(Loaded->BoundingSphere.X, Case.Coordinate / 2);
            // The records have z = 0 and z = 3, which average to 1.5. In x, 500 and 0 average to
            // 250.
            EXPECT_FLOAT_EQ(Loaded->BoundingSphere.Z, 1.5f);
        }
    }
    // A rain mesh is registered as rain and not finished after load.
    UStaticMesh* Rain = new (Outer(), N("Rain")) UStaticMesh;
    Rain->MeshOptions = SMO_IsRainMesh;
    TArray<u8> Bytes = Save(Rain);
    FRecordReader Reader(Bytes);
    UStaticMesh* Loaded = Load("RainL", Reader);
    Loaded->MeshOptions = SMO_IsRainMesh; // as the tagged properties restore it
    Loaded->FinishLoad();
    // No other mesh in this test goes through FinishLoad, so any entry here would come from the
    // rain mesh.
    EXPECT_TRUE(Lists.Finished.empty());
}

TEST_F(StaticMesh, FinishLoadRebuildsTrianglesFromTheSections)
{
    FFakeOfflineDisplayLists Lists;
    UStaticMesh* Mesh = new (Outer(), N("Rebuilt")) UStaticMesh;
    FMeshVertex Vertices[5];
    // X equals the vertex number, so a triangle's corners can be read back from its positions. Y
    // is the square of it, so no three different vertices lie on one line and each kept triangle
    // has a normal.
    for (s32 i = 0; i < 5; i++)
        Vertices[i] = {V(float(i), float(i * i), 0), V(0, 0, 1), 0, 0};
    const u16 Indices[9] = {0, 1, 2, 2, 3, 4, 0, 2, 4};
    FStaticMeshSection Strip;
    Strip.Material = FakeMaterial(1);
    Strip.SectionFlags = 0x77;
    Strip.bStrip = 1;
    // A strip of 4 triangles takes 4 + 2 = 6 indices, so the list section after it begins at index
    // 6.
    Strip.NumStripTriangles = 4;
    FStaticMeshSection List;
    List.FirstIndex = 6;
    List.NumTriangles = 1;
    FStaticMeshSection Outside; // reaches past the index buffer
    Outside.FirstIndex = 7;
    // Five triangles from index 7 would need 15 indices where only 2 remain. The section is left
    // out and the others are kept.
    Outside.NumTriangles = 5;
    Mesh->Sections.Array.AddItem(Strip);
    Mesh->Sections.Array.AddItem(List);
    Mesh->Sections.Array.AddItem(Outside);
    Mesh->SourceVertices = Vertices;
    Mesh->NumSourceVertices = 5;
    Mesh->SourceIndices = Indices;
    Mesh->NumSourceIndices = 9;
    Mesh->TriangleMarker = -1;
    Mesh->FinishLoad();

    // Strip: (0 1 2), (2 1 2) and (2 2 3) degenerate, (3 2 4) swapped; list: (0 2 4).
    ASSERT_EQ(Mesh->Triangles.Array.Num(), 3);
    const u16 Expected[3][3] = {{0, 1, 2}, {3, 2, 4}, {0, 2, 4}};
    for (s32 t = 0; t < 3; t++)
        for (s32 k = 0; k < 3; k++)
            EXPECT_EQ(Mesh->Triangles.Array[t].Vertices[k].Position.X, float(Expected[t][k])) << t << k;
    EXPECT_EQ(Mesh->Triangles.Array[0].Material, FakeObject(1));
    EXPECT_EQ(Mesh->Triangles.Array[0].P, 0x77u);
    // Plane of the corners taken third, second, first.
    const FPlane Plane =
        FPlane::FromThreePoints(Vertices[2].Position, Vertices[1].Position, Vertices[0].Position);
    // The order of the corners decides which way the normal points, so this check ties the plane
    // to the reversed order.
    EXPECT_EQ(Mesh->Triangles.Array[0].Normal.Z, Plane.Z);
    // The pointers lead to arrays on this test's stack; the mesh must not keep them once its own
    // triangles are built.
    EXPECT_EQ(Mesh->SourceVertices, nullptr);
    EXPECT_EQ(Mesh->SourceIndices, nullptr);
    ASSERT_EQ(Lists.Finished.size(), 1u);
    EXPECT_EQ(Lists.Finished[0], Mesh);
}

TEST_F(StaticMesh, LazySkipPositionsMustStayInTheStream)
{
    TLazyArray<FVector> Source;
    Source.Array.AddItem(V(1, 2, 3));
    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes);
    Writer.Saving = 1;
    Writer << Source;
    const struct
    {
        s32 Skip;
        bool bError;
    } Cases[] = {{Bytes.Num(), false}, {Bytes.Num() + 1, true}, {2, true}, {-8, true}};
    // The stream begins with the position just after the array's data. It may equal the stream's
    // length, but not exceed it, be negative, or, like 2, point back before the data that starts
    // at byte 4.
    for (const auto& Case : Cases)
    {
        // Changes the stored position alone and leaves the array data as written.
        std::memcpy(Bytes.GetData(), &Case.Skip, 4);
        FRecordReader Reader(Bytes);
        TLazyArray<FVector> Loaded;
        Reader << Loaded;
        EXPECT_EQ(bool(Reader.Error), Case.bError) << Case.Skip;
        EXPECT_EQ(Loaded.Array.Num(), Case.bError ? 0 : 1) << Case.Skip;
    }
    // A saved position past the stream's end reads nothing.
    FRecordReader Reader(Bytes);
    TLazyArray<FVector> Late;
    Late.SavedArchive = &Reader;
    // Set by hand to look like a load still waiting. Load has to check the position against the
    // stream before it reads.
    Late.SavedPosition = Bytes.Num() + 10;
    Late.Load();
    EXPECT_TRUE(Reader.Error);
    EXPECT_EQ(Late.Array.Num(), 0);
}

TEST_F(StaticMesh, InstanceColoursAndDeclaredProperties)
{
    UStaticMeshInstance* Instance = new (Outer(), N("Instance")) UStaticMeshInstance;
    Instance->InstanceColors.Colors.AddItem({9, 8, 7, 6});
    TArray<u8> Bytes;
    FRecordWriter Writer(Bytes);
    Writer.Saving = 1;
    Instance->Serialize(Writer);
    FRecordReader Reader(Bytes);
    Reader.Loading = 1;
    UStaticMeshInstance* Loaded = new (Outer(), N("InstanceL")) UStaticMeshInstance;
    Loaded->Serialize(Reader);
    ASSERT_EQ(Loaded->InstanceColors.Colors.Num(), 1);
    EXPECT_EQ(Loaded->InstanceColors.Colors[0].R, Instance->InstanceColors.Colors[0].R);
    // With link lists the colours are not in the stream.
    GUseLinkList = 1;
    TArray<u8> Linked;
    FRecordWriter LinkedWriter(Linked);
    LinkedWriter.Saving = 1;
    Instance->Serialize(LinkedWriter);
    // The flag is global, so it is put back before anything else is serialized or another test
    // runs.
    GUseLinkList = 0;
    // Both streams hold the same instance, so the shorter length shows that the colours were left
    // out.
    EXPECT_LT(Linked.Num(), Bytes.Num());

    UClass* Class = UStaticMesh::StaticClass();
    EXPECT_EQ(Class->ClassFlags & (0x2000u | CLASS_Localized | 0x40u), 0x2040u);
    UBoolProperty* Only = FindFieldOfClass<UBoolProperty>(Class, N("OnlyForCollision"));
    ASSERT_NE(Only, nullptr);
    // The bool property covers one bit of MeshOptions, so its mask must be the same flag the code
    // tests.
    EXPECT_EQ(Only->BitMask, SMO_OnlyForCollision);
    // The default data is no constructed mesh: the field is reached through its bytes.
    const void* Defaults = Class->GetDefaultObject();
    // The property system finds the field by its byte offset from the start of the object, so the
    // declared offset has to match the real place of MeshOptions in the class.
    EXPECT_EQ(Only->Offset,
              s32(reinterpret_cast<const u8*>(&appObjectField(Defaults, &UStaticMesh::MeshOptions)) -
                  static_cast<const u8*>(Defaults)));
    UArrayProperty* Materials = FindFieldOfClass<UArrayProperty>(Class, N("Materials"));
    ASSERT_NE(Materials, nullptr);
    EXPECT_NE(FindFieldOfClass<UBoolProperty>(Class, N("ForceDiplayListVariableOpacity")), nullptr);
}

// The material list's entries are as big as their record, so the property
// system copies and reads whole entries (an unsized entry took no bytes).
TEST_F(StaticMesh, MaterialEntriesHaveTheSizeOfTheirRecord)
{
    UArrayProperty* Materials = FindFieldOfClass<UArrayProperty>(UStaticMesh::StaticClass(), N("Materials"));
    ASSERT_NE(Materials, nullptr);
    ASSERT_NE(Materials->Inner, nullptr);
    // The array property steps through its data by this size, so it must equal the record's size
    // for the second entry to be found.
    EXPECT_EQ(Materials->Inner->ElementSize, s32(sizeof(FStaticMeshMaterial)));

    UStaticMesh* Source = new (Outer(), N("MaterialSource")) UStaticMesh;
    UMaterial* Material = reinterpret_cast<UMaterial*>(Owner("MaterialThing", V(0, 0, 0)));
    Source->Materials.AddItem({Material, 1});
    // A second entry with other values: a wrong step between entries would spoil it even if the
    // first one came out right.
    Source->Materials.AddItem({nullptr, 0});
    UStaticMesh* Copy = new (Outer(), N("MaterialCopy")) UStaticMesh;
    // Copies through the property and not by assignment, so the element size checked above decides
    // how many bytes move.
    Materials->CopyCompleteValue(&Copy->Materials, &Source->Materials, nullptr);
    ASSERT_EQ(Copy->Materials.Num(), 2);
    EXPECT_EQ(Copy->Materials[0].Material, Material);
    EXPECT_EQ(Copy->Materials[0].EnableCollision, 1u);
    EXPECT_EQ(Copy->Materials[1].Material, nullptr);
}

} // namespace

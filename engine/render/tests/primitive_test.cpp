// Primitives and polygons: the owner's cylinder checks and boxes, the stored
// forms of primitives, convex volumes and polygon lists, and the polygon
// operations (reverse, split, clip).
#include "engine/render/model.h"
#include "engine/render/polys.h"
#include "engine/render/tests/support/model_fixture.h"

#include "core/tests/support/object_fixture.h"
#include "engine/actor/tests/support/test_actor.h"
#include "core/tests/support/test_values.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Pins down exact results for primitives, polygon lists and the polygon operations, so boundary
// cases and corner order are part of what is tested. The fixture builds named objects in one
// package and gives actors a cylinder for the primitive to read. The serialization tests write an
// object to a byte array and read it back into a second object, comparing fields that were set to
// distinctive values. The polygon operation tests need no object system, because they work on
// plain polygon values built in place.
class Primitives : public ObjectSystemTest
{
protected:
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("PrimitiveTests")); }
    // Count gives each object made through here its own name within a test: P0, P1 and so on.
    template <class T> T* Make() { return new (Outer(), N(("P" + std::to_string(Count++)).c_str())) T; }
    // Height is measured from the centre, so a height of 40 at Z 50 spans Z 10 to 90.
    ATestActor* Owner(const FVector& Location, float Radius, float Height)
    {
        ATestActor* A = Make<ATestActor>();
        A->Location = Location;
        A->CollisionRadius = Radius;
        A->CollisionHeight = Height;
        return A;
    }
    s32 Count = 0;
};

TEST_F(Primitives, CheckPointIsAStrictCylinderTest)
{
    UPrimitive* P = Make<UPrimitive>();
    FTraceHit Hit;
    // The point checks return 1 for no hit and 0 for a hit; with no owner there is no cylinder,
    // hence 1.
    EXPECT_EQ(P->CheckPoint(Hit, nullptr, V(0, 0, 0), V(0, 0, 0)), 1);
    ATestActor* A = Owner(V(100, 0, 50), 20, 40);
    // The owner's radius and height grow by Extent.X and Extent.Z, and touching is a miss. In the
    // first row the distance is 25 and the sum 20 + 5, so it misses. In the last row 15 * 15 + 15
    // * 15 = 450 exceeds 20 * 20 = 400, although each axis alone is within 20.
    const struct
    {
        FVector Location;
        FVector Extent;
        s32 Result;
    } Cases[] = {
        {V(125, 0, 50), V(5, 99, 0), 1}, // exactly at the radius sum (Extent.Y unused)
        {V(124, 0, 50), V(5, 0, 0), 0},  // just inside
        {V(100, 0, 95), V(0, 0, 5), 1},  // exactly at the height sum
        {V(100, 0, 94), V(0, 0, 5), 0},  // just inside
        {V(100, 0, 50), V(0, 0, 0), 0},  // the centre
        {V(115, 15, 50), V(0, 0, 0), 1}, // inside the square, outside the circle
    };
    for (const auto& C : Cases)
    {
        // A fresh result per case keeps an actor recorded by an earlier hit from satisfying the
        // check below.
        FTraceHit R;
        EXPECT_EQ(P->CheckPoint(R, A, C.Location, C.Extent), C.Result) << C.Location.X << "," << C.Location.Z;
        if (C.Result == 0)
        {
            EXPECT_EQ(R.Actor, A);
        }
    }
    FTraceHit Side;
    // The normal is the normalized offset from the owner's centre: (10, 0, 10) becomes about
    // (0.707, 0, 0.707), not a pure side or cap direction.
    ASSERT_EQ(P->CheckPoint(Side, A, V(110, 0, 60), V(0, 0, 0)), 0);
    EXPECT_NEAR(Side.Normal.X, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(Side.Normal.Z, std::sqrt(0.5f), 1e-6f);
    FTraceHit Centre;
    // At the centre the offset has no length, and the normal must come out as zero rather than as
    // a division by zero.
    ASSERT_EQ(P->CheckPoint(Centre, A, V(100, 0, 50), V(0, 0, 0)), 0);
    EXPECT_EQ(Centre.Normal, V(0, 0, 0));
}

TEST_F(Primitives, BoxesAndSphereFollowTheOwner)
{
    UPrimitive* P = Make<UPrimitive>();
    P->BoundingBox = {V(-1, -2, -3), V(1, 2, 3), 1};
    P->BoundingSphere = {0, 0, 1, 7};
    // Without an owner the stored box and sphere are returned unchanged.
    EXPECT_EQ(P->GetDrawBox(nullptr).Max, V(1, 2, 3));
    EXPECT_EQ(P->GetCollisionBox(nullptr).Min, V(-1, -2, -3));
    EXPECT_EQ(P->GetDrawSphere(nullptr).W, 7.0f);
    ATestActor* A = Owner(V(10, 20, 30), 20, 40);
    // The owner's cylinder replaces the stored box, one unit larger each way: 20 + 1 and 40 + 1.
    // The draw box stays around the origin, while the collision box below is moved to the
    // location, so its Min.X is 10 - 21 = -11.
    const FBox Draw = P->GetDrawBox(A);
    EXPECT_EQ(Draw.Min, V(-21, -21, -41));
    EXPECT_EQ(Draw.Max, V(21, 21, 41));
    EXPECT_EQ(Draw.IsValid, 1);
    const FBox Collision = P->GetCollisionBox(A);
    EXPECT_EQ(Collision.Min, V(-11, -1, -11));
    EXPECT_EQ(Collision.Max, V(31, 41, 71));
    // The radius reaches the cylinder's rim: 20 * 20 + 40 * 40 = 2000 under the root.
    EXPECT_EQ(P->GetDrawSphere(A).W, std::sqrt(2000.0f));
    EXPECT_EQ(P->GetDrawSphere(A).Centre(), V(0, 0, 0));
    // Unlike the boxes, the extent carries no extra unit.
    EXPECT_EQ(P->GetCollisionExtent(A), V(20, 20, 40));
    EXPECT_EQ(P->GetCollisionCentre(A), V(10, 20, 30));
    FTraceHit Hit;
    EXPECT_EQ(P->CheckLine(Hit, nullptr, V(0, 0, 0), V(1, 0, 0), V(0, 0, 0), 0, 0), 1);
    EXPECT_EQ(P->CheckLine(Hit, A, V(100, 20, 30), V(-100, 20, 30), V(0, 0, 0), 0, 0), 0);
}

TEST_F(Primitives, ConvexVolumeRoundTripsAndDrawsItsLocalBox)
{
    UConvexVolume* Source = Make<UConvexVolume>();
    Source->BoundingBox = {V(-1, -1, -1), V(1, 1, 1), 1};
    Source->BoundingSphere = {0, 0, 0, 2};
    FConvexFace& Face = Source->Faces[Source->Faces.Add()];
    Face.Plane = {0, 0, 1, 5};
    Face.Vertices.AddItem(V(1, 2, 5));
    Source->BoundingPlanes.AddItem({1, 0, 0, 3});
    Source->LocalBox = {V(-4, -4, -4), V(4, 4, 4), 1};
    TArray<u8> Bytes;
    {
        FRecordWriter Writer(Bytes);
        Writer.Saving = 1;
        Source->Serialize(Writer);
    }
    UConvexVolume* Loaded = Make<UConvexVolume>();
    FRecordReader Reader(Bytes);
    Reader.Loading = 1;
    Loaded->Serialize(Reader);
    EXPECT_FALSE(Reader.GetError());
    // Ending exactly at the last byte shows that loading consumes as much as saving wrote.
    EXPECT_EQ(Reader.Tell(), Bytes.Num());
    EXPECT_EQ(Loaded->BoundingSphere.W, 2.0f);
    EXPECT_EQ(Loaded->BoundingBox.IsValid, 1);
    ASSERT_EQ(Loaded->Faces.Num(), 1);
    EXPECT_EQ(Loaded->Faces[0].Vertices[0], V(1, 2, 5));
    EXPECT_EQ(Loaded->BoundingPlanes[0].W, 3.0f);
    // The owner's cylinder would give a maximum of (2, 2, 2) in the base class; here the local box
    // wins, and the owner's X of 50 does not shift it.
    EXPECT_EQ(Loaded->GetDrawBox(Owner(V(50, 0, 0), 1, 1)).Max, V(4, 4, 4));
}

// Polygon lists.

class PolygonLists : public Primitives
{
protected:
    TArray<u8> Save(UPolys* Polys)
    {
        TArray<u8> Bytes;
        FRecordWriter Writer(Bytes);
        Writer.Saving = 1;
        Polys->Serialize(Writer);
        return Bytes;
    }
    bool Load(TArray<u8>& Bytes, UPolys* Polys)
    {
        FRecordReader Reader(Bytes);
        Reader.Loading = 1;
        Polys->Serialize(Reader);
        return !Reader.GetError();
    }
};

TEST_F(PolygonLists, RoundTripAndRefusals)
{
    UPolys* Source = Make<UPolys>();
    Source->Polygons.Add(2);
    // Fifteen is the largest corner count loaded in this test; filling the last corner, index 14,
    // shows that the tail of the array is stored too.
    Source->Polygons[0].NumVertices = 15;
    Source->Polygons[0].Vertices[14] = V(1, 2, 3);
    Source->Polygons[1].NumVertices = 3;
    Source->Polygons[1].TextureU = V(0.5f, 0, 0);
    TArray<u8> Bytes = Save(Source);
    // The count and capacity are raw 4-byte values after the object.
    UPolys* Loaded = Make<UPolys>();
    ASSERT_TRUE(Load(Bytes, Loaded));
    ASSERT_EQ(Loaded->Polygons.Num(), 2);
    EXPECT_EQ(Loaded->Polygons.Max(), 2);
    EXPECT_EQ(Loaded->Polygons[0].Vertices[14], V(1, 2, 3));
    EXPECT_EQ(Loaded->Polygons[1].TextureU.X, 0.5f);

    // A 16-corner polygon fits the record but not a split of it: refused.
    Source->Polygons[1].NumVertices = 16;
    TArray<u8> Sixteen = Save(Source);
    // Loaded still holds two polygons from the first load, so a count of 0 shows that a refusal
    // empties the list, even though polygon 0 was acceptable.
    EXPECT_FALSE(Load(Sixteen, Loaded));
    EXPECT_EQ(Loaded->Polygons.Num(), 0);

    // A count past the bytes left is refused before anything is reserved.
    UPolys* Empty = Make<UPolys>();
    TArray<u8> Header = Save(Empty); // object, count 0, capacity 0
    const s32 Huge = 0x00FFFFFF;
    // The last 8 bytes are the count and then the capacity, so this overwrites only the count.
    std::memcpy(&Header[Header.Num() - 8], &Huge, 4);
    EXPECT_FALSE(Load(Header, Loaded));
    EXPECT_EQ(Loaded->Polygons.Max(), 0);
}

// Polygon operations.

FPolygon SquarePolygon(float Half, float Z = 0.0f)
{
    FPolygon P;
    P.NumVertices = 4;
    P.Vertices[0] = V(-Half, -Half, Z);
    P.Vertices[1] = V(Half, -Half, Z);
    P.Vertices[2] = V(Half, Half, Z);
    P.Vertices[3] = V(-Half, Half, Z);
    P.Base = V(-Half, -Half, Z);
    P.Normal = V(0, 0, 1);
    P.PolyFlags = 0x44;
    return P;
}

TEST(Polygons, ReverseFlipsNormalAndCornerOrder)
{
    FPolygon P;
    P.NumVertices = 5;
    for (s32 i = 0; i < 5; i++)
        P.Vertices[i] = V(float(i), 0, 0);
    P.Normal = V(0, 1, -2);
    ReversePolygon(P);
    for (s32 i = 0; i < 5; i++)
        EXPECT_EQ(P.Vertices[i].X, float(4 - i));
    EXPECT_EQ(P.Normal, V(0, -1, 2));
    // Zero compares equal to negative zero, so the comparison above cannot tell whether X was
    // negated; the sign bit can.
    EXPECT_TRUE(std::signbit(P.Normal.X));
}

TEST(Polygons, SplitClassifiesAndCuts)
{
    // Distances 0.1, 0.2, -0.1 from the plane z = 0.
    FPolygon Near;
    Near.NumVertices = 3;
    Near.Vertices[0] = V(0, 0, 0.1f);
    Near.Vertices[1] = V(1, 0, 0.2f);
    Near.Vertices[2] = V(0, 1, -0.1f);
    const FPlane Floor = {0, 0, 1, 0};
    // Result codes are 0 for on the plane, 1 in front, 2 behind and 3 split. A last argument of 1
    // widens the tolerance, so corners at 0.1, 0.2 and -0.1 all count as on the plane, while 0
    // finds them on both sides. Null outputs ask for the classification alone.
    EXPECT_EQ(SplitPolygon(Near, Floor, nullptr, nullptr, 1), 0);
    EXPECT_EQ(SplitPolygon(Near, Floor, nullptr, nullptr, 0), 3);
    EXPECT_EQ(SplitPolygon(SquarePolygon(1, 5), Floor, nullptr, nullptr, 0), 1);
    EXPECT_EQ(SplitPolygon(SquarePolygon(1, -5), Floor, nullptr, nullptr, 1), 2);
    EXPECT_EQ(SplitPolygon(SquarePolygon(1, 0), Floor, nullptr, nullptr, 1), 0);
    EXPECT_EQ(SplitPolygon(SquarePolygon(1, 0), Floor, nullptr, nullptr, 0),
              1); // on the plane counts as in front
    EXPECT_EQ(SplitPolygon(SquarePolygon(1, -0.1f), Floor, nullptr, nullptr, 1), 0);

    FPolygon Front, Back;
    // Set beforehand to show that the split fills the outputs without resetting this field.
    Front.Link = Back.Link = 7;
    ASSERT_EQ(SplitPolygon(SquarePolygon(2), {1, 0, 0, 0}, &Front, &Back, 0), 3);
    ASSERT_EQ(Front.NumVertices, 4);
    ASSERT_EQ(Back.NumVertices, 4);
    // Corner 1 (x = 2) follows the crossing of edge 0-1.
    EXPECT_EQ(Front.Vertices[0], V(0, -2, 0));
    EXPECT_EQ(Front.Vertices[1], V(2, -2, 0));
    EXPECT_EQ(Back.Vertices[0], V(-2, -2, 0));
    EXPECT_EQ(Back.Vertices[1], V(0, -2, 0));
    EXPECT_EQ(Front.PolyFlags, 0x44u);
    EXPECT_EQ(Back.Normal, V(0, 0, 1));
    EXPECT_EQ(Front.Link, 7); // other fields are the caller's
}

TEST(Polygons, SplitOfAZigZagKeepsWithinTheRecord)
{
    // Fifteen corners alternating sides cross the plane at every edge.
    FPolygon P;
    P.NumVertices = 15;
    for (s32 i = 0; i < 15; i++)
        P.Vertices[i] = V(float(i), (i & 1) ? 1.0f : -1.0f, 0);
    FPolygon Front, Back;
    // Seven corners lie in front, eight behind, and fourteen edges cross. Uncapped, the pieces
    // would have 7 + 14 = 21 and 8 + 14 = 22 corners; both stop at 16.
    EXPECT_EQ(SplitPolygon(P, {0, 1, 0, 0}, &Front, &Back, 0), 3);
    EXPECT_EQ(Front.NumVertices, 16);
    EXPECT_EQ(Back.NumVertices, 16);
}

TEST(Polygons, ClipKeepsTheFrontPart)
{
    FPolygon P = SquarePolygon(2);
    // The plane is given by a normal and a point on it, so this keeps x >= 1. The polygon is
    // edited in place and the new corner count returned.
    EXPECT_EQ(ClipPolygon(P, V(1, 0, 0), V(1, 0, 0), 0, 0), 4);
    EXPECT_EQ(P.Vertices[0], V(1, -2, 0));
    EXPECT_EQ(P.Vertices[1], V(2, -2, 0));
    FPolygon Behind = SquarePolygon(2);
    // Nothing reaches x = 5, so the count is 0.
    EXPECT_EQ(ClipPolygon(Behind, V(1, 0, 0), V(5, 0, 0), 0, 0), 0);
    FPolygon Whole = SquarePolygon(2);
    EXPECT_EQ(ClipPolygon(Whole, V(1, 0, 0), V(-5, 0, 0), 0, 0), 4);
    EXPECT_EQ(Whole.Vertices[0], V(-2, -2, 0));

    // With no-overflow, 14 corners straddling the plane stay whole.
    FPolygon Many;
    Many.NumVertices = 14;
    for (s32 i = 0; i < 14; i++)
    {
        const float Angle = float(i) * 6.2831853f / 14.0f;
        Many.Vertices[i] = V(std::cos(Angle) * 10, std::sin(Angle) * 10, 0);
    }
    // Clipping works in place, so a copy is needed to show that no corner moved.
    const FPolygon Before = Many;
    EXPECT_EQ(ClipPolygon(Many, V(1, 0, 0), V(0, 0, 0), 1, 0), 14);
    for (s32 i = 0; i < 14; i++)
        EXPECT_EQ(Many.Vertices[i], Before.Vertices[i]);
    // No-overflow only spares a polygon that straddles the plane; one wholly behind it, with x at
    // most 10 against 20, still gives 0.
    EXPECT_EQ(ClipPolygon(Many, V(1, 0, 0), V(20, 0, 0), 1, 0), 0);
    EXPECT_LT(ClipPolygon(Many, V(1, 0, 0), V(0, 0, 0), 0, 0), 14); // without it, cut
}
} // namespace

// The projector's frustum from its own placement and from a caller's view,
// its texture and gradient matrices, its attaching to level nodes and
// actors, the counting of its render record (attach and detach of actors,
// detach, abandon, destruction), its shared primitive and its natives.
#include "engine/gameplay/static_mesh_actors.h"

#include "core/base/runtime_helpers.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/game_clock.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/render/projector_render_info.h"
#include "engine/render/texture.h"
#include "engine/runtime/tests/support/test_projector.h"
#include "engine/world/tests/support/move_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Drives a test projector over a small built level and checks the state it leaves behind. The
// geometry cases set placement, angle or view by hand, call a build method and compare corners,
// planes, box and matrices with numbers worked out from a 64-texel texture. The attaching case
// puts scripted actors and two hand-made nodes in front of the frustum and reads who received the
// render record. The derived fixture adds a counting record, a fixed game clock and a way to run
// script natives, so that the release paths can be checked by reference count. Every case relies
// on the texture, location and reach that SetUp gives the projector.
class Projectors : public MoveFixture
{
protected:
    const char* Prefix() const override { return "Prj"; }
    void SetUp() override
    {
        // The base fixture comes first, because the package and the level builder used below
        // belong to it. With 64 texels and a draw scale of 1 the projection is 64 units wide,
        // which is where the 32s in the expected corners come from. The location has three
        // different non-zero coordinates, so a result that forgets it or swaps axes does not pass
        // by chance.
        MoveFixture::SetUp();
        Texture = new (Package(), Named("Decal")) UTexture;
        Texture->USize = 64;
        Texture->VSize = 64;
        Projector = Builder->AddActor<ATestProjector>("Projector");
        Projector->ProjectedMaterial = Texture;
        Projector->DrawScale = 1.0f;
        Projector->Location = V(10, 20, 30);
        Projector->MaxDistance = 100;
    }
    void TearDown() override { MoveFixture::TearDown(); }
    // Texture coordinates of a world point.
    static std::pair<float, float> UV(const FMatrix& M, const FVector& P)
    {
        // The matrix gives homogeneous coordinates, so X and Y become texture coordinates after
        // the division by W. A cone depends on this, since its W changes with depth.
        const FPlane Out = M.TransformPoint(P);
        return {Out.X / Out.W, Out.Y / Out.W};
    }
    static float Distance(const FVector& A, const FVector& B) { return (A - B).Size(); }
    void ExpectCentreInside()
    {
        // The eight corners weighted by 0.125 give their mean, which lies inside a convex frustum.
        // A positive PlaneDot for all six planes then shows that the normals point inwards; one
        // flipped normal fails here even when the plane itself lies in the right place.
        FVector Centre{0, 0, 0, 0};
        for (const FVector& Corner : Projector->FrustumCorners)
            Centre = Centre + Corner * 0.125f;
        for (s32 p = 0; p < 6; p++)
            EXPECT_GT(Projector->FrustumPlanes[p].PlaneDot(Centre), 0.0f) << "plane " << p;
    }
    UTexture* Texture = nullptr;
    ATestProjector* Projector = nullptr;
};

TEST_F(Projectors, ASquareParallelProjectionMapsItsNearRectangleOntoTheTexture)
{
    Projector->BuildFrustum();
    const FVector L = Projector->Location;
    // Forward is X, Left is -Y (the right axis is +Y), Up is +Z at rotation zero.
    const FVector Near[4] = {V(0, -32, 32), V(0, 32, 32), V(0, 32, -32), V(0, -32, -32)};
    // Corners 0 to 3 are the near rectangle in the order of Near, and corner 4 + k is the far
    // partner of corner k. The far corners are compared exactly, because in a parallel projection
    // they are the near ones moved by the reach of 100.
    for (s32 k = 0; k < 4; k++)
        EXPECT_NEAR(Distance(Projector->FrustumCorners[k], L + Near[k]), 0.0f, 1e-4f) << k;
    for (s32 k = 0; k < 4; k++)
        EXPECT_EQ(Projector->FrustumCorners[4 + k], Projector->FrustumCorners[k] + V(100, 0, 0)) << k;
    // Corners 0 and 2 are diagonal opposites, so mapping them to (0, 0) and (1, 1) fixes the
    // direction and scale of both U and V.
    auto [U0, V0] = UV(Projector->TextureMatrix, Projector->FrustumCorners[0]);
    auto [U2, V2] = UV(Projector->TextureMatrix, Projector->FrustumCorners[2]);
    EXPECT_NEAR(U0, 0.0f, 1e-6f);
    EXPECT_NEAR(V0, 0.0f, 1e-6f);
    EXPECT_NEAR(U2, 1.0f, 1e-6f);
    EXPECT_NEAR(V2, 1.0f, 1e-6f);
    // A plane holds its normal and the distance along it, so the near plane through x = 10 facing
    // +X has W = 10. The far plane, number 5, faces back towards the projector.
    EXPECT_EQ(Projector->FrustumPlanes[0].W, L.X);
    EXPECT_EQ(Projector->FrustumPlanes[0].Normal(), V(1, 0, 0));
    EXPECT_EQ(Projector->FrustumPlanes[5].Normal(), V(-1, 0, 0));
    EXPECT_NEAR(Distance(Projector->FrustumBox.Min, L + V(0, -32, -32)), 0.0f, 1e-4f);
    EXPECT_NEAR(Distance(Projector->FrustumBox.Max, L + V(100, 32, 32)), 0.0f, 1e-4f);
    EXPECT_TRUE(Projector->FrustumBox.IsValid);
    ExpectCentreInside();

    // Mirrored, U runs the other way.
    Projector->MirrorFlags = 1;
    // The corners are rebuilt along with the matrix, so the same two corners can be used to see U
    // go from 1 to 0 instead of from 0 to 1.
    Projector->BuildFrustum();
    EXPECT_NEAR(UV(Projector->TextureMatrix, Projector->FrustumCorners[0]).first, 1.0f, 1e-6f);
    EXPECT_NEAR(UV(Projector->TextureMatrix, Projector->FrustumCorners[2]).first, 0.0f, 1e-6f);

    // Physics mode 4 leaves the diagonals unnormalised: sqrt(2) farther out.
    Projector->MirrorFlags = 0;
    // Normalised diagonals would put the near corners 32 x sqrt(2), about 45.3 units, from the
    // location. In this mode the factor sqrt(2) comes in a second time, which makes 64.
    Projector->PhysicsMode = 4;
    Projector->BuildFrustum();
    for (s32 k = 0; k < 4; k++)
        EXPECT_NEAR(Distance(Projector->FrustumCorners[k], L), 32.0f * std::sqrt(2.0f) * std::sqrt(2.0f),
                    1e-3f);
}

TEST_F(Projectors, ANinetyDegreeConeHasItsApexHalfAWidthBehind)
{
    // Half of 90 degrees has a tangent of 1, so a half width of 32 is reached 32 units in front of
    // the apex. Facing +Y from (10, 20, 30) the apex is therefore (10, -12, 30), and the four side
    // planes, numbers 1 to 4, have to pass through it.
    Projector->ProjectionAngle = 90.0f;
    Projector->Rotation = {0, 16384, 0}; // facing +Y
    Projector->BuildFrustum();
    const FVector L = Projector->Location;
    const FVector Apex = L - V(0, 32, 0);
    for (s32 p = 1; p <= 4; p++)
        EXPECT_NEAR(Projector->FrustumPlanes[p].PlaneDot(Apex), 0.0f, 1e-3f) << p;
    // The edge from a near corner to its far corner measures the reach divided by the cosine of
    // the half angle: 100 / cos 45 degrees, about 141.4. The reach is thus not the depth of the
    // cone along its axis.
    for (s32 k = 0; k < 4; k++)
        EXPECT_NEAR(Distance(Projector->FrustumCorners[4 + k], Projector->FrustumCorners[k]),
                    100.0f * std::sqrt(2.0f), 1e-3f)
            << k;
    auto [U0, V0] = UV(Projector->TextureMatrix, Projector->FrustumCorners[0]);
    auto [U2, V2] = UV(Projector->TextureMatrix, Projector->FrustumCorners[2]);
    EXPECT_NEAR(U0, 0.0f, 1e-5f);
    EXPECT_NEAR(V0, 0.0f, 1e-5f);
    EXPECT_NEAR(U2, 1.0f, 1e-5f);
    EXPECT_NEAR(V2, 1.0f, 1e-5f);
    ExpectCentreInside();
}

TEST_F(Projectors, TheGradientNeedsThreeTexelsAndGrowsAlongTheReach)
{
    UTexture* Gradient = new (Package(), Named("Gradient")) UTexture;
    Projector->GradientMaterial = Gradient;
    Projector->GradientFlags = 1;
    // An arbitrary rotation serves as a marker. Comparing the raw bytes afterwards shows that
    // heights 0, 1 and 2 leave the matrix alone, not that they write some default into it.
    const FMatrix Untouched = FMatrix::FromRotator({1, 2, 3});
    for (s32 Height : {0, 1, 2})
    {
        // The marker is put back for each height, so that a write made for one height cannot be
        // hidden by the next.
        Gradient->VSize = Height;
        Projector->GradientMatrix = Untouched;
        Projector->BuildFrustum();
        EXPECT_EQ(std::memcmp(&Projector->GradientMatrix, &Untouched, sizeof(FMatrix)), 0) << Height;
    }
    // Height 4, reach 100: from 25 units before the projector, over 100 x 4 / 2 units.
    Gradient->VSize = 4;
    Projector->BuildFrustum();
    const FVector L = Projector->Location;
    // Along the projection Y is (d + 25) / 200 for a distance d from the projector: 0 at -25 and 1
    // at 175. X stays 0 even for a point moved 9 units sideways, so the gradient varies along the
    // reach alone.
    EXPECT_NEAR(Projector->GradientMatrix.TransformPoint(L - V(25, 0, 0)).Y, 0.0f, 1e-6f);
    EXPECT_NEAR(Projector->GradientMatrix.TransformPoint(L + V(175, 0, 0)).Y, 1.0f, 1e-6f);
    EXPECT_EQ(Projector->GradientMatrix.TransformPoint(L + V(175, 9, 9)).X, 0.0f);

    // Without a material nothing is built.
    Projector->ProjectedMaterial = nullptr;
    // A marker corner that no real build would give for this placement; its survival shows that
    // the build returns before touching the frustum.
    Projector->FrustumCorners[0] = V(1, 2, 3);
    Projector->BuildFrustum();
    EXPECT_EQ(Projector->FrustumCorners[0], V(1, 2, 3));
}

TEST_F(Projectors, AViewFrustumCopiesBothMatricesIntoTheRenderInfo)
{
    FCoords View{V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
    auto* Info = new (Package(), Named("Info")) UTestRenderInfo;
    // The record is hooked up before the build, because the matrices are copied into whatever
    // record the projector holds at that moment. The secondary matrix gets a value of its own, so
    // that a mix-up of the two copies would show.
    Projector->ProjectorRenderInfo = Info;
    Projector->SecondaryMatrix = FMatrix::FromRotator({0, 100, 0});
    const float HalfAngle = std::atan(0.5f); // T = 0.5
    const FVector L = Projector->Location;

    // Parallel: a box around Location of (T·W, T·H/Aspect); Left is the view's -Y.
    Projector->BuildFrustumFromView(View, HalfAngle, 2.0f);
    // With T = 0.5 and an aspect of 2 the half extents are 0.5 x 64 = 32 across and 0.5 x 64 / 2 =
    // 16 up. They are measured from the projector's location although the view has its origin at
    // zero.
    EXPECT_NEAR(Projector->FrustumCorners[0].Y, L.Y - 32.0f, 1e-4f);
    EXPECT_NEAR(Projector->FrustumCorners[0].Z, L.Z + 16.0f, 1e-4f);
    // The apex distance is 64 / (2 x 0.5) = 64, so the near plane lies at x = 10 - 64 = -54,
    // behind the rectangle that corners 0 to 3 span.
    EXPECT_EQ(Projector->FrustumPlanes[0].W, L.X - 64.0f); // through the apex W/2T behind
    EXPECT_EQ(Projector->FrustumPlanes[1].Normal(), V(0, 0, -1));
    EXPECT_EQ(Projector->FrustumPlanes[2].Normal(), V(0, -1, 0));
    EXPECT_EQ(std::memcmp(&Info->Matrix, &Projector->TextureMatrix, sizeof(FMatrix)), 0);
    EXPECT_EQ(std::memcmp(&Info->MatrixB, &Projector->SecondaryMatrix, sizeof(FMatrix)), 0);
    ExpectCentreInside();

    // Perspective: corners at (W·Aspect, H) around Location, sides through the apex.
    Projector->ProjectionAngle = 60.0f;
    // A non-zero projection angle selects the perspective form, but the 60 degrees appear in none
    // of the expected values: the slant of the edges comes from the half angle passed in, 100 /
    // cos(atan 0.5), about 111.8.
    Projector->BuildFrustumFromView(View, HalfAngle, 1.0f);
    EXPECT_EQ(Projector->FrustumCorners[0], L + V(0, -64, 64));
    const FVector Apex = L - V(64, 0, 0);
    for (s32 p = 1; p <= 4; p++)
        EXPECT_NEAR(Projector->FrustumPlanes[p].PlaneDot(Apex), 0.0f, 1e-3f) << p;
    EXPECT_NEAR(Distance(Projector->FrustumCorners[4], Projector->FrustumCorners[0]),
                100.0f / std::cos(HalfAngle), 1e-3f);
    ExpectCentreInside();
}

TEST_F(Projectors, AttachingCountsEveryNodeAndTheFlaggedActorsWithTheTargetTag)
{
    FScriptedCollision* Scripted = FScriptedCollision::Place();
    // The level's own structure is deleted before the pointer to it is overwritten, as it would
    // leak otherwise. From here the box search gets its actors from BoxHits.
    delete Level->CollisionStructure;
    Level->CollisionStructure = Scripted;
    AActor* Tagged = Builder->AddActor("Tagged");
    AActor* Untagged = Builder->AddActor("Untagged");
    AActor* Unflagged = Builder->AddActor("Unflagged");
    // Two of the three actors carry the flag the search asks for, and one of these two also gets
    // the tag used later. Each pass below can therefore tell a missing flag from a wrong tag.
    Tagged->RuntimeFlags |= 0x20000000;
    Untagged->RuntimeFlags |= 0x20000000;
    Tagged->Tag = Named("Wall");
    Scripted->BoxHits = {FScriptedCollision::Record(Tagged, 0.0f), FScriptedCollision::Record(Untagged, 0.0f),
                         FScriptedCollision::Record(Unflagged, 0.0f)};
    // A wall across the projection (y = 80, facing back at the projector,
    // larger than the frustum) and a node on its plane far to the side.
    UModel* Model = Level->Model;
    Model->Nodes.Empty();
    Model->Surfaces.AddZeroed();
    for (s32 i = 0; i < 2; i++)
    {
        // The second quad is the first one moved 2000 units along X. It keeps the same plane, so
        // it passes the facing test and has to be rejected by the frustum's sides.
        const float X0 = 2000.0f * float(i);
        for (const FVector& P : {V(-90, 80, -70), V(110, 80, -70), V(110, 80, 130), V(-90, 80, 130)})
        {
            Model->VertexRefs.AddItem({Model->Points.Num(), 0});
            Model->Points.AddItem(V(P.X + X0, P.Y, P.Z));
        }
        FModelNode& Node = Model->Nodes[Model->Nodes.AddZeroed()];
        // The plane's value at a point is 80 - y. The projector at y = 20 gets +60 and so stands
        // on the front side of the wall.
        Node.Plane = {0, -1, 0, -80};
        Node.VertexPoolIndex = 4 * i;
        Node.VertexCount = 4;
        // Nodes start zeroed and 0 is a valid node index, so unused links have to be set to -1 or
        // the walk would come back to the first node. The second node can be reached through the
        // coplanar link of the first alone.
        Node.BackChild = Node.FrontChild = -1;
        Node.CoplanarChild = i == 0 ? 1 : -1;
    }
    Projector->ProjectFlags = PROJ_OnLevel | PROJ_OnActors;
    Projector->Rotation = {0, 16384, 0};
    // Remembered so that the check after attaching can show that all scratch memory taken from the
    // stack was given back.
    u8* const Top = GEngineMemoryStack.Top;

    Projector->AttachProjection(nullptr);
    UProjectorRenderInfo* Info = Projector->ProjectorRenderInfo;
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->Projector, Projector);
    // The wall gathered (facing against the projection) and counted; the far
    // node is behind a side plane. No clipping without flag 0x20.
    ASSERT_EQ(Model->Nodes[0].Projectors.Num(), 1);
    EXPECT_EQ(Model->Nodes[0].Projectors[0].RenderInfo, Info);
    EXPECT_EQ(Model->Nodes[0].Projectors[0].Polygon.Num(), 0);
    EXPECT_EQ(Model->Nodes[1].Projectors.Num(), 0);
    // TargetTag None: every flagged actor in the box.
    EXPECT_EQ(Tagged->CountedRefs.Num(), 1);
    EXPECT_EQ(Untagged->CountedRefs.Num(), 1);
    EXPECT_EQ(Unflagged->CountedRefs.Num(), 0);
    // One count for the projector itself, one for the wall node and one for each of the two
    // flagged actors.
    EXPECT_EQ(Info->RefCount, 4);
    EXPECT_EQ(GEngineMemoryStack.Top, Top);
    EXPECT_TRUE(Projector->ZoneUpdates.empty());

    // A target tag, clipping, and the level info standing for "no actor".
    Projector->TargetTag = Named("Wall");
    Projector->ProjectFlags |= PROJ_ClipToPlanes;
    // Attaching again makes a new record. The node and the tagged actor keep their entry for the
    // old one and gain a second, while the untagged actor stays at one because its tag does not
    // match.
    Projector->AttachProjection(Info->Projector->LevelInfo);
    ASSERT_EQ(Model->Nodes[0].Projectors.Num(), 2);
    const TArray<FVector>& Clipped = Model->Nodes[0].Projectors[1].Polygon;
    ASSERT_GE(Clipped.Num(), 3) << "cut to the frustum";
    for (const FVector& Point : Clipped)
    {
        EXPECT_FLOAT_EQ(Point.Y, 79.5f) << "half a unit off the wall";
        EXPECT_GT(Point.X, -90.0f);
        EXPECT_LT(Point.X, 110.0f);
    }
    EXPECT_EQ(Tagged->CountedRefs.Num(), 2);
    EXPECT_EQ(Untagged->CountedRefs.Num(), 1);

    // A given actor alone; in the hash mode the location is recorded and the zone updated.
    GUseCollisionHash = 1;
    Projector->ProjectFlags = PROJ_OnActors;
    Projector->AttachProjection(Unflagged);
    GUseCollisionHash = 0;
    // An actor named by the caller is attached although it lacks the flag that the box search
    // demands.
    EXPECT_EQ(Unflagged->CountedRefs.Num(), 1);
    EXPECT_EQ(Untagged->CountedRefs.Num(), 1);
    EXPECT_EQ(Projector->AttachLocation, Projector->Location);
    EXPECT_EQ(Projector->ZoneUpdates, (std::vector<std::pair<s32, s32>>{{0, 0}}));
    // The newest record is held by the projector and by the one actor given, and by no node, since
    // the level flag was taken out.
    EXPECT_EQ(Projector->ProjectorRenderInfo->RefCount, 2);
}

// A render record that counts its destructions.
class UCountedRenderInfo : public UTestRenderInfo
{
    DECLARE_CLASS(UCountedRenderInfo, UTestRenderInfo, 0, Core)
public:
    UCountedRenderInfo() {}
    // The count goes up before the base class tears the record down. It is a static of the class
    // and not a field, because it has to be read after the record is gone.
    void DestroyObject() override
    {
        Destroyed()++;
        UTestRenderInfo::DestroyObject();
    }
    // One counter serves all records and outlives each test, so the fixture's SetUp sets it back
    // to 0.
    static s32& Destroyed()
    {
        static s32 Count = 0;
        return Count;
    }
};

class ProjectorRecords : public Projectors
{
public:
    // Runs a script native on Self with its operands written as text, and checks that it read its
    // parameters through to the end marker. The method is public because the lambdas in the
    // release table call it through a ProjectorRecords reference, which C++ refuses a derived test
    // class for a protected member.
    void Call(ATestProjector* Self, FNativeFunction Native, const char* Operands)
    {
        FNativeCallHarness Harness(Resolver());
        alignas(16) u8 Result[32] = {};
        const FNativeCallResult R = Harness.Call(Self, Native, Operands, Result);
        EXPECT_TRUE(R.Error.empty()) << R.Error;
        EXPECT_TRUE(R.EndStepped) << Operands;
    }

protected:
    void SetUp() override
    {
        Projectors::SetUp();
        // Game time stands at 10, so an expiry of "now" reads 10 and a lifetime of 2.5 gives 12.5.
        GameClock.emplace(10.0f);
        UCountedRenderInfo::Destroyed() = 0;
    }
    void TearDown() override
    {
        GameClock.reset();
        // The shared primitive is a global that would outlast this test's level. It is null in a
        // test that never caused it to be made.
        if (GProjectorPrimitive) UObject::DeleteObject(GProjectorPrimitive, 3);
        Projectors::TearDown();
    }
    // A record held by the projector alone, expiring at 42.
    UCountedRenderInfo* Held(ATestProjector* Owner)
    {
        // The serial number keeps the names apart when one test makes several records. The count
        // of 1 is set by hand and stands for the projector's pointer, so code that drops that
        // pointer has to release exactly one count.
        auto* Info = new (Package(), Named("Held" + std::to_string(Made++))) UCountedRenderInfo;
        Info->RefCount = 1;
        Info->TargetTime = 42.0f;
        Info->Projector = Owner;
        Owner->ProjectorRenderInfo = Info;
        return Info;
    }
    static FNativeFunction Exec(u32 (AProjector::*Native)(FScriptFrame&, void*))
    {
        // Turns a pointer to an AProjector member into the general native type. Such a cast holds
        // as long as the native is run on an object that really is an AProjector.
        return static_cast<FNativeFunction>(Native);
    }
    std::optional<ScopedGameClock> GameClock;
    s32 Made = 0;
};

TEST_F(ProjectorRecords, AnActorHoldsOneCountHoweverOftenItIsAttached)
{
    UCountedRenderInfo* Info = Held(Projector);
    AActor* Target = Builder->AddActor("Target");
    AActor* Stranger = Builder->AddActor("Stranger");
    Symbols["Target"] = Target;
    Symbols["Stranger"] = Stranger;

    Call(Projector, Exec(&AProjector::execAttachActor), "ObjectConst Target");
    Call(Projector, Exec(&AProjector::execAttachActor), "ObjectConst Target");
    Call(Projector, Exec(&AProjector::execAttachActor), "NoObject");
    // Two attachments of the same actor and one of no object add a single count to the projector's
    // own, hence 2.
    EXPECT_EQ(Info->RefCount, 2);
    ASSERT_EQ(Target->CountedRefs.Num(), 1);
    EXPECT_EQ(Target->CountedRefs[0], Info);

    Call(Projector, Exec(&AProjector::execDetachActor), "ObjectConst Stranger");
    EXPECT_EQ(Info->RefCount, 2) << "an actor without the record changes nothing";
    Call(Projector, Exec(&AProjector::execDetachActor), "ObjectConst Target");
    EXPECT_EQ(Info->RefCount, 1);
    EXPECT_EQ(Target->CountedRefs.Num(), 0);
    Call(Projector, Exec(&AProjector::execDetachActor), "ObjectConst Target");
    EXPECT_EQ(Info->RefCount, 1);

    // Without a record of its own the projector attaches nothing.
    Projector->ProjectorRenderInfo = nullptr;
    Call(Projector, Exec(&AProjector::execAttachActor), "ObjectConst Stranger");
    EXPECT_EQ(Stranger->CountedRefs.Num(), 0);
    // The record was unhooked by hand, without a release. Putting it back makes the projector's
    // pointer and the count it stands for agree again before the teardown.
    Projector->ProjectorRenderInfo = Info;
}

TEST_F(ProjectorRecords, AbandoningReleasesOnlyTheProjectorsOwnCount)
{
    UCountedRenderInfo* Info = Held(Projector);
    AActor* Target = Builder->AddActor("Target");
    // The second holder keeps the record alive when the projector lets go, so its fields can still
    // be read below.
    Target->AddCountedRef(Projector);
    Call(Projector, Exec(&AProjector::execAbandonProjector), "FloatConst 0");
    EXPECT_EQ(Projector->ProjectorRenderInfo, nullptr);
    EXPECT_EQ(Info->RefCount, 1);
    EXPECT_EQ(Info->TargetTime, 42.0f) << "a lifetime of 0 leaves the expiry";
    EXPECT_EQ(Info->Projector, Projector);
    EXPECT_EQ(UCountedRenderInfo::Destroyed(), 0);

    UCountedRenderInfo* Second = Held(Projector);
    Target->AddCountedRef(Projector);
    Call(Projector, Exec(&AProjector::execAbandonProjector), "FloatConst 2.5");
    EXPECT_EQ(Second->TargetTime, 12.5f);
    EXPECT_EQ(Second->RefCount, 1);
}

TEST_F(ProjectorRecords, DetachingExpiresTheRecordAndForcingForgetsTheProjector)
{
    AActor* Target = Builder->AddActor("Target");
    for (const s32 Force : {0, 1})
    {
        UCountedRenderInfo* Info = Held(Projector);
        Target->AddCountedRef(Projector);
        // Both forms release the projector's count and set the expiry to the current time of 10.
        // Forcing also clears the record's pointer back to the projector.
        Call(Projector, Exec(&AProjector::execDetachProjector), Force ? "True" : "False");
        EXPECT_EQ(Projector->ProjectorRenderInfo, nullptr) << Force;
        EXPECT_EQ(Info->RefCount, 1) << Force;
        EXPECT_EQ(Info->TargetTime, 10.0f) << Force;
        EXPECT_EQ(Info->Projector, Force ? nullptr : Projector) << Force;
    }
    // Nothing to detach: nothing happens.
    Projector->Detach(1);
    // The loop left the projector without a record, so both calls have to cope with a null pointer
    // and destroy nothing.
    Projector->ReleaseRenderInfo();
    EXPECT_EQ(UCountedRenderInfo::Destroyed(), 0);
}

TEST_F(ProjectorRecords, ARecordHeldOnlyByItsProjectorDiesWithItsLastCount)
{
    const struct
    {
        const char* What;
        void (*Release)(ProjectorRecords& T, ATestProjector* P);
    } Cases[] = {
        {"DetachProjector", [](ProjectorRecords& T, ATestProjector* P)
         { T.Call(P, Exec(&AProjector::execDetachProjector), "False"); }},
        {"AbandonProjector", [](ProjectorRecords& T, ATestProjector* P)
         { T.Call(P, Exec(&AProjector::execAbandonProjector), "FloatConst 5"); }},
        {"destruction", [](ProjectorRecords&, ATestProjector* P) { UObject::DestroyOnce(P); }},
    };
    s32 Expected = 0;
    for (const auto& C : Cases)
    {
        ATestProjector* Owner = Builder->AddActor<ATestProjector>(C.What);
        Held(Owner);
        // The held record has a count of 1, so each way of letting go takes it to 0. Raising
        // Expected by one per case catches a record destroyed twice as well as one not destroyed
        // at all.
        C.Release(*this, Owner);
        EXPECT_EQ(UCountedRenderInfo::Destroyed(), ++Expected) << C.What;
        EXPECT_EQ(Owner->ProjectorRenderInfo, nullptr) << C.What;
    }
}

TEST_F(ProjectorRecords, TheNativesAttachThroughTheProjectorsAttach)
{
    AActor* Target = Builder->AddActor("Target");
    Symbols["Target"] = Target;
    Projector->ProjectFlags = PROJ_OnActors;
    Call(Projector, Exec(&AProjector::execAttachProjectorWithActor), "ObjectConst Target");
    ASSERT_NE(Projector->ProjectorRenderInfo, nullptr);
    EXPECT_EQ(Target->CountedRefs.Num(), 1);
    // The new record is counted once for the projector and once for the target named in the
    // operands.
    EXPECT_EQ(Projector->ProjectorRenderInfo->RefCount, 2);

    Call(Projector, Exec(&AProjector::execAttachProjector), "");
    EXPECT_EQ(Projector->ProjectorRenderInfo->RefCount, 1) << "no level box to search: only its own count";
}

TEST_F(ProjectorRecords, OnlyAProjectorInModeFourFollowsItsPlacementAfterTheTick)
{
    Projector->BuildFrustum();
    const FBox Before = Projector->FrustumBox;
    Projector->Location = V(500, 0, 0);
    // The projector has moved 490 units along X, but outside mode 4 the tick keeps the frustum
    // that was built earlier. In mode 4 the same call rebuilds it around the new place, which
    // takes the box beyond x = 500.
    Projector->PostTick(0.05f);
    EXPECT_EQ(Projector->FrustumBox.Min, Before.Min);
    Projector->PhysicsMode = 4;
    Projector->PostTick(0.05f);
    EXPECT_NE(Projector->FrustumBox.Min, Before.Min);
    EXPECT_GT(Projector->FrustumBox.Max.X, 500.0f);
}

TEST_F(ProjectorRecords, EveryProjectorSharesOnePrimitiveMadeOnFirstRequest)
{
    ATestProjector* Other = Builder->AddActor<ATestProjector>("Other");
    UPrimitive* Shared = Projector->GetPrimitive(0);
    ASSERT_NE(Shared, nullptr);
    EXPECT_TRUE(Shared->IsA(UProjectorPrimitive::StaticClass()));
    // Neither the projector asked nor the differing argument leads to another primitive; all three
    // requests give the same pointer.
    EXPECT_EQ(Other->GetPrimitive(1), Shared);
    EXPECT_EQ(Projector->GetPrimitive(0), Shared);
}

} // namespace

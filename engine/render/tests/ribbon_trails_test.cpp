// Ribbon trails: the bone points sampled into the ring, the ring wrapping
// with the count held at its length, a trail without actor or skeleton, the
// timed fade-out that shortens and ends a trail, and the strip draw with its
// glow stencil.
#include "core/math/math_constants.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/render/material.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/world/ai_support.h"
#include "engine/world/tests/support/actor_native_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Sets up a trail manager, a three-bone skeleton and an actor that wears it, with a fixed tick of
// 0.05 so that ages can be worked out by hand. The tests fill trail rows directly, then call
// UpdateTrails or DrawTrails.
class RibbonTrails : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        SavedDelta = GTickDeltaTime;
        GTickDeltaTime = 0.05f;
        Trails = new (Package(), Named("RibbonTrails")) URibbonTrailManager;
        Trails->LevelInfo = Info;
        Info->RibbonTrailManager = Trails;
        Skeleton = new (Package(), Named("RibbonSkeleton")) UTestSkeletalMesh;
        // The order gives the bone indices: Root 0, Hilt 1, Tip 2.
        BuildTestSkeleton(*Skeleton, {"Root", "Hilt", "Tip"});
        Wielder = Builder->AddActor<ANativeCaller>("Wielder");
        Wielder->Mesh = Skeleton;
        Wielder->DrawType = DT_Mesh;
        Wielder->Location = V(10, 20, 30);
    }
    void TearDown() override
    {
        Info->RibbonTrailManager = nullptr;
        // The rows hold raw pointers into Rings, which belongs to the test, so they are dropped
        // before the base class tears the objects down.
        Trails->TrailRows.Empty();
        GTickDeltaTime = SavedDelta;
        ActorNativeTest::TearDown();
    }
    FRibbonTrail& Add(s32 Capacity, AActor* Actor, u32 Flags = RTF_Active)
    {
        // Each slot holds a pair: slot n uses entries 2n and 2n + 1. The value -1 marks entries
        // that no update has written.
        Rings.emplace_back(size_t(2 * Capacity), V(-1, -1, -1));
        FRibbonTrail& Trail = Trails->TrailRows[Trails->TrailRows.AddZeroed()];
        // Adding further rings moves the inner vectors but not their buffers, so this pointer
        // stays good.
        Trail.Points = Rings.back().data();
        Trail.Capacity = Capacity;
        Trail.Actor = Actor;
        Trail.Flags = Flags;
        Trail.FirstBone = Named("Hilt");
        Trail.SecondBone = Named("Tip");
        Trail.OffsetA = V(1, 2, 3);
        Trail.OffsetB = V(0, 0, 5);
        return Trail;
    }
    // Works out the expected point apart from the manager. A frame at (10, 0, 0) with x axis (0,
    // 1, 0) and y axis (-1, 0, 0) takes the offset (1, 2, 3) to (8, 1, 3).
    static FVector OnBone(const FCoords& F, const FVector& Offset)
    {
        return F.Origin + F.XAxis * Offset.X + F.YAxis * Offset.Y + F.ZAxis * Offset.Z;
    }

    float SavedDelta = 0.0f;
    URibbonTrailManager* Trails = nullptr;
    UTestSkeletalMesh* Skeleton = nullptr;
    ANativeCaller* Wielder = nullptr;
    std::vector<std::vector<FVector>> Rings;
};

TEST_F(RibbonTrails, UpdatesSampleBothBonePointsAndTheRingWrapsWithTheCountHeldAtItsLength)
{
    // A posed skeleton with the hilt turned a quarter about Z.
    USkeletalMeshInstance* Instance = Wielder->GetSkeletalInstance();
    ASSERT_NE(Instance, nullptr);
    Instance->FinalBoneCoords.Empty();
    Instance->FinalBoneCoords.AddItem(GMathConstants.IdentityCoords);
    Instance->FinalBoneCoords.AddItem(FCoords{V(10, 0, 0), V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1)});
    Instance->FinalBoneCoords.AddItem(FCoords{V(20, 5, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)});
    Instance->MeshToWorld = GMathConstants.IdentityCoords;
    Instance->PoseStamp = 1;

    FRibbonTrail& Trail = Add(8, Wielder, RTF_Active);
    // The first update writes slot 6, entries 12 and 13; the second writes slot 7 and wraps the
    // head.
    Trail.Head = 6;
    Trails->UpdateTrails();
    EXPECT_EQ(Trail.FirstBoneIndex, 1);
    EXPECT_EQ(Trail.SecondBoneIndex, 2);
    EXPECT_NE(Trail.Flags & RTF_BonesResolved, 0u);
    const FVector A = OnBone(Instance->GetBoneCoords(1), Trail.OffsetA);
    const FVector B = OnBone(Instance->GetBoneCoords(2), Trail.OffsetB);
    EXPECT_EQ(Trail.Points[12], A);
    EXPECT_EQ(Trail.Points[13], B);
    EXPECT_EQ(Trail.Head, 7);
    EXPECT_EQ(Trail.PointCount, 1);
    EXPECT_FLOAT_EQ(Trail.Age, 0.05f);

    Trails->UpdateTrails();
    EXPECT_EQ(Trail.Head, 0) << "7 wraps to 0";
    EXPECT_EQ(Trail.Points[14], A);
    for (s32 i = 0; i < 10; i++)
        Trails->UpdateTrails();
    // Twelve updates so far: the count stops at the capacity of 8, and the head is (6 + 12) modulo
    // 8 = 2.
    EXPECT_EQ(Trail.PointCount, 8);
    EXPECT_EQ(Trail.Head, 2);

    // One bone for both points: both from its frame.
    Trail.SecondBoneIndex = Trail.FirstBoneIndex;
    Trails->UpdateTrails();
    EXPECT_EQ(Trail.Points[5], OnBone(Instance->GetBoneCoords(1), Trail.OffsetB));
}

TEST_F(RibbonTrails, WithoutActorOrSkeletonTrailsStillAgeAndOnlyASkeletonlessOneMoves)
{
    FRibbonTrail& Idle = Add(4, nullptr);
    // Start values other than 0 show that the update leaves them alone and does not clear them.
    Idle.Head = 1;
    Idle.PointCount = 2;
    ANativeCaller* Plain = Builder->AddActor<ANativeCaller>("Plain");
    // Plain has no skeleton, so head and count advance without a point being written.
    FRibbonTrail& Stale = Add(4, Plain);
    Trails->UpdateTrails();
    Trails->UpdateTrails();
    EXPECT_EQ(Idle.Head, 1);
    EXPECT_EQ(Idle.PointCount, 2);
    EXPECT_FLOAT_EQ(Idle.Age, 0.1f);
    EXPECT_EQ(Stale.Head, 2);
    EXPECT_EQ(Stale.PointCount, 2);
    EXPECT_EQ(Stale.Points[0], V(-1, -1, -1)) << "the ring keeps its old points";
    EXPECT_EQ(Stale.Flags & RTF_BonesResolved, 0u);

    // An inactive trail is left alone.
    FRibbonTrail& Off = Add(4, Wielder, 0);
    Trails->UpdateTrails();
    EXPECT_EQ(Off.Age, 0.0f);
    EXPECT_EQ(Off.Head, 0);
}

TEST_F(RibbonTrails, ATimedTrailWithDurationZeroFadesFromItsFirstUpdateAndEndsBelowTwoPairs)
{
    FRibbonTrail& Trail = Add(8, Wielder, RTF_Active | RTF_Timed);
    // Duration is 0 from the zeroed row, so an age of 0.05 is already past it. Each fading update
    // costs one pair net: 3 to 2, then 2 to 1, too few for a strip, so the trail goes inactive.
    Trail.PointCount = 3;
    Trails->UpdateTrails();
    EXPECT_NE(Trail.Flags & RTF_FadingOut, 0u);
    EXPECT_EQ(Trail.PointCount, 2);
    EXPECT_NE(Trail.Flags & RTF_Active, 0u);
    EXPECT_EQ(Trail.Head, 1) << "still sampled while fading";
    Trails->UpdateTrails();
    EXPECT_EQ(Trail.PointCount, 1);
    EXPECT_EQ(Trail.Flags & RTF_Active, 0u);

    // A longer duration fades only once it is reached.
    FRibbonTrail& Later = Add(8, Wielder, RTF_Active | RTF_Timed);
    // 0.05f doubled is exactly 0.1f, so the second update meets the duration without rounding, and
    // meeting it is enough.
    Later.Duration = 0.1f;
    Trails->UpdateTrails();
    EXPECT_EQ(Later.Flags & RTF_FadingOut, 0u);
    Trails->UpdateTrails();
    EXPECT_NE(Later.Flags & RTF_FadingOut, 0u);
}

TEST_F(RibbonTrails, TheDrawMakesOneStripATrailOfTwoOrMorePairsWithItsGlowIndex)
{
    FRenderViewWorld World(Package(), "RT");
    FCameraRenderView View(World.Viewport, World.Controller, V(0, 0, 0), FRotator{}, 90.0f);
    FFakeEffectDraw Stencil;
    FFakeRenderInterface RI;
    // A leftover value, to show that the draw resets it to 0.
    RI.Applicator = 7;
    Trails->Material = new (Package(), Named("TrailMaterial")) UEGlow;
    FRibbonTrail& One = Add(4, Wielder);
    // One pair spans no area, so this trail is skipped and its glow index 3 must not reach the
    // stencils.
    One.PointCount = 1;
    One.GlowIndex = 3;
    FRibbonTrail& Two = Add(4, Wielder);
    Two.PointCount = 2;
    // The newest pair is in slot 0 and the one before it in slot 3, so the strip is read across
    // the ring's end.
    Two.Head = 1;
    Two.GlowIndex = 9;
    Two.Color[2] = 0x40;
    FRibbonTrail& Off = Add(4, Wielder, 0);
    Off.PointCount = 4;

    World.TransformState.DepthOverride = true;
    UMaterial* const Material = Trails->Material;
    Trails->Material = nullptr;
    Trails->DrawTrails(&RI, &View);
    EXPECT_TRUE(RI.Calls.empty()) << "nothing without a material";
    Trails->Material = Material;
    Trails->DrawTrails(&RI, &View);
    EXPECT_EQ(RI.Applicator, 0);
    EXPECT_TRUE(World.TransformState.DepthOverride) << "off while drawing, on again after";
    // The glow index is set for the strip and then put back to 0, so that later draws are not
    // marked with it.
    EXPECT_EQ(Stencil.Stencils, (std::vector<s32>{9, 0}));
    ASSERT_EQ(RI.Primitives.size(), 1u);
    EXPECT_EQ(RI.Primitives[0].Type, 1);
    EXPECT_EQ(RI.Primitives[0].Count, 2);
    // Two pairs make four vertices, and a strip of four vertices is two triangles.
    ASSERT_EQ(RI.DrawnBytes.size(), 4 * sizeof(FTrailVertex));
    EXPECT_EQ(RI.Materials, std::vector<UMaterial*>{Trails->Material});
    EXPECT_EQ(std::memcmp(&RI.Transforms[1], &View.WorldToCamera, sizeof(FMatrix)), 0);
    EXPECT_EQ(std::memcmp(&RI.Transforms[2], &View.CameraToScreen, sizeof(FMatrix)), 0);
    FTrailVertex First;
    std::memcpy(&First, RI.DrawnBytes.data(), sizeof(First));
    // The row's third colour byte ends up lowest in the vertex, so the bytes are reordered and not
    // copied as they stand.
    EXPECT_EQ(First.Color, 0x40u) << "red in the low byte";
    EXPECT_EQ(First.V, 1.0f);
}

} // namespace

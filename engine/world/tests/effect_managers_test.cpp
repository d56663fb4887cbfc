// The ribbon trails' bone look-up, vertex fill, palette native and purge
// clearing; the radial blur's fades and natives; the target-info natives.
#include "engine/gameplay/info.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/world/ai_support.h"
#include "engine/world/tests/support/actor_native_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Gives each test its own blur and trail manager on the fixture's level info. The trail rows only
// borrow their points from Ring, so Ring must stay in place while a row is read.
class EffectManagers : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        // The fade tests overwrite this global, so its value is kept here and restored in
        // TearDown.
        SavedDelta = GTickDeltaTime;
        Blur = new (Package(), Named("Blur")) URadialBlurManager;
        Blur->LevelInfo = Info;
        Trails = new (Package(), Named("Trails")) URibbonTrailManager;
        Trails->LevelInfo = Info;
        Info->RibbonTrailManager = Trails;
    }
    void TearDown() override
    {
        // Undone before the base TearDown, while the managers are still in use: the level info
        // lets go of Trails, and the rows that point into Ring are dropped.
        Info->RibbonTrailManager = nullptr;
        Trails->TrailRows.Empty();
        GTickDeltaTime = SavedDelta;
        ActorNativeTest::TearDown();
    }
    // A trail over a ring of Capacity pairs: pair k holds (k, 0, 0) and (k, 1, 0).
    FRibbonTrail& AddTrail(s32 Capacity, s32 Head, s32 PointCount)
    {
        // All trails share this one vector, and refilling it may move its storage, so only the
        // trail added last has points that can be read.
        Ring.assign(size_t(2 * Capacity), FVector{});
        for (s32 k = 0; k < Capacity; k++)
        {
            Ring[size_t(2 * k)] = V(float(k), 0, 0);
            Ring[size_t(2 * k + 1)] = V(float(k), 1, 0);
        }
        // Fields not set below, such as Actor and Color, start at zero.
        FRibbonTrail& Trail = Trails->TrailRows[Trails->TrailRows.AddZeroed()];
        Trail.Points = Ring.data();
        Trail.Capacity = Capacity;
        Trail.Head = Head;
        Trail.PointCount = PointCount;
        return Trail;
    }
    // Frames of Delta seconds until the fade ends (at most Limit).
    s32 FadeFrames(float Delta, s32 Limit)
    {
        // Returns the number of the update that cleared BLUR_Fading, counted from 1, or -1 if it
        // is still set after Limit updates. A Limit of 1 thus steps exactly one frame. Delta stays
        // in the global afterwards.
        GTickDeltaTime = Delta;
        for (s32 Frame = 1; Frame <= Limit; Frame++)
        {
            Blur->UpdateFade();
            if (!(Blur->BlurFlags & BLUR_Fading)) return Frame;
        }
        return -1;
    }
    float SavedDelta = 0.0f;
    URadialBlurManager* Blur = nullptr;
    URibbonTrailManager* Trails = nullptr;
    std::vector<FVector> Ring;
};

TEST_F(EffectManagers, TrailVerticesRunBackFromTheHeadThroughTheRing)
{
    // Head is the slot after the newest pair, so with Head 0 the newest is pair 7 by wrapping
    // round. Four pairs back from there are 7, 6, 5 and 4.
    FRibbonTrail& Trail = AddTrail(8, 0, 4);
    const u8 Stored[4] = {0x30, 0x20, 0x10, 0x40}; // B, G, R, A
    std::memcpy(Trail.Color, Stored, 4);
    ASSERT_EQ(Trails->FillTrailVertices(0), 8);
    const FTrailVertex* Out = TrailVertexBuffer.Vertices;
    ASSERT_NE(Out, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Out) % 64, 0u);
    const float Pairs[] = {7, 6, 5, 4};
    // V drops by 2 / 7 a pair, where 7 is the eight vertices less one: 1, 5/7, 3/7, 1/7. The last
    // pair therefore does not reach 0.
    const float Vs[] = {1.0f, 5.0f / 7.0f, 3.0f / 7.0f, 1.0f / 7.0f};
    for (s32 p = 0; p < 4; p++)
    {
        const FTrailVertex& A = Out[2 * p];
        const FTrailVertex& B = Out[2 * p + 1];
        EXPECT_EQ(A.Position, V(Pairs[p], 0, 0)) << p;
        EXPECT_EQ(B.Position, V(Pairs[p], 1, 0)) << p;
        EXPECT_FLOAT_EQ(A.V, Vs[p]) << p;
        EXPECT_EQ(A.V, B.V);
        EXPECT_EQ(A.U, 0.0f);
        EXPECT_EQ(B.U, 1.0f);
        // Red and blue change places on the way: the stored bytes 0x30, 0x20, 0x10, 0x40 come out
        // with 0x10 as the lowest byte.
        EXPECT_EQ(A.Color, 0x40302010u) << "R | G << 8 | B << 16 | A << 24";
    }

    // No pairs: nothing written. More pairs than the ring holds: the ring.
    Trail.PointCount = 0;
    EXPECT_EQ(Trails->FillTrailVertices(0), 0);
    Trail.PointCount = 50;
    // The count of 50 is cut to the ring's 8 pairs, which make 16 vertices; without the cut, pairs
    // would be repeated.
    EXPECT_EQ(Trails->FillTrailVertices(0), 16);
    EXPECT_GE(TrailVertexBuffer.Capacity, 16);
    // A larger ring grows the buffer to two vertices a pair.
    AddTrail(40, 3, 40);
    // The ring is full and Head is 3, so the walk goes 2, 1, 0, then wraps to 39 and ends at pair
    // 3, the oldest. Vertex 79 is the second vertex of that pair.
    EXPECT_EQ(Trails->FillTrailVertices(1), 80);
    EXPECT_GE(TrailVertexBuffer.Capacity, 80);
    EXPECT_EQ(TrailVertexBuffer.Vertices[0].Position, V(2, 0, 0));
    EXPECT_EQ(TrailVertexBuffer.Vertices[79].Position, V(3, 1, 0));
}

TEST_F(EffectManagers, BonesComeFromASkeletalMeshOnly)
{
    ANativeCaller* Plain = Builder->AddActor<ANativeCaller>("Plain");
    // An actor without a mesh and a null actor both give -1, the same result as an unknown bone
    // name, so a caller needs only one check.
    EXPECT_EQ(URibbonTrailManager::GetBoneIndex(Plain, Named("Head")), -1);
    EXPECT_EQ(URibbonTrailManager::GetBoneIndex(nullptr, Named("Head")), -1);
    UTestSkeletalMesh* Skeletal = new (Package(), Named("TrailSkeleton")) UTestSkeletalMesh;
    // Bones are numbered in the order of this list, which makes Tip 2.
    BuildTestSkeleton(*Skeletal, {"Root", "Sword", "Tip"});
    Plain->Mesh = Skeletal;
    Plain->DrawType = DT_Mesh;
    EXPECT_EQ(URibbonTrailManager::GetBoneIndex(Plain, Named("Tip")), 2);
    EXPECT_EQ(URibbonTrailManager::GetBoneIndex(Plain, Named("Shield")), -1);
}

TEST_F(EffectManagers, TheTrailsLetGoOfActorsTheLevelDestroys)
{
    ANativeCaller* Follower = Builder->AddActor<ANativeCaller>("Follower");
    ANativeCaller* Kept = Builder->AddActor<ANativeCaller>("Kept");
    AddTrail(4, 0, 0).Actor = Follower;
    AddTrail(4, 0, 0).Actor = Kept;
    // The row's Actor is checked only after the purge. The row itself stays, so the other trail
    // keeps its index.
    Level->DestroyActor(Follower, 0);
    Level->PurgeDestroyedActors(true);
    EXPECT_EQ(Trails->TrailRows[0].Actor, nullptr);
    EXPECT_EQ(Trails->TrailRows[1].Actor, Kept);
}

TEST_F(EffectManagers, ThePaletteNativeAddsTheColoursBytes)
{
    FFakeRenderPalette Palette;
    Var<FColor>(0) = {10, 20, 30, 40}; // R, G, B, A
    // The string is the native's argument list in script form: V0 makes it read the colour stored
    // in Var<FColor>(0) above.
    Call(Trails, &URibbonTrailManager::execAddPaletteColor, "LocalVariable V0");
    EXPECT_EQ(ResultAs<s32>(), 255);
    // Handed over as B, G, R, A.
    EXPECT_EQ(Palette.Colors, (std::vector<u32>{30u | 20u << 8 | 10u << 16 | 40u << 24}));
    // With the fake palette at its end, the native returns 0 instead of a slot.
    Palette.Next = 0;
    Call(Trails, &URibbonTrailManager::execAddPaletteColor, "LocalVariable V0");
    EXPECT_EQ(ResultAs<s32>(), 0) << "a full palette";
}

TEST_F(EffectManagers, FadesStepOncePerFrameAndClamp)
{
    // Duration 0 ends at the first update; the intensity stays.
    Blur->Intensity = 0.25f;
    Blur->BlurFlags = BLUR_Active | BLUR_EffectMode;
    // The duration is left out and counts as 0, so the fade ends without any step toward the
    // target 1, and the intensity is still 0.25 afterwards.
    Call(Blur, &URadialBlurManager::execStartFade, "FloatConst 1");
    EXPECT_EQ(Blur->BlurFlags, u32(BLUR_Active | BLUR_EffectMode | BLUR_Fading));
    EXPECT_EQ(FadeFrames(0.05f, 10), 1);
    EXPECT_EQ(Blur->Intensity, 0.25f);
    EXPECT_EQ(Blur->BlurFlags, u32(BLUR_Active)) << "the effect mode ends with the fade";

    // Toward 2.0 over 1 s at 0.25 s frames: clamped at 1 while the time runs down.
    Call(Blur, &URadialBlurManager::execStartFade, "FloatConst 2 FloatConst 1");
    // Each frame adds (2 - 0.25) * 0.25 / 1 = 0.4375. The first gives 0.6875; the second would
    // give 1.125 and is clamped to 1, though the target stays at 2.
    GTickDeltaTime = 0.25f;
    Blur->UpdateFade();
    EXPECT_FLOAT_EQ(Blur->Intensity, 0.6875f);
    Blur->UpdateFade();
    EXPECT_EQ(Blur->Intensity, 1.0f);
    EXPECT_FLOAT_EQ(Blur->FadeTimeLeft, 0.5f);
    // A paused frame steps nothing and returns.
    GTickDeltaTime = 0.0f;
    Blur->UpdateFade();
    EXPECT_FLOAT_EQ(Blur->FadeTimeLeft, 0.5f);
    EXPECT_EQ(Blur->LastStep, 0.0f);
    EXPECT_TRUE(Blur->BlurFlags & BLUR_Fading);
    // Another start while it runs is dropped.
    Call(Blur, &URadialBlurManager::execStartFade, "FloatConst 0 FloatConst 9");
    // Had the second start been taken, the target would be 0. The 0.5 s still left then run out in
    // two frames of 0.25 s.
    EXPECT_EQ(Blur->FadeTarget, 2.0f);
    EXPECT_EQ(FadeFrames(0.25f, 10), 2);

    // Bit 1 clear: nothing changes even while active.
    const float Before = Blur->Intensity;
    Blur->UpdateFade();
    EXPECT_EQ(Blur->Intensity, Before);
}

TEST_F(EffectManagers, AReturningFadeRunsBackThenSwitchesOff)
{
    Call(Blur, &URadialBlurManager::execEnable, "");
    Call(Blur, &URadialBlurManager::execSetEffectMode, "");
    Blur->Intensity = 0.5f;
    // The arguments are target, duration, return and off at end. A duration of 0 makes each way
    // last a single update.
    Call(Blur, &URadialBlurManager::execStartFade, "FloatConst 1 FloatConst 0 True True");
    EXPECT_EQ(FadeFrames(0.05f, 1), -1) << "the first end starts the way back";
    // The intensity at the start becomes the target of the way back. The return bit is cleared at
    // the turn, so the next end is final.
    EXPECT_EQ(Blur->FadeTarget, 0.5f);
    EXPECT_FALSE(Blur->BlurFlags & BLUR_ReturnOnce);
    EXPECT_EQ(FadeFrames(0.05f, 1), 1);
    // Switching off clears the active, effect mode and fading bits together, but the bit that
    // asked for it stays set.
    EXPECT_EQ(Blur->BlurFlags, u32(BLUR_OffAtEnd)) << "off at the end";

    Blur->Intensity = 0.0f;
    Call(Blur, &URadialBlurManager::execStartFade, "FloatConst 1 FloatConst 0.1 True");
    // Each way takes 0.1 / 0.05 = 2 frames, and the return doubles that to 4. The intensity goes
    // 0.5, 1, 0.5, 0, with a tolerance below for rounding in the steps.
    EXPECT_EQ(FadeFrames(0.05f, 10), 4);
    EXPECT_NEAR(Blur->Intensity, 0.0f, 1e-5f);
}

TEST_F(EffectManagers, SetColorKeepsTheBytesAndTheOtherBits)
{
    Blur->BlurFlags = BLUR_Active | BLUR_ColorMode | BLUR_EffectMode;
    Var<FColor>(0) = {1, 2, 3, 4};
    // The second argument alone decides the colour mode bit: False clears it here and True sets it
    // again below, with the active and effect mode bits untouched.
    Call(Blur, &URadialBlurManager::execSetColor, "LocalVariable V0 False");
    EXPECT_EQ(Blur->BlurFlags, u32(BLUR_Active | BLUR_EffectMode));
    // Unlike the palette native, this one does not reorder: the four bytes are kept just as they
    // lie in FColor.
    EXPECT_EQ(std::memcmp(Blur->BlurColor, &Var<FColor>(0), 4), 0);
    Call(Blur, &URadialBlurManager::execSetColor, "LocalVariable V0 True");
    EXPECT_EQ(Blur->BlurFlags, u32(BLUR_Active | BLUR_EffectMode | BLUR_ColorMode));
}

} // namespace

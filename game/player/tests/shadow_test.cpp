// Blob shadows (native 1502): flat and sloped ground from the trace, the
// continuation below pawns and pass-through actors, the caster's own floor,
// the centre between two foot bones or at the caster, the fade with height,
// a gone caster, and the tick that does nothing.
#include "game/player/tests/support/kvt_player_fixture.h"

#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"

#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class ATestShadowGround : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(ATestShadowGround, AActor, 0, Core)
public:
    ATestShadowGround() {}
};

class ShadowTest : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        Caster = Vessa;
        Caster->Location = V(100, 200, 350);
        Caster->CollisionHeight = 50; // feet at 300
        Shadow = World->AddActor<ATestKVTShadow>("ShShadow");
        Shadow->ShadowOwner = Caster;
        Shadow->FadeDistance = 200;
        Shadow->FootBoneA = Shadow->FootBoneB = -1;
        Shadow->BaseScale = V(2, 4, 1);
        Shadow->Opacity = 0.25f;
        Ground = World->AddActor<ATestShadowGround>("ShGround");
        Symbols["ShShadow"] = Shadow;
    }
    // The first trace: from 5 above the feet, 300 down.
    void GroundAt(float Z, const FVector& Normal = V(0, 0, 1), AActor* Hit = nullptr)
    {
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Hit ? Hit : Ground, V(100, 200, Z), Normal, 0.5f));
    }
    AActor* Caster = nullptr;
    ATestKVTShadow* Shadow = nullptr;
    ATestShadowGround* Ground = nullptr;
};

TEST_F(ShadowTest, FlatGroundLaysTheShadowLevelAndFadesItWithHeight)
{
    GroundAt(250); // 100 below the caster's centre
    EXPECT_EQ(Shadow->UpdateShadow(), 1);
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    const auto& T = World->Traces.Traces[0];
    EXPECT_EQ(T.Start, V(100, 200, 305));
    EXPECT_EQ(T.End, V(100, 200, 5));
    EXPECT_EQ(T.Source, Caster);
    EXPECT_EQ(T.TraceFlags, 70u);
    EXPECT_EQ(T.Extent, V(0, 0, 0));
    EXPECT_EQ(Shadow->Rotation, (FRotator{0, 0, 0}));
    EXPECT_EQ(Shadow->Location, V(100, 200, 255));
    EXPECT_EQ(Shadow->DrawScale3D, V(1, 2, 0.5f)); // half way to FadeDistance
    EXPECT_FLOAT_EQ(Shadow->Opacity, 1.0f);        // the smaller of X and Y
    EXPECT_EQ(Shadow->TraceDepth, 0);
}

TEST_F(ShadowTest, SlopedGroundTiltsTheShadowAlongTheSlope)
{
    const FVector Normal = V(0.6f, 0, 0.8f);
    GroundAt(300, Normal);
    ASSERT_EQ(Shadow->UpdateShadow(), 1);
    // forward = (N x up) x N, pointing up the slope's fall line.
    const FVector Forward = Normal.Cross(V(0, 0, 1)).Cross(Normal);
    EXPECT_EQ(Shadow->Rotation, Forward.ToRotator());
    EXPECT_NE(Shadow->Rotation.Pitch, 0);
    EXPECT_NEAR(Shadow->Location.X, 103.0f, 1e-4f);
    EXPECT_NEAR(Shadow->Location.Z, 304.0f, 1e-4f);
}

TEST_F(ShadowTest, PawnsAndPassThroughActorsAreLookedThroughOnce)
{
    struct FCase
    {
        u32 KindFlags, ListFlags;
    };
    const FCase Passes[] = {{KF_Pawn, 0}, {1u << 17, 0}, {1u << 18, 0}, {1u << 20, 0}, {0, 1u << 10}};
    for (const FCase& C : Passes)
    {
        World->Traces.Traces.clear();
        Ground->KindFlags = C.KindFlags;
        Ground->ListFlags = C.ListFlags;
        ATestShadowGround* Floor = World->AddActor<ATestShadowGround>("ShFloor");
        GroundAt(290, V(0, 0, 1), Ground); // a pass-through actor right under the feet
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Floor, V(100, 200, -100), V(0, 0, 1), 0.5f));
        EXPECT_EQ(Shadow->UpdateShadow(), 1);
        ASSERT_EQ(World->Traces.Traces.size(), 2u);
        // The continuation starts 295 below the feet and goes 300 further.
        EXPECT_EQ(World->Traces.Traces[1].Start, V(100, 200, 5));
        EXPECT_EQ(World->Traces.Traces[1].End, V(100, 200, -295));
        EXPECT_EQ(World->Traces.Traces[1].Source, Caster);
        EXPECT_EQ(Shadow->Location, V(100, 200, -95));
        EXPECT_EQ(Shadow->TraceDepth, 1);
    }
    // A miss below a miss: not placed, and nothing moves.
    World->Traces.Traces.clear();
    Shadow->Location = V(1, 2, 3);
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_EQ(Shadow->UpdateShadow(), 0);
    EXPECT_EQ(World->Traces.Traces.size(), 2u);
    EXPECT_EQ(Shadow->TraceDepth, 2);
    EXPECT_EQ(Shadow->Location, V(1, 2, 3));
    // The second trace's pass-through hit stands: a third trace is never made.
    World->Traces.Traces.clear();
    Ground->KindFlags = KF_Pawn;
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    GroundAt(-50, V(0, 0, 1), Ground);
    EXPECT_EQ(Shadow->UpdateShadow(), 1);
    EXPECT_EQ(World->Traces.Traces.size(), 2u);
    EXPECT_EQ(Shadow->Location, V(100, 200, -45));
}

TEST_F(ShadowTest, TheCastersOwnFloorNeedsNoTrace)
{
    Shadow->ShadowFlags = SHADOW_UseOwnerFloor;
    Shadow->TraceDepth = 7;
    Vessa->FloorNormal = V(0.6f, 0, 0.8f);
    EXPECT_EQ(Shadow->UpdateShadow(), 1);
    EXPECT_TRUE(World->Traces.Traces.empty());
    EXPECT_EQ(Shadow->TraceDepth, 7);
    EXPECT_NE(Shadow->Rotation.Pitch, 0);
    // PawnFlags bit 19 lays it flat at the feet.
    Vessa->PawnFlags |= 1u << 19;
    EXPECT_EQ(Shadow->UpdateShadow(), 1);
    EXPECT_EQ(Shadow->Rotation, (FRotator{0, 0, 0}));
    EXPECT_EQ(Shadow->Location, V(100, 200, 305));
    EXPECT_EQ(Shadow->DrawScale3D, V(1.5f, 3, 0.75f)); // 50 above its ground
}

TEST_F(ShadowTest, TheCentreLiesBetweenTwoFootBonesOrAtTheCaster)
{
    auto* Instance = new (Pkg, N("ShFeet")) USkeletalMeshInstance;
    Instance->FinalBoneCoords.AddItem(GMathConstants.IdentityCoords);
    Instance->FinalBoneCoords.AddItem(GMathConstants.IdentityCoords);
    Instance->FinalBoneCoords[0].Origin = V(0, 0, 300);
    Instance->FinalBoneCoords[1].Origin = V(40, 20, 300);
    Instance->MeshToWorld = GMathConstants.IdentityCoords;
    Instance->PoseStamp = 1;
    Caster->MeshInstance = Instance;
    Shadow->FootBoneA = 0;
    Shadow->FootBoneB = 1;
    World->Traces.bClearByDefault = true;
    EXPECT_EQ(Shadow->UpdateShadow(), 0);
    // Each foot point is 11.598 along X and 12.714 along Y of its bone.
    ASSERT_EQ(World->Traces.Traces.size(), 2u);
    EXPECT_NEAR(World->Traces.Traces[0].Start.X, 20.0f + 11.598f, 1e-4f);
    EXPECT_NEAR(World->Traces.Traces[0].Start.Y, 10.0f + 12.714f, 1e-4f);
    EXPECT_EQ(World->Traces.Traces[0].Start.Z, 305.0f); // the caster's feet, not the bones'
    EXPECT_EQ(Instance->GetActor(), Caster);
    // One foot bone alone: the caster's own X and Y.
    for (const s32 Other : {-1, -5})
    {
        World->Traces.Traces.clear();
        Shadow->FootBoneB = Other;
        Shadow->UpdateShadow();
        ASSERT_FALSE(World->Traces.Traces.empty());
        EXPECT_EQ(World->Traces.Traces[0].Start, V(100, 200, 305));
    }
}

TEST_F(ShadowTest, AboveTheFadeDistanceTheScaleTurnsNegativeAndOpacityStays)
{
    GroundAt(50); // 300 below: f = 1 - 300 / 200
    EXPECT_EQ(Shadow->UpdateShadow(), 1);
    EXPECT_EQ(Shadow->DrawScale3D, V(-1, -2, -0.5f));
    EXPECT_FLOAT_EQ(Shadow->Opacity, 0.25f);
    // Only one negative axis: the smaller scale is the opacity.
    Shadow->BaseScale = V(-2, 4, 1);
    GroundAt(150); // f = 0.
    EXPECT_EQ(Shadow->UpdateShadow(), 1);
    EXPECT_FLOAT_EQ(Shadow->Opacity, 0.0f);
}

TEST_F(ShadowTest, AShadowWhoseCasterIsGoneDestroysItself)
{
    Shadow->ShadowOwner = nullptr;
    FNativeCallHarness Harness(Resolver(), Locals);
    FNativeCallResult R;
    const u32 Placed = Harness.CallForValue<u32>(
        Shadow, static_cast<FNativeFunction>(&AKVTShadow::execUpdateShadow), "", &R);
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(Placed, 0u);
    EXPECT_TRUE(Shadow->IsBeingDeleted());
    EXPECT_TRUE(World->Traces.Traces.empty());
}

TEST_F(ShadowTest, TheNativeReportsAPlacementAndTheTickDoesNothing)
{
    GroundAt(250);
    FNativeCallHarness Harness(Resolver(), Locals);
    EXPECT_EQ(
        Harness.CallForValue<u32>(Shadow, static_cast<FNativeFunction>(&AKVTShadow::execUpdateShadow), ""),
        1u);
    Shadow->TimerInterval = 0.1f;
    Shadow->TimerElapsed = 0;
    const FVector Before = Shadow->Location;
    EXPECT_EQ(Shadow->Tick(0.5f, 0), 1);
    EXPECT_EQ(Shadow->TimerElapsed, 0.0f);
    EXPECT_EQ(Shadow->Location, Before);
}

} // namespace

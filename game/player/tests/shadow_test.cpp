// Blob shadows (native 1502): flat and sloped ground from the trace, the
// continuation below pawns and pass-through actors, the caster's own floor,
// the centre between two foot bones or at the caster, the fade with height,
// a gone caster; the multiplayer tick that does nothing and the
// single-player ticks: foot bones by name, the robot's shadow and the
// dynamic shadow's turn and stretch along the feet.
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/tests/support/build_matrix.h"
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

class ATestKVTTockShadow : public TNeutralActorSlots<AKVTTockShadow>
{
    DECLARE_CLASS(ATestKVTTockShadow, AKVTTockShadow, 0, Core)
public:
    ATestKVTTockShadow() {}
};

class ATestKVTDynamicShadow : public TNeutralActorSlots<AKVTDynamicShadow>
{
    DECLARE_CLASS(ATestKVTDynamicShadow, AKVTDynamicShadow, 0, Core)
public:
    ATestKVTDynamicShadow() {}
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
    // A skeleton whose bones 1 and 3 are the right and left foot, posed with
    // the right foot at Right and the left at Left (both in world space).
    USkeletalMeshInstance* GiveFeet(const FVector& Right, const FVector& Left)
    {
        USkeletalMeshInstance* Instance =
            PoseVessaSkeleton("ShSkeleton", {"Root", "B R Foot", "Spine", "B L Foot"});
        Instance->FinalBoneCoords[1].Origin = Right;
        Instance->FinalBoneCoords[3].Origin = Left;
        return Instance;
    }
    void TearDown() override
    {
        Caster->Mesh = nullptr;
        Caster->MeshInstance = nullptr;
        KVTPlayerTest::TearDown();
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
    if (GBuildSinglePlayer) return; // there the tick places the shadow
    Shadow->TimerInterval = 0.1f;
    Shadow->TimerElapsed = 0;
    const FVector Before = Shadow->Location;
    EXPECT_EQ(Shadow->Tick(0.5f, 0), 1);
    EXPECT_EQ(Shadow->TimerElapsed, 0.0f);
    EXPECT_EQ(Shadow->Location, Before);
    auto* Tock = World->AddActor<ATestKVTTockShadow>("ShTockIdle");
    auto* Dynamic = World->AddActor<ATestKVTDynamicShadow>("ShDynamicIdle");
    for (AKVTShadow* Other : {static_cast<AKVTShadow*>(Tock), static_cast<AKVTShadow*>(Dynamic)})
    {
        EXPECT_EQ(Other->Tick(0.5f, 2), 1) << "no caster, yet nothing happens";
        EXPECT_FALSE(Other->IsBeingDeleted());
    }
    EXPECT_TRUE(World->Traces.Traces.size() == 1u);
}

TEST_F(ShadowTest, TheSinglePlayerTickFindsTheFeetByNameOnceAndPlacesEachFrame)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // A caster without a skeletal mesh: the look-up is tried every tick.
    for (s32 Frame = 0; Frame < 2; Frame++)
    {
        GroundAt(250);
        EXPECT_EQ(Shadow->Tick(0.05f, 2), 1);
        EXPECT_EQ(Shadow->ShadowFlags & SHADOW_FootBonesFound, 0u);
        EXPECT_EQ(Shadow->FootBoneA, -1);
        EXPECT_EQ(Shadow->FootBoneB, -1);
        EXPECT_EQ(Shadow->Location, V(100, 200, 255));
    }
    USkeletalMeshInstance* Feet = GiveFeet(V(0, 0, 300), V(40, 20, 300));
    World->Traces.bClearByDefault = true;
    Shadow->Tick(0.05f, 2);
    EXPECT_EQ(Shadow->ShadowFlags & SHADOW_FootBonesFound, SHADOW_FootBonesFound);
    EXPECT_EQ(Shadow->FootBoneA, 1);
    EXPECT_EQ(Shadow->FootBoneB, 3);
    EXPECT_EQ(Caster->MeshInstance, Feet) << "the caster keeps its own instance";
    EXPECT_NEAR(World->Traces.Traces.back().Start.X, 20.0f + 11.598f, 1e-4f) << "placed between the feet";
    // Looked up once: a changed index stays as it is.
    Shadow->FootBoneB = 0;
    Shadow->Tick(0.05f, 2);
    EXPECT_EQ(Shadow->FootBoneB, 0);
    // A skeleton without the names leaves -1 and still counts as looked up.
    Shadow->ShadowFlags = 0;
    static_cast<USkeletalMesh*>(Caster->Mesh)->RefSkeleton[3].Name = N("B L Toe");
    Shadow->Tick(0.05f, 2);
    EXPECT_EQ(Shadow->FootBoneA, 1);
    EXPECT_EQ(Shadow->FootBoneB, -1);
    EXPECT_EQ(Shadow->ShadowFlags, SHADOW_FootBonesFound);
    // Without a caster the tick destroys the shadow and still answers 1.
    Shadow->ShadowOwner = nullptr;
    EXPECT_EQ(Shadow->Tick(0.05f, 2), 1);
    EXPECT_TRUE(Shadow->IsBeingDeleted());
}

TEST_F(ShadowTest, TheRobotsShadowTellsThePlayerControllerWhetherItFoundGround)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    auto* Tock = World->AddActor<ATestKVTTockShadow>("ShTock");
    Tock->ShadowOwner = Caster;
    Tock->FadeDistance = 200;
    Tock->BaseScale = V(2, 4, 1);
    GiveFeet(V(0, 0, 300), V(40, 20, 300)); // never used by this shadow
    // No controller: placed, no flag written.
    Player->PlayerFlags = 0x1;
    GroundAt(250);
    EXPECT_EQ(Tock->Tick(0.05f, 2), 1);
    EXPECT_EQ(Tock->ShadowFlags, SHADOW_FootBonesFound);
    EXPECT_EQ(Tock->FootBoneA, -1);
    EXPECT_EQ(Tock->FootBoneB, -1);
    EXPECT_EQ(Tock->Location, V(100, 200, 255));
    EXPECT_EQ(Player->PlayerFlags, 0x1u);

    auto* Robot = World->AddActor<AEventTestEAIController>("ShTockController");
    auto* Game = World->AddActor<ATestTarsisGameInfo>("ShTockGame");
    Game->PlayerController = Player;
    Robot->GameInfo = Game;
    Vessa->Controller = Robot;
    GroundAt(250);
    EXPECT_EQ(Tock->Tick(0.05f, 2), 1);
    EXPECT_EQ(Player->PlayerFlags, 0x3u);
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    World->Traces.QueueTrace(FScriptedTraces::Clear());
    EXPECT_EQ(Tock->Tick(0.05f, 2), 1);
    EXPECT_EQ(Player->PlayerFlags, 0x1u) << "no ground: the bit is cleared, the others kept";
    Vessa->Controller = nullptr;

    Tock->ShadowOwner = nullptr;
    EXPECT_EQ(Tock->Tick(0.05f, 2), 0);
    EXPECT_TRUE(Tock->IsBeingDeleted());
}

class DynamicShadowTest : public ShadowTest
{
protected:
    void SetUp() override
    {
        ShadowTest::SetUp();
        Dynamic = World->AddActor<ATestKVTDynamicShadow>("ShDynamic");
        Dynamic->ShadowOwner = Caster;
        Dynamic->FadeDistance = 200;
        Dynamic->BaseScale = V(2, 4, 1, 7);
        Dynamic->ShadowFlags = SHADOW_UseOwnerFloor; // no traces: placed at the feet, 50 below
        Vessa->FloorNormal = V(0, 0, 1);
    }
    ATestKVTDynamicShadow* Dynamic = nullptr;
};

TEST(DynamicShadowTurn, TheTriangleWavesCarryTheTiltIntoTheFeetsHeading)
{
    struct FCase
    {
        FRotator Placed;
        FVector Feet;
        FRotator Expected;
    };
    const FCase Cases[] = {
        // A quarter turn back to yaw 0: yaw1 65536, e = 0.75, pitch 0, roll -pitch0.
        {{1000, 16384, 0}, V(40, 0), {0, 65536, -1000}},
        // e = 0: the tilt stays pitch.
        {{1000, 16383, 0}, V(0, 40), {1000, 16383, 0}},
        // e = 0.125 (feet at yaw 8191 from yaw0 0): S = C = 0.5 (8191 / 16384 off).
        {{1000, 0, 0}, V(40, 40), {500, 8191, 499}},
        // e = 0.5 (feet at yaw 32767 from yaw0 -1): the tilt turns over, no roll.
        {{1000, -1, 0}, V(-40, 0), {-1000, 32767, 0}},
        // Feet at one spot: yaw 0, or 65536 when the placement's yaw is above it.
        {{1000, 0, 0}, V(0, 0), {1000, 0, 0}},
        {{1000, 49152, 0}, V(0, 0), {0, 65536, 1000}},
    };
    for (const FCase& C : Cases)
    {
        const FRotator Turned = AKVTDynamicShadow::TurnAlongFeet(C.Placed, C.Feet);
        EXPECT_EQ(Turned.Yaw, C.Expected.Yaw) << C.Placed.Yaw << " " << C.Feet.X << "," << C.Feet.Y;
        EXPECT_EQ(Turned.Pitch, C.Expected.Pitch) << C.Placed.Yaw << " " << C.Feet.X << "," << C.Feet.Y;
        EXPECT_EQ(Turned.Roll, C.Expected.Roll) << C.Placed.Yaw << " " << C.Feet.X << "," << C.Feet.Y;
    }
}

TEST_F(DynamicShadowTest, TheShadowTurnsAlongTheFeetAndStretchesBeyondTheLimit)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // Feet 40 apart along Y: the placement's X scale doubles with limit 20
    // and stays with limit 50; Z and W come from the base scale.
    float Placed = 0.0f;
    for (const float Limit : {50.0f, 20.0f})
    {
        GiveFeet(V(100, 180, 300), V(100, 220, 300, 9));
        Dynamic->ShadowFlags = SHADOW_UseOwnerFloor;
        Dynamic->FootSpreadLimit = Limit;
        Vessa->FloorNormal = V(0, 0.6f, 0.8f);
        EXPECT_EQ(Dynamic->Tick(0.05f, 2), 1);
        EXPECT_EQ(Dynamic->FootBoneA, 1);
        EXPECT_EQ(Dynamic->FootBoneB, 3);
        if (Limit == 50.0f) Placed = Dynamic->DrawScale3D.X;
        EXPECT_FLOAT_EQ(Dynamic->DrawScale3D.X, Limit == 50.0f ? Placed : 2.0f * Placed);
        EXPECT_EQ(Dynamic->DrawScale3D.Z, 1.0f);
        EXPECT_EQ(Dynamic->DrawScale3D.W, 7.0f);
        // The placement's tilt, turned to the feet's heading.
        const FVector Floor = Vessa->FloorNormal;
        const FRotator Flat = Floor.Cross(V(0, 0, 1)).Cross(Floor).ToRotator();
        EXPECT_EQ(Dynamic->Rotation, AKVTDynamicShadow::TurnAlongFeet(Flat, V(0, 40)));
    }
    EXPECT_GT(Placed, 0.0f);
}

TEST_F(DynamicShadowTest, AStaticMeshCasterIsTurnedToYawZeroAndNeverStretched)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Dynamic->FootSpreadLimit = 0.0f;
    Vessa->FloorNormal = V(0, 0, 1);
    for (s32 Frame = 0; Frame < 2; Frame++)
    {
        EXPECT_EQ(Dynamic->Tick(0.05f, 2), 1);
        EXPECT_EQ(Dynamic->ShadowFlags & SHADOW_FootBonesFound, 0u) << "tried again next tick";
        EXPECT_EQ(Dynamic->Rotation, (FRotator{0, 0, 0}));
        EXPECT_EQ(Dynamic->DrawScale3D, V(1.5f, 3, 1, 7)); // 50 above its ground, Z and W from the base
    }
}

TEST_F(DynamicShadowTest, AHeldCasterKeepsItsShadowAndAGoneOneDestroysIt)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Dynamic->Location = V(1, 2, 3);
    Vessa->KindFlags |= KF_Throwable;
    Vessa->PawnFlags |= PAWN_TickSuspended;
    EXPECT_EQ(Dynamic->Tick(0.05f, 2), 1);
    EXPECT_EQ(Dynamic->Location, V(1, 2, 3));
    EXPECT_EQ(Dynamic->ShadowFlags, SHADOW_UseOwnerFloor);
    Vessa->PawnFlags &= ~u32(PAWN_TickSuspended); // one of the two is not enough
    EXPECT_EQ(Dynamic->Tick(0.05f, 2), 1);
    EXPECT_EQ(Dynamic->Location, V(100, 200, 305));
    Vessa->KindFlags &= ~u32(KF_Throwable);

    Dynamic->ShadowOwner = nullptr;
    EXPECT_EQ(Dynamic->Tick(0.05f, 2), 1);
    EXPECT_TRUE(Dynamic->IsBeingDeleted());
}

} // namespace

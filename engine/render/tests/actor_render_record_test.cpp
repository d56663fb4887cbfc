// Actor render records: zones and fog zone from the actor's leaves, the
// ambient colour, the lazy per-frame refresh, blending and the copy rule.
#include "engine/render/actor_render_record.h"

#include "engine/mesh/static_mesh.h"
#include "engine/render/material.h"
#include "engine/world/tests/support/test_level.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Stub whose blending answer is a plain field, so a test can make one opaque and one blended
// material and change nothing else about them.
class UBlendTestMaterial : public UMaterial
{
    DECLARE_CLASS(UBlendTestMaterial, UMaterial, 0, Core)
public:
    UBlendTestMaterial() {}
    s32 NeedsBlending() override { return bBlends; }
    s32 bBlends = 0;
};

// Each test gets a fresh level whose model has seven leaves. An actor is placed by adding leaf
// indices to its RenderLeaves, and a zone gets an actor when the test calls ZoneActor, so Update
// works from exactly what the test set up.
class ActorRenderRecords : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Outer(), "AR");
        Level = Builder->Level;
        // With the six colour scales at one, the expected ambient bytes follow from brightness and
        // glow alone.
        Level->HueScale = Level->SaturationScale = Level->ValueScale = 1.0f;
        Level->RedScale = Level->GreenScale = Level->BlueScale = 1.0f;
        // Leaves 0..6 lie in zones 1..7.
        for (s32 i = 0; i < 7; i++)
            Builder->Model->Leaves.AddItem(FModelLeaf{i + 1, -1, 0, 0, 0});
        // This is a global and outlives a test. The fog test leaves it at 1, so it is reset both
        // here and in TearDown.
        GRenderViewZone = -1;
    }
    void TearDown() override
    {
        GRenderViewZone = -1;
        // The builder goes before the base teardown, the reverse of SetUp, because its level and
        // actors were made inside the object system that the base fixture runs.
        Builder.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("ActorRecordTests", 1)); }
    // Makes a zone actor and hooks it into the model's zone table. The object name carries the
    // zone number, so different zones get different objects in the shared package.
    AZoneInfo* ZoneActor(s32 Zone, u8 Brightness, bool bFog = false)
    {
        const std::string Name = "ARZone" + std::to_string(Zone);
        AZoneInfo* Z = new (Outer(), FName::FromText(Name.c_str(), 1)) ATestLevelInfo;
        Z->AmbientBrightness = Brightness;
        Z->AmbientSaturation = 255; // grey
        Z->ZoneFlags = bFog ? 0x4 : 0;
        Builder->Model->Zones[Zone].ZoneActor = Z;
        return Z;
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
};

TEST_F(ActorRenderRecords, ZonesKeepTheFirstFourConnectedOnes)
{
    AActor* A = Builder->AddActor("Spread");
    A->ZoneNumber = 1;
    // The mask has one bit per zone: 1, 2, 4, 5 and 6 are connected to the actor's zone 1, while 3
    // and 7 are not.
    Builder->Model->Zones[1].ConnectedZones =
        (1ull << 1) | (1ull << 2) | (1ull << 4) | (1ull << 5) | (1ull << 6);
    // Leaves in zones 2, 3 (not connected), 2 again, 4, 5, 6, 7.
    for (s32 Leaf : {1, 2, 1, 3, 4, 5, 6})
        A->RenderLeaves.AddItem(Leaf);
    FActorRenderRecord R(A);
    // Update(1) builds the record in full. Update(0) is the per-frame refresh, which keeps the
    // zones as long as the matrix is unchanged.
    R.Update(1);
    // The slots fill in leaf order: 2, then 3 fails the mask, the second 2 is a duplicate, then 4,
    // 5 and 6 are taken, and 7 fails the mask too.
    ASSERT_EQ(R.ZoneCount, 4);
    EXPECT_EQ(R.Zones[0], 2);
    EXPECT_EQ(R.Zones[1], 4);
    EXPECT_EQ(R.Zones[2], 5);
    EXPECT_EQ(R.Zones[3], 6);

    // An actor outside every zone takes every leaf's zone; a leaf the model
    // lacks is passed over.
    AActor* B = Builder->AddActor("Outside");
    // Leaves 99 and -1 lie outside 0..6 and add nothing. Leaf 2 gives zone 3 and leaf 0 gives zone
    // 1, kept in leaf order rather than sorted.
    for (s32 Leaf : {2, 99, -1, 0})
        B->RenderLeaves.AddItem(Leaf);
    FActorRenderRecord RB(B);
    RB.Update(1);
    ASSERT_EQ(RB.ZoneCount, 2);
    EXPECT_EQ(RB.Zones[0], 3);
    EXPECT_EQ(RB.Zones[1], 1);
}

TEST_F(ActorRenderRecords, AmbientAveragesTheZonesOrTakesTheLevelDefault)
{
    Builder->Info->DefaultAmbientBrightness = 51;
    AActor* A = Builder->AddActor("Nowhere");
    A->Glow = 51;
    FActorRenderRecord R(A);
    R.Update(1);
    EXPECT_EQ(R.ZoneCount, 0);
    // 51 / 255 is 0.2, and 0.4 * 255 is 102. Alpha is 0 when the level default is used, against
    // 255 for the zone average below.
    EXPECT_EQ(R.AmbientColour, (FColor{102, 102, 102, 0})); // default 0.2 + glow 0.2

    ZoneActor(1, 255);
    ZoneActor(2, 0);
    AActor* B = Builder->AddActor("Between");
    B->RenderLeaves.AddItem(0);
    B->RenderLeaves.AddItem(1);
    FActorRenderRecord RB(B);
    RB.Update(1);
    ASSERT_EQ(RB.ZoneCount, 2);
    // The mean of 255 and 0 is 127.5, cut down to 127. The level default of 51 is still set but is
    // not added once the actor has zones.
    EXPECT_EQ(RB.AmbientColour, (FColor{127, 127, 127, 255})); // (white + black) / 2
}

TEST_F(ActorRenderRecords, ARefreshWithAnUnchangedMatrixStillRecomputesAmbient)
{
    Builder->Info->DefaultAmbientBrightness = 0;
    AActor* A = Builder->AddActor("Still");
    A->RenderLeaves.AddItem(0);
    ZoneActor(1, 0);
    FActorRenderRecord R(A);
    R.Update(1);
    EXPECT_TRUE(R.Flags & ARR_Built);
    EXPECT_EQ(R.ZoneCount, 1);
    // The node, the queue mark and the inherited flag play the part of leftovers from an earlier
    // frame, which the refresh has to clear.
    FLightNode Node{nullptr, nullptr};
    R.Lights = &Node;
    R.Queued = 1;
    R.Flags |= ARR_Inherited;
    A->Glow = 255;
    A->RenderLeaves.Empty(); // zones follow the matrix only: kept
    R.Update(0);
    EXPECT_EQ(R.Lights, nullptr);
    EXPECT_EQ(R.Queued, 0);
    // ARR_Built was set by Update(1) and is gone after Update(0), so the flag tells a full build
    // from a refresh.
    EXPECT_FALSE(R.Flags & (ARR_Inherited | ARR_Built));
    EXPECT_EQ(R.ZoneCount, 1);
    EXPECT_EQ(R.AmbientColour.R, 255);

    // A moved actor's refresh recomputes the zones.
    A->Location = {1, 0, 0, 0};
    // The new location changes the matrix, so the leaves are read again. They were emptied above,
    // which is why the kept zone now disappears. The translation sits in row 3 of the matrix.
    R.Update(0);
    EXPECT_EQ(R.LocalToWorld.M[3][0], 1.0f);
    EXPECT_EQ(R.ZoneCount, 0);
}

TEST_F(ActorRenderRecords, TheViewsZoneDecidesTheFogZone)
{
    AZoneInfo* Fog1 = ZoneActor(1, 0, true);
    ZoneActor(2, 0, false);
    AZoneInfo* Fog3 = ZoneActor(3, 0, true);
    AActor* A = Builder->AddActor("Fogged");
    for (s32 Leaf : {0, 1, 2})
        A->RenderLeaves.AddItem(Leaf);
    FActorRenderRecord R(A);
    R.Update(1);
    // No view zone is set, so a later fogged leaf replaces an earlier one: leaf 0 gives Fog1, leaf
    // 1 has no fog, leaf 2 gives Fog3.
    EXPECT_EQ(R.FogZone, Fog3); // the last fogged leaf
    GRenderViewZone = 2;
    R.Update(1);
    // Zone 2 has an actor without the fog flag. That alone decides, although the actor also
    // touches two fogged zones.
    EXPECT_EQ(R.FogZone, nullptr); // the view's zone has no fog
    GRenderViewZone = 1;
    R.Update(1);
    EXPECT_EQ(R.FogZone, Fog1);
}

TEST_F(ActorRenderRecords, BlendingAndTheCopyRule)
{
    UStaticMesh* Mesh = new (Outer(), FName::FromText("ARMesh", 1)) UStaticMesh;
    UBlendTestMaterial* Opaque = new (Outer(), FName::FromText("AROpaque", 1)) UBlendTestMaterial;
    UBlendTestMaterial* Blended = new (Outer(), FName::FromText("ARBlended", 1)) UBlendTestMaterial;
    Blended->bBlends = 1;
    FStaticMeshSection Section;
    Section.Material = Opaque;
    Mesh->Sections.Array.AddItem(Section);
    AActor* A = Builder->AddActor("Meshed");
    A->DrawType = DT_StaticMesh;
    A->StaticMesh = Mesh;
    A->DrawScale = 2.0f;
    A->DrawScale3D = {1, 1, 1, 0};
    A->Location = {5, 0, 0, 0};
    FActorRenderRecord R(A);
    R.Update(1);
    EXPECT_EQ(R.NeedsBlending, 0);
    // Until PositionScale is set below, the matrix scale is DrawScale times the mesh's own
    // MeshScaleFactor.
    EXPECT_EQ(R.StaticMeshToWorld.M[0][0], 2.0f * Mesh->MeshScaleFactor);
    EXPECT_EQ(R.StaticMeshToWorld.M[3][0], 5.0f);
    // A loaded mesh's positions are packed by its position scale, which the
    // matrix gives back.
    Mesh->PositionScale = 505.0f;
    R.Update(1);
    EXPECT_EQ(R.StaticMeshToWorld.M[0][0], 2.0f * 505.0f);
    // The position scale acts on the mesh before the translation, so the location stays 5 and is
    // not multiplied by 505.
    EXPECT_EQ(R.StaticMeshToWorld.M[3][0], 5.0f);
    A->MaterialOverrides.AddItem(Blended); // the actor's skin overrides the section
    R.Update(1);
    EXPECT_EQ(R.NeedsBlending, 1);
    // A built mesh keeps its whole-mesh list until an actor overrides a
    // section; then it is drawn section by section.
    PSPMeshDisplayList Lists;
    // The value 1 is a marker, not a real list. The test just watches whether Update sets it to
    // zero.
    Lists.m_MeshDisplayList = 1;
    Mesh->m_displayList = &Lists;
    A->MaterialOverrides.Empty();
    R.Update(1);
    EXPECT_EQ(Lists.m_MeshDisplayList, 1u);
    A->MaterialOverrides.AddItem(Blended);
    R.Update(0);
    EXPECT_EQ(Lists.m_MeshDisplayList, 1u) << "a per-frame refresh leaves it";
    R.Update(1);
    EXPECT_EQ(Lists.m_MeshDisplayList, 0u);
    // Lists is a local of this test, so the mesh must let go of the pointer before the scope ends.
    Mesh->m_displayList = nullptr;
    // Never rendered, no light: the ambient colour is copied back.
    Builder->Info->DefaultAmbientBrightness = 255;
    R.Update(1);
    EXPECT_EQ(A->AmbientCache[0], 255);

    AActor* E = Builder->AddActor("Emitter");
    E->DrawType = DT_Emitter;
    FActorRenderRecord RE(E);
    RE.Update(1);
    // This emitter was given no mesh and no material, so its draw type is enough to ask for
    // blending.
    EXPECT_EQ(RE.NeedsBlending, 1);

    // The source gets nonzero values in the fields the copy rule touches, so a field that is reset
    // can be told from one that is carried over.
    R.Flags |= ARR_DeferredLast | ARR_Inherited | ARR_LevelState;
    R.Reserved = 7;
    FLightNode Node{nullptr, nullptr};
    R.Lights = R.PersistentLights = &Node;
    R.Queued = 1;
    R.ZoneCount = 2;
    const FActorRenderRecord Copy(R);
    EXPECT_EQ(Copy.Actor, A);
    EXPECT_EQ(Copy.NeedsBlending, 1);
    EXPECT_EQ(Copy.Reserved, 7);
    EXPECT_EQ(Copy.AmbientColour, R.AmbientColour);
    // ARR_Inherited is the one flag dropped. ARR_Built comes along from the last Update(1) on the
    // source.
    EXPECT_EQ(Copy.Flags, u32(ARR_DeferredLast | ARR_LevelState | ARR_Built));
    EXPECT_EQ(Copy.Lights, nullptr);
    EXPECT_EQ(Copy.PersistentLights, nullptr);
    EXPECT_EQ(Copy.Queued, 0);
    EXPECT_EQ(Copy.ZoneCount, 0);
    // The copy starts with an empty mesh matrix, no zones and no light lists, so it needs its own
    // Update before any of these are used, and it shares no light nodes with the source.
    EXPECT_EQ(Copy.StaticMeshToWorld.M[0][0], 0.0f);
}
} // namespace

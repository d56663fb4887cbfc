// A character's shadow in the single-player skinned draw: the pawn's shadow
// actor is ticked inside the draw, then drawn at once for an owner drawn with
// its opacity, or queued at the head of the frame's actor items, which the
// actor pass draws before it ends; the multiplayer draw does neither.
#include "core/base/program_variant.h"
#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "core/tests/support/object_fixture.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/render/level_render_frame.h"
#include "engine/render/render_lists.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
// A shadow drawn as a static mesh that notes its ticks.
class ATickedShadowMesh : public TNeutralActorSlots<AStaticMeshActor>
{
    DECLARE_CLASS(ATickedShadowMesh, AStaticMeshActor, 0, Core)
public:
    ATickedShadowMesh() {}
    void FinishLoad() override { UObject::FinishLoad(); }
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        Ticks.push_back({DeltaTime, TickType});
        return 1;
    }
    std::vector<std::pair<float, s32>> Ticks;
};

// A character whose script answers GetShadow with Shadow.
class AShadowCastingPawn : public TNeutralActorSlots<APawn>
{
    DECLARE_CLASS(AShadowCastingPawn, APawn, 0, Core)
public:
    AShadowCastingPawn() {}
    AActor* GetShadow() override { return Shadow; }
    AActor* Shadow = nullptr;
};

class CharacterShadow : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        World = std::make_unique<FRenderViewWorld>(Outer(), "CS");
        SavedFrame = GFrameCounter;
        SavedDelta = GTickDeltaTime;
        GTickDeltaTime = 0.25f;
        Mesh = new (Outer(), FName::FromText("CSBody", 1)) UTestSkeletalMesh;
        BuildTestSkeleton(*Mesh, {"Root"});
        Shadow = World->Builder.AddActor<ATickedShadowMesh>("Shadow");
        World->MakeDrawn(Shadow);
        Pawn = World->Builder.AddActor<AShadowCastingPawn>("Pawn");
        Pawn->KindFlags |= KF_Pawn;
        Pawn->DrawType = DT_Mesh;
        Pawn->Mesh = Mesh;
        Pawn->DrawScale = 1.0f;
        Pawn->DrawScale3D = {1.0f, 1.0f, 1.0f, 0.0f};
        Pawn->Shadow = Shadow;
        // This frame's pose is in place.
        Instance = USkeletalMeshInstance::CastObject(Mesh->GetInstanceForActor(Pawn));
        Instance->EvaluatedFrame = GFrameCounter;
        Instance->SkinningMatrices.AddItem(GMathConstants.IdentityCoords);
        View = std::make_unique<FCameraRenderView>(World->Viewport, World->Controller, FVector{200, 0, 0, 0},
                                                   FRotator{}, 90.0f);
        C = AllocateSceneContext();
        View->SceneContext = C;
        InitSceneContext(View.get(), &World->RI, C);
        Listed = C->Frame.ActorItems;
    }
    void TearDown() override
    {
        ReleaseSceneContext(C);
        View->SceneContext = nullptr;
        Mark.Pop();
        View.reset();
        GTickDeltaTime = SavedDelta;
        GFrameCounter = SavedFrame;
        World.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("CharacterShadowTests", 1));
    }
    void DrawPawn(s32 bSkip = 0)
    {
        FMeshDrawItem Item;
        Item.Actor = Pawn;
        Instance->Draw(Item, nullptr, SceneMeshContext(View.get()), nullptr, bSkip);
    }

    FSceneMemoryMark Mark{GSceneMemoryStack};
    std::unique_ptr<FRenderViewWorld> World;
    std::unique_ptr<FCameraRenderView> View;
    FLevelSceneContext* C = nullptr;
    FRenderItemNode* Listed = nullptr;
    UTestSkeletalMesh* Mesh = nullptr;
    USkeletalMeshInstance* Instance = nullptr;
    ATickedShadowMesh* Shadow = nullptr;
    AShadowCastingPawn* Pawn = nullptr;
    u64 SavedFrame = 0;
    float SavedDelta = 0.0f;
};

TEST_F(CharacterShadow, TickedThenQueuedForTheFrameOrDrawnAtOnce)
{
    DrawPawn(1);
    EXPECT_TRUE(Shadow->Ticks.empty()) << "a skipped mesh brings no shadow";

    DrawPawn();
    if (!GBuildSinglePlayer)
    {
        EXPECT_TRUE(Shadow->Ticks.empty());
        EXPECT_EQ(C->Frame.ActorItems, Listed);
        return;
    }
    ASSERT_EQ(Shadow->Ticks, (std::vector<std::pair<float, s32>>{{0.25f, 2}}));
    ASSERT_NE(C->Frame.ActorItems, Listed) << "queued at the head";
    EXPECT_EQ(C->Frame.ActorItems->Item->Actor, Shadow);
    EXPECT_EQ(C->Frame.ActorItems->Next, Listed);
    EXPECT_TRUE(World->Calls.DrawnActors.empty()) << "not drawn inside the skinned draw";

    // An owner drawn with its opacity draws its shadow at once.
    FRenderItemNode* Queued = C->Frame.ActorItems;
    Pawn->AttachFlags |= AF_Fading;
    DrawPawn();
    EXPECT_EQ(Shadow->Ticks.size(), 2u);
    EXPECT_EQ(World->Calls.DrawnActors, std::vector<AActor*>{Shadow});
    EXPECT_EQ(C->Frame.ActorItems, Queued);

    // No shadow: nothing ticked or queued.
    Pawn->AttachFlags &= ~AF_Fading;
    Pawn->Shadow = nullptr;
    DrawPawn();
    EXPECT_EQ(Shadow->Ticks.size(), 2u);
    EXPECT_EQ(C->Frame.ActorItems, Queued);
}

TEST_F(CharacterShadow, TheActorPassDrawsTheShadowsItsCharactersQueue)
{
    // The character is the frame's one actor item: its shadow, queued while
    // the pass runs, is drawn by the same pass.
    QueueActorItem(&C->Frame, MakeTransientRecord(Pawn));
    RenderActorLists(&C->Frame);
    EXPECT_EQ(World->Calls.DrawnActors,
              GBuildSinglePlayer ? std::vector<AActor*>{Shadow} : std::vector<AActor*>{});
}
} // namespace

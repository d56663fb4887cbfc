// Scene visibility: the zone pass (light cut-off, keeping the list while the
// eye stays, zone hops, the detail answer), the full pass without zones, the
// static-mesh groups' 32 members, the BSP walk's filing and translucent
// order, and the damaged-map checks (zones past 64, a tree deeper than the
// walk's stack).
#include "engine/render/scene_visibility.h"

#include "core/io/block_file.h"
#include "core/tests/support/object_fixture.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/light_render_record.h"
#include "engine/render/model.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr u32 kRenderableFlag = 1u << 13; // ListFlags
constexpr u32 kKeepsRecord = 1u << 15;    // RuntimeFlags

class ASceneTestActor : public TNeutralActorSlots<AActor>
{
    DECLARE_CLASS(ASceneTestActor, AActor, 0, Core)
public:
    ASceneTestActor() {}
    s32 IsOutOfGroupRange(FLevelRenderView* View) override
    {
        (void)View;
        DetailAsks++;
        return BeyondDetail;
    }
    s32 BeyondDetail = 0;
    s32 DetailAsks = 0;
};

class ASceneTestLight : public TNeutralActorSlots<ALight>
{
    DECLARE_CLASS(ASceneTestLight, ALight, 0, Core)
public:
    ASceneTestLight() {}
    void FinishLoad() override { UObject::FinishLoad(); }
};

class ASceneTestMesh : public TNeutralActorSlots<AStaticMeshActor>
{
    DECLARE_CLASS(ASceneTestMesh, AStaticMeshActor, 0, Core)
public:
    ASceneTestMesh() {}
    void FinishLoad() override { UObject::FinishLoad(); }
};

class ASceneTestGroup : public TNeutralActorSlots<AStaticMeshGroup>
{
    DECLARE_CLASS(ASceneTestGroup, AStaticMeshGroup, 0, Core)
public:
    ASceneTestGroup() {}
    void FinishLoad() override { UObject::FinishLoad(); }
};

FVector At(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}

std::vector<s32> Indices(const FRenderIndexNode* Head)
{
    std::vector<s32> Out;
    for (; Head; Head = Head->Next)
        Out.push_back(Head->Index);
    return Out;
}
std::vector<AActor*> Actors(const FRenderItemNode* Head)
{
    std::vector<AActor*> Out;
    for (; Head; Head = Head->Next)
        Out.push_back(Head->Item->Actor);
    return Out;
}

// The render-view world's level with leaves 4 (zone 0, behind x = 100) and
// 9 (zone 1, in front), every zone hop 0, and a scene context per pass.
class SceneVisibility : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        World = std::make_unique<FRenderViewWorld>(Outer(), "SV");
        World->UseLeaves();
        World->Level->NearbyListDirty = 0;
        World->Level->NearbyActorIndices.Empty();
        World->Level->ZoneChangedActors.Empty();
        GRememberedEyeLocation = At(0, 0, 0);
        GRememberedViewZone = 0;
        SavedFrameCounter = GFrameCounter;
        GFrameCounter = 5;
    }
    void TearDown() override
    {
        for (AActor* Actor : World->Level->Actors)
        {
            if (Actor && Actor->RenderProxy)
            {
                static_cast<FActorRenderRecord*>(Actor->RenderProxy)->~FActorRenderRecord();
                ::operator delete(Actor->RenderProxy);
                Actor->RenderProxy = nullptr;
            }
            if (Actor)
            {
                delete Actor->LightRecord;
                Actor->LightRecord = nullptr;
            }
        }
        GFrameCounter = SavedFrameCounter;
        GRememberedViewZone = 0;
        World.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer()
    {
        return UObject::FindOrCreatePackage(nullptr, FName::FromText("SceneVisibilityTests", 1));
    }

    std::unique_ptr<FCameraRenderView> Camera(const FVector& Location)
    {
        return std::make_unique<FCameraRenderView>(World->Viewport, World->Controller, Location, FRotator{},
                                                   90.0f);
    }
    // A renderable actor at Location in Leaf (none: no leaves) of zone Zone.
    template <class T = ASceneTestActor> T* Add(const char* Name, const FVector& Location, s32 Leaf, u8 Zone)
    {
        T* A = World->Builder.template AddActor<T>(Name);
        A->Location = Location;
        A->ZoneNumber = Zone;
        A->ListFlags |= kRenderableFlag;
        if (Leaf >= 0) A->RenderLeaves.AddItem(Leaf);
        return A;
    }
    ASceneTestLight* AddLight(const char* Name, const FVector& Location)
    {
        ASceneTestLight* L = Add<ASceneTestLight>(Name, Location, 9, 1);
        L->LightType = 1;
        Lights.push_back(L);
        return L;
    }
    // A kept record whose box is Box and whose blending is Blend; the passes
    // use it as it stands.
    FActorRenderRecord* KeepRecord(AActor* A, const FBox& Box, s32 Blend)
    {
        A->RuntimeFlags |= kKeepsRecord;
        auto* R = new (::operator new(sizeof(FActorRenderRecord))) FActorRenderRecord(A);
        R->WorldBox = Box;
        R->WorldSphere = {A->Location.X, A->Location.Y, A->Location.Z, 10.0f};
        R->NeedsBlending = Blend;
        A->RenderProxy = R;
        return R;
    }
    static FBox BoxAround(const FVector& P)
    {
        FBox B{};
        B.Min = P - At(10, 10, 10);
        B.Max = P + At(10, 10, 10);
        B.IsValid = 1;
        return B;
    }
    // A context for View on the scene stack, with the lists the level
    // frame's set-up makes.
    FLevelSceneContext* Context(FLevelRenderView* View)
    {
        FLevelSceneContext* C = AllocateSceneContext();
        C->View = View;
        C->RenderInterface = &World->RI;
        C->Level = World->Level;
        C->Model = World->Model;
        C->Frame.ItemTable = static_cast<FActorRenderRecord**>(
            static_cast<void*>(SceneMemoryStack::Allocate(s32(sizeof(void*)) * World->Level->Actors.Num())));
        C->LeafActors = reinterpret_cast<FRenderIndexNode**>(
            SceneMemoryStack::Allocate(s32(sizeof(void*)) * World->Model->Leaves.Num()));
        std::memset(static_cast<void*>(C->LeafActors), 0, sizeof(void*) * size_t(World->Model->Leaves.Num()));
        Contexts.push_back(C);
        return C;
    }
    void ReleaseContexts()
    {
        for (FLevelSceneContext* C : Contexts)
            ReleaseSceneContext(C);
        Contexts.clear();
    }

    std::unique_ptr<FRenderViewWorld> World;
    std::vector<ALight*> Lights;
    std::vector<FLevelSceneContext*> Contexts;
    u64 SavedFrameCounter = 0;
};

TEST_F(SceneVisibility, TheZonePassCutsLightsAt7000AndKeepsItsListWhileTheEyeStays)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(At(200, 0, 0));
    View->ViewActor = World->Controller;
    World->Controller->Location = At(200, 0, 0);
    ASceneTestLight* Near = AddLight("Near", At(200 + 6999, 0, 0));
    ASceneTestLight* Far = AddLight("Far", At(200 + 7000, 0, 0));
    ASceneTestActor* Mesh = Add("Mesh", At(300, 0, 0), 9, 1);

    UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
    std::vector<s32> Listed(World->Level->NearbyActorIndices.begin(), World->Level->NearbyActorIndices.end());
    EXPECT_EQ(Listed, (std::vector<s32>{Near->LevelIndex, Mesh->LevelIndex}));
    EXPECT_NE(Near->LightRecord, nullptr);
    EXPECT_EQ(Far->LightRecord, nullptr);

    // The eye moves 3499 units in its zone: the list is kept, so an actor
    // hidden by a zone hop without a zone change stays listed.
    GRememberedViewZone = 1;
    World->Level->ZoneDistance[1][1] = 3;
    View->Origin = At(200 + 3499, 0, 0);
    UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
    EXPECT_EQ(World->Level->NearbyActorIndices.Num(), 2);
    EXPECT_EQ(Indices(Contexts.back()->LeafActors[9]),
              (std::vector<s32>{Mesh->LevelIndex, Near->LevelIndex}));

    // On the changed list it leaves in the same pass's filing.
    World->Level->ZoneChangedActors.AddItem(Mesh);
    UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
    EXPECT_TRUE(World->Level->ZoneChangedActors.Num() == 0);
    EXPECT_EQ(Indices(Contexts.back()->LeafActors[9]), (std::vector<s32>{Near->LevelIndex}));
    EXPECT_EQ(World->Level->NearbyActorIndices[1], 0);

    // Beyond 3500 units the list is rebuilt: the hidden actor is not listed.
    View->Origin = At(200 + 3501, 0, 0);
    UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
    EXPECT_FALSE(World->Level->NearbyActorIndices.ContainsItem(u16(Mesh->LevelIndex)));
    ReleaseContexts();
    Mark.Pop();
}

// An actor spawned in sight while the eye stays in its zone is drawn by the
// next zone pass, not only after the list's next rebuild.
TEST_F(SceneVisibility, AnActorSpawnedInSightIsFiledByTheNextZonePass)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(At(200, 0, 0));
    View->ViewActor = World->Controller;
    World->Controller->Location = At(200, 0, 0);
    ASceneTestActor* Placed = Add("Placed", At(300, 0, 0), 9, 1);
    UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
    GRememberedViewZone = 1;

    AActor* Spawned = World->Level->SpawnActor(ASceneTestActor::StaticClass(), FName(), At(320, 0, 0),
                                               FRotator{}, nullptr, 1, nullptr, nullptr);
    ASSERT_NE(Spawned, nullptr);
    // Its leaf comes with the spawn; the class defaults of a drawn actor
    // make it renderable, its zone update puts it in zone 1.
    ASSERT_EQ(Spawned->RenderLeaves.Num(), 1);
    ASSERT_EQ(Spawned->RenderLeaves[0], 9);
    Spawned->ZoneNumber = 1;
    Spawned->ListFlags |= kRenderableFlag;
    UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
    EXPECT_EQ(World->Level->NearbyListDirty, 0) << "no rebuild: the eye stayed";
    EXPECT_EQ(Indices(Contexts.back()->LeafActors[9]),
              (std::vector<s32>{Spawned->LevelIndex, Placed->LevelIndex}));

    // Destroyed, it leaves the changed list at once: the pass reads no freed
    // actor.
    World->Level->ZoneChangedActors.AddUniqueItem(Spawned);
    EXPECT_EQ(World->Level->DestroyActor(Spawned, 0), 1);
    EXPECT_FALSE(World->Level->ZoneChangedActors.ContainsItem(Spawned));
    ReleaseContexts();
    Mark.Pop();
}

// The light bytes are every actor's: one that is no light actor but carries
// a light type is listed as a light and gets a light record.
TEST_F(SceneVisibility, AnyActorWithALightTypeGivesLight)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(At(200, 0, 0));
    View->ViewActor = World->Controller;
    World->Controller->Location = At(200, 0, 0);
    ASceneTestActor* Lamp = Add("Lamp", At(300, 0, 0), 9, 1);
    Lamp->LightType = 1;
    ASceneTestActor* Dark = Add("Dark", At(400, 0, 0), 9, 1);

    UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
    ASSERT_NE(Lamp->LightRecord, nullptr);
    EXPECT_FALSE(Lamp->LightRecord->Flags & LRF_IsLightActor);
    EXPECT_EQ(Lamp->LightRecord->ColourScale[0], 1.0f);
    EXPECT_EQ(Dark->LightRecord, nullptr);
    ReleaseContexts();
    Mark.Pop();
}

// The light record goes with its actor, and kept light lists that hold it go
// too (they are linked again by the next frame that draws their actors).
TEST_F(SceneVisibility, ALightRecordIsFreedWithItsActor)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(At(200, 0, 0));
    View->ViewActor = World->Controller;
    World->Controller->Location = At(200, 0, 0);
    const s32 LiveBefore = FLightRenderRecord::LiveCount;
    ASceneTestActor* Lamp = Add("Lamp", At(300, 0, 0), 9, 1);
    Lamp->LightType = 1;
    UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
    ReleaseContexts();
    Mark.Pop();
    FLightRenderRecord* Record = Lamp->LightRecord;
    ASSERT_NE(Record, nullptr);
    EXPECT_EQ(FLightRenderRecord::LiveCount, LiveBefore + 1);

    // Two kept records: one whose kept list holds the lamp, one whose does not.
    auto Keep = [&](const char* Name, FLightRenderRecord* Light)
    {
        ASceneTestActor* Actor = Add(Name, At(400, 0, 0), 9, 1);
        if (!Actor->RenderProxy)
            Actor->RenderProxy = new (::operator new(sizeof(FActorRenderRecord))) FActorRenderRecord(Actor);
        auto* R = static_cast<FActorRenderRecord*>(Actor->RenderProxy);
        R->PersistentLights = R->Lights = new FLightNode{Light, nullptr};
        return R;
    };
    FActorRenderRecord* Lit = Keep("Lit", Record);
    FLightRenderRecord Elsewhere(World->Controller);
    FActorRenderRecord* Other = Keep("Other", &Elsewhere);
    FLightNode* OtherList = Other->PersistentLights;

    UObject::DestroyOnce(Lamp);
    EXPECT_EQ(Lamp->LightRecord, nullptr);
    EXPECT_EQ(FLightRenderRecord::LiveCount, LiveBefore + 1) << "the lamp's record is freed, the other lives";
    EXPECT_EQ(Lit->PersistentLights, nullptr);
    EXPECT_EQ(Lit->Lights, nullptr);
    EXPECT_EQ(Other->PersistentLights, OtherList);
    delete OtherList;
    Other->PersistentLights = Other->Lights = nullptr;
}

TEST_F(SceneVisibility, TheFirstEngineTickGivesTheStaticActorsTheirRecords)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(At(200, 0, 0));
    View->ViewActor = World->Controller;
    ASceneTestActor* Member = Add("Member", At(300, 0, 0), 9, 1);
    Member->MotionFlags |= 1u << 5; // asks for a kept record
    World->Level->FirstDynamicActor = World->Level->Actors.Num();
    const u64 SavedTicks = GEngineTickCount;
    for (u64 Ticks : {2u, 1u})
    {
        GEngineTickCount = Ticks;
        UpdateZoneVisibleActors(View.get(), &World->RI, Context(View.get()));
        EXPECT_EQ(Member->RenderProxy != nullptr, Ticks == 1) << Ticks;
    }
    GEngineTickCount = SavedTicks;
    ReleaseContexts();
    Mark.Pop();
}

TEST_F(SceneVisibility, DetailCulledActorsGoLooseAndWithoutZonesEveryViewUsesTheFullPass)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(At(200, 0, 0));
    ASceneTestActor* Culled = Add("Culled", At(300, 0, 0), 9, 1);
    ASceneTestActor* Kept = Add("Kept", At(300, 0, 0), 9, 1);
    ASceneTestActor* Leafless = Add("Leafless", At(300, 0, 0), -1, 1);
    Culled->BeyondDetail = 1;
    FLevelSceneContext* C = Context(View.get());
    UpdateZoneVisibleActors(View.get(), &World->RI, C);
    EXPECT_EQ(Indices(C->LooseActors), (std::vector<s32>{Leafless->LevelIndex, Culled->LevelIndex}));
    EXPECT_EQ(Indices(C->LeafActors[9]), (std::vector<s32>{Kept->LevelIndex}));
    EXPECT_EQ(Leafless->DetailAsks, 0) << "an actor without leaves is loose without the detail test";
    EXPECT_EQ(Kept->DetailAsks, 1);

    // The full pass files by leaves, and with the zone switch off no zone
    // hop hides anything.
    World->Level->ZoneDistance[1][1] = 3;
    const s32 Saved = GZoneRenderLists;
    GZoneRenderLists = 1;
    FLevelSceneContext* Filtered = Context(View.get());
    CollectVisibleActors(View.get(), &World->RI, Filtered);
    EXPECT_EQ(Filtered->LeafActors[9], nullptr);
    GZoneRenderLists = 0;
    FLevelSceneContext* Unfiltered = Context(View.get());
    CollectVisibleActors(View.get(), &World->RI, Unfiltered);
    EXPECT_EQ(Indices(Unfiltered->LeafActors[9]), (std::vector<s32>{Kept->LevelIndex, Culled->LevelIndex}));
    EXPECT_EQ(Kept->DetailAsks, 1) << "the full pass has no detail test";
    GZoneRenderLists = Saved;
    ReleaseContexts();
    Mark.Pop();
}

TEST_F(SceneVisibility, AGroupKeepsItsFirst32MembersInActorOrder)
{
    ASceneTestGroup* Group = Add<ASceneTestGroup>("Group", At(0, 0, 0), -1, 0);
    std::vector<ASceneTestMesh*> Members;
    for (s32 i = 0; i < 33; i++)
    {
        std::string Name = "Member" + std::to_string(i);
        ASceneTestMesh* M = Add<ASceneTestMesh>(Name.c_str(), At(0, 0, 0), -1, 0);
        M->StaticMesh = World->Block;
        M->Group = Group;
        Members.push_back(M);
    }
    World->Level->UpdateStaticMeshGroups();
    ASSERT_EQ(Group->Members.Num(), 32);
    EXPECT_EQ(Group->Members[31], Members[31]);
    EXPECT_EQ(Members[32]->Group, nullptr);
    EXPECT_EQ(Members[32]->MotionFlags & (1u << 5), 0u);
    EXPECT_NE(Members[31]->MotionFlags & (1u << 5), 0u);
}

TEST_F(SceneVisibility, TheBspWalkFilesOpaqueActorsAndSortsTranslucentOnesFarToNear)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(At(200, 0, 0));
    ASceneTestActor* Solid = Add("Solid", At(400, 0, 0), 9, 1);
    ASceneTestActor* Near = Add("NearGlass", At(400, 0, 0), 9, 1);
    ASceneTestActor* Far = Add("FarGlass", At(900, 0, 0), 9, 1);
    ASceneTestActor* Behind = Add("Behind", At(-400, 0, 0), 9, 1);
    KeepRecord(Solid, BoxAround(Solid->Location), 0);
    KeepRecord(Near, BoxAround(Near->Location), 1);
    KeepRecord(Far, BoxAround(Far->Location), 1);
    KeepRecord(Behind, BoxAround(Behind->Location), 0);

    FLevelSceneContext* C = Context(View.get());
    UpdateZoneVisibleActors(View.get(), &World->RI, C);
    TraverseSceneBsp(View.get(), &World->RI, C);
    EXPECT_EQ(Actors(C->Frame.ActorItems), (std::vector<AActor*>{Solid}));
    EXPECT_EQ(Indices(C->Frame.IndexedItems), (std::vector<s32>{Far->LevelIndex, Near->LevelIndex}));
    EXPECT_EQ(C->VisibleZoneMask, 2u);
    ReleaseContexts();

    // A higher sort priority draws later, whatever the depth.
    Far->SortPriority = 1;
    C = Context(View.get());
    UpdateZoneVisibleActors(View.get(), &World->RI, C);
    TraverseSceneBsp(View.get(), &World->RI, C);
    EXPECT_EQ(Indices(C->Frame.IndexedItems), (std::vector<s32>{Near->LevelIndex, Far->LevelIndex}));
    ReleaseContexts();
    Mark.Pop();
}

TEST_F(SceneVisibility, ZonesPast64AndTreesDeeperThanTheStackAreRefused)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    // Zone bytes from a damaged map: no bit, no hop entry, no frustum.
    EXPECT_FALSE(IsZoneHiddenFrom(World->Level, 1, 70));
    UModel* Model = World->Model;
    // A chain of 1100 nodes, each the front child of the one before.
    Model->Nodes.Empty();
    Model->Nodes.AddZeroed(1100);
    for (s32 i = 0; i < 1100; i++)
    {
        FModelNode& Node = Model->Nodes[i];
        Node.Plane = {1, 0, 0, -1000.0f - float(i)};
        Node.TouchedZones = 2;
        Node.BackChild = Node.CoplanarChild = Node.BackLeaf = Node.RenderBoundIndex = Node.SurfaceIndex = -1;
        Node.FrontChild = i + 1 < 1100 ? i + 1 : -1;
        Node.FrontLeaf = i + 1 < 1100 ? -1 : 9;
        Node.FrontZone = 70;
        Node.BackZone = 1;
    }
    auto View = Camera(At(200, 0, 0));
    View->Zone = 1;
    FLevelSceneContext* C = Context(View.get());
    std::memset(static_cast<void*>(C->Frame.ItemTable), 0,
                sizeof(void*) * size_t(World->Level->Actors.Num()));
    TraverseSceneBsp(View.get(), &World->RI, C);
    EXPECT_EQ(C->VisibleZoneMask, 2u);
    ReleaseContexts();
    Mark.Pop();
}
} // namespace

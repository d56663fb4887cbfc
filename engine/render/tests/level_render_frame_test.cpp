// The level render frame: the view's fog (a volume's override, the zone's
// distance and height fog), light linking by an actor's own lights, render
// mode 11 as a flat mode-5 frame, the
// translucent pass's order (draw-last actors last in reverse, late-unfogged
// ones twice in fog), the nested-view caches over three frames (only
// persistent records kept), screen sprites (no index source left set, their
// texture corners), and the BSP pass's sky and portal surfaces.
#include "engine/render/level_render_frame.h"

#include "core/base/program_variant.h"
#include "core/tests/support/object_fixture.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/render/polys.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Runs the frame's passes against a small built world and a fake render interface, then checks the
// calls and actors those two recorded. Some tests render a whole view. Others make a scene context
// with Context, fill its lists by hand and run a single pass on it. Such a context and its nodes
// live in scene memory, so these tests open a mark first, release the context, and pop the mark
// last. Globals that steer the frame outlive a test and are put back by the fixture or by the test
// that changed them.
constexpr u32 kFrameRenderable = 1u << 13;  // ListFlags
constexpr u32 kFrameKeepsRecord = 1u << 15; // RuntimeFlags
constexpr u32 kFrameDrawLast = 1u << 2;     // MotionFlags
constexpr u32 kFrameLateUnfogged = 1u << 9; // AttachFlags
// This bit and the next one belong to a model surface's SurfaceFlags, not to an actor's flag
// words.
constexpr u32 kFrameSkyPoly = 1u << 7;
constexpr u32 kFramePortalPoly = 1u << 26;

class AFrameTestMesh : public TNeutralActorSlots<AStaticMeshActor>
{
    DECLARE_CLASS(AFrameTestMesh, AStaticMeshActor, 0, Core)
public:
    AFrameTestMesh() {}
    // The qualified call goes straight to UObject, so the load steps of the actor classes in
    // between are skipped for an actor built by hand.
    void FinishLoad() override { UObject::FinishLoad(); }
};

class AFrameTestLight : public TNeutralActorSlots<ALight>
{
    DECLARE_CLASS(AFrameTestLight, ALight, 0, Core)
public:
    AFrameTestLight() {}
    void FinishLoad() override { UObject::FinishLoad(); }
};

class AFrameTestPawn : public TNeutralActorSlots<APawn>
{
    DECLARE_CLASS(AFrameTestPawn, APawn, 0, Core)
public:
    AFrameTestPawn() {}
};

FVector P3(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}

// Gives each test a new world and resets the three frame globals on both sides of it, so that a
// remembered zone or flat frame cannot leak from one test into the next. Actors made by Mesh sit
// in leaf 9 of zone 1, which the light and zone tests rely on.
class LevelRenderFrame : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        World = std::make_unique<FRenderViewWorld>(Outer(), "LF");
        World->UseLeaves();
        World->Level->NearbyListDirty = 1;
        GRememberedViewZone = 0;
        GLastSkyZone = nullptr;
        GFlatFrame = 0;
    }
    // Frees the render records that frames left on the actors. This has to come before
    // World.reset, which takes away the level whose actor list is walked here. RenderProxy must
    // hold a heap record or null by now, because a record from scene memory cannot go through
    // operator delete.
    void TearDown() override
    {
        for (AActor* Actor : World->Level->Actors)
            if (Actor && Actor->RenderProxy)
            {
                FActorRenderRecord* Record = static_cast<FActorRenderRecord*>(Actor->RenderProxy);
                FLightNode* Node = Record->PersistentLights;
                while (Node)
                {
                    // Next is read before the delete, since the node is gone afterwards.
                    FLightNode* Next = Node->Next;
                    delete Node;
                    Node = Next;
                }
                // Destructor and memory release are separate steps, matching records built by
                // placement new on raw operator new, as the zone switch test does.
                Record->~FActorRenderRecord();
                ::operator delete(Actor->RenderProxy);
                Actor->RenderProxy = nullptr;
            }
        GRememberedViewZone = 0;
        GLastSkyZone = nullptr;
        GFlatFrame = 0;
        World.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("LevelFrameTests", 1)); }

    // A zero rotation looks along +X, so a camera at x = 200 has the meshes at x = 300 ahead of
    // it. The view borrows the world's viewport and controller and must be destroyed before
    // TearDown drops the world.
    std::unique_ptr<FCameraRenderView> Camera(const FVector& Location)
    {
        return std::make_unique<FCameraRenderView>(World->Viewport, World->Controller, Location, FRotator{},
                                                   90.0f);
    }
    // A drawn static-mesh actor at Location in leaf 9 (zone 1).
    // A script class below AFrameTestMesh (Class) makes the actor one of it.
    AFrameTestMesh* Mesh(const char* Name, const FVector& Location, UClass* Class = nullptr)
    {
        AFrameTestMesh* A = nullptr;
        if (Class)
        {
            // The builder creates actors by their C++ type, so a class made at run time goes
            // through CreateObject instead. The cast holds only when Class derives from
            // AFrameTestMesh and uses its constructor, as MakeViewItemClass arranges.
            A = static_cast<AFrameTestMesh*>(
                UObject::CreateObject(Class, Outer(), FName::FromText(Name, 1), 0, nullptr, GErrorDevice, 0));
            A->Level = World->Level;
            A->LevelInfo = World->Info;
            // LevelIndex must equal the actor's slot in Level->Actors, because the frame's item
            // table is indexed by it.
            A->LevelIndex = World->Level->Actors.AddItem(A);
            World->Level->MoveToTickRow(A, A->LevelIndex, -1, 2);
        }
        else
            A = World->Builder.AddActor<AFrameTestMesh>(Name);
        World->MakeDrawn(A);
        A->Location = Location;
        A->DrawScale = 1.0f;
        A->DrawScale3D = P3(1, 1, 1);
        A->ZoneNumber = 1;
        A->ListFlags |= kFrameRenderable;
        A->RenderLeaves.AddItem(9);
        return A;
    }
    // A context made by the frame's own set-up for View.
    FLevelSceneContext* Context(FLevelRenderView* View)
    {
        // The context is attached to the view before set-up runs, and stays in use until the test
        // passes it to ReleaseSceneContext.
        FLevelSceneContext* C = AllocateSceneContext();
        View->SceneContext = C;
        EXPECT_EQ(InitSceneContext(View, &World->RI, C), 0);
        // One slot is cleared for each actor in the level at this moment. Actors must therefore be
        // added before Context is called, or their LevelIndex would lie past the cleared part.
        std::memset(static_cast<void*>(C->Frame.ItemTable), 0,
                    sizeof(void*) * size_t(World->Level->Actors.Num()));
        return C;
    }
    // Puts the index at the head of the list, so the last one pushed is the first one drawn. The
    // node comes from scene memory and is valid until the caller's mark is popped.
    static void PushIndex(FRenderIndexNode*& Head, s32 Index)
    {
        auto* Node =
            reinterpret_cast<FRenderIndexNode*>(SceneMemoryStack::Allocate(sizeof(FRenderIndexNode)));
        Node->Index = Index;
        Node->Next = Head;
        Head = Node;
    }

    std::unique_ptr<FRenderViewWorld> World;
};

TEST_F(LevelRenderFrame, RenderModeElevenDrawsAFlatModeFiveFrameAndReadsElevenAfter)
{
    World->Controller->ViewRenderMode = 11;
    auto View = Camera(P3(200, 0, 0));
    View->Render(&World->RI, 1);
    EXPECT_EQ(World->Calls.LevelFrames, 1) << "the full frame of mode 5";
    EXPECT_EQ(View->FlatFrame, 1);
    EXPECT_EQ(World->RI.CountOf(83), 1) << "the flat colour";
    EXPECT_EQ(World->Controller->ViewRenderMode, 11);
    EXPECT_EQ(GFlatFrame, 0) << "cleared at the end of the full frame";

    // The same view is drawn again, so its FlatFrame has to be worked out anew for each render and
    // not kept from the mode 11 frame.
    World->Controller->ViewRenderMode = 5;
    World->RI.Calls.clear();
    View->Render(&World->RI, 1);
    EXPECT_EQ(View->FlatFrame, 0);
    EXPECT_EQ(World->RI.CountOf(83), 0);
}

// The level info's view-rotation effect steps once per rendered view while
// its running bit (0x4) is set, and not at all without it.
TEST_F(LevelRenderFrame, EachViewStepsTheViewRotationEffectWhileItRuns)
{
    ASSERT_EQ(World->Level->LevelInfoActor(), World->Info);
    const FRotator SavedEffect = GViewRotationEffect;
    ALevelInfo* Info = World->Info;
    // 0.0105 s is 10.5 ms, which counts as 10 whole milliseconds. The extra half keeps a float
    // rounding error from turning the step into 9.
    Info->FrameDeltaTime = 0.0105f; // 10 ms a step
    Info->RotationEffectType = 2;   // roll ramp
    Info->RotationEffectStep = 3;
    Info->RotationEffectAngle = 1000;
    Info->RotationEffectPhase = 0;
    Info->RotationEffectTime = 0;
    Info->RotationEffectRotation = {0, 0, 0};
    Info->RotationEffectFlags = 0x4;
    auto View = Camera(P3(200, 0, 0));
    View->Render(&World->RI, 1);
    View->Render(&World->RI, 1);
    // Two renders of 10 ms make 20, and 20 ms at a step of 3 gives the roll of 60 below.
    EXPECT_EQ(Info->RotationEffectTime, 20);
    EXPECT_EQ(GViewRotationEffect.Roll, 60);

    Info->RotationEffectFlags = 0;
    View->Render(&World->RI, 1);
    EXPECT_EQ(Info->RotationEffectTime, 20);
    // The effect is a global that the fixture does not reset, so the value from before the test is
    // put back here.
    GViewRotationEffect = SavedEffect;
}

TEST_F(LevelRenderFrame, TranslucentDrawLastActorsComeLastReversedAndLateUnfoggedOnesTwiceInFog)
{
    // Scene memory taken from here on, including the records and index nodes below, is given back
    // by Mark.Pop.
    FSceneMemoryMark Mark(GSceneMemoryStack);
    AFrameTestMesh* Last1 = Mesh("Last1", P3(300, 0, 0));
    AFrameTestMesh* Plain1 = Mesh("Plain1", P3(300, 0, 0));
    AFrameTestMesh* Last2 = Mesh("Last2", P3(300, 0, 0));
    AFrameTestMesh* Late = Mesh("Late", P3(300, 0, 0));
    AFrameTestMesh* Plain2 = Mesh("Plain2", P3(300, 0, 0));
    Last1->MotionFlags |= kFrameDrawLast;
    Last2->MotionFlags |= kFrameDrawLast;
    Late->AttachFlags |= kFrameLateUnfogged;
    // Bit 0x4 turns the zone's distance fog on. Without it the late-unfogged actor has no reason
    // to be drawn a second time.
    World->FrontZone->ZoneFlags |= 0x4;

    auto View = Camera(P3(200, 0, 0));
    FLevelSceneContext* C = Context(View.get());
    // The list in drawing order: Last1, Plain1, Last2, Late, Plain2.
    for (AFrameTestMesh* A : {Plain2, Late, Last2, Plain1, Last1})
    {
        // The record is built in scene memory and never destroyed. It goes away with the mark and
        // must not be stored in the actor's RenderProxy, which TearDown would delete.
        FActorRenderRecord* Record =
            new (SceneMemoryStack::Allocate(sizeof(FActorRenderRecord))) FActorRenderRecord(A);
        Record->Update(1);
        C->Frame.ItemTable[A->LevelIndex] = Record;
        PushIndex(C->Frame.IndexedItems, A->LevelIndex);
    }
    // ~0 is -1 as a signed index. Pushed last, it stands at the head, so the pass meets it first
    // and must carry on to the actors behind it.
    PushIndex(C->Frame.IndexedItems, ~0); // a surface entry is passed over
    RenderTranslucentItems(C);
    // From Last1, Plain1, Last2, Late, Plain2 the first walk draws Plain1, Late and Plain2. Late
    // then comes again without fog, and the held-back Last1 and Last2 follow in reverse.
    EXPECT_EQ(World->Calls.DrawnActors, (std::vector<AActor*>{Plain1, Late, Plain2, Late, Last2, Last1}));

    // Without fog the late-unfogged actor is an ordinary one.
    World->FrontZone->ZoneFlags &= ~0x4u;
    World->Calls.DrawnActors.clear();
    RenderTranslucentItems(C);
    EXPECT_EQ(World->Calls.DrawnActors, (std::vector<AActor*>{Plain1, Late, Plain2, Last2, Last1}));
    ReleaseSceneContext(C);
    Mark.Pop();
}

TEST_F(LevelRenderFrame, NestedViewCachesKeepPersistentRecordsAcrossFrames)
{
    ATestLevelInfo* Sky = new (Outer(), FName::FromText("LFSky", 1)) ATestLevelInfo;
    // Raising the zone count to 3 makes index 2 a valid zone, the one the nested view below is
    // opened on.
    World->Model->ZoneCount = 3;
    World->Model->Zones[2].ZoneActor = Sky;
    Sky->Location = P3(5000, 0, 0);
    AFrameTestMesh* Cloud = Mesh("Cloud", P3(5300, 0, 0));
    ASSERT_EQ(Cloud->RenderProxy, nullptr) << "no persistent record of its own";
    auto Parent = Camera(P3(200, 0, 0));

    for (s32 Frame = 0; Frame < 3; Frame++)
    {
        // A new view is made for every frame, so what carries over from one frame to the next is
        // the level's own cache.
        FSubLevelRenderView SkyView(Parent.get(), 2);
        u8* const Top = GSceneMemoryStack.Top;
        SkyView.Render(&World->RI, 0);
        // The nested render must hand back all the scene memory it took, otherwise a sky seen
        // every frame would eat into its parent's share.
        EXPECT_EQ(GSceneMemoryStack.Top, Top);
        // The count stays at 1 through all three frames, so later frames use the entry and do not
        // append the mesh again.
        ASSERT_EQ(World->Level->NestedStaticMeshes.Num(), 1) << "frame " << Frame;
        EXPECT_EQ(World->Level->NestedStaticMeshes[0], Cloud->RenderProxy)
            << "the cache holds the actor's own heap record, never a frame's";
        // Scribble over the freed scene memory: a cached frame record would
        // now draw garbage.
        if (GSceneMemoryStack.Top)
            std::memset(GSceneMemoryStack.Top, 0xCD, size_t(GSceneMemoryStack.End - GSceneMemoryStack.Top));
    }
    // Once per frame, also in the frames after the scribble, which shows that the cached record
    // did not live in scene memory.
    EXPECT_EQ(World->Calls.DrawnActors, (std::vector<AActor*>{Cloud, Cloud, Cloud}));
}

TEST_F(LevelRenderFrame, ANestedViewWithNothingToCacheLeavesOneNullEntry)
{
    ATestLevelInfo* Sky = new (Outer(), FName::FromText("LFSky", 1)) ATestLevelInfo;
    World->Model->ZoneCount = 3;
    World->Model->Zones[2].ZoneActor = Sky;
    auto Parent = Camera(P3(200, 0, 0));
    FSubLevelRenderView SkyView(Parent.get(), 2);
    SkyView.Render(&World->RI, 1);
    // The null entry makes the list non-empty. That is how a cache built with nothing in it
    // differs from one not built yet, and it spares the next render the passes.
    ASSERT_EQ(World->Level->NestedStaticMeshes.Num(), 1);
    EXPECT_EQ(World->Level->NestedStaticMeshes[0], nullptr);
    const s32 Before = World->RI.CountOf(84);
    SkyView.Render(&World->RI, 1);
    EXPECT_EQ(World->RI.CountOf(84), Before) << "the cache is drawn: no passes";
}

TEST_F(LevelRenderFrame, ScreenSpritesClearTheIndexSourceAndMapTheirCorners)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(P3(200, 0, 0));
    FLevelSceneContext* C = Context(View.get());
    FScreenSprite Sprite{};
    Sprite.CentreX = 100.0f;
    Sprite.CentreY = 50.0f;
    Sprite.HalfSize = 10.0f;
    Sprite.Depth = 0.5f;
    Sprite.Rotation = -90.0f; // negative: not rotated
    // The context points at a local variable, so Sprite has to live until the pass has run.
    C->ScreenSprites = &Sprite;
    World->RI.Calls.clear();
    RenderScreenSprites(View.get());
    const auto& Calls = World->RI.Calls;
    // In the recorded call numbers 36 is the draw and 35 clears the index source. The search for
    // 35 stops at Draw, so a clear that came after the draw would not count.
    const auto Draw = std::find(Calls.begin(), Calls.end(), 36);
    ASSERT_NE(Draw, Calls.end());
    EXPECT_NE(std::find(Calls.begin(), Draw, 35), Draw) << "the index source is cleared before the draw";
    ASSERT_EQ(World->RI.Primitives.size(), 1u);
    EXPECT_EQ(World->RI.Primitives[0].Type, 2);
    EXPECT_EQ(World->RI.Primitives[0].Count, 2);
    // Four vertices of 48 bytes make 192. This is an ASSERT because the copy below reads that many
    // bytes.
    ASSERT_EQ(World->RI.DrawnBytes.size(), 192u);
    // Mirrors the vertex the pass sends: 16 bytes of position, 4 of colour, 16 of texture
    // coordinates and 12 of padding, 48 in all. A change to the sprite vertex needs the same
    // change here.
    struct FSeen
    {
        float X, Y, Z, W;
        u32 Color;
        float U, V, U2, V2, Pad[3];
    };
    FSeen V[4];
    std::memcpy(V, World->RI.DrawnBytes.data(), sizeof(V));
    // The centre less the half size gives this corner: 100 - 10 = 90 and 50 - 10 = 40. Vertex 2
    // lies on the other side at 100 + 10 = 110.
    EXPECT_EQ(V[0].X, 90.0f);
    EXPECT_EQ(V[0].Y, 40.0f);
    EXPECT_EQ(V[2].X, 110.0f);
    EXPECT_EQ(V[0].U, 0.0f);
    EXPECT_EQ(V[1].U, 1.0f);
    EXPECT_EQ(V[0].V, 1.0f) << "flip flags clear: the -Y corners get V = 1";
    EXPECT_EQ(V[3].V, 0.0f);
    ReleaseSceneContext(C);
    Mark.Pop();
}

TEST_F(LevelRenderFrame, SkySurfacesMakeOneSkyViewAndPortalsNeedTwoZones)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    UModel* Model = World->Model;
    ATestLevelInfo* Sky = new (Outer(), FName::FromText("LFSky", 1)) ATestLevelInfo;
    Model->ZoneCount = 4;
    Model->Zones[3].ZoneActor = Sky;
    Sky->ZoneNumber = 3;
    World->FrontZone->SkyZone = Sky;
    GRememberedViewZone = 1;
    // Two sky surfaces on coplanar nodes at x = 100, seen from the front.
    Model->Surfaces.AddZeroed(2);
    Model->Surfaces[0].SurfaceFlags = Model->Surfaces[1].SurfaceFlags = kFrameSkyPoly;
    Model->Nodes[0].SurfaceIndex = 0;
    Model->Nodes[0].PolygonSphere = {300.0f, 0.0f, 0.0f, 50.0f};
    Model->Nodes[0].CoplanarChild = Model->Nodes.AddZeroed();
    // The reference is taken after AddZeroed, which may have moved the node array.
    FModelNode& Coplanar = Model->Nodes[1];
    Coplanar = Model->Nodes[0];
    Coplanar.SurfaceIndex = 1;
    // The copy above also brought over node 0's child index, which is this node itself. Left in
    // place, the coplanar chain would loop on node 1 for ever.
    Coplanar.CoplanarChild = -1;
    Coplanar.BackLeaf = Coplanar.FrontLeaf = -1;

    auto View = Camera(P3(200, 0, 0));
    View->Zone = 1;
    FLevelSceneContext* C = Context(View.get());
    TraverseSceneBsp(View.get(), &World->RI, C);
    ASSERT_NE(C->Frame.OverlayItems, nullptr);
    // Both coplanar surfaces ask for the same sky zone, so the second must find the view already
    // made for it.
    EXPECT_EQ(C->Frame.OverlayItems->Next, nullptr) << "one sky view for the zone";
    EXPECT_EQ(static_cast<FLevelRenderView*>(C->Frame.OverlayItems->View)->Zone, 3);
    EXPECT_EQ(C->SurfaceDraws[0], nullptr) << "a sky surface with a sky zone is not drawn";
    ReleaseSceneContext(C);

    // A portal surface whose two zone bytes are equal adds no frustum.
    Model->Surfaces[0].SurfaceFlags = Model->Surfaces[1].SurfaceFlags = kFramePortalPoly;
    Model->Nodes[0].BackZone = Model->Nodes[0].FrontZone = Model->Nodes[1].BackZone =
        Model->Nodes[1].FrontZone = 1;
    AActor* Brush = World->Builder.AddActor("PortalBrush");
    Brush->DrawScale = 1.0f;
    Brush->DrawScale3D = P3(1, 1, 1);
    // A portal's outline is read from its brush's polygons, so the brush needs a model with a
    // polygon list of its own.
    Brush->Brush = new (Outer(), FName::FromText("LFPortalModel", 1)) UModel;
    Brush->Brush->Polys = new (Outer(), FName::FromText("LFPortalPolys", 1)) UPolys;
    FPolygon& Poly = Brush->Brush->Polys->Polygons[Brush->Brush->Polys->Polygons.AddZeroed()];
    Poly.NumVertices = 4;
    Poly.Normal = P3(1, 0, 0);
    // Y and Z of a square 100 units wide, placed at x = 300 in front of the camera.
    const float Corners[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
    for (s32 i = 0; i < 4; i++)
        Poly.Vertices[i] = P3(300, Corners[i][0], Corners[i][1]);
    Model->Surfaces[0].Actor = Model->Surfaces[1].Actor = Brush;
    // Sharing one surface between two nodes makes the walk meet the portal twice, which the
    // once-a-frame check further down depends on.
    Model->Nodes[1].SurfaceIndex = 0; // the same portal surface on both nodes
    FLevelSceneContext* Equal = Context(View.get());
    TraverseSceneBsp(View.get(), &World->RI, Equal);
    // The mask has one bit per zone. Bit 1 alone means that the walk never left the view's own
    // zone.
    EXPECT_EQ(Equal->VisibleZoneMask, u64(1) << 1);
    for (s32 Z = 0; Z < SCENE_MAX_ZONES; Z++)
        if (Z != 1)
        {
            EXPECT_EQ(Equal->ZoneFrustums[Z].IncludeList, nullptr) << Z;
        }
    ReleaseSceneContext(Equal);

    // With zone 2 behind it, the portal seen from zone 1 opens zone 2 once.
    Model->Nodes[0].BackZone = Model->Nodes[1].BackZone = 2;
    FLevelSceneContext* Open = Context(View.get());
    TraverseSceneBsp(View.get(), &World->RI, Open);
    // Bits 1 and 2 together, 2 | 4 = 6: the view's zone and the one behind the portal.
    EXPECT_EQ(Open->VisibleZoneMask, (u64(1) << 1) | (u64(1) << 2));
    ASSERT_NE(Open->ZoneFrustums[2].IncludeList, nullptr);
    // A second frustum in the list would mean that the surface had been added again through its
    // coplanar node.
    EXPECT_EQ(Open->ZoneFrustums[2].IncludeList->Next, nullptr) << "each portal surface once a frame";
    ReleaseSceneContext(Open);
    Mark.Pop();
}
} // namespace

namespace
{
TEST_F(LevelRenderFrame, WithoutTheZoneSwitchEveryViewTakesTheFullPassUnfiltered)
{
    AFrameTestMesh* Far = Mesh("FarZoneMesh", P3(300, 0, 0));
    Far->RuntimeFlags |= kFrameKeepsRecord;
    // Raw operator new plus placement new matches the way TearDown destroys the record.
    auto* Record = new (::operator new(sizeof(FActorRenderRecord))) FActorRenderRecord(Far);
    // A box reaching 10 units around the mesh at x = 300, well ahead of the camera, so the view
    // itself gives no reason to leave the mesh out.
    Record->WorldBox.Min = P3(290, -10, -10);
    Record->WorldBox.Max = P3(310, 10, 10);
    Record->WorldBox.IsValid = 1;
    Far->RenderProxy = Record;
    World->Level->ZoneDistance[1][1] = 3; // the zone hides itself: only the zone pass looks
    const s32 Saved = GZoneRenderLists;

    GZoneRenderLists = 1;
    auto View = Camera(P3(200, 0, 0));
    ASSERT_EQ(View->Zone, 1);
    View->Render(&World->RI, 1);
    EXPECT_TRUE(World->Calls.DrawnActors.empty()) << "the zone pass leaves out a hidden zone";

    GZoneRenderLists = 0;
    View->Render(&World->RI, 1);
    EXPECT_EQ(World->Calls.DrawnActors, std::vector<AActor*>{Far});
    // The switch is global and not among those the fixture resets.
    GZoneRenderLists = Saved;
}
} // namespace

namespace
{
TEST_F(LevelRenderFrame, TheViewTargetsVolumeOverridesTheZonesFogAndHeightFogFollowsTheZone)
{
    constexpr u32 kFogPermit = 1u << 19;
    AZoneInfo* Zone = World->FrontZone;
    Zone->ZoneFlags |= 0x4;
    Zone->FogColor = {1, 2, 3, 255};
    Zone->FogNear = 40.0f;
    Zone->FogFar = 400.0f;
    Zone->HeightFogFlags = 1;
    const float Height[6] = {1, 2, 3, 4, 5, 6};
    std::copy(Height, Height + 6, Zone->HeightFog);
    Zone->HeightFogColor = {9, 8, 7, 6};
    World->Controller->RenderOptions |= kFogPermit;
    ATestPhysicsVolume* Volume = World->Builder.AddActor<ATestPhysicsVolume>("FogVolume");
    Volume->FogFlags = PVF_FogOverride;
    Volume->FogColor = {50, 60, 70, 255};
    Volume->FogStart = 100.0f;
    Volume->FogEnd = 900.0f;
    AFrameTestPawn* Pawn = World->Builder.AddActor<AFrameTestPawn>("FogPawn");
    // The pawn stands in the fog volume too, so the case without a view volume shows that its
    // PhysicsVolume is ignored.
    Pawn->PhysicsVolume = Volume; // a pawn's fog comes from its view volume alone
    AActor* Walker = World->Builder.AddActor("FogWalker");
    Walker->PhysicsVolume = Volume;
    auto View = Camera(P3(200, 0, 0));
    ASSERT_EQ(View->Zone, 1);

    struct FCase
    {
        const char* What;
        AActor* Target;
        APhysicsVolume* ViewVolume;
        u32 VolumeFlags;
        bool bOverride;
    };
    // The override needs both a volume that counts for the target and the override bit on that
    // volume. Each false case lacks one of them.
    const FCase Cases[] = {
        {"no view target", nullptr, nullptr, PVF_FogOverride, false},
        {"an actor in the fog volume", Walker, nullptr, PVF_FogOverride, true},
        {"an actor in a volume without the override", Walker, nullptr, 0, false},
        {"a pawn without a view volume", Pawn, nullptr, PVF_FogOverride, false},
        {"a pawn viewing through the fog volume", Pawn, Volume, PVF_FogOverride, true},
    };
    for (const FCase& Case : Cases)
    {
        World->Controller->ViewTarget = Case.Target;
        Pawn->ViewVolume = Case.ViewVolume;
        // All cases share one volume, so its flags are set again every time and do not linger from
        // the case before.
        Volume->FogFlags = Case.VolumeFlags;
        // With the logs emptied, Fog[0] is the first fog call of this render and the count of call
        // 29, the height fog, starts at 0.
        World->RI.Fog.clear();
        World->RI.Calls.clear();
        View->Render(&World->RI, 1);
        ASSERT_FALSE(World->RI.Fog.empty()) << Case.What;
        const FFakeRenderInterface::FFogCall& First = World->RI.Fog[0];
        EXPECT_EQ(First.Enabled, 1) << Case.What;
        if (Case.bOverride)
        {
            EXPECT_EQ(First.Color, Volume->FogColor) << Case.What;
            EXPECT_EQ(First.Start, 100.0f) << Case.What;
            EXPECT_EQ(First.End, 900.0f) << Case.What;
            EXPECT_EQ(World->RI.CountOf(29), 0) << Case.What << ": the zone's fog is not looked at";
            continue;
        }
        EXPECT_EQ(First.Color, Zone->FogColor) << Case.What;
        EXPECT_EQ(First.Start, 40.0f) << Case.What;
        EXPECT_EQ(First.End, 400.0f) << Case.What;
        ASSERT_EQ(World->RI.CountOf(29), 1) << Case.What;
        EXPECT_EQ(World->RI.HeightFogEnabled, 1) << Case.What;
        EXPECT_TRUE(std::equal(Height, Height + 6, World->RI.HeightFogValues)) << Case.What;
        EXPECT_EQ(World->RI.HeightFogColor, Zone->HeightFogColor) << Case.What;
    }

    // Without the controller's permit the zone's fog and height fog go off.
    World->Controller->ViewTarget = nullptr;
    World->Controller->RenderOptions &= ~kFogPermit;
    World->RI.Fog.clear();
    View->Render(&World->RI, 1);
    ASSERT_FALSE(World->RI.Fog.empty());
    // The fog call is still made but says off, so fog left on by an earlier frame does not stay.
    EXPECT_EQ(World->RI.Fog[0].Enabled, 0);
    // The last case that sent height fog left this at 1 and the override case sent none, so the 0
    // comes from a call made by this render.
    EXPECT_EQ(World->RI.HeightFogEnabled, 0);
    // Nor is height fog sent for a zone without its bit.
    Zone->HeightFogFlags = 0;
    World->RI.Calls.clear();
    View->Render(&World->RI, 1);
    // Unlike the missing permit, which sends an off, a zone without the bit sends no height fog
    // call at all.
    EXPECT_EQ(World->RI.CountOf(29), 0);
}

TEST_F(LevelRenderFrame, AnActorsOwnLightsReplaceItsLeavesLightsAndAreEachLinkedOnce)
{
    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto MakeLight = [&](const char* Name, bool bRecord)
    {
        AFrameTestLight* L = World->Builder.AddActor<AFrameTestLight>(Name);
        L->LightType = 1;
        L->LightBrightness = 255;
        L->Location = P3(310, 0, 0);
        L->RuntimeFlags |= 0xFF | (1u << 10); // reaches the frame's moving actors
        // The record is a plain heap object held by the light. TearDown does not free it, so the
        // loop at the end of the test does.
        if (bRecord) L->LightRecord = new FLightRenderRecord(L);
        return L;
    };
    AFrameTestLight* Leaf = MakeLight("LeafLamp", true);
    AFrameTestLight* Listed = MakeLight("ListedLamp", true);
    AFrameTestLight* Unmade = MakeLight("UnmadeLamp", false);
    AFrameTestMesh* Lit = Mesh("LitMesh", P3(300, 0, 0));
    Lit->DrawType = DT_Mesh; // not static: every light kind reaches it
    Lit->RuntimeFlags |= 0xFF;
    // The list holds a null, a light without a record and the same light again, to show that nulls
    // are passed over and repeats are linked once.
    Lit->OwnLights.AddItem(nullptr);
    Lit->OwnLights.AddItem(Unmade);
    Lit->OwnLights.AddItem(Listed);
    Lit->OwnLights.AddItem(Unmade);

    auto View = Camera(P3(200, 0, 0));
    FLevelSceneContext* C = Context(View.get());
    C->LeafLights = reinterpret_cast<FLightNode**>(
        SceneMemoryStack::Allocate(s32(sizeof(FLightNode*)) * World->Model->Leaves.Num()));
    // Scene memory comes uncleared, and a leaf without lights must have a null head.
    std::memset(static_cast<void*>(C->LeafLights), 0,
                sizeof(FLightNode*) * size_t(World->Model->Leaves.Num()));
    FLightNode LeafNode{Leaf->LightRecord, nullptr};
    // Leaf 9 is the leaf that Mesh puts its actors in, so this light reaches Lit through its leaf.
    // LeafNode is a local and has to outlive the LinkActorLights calls.
    C->LeafLights[9] = &LeafNode;
    // Collects the actors of the linked lights and sorts them by address, so the checks depend on
    // which lights are linked and not on their order.
    auto Linked = [](const FActorRenderRecord* Record)
    {
        std::vector<AActor*> Out;
        for (FLightNode* Node = Record->Lights; Node; Node = Node->Next)
            Out.push_back(Node->Light->Actor);
        std::sort(Out.begin(), Out.end());
        return Out;
    };

    FActorRenderRecord* Record = MakeTransientRecord(Lit);
    LinkActorLights(C, Record);
    ASSERT_NE(Unmade->LightRecord, nullptr) << "a listed light without a record gets one";
    std::vector<AActor*> Expected{Unmade, Listed};
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Linked(Record), Expected) << "its own lights once each, not the leaf's";

    // With the list empty the actor takes its leaves' lights again.
    Lit->OwnLights.Empty();
    // A new record is made because the first one already carries its linked lights.
    FActorRenderRecord* Next = MakeTransientRecord(Lit);
    LinkActorLights(C, Next);
    EXPECT_EQ(Linked(Next), std::vector<AActor*>{Leaf});

    // The no-dynamic-light flag takes none of either.
    Lit->OwnLights.AddItem(Listed);
    Lit->MotionFlags |= 1u << 6;
    FActorRenderRecord* Dark = MakeTransientRecord(Lit);
    LinkActorLights(C, Dark);
    // The own list holds Listed and the leaf still holds Leaf, so an empty result shows that the
    // flag shuts out both sources.
    EXPECT_EQ(Dark->Lights, nullptr);

    ReleaseSceneContext(C);
    Mark.Pop();
    for (AFrameTestLight* L : {Leaf, Listed, Unmade})
    {
        // This also frees the record that LinkActorLights made for Unmade. The pointer is then
        // cleared so that nothing finds a deleted record when the world goes down.
        delete L->LightRecord;
        L->LightRecord = nullptr;
    }
}
} // namespace

namespace
{
// A player controller whose view-item virtual hands out Items and counts the
// asks.
class AViewItemTestController : public TNeutralActorSlots<APlayerController>
{
    DECLARE_CLASS(AViewItemTestController, APlayerController, 0, Core)
public:
    AViewItemTestController() {}
    // Replaces whatever the caller's list held with a copy of Items, null entries included, and
    // counts the call so a test can tell who was asked.
    void GetViewActors(TArray<AActor*>& Actors) override
    {
        Asked++;
        Actors = Items;
    }
    TArray<AActor*> Items;
    s32 Asked = 0;
};

// The game's view-item class as script declares it: the mesh actor with its
// placement fields (scale and offset vectors, a rotator, the flag word).
UClass* MakeViewItemClass(UObject* Outer)
{
    // Tail points at the link to fill and not at a field, so an empty list and a long one are
    // handled alike. Appending at the end keeps the order of declaration.
    auto Append = [](UStruct* Owner, UField* Field)
    {
        UField** Tail = &Owner->Children;
        while (*Tail)
            Tail = &(*Tail)->Next;
        *Tail = Field;
    };
    auto Field = [&](UClass* Type, UStruct* Owner, const char* Name)
    {
        UProperty* Property = CreateObject<UProperty>(Type, Owner, FName::FromText(Name, 1), 0);
        Property->ArrayDim = 1;
        Append(Owner, Property);
        return Property;
    };
    FArchive Layout;
    // Builds a struct whose members share one type and lays it out at once. Its size must be known
    // before the class that contains it is laid out.
    auto Struct = [&](const char* Name, UClass* Type, std::initializer_list<const char*> Members)
    {
        UStruct* Made = CreateObject<UStruct>(UStruct::StaticClass(), Outer, FName::FromText(Name, 1), 0);
        for (const char* Member : Members)
            Field(Type, Made, Member);
        Made->LayoutProperties(Layout, 1);
        return Made;
    };
    UStruct* Vector = Struct("ViewItemVector", UFloatProperty::StaticClass(), {"X", "Y", "Z"});
    UStruct* Rotator = Struct("ViewItemRotator", UIntProperty::StaticClass(), {"Pitch", "Yaw", "Roll"});
    UClass* Class =
        CreateObject<UClass>(UClass::StaticClass(), Outer, FName::FromText("ViewItemClass", 1), 0);
    // The parent is set before LayoutProperties runs, because the new fields have to come after
    // the bytes of the C++ mesh actor and not on top of them.
    Class->SuperField = AFrameTestMesh::StaticClass();
    Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;
    // Borrowing the mesh's constructor makes every object of this class a real AFrameTestMesh,
    // which the cast in Mesh relies on.
    Class->ClassConstructor = AFrameTestMesh::StaticClass()->ClassConstructor;
    static_cast<UStructProperty*>(Field(UStructProperty::StaticClass(), Class, "ItemScale"))->Struct = Vector;
    static_cast<UStructProperty*>(Field(UStructProperty::StaticClass(), Class, "ItemOffset"))->Struct =
        Vector;
    static_cast<UStructProperty*>(Field(UStructProperty::StaticClass(), Class, "ItemRotation"))->Struct =
        Rotator;
    Field(UIntProperty::StaticClass(), Class, "ItemFlags");
    // Runs once all four fields are in the list and the three struct fields know their struct.
    // SetViewItemField writes at the offsets worked out here.
    Class->LayoutProperties(Layout, 1);
    Class->Defaults = AFrameTestMesh::StaticClass()->Defaults;
    return Class;
}

// Finds the field by name and copies the raw bytes of Value to its offset in the actor. T must
// have the field's exact size and layout, as nothing is converted or checked. A failed ASSERT
// leaves this helper but not the test that called it.
template <class T> void SetViewItemField(AActor* Item, const char* Name, const T& Value)
{
    const UProperty* Property = FindFieldOfClass<UProperty>(Item->Class, FName::FromText(Name, 1));
    ASSERT_NE(Property, nullptr) << Name;
    std::memcpy(reinterpret_cast<u8*>(Item) + Property->Offset, &Value, sizeof(T));
}

// Gives a view item of the game's class its placement: at the near
// distance ahead, doubled along X.
void PlaceNearViewItem(AFrameTestMesh* Item)
{
    // Plain arrays of three floats match the 12-byte script vector. An FVector has a fourth float,
    // so copying one would run 4 bytes into the next field.
    const float Scale[3] = {2.0f, 1.0f, 1.0f};
    // With the flag word at 1 these values must not show up in the result: the test expects the
    // near distance in their place.
    const float Offset[3] = {5.0f, 6.0f, 7.0f};
    SetViewItemField(Item, "ItemScale", Scale);
    SetViewItemField(Item, "ItemOffset", Offset);
    SetViewItemField(Item, "ItemRotation", FRotator{});
    SetViewItemField(Item, "ItemFlags", u32(1));
}

TEST_F(LevelRenderFrame, ViewItemsComeFromTheGameObjectsControllersByBuild)
{
    auto* Game = new (Outer(), FName::FromText("ViewItemGame", 1)) ATestGameInfo;
    World->Info->Game = Game;
    auto* First = World->Builder.AddActor<AViewItemTestController>("ViewFirst");
    auto* Second = World->Builder.AddActor<AViewItemTestController>("ViewSecond");
    AFrameTestMesh* Item = Mesh("ViewItem", P3(0, 0, 0), MakeViewItemClass(Outer()));
    PlaceNearViewItem(Item);
    // An item whose class has no placement fields is drawn unplaced.
    AFrameTestMesh* Plain = Mesh("PlainViewItem", P3(0, 0, 0));
    First->Items.AddItem(nullptr); // skipped
    First->Items.AddItem(Item);
    First->Items.AddItem(Plain);
    // Item is on the second controller's list too, so asking both controllers would draw it twice.
    Second->Items.AddItem(Item);
    // The local controller, and both players' controllers allowed to show
    // items but in no scoped view.
    Game->PlayerController = First;
    Game->PlayerController1 = First;
    Game->PlayerController2 = Second;
    First->DisplayFlags |= 0x100;
    Second->DisplayFlags |= 0x100;

    FSceneMemoryMark Mark(GSceneMemoryStack);
    auto View = Camera(P3(200, 0, 0));
    // A value of its own for the near distance, so that it can be recognised in the item's matrix.
    View->NearDistance = 150.0f;
    FLevelSceneContext* C = Context(View.get());
    RenderPlayerView(View.get());
    if (GBuildSinglePlayer)
    {
        // The one controller's items, whatever its state; the item placed
        // once at the near distance ahead.
        EXPECT_EQ(First->Asked, 1);
        EXPECT_EQ(Second->Asked, 0);
        // Drawn in list order with the null left out. This is an ASSERT because the lines below
        // follow the RenderProxy of both items.
        ASSERT_EQ(World->Calls.DrawnActors, (std::vector<AActor*>{Item, Plain}));
        FViewItemPlacement Placement;
        EXPECT_FALSE(ReadViewItemPlacement(Plain, Placement));
        EXPECT_FLOAT_EQ(static_cast<FActorRenderRecord*>(Plain->RenderProxy)->StaticMeshToWorld.M[3][1],
                        0.0f);
        auto* Record = static_cast<FActorRenderRecord*>(Item->RenderProxy);
        ASSERT_NE(Record, nullptr);
        // Row 0 carries the doubled X scale. Row 3 is the translation (0, -150, 0), which is the
        // near distance along the matrix's negative second axis, with nothing of the offset 5, 6,
        // 7 in it.
        EXPECT_FLOAT_EQ(Record->StaticMeshToWorld.M[0][0], 2.0f);
        EXPECT_FLOAT_EQ(Record->StaticMeshToWorld.M[3][0], 0.0f);
        EXPECT_FLOAT_EQ(Record->StaticMeshToWorld.M[3][1], -150.0f);
        EXPECT_FLOAT_EQ(Record->StaticMeshToWorld.M[3][2], 0.0f);
    }
    else
    {
        // Neither player is in sniper view or on a turret: nobody is asked.
        EXPECT_EQ(First->Asked, 0);
        EXPECT_EQ(Second->Asked, 0);
        EXPECT_TRUE(World->Calls.DrawnActors.empty());
    }
    // Without a game object nothing is asked in either build.
    World->Info->Game = nullptr;
    RenderPlayerView(View.get());
    // Asked adds up over the whole test, so 1 is the count from the first render and shows that
    // the second added none.
    EXPECT_EQ(First->Asked, GBuildSinglePlayer ? 1 : 0);
    ReleaseSceneContext(C);
    Mark.Pop();
}
TEST_F(LevelRenderFrame, TheSinglePlayerGameAsksForABlackFrameAtTheEnd)
{
    // Nothing here passes Counter to the renderer, so building it has to be what puts it in charge
    // of the frame clear. It must stay alive through all the renders below.
    struct FClearCounter : FLayeredRenderBackend
    {
        FClearCounter() : FLayeredRenderBackend(RBP_FrameClear) {}
        void ClearFrameToBlack() override { Clears++; }
        s32 Clears = 0;
    } Counter;
    const s32& Clears = Counter.Clears;
    auto* Game = new (Outer(), FName::FromText("BlackFrameGame", 1)) ATestGameInfo;
    World->Info->Game = Game;
    auto View = Camera(P3(200, 0, 0));
    View->Render(&World->RI, 1);
    EXPECT_EQ(Clears, 0) << "no player controller";
    Game->PlayerController = World->Controller;
    View->Render(&World->RI, 1);
    EXPECT_EQ(Clears, 0) << "not asked for";
    // This bit is the request for the black frame. The game object and its player controller were
    // already in place for the render before, so the bit alone makes the difference.
    World->Controller->ControlFlags |= 0x2000000;
    View->Render(&World->RI, 1);
    // The multiplayer game has no black frame.
    EXPECT_EQ(Clears, GBuildSinglePlayer ? 1 : 0);
    World->Info->Game = nullptr;
}
} // namespace

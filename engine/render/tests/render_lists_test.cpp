// The level frame's render lists: render proxies, the actor pass with its
// zone fog, the overlay and deferred passes, item lights and silhouette
// planes.
#include "engine/render/render_lists.h"
#include "engine/render/render_view.h"

#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/tests/support/fake_platform_render.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/runtime/tests/support/test_scene_actors.h"
#include "engine/world/tests/support/test_level.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Records the clear and lighting arguments as well.
class FListRenderInterface : public FFakeRenderInterface
{
public:
    // The arguments of every SetLighting call in order, converted to u32 so that a whole call can
    // be compared as one array.
    std::vector<std::array<u32, 3>> Lighting;
    void SetLighting(s32 Enabled, u32 Parameter, s32 StageOneTexture) override
    {
        FFakeRenderInterface::SetLighting(Enabled, Parameter, StageOneTexture);
        Lighting.push_back({u32(Enabled), Parameter, u32(StageOneTexture)});
    }
    FColor ClearColor{};
    // Starts at 0, so finding 1 here later shows that a clear really ran.
    float ClearDepth = 0.0f;
    // The expectations sit inside the fake, so a clear that touches colour or stencil, or leaves
    // depth out, fails in whichever test it happens. Only the colour and depth of the last call
    // are kept.
    void Clear(s32 bColor, FColor Color, s32 bDepth, float Depth, s32 bStencil, u32 Stencil) override
    {
        FFakeRenderInterface::Clear(bColor, Color, bDepth, Depth, bStencil, Stencil);
        EXPECT_EQ(bColor, 0);
        EXPECT_EQ(bDepth, 1);
        EXPECT_EQ(bStencil, 0);
        ClearColor = Color;
        ClearDepth = Depth;
    }
};

class ARenderListLight : public TNeutralActorSlots<ALight>
{
    DECLARE_CLASS(ARenderListLight, ALight, 0, Core)
public:
    ARenderListLight() {}
    // Calls UObject::FinishLoad directly, so whatever ALight or the classes in between would do at
    // this point is left out for the test lights.
    void FinishLoad() override { UObject::FinishLoad(); }
};

class ARenderListMember : public TNeutralActorSlots<AStaticMeshActor>
{
    DECLARE_CLASS(ARenderListMember, AStaticMeshActor, 0, Core)
public:
    ARenderListMember() {}
};

// What the list passes asked of the scene render through the hooks and the
// overlay views.
struct FListCalls
{
    // Drawn, CurrentWhileDrawn and ViewsDrawnWith grow together in the member drawing hook, so one
    // index names the same draw in all three.
    std::vector<FActorRenderRecord*> Drawn;
    std::vector<FActorRenderRecord*> CurrentWhileDrawn;
    std::vector<void*> ViewsDrawnWith;
    std::vector<FActorRenderRecord*> Gathered;
    std::vector<std::pair<void*, s32>> Overlays;
    // Grows together with Overlays: entry i is the depth override that overlay i saw.
    std::vector<bool> DepthOverrideAtOverlay;
    FConvexShape* Shape = nullptr;
    FFakeTransformState* TransformState = nullptr;

    // The hook lambdas capture nothing and reach the running test's record through this pointer.
    // SetUp points it at Calls and TearDown clears it. The hooks dereference it unchecked, so they
    // may run only between the two.
    static FListCalls*& Current()
    {
        static FListCalls* Active = nullptr;
        return Active;
    }
};

class RenderLists : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Outer(), "RL");
        Level = Builder->Level;
        FListCalls::Current() = &Calls;
        Calls.TransformState = &TransformState;
        // The items' actors are static-mesh groups: the actor drawing hands
        // them to the group's member drawing, which records them.
        GActorDrawHooks.SetupMemberDraws =
            [](AStaticMeshGroup*, FActorRenderRecord* Item, FLevelRenderView* SceneView, FLightNode*)
        {
            FListCalls& C = *FListCalls::Current();
            C.Drawn.push_back(Item);
            // Sampled during the draw, because GCurrentRenderItem is null again once
            // RenderActorItem has returned.
            C.CurrentWhileDrawn.push_back(GCurrentRenderItem);
            C.ViewsDrawnWith.push_back(SceneView);
        };
        GRenderListHooks.GatherLights = [](FFrameContext*, FActorRenderRecord* Item)
        { FListCalls::Current()->Gathered.push_back(Item); };
        // Whatever the actor, the answer is the one shape in Calls.Shape; null stands for an actor
        // without a shape.
        GRenderListHooks.ConvexShapeOf = [](AActor*) { return FListCalls::Current()->Shape; };
        View.Level = Level;
        View.RenderInterface = &RI;
        View.SceneView = &SceneViewTag;
        Ctx.View = &View;
        // The passes get the address of DeferredHead, so a draw that was deferred instead of made
        // would show up there as a non-null head.
        Ctx.DrawContext = &DeferredHead;
        // Taken at the end of SetUp, so that the light nodes a test puts in scene memory are
        // released together by the Pop in TearDown and need no delete.
        Mark = std::make_unique<FSceneMemoryMark>(GSceneMemoryStack);
    }
    void TearDown() override
    {
        Mark->Pop();
        // Both hook sets are put back before Current is cleared, because the installed lambdas
        // dereference it.
        GRenderListHooks = {};
        GActorDrawHooks = DefaultActorDrawHooks();
        FListCalls::Current() = nullptr;
        // Made after the base fixture was set up, so it has to go before the base fixture is torn
        // down.
        Builder.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("RenderListTests", 1)); }
    FName Named(const std::string& Text) { return FName::FromText(("RL" + Text).c_str(), 1); }
    // Shade goes into the colour and both distances, so a recorded fog call tells which zone it
    // came from: shade 10 gives start 20 and end 1010, shade 50 gives 60 and 1050. Bit 0x4 of
    // ZoneFlags turns the fog on.
    AZoneInfo* Zone(const char* Name, bool bFog, u8 Shade = 0)
    {
        AZoneInfo* Z = new (Outer(), Named(Name)) ATestLevelInfo;
        Z->ZoneFlags = bFog ? 0x4 : 0;
        Z->FogColor = {Shade, Shade, Shade, 255};
        Z->FogNear = 10.0f + Shade;
        Z->FogFar = 1000.0f + Shade;
        return Z;
    }
    // Items owns the record through a unique_ptr, so the returned pointer stays valid while the
    // vector grows. Without InZone the fog zone is null.
    FActorRenderRecord* Item(const char* Name, AZoneInfo* InZone = nullptr)
    {
        AActor* Actor = Builder->AddActor<ATestStaticMeshGroup>(Name);
        Items.push_back(std::make_unique<FActorRenderRecord>(Actor));
        Items.back()->FogZone = InZone;
        return Items.back().get();
    }
    // A light of radius 100.
    FLightRenderRecord* LightItem(const char* Name, u8 Effect, u8 Brightness = 100)
    {
        ARenderListLight* Light = Builder->AddActor<ARenderListLight>(Name);
        // A type of 0 would count as a light that is off, see the "light off" case in the rule
        // table below.
        Light->LightType = 1;
        Light->LightEffect = Effect;
        Light->LightBrightness = Brightness;
        Light->RadiusClass = 3;
        Light->RuntimeFlags |= 0x200 | 0x1; // channel A, group bit 0
        LightRecords.push_back(std::make_unique<FLightRenderRecord>(Light));
        return LightRecords.back().get();
    }
    // The list of Records in the order given.
    static FRenderItemNode* List(std::vector<FRenderItemNode>& Nodes,
                                 std::initializer_list<FActorRenderRecord*> Records)
    {
        // The vector gets its full size before any node's address is taken, because growing it
        // afterwards could move the nodes and leave the Next pointers dangling. The caller must
        // keep Nodes alive and unresized while the list is in use. No records give a null head.
        Nodes.assign(Records.size(), FRenderItemNode{});
        size_t i = 0;
        for (FActorRenderRecord* R : Records)
        {
            Nodes[i].Item = R;
            Nodes[i].Next = i + 1 < Nodes.size() ? &Nodes[i + 1] : nullptr;
            i++;
        }
        return Nodes.empty() ? nullptr : &Nodes[0];
    }
    // Follows the Next chain, so the result shows where AddLightToItem placed each light, not the
    // order in which they were added.
    static std::vector<FLightRenderRecord*> Lights(const FActorRenderRecord* Item)
    {
        std::vector<FLightRenderRecord*> Out;
        for (FLightNode* Node = Item->Lights; Node; Node = Node->Next)
            Out.push_back(Node->Light);
        return Out;
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    FListRenderInterface RI;
    FFakeTransformState TransformState;
    FRenderListView View;
    FFrameContext Ctx;
    FListCalls Calls;
    std::vector<std::unique_ptr<FActorRenderRecord>> Items;
    std::vector<std::unique_ptr<FLightRenderRecord>> LightRecords;
    std::unique_ptr<FSceneMemoryMark> Mark;
    // Only the address is used: it is handed over as the scene view, and the draw hook must
    // receive the same pointer.
    s32 SceneViewTag = 0;
    FDeferredDrawNode* DeferredHead = nullptr;
};

// An overlay view: notes its draws with the depth override at the time.
class FOverlayRecorderView : public FRenderView
{
public:
    FOverlayRecorderView() : FRenderView(static_cast<UViewport*>(nullptr)) {}
    void Render(FRenderInterface*, s32 Flag) override
    {
        FListCalls& C = *FListCalls::Current();
        C.Overlays.push_back({this, Flag});
        // Read at the moment of the draw, since RenderOverlayList puts the override back before it
        // returns.
        C.DepthOverrideAtOverlay.push_back(C.TransformState->DepthOverride);
    }
};

TEST_F(RenderLists, TheActorPassSetsFogOnlyOnZoneChangesAndDrawsTheSetAsideItemsAfter)
{
    AZoneInfo* Foggy = Zone("Foggy", true, 10);
    AZoneInfo* Clear = Zone("Clear", false);
    AZoneInfo* ViewZone = Zone("ViewZone", true, 50);
    // A count of 4 makes 3 a valid index for the view's zone.
    Level->Model->ZoneCount = 4;
    Level->Model->Zones[3].ZoneActor = ViewZone;
    View.Zone = 3;
    FActorRenderRecord* A = Item("A", Foggy);
    FActorRenderRecord* B = Item("B", Foggy);
    FActorRenderRecord* C = Item("C", Clear);
    FActorRenderRecord* Unfogged = Item("Unfogged", Foggy);
    // Asks for drawing without fog. The item is set aside until the ordinary ones are drawn, but
    // only while the view's own zone has fog.
    Unfogged->Actor->AttachFlags |= 0x200;
    FActorRenderRecord* Late1 = Item("Late1", Foggy);
    FActorRenderRecord* Late2 = Item("Late2", Foggy);
    // Actors with this flag wait until the end and are drawn in reverse list order, whether or not
    // the view's zone has fog.
    Late1->Actor->MotionFlags |= 0x4;
    Late2->Actor->MotionFlags |= 0x4;
    std::vector<FRenderItemNode> Nodes;
    Ctx.ActorItems = List(Nodes, {A, Late1, B, Unfogged, C, Late2});

    RenderActorLists(&Ctx);
    // In order; the unfogged item; the late ones newest first, fog on change.
    EXPECT_EQ(Calls.Drawn, (std::vector<FActorRenderRecord*>{A, B, C, Unfogged, Late2, Late1}));
    // Five calls for six draws: the foggy zone for A and B, off for C, off for Unfogged, the view
    // zone's fog back on, then the foggy zone for Late2, which Late1 shares.
    ASSERT_EQ(RI.Fog.size(), 5u);
    EXPECT_EQ(RI.Fog[0].Enabled, 1); // A and B share one
    EXPECT_EQ(RI.Fog[0].Start, 20.0f);
    EXPECT_EQ(RI.Fog[1].Enabled, 0); // C
    EXPECT_EQ(RI.Fog[2].Enabled, 0); // the view zone's fog off around the unfogged item
    EXPECT_EQ(RI.Fog[2].Color, ViewZone->FogColor);
    EXPECT_EQ(RI.Fog[3].Enabled, 1);
    EXPECT_EQ(RI.Fog[3].End, 1050.0f);
    EXPECT_EQ(RI.Fog[4].Start, 20.0f); // back in the foggy zone for the late ones
    EXPECT_EQ(RI.Calls.front(), 5);
    EXPECT_EQ(RI.Calls.back(), 6);
    // The bytes are compared, so even a negative zero in place of a zero would fail.
    EXPECT_EQ(std::memcmp(&RI.Transforms[0], &GIdentityMatrix, sizeof(FMatrix)), 0);

    // Without fog in the view's zone the flag sets nothing aside.
    Calls.Drawn.clear();
    View.Zone = 0; // no zone actor: the level info, without fog
    RenderActorLists(&Ctx);
    // Unfogged now keeps its list place between B and C, while the two late items are still held
    // back and reversed.
    EXPECT_EQ(Calls.Drawn, (std::vector<FActorRenderRecord*>{A, B, Unfogged, C, Late2, Late1}));
}

TEST_F(RenderLists, ABoneAttachedItemIsDrawnOnlyWhenForced)
{
    FActorRenderRecord* Held = Item("Held");
    // Bit 22 marks the actor as attached to a bone and keeps it out of ordinary drawing; either of
    // the two force arguments overrides it.
    Held->Actor->AttachFlags |= 1u << 22;
    EXPECT_EQ(RenderActorItem(&Ctx, Held, false, false), 0);
    EXPECT_TRUE(Calls.Drawn.empty());
    EXPECT_EQ(RenderActorItem(&Ctx, Held, true), 1);
    EXPECT_EQ(RenderActorItem(&Ctx, Held, false, true), 1);
    // The item is current only during its own draw: the hook sees Held both times, and the pointer
    // is null afterwards.
    EXPECT_EQ(Calls.CurrentWhileDrawn, (std::vector<FActorRenderRecord*>{Held, Held}));
    EXPECT_EQ(GCurrentRenderItem, nullptr);
    EXPECT_EQ(Calls.ViewsDrawnWith[0], &SceneViewTag);
    EXPECT_EQ(DeferredHead, nullptr) << "items are drawn, not deferred";
    // A record without an actor is refused with 0 even when both force arguments are set, so the
    // number of draws stays at 2.
    FActorRenderRecord Empty(nullptr);
    EXPECT_EQ(RenderActorItem(&Ctx, &Empty, true, true), 0);
    EXPECT_EQ(Calls.Drawn.size(), 2u);
}

TEST_F(RenderLists, TheDeferredPassDrawsTheOthersFirstAndEmptiesTheList)
{
    FActorRenderRecord* D1 = Item("D1");
    FActorRenderRecord* N1 = Item("N1");
    FActorRenderRecord* D2 = Item("D2");
    FActorRenderRecord* N2 = Item("N2");
    // FlushDeferredActorList orders the items by this flag; ClearAndDrawDeferred takes no notice
    // of it and keeps the list order.
    D1->Flags |= ARR_DeferredLast;
    D2->Flags |= ARR_DeferredLast;
    for (FActorRenderRecord* R : {D1, N1, D2, N2})
        R->Queued = 1;
    N2->Actor->AttachFlags |= 1u << 22; // forced through
    std::vector<FRenderItemNode> Nodes;
    Ctx.DeferredItems = List(Nodes, {D1, N1, D2, N2});

    ClearAndDrawDeferred(&RI, &Ctx);
    EXPECT_EQ(Calls.Drawn, (std::vector<FActorRenderRecord*>{D1, N1, D2, N2}));
    // This pass leaves the list in place, so the same nodes serve for the flush below, which is
    // the one that empties it.
    EXPECT_NE(Ctx.DeferredItems, nullptr);

    Calls.Drawn.clear();
    // Set again, so that the 0 expected below can only come from the flush.
    D1->Queued = 1;
    FlushDeferredActorList(&Ctx);
    // The unflagged items come in list order, N1 then N2, and the flagged ones after them in
    // reverse, D2 before D1.
    EXPECT_EQ(Calls.Drawn, (std::vector<FActorRenderRecord*>{N1, N2, D2, D1}));
    EXPECT_EQ(Ctx.DeferredItems, nullptr);
    EXPECT_EQ(D1->Queued, 0);
    EXPECT_EQ(RI.ClearColor, (FColor{0, 0, 0, 255}));
    EXPECT_EQ(RI.ClearDepth, 1.0f);
    // The first entry is Enabled, so the last lighting call has to leave lighting off.
    EXPECT_EQ(RI.Lighting.back(), (std::array<u32, 3>{0, 1, 0}));
    EXPECT_EQ(RI.CountOf(11), 2);
}

TEST_F(RenderLists, OverlaysDrawWithTheDepthOverrideOffAndLightsAreGatheredForBothLists)
{
    // Set to true beforehand, so that the false seen by the overlays and the true found afterwards
    // prove both the switch and the restore.
    TransformState.DepthOverride = true;
    RenderOverlayList(&Ctx); // empty: nothing
    EXPECT_TRUE(Calls.Overlays.empty());
    FOverlayRecorderView First, Second;
    // The list is built from the back, because Head needs the address of Tail.
    FOverlayNode Tail{&Second, nullptr};
    FOverlayNode Head{&First, &Tail};
    Ctx.OverlayItems = &Head;
    RenderOverlayList(&Ctx);
    ASSERT_EQ(Calls.Overlays.size(), 2u);
    EXPECT_EQ(Calls.Overlays[0], (std::pair<void*, s32>{&First, 1}));
    EXPECT_EQ(Calls.Overlays[1].first, &Second);
    EXPECT_EQ(Calls.DepthOverrideAtOverlay, (std::vector<bool>{false, false}));
    EXPECT_TRUE(TransformState.DepthOverride);

    FActorRenderRecord* A = Item("A");
    FActorRenderRecord* T = Item("T");
    FActorRenderRecord* Table[2] = {nullptr, T};
    std::vector<FRenderItemNode> Nodes;
    Ctx.ActorItems = List(Nodes, {A});
    // Index 1 picks T from the table, and the -1 node after it must be passed over rather than
    // used as an index.
    FRenderIndexNode None{-1, nullptr};
    FRenderIndexNode One{1, &None};
    Ctx.ItemTable = Table;
    Ctx.IndexedItems = &One;
    GatherItemLights(&Ctx);
    EXPECT_EQ(Calls.Gathered, (std::vector<FActorRenderRecord*>{A, T}));
}

TEST_F(RenderLists, ASunHeadsTheLightListAndEqualPrioritiesKeepTheNewestFirst)
{
    FActorRenderRecord* Target = Item("Target");
    Target->Actor->RuntimeFlags |= 0x1;
    Target->Actor->AttachFlags |= 0x1000; // takes channel A
    // A target of radius zero at the origin leaves the light's own radius of 100 as the whole
    // reach, which keeps the sort keys easy to work out.
    Target->WorldSphere = {0, 0, 0, 0};
    FLightRenderRecord* Near = LightItem("Near", 0, 128);
    Near->Location = {50, 0, 0, 0};
    FLightRenderRecord* Twin1 = LightItem("Twin1", 0, 128);
    Twin1->Location = {0, 50, 0, 0};
    FLightRenderRecord* Twin2 = LightItem("Twin2", 0, 128);
    Twin2->Location = {0, 0, 50, 0};
    FLightRenderRecord* Far = LightItem("Far", 0, 128);
    // At 90 the key is (1 - 8100/10000) x 128 x 1024, about 24904, which puts Far behind the three
    // lights at distance 50.
    Far->Location = {90, 0, 0, 0};
    // Effect 20 makes the light a sun. With a brightness of only 1, its top key cannot come from
    // its strength.
    FLightRenderRecord* Sun = LightItem("Sun", 20, 1);

    // The weakest light goes in first and the sun in the middle, so the expected order cannot
    // arise from appending or prepending alone. Twin2 arrives last with key 98304, the same as
    // Near and Twin1, and lands in front of both but behind the sun.
    AddLightToItem(Far, Target, false);
    AddLightToItem(Near, Target, false);
    AddLightToItem(Twin1, Target, false);
    AddLightToItem(Sun, Target, false);
    AddLightToItem(Twin2, Target, false);
    EXPECT_EQ(Near->SortKey, 98304); // (1 - 2500/10000) x 128 x 1024
    EXPECT_EQ(Sun->SortKey, 0x7FFFFFFF);
    EXPECT_EQ(Lights(Target), (std::vector<FLightRenderRecord*>{Sun, Twin2, Twin1, Near, Far}));

    // A kept light's node comes from the heap and outlives the frame.
    FActorRenderRecord* Kept = Item("Kept");
    Kept->Actor->RuntimeFlags |= 0x1;
    Kept->Actor->AttachFlags |= 0x1000;
    FLightRenderRecord* Keeper = LightItem("Keeper", 0, 10);
    // Channel C lights are linked when kept, whereas the rule table below shows a kept channel B
    // light refused.
    Keeper->Actor->RuntimeFlags = (Keeper->Actor->RuntimeFlags & ~0x200u) | 0x800; // channel C
    AddLightToItem(Keeper, Kept, true);
    ASSERT_EQ(Lights(Kept).size(), 1u);
    // Popping the scene memory mark does not free a heap node, so the test deletes it. The list
    // was checked to hold one node, so deleting the head is enough.
    delete Kept->Lights;
}

// One row of the light rule table. The rows are filled by position, so a field added or moved here
// shifts the meaning of every row.
struct FLightRuleCase
{
    const char* What;
    // In LightRuntime 0x200, 0x400 and 0x800 are channels A, B and C, and the low bits are groups,
    // of which the target must share at least one.
    u32 LightRuntime, LightMotion, LightCollision;
    // Bit 0x1000 of TargetAttach makes the target a taker of channel A.
    u32 TargetRuntime, TargetAttach, TargetCollision;
    // The zones are compared for lights whose LightMotion has bit 25. A target in zone 0 is still
    // reached, as the "outside" row shows.
    u8 LightZone, TargetZone;
    u8 LightType;
    bool bKeep;
    bool bLinked;
};

TEST_F(RenderLists, LightsReachItemsByChannelGroupZoneAndSide)
{
    // Example: 0x402 is channel B with group bit 1. The target's 0x1 has only group bit 0, so
    // 0x402 & 0x1 is 0 and nothing is linked, while 0x401 shares the bit and is linked.
    const FLightRuleCase Cases[] = {
        {"channel A to a taker", 0x201, 0, 0, 0x1, 0x1000, 0, 0, 0, 1, false, true},
        {"channel A to a non-taker", 0x201, 0, 0, 0x1, 0, 0, 0, 0, 1, false, false},
        {"channel B to a non-taker", 0x401, 0, 0, 0x1, 0, 0, 0, 0, 1, false, true},
        {"channel B kept", 0x401, 0, 0, 0x1, 0, 0, 0, 0, 1, true, false},
        {"channel C kept", 0x801, 0, 0, 0x1, 0, 0, 0, 0, 1, true, true},
        {"no shared group bit", 0x402, 0, 0, 0x1, 0, 0, 0, 0, 1, false, false},
        {"light off", 0x401, 0, 0, 0x1, 0, 0, 0, 0, 0, false, false},
        {"other side, non-taker", 0x401, 0, 1u << 29, 0x1, 0, 0, 0, 0, 1, false, false},
        {"other side, taker", 0x201, 0, 1u << 29, 0x1, 0x1000, 0, 0, 0, 1, false, true},
        {"zone-restricted, other zone", 0x401, 1u << 25, 0, 0x1, 0, 0, 2, 3, 1, false, false},
        {"zone-restricted, same zone", 0x401, 1u << 25, 0, 0x1, 0, 0, 2, 2, 1, false, true},
        {"zone-restricted, outside", 0x401, 1u << 25, 0, 0x1, 0, 0, 2, 0, 1, false, true},
    };
    s32 n = 0;
    for (const FLightRuleCase& C : Cases)
    {
        // A number per case gives each its own target and light, so a light linked in one case
        // cannot show up in the next.
        const std::string Suffix = std::to_string(n++);
        FActorRenderRecord* Target = Item(("RuleTarget" + Suffix).c_str());
        FLightRenderRecord* Light = LightItem(("RuleLight" + Suffix).c_str(), 0);
        auto* L = static_cast<ALight*>(Light->Actor);
        // Assigned rather than or-ed in, because LightItem has already set channel A and group bit
        // 0, which would upset the channel B and C cases.
        L->RuntimeFlags = C.LightRuntime;
        L->MotionFlags = C.LightMotion;
        L->CollisionFlags = C.LightCollision;
        L->ZoneNumber = C.LightZone;
        L->LightType = C.LightType;
        Target->Actor->RuntimeFlags = C.TargetRuntime;
        Target->Actor->AttachFlags = C.TargetAttach;
        Target->Actor->CollisionFlags = C.TargetCollision;
        Target->Actor->ZoneNumber = C.TargetZone;
        AddLightToItem(Light, Target, C.bKeep);
        EXPECT_EQ(Target->Lights != nullptr, C.bLinked) << C.What;
        // Kept nodes live on the heap and are deleted here; a case that linked nothing deletes
        // null, which does nothing. The other nodes go with the scene memory mark.
        if (C.bKeep) delete Target->Lights;
    }
}

TEST_F(RenderLists, AGroupIsLitThroughItsMembers)
{
    ATestStaticMeshGroup* Group = Builder->AddActor<ATestStaticMeshGroup>("Group");
    Group->MotionFlags |= 0x10;
    Group->RuntimeFlags |= 0x1;
    ARenderListMember* Member = Builder->AddActor<ARenderListMember>("Member");
    // The last component is the radius, so the member reaches 10 towards the light.
    Member->WorldSphere = {500, 0, 0, 10};
    Member->ZoneNumber = 4;
    Group->Members.AddItem(Member);
    FActorRenderRecord GroupItem(Group);
    FLightRenderRecord* Light = LightItem("Lamp", 0);
    // Replaces the flags from LightItem with channel B and group bit 0, as the group does not take
    // channel A. Bit 25 below then ties the light to its zone.
    Light->Actor->RuntimeFlags = 0x401;
    Light->Actor->MotionFlags |= 1u << 25;
    Light->Actor->ZoneNumber = 4;
    Light->Location = {0, 0, 0, 0};
    AddLightToItem(Light, &GroupItem, false); // the member is 500 away: out of reach
    EXPECT_EQ(GroupItem.Lights, nullptr);
    Light->Location = {400, 0, 0, 0}; // 100 away: 100 + 10 reaches
    AddLightToItem(Light, &GroupItem, false);
    EXPECT_NE(GroupItem.Lights, nullptr);
    // The node is in scene memory, so the head is simply dropped, and the next call starts from an
    // empty list.
    GroupItem.Lights = nullptr;
    // The light is still within reach, so only the member's zone, 5 against the light's 4, can
    // keep it out.
    Member->ZoneNumber = 5; // the member leaves the light's zone
    AddLightToItem(Light, &GroupItem, false);
    EXPECT_EQ(GroupItem.Lights, nullptr);
}

TEST_F(RenderLists, RenderProxiesGoToFlaggedStaticActorsWithoutOne)
{
    // Carries the flag like the others, so only its index keeps it from getting a proxy.
    AActor* Skipped = Builder->AddActor("Skipped"); // index 1
    AActor* Flagged = Builder->AddActor("Flagged");
    AActor* Plain = Builder->AddActor("Plain");
    AActor* Owned = Builder->AddActor("Owned");
    ATestStaticMeshGroup* Group = Builder->AddActor<ATestStaticMeshGroup>("StaticGroup");
    AActor* Dynamic = Builder->AddActor("Dynamic");
    for (AActor* A : {Skipped, Flagged, Plain, Owned, Dynamic})
        A->MotionFlags |= 0x20;
    Plain->MotionFlags &= ~0x20u;
    // Plain memory that holds no record: the pass may test this pointer for null but must neither
    // read through it nor replace it.
    void* Existing = ::operator new(16);
    Owned->RenderProxy = Existing;
    // Filled so that the emptying can be seen. The test gives the group no 0x20 flag, yet its
    // arrays are cleared all the same.
    Group->GroupArrays[0].AddItem(7);
    Group->GroupArrays[1].AddItem(8);
    // Actors from this index on count as dynamic and get no proxy, even with the flag set.
    Level->FirstDynamicActor = Dynamic->LevelIndex;

    Level->CreateActorRenderProxies();
    EXPECT_EQ(Skipped->RenderProxy, nullptr);
    EXPECT_EQ(Plain->RenderProxy, nullptr);
    EXPECT_EQ(Dynamic->RenderProxy, nullptr);
    EXPECT_EQ(Owned->RenderProxy, Existing);
    ASSERT_NE(Flagged->RenderProxy, nullptr);
    auto* Record = static_cast<FActorRenderRecord*>(Flagged->RenderProxy);
    EXPECT_EQ(Record->Actor, Flagged);
    EXPECT_TRUE(Record->Flags & ARR_Built); // made with a full update
    EXPECT_EQ(Group->GroupArrays[0].Num(), 0);
    EXPECT_EQ(Group->GroupArrays[1].Num(), 0);
}

// A cube of half size 1 at the origin: faces with their vertices counter-
// clockwise seen from outside, and every edge listed once, its vertices in
// the order of its first face.
FConvexShape CubeShape()
{
    FConvexShape Shape;
    // The three low bits of i choose the signs of X, Y and Z: i = 5 gives (1, -1, 1).
    for (s32 i = 0; i < 8; i++)
        Shape.Vertices.AddItem(
            {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, 0.0f});
    std::vector<std::vector<s32>> Loops;
    for (s32 Axis = 0; Axis < 3; Axis++)
        for (float Sign : {1.0f, -1.0f})
        {
            FVector N{0, 0, 0, 0};
            (&N.X)[Axis] = Sign;
            // The fourth value is the distance along the normal, so a point P lies on the face
            // where its dot product with N is 1.
            Shape.Faces.AddItem({N.X, N.Y, N.Z, 1.0f});
            // U is the next axis and V = N x U, so angles from U towards V run counter-clockwise
            // seen from outside. For N = +X, U is +Y and V is +Z, and the vertices sort to 1, 3,
            // 7, 5.
            FVector U{0, 0, 0, 0};
            (&U.X)[(Axis + 1) % 3] = 1.0f;
            const FVector V = N.Cross(U);
            std::vector<s32> Loop;
            for (s32 i = 0; i < 8; i++)
                if (Shape.Vertices[i].Dot(N) > 0.0f) Loop.push_back(i);
            std::sort(Loop.begin(), Loop.end(),
                      [&](s32 A, s32 B)
                      {
                          const FVector& PA = Shape.Vertices[A];
                          const FVector& PB = Shape.Vertices[B];
                          return std::atan2(PA.Dot(V), PA.Dot(U)) < std::atan2(PB.Dot(V), PB.Dot(U));
                      });
            Loops.push_back(Loop);
        }
    // Two neighbouring faces walk their shared edge in opposite directions, so A to B in face F is
    // looked up as B to A in a later face. Searching only G > F turns the 24 face sides into 12
    // edges.
    for (s32 F = 0; F < 6; F++)
        for (s32 k = 0; k < 4; k++)
        {
            const s32 A = Loops[F][k], B = Loops[F][(k + 1) % 4];
            for (s32 G = F + 1; G < 6; G++)
                for (s32 j = 0; j < 4; j++)
                    if (Loops[G][j] == B && Loops[G][(j + 1) % 4] == A) Shape.Edges.AddItem({{F, G}, {A, B}});
        }
    return Shape;
}

TEST_F(RenderLists, SilhouettePlanesFaceTheViewerAndEnclosePlaneByPlaneTheShape)
{
    FConvexShape Shape = CubeShape();
    ASSERT_EQ(Shape.Edges.Num(), 12);
    Calls.Shape = &Shape;
    FActorRenderRecord* Rock = Item("Rock");
    // Scale 2 and a shift of 100 along X make the cube span x from 98 to 102, and y and z from -2
    // to 2.
    Rock->LocalToWorld =
        FMatrix::FromLocationRotationScale({0, 0, 0}, {2, 2, 2, 0}, {100, 0, 0, 0}, {0, 0, 0, 0}, 1.0f);
    const FVector Centre{100, 0, 0, 0};
    struct FCase
    {
        FVector Eye;
        s32 Planes;
    };
    // The counts are visible faces plus outline edges. From straight ahead one face with 4 edges
    // shows, from the corner three faces with a 6-edge outline, and the third eye at x = 100.5 is
    // inside the cube and gets no planes.
    for (const FCase& C :
         {FCase{{120, 0, 0, 0}, 1 + 4}, FCase{{120, 20, 20, 0}, 3 + 6}, FCase{{100.5f, 0, 0, 0}, 0}})
    {
        const FFrustumPlanes* Set = BuildSilhouettePlanes(C.Eye, Rock);
        ASSERT_EQ(Set->NumPlanes, C.Planes) << C.Eye.X << "," << C.Eye.Y;
        for (s32 p = 0; p < Set->NumPlanes; p++)
        {
            EXPECT_LT(Set->Planes[p].PlaneDot(Centre), 0.0f) << p; // the shape is behind every plane
            // Face planes come first, outline planes after them: from index 1 in the set of 5 and
            // from index 3 in the set of 9. An outline plane passes through the eye, so its
            // distance there is zero.
            if (p >= C.Planes - (C.Planes == 5 ? 4 : 6))
            {
                EXPECT_NEAR(Set->Planes[p].PlaneDot(C.Eye), 0.0f, 1e-3f);
            }
        }
    }
    // The first case's face plane: x = 102.
    const FFrustumPlanes* Front = BuildSilhouettePlanes({120, 0, 0, 0}, Rock);
    EXPECT_NEAR(Front->Planes[0].X, 1.0f, 1e-6f);
    // The face at distance 1 is scaled to 2 and moved by 100; the normal stays at unit length in
    // spite of the scale.
    EXPECT_NEAR(Front->Planes[0].W, 102.0f, 1e-4f);
    // Without a shape the result is an empty set, not a null pointer.
    Calls.Shape = nullptr;
    EXPECT_EQ(BuildSilhouettePlanes({120, 0, 0, 0}, Rock)->NumPlanes, 0);
}

} // namespace

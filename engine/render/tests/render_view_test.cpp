// Render views: the projection's constant, projection and deprojection, the
// camera's zone and distances, both frustums (mirrored views too), the actor
// filter, the camera views' render, level-only and overlay steps, the actor
// view's light list, the sky view's placement and the canvas conversions.
#include "engine/render/render_view.h"

#include "core/base/runtime_math.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/tests/support/object_fixture.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/tests/support/fake_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
// A light built by hand; the Light helper gives it the render record whose radius decides its
// reach.
class AViewTestLight : public TNeutralActorSlots<ALight>
{
    DECLARE_CLASS(AViewTestLight, ALight, 0, Core)
public:
    AViewTestLight() {}
    // Goes straight to UObject's version, so load work that ALight or the classes between add is
    // skipped for these lights.
    void FinishLoad() override { UObject::FinishLoad(); }
};

class AViewTestHUD : public TNeutralActorSlots<AHUD>
{
    DECLARE_CLASS(AViewTestHUD, AHUD, 0, Core)
public:
    AViewTestHUD() {}
};

// Notes the engine's flag word while the UI draws.
class FFlagNotingUiHost : public FFakeUiHost
{
public:
    void DrawUi() override
    {
        // The word is read inside the draw call. RenderOverlays has put the old value back by the
        // time it returns, so a later read would miss the extra bit.
        FFakeUiHost::DrawUi();
        FlagsAtDraw.push_back(GEngineFlags);
    }
    std::vector<u32> FlagsAtDraw;
};

FVector Vec(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}

// Builds a new render world for each test on top of the object system and resets the sky globals,
// which outlive a single test and would carry one test's sky zone into the next.
class RenderViews : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        World = std::make_unique<FRenderViewWorld>(Outer(), "RV");
        GLastSkyZone = nullptr;
        GSkyMatrix = GIdentityMatrix;
    }
    void TearDown() override
    {
        GUpdateSkyRotation = nullptr;
        GLastSkyZone = nullptr;
        // The world's objects belong to the object system, so the world must go before the base
        // class takes that system down.
        World.reset();
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("RenderViewTests", 1)); }
    // A camera view at Location (zone 0 behind x = 100) facing Rotation.
    std::unique_ptr<FCameraRenderView> Camera(const FVector& Location = Vec(0, 0, 0), FRotator Rotation = {},
                                              float Fov = 90.0f)
    {
        // The constructor works out zone, distances and matrices, so a test sets WholeLevel or
        // ScaleX before calling this. Letterbox and the controller's flags are read at render time
        // and may be set later.
        return std::make_unique<FCameraRenderView>(World->Viewport, World->Controller, Location, Rotation,
                                                   Fov);
    }
    // Whether P lies inside every plane of the set.
    static bool Inside(const FFrustumPlanes& Planes, const FVector& P)
    {
        // The planes face outward: a positive distance is outside, and a point exactly on a plane
        // counts as inside. An empty set accepts any point, so the tests check NumPlanes as well.
        for (s32 i = 0; i < Planes.NumPlanes; i++)
            if (Planes.Planes[i].PlaneDot(P) > 0.0f) return false;
        return true;
    }
    static void ExpectNear(const FVector& A, const FVector& B, float Tolerance, const char* What)
    {
        EXPECT_NEAR(A.X, B.X, Tolerance) << What;
        EXPECT_NEAR(A.Y, B.Y, Tolerance) << What;
        EXPECT_NEAR(A.Z, B.Z, Tolerance) << What;
    }
    AViewTestLight* Light(const char* Name, const FVector& Location, float Radius, u8 Brightness,
                          u8 Effect = 0)
    {
        AViewTestLight* L = World->Builder.AddActor<AViewTestLight>(Name);
        L->LightType = 1;
        L->LightEffect = Effect;
        L->LightBrightness = Brightness;
        L->Location = Location;
        L->LightRecord = new FLightRenderRecord(L);
        L->LightRecord->Location = Location;
        L->LightRecord->Radius = Radius;
        // The fixture owns the record, so it is freed even when a test clears the light's pointer.
        // It lives past the world, which TearDown has already dropped.
        Records.emplace_back(L->LightRecord);
        return L;
    }

    std::unique_ptr<FRenderViewWorld> World;
    std::vector<std::unique_ptr<FLightRenderRecord>> Records;
};

TEST_F(RenderViews, TheHalfAngleUsesTheInexactPiAndTheProjectionTheZoneDistances)
{
    auto View = Camera();
    // The half angle is short of a quarter of pi by about 0.0000165, and near there the cotangent
    // grows by twice the shortfall: 1 + 2 * 0.0000165 = 1.000033.
    EXPECT_NEAR(View->CameraToScreen.M[0][0], 1.0000331f, 2e-7f);
    EXPECT_EQ(View->CameraToScreen.M[0][0], 1.0f / appTan(0.78538163f));
    EXPECT_NE(View->CameraToScreen.M[0][0], 1.0f / appTan(0.78539816f)) << "not the exact quarter turn";
    // The screen is 480 by 272, so y is scaled by 480 / 272, about 1.765, to keep shapes from
    // being squashed.
    EXPECT_EQ(View->CameraToScreen.M[1][1], 480.0f / (appTan(0.78538163f) * 272.0f));
    EXPECT_EQ(View->NearDistance, 150.0f);
    EXPECT_EQ(View->FarDistance, 32765.0f);
    // This entry and M[3][2] map depth to 0 at the near plane and 1 at the far plane. Here they
    // are about 1.0046 and -150.69: depth 150 gives 0, and depth 32765 gives 32765, which divided
    // by w is 1.
    EXPECT_EQ(View->CameraToScreen.M[2][2], 32765.0f / (32765.0f - 150.0f));
    EXPECT_EQ(View->CameraToScreen.M[2][3], 1.0f);
    EXPECT_EQ(View->CameraToScreen.M[3][2], -150.0f * 32765.0f / (32765.0f - 150.0f));
    EXPECT_EQ(View->Zone, 0);
    EXPECT_EQ(View->Level, World->Level);
    EXPECT_EQ(View->Model, World->Model);
    EXPECT_EQ(View->ViewActor, World->Controller);
    EXPECT_EQ(View->Parent, nullptr);

    // In front of the node the eye stands in zone 1 with its own distances,
    // unless the viewport sees the whole level.
    auto Front = Camera(Vec(200, 0, 0));
    EXPECT_EQ(Front->Zone, 1);
    EXPECT_EQ(Front->NearDistance, float(FRenderViewWorld::kFrontZoneNear));
    EXPECT_EQ(Front->FarDistance, float(FRenderViewWorld::kFrontZoneFar));
    // The eye stays at the same place, so the flag alone moves it from zone 1 to zone 0 and its
    // far distance.
    World->Viewport->WholeLevel = 1;
    auto Whole = Camera(Vec(200, 0, 0));
    EXPECT_EQ(Whole->Zone, 0);
    EXPECT_EQ(Whole->FarDistance, 32765.0f);
}

TEST_F(RenderViews, DeprojectingTheCentreAtNearLiesNearAheadAndProjectsBack)
{
    struct FCase
    {
        FVector Location;
        FRotator Rotation;
    };
    // A full turn is 65536 units, so 16384 is a quarter. Mixed angles and a moved eye catch
    // swapped axes and a missing translation.
    const FCase Cases[] = {
        {Vec(0, 0, 0), {0, 0, 0}},
        {Vec(10, -20, 30), {0, 16384, 0}},
        {Vec(-500, 40, 7), {3000, -9000, 1200}},
        {Vec(200, 0, 0), {-8192, 40000, 0}}, // zone 1: near 10
    };
    for (const FCase& C : Cases)
    {
        auto View = Camera(C.Location, C.Rotation);
        const FVector Forward = GMathConstants.IdentityCoords.DivideByRotator(C.Rotation).XAxis;
        ExpectNear(View->Direction, Forward, 0.0f, "the rotation's forward axis");
        // The point is given as it is after the divide, with w beside it: x and y of 0 are the
        // screen's centre, z of 0 is the near plane, and w is the depth that undoes the divide.
        const FPlane Ahead = View->DeprojectScreenPoint({0, 0, 0, View->NearDistance});
        ExpectNear(Vec(Ahead.X, Ahead.Y, Ahead.Z), C.Location + Forward * View->NearDistance, 2e-3f,
                   "Near in front of the eye");
        EXPECT_NEAR(Ahead.W, 1.0f, 1e-5f);
        const FPlane Back = View->Project(Vec(Ahead.X, Ahead.Y, Ahead.Z));
        EXPECT_NEAR(Back.X, 0.0f, 1e-4f);
        EXPECT_NEAR(Back.Y, 0.0f, 1e-4f);
        EXPECT_NEAR(Back.Z, 0.0f, 1e-4f);
        EXPECT_NEAR(Back.W, View->NearDistance, 1e-3f);
    }

    // Facing +x, screen x runs along +y and screen y along +z; the pixel steps
    // span the screen's two units.
    auto View = Camera();
    // At depth 1000 an offset of 100 gives x near 0.1. W is the depth along the view axis, 1000,
    // and not the straight distance to the point, about 1005.
    const FPlane Right = View->Project(Vec(1000, 100, 0));
    EXPECT_GT(Right.X, 0.0f);
    EXPECT_NEAR(Right.Y, 0.0f, 1e-6f);
    EXPECT_NEAR(Right.W, 1000.0f, 1e-3f);
    EXPECT_GT(View->Project(Vec(1000, 0, 100)).Y, 0.0f);
    EXPECT_GT(View->GetScreenXAxis()->Y, 0.0f);
    EXPECT_GT(View->GetScreenYAxis()->Z, 0.0f);

    // On the camera plane w is 0 and x, y, z are not finite.
    const FPlane Flat = View->Project(Vec(0, 50, 50));
    // Project divides without testing w, so a caller whose points may lie level with the eye has
    // to look at W before using the other values.
    EXPECT_EQ(Flat.W, 0.0f);
    EXPECT_FALSE(std::isfinite(Flat.X));
    EXPECT_FALSE(std::isfinite(Flat.Z));
}

TEST_F(RenderViews, FrustumsFaceOutForPlainAndMirroredViews)
{
    for (float Mirror : {1.0f, -1.0f})
    {
        World->Viewport->ScaleX = Mirror;
        auto View = Camera(Vec(0, 0, 0), {0, 8192, 0});
        const FVector F = View->Direction;
        const FVector Side = GMathConstants.IdentityCoords.DivideByRotator(View->Rotation).YAxis;
        // A mirrored view has a negative determinant. Planes built from cross products would then
        // face inward unless their order is swapped, which is why the same points are tried for
        // both signs.
        EXPECT_EQ(View->WorldToScreen.Determinant() < 0.0f, Mirror < 0.0f);
        const char* Which = Mirror > 0 ? "plain" : "mirrored";

        FFrustumPlanes Planes;
        // A wrong count on entry shows that the call sets NumPlanes itself and does not add to it.
        Planes.NumPlanes = 9;
        View->GetViewFrustum(Planes);
        // Four sides and the far plane. The sides meet at the eye, so they already reject a point
        // behind it.
        ASSERT_EQ(Planes.NumPlanes, 5) << Which;
        EXPECT_TRUE(Inside(Planes, F * 1000.0f)) << Which;
        EXPECT_FALSE(Inside(Planes, F * -1000.0f)) << Which << ": behind";
        EXPECT_FALSE(Inside(Planes, F * 40000.0f)) << Which << ": beyond the far plane";
        EXPECT_FALSE(Inside(Planes, F * 1000.0f + Side * 1200.0f)) << Which << ": off to the side";
        EXPECT_FALSE(Inside(Planes, F * 1000.0f - Side * 1200.0f)) << Which;

        // The wide frustum: 40 % beyond the edges, and no far plane.
        FFrustumPlanes Wide;
        View->GetWideFrustum(Wide);
        ASSERT_EQ(Wide.NumPlanes, 4) << Which;
        const FVector JustOutside = F * 1000.0f + Side * 1200.0f; // x/w = 1.2
        EXPECT_TRUE(Inside(Wide, JustOutside)) << Which;
        EXPECT_TRUE(Inside(Wide, F * 40000.0f)) << Which;
        // With 90 degrees across, the plain edge at depth 1000 is 1000 to the side and the wide
        // edge 1400, so 1200 is inside the wide set only and 1500 is outside both.
        EXPECT_FALSE(Inside(Wide, F * 1000.0f + Side * 1500.0f)) << Which;
    }
}

TEST_F(RenderViews, ShouldDrawActorFiltersNeverDrawnHiddenAndExcludedActors)
{
    AActor* A = World->Builder.AddActor("Filtered");
    auto Front = Camera(Vec(200, 0, 0)); // zone 1
    struct FCase
    {
        u32 Runtime, Attach, Kind;
        bool bExcludeFront;
        s32 Expected;
    };
    // The never-drawn bit wins over the pawn kind, while hidden gives way to it. An exclusion
    // counts only if it names the zone the view stands in.
    const FCase Cases[] = {
        {0, 0, 0, false, 1},
        {0x10000, 0, 0, false, 0},               // never drawn
        {0, AF_OnBone, 0, false, 0},             // hidden
        {0, AF_OnBone, KF_PlayerKind, false, 1}, // a hidden pawn is drawn
        {0x10000, 0, KF_PlayerKind, false, 0},   // never drawn, pawn or not
        {0, 0, 0, true, 0},                      // the view's zone is excluded
    };
    for (const FCase& C : Cases)
    {
        A->RuntimeFlags = C.Runtime;
        A->AttachFlags = C.Attach;
        A->KindFlags = C.Kind;
        A->ExcludedZones.Empty();
        // The level's own info is on the list in each case and must not matter to a view in zone
        // 1.
        A->ExcludedZones.AddItem(World->Info);
        if (C.bExcludeFront) A->ExcludedZones.AddItem(World->FrontZone);
        EXPECT_EQ(Front->ShouldDrawActor(A), C.Expected) << C.Runtime << " " << C.Attach << " " << C.Kind;
    }
    // A view in zone 0 sees the whole level: exclusions do not apply.
    World->Viewport->WholeLevel = 1;
    // The last case leaves both zones excluded and the flags clear, so only the move to zone 0 can
    // turn the answer back to 1.
    EXPECT_EQ(Camera(Vec(200, 0, 0))->ShouldDrawActor(A), 1);
    A->ExcludedZones.Empty();
}

TEST_F(RenderViews, TheCameraRenderDrawsTheLevelUnlessTheControllerHidesTheWorld)
{
    auto View = Camera(Vec(200, 0, 0));
    // Render takes its scene memory above this point. SceneContext lives there too, so it must be
    // null once Top is back, or it would point into memory that the next frame reuses.
    u8* const Top = GSceneMemoryStack.Top;
    View->Render(&World->RI, 0);
    EXPECT_EQ(World->Calls.LevelFrames, 1);
    EXPECT_EQ(View->SceneContext, nullptr) << "dropped with the frame's memory";
    EXPECT_EQ(GSceneMemoryStack.Top, Top) << "always with the release";
    ASSERT_GE(World->RI.Calls.size(), 4u);
    EXPECT_EQ((std::vector<s32>(World->RI.Calls.begin(), World->RI.Calls.begin() + 3)),
              (std::vector<s32>{5, 47, 5}))
        << "the level view pushes its own state";
    EXPECT_EQ(World->RI.Calls.back(), 6);
    EXPECT_EQ(World->RI.CountOf(84), 1);

    // The flag is read at each render, so the same view now leaves the level out. What remains, 5,
    // 47 and 6, is the camera view's own part of the log.
    World->Controller->DisplayFlags = PDF_NoWorld;
    World->RI.Calls.clear();
    View->Render(&World->RI, 1);
    EXPECT_EQ(World->Calls.LevelFrames, 1);
    EXPECT_EQ(World->RI.Calls, (std::vector<s32>{5, 47, 6}));
}

TEST_F(RenderViews, LetterboxedViewsRenderWithTheRatioAndOverlaysWithOne)
{
    auto View = Camera();
    // Taken while ScaleY is still 1; the overlays have to bring back exactly these values.
    const FMatrix Plain = View->WorldToScreen;
    World->Viewport->Letterbox = 1;
    // Letterbox was set after the view was made, so Render itself has to write ScaleY and rebuild
    // the matrices before it draws.
    View->Render(&World->RI, 1);
    EXPECT_EQ(World->Viewport->ScaleY, 1.66f);
    ASSERT_GE(World->RI.Calls.size(), 5u);
    EXPECT_EQ((std::vector<s32>(World->RI.Calls.begin(), World->RI.Calls.begin() + 4)),
              (std::vector<s32>{5, 11, 10, 47}));
    EXPECT_EQ(World->RI.Calls.back(), 6);
    EXPECT_EQ(View->WorldToCamera.M[2][1], 1.66f) << "camera z becomes screen y, scaled";
    EXPECT_NE(View->WorldToScreen.M[2][1], Plain.M[2][1]);

    FFlagNotingUiHost Ui;
    // A bit that is already set shows that the UI's bit is added to the word, 0x10 becoming 0x11,
    // and that the old word comes back afterwards.
    GEngineFlags = 0x10;
    World->RI.Calls.clear();
    View->RenderOverlays(&World->RI);
    EXPECT_EQ(World->Viewport->ScaleY, 1.0f);
    for (s32 Row = 0; Row < 4; Row++)
        for (s32 Col = 0; Col < 4; Col++)
            EXPECT_EQ(View->WorldToScreen.M[Row][Col], Plain.M[Row][Col]);
    EXPECT_EQ(World->RI.Calls, (std::vector<s32>{70, 5, 10, 3, 6}));
    EXPECT_EQ(World->TransformState.ColorDoubling, (std::vector<s32>{0, 1}));
    EXPECT_EQ(Ui.FlagsAtDraw, (std::vector<u32>{0x11u})) << "bit 0 while the UI draws";
    EXPECT_EQ(GEngineFlags, 0x10u);
    GEngineFlags = 0;
}

TEST_F(RenderViews, TheLevelOnlySlotRendersTheSceneOnItsOwnMark)
{
    auto View = Camera();
    u8* const Top = GSceneMemoryStack.Top;
    View->RenderLevel(0, &World->RI, 0);
    EXPECT_EQ(World->Calls.LevelFrames, 1);
    EXPECT_EQ(View->SceneContext, nullptr) << "dropped with the frame's memory";
    EXPECT_EQ(GSceneMemoryStack.Top, Top) << "released to the mark";
    ASSERT_GE(World->RI.Calls.size(), 4u);
    EXPECT_EQ(World->RI.Calls[0], 5);
    EXPECT_EQ(World->RI.Calls[1], 60);
    EXPECT_EQ(World->RI.Calls.back(), 63);
    EXPECT_EQ(World->RI.CountOf(84), 1) << "the scene alone, no level view around it";
    EXPECT_EQ(World->RI.CountOf(21), 3) << "no fog of its own: the frame's and the translucent pass's two";

    // The mode is read at each call. This path must leave the controller's mode as it found it,
    // since later frames depend on it.
    World->Controller->ViewRenderMode = 8;
    World->RI.Calls.clear();
    View->RenderLevel(0, &World->RI, 0);
    EXPECT_EQ(World->RI.Calls[1], 26);
    EXPECT_EQ(World->Calls.LevelFrames, 1) << "another render mode draws the simple frame";
    EXPECT_EQ(World->Controller->ViewRenderMode, 8);
    World->Controller->DisplayFlags = PDF_NoWorld;
    World->RI.Calls.clear();
    View->RenderLevel(0, &World->RI, 0);
    EXPECT_EQ(World->RI.CountOf(84), 0);
}

TEST_F(RenderViews, TheActorViewListsReachingLightsOnlyInRenderModeFive)
{
    // The subject's bounding sphere: radius 50 about its location.
    UFakeEngine* Engine = new (Outer(), FName::FromText("RVEngine", 1)) UFakeEngine;
    Engine->DefaultPrimitive = new (Outer(), FName::FromText("RVPrimitive", 1)) UPrimitive;
    World->Level->Engine = Engine;
    AActor* Subject = World->Builder.AddActor("Subject");
    World->MakeDrawn(Subject);
    Subject->Location = Vec(300, 0, 0);
    // The radius follows from the cylinder: the root of 30 * 30 + 40 * 40 is 50.
    Subject->CollisionRadius = 30.0f;
    Subject->CollisionHeight = 40.0f;
    World->Model->Leaves.AddZeroed(10);
    // A zeroed leaf would start its run at entry 0 of Lights. A FirstLight of -1 marks a leaf
    // without lights, so only leaves 9 and 4 contribute.
    for (FModelLeaf& Leaf : World->Model->Leaves)
        Leaf.FirstLight = -1;
    Subject->RenderLeaves.AddItem(9);
    Subject->RenderLeaves.AddItem(4);
    Subject->RenderLeaves.AddItem(77); // a leaf the model lacks

    // Leaf 9: near, dim, far away, directional, other channel, not a light;
    // leaf 4: near again (listed once) and a run that ends at the array's end.
    AViewTestLight* Near = Light("Near", Vec(310, 0, 0), 100.0f, 255);
    AViewTestLight* Dim = Light("Dim", Vec(330, 0, 0), 100.0f, 40);
    AViewTestLight* Far = Light("Far", Vec(900, 0, 0), 100.0f, 255);
    // It is 8700 away with a radius of 1, so it can be listed only because a directional light is
    // not held to its distance.
    AViewTestLight* Sun = Light("Sun", Vec(9000, 0, 0), 1.0f, 10, LIGHT_EFFECT_DIRECTIONAL);
    AViewTestLight* Other = Light("Other", Vec(300, 0, 0), 100.0f, 255);
    // The bit is flipped rather than set, so it differs from the subject's whatever value new
    // actors start with. The light sits on the subject, which leaves the channel as the reason to
    // reject it.
    Other->CollisionFlags ^= 0x20000000;
    AActor* NotALight = World->Builder.AddActor("NotALight");
    AViewTestLight* Unrecorded = Light("Unrecorded", Vec(300, 0, 0), 100.0f, 255);
    Unrecorded->LightRecord = nullptr;
    TArray<AActor*>& Lights = World->Model->Lights;
    World->Model->Leaves[9].FirstLight = Lights.Num();
    // The null closes leaf 9's run, so the walk stops before leaf 4's entry. Dim stands before
    // Near and Sun, so list order cannot pass for sorted order.
    for (AActor* L :
         std::initializer_list<AActor*>{Dim, Far, Near, Sun, Other, NotALight, Unrecorded, nullptr})
        Lights.AddItem(L);
    // This run starts eight entries further on, and no null follows it, so the walk must also stop
    // at the array's length.
    World->Model->Leaves[4].FirstLight = Lights.Num();
    Lights.AddItem(Near);

    FActorRenderView View(World->Viewport, Subject, World->Controller, Vec(0, 0, 0), {}, 90.0f);
    EXPECT_EQ(View.Actor, Subject);
    View.Render(&World->RI, 1);
    ASSERT_EQ(World->Calls.DrawnActors, std::vector<AActor*>{Subject});
    EXPECT_EQ(World->Calls.DrawnViews[0], static_cast<FRenderView*>(&View));
    EXPECT_EQ(World->Calls.DrawnLights[0],
              (std::vector<FLightRenderRecord*>{Sun->LightRecord, Near->LightRecord, Dim->LightRecord}));
    EXPECT_EQ(Sun->LightRecord->SortKey, LIGHT_SORT_KEY_DIRECTIONAL);
    EXPECT_GT(Near->LightRecord->SortKey, Dim->LightRecord->SortKey);
    EXPECT_EQ(World->RI.Calls, (std::vector<s32>{5, 23, 23, 6}));
    EXPECT_EQ(World->RI.Transforms[1].M[3][0], View.WorldToCamera.M[3][0]);

    // Outside render mode 5 the actor is drawn without lights.
    for (s32 Mode : {1, 8, 11})
    {
        World->Controller->ViewRenderMode = Mode;
        View.Render(&World->RI, 1);
        EXPECT_TRUE(World->Calls.DrawnLights.back().empty()) << Mode;
    }
    // One draw in mode 5 and three in the other modes: losing the lights must not lose the actor.
    EXPECT_EQ(World->Calls.DrawnActors.size(), 4u);
}

TEST_F(RenderViews, SkyViewsPlaceTheSkyZoneOnTheParentsEye)
{
    ATestLevelInfo* Sky = new (Outer(), FName::FromText("RVSky", 1)) ATestLevelInfo;
    World->Model->ZoneCount = 3;
    World->Model->Zones[2].ZoneActor = Sky;
    Sky->Location = Vec(5000, 5000, 0);
    auto Parent = Camera(Vec(20, 30, 40), {1000, 2000, 0});

    // Unturned: the sky zone's location lands on the eye.
    GSkyMatrix.M[3][0] = 99.0f;
    FSubLevelRenderView SkyView(Parent.get(), 2);
    EXPECT_EQ(SkyView.Parent, Parent.get());
    EXPECT_EQ(SkyView.Zone, 2);
    EXPECT_EQ(SkyView.ViewFlags, u32(RVF_SkyView));
    EXPECT_EQ(SkyView.ViewActor, nullptr);
    EXPECT_EQ(SkyView.Level, World->Level);
    EXPECT_EQ(GLastSkyZone, Sky);
    EXPECT_EQ(GSkyMatrix.M[3][0], 0.0f) << "reset for a new sky zone";
    ExpectNear(SkyView.Origin, Sky->Location, 1e-3f, "the sky view's eye");
    // The same offset is taken from the sky zone in one view and from the parent's eye in the
    // other. Equal results mean that the sky view shares the parent's direction and projection and
    // differs in where it stands.
    const FPlane InSky = SkyView.Project(Sky->Location + Vec(900, 50, 20));
    const FPlane InWorld = Parent->Project(Parent->Origin + Vec(900, 50, 20));
    EXPECT_NEAR(InSky.X, InWorld.X, 1e-4f);
    EXPECT_NEAR(InSky.Y, InWorld.Y, 1e-4f);
    EXPECT_NEAR(InSky.W, InWorld.W, 1e-2f);

    // A turned sky zone: its forward axis becomes the world's x axis.
    Sky->Rotation = {0, 16384, 0};
    GSkyMatrix.M[3][0] = 99.0f;
    FSubLevelRenderView Turned(Parent.get(), 2);
    EXPECT_EQ(GSkyMatrix.M[3][0], 99.0f) << "the same sky zone keeps the sky matrix";
    const FVector Forward = GMathConstants.IdentityCoords.DivideByRotator(Sky->Rotation).XAxis;
    const FPlane Along = Turned.Project(Sky->Location + Forward * 900.0f);
    const FPlane Expected = Parent->Project(Parent->Origin + Vec(900, 0, 0));
    EXPECT_NEAR(Along.X, Expected.X, 1e-4f);
    EXPECT_NEAR(Along.W, Expected.W, 1e-2f);
    // The sky zone has not changed, so a new view would not clear the planted 99; it is taken out
    // by hand.
    GSkyMatrix = GIdentityMatrix;

    // Rotating without the level info's sky animation: the sky stays as its
    // zone turns it, and the view is made.
    World->Info->ModeFlags |= LIF_RotatingSky;
    // GUpdateSkyRotation is still null here, so the constructor has to test the pointer before
    // calling through it.
    FSubLevelRenderView Unanimated(Parent.get(), 2);
    const FPlane Still = Unanimated.Project(Sky->Location + Forward * 900.0f);
    EXPECT_NEAR(Still.X, Expected.X, 1e-4f);
    EXPECT_NEAR(Still.W, Expected.W, 1e-2f);

    // Rotating: the level info's sky rotation turns it back.
    static s32 Updates = 0;
    Updates = 0;
    GUpdateSkyRotation = [](ALevelInfo*) -> FRotator
    {
        Updates++;
        // The same quarter turn as the zone's own rotation, so the two cancel and the unturned
        // offset lands where InWorld did.
        return {0, 16384, 0};
    };
    FSubLevelRenderView Rotating(Parent.get(), 2);
    EXPECT_EQ(Updates, 1);
    const FPlane Straight = Rotating.Project(Sky->Location + Vec(900, 50, 20));
    EXPECT_NEAR(Straight.X, InWorld.X, 1e-4f);
    EXPECT_NEAR(Straight.W, InWorld.W, 1e-2f);

    // A sky view's render always releases.
    u8* const Top = GSceneMemoryStack.Top;
    Rotating.Render(&World->RI, 0);
    EXPECT_EQ(World->RI.CountOf(84), 1);
    EXPECT_EQ(GSceneMemoryStack.Top, Top);
}

// Builds on the event recorder's fixture, so that script events sent to the HUD can be read back
// with EventsOf.
class RenderViewOverlays : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FRenderViewWorld>(Pkg, "RO");
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    std::unique_ptr<FRenderViewWorld> World;
};

TEST_F(RenderViewOverlays, TheHudPostRendersAndTheCanvasIsFlushedBeforeTheUi)
{
    UClass* HudClass = MakeRecordingClass("RecViewHUD", {"PostRender"}, AViewTestHUD::StaticClass());
    AHUD* HUD = static_cast<AHUD*>(Spawn(HudClass, "HUD"));
    HUD->LevelInfo = World->Info;
    // The host is not passed to the view. Constructing it is enough for RenderOverlays to reach
    // it, so it has to outlive the calls below.
    FFakeUiHost Ui;
    UCanvas* Canvas = World->Canvas;
    Canvas->Batch->Attach(World->Viewport, &World->RI);
    // Queues an 8 by 8 tile without drawing it, so that a 36 in the log shows that something
    // flushed the batch.
    const auto PendingTile = [&] {
        Canvas->Batch->AddTileToList(nullptr, FColor{1, 2, 3, 4}, nullptr, 0, 0, 8, 8, 0, 0, 0, 0, 1.0f);
    };
    FCameraRenderView View(World->Viewport, World->Controller, Vec(0, 0, 0), {}, 90.0f);

    // Without a HUD: no event, and the UI's flush draws what the canvas held.
    PendingTile();
    View.RenderOverlays(&World->RI);
    EXPECT_TRUE(EventsOf(HUD).empty());
    EXPECT_EQ(World->RI.CountOf(36), 1);
    EXPECT_EQ(Ui.Calls, std::vector<std::string>{"DrawUi"});

    World->Controller->MyHUD = HUD;
    World->RI.Calls.clear();
    PendingTile();
    View.RenderOverlays(&World->RI);
    EXPECT_EQ(EventsOf(HUD), std::vector<std::string>{"PostRender"});
    // The tile is drawn once: after the flush that follows the HUD, the UI's own flush finds
    // nothing left.
    EXPECT_EQ(World->RI.CountOf(36), 1);
    EXPECT_EQ(World->RI.Calls.front(), 70);
    EXPECT_EQ(World->RI.Calls.back(), 6);
}

TEST_F(RenderViews, CanvasConversionsMeetAtTheScreensCentre)
{
    const FRotator Turn{2000, 12000, 0};
    const FVector Eye = Vec(10, 20, 30);
    const FVector Forward = GMathConstants.IdentityCoords.DivideByRotator(Turn).XAxis;
    const FPlane Centre =
        ProjectToCanvas(World->Viewport, World->Controller, Eye, Turn, 90.0f, Eye + Forward * 800);
    // The centre is half of 480 by 272 plus half a pixel: 240 + 0.5 and 136 + 0.5.
    EXPECT_NEAR(Centre.X, 240.5f, 1e-3f);
    EXPECT_NEAR(Centre.Y, 136.5f, 1e-3f);
    const FVector Back = DeprojectFromCanvas(World->Viewport, World->Controller, Eye, Turn, 90.0f,
                                             Vec(240.5f, 136.5f, 0), 150.0f);
    ExpectNear(Back, Eye + Forward * 150.0f, 2e-3f, "150 ahead");
    // Up on the screen is fewer pixels down.
    const FPlane Up =
        ProjectToCanvas(World->Viewport, World->Controller, Vec(0, 0, 0), {}, 90.0f, Vec(800, 0, 100));
    // At depth 800 a height of 100 lies about 100 / 800 * 240 = 30 pixels above the centre, near
    // 106.5.
    EXPECT_LT(Up.Y, 136.5f);
}
} // namespace

// Render views: projection and deprojection, the camera matrices, the view
// frustums, the actor filter, the camera views' render and overlay steps,
// the actor view's light list and the sky view's placement.
#include "engine/render/render_view.h"

#include "core/core_startup.h"

#include "core/base/address_word.h"
#include "core/base/runtime_math.h"
#include "core/base/trace.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/canvas.h"
#include "engine/render/draw_batch.h"
#include "engine/render/level_render_frame.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_lists.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/ui_host.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

// These views turn world points into screen points and back, and start the drawing of a level, a
// single actor or a sky. A camera view takes its place, zone and clip distances first, then builds
// its matrices from them; projection, frustum planes and drawing all read those matrices. Points
// are row vectors, so products read left to right: world to camera, then camera to screen. A sky
// view copies its parent's matrices and puts a placement in front of them. The letterbox scale is
// kept in the viewport, and the sky's rotation state in globals, so both outlive any one view.
FMatrix GSkyMatrix = GIdentityMatrix;
FQuat GSkyOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
// Compared by address only: a sky view for a different zone resets GSkyMatrix and GSkyOrientation
// before it uses them.
AZoneInfo* GLastSkyZone = nullptr;
// An actor of the heap a soft restart rebuilds.
static const bool GLastSkyZoneForgotten = (appForgetAtRestart([] { GLastSkyZone = nullptr; }), true);

// May be null; a rotating sky then gets a zero rotation for this step.
FRotator (*GUpdateSkyRotation)(ALevelInfo* LevelInfo) = nullptr;

namespace
{
// Transform slots of the render interface.
constexpr s32 kViewTransform = 1;
constexpr s32 kProjectionTransform = 2;
// Degrees per radian with 3.1415265, not pi: the half angle of the field of
// view has always been computed with it, and projections match it bit for bit
// (90 degrees give 0.78538163, so 1 / tan = 1.0000331).
constexpr float kViewDegreesPerRadian = 180.0f / 3.1415265f;
// The wide frustum reaches 40 % beyond the screen's edges.
constexpr float kWideFrustumExtent = 1.4f;
constexpr s32 kRenderModeOutline = 8;

constexpr u32 kNeverDrawn = 0x10000;          // RuntimeFlags bit 16: a parked actor
constexpr u32 kViewLightChannel = 0x20000000; // CollisionFlags bit 29
constexpr FColor kLetterboxColor{0, 0, 0, 255};

// The result is not checked here or by the callers, and the level view's constructor reads the
// level through it, so a viewport needs its Actor before a level view is built on it.
APlayerController* ViewingController(const FRenderView* View)
{
    return View->Viewport->Actor;
}

// W is dropped, not divided by, and the fourth component is set to 0.
FVector ViewVector(const FPlane& P)
{
    return {P.X, P.Y, P.Z, 0.0f};
}

// The actor view's lights: the light records of the light actors that reach
// the leaves Actor stands in, highest key first. Leaf data comes from the
// level file: leaves and light runs the model lacks are passed over.
FLightNode* GatherActorViewLights(const UModel* Model, AActor* Actor, const FActorRenderRecord& Record)
{
    // The nodes come from the heap and pass to the caller, which has to delete them; the light
    // records they point to stay with their actors.
    FLightNode* List = nullptr;
    const FVector Centre = Record.WorldSphere.Centre();
    // With a light radius of 300 and a sphere radius of 400 the limit is 90000 + 160000 = 250000,
    // so the light reaches centres up to 500 away, not 700.
    const float SphereRadiusSquared = Record.WorldSphere.W * Record.WorldSphere.W;
    for (s32 Leaf : Actor->RenderLeaves)
    {
        if (Leaf < 0 || Leaf >= Model->Leaves.Num()) continue;
        // A leaf's lights are a run in the shared Lights array that ends at the first null entry
        // or at the array's end; a negative FirstLight means the leaf has none.
        for (s32 i = Model->Leaves[Leaf].FirstLight; i >= 0 && i < Model->Lights.Num() && Model->Lights[i];
             i++)
        {
            const AActor* Light = Model->Lights[i];
            FLightRenderRecord* L = Light->LightRecord;
            if (!L) continue;
            // The exclusive or leaves the bit set only when light and actor differ in it, so a
            // light counts only if both have the channel bit or both lack it.
            if ((L->Actor->CollisionFlags ^ Actor->CollisionFlags) & kViewLightChannel) continue;
            // The sum of the squares, not the square of the sum the level's
            // light linker uses: lights reach a little less far here.
            if (Light->LightEffect != LIGHT_EFFECT_DIRECTIONAL &&
                (L->Location - Centre).SizeSquared() > L->Radius * L->Radius + SphereRadiusSquared)
                continue;
            // One light can be in the runs of several leaves the actor stands in; without this
            // search it would be linked once per leaf.
            bool bListed = false;
            for (FLightNode* Node = List; Node && !bListed; Node = Node->Next)
                bListed = Node->Light == L;
            if (bListed) continue;
            // The key is written into the light's own record, which other users share, so it holds
            // only for this Centre. The keys already in the list were computed for the same
            // Centre, so they compare fairly.
            L->SortKey = L->ComputeSortKey(Centre);
            // Link points at the pointer to be changed, so the head needs no special case. The
            // strict comparison puts a new light before its equals: a 5 added to 9, 5, 2 lands
            // between the 9 and the old 5.
            FLightNode** Link = &List;
            while (*Link && (*Link)->Light->SortKey > L->SortKey)
                Link = &(*Link)->Next;
            *Link = new FLightNode{L, *Link};
        }
    }
    return List;
}
} // namespace

// ---------------------------------------------------------------------------
// FRenderView

FRenderView::FRenderView(UViewport* InViewport)
    : Viewport(InViewport), Parent(nullptr), WorldToCamera(), CameraToWorld(), CameraToScreen(),
      ScreenToCamera(), WorldToScreen(), ScreenToWorld(), Origin(), Direction(), ScreenXStep(), ScreenYStep(),
      NearDistance(kDefaultNearDistance), FarDistance(kDefaultFarDistance), FlatFrame(0)
{
}

// Parent keeps a pointer to Source, so Source has to outlive any use of it. The matrices are
// copies: later changes to the source do not reach this view.
FRenderView::FRenderView(const FRenderView* Source)
    : Viewport(Source->Viewport), Parent(const_cast<FRenderView*>(Source)),
      WorldToCamera(Source->WorldToCamera), CameraToWorld(Source->CameraToWorld),
      CameraToScreen(Source->CameraToScreen), ScreenToCamera(Source->ScreenToCamera),
      WorldToScreen(Source->WorldToScreen), ScreenToWorld(Source->ScreenToWorld), Origin(Source->Origin),
      Direction(Source->Direction), ScreenXStep(Source->ScreenXStep), ScreenYStep(Source->ScreenYStep),
      NearDistance(Source->NearDistance), FarDistance(Source->FarDistance), FlatFrame(0)
{
}

// X, Y and Z come back divided by W while W itself is kept, so DeprojectScreenPoint can undo the
// division. World must not give a W of 0, as a point level with the camera does.
FPlane FRenderView::Project(const FVector& World) const
{
    const FPlane P = WorldToScreen.TransformPoint(World);
    const float InverseW = 1.0f / P.W;
    return {P.X * InverseW, P.Y * InverseW, P.Z * InverseW, P.W};
}

// Multiplies W back in before the inverse matrix: a screen X of 0.5 with W 200 becomes 100. A
// caller that passes the wrong W gets a different point.
FPlane FRenderView::DeprojectScreenPoint(const FPlane& Screen) const
{
    return ScreenToWorld.TransformFourVector(
        {Screen.X * Screen.W, Screen.Y * Screen.W, Screen.Z * Screen.W, Screen.W});
}

// The world-space change for one pixel to the side and one up or down, at W 1. The screen spans -1
// to 1, so on a 640 wide viewport a pixel is 2 / 640 = 0.003125. Z and W are 0 to keep the
// camera's position out of the result. Has to run again whenever ScreenToWorld changes.
void FRenderView::ComputeScreenSteps()
{
    ScreenXStep =
        ViewVector(ScreenToWorld.TransformFourVector({2.0f / float(Viewport->SizeX), 0.0f, 0.0f, 0.0f}));
    ScreenYStep =
        ViewVector(ScreenToWorld.TransformFourVector({0.0f, 2.0f / float(Viewport->SizeY), 0.0f, 0.0f}));
}

// ---------------------------------------------------------------------------
// FLevelRenderView

FLevelRenderView::FLevelRenderView(UViewport* InViewport)
    : FRenderView(InViewport), Level(ViewingController(this)->Level), Model(Level->Model), ViewActor(nullptr),
      Zone(-1), SceneContext(nullptr), ViewFlags(0)
{
}

// Zone, ViewActor and ViewFlags start afresh instead of following Source; a derived view sets the
// ones it needs.
FLevelRenderView::FLevelRenderView(const FLevelRenderView* Source)
    : FRenderView(Source), Level(Source->Level), Model(Source->Model), ViewActor(nullptr), Zone(-1),
      SceneContext(nullptr), ViewFlags(0)
{
}

// A zone without an actor, a number out of range (such as the initial -1) or a missing model falls
// back to the level's first actor. The result is null only if there is no zone actor and the level
// has no actors or its first entry is null.
AZoneInfo* FLevelRenderView::ZoneInfoOf(s32 Z) const
{
    if (Model && Z >= 0 && Z < MODEL_MAX_ZONES && Model->Zones[Z].ZoneActor) return Model->Zones[Z].ZoneActor;
    return Level->Actors.Num() > 0 ? static_cast<AZoneInfo*>(static_cast<AActor*>(Level->Actors[0]))
                                   : nullptr;
}

void FLevelRenderView::Render(FRenderInterface* RI, s32 ReleaseFlag)
{
    RenderLevelView(this, RI, ReleaseFlag);
}

// Each side plane goes through the view's origin and two neighbouring corners of the near
// rectangle. Extent 1 is the screen's edge. Z 0 belongs with W equal to NearDistance, since the
// projection maps the near distance to depth 0.
void FLevelRenderView::BuildSidePlanes(FFrustumPlanes& Planes, float Extent) const
{
    const float Determinant = WorldToScreen.Determinant();
    FVector C[4];
    const float Corners[4][2] = {{-Extent, -Extent}, {-Extent, Extent}, {Extent, -Extent}, {Extent, Extent}};
    for (s32 i = 0; i < 4; i++)
        C[i] = ViewVector(DeprojectScreenPoint({Corners[i][0], Corners[i][1], 0.0f, NearDistance}));
    // The winding follows the determinant's sign, so the planes face out of
    // mirrored views too.
    static constexpr s32 Pairs[4][2] = {{1, 0}, {0, 2}, {2, 3}, {3, 1}};
    // The pairs go round the rectangle: the sides at X = -Extent, Y = -Extent, X = +Extent and Y =
    // +Extent. For the first side a negative determinant gives corners 1, 0 and any other gives 0,
    // 1, which flips the plane's normal.
    for (s32 i = 0; i < 4; i++)
    {
        const s32 A = Determinant < 0.0f ? Pairs[i][0] : Pairs[i][1];
        const s32 B = Determinant < 0.0f ? Pairs[i][1] : Pairs[i][0];
        Planes.Planes[i] = FPlane::FromThreePoints(Origin, C[A], C[B]);
    }
    Planes.NumPlanes = 4;
}

void FLevelRenderView::GetViewFrustum(FFrustumPlanes& Planes) const
{
    Planes.Clear();
    BuildSidePlanes(Planes, 1.0f);
    // The middle of the near rectangle gives the facing from the matrices alone, so it also holds
    // for a sky view, whose Direction is still its parent's.
    const FVector Ahead = ViewVector(DeprojectScreenPoint({0.0f, 0.0f, 0.0f, NearDistance}));
    const FVector Facing = (Ahead - Origin).NormalOrZero();
    const FVector Far = Origin + Facing * FarDistance;
    // The far plane's normal points away from the viewer. From an origin at 0 facing along X with
    // FarDistance 1000 it is {1, 0, 0, 1000}.
    Planes.Planes[4] = {Facing.X, Facing.Y, Facing.Z, Facing.Dot(Far)};
    Planes.NumPlanes = 5;
}

// Has no far plane, so distance alone puts nothing outside it.
void FLevelRenderView::GetWideFrustum(FFrustumPlanes& Planes) const
{
    Planes.Clear();
    BuildSidePlanes(Planes, kWideFrustumExtent);
}

s32 FLevelRenderView::ShouldDrawActor(AActor* Actor) const
{
    if (Actor->RuntimeFlags & kNeverDrawn) return 0;
    if ((Actor->AttachFlags & AF_OnBone) && !(Actor->KindFlags & KF_PlayerKind)) return 0;
    // The test is on the zone the view stands in, not the actor's. Zone 0, which a whole-level
    // view uses, skips it.
    if (Actor->ExcludedZones.Num() > 0 && Zone != 0)
    {
        AZoneInfo* Here = ZoneInfoOf(Zone);
        for (AZoneInfo* Excluded : Actor->ExcludedZones)
            if (Excluded == Here) return 0;
    }
    return 1;
}

void FLevelRenderView::RenderLevel(u32 Word, FRenderInterface* RI, u32 Word2)
{
    (void)Word, (void)Word2;
    RI->Slot60();
    // What the scene render takes from the scene memory stack is released by the Pop below, so
    // nothing may keep a pointer into it after this call.
    FSceneMemoryMark Mark(GSceneMemoryStack);
    RenderLevelScene(this, RI);
    Mark.Pop();
}

// ---------------------------------------------------------------------------
// FCameraRenderView

FCameraRenderView::FCameraRenderView(UViewport* InViewport, AActor* InViewActor, const FVector& Location,
                                     const FRotator& InRotation, float InFieldOfView)
    : FLevelRenderView(InViewport), Rotation(InRotation), FieldOfView(InFieldOfView)
{
    // Only the zone number is used: the default zone actor does not matter.
    const FPointZone Found = Model->LocatePoint(InViewActor ? InViewActor->LevelInfo : nullptr, Location);
    // The order matters: the zone picks the near and far distances, and SetupMatrices reads those
    // along with Origin and Rotation.
    Origin = Location;
    Direction = GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
    ViewActor = InViewActor;
    Zone = Viewport->WholeLevel ? 0 : s32(Found.Zone);
    const AZoneInfo* ZoneInfo = ZoneInfoOf(Zone);
    NearDistance = float(ZoneInfo->NearDistance);
    FarDistance = float(ZoneInfo->FarDistance);
    SetupMatrices();
}

void FCameraRenderView::SetupMatrices()
{
    // Turns the world's axes (X ahead) into camera axes with Z as depth: Y becomes X, Z becomes Y
    // and X becomes Z. At scales of 1 the offset (10, 2, 3) becomes (2, 3, 10).
    const FMatrix Axes = {{
        {0.0f, 0.0f, 1.0f, 0.0f},
        {Viewport->ScaleX, 0.0f, 0.0f, 0.0f},
        {0.0f, Viewport->ScaleY, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    }};
    WorldToCamera = FMatrix::Multiply(
        FMatrix::Multiply(FMatrix::MakeTranslation(-Origin), FMatrix::InverseFromRotator(Rotation)), Axes);

    const float HalfAngle = FieldOfView * 0.5f / kViewDegreesPerRadian;
    const float Tangent = appTan(HalfAngle);
    const float PixelAspect = Viewport->RenderDevice ? Viewport->RenderDevice->DeviceScale() : 1.0f;
    // The field of view is horizontal; the vertical scale follows from width over corrected
    // height. At 640 by 448 with a pixel aspect of 1 it is 640 / 448, about 1.43 times the
    // horizontal one.
    const float Aspect = float(Viewport->SizeY) * PixelAspect;
    const float N = NearDistance, F = FarDistance;
    // Camera depth goes to W, and depth after the division runs from 0 at N to 1 at F. With N 1
    // and F 5 the terms are 1.25 and -1.25: depth 1 gives 0 / 1 and depth 5 gives 5 / 5. N and F
    // must differ.
    CameraToScreen = {{
        {1.0f / Tangent, 0.0f, 0.0f, 0.0f},
        {0.0f, float(Viewport->SizeX) / (Tangent * Aspect), 0.0f, 0.0f},
        {0.0f, 0.0f, F / (F - N), 1.0f},
        {0.0f, 0.0f, -N * F / (F - N), 0.0f},
    }};

    // The inverses come first because ScreenToWorld is made of them, in the reverse order of
    // WorldToScreen; the pixel steps come last because they read ScreenToWorld.
    CameraToWorld = WorldToCamera.InverseRigidScaled();
    ScreenToCamera = CameraToScreen.Inverse();
    WorldToScreen = FMatrix::Multiply(WorldToCamera, CameraToScreen);
    ScreenToWorld = FMatrix::Multiply(ScreenToCamera, CameraToWorld);
    ComputeScreenSteps();
}

void FCameraRenderView::BeginCameraRender(FRenderInterface* RI)
{
    if (Viewport->InteractionMaster) Viewport->InteractionMaster->ProcessPreRender(Viewport->Canvas);
    if (Viewport->Letterbox)
    {
        // Clears nothing on the console, whose clear ignores a colour-only request.
        RI->Clear(1, kLetterboxColor, 0, 0.0f, 0, 0);
        // The constructor built the matrices with the earlier ScaleY, so they are rebuilt here.
        // The ratio stays in the viewport after this view is done, and views built meanwhile pick
        // it up, until RenderOverlays sets it back to 1.
        Viewport->ScaleY = Viewport->LetterboxRatio;
        SetupMatrices();
        RI->Slot10();
    }
}

void FCameraRenderView::Render(FRenderInterface* RI, s32 ReleaseFlag)
{
    (void)ReleaseFlag;
    RI->PushState();
    Viewport->Canvas->ResetStyle();
    BeginCameraRender(RI);
    Viewport->RenderInterface->NotifyHostTool(appPointerToWord(ZoneInfoOf(Zone)));
    // PDF_NoWorld leaves out only the level; the pre-render step, the letterbox setup and the host
    // tool's notice still run.
    if (!(ViewingController(this)->DisplayFlags & PDF_NoWorld)) FLevelRenderView::Render(RI, 1);
    RI->PopState();
}

void FCameraRenderView::RenderLevel(u32 Word, FRenderInterface* RI, u32 Word2)
{
    RI->PushState();
    if (ViewingController(this)->ViewRenderMode == kRenderModeOutline) RI->Slot26();
    BeginCameraRender(RI);
    if (!(ViewingController(this)->DisplayFlags & PDF_NoWorld))
        FLevelRenderView::RenderLevel(Word, RI, Word2);
    RI->PopState();
    Viewport->RenderInterface->Slot63();
}

void FCameraRenderView::RenderOverlays(FRenderInterface* RI)
{
    RI->Slot70();
    RI->PushState();
    // Undoes the letterbox squeeze of BeginCameraRender, so the overlays are drawn with the full
    // vertical scale.
    if (Viewport->Letterbox)
    {
        Viewport->ScaleY = 1.0f;
        SetupMatrices();
        RI->Slot10();
    }
    GRenderBackend->SetColorDoubling(0);
    GEngineFlags |= ENGINE_DrawingOverlays;

    UCanvas* Canvas = Viewport->Canvas;
    // Without a HUD the interactions' post-render step is left out too, not just the HUD's event.
    if (AHUD* HUD = ViewingController(this)->MyHUD)
    {
        if (Viewport->InteractionMaster) Viewport->InteractionMaster->ProcessPostRender(Canvas);
        // The event gets the address of this block as its parameters, so its layout has to match
        // what PostRender takes: one canvas pointer.
        struct
        {
            UCanvas* Canvas;
        } Parms{Canvas};
        RaiseNamedEvent(HUD, "PostRender", &Parms);
        // Sends out what the HUD queued before the UI draws.
        Canvas->Batch->FlushList(1);
    }
    // Without a UI manager (tools, tests) there is no UI to draw.
    if (GUiHost) GUiHost->DrawUi();
    Canvas->Batch->FlushList(1);

    // The flag and the colour doubling are put back before the last flush. Doubling is set to 1,
    // not to the value it had on entry.
    GEngineFlags &= ~ENGINE_DrawingOverlays;
    GRenderBackend->SetColorDoubling(1);
    RI->Slot3();
    Canvas->Batch->FlushList(1);
    RI->PopState();
}

// ---------------------------------------------------------------------------
// FActorRenderView

FActorRenderView::FActorRenderView(UViewport* InViewport, AActor* InActor, AActor* InViewActor,
                                   const FVector& Location, const FRotator& InRotation, float InFieldOfView)
    : FCameraRenderView(InViewport, InViewActor, Location, InRotation, InFieldOfView), Actor(InActor)
{
}

void FActorRenderView::Render(FRenderInterface* RI, s32 ReleaseFlag)
{
    (void)ReleaseFlag;
    RI->PushState();
    // This path does not go through the level's scene render, so it sets the camera's transforms
    // itself.
    RI->SetTransform(kViewTransform, WorldToCamera);
    RI->SetTransform(kProjectionTransform, CameraToScreen);
    FActorRenderRecord Record(Actor);
    // Has to come before the light gathering, which measures from the record's WorldSphere.
    Record.Update(1);
    if (ViewingController(this)->ViewRenderMode == RENDER_MODE_NORMAL && Model)
        Record.Lights = GatherActorViewLights(Model, Actor, Record);
    RenderActorAndAttachments(&Record, this, 0, nullptr);
    // Frees the nodes made for this one draw; Next is read before its node is deleted.
    for (FLightNode* Node = Record.Lights; Node;)
    {
        FLightNode* Next = Node->Next;
        delete Node;
        Node = Next;
    }
    RI->PopState();
}

// ---------------------------------------------------------------------------
// The canvas conversions

FPlane ProjectToCanvas(UViewport* Viewport, AActor* ViewActor, const FVector& Location,
                       const FRotator& Rotation, float FieldOfView, const FVector& World)
{
    // The view is built only for its matrices; nothing is drawn. Its screen position then goes
    // backwards through the batch's projection, which gives canvas units.
    const FCameraRenderView View(Viewport, ViewActor, Location, Rotation, FieldOfView);
    const FPlane Screen = View.Project(World);
    const FDrawBatch Batch(Viewport, Viewport->RenderInterface);
    return Batch.InverseProjection.TransformPoint(ViewVector(Screen));
}

FVector DeprojectFromCanvas(UViewport* Viewport, AActor* ViewActor, const FVector& Location,
                            const FRotator& Rotation, float FieldOfView, const FVector& Canvas, float Depth)
{
    const FCameraRenderView View(Viewport, ViewActor, Location, Rotation, FieldOfView);
    const FDrawBatch Batch(Viewport, Viewport->RenderInterface);
    FPlane Screen = Batch.Projection.TransformPoint(Canvas);
    // Depth takes the place of W, so it scales X, Y and Z when the point is deprojected.
    Screen.W = Depth;
    return ViewVector(View.DeprojectScreenPoint(Screen));
}

// ---------------------------------------------------------------------------
// FSubLevelRenderView

FSubLevelRenderView::FSubLevelRenderView(const FLevelRenderView* InParent, s32 SkyZone)
    : FLevelRenderView(InParent)
{
    ViewFlags |= RVF_SkyView;
    Zone = SkyZone;
    AZoneInfo* Sky = ZoneInfoOf(SkyZone);
    ALevelInfo* Info = static_cast<ALevelInfo*>(static_cast<AActor*>(Level->Actors[0]));
    // Rotation gathered for one sky must not carry over to another, so a change of zone starts
    // again from identity.
    if (Sky != GLastSkyZone)
    {
        GLastSkyZone = Sky;
        GSkyMatrix = GIdentityMatrix;
        GSkyOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    const bool bRotating = (Info->ModeFlags & LIF_RotatingSky) != 0;
    FRotator SkyRotation{};
    if (bRotating && GUpdateSkyRotation) SkyRotation = GUpdateSkyRotation(Info);

    const FRotator& SkyTurn = Sky->Rotation;
    FMatrix Placement;
    // An unturned sky only needs moving so that its zone actor lands on the viewer. With the actor
    // at X 1000 and the viewer at X 50, a sky point at 1010 goes to 60, still 10 ahead, wherever
    // the viewer walks.
    if (SkyTurn.Pitch == 0 && SkyTurn.Yaw == 0 && SkyTurn.Roll == 0)
        Placement = FMatrix::MakeTranslation(InParent->Origin - Sky->Location);
    else
    {
        // The sky is first moved so that its actor is at the origin, because the rotations that
        // follow turn about the origin; the move to the viewer has to come last.
        FMatrix Turn = FMatrix::MakeTranslation(-Sky->Location);
        if (bRotating)
            Turn = FMatrix::Multiply(FMatrix::Multiply(Turn, GSkyMatrix), FMatrix::FromRotator(SkyRotation));
        Placement = FMatrix::Multiply(FMatrix::Multiply(Turn, FMatrix::InverseFromRotator(SkyTurn)),
                                      FMatrix::MakeTranslation(InParent->Origin));
    }
    const FMatrix InversePlacement = Placement.InverseRigidScaled();
    // Placement comes first, since it takes sky points to where the parent's camera expects them.
    // The projection, and with it the near and far distances, stays the parent's.
    WorldToCamera = FMatrix::Multiply(Placement, InParent->WorldToCamera);
    CameraToWorld = FMatrix::Multiply(InParent->CameraToWorld, InversePlacement);
    WorldToScreen = FMatrix::Multiply(WorldToCamera, CameraToScreen);
    ScreenToWorld = FMatrix::Multiply(ScreenToCamera, CameraToWorld);
    // Takes the parent's origin back into the sky's space, which gives the zone actor's location:
    // in the example above, 50 goes back to 1000. The frustum's side planes start from this point.
    Origin = ViewVector(InversePlacement.TransformPoint(InParent->Origin));
    ComputeScreenSteps();
}

void FSubLevelRenderView::Render(FRenderInterface* RI, s32 ReleaseFlag)
{
    (void)ReleaseFlag;
    FLevelRenderView::Render(RI, 1);
}

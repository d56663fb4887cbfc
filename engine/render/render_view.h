// Render views: everything the level renderer knows about one camera. A view
// holds the viewport it draws into, the eye and its direction, the six
// matrices between world, camera and screen space and the near and far
// distances; the level views add the level, its model, the zone the eye
// stands in and the scene context of the current level render. The camera
// views also own the steps around a viewport's level render: letterboxing,
// interactions, the HUD's "PostRender" event and the UI overlay; the actor
// view draws one actor with the lights that reach it; the sub-level view is a
// sky zone seen through a sky surface, placed into its parent's world.
//
// Costs: views are short-lived values built on the call stack or on the scene
// memory stack. Building a camera view locates the eye once and computes its
// matrices once (two inverses); projecting a point is one 4 x 4 transform,
// deprojecting one more; a frustum takes four or five deprojections.
#pragma once

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "engine/render/frustum_planes.h"

class AActor;
class ALevelInfo;
class FRenderInterface;
class ULevel;
class UModel;
class UViewport;
struct FLevelSceneContext;

// FLevelRenderView::ViewFlags bits.
enum ERenderViewFlags : u32
{
    RVF_SkyView = 0x4, // bit 2: a nested view of a sky zone
};

class FRenderView
{
public:
    static constexpr float kDefaultNearDistance = 150.0f;
    static constexpr float kDefaultFarDistance = 32765.0f;

    explicit FRenderView(UViewport* InViewport);
    // A nested view: Source's viewport, matrices, eye, steps and distances;
    // Source becomes its parent.
    explicit FRenderView(const FRenderView* Source);
    FRenderView(const FRenderView&) = delete;
    FRenderView& operator=(const FRenderView&) = delete;
    virtual ~FRenderView() = default;

    // 1: the screen position (x/w, y/w, z/w, w) of a world point; a point on
    // the camera plane (w = 0) gives non-finite x, y and z.
    virtual FPlane Project(const FVector& World) const;
    // 2, 3: the world-space step of one pixel along screen X and screen Y.
    virtual const FVector* GetScreenXAxis() const { return &ScreenXStep; }
    virtual const FVector* GetScreenYAxis() const { return &ScreenYStep; }
    // 4: draws the view. ReleaseFlag 1 releases the scene memory the level
    // render took; the camera and actor views do not read it.
    virtual void Render(FRenderInterface* RI, s32 ReleaseFlag) = 0;

    // The world position of the screen point (x, y, z) at camera-space depth
    // w: (x·w, y·w, z·w, w) × ScreenToWorld, not divided.
    FPlane DeprojectScreenPoint(const FPlane& Screen) const;

    UViewport* Viewport;
    FRenderView* Parent;
    FMatrix WorldToCamera;
    FMatrix CameraToWorld;
    FMatrix CameraToScreen;
    FMatrix ScreenToCamera;
    FMatrix WorldToScreen;
    FMatrix ScreenToWorld;
    FVector Origin;
    FVector Direction;
    FVector ScreenXStep;
    FVector ScreenYStep;
    float NearDistance;
    float FarDistance;
    s32 FlatFrame; // 1 while the view renders a flat frame (the level render sets it)

protected:
    // The pixel steps from ScreenToWorld for the viewport's size.
    void ComputeScreenSteps();
};

class FLevelRenderView : public FRenderView
{
public:
    // The viewing controller's level and its model; no zone yet (-1).
    explicit FLevelRenderView(UViewport* InViewport);

    // 4: the level render of the view (distance fog, the passes, and with
    // ReleaseFlag 1 the release of the scene memory it took).
    void Render(FRenderInterface* RI, s32 ReleaseFlag) override;
    // 5: the four side planes through the eye and the screen corners, and the
    // far plane. A mirrored view (negative determinant) keeps the planes
    // facing out.
    virtual void GetViewFrustum(FFrustumPlanes& Planes) const;
    // 6: the side planes 40 % beyond the screen's edges; no far plane.
    virtual void GetWideFrustum(FFrustumPlanes& Planes) const;
    // 7: 0 for an actor never drawn, hidden (unless a pawn), or excluded from
    // the zone the view stands in; else 1.
    virtual s32 ShouldDrawActor(AActor* Actor) const;
    // 8: the level render on its own scene memory mark (the word is passed on
    // to the render interface, which has no use for it here).
    virtual void RenderLevel(u32 Word, FRenderInterface* RI, u32 Word2);

    // The zone info of zone Z: the model's zone actor, or the level info.
    class AZoneInfo* ZoneInfoOf(s32 Z) const;

    ULevel* Level;
    UModel* Model;
    AActor* ViewActor;
    s32 Zone; // the eye's zone; -1 until set, 0 the whole level
    FLevelSceneContext* SceneContext;
    u32 ViewFlags; // ERenderViewFlags

protected:
    // The nested form: Source's placement and level.
    explicit FLevelRenderView(const FLevelRenderView* Source);

private:
    // The side planes through the eye and the corners (+-Extent, +-Extent).
    void BuildSidePlanes(FFrustumPlanes& Planes, float Extent) const;
};

class FCameraRenderView : public FLevelRenderView
{
public:
    // A view at Location facing Rotation with a field of view in degrees, in
    // the zone Location lies in (the near and far distances are that zone's).
    FCameraRenderView(UViewport* InViewport, AActor* InViewActor, const FVector& Location,
                      const FRotator& InRotation, float InFieldOfView);

    // 4: the viewport's level render with its interactions and letterbox.
    void Render(FRenderInterface* RI, s32 ReleaseFlag) override;
    // 8: the level render alone, with the interactions and letterbox.
    void RenderLevel(u32 Word, FRenderInterface* RI, u32 Word2) override;
    // 10: the HUD, the interactions' post-render pass and the UI.
    virtual void RenderOverlays(FRenderInterface* RI);
    // 11: the matrices from the eye, the rotation, the field of view and the
    // viewport's size and scales.
    virtual void SetupMatrices();

    FRotator Rotation;
    float FieldOfView;

private:
    // The canvas's fresh style and the interactions' pre-render, then the
    // letterbox: the matrices with the letterbox ratio.
    void BeginCameraRender(FRenderInterface* RI);
};

class FActorRenderView : public FCameraRenderView
{
public:
    FActorRenderView(UViewport* InViewport, AActor* InActor, AActor* InViewActor, const FVector& Location,
                     const FRotator& InRotation, float InFieldOfView);

    // 4: Actor alone, with the lights that reach it in render mode 5 and
    // unlit in any other.
    void Render(FRenderInterface* RI, s32 ReleaseFlag) override;

    AActor* Actor;
};

class FSubLevelRenderView : public FLevelRenderView
{
public:
    // The sky zone SkyZone of Parent's level, placed so that the sky zone's
    // location lands on Parent's eye (turned by the sky rotation when the
    // level info's rotating-sky bit is set).
    FSubLevelRenderView(const FLevelRenderView* Parent, s32 SkyZone);

    // 4: the level render, always releasing its scene memory.
    void Render(FRenderInterface* RI, s32 ReleaseFlag) override;
};

// The screen and world conversions of the interactions and the player
// controller: a camera view of the viewport at Location and Rotation with the
// field of view, and the canvas transform of a draw batch for the viewport's
// size. A world point's canvas position (all four components):
FPlane ProjectToCanvas(UViewport* Viewport, AActor* ViewActor, const FVector& Location,
                       const FRotator& Rotation, float FieldOfView, const FVector& World);
// The world point of the canvas position Canvas at camera-space depth Depth.
FVector DeprojectFromCanvas(UViewport* Viewport, AActor* ViewActor, const FVector& Location,
                            const FRotator& Rotation, float FieldOfView, const FVector& Canvas, float Depth);

// The sky placement the level info's script natives keep: GSkyMatrix
// (identity at load) and the sky orientation ((0, 0, 0, 1) at load), both
// reset when a sky view is made for another sky zone than the previous one.
extern FMatrix GSkyMatrix;
extern FQuat GSkyOrientation;
extern class AZoneInfo* GLastSkyZone;

// Stand-in for the level info's sky animation, which installs it: advances
// the level info's sky rotation by the frame's tick time and answers the
// current rotation. Called once for every sky view made while the rotating-sky
// bit is set. The programs run without it (nothing builds the animation yet):
// not installed, the sky is not turned.
extern FRotator (*GUpdateSkyRotation)(ALevelInfo* LevelInfo);

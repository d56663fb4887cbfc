// The level render frame: what happens between a level view's render and the
// last command of that view. It sets the frame's distance fog, makes the
// scene context every pass shares, runs the visibility passes, links the
// lights that reach each actor and draws the lists in order: sky views,
// opaque actors, the ones drawn without fog, translucent items, the
// player's view items, screen sprites, ribbon trails, glow, the screen
// effect and the deferred actors. Nested (sky) views draw the level's
// nested-view caches once the first of them has filled them. Also the
// mesh draws' context for the frame.
//
// Costs: one context and its lists on the scene memory stack per render,
// dropped in one release; the heap is touched only for an actor's first
// persistent record, light record or kept light list. Light linking walks
// the lights of each actor's leaves once per frame (a static actor's list
// is kept after its first frame).
#pragma once

#include "core/math/color.h"
#include "core/math/rotator.h"
#include "engine/render/scene_visibility.h"

class AActor;
class APlayerController;
class ALevelInfo;
class UMaterial;

// A screen-space sprite the game package files for this frame.
struct FScreenSprite
{
    UMaterial* Material;
    float CentreX;
    float CentreY;
    float Depth;
    float HalfSize;
    u32 bFlipV;
    u32 bFlipU;
    FColor Color;
    float Rotation; // degrees
    FScreenSprite* Next;
};

// Set while a view renders in render mode 11 (a flat frame); the render
// interface reads it; the end of a full frame clears it.
extern s32 GFlatFrame;
// The rotation the level info's view-rotation effect gives the views, as
// its last step wrote it.
extern FRotator GViewRotationEffect;

// The level view's render: distance fog, the scene and, with ReleaseFlag 1,
// the release of the scene memory it took.
void RenderLevelView(FLevelRenderView* View, FRenderInterface* RI, s32 ReleaseFlag);
// The level render: the context, the passes in order and the controller's
// render mode restored.
void RenderLevelScene(FLevelRenderView* View, FRenderInterface* RI);
// Fills the context; 1 when a nested view drew the level's caches and
// nothing else may run.
s32 InitSceneContext(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C);
// The full frame of a top-level view in render mode 5.
void RenderLevelFrame(FLevelRenderView* View, FLevelSceneContext* C);
// The frame of nested views and other render modes; fills the nested-view
// caches from a nested view's lists.
void RenderLevelSimple(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C);
// The translucent pass.
void RenderTranslucentItems(FLevelSceneContext* C);
// The local player's first-person view items.
void RenderPlayerView(FLevelRenderView* View);
// The context's screen sprites.
void RenderScreenSprites(FLevelRenderView* View);
// Links the lights that reach Record's actor to it.
void LinkActorLights(FLevelSceneContext* C, FActorRenderRecord* Record);
// The mesh draws' context of the frame View is rendering (render interface,
// eye, main light, the level's lights); outside a level render, the
// viewport's interface and the eye alone.
const FMeshRenderContext* SceneMeshContext(FLevelRenderView* View);

// A view item's placement as its actor keeps it: script fields of the
// game's view-item actor class, "ItemScale" and "ItemOffset" (vectors),
// "ItemRotation" (rotator) and "ItemFlags" (int).
struct FViewItemPlacement
{
    FVector Offset;
    u32 Flags; // bit 0: placed at the near distance ahead instead of Offset
    FVector Scale;
    FRotator Rotation;
};
// Reads Item's placement fields; false (the item left unplaced) when its
// class lacks one of them or one is too small.
bool ReadViewItemPlacement(const AActor* Item, FViewItemPlacement& Placement);

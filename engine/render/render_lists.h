// The level frame's render lists: the per-actor render items the scene
// render gathers into singly linked lists (overlay, actor and deferred
// passes), the passes that draw them with distance fog switched per zone,
// the light lists of items (highest priority first) and the silhouette
// planes of a convex shape seen from a point.
//
// Costs: list nodes and plane sets live on the scene memory stack for one
// frame (kept light nodes on the heap); fog changes only between items of
// different zones; building a list allocates nothing on the heap.
#pragma once

#include "core/math/engine_math.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/frustum_planes.h"

class AActor;
class AZoneInfo;
class FRenderInterface;
class FRenderView;
class ULevel;

// A list node: {item, next}. The items are the actors' render records.
struct FRenderItemNode
{
    FActorRenderRecord* Item;
    FRenderItemNode* Next;
};

// The frame's view as the list passes see it, filled by the scene render:
// the level shown, the zone the view stands in, the render interface drawn
// through and the scene render's own view handed to the actor drawing.
struct FRenderListView
{
    ULevel* Level = nullptr;
    s32 Zone = 0;
    FRenderInterface* RenderInterface = nullptr;
    void* SceneView = nullptr;
};

// An overlay entry: a view drawn whole (a sky view).
struct FOverlayNode
{
    FRenderView* View;
    FOverlayNode* Next;
};

// An entry of the indexed item list: an index into the item table, -1 none.
struct FRenderIndexNode
{
    s32 Index;
    FRenderIndexNode* Next;
};

// The frame context the list passes share.
struct FFrameContext
{
    FRenderListView* View = nullptr;
    FActorRenderRecord** ItemTable = nullptr;
    FOverlayNode* OverlayItems = nullptr;
    FRenderItemNode* ActorItems = nullptr;
    FRenderItemNode* DeferredItems = nullptr;
    FRenderIndexNode* IndexedItems = nullptr;
    void* DrawContext = nullptr;
};

// A convex shape an actor carries for its silhouette: face planes and
// vertices in the actor's local frame, and edges (the two faces that meet
// there, the two vertices that end it).
struct FConvexShapeEdge
{
    s32 Faces[2];
    s32 Vertices[2];
};
struct FConvexShape
{
    TArray<FPlane> Faces;
    TArray<FVector> Vertices;
    TArray<FConvexShapeEdge> Edges;
};

// The scene render's pieces that the list passes call. GatherLights is the
// level frame's light linking (tests put their own in). ConvexShapeOf is a
// stand-in until the anti-portal actors carry their volume, which installs
// it. Calling one not installed is a fatal check; the caller then goes on
// without it.
struct FRenderListHooks
{
    // Links the lights that reach an item to it.
    void (*GatherLights)(FFrameContext* Ctx, FActorRenderRecord* Item);
    // The convex shape an item's actor carries, or null.
    FConvexShape* (*ConvexShapeOf)(AActor* Actor);
};
extern FRenderListHooks GRenderListHooks;

// The item being drawn; null outside RenderActorItem.
extern FActorRenderRecord* GCurrentRenderItem;

// Distance fog on with the zone's colour and range when it has fog, else off.
void ApplyZoneFog(FRenderInterface* RenderInterface, AZoneInfo* Zone);
// Draws one item (RenderActorAndAttachments, defer flag clear, with the
// view's scene view and DrawContext as the deferred list's head pointer)
// unless it has no actor or, unforced, its actor hangs on a bone; 1 when
// drawn, else 0.
s32 RenderActorItem(FFrameContext* Ctx, FActorRenderRecord* Item, bool bForce, bool bForce2 = false);
// The actor pass: items in list order with zone fog, then the ones drawn
// without fog, then the late ones, then the items queued while it ran.
void RenderActorLists(FFrameContext* Ctx);
// Pushes Item (a record on the scene memory stack) at the head of the frame's
// actor items, for an item that comes up while the frame draws (a
// character's shadow): the actor pass draws what is queued while it runs
// before it ends.
void QueueActorItem(FFrameContext* Ctx, FActorRenderRecord* Item);
// The overlay pass: each overlay view drawn whole with the depth override off.
void RenderOverlayList(FFrameContext* Ctx);
// The deferred pass over a cleared depth buffer with lighting off: the
// others first, then the ones marked deferred. Empties the list.
void FlushDeferredActorList(FFrameContext* Ctx);
// Clears depth, lighting off, then every deferred item in list order.
void ClearAndDrawDeferred(FRenderInterface* RenderInterface, FFrameContext* Ctx);
// The light gathering over the actor items and the indexed items.
void GatherItemLights(FFrameContext* Ctx);
// Links Light to Item when it reaches it, in descending priority (a new
// light before equal ones); kept nodes come from the heap.
void AddLightToItem(FLightRenderRecord* Light, FActorRenderRecord* Item, bool bKeep);
// Does nothing: the scene render registers it where it needs a callback.
void EmptyRenderListCallback();
// Planes of the item's convex shape that face ViewPoint, then the planes
// through ViewPoint and each silhouette edge; at most 32.
FFrustumPlanes* BuildSilhouettePlanes(const FVector& ViewPoint, FActorRenderRecord* Item);

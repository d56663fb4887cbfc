// Scene visibility: what one level render draws and in which list. The zone
// pass (or, without zones, the full pass) files the level's actors into the
// BSP leaves they touch; the BSP pass then walks the model front to back from
// the eye, turning portal surfaces seen through a zone's frustums into new
// frustums for the zone behind, occluder surfaces and anti-portals into
// occluders, sky surfaces into sky views, and each visible leaf's actors and
// lights into the scene context's draw lists (opaque, deferred, translucent
// sorted far to near). The level tick keeps the static-mesh groups' members.
//
// Costs: everything per frame lives on the scene memory stack (the zone sets'
// list nodes aside: the set type keeps them on the heap until the context is
// released). A zone view rebuilds its nearby-actor list only when the eye
// changes zone or moves more than 3500 units; otherwise it retests the actors
// that changed zone. Nodes are culled by their zone mask before any frustum
// test; each portal or occluder surface becomes frustums once a frame. The
// translucent insertion walks the list: quadratic in the translucent count.
#pragma once

#include "core/math/engine_math.h"
#include "engine/render/render_lists.h"
#include "engine/world/convex_volume_set.h"

class FLevelRenderView;
class FRenderInterface;
class ULevel;
class UModel;
struct FPolygon;

constexpr s32 SCENE_MAX_ZONES = 64;
// The BSP walk's stack: enough for a tree less than 1024 deep.
constexpr s32 SCENE_TRAVERSAL_DEPTH = 1024;
// Squared distances of the zone pass: the rebuild move, the light cut-off.
constexpr float SCENE_REBUILD_MOVE_SQUARED = 12250000.0f; // 3500 units
constexpr float SCENE_LIGHT_REACH_SQUARED = 49000000.0f;  // 7000 units
// Detail distances of the actors' detail test: pawns flagged beyond 2700,
// detail-culled beyond 3800.
constexpr float SCENE_PAWN_DETAIL_SQUARED = 7290000.0f;
constexpr float SCENE_DETAIL_CULL_SQUARED = 14440000.0f;

// A surface filed for a zone this frame.
struct FSurfaceDrawNode
{
    s32 Zone;
    FSurfaceDrawNode* Next;
};

// The scene memory a level render shares between its passes. Frame holds
// the lists the list passes draw: ItemTable the actor records (slot i for
// actor i), ActorItems the opaque records (last added first), DeferredItems
// the deferred-draw records, IndexedItems the translucent list (an entry of
// 0 or more an actor index, a negative one the complement of a surface
// index, far to near), OverlayItems the sky views, DrawContext the head of
// the deferred attachments.
struct FLevelSceneContext
{
    FLevelRenderView* View = nullptr;
    FRenderInterface* RenderInterface = nullptr;
    ULevel* Level = nullptr;
    UModel* Model = nullptr;
    FRenderListView ListView;
    FFrameContext Frame;
    FRenderIndexNode** LeafActors = nullptr; // one head per leaf
    FRenderIndexNode* LooseActors = nullptr; // placed by bounds alone
    FConvexVolumeSet ZoneFrustums[SCENE_MAX_ZONES];
    FRenderIndexNode* VisibleZones = nullptr;
    u64 VisibleZoneMask = 0;
    u8* SurfaceSeen = nullptr; // a bit a surface
    FSurfaceDrawNode** SurfaceDraws = nullptr;
    FLightNode** LeafLights = nullptr;
    FRenderItemNode* UnfoggedActors = nullptr;
    struct FScreenSprite* ScreenSprites = nullptr;
    FDeferredDrawNode* DeferredAttachments = nullptr;
    struct FMeshRenderContext* MeshContext = nullptr;

    FLevelSceneContext() = default;
    FLevelSceneContext(const FLevelSceneContext&) = delete;
    FLevelSceneContext& operator=(const FLevelSceneContext&) = delete;
};

// A context on the scene memory stack with its zone sets empty; the frame's
// lists point at its own fields.
FLevelSceneContext* AllocateSceneContext();
// Lets go of the zone sets' list nodes; the caller releases the stack.
void ReleaseSceneContext(FLevelSceneContext* C);

// An actor's persistent render record, made on the heap with a full update
// and kept by the actor from then on.
FActorRenderRecord* MakePersistentRecord(AActor* Actor);
// A record for one frame on the scene memory stack, fully updated.
FActorRenderRecord* MakeTransientRecord(AActor* Actor);
// Pushes Index at the head of a scene-stack index list.
void PushSceneIndex(FRenderIndexNode*& Head, s32 Index);

// Zone hop counts: the level's ZoneDistance entry [From][To] of 3 or more
// hides zone To from a view in From.
bool IsZoneHiddenFrom(const ULevel* Level, s32 From, s32 To);

// The two actor passes; a level render runs one of them.
void UpdateZoneVisibleActors(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C);
void CollectVisibleActors(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C);
// The BSP pass and its steps.
void TraverseSceneBsp(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C);
void AddNodeSurface(FLevelSceneContext* C, s32 NodeIndex);
void AddLeafContents(FLevelSceneContext* C, s32 LeafIndex);
// A plane set on the scene stack: the polygon's plane, the planes through the
// eye and each edge, and with FogFlag the fog-end plane of zone Zone.
FFrustumPlanes* BuildPortalFrustum(FLevelSceneContext* C, const FPolygon& Polygon, s32 Zone, s32 FogFlag);

// The eye location of the last nearby-list rebuild.
extern FVector GRememberedEyeLocation;
// The main camera view's zone of the previous frame (0 at load): the game
// engine's frame draw (UGameEngine::DrawViewport) writes it after the view
// has rendered.
extern s32 GRememberedViewZone;
// The engine object's occluder switch: occluder surfaces add occluders only
// while it reads 0.
extern s32 GOccluderSwitch;

// Stand-in until the level's sky-state reset is built (the world simulation
// installs it): run when the sky zone seen through sky surfaces changes name.
extern void (*GSkyZoneChanged)(ULevel* Level, class AZoneInfo* NewSky);

// Stand-in until the portal brushes' bindings (the two actors a portal brush
// is bound to, with their open states) are built, which installs it: 1 when
// the portal of Brush is open. Not installed, every portal is open.
extern s32 (*GPortalIsOpen)(AActor* Brush);

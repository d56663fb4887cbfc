// Scene visibility: the actor passes, the BSP pass and the level tick's
// static-mesh groups.
#include "engine/render/scene_visibility.h"

#include "core/core_startup.h"

#include "core/base/launcher_services.h"
#include "core/io/block_file.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/polys.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/viewport.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <cstring>
#include <new>

// The view actor's location at the last rebuild of the nearby list. UpdateZoneVisibleActors
// compares the view's origin with it, so a long enough move forces a new rebuild.
FVector GRememberedEyeLocation = kZeroVector;
// As at program load after a soft restart.
static const bool GRememberedEyeForgotten =
    (appForgetAtRestart([] { GRememberedEyeLocation = FVector{}; }), true);

s32 GOccluderSwitch = 0;
// While null, portals count as open. Once set, a zero answer for the portal's brush keeps
// AddNodeSurface from opening the zone behind it and from drawing the surface.
s32 (*GPortalIsOpen)(AActor* Brush) = nullptr;
// Called before Level->CurrentSkyZone takes the new sky, so the old one can still be read from the
// level. The first sky of a level, with no predecessor, makes no call.
void (*GSkyZoneChanged)(ULevel* Level, AZoneInfo* NewSky) = nullptr;

namespace
{
// Actor flag bits by the role the scene render gives them.
constexpr u32 kPersistentRecord = 1u << 15; // RuntimeFlags
constexpr u32 kNeverDraw = 1u << 16;        // RuntimeFlags
constexpr u32 kLightActor = 1u << 26;       // KindFlags
constexpr u32 kPawnFlag = 1u << 4;          // KindFlags
constexpr u32 kGroupFlag = 1u << 4;         // MotionFlags: a static-mesh group
constexpr u32 kGroupMember = 1u << 5;       // MotionFlags
constexpr u32 kDeferredDraw = 1u << 24;     // MotionFlags
constexpr u32 kBeyondDetail = 1u << 27;     // MotionFlags
constexpr u32 kDetailCull = 1u << 28;       // MotionFlags
constexpr u32 kSkyActor = 1u << 8;          // ListFlags
constexpr u32 kPendingRemoval = 1u << 11;   // ListFlags
constexpr u32 kZoneHidden = 1u << 12;       // ListFlags
constexpr u32 kRenderable = 1u << 13;       // ListFlags
// Poly flags.
constexpr u32 kPolyInvisible = 1u << 0;
constexpr u32 kPolySky = 1u << 7;
constexpr u32 kPolyTwoSided = 1u << 8;
constexpr u32 kPolyNoOccluderA = 1u << 18;
constexpr u32 kPolyNoOccluderB = 1u << 19;
constexpr u32 kPolyPortal = 1u << 26;
constexpr u32 kPolyOccluder = 1u << 27;
constexpr u32 kZoneExcludable = 1u << 0; // AZoneInfo::ZoneFlags: may be excluded
constexpr u32 kDistanceFogBit = 1u << 2; // AZoneInfo::ZoneFlags
constexpr u8 kDrawAntiPortal = 11;
constexpr s32 kRenderModeNormal = 5;
constexpr s32 kRenderModeGroupMask = 9;
// An anti-portal whose leaves span more zones than this cuts the frustums of the first four
// distinct ones met in RenderLeaves and leaves the rest uncut.
constexpr s32 kMaxAntiPortalZones = 4;

// Zone bytes come from the map file: a zone of 64 or more has no bit in the
// 64-bit masks and no frustum set, so it is treated as seen by nothing.
bool IsValidZone(s32 Z)
{
    return Z >= 0 && Z < SCENE_MAX_ZONES;
}
u64 ZoneBit(s32 Z)
{
    // The range test must come before the shift, since shifting by 64 or more or by a negative
    // count is undefined. Zone 5 gives 0x20; zone -1 gives 0, which matches no mask.
    return IsValidZone(Z) ? u64(1) << Z : 0;
}

// No constructor runs and the memory is not cleared, so the caller must set each field. The node
// lives until the scene memory is released and is not freed singly.
template <class TNode> TNode* NewSceneNode()
{
    return reinterpret_cast<TNode*>(SceneMemoryStack::Allocate(s32(sizeof(TNode))));
}
void PushRecord(FRenderItemNode*& Head, FActorRenderRecord* Record)
{
    FRenderItemNode* Node = NewSceneNode<FRenderItemNode>();
    Node->Item = Record;
    Node->Next = Head;
    Head = Node;
}
template <class T> T* NewSceneArray(s32 Count, bool bZero)
{
    const s32 Bytes = s32(sizeof(T)) * (Count > 0 ? Count : 1);
    T* Array = reinterpret_cast<T*>(SceneMemoryStack::Allocate(Bytes));
    if (bZero) std::memset(static_cast<void*>(Array), 0, size_t(Bytes));
    return Array;
}

FActorRenderRecord* RecordOf(AActor* Actor)
{
    return static_cast<FActorRenderRecord*>(Actor->RenderProxy);
}

bool GivesLight(AActor* Actor)
{
    return (Actor->KindFlags & kLightActor) || Actor->LightType != 0;
}

bool IsTopLevel(const FLevelRenderView* View)
{
    return View->Parent == nullptr;
}
bool IsSkyView(const FLevelRenderView* View)
{
    return (View->ViewFlags & RVF_SkyView) != 0;
}

// The actor's record for this frame: its persistent one when it keeps one
// (made now when missing), else a transient one.
FActorRenderRecord* FrameRecordOf(AActor* Actor)
{
    if (Actor->RuntimeFlags & kPersistentRecord)
        return RecordOf(Actor) ? RecordOf(Actor) : MakePersistentRecord(Actor);
    return MakeTransientRecord(Actor);
}

// Frees a record's kept light list, every node and then the cell.
void FreePersistentLights(FActorRenderRecord* Record)
{
    // These nodes live on the heap, unlike the leaf light nodes taken from the scene stack, so
    // they need this walk. Next is read before the delete because the node is gone afterwards.
    FLightNode* Node = Record->PersistentLights;
    while (Node)
    {
        FLightNode* Next = Node->Next;
        delete Node;
        Node = Next;
    }
    Record->PersistentLights = nullptr;
}

// Refreshes the light record of a light-giving actor, or makes it.
void RefreshLightRecord(AActor* Actor)
{
    if (Actor->LightRecord)
        Actor->LightRecord->Update();
    else
        Actor->LightRecord = new FLightRenderRecord(Actor);
}

// The first engine tick of a map gives the static group members their records.
void CreateRecordsOnFirstTick(ULevel* Level)
{
    if (GEngineTickCount == 1) Level->CreateActorRenderProxies();
}

bool IsZoneHiddenActor(const ULevel* Level, s32 ViewZone, AActor* Actor)
{
    // Actors of zone 0 skip the distance test. Sky actors count as hidden whatever their zone,
    // which keeps them off the nearby list.
    return !(Actor->ListFlags & kRenderable) ||
           (Actor->ZoneNumber != 0 && IsZoneHiddenFrom(Level, ViewZone, Actor->ZoneNumber)) ||
           (Actor->ListFlags & kSkyActor);
}

// Mode 9 uses mask 1, the other modes mask 0. AddLeafContents sets bits in mask 0 but clears none,
// so without this a member seen last frame would stay visible.
void ClearGroupMask(AActor* Actor, s32 RenderMode)
{
    if (!Actor->IsA(AStaticMeshGroup::StaticClass())) return;
    static_cast<AStaticMeshGroup*>(Actor)->VisibleMembers[RenderMode == kRenderModeGroupMask ? 1 : 0] = 0;
}

APlayerController* ViewController(const FLevelRenderView* View)
{
    return View->Viewport ? View->Viewport->Actor : nullptr;
}
} // namespace

// Overwrites RenderProxy without freeing an older record, so a caller must know that there is
// none, as FrameRecordOf checks.
FActorRenderRecord* MakePersistentRecord(AActor* Actor)
{
    // Released with the global delete, as every render proxy is.
    FActorRenderRecord* Record = new (::operator new(sizeof(FActorRenderRecord))) FActorRenderRecord(Actor);
    Record->Update(1);
    Actor->RenderProxy = Record;
    return Record;
}

// RenderProxy is left alone: the record goes with the scene memory, and a pointer to it kept on
// the actor would dangle in the next frame.
FActorRenderRecord* MakeTransientRecord(AActor* Actor)
{
    FActorRenderRecord* Record =
        new (SceneMemoryStack::Allocate(s32(sizeof(FActorRenderRecord)))) FActorRenderRecord(Actor);
    Record->Update(1);
    return Record;
}

void PushSceneIndex(FRenderIndexNode*& Head, s32 Index)
{
    FRenderIndexNode* Node = NewSceneNode<FRenderIndexNode>();
    Node->Index = Index;
    Node->Next = Head;
    Head = Node;
}

FLevelSceneContext* AllocateSceneContext()
{
    return new (SceneMemoryStack::Allocate(s32(sizeof(FLevelSceneContext)))) FLevelSceneContext;
}

// Releasing the scene stack runs no destructors, so the sets are emptied by hand. It has to happen
// before the memory is released, while the context can still be read.
void ReleaseSceneContext(FLevelSceneContext* C)
{
    for (FConvexVolumeSet& Set : C->ZoneFrustums)
        Set.Empty();
}

bool IsZoneHiddenFrom(const ULevel* Level, s32 From, s32 To)
{
    // Zones out of range answer false, so an actor in doubt is kept rather than lost, and the
    // table is not read beyond its ends. A table value of 2 keeps the zone, 3 hides it.
    if (!IsValidZone(From) || !IsValidZone(To)) return false;
    return Level->ZoneDistance[From][To] >= 3;
}

// ---------------------------------------------------------------------------
// Static-mesh groups.

void ULevel::UpdateStaticMeshGroups()
{
    // Three passes, because a mesh may stand before its group in the actor array: groups are
    // emptied first, then filled, then bounded. Clearing and filling in one loop would throw away
    // members that joined early.
    for (s32 i = 2; i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        if (!Actor || !Actor->IsA(AStaticMeshGroup::StaticClass())) continue;
        AStaticMeshGroup* Group = static_cast<AStaticMeshGroup*>(Actor);
        Group->Members.Empty();
        Group->VisibleMembers[0] = 0;
    }
    for (s32 i = 2; i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        if (!Actor || !Actor->IsA(AStaticMeshActor::StaticClass())) continue;
        AStaticMeshActor* Mesh = static_cast<AStaticMeshActor*>(Actor);
        if (Mesh->StaticMesh)
        {
            const FMatrix LocalToWorld = Mesh->GetLocalToWorldMatrix();
            Mesh->WorldBounds = Mesh->StaticMesh->GetDrawBox(Mesh).TransformByMatrix(LocalToWorld);
            Mesh->WorldSphere = Mesh->StaticMesh->GetDrawSphere(Mesh).TransformByMatrix(LocalToWorld);
        }
        AStaticMeshGroup* Group = Mesh->Group;
        // With 31 members one more fits, which makes 32, one for each bit of the 32-bit visibility
        // mask. The next mesh is turned away and loses its Group pointer, so a later call does not
        // bring it back unless Group is set again.
        if (Mesh->StaticMesh && Group && !Group->IsBeingDeleted() && Group->Members.Num() <= 31)
        {
            Group->Members.AddItem(Mesh);
            Mesh->MotionFlags |= kGroupMember;
        }
        else
        {
            Mesh->Group = nullptr;
            Mesh->MotionFlags &= ~kGroupMember;
        }
    }
    for (s32 i = 2; i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        if (Actor && Actor->IsA(AStaticMeshGroup::StaticClass()))
            static_cast<AStaticMeshGroup*>(Actor)->RecomputeBounds();
    }
}

// ---------------------------------------------------------------------------
// Actor passes.

namespace
{
// Files the actor of index i into its leaves, or with the loose actors.
void FileActor(FLevelSceneContext* C, s32 Index, AActor* Actor, bool bLoose)
{
    // TraverseSceneBsp walks the loose list for a view in zone 0 alone, so in a zoned view a loose
    // actor is not drawn. That is how an actor out of its group's range drops out of
    // UpdateZoneVisibleActors.
    if (bLoose || Actor->RenderLeaves.Num() == 0)
    {
        PushSceneIndex(C->LooseActors, Index);
        return;
    }
    const s32 LeafCount = C->Model ? C->Model->Leaves.Num() : 0;
    for (s32 Leaf : Actor->RenderLeaves)
        if (Leaf >= 0 && Leaf < LeafCount) PushSceneIndex(C->LeafActors[Leaf], Index);
}
} // namespace

// Keeps Level->NearbyActorIndices from frame to frame instead of checking the whole level again.
// The list is rebuilt after a zone change, a long move or a dirty mark; otherwise just the actors
// in ZoneChangedActors are checked. A final walk over the list files what is to be drawn and
// refreshes the lights.
void UpdateZoneVisibleActors(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C)
{
    (void)RI;
    ULevel* Level = View->Level;
    CreateRecordsOnFirstTick(Level);
    const s32 ActorCount = Level->Actors.Num();
    const s32 First = Level->FirstDynamicActor;

    if ((GRememberedEyeLocation - View->Origin).SizeSquared() > SCENE_REBUILD_MOVE_SQUARED)
        Level->NearbyListDirty = 1;
    if (View->Zone != GRememberedViewZone || Level->NearbyListDirty)
    {
        for (u16& Slot : Level->NearbyActorIndices)
            Slot = 0;
        Level->NearbyActorIndices.Empty();
        for (s32 i = First; i < ActorCount; i++)
        {
            // AddLeafContents takes a null entry to mean that no record exists yet, so the table
            // is cleared even for slots without an actor.
            C->Frame.ItemTable[i] = nullptr;
            AActor* Actor = Level->Actors[i];
            if (!Actor) continue;
            const bool bHidden = IsZoneHiddenActor(Level, View->Zone, Actor);
            Actor->ListFlags = bHidden ? (Actor->ListFlags | kZoneHidden) : (Actor->ListFlags & ~kZoneHidden);
            FActorRenderRecord* Record = RecordOf(Actor);
            if (bHidden)
            {
                // A hidden actor gives up its kept lights, and Lights is cleared with them so that
                // the record cannot point at freed nodes. Sky actors also count as hidden here but
                // keep theirs.
                if (Record && !(Actor->ListFlags & kSkyActor))
                {
                    FreePersistentLights(Record);
                    Record->Lights = nullptr;
                }
                continue;
            }
            if (GivesLight(Actor))
            {
                if ((Actor->Location - View->Origin).SizeSquared() < SCENE_LIGHT_REACH_SQUARED)
                    Level->AddNearbyActorIndex(u16(i));
                continue;
            }
            if (Record && Record->PersistentLights && !(Actor->ListFlags & kSkyActor))
                FreePersistentLights(Record);
            Level->AddNearbyActorIndex(u16(i));
        }
        for (AActor*& Changed : Level->ZoneChangedActors)
            Changed = nullptr;
        Level->ZoneChangedActors.Empty();
        Level->NearbyListDirty = 0;
        // The view actor's location is stored, not the view's origin; with no view actor the older
        // value stays and the move test goes on from there.
        if (View->ViewActor) GRememberedEyeLocation = View->ViewActor->Location;
    }
    else
    {
        for (AActor* Actor : Level->ZoneChangedActors)
        {
            if (!Actor) continue;
            const bool bHidden = IsZoneHiddenActor(Level, View->Zone, Actor);
            const bool bWasHidden = (Actor->ListFlags & kZoneHidden) != 0;
            if (bHidden == bWasHidden) continue;
            if (bWasHidden)
            {
                Level->AddNearbyActorIndex(u16(Actor->LevelIndex));
                // Both bits go: a removal mark left over would make the walk below drop the entry
                // just added.
                Actor->ListFlags &= ~(kZoneHidden | kPendingRemoval);
            }
            else
                Actor->ListFlags |= kZoneHidden | kPendingRemoval;
        }
        for (AActor*& Changed : Level->ZoneChangedActors)
            Changed = nullptr;
        Level->ZoneChangedActors.Empty();
        for (s32 i = First; i < ActorCount; i++)
            C->Frame.ItemTable[i] = nullptr;
    }

    const bool bTop = IsTopLevel(View);
    for (u16& Slot : Level->NearbyActorIndices)
    {
        const s32 i = Slot;
        // Slot value 0 marks an empty entry, so actor 0 cannot be listed. The upper test keeps an
        // outdated index from reading past the array.
        if (i == 0 || i >= ActorCount) continue;
        AActor* Actor = Level->Actors[i];
        if (!Actor) continue;
        if (Actor->ListFlags & kPendingRemoval)
        {
            Actor->ListFlags &= ~kPendingRemoval;
            Slot = 0;
            continue;
        }
        if (!(Actor->ListFlags & kRenderable)) continue;
        FActorRenderRecord* Record = RecordOf(Actor);
        if (Record && bTop) Record->Lights = nullptr;
        if (View->ShouldDrawActor(Actor))
        {
            if (bTop) ClearGroupMask(Actor, 0);
            // Slot 106 is asked only for an actor with leaves: its answer
            // (and the detail flag it sets) matter for no other.
            FileActor(C, i, Actor, Actor->RenderLeaves.Num() > 0 && Actor->IsOutOfGroupRange(View) == 1);
            // The flag survives on a persistent record; left at 1 from the last frame, it would
            // make AddLeafContents pass the actor over.
            if (Record) Record->Queued = 0;
        }
        // Stands outside the draw test, since an actor that is not drawn itself can still light
        // others.
        if (bTop && GivesLight(Actor)) RefreshLightRecord(Actor);
    }
}

// Does the work of UpdateZoneVisibleActors without a kept list: it goes through the actors from
// FirstDynamicActor on at each call. It fills the same leaf and loose lists, so TraverseSceneBsp
// reads the result of either in the same way.
void CollectVisibleActors(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C)
{
    (void)RI;
    ULevel* Level = View->Level;
    CreateRecordsOnFirstTick(Level);
    APlayerController* Controller = ViewController(View);
    const s32 Mode = Controller ? Controller->ViewRenderMode : kRenderModeNormal;
    const bool bZoneFilter = GZoneRenderLists && View->Zone != 0 && !IsSkyView(View);
    const bool bTop = IsTopLevel(View);
    for (s32 i = Level->FirstDynamicActor; i < Level->Actors.Num(); i++)
    {
        C->Frame.ItemTable[i] = nullptr;
        AActor* Actor = Level->Actors[i];
        if (!Actor) continue;
        if (bZoneFilter && Actor->ZoneNumber != 0 && IsZoneHiddenFrom(Level, View->Zone, Actor->ZoneNumber))
            continue;
        if (!(Actor->ListFlags & kRenderable)) continue;
        FActorRenderRecord* Record = RecordOf(Actor);
        if (Record && !(Actor->ListFlags & kSkyActor) && bTop) Record->Lights = nullptr;
        if (View->ShouldDrawActor(Actor))
        {
            if (bTop) ClearGroupMask(Actor, Mode);
            // In zone 0 the actors go to the loose list, where AddLooseActors tests them against
            // frustum 0, whatever leaves they lie in.
            FileActor(C, i, Actor, View->Zone == 0);
            if (Record) Record->Queued = 0;
        }
        if ((bTop || (IsSkyView(View) && (Actor->ListFlags & kSkyActor))) && GivesLight(Actor))
            RefreshLightRecord(Actor);
    }
}

// ---------------------------------------------------------------------------
// BSP pass.

namespace
{
// One node on the walk's stack. It is met twice: first to choose the near side and go down it,
// then to add the surface and move to the far side. The far child and leaf are kept from the first
// visit; -1 means none.
struct FTraversalEntry
{
    s32 Node;
    s32 bVisited;
    s32 FarChild;
    s32 FarLeaf;
};

s32 NodeOrNone(const UModel* Model, s32 Index)
{
    return Index >= 0 && Index < Model->Nodes.Num() ? Index : -1;
}
s32 LeafOrNone(const UModel* Model, s32 Index)
{
    return Index >= 0 && Index < Model->Leaves.Num() ? Index : -1;
}

float EyeDistance(const FLevelSceneContext* C, const FModelNode& Node)
{
    return Node.Plane.PlaneDot(C->View->Origin);
}

bool BoxPassesZone(FLevelSceneContext* C, s32 Zone, const FBox& Box)
{
    return IsValidZone(Zone) && C->ZoneFrustums[Zone].IntersectBox(Box);
}

// The translucent list runs far to near: a loose record goes before the first
// surface or the first actor not farther from the eye than itself.
void InsertLooseTranslucent(FLevelSceneContext* C, s32 Index, AActor* Actor)
{
    const FVector& Eye = C->View->Origin;
    // Squared distances give the same order without a root. With entries at 900, 400 and 100, a
    // key of 500 passes 900 and goes in before 400. Surface entries are negative and stop the
    // search.
    const float Key = (Actor->Location - Eye).SizeSquared();
    FRenderIndexNode** Link = &C->Frame.IndexedItems;
    while (*Link)
    {
        const s32 Entry = (*Link)->Index;
        if (Entry < 0) break;
        AActor* Other = C->Level->Actors[Entry];
        if (!Other || (Other->Location - Eye).SizeSquared() <= Key) break;
        Link = &(*Link)->Next;
    }
    FRenderIndexNode* Node = NewSceneNode<FRenderIndexNode>();
    Node->Index = Index;
    Node->Next = *Link;
    *Link = Node;
}

// A leaf's record sorted into the translucent list: behind every surface the
// eye and the actor share a side of, and after the actors of a lower priority
// or of equal priority that lie nearer along the view direction.
void InsertLeafTranslucent(FLevelSceneContext* C, s32 Index, AActor* Actor, FActorRenderRecord* Record)
{
    const FLevelRenderView* View = C->View;
    const float Depth = (Actor->Location - View->Origin).Dot(View->Direction);
    const FVector Centre = Record->WorldSphere.Centre();
    FRenderIndexNode** Link = &C->Frame.IndexedItems;
    while (*Link)
    {
        const s32 Entry = (*Link)->Index;
        if (Entry < 0)
        {
            // Entry -8 names surface 7. Plane distances of 20 and -50 multiply to -1000: the
            // surface parts actor and eye, so the actor goes before it in the far-to-near list. On
            // a shared side the product is positive and the search goes on.
            const FPlane& Plane = C->Model->Surfaces[~Entry].Plane;
            if (Plane.PlaneDot(Centre) * Plane.PlaneDot(View->Origin) <= 0.0f) break;
        }
        else if (AActor* Other = C->Level->Actors[Entry])
        {
            const float OtherDepth = (Other->Location - View->Origin).Dot(View->Direction);
            const s32 Priority = Actor->SortPriority, OtherPriority = Other->SortPriority;
            // A higher priority goes later in the list. At equal priority the deeper actor comes
            // first: a depth of 300 passes an entry at 500 and stops at one at 200, giving 500,
            // 300, 200.
            if (OtherPriority > Priority || (OtherPriority == Priority && Depth >= OtherDepth)) break;
        }
        Link = &(*Link)->Next;
    }
    FRenderIndexNode* Node = NewSceneNode<FRenderIndexNode>();
    Node->Index = Index;
    Node->Next = *Link;
    *Link = Node;
}

void AddLooseActors(FLevelSceneContext* C)
{
    for (FRenderIndexNode* Node = C->LooseActors; Node; Node = Node->Next)
    {
        const s32 i = Node->Index;
        AActor* Actor = C->Level->Actors[i];
        if (!Actor) continue;
        FActorRenderRecord* Record = FrameRecordOf(Actor);
        C->Frame.ItemTable[i] = Record;
        // No members are tested on this path, so the whole mask is set and the group is queued
        // complete or not at all.
        if (Actor->IsA(AStaticMeshGroup::StaticClass()))
            static_cast<AStaticMeshGroup*>(Actor)->VisibleMembers[0] = 0xFFFFFFFFu;
        if (!C->ZoneFrustums[0].IntersectBox(Record->WorldBox)) continue;
        if (Record->NeedsBlending)
            InsertLooseTranslucent(C, i, Actor);
        else
            PushRecord(C->Frame.ActorItems, Record);
    }
}
} // namespace

// Walks the BSP from the eye outwards with an explicit stack: near side, node surface, far side.
// The order matters, since a portal met on the way opens the zone behind it, and an occluder cuts
// its zone's frustum, before the nodes behind are tested. Leaf contents are added as leaves are
// reached, so an actor pass must have filled LeafActors and LooseActors beforehand.
void TraverseSceneBsp(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C)
{
    UModel* Model = C->Model;
    const s32 ViewZone = View->Zone;
    GRenderViewZone = ViewZone;
    C->VisibleZones = nullptr;
    PushSceneIndex(C->VisibleZones, ViewZone);
    C->VisibleZoneMask = ZoneBit(ViewZone);

    if (View->Viewport && View->Viewport->WholeLevel)
        C->ZoneFrustums[0].Include(new (SceneMemoryStack::Allocate(s32(sizeof(FFrustumPlanes))))
                                       FFrustumPlanes);
    else if (IsValidZone(ViewZone))
    {
        FFrustumPlanes* Planes = new (SceneMemoryStack::Allocate(s32(sizeof(FFrustumPlanes)))) FFrustumPlanes;
        View->GetViewFrustum(*Planes);
        C->ZoneFrustums[ViewZone].Include(Planes);
    }
    RI->PushState();

    FTraversalEntry* Stack = NewSceneArray<FTraversalEntry>(SCENE_TRAVERSAL_DEPTH, false);
    const s32 SurfaceCount = Model->Surfaces.Num();
    const s32 LeafCount = Model->Leaves.Num();
    C->SurfaceDraws = NewSceneArray<FSurfaceDrawNode*>(SurfaceCount, true);
    C->LeafLights = NewSceneArray<FLightNode*>(LeafCount, true);
    C->SurfaceSeen = NewSceneArray<u8>((SurfaceCount + 7) / 8, true);
    C->Frame.ActorItems = nullptr;
    C->Frame.IndexedItems = nullptr;
    C->DeferredAttachments = nullptr;
    C->Frame.OverlayItems = nullptr;

    s32 Depth = 0;
    if (Model->Nodes.Num() > 0) Stack[Depth++] = {0, 0, -1, -1};
    while (Depth > 0)
    {
        FTraversalEntry& E = Stack[Depth - 1];
        const FModelNode& Node = Model->Nodes[E.Node];
        if (!E.bVisited)
        {
            // Skips a subtree that touches none of the zones reached so far. The mask grows as
            // portals are passed, so a zone closed at the start can pass this test further on.
            if (ViewZone != 0 && !(Node.TouchedZones & C->VisibleZoneMask))
            {
                Depth--;
                continue;
            }
            if (Node.RenderBoundIndex >= 0 && Node.RenderBoundIndex < Model->Bounds.Num())
            {
                const FBox& Bound = Model->Bounds[Node.RenderBoundIndex];
                bool bPasses = false;
                if (ViewZone != 0)
                {
                    for (FRenderIndexNode* Z = C->VisibleZones; Z && !bPasses; Z = Z->Next)
                        if ((Node.TouchedZones & ZoneBit(Z->Index)) && BoxPassesZone(C, Z->Index, Bound))
                            bPasses = true;
                }
                else
                    bPasses = C->ZoneFrustums[0].IntersectBox(Bound);
                if (!bPasses)
                {
                    Depth--;
                    continue;
                }
            }
            const bool bFront = EyeDistance(C, Node) > 0.0f;
            // Set before the child goes on the stack, so the entry continues with its second half
            // when it is uncovered. E stays valid across the push because the stack is a fixed
            // array.
            E.bVisited = 1;
            // Child and leaf indices come from the map: one past the model's
            // arrays counts as none.
            E.FarChild = NodeOrNone(Model, bFront ? Node.BackChild : Node.FrontChild);
            E.FarLeaf = LeafOrNone(Model, bFront ? Node.BackLeaf : Node.FrontLeaf);
            const s32 NearChild = NodeOrNone(Model, bFront ? Node.FrontChild : Node.BackChild);
            const s32 NearLeaf = LeafOrNone(Model, bFront ? Node.FrontLeaf : Node.BackLeaf);
            if (NearChild >= 0)
            {
                // A tree deeper than the stack would overrun it: the walk
                // stops there with a message and the frame draws what it has.
                if (Depth >= SCENE_TRAVERSAL_DEPTH)
                {
                    DebugPrint("TraverseSceneBsp: BSP deeper than %d nodes, walk stopped\n",
                               SCENE_TRAVERSAL_DEPTH);
                    break;
                }
                Stack[Depth++] = {NearChild, 0, -1, -1};
            }
            else if (NearLeaf >= 0)
                AddLeafContents(C, NearLeaf);
            continue;
        }
        AddNodeSurface(C, E.Node);
        // The far child takes over this entry instead of adding one, so the stack grows along near
        // children and not along far ones.
        if (E.FarChild >= 0)
            E = {E.FarChild, 0, -1, -1};
        else
        {
            const s32 FarLeaf = E.FarLeaf;
            Depth--;
            if (FarLeaf >= 0) AddLeafContents(C, FarLeaf);
        }
    }

    if (ViewZone == 0) AddLooseActors(C);
    RI->PopState();
}

namespace
{
// The zone info of zone Z (the level info stands in).
AZoneInfo* ZoneInfoAt(FLevelSceneContext* C, s32 Z)
{
    return C->View->ZoneInfoOf(Z);
}

// The surface's brush polygon carried into the world, or false.
bool BrushPolygon(FModelSurface& Surface, FPolygon& Out)
{
    AActor* Brush = Surface.Actor;
    if (!Brush || !Brush->Brush || !Brush->Brush->Polys) return false;
    TArray<FPolygon>& Polygons = Brush->Brush->Polys->Polygons;
    if (Surface.BrushPolyIndex < 0 || Surface.BrushPolyIndex >= Polygons.Num()) return false;
    Out = Polygons[Surface.BrushPolyIndex];
    const FMatrix M = Brush->GetLocalToWorldMatrix();
    for (s32 v = 0; v < Out.NumVertices; v++)
        Out.Vertices[v] = M.TransformPoint(Out.Vertices[v]).Normal();
    const FVector N = Out.Normal;
    // The normal is turned by the upper 3 x 3 part, without the translation row: moving a brush
    // must not bend its normals.
    Out.Normal = FVector{N.X * M.M[0][0] + N.Y * M.M[1][0] + N.Z * M.M[2][0],
                         N.X * M.M[0][1] + N.Y * M.M[1][1] + N.Z * M.M[2][1],
                         N.X * M.M[0][2] + N.Y * M.M[1][2] + N.Z * M.M[2][2], 0.0f}
                     .NormalOrZero();
    return true;
}

bool IsExcludedFromView(FLevelSceneContext* C, s32 Target)
{
    AZoneInfo* TargetInfo = ZoneInfoAt(C, Target);
    if (!TargetInfo || !(TargetInfo->ZoneFlags & kZoneExcludable)) return false;
    AZoneInfo* Here = ZoneInfoAt(C, C->View->Zone);
    return Here && Here->ExcludedZones.ContainsItem(TargetInfo);
}

void MarkSeen(FLevelSceneContext* C, s32 S)
{
    C->SurfaceSeen[S >> 3] |= u8(1 << (S & 7));
}
bool WasSeen(const FLevelSceneContext* C, s32 S)
{
    return (C->SurfaceSeen[S >> 3] >> (S & 7)) & 1;
}

void AddSkySurface(FLevelSceneContext* C)
{
    FLevelRenderView* View = C->View;
    AZoneInfo* K = ZoneInfoAt(C, GRememberedViewZone);
    AZoneInfo* G = K ? K->SkyZone : nullptr;
    if (!G) return;
    ULevel* Level = C->Level;
    if (Level->CurrentSkyZone && G->GetFName() != Level->CurrentSkyZone->GetFName() && GSkyZoneChanged)
        GSkyZoneChanged(Level, G);
    Level->CurrentSkyZone = G;
    const s32 SkyZone = G->ZoneNumber;
    // Many sky surfaces can share one sky zone; a view of it already on the list is enough, and a
    // second would draw the sky twice.
    for (FOverlayNode* Node = C->Frame.OverlayItems; Node; Node = Node->Next)
        if (static_cast<FLevelRenderView*>(Node->View)->Zone == SkyZone) return;
    FOverlayNode* Node = NewSceneNode<FOverlayNode>();
    Node->View =
        new (SceneMemoryStack::Allocate(s32(sizeof(FSubLevelRenderView)))) FSubLevelRenderView(View, SkyZone);
    Node->Next = C->Frame.OverlayItems;
    C->Frame.OverlayItems = Node;
}

// Z1 is the zone on the eye's side, Z2 the one behind the portal. The two must differ, which
// AddNodeSurface checks: otherwise the loop would add to the list it is walking.
void AddPortal(FLevelSceneContext* C, const FModelNode& Node, FModelSurface& Surface, s32 S, bool bFront)
{
    const s32 Z1 = bFront ? Node.FrontZone : Node.BackZone;
    const s32 Z2 = bFront ? Node.BackZone : Node.FrontZone;
    // Zones past the 64-zone tables come from a damaged map: no frustum.
    if (!IsValidZone(Z1) || !IsValidZone(Z2)) return;
    if (IsExcludedFromView(C, Z2)) return;
    FPolygon Polygon;
    if (!BrushPolygon(Surface, Polygon)) return;
    if (!bFront) ReversePolygon(Polygon);
    // Z1 may have been reached through several portals and so have several volumes. Each piece of
    // the polygon that survives a volume opens its own frustum into Z2, so the view narrows from
    // portal to portal.
    for (FConvexVolumeSet::FNode* F = C->ZoneFrustums[Z1].IncludeList; F; F = F->Next)
    {
        FPolygon Clipped;
        F->Volume->ClipPolygon(Clipped, Polygon);
        if (Clipped.NumVertices == 0) continue;
        C->ZoneFrustums[Z2].Include(BuildPortalFrustum(C, Clipped, Z2, 1));
    }
    if (!(C->VisibleZoneMask & ZoneBit(Z2)))
    {
        PushSceneIndex(C->VisibleZones, Z2);
        C->VisibleZoneMask |= ZoneBit(Z2);
    }
    MarkSeen(C, S);
}

bool HasBrushPolygons(const FModelSurface& Surface)
{
    return Surface.Actor && Surface.Actor->Brush && Surface.Actor->Brush->Polys &&
           Surface.Actor->Brush->Polys->Polygons.Num() > 0;
}
} // namespace

// Decides first whether the surface counts from the eye's side, then what it brings about: a sky
// surface asks for a sky view, a portal opens the zone behind, an occluder cuts the frustum. A
// surface to be drawn is then filed once per zone, and nodes in the same plane follow by
// recursion.
void AddNodeSurface(FLevelSceneContext* C, s32 NodeIndex)
{
    UModel* Model = C->Model;
    const FModelNode& Node = Model->Nodes[NodeIndex];
    if (Node.SurfaceIndex < 0 || Node.SurfaceIndex >= Model->Surfaces.Num()) return;
    const s32 S = Node.SurfaceIndex;
    FModelSurface& Surface = Model->Surfaces[S];
    const u32 Poly = Surface.SurfaceFlags;
    const s32 ViewZone = C->View->Zone;
    const bool bFront = EyeDistance(C, Node) > 0.0f;
    const s32 EyeZone = ViewZone == 0 ? 0 : (bFront ? Node.FrontZone : Node.BackZone);
    bool bDraw = false;
    const bool bConsidered = bFront || (Poly & (kPolyTwoSided | kPolyPortal)) || ViewZone == 0;
    if (bConsidered && IsValidZone(EyeZone) && C->ZoneFrustums[EyeZone].IntersectSphere(Node.PolygonSphere))
    {
        const bool bVisibleSurface = !(Poly & kPolyInvisible);
        if (Poly & kPolySky)
        {
            bDraw = bVisibleSurface;
            const bool bWholeLevel = C->View->Viewport && C->View->Viewport->WholeLevel;
            // A whole-level view inside a zone draws the sky surface as plain geometry; otherwise
            // the sky view takes its place when the remembered zone has a sky.
            if (!(bWholeLevel && ViewZone != 0))
            {
                AZoneInfo* K = ZoneInfoAt(C, GRememberedViewZone);
                if (K && K->SkyZone)
                {
                    AddSkySurface(C);
                    bDraw = false;
                }
            }
        }
        else if ((Poly & kPolyPortal) && ViewZone != 0)
        {
            if (GPortalIsOpen && Surface.Actor && !GPortalIsOpen(Surface.Actor))
                bDraw = false;
            else
            {
                if (HasBrushPolygons(Surface) && !WasSeen(C, S) && Node.FrontZone != Node.BackZone)
                    AddPortal(C, Node, Surface, S, bFront);
                bDraw = bVisibleSurface;
            }
        }
        else
        {
            if ((Poly & kPolyOccluder) && !(Poly & (kPolyNoOccluderA | kPolyNoOccluderB)) &&
                HasBrushPolygons(Surface) && GOccluderSwitch == 0 && !WasSeen(C, S))
            {
                FPolygon Polygon;
                const s32 FarZone = bFront ? Node.BackZone : Node.FrontZone;
                if (BrushPolygon(Surface, Polygon) && IsValidZone(FarZone) && IsValidZone(EyeZone))
                {
                    // A negative value means the eye is behind the polygon. The edge planes follow
                    // the winding, so the polygon is turned over to face the eye.
                    if ((C->View->Origin - Polygon.Vertices[0]).Dot(Polygon.Normal) < 0.0f)
                        ReversePolygon(Polygon);
                    // Flag 0 asks for no fog plane, so the occluder hides things at whatever
                    // distance behind it.
                    C->ZoneFrustums[EyeZone].Exclude(BuildPortalFrustum(C, Polygon, FarZone, 0));
                    MarkSeen(C, S);
                }
            }
            bDraw = bVisibleSurface;
        }
    }
    if (bDraw)
    {
        // Normally the zone on the eye's side. In zone 0 a two-sided surface is filed under the
        // side the eye is on, the others under the node's front zone.
        s32 FiledZone = EyeZone;
        if (ViewZone == 0)
            FiledZone = (Poly & kPolyTwoSided) ? (bFront ? Node.FrontZone : Node.BackZone) : Node.FrontZone;
        FSurfaceDrawNode* Found = C->SurfaceDraws[S];
        while (Found && Found->Zone != FiledZone)
            Found = Found->Next;
        if (!Found)
        {
            FSurfaceDrawNode* Record = NewSceneNode<FSurfaceDrawNode>();
            Record->Zone = FiledZone;
            Record->Next = C->SurfaceDraws[S];
            C->SurfaceDraws[S] = Record;
            // The walk runs near to far, so pushing at the head leaves the surfaces far to near,
            // as the translucent list needs. ~S turns surface 0 into -1, which cannot be taken for
            // an actor index.
            if (Surface.Material && Surface.Material->NeedsBlending())
                PushSceneIndex(C->Frame.IndexedItems, ~S);
        }
    }
    if (Node.CoplanarChild >= 0 && Node.CoplanarChild < Model->Nodes.Num())
        AddNodeSurface(C, Node.CoplanarChild);
}

// Builds the volume behind a polygon as seen from the eye: the polygon's own plane, a plane
// through the eye for each edge and, with FogFlag set, a far plane where the zone's fog ends. For
// a portal this is what shows through it, for an occluder what it hides.
FFrustumPlanes* BuildPortalFrustum(FLevelSceneContext* C, const FPolygon& Polygon, s32 Zone, s32 FogFlag)
{
    FFrustumPlanes* Set = new (SceneMemoryStack::Allocate(s32(sizeof(FFrustumPlanes)))) FFrustumPlanes;
    const FLevelRenderView* View = C->View;
    const FVector& N = Polygon.Normal;
    Set->Planes[Set->NumPlanes++] = FPlane{N.X, N.Y, N.Z, N.Dot(Polygon.Vertices[0])};
    const s32 Count = Polygon.NumVertices;
    // The limit leaves a slot for the fog plane; edges beyond it go without a plane. The modulo
    // closes the outline: four vertices give edges 0-1, 1-2, 2-3 and 3-0, so five planes with the
    // polygon's own.
    for (s32 i = 0; i < Count && Set->NumPlanes < FFrustumPlanes::kMaxPlanes - 1; i++)
        Set->Planes[Set->NumPlanes++] =
            FPlane::FromThreePoints(View->Origin, Polygon.Vertices[i], Polygon.Vertices[(i + 1) % Count]);
    AZoneInfo* Info = FogFlag ? C->View->ZoneInfoOf(Zone) : nullptr;
    if (Info && (Info->ZoneFlags & kDistanceFogBit))
    {
        // The screen centre, taken at the zone's near distance, gives the view's axis. With a
        // FogFar of 4000 the plane stands 4000 units ahead of the eye, across that axis.
        const FPlane Centre = View->DeprojectScreenPoint({0.0f, 0.0f, 0.0f, float(Info->NearDistance)});
        const FVector D = (FVector{Centre.X, Centre.Y, Centre.Z, 0.0f} - View->Origin).NormalOrZero();
        const FVector End = View->Origin + D * Info->FogFar;
        Set->Planes[Set->NumPlanes++] = FPlane{D.X, D.Y, D.Z, D.Dot(End)};
    }
    return Set;
}

void AddLeafContents(FLevelSceneContext* C, s32 LeafIndex)
{
    UModel* Model = C->Model;
    ULevel* Level = C->Level;
    FLevelRenderView* View = C->View;
    const FModelLeaf& Leaf = Model->Leaves[LeafIndex];
    const s32 Zone = View->Zone != 0 ? Leaf.Zone : 0;

    // FirstLight starts a run in Model->Lights that ends at the first null or at the array's end.
    // A light without a record, or a directional one, is passed over without ending the run.
    if (Leaf.FirstLight >= 0)
        for (s32 l = Leaf.FirstLight; l < Model->Lights.Num() && Model->Lights[l]; l++)
        {
            AActor* Light = Model->Lights[l];
            if (!Light->LightRecord || Light->LightEffect == LIGHT_EFFECT_DIRECTIONAL) continue;
            FLightNode* Node = NewSceneNode<FLightNode>();
            Node->Light = Light->LightRecord;
            Node->Next = C->LeafLights[LeafIndex];
            C->LeafLights[LeafIndex] = Node;
        }

    for (FRenderIndexNode* Entry = C->LeafActors[LeafIndex]; Entry; Entry = Entry->Next)
    {
        const s32 i = Entry->Index;
        AActor* Actor = Level->Actors[i];
        if (!Actor) continue;
        // A reference into the table: the record made in the first leaf is found again in the
        // actor's other leaves, so it is built once per traversal.
        FActorRenderRecord*& Record = C->Frame.ItemTable[i];
        if (!Record) Record = FrameRecordOf(Actor);

        bool bVisible = true;
        if (!IsTopLevel(View))
            bVisible = true;
        else if (Actor->IsA(AStaticMeshGroup::StaticClass()))
        {
            AStaticMeshGroup* Group = static_cast<AStaticMeshGroup*>(Actor);
            // The mask collects bits from leaf to leaf: member 3 seen here sets 0x8, and later
            // leaves can add more even after the group's record is queued, because this runs
            // before the Queued test.
            u32& Mask = Group->VisibleMembers[0];
            for (s32 j = 0; j < Group->Members.Num() && j < 32; j++)
            {
                AStaticMeshActor* Member = Group->Members[j];
                if (!Member || (Mask & (1u << j))) continue;
                if (!Member->RenderLeaves.ContainsItem(LeafIndex)) continue;
                if (BoxPassesZone(C, Zone, Member->WorldBounds)) Mask |= 1u << j;
            }
            bVisible = Mask != 0;
        }
        else
            bVisible = Record->Queued || BoxPassesZone(C, Zone, Record->WorldBox);
        if (!bVisible || Record->Queued) continue;

        // Without the hook or a convex shape, an anti-portal falls through and is queued like
        // other actors.
        if (Actor->DrawType == kDrawAntiPortal && GRenderListHooks.ConvexShapeOf &&
            GRenderListHooks.ConvexShapeOf(Actor))
        {
            FFrustumPlanes* Occluder = BuildSilhouettePlanes(View->Origin, Record);
            s32 Zones[kMaxAntiPortalZones];
            s32 ZoneCount = 0;
            for (s32 L : Actor->RenderLeaves)
            {
                if (ZoneCount == kMaxAntiPortalZones) break;
                if (L < 0 || L >= Model->Leaves.Num()) continue;
                const s32 Z = Model->Leaves[L].Zone;
                bool bKnown = false;
                for (s32 k = 0; k < ZoneCount; k++)
                    bKnown |= Zones[k] == Z;
                if (!bKnown) Zones[ZoneCount++] = Z;
            }
            for (s32 k = 0; k < ZoneCount; k++)
                if (IsValidZone(Zones[k])) C->ZoneFrustums[Zones[k]].Exclude(Occluder);
        }
        else if (Actor->MotionFlags & kDeferredDraw)
            PushRecord(C->Frame.DeferredItems, Record);
        else if (Record->NeedsBlending)
            InsertLeafTranslucent(C, i, Actor, Record);
        else
            PushRecord(C->Frame.ActorItems, Record);
        // Set for anti-portals too, so neither the cut nor the draw is repeated in the actor's
        // next leaf.
        Record->Queued = 1;
    }
}

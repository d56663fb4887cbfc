// The level frame's render lists: render proxies made at map load, the
// actor, overlay and deferred passes, item lights and silhouette planes.
#include "engine/render/render_lists.h"

#include "core/core_startup.h"

#include "core/base/trace.h"
#include "core/math/math_constants.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/world/level.h"

#include <cmath>
#include <new>

// Set by RenderActorItem for the length of one RenderActorAndAttachments call, so code reached
// from that draw can tell which item it belongs to.
FActorRenderRecord* GCurrentRenderItem = nullptr;
// A record of the heap a soft restart rebuilds.
static const bool GCurrentRenderItemForgotten =
    (appForgetAtRestart([] { GCurrentRenderItem = nullptr; }), true);

namespace
{
constexpr u32 kZoneDistanceFog = 0x4;
constexpr u32 kAttachedToBone = 1u << 22;  // AttachFlags
constexpr u32 kDrawnWithoutFog = 1u << 9;  // AttachFlags, when the view's zone has fog
constexpr u32 kDrawnLate = 1u << 2;        // MotionFlags
constexpr u32 kNeedsRenderProxy = 1u << 5; // MotionFlags
constexpr u32 kMemberList = 1u << 4;       // MotionFlags: a group with member actors
constexpr u32 kZoneRestricted = 1u << 25;  // MotionFlags of a light
constexpr u32 kLightChannelA = 1u << 9;    // RuntimeFlags of a light
constexpr u32 kLightChannelB = 1u << 10;
constexpr u32 kLightChannelC = 1u << 11;
constexpr u32 kTakesChannelA = 1u << 12;             // AttachFlags
constexpr u32 kLightSide = 1u << 29;                 // CollisionFlags
constexpr FColor kDeferredClearColor{0, 0, 0, 0xFF}; // 0xFF000000

// Returns the new head, which the caller must store. Items pushed as 1, 2, 3 read back as 3, 2, 1.
// The memory is raw and no constructor runs, so a field added to a node type has to be set here
// too.
template <class TNode> TNode* PushSceneNode(TNode* Head, decltype(TNode::Item) Item)
{
    TNode* Node = reinterpret_cast<TNode*>(SceneMemoryStack::Allocate(s32(sizeof(TNode))));
    Node->Item = Item;
    Node->Next = Head;
    return Node;
}

// Null without a view. The actor and deferred passes use the answer at once, so they need a
// context that has one.
FRenderInterface* InterfaceOf(const FFrameContext* Ctx)
{
    return Ctx->View ? Ctx->View->RenderInterface : nullptr;
}

// The zone the view stands in: the model's zone actor, or the level info.
AZoneInfo* ViewZoneInfo(const FFrameContext* Ctx)
{
    ULevel* Level = Ctx->View ? Ctx->View->Level : nullptr;
    if (!Level) return nullptr;
    const s32 Zone = Ctx->View->Zone;
    // The range test comes before the indexing, and a zone without an actor of its own falls
    // through to the level info.
    if (Level->Model && Zone >= 0 && Zone < MODEL_MAX_ZONES && Level->Model->Zones[Zone].ZoneActor)
        return Level->Model->Zones[Zone].ZoneActor;
    // The cast is unchecked and relies on slot 0 holding the level info. With no actors the answer
    // is null, which RenderActorLists treats as no fog.
    return Level->Actors.Num() > 0 ? static_cast<AZoneInfo*>(static_cast<AActor*>(Level->Actors[0]))
                                   : nullptr;
}

// Zone must not be null. Its colour and distances are passed even when switching off.
void SetZoneFogState(FRenderInterface* RenderInterface, s32 bOn, const AZoneInfo* Zone)
{
    RenderInterface->SetDistanceFog(bOn, Zone->FogColor, Zone->FogNear, Zone->FogFar);
}

// Draws a list's items in order, switching the fog when the zone changes.
void DrawZoned(FFrameContext* Ctx, FRenderItemNode* List, AZoneInfo*& LastZone)
{
    for (FRenderItemNode* Node = List; Node; Node = Node->Next)
    {
        FActorRenderRecord* Item = Node->Item;
        // LastZone is the caller's variable, so the pass carries on from the fog zone last set.
        // After a pass that ended in zone A, items in A, A, B cause one fog call, before B.
        if (Item->FogZone != LastZone)
        {
            ApplyZoneFog(InterfaceOf(Ctx), Item->FogZone);
            LastZone = Item->FogZone;
        }
        RenderActorItem(Ctx, Item, true);
    }
}

// A member of a group actor that stands outside any zone or in Zone.
bool HasMemberInZone(AActor* Group, u8 Zone)
{
    // The caller comes here because of a flag, not the class, so the class is tested before the
    // cast.
    if (!Group->IsA(AStaticMeshGroup::StaticClass())) return false;
    for (AStaticMeshActor* Member : static_cast<AStaticMeshGroup*>(Group)->Members)
        if (Member && (Member->ZoneNumber == 0 || Member->ZoneNumber == Zone)) return true;
    return false;
}

// A member of a group actor whose cached sphere meets the light's.
bool HasMemberInReach(AActor* Group, const FLightRenderRecord* Light)
{
    if (!Group->IsA(AStaticMeshGroup::StaticClass())) return false;
    for (AStaticMeshActor* Member : static_cast<AStaticMeshGroup*>(Group)->Members)
    {
        if (!Member) continue;
        const FSphere& S = Member->WorldSphere;
        const FVector Centre{S.X, S.Y, S.Z, 0.0f};
        // Spheres meet when their centres are no further apart than the sum of the radii;
        // comparing squares saves a root. Radii 100 and 20 give 120: a member at distance 110
        // passes (12100 against 14400), one at 130 fails (16900).
        const float Reach = Light->Radius + S.W;
        if ((Light->Location - Centre).SizeSquared() <= Reach * Reach) return true;
    }
    return false;
}

} // namespace

void ULevel::CreateActorRenderProxies()
{
    for (s32 i = 2; i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        if (!Actor || !Actor->IsA(AStaticMeshGroup::StaticClass())) continue;
        for (TArray<u32>& Members : static_cast<AStaticMeshGroup*>(Actor)->GroupArrays)
            Members.Empty();
    }
    // Actors from FirstDynamicActor on get no record here. That index may lie past the end of the
    // list, hence the second bound.
    for (s32 i = 2; i < FirstDynamicActor && i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        // An actor that already has a proxy keeps it, so a second run does not replace or leak
        // records.
        if (!Actor || !(Actor->MotionFlags & kNeedsRenderProxy) || Actor->RenderProxy) continue;
        // Released with the global delete, as every render proxy is.
        FActorRenderRecord* Record =
            new (::operator new(sizeof(FActorRenderRecord))) FActorRenderRecord(Actor);
        Record->Update(1);
        Actor->RenderProxy = Record;
    }
}

void EmptyRenderListCallback() {}

// Null is allowed. A zone without the fog flag switches fog off explicitly, so nothing of the
// previous zone's fog lingers.
void ApplyZoneFog(FRenderInterface* RenderInterface, AZoneInfo* Zone)
{
    if (Zone && (Zone->ZoneFlags & kZoneDistanceFog))
        SetZoneFogState(RenderInterface, 1, Zone);
    else
        RenderInterface->SetDistanceFog(0, FColor{}, 0.0f, 0.0f);
}

// Answers 1 when the item was drawn. An actor attached to a bone needs one of the two force
// arguments; each pass in this file sets one.
s32 RenderActorItem(FFrameContext* Ctx, FActorRenderRecord* Item, bool bForce, bool bForce2)
{
    if (!Item->Actor) return 0;
    if ((Item->Actor->AttachFlags & kAttachedToBone) && !bForce && !bForce2) return 0;
    GCurrentRenderItem = Item;
    // The casts are unchecked: SceneView and DrawContext must really point to these types.
    RenderActorAndAttachments(Item,
                              Ctx->View ? static_cast<FLevelRenderView*>(Ctx->View->SceneView) : nullptr, 0,
                              static_cast<FDeferredDrawNode**>(Ctx->DrawContext));
    GCurrentRenderItem = nullptr;
    return 1;
}

// Plain items are drawn as they are met, the others afterwards: first those exempt from fog, then
// the late ones. Both side lists are built by pushing at the head, so they draw in reverse.
void RenderActorLists(FFrameContext* Ctx)
{
    FRenderInterface* RI = InterfaceOf(Ctx);
    AZoneInfo* Z = ViewZoneInfo(Ctx);
    const bool bFog = Z && (Z->ZoneFlags & kZoneDistanceFog);
    RI->PushState();
    RI->SetTransform(0, GIdentityMatrix);

    FRenderItemNode* Unfogged = nullptr;
    FRenderItemNode* Late = nullptr;
    AZoneInfo* LastZone = nullptr;
    // New items are pushed in front, so whatever stands ahead of this node later was queued during
    // the pass.
    FRenderItemNode* Drawn = Ctx->ActorItems;
    for (FRenderItemNode* Node = Ctx->ActorItems; Node; Node = Node->Next)
    {
        FActorRenderRecord* Item = Node->Item;
        AActor* Actor = Item->Actor;
        // This test comes first, so an actor with both flags counts as late only when the view's
        // zone has no fog.
        if (Actor && (Actor->AttachFlags & kDrawnWithoutFog) && bFog)
            Unfogged = PushSceneNode(Unfogged, Item);
        else if (Actor && (Actor->MotionFlags & kDrawnLate))
            Late = PushSceneNode(Late, Item);
        else
        {
            if (Item->FogZone != LastZone)
            {
                ApplyZoneFog(RI, Item->FogZone);
                LastZone = Item->FogZone;
            }
            RenderActorItem(Ctx, Item, true);
        }
    }
    if (Unfogged)
    {
        if (bFog)
            SetZoneFogState(RI, 0, Z);
        else
            RI->SelectMaterialApplicator(0);
        for (FRenderItemNode* Node = Unfogged; Node; Node = Node->Next)
            if (Node->Item->Actor) RenderActorItem(Ctx, Node->Item, true);
        if (bFog) SetZoneFogState(RI, 1, Z);
    }
    DrawZoned(Ctx, Late, LastZone);
    // Items queued at the head while the pass ran (shadows of the characters
    // it drew) would otherwise be passed by: they are drawn now, and so is
    // whatever they queue in turn.
    while (Ctx->ActorItems != Drawn)
    {
        FRenderItemNode* Head = Ctx->ActorItems;
        for (FRenderItemNode* Node = Head; Node != Drawn; Node = Node->Next)
        {
            if (Node->Item->FogZone != LastZone)
            {
                ApplyZoneFog(RI, Node->Item->FogZone);
                LastZone = Node->Item->FogZone;
            }
            RenderActorItem(Ctx, Node->Item, true);
        }
        // If drawing A, B queued X and then Y, the list is Y, X, A, B: this round draws Y and X,
        // and Y becomes the mark. Anything those two queue stands before Y and is drawn next
        // round.
        Drawn = Head;
    }
    RI->PopState();
}

// RenderActorLists depends on the push at the head to find items queued while it runs.
void QueueActorItem(FFrameContext* Ctx, FActorRenderRecord* Item)
{
    Ctx->ActorItems = PushSceneNode(Ctx->ActorItems, Item);
}

void RenderOverlayList(FFrameContext* Ctx)
{
    if (!Ctx->OverlayItems) return;
    FRenderBackend* Backend = RenderBackendFor(RBP_TransformState);
    check(Backend);
    if (!Backend) return;
    // The override is expected to be on outside this pass, so it goes off first and on again after
    // the last overlay.
    Backend->DisableDepthOverride();
    for (FOverlayNode* Node = Ctx->OverlayItems; Node; Node = Node->Next)
        Node->View->Render(InterfaceOf(Ctx), 1);
    Backend->EnableDepthOverride();
}

namespace
{
// Depth cleared to 1.0 and lighting off, before the deferred items.
void ClearForDeferred(FRenderInterface* RI)
{
    RI->Clear(0, kDeferredClearColor, 1, 1.0f, 0, 0);
    RI->SetLighting(0, 1, 0);
}
} // namespace

void FlushDeferredActorList(FFrameContext* Ctx)
{
    ClearForDeferred(InterfaceOf(Ctx));
    FRenderItemNode* Last = nullptr;
    // Each node is unlinked before its item is drawn, so an item queued here meanwhile is picked
    // up by the same loop.
    while (FRenderItemNode* Node = Ctx->DeferredItems)
    {
        Ctx->DeferredItems = Node->Next;
        FActorRenderRecord* Item = Node->Item;
        Item->Queued = 0;
        // These wait until the loop has run dry, then draw in reverse of the order met.
        if (Item->Flags & ARR_DeferredLast)
            Last = PushSceneNode(Last, Item);
        else
            RenderActorItem(Ctx, Item, false, true);
    }
    for (FRenderItemNode* Node = Last; Node; Node = Node->Next)
        RenderActorItem(Ctx, Node->Item, false, true);
}

// Unlike FlushDeferredActorList, this leaves the nodes linked and draws in list order without
// regard to ARR_DeferredLast.
void ClearAndDrawDeferred(FRenderInterface* RenderInterface, FFrameContext* Ctx)
{
    ClearForDeferred(RenderInterface);
    for (FRenderItemNode* Node = Ctx->DeferredItems; Node; Node = Node->Next)
    {
        Node->Item->Queued = 0;
        RenderActorItem(Ctx, Node->Item, false, true);
    }
}

void GatherItemLights(FFrameContext* Ctx)
{
    check(GRenderListHooks.GatherLights);
    if (!GRenderListHooks.GatherLights) return;
    for (FRenderItemNode* Node = Ctx->ActorItems; Node; Node = Node->Next)
        GRenderListHooks.GatherLights(Ctx, Node->Item);
    for (FRenderIndexNode* Node = Ctx->IndexedItems; Node; Node = Node->Next)
        if (Node->Index != -1 && Ctx->ItemTable && Ctx->ItemTable[Node->Index])
            GRenderListHooks.GatherLights(Ctx, Ctx->ItemTable[Node->Index]);
}

// There is no test for duplicates: a light offered twice for one item gets two nodes.
void AddLightToItem(FLightRenderRecord* Light, FActorRenderRecord* Item, bool bKeep)
{
    AActor* L = Light->Actor;
    AActor* A = Item->Actor;
    // Any actor with a light type gives light; only a light actor's sort key
    // weighs its brightness (ComputeSortKey).
    if (!L || !A || L->LightType == 0) return;
    if (L->MotionFlags & kZoneRestricted)
    {
        const bool bReaches = (A->MotionFlags & kMemberList)
                                  ? HasMemberInZone(A, L->ZoneNumber)
                                  : A->ZoneNumber == 0 || A->ZoneNumber == L->ZoneNumber;
        if (!bReaches) return;
    }
    const bool bTakesA = (A->AttachFlags & kTakesChannelA) != 0;
    // Channel A reaches actors that take it, B the others but only in frame lists, C only kept
    // lists. A light with B alone therefore never enters a kept list.
    const bool bChannel = ((L->RuntimeFlags & kLightChannelA) && bTakesA) ||
                          ((L->RuntimeFlags & kLightChannelB) && !bTakesA && !bKeep) ||
                          ((L->RuntimeFlags & kLightChannelC) && bKeep);
    // The low eight bits must share at least one: 0x05 and 0x04 match, 0x05 and 0x02 do not.
    if (!bChannel || !(L->RuntimeFlags & A->RuntimeFlags & 0xFF)) return;
    if (((L->CollisionFlags ^ A->CollisionFlags) & kLightSide) && !bTakesA) return;
    if ((A->MotionFlags & kMemberList) && L->LightEffect != LIGHT_EFFECT_DIRECTIONAL &&
        !HasMemberInReach(A, Light))
        return;

    const s32 Priority = Light->ComputeSortKey(Item->WorldSphere.Centre());
    // The key is kept in the light, not in the node, and is overwritten for each item, so the
    // ordering below needs an item's lights added together, before the next item's.
    Light->SortKey = Priority;

    FLightNode** Link = &Item->Lights;
    // Highest key first, and a newcomer goes ahead of its equals: adding 5 to 9, 5, 2 puts it
    // right after the 9.
    while (*Link && (*Link)->Light->SortKey > Priority)
        Link = &(*Link)->Next;
    // A kept node is on the heap and has to be deleted by whoever empties the list; a frame node
    // goes with the scene memory.
    FLightNode* Node =
        bKeep ? new FLightNode
              : reinterpret_cast<FLightNode*>(SceneMemoryStack::Allocate(s32(sizeof(FLightNode))));
    Node->Light = Light;
    Node->Next = *Link;
    *Link = Node;
}

// Takes the planes of faces turned towards ViewPoint, then one plane through ViewPoint and each
// edge where a front face meets a back face. The answer is a set even without a shape, then with
// no planes added.
FFrustumPlanes* BuildSilhouettePlanes(const FVector& ViewPoint, FActorRenderRecord* Item)
{
    FFrustumPlanes* Set = new (SceneMemoryStack::Allocate(s32(sizeof(FFrustumPlanes)))) FFrustumPlanes;
    check(GRenderListHooks.ConvexShapeOf);
    FConvexShape* Shape =
        Item->Actor && GRenderListHooks.ConvexShapeOf ? GRenderListHooks.ConvexShapeOf(Item->Actor) : nullptr;
    if (!Shape) return Set;
    const FMatrix& M = Item->LocalToWorld;
    const s32 FaceCount = Shape->Faces.Num();
    float* Sides = reinterpret_cast<float*>(SceneMemoryStack::Allocate(s32(sizeof(float)) * (FaceCount + 1)));
    for (s32 f = 0; f < FaceCount && Set->NumPlanes < FFrustumPlanes::kMaxPlanes; f++)
    {
        const FPlane& Local = Shape->Faces[f];
        const FVector Normal = Local.Normal();
        // A point on the plane and the normal are transformed separately, and W is worked out
        // again from them. Normal (0, 0, 1) with W 10, moved up by 5, gives the point (0, 0, 15)
        // and so W 15.
        const FPlane Point = M.TransformPoint(Normal * Local.W);
        const FVector WorldNormal =
            FVector{Normal.X * M.M[0][0] + Normal.Y * M.M[1][0] + Normal.Z * M.M[2][0],
                    Normal.X * M.M[0][1] + Normal.Y * M.M[1][1] + Normal.Z * M.M[2][1],
                    Normal.X * M.M[0][2] + Normal.Y * M.M[1][2] + Normal.Z * M.M[2][2], 0.0f}
                .NormalOrZero();
        const float W = WorldNormal.Dot(Point.Normal());
        // The signed distance of ViewPoint: for that plane, height 40 gives 25 and the plane is
        // taken, height 10 gives -5. It is stored either way, because the edges need both signs.
        Sides[f] = WorldNormal.Dot(ViewPoint) - W;
        if (Sides[f] > 0.0f)
            Set->Planes[Set->NumPlanes++] = FPlane{WorldNormal.X, WorldNormal.Y, WorldNormal.Z, W};
    }
    for (const FConvexShapeEdge& Edge : Shape->Edges)
    {
        // If the face loop stopped early on a full set, the remaining Sides were never written;
        // this test leaves before one could be read.
        if (Set->NumPlanes >= FFrustumPlanes::kMaxPlanes) break;
        const s32 F0 = Edge.Faces[0], F1 = Edge.Faces[1];
        const s32 V0 = Edge.Vertices[0], V1 = Edge.Vertices[1];
        // Shape data indexes its own arrays: an edge naming a face or vertex
        // the shape lacks is passed over.
        if (F0 < 0 || F0 >= FaceCount || F1 < 0 || F1 >= FaceCount || V0 < 0 || V0 >= Shape->Vertices.Num() ||
            V1 < 0 || V1 >= Shape->Vertices.Num())
            continue;
        const bool bFirstFront = Sides[F0] > 0.0f && Sides[F1] < 0.0f;
        const bool bSecondFront = Sides[F1] > 0.0f && Sides[F0] < 0.0f;
        if (!bFirstFront && !bSecondFront) continue;
        const FVector A = M.TransformPoint(Shape->Vertices[V0]).Normal();
        const FVector B = M.TransformPoint(Shape->Vertices[V1]).Normal();
        // Swapping A and B turns the plane round, so the planes face the same way whichever of the
        // two faces is in front. This relies on the shape ordering faces and vertices alike in
        // each edge.
        Set->Planes[Set->NumPlanes++] =
            bFirstFront ? FPlane::FromThreePoints(ViewPoint, A, B) : FPlane::FromThreePoints(ViewPoint, B, A);
    }
    return Set;
}

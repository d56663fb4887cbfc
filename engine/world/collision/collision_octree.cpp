/*
 * Files actors into a tree of squares over the world's X and Y and answers box, radius,
 * encroachment and bounds queries from it. AddActor stores padded bounds on the actor, picks a
 * filing rule and descends from the root; a full leaf may split on the way. Each listing is held
 * twice, in the node's Actors and in the actor's CollisionNodes, and the two must stay in step. A
 * query starts with BeginQuery, puts its parameters in the octree's Check fields and runs a node
 * search whose test reads them back. Hits go onto the caller's memory stack.
 */
#include "engine/world/collision/collision_octree.h"

#include "core/base/trace.h"
#include "core/memory/memory_stack.h"
#include "core/object/class.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/render/model.h"
#include "engine/world/level.h"

#include <new>

// Child halves H and shifts the centre by the new half-size, so child 3 of this square is centred
// on 131072 in X and Y with half-size 131072. Z stays 0 at every depth.
const FOctreeNodeBounds GRootNodeBounds = {0.0f, 0.0f, 0.0f, OCTREE_WORLD_HALF_SIZE};

namespace
{

// NextQueryTag increments before use, so the first query runs with 0x20000000.
constexpr u32 FIRST_QUERY_TAG = 0x1fffffff;
constexpr float COLLISION_BOX_MARGIN = 4.2f;

// The actors of the node, then the children the query box reaches. The test
// sees each untagged actor and answers true to leave this node at once (its
// remaining actors and its children); searches of other nodes go on.
template <class TTest>
void SearchNode(FOctreeNode* Node, FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds, TTest& Test)
{
    // Inner nodes hold actors too, such as boxes that straddle a centre line, so a node's own list
    // is searched before the descent. The descent prunes in X and Y only; a test that cares about
    // Z must compare the boxes itself.
    for (s32 i = 0; i < Node->Actors.Num(); i++)
    {
        AActor* Actor = Node->Actors[i];
        // The multi-node rule can list one actor in several visited nodes. The tests set the tag,
        // not this loop, so an actor whose test returns before tagging is tested again in the next
        // node that lists it.
        if (Actor->CollisionTag == Octree->QueryTag) continue;
        if (Test(Actor)) return;
    }
    if (Node->Children)
        FOctreeNode::ForEachChild(Octree->CheckBox, Bounds,
                                  [&](s32 Index)
                                  { SearchNode(&Node->Children[Index], Octree, Bounds.Child(Index), Test); });
}

FBox BoxAround(const FVector& Location, const FVector& Extent)
{
    FBox Box;
    Box.Min = Location - Extent;
    Box.Max = Location + Extent;
    Box.IsValid = 1;
    return Box;
}

// The shared cone and distance tests of the radius queries.
bool PassesRadiusTests(const FCollisionOctree* Octree, const AActor* Actor)
{
    if (Octree->bCheckCone)
    {
        // The cone is measured to the actor's Location, but the distance below to the middle of
        // its stored box. A cosine of 0.5 admits directions up to 60 degrees off the axis, the
        // limit included.
        FVector D = Actor->Location - Octree->CheckStart;
        // A vector too short to normalise is used as it is. For an actor exactly at the start the
        // dot product is 0, so a positive cosine rejects it and a negative one lets it through.
        if (D.SizeSquared() >= kNormalThreshold) D = D.NormalOrZero();
        if (Octree->CheckConeCosine > Octree->CheckViewDir.Dot(D)) return false;
    }
    const FVector Centre = (Actor->CollisionBox.Min + Actor->CollisionBox.Max) * 0.5f;
    // The limit itself is outside: with radius 100, a centre 60 away in X and 80 in Y gives 10000
    // > 10000, which fails.
    return Octree->CheckRadiusSquared > (Centre - Octree->CheckStart).SizeSquared();
}

} // namespace

void ShrinkToCount(TArray<FOctreeNode*>& Nodes)
{
    if (Nodes.Num() == 0)
        Nodes.Empty();
    else if (Nodes.Max() != Nodes.Num())
    {
        // Realloc is given only the element size, so the new capacity has to be in Max beforehand.
        Nodes.FArray::Max = Nodes.Num();
        Nodes.Realloc(sizeof(FOctreeNode*));
    }
}

// ---------------------------------------------------------------------------
// Filing.

void FOctreeNode::StoreActor(AActor* Actor, FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    // Only a leaf that already holds three actors and is large enough splits. A half-size of 256
    // still splits (128 > 100), while its children of 128 do not (64), so the smallest leaves can
    // hold any number. A node with children keeps whatever the filters leave with it.
    if (Actors.Num() < 3 || Children || Bounds.H * 0.5f <= 100.0f)
    {
        Actors.AddItem(Actor);
        Actor->CollisionNodes.AddItem(this);
        return;
    }
    // Children must be set before the refiling: the filters then either descend or come back to
    // StoreActor, which now keeps the actor instead of splitting again.
    Children = new ("FOctreeNode") FOctreeNode[4];
    // The list is moved out because refiling may add actors to this same node while the loop runs.
    TArray<AActor*> Refile(std::move(Actors));
    Actors.Empty();
    Refile.AddItem(Actor);
    for (AActor* Each : Refile)
    {
        // The old back reference goes first, since the filter adds new ones. The newly arrived
        // actor has none for this node yet. Each actor is refiled by its own rule bit, so both
        // kinds can share a node.
        Each->CollisionNodes.RemoveItem(this);
        if (Each->AttachFlags & AF_OctreeNodeRule)
            SingleNodeFilter(Each, Octree, Bounds);
        else
            MultiNodeFilter(Each, Octree, Bounds);
    }
}

// Descends while the box lies wholly on one side of both centre lines. With the centre at 0, a box
// of X 10 to 20 and Y -20 to -10 goes to child 2; with Y -5 to 5 it straddles and stays here.
void FOctreeNode::SingleNodeFilter(AActor* Actor, FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    const FBox& Box = Actor->CollisionBox;
    s32 Child = 0;
    bool bStraddles = false;
    // The sides are not symmetric: a box ending on the centre line belongs to the minus side,
    // while one that starts there and reaches beyond it counts as straddling.
    if (Box.Min.X > Bounds.X)
        Child |= 2;
    else if (!(Box.Max.X <= Bounds.X))
        bStraddles = true;
    if (Box.Min.Y > Bounds.Y)
        Child |= 1;
    else if (!(Box.Max.Y <= Bounds.Y))
        bStraddles = true;
    if (!Children || bStraddles)
        StoreActor(Actor, Octree, Bounds);
    else
        Children[Child].SingleNodeFilter(Actor, Octree, Bounds.Child(Child));
}

void FOctreeNode::MultiNodeFilter(AActor* Actor, FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    const FBox& Box = Actor->CollisionBox;
    // A box that covers the whole square is listed once here instead of in all the nodes below.
    // Without this stop it would be pushed down to every leaf.
    if (!Children || (Box.Min.X <= Bounds.X - Bounds.H && Box.Max.X >= Bounds.X + Bounds.H &&
                      Box.Min.Y <= Bounds.Y - Bounds.H && Box.Max.Y >= Bounds.Y + Bounds.H))
    {
        StoreActor(Actor, Octree, Bounds);
        return;
    }
    ForEachChild(Box, Bounds,
                 [&](s32 Index) { Children[Index].MultiNodeFilter(Actor, Octree, Bounds.Child(Index)); });
}

void FOctreeNode::RemoveAllActors(FCollisionOctree* Octree)
{
    // RemoveActor takes the actor out of this list through its CollisionNodes, so the loop always
    // looks at the first entry again. An actor with no back references is removed directly, or the
    // loop would not end.
    while (Actors.Num() > 0)
    {
        AActor* Actor = Actors[0];
        if (Actor->CollisionNodes.Num() > 0)
            Octree->RemoveActor(Actor);
        else
            Actors.RemoveItem(Actor);
    }
    if (Children)
        for (s32 i = 0; i < 4; i++)
            Children[i].RemoveAllActors(Octree);
}

FCollisionOctree::FCollisionOctree()
    : RootNode(new ("FCollisionOctree RootNode") FOctreeNode), QueryTag(FIRST_QUERY_TAG), ResultList(nullptr),
      ResultStack(nullptr), CheckEnd{}, CheckStart{}, CheckDir{}, CheckInvDir{}, CheckExtent{},
      CheckTraceFlags(0), CheckActor(nullptr), CheckClass(nullptr), CheckRadiusSquared(0),
      CheckConeCosine(0), CheckViewDir{}, bCheckCone(0), CheckBox{}, NearestHit(nullptr), RayOrigin{},
      RayMirrorBits(0), RayInfiniteBits(0)
{
}

FCollisionOctree::~FCollisionOctree()
{
    // The actors outlive the tree, so their CollisionNodes must be emptied before the nodes they
    // point to are freed.
    RootNode->RemoveAllActors(this);
    delete RootNode;
}

void FCollisionOctree::AddActor(AActor* Actor)
{
    if (!Actor || (Actor->RuntimeFlags & RF_Deleted) || (Actor->AttachFlags & AF_NoCollisionStructure))
        return;
    // Adding a listed actor files it afresh. If one of the returns below is then taken, it ends up
    // in no node.
    if (Actor->CollisionNodes.Num() > 0) RemoveActor(Actor);

    UPrimitive* Primitive = Actor->CollisionPrimitive ? Actor->CollisionPrimitive : Actor->GetPrimitive(0);
    if (!Primitive) return; // an actor outside any level has no primitive to take bounds from
    FBox Box = Primitive->GetCollisionBox(Actor);
    const FVector Margin = {COLLISION_BOX_MARGIN, COLLISION_BOX_MARGIN, COLLISION_BOX_MARGIN, 0.0f};
    // The stored box is 4.2 units larger on every side than the primitive's: 0 to 10 becomes -4.2
    // to 14.2. Filing and most of the query tests use this padded box.
    Box.Min = Box.Min - Margin;
    Box.Max = Box.Max + Margin;
    Box.IsValid = 1;
    Actor->CollisionBox = Box;
    Actor->CollisionBoxExtent = (Box.Max - Box.Min) * 0.5f;
    Actor->CollisionBoxCentre = Box.Min + Actor->CollisionBoxExtent;

    const float W = OCTREE_WORLD_HALF_SIZE;
    // An actor wholly outside the world cube is not listed, though its stored box is already
    // updated. One that only partly leaves the cube is still filed.
    if (Box.Max.X < -W || Box.Min.X > W || Box.Max.Y < -W || Box.Min.Y > W || Box.Max.Z < -W || Box.Min.Z > W)
        return;

    // The bit is kept on the actor because a later split refiles by it. While a saved game is
    // being restored, outside map loading, it keeps the value it already had.
    if (Actor->LevelInfo && !(Actor->LevelInfo->ModeFlags & LIF_EventsEnabled))
        Actor->AttachFlags &= ~AF_OctreeNodeRule; // the map is loading
    else if (!GIsRestoringSavedGame)
        Actor->AttachFlags |= AF_OctreeNodeRule;
    if (Actor->AttachFlags & AF_OctreeNodeRule)
        RootNode->SingleNodeFilter(Actor, this, GRootNodeBounds);
    else
        RootNode->MultiNodeFilter(Actor, this, GRootNodeBounds);

    Actor->CollisionLocation = Actor->Location;
    ShrinkToCount(Actor->CollisionNodes);
}

// Works from the back references alone, so the actor may have moved or changed its bounds since it
// was added. Emptied nodes stay in the tree.
void FCollisionOctree::RemoveActor(AActor* Actor)
{
    if (!Actor) return;
    for (FOctreeNode* Node : Actor->CollisionNodes)
        Node->Actors.RemoveItem(Actor);
    Actor->CollisionNodes.Empty();
}

// ---------------------------------------------------------------------------
// Queries.

void FCollisionOctree::ClearActorTags(FOctreeNode* Node)
{
    // 0 is never the tag of a running query, because the counter skips it when it wraps.
    for (AActor* Actor : Node->Actors)
        Actor->CollisionTag = 0;
    if (Node->Children)
        for (s32 i = 0; i < 4; i++)
            ClearActorTags(&Node->Children[i]);
}

void FCollisionOctree::NextQueryTag()
{
    // The counter once wrapped into tags still held by actors, which the next
    // queries then skipped: clear them and go on from 1.
    if (++QueryTag == 0)
    {
        ClearActorTags(RootNode);
        QueryTag = 1;
    }
}

// Only the tag and the result list are reset. The Check fields keep the values of earlier queries,
// so each query must set every field its test reads.
void FCollisionOctree::BeginQuery(FMemoryStack& Stack)
{
    NextQueryTag();
    ResultList = nullptr;
    ResultStack = &Stack;
}

void FCollisionOctree::AddResult(const FTraceHit& Filled)
{
    ResultList = PushTraceHit(*ResultStack, ResultList, Filled);
}

void FCollisionOctree::AddActorResult(AActor* Actor)
{
    ResultList = PushTraceHit(*ResultStack, ResultList);
    ResultList->Actor = Actor;
}

void FOctreeNode::BoxCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    auto Test = [Octree](AActor* Actor)
    {
        UPrimitive* Primitive = Actor->AcceptsTrace(nullptr, Octree->CheckTraceFlags);
        // A refused actor is left untagged, so AcceptsTrace is asked again if another visited node
        // lists it.
        if (!Primitive) return false;
        Actor->CollisionTag = Octree->QueryTag;
        if (!Actor->CollisionBox.Intersects(Octree->CheckBox)) return false;
        FTraceHit Hit;
        // CheckPoint returns 0 for a hit. The cheaper box comparison above comes first and also
        // settles Z.
        if (Primitive->CheckPoint(Hit, Actor, Octree->CheckStart, Octree->CheckExtent) != 0) return false;
        Octree->AddResult(Hit);
        return (Octree->CheckTraceFlags & TRACE_SingleResult) != 0;
    };
    SearchNode(this, Octree, Bounds, Test);
}

void FOctreeNode::BoxCheckForActor(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    auto Test = [Octree](AActor* Actor)
    {
        UPrimitive* Primitive = Actor->AcceptsTrace(Octree->CheckActor, Octree->CheckTraceFlags);
        if (!Primitive) return false;
        Actor->CollisionTag = Octree->QueryTag;
        if (!Actor->CollisionBox.Intersects(Octree->CheckBox)) return false;
        FTraceHit Hit;
        if (Primitive->CheckPoint(Hit, Actor, Octree->CheckStart, Octree->CheckExtent) == 0)
            Octree->AddResult(Hit);
        return false;
    };
    SearchNode(this, Octree, Bounds, Test);
}

void FOctreeNode::PrimitiveBoundsCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    auto Test = [Octree](AActor* Actor)
    {
        Actor->CollisionTag = Octree->QueryTag;
        UPrimitive* Primitive = Actor->GetPrimitive(0);
        // Compares the primitive's present box, without the margin, so this is tighter than the
        // tests on the stored CollisionBox.
        if (Primitive && Primitive->GetCollisionBox(Actor).Intersects(Octree->CheckBox))
            Octree->AddActorResult(Actor);
        return false;
    };
    SearchNode(this, Octree, Bounds, Test);
}

void FOctreeNode::RadiusCheckByClass(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    auto Test = [Octree](AActor* Actor)
    {
        Actor->CollisionTag = Octree->QueryTag;
        if (Actor->IsA(Octree->CheckClass) && PassesRadiusTests(Octree, Actor)) Octree->AddActorResult(Actor);
        return false;
    };
    SearchNode(this, Octree, Bounds, Test);
}

void FOctreeNode::RadiusCheckAll(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    auto Test = [Octree](AActor* Actor)
    {
        Actor->CollisionTag = Octree->QueryTag;
        if ((Actor->ListFlags & LF_RadiusQueryAll) && PassesRadiusTests(Octree, Actor))
            Octree->AddActorResult(Actor);
        return false;
    };
    SearchNode(this, Octree, Bounds, Test);
}

void FOctreeNode::EncroachmentCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    auto Test = [Octree](AActor* Candidate)
    {
        AActor* Mover = Octree->CheckActor;
        // Both this and the refusal below come before tagging; they cost a repeated check but
        // cannot add a record twice.
        if (AActor::IsPairExcluded(Candidate, Mover)) return false;
        if (!Candidate->AcceptsTrace(Mover, Octree->CheckTraceFlags)) return false;
        Candidate->CollisionTag = Octree->QueryTag;
        if (!Candidate->CollisionBox.Intersects(Octree->CheckBox)) return false;
        FTraceHit Hit;
        if (AActor::OverlapTest(Mover, Candidate, &Hit))
        {
            // Set after OverlapTest so that the record names the candidate whatever the test wrote
            // there.
            Hit.Actor = Candidate;
            Hit.Primitive = nullptr;
            Octree->AddResult(Hit);
        }
        return false;
    };
    SearchNode(this, Octree, Bounds, Test);
}

void FOctreeNode::BoundsOverlapCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    auto Test = [Octree](AActor* Actor)
    {
        if (Actor == Octree->CheckActor) return false;
        Actor->CollisionTag = Octree->QueryTag;
        // The padded boxes alone decide, so an actor whose primitive box ends up to 4.2 units
        // short of the query box is still reported.
        if (Actor->CollisionBox.Intersects(Octree->CheckBox)) Octree->AddActorResult(Actor);
        return false;
    };
    SearchNode(this, Octree, Bounds, Test);
}

FTraceHit* FCollisionOctree::QueryBox(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                      u32 TraceFlags, s32 bSingleResult)
{
    BeginQuery(Stack);
    CheckStart = Location;
    CheckExtent = Extent;
    // The test sees only the octree's fields, so the single-result request travels as a trace
    // flag.
    CheckTraceFlags = TraceFlags | (bSingleResult ? u32(TRACE_SingleResult) : 0u);
    CheckBox = BoxAround(Location, Extent);
    RootNode->BoxCheck(this, GRootNodeBounds);
    return ResultList;
}

FTraceHit* FCollisionOctree::QueryBoxForActor(FMemoryStack& Stack, const FVector& Location,
                                              const FVector& Extent, u32 TraceFlags, AActor* Querier)
{
    BeginQuery(Stack);
    CheckStart = Location;
    CheckExtent = Extent;
    CheckTraceFlags = TraceFlags | TRACE_CollisionPrimitive;
    CheckActor = Querier;
    CheckBox = BoxAround(Location, Extent);
    RootNode->BoxCheckForActor(this, GRootNodeBounds);
    return ResultList;
}

FTraceHit* FCollisionOctree::QueryPrimitiveBounds(FMemoryStack& Stack, const FVector& Location,
                                                  const FVector& Extent)
{
    BeginQuery(Stack);
    CheckStart = Location;
    CheckExtent = Extent;
    CheckBox = BoxAround(Location, Extent);
    RootNode->PrimitiveBoundsCheck(this, GRootNodeBounds);
    return ResultList;
}

// The radius queries' shared set-up: the box, the squared radius and the cone.
static void BeginRadiusQuery(FCollisionOctree* Octree, const FVector& Location, const FRotator* ViewRotation,
                             float Radius, float ConeCosine)
{
    Octree->CheckStart = Location;
    // The cube only selects nodes; PassesRadiusTests cuts its corners off.
    Octree->CheckBox = BoxAround(Location, {Radius, Radius, Radius, 0.0f});
    Octree->CheckRadiusSquared = Radius * Radius;
    Octree->CheckConeCosine = ConeCosine;
    // A cosine of exactly 0 or a missing rotation turns the cone off, leaving the distance test
    // alone. CheckViewDir is then stale and must not be read.
    Octree->bCheckCone = ConeCosine != 0.0f && ViewRotation != nullptr;
    if (Octree->bCheckCone)
        Octree->CheckViewDir = GMathConstants.IdentityCoords.DivideByRotator(*ViewRotation).XAxis;
}

FTraceHit* FCollisionOctree::QueryRadiusByClass(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                                                UClass* Class, const FRotator* ViewRotation, float Radius,
                                                float ConeCosine)
{
    (void)Ignored;
    BeginQuery(Stack);
    if (!Class) return nullptr; // was a fatal check: a null class simply matches no actor
    CheckClass = Class;
    BeginRadiusQuery(this, Location, ViewRotation, Radius, ConeCosine);
    RootNode->RadiusCheckByClass(this, GRootNodeBounds);
    return ResultList;
}

FTraceHit* FCollisionOctree::QueryRadiusAll(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                                            const FRotator* ViewRotation, float Radius, float ConeCosine)
{
    (void)Ignored;
    BeginQuery(Stack);
    BeginRadiusQuery(this, Location, ViewRotation, Radius, ConeCosine);
    RootNode->RadiusCheckAll(this, GRootNodeBounds);
    return ResultList;
}

FTraceHit* FCollisionOctree::QueryEncroachment(FMemoryStack& Stack, AActor* Actor,
                                               const FVector& TestLocation, const FRotator& TestRotation,
                                               u32 TraceFlags)
{
    BeginQuery(Stack);
    // The actor is really moved for the length of the search, because GetCollisionBox and
    // OverlapTest read its placement from it. Its nodes and stored box are untouched. Any new exit
    // must come after the restore below, or the actor stays at the test position.
    const FVector SavedLocation = Actor->Location;
    const FRotator SavedRotation = Actor->Rotation;
    Actor->Location = TestLocation;
    Actor->Rotation = TestRotation;
    UPrimitive* Primitive = Actor->GetPrimitive(0);
    if (Primitive)
    {
        CheckBox = Primitive->GetCollisionBox(Actor);
        CheckActor = Actor;
        CheckTraceFlags = TraceFlags;
        if (CheckBox.IsValid) RootNode->EncroachmentCheck(this, GRootNodeBounds);
    }
    Actor->Location = SavedLocation;
    Actor->Rotation = SavedRotation;
    return ResultList;
}

FTraceHit* FCollisionOctree::QueryBoundsOverlap(FMemoryStack& Stack, AActor* Excluded, const FBox& Box,
                                                s32 Ignored)
{
    (void)Ignored;
    BeginQuery(Stack);
    // BeginQuery has already cleared the previous results, so an invalid box leaves an empty list
    // behind.
    if (!Box.IsValid) return nullptr;
    CheckActor = Excluded;
    CheckBox = Box;
    RootNode->BoundsOverlapCheck(this, GRootNodeBounds);
    return ResultList;
}

// ---------------------------------------------------------------------------
// Debugging walks (no caller in the game).

static void WalkNodes(FOctreeNode* Node, s32& Count)
{
    Count++;
    if (Node->Children)
        for (s32 i = 0; i < 4; i++)
            WalkNodes(&Node->Children[i], Count);
}

void FCollisionOctree::GatherStats()
{
    s32 Count = 0;
    WalkNodes(RootNode, Count);
}

// The nodes a box files in: by the single-node rule, or (multi-node) a node
// the box covers or a leaf, any other node entered into all four children.
static void CollectFilingNodes(FOctreeNode* Node, const FOctreeNodeBounds& Bounds, const FBox& Box,
                               bool bSingle, TArray<FOctreeNode*>& Out)
{
    // The tree is only read here, so a leaf is the end of the path however many actors it holds.
    if (!Node->Children)
    {
        Out.AddItem(Node);
        return;
    }
    if (bSingle)
    {
        // These comparisons must match SingleNodeFilter, the minus side taking a box that ends on
        // the centre line, or correctly filed actors would look misplaced.
        const bool bPlusX = Box.Min.X > Bounds.X, bMinusX = Box.Max.X <= Bounds.X;
        const bool bPlusY = Box.Min.Y > Bounds.Y, bMinusY = Box.Max.Y <= Bounds.Y;
        if ((!bPlusX && !bMinusX) || (!bPlusY && !bMinusY))
            Out.AddItem(Node);
        else
        {
            // Past the straddle check each axis has exactly one side, so not plus means minus.
            const s32 Child = (bPlusX ? 2 : 0) | (bPlusY ? 1 : 0);
            CollectFilingNodes(&Node->Children[Child], Bounds.Child(Child), Box, bSingle, Out);
        }
        return;
    }
    if (Box.Min.X <= Bounds.X - Bounds.H && Box.Max.X >= Bounds.X + Bounds.H &&
        Box.Min.Y <= Bounds.Y - Bounds.H && Box.Max.Y >= Bounds.Y + Bounds.H)
    {
        Out.AddItem(Node);
        return;
    }
    for (s32 i = 0; i < 4; i++)
        CollectFilingNodes(&Node->Children[i], Bounds.Child(i), Box, bSingle, Out);
}

void FCollisionOctree::VerifyActorNodes(ULevel* Level)
{
    for (AActor* Actor : Level->Actors)
    {
        if (!Actor || !(Actor->CollisionFlags & CF_CollideActors) || Actor->IsBeingDeleted()) continue;
        TArray<FOctreeNode*> Expected;
        // Uses the box and rule bit stored by AddActor, not the actor's present bounds, so
        // movement since the last filing makes no difference.
        CollectFilingNodes(RootNode, GRootNodeBounds, Actor->CollisionBox,
                           (Actor->AttachFlags & AF_OctreeNodeRule) != 0, Expected);
        bool bAllListed = true;
        for (FOctreeNode* Node : Expected)
            bAllListed = bAllListed && Actor->CollisionNodes.ContainsItem(Node);
        (void)bAllListed;
    }
}

// The collision octree: the level's collision structure in use. It splits the
// world square (±262144 around the origin) in X and Y only, four children a
// node; Z is unbounded in every node. An actor added while the map loads is
// listed in every node its box reaches (multi-node rule); one added after
// play began sits in the smallest node that holds its box in X and Y
// (single-node rule). AttachFlags bit 1 records which rule filed it.
//
// Costs: a node splits when it would hold a fourth actor and its half-size
// is above 200, so leaves stay small and the tree is at most eleven splits
// deep; the tree only grows until it is destroyed. Queries walk the nodes
// their box reaches and test each actor once (the actor's CollisionTag);
// they allocate nothing but hit records. Queries are not re-entrant.
#pragma once

#include "core/containers/array.h"
#include "engine/world/collision/collision_structure.h"

class FCollisionOctree;
class FOctreeNode;
class ULevel;

// Reallocates an actor's node list to exactly its count (frees it at 0).
void ShrinkToCount(TArray<FOctreeNode*>& Nodes);

// A node's square, passed down the recursion instead of being stored: centre
// X, Y, Z and half-size H. Child bit 1 (value 2) is +X, bit 0 (value 1) +Y.
struct alignas(16) FOctreeNodeBounds
{
    float X, Y, Z, H;

    FOctreeNodeBounds Child(s32 Index) const
    {
        const float Half = H * 0.5f;
        return {X + ((Index & 2) ? Half : -Half), Y + ((Index & 1) ? Half : -Half), Z, Half};
    }
};

constexpr float OCTREE_WORLD_HALF_SIZE = 262144.0f;
// The root's square; set once at start-up.
extern const FOctreeNodeBounds GRootNodeBounds;

class FOctreeNode
{
public:
    TArray<AActor*> Actors;          // insertion order
    FOctreeNode* Children = nullptr; // four, or null for a leaf

    FOctreeNode() = default;
    FOctreeNode(const FOctreeNode&) = delete;
    FOctreeNode& operator=(const FOctreeNode&) = delete;
    ~FOctreeNode() { delete[] Children; }

    // Filing: keeps the actor here or splits this node and files again.
    void StoreActor(AActor* Actor, FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void SingleNodeFilter(AActor* Actor, FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void MultiNodeFilter(AActor* Actor, FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void RemoveAllActors(FCollisionOctree* Octree);

    // One search per query; the octree's query fields hold the parameters.
    void BoxCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void BoxCheckForActor(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void PrimitiveBoundsCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void RadiusCheckByClass(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void EncroachmentCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void RadiusCheckAll(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    void BoundsOverlapCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    // The swept-box line search; true when a single-result query is done.
    bool SweptLineCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds);
    // The ray search: the node's entry and exit parameters in X and Y, and
    // its square mirrored into positive ray directions.
    void RayCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& MirroredBounds, float TX0, float TY0,
                  float TX1, float TY1);

    // Child rule of the queries and of the multi-node filter: the children a
    // box reaches, in the order 3, 2, 1, 0; a box that only touches a centre
    // line stays on its side. A box flat on a centre line (a point query
    // there) has no side to stay on and reaches both: with the strict tests
    // alone it would reach neither, and a point on the line would find none
    // of the actors below this node.
    template <class TVisit>
    static void ForEachChild(const FBox& Box, const FOctreeNodeBounds& Bounds, TVisit&& Visit)
    {
        const bool FlatOnX = Box.Min.X == Bounds.X && Box.Max.X == Bounds.X;
        const bool FlatOnY = Box.Min.Y == Bounds.Y && Box.Max.Y == Bounds.Y;
        const bool High = Box.Max.Y > Bounds.Y || FlatOnY;
        const bool Low = Box.Min.Y < Bounds.Y || FlatOnY;
        if (Box.Max.X > Bounds.X || FlatOnX)
        {
            if (High) Visit(3);
            if (Low) Visit(2);
        }
        if (Box.Min.X < Bounds.X || FlatOnX)
        {
            if (High) Visit(1);
            if (Low) Visit(0);
        }
    }
};

class FCollisionOctree : public FCollisionStructure
{
public:
    FCollisionOctree();
    ~FCollisionOctree() override; // 0

    void Tick() override {}                   // 1
    void AddActor(AActor* Actor) override;    // 2
    void RemoveActor(AActor* Actor) override; // 3
    FTraceHit* QueryLine(FMemoryStack& Stack, const FVector& End, const FVector& Start, const FVector& Extent,
                         u32 TraceFlags, AActor* Source, s32 ExtraFlag) override; // 4
    FTraceHit* QueryBox(FMemoryStack& Stack, const FVector& Location, const FVector& Extent, u32 TraceFlags,
                        s32 bSingleResult) override; // 5
    FTraceHit* QueryBoxForActor(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                u32 TraceFlags, AActor* Querier) override; // 6
    FTraceHit* QueryPrimitiveBounds(FMemoryStack& Stack, const FVector& Location,
                                    const FVector& Extent) override; // 7
    FTraceHit* QueryRadiusByClass(FMemoryStack& Stack, const FVector& Location, s32 Ignored, UClass* Class,
                                  const FRotator* ViewRotation, float Radius, float ConeCosine) override; // 8
    FTraceHit* QueryEncroachment(FMemoryStack& Stack, AActor* Actor, const FVector& TestLocation,
                                 const FRotator& TestRotation, u32 TraceFlags) override; // 9
    FTraceHit* QueryRadiusAll(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                              const FRotator* ViewRotation, float Radius, float ConeCosine) override; // 10
    FTraceHit* QueryBoundsOverlap(FMemoryStack& Stack, AActor* Excluded, const FBox& Box,
                                  s32 Ignored) override;            // 11
    void VerifyActorAbsent(AActor* Actor) override { (void)Actor; } // 12
    // Walks every node; reports nothing.
    virtual void GatherStats(); // 13
    // Checks that each colliding actor of the level is listed in the nodes
    // its box files it in; the outcome is not reported.
    virtual void VerifyActorNodes(ULevel* Level); // 14

    // Takes the next query tag. When the counter wraps, every listed actor's
    // tag is cleared first, so an old tag can never match a new query.
    void NextQueryTag();
    // Appends a record (a copy of Filled, or the defaults with Actor set) at
    // the head of the result list.
    void AddResult(const FTraceHit& Filled);
    void AddActorResult(AActor* Actor);

    FOctreeNode* RootNode;
    u32 QueryTag;
    FTraceHit* ResultList;
    FMemoryStack* ResultStack;
    FVector CheckEnd;
    FVector CheckStart; // also the location of box and radius queries
    FVector CheckDir;
    FVector CheckInvDir;
    FVector CheckExtent;
    u32 CheckTraceFlags;
    AActor* CheckActor;
    UClass* CheckClass;
    float CheckRadiusSquared;
    float CheckConeCosine;
    FVector CheckViewDir; // the cone's axis while CheckConeCosine applies
    s32 bCheckCone;
    FBox CheckBox;
    FTraceHit* NearestHit;
    // The ray search: start mirrored into positive directions, mirror bits
    // (2 for X, 1 for Y) and the axes along which the ray does not move.
    FVector RayOrigin;
    s32 RayMirrorBits;
    s32 RayInfiniteBits;

    // The line cut-off of a nearest-only ray search.
    float RayCutOffTime() const;

private:
    void BeginQuery(FMemoryStack& Stack);
    FTraceHit* RaySearch();
    void ClearActorTags(FOctreeNode* Node);
};

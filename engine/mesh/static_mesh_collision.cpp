// Static meshes: the collision data in memory (loading on demand, the tree
// built from the stored node list and checked), the triangle line check,
// the point and line checks of the primitive, the bounds, and the instance
// colours.
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/file_manager.h"
#include "engine/actor/actor.h"
#include "engine/actor/engine_helpers.h"
#include "engine/actor/geometry.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/collision/static_mesh_collision_check.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Loads L now when it waits in its file; whether it did.
bool LoadPending(FLazyLoader& L)
{
    const bool bPending = L.SavedPosition > 0 && L.SavedArchive;
    L.Load();
    return bPending;
}

// Marks an array as in memory, so that a later load does not replace it.
void MarkInMemory(FLazyLoader& L)
{
    if (L.SavedPosition > 0) L.SavedPosition = -L.SavedPosition;
}

FMatrix OwnerFrame(AActor* Owner)
{
    return Owner ? Owner->GetLocalToWorldMatrix() : GIdentityMatrix;
}

FVector ToVector(const FPlane& P)
{
    return {P.X, P.Y, P.Z, 0};
}

// A vector with each component inverted (the slab tests' reciprocal).
FVector Reciprocal(const FVector& D)
{
    return {1.0f / D.X, 1.0f / D.Y, 1.0f / D.Z, 0};
}

// How far a hit time is backed off the surface along a segment of Length.
float BackOff(float Length)
{
    return std::min(0.2f / Length, std::max(0.1f / Length, 0.1f));
}
} // namespace

UStaticMesh::UStaticMesh()
{
    MeshScaleFactor = 1.0f;
}

void UStaticMesh::DestroyObject()
{
    if (RenderData) UObject::DeleteObject(RenderData, 3);
    RenderData = nullptr;
    // The display-list records belong to the mesh; the recorded data stay in
    // the offline pools.
    delete m_displayList;
    m_displayList = nullptr;
    for (FStaticMeshSection& Section : Sections.Array)
        Section.DisplayList = nullptr;
    SectionDisplayLists.Empty();
    Super::DestroyObject();
}

bool UStaticMesh::BuildCollisionTree()
{
    TArray<FStaticCollisionNode>& Raw = RawCollisionNodes.Array;
    s32 Inner = 0;
    for (s32 i = 0; i < Raw.Num(); i++)
        if (Raw[i].Children.Num() > 0) Inner++;
    const s32 Leaves = Raw.Num() - Inner;
    CollisionNodes.Array.Empty(Inner);
    CollisionNodes.Array.AddZeroed(Inner);
    CollisionTriangles.Array.Empty(Leaves);
    CollisionTriangles.Array.AddZeroed(Leaves);
    // A built tree replaces whatever ready-built one the file holds.
    MarkInMemory(CollisionNodes);
    MarkInMemory(CollisionTriangles);

    // Child references are 15-bit: larger lists cannot be told apart.
    bool bSound = Inner < COLLISION_NODE_REF && Leaves < COLLISION_NODE_REF;
    std::vector<u16> Map(size_t(Raw.Num()));
    s32 NextNode = 0, NextTriangle = 0;
    for (s32 i = 0; i < Raw.Num(); i++)
    {
        FStaticCollisionNode& Node = Raw[i];
        if (Node.Children.Num() > 0)
        {
            FStaticCollisionNode& Out = CollisionNodes.Array[NextNode];
            Out.Children = Node.Children;
            Out.Values[0] = Node.Values[0];
            Out.Values[1] = Node.Values[1];
            Out.Bounds = Node.Bounds;
            Map[size_t(i)] = u16(COLLISION_NODE_REF + NextNode++);
        }
        else
        {
            u16 Shorts[4];
            std::memcpy(Shorts, Node.Values, sizeof(Shorts));
            CollisionTriangles.Array[NextTriangle] = {Shorts[0], Shorts[1], Shorts[2], Shorts[3]};
            Map[size_t(i)] = u16(NextTriangle++);
        }
    }
    for (s32 n = 0; n < CollisionNodes.Array.Num(); n++)
    {
        SArray<u16>& Children = CollisionNodes.Array[n].Children;
        for (s32 c = 0; c < Children.Num(); c++)
        {
            // A child index from the file that names no raw node breaks the tree.
            if (Children[c] >= Raw.Num())
            {
                bSound = false;
                continue;
            }
            Children[c] = Map[Children[c]];
        }
    }
    Raw.Empty();
    return bSound;
}

bool UStaticMesh::IsCollisionTreeSound() const
{
    const TArray<FStaticCollisionBoxNode>& Nodes = CollisionNodes.Array;
    const TArray<FStaticCollisionTriangle>& Faces = CollisionTriangles.Array;
    const s32 Vertices = CollisionVertices.Array.Num();
    for (s32 i = 0; i < Faces.Num(); i++)
        if (Faces[i].Corner0 >= Vertices || Faces[i].Corner1 >= Vertices || Faces[i].Corner2 >= Vertices)
            return false;
    for (s32 n = 0; n < Nodes.Num(); n++)
        for (s32 c = 0; c < Nodes[n].Children.Num(); c++)
        {
            const u16 Child = Nodes[n].Children[c];
            if (Child < COLLISION_NODE_REF ? Child >= Faces.Num() : Child - COLLISION_NODE_REF >= Nodes.Num())
                return false;
        }
    // No cycle: a depth-first walk from every node never meets a node that
    // is still on its path.
    enum : u8
    {
        Unseen,
        OnPath,
        Done
    };
    std::vector<u8> State(size_t(Nodes.Num()), Unseen);
    std::vector<std::pair<s32, s32>> Path; // node, next child
    for (s32 Root = 0; Root < Nodes.Num(); Root++)
    {
        if (State[size_t(Root)] != Unseen) continue;
        State[size_t(Root)] = OnPath;
        Path.push_back({Root, 0});
        while (!Path.empty())
        {
            auto& [Node, Next] = Path.back();
            if (Next == Nodes[Node].Children.Num())
            {
                State[size_t(Node)] = Done;
                Path.pop_back();
                continue;
            }
            const u16 Child = Nodes[Node].Children[Next++];
            if (Child < COLLISION_NODE_REF) continue;
            const s32 Below = Child - COLLISION_NODE_REF;
            if (State[size_t(Below)] == OnPath) return false;
            if (State[size_t(Below)] == Unseen)
            {
                State[size_t(Below)] = OnPath;
                Path.push_back({Below, 0});
            }
        }
    }
    return true;
}

void UStaticMesh::LoadDeferredData()
{
    bool bLoaded = false;
    bool bSound = true;
    if (RawCollisionNodes.Array.Num() == 0) bLoaded = LoadPending(RawCollisionNodes);
    // Older packages hold the raw list in memory from the start.
    if (RawCollisionNodes.Array.Num() > 0)
    {
        bSound = BuildCollisionTree();
        bLoaded = true;
    }
    else
    {
        bLoaded = LoadPending(CollisionNodes) || bLoaded;
        bLoaded = LoadPending(CollisionTriangles) || bLoaded;
    }
    if (CollisionVertices.Array.Num() == 0) bLoaded = LoadPending(CollisionVertices) || bLoaded;
    if (CollisionMaterials.Array.Num() == 0) bLoaded = LoadPending(CollisionMaterials) || bLoaded;
    // Indices and child references come from the file: a tree that leaves
    // its arrays or loops is dropped, and the mesh collides by its bounds.
    if (bLoaded && (!bSound || !IsCollisionTreeSound()))
    {
        CollisionNodes.Array.Empty();
        CollisionTriangles.Array.Empty();
    }
}

bool UStaticMesh::LineCheckTree(FTraceHit& Hit, const FMatrix& Frame, u16 Index, const FVector& Start,
                                const FVector& Direction, const FVector& OneOverDirection, s32 Depth) const
{
    if (Depth > MAX_COLLISION_TREE_DEPTH) return false;
    const FVector End = Start + Direction;
    if (Index >= COLLISION_NODE_REF)
    {
        const s32 NodeIndex = Index - COLLISION_NODE_REF;
        if (NodeIndex >= CollisionNodes.Array.Num()) return false;
        const FStaticCollisionNode& Node = CollisionNodes.Array[NodeIndex];
        if (!LineBoxIntersects(Node.Bounds, Start, End, Direction, OneOverDirection)) return false;
        bool bHit = false;
        for (s32 i = 0; i < Node.Children.Num(); i++)
            if (LineCheckTree(Hit, Frame, Node.Children[i], Start, Direction, OneOverDirection, Depth + 1))
                bHit = true;
        return bHit;
    }
    if (Index >= CollisionTriangles.Array.Num()) return false;
    const FStaticCollisionTriangle& Face = CollisionTriangles.Array[Index];
    const FVector& V0 = CollisionVertices.Array[Face.Corner0];
    const FVector& V1 = CollisionVertices.Array[Face.Corner1];
    const FVector& V2 = CollisionVertices.Array[Face.Corner2];
    const FVector Corners[3] = {V0, V1, V2};
    if (!LineBoxIntersects(FBox::FromPoints(Corners, 3), Start, End, Direction, OneOverDirection))
        return false;

    const FVector E0 = (V1 - V0).NormalOrZero();
    const FVector N = E0.Cross(V0 - V2);
    const float Along = Direction.Dot(N);
    // A degenerate first edge (or a parallel segment) has no crossing: 0/0
    // and x/0 both fail the range test below, so the face is skipped.
    if (Along == 0.0f) return false;
    const float T = (V0.Dot(N) - Start.Dot(N)) / Along;
    if (!(T >= 0.0f && T <= 1.0f && T < Hit.Time)) return false;
    const FVector P = Start + Direction * T;
    const FVector Edges[3] = {V1 - V0, V2 - V1, V0 - V2};
    for (s32 i = 0; i < 3; i++)
    {
        const FVector EdgeNormal = N.Cross(Edges[i]).NormalOrZero();
        if (!(EdgeNormal.Dot(P) - EdgeNormal.Dot(Corners[i]) < 0.0f)) return false;
    }
    Hit.Normal = ToVector(TransformDirectionByMatrix(N.NormalOrZero(), Frame));
    Hit.Time = T;
    Hit.Item = Index;
    // The material index comes from the file: one past the table names none.
    Hit.Material = Face.MaterialIndex < CollisionMaterials.Array.Num()
                       ? CollisionMaterials.Array[Face.MaterialIndex]
                       : nullptr;
    return true;
}

s32 UStaticMesh::CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                           const FVector& Extent, u32 TraceFlags, u32 ExtraFlags)
{
    (void)TraceFlags, (void)ExtraFlags;
    AdvanceCollisionVertexCache();
    if (CollisionNodes.Array.Num() == 0) return 1;
    const FMatrix LocalToWorld = OwnerFrame(Owner);
    const bool bRay = Extent.X == 0.0f && Extent.Y == 0.0f && Extent.Z == 0.0f;
    if (bRay)
    {
        const FMatrix WorldToLocal = LocalToWorld.InverseRigidScaled();
        const FVector LocalStart = ToVector(WorldToLocal.TransformPoint(Start));
        const FVector LocalEnd = ToVector(WorldToLocal.TransformPoint(End));
        const FVector D = LocalEnd - LocalStart;
        Result.Time = 1.0f;
        if (CollisionVertices.Array.Num() == 0 ||
            !LineCheckTree(Result, LocalToWorld, COLLISION_NODE_REF, LocalStart, D, Reciprocal(D)))
            return 1;
        Result.Actor = Owner;
        Result.Primitive = this;
        Result.Time = std::clamp(Result.Time - BackOff(D.Size()), 0.0f, 1.0f);
        Result.Location = Start + (End - Start) * Result.Time;
        return 0;
    }
    const FVector D = End - Start;
    Result.Time = 1.0f;
    if (CollisionVertices.Array.Num() == 0 ||
        !StaticMeshLineCheckNode(Result, End, Start, D, Reciprocal(D), Extent, LocalToWorld, this,
                                 COLLISION_NODE_REF))
        return 1;
    Result.Actor = Owner;
    Result.Primitive = this;
    if (Result.Time != 0.0f) Result.Time = std::clamp(Result.Time - BackOff(D.Size()), 0.001f, 1.0f);
    Result.Location = Start + D * Result.Time;
    return 0;
}

s32 UStaticMesh::CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent)
{
    AdvanceCollisionVertexCache();
    const FMatrix LocalToWorld = OwnerFrame(Owner);
    if (CollisionNodes.Array.Num() == 0 ||
        (CollisionVertices.Array.Num() > 0 &&
         StaticMeshTreePointCheck(Result, Location, Extent, LocalToWorld, this, CollisionNodes.Array[0])))
    {
        Result.Actor = Owner;
        Result.Primitive = this;
        return 0;
    }
    return 1;
}

FBox UStaticMesh::GetCollisionBox(AActor* Owner)
{
    return Owner ? BoundingBox.TransformByMatrix(Owner->GetLocalToWorldMatrix()) : BoundingBox;
}

FVector UStaticMesh::GetCollisionExtent(AActor* Owner)
{
    const FBox Box = GetCollisionBox(Owner);
    return (Box.Max - Box.Min) * 0.5f;
}

FVector UStaticMesh::GetCollisionCentre(AActor* Owner)
{
    const FBox Box = GetCollisionBox(Owner);
    return (Box.Min + Box.Max) * 0.5f;
}

void UStaticMeshInstance::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    if (GUseLinkList) return;
    GSerializeSuppressed = 1;
    Ar << InstanceColors;
    GSerializeSuppressed = 0;
}

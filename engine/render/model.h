// Render primitives and the BSP model. UPrimitive is the base of everything an
// actor is drawn as or collides against; on its own it stands for the owner's
// collision cylinder. UConvexVolume adds a convex hull. UModel is the level's binary space partition: nodes
// on splitting planes, the surfaces on those planes, the convex leaves, the zone table, the collision hulls
// and the pre-built vertex streams.
//
// Costs: a level model holds a few thousand nodes; loading reserves each
// array once and builds every surface's node list in one pass over the nodes;
// the collision queries walk it without allocating (the leaf gathering
// appends to the caller's array). Slots declared pure belong to the model's
// query code and are defined there.
#pragma once

#include "core/math/engine_math.h"
#include "core/object/object.h"
#include "engine/render/render_resource.h"

class AActor;
class AZoneInfo;
class UMaterial;
class UModel;
class UPolys;
class UProjectorRenderInfo;
struct FConvexFace;
struct FTraceHit;

// The primitive: an owner's collision cylinder, or the stored bounds without one.
class UPrimitive : public UObject
{
    DECLARE_CLASS(UPrimitive, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UPrimitive();

    // Object, box corners and validity, sphere.
    void Serialize(FArchive& Ar) override; // 10

    // Slots 29-36 (Owner may be null; 0 means hit). The cylinder tests are
    // strict: a point exactly at the sum of the radii is no hit.
    virtual s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                           const FVector& Extent); // 29
    virtual s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                          const FVector& Extent, u32 TraceFlags, u32 ExtraFlags); // 30
    // With an owner: the cylinder grown by 1, around the origin.
    virtual FBox GetDrawBox(AActor* Owner); // 31
    // With an owner: centred on the origin, radius sqrt(R² + H²).
    virtual FSphere GetDrawSphere(AActor* Owner); // 32
    // With an owner: the cylinder grown by 1, around the owner's location.
    virtual FBox GetCollisionBox(AActor* Owner);       // 33
    virtual void EmptyHook() {}                        // 34
    virtual FVector GetCollisionExtent(AActor* Owner); // 35: (R, R, H)
    virtual FVector GetCollisionCentre(AActor* Owner); // 36: the owner's location

    // The segment End..Start, or the box of half-size Extent swept along it,
    // against Owner's collision cylinder. 0 on a hit, with Result's Time
    // (0.001 of the segment short of the surface), Location, Normal and
    // Actor set; 1 without an owner or a hit. A segment that starts inside
    // hits at time 0 only when it moves inward.
    static s32 LineCheck(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                         const FVector& Extent, u32 TraceFlags);

    FBox BoundingBox;
    FSphere BoundingSphere;
};

// A primitive with a convex hull: its faces, its bounding planes and a local box.
class UConvexVolume : public UPrimitive
{
    DECLARE_CLASS(UConvexVolume, UPrimitive, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UConvexVolume();

    void Serialize(FArchive& Ar) override;   // 10
    FBox GetDrawBox(AActor* Owner) override; // 31: LocalBox, whatever the owner

    TArray<FConvexFace> Faces;
    TArray<FPlane> BoundingPlanes;
    FBox LocalBox;
};

// A BSP node; node 0 is the root.
struct FModelNode
{
    static constexpr s32 kArchiveMinBytes = 83;
    FPlane Plane;
    u64 TouchedZones;
    s32 VertexPoolIndex;
    s32 SurfaceIndex;
    s32 BackChild;  // −1 for a leaf
    s32 FrontChild; // −1 for a leaf
    s32 CoplanarChild;
    s32 Reserved;
    FSphere PolygonSphere;
    s32 CollisionHullIndex;
    s32 RenderBoundIndex;
    u8 BackZone;
    u8 FrontZone;
    u8 VertexCount;
    u8 Flags;      // bits 0 and 5: not a solid boundary
    s32 BackLeaf;  // −1 for none
    s32 FrontLeaf; // −1 for none
    s32 StreamVertexIndex;
    s32 StreamIndex;
    TArray<struct FNodeProjector> Projectors; // run time only
    s32 ProjectorStamp;
};
using FBspNode = FModelNode;

// A run-time projection onto one node.
struct FNodeProjector
{
    UProjectorRenderInfo* RenderInfo;
    TArray<FVector> Polygon; // empty: the whole node polygon
};

struct FSurfacePolygonSet;

struct FModelSurface
{
    UMaterial* Material;
    u32 SurfaceFlags; // bit 0 never cut by projectors, 7 preferred trace hit, 29 polygon sets
    s32 BaseIndex;
    s32 NormalIndex;
    s32 TextureUIndex;
    s32 TextureVIndex;
    s32 SecondaryIndex;
    s32 BrushPolyIndex;
    AActor* Actor;
    TArray<s32> NodeList;
    FPlane Plane;
    u8 RunTimeByte;
    s16 SurfaceValue;
    FSurfacePolygonSet* PolygonSets;
};
using FBspSurf = FModelSurface;

struct FModelVertexRef
{
    s32 PointIndex;
    s32 SideIndex;
};

struct FModelLeaf
{
    s32 Zone;
    s32 FirstLight; // −1: no light reaches the leaf
    s32 LeafValue;
    s32 Unserialized;
    u64 VisibleZones;
};

struct FModelZone
{
    AZoneInfo* ZoneActor;
    u32 ZoneValue;
    u64 ConnectedZones;
    u64 VisibleZones;
};

struct FModelFrameRecord
{
    s32 Value0;
    s32 Value1;
    float MatrixA[4][4];
    float MatrixB[4][4];
    float VectorA[3];
    float VectorB[3];
    float VectorC[3];
    u8 ByteA;
    u8 ByteB;
    s32 IndexA;
    s32 IndexB;
    s32 IndexC;
    s32 IndexD;
};

struct FModelByteRecord
{
    UObject* Owner;
    SArray<u8> Data;
    s32 Value0;
    s32 Value1;
    s32 Value2;
};

// One vertex of the model's streams (32 bytes).
struct alignas(16) FModelVertex
{
    FVector Position;
    float U;
    float V;
    float U2;
    float V2;
};
static_assert(sizeof(FModelVertex) == 32);

// A pre-built vertex stream of the model: stride 32, cache id −1; position
// and two texture-coordinate sets.
struct FModelVertexStream : public FVertexStreamInterface
{
    FModelVertexStream() = default;
    FModelVertexStream(const FModelVertexStream&) = default;
    FModelVertexStream& operator=(const FModelVertexStream&) = default;
    virtual ~FModelVertexStream() = default;

    s32 GetStride() override { return s32(sizeof(FModelVertex)); }
    s32 GetSize() override { return Vertices.Num() * s32(sizeof(FModelVertex)); }
    s32 GetComponents(FVertexComponent* Components) override;
    void CopyVertices(void* Dest, s32 First, s32 Count) override;
    void GetVertexPointer(void** Out, s32 First) override;

    TArray<FModelVertex> Vertices;
};

// One polygon of a surface's polygon set: its corners and, when it came from
// the link list, the 2D edge lines A·x + B·y + C through consecutive corners.
struct FSurfacePolygonEdge
{
    float A;
    float B;
    float C;
};
struct FSurfacePolygon
{
    s32 PointCount = 0;
    TArray<FVector> Points;
    TArray<FSurfacePolygonEdge> Edges; // empty: none computed
};
struct FSurfacePolygonSet
{
    s32 Count = 0;
    TArray<FSurfacePolygon> Polygons;
};

// Result of a point location.
struct FPointZone
{
    AZoneInfo* ZoneActor;
    s32 Leaf;
    u8 Zone;
};

constexpr s32 MODEL_MAX_ZONES = 64;

// Surface flags the model code reads.
enum EModelSurfaceFlags : u32
{
    MSF_NoProjectorCut = 0x1,
    MSF_PreferredHit = 0x80,
    MSF_ClearedAtLoad = 0x10000000,
    MSF_PolygonSets = 0x20000000,
};

// Node flags that keep a node with a polygon from being a solid boundary.
constexpr u8 MODEL_NODE_NOT_SOLID = 0x21;

// The most planes a collision hull lists; longer lists are cut.
constexpr s32 MODEL_MAX_HULL_PLANES = 64;
constexpr u32 MODEL_HULL_FLIPPED = 0x40000000; // the hull uses the node plane negated

// One collision hull brought in for a cylinder test: its planes (flipped and
// carried into the owner's frame), their sign codes, their node indices and
// the stored box.
struct FModelHull
{
    s32 Count = 0;
    FPlane Planes[MODEL_MAX_HULL_PLANES];
    s32 Codes[MODEL_MAX_HULL_PLANES];
    s32 NodeIndices[MODEL_MAX_HULL_PLANES];
    FVector Min;
    FVector Max;
};

// Sign code of a normal: 1 / 2 for X below / above 0, 4 / 8 for Y, 16 / 32 for Z.
s32 PlaneSignCode(const FVector& Normal);
// Loads the hull at HullIndex of the model's hull table: node indices are its
// entries AND IndexMask, up to 64 planes, the box in the six words after the
// −1. False (nothing blocks) when the list or its box runs past the table or
// names a node past the node array.
bool LoadModelHull(const UModel& Model, s32 HullIndex, const FCoords* Frame, u32 IndexMask, FModelHull& Hull);
// The bevel plane along Axis (0 X, 1 Y, 2 Z) of the edge where hull planes
// Later and Earlier meet: only when their codes hold both signs of the axis
// and the planes agree across it; it faces Later's side.
bool HullEdgePlane(const FPlane& Later, s32 LaterCode, const FPlane& Earlier, s32 EarlierCode, s32 Axis,
                   FPlane& Out);
// Node indices are file data: an index past the array ends a walk like −1,
// and a walk's budget (start it at the node count) ends a tree that loops.
inline bool EnterModelNode(const TArray<FModelNode>& Nodes, s32 Node, s32& Budget)
{
    return Node >= 0 && Node < Nodes.Num() && --Budget >= 0;
}

// The state of one cylinder point check: the result, the owner's frame, the
// cylinder and the shallowest push-out so far (shared by every hull).
struct FCylinderHullCheck
{
    FTraceHit* Result;
    UModel* Model;
    AActor* Owner;
    FCoords Frame;
    FVector Extent;
    u32 ExtraFlags;
    float Best;
    FVector Location;
    s32 Budget;
    FModelHull Hull;
};

class UModel : public UPrimitive
{
    DECLARE_CLASS(UModel, UPrimitive, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    // Every array empty, both bounds zeroed, the outside empty.
    UModel();

    // Rescales old polygon texture axes, builds the surfaces' node lists and
    // their polygon sets (or replays them from the link list).
    void FinishLoad() override; // 8
    // Lets go of the nodes' projector entries and the polygon sets.
    void DestroyObject() override; // 9
    // The stored form; a zone count past the table or a node whose surface is
    // past the surfaces marks the archive's Error and leaves the model empty.
    void Serialize(FArchive& Ar) override; // 10
    // The point check without extra node flags.
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                   const FVector& Extent) override; // 29
    // 0 when the point, or the upright cylinder of Extent (X radius, Z half
    // height), overlaps solid space; 1 when not. Nodes whose flags meet
    // 0x21 | ExtraFlags are no solid boundary for the cylinder. A point sets
    // Result's Item to 2 × the last node + 1 for its front side; a cylinder
    // that overlaps a hull gets the shallowest push-out (Location, Normal).
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent,
                   u32 ExtraFlags);
    // 0 when the segment (zero Extent) or the swept cylinder hits solid
    // space, with Time, Location, Normal (toward Start for a segment), Item
    // and, for traces with bit 9, Material; 1 when not. ExtraFlags is not read.
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override; // 30
    // BoundingBox, whatever the owner.
    FBox GetDrawBox(AActor* Owner) override; // 31
    // BoundingBox; with an owner, the bounds of its eight corners carried
    // into the owner's local frame.
    FBox GetCollisionBox(AActor* Owner) override;       // 33
    FVector GetCollisionExtent(AActor* Owner) override; // 35: half the slot-33 box's size
    FVector GetCollisionCentre(AActor* Owner) override; // 36: the slot-33 box's centre

    // Records a change of the polygon list (the model itself is not recorded).
    void MarkModified();
    // Rebuilds a surface's vertex cache (its polygon set): one polygon per
    // node of the surface with the node's positions from its vertex stream;
    // none for a surface without flag bit 29. The copy stops at the first
    // node without a stream.
    void BuildSurfaceVertexCache(s32 SurfaceIndex);

    // The zone actor (Default when the zone has none), leaf and zone number
    // of a point; a point on a plane is in front. Zone 0 when ZoneCount is 0.
    FPointZone LocatePoint(AZoneInfo* Default, const FVector& Point);
    // 1 when the segment stays in empty space (sets GBspNodes).
    u8 IsLineClear(const FVector& End, const FVector& Start);
    // The leaves a box touches, in one array shared by every call and
    // overwritten by the next.
    TArray<s32>& LeavesInBox(const FBox& Box);
    // Fills Nodes with the nodes whose polygons lie in Box (grown by a
    // tenth) facing against Direction, less those (unless their surface has
    // flag bit 0) wholly behind one of the planes; answers their number.
    s32 GatherProjectorNodes(const FBox& Box, const FPlane* Planes, s32 PlaneCount, const FVector& Direction,
                             TArray<s32>& Nodes);
    // Adds a projection entry for Info (whose count the caller raised) to
    // the node: the whole polygon without Planes, else the polygon clipped to
    // planes 1-4 and lifted half a unit off the surface (empty when nothing
    // was cut; no entry, and the count given back, when nothing is left).
    void AttachProjectorToNode(s32 NodeIndex, UProjectorRenderInfo* Info, const FPlane* Planes);
    // The cylinder's descent from Node below Parent with emptiness bEmpty;
    // 0 when a solid leaf's hull holds the cylinder.
    s32 CheckCylinderHulls(struct FCylinderHullCheck& Check, s32 Parent, s32 Node, bool bEmpty);

    UPolys* Polys;
    TArray<FModelNode> Nodes;
    TArray<FModelVertexRef> VertexRefs;
    TArray<FVector> Vectors;
    TArray<FVector> Points;
    TArray<FModelSurface> Surfaces;
    TArray<FModelFrameRecord> FrameRecords;
    TArray<FModelByteRecord> ByteRecords;
    TArray<FBox> Bounds;
    TArray<s32> CollisionHulls;
    TArray<FModelLeaf> Leaves;
    TArray<AActor*> Lights;
    TArray<s32> PolygonSetSurfaces;
    s32 NewFormat;
    TArray<FModelVertexStream> VertexStreams;
    s32 OutsideEmpty;
    s32 Reserved;
    s32 SharedSideCount;
    s32 ZoneCount;
    FModelZone Zones[MODEL_MAX_ZONES];

private:
    void FreePolygonSets();
    void RescaleOldTextureAxes();
    void ReplayPolygonSets();
    void BuildPolygonSets();
};

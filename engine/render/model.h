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
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                   const FVector& Extent) override = 0; // 29
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override = 0; // 30
    // BoundingBox, whatever the owner.
    FBox GetDrawBox(AActor* Owner) override; // 31
    // BoundingBox; with an owner, the bounds of its eight corners carried
    // into the owner's local frame.
    FBox GetCollisionBox(AActor* Owner) override;       // 33
    FVector GetCollisionExtent(AActor* Owner) override; // 35: half the slot-33 box's size
    FVector GetCollisionCentre(AActor* Owner) override; // 36: the slot-33 box's centre

    // Records a change of the polygon list (the model itself is not recorded).
    void MarkModified();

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

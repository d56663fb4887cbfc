// Render primitives and the BSP model. UPrimitive is the base of everything an
// actor is drawn as or collides against; on its own it stands for the owner's
// collision cylinder. UModel is the level's binary space partition: nodes on
// splitting planes, the surfaces on those planes, the convex leaves, the zone
// table, the collision hulls and the pre-built vertex streams.
//
// Costs: a level model holds a few thousand nodes; the collision queries walk
// it without allocating (the leaf gathering appends to the caller's array).
// Slots declared pure belong to the primitive and model code (collision,
// bounds, loading) and are defined there.
#pragma once

#include "core/math/engine_math.h"
#include "core/object/object.h"

class AActor;
class AZoneInfo;
class UMaterial;
class UPolys;
class UProjectorRenderInfo;
struct FTraceHit;

// The primitive: an owner's collision cylinder, or the stored bounds without one.
class UPrimitive : public UObject
{
    DECLARE_CLASS(UPrimitive, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UPrimitive() {}

    // Slots 29-36 (Owner may be null; 0 means hit).
    virtual s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                           const FVector& Extent) = 0; // 29
    virtual s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                          const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) = 0; // 30
    virtual FBox GetDrawBox(AActor* Owner) = 0;                                       // 31
    virtual FSphere GetDrawSphere(AActor* Owner) = 0;                                 // 32
    virtual FBox GetCollisionBox(AActor* Owner) = 0;                                  // 33
    virtual void EmptyHook() {}                                                       // 34
    virtual FVector GetCollisionExtent(AActor* Owner) = 0;                            // 35
    virtual FVector GetCollisionCentre(AActor* Owner) = 0;                            // 36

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

// A pre-built vertex stream of the model: stride 32, cache id −1.
struct FModelVertexStream
{
    TArray<FModelVertex> Vertices;
};

struct FSurfacePolygon
{
    s32 PointCount;
    FVector* Points;
    float (*Edges)[3]; // A, B, C per edge, or null
};
struct FSurfacePolygonSet
{
    s32 Count;
    FSurfacePolygon* Polygons;
};

// Result of a point location.
struct FPointZone
{
    AZoneInfo* ZoneActor;
    s32 Leaf;
    u8 Zone;
};

constexpr s32 MODEL_MAX_ZONES = 64;

class UModel : public UPrimitive
{
    DECLARE_CLASS(UModel, UPrimitive, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UModel() {}

    void FinishLoad() override = 0;            // 8
    void DestroyObject() override = 0;         // 9
    void Serialize(FArchive& Ar) override = 0; // 10
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                   const FVector& Extent) override = 0; // 29
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override = 0; // 30
    FBox GetDrawBox(AActor* Owner) override = 0;                                       // 31
    FBox GetCollisionBox(AActor* Owner) override = 0;                                  // 33
    FVector GetCollisionExtent(AActor* Owner) override = 0;                            // 35
    FVector GetCollisionCentre(AActor* Owner) override = 0;                            // 36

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
};

// Static meshes: the shared mesh asset with its lazily loaded collision tree
// (inner nodes with boxes, leaf triangles, corner vertices and materials),
// its render sections and streams, and the per-actor instance colours. Also
// the terrain classes, which the program registers but never fills.
//
// Costs: collision data stay on disc until first use; a line check walks the
// tree with slab tests. Slots declared pure belong to the static-mesh code.
#pragma once

#include "core/io/archive.h"
#include "engine/actor/serialisation.h"
#include "engine/render/model.h"
#include "engine/runtime/info.h"

struct FStaticCollisionNode
{
    SArray<u16> Children; // below 0x8000 a triangle, else 0x8000 + an inner node
    u32 Values[2];
    FBox Bounds; // raw nodes: a leaf keeps its triangle here
};

struct FStaticCollisionTriangle
{
    u16 Corner0;
    u16 Corner1;
    u16 Corner2;
    u16 MaterialIndex;
};
static_assert(sizeof(FStaticCollisionTriangle) == 8);

// A render section (a material each); its other fields are the renderer's.
struct FStaticMeshSection
{
    UMaterial* Material = nullptr;
    u32 ValueA = 0;
    u32 ValueB = 0;
    u16 ValueC = 0, ValueD = 0, ValueE = 0, ValueF = 0, ValueG = 0;
    u32 RuntimeWord = 0; // not stored
};

// Colour and index streams: the array, then one placeholder word.
struct FColorStream
{
    TArray<FColor> Colors;
    u32 Placeholder = 0;
};
struct FIndexStream
{
    TArray<u16> Indices;
    u32 Placeholder = 0;
};

// Archive forms (a node streams its index list, then its box and a byte when
// the list is not empty, else four 16-bit values; streams are the array and
// a placeholder word).
FArchive& operator<<(FArchive& Ar, FStaticCollisionNode& N);
FArchive& operator<<(FArchive& Ar, FStaticCollisionTriangle& Q);
FArchive& operator<<(FArchive& Ar, FStaticMeshSection& S);
FArchive& operator<<(FArchive& Ar, FColorStream& S);
FArchive& operator<<(FArchive& Ar, FIndexStream& S);

class UStaticMesh : public UPrimitive
{
    DECLARE_CLASS(UStaticMesh, UPrimitive, CLASS_Localized | 0x2000, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UStaticMesh() {}

    void DestroyObject() override = 0; // 9
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                   const FVector& Extent) override = 0;                                   // 29
    FBox GetDrawBox(AActor* Owner) override { return (void)Owner, BoundingBox; }          // 31
    FSphere GetDrawSphere(AActor* Owner) override { return (void)Owner, BoundingSphere; } // 32
    FBox GetCollisionBox(AActor* Owner) override = 0;                                     // 33
    FVector GetCollisionExtent(AActor* Owner) override = 0;                               // 35
    FVector GetCollisionCentre(AActor* Owner) override = 0;                               // 36

    s32 MeshFlags;
    s32 ClearedWords[3];
    TLazyArray<FStaticCollisionNode> RawCollisionNodes;
    TLazyArray<FStaticCollisionNode> CollisionNodes;
    TLazyArray<FStaticCollisionTriangle> CollisionTriangles;
    TLazyArray<FVector> CollisionVertices;
    TLazyArray<UMaterial*> CollisionMaterials;
    TLazyArray<FStaticMeshSection> Sections;
    FColorStream VertexColors;
    UObject* RenderData;
    void* VertexStream;
    FIndexStream IndexStream1;
    FIndexStream IndexStream2;
    float MeshScaleFactor; // 1.0 at construction
};

class UStaticMeshInstance : public UObject
{
    DECLARE_CLASS(UStaticMeshInstance, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UStaticMeshInstance() {}
    TArray<u32> InstanceData; // not saved; emptied on load
    FColorStream InstanceColors;
    u32 InstanceWord;
};

class UTerrainSector : public UObject
{
    DECLARE_CLASS(UTerrainSector, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UTerrainSector() {}
};

class ATerrainInfo : public AInfo
{
    DECLARE_CLASS(ATerrainInfo, AInfo, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    // The actor defaults, then empty arrays and zero counters.
    ATerrainInfo() { TerrainCounters[0] = TerrainCounters[1] = 0; }
    TArray<u32> TerrainArrays[2];
    s32 TerrainCounters[2];
};

// Registered only: nothing here draws or collides with terrain.
class UTerrainPrimitive : public UPrimitive
{
    DECLARE_CLASS(UTerrainPrimitive, UPrimitive, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UTerrainPrimitive() {}
};

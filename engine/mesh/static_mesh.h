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
#include "engine/gameplay/info.h"
#include "engine/mesh/mesh_vertex_stream.h"
#include "engine/render/draw_batch.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"

struct FStaticCollisionNode
{
    SArray<u16> Children; // below 0x8000 a triangle, else 0x8000 + an inner node
    u32 Values[2];        // raw leaves: the triangle's four 16-bit values
    FBox Bounds;
};

// An inner node as the ready-built tree stores it: the box always follows
// the index list.
struct FStaticCollisionBoxNode : FStaticCollisionNode
{
    static constexpr s32 kArchiveMinBytes = 26;
};

struct FStaticCollisionTriangle
{
    u16 Corner0;
    u16 Corner1;
    u16 Corner2;
    u16 MaterialIndex;
};
static_assert(sizeof(FStaticCollisionTriangle) == 8);

// The triangle record the mesh rebuilds from its render sections (its
// corners are mesh vertices).
struct FStaticMeshTriangle
{
    static constexpr s32 kArchiveMinBytes = 117;
    FMeshVertex Vertices[3];
    FVector Normal; // the plane (W carries its offset)
    UObject* Material = nullptr;
    u32 P = 0; // the section's flags
    u32 Q = 0;
    u8 Bytes[12] = {};
    u32 R = 0;
};

// A render section (a material each).
struct FStaticMeshSection
{
    UMaterial* Material = nullptr;
    u32 SectionFlags = 0; // copied into each triangle built from the section
    u32 bStrip = 0;       // non-zero: a triangle strip
    u16 NumTriangles = 0; // of a list
    u16 NumStripTriangles = 0;
    u16 IndexValues[3] = {0, 0xFFFF, 0xFFFF};
    // The section's recorded list (not stored): made by the console's build
    // or link-list registration, owned by the mesh; null for a section
    // without primitives.
    PSPSectionDisplayList* DisplayList = nullptr;
    u16 FirstIndex = 0; // first entry in the render index buffer (render side)

    // Triangles of the strip or of the list.
    s32 NumPrimitives() const { return bStrip ? NumStripTriangles : NumTriangles; }
};

// Archive forms (a node streams its index list, then its box and a byte when
// the list is not empty, else four 16-bit values; a box node always its box;
// streams are the array and a placeholder word).
FArchive& operator<<(FArchive& Ar, FMeshVertex& V);
FArchive& operator<<(FArchive& Ar, FStaticMeshTriangle& T);
FArchive& operator<<(FArchive& Ar, FStaticCollisionNode& N);
FArchive& operator<<(FArchive& Ar, FStaticCollisionBoxNode& N);
FArchive& operator<<(FArchive& Ar, FStaticCollisionTriangle& Q);
FArchive& operator<<(FArchive& Ar, FStaticMeshSection& S);
FArchive& operator<<(FArchive& Ar, FColorStream& S);
FArchive& operator<<(FArchive& Ar, FIndexStream& S);

// Option word bits (the script-visible switches).
enum EStaticMeshOptions : u32
{
    SMO_UseVertexColor = 0x1,
    SMO_UseSimpleBoxCollision = 0x2,
    SMO_OnlyForCollision = 0x4,
    SMO_IsRainMesh = 0x8,
    SMO_DynamicMaterial = 0x10,
    SMO_ForceDiplayListVariableOpacity = 0x20,
};

// Script-visible material entry of a mesh ("StaticMeshMaterial", 12 bytes on
// the console).
struct FStaticMeshMaterial
{
    UMaterial* Material;
    u32 EnableCollision; // bit 0
};

class UStaticMesh : public UPrimitive
{
    DECLARE_CLASS(UStaticMesh, UPrimitive, 0x2040, Engine)
public:
    static constexpr s32 VirtualSlotCount = 37;
    UStaticMesh();
    void StaticConstructor();

    void FinishLoad() override;            // 8: rebuilds the triangles, hands the mesh on
    void DestroyObject() override;         // 9
    void Serialize(FArchive& Ar) override; // 10
    // 0 when the cylinder of Extent at Location touches a triangle, or when
    // the mesh has no collision nodes at all (it then stands for its bounds).
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                   const FVector& Extent) override; // 29
    // 0 on a hit: a ray through the triangle tree, backed off the surface; a
    // swept cylinder through the separating-axis sweeps.
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override;        // 30
    FBox GetDrawBox(AActor* Owner) override { return (void)Owner, BoundingBox; }          // 31
    FSphere GetDrawSphere(AActor* Owner) override { return (void)Owner, BoundingSphere; } // 32
    FBox GetCollisionBox(AActor* Owner) override;                                         // 33
    FVector GetCollisionExtent(AActor* Owner) override;                                   // 35
    FVector GetCollisionCentre(AActor* Owner) override;                                   // 36

    // Brings the collision data into memory (once; later calls find them
    // loaded) and checks the tree: a tree whose references leave their arrays
    // or loop is dropped, so the mesh collides by its bounds.
    void LoadDeferredData();
    // Splits RawCollisionNodes into CollisionNodes and CollisionTriangles;
    // false when the stored list cannot form a tree (a child index outside
    // the list, or more nodes than child references can name).
    bool BuildCollisionTree();
    // Whether every reference of the tree stays in its array and the tree
    // holds no cycle.
    bool IsCollisionTreeSound() const;
    // The ray Start + t·Direction (mesh frame) against the tree below Index;
    // Frame carries the normal into the world. True on a nearer hit.
    bool LineCheckTree(FTraceHit& Hit, const FMatrix& Frame, u16 Index, const FVector& Start,
                       const FVector& Direction, const FVector& OneOverDirection, s32 Depth = 0) const;

    s32 MeshFlags;
    // The collision reference and its two alternatives; MeshFlags non-zero
    // picks the first. A static-mesh actor whose mesh has them agree is flagged
    // at load.
    s32 ClearedWords[3];
    TLazyArray<FStaticCollisionNode> RawCollisionNodes;
    TLazyArray<FStaticCollisionBoxNode> CollisionNodes;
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

    // The stored collision block, the rebuilt triangles and the mesh's
    // switches.
    TArray<FMeshVertex> CollisionVertexRecords;
    FIndexStream CollisionIndexBuffers[2];
    TLazyArray<FStaticMeshTriangle> Triangles;
    s32 TriangleMarker; // -1: the triangles are rebuilt on load
    s32 SecondMarker;
    s32 bHasColors;
    UObject* LinkedObject;
    float PositionScale;
    u32 MeshOptions; // EStaticMeshOptions

    // The scale that gives the stored positions back their size: the mesh's
    // own scale times the position scale its vertices are packed by (1 for a
    // mesh never packed).
    float DrawnScale() const { return MeshScaleFactor * (PositionScale > 0.0f ? PositionScale : 1.0f); }
    TArray<FStaticMeshMaterial> Materials;
    // What the display-list build leaves for the triangle rebuild while the
    // mesh loads: the render vertices and the render index buffer. Cleared
    // after load.
    const FMeshVertex* SourceVertices;
    s32 NumSourceVertices;
    const u16* SourceIndices;
    s32 NumSourceIndices;
    // The display-list record the console's static-mesh build makes; null
    // before the build. An actor overriding a section's material clears its
    // whole-mesh word, so the mesh is drawn section by section.
    PSPMeshDisplayList* m_displayList = nullptr;
    // The section records the sections point to (allocated once).
    TArray<PSPSectionDisplayList> SectionDisplayLists;
};

class UStaticMeshInstance : public UObject
{
    DECLARE_CLASS(UStaticMeshInstance, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UStaticMeshInstance() {}
    void Serialize(FArchive& Ar) override;
    TArray<u32> InstanceData; // not saved; emptied on load
    FColorStream InstanceColors;
    u32 InstanceWord;
    // The instance's own recorded list (its m_MeshDisplayList is the list's
    // offset), which the static-mesh draw calls in place of the mesh's; made
    // by the offline recording of instances, null until then.
    PSPMeshDisplayList* m_displayList = nullptr;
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

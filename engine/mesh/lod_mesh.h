// LOD meshes: the mesh class the skeletal mesh derives from. It carries the
// mesh-wide placement (scale, origin, rotation offset), the material list,
// the faces and wedges the skeletal mesh builds its sections from, and the
// further level-of-detail arrays that packages keep and nothing here reads
// (they load and save unchanged). Costs: the arrays as loaded; the skeletal
// mesh frees its source geometry after its load-time build.
#pragma once

#include "engine/actor/serialisation.h"
#include "engine/mesh/mesh.h"

class ULodMesh : public UMesh
{
    DECLARE_CLASS(ULodMesh, UMesh, 0x40, Engine)
public:
    static constexpr s32 VirtualSlotCount = 39;
    ULodMesh() {}

    // Saving always stores LodFormat 1; the two legacy 16-bit arrays load
    // ignored and save empty.
    void Serialize(FArchive& Ar) override; // 10
    UClass* GetInstanceClass() override;   // 37: ULodMeshInstance

    s32 LodFormat;
    s32 LodCount;
    TArray<u32> LodVerts;
    TArray<UMaterial*> Materials;
    TArray<FLodTriangle> LodTriangles;
    FVector Scale;
    FVector Origin;
    FRotator RotOrigin;
    TArray<u16> LodIndices;
    TArray<FLodFace> LodFaces;
    TArray<FLodWedge> LodWedges;
    TArray<FLodPair> LodPairs;
    float ScaledRadius; // bounding-sphere radius x 0.0390625 x the largest scale component
    u32 LodValue2, LodValue3, LodValue4, LodValue5;
    u32 LodValue1;
};

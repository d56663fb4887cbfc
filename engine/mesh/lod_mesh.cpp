/*
 * Loads and saves a LOD mesh through one field sequence and names the class its instances are made
 * from.
 */
#include "engine/mesh/lod_mesh.h"

UClass* ULodMesh::GetInstanceClass()
{
    return ULodMeshInstance::StaticClass();
}

namespace
{
// An array the format still carries: read and dropped, written empty.
void SerializeLegacyShorts(FArchive& Ar)
{
    TArray<u16> Legacy;
    Ar << Legacy;
}
} // namespace

void ULodMesh::Serialize(FArchive& Ar)
{
    if (Ar.IsSaving()) LodFormat = 1;
    UMesh::Serialize(Ar);
    // This order is the stored format and differs from the declaration order, so members must not
    // be rearranged here.
    Ar << LodFormat << LodCount << LodVerts << LodTriangles << Materials << Scale << Origin << RotOrigin;
    SerializeLegacyShorts(Ar);
    Ar << LodIndices << LodFaces;
    SerializeLegacyShorts(Ar);
    Ar << LodWedges << LodPairs;
    Ar << ScaledRadius << LodValue1 << LodValue2 << LodValue3 << LodValue4 << LodValue5;
}

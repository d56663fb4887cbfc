// Mesh assets for the mesh fuzz target and its seeds: the input form (one
// selector byte, then the asset as a package export stores it) and the names
// the input may hold. The concrete mesh classes are the mesh tests' own.
#pragma once

#include "engine/mesh/tests/support/test_meshes.h"

#include <vector>

// Selector byte: the low two bits pick the asset; bit 7 loads it from a
// non-persistent archive (which also carries the skeletal mesh's normals,
// section groups and inverse pose).
enum EFuzzMeshKind : u8
{
    FMK_LodMesh = 0,
    FMK_SkeletalMesh = 1,
    FMK_SkeletalMeshLinkList = 2, // "-ul": the batches come from the link-list file (the same bytes)
    FMK_Sound = 3,
    FMK_NonPersistent = 0x80,
};

// None first, then the bone names the aim lookup knows and two more.
inline std::vector<FName> FuzzMeshNames()
{
    std::vector<FName> Names = {FName(NAME_None)};
    for (const char* Text :
         {"B Head", "B Neck", "B Spine2", "B R UpperArm", "B R ForeArm", "B R Hand", "Root", "Alias"})
        Names.push_back(FName::FromText(Text, 1));
    return Names;
}

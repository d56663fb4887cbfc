// Seeds of the level model fuzz target: the first byte picks the version (or
// the class), the rest is the stream. The cube room at every stored version,
// three broken cubes (a node's surface past the surfaces, 65 zones, a tree
// that loops and indices past their arrays), a polygon list and a convex
// volume.
#include "engine/actor/tests/support/record_archives.h"
#include "engine/render/model.h"
#include "engine/render/polys.h"
#include "engine/render/tests/support/model_fixture.h"
#include "fuzz/support/fuzz_support.h"

#include <cstring>
#include <string>
#include <vector>

void PutSeedFile(const char* Target, const std::string& FileName, const std::vector<u8>& Bytes);

// Named apart: the writer's files compile together.
namespace model_seeds
{
FName N(const char* Text)
{
    return FName::FromText(Text, 1);
}

void Put(const std::string& Name, u8 Pick, const TArray<u8>& Bytes)
{
    std::vector<u8> Seed(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
    Seed.insert(Seed.begin(), Pick);
    PutSeedFile("model", Name, Seed);
}

UTestModel* Cube()
{
    static s32 Count = 0;
    UPackage* Outer = UObject::FindOrCreatePackage(nullptr, N("ModelSeeds"));
    UTestModel* M = new (Outer, N(("Model" + std::to_string(Count++)).c_str())) UTestModel;
    BuildCubeRoom(*M);
    return M;
}

// Offset of the zone count: the stream holds SharedSideCount just before it.
s32 ZoneCountOffset(const TArray<u8>& Bytes, s32 Marker)
{
    for (s32 i = 0; i + 8 <= Bytes.Num(); i++)
        if (std::memcmp(&Bytes[i], &Marker, 4) == 0) return i + 4;
    return -1;
}

TArray<u8> Save(UObject* Object)
{
    TArray<u8> Out;
    FRecordWriter Writer(Out);
    Writer.Saving = 1;
    Object->Serialize(Writer);
    return Out;
}

void Write()
{
    FFuzzCore Core;
    const s32 Versions[] = {19, 24, 31, 33, 35};
    for (u8 Pick = 0; Pick < 5; Pick++)
        Put("seed-cube-v" + std::to_string(Versions[Pick]), Pick, SaveModel(*Cube(), Versions[Pick]));
    UTestModel* Bad = Cube();
    Bad->Nodes[2].SurfaceIndex = 40;
    Put("node-surface-past-surfaces", 4, SaveModel(*Bad, 35));
    Bad = Cube();
    Bad->SharedSideCount = 0x5A5A5A5A;
    Bad->ZoneCount = 0;
    TArray<u8> Bytes = SaveModel(*Bad, 35);
    const s32 At = ZoneCountOffset(Bytes, 0x5A5A5A5A);
    const s32 Zones = 65;
    std::memcpy(&Bytes[At], &Zones, 4);
    Put("zone-count-65", 4, Bytes);
    // A tree that loops and indices past their arrays, for the queries.
    Bad = Cube();
    Bad->Nodes[1].FrontChild = 1;
    Bad->Nodes[2].BackChild = 500;
    Bad->Nodes[3].CoplanarChild = 3;
    Bad->Nodes[4].FrontZone = 200;
    Bad->CollisionHulls[1] = 99 | 0x40000000;
    Put("tree-loops-and-overruns", 4, SaveModel(*Bad, 35));

    // A polygon list (class pick 1) and a convex volume (class pick 2).
    UPackage* Outer = UObject::FindOrCreatePackage(nullptr, N("ModelSeeds"));
    UPolys* Polys = new (Outer, N("SeedPolys")) UPolys;
    Polys->Polygons.Add(2);
    Polys->Polygons[0].NumVertices = 4;
    Polys->Polygons[0].Vertices[2] = {0, 0, 5, 0};
    Polys->Polygons[1].NumVertices = 3;
    Put("seed-polys", 0x14, Save(Polys));
    UConvexVolume* Volume = new (Outer, N("SeedVolume")) UConvexVolume;
    Volume->Faces.Add();
    Volume->Faces[0].Vertices.AddItem({1, 2, 3, 0});
    Volume->BoundingPlanes.AddItem({0, 0, 1, 2});
    Put("seed-convex-volume", 0x24, Save(Volume));
}
} // namespace model_seeds

void WriteModelSeeds()
{
    model_seeds::Write();
}

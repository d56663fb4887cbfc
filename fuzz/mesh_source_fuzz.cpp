// Mesh descriptions: the text is parsed as mesh descriptions; the meshes of
// one that parses are built (textures, static meshes, the skeletal mesh and
// its animation set), and every key block built is checked as the loader
// checks it.
#include "engine/mesh/key_tracks.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/render/texture.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"
#include "tools/mesh_build/mesh_build.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const std::string Text(reinterpret_cast<const char*>(In.Rest()), In.Left());
    std::vector<FMeshSource> Meshes;
    std::string Error;
    if (!ParseMeshSources(Text, Meshes, Error)) return 0;
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            UObject* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("FuzzMeshes", 1));
            for (const FMeshSource& Mesh : Meshes)
            {
                for (const FMeshSourceSequence& Sequence : Mesh.Sequences)
                {
                    const std::vector<u8> Block = BuildSequenceKeyBlock(Mesh, Sequence);
                    // The checker wants an aligned block, as the loader's allocation is.
                    u8* Aligned = static_cast<u8*>(std::aligned_alloc(16, (Block.size() + 15) / 16 * 16));
                    std::copy(Block.begin(), Block.end(), Aligned);
                    if (!KeyBlockIsWellFormed(Aligned, s32(Block.size()), s32(Mesh.Bones.size())))
                        std::abort();
                    std::free(Aligned);
                }
                if (Mesh.Shapes.size() * 64 > 60000) continue; // past the 16-bit vertex indices
                std::vector<UMaterial*> Materials;
                for (const FMeshSourceMaterial& M : Mesh.Materials)
                    Materials.push_back(BuildMeshTexture(M, Outer));
                if (Mesh.bSkeletal)
                    (void)BuildSkeletalMesh(Mesh, Materials, Outer);
                else
                    (void)BuildStaticMesh(Mesh, Materials, Outer);
            }
        });
    return 0;
}

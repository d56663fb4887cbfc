#include "engine/mesh/static_mesh_vertex_stream.h"

#include <cstring>

namespace
{
// The compact stream's normal: the console's packed-normal format.
constexpr s32 kCompactNormalType = 13;
} // namespace

s32 FStaticMeshVertexStream::GetBaseCount() const
{
    return bCompact ? CompactVertices.Num() : Vertices.Num();
}

s32 FStaticMeshVertexStream::GetFormat(FVertexComponent* Components) const
{
    Components[0] = {CT_Float3, FVF_Position};
    Components[1] = {bCompact ? kCompactNormalType : s32(CT_Float3), FVF_Normal};
    Components[2] = {CT_Float2, FVF_TexCoord0};
    return 3;
}

void FStaticMeshVertexStream::CopyVertices(void* Dest, s32 First, s32 Count) const
{
    if (Count <= 0) return;
    if (bCompact)
        std::memcpy(Dest, CompactVertices.GetData() + First,
                    size_t(Count) * sizeof(FStaticMeshCompactVertex));
    else
        std::memcpy(Dest, Vertices.GetData() + First, size_t(Count) * sizeof(FStaticMeshFullVertex));
}

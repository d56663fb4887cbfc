#include "engine/mesh/static_mesh_vertex_stream.h"

namespace
{
// The compact stream's normal: the console's packed-normal format.
constexpr s32 kCompactNormalType = 13;
} // namespace

s32 FStaticMeshVertexStream::GetFormat(FVertexComponent* Out)
{
    Out[0] = {CT_Float3, FVF_Position};
    Out[1] = {bCompact ? kCompactNormalType : s32(CT_Float3), FVF_Normal};
    Out[2] = {CT_Float2, FVF_TexCoord0};
    return 3;
}

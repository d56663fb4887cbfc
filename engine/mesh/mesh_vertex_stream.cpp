/*
 * Answers the renderer's questions about one section's vertices from whichever of two arrays
 * bCompact selects. Stride, layout, addresses and counts all read that flag, so they agree only
 * while it stays unchanged between the calls of one draw. The cap shortens the vertex and byte
 * counts; copies and addresses take no notice of it.
 */
#include "engine/mesh/mesh_vertex_stream.h"

#include <algorithm>
#include <cstring>

s32 FMeshVertexStream::GetStride()
{
    return bCompact ? 32 : 48;
}

s32 FMeshVertexStream::GetByteSize()
{
    return GetVertexCount() * GetStride();
}

s32 FMeshVertexStream::GetBaseCount()
{
    return bCompact ? CompactVertices.Num() : Vertices.Num();
}

s32 FMeshVertexStream::GetFormat(FVertexComponent* Out)
{
    Out[0] = {CT_Float3, FVF_Position};
    Out[1] =
        bCompact ? FVertexComponent{CT_PackedNormal, FVF_Normal} : FVertexComponent{CT_Float3, FVF_Normal};
    Out[2] = bCompact ? FVertexComponent{CT_PackedTexCoord, FVF_TexCoord0}
                      : FVertexComponent{CT_Float2, FVF_TexCoord0};
    return 3;
}

// First and Count are used as given: the caller keeps the range inside the array in use.
void FMeshVertexStream::CopyVertices(void* Dest, s32 First, s32 Count)
{
    if (Count <= 0) return;
    if (bCompact)
        std::memcpy(Dest, CompactVertices.GetData() + First, size_t(Count) * sizeof(FMeshCompactVertex));
    else
        std::memcpy(Dest, Vertices.GetData() + First, size_t(Count) * sizeof(FMeshVertex));
}

void* FMeshVertexStream::GetVertexAddress(s32 First)
{
    return bCompact ? static_cast<void*>(CompactVertices.GetData() + First)
                    : static_cast<void*>(Vertices.GetData() + First);
}

s32 FMeshVertexStream::GetVertexCount()
{
    const s32 Base = GetBaseCount();
    // The minimum is taken on each query, so the count stays right if the array has shrunk since
    // the cap was set.
    return bCapped ? std::min(Base, VertexCap) : Base;
}

s32 FMeshVertexStream::SetVertexCap(s32 Cap)
{
    if (Cap < 0)
    {
        bCapped = 0;
        VertexCap = 0;
        return Vertices.Num();
    }
    VertexCap = std::min(Cap, GetBaseCount());
    bCapped = 1;
    return VertexCap;
}

// The static mesh's vertex stream: the render vertices in full form (48
// bytes) or compact form (32 bytes), one of them in use. The renderer asks
// its count and format and copies vertices out; nothing here allocates
// beyond the two arrays.
#pragma once

#include "core/containers/array.h"
#include "engine/render/render_resource.h"

struct FStaticMeshFullVertex
{
    u8 Bytes[48];
};
struct FStaticMeshCompactVertex
{
    u8 Bytes[32];
};
static_assert(sizeof(FStaticMeshFullVertex) == 48 && sizeof(FStaticMeshCompactVertex) == 32);

class FStaticMeshVertexStream
{
public:
    // Vertices of the array in use.
    s32 GetBaseCount() const;
    // Writes the three components (position; normal, packed when compact;
    // texture coordinates) and returns 3.
    s32 GetFormat(FVertexComponent* Components) const;
    // Count vertices from First of the array in use, at its stride.
    void CopyVertices(void* Dest, s32 First, s32 Count) const;

    s32 bCompact = 0;
    TArray<FStaticMeshFullVertex> Vertices;
    TArray<FStaticMeshCompactVertex> CompactVertices;
};

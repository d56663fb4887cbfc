// Vertex streams of mesh sections: the vertices of one skin section for the
// renderer, either full (position, normal, texture coordinates; 48 bytes) or
// compact (32 bytes), with an optional cap on the number of vertices drawn.
// The renderer asks the stream for its stride, its component layout and its
// data. Costs: the two arrays the stream owns; every query is constant time.
#pragma once

#include "engine/actor/serialisation.h"
#include "engine/render/render_resource.h"

// A mesh vertex: position, normal and texture coordinates (48 bytes here).
struct FMeshVertex
{
    static constexpr s32 kArchiveMinBytes = 32;
    FVector Position;
    FVector Normal;
    float U;
    float V;
};
static_assert(sizeof(FMeshVertex) == 48);

// The compact form: position, packed normal and 16-bit texture coordinates.
struct FMeshCompactVertex
{
    FVector Position;
    u32 PackedNormal;
    s16 U;
    s16 V;
    u32 Reserved[2];
};
static_assert(sizeof(FMeshCompactVertex) == 32);

class FMeshVertexStream
{
public:
    virtual ~FMeshVertexStream() = default;

    // 32 when compact, else 48.
    virtual s32 GetStride();
    // GetVertexCount () x GetStride ().
    virtual s32 GetByteSize();
    // Vertices in the array in use, whatever the cap.
    virtual s32 GetBaseCount();
    // Writes the three components (position, normal, texture coordinates)
    // into Out and returns 3.
    virtual s32 GetFormat(FVertexComponent* Out);
    // Copies Count vertices from vertex First of the array in use.
    virtual void CopyVertices(void* Dest, s32 First, s32 Count);
    virtual void* GetVertexAddress(s32 First);
    // The base count, or the cap while one is set.
    virtual s32 GetVertexCount();
    // A negative cap clears it and answers the full count of the 48-byte
    // array; otherwise caps at min(Cap, base count) and answers the cap.
    virtual s32 SetVertexCap(s32 Cap);

    TArray<FMeshVertex> Vertices;
    TArray<FMeshCompactVertex> CompactVertices;
    s32 bCompact = 0;
    s32 bCapped = 0;
    s32 VertexCap = 0;
};

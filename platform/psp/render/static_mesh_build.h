// The static-mesh build: a loaded static mesh's vertices and indices are
// converted once into GE formats (positions packed to 16 bits and texture
// coordinates to 8 bits when the data allow, indices to 8 bits for meshes
// of at most 256 vertices) and every section with primitives is recorded as
// its own list in the offline display-list pool. The whole-mesh list that
// calls the section lists is recorded at the mesh's finishing step.
//
// Costs: one pass over the vertices, one copy of each section's indices, one
// recorded draw per section. Main thread, while loading.
#pragma once

#include "core/base/core_types.h"

class PSPRenderOfflineDisplayList;
class UStaticMesh;

class PSPStaticMeshBuilder
{
public:
    // Both on for good: texture coordinates may be packed, and (read by the
    // static mesh's serializer through the compression flag) positions too.
    static constexpr bool kPackTextureCoordinates = true;

    // Converts and records Mesh; Scale maps its coordinates into [-1, 1]
    // when bCompressPositions is set. A mesh that already has its record, or
    // a pool that grants no block, fails a check and nothing more is built.
    // The engine vertex and index data stay (the mesh's source pointers name
    // them) for the triangle rebuild at the end of its load.
    static void Build(PSPRenderOfflineDisplayList& Lists, UStaticMesh* Mesh, float Scale,
                      bool bCompressPositions);

    // The converted vertex's size and GE vertex type for packed positions P,
    // packed texture coordinates T and the vertex count.
    static s32 Stride(bool P, bool T);
    static u32 VertexType(bool P, bool T, s32 VertexCount);
};

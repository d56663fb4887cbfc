// The static mesh's vertex stream: the mesh vertex stream (full or compact
// vertices, one array in use) with the static mesh's own component format.
#pragma once

#include "engine/mesh/mesh_vertex_stream.h"

class FStaticMeshVertexStream : public FMeshVertexStream
{
public:
    // Position; normal (the console's packed form when compact); texture
    // coordinates as two floats. Returns 3.
    s32 GetFormat(FVertexComponent* Out) override;
};

#include "engine/mesh/mesh.h"

#include "core/math/math_constants.h"

FMatrix UMeshInstance::GetMeshToWorldMatrix()
{
    return GIdentityMatrix;
}

/*
 * Releases what an actor owns at destruction, converts between its local space and the world, and
 * picks its primitive. The coordinate frames carry only rotation and location, while the matrices
 * also apply draw scale and pivot. Conversions are rebuilt from the current fields on every call.
 */
#include "engine/actor/actor.h"

#include "core/memory/allocator.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/light_render_record.h"
#include "engine/render/projector_render_info.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"

void AActor::DestroyObject()
{
    // Fault kept and tested: an object added twice holds two counts but one entry, so one count stays behind.
    for (UProjectorRenderInfo* Ref : CountedRefs)
        ReleaseProjectorRenderInfo(Ref);
    CountedRefs.Empty();

    ::operator delete(OwnedBlockA);
    OwnedBlockA = nullptr;
    ::operator delete(RenderProxy);
    RenderProxy = nullptr;
    // Unlike the two blocks above, this one must go back to the global allocator.
    GAllocator->Free(OwnedBlockB);
    OwnedBlockB = nullptr;
    // The light record is the actor's and goes with it.
    ReleaseLightRecord(this);

    UObject::DestroyObject();
}

FCoords AActor::GetLocalToWorldCoords()
{
    FCoords Result = GMathConstants.IdentityCoords.DivideByRotator(Rotation);
    Result.Origin = Location + Result.Origin;
    return Result;
}

FCoords AActor::GetWorldToLocalCoords()
{
    FCoords Result = GMathConstants.IdentityCoords;
    // Location comes off before the turn, so the offset is rotated too.
    Result.Origin = Result.Origin - Location;
    return Result.RotateByRotator(Rotation);
}

FMatrix AActor::GetLocalToWorldMatrix()
{
    return FMatrix::FromLocationRotationScale(Rotation, DrawScale3D, Location, PivotOffset, DrawScale);
}

FMatrix AActor::GetWorldToLocalMatrix()
{
    FMatrix ToOrigin = GIdentityMatrix;
    ToOrigin.M[3][0] = -Location.X;
    ToOrigin.M[3][1] = -Location.Y;
    ToOrigin.M[3][2] = -Location.Z;
    FMatrix Unscale = GIdentityMatrix;
    // Neither scale may be zero: 2 and 4 give 0.125.
    Unscale.M[0][0] = 1.0f / (DrawScale3D.X * DrawScale);
    Unscale.M[1][1] = 1.0f / (DrawScale3D.Y * DrawScale);
    Unscale.M[2][2] = 1.0f / (DrawScale3D.Z * DrawScale);
    FMatrix ToPivot = GIdentityMatrix;
    ToPivot.M[3][0] = PivotOffset.X;
    ToPivot.M[3][1] = PivotOffset.Y;
    ToPivot.M[3][2] = PivotOffset.Z;
    // Vectors are rows, so the factors apply left to right, with the pivot added back last.
    return FMatrix::Multiply(
        FMatrix::Multiply(FMatrix::Multiply(ToOrigin, FMatrix::InverseFromRotator(Rotation)), Unscale),
        ToPivot);
}

UPrimitive* AActor::GetPrimitive(s32 PreferDefault)
{
    if (Mesh) return Mesh;
    // Passed over only when flag and caller both want the default; without a level or engine that
    // yields null despite the static mesh.
    if (StaticMesh && !((CollisionFlags & CF_DefaultPrimitive) && PreferDefault)) return StaticMesh;
    // An actor outside a level has no engine to ask either.
    return Level && Level->Engine ? Level->Engine->DefaultPrimitive : nullptr;
}

/*
 * Creates the instance that ties a mesh to an actor and replaces it when the actor's mesh changes.
 * GetInstanceForActor reuses, retires or creates instances, and the base instance class forwards
 * collision and bounds queries to its mesh, with a fixed fallback when it has none. Deletion is
 * shared with EndUpdate, which finishes off an instance that was replaced during its own update.
 */
#include "engine/mesh/mesh.h"

#include "core/math/math_constants.h"
#include "core/object/class.h"
#include "engine/actor/actor.h"

namespace
{
// Instances are transient, public and never saved.
constexpr u32 kInstanceObjectFlags = 0x84004;
} // namespace

void UMesh::Serialize(FArchive& Ar)
{
    UPrimitive::Serialize(Ar);
    // Only non-persistent archives see the cached instance, so it is not written with the mesh.
    if (!Ar.IsPersistent()) Ar << reinterpret_cast<UObject*&>(DefaultInstance);
}

UMeshInstance* UMesh::CreateInstance(AActor* Actor)
{
    UClass* Class = GetInstanceClass();
    if (!Class) Class = UMeshInstance::StaticClass();
    // Classes flagged as having no defaults are created without a template.
    UObject* Template = (Class->ClassFlags & CLASS_NoDefaults) ? nullptr : Class->GetDefaultObject();
    UMeshInstance* Instance = static_cast<UMeshInstance*>(UObject::CreateObject(
        Class, GetOuter(), FName(NAME_None), kInstanceObjectFlags, Template, GErrorDevice, 0));
    if (!Instance) return nullptr;
    Instance->SetMesh(this);
    Instance->SetActor(Actor);
    return Instance;
}

UMeshInstance* UMesh::GetInstanceForActor(AActor* Actor)
{
    // Calls with no actor, or with one being deleted, share a single instance held by the mesh,
    // created on first need; the actor's own pointer is left alone.
    if (!Actor || Actor->IsBeingDeleted())
    {
        if (!DefaultInstance) DefaultInstance = CreateInstance(Actor);
        return DefaultInstance;
    }
    UMeshInstance* Current = Actor->MeshInstance;
    if (Current)
    {
        // Both must match: an actor given another mesh needs a new instance.
        if (Current->GetActor() == Actor && Current->GetMesh() == this) return Current;
        // An instance whose update is running is only marked; it deletes
        // itself when that update returns.
        if (Current->GetStatus() & ULodMeshInstance::STATUS_Updating)
            Current->SetStatus(ULodMeshInstance::STATUS_DeleteAfterUpdate);
        else
            UObject::DeleteObject(Current, 3);
        // Cleared before the new instance is created, so the actor does not point at a deleted
        // object meanwhile.
        Actor->MeshInstance = nullptr;
    }
    Actor->MeshInstance = CreateInstance(Actor);
    return Actor->MeshInstance;
}

s32 UMeshInstance::CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                              const FVector& Extent)
{
    UMesh* Mesh = GetMesh();
    return Mesh ? Mesh->CheckPoint(Result, Owner, Location, Extent) : 1;
}

s32 UMeshInstance::CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                             const FVector& Extent, u32 TraceFlags, u32 ExtraFlags)
{
    UMesh* Mesh = GetMesh();
    return Mesh ? Mesh->CheckLine(Result, Owner, End, Start, Extent, TraceFlags, ExtraFlags) : 1;
}

FBox UMeshInstance::GetDrawBox(AActor* Owner)
{
    UMesh* Mesh = GetMesh();
    return Mesh ? Mesh->GetDrawBox(Owner) : FBox{};
}

FSphere UMeshInstance::GetDrawSphere(AActor* Owner)
{
    UMesh* Mesh = GetMesh();
    return Mesh ? Mesh->GetDrawSphere(Owner) : FSphere{};
}

FBox UMeshInstance::GetCollisionBox(AActor* Owner)
{
    UMesh* Mesh = GetMesh();
    return Mesh ? Mesh->GetCollisionBox(Owner) : FBox{};
}

FVector UMeshInstance::GetCollisionExtent(AActor* Owner)
{
    UMesh* Mesh = GetMesh();
    return Mesh ? Mesh->GetCollisionExtent(Owner) : FVector{};
}

FVector UMeshInstance::GetCollisionCentre(AActor* Owner)
{
    UMesh* Mesh = GetMesh();
    return Mesh ? Mesh->GetCollisionCentre(Owner) : FVector{};
}

FMatrix UMeshInstance::GetMeshToWorldMatrix()
{
    return GIdentityMatrix;
}

ULodMeshInstance::ULodMeshInstance()
{
    BoundingBox = FBox{};
    BoundingSphere = FSphere{};
}

// Returns true when the instance has just deleted itself; the caller must then not touch it again.
// Otherwise every status flag is cleared, the updating one included.
bool ULodMeshInstance::EndUpdate()
{
    if (Status & STATUS_DeleteAfterUpdate)
    {
        UObject::DeleteObject(this, 3);
        return true;
    }
    Status = 0;
    return false;
}

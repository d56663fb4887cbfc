// The base primitive (the owner's collision cylinder) and the convex volume.
#include "core/object/class.h"
#include "engine/actor/actor.h"
#include "engine/render/model.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

UPrimitive::UPrimitive()
{
    BoundingBox.Min = BoundingBox.Max = {0, 0, 0, 0};
    BoundingBox.IsValid = 0;
    BoundingSphere = {0, 0, 0, 0};
}

void UPrimitive::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    Ar << BoundingBox;
    Ar << BoundingSphere.X << BoundingSphere.Y << BoundingSphere.Z << BoundingSphere.W;
}

s32 UPrimitive::CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent)
{
    if (!Owner) return 1;
    const float R = Owner->CollisionRadius, H = Owner->CollisionHeight;
    const FVector& Centre = Owner->Location;
    const float DZ = Centre.Z - Location.Z;
    if (DZ * DZ >= (H + Extent.Z) * (H + Extent.Z)) return 1;
    const float DX = Centre.X - Location.X, DY = Centre.Y - Location.Y;
    if (DX * DX + DY * DY >= (R + Extent.X) * (R + Extent.X)) return 1;

    Result.Actor = Owner;
    const FVector N = (Location - Centre).NormalOrZero();
    Result.Normal = N;
    // The hit names the point of the cylinder's surface nearest the query:
    // on a cap when the normal points mostly up or down, else on the side at
    // the query's height.
    if (N.Z < -0.5f || N.Z > 0.5f)
        Result.Location = {Location.X, Location.Y, Centre.Z + (N.Z > 0.0f ? H : -H), 0};
    else
    {
        const FVector Side = FVector{N.X, N.Y, 0, 0}.NormalOrZero();
        Result.Location = {Centre.X + Side.X * R, Centre.Y + Side.Y * R, Location.Z, 0};
    }
    return 0;
}

s32 UPrimitive::CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                          const FVector& Extent, u32 TraceFlags, u32 ExtraFlags)
{
    (void)ExtraFlags;
    return LineCheck(Result, Owner, End, Start, Extent, TraceFlags);
}

namespace
{
FVector GrownCylinder(const AActor* Owner)
{
    return {Owner->CollisionRadius + 1.0f, Owner->CollisionRadius + 1.0f, Owner->CollisionHeight + 1.0f, 0};
}
} // namespace

FBox UPrimitive::GetDrawBox(AActor* Owner)
{
    if (!Owner) return BoundingBox;
    const FVector Half = GrownCylinder(Owner);
    FBox Box;
    Box.Min = -Half;
    Box.Max = Half;
    Box.IsValid = 1;
    return Box;
}

FSphere UPrimitive::GetDrawSphere(AActor* Owner)
{
    if (!Owner) return BoundingSphere;
    const float R = Owner->CollisionRadius, H = Owner->CollisionHeight;
    return {0, 0, 0, std::sqrt(R * R + H * H)};
}

FBox UPrimitive::GetCollisionBox(AActor* Owner)
{
    if (!Owner) return BoundingBox;
    const FVector Half = GrownCylinder(Owner);
    FBox Box;
    Box.Min = Owner->Location - Half;
    Box.Max = Owner->Location + Half;
    Box.IsValid = 1;
    return Box;
}

FVector UPrimitive::GetCollisionExtent(AActor* Owner)
{
    // Owner may be null on every primitive slot: no cylinder, no extent.
    if (!Owner) return {0, 0, 0, 0};
    return {Owner->CollisionRadius, Owner->CollisionRadius, Owner->CollisionHeight, 0};
}

FVector UPrimitive::GetCollisionCentre(AActor* Owner)
{
    // Owner may be null on every primitive slot: no cylinder, the origin.
    if (!Owner) return {0, 0, 0, 0};
    return Owner->Location;
}

// Convex volumes.

UConvexVolume::UConvexVolume()
{
    Faces.Empty();
    BoundingPlanes.Empty();
}

void UConvexVolume::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    Ar << Faces << BoundingPlanes << LocalBox;
}

FBox UConvexVolume::GetDrawBox(AActor* Owner)
{
    (void)Owner;
    return LocalBox;
}

// Traces against skeletal characters by the bound capsules and spheres of
// their posed skeleton, and actors attached to bones.
#include "core/base/program_variant.h"
#include "core/base/runtime_math.h"
#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/geometry.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>

namespace
{

// Above every hit time: nothing taken yet.
constexpr float NoHitTime = 1.001f;

// A hit point lying exactly on a capsule's axis or a sphere's centre has no outward direction, so
// the normal is zero there.
FVector NormalOf(const FVector& V)
{
    return V.NormalOrZero();
}

// The best hit so far: a higher priority wins, an equal one only when earlier.
struct FBestHit
{
    // Starts above 1.0 so that a hit at the very end of the trace still counts as earlier than
    // having no hit.
    float Time = NoHitTime;
    s32 Priority = 0;
    s32 PartId = 0;
    FVector Location = {};
    FVector Normal = {};

    // Priority 2 at time 0.8 beats priority 1 at 0.3, and is itself replaced by priority 2 at 0.5.
    // Equal priority and time keeps the first one taken. With nothing taken the priority is 0, so
    // a part with a negative priority does not beat even that.
    bool Beats(s32 OtherPriority, float OtherTime) const
    {
        return OtherPriority > Priority || (OtherPriority == Priority && OtherTime < Time);
    }
    void Take(float InTime, s32 InPriority, s32 InPart, const FVector& InLocation, const FVector& InNormal)
    {
        Time = InTime;
        Priority = InPriority;
        PartId = InPart;
        Location = InLocation;
        Normal = InNormal;
    }
};

} // namespace

// Places the bound points once per frame and instance; further traces in the same frame reuse
// them, even if the pose changes in between.
void USkeletalMesh::GatherBoundPoints(USkeletalMeshInstance* Instance)
{
    if (!Instance || Instance->BoundPointStamp >= GFrameCounter) return;
    Instance->BoundPointStamp = GFrameCounter;
    // Only the count is reset. The points are refilled in the order of BoundPoints, because
    // capsules and spheres refer to them by index.
    Instance->WorldBoundPoints.FArray::Num = 0;
    for (const FBoundPoint& P : BoundPoints)
    {
        // Each query makes sure the pose exists before it reads the bone's frame.
        const FCoords Bone = Instance->GetBoneCoords(P.Bone);
        Instance->WorldBoundPoints.AddItem(Bone.Origin + Bone.XAxis * P.Offset.X + Bone.YAxis * P.Offset.Y +
                                           Bone.ZAxis * P.Offset.Z);
    }
}

// Returns 0 for a hit and 1 for a miss, and its own tests write Result only on a hit. Without a
// bound-primitive flag, or without capsules and spheres, the general primitive check decides
// instead.
s32 USkeletalMesh::CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                             const FVector& Extent, u32 TraceFlags, u32 ExtraFlags)
{
    (void)ExtraFlags;
    if (!(TraceFlags & (TRACE_BoundPrimitivesA | TRACE_BoundPrimitivesB)) ||
        (BoundCapsules.Num() == 0 && BoundSpheres.Num() == 0))
        return UPrimitive::LineCheck(Result, Owner, End, Start, Extent, TraceFlags);
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(GetInstanceForActor(Owner));
    if (!Instance) return 1;
    GatherBoundPoints(Instance);
    const TArray<FVector>& Points = Instance->WorldBoundPoints;

    const FVector D = End - Start;
    const float Length = D.Size();
    // Start and End coincide, so there is no direction to trace along, and the division by Length
    // below would fail.
    if (Length == 0.0f) return 1;
    FBestHit Best;
    if (Extent.X != 0.0f || Extent.Y != 0.0f || Extent.Z != 0.0f)
    {
        // A swept shape touching a capsule hits halfway; later capsules overwrite earlier ones.
        for (const FBoundCapsule& C : BoundCapsules)
        {
            const FVector& A = Points[C.PointA];
            const FVector& B = Points[C.PointB];
            // Extent.X alone widens the part: radius 10 with Extent.X 20 is missed from a distance
            // of 30 upwards. Y and Z only help choose this branch.
            if (SegmentSegmentDistance(A, B, Start, End) >= C.Radius + Extent.X) continue;
            const FVector Location = Start + D * 0.5f;
            FVector Closest;
            ClosestPointOnSegment(Location, A, B, Closest);
            Best.Take(1.0f, C.Priority, C.PartId, Location, NormalOf(Location - Closest));
        }
        for (const FBoundSphere& S : BoundSpheres)
        {
            const FVector& Centre = Points[S.Point];
            float T = 0.0f;
            // T is the fraction along the trace nearest the centre. Against a capsule taken above
            // at time 1.0, a sphere of equal priority wins only with T below 1.0, and one of lower
            // priority never does.
            if (PointDistanceToSegmentParam(Start, End, Centre, T) >= S.Radius + Extent.X ||
                !Best.Beats(S.Priority, T))
                continue;
            const FVector Location = Start + D * T;
            Best.Take(T, S.Priority, S.PartId, Location, NormalOf(Location - Centre));
        }
    }
    else
    {
        for (const FBoundCapsule& C : BoundCapsules)
        {
            const FVector& A = Points[C.PointA];
            const FVector& B = Points[C.PointB];
            float T = 2.0f;
            if (SegmentSegmentDistance(A, B, Start, End) >= C.Radius ||
                !SegmentHitsCapsule(Start, End, A, B, T, C.Radius) || !Best.Beats(C.Priority, T))
                continue;
            const FVector Location = Start + D * T;
            FVector Closest;
            ClosestPointOnSegment(Location, A, B, Closest);
            Best.Take(T, C.Priority, C.PartId, Location, NormalOf(Location - Closest));
        }
        // Unit length makes the ray's hit distance a world distance, which is then divided by
        // Length: 50 along a trace of 200 gives time 0.25.
        const FVector Direction = D * (1.0f / Length);
        for (const FBoundSphere& S : BoundSpheres)
        {
            const FVector& Centre = Points[S.Point];
            float Distance = 0.0f;
            if (PointDistanceToSegment(Centre, Start, End) >= S.Radius ||
                !RaySphereIntersection(Start, Direction, Centre, S.Radius, Distance))
                continue;
            const float T = Distance / Length;
            if (!Best.Beats(S.Priority, T)) continue;
            const FVector Location = Start + D * T;
            Best.Take(T, S.Priority, S.PartId, Location, NormalOf(Location - Centre));
        }
    }
    if (Best.Time >= NoHitTime) return 1;
    Result.Time = Best.Time;
    Result.Normal = Best.Normal;
    Result.Location = Best.Location;
    Result.Actor = Owner;
    Result.Primitive = nullptr;
    Result.Item = Best.PartId;
    return 0;
}

// Returns 1 once the attached actor has been placed or its move requested, and 0 when it is left
// alone for want of an actor, instance or posed bone.
s32 USkeletalMesh::UpdateBoneAttachment(AActor* Owner, AActor* Attached)
{
    if (!Owner || !Attached) return 0;
    s32 Bone = -1;
    FCoords Extra = GMathConstants.IdentityCoords;
    FName BoneName = Attached->AttachBone;
    bool bAlias = false;
    // The three alias arrays are read in parallel, so the shortest one sets the limit: 5, 5 and 4
    // entries give 4.
    const s32 Aliases = std::min({BoneAliases.Num(), BoneAliasTargets.Num(), AliasCoords.Num()});
    for (s32 k = 0; k < Aliases && !bAlias; k++)
        if (BoneAliases[k] == BoneName)
        {
            BoneName = BoneAliasTargets[k];
            Extra = AliasCoords[k];
            bAlias = true;
        }
    for (s32 i = 0; i < RefSkeleton.Num() && Bone < 0; i++)
        if (RefSkeleton[i].Name == BoneName) Bone = i;
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(GetInstanceForActor(Owner));
    if (!Instance) return 0;
    // The single-player program places from the bone frames as they stand.
    if (!GBuildSinglePlayer && bAlias &&
        (Instance->FinalBoneCoords.Num() == 0 || Instance->PoseStamp < GFrameCounter))
        Instance->EvaluatePose(Owner, USkeletalMeshInstance::POSE_BoneQuery);
    // Covers both a name absent from the skeleton, where Bone is still -1, and a pose holding too
    // few bone frames.
    if (Bone < 0 || Bone >= Instance->FinalBoneCoords.Num()) return 0;

    FCoords Frame = Extra.ChainTransform(Instance->FinalBoneCoords[Bone]);
    // The relative location is turned by the combined alias and bone frame, before the relative
    // rotation is applied.
    Frame.Origin = Frame.Origin + Attached->RelativeLocation.TransformDirection(Frame);
    const FVector Origin = Frame.Origin;
    Frame = GMathConstants.IdentityCoords.DivideByRotator(Attached->RelativeRotation).ChainTransform(Frame);
    // Chaining the rotation also recomputes the origin; putting the saved one back makes the actor
    // turn in place.
    Frame.Origin = Origin;
    const FCoords World = BoneFrameToWorld(Frame, Instance->MeshToWorld);
    const FVector NewLocation = World.Origin;
    const FRotator NewRotation = World.ToRotator();

    ULevel* Level = Attached->Level;
    // Direct placement: an actor in its owner's zone that does not move by itself.
    if (!Level || (Attached->Zone == Owner->Zone && Attached->PhysicsMode == PHYS_None))
    {
        // Collision is left before the location changes and entered again afterwards, so the actor
        // is never registered while its position is being altered.
        if (Level) Level->RemoveFromCollision(Attached);
        Attached->Location = NewLocation;
        Attached->Rotation = NewRotation;
        if (Level) Level->AddToCollision(Attached);
        return 1;
    }
    FTraceHit Hit;
    // MoveActor takes a displacement, not a target: going from 100 to 130 on an axis passes 30.
    // The hit result is not examined.
    Level->MoveActor(Attached, NewLocation - Attached->Location, NewRotation, Hit);
    Attached->MarkAttachedForRefresh();
    return 1;
}

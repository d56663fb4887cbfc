// Moving and placing actors: the swept move with its skin distance, carried
// attachments and contact events; direct placement; the encroachment test of
// actors that push through others; and the vertical part of the free-spot
// search.
#include "core/base/trace.h"
#include "core/memory/memory_stack.h"
#include "core/text/names.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/render/model.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"

#include <cmath>

namespace
{

// Moves actors through the world and settles what they meet on the way. A swept move collects hits
// along a slightly lengthened path, stops short of the first blocker, writes the new pose, carries
// attachments by recursion and then raises bump and touch events. Direct placement skips the sweep
// and instead fits the actor at the target. Both ask the encroachment test before the pose is
// written, so an actor flagged as an encroacher can push others aside or be refused. Hit records
// live on the main memory stack and last as long as the mark of the call that gathered them.
constexpr u32 kBlockingBits = CF_BlockPlayers | CF_BlockActors | CF_BlockAll;
constexpr u32 KF_CarryYawOnly = 0x8000; // KindFlags bit 15
constexpr u32 kEncroachQueryFlags = TRACE_Blocking;
constexpr u32 RF_Static = RF_TraceGroupSelect; // RuntimeFlags bit 15, the level code's static flag
constexpr u32 RF_NoBump = RF_WorldGeometry;    // RuntimeFlags bit 28
constexpr u32 AF_FitOnPlace = 0x8000;          // AttachFlags bit 15
// The same bit that keeps an actor from ticking also leaves it behind when SetActorLocation
// carries attachments.
constexpr u32 LF_CarryExempt = LF_SkipTick;    // ListFlags bit 7
constexpr u32 kSweepFlags = TRACE_CollisionPrimitive | TRACE_TouchExcluded;
constexpr u32 kSweepActorFlags = TRACE_ActorsA | TRACE_ActorsB;
constexpr u32 kSweepPawnFlag = TRACE_Pawns;
constexpr u32 kSweepWorldFlags = TRACE_World;
constexpr u32 kSweepMarkerFlag = TRACE_BoundPrimitivesA;
// Gap kept between a swept actor and what stops it. The sweep is lengthened by this much and the
// stop pulled back by it.
constexpr float kSkin = 1.8f;
constexpr float kZeroMove = 1e-5f;
constexpr float kPushOvershoot = 1.5f;
constexpr float kLiftHeight = 10.0f;
constexpr float kBoneDrawWindow = 0.02f;
const FVector kUp{0.0f, 0.0f, 1.0f, 0.0f};

bool IsMeshCollider(const AActor* Actor)
{
    return (Actor->Mesh || Actor->StaticMesh) && (Actor->KindFlags & KF_MeshTouching);
}

FVector CylinderOf(const AActor* Actor)
{
    return {Actor->CollisionRadius, Actor->CollisionRadius, Actor->CollisionHeight, 0.0f};
}

FVector ToVector(const FPlane& P)
{
    return {P.X, P.Y, P.Z, 0.0f};
}

bool IsTiny(const FVector& V)
{
    return std::fabs(V.X) < kZeroMove && std::fabs(V.Y) < kZeroMove && std::fabs(V.Z) < kZeroMove;
}

void RaiseHitWall(AActor* Actor, const FVector& Normal, AActor* Wall)
{
    struct
    {
        FVector HitNormal;
        AActor* Wall;
    } Parms{Normal, Wall};
    Actor->CallEvent(Actor->FindEventFunction(FName::FromText("HitWall"), 0), &Parms);
}

// Carries the actors attached to Mover after it moved: plain attachments
// are swept to their pose relative to the mover, bone attachments snapped
// unless the mover's bones place them.
void CarryAttached(ULevel* Level, AActor* Mover, s32 bForceMove)
{
    for (s32 i = 0; i < Mover->Attached.Num(); i++)
    {
        AActor* Child = Mover->Attached[i];
        if (!Child || !(Child->AttachFlags & AF_Movable)) continue;
        if (Child->AttachBone.IsNone())
        {
            // The frame is worked out from the mover's present pose, so this must run after the
            // mover's new location and rotation are written.
            const FCoords Frame = AttachedActorFrame(Mover, Child);
            FRotator Rotation = Frame.ToRotator();
            // Such a mover turns a pawn in yaw alone; the pawn keeps its own pitch and roll and
            // does not tilt with it.
            if ((Child->KindFlags & KF_Pawn) && (Mover->KindFlags & KF_CarryYawOnly))
            {
                Rotation.Pitch = Child->Rotation.Pitch;
                Rotation.Roll = Child->Rotation.Roll;
            }
            FTraceHit ChildHit;
            // The child moves as carried by its base, so it is not blocked by what it rides on and
            // its stored relative pose is not recomputed. MoveActor in turn carries the child's
            // own attachments.
            Level->MoveActor(Child, Frame.Origin - Child->Location, Rotation, ChildHit, 0, 0, 1, bForceMove);
            continue;
        }
        // Compares the last draw with the start of this frame. At level time 10.0 with a real
        // delta of 0.03, a mover last drawn at 9.97 gives about 0, inside the window, so its bone
        // attachments are left alone.
        const float DrawnAgo = Mover->LastDrawnTime - (Level->LevelTime - GTickRealDeltaTime);
        if ((Mover->KindFlags & KF_PlayerKind) || std::fabs(DrawnAgo) < kBoneDrawWindow) continue;
        Child->Location = Mover->Location;
        Child->Rotation = Mover->Rotation;
    }
}

// "EncroachingOn": true when the encroacher wants the pose refused.
bool RaiseEncroachingOn(AActor* Actor, AActor* Other)
{
    struct
    {
        AActor* Other;
        u32 Result;
    } Parms{Other, 0};
    // Result starts at 0, so an event that writes nothing accepts the pose.
    Actor->CallEvent(Actor->FindEventFunction(FName::FromText("EncroachingOn"), 0), &Parms);
    return Parms.Result != 0;
}

void RaiseEncroachedBy(AActor* Other, AActor* Actor)
{
    struct
    {
        AActor* Actor;
    } Parms{Actor};
    Other->CallEvent(Other->FindEventFunction(FName::FromText("EncroachedBy"), 0), &Parms);
}

// Ends every touch of Actor that no longer overlaps it.
void EndStaleTouches(AActor* Actor)
{
    for (s32 i = 0; i < Actor->Touching.Num();)
    {
        AActor* Other = Actor->Touching[i];
        if (Other && !AActor::CheckEncroachOverlap(Actor, Other)) Actor->EndTouch(Other, 0);
        // EndTouch may take the entry out and let the next one slide into place i. The index
        // advances only if the same actor is still there, so no entry is skipped and one that
        // stays cannot loop forever.
        if (i < Actor->Touching.Num() && Actor->Touching[i] == Other) i++;
    }
}

// Temporarily stands the actor at a pose; the destructor puts it back.
class FPoseSwap
{
public:
    FPoseSwap(AActor* InActor, const FVector& Location, const FRotator& Rotation)
        : Actor(InActor), SavedLocation(InActor->Location), SavedRotation(InActor->Rotation)
    {
        // Writes the bare fields and does not touch the collision structure, which still holds the
        // actor as it was. Keep the swap's scope short.
        Actor->Location = Location;
        Actor->Rotation = Rotation;
    }
    ~FPoseSwap()
    {
        Actor->Location = SavedLocation;
        Actor->Rotation = SavedRotation;
    }

private:
    AActor* Actor;
    FVector SavedLocation;
    FRotator SavedRotation;
};

// Pushes Other out of the way of Actor's move to the test pose; when the
// push cleared them, moves Other back so it rests against Actor.
void PushEncroached(ULevel* Level, AActor* Actor, AActor* Other, const FVector& TestLocation,
                    const FRotator& TestRotation, const FMatrix& WorldToLocal, const FMatrix& LocalToWorld)
{
    FVector Push = TestLocation - Actor->Location;
    if (!(TestRotation == Actor->Rotation))
    {
        // Takes Other's position into the mover's space at the old pose and out again at the test
        // pose, which shows where it would go if it rode along rigidly. If that is 4 units away, 6
        // are added to the push.
        const FVector Local = ToVector(WorldToLocal.TransformPoint(Other->Location));
        const FVector Carried = ToVector(LocalToWorld.TransformPoint(Local));
        Push = Push + (Carried - Other->Location) * kPushOvershoot;
    }
    Other->MoveSmooth(Push);

    // The swap lasts to the end of the function, so the move back below also runs with Actor at
    // the test pose.
    FPoseSwap AtTest(Actor, TestLocation, TestRotation);
    FTraceHit Hit;
    bool bOverlap;
    // A touching brush is tested by its own shape against Actor's cylinder; otherwise the roles
    // swap. CheckPoint returns 0 for an overlap, and a missing primitive counts as none.
    if (Other->Brush && (Other->KindFlags & KF_BrushTouching))
    {
        UPrimitive* Primitive = Other->GetPrimitive(0);
        bOverlap = Primitive && Primitive->CheckPoint(Hit, Other, Actor->Location, CylinderOf(Actor)) == 0;
    }
    else
    {
        UPrimitive* Primitive = Actor->GetPrimitive(0);
        bOverlap = Primitive && Primitive->CheckPoint(Hit, Actor, Other->Location, CylinderOf(Other)) == 0;
    }
    if (!bOverlap)
    {
        FTraceHit Back;
        Level->MoveActor(Other, -Push, Other->Rotation, Back);
    }
}

} // namespace

s32 ULevel::CheckEncroachment(AActor* Actor, const FVector& TestLocation, const FRotator& TestRotation,
                              s32 bTouchNotify)
{
    const bool bCollides = (Actor->CollisionFlags & CF_CollideActors) != 0;
    const bool bMeshCollider = IsMeshCollider(Actor);
    // Returning 0 means the pose is allowed, so an actor that neither blocks nor collides by mesh
    // passes without a query.
    if (!(bCollides && (Actor->CollisionFlags & kBlockingBits)) && !bMeshCollider) return 0;

    FMatrix WorldToLocal = GIdentityMatrix, LocalToWorld = GIdentityMatrix;
    if (bMeshCollider)
    {
        // The order matters: this matrix belongs to the current pose, while LocalToWorld is taken
        // under the swap at the test pose. PushEncroached needs one of each.
        WorldToLocal = Actor->GetWorldToLocalMatrix();
        FPoseSwap AtTest(Actor, TestLocation, TestRotation);
        LocalToWorld = Actor->GetLocalToWorldMatrix();
    }

    // Frees the hit list on every return, so no hit pointer may be kept past this call.
    FScopedStackMark Mark(GMainMemoryStack);
    AActor* Info = LevelInfoActor();
    // Without a collision structure the list is empty, and the pose is accepted with no
    // encroachment events.
    FTraceHit* Hits = CollisionStructure
                          ? CollisionStructure->QueryEncroachment(GMainMemoryStack, Actor, TestLocation,
                                                                  TestRotation, kEncroachQueryFlags)
                          : nullptr;

    for (FTraceHit* Each = Hits; Each; Each = Each->Next)
    {
        AActor* Other = Each->Actor;
        // Actors that ride on the mover are passed over; they will be carried along and must not
        // refuse its move.
        if (!Other || Other == Actor || Other == Info || IsInActorChain(Other, Actor, &AActor::Base))
            continue;
        if (!Actor->GetCollisionResponseTo(Other)) continue;
        const bool bRefuse = RaiseEncroachingOn(Actor, Other);
        if (!bRefuse)
        {
            // Only a colliding mesh mover pushes, and not against another colliding mesh. The
            // overlap is not tested again here, so a push that fails does not refuse the pose.
            if (bCollides && bMeshCollider &&
                !((Other->CollisionFlags & CF_CollideActors) && IsMeshCollider(Other)))
                PushEncroached(this, Actor, Other, TestLocation, TestRotation, WorldToLocal, LocalToWorld);
            continue;
        }
        // The player is raised 10 units without a fit check, but the pose is still refused for
        // this call.
        if ((Actor->KindFlags & KF_CarryYawOnly) && (Other->KindFlags & KF_PlayerKind))
            SetActorLocation(Other, Other->Location + FVector{0.0f, 0.0f, kLiftHeight, 0.0f}, 0, 1, 0);
        // The first refusal ends the loop, though actors earlier in the list may already have been
        // pushed.
        return 1;
    }

    if (bTouchNotify) EndStaleTouches(Actor);

    // A second pass, so that EncroachedBy is raised only once no actor has refused the pose.
    for (FTraceHit* Each = Hits; Each; Each = Each->Next)
    {
        AActor* Other = Each->Actor;
        if (!Other || Other == Actor || Other == Info) continue;
        if (Actor->GetCollisionResponseTo(Other)) RaiseEncroachedBy(Other, Actor);
        if (bTouchNotify &&
            ((Actor->KindFlags & KF_TouchOnCollide) || (Other->KindFlags & KF_TouchOnCollide)))
            AActor::SetTouchingPair(Actor, Other);
    }
    return 0;
}

s32 ULevel::SettleSpotVertically(FVector& Location, const FVector& Extent, s32& bBlockedAtSpot)
{
    AActor* Info = LevelInfoActor();
    auto Fits = [&](const FVector& At, const FVector& Box)
    {
        FTraceHit Overlap;
        return CheckPointNearest(Overlap, At, Box, 0, Info, false);
    };

    bBlockedAtSpot = 0;
    // A thin slab with the full width tests the spot itself before height is considered. If even
    // that does not fit, bBlockedAtSpot tells the caller that the point is bad, not just the
    // headroom.
    const FVector Flat{Extent.X, Extent.Y, 1.0f, 0.0f};
    if (!Fits(Location, Flat))
    {
        bBlockedAtSpot = 1;
        return 0;
    }

    FTraceHit Hit;
    // Sweeps the slab down by twice the half height, so a Hit.Time of 0.5 means a floor exactly
    // one half height below.
    const bool bClear = TraceLine(Hit, nullptr, Location - FVector{0.0f, 0.0f, 2.0f * Extent.Z, 0.0f},
                                  Location, kSpotFitFlags, Flat);
    const FVector Normal = Hit.Normal;
    // A horizontal step away from the surface that was hit, one half width long for an upright
    // wall and zero for a level floor.
    const FVector Aside{Normal.X * Extent.X, Normal.Y * Extent.X, 0.0f, 0.0f};
    if (!bClear && Hit.Time <= 0.5f)
    {
        // The floor is too near, so the spot rises until the box stands 1 unit clear. With a half
        // height of 40 and a time of 0.25 the floor is 20 below; rising 2 * 40 * 0.25 + 1 = 21
        // puts the centre 41 above it.
        Location.Z += 2.0f * Extent.Z * (0.5f - Hit.Time) + 1.0f;
        if (Fits(Location, Extent)) return 1;
        Location = Location + Aside;
        return Fits(Location, Extent) ? 1 : 0;
    }

    // The floor is farther than needed, so the spot sinks. With a half height of 40 and a time of
    // 0.75 the floor is 60 below; sinking 20 and adding 1 leaves the centre 41 above it. With no
    // floor found it sinks the full 40.
    Location.Z -= bClear ? Extent.Z : Extent.Z * (2.0f * Hit.Time - 1.0f);
    Location.Z += 1.0f;
    if (!Fits(Location, Extent))
    {
        Location = Location + Aside;
        return Fits(Location, Extent) ? 1 : 0;
    }
    FTraceHit Up;
    // Having found a fit, sweeps the whole box up by one half height and takes as much of that
    // rise as is free.
    if (TraceLine(Up, nullptr, Location + FVector{0.0f, 0.0f, Extent.Z, 0.0f}, Location, kSpotFitFlags,
                  Extent))
        Location.Z += Extent.Z;
    else
        Location = Up.Location;
    return 1;
}

s32 ULevel::MoveActor(AActor* Actor, const FVector& InDelta, const FRotator& NewRotation, FTraceHit& Hit,
                      s32 bTestOnly, s32 bSkipPawns, s32 bCarriedByBase, s32 bForceMove)
{
    if ((Actor->RuntimeFlags & RF_Static) || !(Actor->AttachFlags & AF_Movable)) return 0;
    FVector Delta = InDelta;

    if (IsZero(Delta))
    {
        // This early return and the rotation shortcut below leave the caller's Hit as it was.
        if (NewRotation == Actor->Rotation) return 1;
        const bool bRotatesWithWorld = (Actor->CollisionFlags & CF_BlockActors) &&
                                       (Actor->DrawType == DT_Mesh || Actor->DrawType == DT_StaticMesh);
        // With nothing to carry and no mesh whose blocking shape turns, a pure rotation can skip
        // the sweep, the encroachment test and the touch update.
        if (Actor->Attached.Num() == 0 && !bRotatesWithWorld)
        {
            RemoveFromCollision(Actor);
            Actor->Rotation = NewRotation;
            if (!bCarriedByBase) Actor->UpdateRelativeRotation();
            AddToCollision(Actor);
            return 1;
        }
    }

    Hit = FTraceHit();
    FScopedStackMark Mark(GMainMemoryStack);
    AActor* Info = LevelInfoActor();
    const FRotator OldRotation = Actor->Rotation;

    float DeltaSize = 0.0f;
    FVector TestDir = Delta;
    // A tiny move leaves DeltaSize at 0, which avoids dividing by almost nothing and also switches
    // the sweep off.
    if (!IsTiny(Delta))
    {
        DeltaSize = Delta.Size();
        TestDir = Delta * (1.0f / DeltaSize);
    }
    const FVector TestDelta = Delta + TestDir * kSkin;

    const bool bCollideActors = (Actor->CollisionFlags & CF_CollideActors) != 0;
    const bool bCollideWorld = (Actor->CollisionFlags & CF_CollideWorld) != 0;
    FTraceHit* Hits = nullptr;
    bool bExamined = false;
    // Mesh colliders are not swept as cylinders. What they run into is handled by
    // CheckEncroachment, if they carry the encroacher flag.
    if ((bCollideActors || bCollideWorld) && !(bCollideActors && IsMeshCollider(Actor)) && DeltaSize != 0.0f)
    {
        u32 Flags = kSweepFlags;
        if (bCollideActors) Flags |= kSweepActorFlags | (bSkipPawns ? 0u : kSweepPawnFlag);
        if (bCollideWorld) Flags |= kSweepWorldFlags;
        if (Actor->KindFlags & KF_TraceMarker) Flags |= kSweepMarkerFlag;
        const bool bBlocking = bCollideWorld || (Actor->CollisionFlags & kBlockingBits);
        // Hits are gathered for touches as well as for blocking, so a non-blocking actor skips the
        // sweep only in a test move.
        if (bBlocking || !bTestOnly)
            Hits = CollectLineHits(GMainMemoryStack, Actor->Location + TestDelta, Actor->Location,
                                   CylinderOf(Actor), bCollideWorld ? Info : nullptr, Flags, Actor, 0);
        // Stops at the first actor that responds, which relies on the hits being listed nearest
        // first.
        for (FTraceHit* Each = bBlocking ? Hits : nullptr; Each; Each = Each->Next)
        {
            AActor* Other = Each->Actor;
            if (!Other) continue;
            if (bSkipPawns && (Other->KindFlags & KF_Pawn) && !(Other->RuntimeFlags & RF_Static)) continue;
            // While carried, an actor must not be stopped by what it rides on, or a moving base
            // would block its own passengers.
            if (bCarriedByBase && IsInActorChain(Actor, Other, &AActor::Base)) continue;
            if (IsInActorChain(Other, Actor, &AActor::Base)) continue; // it rides on the mover
            bExamined = true;
            if (Actor->GetCollisionResponseTo(Other))
            {
                Hit = *Each;
                Hit.Next = nullptr; // the stack record's link does not outlive the move
                break;
            }
        }
    }

    if (Hit.Time < 1.0f && !bForceMove)
    {
        const float Distance = (DeltaSize + kSkin) * Hit.Time;
        if (Distance <= kSkin)
        {
            Delta = FVector{0.0f, 0.0f, 0.0f, 0.0f};
            Hit.Time = 0.0f;
        }
        else
        {
            // Turns the hit on the lengthened path into a stop one skin short of it. A move of 10
            // with a raw time of 0.5 meets the surface at 11.8 * 0.5 = 5.9, so the actor goes 4.1
            // and Hit.Time becomes 0.41.
            Delta = TestDelta * Hit.Time - TestDir * kSkin;
            Hit.Time = (Distance - kSkin) / DeltaSize;
        }
    }

    // Asked before the actor leaves the collision structure, so a refusal returns with its pose
    // unchanged.
    if (!bForceMove && !bTestOnly && !(Actor->KindFlags & KF_Pawn) && (Actor->ListFlags & LF_Encroacher) &&
        CheckEncroachment(Actor, Actor->Location + Delta, NewRotation, 0))
        return 0;

    // A test move gets here too: bTestOnly does write the pose, and leaves out the carrying, the
    // events and the touch updates.
    RemoveFromCollision(Actor);
    Actor->Location = Actor->Location + Delta;
    Actor->Rotation = NewRotation;
    AddToCollision(Actor);

    if (!bTestOnly) CarryAttached(this, Actor, bForceMove);

    // An actor that moved by itself gets a new offset along its base's axes. A carried one keeps
    // its stored offset, even if something stopped it short.
    if (!bCarriedByBase && Actor->Base && Actor->AttachBone.IsNone())
    {
        const FCoords BaseFrame = Actor->Base->GetLocalToWorldCoords();
        const FVector Offset = Actor->Location - Actor->Base->Location;
        Actor->RelativeLocation = {Offset.Dot(BaseFrame.XAxis), Offset.Dot(BaseFrame.YAxis),
                                   Offset.Dot(BaseFrame.ZAxis), 0.0f};
        if (!(Actor->Rotation == OldRotation)) Actor->UpdateRelativeRotation();
    }

    if (!bTestOnly)
    {
        AActor* HitActor = Hit.Actor;
        if (Actor->Base && IsMeshCollider(Actor->Base) && HitActor) RaiseHitWall(Actor, Hit.Normal, HitActor);
        // Both sides hear the bump, except when the actor struck is one that the mover stands on.
        if (HitActor && !(HitActor->RuntimeFlags & RF_NoBump) &&
            !IsInActorChain(Actor, HitActor, &AActor::Base))
        {
            const FName Bone = FName::FromNumber(s32(Hit.Bone));
            HitActor->RaiseBumpEvent(Actor, Bone);
            Actor->RaiseBumpEvent(HitActor, Bone);
        }
        // The level info actor stands for the world in the sweep, so Hit.Item is looked up as a
        // node of the level's model in that case alone.
        if (HitActor && HitActor == Info && IsBackdropNode(Model, Hit.Item))
            Actor->CallEvent(Actor->FindEventFunction(FName::FromText("HitFakeBackDrop"), 0), nullptr);
        if (bExamined || (Actor->CollisionFlags & kBlockingBits) != kBlockingBits)
            for (FTraceHit* Each = Hits; Each; Each = Each->Next)
            {
                AActor* Other = Each->Actor;
                // Touches start only for hits before the stop. Hit.Time is already the shortened
                // value, so with a stop of 0.41 an actor hit at 0.45 is not touched.
                if (!Other || Each->Time >= Hit.Time || IsInActorChain(Other, Actor, &AActor::Base)) continue;
                if ((Actor->KindFlags & KF_TouchOnCollide) || (Other->KindFlags & KF_TouchOnCollide))
                    AActor::SetTouchingPair(Actor, Other);
            }
        // Runs after the new touches are set, so an actor swept past and no longer overlapping has
        // its touch ended in the same move.
        EndStaleTouches(Actor);
    }

    Actor->UpdateZoneAndVolume(bTestOnly, 0);
    if (!bTestOnly) Actor->UpdateRenderLeaves();
    // A move cut short still counts as success; the caller must read Hit.Time to learn how much of
    // it was made.
    return Hit.Time > 0.0f ? 1 : 0;
}

s32 ULevel::SetActorLocation(AActor* Actor, const FVector& NewLocation, s32 bTestOnly, s32 bNoCheck,
                             s32 bKeepBase)
{
    if ((Actor->RuntimeFlags & RF_Static) || !(Actor->AttachFlags & AF_Movable)) return 0;
    if (NewLocation == Actor->Location) return 1;

    // Taken out first so that the fit search does not find the actor in its own way.
    // AddToCollision below runs for refused placements too.
    RemoveFromCollision(Actor);
    FVector Location = NewLocation;
    bool bAccepted = true;
    // The search may shift Location, so the actor can end up somewhere other than NewLocation.
    if (!bNoCheck && ((Actor->CollisionFlags & CF_CollideWorld) || (Actor->AttachFlags & AF_FitOnPlace)))
        bAccepted = AdjustSpotForExtent(CylinderOf(Actor), Location);
    if (bAccepted && !bTestOnly && !bNoCheck && (Actor->ListFlags & LF_Encroacher) &&
        CheckEncroachment(Actor, Location, Actor->Rotation, 1))
        bAccepted = false;

    if (bAccepted)
    {
        Actor->Location = Location;
        if (!bTestOnly)
        {
            Actor->MotionFlags |= MF_PlacedDirectly;
            // A directly placed actor loses its base unless bKeepBase is set; the carried children
            // below pass 1 to stay attached.
            if (!bKeepBase) Actor->SetBase(nullptr, kUp, 1, 0);
            for (s32 i = 0; i < Actor->Attached.Num(); i++)
            {
                AActor* Child = Actor->Attached[i];
                if (!Child || !Child->AttachBone.IsNone() || (Child->ListFlags & LF_CarryExempt)) continue;
                // Places the child with the same check setting and carries its own children by
                // recursion. The result is ignored, so a child that does not fit stays behind.
                SetActorLocation(Child, AttachedActorFrame(Actor, Child).Origin, 0, bNoCheck, 1);
            }
        }
    }
    AddToCollision(Actor);

    if (bAccepted) Actor->UpdateZoneAndVolume(bTestOnly, 0);
    if (!bTestOnly) Actor->UpdateRenderLeaves();
    return bAccepted ? 1 : 0;
}

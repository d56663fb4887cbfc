// Actor touching and collision settings: touch pairs with their "Touch" and
// "UnTouch" events, the bump event, the collision switches and shape changes
// that keep the level's collision structure in step, and the two pair tests
// (touch overlap and encroachment overlap).
#include "core/memory/memory_stack.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"

namespace
{

constexpr u32 kSwitchBits = CF_CollideActors | CF_BlockActors | CF_BlockPlayers | CF_FourthSwitch;
constexpr u32 kTouchQueryFlags = TRACE_Blocking;

struct FActorParm
{
    AActor* Other;
};

// Goes through the actor's CallEvent, which drops the event while the level has events disabled.
// Callers cannot assume that the handler ran.
void RaiseActorEvent(AActor* Receiver, const char* Name, AActor* Other)
{
    FActorParm Parms{Other};
    Receiver->CallEvent(Receiver->FindEventFunction(FName::FromText(Name), 0), &Parms);
}

bool IsBrushWithModel(AActor* Actor)
{
    return Actor->Brush && Actor->IsA(ABrush::StaticClass());
}

bool IsProjector(AActor* Actor)
{
    return Actor->IsA(AProjector::StaticClass());
}

bool IsBrushEncroacher(AActor* Actor)
{
    return Actor->Brush && (Actor->KindFlags & KF_BrushTouching);
}

// An actor whose static mesh itself, rather than its cylinder, decides what it touches.
bool IsPreciseMesh(AActor* Actor)
{
    return (Actor->CollisionFlags & CF_CollideActors) && Actor->StaticMesh &&
           (Actor->KindFlags & KF_MeshTouching);
}

// An explicitly set collision primitive wins over the one the actor would supply by itself. The
// result can be null.
UPrimitive* PairPrimitive(AActor* Actor)
{
    return Actor->CollisionPrimitive ? Actor->CollisionPrimitive : Actor->GetPrimitive(0);
}

FVector CylinderExtent(const AActor* Actor)
{
    return {Actor->CollisionRadius, Actor->CollisionRadius, Actor->CollisionHeight, 0.0f};
}

// CollisionHeight is measured from the centre, so the two heights add up to the limit on the Z
// distance. The comparison is strict: radii 20 and 30 with offsets 30 and 40 give 2500 < 2500, so
// cylinders that just meet do not overlap.
bool CylindersOverlap(const AActor* A, const AActor* B)
{
    const float DZ = A->Location.Z - B->Location.Z;
    const float DX = A->Location.X - B->Location.X;
    const float DY = A->Location.Y - B->Location.Y;
    const float Height = A->CollisionHeight + B->CollisionHeight;
    const float Radius = A->CollisionRadius + B->CollisionRadius;
    return DZ * DZ < Height * Height && DX * DX + DY * DY < Radius * Radius;
}

// Whether Owner's primitive, point-checked at Location with Extent, reports
// an overlap. An actor without a primitive overlaps nothing this way.
bool PrimitiveOverlaps(UPrimitive* Primitive, AActor* Owner, const FVector& Location, const FVector& Extent,
                       FTraceHit& Hit)
{
    // CheckPoint answers 0 when the point is blocked, hence the comparison.
    return Primitive && Primitive->CheckPoint(Hit, Owner, Location, Extent) == 0;
}

// Out of the level's collision structure while the shape changes, and back.
void LeaveCollision(AActor* Actor)
{
    if (Actor->Level) Actor->Level->RemoveFromCollision(Actor);
}

void EnterCollision(AActor* Actor)
{
    if (Actor->Level) Actor->Level->AddToCollision(Actor);
}

} // namespace

// Returns whether the touch still stands after the event. A repeated touch returns true without
// raising it again.
bool AActor::AddTouching(AActor* Other)
{
    if (Touching.ContainsItem(Other)) return true;
    // Listed before the event, so the handler already sees the touch and is able to end it.
    Touching.AddItem(Other);
    RaiseActorEvent(this, "Touch", Other);
    // The handler may have ended the touch already.
    return Touching.ContainsItem(Other);
}

// B gets its half only if A's handler let the touch stand; otherwise B would list an actor that no
// longer lists it.
void AActor::SetTouchingPair(AActor* A, AActor* B)
{
    if (A->AddTouching(B)) B->AddTouching(A);
}

// Ends both halves of the pair. bNoEvent silences this actor alone: Other still gets its UnTouch
// if it lists this actor.
void AActor::EndTouch(AActor* Other, s32 bNoEvent)
{
    if (!bNoEvent && Touching.ContainsItem(Other)) RaiseActorEvent(this, "UnTouch", Other);
    Touching.RemoveItem(Other);
    // Tested after the first event, because that handler may already have ended the other half.
    if (Other->Touching.ContainsItem(this))
    {
        RaiseActorEvent(Other, "UnTouch", this);
        Other->Touching.RemoveItem(this);
    }
}

void AActor::RaiseBumpEvent(AActor* Other, FName HitBone)
{
    struct
    {
        AActor* Other;
        FName HitBone;
    } Parms{Other, HitBone};
    CallEvent(FindEventFunction(FName::FromText("Bump"), 0), &Parms);
}

s32 AActor::SetCollisionSize(s32 SkipEncroachTest, float Radius, float Height)
{
    LeaveCollision(this);
    CollisionRadius = Radius;
    CollisionHeight = Height;
    EnterCollision(this);
    UpdateRenderLeaves();
    // A grown shape can reach into neighbours without any move, so the level checks the actor
    // where it stands. The outcome does not undo the new size, and the return value is 1 either
    // way.
    if (!SkipEncroachTest && Level) Level->CheckEncroachment(this, Location, Rotation, 1);
    return 1;
}

void AActor::SetDrawScale(float NewScale)
{
    LeaveCollision(this);
    DrawScale = NewScale;
    EnterCollision(this);
    UpdateRenderLeaves();
}

void AActor::SetDrawScale3D(const FVector& NewScale3D)
{
    LeaveCollision(this);
    DrawScale3D = NewScale3D;
    EnterCollision(this);
    UpdateRenderLeaves();
}

void AActor::SetDrawType(u8 NewDrawType)
{
    LeaveCollision(this);
    DrawType = NewDrawType;
    EnterCollision(this);
    UpdateRenderLeaves();
}

void AActor::SetCollision(s32 bCollideActors, s32 bBlockActors, s32 bBlockPlayers, s32 bFourthSwitch)
{
    const u32 NewBits =
        (bCollideActors ? u32(CF_CollideActors) : 0u) | (bBlockActors ? u32(CF_BlockActors) : 0u) |
        (bBlockPlayers ? u32(CF_BlockPlayers) : 0u) | (bFourthSwitch ? u32(CF_FourthSwitch) : 0u);
    // Comparing normalised bits means any non-zero argument counts as on, and an unchanged set of
    // switches causes no events and no work in the collision structure.
    if ((CollisionFlags & kSwitchBits) == NewBits) return;

    // Read before the flags are overwritten, since both the ending and the starting of touches
    // depend on the change.
    const bool bCollided = (CollisionFlags & CF_CollideActors) != 0;
    LeaveCollision(this);
    if (bCollided && !bCollideActors)
        for (s32 i = 0; i < Touching.Num();)
        {
            AActor* Other = Touching[i];
            // Called on the other actor, so it is told first; the second half of EndTouch then
            // tells this actor and removes the entry being looked at.
            if (Other) Other->EndTouch(this, 0);
            // The end takes the entry out; step over it only when it stayed.
            if (i < Touching.Num() && Touching[i] == Other) i++;
        }
    CollisionFlags = (CollisionFlags & ~kSwitchBits) | NewBits;
    EnterCollision(this);
    UpdateRenderLeaves();

    // Switching collision on involves no move that would find touches, so whatever already
    // overlaps is queried here. This comes after EnterCollision, with the new flags in force.
    if (!bCollided && bCollideActors && Level && Level->CollisionStructure)
    {
        // The hits are allocated on the memory stack and stay valid until Pop, so the list must be
        // walked before that.
        FMemMark Mark(GMainMemoryStack);
        for (FTraceHit* Hit = Level->CollisionStructure->QueryEncroachment(GMainMemoryStack, this, Location,
                                                                           Rotation, kTouchQueryFlags);
             Hit; Hit = Hit->Next)
        {
            AActor* Other = Hit->Actor;
            if (!Other || Other == this || Other == LevelInfo) continue;
            // One side asking for it is enough; other overlapping pairs get no touch from this
            // switch.
            if ((KindFlags & KF_TouchOnCollide) || (Other->KindFlags & KF_TouchOnCollide))
                SetTouchingPair(this, Other);
        }
        Mark.Pop();
    }
}

// One actor supplies its exact shape and the other is reduced to a centre and extent checked
// against it. The order of the tests picks that side: projectors first, then touching brushes,
// then precise meshes, with A before B in each kind.
bool AActor::OverlapTest(AActor* A, AActor* B, FTraceHit* Hit)
{
    if ((IsBrushWithModel(A) && IsBrushWithModel(B)) || B == A->LevelInfo || A == B) return false;
    // Both would need their exact shape, but the check takes only one, so such a pair is reported
    // as not touching.
    if (IsPreciseMesh(A) && IsPreciseMesh(B)) return false;

    AActor* Side = nullptr;
    if (IsProjector(A))
        Side = A;
    else if (IsProjector(B))
        Side = B;
    else if (IsBrushEncroacher(A))
        Side = A;
    else if (IsBrushEncroacher(B))
        Side = B;
    else if (IsPreciseMesh(A))
        Side = A;
    else if (IsPreciseMesh(B))
        Side = B;
    // Plain actors are compared as cylinders, and Hit is left unwritten on this path.
    if (!Side) return CylindersOverlap(A, B);

    AActor* Other = Side == A ? B : A;
    FTraceHit Local;
    FTraceHit& Result = Hit ? *Hit : Local;
    // The other side's own primitive gives where and how large it is; one
    // without a primitive is its cylinder.
    UPrimitive* OtherPrimitive = PairPrimitive(Other);
    const FVector Where = OtherPrimitive ? OtherPrimitive->GetCollisionCentre(Other) : Other->Location;
    const FVector Extent = OtherPrimitive ? OtherPrimitive->GetCollisionExtent(Other) : CylinderExtent(Other);
    return PrimitiveOverlaps(PairPrimitive(Side), Side, Where, Extent, Result);
}

// A coarser test than OverlapTest: precise meshes get no special treatment, and the other actor is
// reduced to its cylinder even if it has a primitive.
bool AActor::CheckEncroachOverlap(AActor* A, AActor* B)
{
    if ((IsBrushWithModel(A) && IsBrushWithModel(B)) || B == A->LevelInfo) return false;
    FTraceHit Hit;
    // A is tried first, so when both sides qualify, A's primitive is checked against B's cylinder.
    if (IsProjector(A) || IsBrushEncroacher(A))
        return PrimitiveOverlaps(A->GetPrimitive(0), A, B->Location, CylinderExtent(B), Hit);
    if (IsProjector(B) || IsBrushEncroacher(B))
        return PrimitiveOverlaps(B->GetPrimitive(0), B, A->Location, CylinderExtent(A), Hit);
    return CylindersOverlap(A, B);
}

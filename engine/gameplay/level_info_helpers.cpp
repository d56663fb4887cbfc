// The level info's helpers beside the actor code: the incremental path-node
// visibility scan of the level tick, the choice of an actor's physics volume,
// the view-rotation step of the level renderer, and the static-mesh actor's
// load-time bounds.
#include "core/memory/memory_stack.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{
// Path nodes this far away horizontally (squared) leave both tables.
constexpr float kPathNodeRangeSquared = 16000000.0f;
constexpr u32 kPathNodeTraceFlags =
    TRACE_Blocking | TRACE_SingleResult | TRACE_PrimitiveOption | TRACE_GroupA | TRACE_GroupB;
constexpr u32 kVolumeQueryFlags = TRACE_ActorsA;

// Empties the node's slot without closing the gap; RememberPathNode fills such gaps first.
// Stopping at the first match is enough because that function files a node at most once in a
// table.
template <s32 N> void ForgetPathNode(ANavigationPoint* (&Table)[N], ANavigationPoint* Node)
{
    for (ANavigationPoint*& Slot : Table)
        if (Slot == Node)
        {
            Slot = nullptr;
            return;
        }
}

// Files Node unless present: the first free slot, else the slot seen longest
// ago before Now (the first on ties), else slot 0.
template <s32 N> void RememberPathNode(ANavigationPoint* (&Table)[N], ANavigationPoint* Node, float Now)
{
    for (ANavigationPoint* Slot : Table)
        if (Slot == Node) return;
    // This pass must come before the search for the oldest: once it finds no free slot, every
    // entry is known to be non-null and can be dereferenced below.
    for (ANavigationPoint*& Slot : Table)
        if (!Slot)
        {
            Slot = Node;
            return;
        }
    // With times {5, 3, 3} and Now at 9, slot 1 is replaced, since the strict comparison keeps the
    // first of the equal ones.
    s32 Oldest = 0;
    float OldestTime = Now;
    for (s32 i = 0; i < N; i++)
        if (Table[i]->LastSeenTime < OldestTime)
        {
            OldestTime = Table[i]->LastSeenTime;
            Oldest = i;
        }
    Table[Oldest] = Node;
}

// Null covers a missing level or model, a zone number outside the table and a zone without an
// actor, so callers need one test only.
AZoneInfo* ModelZoneActor(const ULevel* Level, u8 ZoneNumber)
{
    const UModel* Model = Level ? Level->Model : nullptr;
    return Model && ZoneNumber < MODEL_MAX_ZONES ? Model->Zones[ZoneNumber].ZoneActor : nullptr;
}

s32 VolumePriority(const APhysicsVolume* Volume)
{
    // No volume ranks at the very bottom, so FindPhysicsVolume can compare against a null default
    // without a special case.
    return Volume ? Volume->VolumePriority : INT32_MIN;
}

// The ramps' angle component: roll for modes 2 and 3, pitch for 8 and 9, yaw for 10 and 11.
s32* RampedComponent(FRotator& Rotation, s32 Mode)
{
    switch (Mode)
    {
    case 2:
    case 3:
        return &Rotation.Roll;
    case 8:
    case 9:
        return &Rotation.Pitch;
    case 10:
    case 11:
        return &Rotation.Yaw;
    default:
        // StepViewRotation dereferences the result unchecked and calls only with the six modes
        // above, so a ramp mode added there needs a case here too.
        return nullptr;
    }
}
} // namespace

// Walks the navigation list from where the last call stopped, spending at most one line trace a
// call. Nodes out of range and nodes that are not path nodes cost no trace, so one call may pass
// many of them.
void ALevelInfo::UpdatePathNodeVisibility()
{
    APlayerController* Controller = Game ? Game->PlayerController : nullptr;
    APawn* Pawn = Controller ? Controller->Pawn : nullptr;
    if (!Pawn) return;
    FVector Eye = Pawn->Location;
    Eye.Z = Pawn->Location.Z + Pawn->CollisionHeight - 2.0f;
    // A null cursor means the scan has not started, or the list was empty when it last ended.
    if (!PathNodeCursor) PathNodeCursor = NavigationPointList;

    ANavigationPoint* Node = PathNodeCursor;
    while (Node)
    {
        ANavigationPoint* Visited = Node;
        // Stepping on before the tests leaves Node at the successor on every way out of the loop
        // body, which is what the cursor stores at the end.
        Node = Node->NextNavPoint;
        const float DX = Visited->Location.X - Pawn->Location.X;
        const float DY = Visited->Location.Y - Pawn->Location.Y;
        // The limit is 4000 units and height is ignored. Offsets of 2400 and 3200 give 5760000 +
        // 10240000 = 16000000, which is already out of range.
        if (DX * DX + DY * DY >= kPathNodeRangeSquared)
        {
            ForgetPathNode(VisiblePathNodes, Visited);
            ForgetPathNode(LinkedPathNodes, Visited);
            continue;
        }
        if (!Visited->IsA(APathNode::StaticClass())) continue;

        const float Lift = 0.2f * Pawn->CollisionHeight;
        const FVector Target = Visited->Location + FVector{Lift, Lift, Lift, 0};
        const FVector End = Eye + (Target - Eye) * (Pawn->CollisionRadius + 2.0f);
        FTraceHit Hit;
        // The hit is preset to a miss, so without a level the node counts as visible.
        Hit.Actor = nullptr;
        Hit.Time = 1.0f;
        if (Level) Level->TraceLine(Hit, this, End, Target, kPathNodeTraceFlags, kZeroVector);
        // Blocked nodes are stamped too, so the time is that of the last trace. RememberPathNode
        // uses it to choose which node to replace when a table is full.
        Visited->LastSeenTime = LevelTimeCopy;
        // A traced node ends up in at most one table: the visible one if nothing blocks the line,
        // the linked one if it is blocked but the pawn's zone can hear the node's zone, and
        // neither otherwise.
        if (!Hit.Actor)
        {
            ForgetPathNode(LinkedPathNodes, Visited);
            RememberPathNode(VisiblePathNodes, Visited, LevelTimeCopy);
        }
        else
        {
            ForgetPathNode(VisiblePathNodes, Visited);
            AZoneInfo* PawnZone = ModelZoneActor(Level, Pawn->ZoneNumber);
            AZoneInfo* NodeZone = ModelZoneActor(Level, Visited->ZoneNumber);
            if (PawnZone && NodeZone && PawnZone->CanHearZone(NodeZone))
                RememberPathNode(LinkedPathNodes, Visited, LevelTimeCopy);
            else
                ForgetPathNode(LinkedPathNodes, Visited);
        }
        break; // one trace a call
    }
    // Past the end of the list the scan wraps to its head, so later calls keep refreshing the
    // nodes in turn.
    PathNodeCursor = Node ? Node : NavigationPointList;
}

// Starts from the default volume and lets a higher priority replace it. Candidates come from the
// base, the touching list or the collision structure, and the first source that applies is the
// only one used. Actor must not be null; the result is null only if no default volume could be
// made either.
APhysicsVolume* ALevelInfo::FindPhysicsVolume(const FVector& Location, AActor* Actor, s32 bUseTouching)
{
    APhysicsVolume* Chosen = GetDefaultPhysicsVolume();
    // The player character always asks the collision structure. Compared as
    // a name, so the hashed-name mode compares the hashes.
    const bool bPlayerCharacter = Actor->GetClass()->GetFName() == FName::FromText("KVTVessa", 0);
    if (!bPlayerCharacter)
    {
        AActor* Base = Actor->Base;
        // An actor attached to a bone of a skeletal mesh shares its base's volume, whatever volume
        // its own location lies in.
        if (Base && !Actor->AttachBone.IsNone() && Base->Mesh &&
            Base->Mesh->IsA(USkeletalMesh::StaticClass()))
            return Base->PhysicsVolume ? Base->PhysicsVolume : Chosen;
        if (bUseTouching)
        {
            for (AActor* Other : Actor->Touching)
            {
                if (!Other || !Other->IsA(APhysicsVolume::StaticClass())) continue;
                APhysicsVolume* Volume = static_cast<APhysicsVolume*>(Other);
                // Touching a volume does not mean that the point lies inside it, hence the extra
                // test. It comes second so that it runs only for volumes that would win on
                // priority.
                if (VolumePriority(Volume) > VolumePriority(Chosen) && Volume->EncompassesPoint(Location))
                    Chosen = Volume;
            }
            return Chosen;
        }
    }
    if (!Level || !Level->CollisionStructure) return Chosen;
    // The hits are allocated on the engine memory stack and released when Mark leaves scope. Only
    // the actor pointer may outlive the loop, never a hit.
    FScopedStackMark Mark(GEngineMemoryStack);
    for (FTraceHit* Hit = Level->CollisionStructure->QueryBox(GEngineMemoryStack, Location,
                                                              FVector{0, 0, 0, 0}, kVolumeQueryFlags, 0);
         Hit; Hit = Hit->Next)
    {
        if (!Hit->Actor || !Hit->Actor->IsA(APhysicsVolume::StaticClass())) continue;
        APhysicsVolume* Volume = static_cast<APhysicsVolume*>(Hit->Actor);
        // The strict comparison keeps the earlier volume on equal priorities.
        if (VolumePriority(Volume) > VolumePriority(Chosen)) Chosen = Volume;
    }
    return Chosen;
}

// Advances the running effect by one frame and writes the view rotation to Rotator.
// StartRotationEffect must have set up the angle, step and sign first.
void ALevelInfo::StepViewRotation(FRotator& Rotator)
{
    // Whole milliseconds only: a frame of 0.0167 s counts as 16, and the rest is dropped, not
    // carried over.
    const s32 DeltaMs = s32(FrameDeltaTime * 1000.0f);
    const s32 Sign = (RotationEffectFlags & 0x8) ? -1 : 1;
    // Mode is a copy because a finishing ramp sets RotationEffectType to 0 before its component is
    // looked up.
    const s32 Mode = RotationEffectType;
    switch (Mode)
    {
    case 0:
        // Type 0 holds the rotation reached; finished ramps end up here.
        Rotator = RotationEffectRotation;
        return;
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
    {
        s32 Step = RotationEffectStep * DeltaMs;
        if (RotationEffectPhase + Step > RotationEffectAngle)
        {
            // The last step is cut to land exactly on the angle: at phase 16300 of 16384, a step
            // of 256 becomes 84.
            Step = RotationEffectAngle - RotationEffectPhase;
            RotationEffectPhase = RotationEffectAngle;
            RotationEffectType = 0;
        }
        else
            RotationEffectPhase += Step;
        *RampedComponent(RotationEffectRotation, Mode) += Sign * Step;
        Rotator = RotationEffectRotation;
        break;
    }
    case 6:
    case 7:
    {
        // A free spin keeps its sign and the low 16 bits of its magnitude.
        const s32 Roll = RotationEffectRotation.Roll + Sign * RotationEffectStep * DeltaMs;
        // The mask is applied to the magnitude so that a negative roll stays negative: -65546
        // becomes -10 and 70000 becomes 4464.
        RotationEffectRotation.Roll = Roll < 0 ? -(-Roll & 0xFFFF) : (Roll & 0xFFFF);
        Rotator = RotationEffectRotation;
        break;
    }
    case 4:
    case 5:
    {
        if (RotationEffectTime + DeltaMs > RotationEffectDuration)
        {
            // The blend has arrived: the caller keeps the last blended
            // rotator it was given.
            RotationEffectType = 0;
            RotationEffectRotation = FRotator{0, 0, 0};
            return;
        }
        // Alpha uses the time before this frame is added, so the first frame shows the start
        // rotation unchanged. At 250 of 1000 ms it is 0.25. The division relies on
        // StartRotationEffect refusing a Duration of 0.
        const float Alpha = float(RotationEffectTime) / float(RotationEffectDuration);
        FQuat Start = GRotationEffectQuat;
        // A quaternion and its negative are the same rotation. Making W non-negative puts the
        // start on the same side as the identity, so the blend takes the shorter way round.
        if (Start.W < 0.0f) Start = FQuat{-Start.X, -Start.Y, -Start.Z, -Start.W};
        Rotator = FQuat::Slerp(Start, FQuat{0, 0, 0, 1}, Alpha).ToRotator();
        break;
    }
    default:
        break;
    }
    RotationEffectTime += DeltaMs;
}

void AStaticMeshActor::FinishLoad()
{
    AActor::FinishLoad();
    if (LoadKindFlag) KindFlags |= 0x80000000u;
    // An actor without a mesh has nothing to draw. It is destroyed unless a saved game is being
    // restored, but with the collision hash in use it stays, with empty bounds.
    if (!StaticMesh)
    {
        if (!GUseCollisionHash)
        {
            if (!GIsRestoringSavedGame && Level) Level->DestroyActor(this, 0);
            return;
        }
        WorldBounds = FBox{};
        WorldSphere = FSphere{0, 0, 0, 0};
        bLocalToWorldCached = 0;
        return;
    }
    const FMatrix LocalToWorld = GetLocalToWorldMatrix();
    // The mesh gives its box and sphere in local space, so both go through the actor's matrix to
    // become world bounds.
    WorldBounds = StaticMesh->GetDrawBox(this).TransformByMatrix(LocalToWorld);
    WorldSphere = StaticMesh->GetDrawSphere(this).TransformByMatrix(LocalToWorld);
    // The mesh's collision reference against the alternative its selector picks.
    const s32 Collision = StaticMesh->ClearedWords[0];
    const s32 Alternative = StaticMesh->MeshFlags ? StaticMesh->ClearedWords[1] : StaticMesh->ClearedWords[2];
    // Two zero references are equal but name nothing, so they must not set the bit.
    if (Collision != 0 && Collision == Alternative) MotionFlags |= 0x40;
}

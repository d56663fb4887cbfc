// The target-info update (each player's clear line to the registered
// targets, spread over frames; one player in the single-player program; and
// the queued damage delivery), the visible-spot pick from a sorted candidate
// list, and the slide of a blocked move along walls.
#include "core/base/program_variant.h"
#include "core/base/trace.h"
#include "core/text/output_device.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>

namespace
{

// Update multiplies its remaining trace budget by this, so a trace made takes this many visits off
// the allowance for the current update.
constexpr s32 kVisitsPerTrace = 80;
// Bit 0 stands for the first player and bit 1 for the second, as TraceTarget sets them.
constexpr u32 kVisibilityBits = 0x3;
constexpr u32 TF_LevelOnlySight = 0x80; // ATargetable::TargetFlags bit 7
constexpr u32 kVisibleSpotFlags = TRACE_WorldSight;
constexpr u32 kFullSightFlags = TRACE_World;
constexpr u32 kLevelSightFlags = TRACE_Movers | TRACE_Level;

// Info must not be null. The struct is the event's parameter block, so its field order has to
// match the event's parameters, with the answer last. Result starts as null, which is what the
// caller gets if the handler does not write to it.
AController* GetPlayer(ALevelInfo* Info, s32 Index)
{
    struct
    {
        s32 Index;
        AController* Result;
    } Parms{Index, nullptr};
    Info->CallEvent(Info->FindEventFunction(FName::FromText("GetPlayer"), 0), &Parms);
    return Parms.Result;
}

// Asks the level info's manager to drop the node; the answer is where the
// sweep goes on (the node's successor unless the handler says otherwise).
UTargetInfoNode* RemoveNode(ALevelInfo* Info, UTargetInfoNode* Node)
{
    // The successor is read before the event, because the handler may change the node's links.
    // Without a manager the node stays in the list and the sweep simply moves on.
    struct
    {
        UTargetInfoNode* Node;
        UTargetInfoNode* Result;
    } Parms{Node, Node->NextNode};
    if (UTargetInfoManager* Manager = Info->TargetInfoManager)
        Manager->CallEvent(Manager->FindEventFunction(FName::FromText("RemoveNode"), 0), &Parms);
    return Parms.Result;
}

// These conditions take the node out of the list, while those in IsUntraceable just clear its
// visibility bits. The null test has to come first, since the other tests read through Target.
bool IsDropped(AActor* Target)
{
    if (!Target || !(Target->ListFlags & LF_RadiusQueryAll)) return true;
    if (Target->RuntimeFlags & RF_Deleted) return true;
    if (Target->AttachFlags & AF_NoCollisionStructure) return true;
    // Health counts only for targets of this class, and zero is already dead. Other actors pass
    // this test whatever their state.
    if (ATargetable* Targetable = ATargetable::CastObject(Target); Targetable && Targetable->Health <= 0)
        return true;
    APawn* Pawn = (Target->KindFlags & KF_Pawn) ? APawn::CastObject(Target) : nullptr;
    return Pawn && (Pawn->PawnFlags & PAWN_Untargetable);
}

// The node is kept in these cases, so the target can be traced again on a later sweep. Target must
// not be null; Update makes sure of that by asking IsDropped first.
bool IsUntraceable(AActor* Target)
{
    return (Target->RuntimeFlags & RF_Dormant) || Target->DrawType == 0 ||
           !(Target->ListFlags & LF_TargetTraceable);
}

// A target of another class answers false, which Update turns into a full-sight trace.
bool HasLevelOnlySight(AActor* Target)
{
    ATargetable* Targetable = ATargetable::CastObject(Target);
    return Targetable && (Targetable->TargetFlags & TF_LevelOnlySight);
}

// Whether the player's pawn sees the target: a line trace that stops at the
// first hit of any kind (the fast trace) finds nothing in between.
bool PlayerSees(AController* Player, AActor* Target, u32 TraceFlags)
{
    // A missing player simply sees nothing, so TraceTarget may pass a null pointer. A pawn does
    // not count as seeing itself.
    APawn* Pawn = Player ? Player->Pawn : nullptr;
    if (!Pawn || Pawn == Target || !Pawn->Level) return false;
    FTraceHit Hit;
    return Pawn->Level->TraceLine(Hit, Pawn, Target->Location, Pawn->Location,
                                  TraceFlags | TRACE_SingleResult, kZeroVector);
}

} // namespace

void UTargetInfoManager::TraceTarget(UTargetInfoNode* Node, s32 bFullSight)
{
    if (!Node) return;
    // Both bits are cleared before the target is looked at, so a node without a target reads as
    // unseen and not as it was last time.
    Node->VisibleFlags &= ~kVisibilityBits;
    AActor* Target = Node->Target;
    if (!Target) return;
    const u32 Flags = bFullSight ? kFullSightFlags : kLevelSightFlags;
    if (PlayerSees(FirstPlayer, Target, Flags)) Node->VisibleFlags |= 0x1;
    // The single-player program keeps one player: bit 1 stays clear.
    if (!GBuildSinglePlayer && PlayerSees(SecondPlayer, Target, Flags)) Node->VisibleFlags |= 0x2;
}

void UTargetInfoManager::DeliverQueuedDamage()
{
    // Bit 0 tells whether a record is waiting. The indices alone could not, since equal ones fit
    // an empty ring as well as a full one.
    if (!(QueueFlags & 1)) return;
    const FQueuedDamage& Record = DamageQueue[QueueRead];
    // A record without a receiver raises no event but is still used up below; otherwise it would
    // block the queue.
    if (AActor* Receiver = Record.Receiver)
    {
        auto Vector = [](const float(&V)[3]) { return FVector{V[0], V[1], V[2], 0.0f}; };
        // The fields follow the event's parameter order, not the record's: LastWord goes second,
        // ahead of the vectors. The values are copied here, so the handler works on the copy and
        // not on the queue entry.
        struct
        {
            s32 Amount;
            u32 Reference;
            FVector First;
            FVector Second;
            FVector Third;
            u32 ExtraA;
            u32 ExtraB;
            u32 bFlag;
        } Parms{Record.Amount,        Record.LastWord, Vector(Record.First), Vector(Record.Second),
                Vector(Record.Third), Record.ExtraA,   Record.ExtraB,        Record.Flags & 1u};
        Receiver->CallEvent(Receiver->FindEventFunction(FName::FromText("TakeDamage"), 0), &Parms);
    }
    // The read index wraps from DAMAGE_QUEUE_SIZE - 1 to 0. If it then meets the write index, the
    // last record has been taken and the waiting bit is cleared.
    QueueRead = QueueRead + 1 == DAMAGE_QUEUE_SIZE ? 0 : QueueRead + 1;
    if (QueueRead == QueueWrite) QueueFlags &= ~1u;
}

void UTargetInfoManager::Update(float DeltaTime)
{
    if (!LevelInfo)
    {
        GLogDevice->Printf("TargetInfoManager: Aborting update due to no LEVEL found.");
        return;
    }
    if (GBuildSinglePlayer)
    {
        // The player is asked for only while none is cached, which spares an event call on later
        // updates.
        if (!FirstPlayer)
        {
            FirstPlayer = GetPlayer(LevelInfo, 0);
            SecondPlayer = nullptr;
        }
        if (!FirstPlayer)
        {
            GLogDevice->Printf("TargetInfoManager: Aborting update due to no PLAYER found.");
            return;
        }
    }
    else
    {
        // While either player is missing both are asked for again on each update, so one who joins
        // late is picked up.
        if (!FirstPlayer || !SecondPlayer)
        {
            FirstPlayer = GetPlayer(LevelInfo, 0);
            SecondPlayer = GetPlayer(LevelInfo, 1);
        }
        if (!FirstPlayer && !SecondPlayer)
        {
            GLogDevice->Printf("TargetInfoManager: Aborting update due to no PLAYERS found.");
            return;
        }
        if (!FirstPlayer || !SecondPlayer)
            GLogDevice->Printf("TargetInfoManager: Update will only be partial - only one PLAYER found.");
    }

    // This comes after the level and player checks, so queued damage waits while those fail. It
    // comes before the list check, so an empty target list does not hold it up. One update
    // delivers at most one record.
    if (QueueFlags & 1) DeliverQueuedDamage();
    if (!FirstNode) return;

    UTargetInfoNode* Node = ResumeNode ? ResumeNode : FirstNode;
    // The visit limit shrinks as traces are made. With a TraceBudget of 2 it starts at 160, falls
    // to 80 after one trace and to 0 after the second, which ends the walk. The NodeCount test
    // keeps a short list from being walked round repeatedly in one update.
    s32 Visited = 0, Traced = 0;
    // A list that "RemoveNode" emptied ends the walk instead of reading a null node.
    while (Node && Visited < (TraceBudget - Traced) * kVisitsPerTrace && Visited < NodeCount)
    {
        AActor* Target = Node->Target;
        UTargetInfoNode* Next;
        if (IsDropped(Target))
            Next = RemoveNode(LevelInfo, Node);
        else if (IsUntraceable(Target))
        {
            // No trace runs for this node, so the old bits must be cleared here or the target
            // would still count as seen.
            Node->VisibleFlags &= ~kVisibilityBits;
            Next = Node->NextNode;
        }
        else
        {
            TraceTarget(Node, !HasLevelOnlySight(Target));
            Traced++;
            Next = Node->NextNode;
        }
        // The end of the list closes a pass. This update's DeltaTime is added after the loop, so
        // it counts towards the next pass: from zero, a pass ending in the third update of 0.05 s
        // is measured as 0.10 s.
        if (!Next)
        {
            if (PassTime > TimeWarning)
                GLogDevice->Printf(
                    "!*****************WARNING: TargetInfoManager completed in %f s, which is %f s too high.",
                    double(PassTime), double(PassTime - TimeWarning));
            PassTime = 0.0f;
            Next = FirstNode;
        }
        Visited++;
        Node = Next;
    }
    // The next update goes on from here, which spreads a long list over several updates.
    ResumeNode = Node;
    PassTime += DeltaTime;
}

// Candidates are tried in list order. One wins if it has a clear line to Point, the viewer can be
// placed there, and the goal or point can be reached from it. The viewer really is moved for the
// test, so every way out has to leave it back at Start. Viewer and its level must not be null.
AActor* FSortedActorList::FindFirstVisibleFrom(APawn* Viewer, AActor* Goal, const FVector& Point,
                                               s32 bAcceptUnreachable)
{
    ULevel* Level = Viewer->Level;
    const FVector Start = Viewer->Location;
    s32 N = Count;
    if (Viewer->KindFlags & KF_PlayerKind) N = std::min(N, kPlayerViewerTries);
    AActor* Fallback = nullptr;
    FTraceHit Hit;

    for (s32 i = 0; i < N; i++)
    {
        AActor* Candidate = Entries[i];
        bool bClear =
            Level->TraceLine(Hit, Viewer, Point, Candidate->Location, kVisibleSpotFlags, kZeroVector);
        if (!bClear)
        {
            // The second try raises both ends by the collision heights, to look over low
            // obstacles. Without a Goal the Point end stays where it is.
            const FVector PointUp{0.0f, 0.0f, Goal ? Goal->CollisionHeight : 0.0f, 0.0f};
            const FVector CandidateUp{0.0f, 0.0f, Candidate->CollisionHeight, 0.0f};
            bClear = Level->TraceLine(Hit, Viewer, Point + PointUp, Candidate->Location + CandidateUp,
                                      kVisibleSpotFlags, kZeroVector);
        }
        if (!bClear) continue;

        FVector Feet = Candidate->Location;
        // This lines up the lower ends of the two collision shapes. A candidate at Z 100 with
        // height 40 puts a viewer of height 50 at Z 110, and both then end at 60.
        Feet.Z = Candidate->Location.Z + Viewer->CollisionHeight - Candidate->CollisionHeight;
        // A spot where the viewer cannot be placed is passed over entirely and does not become the
        // fallback either.
        if (!Level->SetActorLocation(Viewer, Feet, 1, 1, 0)) continue;

        s32 bReachable;
        if (Goal)
            bReachable = Viewer->CanReachActor(Goal, 1, 1, 0);
        else
            bReachable = Viewer->TestPointReachable(Point, 1, 0, 0);
        if (bReachable)
        {
            Level->SetActorLocation(Viewer, Start, 1, 1, 0);
            return Candidate;
        }
        // The first visible but unreachable candidate is remembered, yet a reachable one later in
        // the list still wins.
        if (bAcceptUnreachable && !Fallback) Fallback = Candidate;
    }
    // After the loop the viewer may stand at the last spot tried. The comparison saves a move when
    // it is already back at Start.
    if (!(Viewer->Location == Start)) Level->SetActorLocation(Viewer, Start, 1, 1, 0);
    return Fallback;
}

void AActor::SlideAlongWalls(const FVector& DesiredDir, FVector& Delta, const FVector& HitNormal,
                             const FVector& OldHitNormal, float HitTime)
{
    // HitTime is the fraction of the move already used up, so a hit at 0.25 leaves 0.75 of it for
    // the slide.
    const float Rest = 1.0f - HitTime;
    if (OldHitNormal.Dot(HitNormal) <= 0.0f)
    {
        // Walls at 90 degrees or less: along their crease.
        const FVector Crease = HitNormal.Cross(OldHitNormal).NormalOrZero();
        // The move is projected on the crease and cut to what is left. Normals (1,0,0) and (0,1,0)
        // give the crease (0,0,1), so a Delta of (-4,-4,2) with HitTime 0.5 becomes (0,0,1).
        // Directly opposed normals have no crease, and Delta becomes zero.
        Delta = Crease * (Delta.Dot(Crease) * Rest);
        if (DesiredDir.Dot(Delta) < 0.0f) Delta = -Delta;
        return;
    }
    // The part of the move that goes into the wall is taken out. With normal (0,1,0) and HitTime
    // 0.25, a Delta of (4,-4,0) becomes (3,0,0).
    Delta = (Delta - HitNormal * Delta.Dot(HitNormal)) * Rest;
    // A slide that makes no headway in the desired direction is cancelled, where the crease case
    // above turns it round.
    if (Delta.Dot(DesiredDir) <= 0.0f) Delta = kZeroVector;
}

u32 UTargetInfoManager::execUpdate(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float DeltaTime = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    Update(DeltaTime);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(UTargetInfoManager, Update, 1525)

u32 UTargetInfoManager::execHasPlayer(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // This reports the cached pointer and does not ask the level info. It looks at the first
    // player alone, so a lone second player gives false.
    return WriteBool(Result, FirstPlayer != nullptr);
}
IMPLEMENT_INDEX_NATIVE(UTargetInfoManager, HasPlayer, 1526)

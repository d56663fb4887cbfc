// The AI controller's own operations and its natives: construction, weapon
// forwarding, the state lock, the yaw difference, the dead-pawn test,
// perception of an actor, the side step, dropping to the floor and the start
// of the latent point move. The movement, route and perception steps the
// natives hand on to live with their own code.
#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"

#include "core/base/program_variant.h"
#include "engine/actor/actor_natives.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"
#include "framework/framework_classes.h"
#include "framework/pawn/pawns.h"
#include "framework/tarsis.h"

#include "core/math/math_constants.h"

// A locked controller refuses a state change on this answer, so the test must agree with what
// script regards as the current state.
bool appIsOtherState(UObject* Object, FName State)
{
    const FObjectStateFrame* Frame = Object->StateFrame;
    // A frame whose node is the object's own class is running outside any state, so it counts as
    // None, as does a missing frame or node. Asking for None in that position therefore answers
    // false.
    const FName Current = !Frame || !Frame->StateNode || Frame->StateNode == Object->GetClass()
                              ? FName(NAME_None)
                              : Frame->StateNode->GetFName();
    return State != Current;
}

AEAIController::AEAIController()
{
    appClearActorNames(this);
    TransitionState = FName(NAME_None);
    PendingStateName = FName(NAME_None);
    PersonalityAnim = FName(NAME_None);
    PendingPatrolName = FName(NAME_None);
}

void AEAIController::ForwardToWeapon(s32 Value)
{
    AEPawn* Holder = AEPawn::CastObject(Pawn);
    if (Holder && Holder->Weapon) Holder->Weapon->OnGameplayHook(Value, Holder);
}

s32 AEAIController::GotoStateAndLabel(FName State, FName Label)
{
    // Only a change to a different state is refused, with 0 and without reaching the base. Going
    // to the current state again still passes, so a locked controller can jump to another label of
    // it.
    if ((AIFlags2 & AIF2_StateLocked) && appIsOtherState(this, State)) return 0;
    return UObject::GotoStateAndLabel(State, Label);
}

bool AEAIController::IsPawnDead(APawn* Pawn)
{
    // A null pawn answers false, so a false result does not prove there is a living pawn. Health
    // of exactly 0 counts as dead.
    return Pawn && Pawn->Health <= 0;
}

s32 AEAIController::YawDifference(FRotator& A, FRotator& B)
{
    // The arguments are references, so the caller's own yaws are rewritten. The difference is
    // reduced once more because it can leave the signed 16-bit range: 30000 minus -30000 is 60000,
    // which becomes -5536, the shorter way round.
    A.Yaw = FRotator::NormalizeAxis(A.Yaw);
    B.Yaw = FRotator::NormalizeAxis(B.Yaw);
    return FRotator::NormalizeAxis(A.Yaw - B.Yaw);
}

void AEAIController::OnPerceiveActor(AActor* Actor, s32 Value, s32 SecondValue, s32 bNoCoverAttack)
{
    if (!Actor) return;
    // The flag test has to come first, as the static_cast itself checks nothing.
    if ((Actor->KindFlags & KF_Pawn) && IsPawnDead(static_cast<APawn*>(Actor))) return;
    AIFlags |= AIF_FrameAction;
    if (GBuildSinglePlayer && !bNoCoverAttack)
    {
        // The chosen side replaces the caller's SecondValue, which survives only when this branch
        // is skipped.
        const u8 Side = ChooseDodgeSpot(Actor);
        SecondValue = Side;
        // The event receives its parameters as a raw block, so this layout must match the
        // parameters AttackFromCover declares.
        struct
        {
            u8 Side;
        } Parms{Side};
        RaiseTarsisEvent(this, TARSIS_AttackFromCover, &Parms);
    }
    // Value arrives as bForce and SecondValue as bUseFireEnd. The zero vector means no aim
    // override.
    FireAtTarget(Actor, Value, SecondValue, kZeroVector);
}

namespace
{
constexpr float kStepAheadDistance = 100.0f;
constexpr float kSideStepSpeed = 2400.0f;
constexpr float kFloorDropDistance = 50.0f;
constexpr u32 kDropToFloorTraceFlags = TRACE_Blocking | TRACE_RespondingOnly | TRACE_BlockTest;

// Whether Pawn's cylinder fits at Location (actors, pawns and geometry).
bool PawnFitsAt(APawn* Pawn, const FVector& Location)
{
    // Pawn is dereferenced unchecked; StepAside rules out null before it asks.
    return Pawn->Level->IsSpotFreeForActor(Location, Pawn->CylinderExtent(), true, true, Pawn, true);
}
} // namespace

void AEAIController::StepAside(AActor* Actor)
{
    // Only a standing actor is stepped around, and not while TurretUseState is above 0.
    if (!Actor || !Pawn || !IsZero(Actor->Velocity) || TurretUseState > 0) return;
    if (RouteTarget && !PawnFitsAt(Pawn, RouteTarget->Location))
    {
        // Mended: a controller without a goal list or a current goal has no
        // goal to walk ahead for; it leaves the step as the others do.
        UEGoal* Goal = GoalList ? GoalList->CurrentGoal : nullptr;
        if (UEGoalMain::CastObject(Goal))
        {
            // Dividing the identity axes by the pawn's rotation gives the pawn's own axes, of
            // which X points forward.
            const FVector Ahead = GMathConstants.IdentityCoords.DivideByRotator(Pawn->Rotation).XAxis;
            MoveToDestination(Pawn->Location + Ahead * kStepAheadDistance, 0, FName(NAME_None), 0, 0);
        }
        // Leaves whether or not a walk was started: a route node without room rules out the side
        // step below.
        return;
    }
    // The cross product with the up axis turns (x, y, z) into (y, -x, 0), so the step is
    // horizontal. A pawn straight along +X from the actor gets (0, -1, 0) as its first side and
    // (0, 1, 0) as the other.
    const FVector Side =
        (Pawn->Location - Actor->Location).NormalOrZero().Cross(FVector{0.0f, 0.0f, 1.0f, 0.0f});
    const bool bFirstPreferred = (AIFlags & AIF_SideStepFirst) != 0;
    const float Reach = 2.0f * Pawn->CollisionRadius;
    // The side used last time is tried first, so repeated calls keep to one side while it stays
    // free instead of swinging back and forth.
    for (const bool bFirst : {bFirstPreferred, !bFirstPreferred})
    {
        const FVector Direction = bFirst ? Side : -Side;
        // The test spot lies two collision radii out: 68 units for a radius of 34.
        if (!PawnFitsAt(Pawn, Pawn->Location + Direction * Reach)) continue;
        AIFlags = bFirst ? AIFlags | AIF_SideStepFirst : AIFlags & ~AIF_SideStepFirst;
        // The velocity is only stored here; the move steps apply it.
        StepAsideVelocity = Direction * kSideStepSpeed;
        return;
    }
    // Reached only when both spots were refused; the remembered side stays as it was.
    AIFlags |= AIF_AccelerateAlongVelocity;
}

void AEAIController::DropToFloor()
{
    if (!Pawn) return;
    FTraceHit Hit;
    const FVector Below = Pawn->Location - FVector{0.0f, 0.0f, kFloorDropDistance, 0.0f};
    // The end of the trace is passed before its start. The pawn's extent is swept, so the hit
    // location is where the pawn's centre would stop.
    Level->TraceLine(Hit, Pawn, Below, Pawn->Location, kDropToFloorTraceFlags, Pawn->CylinderExtent());
    // Time is the fraction of the 50 units covered; 0 (already touching) and 1 (no floor in reach)
    // leave the pawn where it is. A hit at 0.4 is 20 units down, and the extra unit up leaves the
    // pawn about 19 lower, just clear of the floor.
    if (Hit.Time > 0.0f && Hit.Time < 1.0f)
        Level->SetActorLocation(Pawn, Hit.Location + FVector{0.0f, 0.0f, 1.0f, 0.0f});
}

void AEAIController::StartLatentMove(const FVector& Point)
{
    AIFlags |= AIF_UpperBodyAim;
    AEPawn* Moved = AEPawn::CastObject(Pawn);
    // A pawn that may not start moving keeps its present physics, but the rest of the start still
    // runs.
    if (Moved && !(Moved->EPawnFlags & EPAWN_CannotStartMoving))
        Moved->SetPhysics(PHYS_Walking, nullptr, FVector{0.0f, 0.0f, 1.0f, 0.0f}, 0);
    // Point is kept nowhere else: the marker's position is the destination the latent action works
    // from.
    if (LatentMoveMarker) Level->SetActorLocation(LatentMoveMarker, Point);
    AIFlags &= ~AIF_LatentCleared;
    if (Moved)
    {
        // A turn left over from before is dropped so that it does not carry on into the new move.
        Moved->TurnFlags &= ~EPAWNTURN_InProgress;
        Moved->TurnRemaining = 0;
    }
    // Walk and move requests already made this frame are withdrawn, so they do not compete with
    // the latent move.
    WalkDestination = kZeroVector;
    MoveRequest = nullptr;
    // This number makes the script code wait on native 330, so it must match that native's index.
    if (StateFrame) StateFrame->LatentAction = LATENT_AIPointMove;
}

// --- Natives.

u32 AEAIController::execUpdateLastKnownPlayerLocation(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Parameters are read in the order script declares them, and all of them before FinishParms;
    // the null test waits until the stack has been consumed.
    AActor* Actor = ReadParam<AActor*>(Stack);
    const u32 bVisible = ReadParam<u32>(Stack);
    const u32 bForce = ReadParam<u32>(Stack);
    FinishParms(Stack);
    if (Actor) UpdateLastKnownPlayerLocation(Actor, bVisible != 0, bForce != 0);
    return NR_NoValue;
}
// Compiled script calls the native by this number, so it must stay in step with the script
// declaration.
IMPLEMENT_INDEX_NATIVE(AEAIController, UpdateLastKnownPlayerLocation, 531)

u32 AEAIController::execIsPawnDead(FScriptFrame& Stack, void* Result)
{
    APawn* Target = ReadParam<APawn*>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, IsPawnDead(Target));
}
IMPLEMENT_INDEX_NATIVE(AEAIController, IsPawnDead, 530)

u32 AEAIController::execOnPerceiveActor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    const s32 Value = ReadParam<s32>(Stack);
    FinishParms(Stack);
    // bNoCoverAttack keeps its default of 0, so a call from script includes the choice of a cover
    // side in the single-player program.
    OnPerceiveActor(Actor, Value, 0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, OnPerceiveActor, 529)

u32 AEAIController::execMoveToPoint(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    alignas(16) u8 Local[16];
    // Local is scratch space for the read; Point is a separate copy that later reads cannot
    // disturb.
    const FVector Point = ReadStructRefAs<FVector>(Stack, Local);
    const u8 AlertLevel = ReadParam<u8>(Stack);
    FinishParms(Stack);
    MoveToDestination(Point, AlertLevel, FName(NAME_None), 0, 0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, MoveToPoint, 528)

u32 AEAIController::execMoveTowardActor(FScriptFrame& Stack, void* Result)
{
    AActor* Point = ReadParam<AActor*>(Stack);
    const u8 MoveFlags = ReadParam<u8>(Stack);
    FinishParms(Stack);
    // Without an actor the answer is 0 and the route is not touched.
    return WriteResult<u8>(Result, Point ? FollowRouteToActor(Point, MoveFlags, 0) : 0);
}
IMPLEMENT_INDEX_NATIVE(AEAIController, MoveTowardActor, 527)

u32 AEAIController::execLatentMoveTo(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    alignas(16) u8 Local[16];
    const FVector Point = ReadStructRefAs<FVector>(Stack, Local);
    FinishParms(Stack);
    // This only starts the move and returns at once; the waiting is done by the latent action it
    // sets.
    StartLatentMove(Point);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, LatentMoveTo, 526)

u32 AEAIController::execMoveTowardPoint(FScriptFrame& Stack, void* Result)
{
    alignas(16) u8 Local[16];
    const FVector Point = ReadStructRefAs<FVector>(Stack, Local);
    const u8 MoveFlags = ReadParam<u8>(Stack);
    FinishParms(Stack);
    // No destination actor is given, so the route is followed to a bare position.
    return WriteResult<u8>(Result, FollowRouteStep(Point, MoveFlags, nullptr, 0, 0, 0));
}
IMPLEMENT_INDEX_NATIVE(AEAIController, MoveTowardPoint, 525)

u32 AEAIController::execClearRoute(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    ClearRoute();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, ClearRoute, 521)

u32 AEAIController::execTakeNavPoint(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    ANavigationPoint* Point = ReadParam<ANavigationPoint*>(Stack);
    FinishParms(Stack);
    // Passing null does not release the points already held; ReleaseNavPoints is the way to do
    // that.
    if (Point) TakeNavPoint(Point);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, TakeNavPoint, 520)

u32 AEAIController::execReleaseNavPoints(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The argument must still be consumed, or the stack would be out of step for FinishParms.
    ReadParam<UObject*>(Stack); // read and not used
    FinishParms(Stack);
    ReleaseNavPoints();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, ReleaseNavPoints, 519)

u32 AEAIController::execStartMoveToward(FScriptFrame& Stack, void* Result)
{
    alignas(16) u8 Local[16];
    const FVector Point = ReadStructRefAs<FVector>(Stack, Local);
    AActor* Goal = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // Script learns only whether a first route point exists, not which one it is.
    return WriteBool(Result, StartMoveToward(Point, Goal) != nullptr);
}
IMPLEMENT_INDEX_NATIVE(AEAIController, StartMoveToward, 238)

u32 AEAIController::execDropToFloor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    DropToFloor();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, DropToFloor, 511)

u32 AEAIController::execStepAside(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // StepAside tests for a null actor itself, so none is needed here.
    StepAside(Actor);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEAIController, StepAside, 532)

// The controller's script natives and their latent polls: the moves
// (MoveTo, FinishRotation, WaitForLanding, the destination move), the sight,
// reach and path questions, and the controller list. A native that needs the
// pawn degrades to nothing, false, None or the zero vector without one.
#include "core/base/trace.h"
#include "engine/actor/actor_natives.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/package_helpers.h"

#include <cstdlib>

namespace
{
// Seconds of falling that WaitForLanding allows before its poll begins to raise LongFall.
constexpr float kLandingWait = 4.0f;
constexpr s32 kRotationSettled = 2000;
// The same tolerance seen across the wrap of a 65536-unit turn: 65535 - 2000. Change it together
// with kRotationSettled.
constexpr s32 kRotationWrapped = 63535;

// Ends the wait by clearing the state frame's latent action, so the state code can go on. The cast
// holds only for a state's own frame, so call this from the latent polls and not from an ordinary
// native.
void EndLatent(FScriptFrame& Stack)
{
    static_cast<FObjectStateFrame&>(Stack).LatentAction = 0;
}

} // namespace

// Starts the latent move to a point: sets up the pawn's speed, the focus and the time limit, then
// steers once. PollMoveTo repeats the steering until the pawn arrives.
u32 AController::execMoveTo(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8 LocalDest[16];
    // The parameters are read in the order the script passes them, and all of them before the pawn
    // test, so that an early return still leaves the script stream past the call.
    const FVector Dest = ReadStructRefAs<FVector>(Stack, LocalDest);
    AActor* Focus = ReadParamOr<AActor*>(Stack, nullptr);
    const float Speed = ReadParamOr<float>(Stack, 1.0f);
    FinishParms(Stack);
    // Returns before the latent action is set, so a controller without a pawn does not wait at
    // all.
    if (!Pawn) return NR_NoValue;

    // The flag follows the speed the script asked for, not the value limited below.
    if (Speed <= Pawn->SlowSpeedFraction)
        Pawn->PawnFlags |= PAWN_SlowWalk;
    else
        Pawn->PawnFlags &= ~u32(PAWN_SlowWalk);
    Pawn->PawnFlags &= ~u32(PAWN_SpeedReduced);
    MoveTargetActor = nullptr;
    // A negative factor counts as zero. With a factor of 0.6, a requested Speed of 1.0 becomes
    // 0.6, while 0.4 stays 0.4.
    const float MaxSpeed = Pawn->MaxSpeedFactor > 0.0f ? Pawn->MaxSpeedFactor : 0.0f;
    Pawn->SpeedFactor = Speed < MaxSpeed ? Speed : MaxSpeed;
    FocusActor = Focus;
    // The limit is derived from the straight distance to the target, height included; a detour
    // does not enter into it.
    Pawn->SetMoveTimeLimit((Dest - Pawn->Location).Size());
    SetLatentAction(this, LATENT_MoveTo);
    Destination = Dest;
    // Without a focus actor the pawn faces where it is going. With one, FocusPoint is left as it
    // was.
    if (!FocusActor) FocusPoint = Dest;
    // A detour left over from an earlier move would otherwise make the first poll head for the old
    // DetourPoint.
    ControllerFlags &= ~u32(CTRL_Detouring);
    // The result is ignored: even a pawn that already stands at the target waits until the first
    // poll ends the move.
    Pawn->SteerToward(Destination, nullptr);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AController, MoveTo, 754)

u32 AController::execPollMoveTo(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The pawn can go away while the state waits; without this exit the move could never finish.
    if (!Pawn)
    {
        EndLatent(Stack);
        return NR_NoValue;
    }
    if (ControllerFlags & CTRL_Detouring)
    {
        // Once the detour point is reached the flag drops, and the same poll goes on to steer for
        // the real destination.
        if (Pawn->SteerToward(DetourPoint, nullptr)) ControllerFlags &= ~u32(CTRL_Detouring);
        if (ControllerFlags & CTRL_Detouring) return NR_NoValue;
    }
    if (Pawn->SteerToward(Destination, nullptr)) EndLatent(Stack);
    return NR_NoValue;
}
// The number must equal LATENT_MoveTo, since the latent action stored by MoveTo is what selects
// this poll.
IMPLEMENT_INDEX_NATIVE(AController, PollMoveTo, 342)

u32 AController::execFinishRotation(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // Set even without a pawn; the first poll then ends the wait.
    SetLatentAction(this, LATENT_FinishRotation);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AController, FinishRotation, 756)

u32 AController::execPollFinishRotation(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    if (!Pawn)
    {
        EndLatent(Stack);
        return NR_NoValue;
    }
    // The desired yaw is taken as stored; only the current yaw is masked.
    const s32 Diff = std::abs(Pawn->DesiredRotation.Yaw - (Pawn->Rotation.Yaw & 0xFFFF));
    // Two ranges are needed because the difference is not wrapped. Desired 1000 and current 64800
    // give 63800, which is really 1736 units apart across zero, so the turn counts as finished.
    if (Diff < kRotationSettled || Diff > kRotationWrapped) EndLatent(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AController, PollFinishRotation, 346)

u32 AController::execLineOfSightTo(FScriptFrame& Stack, void* Result)
{
    AActor* Other = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);
    return WriteBool(Result, LineOfSightTest(Other, 0));
}
IMPLEMENT_NATIVE(AController, LineOfSightTo, 757)

u32 AController::execCanSee(FScriptFrame& Stack, void* Result)
{
    APawn* Other = ReadParamOr<APawn*>(Stack, nullptr);
    FinishParms(Stack);
    // MaySkip is 0, which leaves out the random early outs, so the script's question gets a full
    // check.
    return WriteBool(Result, SeePawn(Other, 0));
}
IMPLEMENT_NATIVE(AController, CanSee, 758)

u32 AController::execFindPathTo(FScriptFrame& Stack, void* Result)
{
    u8 LocalPoint[16];
    const FVector Point = ReadStructRefAs<FVector>(Stack, LocalPoint);
    const u32 Flag = ReadParamOr<u32>(Stack, 1);
    FinishParms(Stack);
    // The null goal makes the search use Point.
    return WriteResult(Result, FindPath(Point, nullptr, Flag != 0));
}
IMPLEMENT_NATIVE(AController, FindPathTo, 759)

u32 AController::execFindPathToward(FScriptFrame& Stack, void* Result)
{
    AActor* Goal = ReadParamOr<AActor*>(Stack, nullptr);
    const u32 Flag = ReadParamOr<u32>(Stack, 1);
    FinishParms(Stack);
    // None is answered here because FindPath with a null goal would search for a route to the zero
    // vector instead.
    return WriteResult(Result, Goal ? FindPath(kZeroVector, Goal, Flag != 0) : nullptr);
}
IMPLEMENT_NATIVE(AController, FindPathToward, 760)

u32 AController::execFindPathTowardNearest(FScriptFrame& Stack, void* Result)
{
    UClass* Class = ReadParamOr<UClass*>(Stack, nullptr);
    FinishParms(Stack);
    return WriteResult(Result, FindPathTowardNearest(Class));
}
IMPLEMENT_NATIVE(AController, FindPathTowardNearest, 875)

u32 AController::execFindRandomDest(FScriptFrame& Stack, void* Result)
{
    const u32 bClearPaths = ReadParamOr<u32>(Stack, 1);
    FinishParms(Stack);
    return WriteResult(Result, FindRandomDest(bClearPaths != 0));
}
IMPLEMENT_NATIVE(AController, FindRandomDest, 761)

u32 AController::execClearPaths(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (Pawn) Pawn->ResetPathSearch();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AController, ClearPaths, 762)

u32 AController::execEAdjustJump(FScriptFrame& Stack, void* Result)
{
    const float JumpSpeed = ReadParamOr<float>(Stack, 0.0f);
    const float HorizontalSpeed = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    if (!Pawn) return WriteResult(Result, kZeroVector);
    // The script passes the jump speed first, but the pawn takes the horizontal speed first. The
    // jump aims at Destination, so that must be set before the call.
    return WriteResult(Result, Pawn->ComputeJumpVelocity(Destination, HorizontalSpeed, JumpSpeed));
}
IMPLEMENT_NATIVE(AController, EAdjustJump, 763)

u32 AController::execpointReachable(FScriptFrame& Stack, void* Result)
{
    u8 LocalPoint[16];
    const FVector Point = ReadStructRefAs<FVector>(Stack, LocalPoint);
    FinishParms(Stack);
    return WriteBool(Result, Pawn && Pawn->TestPointReachable(Point, 0, 0, 0));
}
IMPLEMENT_NATIVE(AController, pointReachable, 764)

u32 AController::execactorReachable(FScriptFrame& Stack, void* Result)
{
    AActor* Other = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);
    return WriteBool(Result, Other && Pawn && Pawn->CanReachActor(Other, 1, 1, 0));
}
IMPLEMENT_NATIVE(AController, actorReachable, 765)

u32 AController::execPickWallAdjust(FScriptFrame& Stack, void* Result)
{
    // The hit normal is read for the script's sake; the detour search looks
    // around the pawn itself.
    u8 LocalNormal[16];
    ReadStructRefAs<FVector>(Stack, LocalNormal);
    FinishParms(Stack);
    return WriteBool(Result, Pawn && Pawn->PickWallAdjust());
}
IMPLEMENT_NATIVE(AController, PickWallAdjust, 766)

u32 AController::execWaitForLanding(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    LatentValue = kLandingWait;
    // A pawn that is not falling sets no latent action, so the script continues at once.
    if (Pawn && Pawn->PhysicsMode == PHYS_Falling) SetLatentAction(this, LATENT_WaitForLanding);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AController, WaitForLanding, 767)

u32 AController::execPollWaitForLanding(FScriptFrame& Stack, void* Result)
{
    // Any physics mode other than falling counts as landed.
    if (Pawn && Pawn->PhysicsMode != PHYS_Falling)
    {
        EndLatent(Stack);
        return NR_NoValue;
    }
    // For a poll, Result carries the frame's time in rather than an answer out. With steps of 0.5
    // s the value is exactly 0 after eight polls, so the ninth is the first to raise LongFall. The
    // event does not end the wait, and it is raised again on later polls while the fall lasts.
    LatentValue -= *static_cast<float*>(Result);
    if (LatentValue < 0.0f) RaiseNamedEvent(this, "LongFall");
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AController, PollWaitForLanding, 347)

u32 AController::execAddController(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    AddToControllerList();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AController, AddController, 768)

u32 AController::execRemoveController(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    RemoveFromControllerList();
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AController, RemoveController, 769)

u32 AController::execStopWaiting(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // Only a sleep is cut short: it ends at its next poll.
    if (StateFrame && StateFrame->LatentAction == kLatentSleep) LatentValue = -1.0f;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AController, StopWaiting, 876)

u32 AController::execMovePawnToDestination(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Speed = ReadParamOr<float>(Stack, 0.0f);
    const u32 OptionA = ReadParamOr<u32>(Stack, 0);
    const u32 OptionB = ReadParamOr<u32>(Stack, 0);
    const u32 OptionC = ReadParamOr<u32>(Stack, 0);
    const u32 OptionD = ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);

    // The options persist in ControllerFlags between calls, so those of an earlier move are
    // dropped before the new ones are set.
    ControllerFlags &= ~u32(CTRL_DestOptionA | CTRL_DestOptionB | CTRL_DestOptionC | CTRL_DestOptionD);
    if (OptionA) ControllerFlags |= CTRL_DestOptionA;
    if (OptionB) ControllerFlags |= CTRL_DestOptionB | CTRL_DestOptionA;
    if (OptionC) ControllerFlags |= CTRL_DestOptionC;
    if (OptionD) ControllerFlags |= CTRL_DestOptionD;
    if (!Pawn) return NR_NoValue;
    Pawn->MoveToPointSpeed = Speed;
    // A pawn that has no controller set takes no step and goes straight to the stop below.
    if (Pawn->Controller)
    {
        const float DeltaTime = LevelInfo ? LevelInfo->GetFrameDeltaTime() : 0.0f;
        // The first step is taken right here, and the wait begins only if something is left to do.
        // The yaw is looked at only once the step returns zero, and not at all with
        // CTRL_DestOptionD, so a pawn on the spot but still turning keeps the script waiting.
        if (MoveTowardDestinationStep(Pawn, DeltaTime) ||
            (!(ControllerFlags & CTRL_DestOptionD) &&
             !AnglesNearlyEqual(Pawn->Rotation.Yaw, Pawn->DesiredYaw)))
        {
            SetLatentAction(this, LATENT_MoveToDestination);
            return NR_NoValue;
        }
    }
    // Nothing is left to do: the pawn stops accelerating, and latent action 0 lets the script run
    // on without a wait.
    Pawn->Acceleration = kZeroVector;
    SetLatentAction(this, 0);
    ControllerFlags &= ~u32(CTRL_DestOptionA | CTRL_DestOptionB | CTRL_DestOptionC);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AController, MovePawnToDestination, 772)

u32 AController::execCompensateMovement(FScriptFrame& Stack, void* Result)
{
    u8 LocalStart[16];
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart);
    AActor* Target = ReadParamOr<AActor*>(Stack, nullptr);
    const float ShotSpeed = ReadParamOr<float>(Stack, 0.0f);
    // The lead is limited to 15 degrees off the line of sight when the script gives no angle.
    const float MaxAngle = ReadParamOr<float>(Stack, 15.0f);
    FinishParms(Stack);
    return WriteResult(Result, CompensateMovement(Start, Target, ShotSpeed, MaxAngle));
}
IMPLEMENT_INDEX_NATIVE(AController, CompensateMovement, 1501)

// The framework pawn's full tick: the actor's tick road with the pawn's own
// bookkeeping around it (tick count, previous place, the one-tick lean and
// smoothing marks) and a rotation eased toward DesiredRotation while the
// pawn walks on a floor. The single-player program takes the animation and
// physics time from the running tick mode and ticks the pawn's Base and its
// tick-along actors after it. The distance-skip switch that the reduced tick
// reads lives here, reachable from the launcher's "-nozd".
#include "framework/pawn/pawns.h"

#include "core/base/program_variant.h"
#include "core/script/script.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"
#include "platform/psp/base/launcher_command_line.h"

#include <cstring>

s32 GDistanceSkip = 1;

namespace
{
constexpr float kPawnLifeExpiry = 0.0001f;
// The floor must be flatter than this (normal's Z) for the rotation to ease.
constexpr float kSmoothingFloorZ = 0.7f;
// The weight the current rotation keeps in each eased step.
constexpr float kSmoothingKeep = 0.85f;
// A Base with this kind bit is ticked by the pawns that stand on it.
constexpr u32 kRiddenBaseTicks = KF_MeshTouching;
constexpr u32 kPawnTickStampMask = 0xFFFF0000u;

// The time of the animation and physics steps. The single-player program
// takes the frame's time, not the tick's: the scaled frame delta in the
// active-list mode, in the group mode the frame delta the level tick left in
// row 2 before its passes (the alternate row's pass hands the pawn that
// row's gathered time).
float AnimationAndPhysicsTime(const AEPawn* Pawn, float DeltaTime)
{
    if (!GBuildSinglePlayer) return DeltaTime;
    return GTickListMode ? GTickDeltaTime : Pawn->Level->TickRows[2].AccumulatedTime;
}

void StampTickedThisFrame(AActor* Actor)
{
    Actor->TickSlot = (Actor->TickSlot & ~kPawnTickStampMask) | (GTickFrameStamp & kPawnTickStampMask);
}

// The single-player program ticks a ridden Base at most once a level tick
// (its stamp says whether it was), then the tick-along actors up to the
// first empty slot, each without a stamp test.
void TickBaseAndTickAlongActors(AEPawn* Pawn, float DeltaTime, s32 TickType)
{
    AActor* Ridden = Pawn->Base;
    if (Ridden && (Ridden->KindFlags & kRiddenBaseTicks) &&
        (Ridden->TickSlot & kPawnTickStampMask) != (GTickFrameStamp & kPawnTickStampMask))
    {
        Ridden->Tick(DeltaTime, TickType);
        StampTickedThisFrame(Ridden);
    }
    for (AActor* Along : Pawn->TickedAttachments)
    {
        if (!Along) break;
        Along->Tick(DeltaTime, TickType);
        StampTickedThisFrame(Along);
    }
}

bool SameRotation16(const FRotator& A, const FRotator& B)
{
    return s16(A.Pitch) == s16(B.Pitch) && s16(A.Yaw) == s16(B.Yaw) && s16(A.Roll) == s16(B.Roll);
}

// "-nozd" reaches the switch through the launcher, as it reaches the
// engine's zone-change recording.
[[maybe_unused]] const bool GDistanceSkipSwitchInstalled = []
{
    GDistanceSkipSwitch = &GDistanceSkip;
    return true;
}();
} // namespace

s32 AEPawn::Tick(float DeltaTime, s32 TickType)
{
    if (PawnFlags & PAWN_TickSuspended) return 1;
    TickCount++;
    EPawnTickFlags &= ~EPAWNTICK_LeanUpdated;
    PrevLocation = Location;
    PrevRotation = Rotation;
    PawnFlags &= ~u32(PAWN_SkipRotationSmoothing);
    if (!IsReadyToTick(DeltaTime)) return 0;
    StampTickParity();
    const float FrameTime = AnimationAndPhysicsTime(this, DeltaTime);
    TickAnimation(FrameTime);

    if (appProbeDelivers(this, FName(NAME_Tick)))
    {
        alignas(16) u8 TickParms[16] = {};
        std::memcpy(TickParms, &DeltaTime, sizeof(DeltaTime));
        CallEvent(FindEventFunction(FName(NAME_Tick), 0), TickParms);
    }
    RunStateCode(DeltaTime);
    if (TimerInterval > 0.0f) UpdateTimers(DeltaTime);
    if (LifeRemaining != 0.0f)
    {
        LifeRemaining -= DeltaTime;
        if (LifeRemaining <= kPawnLifeExpiry)
        {
            Level->DestroyActor(this, 0);
            return 0;
        }
    }
    if (!(RuntimeFlags & RF_Deleted) && PhysicsMode != PHYS_None) PerformPhysics(FrameTime);
    if (RuntimeFlags & RF_Deleted) return 1;
    PostTick(DeltaTime);

    if ((RuntimeFlags & RF_PawnSmoothRotation) && FloorNormal.Z > kSmoothingFloorZ &&
        PhysicsMode == PHYS_Walking && !(PawnFlags & PAWN_SkipRotationSmoothing) &&
        !SameRotation16(DesiredRotation, Rotation))
    {
        FRotator Eased;
        SlerpRotators(Eased, Rotation, DesiredRotation, kSmoothingKeep);
        FTraceHit Hit;
        Level->MoveActor(this, kZeroVector, Eased, Hit);
    }
    MotionFlags |= MF_SkipReducedTick;
    if (GBuildSinglePlayer) TickBaseAndTickAlongActors(this, DeltaTime, TickType);
    return 1;
}

// Small helpers the pawn physics steps share: the tiny-move test, the
// gravity direction of the pawn's volume and the plain swept move.
#pragma once

#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace pawn_moves
{

// Every component below 1e-5 in size.
inline bool IsTinyMove(const FVector& Delta)
{
    constexpr float Tiny = 1e-5f;
    return std::fabs(Delta.X) < Tiny && std::fabs(Delta.Y) < Tiny && std::fabs(Delta.Z) < Tiny;
}

// Straight down, or up when the pawn's volume pulls upward.
inline FVector GravityDirOf(const APawn* Pawn)
{
    const bool Up = Pawn->PhysicsVolume && Pawn->PhysicsVolume->Gravity.Z > 0.0f;
    return {0.0f, 0.0f, Up ? 1.0f : -1.0f, 0.0f};
}

// The level's swept move with the pawn's rotation.
inline void MoveBy(APawn* Pawn, const FVector& Delta, FTraceHit& Hit, s32 bSkipPawns = 0, s32 bForceMove = 0)
{
    Pawn->Level->MoveActor(Pawn, Delta, Pawn->Rotation, Hit, 0, bSkipPawns, 0, bForceMove);
}

} // namespace pawn_moves

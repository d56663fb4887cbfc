// The framework pawn's placement probes: room of a given length in front of
// and behind the pawn (along its facing, else along the nearest world axes),
// and the local directions in which it could move 120 units on continuous
// floor. Each probe is a handful of level traces (at most 12 and 16).
#include "framework/pawn/pawns.h"

#include "core/math/math_constants.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{
constexpr u32 kRoomTraceFlags = TRACE_Movers | TRACE_Level | TRACE_ActorsA | TRACE_ActorsB |
                                TRACE_RespondingOnly | TRACE_ActorsC | TRACE_BlockTest;
constexpr u32 kFreeDirectionTraceFlags = TRACE_Blocking | TRACE_RespondingOnly;
// The room probes run this far above the bottom of the collision cylinder.
constexpr float kRoomProbeLift = 7.5f;
constexpr s32 kQuarterTurn = 16384;

enum class EProbePair
{
    Clear,      // neither trace blocked
    OneBlocked, // Shift: from that trace's end to its hit
    Blocked,    // both blocked
};

// Line traces Start to End on Pawn's behalf; true when nothing blocks.
bool RoomTraceClear(AEPawn* Pawn, const FVector& Start, const FVector& End, FTraceHit& Hit)
{
    return Pawn->Level->TraceLine(Hit, Pawn, End, Start, kRoomTraceFlags, kZeroVector);
}

// Start to EndA and Start to EndB.
EProbePair ProbeRoomPair(AEPawn* Pawn, const FVector& Start, const FVector& EndA, const FVector& EndB,
                         FVector& Shift)
{
    FTraceHit HitA, HitB;
    const bool bClearA = RoomTraceClear(Pawn, Start, EndA, HitA);
    const bool bClearB = RoomTraceClear(Pawn, Start, EndB, HitB);
    if (bClearA && bClearB) return EProbePair::Clear;
    if (!bClearA && !bClearB) return EProbePair::Blocked;
    Shift = bClearA ? HitB.Location - EndB : HitA.Location - EndA;
    return EProbePair::OneBlocked;
}

// Both traces of the pair clear once shifted by Shift.
bool ShiftedPairClear(AEPawn* Pawn, const FVector& Start, const FVector& EndA, const FVector& EndB,
                      const FVector& Shift)
{
    FTraceHit Hit;
    return RoomTraceClear(Pawn, Start + Shift, EndA + Shift, Hit) &&
           RoomTraceClear(Pawn, Start + Shift, EndB + Shift, Hit);
}

// World axis K (yaw K quarter turns) of length Distance.
FVector WorldAxis(s32 K, float Distance)
{
    switch (K)
    {
    case 0:
        return {Distance, 0, 0, 0};
    case 1:
        return {0, Distance, 0, 0};
    case 2:
        return {-Distance, 0, 0, 0};
    default:
        return {0, -Distance, 0, 0};
    }
}

// Box sweep Start to End on Pawn's behalf; true when nothing blocks.
bool FreeDirectionSweepClear(AEPawn* Pawn, const FVector& Start, const FVector& End, const FVector& Extent)
{
    FTraceHit Hit;
    return Pawn->Level->TraceLine(Hit, Pawn, End, Start, kFreeDirectionTraceFlags, Extent);
}
} // namespace

s32 AEPawn::FindRoomAlongAxis(float Distance)
{
    PlacementStart = PlacementTarget = Location;
    PlacementStartRotation = PlacementTargetRotation = Rotation;
    const float Lift = CollisionHeight - kRoomProbeLift;
    const FVector Start = Location - FVector{0, 0, Lift, 0};

    // Along the facing.
    const FCoords Frame = GMathConstants.IdentityCoords.DivideByRotator(Rotation);
    const FVector Ahead = Location + Frame.XAxis * Distance - Frame.ZAxis * Lift;
    const FVector Behind = Location - Frame.XAxis * Distance - Frame.ZAxis * Lift;
    FVector Shift;
    switch (ProbeRoomPair(this, Start, Ahead, Behind, Shift))
    {
    case EProbePair::Clear:
        return 0;
    case EProbePair::OneBlocked:
        if (ShiftedPairClear(this, Start, Ahead, Behind, Shift))
        {
            PlacementTarget = Location + Shift;
            return 1;
        }
        break;
    case EProbePair::Blocked:
        break;
    }

    // Along the world axis nearest the facing, then the other neighbour.
    // Mended: the yaw is taken within one turn first, so a yaw below -65536
    // gives no negative axis (the same axes as before for every other yaw).
    s32 Yaw = Rotation.Yaw & 0xFFFF;
    if (Yaw <= 0) Yaw += 65536;
    const s32 K = Yaw / kQuarterTurn;
    const bool bPastHalf = Yaw % kQuarterTurn >= kQuarterTurn / 2;
    const s32 Nearest = (bPastHalf ? K + 1 : K) % 4;
    const s32 Other = (bPastHalf ? K : K + 1) % 4;
    for (const s32 Axis : {Nearest, Other})
    {
        const FVector Along = WorldAxis(Axis, Distance);
        const EProbePair Pair = ProbeRoomPair(this, Start, Start + Along, Start - Along, Shift);
        if (Pair == EProbePair::Blocked) continue;
        if (Pair == EProbePair::OneBlocked)
        {
            if (!ShiftedPairClear(this, Start, Start + Along, Start - Along, Shift)) continue;
            PlacementTarget = Location + Shift;
        }
        PlacementTargetRotation.Yaw = Axis * kQuarterTurn;
        return 1;
    }
    return 0;
}

u8 AEPawn::FindFreeDirections()
{
    UpdateBaseFromFloor();
    DesiredRotation = FloorAlignedRotation(FloorNormal, Rotation);
    const FVector Extent{CollisionRadius, CollisionRadius, CollisionHeight, 0};
    const FVector HalfExtent{0.5f * CollisionRadius, 0.5f * CollisionRadius, CollisionHeight, 0};
    const FCoords Frame = GMathConstants.IdentityCoords.DivideByRotator(DesiredRotation);
    const struct
    {
        u8 Value;
        FVector Direction;
    } Directions[] = {{1, Frame.XAxis}, {2, -Frame.XAxis}, {4, -Frame.YAxis}, {8, Frame.YAxis}};
    const FVector Drop8{0, 0, 8, 0};
    const FVector Drop24{0, 0, 24, 0};
    u8 Free = 0;
    for (const auto& D : Directions)
    {
        const FVector Near = Location + D.Direction * 80.0f;
        const FVector Far = Location + D.Direction * 120.0f;
        if (FreeDirectionSweepClear(this, Location, Far, Extent) &&
            !FreeDirectionSweepClear(this, Far, Far - Drop8, Extent) &&
            !FreeDirectionSweepClear(this, Near, Near - Drop24, Extent) &&
            !FreeDirectionSweepClear(this, Far, Far - Drop24, HalfExtent))
            Free |= D.Value;
    }
    return Free;
}

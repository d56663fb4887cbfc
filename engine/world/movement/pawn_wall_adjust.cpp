// Wall adjustment: when a walking (or swimming) pawn is blocked on its way to
// the controller's Destination, a detour point beside the wall (or above or
// below it, for swimmers) found with a few sight and body traces, handed to
// the controller, whose MoveTo and MoveToward walk it first.
#include "engine/gameplay/pawn.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

constexpr u32 kAdjustTraceFlags = TRACE_WorldSight;
constexpr float kAdjustSideShare = 1.5f;
constexpr float kAdjustSideMargin = 16.0f;
constexpr float kAdjustSightShare = 1.4f;
constexpr float kAdjustAhead = 14.0f;
constexpr u8 kAdjustSwimmingMode = 3;

// The traces of one adjustment, from the pawn toward the controller's
// Destination.
struct FWallAdjust
{
    APawn* Pawn;
    FVector MovePoint;
    AActor* Representative; // what a sight line must reach (none: nothing at all)

    // The actor a sight line from From to the destination stops at; null
    // when it reaches nothing.
    AActor* SightStop(const FVector& From) const
    {
        FTraceHit Hit;
        Pawn->Level->TraceLine(Hit, Pawn, MovePoint, From, kAdjustTraceFlags, kZeroVector);
        return Hit.Actor;
    }
    // The sight line from From stops at something other than the representative.
    bool StopsShort(const FVector& From) const
    {
        AActor* Stop = SightStop(From);
        return Stop && Stop != Representative;
    }
    bool BodyClear(const FVector& From, const FVector& To) const
    {
        FTraceHit Hit;
        return Pawn->Level->TraceLine(Hit, Pawn, To, From, kAdjustTraceFlags, Pawn->CylinderExtent());
    }
    // The pawn's body fits along Step and then Ahead of it.
    bool StepClear(const FVector& Step, const FVector& Ahead) const
    {
        const FVector Spot = Pawn->Location + Step;
        return BodyClear(Pawn->Location, Spot) && BodyClear(Spot, Spot + Ahead);
    }
    s32 Hand(const FVector& Point) const
    {
        Pawn->Controller->SetDetourPoint(Point);
        return 1;
    }
    // Sidesteps: the first side whose sight line reaches the representative
    // (the other when this one does not), then the other side only when its
    // sight line is wholly clear.
    s32 TrySides(const FVector& Dir, const FVector& Eye, float SideStep) const
    {
        const float R = Pawn->CollisionRadius;
        FVector Perp{Dir.Y, -Dir.X, 0.0f, 0.0f};
        FVector SightOffset = Perp * (kAdjustSightShare * R);
        bool bOtherTried = false;
        if (SightStop(Eye + SightOffset) != Representative)
        {
            Perp = -Perp;
            SightOffset = -SightOffset;
            bOtherTried = true;
            if (SightStop(Eye + SightOffset) != Representative) return 0;
        }
        const FVector Ahead = Dir * kAdjustAhead;
        if (StepClear(Perp * SideStep, Ahead)) return Hand(Pawn->Location + Perp * SideStep);
        if (bOtherTried || SightStop(Eye - SightOffset)) return 0;
        if (StepClear(-Perp * SideStep, Ahead)) return Hand(Pawn->Location - Perp * SideStep);
        return 0;
    }
    // Straight up or down by Vertical, then on by R toward the destination.
    bool VerticalClear(const FVector& Vertical, const FVector& FlatDir) const
    {
        const FVector Spot = Pawn->Location + Vertical;
        return BodyClear(Pawn->Location, Spot) && BodyClear(Spot, Spot + FlatDir * Pawn->CollisionRadius);
    }
};

} // namespace

s32 APawn::PickWallAdjust()
{
    if (PhysicsMode == PHYS_Falling || !Controller) return 0;
    if (PhysicsMode == kAdjustSwimmingMode) return PickWallAdjust3D();

    AActor* Target = Controller->MoveTargetActor;
    const FWallAdjust Adjust{this, Controller->Destination, Target ? Target->GetGeometryActor() : nullptr};
    const FVector Eye = Location + FVector{0.0f, 0.0f, ViewHeight, 0.0f};
    FVector Dir = Adjust.MovePoint - Location;
    const float Dz = Dir.Z;
    Dir.Z = 0.0f;
    const float R = CollisionRadius;
    if (Dz < CollisionHeight && Dir.SizeSquared() - R * R < 0.0f) return 0; // already there
    if (Dir.SizeSquared() == 0.0f) return 0;
    Dir = Dir.NormalOrZero();

    float SideStep = kAdjustSideShare * R + kAdjustSideMargin;
    if (Adjust.StopsShort(Eye)) SideStep += R;
    return Adjust.TrySides(Dir, Eye, SideStep);
}

s32 APawn::PickWallAdjust3D()
{
    AActor* Target = Controller->MoveTargetActor;
    const FWallAdjust Adjust{this, Controller->Destination, Target ? Target->GetGeometryActor() : nullptr};
    const FVector Eye = Location + FVector{0.0f, 0.0f, ViewHeight, 0.0f};
    const FVector Offset = Adjust.MovePoint - Location;
    const float Dz = Offset.Z;
    const FVector Flat{Offset.X, Offset.Y, 0.0f, 0.0f};
    const FVector FlatDir = Flat.NormalOrZero();
    const float R = CollisionRadius, H = CollisionHeight;
    const FVector Up{0.0f, 0.0f, H, 0.0f};

    bool bUpTried = false, bDownTried = false;
    if (Dz < H)
    {
        if (Flat.SizeSquared() < R * R) return 0; // already there
        if (Flat.SizeSquared() < 4.0f * H * H)
        {
            // A destination above the pawn is tried by going down first.
            const bool bDown = Location.Z < Adjust.MovePoint.Z;
            (bDown ? bDownTried : bUpTried) = true;
            const FVector Vertical = bDown ? -Up : Up;
            if (Adjust.VerticalClear(Vertical, FlatDir)) return Adjust.Hand(Location + Vertical);
        }
    }

    float SideStep = kAdjustSideShare * R + kAdjustSideMargin;
    if (Adjust.StopsShort(Eye))
    {
        SideStep += R;
        if (Dz > 0.0f && Adjust.BodyClear(Location, Location + Up * 2.0f)) return Adjust.Hand(Location + Up);
    }
    if (Adjust.TrySides(Offset.NormalOrZero(), Eye, SideStep)) return 1;
    if (!bUpTried && Adjust.VerticalClear(Up, FlatDir)) return Adjust.Hand(Location + Up);
    if (!bDownTried && Adjust.VerticalClear(-Up, FlatDir)) return Adjust.Hand(Location - Up);
    return 0;
}

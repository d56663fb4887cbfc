// Test support for pawn physics without a test framework (the benchmarks use
// it too): a plane primitive for floors and slopes of any normal (exact line
// times), and a pawn that collides and changes mode with the actor's own
// code.
#pragma once

#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/collision_fixture.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The half-space below the plane through the owner's location with unit
// normal Normal. A swept box hits where its lowest corner along the normal
// meets the plane; a segment that starts inside hits at time 0 (an
// embedding). The hit names Reported as its primitive (a static mesh, say).
class UPlanePrimitive : public UPrimitive
{
    DECLARE_CLASS(UPlanePrimitive, UPrimitive, 0, Core)
public:
    UPlanePrimitive() {}
    float Distance(AActor* Owner, const FVector& Point, const FVector& Extent) const
    {
        const float Reach =
            std::fabs(Normal.X) * Extent.X + std::fabs(Normal.Y) * Extent.Y + std::fabs(Normal.Z) * Extent.Z;
        return Normal.Dot(Point - Owner->Location) - Reach;
    }
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent) override
    {
        if (!Owner || Distance(Owner, Location, Extent) >= 0.0f) return 1;
        Result.Actor = Owner;
        Result.Location = Location;
        Result.Normal = Normal;
        return 0;
    }
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override
    {
        (void)TraceFlags, (void)ExtraFlags;
        if (!Owner) return 1;
        const float A = Distance(Owner, Start, Extent), B = Distance(Owner, End, Extent);
        float Time;
        if (A < 0.0f)
            Time = 0.0f;
        else if (B >= 0.0f || A == B)
            return 1;
        else
            Time = A / (A - B);
        Result.Time = Time;
        Result.Location = Start + (End - Start) * Time;
        Result.Normal = Normal;
        Result.Actor = Owner;
        Result.Primitive = Reported;
        return 0;
    }
    FBox GetCollisionBox(AActor* Owner) override
    {
        FBox Box;
        Box.Min = Owner->Location - FVector{1e4f, 1e4f, 1e4f, 0};
        Box.Max = Owner->Location + FVector{1e4f, 1e4f, 1e4f, 0};
        Box.IsValid = 1;
        return Box;
    }
    FBox GetDrawBox(AActor* Owner) override { return GetCollisionBox(Owner); }
    FVector GetCollisionExtent(AActor* Owner) override
    {
        (void)Owner;
        return {1e4f, 1e4f, 1e4f, 0};
    }
    FVector GetCollisionCentre(AActor* Owner) override { return Owner->Location; }
    FVector Normal{0, 0, 1, 0};
    UPrimitive* Reported = nullptr;
};

// A pawn that blocks on what blocks players, changes mode through the
// actor's SetPhysics and answers reachability as AReachPawn does.
class APhysicsPawn : public AReachPawn
{
    DECLARE_CLASS(APhysicsPawn, AReachPawn, 0, Core)
public:
    APhysicsPawn() {}
    // A walking pawn of radius 20 and half height 40 in Volume, colliding
    // with actors and the world, top speed 400, acceleration 1000.
    void SetUpWalker(APhysicsVolume* InVolume)
    {
        DrawScale = 1.0f;
        DrawScale3D = {1, 1, 1, 0};
        AttachFlags |= AF_Movable;
        CollisionFlags |= CF_CollideActors | CF_CollideWorld;
        KindFlags |= KF_Pawn;
        CollisionRadius = 20.0f;
        CollisionHeight = 40.0f;
        PhysicsVolume = InVolume;
        ZoneNumber = 1;
        PhysicsMode = PHYS_Walking;
        WalkTopSpeed = 400.0f;
        SwimTopSpeed = 300.0f;
        AccelLimit = 1000.0f;
        SpeedFactor = 1.0f;
        Health = 100;
    }
    s32 GetCollisionResponseTo(AActor* Other) override { return AActor::GetCollisionResponseTo(Other); }
    void SetPhysics(u8 NewMode, AActor* NewBase, const FVector& InFloorNormal, s32 SkipFloorCheck) override
    {
        AActor::SetPhysics(NewMode, NewBase, InFloorNormal, SkipFloorCheck);
    }
};

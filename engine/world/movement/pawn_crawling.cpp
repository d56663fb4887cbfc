// Wall and ceiling crawling: the two surface probes (also used by script and
// game code to decide where a pawn may start clinging) and the crawl steps,
// which steer the velocity within the surface's plane and move in pieces
// that each find the surface again and keep the pawn a fixed distance off it.
#include "core/math/math_constants.h"
#include "engine/render/material.h"
#include "engine/world/controller.h"
#include "engine/world/movement/pawn_moves.h"

#include <cmath>

namespace
{

constexpr float kWallProbeReach = 60.0f;
constexpr float kCeilingProbeReach = 20.0f;
constexpr float kCrawlClearance = 1.0f;
constexpr float kCrawlSubStep = 0.05f;
constexpr float kCrawlSingleStepCap = 1225.0f; // 35 units, squared
constexpr u32 kCrawlProbeFlags = TRACE_World | TRACE_Material;

// A hit that may be clung to: its material (through any modifiers when the
// hit has a primitive) allows it, or else its actor carries the cling flag.
bool IsClingableHit(const FTraceHit& Hit)
{
    UMaterial* Material = Hit.Material;
    if (Hit.Primitive)
        while (Material && Material->IsA(UModifier::StaticClass()))
            Material = static_cast<UModifier*>(Material)->Material;
    if (Material && Material->ClingSurface) return true;
    return Hit.Actor && (Hit.Actor->AttachFlags & AF_ClingSurface);
}

bool IsNegligible(const FVector& V)
{
    return pawn_moves::IsTinyMove(V);
}

// The first part of both crawl steps: the velocity for this tick, within the
// plane of the held surface; false when the pawn may not crawl.
bool SteerCrawlVelocity(APawn* Pawn, float DeltaTime)
{
    if (!Pawn->Controller || IsNegligible(Pawn->FloorNormal)) return false;
    const float Friction = Pawn->PhysicsVolume ? Pawn->PhysicsVolume->GroundFriction : 0.0f;
    FVector& Velocity = Pawn->Velocity;
    if (Pawn->Acceleration == kZeroVector)
    {
        // Braking never reverses the crawl.
        const FVector OldVelocity = Velocity;
        Velocity = Velocity - Velocity * 2.0f * DeltaTime * Friction;
        if (OldVelocity.Dot(Velocity) < 0.0f) Velocity = kZeroVector;
    }
    else
    {
        const FVector AccelDir = Pawn->Acceleration.NormalOrZero();
        const float Speed = Velocity.Size();
        if (Pawn->Acceleration.Size() > Pawn->AccelLimit) Pawn->Acceleration = AccelDir * Pawn->AccelLimit;
        Velocity = Velocity - (Velocity - AccelDir * Speed) * DeltaTime * Friction;
    }
    Velocity = Velocity + Pawn->Acceleration * DeltaTime;
    Velocity = Velocity - Pawn->FloorNormal * Pawn->FloorNormal.Dot(Velocity);
    const float Cap = Pawn->WalkTopSpeed * Pawn->SpeedFactor;
    if (Velocity.Size() > Cap) Velocity = Velocity.NormalOrZero() * Cap;
    return true;
}

// One piece of a crawl: probe at its end, correct it to the surface, move.
void CrawlPiece(APawn* Pawn, FVector Piece, bool bCeiling, bool bHorizontal)
{
    if (IsZero(Piece)) return;
    const FVector Point = Pawn->Location + Piece;
    FVector Normal, HitLocation;
    const s32 bFound = bCeiling ? Pawn->FindCeilingAbove(Normal, nullptr, Point, HitLocation)
                                : Pawn->FindWallAhead(Normal, nullptr, Point, HitLocation);
    if (bFound)
        Pawn->PawnFlags |= PAWN_SurfaceContact;
    else
    {
        Pawn->PawnFlags &= ~u32(PAWN_SurfaceContact);
        return;
    }
    Pawn->FloorNormal = Normal;
    FTraceHit Hit;
    if (bCeiling)
    {
        // The top of the pawn one unit below the ceiling.
        Piece.Z = HitLocation.Z - Pawn->Location.Z - Pawn->CollisionHeight - kCrawlClearance;
        pawn_moves::MoveBy(Pawn, Piece, Hit);
        return;
    }
    // One unit more than the radius off the wall's plane.
    Piece = Piece + Normal * ((Pawn->CollisionRadius + kCrawlClearance) - (-Normal).Dot(HitLocation - Point));
    if (!bHorizontal)
    {
        pawn_moves::MoveBy(Pawn, Piece, Hit);
        return;
    }
    // Along the wall the world does not stop the pawn; it is held by the probe.
    const u32 Saved = Pawn->CollisionFlags & CF_CollideWorld;
    Pawn->CollisionFlags &= ~u32(CF_CollideWorld);
    pawn_moves::MoveBy(Pawn, Piece, Hit);
    Pawn->CollisionFlags |= Saved;
}

void StepCrawl(APawn* Pawn, float DeltaTime, bool bCeiling)
{
    if (!SteerCrawlVelocity(Pawn, DeltaTime)) return;
    const FVector V = Pawn->Velocity;
    const FVector OldLocation = Pawn->Location;
    const float Total = DeltaTime;
    float Left = DeltaTime;
    const bool bPlayer = Pawn->Controller->IsA(APlayerController::StaticClass());
    const float RadiusSquared = Pawn->CollisionRadius * Pawn->CollisionRadius;
    const float SingleStepLimit = RadiusSquared < kCrawlSingleStepCap ? RadiusSquared : kCrawlSingleStepCap;
    while (Left > 0.0f && !IsZero(V))
    {
        float Step;
        if (Left <= kCrawlSubStep)
            Step = Left;
        else if (!bPlayer && V.SizeSquared() * Left * Left <= SingleStepLimit)
            Step = Left; // a short move of a non-player pawn goes in one
        else
            Step = std::fmin(Left * 0.5f, kCrawlSubStep);
        Left -= Step;
        const FVector Move = V * Step;
        if (IsNegligible(Move)) Left = 0.0f;
        if (bCeiling)
        {
            // The ceiling holds the pawn: the vertical part is dropped.
            CrawlPiece(Pawn, {Move.X, 0.0f, 0.0f, 0.0f}, true, true);
            CrawlPiece(Pawn, {0.0f, Move.Y, 0.0f, 0.0f}, true, false);
        }
        else
        {
            CrawlPiece(Pawn, {Move.X, Move.Y, 0.0f, 0.0f}, false, true);
            CrawlPiece(Pawn, {0.0f, 0.0f, Move.Z, 0.0f}, false, false);
        }
    }
    const FVector Moved = Pawn->Location - OldLocation;
    Pawn->Velocity = {Moved.X / Total, Moved.Y / Total, Moved.Z / Total, 0.0f};
}

} // namespace

s32 AActor::FindWallAhead(FVector& Normal, AActor** HitActor, const FVector& Point, FVector& HitLocation)
{
    const FCoords Axes = GMathConstants.IdentityCoords.DivideByRotator({0, Rotation.Yaw, 0});
    const FVector Fwd = Axes.XAxis * (CollisionRadius + kWallProbeReach);
    FVector Side = kZeroVector;
    if (!(Point == Location))
    {
        const float Across = Axes.YAxis.Dot(Point - Location);
        if (Across > 0.0f)
            Side = Axes.YAxis * CollisionRadius;
        else if (Across < 0.0f)
            Side = -Axes.YAxis * CollisionRadius;
        if (Point.Z < Location.Z) Side.Z = -CollisionHeight;
    }
    const FVector Start = Point + Side;
    FTraceHit Hit;
    Level->TraceLine(Hit, this, Start + Fwd, Start, kCrawlProbeFlags, kZeroVector);
    if (!IsClingableHit(Hit)) return 0;
    // A wall seen from behind is held by its side facing the actor.
    Normal = Hit.Normal.Dot(Fwd) > 0.0f ? -Hit.Normal : Hit.Normal;
    HitLocation = Hit.Location;
    if (HitActor) *HitActor = Hit.Actor;
    return 1;
}

s32 AActor::FindCeilingAbove(FVector& Normal, AActor** HitActor, const FVector& Point, FVector& HitLocation)
{
    const FCoords Axes = GMathConstants.IdentityCoords.DivideByRotator({0, Rotation.Yaw, 0});
    FVector Offset = kZeroVector;
    if (!(Point == Location))
    {
        const FVector D = Point - Location;
        const FVector HalfY = Axes.YAxis * (CollisionRadius / 2.0f);
        const FVector HalfX = Axes.XAxis * (CollisionRadius / 2.0f);
        const float Across = Axes.YAxis.Dot(D), Ahead = Axes.XAxis.Dot(D);
        if (Across > 0.0f)
            Offset = Offset + HalfY;
        else if (Across < 0.0f)
            Offset = Offset - HalfY;
        if (Ahead > 0.0f)
            Offset = Offset + HalfX;
        else if (Ahead < 0.0f)
            Offset = Offset - HalfX;
    }
    const FVector Start = Point + Offset;
    FTraceHit Hit;
    Level->TraceLine(Hit, this, Start + FVector{0.0f, 0.0f, CollisionHeight + kCeilingProbeReach, 0.0f},
                     Start, kCrawlProbeFlags, kZeroVector);
    if (!IsClingableHit(Hit)) return 0;
    Normal = Hit.Normal;
    HitLocation = Hit.Location;
    if (HitActor) *HitActor = Hit.Actor;
    return 1;
}

void APawn::StepWallCrawl(float DeltaTime)
{
    StepCrawl(this, DeltaTime, false);
}

void APawn::StepCeilingCrawl(float DeltaTime)
{
    StepCrawl(this, DeltaTime, true);
}

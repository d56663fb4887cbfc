// The navigation points' own slots (link policy, clearing, finding a base),
// the player start's and teleporter's link building, the projectile's speed
// limit, the HUD's 3D line and the group AI's alert native.
#include "engine/gameplay/navigation.h"

#include "core/base/trace.h"
#include "core/math/math_constants.h"
#include "core/natives/natives_operands.h"
#include "core/text/output_device.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/pawn.h"
#include "engine/render/frustum_planes.h"
#include "engine/runtime/input.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr float kNavLinkRangeSquared = 2560000.0f; // 1600 units
constexpr float kNavBaseExtent = 36.0f;
constexpr u32 kNavBaseTraceFlags =
    TRACE_Movers | TRACE_Level | TRACE_ActorsB | TRACE_RespondingOnly | TRACE_ActorsC;
// For a unit normal, Z is the cosine of the slope, so 0.65 accepts floors up to about 49 degrees.
constexpr float kNavBaseFloorZ = 0.65f;
constexpr float kStartFitRadius = 36.0f;
constexpr float kStartFitHeight = 90.0f;
constexpr s32 kTeleportLinkRadius = 36;
// Lower than the 90 or 92 of other links, so standard pawns never route
// through teleporters (their reach flag 32 also needs the controller's
// special handling): kept as the maps and game scripts were made with it.
constexpr s32 kTeleportLinkHeight = 36;
constexpr s32 kTeleportLinkFlags = REACH_SpecialHandling;
constexpr s32 kTeleportLinkLength = 100;
} // namespace

void ANavigationPoint::DestroyObject()
{
    AActor::DestroyObject();
}

// A new point makes the built paths out of date: the level loses its paths-built bit, and the
// point is marked changed so that an only-changed build still considers it.
void ANavigationPoint::OnSpawned()
{
    if (LevelInfo) LevelInfo->ModeFlags &= ~LIF_PathsBuilt;
    NavFlags |= NAV_Changed;
}

// Returns 0 if a link is allowed, 1 if direction or distance rules it out and 2 if the other's
// name is on the blocked list. Distance is tested first, so a blocked point that is too far away
// gives 1.
s32 ANavigationPoint::RejectPathTo(AActor* Other)
{
    const FVector Offset = Other->Location - Location;
    if (NavFlags & NAV_OneWay)
    {
        const FVector Forward = GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
        // A one-way point links only to what lies in front of it; exactly sideways gives a dot
        // product of 0 and is refused.
        if (Offset.Dot(Forward) <= 0.0f) return 1;
    }
    if (Offset.SizeSquared() > kNavLinkRangeSquared) return 1;
    for (const FName& Name : BlockedPathNames)
        if (Name == Other->GetFName()) return 2;
    return 0;
}

void ANavigationPoint::ClearPaths()
{
    NextNavPoint = OpenNext = OpenPrev = CameFrom = nullptr;
    OutLinks.Empty();
}

// Traces down to find a floor, rests the point on it and makes it the base. The point keeps its
// place when the surface is too steep.
void ANavigationPoint::FindBase()
{
    if (ZoneNumber == 0 || !Level) return;
    // The box is never wider than 36 to a side, so a point with a large radius still looks for the
    // floor near its centre.
    const float Side = CollisionRadius < kNavBaseExtent ? CollisionRadius : kNavBaseExtent;
    FTraceHit Hit;
    const FVector Down{0.0f, 0.0f, -2.0f * CollisionHeight, 0.0f};
    Level->TraceLine(Hit, this, Location + Down, Location, kNavBaseTraceFlags,
                     FVector{Side, Side, 1.0f, 0.0f});
    AActor* Floor = Hit.Actor;
    // A pawn can move away, so it is never taken as a base, though the point may still be placed
    // at the height where the trace met it.
    if (Floor && (Floor->KindFlags & KF_Pawn)) Floor = nullptr;
    // With a CollisionHeight of 50 and a hit at Z 100, the point moves to Z 149.
    if (Hit.Normal.Z > kNavBaseFloorZ)
        Level->SetActorLocation(this, Hit.Location + FVector{0.0f, 0.0f, CollisionHeight - 1.0f, 0.0f}, 0, 1);
    else
        Floor = nullptr;
    SetBase(Floor, Hit.Normal, 1, 0);
}

void APlayerStart::BuildReachSpecs(APawn* Scout, s32 OnlyChanged)
{
    ANavigationPoint::BuildReachSpecs(Scout, OnlyChanged);
    if (!Scout || !Level) return;
    Scout->SetCollisionSize(0, kStartFitRadius, kStartFitHeight);
    // The placement is itself the test: if the scout, sized 36 by 90, cannot be put at the start,
    // the problem is reported. Links already built stay, and the scout is left with the new size.
    if (!Level->SetActorLocation(Scout, Location, 1, 0) && GFeedback)
        GFeedback->ReportLevelProblem(0, this, "PlayerStart is not useable");
}

// Adds at most one link, to the first teleporter whose name matches DestinationName regardless of
// case, and then builds the ordinary links.
void ATeleporter::BuildReachSpecs(APawn* Scout, s32 OnlyChanged)
{
    UReachSpec* Spare = UReachSpec::CreateSpare(this);
    // A full build marks this teleporter as changed, so the test in the loop passes for any
    // destination. In an only-changed build, one of the two ends must carry the mark already.
    if (!OnlyChanged) NavFlags |= NAV_Changed;
    for (s32 i = 0; Level && i < Level->Actors.Num(); i++)
    {
        AActor* Actor = Level->Actors[i];
        if (!Actor || Actor == this || !Actor->IsA(ATeleporter::StaticClass())) continue;
        auto* Other = static_cast<ATeleporter*>(Actor);
        if (strcasecmp(*DestinationName, Other->GetName()) != 0) continue;
        if (!((NavFlags | Other->NavFlags) & NAV_Changed)) continue;
        Spare->Reset();
        Spare->MaxRadius = kTeleportLinkRadius;
        Spare->MaxHeight = kTeleportLinkHeight;
        Spare->LinkFlags = kTeleportLinkFlags;
        Spare->FromPoint = this;
        Spare->ToPoint = Other;
        Spare->LinkLength = kTeleportLinkLength;
        OutLinks.AddItem(Spare);
        // Spare is now a real link in OutLinks, so a new spare has to take its place. The local
        // pointer still names the used one, which is why the loop must end here.
        UReachSpec::CreateSpare(this);
        break;
    }
    ANavigationPoint::BuildReachSpecs(Scout, OnlyChanged);
}

void AProjectile::LimitVelocity()
{
    // Comparing squares avoids a root for projectiles within the limit. With a limit of 500, a
    // velocity of (600, 800, 0) has 1000000 > 250000 and becomes (300, 400, 0), the same direction
    // at the allowed speed.
    if (Velocity.SizeSquared() > SpeedLimit * SpeedLimit) Velocity = Velocity.NormalOrZero() * SpeedLimit;
}

u32 AHUD::execDraw3DLine(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FVector Start = ReadParam<FVector>(Stack);
    const FVector End = ReadParam<FVector>(Stack);
    const FColor LineColor = ReadParam<FColor>(Stack);
    FinishParms(Stack);
    // The operands are consumed before this test, so the script carries on correctly even when
    // nothing is drawn.
    if (!OwningController || !OwningController->Player) return NR_NoValue;
    // The player need not be a viewport; if the cast gives null, there is no render interface to
    // draw with.
    UViewport* Viewport = UViewport::CastObject(OwningController->Player);
    if (!Viewport) return NR_NoValue;
    FLineBatch Batch(Viewport->RenderInterface, 0);
    Batch.AddLine(Start, End, LineColor);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AHUD, Draw3DLine, 882)

u32 AGroupAI::execAlertNearGrenadeLanding(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Actor = ReadParam<AActor*>(Stack);
    const u8 Value = ReadParam<u8>(Stack);
    FinishParms(Stack);
    AlertNearGrenadeLanding(Actor, Value);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AGroupAI, AlertNearGrenadeLanding, 1511)

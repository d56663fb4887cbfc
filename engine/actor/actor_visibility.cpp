// Whether one actor sees another (the base of the visibility chain that
// framework pawns override), who hears a noise, and the thin wrappers around
// the level's single line trace that the trace natives use.
#include "engine/actor/actor.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/navigation.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{
// Trace flag sets of the line-of-sight test, the visibility trace and the
// script's Trace.
constexpr u32 kSightFlags = TRACE_Blocking | TRACE_RespondingOnly;
constexpr u32 kSightFlagsA = kSightFlags | TRACE_BoundPrimitivesB;
constexpr u32 kSightFlagsB = kSightFlags | TRACE_GroupB;
// TRACE_GroupB lifts the value above 0x20000, where the actor filters go by CF_GroupB and no
// longer read TRACE_RespondingOnly.
constexpr u32 kSightFlagsAB = kSightFlags | TRACE_BoundPrimitivesB | TRACE_GroupB;
constexpr u32 kSightExtra = TRACE_GroupA;
constexpr u32 kVisibleFromFlags = TRACE_Blocking | TRACE_BoundPrimitivesB | TRACE_GroupB;
constexpr u32 kTraceWorld = TRACE_Blocking;
constexpr u32 kTraceActors = TRACE_Blocking | TRACE_RespondingOnly;
constexpr u32 kTraceWorldMaterial = kTraceWorld | TRACE_Material;
constexpr u32 kTraceActorsMaterial = kTraceActors | TRACE_Material;
constexpr u8 kNoiseGrenadeLanding = 18;

} // namespace

// Compares the traced actor with Target, so a trace that reports no actor counts as sight only
// when Target is null. FlagA adds TRACE_BoundPrimitivesB, FlagB TRACE_GroupB and FlagC
// TRACE_GroupA.
s32 AActor::HasLineOfSightTo(const FVector& End, const FVector& Start, AActor* Target, s32 FlagA, s32 FlagB,
                             s32 FlagC)
{
    u32 Flags = FlagB ? (FlagA ? kSightFlagsAB : kSightFlagsB) : (FlagA ? kSightFlagsA : kSightFlags);
    if (FlagC) Flags |= kSightExtra;
    FTraceHit Hit;
    Level->TraceLine(Hit, this, End, Start, Flags, kZeroVector, Target, false);
    return Hit.Actor == Target;
}

// Works in two steps: this actor states its own visibility, then Other may change that value
// through FilterVisibilityFor.
u8 AActor::GetVisibilityModifier(AActor* Other, u8 Kind, s32 Extra)
{
    const u8 Own = GetOwnVisibility(Other, Kind, Extra);
    // Mended: no other actor (script's default None) leaves nothing to filter, instead of a null call.
    return Other ? Other->FilterVisibilityFor(this, Own, Extra) : Own;
}

s32 AActor::CanSeeActor(u8 Kind, const FVector& ViewerLocation, AActor* Viewer)
{
    (void)ViewerLocation;
    // The byte is read as signed, so 1 to 127 mean seen while 0 and 128 to 255 do not; 200 becomes
    // -56.
    return s8(GetVisibilityModifier(Viewer, Kind, 0)) > 0;
}

// This actor is the viewer. The default check runs first and spares the trace when it fails; the
// script event is raised only after both pass, and Target has the last word in CanSeeActor.
s32 AActor::CheckActorVisibility(AActor* Target)
{
    if (!Target->IsVisibleByDefault(Location, 0) || !Target->TraceVisibleFrom(Location, this)) return 0;
    // The event receives this block by address, so its layout has to match the event's parameters.
    // The 0 stands if the event writes nothing.
    struct
    {
        u8 Visibility;
    } Parms{0};
    RaiseNamedEvent(this, "GetActorVisibility", &Parms);
    return Target->CanSeeActor(Parms.Visibility, Location, this);
}

// Traces from this actor's Location to Viewpoint. Reaching Viewer itself counts as visible, since
// the viewer may stand in the way at the line's end.
s32 AActor::TraceVisibleFrom(const FVector& Viewpoint, AActor* Viewer)
{
    FTraceHit Hit;
    Level->TraceLine(Hit, this, Viewpoint, Location, kVisibleFromFlags, kZeroVector, nullptr, false);
    return !Hit.Actor || Hit.Actor == Viewer;
}

void AActor::MakeNoise(u8 Kind, const FVector& NoiseLocation, float Loudness, float Radius)
{
    (void)NoiseLocation, (void)Loudness, (void)Radius; // framework pawns read them
    if (Kind != kNoiseGrenadeLanding) return;
    // Null entries, groups without members and groups lacking GROUP_Alertable are skipped.
    for (AGroupAI* Group : Level->GroupActors)
        if (Group && !Group->HasNoMembers() && (Group->GroupFlags & GROUP_Alertable))
            Group->AlertNearGrenadeLanding(this, 1);
}

// HitLocation and HitNormal are overwritten whether or not an actor was hit, so callers must go by
// the returned actor. A null HitMaterial also leaves TRACE_Material out of the flags.
AActor* AActor::Trace(FVector& HitLocation, FVector& HitNormal, const FVector& End, const FVector& Start,
                      s32 bTraceActors, const FVector& Extent, UMaterial** HitMaterial, s32 bSourceBlockTest,
                      s32 bDropBit0)
{
    u32 Flags = HitMaterial ? (bTraceActors ? kTraceActorsMaterial : kTraceWorldMaterial)
                            : (bTraceActors ? kTraceActors : kTraceWorld);
    if (bSourceBlockTest) Flags |= TRACE_BlockTest;
    // Cleared last, so that bit 0 is gone whichever flag set was chosen above.
    if (bDropBit0) Flags &= ~1u;
    FTraceHit Hit;
    Level->TraceLine(Hit, this, End, Start, Flags, Extent, nullptr, false);
    HitLocation = Hit.Location;
    HitNormal = Hit.Normal;
    if (HitMaterial) *HitMaterial = Hit.Material;
    return Hit.Actor;
}

// Returns TraceLine's own result and discards the hit details, adding TRACE_SingleResult to the
// caller's flags.
bool AActor::FastTrace(const FVector& End, const FVector& Start, const FVector& Extent, u32 TraceFlags)
{
    FTraceHit Hit;
    return Level->TraceLine(Hit, this, End, Start, TraceFlags | TRACE_SingleResult, Extent, nullptr, false);
}

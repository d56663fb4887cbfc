// The actor's trace filters: whether a line, box or overlap query of a source
// actor with given trace flags takes this actor part, and with which
// primitive. Flags above 0x20000 select trace groups; at or below it the
// kind bits and the pair response of source and actor decide.
#include "engine/actor/actor.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

// This is a numeric comparison, not a bit test: 0x20000 alone still goes by the kind bits, while
// 0x20001 already uses the trace-group rules.
constexpr u32 HIGH_FLAGS_FLOOR = 0x20000; // flags above this use the trace-group rules

// The response pair of the other's CollisionFlags that this actor's kind reads.
struct FResponseBits
{
    u32 Normal;    // blocks with its normal primitive
    u32 Collision; // blocks with its CollisionPrimitive
};

// The first match wins, so a player-kind pawn with PAWN_StepOverVeto still reads the
// CF_BlockPlayers pair. The cast to APawn relies on the KF_Pawn test in front of it.
FResponseBits ResponseBitsFor(const AActor* Actor)
{
    if (Actor->KindFlags & KF_PlayerKind) return {CF_BlockPlayers, CF_BlockPlayersByCollision};
    if (Actor->KindFlags & KF_TraceMarker) return {CF_BlockTraceMarkers, CF_BlockTraceMarkersByCollision};
    if ((Actor->KindFlags & KF_Pawn) && (static_cast<const APawn*>(Actor)->PawnFlags & PAWN_StepOverVeto))
        return {CF_BlockAll, CF_BlockAllByCollision};
    return {CF_BlockActors, CF_BlockActorsByCollision};
}

// Source and actor kinds that never meet unless the actor asks to.
bool IsExcludedPair(const AActor* Source, const AActor* Actor)
{
    // The last clause looks at Source alone, so a trace marker as source is excluded whatever the
    // actor is. Source must not be null; both filters settle that case before they ask.
    return ((Source->KindFlags & KF_PlayerKind) && (Actor->MotionFlags & MF_TraceExcludeB)) ||
           ((Source->KindFlags & KF_ExcludingSourceA) && (Actor->MotionFlags & MF_TraceExcludeA)) ||
           (Source->KindFlags & KF_TraceMarker);
}

// Both filters' first low-flag rule: two player-kind actors with CollisionFlags
// bit 0 ignore each other.
bool IgnoresPlayerSource(const AActor* Actor, const AActor* Source)
{
    // Only Source has its kind checked; Actor needs just the flag. A null Source makes the rule
    // false, so the filters can apply it before their own null tests.
    return (Actor->CollisionFlags & CF_IgnoresPlayerKind) && Source && (Source->KindFlags & KF_PlayerKind) &&
           (Source->CollisionFlags & CF_IgnoresPlayerKind);
}

} // namespace

// Answers 0 for no response, 1 for the normal primitive and 2 for the CollisionPrimitive. This
// actor's kind picks the bits but Other's CollisionFlags hold them, so swapping the two actors can
// change the answer.
s32 AActor::GetCollisionResponseTo(AActor* Other)
{
    if (Other == this) return 0;
    // An actor with a CollisionPrimitive is refused here just like world geometry, so an answer of
    // 2 needs CF_CollideWorld on this actor.
    if (!(CollisionFlags & CF_CollideWorld) &&
        ((Other->RuntimeFlags & RF_WorldGeometry) || Other->CollisionPrimitive))
        return 0;
    const FResponseBits Bits = ResponseBitsFor(this);
    // The normal bit is tested first, so an actor with both bits of the pair set answers 1 even
    // when it has a CollisionPrimitive.
    if (Other->CollisionFlags & Bits.Normal) return 1;
    if ((Other->CollisionFlags & Bits.Collision) && Other->CollisionPrimitive) return 2;
    return 0;
}

// Actors with a CollisionPrimitive are handed to IsBlockingFor, so the rules after that line deal
// with actors that have none. A null result means the query does not take this actor.
UPrimitive* AActor::AcceptsTrace(AActor* Source, u32 F)
{
    if (MotionFlags & MF_Hidden) return nullptr;
    if (CollisionPrimitive) return IsBlockingFor(Source, F);
    if (this == Source) return nullptr;
    const s32 Prefer = (F & TRACE_CollisionPrimitive) != 0;

    if (F > HIGH_FLAGS_FLOOR)
    {
        const u32 C = CollisionFlags;
        // The first trace group found in F decides and later ones are not looked at, so the order
        // of these tests is part of the rule.
        if (F & TRACE_GroupD) return (C & CF_GroupD) ? GetPrimitive(Prefer) : nullptr;
        if (F & TRACE_AttachSelect) return (AttachFlags & AF_TraceSelect) ? GetPrimitive(0) : nullptr;
        // This is a veto, not an acceptance: an actor that has CF_GroupBit16 still has to pass one
        // of the group tests below.
        if ((F & TRACE_GroupBit16Only) && !(C & CF_GroupBit16)) return nullptr;
        if (F & TRACE_GroupC) return (C & CF_GroupC) ? GetPrimitive(0) : nullptr;
        // With both groups requested either bit is enough. An actor with just CF_GroupB is taken
        // here, while the GroupA test below would have refused it.
        if ((F & TRACE_GroupA) && (F & TRACE_GroupB))
            return (C & (CF_GroupA | CF_GroupB)) ? GetPrimitive(0) : nullptr;
        if (F & TRACE_GroupA) return (C & CF_GroupA) ? GetPrimitive(0) : nullptr;
        if (F & TRACE_GroupB) return (C & CF_GroupB) ? GetPrimitive(0) : nullptr;
        if (F & TRACE_GroupCNoPawns)
            return ((C & CF_GroupC) && !(ListFlags & LF_ActiveTick) && !(KindFlags & KF_Pawn))
                       ? GetPrimitive(0)
                       : nullptr;
        if (F & TRACE_GroupSelect)
            return (((RuntimeFlags & RF_TraceGroupSelect) || (KindFlags & KF_MeshTouching)) &&
                    !(KindFlags & KF_BrushTouching) && (C & CF_BlockPlayers))
                       ? GetPrimitive(0)
                       : nullptr;
        // Kind bits such as TRACE_Pawns have no effect on this path; flags above the floor that
        // match no group take nothing.
        return nullptr;
    }

    if (IgnoresPlayerSource(this, Source)) return nullptr;
    // Mended: the volumes' bit is 0x8, the query flags of the physics-volume
    // lookup (0x100 selects the nearest record of a line query instead).
    if ((F & TRACE_ActorsA) && (KindFlags & KF_BrushTouching)) return GetPrimitive(0);
    if ((F & TRACE_Movers) && (KindFlags & KF_MeshTouching)) return GetPrimitive(0);
    if ((F & TRACE_Pawns) && (KindFlags & KF_Pawn)) return GetPrimitive(0);
    if ((F & TRACE_ActorsC) && (RuntimeFlags & RF_WorldGeometry)) return GetPrimitive(Prefer);
    // The kind tests above take the actor without asking for a response. What is left needs
    // TRACE_ActorsB.
    if (!(F & TRACE_ActorsB)) return nullptr;
    // Without a source there is nobody to ask for a response, and the calls below dereference
    // Source.
    if (!Source) return GetPrimitive(Prefer);
    const s32 Response = Source->GetCollisionResponseTo(this);
    if (F & TRACE_RespondingOnly) return Response ? GetPrimitive(Prefer) : nullptr;
    // A response of 0 refuses the actor only for an excluded pair; for other pairs the final
    // return still takes an actor that does not block.
    if (Response == 0 && IsExcludedPair(Source, this))
        return ((KindFlags & KF_TouchOnCollide) && (F & TRACE_TouchExcluded)) ? GetPrimitive(Prefer)
                                                                              : nullptr;
    return GetPrimitive(Prefer);
}

// Mirrors AcceptsTrace but chooses between the CollisionPrimitive and GetPrimitive. The order of
// its tests differs: TRACE_PrimitiveActors comes first, and the CF_GroupBit16 veto precedes
// TRACE_AttachSelect, which here does not read AttachFlags. A change to one filter's order
// therefore does not carry over to the other.
UPrimitive* AActor::IsBlockingFor(AActor* Source, u32 F)
{
    if ((MotionFlags & MF_Hidden) || this == Source) return nullptr;
    const s32 Prefer = (F & TRACE_CollisionPrimitive) != 0;
    UPrimitive* const Collision = CollisionPrimitive;
    const u32 C = CollisionFlags;

    if (F > HIGH_FLAGS_FLOOR)
    {
        if (F & TRACE_PrimitiveActors) return GetPrimitive(0);
        if (F & TRACE_GroupD)
        {
            // The ByCollision bit is tested before the normal one, so an actor with both answers
            // with its CollisionPrimitive.
            if (Collision && (C & CF_GroupDByCollision)) return Collision;
            return (C & CF_GroupD) ? GetPrimitive(Prefer) : nullptr;
        }
        if ((F & TRACE_GroupBit16Only) && !(C & CF_GroupBit16)) return nullptr;
        if (F & TRACE_AttachSelect) return GetPrimitive(0);
        if (F & TRACE_GroupC)
        {
            if (Collision && (C & CF_GroupCByCollision)) return Collision;
            return (C & CF_GroupC) ? GetPrimitive(0) : nullptr;
        }
        // TRACE_GroupSelect switches off the GroupA, GroupB and GroupCNoPawns rules here, whereas
        // AcceptsTrace tests those three before it.
        if (!(F & TRACE_GroupSelect))
        {
            // Trace groups 0x40000 and 0x80000 each have their own pair of bits.
            u32 CollisionBits = 0, NormalBits = 0;
            if (F & TRACE_GroupA) CollisionBits |= CF_GroupAByCollision, NormalBits |= CF_GroupA;
            if (F & TRACE_GroupB) CollisionBits |= CF_GroupBByCollision, NormalBits |= CF_GroupB;
            if (NormalBits)
            {
                // The bits of both groups are pooled: with A and B requested, CF_GroupBByCollision
                // alone is enough to return the CollisionPrimitive.
                if (Collision && (C & CollisionBits)) return Collision;
                return (C & NormalBits) ? GetPrimitive(0) : nullptr;
            }
            if (F & TRACE_GroupCNoPawns)
            {
                if ((ListFlags & LF_ActiveTick) || (KindFlags & KF_Pawn)) return nullptr;
                if (Collision && (C & CF_GroupCByCollision)) return Collision;
                return (C & CF_GroupC) ? GetPrimitive(0) : nullptr;
            }
            return nullptr;
        }
        const bool bGroup = ((RuntimeFlags & RF_TraceGroupSelect) || (KindFlags & KF_MeshTouching)) &&
                            !(KindFlags & KF_BrushTouching);
        if (Collision && bGroup && (C & CF_BlockPlayersByCollision)) return Collision;
        return (bGroup && (C & CF_BlockPlayers)) ? GetPrimitive(0) : nullptr;
    }

    if (IgnoresPlayerSource(this, Source)) return nullptr;
    if ((F & TRACE_Movers) && (KindFlags & KF_MeshTouching)) return Collision;
    // Once entered, this branch is final: a response of 0 refuses the actor even if F also holds
    // TRACE_ActorsB.
    if ((F & TRACE_ActorsC) && Source && (Collision || (RuntimeFlags & RF_WorldGeometry)))
    {
        const s32 Response = Source->GetCollisionResponseTo(this);
        if (Response == 1) return GetPrimitive(Prefer);
        return Response == 2 ? Collision : nullptr;
    }
    if (!(F & TRACE_ActorsB)) return nullptr;
    if (!Source) return Collision ? Collision : GetPrimitive(Prefer);
    const s32 Response = Source->GetCollisionResponseTo(this);
    if (F & TRACE_RespondingOnly)
    {
        if (Response == 0) return nullptr;
        // The response can only be 1 or 2 here, and 2 is given only when a CollisionPrimitive
        // exists.
        return Response == 1 ? GetPrimitive(Prefer) : Collision;
    }
    if (Response == 0 && IsExcludedPair(Source, this))
    {
        if ((KindFlags & KF_TouchOnCollide) && (F & TRACE_TouchExcluded))
            return Collision ? Collision : GetPrimitive(Prefer);
        return nullptr;
    }
    // Without TRACE_RespondingOnly the response does not choose the primitive: even an actor that
    // answered 1 returns its CollisionPrimitive if it has one.
    return Collision ? Collision : GetPrimitive(Prefer);
}

// Flags 0 hold no kind bit, so both base filters end at their TRACE_ActorsB test, if not earlier,
// and the answer is null. The qualified calls bypass overrides of the filters in derived classes.
UPrimitive* AActor::PassesTraceQuery()
{
    if (CollisionPrimitive) return PassesTraceQueryFlags();
    return AActor::AcceptsTrace(nullptr, 0);
}

UPrimitive* AActor::PassesTraceQueryFlags()
{
    return AActor::IsBlockingFor(nullptr, 0);
}

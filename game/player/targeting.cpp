// The game player controller's spatial queries: interaction range, force
// throw, close-combat hits, the kidnapper, the lockable candidates, aim
// assist, the yaw pick, the HUD's reveal of trackable actors, and the
// sniper, zoom and anchored views that move the controller (the view).
#include "game/player/player_controller.h"

#include "game/korvath.h"

#include "framework/ai/group_ai.h"
#include "framework/gameplay/projectile_events.h"
#include "framework/tarsis.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/actor/engine_events.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The level traces of the HUD reveal and the sniper view.
constexpr u32 kTargetingTraceFlags = TRACE_World;
// The close-combat strike box around a victim: half extents along its
// forward, right and up axes.
constexpr float kStrikeForward = 40.0f;
constexpr float kStrikeSide = 60.0f;
constexpr float kStrikeUp = 60.0f;
// The floor of the aim-assist factor.
constexpr float kAimAssistFloor = 0.35f;
// The scoped view's zoom blend rate, per second.
constexpr float kZoomBlendRate = 2.5f;
// Units of sniper range per zoom step.
constexpr float kSniperZoomStep = 72.0f;

// Handed to RaiseTarsisEvent by address, so the order and size of the members are what the event
// receives; the same holds for the parameter blocks below.
struct FLandCCHitParms
{
    AActor* Victim;
    FVector HitLocation;
    u32 MeleeHitInfo;
    s32 Zero[2];
};
// Carries a result back: the caller sets Point to the zero vector, raises the event and then reads
// what the event left there.
struct FAimPointParms
{
    FVector Point;
};
struct FTrackIndexParms
{
    s32 Index;
};
struct FChangeZoomParms
{
    s32 Values[3];
};

// An actor that is no ATargetable counts as having no health, so the living tests of the callers
// drop it without a separate check. The const_cast only satisfies CastObject; nothing is written.
s32 HealthOf(const AActor* Actor)
{
    const ATargetable* Target = ATargetable::CastObject(const_cast<AActor*>(Actor));
    return Target ? Target->Health : 0;
}

bool IsPriorityTarget(const AActor* Actor)
{
    const ATargetable* Target = ATargetable::CastObject(const_cast<AActor*>(Actor));
    return Target && (Target->TargetFlags & KVTTARGET_Priority);
}

// The aim cylinder's radius and half height: the actor's own aim cylinder
// when asked for and it has one, else its collision cylinder.
void AimCylinderOf(const AActor* Actor, bool bUseAimCylinders, float& Radius, float& HalfHeight)
{
    const ATargetable* Target = ATargetable::CastObject(const_cast<AActor*>(Actor));
    // The flag alone is not enough, because the two aim fields belong to ATargetable; any other
    // actor falls through to its collision cylinder.
    if (bUseAimCylinders && (Actor->KindFlags & KVTKIND_HasAimCylinder) && Target)
    {
        Radius = Target->AimRadius;
        HalfHeight = Target->AimHalfHeight;
        return;
    }
    Radius = Actor->CollisionRadius;
    HalfHeight = Actor->CollisionHeight;
}

// The unit vector a rotation looks along: the X axis of the identity frame turned by it.
// Multiplying it by a range or taking a dot product with it therefore gives plain world units.
FVector TargetForwardOf(const FRotator& Rotation)
{
    return GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
}

// Leaves out the square root, so a quotient of two results is a ratio of squares: half the
// distance gives 0.25, not 0.5.
float ScreenDistanceSquared(const FVector& A, const FVector& B)
{
    const float X = A.X - B.X, Y = A.Y - B.Y;
    return X * X + Y * Y;
}

// The borders count as on screen. Only X and Y are looked at, so callers that must exclude points
// behind the view add a dot product test of their own.
bool IsOnScreen(const FVector& P)
{
    return P.X >= 0.0f && P.X <= kKVTScreenWidth && P.Y >= 0.0f && P.Y <= kKVTScreenHeight;
}

FVector PlaneToVector(const FPlane& P)
{
    return {P.X, P.Y, P.Z, 0.0f};
}

} // namespace

// Works on the segment's parameter, 0 at Start and 1 at End. The side wall and then the two caps
// each narrow the span from Enter to Exit; the segment meets the solid only if some span is left,
// and Enter is then the later of the two crossings.
bool RayHitsCylinder(const FVector& Base, const FVector& Size, const FVector& Start, const FVector& End,
                     FVector& Entry)
{
    const FVector D = End - Start;
    // The negated comparisons also reject values that are not numbers, and the radius tests
    // protect the divisions below.
    if (!(D.Size() > 0.0001f) || !(Size.X > 0.0f) || !(Size.Y > 0.0f)) return false;
    // In units of the radii the cross-section is the unit circle.
    const float SX = (Start.X - Base.X) / Size.X, SY = (Start.Y - Base.Y) / Size.Y;
    const float DX = D.X / Size.X, DY = D.Y / Size.Y;
    // An unbounded span to start with: a segment parallel to the axis and within the wall skips
    // the quadratic and is limited by the caps alone.
    float Enter = -INFINITY, Exit = INFINITY;
    const float A = DX * DX + DY * DY;
    const float C = SX * SX + SY * SY - 1.0f;
    if (A > 0.0f)
    {
        // Roots of the unit circle equation. With radii 10 at the origin and a level segment from
        // X -20 to X 20, SX is -2 and DX is 4, so A is 16, B is -16, C is 3 and the discriminant
        // 64. Enter is 0.25 and Exit 0.75, which puts the entry at X -10.
        const float B = 2.0f * (SX * DX + SY * DY);
        const float Discriminant = B * B - 4.0f * A * C;
        if (Discriminant < 0.0f) return false;
        const float Root = std::sqrt(Discriminant);
        Enter = (-B - Root) / (2.0f * A);
        Exit = (-B + Root) / (2.0f * A);
    }
    else if (C > 0.0f)
        return false; // parallel to the axis, outside the wall
    const float Bottom = Base.Z, Top = Base.Z + Size.Z;
    if (D.Z != 0.0f)
    {
        float T0 = (Bottom - Start.Z) / D.Z, T1 = (Top - Start.Z) / D.Z;
        // A segment running downwards meets the top cap first, so the two values are put in order
        // before they narrow the span.
        if (T0 > T1) std::swap(T0, T1);
        Enter = std::max(Enter, T0);
        Exit = std::min(Exit, T1);
    }
    else if (Start.Z < Bottom || Start.Z > Top)
        return false;
    // The entry must lie on the segment: a start inside enters nowhere.
    if (!(Enter <= Exit) || Enter < 0.0f || Enter > 1.0f) return false;
    // A start exactly on the surface and heading inwards gives Enter 0, which still counts as an
    // entry at Start. Entry is written only here, so a false result leaves the caller's value as
    // it was.
    Entry = Start + D * Enter;
    return true;
}

// Null without level info or without a manager; each query tests for that before it walks the
// nodes.
UTargetInfoManager* AKVTPlayerController::TargetList() const
{
    return LevelInfo ? LevelInfo->TargetInfoManager : nullptr;
}

// The eye is the controller's own Location and Rotation, so the result depends on where
// UpdateSniperView or FollowViewAnchor last moved it.
FVector AKVTPlayerController::ProjectToScreen(const FVector& World)
{
    FVector Screen;
    ProjectWorldPoint(Screen, World, Location, Rotation);
    return Screen;
}

void AKVTPlayerController::UpdateInteractionProximity()
{
    // Cleared ahead of the early return, so the hint cannot stay on from an earlier call when
    // there is no target list or no Vessa.
    ControllerFlags &= ~KVTCF_InteractionHintB;
    UTargetInfoManager* Targets = TargetList();
    if (!Targets || !Vessa) return;
    // Also empties the list that FindAimAssistTarget and PickTargetByYaw read.
    // CollectTargetCandidates has to run after this call for them to find a candidate.
    NumTargetCandidates = 0;
    for (UTargetInfoNode* Node = Targets->FirstNode; Node; Node = Node->NextNode)
    {
        AActor* A = Node->Target;
        if (!A || !(A->ListFlags & KVTLIST_Interactive) || A == Vessa->Companion) continue;
        // The interaction range is a framework pawn's.
        const AEPawn* Holder = AEPawn::CastObject(A);
        if (!Holder) continue;
        // Compares squares to save the root; an actor exactly at its radius is still out of range.
        // One match settles the flag, so the walk stops there.
        if ((A->Location - Vessa->Location).SizeSquared() <
                Holder->InteractionRadius * Holder->InteractionRadius &&
            Holder->bInteractionEnabled == 1)
        {
            ControllerFlags |= KVTCF_InteractionHintB;
            return;
        }
    }
}

void AKVTPlayerController::ThrowNearbyPawns()
{
    UTargetInfoManager* Targets = TargetList();
    if (!Targets || !Vessa) return;
    for (UTargetInfoNode* Node = Targets->FirstNode; Node; Node = Node->NextNode)
    {
        AActor* R = Node->Target;
        if (!R || !(R->KindFlags & KVTKIND_Throwable) || R == ThrowIgnoredActor || R == Vessa ||
            R == Vessa->Companion)
            continue;
        APawn* Pawn = APawn::CastObject(R);
        // Points from Vessa to the pawn. With Vessa at X 100 and the pawn at X 150, D is 50 and
        // the event gets X 200 as its destination, 100 away from her.
        const FVector D = R->Location - Vessa->Location;
        // The controller is required because the event is raised on it, not on the pawn. A pawn
        // exactly at ThrowRadius is still thrown.
        if (!Pawn || !Pawn->Controller || !(D.Size() <= ThrowRadius)) continue;
        // Pushed on to twice its distance from the thrower.
        FThrowPawnParms Parms{R->Location + D, Vessa, ThrowStrength, {0, 0}};
        RaiseTarsisEvent(Pawn->Controller, ENGINE_ThrowPawn, &Parms);
    }
}

// MeleeVictims outlives the call, so a strike tested over several calls lands once on each pawn.
// The count is not reset here: earlier victims stay excluded, and a full list blocks further hits,
// until it is set back.
void AKVTPlayerController::CheckMeleeHits(const FVector& HitLocation, const FVector& StrikePoint)
{
    UTargetInfoManager* Targets = TargetList();
    if (!Targets || !Vessa) return;
    for (UTargetInfoNode* Node = Targets->FirstNode; Node && NumMeleeVictims < KVT_MAX_MELEE_VICTIMS;
         Node = Node->NextNode)
    {
        AActor* V = Node->Target;
        if (!V || !(V->KindFlags & KVTKIND_Pawn) || V == Vessa || V == Vessa->Companion) continue;
        // The box turns with the victim: the dot products below are the strike point's coordinates
        // along the victim's own axes. A point 30 ahead, 50 to the side and 10 up is inside; 50
        // ahead and 30 to the side is not.
        const FCoords Frame = GMathConstants.IdentityCoords.DivideByRotator(V->Rotation);
        const FVector L = StrikePoint - V->Location;
        if (!(std::fabs(L.Dot(Frame.ZAxis)) <= kStrikeUp) ||
            !(std::fabs(L.Dot(Frame.XAxis)) <= kStrikeForward) ||
            !(std::fabs(L.Dot(Frame.YAxis)) <= kStrikeSide))
            continue;
        // Mended: a count written by script past the list is read as a full list.
        const s32 Count = std::clamp(NumMeleeVictims, 0, KVT_MAX_MELEE_VICTIMS);
        if (std::find(MeleeVictims, MeleeVictims + Count, V) != MeleeVictims + Count) continue;
        FLandCCHitParms Parms{V, HitLocation, MeleeHitInfo, {0, 0}};
        RaiseTarsisEvent(this, KORVATH_LandCCHit, &Parms);
        // The loop condition keeps the count below four and the clamp lifts a negative one to 0,
        // so the index lies between 0 and 3.
        MeleeVictims[Count] = V;
        NumMeleeVictims = Count + 1;
    }
}

APawn* AKVTPlayerController::FindKidnapper()
{
    if (!Level) return nullptr;
    // Groups are asked in list order and the first pawn found wins; entries that are no AEGroupAI
    // and groups that answer null are passed over.
    for (s32 i = 0; i < Level->GroupActors.Num(); i++)
        if (AEGroupAI* Group = AEGroupAI::CastObject(Level->GroupActors[i]))
            if (APawn* Pawn = Group->GetKidnapTargetPawn()) return Pawn;
    return nullptr;
}

void AKVTPlayerController::CollectTargetCandidates(float Range, float MinForward, const FRotator& AimRotation,
                                                   bool bAnyDirection)
{
    UTargetInfoManager* Targets = TargetList();
    if (!Targets || !Vessa) return;
    // Reset only after the checks above, so a call without a target list or Vessa leaves the
    // former candidates in place.
    NumTargetCandidates = 0;
    // Stays 0 when this controller is neither of the manager's two players; the visibility test
    // below then rejects every node and the list ends empty.
    u32 VisibleBit = 0;
    if (Targets->FirstPlayer == this)
        VisibleBit = 1;
    else if (Targets->SecondPlayer == this)
        VisibleBit = 2;
    const FVector Forward = TargetForwardOf(AimRotation);
    // Candidates are taken in the order of the target list until the array is full, so with more
    // than 20 matches the later nodes are left out, however near they are.
    for (UTargetInfoNode* Node = Targets->FirstNode; Node && NumTargetCandidates < KVT_MAX_TARGET_CANDIDATES;
         Node = Node->NextNode)
    {
        AActor* A = Node->Target;
        if (!A || A == Vessa || A == Vessa->Companion) continue;
        if (!(Node->VisibleFlags & VisibleBit)) continue;
        if ((A->KindFlags & KVTKIND_NeedsLockPermission) && LockPermissions <= 0) continue;
        // Team and mode rules belong to gameplay objects with a team.
        const AEGameplayObject* Object = AEGameplayObject::CastObject(A);
        if ((A->KindFlags & KVTKIND_HasTeam) && Object)
        {
            // With TeamFlags bit 0 set, the object qualifies only if its team is 2 or the same as
            // Vessa's.
            if ((Object->TeamFlags & 1) && Object->Team != 2 && Object->Team != Vessa->Team) continue;
            // With TeamFlags bit 1 set, the object qualifies only while the mode-target bit is on
            // and bit 0 of ModeFlags is off.
            if ((Object->TeamFlags & 2) && (!(ControllerFlags2 & KVTCF2_ModeTargets) || (ModeFlags & 1)))
                continue;
        }
        // The aim point serves the pitch test alone; the distance tests below use the actor's
        // Location.
        FAimPointParms Aim{kZeroVector};
        RaiseTarsisEvent(A, ENGINE_getAimPoint, &Aim);
        if (IsPointOutsidePitchRange(Aim.Point)) continue;
        const FVector D = A->Location - Vessa->Location;
        if (!(D.SizeSquared() < Range * Range)) continue;
        // D is not normalised: a distance ahead along the aim.
        if (!bAnyDirection && D.Dot(Forward) < MinForward) continue;
        TargetCandidates[NumTargetCandidates++] = A;
    }
}

float AKVTPlayerController::FindAimAssistTarget(float Range, float RadiusScale, bool bUseAimCylinders)
{
    const FVector View = Location;
    const FVector Forward = TargetForwardOf(Rotation);
    const FVector End = View + Forward * Range;
    AActor* Best = nullptr;
    FVector BestEntry = kZeroVector;
    float BestScore = 0.0f;
    // Mended: a count written by script past the array is read as a full array.
    const s32 Count = std::clamp(NumTargetCandidates, 0, KVT_MAX_TARGET_CANDIDATES);
    for (s32 i = 0; i < Count; i++)
    {
        AActor* S = TargetCandidates[i];
        // A candidate must be alive, not the player's own pawn, not marked as ignored by queries,
        // and either a pawn or an owner of an aim cylinder.
        if (!S || (S->RuntimeFlags & KVTRUNTIME_QueryIgnored) || S == EPawn || HealthOf(S) < 1 ||
            !(S->KindFlags & (KVTKIND_Pawn | KVTKIND_HasAimCylinder)))
            continue;
        float Radius, HalfHeight;
        AimCylinderOf(S, bUseAimCylinders, Radius, HalfHeight);
        // Location is the middle of the cylinder, while RayHitsCylinder wants its foot and full
        // height: hence the half height taken off here and doubled below. RadiusScale widens the
        // wall only, not the height.
        const FVector Base = S->Location - FVector{0.0f, 0.0f, HalfHeight, 0.0f};
        FVector Entry;
        if (!RayHitsCylinder(Base,
                             FVector{Radius * RadiusScale, Radius * RadiusScale, 2.0f * HalfHeight, 0.0f},
                             View, End, Entry))
            continue;
        const FVector P = ProjectToScreen(Entry);
        if (!IsOnScreen(P) || (Entry - View).Dot(Forward) < 0.0f) continue;
        const float X = P.X / kKVTScreenWidth - 0.5f, Y = P.Y / kKVTScreenHeight - 0.5f;
        const float Score = X * X + Y * Y;
        if (!Best || Score < BestScore)
        {
            Best = S;
            BestScore = Score;
            BestEntry = Entry;
        }
    }
    float Factor = 1.0f;
    if (Best)
    {
        // A level direction across the view. Looking straight up or down makes the cross product
        // zero; Edge then falls on Centre, B is 0 and the factor stays 1.
        const FVector Side = Forward.Cross(FVector{0.0f, 0.0f, 1.0f, 0.0f}).NormalOrZero();
        float Radius, HalfHeight;
        AimCylinderOf(Best, bUseAimCylinders, Radius, HalfHeight);
        // The point on the target's axis at the height of the entry, so the comparison below
        // measures how far off the axis the aim is, not how high.
        const FVector Centre{Best->Location.X, Best->Location.Y, BestEntry.Z, 0.0f};
        const FVector Edge = Centre + Side * (Radius * RadiusScale);
        const FVector ScreenCentre = ProjectToScreen(Centre);
        const FVector ScreenEdge = ProjectToScreen(Edge);
        const FVector ScreenEntry = ProjectToScreen(BestEntry);
        const float A = ScreenDistanceSquared(ScreenEntry, ScreenCentre);
        const float B = ScreenDistanceSquared(ScreenCentre, ScreenEdge);
        // With the edge 40 pixels from the centre, an entry 32 pixels off gives 1024 / 1600 =
        // 0.64, and one 20 pixels off gives 0.25, raised to the floor of 0.35. At or beyond the
        // edge the factor stays 1, which also keeps a zero B out of the division.
        if (!(B <= A)) Factor = std::max(A / B, kAimAssistFloor);
    }
    // Moves halfway to the new factor on each call, regardless of elapsed time: from 1 towards
    // 0.35 it goes 0.675, then 0.5125. Without a target it climbs back to 1 the same way.
    AimAssistFactor = (AimAssistFactor + Factor) * 0.5f;
    return AimAssistFactor;
}

// Gives each candidate a score, lowest wins, and reads the list CollectTargetCandidates filled.
AActor* AKVTPlayerController::PickTargetByYaw(const FVector& Origin, s32 Yaw, s32 Mode, bool bLivingOnly,
                                              bool bPriorityOnly, AActor* Current)
{
    // The score that means rejected: failing candidates are given exactly this value and dropped
    // by the test below, while the scores of the other branches stay under it.
    const s32 Limit = Mode == 1 ? 85536 : 65536;
    AActor* Best = nullptr;
    s32 BestScore = 0;
    float BestDistance = 0.0f;
    // Mended: a count written by script past the array is read as a full array.
    const s32 Count = std::clamp(NumTargetCandidates, 0, KVT_MAX_TARGET_CANDIDATES);
    for (s32 i = 0; i < Count; i++)
    {
        AActor* K = TargetCandidates[i];
        // Skipping Current lets a turn move on to another target; it comes back only as the
        // fallback at the end.
        if (!K || K == Current) continue;
        const bool bPriority = IsPriorityTarget(K);
        // Both yaw flags must be set; one alone fails the candidate in every mode.
        const bool bFails =
            (K->ListFlags & (KVTLIST_YawTargetableA | KVTLIST_YawTargetableB)) !=
                (KVTLIST_YawTargetableA | KVTLIST_YawTargetableB) ||
            (bLivingOnly && (K->IsBeingDeleted() || K->QueryFlagBit(0) || HealthOf(K) <= 0)) ||
            (bPriorityOnly && !bPriority);
        const FVector D = K->Location - Origin;
        const float Distance = D.Size();
        // The mask wraps the difference into 0 to 65535. A target at yaw 1000 seen from yaw 65000
        // gives -64000, which becomes 1536; Mode 2 scores it 1536 and Mode 0 scores it 64000.
        const s32 Delta = (D.ToRotator().Yaw - Yaw) & 0xFFFF;
        s32 Score;
        if (bFails)
            Score = Limit;
        else if (Mode == 0)
            Score = Delta == 0 ? 0 : 65536 - Delta;
        else if (Mode == 2)
            Score = Delta;
        else
        {
            // Folds the difference to the shorter way round: 60000 becomes -5536. At distance 200
            // without priority the score is 5536 + 3000 + 10000 = 18536. Distance stops counting
            // at about 667 units, and the total cannot exceed 52768.
            const s32 Signed = Delta > 32767 ? Delta - 65536 : Delta;
            Score = std::abs(Signed) + std::clamp(appTruncToInt(Distance * 15.0f), 0, 10000) +
                    (bPriority ? 0 : 10000);
        }
        if (Score >= Limit) continue;
        // On equal scores the nearer candidate wins, and at equal distance the later one in the
        // list.
        if (!Best || Score < BestScore || (Score == BestScore && Distance <= BestDistance))
        {
            Best = K;
            BestScore = Score;
            BestDistance = Distance;
        }
    }
    return Best ? Best : Current;
}

void AKVTPlayerController::TrackVisibleActors(float DeltaTime)
{
    if (!ServesViewerNatives() || !Level) return;
    const FVector Forward = TargetForwardOf(Rotation);
    // Height is dropped on both sides of the test below, so an actor counts as behind the view by
    // its place on the ground plane, however steeply the view is pitched.
    const FVector FlatForward{Forward.X, Forward.Y, 0.0f, 0.0f};
    for (s32 i = 0; i < Level->Actors.Num(); i++)
    {
        AActor* P = Level->Actors[i];
        if (!P || !(P->ListFlags & KVTLIST_Trackable) || HealthOf(P) <= 0) continue;
        if (!IsOnScreen(ProjectToScreen(P->Location))) continue;
        const FVector Flat{P->Location.X - Location.X, P->Location.Y - Location.Y, 0.0f, 0.0f};
        if (Flat.Dot(FlatForward) < 0.0f) continue;
        FTraceHit Hit;
        // The trace runs from the view to the actor, and only a true result, which
        // UpdateSniperView reads as a clear line, lets the actor be tracked.
        if (!Level->TraceLine(Hit, this, P->Location, Location, kTargetingTraceFlags, kZeroVector)) continue;
        s32 Found = -1, Free = -1;
        // Runs through all three records because the actor's own record takes precedence over a
        // free one. With neither, the actor is passed over until a record is released.
        for (s32 r = 0; r < 3; r++)
        {
            if (TrackedActors[r].Actor == P) Found = r;
            if (!TrackedActors[r].Actor) Free = r;
        }
        if (Found >= 0)
        {
            FTrackedActor& Record = TrackedActors[Found];
            Record.TrackedTime += DeltaTime;
            // With a delay of 0.5 and steps of 0.25, the call that fills the record leaves 0, the
            // next two reach 0.25 and 0.5, and the fourth, at 0.75, raises the event. It is raised
            // again on each later call that finds the actor in view while the record stands, and
            // it passes the record's index, not the actor.
            if (Record.TrackedTime > TrackRevealDelay)
            {
                FTrackIndexParms Parms{Found};
                RaiseTarsisEvent(this, KORVATH_SendActorToPyrel, &Parms);
            }
            Record.Seen = 1;
        }
        else if (Free >= 0)
        {
            FTrackedActor& Record = TrackedActors[Free];
            // Clears the time and the script values of the record's former actor, so the new one
            // starts its delay from 0.
            std::memset(static_cast<void*>(&Record), 0, sizeof(Record));
            Record.Actor = P;
            Record.Seen = 1;
            NumTrackedActors++;
        }
    }
}

// Both zoom views share this blend, and each call advances it by a tick's worth, so it should be
// called once per tick. A new blend starts when ZoomFOVStart is set and ZoomBlendAlpha put back to
// 0; it then takes 0.4 seconds.
float AKVTPlayerController::BlendZoomFOV(float Target)
{
    if (!(ZoomBlendAlpha < 1.0f)) return Target;
    // Not clamped on the step that crosses 1.
    ZoomBlendAlpha += GTickDeltaTime * kZoomBlendRate;
    // From 80 to 40, an alpha of 0.5 gives 60. If the last step lands on 1.03, this call returns
    // 38.8, and the next returns exactly 40.
    return ZoomFOVStart * (1.0f - ZoomBlendAlpha) + Target * ZoomBlendAlpha;
}

void AKVTPlayerController::UpdateSniperView()
{
    AEWeapon* Weapon = EPawn ? EPawn->Weapon : nullptr;
    if (!Weapon || !Level) return;
    const FMatrix W = Weapon->GetLocalToWorldMatrix();
    // The three points share one line along the weapon's own X axis: the eye 30 behind the muzzle
    // point, the far end 360 ahead of it, which is five zoom steps of 72.
    const FVector Eye = PlaneToVector(W.TransformPoint(FVector{-30.0f, 0.3f, 14.2f, 0.0f}));
    const FVector Muzzle = PlaneToVector(W.TransformPoint(FVector{0.0f, 0.3f, 14.2f, 0.0f}));
    const FVector Far = PlaneToVector(W.TransformPoint(FVector{360.0f, 0.3f, 14.2f, 0.0f}));
    FTraceHit Hit;
    const bool bClear = Level->TraceLine(Hit, Pawn, Far, Muzzle, kTargetingTraceFlags, kZeroVector);
    // A hit that names no actor is treated like a clear line and allows the full zoom.
    if (Pawn && !bClear && Hit.Actor)
    {
        // An obstacle 150 from the muzzle gives 150 / 72, cut to step 2; one closer than 72 gives
        // step 0.
        MaxZoomIndex = std::clamp(appTruncToInt((Hit.Location - Muzzle).Size() / kSniperZoomStep), 0,
                                  KVT_ZOOM_STEPS - 1);
        // ZoomIndex is not changed here: the event passes on the new limit, and the field of view
        // below uses whatever index stands after it.
        if (MaxZoomIndex < ZoomIndex)
        {
            FChangeZoomParms Parms{{0, 1, MaxZoomIndex}};
            RaiseTarsisEvent(this, KORVATH_ChangeSniperZoom, &Parms);
        }
    }
    else
        MaxZoomIndex = KVT_ZOOM_STEPS - 1;
    // Mended: ZoomIndex is script's; it is kept on the table's five steps.
    SetFOVRequest(this, BlendZoomFOV(ZoomFOV[std::clamp(ZoomIndex, 0, KVT_ZOOM_STEPS - 1)]));
    Level->SetActorLocation(this, Eye, 0, 1, 0);
}

void AKVTPlayerController::UpdateZoomFOV()
{
    // An empty table must leave here, since the upper bound of the clamp below would be -1, under
    // its lower bound.
    if (!ZoomSource || ZoomSource->ZoomFOVs.Num() == 0) return;
    // Mended: ZoomIndex is script's; it is kept on the zoom source's table.
    SetFOVRequest(
        this, BlendZoomFOV(ZoomSource->ZoomFOVs[std::clamp(ZoomIndex, 0, ZoomSource->ZoomFOVs.Num() - 1)]));
}

void AKVTPlayerController::FollowViewAnchor()
{
    if (!ViewAnchor || !Level) return;
    // The offset is in the anchor's own space, so the view point turns with the anchor as well as
    // moving with it.
    FVector Target = PlaneToVector(ViewAnchor->GetLocalToWorldMatrix().TransformPoint(ViewAnchorOffset));
    if (ControllerFlags & KVTCF_ApproachViewAnchor)
    {
        const FVector D = Target - Location;
        const float Step = ViewApproachSpeed * GTickDeltaTime;
        // At speed 300 and a tick of 0.02 the step is 6 units. Once the target is within a step,
        // the view lands exactly on it and the flag goes off; later calls then stick to the anchor
        // without easing.
        if (D.Size() <= Step)
            ControllerFlags &= ~KVTCF_ApproachViewAnchor;
        else
            Target = Location + D.NormalOrZero() * Step;
    }
    Level->SetActorLocation(this, Target, 0, 1, 0);
}

// --- Natives.

u32 AKVTPlayerController::execUpdateInteractionProximity(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Closes the parameter list in the script code; every native here does this after its last
    // read and before its work.
    FinishParms(Stack);
    UpdateInteractionProximity();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, UpdateInteractionProximity, 1527)

u32 AKVTPlayerController::execThrowNearbyPawns(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    ThrowNearbyPawns();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, ThrowNearbyPawns, 1530)

u32 AKVTPlayerController::execCheckMeleeHits(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Each read takes the next argument from the script code, so the order of these lines must
    // match the order of the script's parameters.
    const FVector HitLocation = ReadVectorParam(Stack);
    const FVector StrikePoint = ReadVectorParam(Stack);
    FinishParms(Stack);
    CheckMeleeHits(HitLocation, StrikePoint);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, CheckMeleeHits, 1507)

u32 AKVTPlayerController::execFindKidnapper(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<APawn*>(Result, FindKidnapper());
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, FindKidnapper, 1509)

u32 AKVTPlayerController::execCollectTargetCandidates(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Range = ReadParam<float>(Stack);
    const float MinForward = ReadParam<float>(Stack);
    const FRotator AimRotation = ReadRotatorParam(Stack);
    // Script booleans arrive as 32-bit words and are turned into bool by the comparison with 0 at
    // the call.
    const u32 bAnyDirection = ReadParam<u32>(Stack);
    FinishParms(Stack);
    CollectTargetCandidates(Range, MinForward, AimRotation, bAnyDirection != 0);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, CollectTargetCandidates, 1209)

u32 AKVTPlayerController::execFindAimAssistTarget(FScriptFrame& Stack, void* Result)
{
    const float Range = ReadParam<float>(Stack);
    const float RadiusScale = ReadParam<float>(Stack);
    const u32 bUseAimCylinders = ReadParam<u32>(Stack);
    // Read and not used.
    ReadVectorParam(Stack);
    // These reads must stay although their values are dropped: each one moves the script code past
    // an argument, and FinishParms expects to stand behind the last.
    ReadParam<float>(Stack);
    ReadParam<s32>(Stack);
    ReadParam<s32>(Stack);
    FinishParms(Stack);
    return WriteResult<float>(Result, FindAimAssistTarget(Range, RadiusScale, bUseAimCylinders != 0));
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, FindAimAssistTarget, 1008)

u32 AKVTPlayerController::execPickTargetByYaw(FScriptFrame& Stack, void* Result)
{
    const FVector Origin = ReadVectorParam(Stack);
    const s32 Yaw = ReadParam<s32>(Stack);
    const s32 Mode = ReadParam<s32>(Stack);
    const u32 bLivingOnly = ReadParam<u32>(Stack);
    const u32 bPriorityOnly = ReadParam<u32>(Stack);
    AActor* Current = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    return WriteResult<AActor*>(
        Result, PickTargetByYaw(Origin, Yaw, Mode, bLivingOnly != 0, bPriorityOnly != 0, Current));
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, PickTargetByYaw, 1521)

u32 AKVTPlayerController::execTrackVisibleActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float DeltaTime = ReadParam<float>(Stack);
    // The viewer test sits inside TrackVisibleActors, so the argument is consumed even for a
    // controller the method does nothing for.
    FinishParms(Stack);
    TrackVisibleActors(DeltaTime);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, TrackVisibleActors, 1207)

u32 AKVTPlayerController::execUpdateSniperView(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    UpdateSniperView();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, UpdateSniperView, 1267)

u32 AKVTPlayerController::execUpdateZoomFOV(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    UpdateZoomFOV();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, UpdateZoomFOV, 1524)

u32 AKVTPlayerController::execFollowViewAnchor(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    FollowViewAnchor();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, FollowViewAnchor, 1908)

// The stun and grenade-throw goals. The multiplayer program leaves both to
// script: the stun runs until script removes it, the throw ends at once. In
// the single-player program the stun holds the player until script asks for
// the release, and the throw plans a ballistic arc with three traces before
// it sends the pawn into its throwing state.
#include "framework/ai/goal_steps.h"
#include "framework/ai/goals.h"
#include "framework/ai/group_ai.h"

#include "core/base/program_variant.h"
#include "core/math/coords.h"

namespace
{
constexpr float kGrenadeGravity = 981.0f;      // units per second squared
constexpr float kGrenadeSpeed = 500.0f;        // horizontal units per second of flight
constexpr float kGrenadeShortThrow = 100.0f;   // the throw's reach while turning on the spot
constexpr float kGrenadeHandReach = 100.0f;    // taken off the distance to the target
constexpr float kGrenadeMinGap = 350.0f;       // from the thrower, and from the member nearest the player
constexpr float kGrenadeLandingSlack = 250.0f; // a landing this near the target counts
constexpr u32 kGrenadeTraceFlags = TRACE_Blocking;
// The throwing hand's offset from the pawn: forward, sideways and up.
constexpr float kGrenadeHandForward = 17.65f;
constexpr float kGrenadeHandSide = 58.19f;
constexpr float kGrenadeHandUp = 62.7f;
// A landing on an actor with one of these bits (first and third flag words)
// refuses the throw; the first bit only counts on the arc, not on the floor.
constexpr u32 kGrenadeArcRefusedFlags = 0x4;
constexpr u32 kGrenadeRefusedFlags = 0x20000 | 0x40000 | 0x100000;
constexpr u32 kGrenadeRefusedFlags3 = 0x400;

bool RefusesGrenadeLanding(const AActor* Actor, u32 RuntimeMask)
{
    return (Actor->RuntimeFlags & RuntimeMask) || (Actor->CollisionFlags & kGrenadeRefusedFlags3);
}

// The member of Group nearest the player's pawn (3-D), found through the
// first member's game information; null when a link is missing.
AEAIController* GroupMemberNearestPlayer(AEGroupAI* Group)
{
    if (!Group || !Group->MemberList || !Group->MemberList->Head) return nullptr;
    AEAIController* First = AEAIController::CastObject(Group->MemberList->Head->Value);
    AEPawn* Player = First ? GoalPlayerPawn(First) : nullptr;
    return Player ? Group->FindNearestMember(Player->Location, 0) : nullptr;
}

} // namespace

s32 AEAIController::ExecGoalStun(UEGoalMain* Goal)
{
    if (!GBuildSinglePlayer) return GR_Running;
    AEPawn* Player = GoalPlayerPawn(this);
    if (AIFlags & AIF_ReleasePlayer)
    {
        if (AEPlayerController* Holder =
                Player ? AEPlayerController::CastObject(Player->Controller) : nullptr)
            Holder->StateFlags &= ~EPLAYERSTATE_HeldByAI;
        AIFlags &= ~AIF_ReleasePlayer;
        return GR_Ended;
    }
    if (Player && (Player->EPawnFlags & EPAWN_SkipTickTurn)) return GR_Ended;
    return ExecGoalAttack(Goal);
}

s32 AEAIController::ExecGoalThrowGrenade(UEGoalMain* Goal)
{
    if (!GBuildSinglePlayer) return GR_Ended;
    AEAIPawn* Thrower = AEAIPawn::CastObject(Pawn);
    // Keep moving while moving: toward the focal point, else straight on.
    if (Thrower && !IsZero(Thrower->Velocity))
    {
        const FVector Destination =
            IsZero(FocusPoint) ? Thrower->Location + Thrower->ForwardAxis() * 100.0f : FocusPoint;
        MoveToDestination(Destination, Goal->GoalMoveFlags, FName(NAME_None), 0, 0);
    }
    if (!Thrower || Thrower->Health <= 0) return GR_Failed;
    if (Thrower->GrenadeFlags & AIPAWN_GrenadeThrowStarted)
    {
        if (Thrower->GrenadeFlags & AIPAWN_GrenadeThrowing) return GR_Running;
        Thrower->GrenadeFlags &= ~AIPAWN_GrenadeThrowStarted;
        return GR_Ended;
    }
    AEPawn* Target = AEPawn::CastObject(Goal->GoalTarget);
    AEAIController* Nearest = GroupMemberNearestPlayer(GroupAI);
    if (!Nearest || !Target) return GR_Failed;
    // The member nearest the player stands too close to the target.
    if (Nearest->AIPawn &&
        PlanarDistanceSquared(Nearest->AIPawn->Location, Target->Location) < kGrenadeMinGap * kGrenadeMinGap)
        return GR_Failed;
    if (!ChooseGrenadeThrow(Target)) return GR_Failed;
    static const FName ThrowState = FName::FromText("s_ThrowGrenade", 1);
    static const FName ThrowLabel = FName::FromText("begin", 1);
    Thrower->GotoStateAndLabel(ThrowState, ThrowLabel);
    Thrower->GrenadeFlags |= AIPAWN_GrenadeThrowStarted | AIPAWN_GrenadeThrowing;
    if (Thrower->GrenadeCount != AIPAWN_UnlimitedGrenades) --Thrower->GrenadeCount;
    return GR_Running;
}

s32 AEAIController::ChooseGrenadeThrow(AEPawn* Target)
{
    AEPawn* Thrower = AEPawn::CastObject(Pawn);
    if (!Target || !Thrower) return 0;
    const FVector From = Thrower->Location;
    const float Reach = (Thrower->EPawnFlags & EPAWN_SkipTickTurn)
                            ? kGrenadeShortThrow
                            : PlanarDistance(From, Target->Location) - kGrenadeHandReach;
    // A target within the hand's reach would give 0/0 or a negative flight
    // time: no arc reaches it.
    if (Reach <= 0.0f) return 0;
    const float Time = Reach / kGrenadeSpeed;

    const FVector Aim = (Target->Location - From).NormalOrZero();
    const float Speed = Reach / Time;
    GrenadeThrowVelocity = {Aim.X * Speed, Aim.Y * Speed, Aim.Z * Speed + 0.45f * kGrenadeGravity * Time, 0};

    const FCoords Axes = GMathConstants.IdentityCoords.RotateByRotator(Thrower->Rotation);
    const FVector ApexOffset{
        0.5f * Reach - kGrenadeHandForward, kGrenadeHandSide,
        GrenadeThrowVelocity.Z * GrenadeThrowVelocity.Z / (2.0f * kGrenadeGravity) + kGrenadeHandUp, 0};
    const FVector Apex = From + ApexOffset.TransformDirection(Axes);
    FTraceHit Hit;
    if (!Level->TraceLine(Hit, Thrower, Apex, From, kGrenadeTraceFlags, kZeroVector) && Hit.Actor) return 0;

    const FVector LandingOffset{Reach - kGrenadeHandForward, kGrenadeHandSide,
                                -(Thrower->CollisionHeight + 10.0f), 0};
    const FVector Down = From + LandingOffset.TransformDirection(Axes);
    FVector Landing;
    Hit = FTraceHit();
    if (!Level->TraceLine(Hit, Thrower, Down, Apex, kGrenadeTraceFlags, kZeroVector) && Hit.Actor)
    {
        if (Hit.Actor == Target) return 1;
        if (RefusesGrenadeLanding(Hit.Actor, kGrenadeArcRefusedFlags | kGrenadeRefusedFlags)) return 0;
        Landing = Hit.Location;
    }
    else
    {
        const FVector Floor{Down.X, Down.Y, Target->Location.Z - Target->CollisionHeight - 10.0f, 0};
        Hit = FTraceHit();
        if (Level->TraceLine(Hit, Thrower, Floor, Down, kGrenadeTraceFlags, kZeroVector) || !Hit.Actor)
            return 0;
        if (RefusesGrenadeLanding(Hit.Actor, kGrenadeRefusedFlags)) return 0;
        Landing = Hit.Location;
    }
    return PlanarDistance(Target->Location, Landing) <= kGrenadeLandingSlack &&
           PlanarDistance(From, Landing) >= kGrenadeMinGap;
}

// The track follower: attachment to a scene, and its tick while the scene
// runs (steering move, the sway and lag springs, the touch sweep of its
// attached actors).
#include "game/player/character.h"

#include "framework/tarsis.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/actor/engine_events.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

// The touch sweep's trace flags.
constexpr u32 kFollowerSweepFlags = TRACE_Blocking | TRACE_SingleResult | TRACE_TouchExcluded;

struct FFollowerTouchParms
{
    AActor* Other;
};

} // namespace

void AKVTTrackFollower::AttachToScene(ASceneManager* Scene)
{
    TrackScene = Scene;
    if (!Scene) return;
    Scene->bFollowerAttached = 1;
    Scene->Follower = this;
}

s32 AKVTTrackFollower::Tick(float DeltaTime, s32 TickType)
{
    const s32 Result = AActor::Tick(DeltaTime, TickType);
    if (!(FollowFlags & FOLLOW_Following)) return Result;
    // A follower without a scene has nothing to follow, as one whose scene stopped.
    if (!TrackScene || !(TrackScene->FollowSceneFlags & SCENE_FollowRunning))
    {
        FollowFlags &= ~FOLLOW_Following;
        return Result;
    }

    // The steering offset turned by the yaw alone.
    const FCoords Yaw = GMathConstants.IdentityCoords.RotateByRotator(FRotator{0, Rotation.Yaw, 0});
    const FVector Delta = SteerOffset.TransformDirection(Yaw);
    if (Level)
    {
        FTraceHit Hit;
        Level->MoveActor(this, Delta, Rotation, Hit, 0, 0, 0, 1);
    }

    // The acceleration is added unscaled by the delta time: the springs'
    // constants are tuned for it.
    SwayAccel = SwayStiffness / SwayMass * (SteerOffset.Y - SwayPosition) - SwayDamping * SwayVelocity;
    SwayVelocity += SwayAccel;
    SwayPosition += SwayVelocity * DeltaTime;
    LagAccel = LagStiffness / LagMass * (SwayPosition - LagPosition) - LagDamping * LagVelocity;
    LagVelocity += LagAccel;
    LagPosition += LagVelocity * DeltaTime;

    // The attached actors swept from where the follower was: what the move
    // carried them through touches them. Every blocked sweep appends its
    // blocker, so Touching grows by one each tick the same blocker is met;
    // script removes the entries.
    for (s32 i = 0; Level && i < Attached.Num(); i++)
    {
        AActor* A = Attached[i];
        if (!A) continue;
        const FVector Extent{A->CollisionRadius, A->CollisionRadius, A->CollisionHeight, 0.0f};
        FTraceHit Hit;
        if (Level->TraceLine(Hit, A, A->Location, PrevLocation + A->RelativeLocation, kFollowerSweepFlags,
                             Extent))
            continue;
        AActor* Blocker = Hit.Actor;
        if (!Blocker) continue;
        A->Touching.AddItem(Blocker);
        FFollowerTouchParms ToA{Blocker};
        RaiseTarsisEvent(A, ENGINE_Touch, &ToA);
        FFollowerTouchParms ToBlocker{A};
        RaiseTarsisEvent(Blocker, ENGINE_Touch, &ToBlocker);
    }
    PrevLocation = Location;
    return Result;
}

u32 AKVTTrackFollower::execAttachToScene(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Scene = ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    AttachToScene(ASceneManager::CastObject(Scene));
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTTrackFollower, AttachToScene, 1906)

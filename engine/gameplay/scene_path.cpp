// The per-frame scene update: the affected actor placed on the sampled path
// and turned by the orientation in force (keep, look at, follow the path,
// blend the points' rotations, with the ease-in), the attached actors carried
// along with their bank roll; and the followers that ride the same path some
// seconds behind.
#include "core/math/math_constants.h"
#include "core/natives/natives_operands.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{
constexpr s32 kLastSegmentIndex = SCENE_SEGMENT_SAMPLES - 2; // 14: the last index whose next point is local

// The attached actor's rotation: the carrier's, rolled into the turn when the
// scene banks.
FRotator AttachedRotation(ASceneManager* Scene, AActor* Child, const FRotator& CarrierRotation)
{
    FRotator Rotation = CarrierRotation;
    if (Scene->BankFlags & 0x1) Rotation.Roll = Scene->ComputeBankRoll(Child->Rotation, CarrierRotation);
    return Rotation;
}
} // namespace

void ASceneManager::UpdateAffectedActor(float Progress)
{
    if (!AffectedActor) return;
    AResetAttachedActors* Reset = AffectedActor->IsA(AResetAttachedActors::StaticClass())
                                      ? static_cast<AResetAttachedActors*>(AffectedActor)
                                      : nullptr;
    if (Reset)
    {
        if (Reset->ControllingScene != this) Reset->ControllingScene = this;
        Reset->SceneFlags |= 0x1;
    }

    Progress = ClampSceneFraction(Progress);
    CurrentAction = FindActionAt(Progress);
    const float SampleIndex = AlphaToSampleIndex(GetActionAlpha(Progress));
    const FVector Position = SampleActionPoint(CurrentAction, SampleIndex);
    if (Reset)
        Reset->Location = Position;
    else
        Level->SetActorLocation(AffectedActor, Position, 0, 1);

    // By index: a sub-action's event may rebuild the list.
    for (s32 i = 0; i < AllSubActions.Num(); i++)
        if (UMatSubAction* SubAction = AllSubActions[i])
            if (SubAction->Status != SASTATUS_Expired) SubAction->Update(Progress, this);

    // Events may have taken the actor away.
    AActor* Actor = AffectedActor;
    if (!Actor) return;
    FRotator Turned;
    EvaluateOrientation(Turned, Actor->Location, Actor->Rotation, CurrentAction, true, Progress, SampleIndex);
    Actor->Rotation = Turned;

    for (s32 i = 0; i < Actor->Attached.Num(); i++)
    {
        AActor* Child = Actor->Attached[i];
        if (!Child || (Child->ListFlags & LF_SkipTick)) continue;
        FRotator Rotation = AttachedRotation(this, Child, Actor->Rotation);
        if (Reset)
        {
            Rotation = {Rotation.Pitch % 65535, Rotation.Yaw % 65535, Rotation.Roll % 65535};
            Level->PlaceActorNoCollision(Child, AttachedActorFrame(Actor, Child).Origin, Rotation);
        }
        else
        {
            FTraceHit Hit;
            Level->MoveActor(Child, kZeroVector, Rotation, Hit);
        }
    }
}

void ASceneManager::EvaluateOrientation(FRotator& Out, const FVector& Where, const FRotator& Current,
                                        UMatAction* Action, bool bApplyEase, float Progress,
                                        float SampleIndex)
{
    if (PathSamples.Num() == 0)
    {
        Out = AffectedActor ? AffectedActor->Rotation : Current;
        return;
    }

    // With the hash collision structure the record is picked here from the
    // orientation sub-actions that have begun; otherwise they apply it.
    if (GUseCollisionHash)
    {
        FSceneOrientation Picked = {};
        Picked.OrientationType = 2;
        for (s32 i = AllSubActions.Num() - 1; i >= 0; i--)
        {
            UMatSubAction* SubAction = AllSubActions[i];
            if (SubAction && SubAction->IsA(USubActionOrientation::StaticClass()) &&
                SubAction->StartFraction < Progress)
            {
                Picked = static_cast<USubActionOrientation*>(SubAction)->OrientationRecord;
                break;
            }
        }
        if (Picked.OwnerSubAction != PrevOrientation.OwnerSubAction)
        {
            PrevOrientation = Picked;
            SetOrientation(Picked);
        }
    }

    FRotator R = Current;
    switch (Orientation.OrientationType)
    {
    case 2: // follow the path
    {
        if (!Action) break;
        const s32 Base = s32(SampleIndex);
        // Point k of the path from the current action on: past index 14 it
        // continues into the next action, unless the path wrapped.
        auto PointAt = [&](s32 k, FVector& Point)
        {
            const TArray<FVector>* Samples = &Action->SegmentSamples;
            if (k > kLastSegmentIndex)
            {
                UMatAction* Next = GScenePathTools.GetNextAction(this, Action);
                if (!Next || Next == Actions[0])
                    k = SCENE_SEGMENT_SAMPLES - 1;
                else
                {
                    Samples = &Next->SegmentSamples;
                    k -= SCENE_SEGMENT_SAMPLES - 1;
                }
            }
            if (k < 0 || k >= Samples->Num()) return false;
            Point = (*Samples)[k];
            return true;
        };
        FVector P0, P1, P2;
        if (!PointAt(Base, P0) || !PointAt(Base + 1, P1) || !PointAt(Base + 2, P2)) break;
        const FVector StepA = P1 - P0;
        const FVector StepB = P2 - P1;
        const FRotator R1 = IsZero(StepA) ? Current : StepA.ToRotator();
        const FRotator R2 = IsZero(StepB) ? R1 : StepB.ToRotator();
        const FRotator Turn = R2 - R1;
        const float Fraction = SampleIndex - float(Base);
        R = {s32(u32(R1.Pitch) + u32(s32(float(s16(Turn.Pitch)) * Fraction))),
             s32(u32(R1.Yaw) + u32(s32(float(s16(Turn.Yaw)) * Fraction))),
             s32(u32(R1.Roll) + u32(s32(float(s16(Turn.Roll)) * Fraction)))};
        break;
    }
    case 1: // look at the target
    {
        AActor* Target = Orientation.LookAtActor;
        if (!Target) break;
        FVector Eye = Where;
        FVector Point = Target->Location;
        const FVector& Offset = Orientation.Offset;
        if (std::fabs(Offset.X) >= 0.00001f || std::fabs(Offset.Y) >= 0.00001f ||
            std::fabs(Offset.Z) >= 0.00001f)
        {
            switch (Orientation.OffsetMode)
            {
            case 0: // turned with the target
                Point = Point + Offset.TransformDirection(
                                    GMathConstants.IdentityCoords.RotateByRotator(Target->Rotation));
                break;
            case 1:
                Point = Point + Offset;
                break;
            case 2: // the eye moved in the frame of the current yaw
            {
                const FCoords Ahead = GMathConstants.IdentityCoords.DivideByRotator({0, Current.Yaw, 0});
                const FCoords Side =
                    GMathConstants.IdentityCoords.DivideByRotator({0, Current.Yaw - 16384, 0});
                Eye = Eye + Ahead.XAxis * Offset.X + Side.XAxis * Offset.Y + FVector{0, 0, Offset.Z, 0};
                break;
            }
            case 3:
                Eye = Eye + Offset;
                break;
            default:
                break;
            }
        }
        R = (Point - Eye).ToRotator();
        break;
    }
    case 3: // blend the rotations of the previous and this action's points
    {
        const float Alpha = GetActionAlpha(Progress);
        UMatAction* Prev = GScenePathTools.GetPrevAction(this, Action);
        if (Action && Prev && Action->PathPoint && Prev->PathPoint)
            AActor::SlerpRotators(R, Action->PathPoint->Rotation, Prev->PathPoint->Rotation, Alpha);
        break;
    }
    default:
        break;
    }

    if (bApplyEase && Orientation.OrientationType != 3 && Orientation.EaseStartFraction <= Progress &&
        Progress < Orientation.EaseEndFraction)
    {
        const FRotator& From = Orientation.StartRotation;
        const float T = (Progress - Orientation.EaseStartFraction) / Orientation.EaseSpanFraction;
        // The remainder by 65535, not 65536: kept, as the authored scenes ease by it.
        auto Ease = [T](s32 Base, s32 Target, s32 LongWay)
        {
            s32 D = s32(u32(Target) - u32(Base)) % 65535;
            if (LongWay) D += D < 0 ? 65535 : -65535;
            return s32(u32(Base) + u32(s32(float(D) * T)));
        };
        R = {Ease(From.Pitch, R.Pitch, Orientation.LongWayPitch),
             Ease(From.Yaw, R.Yaw, Orientation.LongWayYaw), Ease(From.Roll, R.Roll, Orientation.LongWayRoll)};
    }
    Out = R;
}

// ---------------------------------------------------------------------------
// Followers.

void AResetAttachedActorsDelayed::FollowScene()
{
    // Each follower is a distinct actor of the level: a longer chain has come
    // back on itself and would never end.
    s32 Remaining = Level ? Level->Actors.Num() : 1;
    for (AResetAttachedActorsDelayed* Follower = this; Follower && Remaining-- > 0;)
    {
        ASceneManager* Scene = Follower->FollowedScene;
        if (!Scene) return;
        // The same delay is taken off in both modes.
        const float At = Scene->FractionAtPlayed(
            (Scene->PathMode == SCENE_PATH_CONSTANT_SPEED ? Scene->PathDistance : Scene->ElapsedTime) -
            Follower->SceneDelay);

        UMatAction* Action = Scene->FindActionAt(At);
        const float Index = Scene->AlphaToSampleIndexFor(Action, Scene->ComputeActionAlpha(At));
        Follower->Location = Scene->SampleActionPoint(Action, Index);
        FRotator PathRotation;
        Scene->EvaluateOrientation(PathRotation, Follower->Location, Follower->Rotation, Action, false, At,
                                   Index);
        AActor::SlerpRotators(Follower->Rotation, Follower->Rotation, PathRotation, 0.5f);

        for (s32 i = 0; i < Follower->Attached.Num(); i++)
        {
            AActor* Child = Follower->Attached[i];
            if (!Child || (Child->ListFlags & LF_SkipTick)) continue;
            Follower->Level->PlaceActorNoCollision(Child, AttachedActorFrame(Follower, Child).Origin,
                                                   AttachedRotation(Scene, Child, Follower->Rotation));
        }

        AActor* Next = Follower->NextFollower;
        if (!Next || !Next->IsA(AResetAttachedActorsDelayed::StaticClass())) return;
        Follower = static_cast<AResetAttachedActorsDelayed*>(Next);
        if (Follower->FollowedScene != Scene) Follower->FollowedScene = Scene;
    }
}

u32 AResetAttachedActorsDelayed::execFollowScene(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    FollowScene();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AResetAttachedActorsDelayed, FollowScene, 2201)

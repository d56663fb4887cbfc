// The timed sub-actions of a scene: the status machine every kind runs
// first (waiting, running, ending, expired), the effects of the kinds the
// engine gives a body (scene and game speed, orientation, field of view,
// trigger) and the one-line debug description of each.
#include "engine/actor/actor_events.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

// ---------------------------------------------------------------------------
// The base: status and alpha.

s32 UMatSubAction::Update(float Fraction, ASceneManager* Scene)
{
    (void)Scene;
    // Tested before Fraction, so Ending lasts exactly one update: the next call turns it into
    // Expired and returns 0, whatever Fraction is.
    if (Status == SASTATUS_Ending)
    {
        Status = SASTATUS_Expired;
        return 0;
    }
    // The start is exclusive and the end inclusive. With a span of 0.2 to 0.5, Fraction 0.2 leaves
    // Status alone, 0.5 gives Running and 0.6 gives Ending. A long frame that jumps from 0.1 to
    // 0.6 goes straight to Ending, so the final value is still applied.
    if (StartFraction < Fraction && Fraction <= EndFraction)
        Status = SASTATUS_Running;
    else if (Fraction > EndFraction)
        Status = SASTATUS_Ending;
    return 1;
}

// Ending counts as running, which gives the derived kinds one last pass beyond the end, with alpha
// 1.
s32 UMatSubAction::IsRunning()
{
    return Status == SASTATUS_Running || Status == SASTATUS_Ending;
}

float UMatSubAction::GetAlpha(float Fraction)
{
    // The frame past the end applies the final value.
    if (Status == SASTATUS_Ending) return 1.0f;
    // With StartFraction 0.2 and SpanFraction 0.3, Fraction 0.35 gives 0.5.
    return ClampSceneFraction((Fraction - StartFraction) / SpanFraction);
}

FString UMatSubAction::GetStatusName(u8 Value)
{
    switch (Value)
    {
    case SASTATUS_Waiting:
        return FString("SASTATUS_Waiting");
    case SASTATUS_Running:
        return FString("SASTATUS_Running");
    case SASTATUS_Ending:
        return FString("SASTATUS_Ending");
    case SASTATUS_Expired:
        return FString("SASTATUS_Expired");
    default:
        return FString("Unknown");
    }
}

FString UMatSubAction::GetDebugString()
{
    // The text has no newline of its own: the derived kinds append their part to it and close the
    // line.
    return FString::Printf("TYPE : %s, Status : %s, Delay : %1.1f, Duration : %1.1f", *TypeName,
                           *GetStatusName(Status), double(Delay), double(Duration));
}

namespace
{
FString WithSpeeds(FString Text, float Start, float End)
{
    return Text + FString::Printf(", Start : %1.1f, End : %1.1f\n", double(Start), double(End));
}
} // namespace

// ---------------------------------------------------------------------------
// Kinds that keep only the timing here: 0 while their effect runs.

s32 USubActionCameraShake::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    // Reached while waiting, running or ending: 1 before the start, then 0. The expiring call has
    // already returned 0 above.
    return IsRunning() ? 0 : 1;
}

s32 USubActionPatternCue::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    return IsRunning() ? 0 : 1;
}

s32 USubActionFade::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    return IsRunning() ? 0 : 1;
}

FString USubActionFade::GetDebugString()
{
    // Bit 0 of FadeFlags picks the direction: set is "Out", clear is "In".
    return UMatSubAction::GetDebugString() + FString::Printf("Fade [%s], Color : %d,%d,%d\n",
                                                             (FadeFlags & 0x1) ? "Out" : "In", FadeColor.R,
                                                             FadeColor.G, FadeColor.B);
}

// ---------------------------------------------------------------------------
// Speeds.

s32 USubActionSceneSpeed::Update(float Fraction, ASceneManager* Scene)
{
    // The base has to run first, because IsRunning and GetAlpha both read the Status it sets. On
    // the expiring call the speed is not touched, so the value written while Ending stays.
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    if (IsRunning())
    {
        // Captured once and kept for later runs of the scene.
        if (StartSpeed == 0.0f) StartSpeed = Scene->SceneSpeed;
        // From 1.0 to 0.5, alpha 0.5 gives 0.75, and the ending pass gives EndSpeed itself.
        Scene->SceneSpeed = StartSpeed + GetAlpha(Fraction) * (EndSpeed - StartSpeed);
    }
    return 1;
}

FString USubActionSceneSpeed::GetDebugString()
{
    return WithSpeeds(UMatSubAction::GetDebugString(), StartSpeed, EndSpeed);
}

s32 USubActionGameSpeed::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    // Before the start the prepared mark, bit 0 of SpeedFlags, is cleared, so the run that follows
    // checks its two speeds again.
    if (!IsRunning())
    {
        SpeedFlags &= ~0x1u;
        return 1;
    }
    // The two speeds are prepared once a run, before GGameSpeed is first written. Read any later,
    // GGameSpeed would already hold a blended value.
    if (!(SpeedFlags & 0x1))
    {
        // A negative speed means "the game speed as it is"; kept for later runs.
        if (StartSpeed < 0.0f) StartSpeed = GGameSpeed;
        if (EndSpeed < 0.0f) EndSpeed = GGameSpeed;
        // The floor has to come after the negative test: raised first, a start of -1 would become
        // 0.0001 and no longer ask for the current speed. With both ends at 0.0001 or more, the
        // blend between them does not reach zero.
        if (StartSpeed < 0.0001f) StartSpeed = 0.0001f;
        if (EndSpeed < 0.0001f) EndSpeed = 0.0001f;
        SpeedFlags |= 0x1;
    }
    // The last pass drops the mark so that another run prepares again. Status is still Ending, so
    // the line below writes the final speed.
    if (Status == SASTATUS_Ending) SpeedFlags &= ~0x1u;
    GGameSpeed = StartSpeed + (EndSpeed - StartSpeed) * GetAlpha(Fraction);
    return 1;
}

FString USubActionGameSpeed::GetDebugString()
{
    return WithSpeeds(UMatSubAction::GetDebugString(), StartSpeed, EndSpeed);
}

// ---------------------------------------------------------------------------
// Orientation.

s32 USubActionOrientation::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    // Bit 0 of OrientFlags is cleared here while the action waits and set on each running or
    // ending pass.
    if (!IsRunning())
    {
        OrientFlags &= ~0x1u;
        return 1;
    }
    OrientFlags |= 0x1;
    const float Alpha = GetAlpha(Fraction);
    FSceneOrientation& Record = OrientationRecord;
    // Each axis blends on its own from entry 0 of its range to entry 1: a range of 0 to 100 at
    // alpha 0.25 gives 25. Offset has to be filled before the record is handed to SetOrientation.
    Record.Offset.X = Record.OffsetRangeX[0] + (Record.OffsetRangeX[1] - Record.OffsetRangeX[0]) * Alpha;
    Record.Offset.Y = Record.OffsetRangeY[0] + (Record.OffsetRangeY[1] - Record.OffsetRangeY[0]) * Alpha;
    Record.Offset.Z = Record.OffsetRangeZ[0] + (Record.OffsetRangeZ[1] - Record.OffsetRangeZ[0]) * Alpha;
    // Applied every frame, so StartRotation follows the actor.
    Scene->SetOrientation(Record);
    return 1;
}

FString USubActionOrientation::GetDebugString()
{
    const FSceneOrientation& Record = OrientationRecord;
    FString Actor("");
    // The actor is printed for type 1 alone, as "NULL" when none is set. For other types the
    // string stays empty.
    if (Record.OrientationType == 1)
        Actor = FString::Printf(" Actor : %s,", Record.LookAtActor ? Record.LookAtActor->GetName() : "NULL");
    return UMatSubAction::GetDebugString() +
           FString::Printf(", Orientation : %s,%s EaseInTime : %1.1f\n",
                           *GScenePathTools.GetOrientationTypeName(Record.OrientationType), *Actor,
                           double(Record.EaseInTime));
}

// ---------------------------------------------------------------------------
// Field of view.

s32 USubActionFOV::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    AActor* Affected = Scene->AffectedActor;
    // The null test guards IsA, and IsA guards the cast below. With no affected actor, or one that
    // is not a player controller, the action runs its timing and changes nothing.
    if (IsRunning() && Affected && Affected->IsA(APlayerController::StaticClass()))
    {
        APlayerController* Player = static_cast<APlayerController*>(Affected);
        // Captured once and kept for later runs of the scene.
        if (StartFOV == 0.0f) StartFOV = Player->FieldOfView;
        // From 90 to 60, alpha 0.5 gives 75, and the ending pass gives EndFOV.
        Player->FieldOfView = StartFOV + GetAlpha(Fraction) * (EndFOV - StartFOV);
    }
    return 1;
}

FString USubActionFOV::GetDebugString()
{
    return WithSpeeds(UMatSubAction::GetDebugString(), StartFOV, EndFOV);
}

// ---------------------------------------------------------------------------
// Trigger.

s32 USubActionTrigger::Update(float Fraction, ASceneManager* Scene)
{
    if (!UMatSubAction::Update(Fraction, Scene)) return 0;
    if (!IsRunning()) return 1;
    // The block is handed over by address, without type information, so the order and types of its
    // fields must match the parameters of the event.
    struct
    {
        FName EventName;
        AActor* Other;
        AActor* EventInstigator;
        s32 Param;
    } Parms{EventName, Scene->AffectedActor, Scene->SceneInstigator, 0};
    // The event is raised on the scene itself, on each call that finds the action Running or
    // Ending.
    RaiseNamedEvent(Scene, "TriggerEvent", &Parms);
    return 0;
}

FString USubActionTrigger::GetDebugString()
{
    return UMatSubAction::GetDebugString() + FString::Printf(", Event : %s\n", *EventName);
}

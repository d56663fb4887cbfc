// Stand-ins for the AI controller's perception, fire and aim steps, which the
// controller's natives and the pawn's reduced tick already call. Until their
// code is built each does nothing: the controller remembers no sighting and
// fires at nothing. Each one says which work fills it; that work replaces it
// here.
#include "framework/ai/ai_classes.h"

// Stand-in: the perception of "Framework: AI tick, perception, fire control,
// patrols" fills it.
void AEAIController::UpdateLastKnownPlayerLocation(AActor* Actor, s32 bVisible, s32 bForce)
{
    (void)Actor, (void)bVisible, (void)bForce;
}

// Stand-in: the fire control of "Framework: AI tick, perception, fire
// control, patrols" fills it.
void AEAIController::FireAtTarget(AActor* Actor, s32 Value, s32 SecondValue, const FVector& Point)
{
    (void)Actor, (void)Value, (void)SecondValue, (void)Point;
}

// Stand-in: the aim of "Framework: AI tick, perception, fire control,
// patrols" fills it.
void AEAIController::UpdateAim() {}

// Stand-in: the combat roll of "Framework: AI tick, perception, fire
// control, patrols" fills it. Until then no roll starts.
bool AEAIController::TryRoll(UEGoal* Goal)
{
    (void)Goal;
    return false;
}

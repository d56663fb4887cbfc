// Stand-ins for steps the AI controller's natives and tick already call whose
// code is built elsewhere. Until then the controller fires at nothing, its
// upper-body channel is left as it is and no pattern gets its latent action
// copied. Each one says which work fills it; that work replaces it here.
#include "framework/ai/ai_classes.h"

// Stand-in: the fire control of "Framework: AI tick, perception, fire
// control, patrols" fills it.
void AEAIController::FireAtTarget(AActor* Actor, s32 Value, s32 SecondValue, const FVector& Point)
{
    (void)Actor, (void)Value, (void)SecondValue, (void)Point;
}

// Stand-in: the upper-body blend of the patrol and idle behaviour of
// "Framework: AI tick, perception, fire control, patrols" fills it.
void AEAIController::UpdatePersonalityBlend() {}

// Stand-in: the pattern fields of "Framework: Companion goals, patterns and
// transmissions" fill it with the word after PauseFlags.
u32* AEPattern::LatentActionCopy()
{
    return nullptr;
}

// Stand-in: the combat roll of "Framework: AI tick, perception, fire
// control, patrols" fills it. Until then no roll starts.
bool AEAIController::TryRoll(UEGoal* Goal)
{
    (void)Goal;
    return false;
}

// Stand-in: the patrol behaviour of "Framework: AI tick, perception, fire
// control, patrols" fills it. Until then the patrol stays on its point.
void AEAIController::AdvancePatrolPoint(UEGoalMain* Goal)
{
    (void)Goal;
}

// Stand-in: the patrol behaviour of "Framework: AI tick, perception, fire
// control, patrols" fills it. Until then the goal's focus is left as it is.
void AEAIController::SetPatrolFocus(UEGoalMain* Goal, s32 bForced)
{
    (void)Goal, (void)bForced;
}

// Stand-in: the patrol behaviour of "Framework: AI tick, perception, fire
// control, patrols" fills it. Until then a reached point sets up no pause.
void AEAIController::ArriveAtPatrolPoint(UEGoalMain* Goal)
{
    (void)Goal;
}

// Stand-in: the idle behaviour of "Framework: AI tick, perception, fire
// control, patrols" fills it. Until then no personality idle plays.
bool AEAIController::PlayPersonalityIdle()
{
    return false;
}

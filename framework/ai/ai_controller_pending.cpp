// Stand-ins for steps the AI controller's natives and tick already call whose
// code is built elsewhere. Until then the controller fires at nothing and its
// upper-body channel is left as it is. Each one says which work fills it;
// that work replaces it here.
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

// Stand-in: the FollowHeight field of the follow goals of "Framework:
// Attack, movement and follow goals" fills it.
float AEAIController::GetFollowHeight()
{
    return 0.0f;
}

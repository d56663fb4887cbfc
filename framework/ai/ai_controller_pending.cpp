// Stand-ins for the AI controller's perception and aim steps, which the
// controller's natives and the pawn's reduced tick already call. Until their
// code is built each does nothing: the controller remembers no sighting and
// aims nowhere. Each one says which work fills it; that work replaces it
// here.
#include "framework/ai/ai_classes.h"

// Stand-in: the perception of "Framework: AI tick, perception, fire control,
// patrols" fills it.
void AEAIController::UpdateLastKnownPlayerLocation(AActor* Actor, s32 bVisible, s32 bForce)
{
    (void)Actor, (void)bVisible, (void)bForce;
}

// Stand-in: the aim of "Framework: AI tick, perception, fire control,
// patrols" fills it.
void AEAIController::UpdateAim() {}

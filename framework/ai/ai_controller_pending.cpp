// Stand-ins for the AI controller's movement, route, navigation-point,
// perception and fire steps, which the controller's natives and the pawn's
// reduced tick already call. Until their code is built each does nothing and
// answers the neutral value: the controller stays where it is, finds no
// route, reserves nothing and fires at nothing. Each one says which work
// fills it; that work replaces it here.
#include "framework/ai/ai_classes.h"

// Stand-in: the point move of "Framework: Point movement, controller support,
// dispatch" fills it.
void AEAIController::MoveToDestination(const FVector& Point, u8 MoveKind, FName Anim, s32 bFlagA, s32 bFlagB)
{
    (void)Point, (void)MoveKind, (void)Anim, (void)bFlagA, (void)bFlagB;
}

// Stand-in: the controller support of "Framework: Point movement, controller
// support, dispatch" fills it.
void AEAIController::ClearRoute() {}

// Stand-in: the controller support of "Framework: Point movement, controller
// support, dispatch" fills it.
void AEAIController::TakeNavPoint(ANavigationPoint* Point)
{
    (void)Point;
}

// Stand-in: the controller support of "Framework: Point movement, controller
// support, dispatch" fills it.
void AEAIController::ReleaseNavPoints() {}

// Stand-in: the controller support of "Framework: Point movement, controller
// support, dispatch" fills it; no route (null) until then.
AActor* AEAIController::StartMoveToward(const FVector& Point, AActor* Goal)
{
    (void)Point, (void)Goal;
    return nullptr;
}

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

// Stand-in: the controller support of "Framework: Point movement, controller
// support, dispatch" fills it.
void AEAIController::WalkTowardDestination() {}

// Stand-in: the aim of "Framework: AI tick, perception, fire control,
// patrols" fills it.
void AEAIController::UpdateAim() {}

// Stand-in: the detour planning of "Framework: Point movement, controller
// support, dispatch" fills it; until then no detour is planned and the
// blocker is left to the pawn's physics (null).
AActor* AEAIController::PlanDetourAroundActor(AActor* Blocker, FVector& Delta, AActor* Target, s32& GaveUp,
                                              s32 Extra)
{
    (void)Blocker, (void)Delta, (void)Target, (void)GaveUp, (void)Extra;
    return nullptr;
}

// Stand-in: the detour planning of "Framework: Point movement, controller
// support, dispatch" fills it; no detour until then (it always answers null).
AActor* AEAIController::PlanEarlyDetour(AActor* Blocker, FVector& Delta, AActor* Target, s32& GaveUp,
                                        s32 Extra)
{
    (void)Blocker, (void)Delta, (void)Target, (void)GaveUp, (void)Extra;
    return nullptr;
}

// Stand-in: the personality animation of "Framework: Point movement,
// controller support, dispatch" fills it; no animation is chosen until then.
void AEAIController::UpdatePersonalityAnim() {}

// Stand-in: the personality animation of "Framework: Point movement,
// controller support, dispatch" fills it; nothing plays until then.
void AEAIController::StartPersonalityAnim() {}

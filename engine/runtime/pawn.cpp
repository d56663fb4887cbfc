#include "engine/runtime/pawn.h"

#include "engine/world/controller.h"

// Defined with the pawn, whose class it converts from.
AActor* AController::GetViewTarget()
{
    return Pawn ? static_cast<AActor*>(Pawn) : this;
}

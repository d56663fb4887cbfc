// Test support: a played frame seen from a fixed place the test chooses
// instead of through the player camera that follows the pawn.
#pragma once

#include "engine/world/controller.h"
#include "framework/player/player_controller.h"

// The controller views from Eye, turned to Facing, with the given field of
// view; its pawn and player camera are let go so nothing moves the view.
inline void ViewFromFixedPoint(APlayerController* Player, const FVector& Eye, const FRotator& Facing,
                               float FieldOfView)
{
    if (!Player) return;
    if (Player->IsA(AEPlayerController::StaticClass()))
        static_cast<AEPlayerController*>(Player)->PlayerCamera = nullptr;
    Player->ViewTarget = Player;
    Player->Pawn = nullptr;
    Player->Location = Eye;
    Player->Rotation = Facing;
    Player->FieldOfView = FieldOfView;
}

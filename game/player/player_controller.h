// The game's player controller.
#pragma once

#include "game/game_classes.h"

class AKVTPlayerController : public AEPlayerController
{
    DECLARE_CLASS(AKVTPlayerController, AEPlayerController, CLASS_Config, Korvath)
public:
    AKVTPlayerController() {}
};

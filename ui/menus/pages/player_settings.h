// The local player's settings as the settings pages edit them: words of the
// player's information (the control-options word, the three volumes and the
// brightness, each 0 to 100) and the flag word of the player controller's
// control-flags object. A page reaches them through the UI manager's player
// controller when it opens and keeps them while it is open.
#pragma once

#include "core/base/core_types.h"

class APlayerController;

struct PlayerSettings
{
    s32* ControlOptions = nullptr; // ControllerScheme: bits 0 to 2 are the control flags
    // The controller's control flags: AEPlayerController::PlayerFlags, whose
    // bits 0 and 1 mirror those of ControlOptions (its other bits are the
    // controller's own and are kept).
    u32* ControlFlags = nullptr;
    s32* VoiceVolume = nullptr;
    s32* MusicVolume = nullptr;
    s32* SfxVolume = nullptr;
    s32* Brightness = nullptr;
};

// The words of Player's player information and its control flags when
// Player is a framework player controller that has player information; none
// otherwise (the pages then show zeros and store nothing).
PlayerSettings FindPlayerSettings(APlayerController* Player);
// The settings of the UI manager's player controller.
PlayerSettings FindLocalPlayerSettings();

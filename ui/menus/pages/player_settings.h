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
    u32* ControlFlags = nullptr;   // bits 0 and 1 mirror those of ControlOptions
    s32* VoiceVolume = nullptr;
    s32* MusicVolume = nullptr;
    s32* SfxVolume = nullptr;
    s32* Brightness = nullptr;
};

// The words of Player's player information when Player is a framework
// player controller that has one; none otherwise (the pages then show zeros
// and store nothing). The control-flags word is never reached: nothing
// names the controller member that holds the control-flags object, so the
// control options page keeps its mirror bits in the control-options word
// alone.
PlayerSettings FindPlayerSettings(APlayerController* Player);
// The settings of the UI manager's player controller.
PlayerSettings FindLocalPlayerSettings();

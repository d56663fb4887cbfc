// UI sounds: menu pages and the HUD play their sounds by cue name or by the
// index of a menu cue. The UI manager builds the cue table once at start-up
// (UiManager::BuildUiSoundCueTable); a cue plays on the actor of the
// manager's viewport (UiManager::PlayUiSound).
#pragma once

#include "core/base/core_types.h"

// Indexes of UiManager::SoundCueNames.
enum EUiSoundCue : s32
{
    UICUE_PlayMusMainTheme = 0,
    UICUE_StopMusMainTheme = 1,
    UICUE_PlayMusCredits = 2,
    UICUE_StopMusCredits = 3,
    UICUE_Back = 4,
    UICUE_Cancel = 5,
    UICUE_Confirm = 6,
    UICUE_SelChange = 7,
    UICUE_ValueChange = 8,
    UICUE_Incorrect = 9,
    UICUE_Volume = 10,
};

// The sound slots the pages pass: effects and named cues, music cues.
constexpr u8 kUiEffectSoundSlot = 3;
constexpr u8 kUiMusicSoundSlot = 4;

// The HUD's two cues, which have no index.
constexpr const char* kLowHealthWarningCue = "LowHealthWarningLoop";
constexpr const char* kLowHealthWarningStopCue = "LowHealthWarningLoopStop";

// Every cue of the table with its sound object path, in build order; the
// first eleven in index order.
struct UiSoundCue
{
    const char* Name;
    const char* Path;
};
constexpr s32 kUiSoundCueRows = 13;
extern const UiSoundCue kUiSoundCueTable[kUiSoundCueRows];

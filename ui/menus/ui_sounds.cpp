/*
 * Fills the manager's cue map from a constant table of cue names and sound object paths, then
 * plays sounds by looking a name up in that map. BuildUiSoundCueTable has to run first, because
 * playing by index goes through SoundCueNames, whose strings are empty until then. Playing and
 * resuming both act on the actor of the manager's current viewport and do nothing while there is
 * none.
 */
#include "ui/menus/ui_sounds.h"

#include "engine/actor/actor.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "ui/menus/ui_manager.h"

// The first eleven rows must stay in EUiSoundCue order: UICUE_Confirm is 6, so row 6 must be the
// confirm cue. Two cues may share a path, as the value change and volume cues do.
const UiSoundCue kUiSoundCueTable[kUiSoundCueRows] = {
    {"Play_MusMainTheme", "HV_Music_Common.Play_Mus_Menu_Main_Theme"},
    {"Stop_MusMainTheme", "HV_Music_Common.Stop_Mus_Menu_Main_Theme"},
    {"Play_MusCredits", "HV_Music_Common.Play_Mus_Menu_Credits"},
    {"Stop_MusCredits", "HV_Music_Common.Stop_Mus_Menu_Credits"},
    {"Play_MnuBack", "HV_SFX_Menu.Play_SFX_Menu_Back"},
    {"Play_MnuCancel", "HV_SFX_Menu.Play_SFX_Menu_Cancel"},
    {"Play_MnuConfirm", "HV_SFX_Menu.Play_SFX_Menu_Confirm"},
    {"Play_MnuSelChange", "HV_SFX_Menu.Play_SFX_Menu_UpDown"},
    {"Play_MnuVallChange", "HV_SFX_Menu.Play_SFX_Menu_Volume"},
    {"Play_MnuIncorrect", "HV_SFX_Menu.Play_SFX_Menu_Incorrect"},
    {"Play_MnuVolume", "HV_SFX_Menu.Play_SFX_Menu_Volume"},
    {kLowHealthWarningCue, "HV_SFX_HUD.Play_SFX_Vessa_Health_Alarm"},
    {kLowHealthWarningStopCue, "HV_SFX_HUD.Stop_SFX_Vessa_Health_Alarm"},
};

namespace
{
constexpr u32 kUiSoundLoadFlags = 2;

// The actor of the viewport, or null while there is none.
AActor* ViewportActor(UViewport* Viewport)
{
    return Viewport ? Viewport->Actor : nullptr;
}
} // namespace

USound* UiManager::LoadUiSound(const char* Path)
{
    return LoadObject<USound>(nullptr, Path, nullptr, kUiSoundLoadFlags);
}

void UiManager::BuildUiSoundCueTable()
{
    for (s32 Index = 0; Index < kSoundCues; ++Index)
        SoundCueNames[Index] = kUiSoundCueTable[Index].Name;
    // A sound that does not load stays in the map as null.
    for (s32 Row = 0; Row < kUiSoundCueRows; ++Row)
    {
        USound* Sound = LoadUiSound(kUiSoundCueTable[Row].Path);
        // SoundCueNames has no element for rows 11 and 12, so the HUD cues take their names
        // straight from the table.
        SoundCueMap.emplace(Row < kSoundCues ? SoundCueNames[Row] : std::string(kUiSoundCueTable[Row].Name),
                            Sound);
    }
}

void UiManager::PlayUiSound(const char* Name, u8 Slot)
{
    // A table cue whose sound failed to load is found here as null and is not loaded again.
    const auto Found = SoundCueMap.find(Name);
    // A name outside the table is tried as a sound path, every time.
    USound* Sound = Found != SoundCueMap.end() ? Found->second : LoadUiSound(Name);
    if (AActor* Actor = ViewportActor(Viewport)) Actor->PlaySound(Sound, Slot);
}

void UiManager::PlayUiSoundByIndex(s32 Index, u8 Slot)
{
    PlayUiSound(SoundCueNames[Index].c_str(), Slot);
}

void UiManager::ResumeUiSounds()
{
    if (AActor* Actor = ViewportActor(Viewport)) Actor->ResumeSound();
}

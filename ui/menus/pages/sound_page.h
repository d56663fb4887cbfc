// Page 10 (0x49ea4c69), sound and brightness: four sliders of eleven steps
// (voice, music and effects volume, screen brightness). Every change is
// heard or seen at once (the audio subsystem's volume lines, the screen
// brightness factor); confirm stores the steps x 10 in the player's values,
// back puts back what was stored. Keys act on release.
#pragma once

#include "ui/menus/pages/player_settings.h"
#include "ui/menus/pages/settings_page_support.h"

class UAudioSubsystem;

// The sound and brightness page.
class PageHandler10 final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x49ea4c69;
    static constexpr s32 kRows = 4;
    static constexpr s32 kBrightnessRow = 3;
    static constexpr s32 kMaxStep = 10;
    // Slider positions 0-10 unselected, 11-21 selected.
    static constexpr s32 kSelectedOffset = 11;
    static constexpr u32 kSliderIds[kRows] = {0x4e94840b, 0xd0f011a8, 0xa7f7213e, 0x3efe7084};
    static constexpr u32 kRowLabelIds[kRows] = {0x3dd50dc4, 0x177c77b5, 0x6ec4bae7, 0xbb6cdde4};
    // Volume line of each row; -1: none (brightness).
    static constexpr s32 kSoundTypes[kRows] = {2, 4, 0, -1};
    // The effects line also drives this one.
    static constexpr s32 kSecondEffectsType = 5;

    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    // Does nothing.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyUp(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;

    // Steps from the player's values: value / 10, clamped to 0..10.
    void LoadEdited();
    void LoadStored();
    // Confirm: the edited steps become the player's values and are applied.
    void ApplyEdited();
    // Back: the stored steps are applied again. When nothing changed the
    // player's values are left as they are (a value between two steps is not
    // rounded down) and the sound and brightness follow those values.
    void RestoreStored();
    void SetSoundTypeVolume(s32 Type, s32 Volume);
    // -96 dB at 0 and below, close to 20 log10(v / 100) above (0 dB at 100).
    static float VolumeToDecibels(s32 Volume);
    bool HasChanged() const;
    void UpdateHints();
    // Slider positions (the selected row's on its selected half), and the
    // brightness preview while its row is selected.
    void UpdateSliders();

    pyrel::AutonomousAreaInstance* Sliders[kRows] = {};
    s32 SoundTypes[kRows] = {};
    s32 Edited[kRows] = {};
    s32 Stored[kRows] = {};
    PlayerSettings Player;
    UAudioSubsystem* Audio = nullptr;
    ChangeHints Hints;
    pyrel::ListElement* List = nullptr;
    ListScroller Scroller;

private:
    // The player's value word of each row, or null.
    s32* ValueOf(s32 Row) const;
    void LoadSteps(s32 (&Steps)[kRows]) const;
    // Writes the values and applies the volume lines and the brightness.
    void ApplyValues(const s32 (&Values)[kRows], bool Store);
};

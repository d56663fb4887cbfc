/*
 * Lets the player edit four values as steps and previews them on the way. Opening loads the
 * player's values into two sets of steps: Edited, which left and right move, and Stored, which
 * stays as the reference. HasChanged compares the two, and its answer picks the hints, the cue of
 * back and whether confirm does anything. Both ways out go through ApplyValues, which takes values
 * and not steps, so steps are multiplied by ten first.
 */
#include "ui/menus/pages/sound_page.h"

#include "engine/audio/audio_subsystem.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"
#include "platform/psp/render/display_list_manager.h"
#include "ui/menus/bridges.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cmath>

using namespace pyrel;

namespace
{
// 10^4.8 - 1, ln(10): the decibel curve's constants.
constexpr float kVolumeRange = 63094.734f;
constexpr float kLogTen = 2.30258509f;

// The engine's audio subsystem, reached through the level the engine stored
// in the UI manager; null without one (no sound).
UAudioSubsystem* EngineAudio()
{
    ULevel* Level = g_UiManager ? g_UiManager->Level : nullptr;
    return Level && Level->Engine ? Level->Engine->Audio : nullptr;
}

s32 ClampStep(s32 Step)
{
    // Values out of range end on a limit: 120 / 10 gives 12, held to 10, and -30 / 10 gives -3,
    // held to 0.
    return Step < 0 ? 0 : Step > PageHandler10::kMaxStep ? PageHandler10::kMaxStep : Step;
}
} // namespace

void PageHandler10::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    for (s32 Row = 0; Row < kRows; ++Row)
    {
        Sliders[Row] = FindAutonomousInstance(kSliderIds[Row], Opened);
        SoundTypes[Row] = kSoundTypes[Row];
    }
    // The order matters from here: the loads read through Player, UpdateSliders needs the list and
    // the edited steps, and UpdateHints needs both the steps and the hints found.
    Player = FindLocalPlayerSettings();
    Audio = EngineAudio();
    List = ResetSettingsList(*this);
    if (List)
        for (s32 Row = 0; Row < kRows; ++Row)
            List->AddRow(CopyLocalizedString(kRowLabelIds[Row]).c_str(), 0);
    BindSettingsScroller(*this, Scroller);
    LoadEdited();
    LoadStored();
    UpdateSliders();
    Hints.Find(*this);
    UpdateHints();
}

bool PageHandler10::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool PageHandler10::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    switch (Key->Code)
    {
    case MENUKEY_Up:
    case MENUKEY_Down:
        PlayMenuCue(UICUE_SelChange);
        UpdateSliders();
        return false;
    case MENUKEY_Left:
    case MENUKEY_Right:
    {
        const s32 Row = SelectedRow(List);
        // Without a list the row is -1, which must not index the arrays.
        if (Row < 0 || Row >= kRows) return false;
        // At either end the step stays put, but the cue still plays and the key counts as handled.
        Edited[Row] = ClampStep(Edited[Row] + (Key->Code == MENUKEY_Left ? -1 : 1));
        if (Row == kBrightnessRow)
            PlayMenuCue(UICUE_Volume);
        else
        {
            // The effects row sounds in the effects slot, the others in their own line's slot.
            PlayMenuCue(UICUE_Volume, Row == 2 ? kUiEffectSoundSlot : u8(SoundTypes[Row]));
            SetSoundTypeVolume(SoundTypes[Row], Edited[Row] * 10);
        }
        UpdateSliders();
        UpdateHints();
        return true;
    }
    case MENUKEY_Confirm:
        if (!HasChanged()) return true;
        PlayMenuCue(UICUE_Confirm);
        ApplyEdited();
        ValidateAndReturn(0);
        return true;
    case MENUKEY_Back:
        PlayMenuCue(HasChanged() ? UICUE_Cancel : UICUE_Back);
        RestoreStored();
        ValidateAndReturn(0);
        return true;
    default:
        return false;
    }
}

s32* PageHandler10::ValueOf(s32 Row) const
{
    // The order must match kSliderIds, kRowLabelIds and kSoundTypes. Row is not checked here, so
    // callers keep it within 0 to 3.
    s32* const Values[kRows] = {Player.VoiceVolume, Player.MusicVolume, Player.SfxVolume, Player.Brightness};
    return Values[Row];
}

void PageHandler10::LoadSteps(s32 (&Steps)[kRows]) const
{
    for (s32 Row = 0; Row < kRows; ++Row)
    {
        const s32* Value = ValueOf(Row);
        Steps[Row] = ClampStep(Value ? *Value / 10 : 0);
    }
}

void PageHandler10::LoadEdited()
{
    LoadSteps(Edited);
}

void PageHandler10::LoadStored()
{
    LoadSteps(Stored);
}

void PageHandler10::ApplyValues(const s32 (&Values)[kRows], bool Store)
{
    if (Store)
        for (s32 Row = 0; Row < kRows; ++Row)
            if (s32* Value = ValueOf(Row)) *Value = Values[Row];
    for (s32 Row = 0; Row < kBrightnessRow; ++Row)
        SetSoundTypeVolume(SoundTypes[Row], Values[Row]);
    GBrightnessFactor = ScreenBrightnessScale(Values[kBrightnessRow]);
}

void PageHandler10::ApplyEdited()
{
    s32 Values[kRows];
    for (s32 Row = 0; Row < kRows; ++Row)
        Values[Row] = Edited[Row] * 10;
    ApplyValues(Values, true);
}

void PageHandler10::RestoreStored()
{
    s32 Values[kRows];
    if (HasChanged())
    {
        // The values are rebuilt from steps, so a 75 loaded as step 7 is written back as 70.
        for (s32 Row = 0; Row < kRows; ++Row)
            Values[Row] = Stored[Row] * 10;
        ApplyValues(Values, true);
        return;
    }
    // Nothing changed: the values stay as they are, and the previews heard or
    // seen on the way follow them again.
    for (s32 Row = 0; Row < kRows; ++Row)
    {
        // With 75 loaded as step 7, a move to 8 and back leaves the volume line at 70 although the
        // steps match again; applying the untouched 75 corrects the line.
        const s32* Value = ValueOf(Row);
        Values[Row] = Value ? *Value : Stored[Row] * 10;
    }
    ApplyValues(Values, false);
}

void PageHandler10::SetSoundTypeVolume(s32 Type, s32 Volume)
{
    if (!Audio) return;
    const float Decibels = VolumeToDecibels(Volume);
    Audio->SetVolumeLineValue(u8(Type), Decibels);
    if (Type == 0) Audio->SetVolumeLineValue(kSecondEffectsType, Decibels);
}

float PageHandler10::VolumeToDecibels(s32 Volume)
{
    if (Volume <= 0) return -96.0f;
    // The divisor is about 1 and 8.68588 is 20 / ln(10), so this is 20 log10 of the scaled volume
    // less 96: 100 gives 0 dB, 50 about -6 dB and 10 about -20 dB. Zero has no logarithm, hence
    // the early return.
    return std::log(float(Volume) / 100.0f * kVolumeRange) * 8.68588f / (kLogTen * 0.434294f) - 96.0f;
}

bool PageHandler10::HasChanged() const
{
    for (s32 Row = 0; Row < kRows; ++Row)
        if (Edited[Row] != Stored[Row]) return true;
    return false;
}

void PageHandler10::UpdateHints()
{
    Hints.Update(HasChanged());
}

void PageHandler10::UpdateSliders()
{
    const s32 Selected = SelectedRow(List);
    for (s32 Row = 0; Row < kRows; ++Row)
    {
        AutonomousAreaInstance* Slider = Sliders[Row];
        if (!Slider) continue;
        // A position is a frame of the slider's timeline: its time is the
        // frame times the timeline's frame duration.
        const s32 FrameDuration = Slider->Link.TargetArea ? Slider->Link.TargetArea->FrameDuration : 0;
        // Step 7 stands on frame 7, or on frame 7 + 11 = 18 while its row is selected.
        Slider->OwnTime = (Edited[Row] + (Row == Selected ? kSelectedOffset : 0)) * FrameDuration;
        Slider->OwnPlaying = 0;
    }
    // Left and right on the brightness row rely on this line for their preview.
    if (Selected == kBrightnessRow) GBrightnessFactor = ScreenBrightnessScale(Edited[kBrightnessRow] * 10);
}

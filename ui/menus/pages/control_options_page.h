// Page 8 (0x63990923), the control options: two on/off options of the local
// player in a two-row list, toggled with left and right and stored, on
// confirmation, in the player's control-options word (bit 1 for row 0, bit 0
// for row 1; bit 2 is kept as it was) and mirrored into the controller's
// control-flags object. Back leaves without storing. Keys act on release.
#pragma once

#include "ui/menus/pages/player_settings.h"
#include "ui/menus/pages/settings_page_support.h"

// The control options page.
class PageHandler08 final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x63990923;
    static constexpr s32 kRows = 2;
    static constexpr s32 kFlags = 3;
    static constexpr u32 kOptionLabelIds[kFlags] = {0x1ba96db5, 0x6cae5d23, 0xe527c6bb};
    // The labels of a clear and of a set flag.
    static constexpr u32 kChoiceLabelIds[2] = {0xbb1411c6, 0xb15ac128};
    // The word's bit of each edited flag.
    static constexpr u32 kFlagBits[kFlags] = {1, 0, 2};

    // The labels, the player's words, the flags, the list rows, the scroller
    // and the hints.
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    // Confirming is the key's business here: does nothing.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyUp(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;

    // Edited flags := the word's bits 1, 0 and 2 (all clear without a player).
    void LoadFlags();
    // The edited flags into the word, and bits 0 and 1 into the control flags.
    void ApplyFlags();
    bool HasChanged() const;
    void UpdateHints();

    std::u16string OptionLabels[kFlags];
    std::u16string ChoiceLabels[2];
    u8 Edited[kFlags] = {};
    PlayerSettings Player;
    ChangeHints Hints;
    pyrel::ListElement* List = nullptr;
    ListScroller Scroller;

private:
    s32 ControlWord() const { return Player.ControlOptions ? *Player.ControlOptions : 0; }
    void ShowChoice(s32 Row);
};

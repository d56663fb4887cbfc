/*
 * Edits the player's control options on a working copy. OnOpen reads the control word into Edited
 * and builds the list rows from it; left and right flip an entry there, and confirming writes the
 * copy back through ApplyFlags. HasChanged compares the copy with the stored word, and its answer
 * drives the hints, the sounds and whether confirming is accepted.
 */
#include "ui/menus/pages/control_options_page.h"

#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"

using namespace pyrel;

void PageHandler08::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    // Three labels and flags are read but only two rows are built; the third flag travels through
    // Edited so that storing gives it back unchanged.
    for (s32 Flag = 0; Flag < kFlags; ++Flag)
        OptionLabels[Flag] = CopyLocalizedString(kOptionLabelIds[Flag]);
    for (s32 Choice = 0; Choice < 2; ++Choice)
        ChoiceLabels[Choice] = CopyLocalizedString(kChoiceLabelIds[Choice]);
    Player = FindLocalPlayerSettings();
    // Needs Player from the line above and must come before the rows, because ShowChoice picks its
    // text from Edited.
    LoadFlags();
    List = ResetSettingsList(*this);
    if (List)
        for (s32 Row = 0; Row < kRows; ++Row)
        {
            List->AddRow(OptionLabels[Row].c_str(), 0);
            List->SetCellText(Row, 0, OptionLabels[Row].c_str());
            ShowChoice(Row);
        }
    BindSettingsScroller(*this, Scroller);
    Hints.Find(*this);
    UpdateHints();
}

bool PageHandler08::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool PageHandler08::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    switch (Key->Code)
    {
    case MENUKEY_Confirm:
        // Confirming with nothing changed is refused: the page stays open and only the sound
        // answers.
        if (!HasChanged())
        {
            PlayMenuCue(UICUE_Incorrect);
            return true;
        }
        PlayMenuCue(UICUE_Confirm);
        ApplyFlags();
        ValidateAndReturn(0);
        return true;
    case MENUKEY_Back:
        PlayMenuCue(HasChanged() ? UICUE_Cancel : UICUE_Back);
        ValidateAndReturn(0);
        return true;
    case MENUKEY_Left:
    case MENUKEY_Right:
    {
        const s32 Row = SelectedRow(List);
        // With no valid row selected nothing is flipped and no sound plays.
        if (Row < 0 || Row >= kRows) return false;
        Edited[Row] = !Edited[Row];
        ShowChoice(Row);
        PlayMenuCue(UICUE_ValueChange);
        UpdateHints();
        return true;
    }
    case MENUKEY_Up:
    case MENUKEY_Down:
        PlayMenuCue(UICUE_SelChange);
        return false;
    default:
        return false;
    }
}

void PageHandler08::LoadFlags()
{
    // A word of 5 (binary 101) gives Edited = {0, 1, 1}, from bits 1, 0 and 2.
    const s32 Word = ControlWord();
    for (s32 Flag = 0; Flag < kFlags; ++Flag)
        Edited[Flag] = u8((Word >> kFlagBits[Flag]) & 1);
}

void PageHandler08::ApplyFlags()
{
    if (!Player.ControlOptions) return;
    // Starts from the stored word so that bits outside kFlagBits survive. With a word of 5 and row
    // 0 switched on, bit 1 is set and 7 is stored; the control flags then get 3 in their low two
    // bits and keep the rest.
    s32 Word = *Player.ControlOptions;
    for (s32 Flag = 0; Flag < kFlags; ++Flag)
        Word = Edited[Flag] ? Word | (1 << kFlagBits[Flag]) : Word & ~(1 << kFlagBits[Flag]);
    *Player.ControlOptions = Word;
    if (Player.ControlFlags) *Player.ControlFlags = (*Player.ControlFlags & ~3u) | (u32(Word) & 3u);
}

bool PageHandler08::HasChanged() const
{
    // Compares with the stored word rather than remembering key presses, so flipping a row twice
    // counts as no change.
    const s32 Word = ControlWord();
    for (s32 Flag = 0; Flag < kFlags; ++Flag)
        if (Edited[Flag] != ((Word >> kFlagBits[Flag]) & 1)) return true;
    return false;
}

void PageHandler08::UpdateHints()
{
    Hints.Update(HasChanged());
}

void PageHandler08::ShowChoice(s32 Row)
{
    if (List) List->SetCellText(Row, 1, ChoiceLabels[Edited[Row] ? 1 : 0].c_str());
}

/*
 * Edits a short name held in a text element, with the blinking cursor kept as the last character
 * of that same text. Key buttons arrive in OnActivate and keyboard characters in OnTyped; both end
 * in AppendCharacter or RemoveCharacter, which read the text back into Buffer, change it and write
 * it out. Tick blinks the cursor through the same two methods. CursorShown must match the text, or
 * a letter would be stripped in place of the cursor. OnSetFocus separately keeps the links of the
 * three special buttons in step with the column last visited.
 */
#include "ui/menus/pages/name_entry_page.h"

#include "platform/host/media/psp_ctrl.h"
#include "platform/psp/save/save_game_device.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/text/ui_string_table.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <string>

using namespace pyrel;

namespace
{
constexpr u32 kKeyDelete = 49;

// A row of keys above a special button: visiting either key sets the
// button's column; the column's row gives the button's up and down links.
struct KeyColumn
{
    u32 Up;
    u32 Down;
    s32 Column;
};
// The last Up is the delete key itself, and 0x4dbd0b28 is also the Down of the delete row, so a
// focus on that key sets column 5 for OK and for delete at once.
constexpr KeyColumn kOkColumns[] = {{0x1d6130c3, 0x3dd7ffa7, 2},
                                    {0x6b2849be, 0xa3b36a04, 3},
                                    {0x30c04fcf, 0xd4b45a92, 4},
                                    {0x3dbe79b1, 0x4dbd0b28, 5}};
constexpr KeyColumn kDeleteColumns[] = {{0xe099e5ed, 0x4dbd0b28, 5}};
constexpr KeyColumn kSpaceColumns[] = {
    {0x979ed57b, 0x3aba3bbe, 6}, {0x0721c8ea, 0xaa05262f, 7}, {0x7026f87c, 0xdd0216b9, 8}};

struct KeyGroup
{
    const KeyColumn* Rows;
    s32 Count;
};
// The order OK, delete, space is shared with Buttons in OnSetFocus and with the Columns member;
// change them together.
constexpr KeyGroup kKeyGroups[3] = {{kOkColumns, 4}, {kDeleteColumns, 1}, {kSpaceColumns, 3}};

void EnableButton(InteractiveBehaviour* Button, bool On)
{
    if (Button) Button->SetEnabled(On);
}

// The first character a key button shows: its replacement text when it has
// one, else its own label; 0 when it shows none.
char16_t KeyCharacter(InteractiveBehaviour* Key)
{
    Element* Placed = GetInstanceElement(Key);
    // Checked before the cast below, which is valid just for the kinds in this range. A missing
    // element counts as kind -1.
    const s32 Kind = Placed ? Placed->GetKind() : -1;
    if (Kind < ELEMENT_AreaInstance || Kind > ELEMENT_RadioButtonInstance) return 0;
    const auto* Instance = static_cast<const AreaInstance*>(Placed);
    const char16_t* Text =
        Instance->ResolvedText ? Instance->ResolvedText->Text.CStr() : Instance->Text.CStr();
    return Text ? Text[0] : 0;
}
} // namespace

std::u16string PageHandler21::EditText() const
{
    const char16_t* Text = Edit ? Edit->Text.CStr() : nullptr;
    return Text ? std::u16string(Text) : std::u16string();
}

void PageHandler21::SetEditText(const std::u16string& Text)
{
    ShowElementText(Edit, Text.c_str());
}

void PageHandler21::SetButtonsEnabled(bool On)
{
    EnableButton(OkButton, On);
    EnableButton(DeleteKey, On);
    EnableButton(SpaceKey, On);
    ShowInstance(EmptyHint, !On);
    ShowInstance(NamePresent, On);
}

void PageHandler21::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    CursorShown = false;
    Full = false;
    BlinkTime = 0;
    Element* Text = GetInstanceElement(FindElement(kEditTextId, Page));
    Edit = Text && Text->GetKind() == ELEMENT_Text ? static_cast<TextElement*>(Text) : nullptr;
    SetEditText(std::u16string());
    OkButton = AsInteractive(FindElement(kOkButtonId, Page));
    EnableButton(OkButton, false);
    DeleteKey = AsInteractive(FindElement(kDeleteKeyId, Page));
    SpaceKey = AsInteractive(FindElement(kSpaceKeyId, Page));
    SetTickable(0, &Focus);
    Focus.Init(this);
    // These are the columns of the first row of each group. A value that no row of the group has
    // would leave that button's links unset.
    Columns[0] = 2;
    Columns[1] = 5;
    Columns[2] = 6;
    EmptyHint = FindElement(kEmptyHintId, Page);
    NamePresent = FindElement(kNamePresentId, Page);
    ShowInstance(EmptyHint, true);
    ShowInstance(NamePresent, false);
    // Needs the three buttons and both hints bound above, since it switches all of them.
    SetButtonsEnabled(false);
    // Called directly to set the first links and hide the OK mark. OK is already disabled here, so
    // delete's down link starts at its row's own key.
    OnSetFocus(AsInteractive(FindElement(kFirstKeyId, Page)));
}

bool PageHandler21::ShowsFocusHighlight(ElementBehaviour* Instance)
{
    return Instance && Instance == OkButton;
}

bool PageHandler21::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    switch (Key->Code)
    {
    case UIKEY_Character:
        return OnTyped(Key->Unit);
    case UIKEY_Backspace:
        return OnTyped(host::kTypedBackspace);
    case kKeyDelete:
        if (DeleteKey && DeleteKey->IsEnabled())
        {
            PlayMenuCue(UICUE_ValueChange);
            return OnActivate(DeleteKey);
        }
        PlayMenuCue(UICUE_Incorrect);
        return false;
    case MENUKEY_Back:
        // Leaves without touching the profile; the typed name is dropped.
        ValidateAndReturn(0);
        PlayMenuCue(UICUE_Back);
        return false;
    case MENUKEY_Up:
    case MENUKEY_Down:
    case MENUKEY_Left:
    case MENUKEY_Right:
        PlayMenuCue(UICUE_SelChange);
        return false;
    default:
        return false;
    }
}

bool PageHandler21::OnActivate(InteractiveBehaviour* Behaviour)
{
    if (!Behaviour) return true;
    if (Behaviour == OkButton)
    {
        // The cursor is part of the text, so it has to go before the text is read, or "ANN_" would
        // be stored. A full name shows no cursor and needs no strip.
        if (CursorShown) RemoveCharacter(true);
        // Both programs: the front end, where profiles are made, runs in
        // either of them.
        FPlayerProfileAccess* Profile = GFindPlayerProfile ? GFindPlayerProfile() : nullptr;
        if (!Profile) return false;
        std::string Narrow;
        // One byte per UTF-16 unit: u'A' (0x0041) is stored as 0x41.
        for (char16_t Unit : EditText())
            Narrow.push_back(char(Unit));
        FPlayerProfileValues Values{};
        // Read first, so that writing the whole set back changes the name alone.
        Profile->Read(Values);
        Values.Name = FString(Narrow.c_str());
        Profile->Write(Values);
        ValidateAndReturn(0);
        PlayMenuCue(UICUE_Confirm);
        // Has to be set before the child opens: the save-data page reads the parameter in its
        // OnOpen and picks its first step from it.
        if (g_UiManager) g_UiManager->PageParameter = SDP_CreateProfileClosingBelow;
        OpenChildPage(SaveDataPageHandler::kPageId, false, false);
    }
    else if (Behaviour == DeleteKey)
    {
        PlayMenuCue(UICUE_ValueChange);
        RemoveCharacter(false);
    }
    else if (Behaviour == SpaceKey)
    {
        PlayMenuCue(UICUE_ValueChange);
        AppendCharacter(u' ', false);
    }
    else
    {
        PlayMenuCue(UICUE_ValueChange);
        // A key without a label types nothing.
        if (const char16_t Character = KeyCharacter(Behaviour)) AppendCharacter(Character, false);
    }
    return true;
}

bool PageHandler21::OnTyped(char16_t Unit)
{
    // The cursor character '_' is in neither range, so it cannot be typed into the name.
    const bool Letter = (Unit >= u'A' && Unit <= u'Z') || (Unit >= u'a' && Unit <= u'z');
    const bool Digit = Unit >= u'0' && Unit <= u'9';
    // Delete and space as their keys: refused while the name is empty.
    InteractiveBehaviour* Button = Unit == host::kTypedBackspace ? DeleteKey
                                   : Unit == u' '                ? SpaceKey
                                                                 : nullptr;
    if (Button && !Button->IsEnabled())
    {
        PlayMenuCue(UICUE_Incorrect);
        return true;
    }
    if (Button)
        OnActivate(Button);
    else if (Letter || Digit)
    {
        PlayMenuCue(UICUE_ValueChange);
        AppendCharacter(Unit, false);
    }
    else
        return false;
    // OK is enabled just while the name has a character, so a Backspace that empties the name
    // leaves the focus where it is.
    if (OkButton && OkButton->IsEnabled() && Page) Page->SetFocus(OkButton);
    return true;
}

// Takes the cursor off, adds the character and puts the cursor back: "AB_" plus 'C' becomes
// "ABC_". With seven allowed, "ABCDEF_" plus 'G' becomes "ABCDEFG", which is full, has no cursor
// and gives OK the focus.
void PageHandler21::AppendCharacter(char16_t Character, bool IsCursor)
{
    if (Full) return;
    RemoveCharacter(true);
    Buffer = EditText();
    Buffer.push_back(Character);
    // A blink changes neither Full nor the buttons, so a lone cursor still counts as an empty
    // name.
    if (IsCursor)
        CursorShown = true;
    else
    {
        Full = s32(Buffer.size()) == MaxLength;
        SetButtonsEnabled(true);
        if (Full)
        {
            if (OkButton && Page) Page->SetFocus(OkButton);
        }
        else
        {
            Buffer.push_back(kCursor);
            CursorShown = true;
        }
    }
    BlinkTime = 0;
    SetEditText(Buffer);
}

// With CursorOnly just the cursor goes: "AB_" becomes "AB". Otherwise the last letter goes too and
// the cursor returns: "AB_" or "AB" becomes "A_", and "A_" becomes "_" with the buttons disabled.
void PageHandler21::RemoveCharacter(bool CursorOnly)
{
    Buffer = EditText();
    if (CursorShown)
    {
        // Only the cursor is there, so there is no letter to delete.
        if (Buffer.size() == 1 && !CursorOnly) return;
        if (!Buffer.empty()) Buffer.pop_back();
    }
    else if (Buffer.empty())
        return;
    if (!CursorOnly && !Buffer.empty()) Buffer.pop_back();
    if (Buffer.empty()) SetButtonsEnabled(false);
    // Measured before the cursor is added back: six letters and the cursor also make seven
    // characters, but are not a full name.
    Full = s32(Buffer.size()) == MaxLength;
    if (!CursorOnly) Buffer.push_back(kCursor);
    CursorShown = !CursorOnly;
    BlinkTime = 0;
    SetEditText(Buffer);
}

void PageHandler21::Tick(s32 Elapsed)
{
    if (!AnimationPlaying && !Full)
    {
        BlinkTime += u32(Elapsed);
        // Both edit methods set BlinkTime to 0, so typing restarts the period. With ticks of 100
        // ms the cursor changes on the sixth, at 600, because 500 is not yet above the limit.
        if (BlinkTime > u32(BlinkPeriod))
        {
            if (CursorShown)
                RemoveCharacter(true);
            else
            {
                AppendCharacter(kCursor, true);
                CursorShown = true;
            }
        }
    }
    PageHandler::Tick(Elapsed);
}

bool PageHandler21::OnSetFocus(InteractiveBehaviour* Behaviour)
{
    const u32 Focused = Behaviour ? Behaviour->Id : 0;
    InteractiveBehaviour* Buttons[3] = {OkButton, DeleteKey, SpaceKey};
    // All three buttons are relinked on each focus change, not just the one whose column moved,
    // because delete's down link also depends on whether OK is enabled. Example: a focus on
    // 0x6b2849be sets OK's column to 3, so OK leads up to that key and down to 0xa3b36a04.
    for (s32 Group = 0; Group < 3; ++Group)
    {
        const KeyGroup& Keys = kKeyGroups[Group];
        for (s32 Row = 0; Row < Keys.Count; ++Row)
            if (Focused && (Keys.Rows[Row].Up == Focused || Keys.Rows[Row].Down == Focused))
                Columns[Group] = Keys.Rows[Row].Column;
        InteractiveBehaviour* Button = Buttons[Group];
        if (!Button) continue;
        for (s32 Row = 0; Row < Keys.Count; ++Row)
        {
            if (Keys.Rows[Row].Column != Columns[Group]) continue;
            u32 Down = Keys.Rows[Row].Down;
            // Below the delete key's row lies OK while it can take the focus.
            if (Group == 1 && OkButton && OkButton->IsEnabled()) Down = kOkButtonId;
            // The ids and the pointers describe the same links and have to be written together.
            Button->NeighbourIds[FOCUS_Up] = Keys.Rows[Row].Up;
            Button->NeighbourIds[FOCUS_Down] = Down;
            Button->Neighbours[FOCUS_Up] = AsInteractive(FindElement(Keys.Rows[Row].Up, Page));
            Button->Neighbours[FOCUS_Down] = AsInteractive(FindElement(Down, Page));
        }
    }
    ShowInstance(FindElement(kOkFocusMarkId, Page), Behaviour && Behaviour == OkButton);
    return false;
}

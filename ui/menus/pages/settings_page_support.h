// What the settings pages share: the LIST 0xdcfd0737 of their rows with its
// two columns (label and value) and its scroller, the back hint shown while
// nothing changed and the two change hints shown while something did, and
// the key codes they react to.
#pragma once

#include "ui/menus/highlights.h"

#include <string>

namespace pyrel
{
class ElementBehaviour;
class ListElement;
} // namespace pyrel

constexpr u32 kSettingsListId = 0xdcfd0737;
constexpr u32 kSettingsLabelColumn = 0x063dfddd;
constexpr u32 kSettingsValueColumn = 0x0c2e4deb;
constexpr u32 kBackHintId = 0xf4d13ef7;
constexpr u32 kChangeHintIds[2] = {0x8ab19254, 0x3900180d};

// UI key codes of the pages.
enum EMenuKeyCode : u32
{
    MENUKEY_Left = 37,
    MENUKEY_Up = 38,
    MENUKEY_Right = 39,
    MENUKEY_Down = 40,
    MENUKEY_Confirm = 47,
    MENUKEY_Back = 50,
    MENUKEY_Start = 52,
};

// Shows or hides an instance; nothing for a null one.
void ShowInstance(pyrel::ElementBehaviour* Instance, bool Shown);
// A copy of the localised string of the strings table (an unresolved one is
// empty): the handler keeps it while the ring buffers move on.
std::u16string CopyLocalizedString(u32 StringId);

struct ChangeHints
{
    // Looks the three hints up in the handler's page.
    void Find(const PageHandler& Handler);
    // The back hint while unchanged, the change hints while changed.
    void Update(bool Changed);

    pyrel::ElementBehaviour* Back = nullptr;
    pyrel::ElementBehaviour* Change[2] = {};
};

// The page's settings list, cleared and given its two columns; null when the
// page has none.
pyrel::ListElement* ResetSettingsList(const PageHandler& Handler);
// Binds the scroller to the settings list and the page's two highlights and
// puts it in tickable slot 0.
void BindSettingsScroller(PageHandler& Handler, ListScroller& Scroller);
// The list's selected row, or -1 without a list.
s32 SelectedRow(const pyrel::ListElement* List);
// Plays a UI cue by index in the effects slot (or another slot).
void PlayMenuCue(s32 Cue, u8 Slot = 3);

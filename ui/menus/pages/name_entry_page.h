// Page 21, the on-screen keyboard on which the player types a profile name
// of up to seven characters: a grid of key buttons, delete, space and OK,
// and a text showing the name with a blinking '_' cursor. OK stores the name
// as the local player's profile name (in both programs) and starts the
// save-data page's profile creation. The special buttons' up and down links
// follow the key last visited in the row of keys above each of them.
#pragma once

#include "ui/menus/highlights.h"

#include <string>

namespace pyrel
{
class TextElement;
}

// The name entry page (on-screen keyboard).
class PageHandler21 final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xe8555d33;
    static constexpr u32 kEditTextId = 0x786b81de;
    static constexpr u32 kSpaceKeyId = 0xe8b3ee3e;
    static constexpr u32 kOkButtonId = 0xb48ce802;
    static constexpr u32 kDeleteKeyId = 0x3dbe79b1;
    static constexpr u32 kEmptyHintId = 0x74b066e9;
    static constexpr u32 kNamePresentId = 0xedb93753;
    static constexpr u32 kOkFocusMarkId = 0xa32bbe92;
    static constexpr u32 kFirstKeyId = 0xd3d99e8b;
    static constexpr char16_t kCursor = u'_';

    bool OnSetFocus(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    // Only the OK button shows the focus highlight.
    bool ShowsFocusHighlight(pyrel::ElementBehaviour* Instance) override;
    // The cursor blinks while the name is not full.
    void Tick(s32 Elapsed) override;
    // The desk's keyboard types the name: letters and digits are added,
    // Backspace deletes one character.
    bool TakesTypedText() override { return true; }

    void AppendCharacter(char16_t Character, bool IsCursor);
    void RemoveCharacter(bool CursorOnly);
    // OK, delete and space enabled or not; the empty-name hint shown while
    // off, the name-present marker while on.
    void SetButtonsEnabled(bool On);
    // The name as shown (with a shown cursor).
    std::u16string EditText() const;

    s32 MaxLength = 7;
    s32 BlinkPeriod = 500;
    FocusHighlight Focus;
    bool CursorShown = false;
    bool Full = false;
    u32 BlinkTime = 0;
    pyrel::TextElement* Edit = nullptr;
    std::u16string Buffer;
    pyrel::InteractiveBehaviour* SpaceKey = nullptr;
    pyrel::InteractiveBehaviour* OkButton = nullptr;
    pyrel::InteractiveBehaviour* DeleteKey = nullptr;
    // Last column visited in the key rows above OK, delete and space.
    s32 Columns[3] = {2, 5, 6};
    pyrel::ElementBehaviour* EmptyHint = nullptr;
    pyrel::ElementBehaviour* NamePresent = nullptr;

private:
    void SetEditText(const std::u16string& Text);
    // A character typed on the keyboard (or Backspace): edits the name as
    // the keys would, then gives OK the focus so that Enter confirms.
    bool OnTyped(char16_t Unit);
};

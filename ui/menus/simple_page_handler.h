// The shared message box: a title, a body and up to three buttons whose
// captions come from the strings table. It reports the button it was
// closed with (EMessageBoxResult). Serves the five message-box pages.
#pragma once

#include "ui/menus/highlights.h"
#include "ui/menus/page_handler.h"

namespace pyrel
{
class TextElement;
}

class SimplePageHandler : public PageHandler
{
public:
    static constexpr u32 kFirstButtonId = 0xe156edf5;
    static constexpr u32 kSecondButtonId = 0xea6caa6f;
    static constexpr u32 kThirdButtonId = 0xcc2b20f0;
    static constexpr u32 kTitleId = 0x9bfb088a;
    static constexpr u32 kBodyId = 0x99b345d5;
    static constexpr s32 kCaptionCodes = 7;
    // Button layouts.
    enum : s32
    {
        LAYOUT_None = 0,
        LAYOUT_Middle = 1,
        LAYOUT_Outer = 2,
    };

    // The base opening, then the buttons, the two texts and the focus
    // highlight (tickable slot 0).
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    // Result from the button, confirm cue, validation; answers true.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    // Left and right play the selection cue; answers false.
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;

    // Shows the title (may be null) and text instead of their localised
    // strings, lays out the buttons for the caption codes (0: none) and
    // captions them.
    void SetMessage(const char16_t* Title, const char16_t* Text, s32 Caption1, s32 Caption2, s32 Caption3,
                    s32 Focus);
    // Middle button alone (1), the two outer ones (2) with Focus 1 on the
    // first and 0 or 3 on the third, or none (0); the page then chooses its
    // default focus again.
    void SetButtonLayout(s32 Layout, s32 Focus);
    // The localised caption of codes 1 to 7, else null.
    static const char16_t* GetButtonCaption(s32 Code);

    pyrel::AreaInstance* ButtonAreas[3] = {}; // first, second, third
    u32 Reserved = 0;
    pyrel::TextElement* Title = nullptr;
    pyrel::TextElement* Body = nullptr;
    pyrel::InteractiveBehaviour* FirstButton = nullptr;
    pyrel::InteractiveBehaviour* ThirdButton = nullptr;
    pyrel::InteractiveBehaviour* SecondButton = nullptr;
    FocusHighlight Highlight;
};

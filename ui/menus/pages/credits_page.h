// Page 13, the credits: the text of the current language comes from a UI
// scene of its own ("hv_credits_<ext>.pyb", one string a line), loaded while
// the page is open; two text elements take chunks of 16 lines in turn and
// scroll up at 40 pixels a second, each chunk placed below the other as it
// comes up. The credits theme plays meanwhile; the end of the text or back
// brings the main theme back and closes the page.
#pragma once

#include "ui/menus/page_handler.h"

namespace pyrel
{
class StringTable;
}

class CreditsPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x0b9b832e;
    static constexpr u32 kTextIds[2] = {0x56ead981, 0xcfe3883b};
    static constexpr s32 kLinesPerChunk = 16;
    static constexpr s32 kChunkGap = 4;     // pixels
    static constexpr s32 kScrollSpeed = 40; // pixels a second
    // The centre of the pages' 640-wide screen: each chunk's box is centred
    // on it, so its centred lines sit in the middle whatever the box's width.
    static constexpr s16 kTextX = 320;
    static constexpr s16 kStartY = 272; // the bottom of the screen
    static constexpr s32 kKeepPosition = -999;

    // The scene goes with its slot when the page becomes inactive.
    ~CreditsPageHandler() override = default;
    // Nothing validates the page.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    // Back asks to leave (on the next tick).
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void Tick(s32 Elapsed) override;
    // Unloads the credits scene.
    bool OnPageDeactivated() override;

    // Up to 16 lines from the next line, each ended by a line feed, into the
    // inactive element; with Peek nothing changes.
    void FillNextChunk(bool Peek);
    // Element I's box centred on kTextX with its top at Y; nothing for
    // kKeepPosition.
    void PlaceElement(s32 I, s32 Y);
    void MoveElement(s32 I, s32 Dy);
    // Top and bottom of element I; zeros without one.
    void GetElementSpan(s32 I, s32& Top, s32& Bottom) const;

    s32 SceneSlot = -1;
    const pyrel::StringTable* Lines = nullptr;
    s32 LineCount = 0;
    s32 NextLine = 0;
    pyrel::ElementBehaviour* TextInstances[2] = {};
    pyrel::Element* Texts[2] = {};
    u8 Active = 0;
    u8 LeaveRequested = 0;
    float ScrollAccumulator[2] = {};
    s32 LastStep[2] = {};
};

// Highlights that follow a selection with a cross-fade: two autonomous
// instances of the page, the new highlight at the current place and the
// fading highlight at the previous one, whose alpha follows the fade (1 when
// the selection moves, down to 0 over 350 ms). A draw hook on both places
// them just before they draw. ListScroller follows the selected row of a
// LIST; FocusHighlight the focused instance of the page.
#pragma once

#include "ui/menus/page_handler.h"
#include "ui/pyrel/base/ui_object.h"

namespace pyrel
{
class InteractiveBehaviour;
}

class HighlightPair : public Tickable
{
public:
    static constexpr float kFadeMs = 350.0f;

    // The draw hook of both highlights; the user value is the pair.
    static void OnDrawHighlight(pyrel::AutonomousAreaInstance* Instance, uintptr_t UserValue);

    pyrel::AutonomousAreaInstance* NewHighlight = nullptr;
    pyrel::AutonomousAreaInstance* FadingHighlight = nullptr;
    PageHandler* Handler = nullptr;
    pyrel::UiPoint NewPosition;
    pyrel::UiPoint OldPosition;
    float Fade = 0.0f;

protected:
    ~HighlightPair() = default;
    // The page's autonomous instance Id with the draw hook installed; null
    // when the page lacks it.
    pyrel::AutonomousAreaInstance* BindHighlight(u32 Id);
    // The fading highlight takes the new one's state and shows fully.
    void StartCrossFade();
    void DecayFade(s32 Elapsed);
    // The new highlight's alpha is cleared while this is set.
    virtual bool HidesNewHighlight() const { return false; }
};

class ListScroller final : public HighlightPair
{
public:
    // Binds the LIST instance with the id in the handler's page.
    void Init(PageHandler* InHandler, u32 ListId);
    // The page's instance Id as the new-row highlight / the fading highlight.
    void BindFirstArrow(u32 Id);
    void BindSecondArrow(u32 Id);
    // Follows the selected row; the fade decays.
    void Tick(s32 Elapsed) override;

    // The place of Row: the list's position plus the rows before it from
    // the first visible one, times the row pitch along the list's axis.
    pyrel::UiPoint RowPosition(s32 Row) const;

    s32 LastRow = -2;
    pyrel::UiPoint LastPosition{-1, -1};
    pyrel::ListElement* List = nullptr;
    pyrel::ElementBehaviour* ListInstance = nullptr;
};

class FocusHighlight final : public HighlightPair
{
public:
    static constexpr u32 kNewFocusHighlightId = 0x33fc3215;
    static constexpr u32 kFadingHighlightId = 0xaaf563af;

    // Binds the page's two highlights; hidden until the first focus.
    void Init(PageHandler* InHandler);
    // Follows the page's focused instance; the fade decays.
    void Tick(s32 Elapsed) override;

    pyrel::InteractiveBehaviour* LastFocus = nullptr;
    bool Hidden = false;

private:
    bool HidesNewHighlight() const override { return Hidden; }
};

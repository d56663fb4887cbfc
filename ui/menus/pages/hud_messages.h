// The HUD's two text components. The message box opens with an animation,
// shows a text for a time that grows with its length (or a given time, or
// until closed), may pause the game until the player confirms, scrolls
// texts of six lines or more line by line and closes with an animation. The
// caption shows a text for a fixed time, optionally under the current
// chapter's title. Both are embedded in the HUD page handler and ticked from
// its slots; every element they lack is skipped.
// Costs: a tick is a few field updates; a shown text is measured once per
// tick while the box is open.
#pragma once

#include "ui/menus/page_handler.h"

namespace pyrel
{
class TextElement;
}

class HudPageHandler;

class HudMessageBox final : public Tickable
{
public:
    static constexpr u32 kBoxId = 0x864c51c0;
    static constexpr u32 kTextId = 0x032d4297;
    static constexpr u32 kContinuePromptId = 0x71295703;
    static constexpr s32 kFrameCount = 11;
    // Texts of more lines than this scroll.
    static constexpr s32 kVisibleLines = 5;

    // Binds the box of the HUD's page: hides it, empties and centres its
    // text, finds the continue prompt.
    void Init(HudPageHandler* InHud, pyrel::ElementBehaviour* InBox, pyrel::AutonomousAreaInstance* InArea,
              pyrel::TextElement* InText, s32 Frames);
    // DurationSeconds 0: the base time plus the time per character; below
    // 0: until closed; else that many seconds. A and B are not used.
    void Show(const char* Text, s32 Position, s32 DurationSeconds, bool Pause, s32 A, s32 B);
    // The box is held open while either position's request is set.
    void Open(bool Animate, s32 Position);
    void Close(bool Animate, s32 Position);
    void Tick(s32 Elapsed) override;
    // Hides the box once its closing part has played. The runtime has no
    // after-refresh callback: it runs after every refresh the HUD makes of
    // the area and at the start of every tick, after the runtime advanced it.
    void CheckClosed();

    HudPageHandler* Hud = nullptr;
    pyrel::ElementBehaviour* Box = nullptr;
    pyrel::AutonomousAreaInstance* Area = nullptr;
    pyrel::TextElement* Text = nullptr;
    pyrel::ElementBehaviour* ContinuePrompt = nullptr;
    s32 FrameCount = kFrameCount;
    bool OpenRequests[2] = {};
    s32 PromptCountdown = -1; // ms; -1 when the message does not pause
    float LineTime = 0.0f;    // ms per line while scrolling
    float ScrollDelay = 0.0f; // ms
    float ScrollPosition = 0.0f;
    s32 Remaining = 0; // ms; -1 until closed, 0 due to close

private:
    void RefreshArea();
    // The text's vertical alignment: 0 top, 1 centred.
    void AlignText(s32 VerticalAlign);
};

class HudCaption final : public Tickable
{
public:
    static constexpr u32 kCaptionId = 0x6315c42d;

    // Binds the caption of the HUD's page and shows the blank text.
    void Init(HudPageHandler* InHud);
    // A null or empty text hides the caption. With WithChapter the current
    // chapter's title and a line break come first.
    void Show(bool WithChapter, const char* Text);
    void Hide();
    void Tick(s32 Elapsed) override;

    HudPageHandler* Hud = nullptr;
    pyrel::ElementBehaviour* Caption = nullptr;
    pyrel::AutonomousAreaInstance* Area = nullptr;
    bool Shown = false;
    bool Target = false;
    s32 Remaining = -1; // ms; -1 none

private:
    // The blank text as the area's own text.
    void ShowBlank();
};

// The localised text every empty text area of the HUD shows.
const char16_t* GetHudBlankText();

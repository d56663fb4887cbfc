/*
 * Shows timed messages and captions on the HUD and pauses the game for a message that asks for it.
 * Show fills in the text, sets the countdowns and opens the area; ticks then count down, reveal
 * the continue prompt, scroll long text and start the closing part, after which CheckClosed hides
 * the box. Pausing passes through the page handler, which also sends the controller its SetPause
 * event. Init comes first and expects the page handler's Config to be filled.
 */
#include "ui/menus/pages/hud_messages.h"

#include "core/object/object.h"
#include "core/text/localize.h"
#include "engine/actor/map_list.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace pyrel;

namespace
{
constexpr u32 kHudBlankTextId = 0x2e552a7f;
// Line time: this many characters' display time per line.
constexpr s32 kCharactersPerLine = 25;

// Shared by both HUD handlers: the pause prompt plays its opening only when
// a pause starts.
bool GHudWasPaused = false;

struct HudTextLines
{
    s32 Count = 0;
    float Height = 0.0f; // a line and the spacing after it, pixels
};

// The text's lines as the runtime lays them out.
HudTextLines MeasureHudText(TextElement& Text)
{
    TextLayoutState Params;
    Text.FillLayoutParams(Params);
    UiWideString Work;
    Work.Set(Text.GetShownText());
    HudTextLines Lines;
    Lines.Count = Text.CountLayoutLines(Work);
    Lines.Height = Params.FontHeight + float(Params.LineSpacing);
    return Lines;
}
} // namespace

const char16_t* GetHudBlankText()
{
    return GetLocalizedString({kUiStringTableId, kHudBlankTextId});
}

void HudMessageBox::Init(HudPageHandler* InHud, ElementBehaviour* InBox, AutonomousAreaInstance* InArea,
                         TextElement* InText, s32 Frames)
{
    Hud = InHud;
    Box = InBox;
    Area = InArea;
    Text = InText;
    FrameCount = Frames;
    if (Box) Box->SetVisible(false);
    AlignText(TEXTVALIGN_Center);
    if (Text) Text->SetTextUtf8("");
    OpenRequests[0] = OpenRequests[1] = false;
    ContinuePrompt = PageHandler::FindElement(kContinuePromptId, Hud->Page);
    // A fixed 25 characters' worth, whatever a line really holds: 40 ms each make 1000 ms a line.
    // Later config changes do not reach it.
    LineTime = float(kCharactersPerLine * Hud->Config.MessagePerCharMs);
}

void HudMessageBox::AlignText(s32 VerticalAlign)
{
    if (Text) Text->SetAlignment(Text->GetHAlign(), VerticalAlign);
}

void HudMessageBox::RefreshArea()
{
    if (!Area) return;
    Area->MarkChanged();
    CheckClosed();
}

void HudMessageBox::CheckClosed()
{
    // Closed means stopped at or past frame FrameCount: with 11 frames of duration 30 that is 330,
    // while a box opened without animation rests at 300 and stays.
    if (!Area || Area->OwnPlaying || Area->OwnTime < FrameCount * HudFrameDuration(Area)) return;
    if (!Box || !Box->IsVisible()) return;
    Box->SetVisible(false);
    RequestHudRedraw();
}

void HudMessageBox::Show(const char* Message, s32 Position, s32 DurationSeconds, bool Pause, s32 A, s32 B)
{
    (void)A;
    (void)B;
    const HudConfig& Config = Hud->Config;
    // strlen counts bytes, so a non-ASCII letter in UTF-8 counts more than once. With a base of
    // 2000, 50 per character and 40 characters the time is 4000 ms.
    const s32 Characters = Message ? s32(std::strlen(Message)) : 0;
    if (DurationSeconds == 0)
        Remaining = Config.MessageBaseMs + Config.MessagePerCharMs * Characters;
    else if (DurationSeconds < 0)
        Remaining = -1;
    else
        Remaining = DurationSeconds * 1000;
    if (Text) Text->SetTextUtf8(Characters ? Message : "");
    PromptCountdown = Pause ? Config.MessagePromptDelayMs : -1;
    if (ContinuePrompt) ContinuePrompt->SetVisible(false);
    // Called for false as well, so a message without a pause ends the pause of an earlier one.
    Hud->SetMessagePause(Pause);
    RequestHudRedraw();
    if (Text) Text->MarkChanged();
    Open(true, Position);
    ScrollPosition = 0.0f;
    ScrollDelay = LineTime * float(kVisibleLines);
    if (Text) AlignText(MeasureHudText(*Text).Count > kVisibleLines ? TEXTVALIGN_Top : TEXTVALIGN_Center);
}

void HudMessageBox::Open(bool Animate, s32 Position)
{
    if (Box && !Box->IsVisible())
    {
        Box->SetVisible(true);
        RequestHudRedraw();
    }
    // A box that either position already holds open keeps its place in the animation, so a second
    // message just replaces the text.
    if (!OpenRequests[0] && !OpenRequests[1] && Area)
    {
        if (Animate)
            PlayHudArea(Area, 0);
        else
        {
            Area->OwnTime = (FrameCount - 1) * HudFrameDuration(Area);
            Area->OwnPlaying = 0;
            RefreshArea();
        }
    }
    OpenRequests[Position] = true;
}

void HudMessageBox::Close(bool Animate, s32 Position)
{
    Remaining = 0;
    if (OpenRequests[Position] && !OpenRequests[1 - Position] && Area)
    {
        // The closing part begins exactly at the time CheckClosed takes as closed, so OwnPlaying
        // must be set before RefreshArea runs that check, or the box would vanish at once.
        Area->OwnTime = Animate ? FrameCount * HudFrameDuration(Area) : 0;
        Area->OwnPlaying = Animate ? 1 : 0;
        RefreshArea();
    }
    OpenRequests[Position] = false;
}

void HudMessageBox::Tick(s32 Elapsed)
{
    CheckClosed();
    // Message time, prompt delay and scrolling stand still while the opening or closing part
    // plays.
    if (!Box || !Box->IsVisible() || (Area && Area->OwnPlaying)) return;

    // Held at 0 rather than going below, since a negative value means no time limit; the close
    // follows on a later tick.
    if (Remaining > 0)
        Remaining = Remaining > Elapsed ? Remaining - Elapsed : 0;
    else if (Remaining == 0)
    {
        Close(true, 0);
        if (Text) Text->SetTextUtf8("");
        Hud->SetMessagePause(false);
        // The closing part plays now; the check above hides the box after it.
        if (Area && Area->OwnPlaying) return;
    }

    if (PromptCountdown > 0)
        PromptCountdown = PromptCountdown > Elapsed ? PromptCountdown - Elapsed : 0;
    else if (PromptCountdown == 0)
    {
        if (ContinuePrompt) ContinuePrompt->SetVisible(true);
        Hud->WaitingForConfirmation = true;
    }

    // With no area to play a closing part, Close above merely drops the request, and the box is
    // hidden here directly.
    if (!OpenRequests[0])
    {
        Box->SetVisible(false);
        RequestHudRedraw();
        return;
    }
    if (!Text) return;
    const HudTextLines Lines = MeasureHudText(*Text);
    if (Lines.Count > kVisibleLines)
    {
        ScrollDelay -= float(Elapsed);
        if (ScrollDelay <= 0.0f)
        {
            // The time left over past the delay becomes movement: line time 1000, line height 20
            // and 10 ms over give 0.2 pixels. The position stops at the end, 60 pixels for eight
            // such lines.
            const float Carried = -ScrollDelay;
            ScrollDelay = 0.0f;
            const float End = Lines.Height * float(Lines.Count - kVisibleLines);
            // Without a time per character there is no line time: the text
            // goes straight to its end rather than dividing by zero.
            ScrollPosition = LineTime > 0.0f ? ScrollPosition + Carried * Lines.Height / LineTime : End;
            if (ScrollPosition > End) ScrollPosition = End;
        }
        AlignText(TEXTVALIGN_Top);
        // ScrollPosition keeps the fraction that the cast drops; storing whole pixels would lose
        // slow movement.
        Text->SetOffsetOverride(true, s16(ScrollPosition));
    }
    else
    {
        AlignText(TEXTVALIGN_Center);
        Text->SetOffsetOverride(true, 0);
    }
    RequestHudRedraw();
}

void SendSetPause(UObject* Controller, bool Pause)
{
    if (!Controller) return;
    // The event's two bool parameters: the pause and a clear second flag.
    struct
    {
        // The bools travel as 32-bit words, and the struct has to match the event's parameter
        // layout.
        u32 Pause;
        u32 Second;
    } Parms{Pause ? 1u : 0u, 0u};
    Controller->CallEvent(Controller->FindEventFunction(FName::FromText("SetPause"), 0), &Parms);
}

void HudPageHandler::SetMessagePause(bool Pause)
{
    if (!Pause) WaitingForConfirmation = false;
    if (PausePrompt) PausePrompt->SetVisible(Pause);
    if (Pause && !GHudWasPaused) PlayHudArea(PausePromptArea, 0);
    GHudWasPaused = Pause;
    SendSetPause(LocalController, Pause);
    if (!Pause && g_UiManager) g_UiManager->ResumeUiSounds();
}

void HudCaption::Init(HudPageHandler* InHud)
{
    Hud = InHud;
    Caption = PageHandler::FindElement(kCaptionId, Hud->Page);
    Area = PageHandler::FindAutonomousInstance(kCaptionId, Hud->Page);
    ShowBlank();
    if (Area)
    {
        Area->OwnTime = 0;
        Area->OwnPlaying = 0;
    }
    RequestHudRedraw();
    // Target is the wanted state and Shown the reached one; Tick copies Target over once the area
    // has stopped playing.
    Target = Shown = false;
    Remaining = -1;
}

void HudCaption::ShowBlank()
{
    if (!Area) return;
    Area->Text.Set(GetHudBlankText());
    Area->ResolvedText = nullptr;
}

void HudCaption::Show(bool WithChapter, const char* Text)
{
    if (!Text || !*Text)
    {
        Hide();
        return;
    }
    std::string Built;
    if (WithChapter)
    {
        char Key[24];
        // Chapters count from 0 in the code and from 1 in the keys, so chapter 4 reads Chapter05.
        std::snprintf(Key, sizeof(Key), "Chapter%02d", FMapList::GetCurrentChapter() + 1);
        Built = Localize("HUD", Key, "Localization\\HUD");
        Built += "\r\n";
    }
    Built += Text;
    if (Area)
    {
        NarrowToWide(Built.c_str(), Area->Text);
        Area->ResolvedText = nullptr;
    }
    Remaining = Hud->Config.CaptionMs;
    // A caption already up gets the new text and time without replaying its opening.
    if (!Shown)
    {
        PlayHudArea(Area, 0);
        RequestHudRedraw();
        Target = true;
    }
}

void HudCaption::Hide()
{
    if (!Shown) return;
    Remaining = -1;
    // Playback goes on from where the opening stopped, with no rewind.
    if (Area) Area->OwnPlaying = 1;
    ShowBlank();
    RequestHudRedraw();
    Target = false;
}

void HudCaption::Tick(s32 Elapsed)
{
    if (Remaining > 0) Remaining = Remaining > Elapsed ? Remaining - Elapsed : 0;
    if (Remaining == 0 && Shown) Hide();
    if (Area && Area->OwnPlaying)
        Area->MarkChanged();
    else
        Shown = Target;
}

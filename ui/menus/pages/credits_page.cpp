/*
 * Scrolls the credits through two text elements that take turns. OnOpen switches the music, loads
 * the language's scene, puts the first chunk at the bottom of the screen and parks the second
 * element below it. Tick refills the element that is not active as the active one reaches the top,
 * then moves both up. The button, back and the end of the text only set LeaveRequested; Tick alone
 * closes the page, so the music is switched back in one place.
 */
#include "ui/menus/pages/credits_page.h"

#include "core/object/object.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/text/ui_string_table.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <string>

using namespace pyrel;

bool CreditsPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    // The page's one button, Continue, leaves the credits as back does (the
    // credits also leave by themselves once they have scrolled by).
    LeaveRequested = 1;
    return true;
}

bool CreditsPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key || Key->Code != MENUKEY_Back) return false;
    LeaveRequested = 1;
    return true;
}

void CreditsPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    // Both cues use the same music slot, so the main theme is stopped before the credits theme
    // starts.
    PlayMenuCue(UICUE_StopMusMainTheme, kUiMusicSoundSlot);
    PlayMenuCue(UICUE_PlayMusCredits, kUiMusicSoundSlot);

    const std::string FileName = std::string("hv_credits_") + UObject::GetLanguageExt() + ".pyb";
    // The slot is valid only after a successful load; it is put back to -1 on failure so that
    // OnPageDeactivated has nothing to unload.
    SceneSlot = -1;
    Scene* Credits = g_UiManager ? g_UiManager->LoadUiScene(FileName.c_str(), -1, &SceneSlot) : nullptr;
    if (!Credits) SceneSlot = -1;
    Lines = Credits ? Credits->Strings : nullptr;
    LineCount = Lines ? Lines->GetCount() : 0;

    for (s32 I = 0; I < 2; ++I)
    {
        TextInstances[I] = FindElement(kTextIds[I], Page);
        Texts[I] = GetInstanceElement(TextInstances[I]);
        ScrollAccumulator[I] = 0.0f;
        LastStep[I] = 0;
    }
    NextLine = 0;
    // FillNextChunk writes to the element that is not active, so Active is 1 here to send the
    // first chunk to element 0. It becomes 0 once both elements are placed.
    Active = 1;
    FillNextChunk(false);
    PlaceElement(0, kStartY);
    s32 Top = 0, Bottom = 0;
    GetElementSpan(0, Top, Bottom);
    PlaceElement(1, Bottom);
    Active = 0;
    LeaveRequested = 0;
}

bool CreditsPageHandler::OnPageDeactivated()
{
    // Unloaded once: a slot of -1 would name the highest occupied slot.
    if (SceneSlot >= 0 && g_UiManager) g_UiManager->UnloadScene(SceneSlot, 0);
    SceneSlot = -1;
    // The strings belong to the scene just unloaded, so the pointer and the count must go with it.
    Lines = nullptr;
    LineCount = 0;
    return true;
}

void CreditsPageHandler::FillNextChunk(bool Peek)
{
    const s32 First = NextLine;
    std::u16string Chunk;
    for (s32 Used = 0; Used < kLinesPerChunk && NextLine < LineCount; ++Used, ++NextLine)
    {
        const StringEntry* Line = Lines->GetEntry(NextLine);
        // An entry without text still adds its line feed and so shows as a blank line.
        if (const char16_t* Text = Line ? Line->Text.CStr() : nullptr) Chunk += Text;
        Chunk.push_back(u'\n');
    }
    if (Peek)
    {
        NextLine = First;
        return;
    }
    // NextLine has already moved on here, so the lines count as used even when there is no text
    // element to show them.
    Element* Inactive = Texts[1 - Active];
    if (Inactive && Inactive->GetKind() == ELEMENT_Text)
        ShowElementText(static_cast<TextElement*>(Inactive), Chunk.c_str());
}

void CreditsPageHandler::PlaceElement(s32 I, s32 Y)
{
    if (Y == kKeepPosition || !Texts[I]) return;
    UiRect Bounds;
    if (Texts[I]->CurrentKey) Texts[I]->GetBounds(Bounds);
    // Centres the box by its current width: one 300 wide starts at 320 - 150 = 170. The text must
    // therefore be set before the element is placed.
    const UiPoint Position{s16(kTextX - (Bounds.Right - Bounds.Left) / 2), s16(Y)};
    if (Texts[I]->CurrentKey) Texts[I]->CurrentKey->SetPosition(Position);
    // The instance's keys get the same position as the element's current key, so the two agree.
    if (TextInstances[I]) TextInstances[I]->SetKeyPositions(Position.Pack());
}

void CreditsPageHandler::MoveElement(s32 I, s32 Dy)
{
    s32 Top = 0, Bottom = 0;
    GetElementSpan(I, Top, Bottom);
    PlaceElement(I, Top + Dy);
}

void CreditsPageHandler::GetElementSpan(s32 I, s32& Top, s32& Bottom) const
{
    UiRect Bounds;
    if (Texts[I] && Texts[I]->CurrentKey) Texts[I]->GetBounds(Bounds);
    Top = Bounds.Top;
    Bottom = Bounds.Bottom;
}

void CreditsPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    s32 Top = 0, Bottom = 0;
    GetElementSpan(Active, Top, Bottom);
    // The next chunk is brought in when the active one's top reaches the screen's top edge. With
    // no text elements the span is 0 to 0, so each tick uses up another chunk until the lines run
    // out and the page leaves.
    if (Top <= 0 && NextLine < LineCount)
    {
        FillNextChunk(false);
        PlaceElement(1 - Active, Bottom - kChunkGap);
        Active = u8(1 - Active);
    }
    else if (Bottom <= 0 && NextLine >= LineCount)
        LeaveRequested = 1;

    if (LeaveRequested)
    {
        LeaveRequested = 0;
        PlayMenuCue(UICUE_Back);
        PlayMenuCue(UICUE_StopMusCredits, kUiMusicSoundSlot);
        PlayMenuCue(UICUE_PlayMusMainTheme, kUiMusicSoundSlot);
        ValidateAndReturn(0);
        // The page has been closed, so the scrolling below is skipped.
        return;
    }
    for (s32 I = 0; I < 2; ++I)
    {
        // The fraction of a pixel is carried over between ticks. With 16 ms ticks the first adds
        // -0.64 and moves nothing; the second reaches -1.28, moves the text up by one and keeps
        // -0.28. Both elements get the same steps and so hold their distance.
        ScrollAccumulator[I] += float(u32(Elapsed * kScrollSpeed)) * -0.001f;
        const s32 Whole = s32(ScrollAccumulator[I]);
        ScrollAccumulator[I] -= float(Whole);
        LastStep[I] = Whole;
        MoveElement(I, Whole);
    }
}

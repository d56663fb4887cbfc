/*
 * Keeps the level's goals in a fixed table that outlives the page handlers and shows them as a
 * scrolling list with completion marks. Static calls fill the table and raise the HUD's new-goal
 * flag; opening the page clears that flag, copies the table into rows and binds the marks. Entries
 * are taken from the front and not released singly, so the first one without text ends a search.
 * Row n therefore shows entry n, which the marks rely on after each scroll.
 */
#include "ui/menus/pages/goal_page.h"

#include "core/base/runtime_helpers.h"
#include "core/core_startup.h"
#include "engine/world/controller.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cstdio>
#include <cstring>
#include <new>

using namespace pyrel;

GoalEntry g_GoalList[kGoalListEntries];
std::string g_MapGoalText;

namespace
{
// Set by the first handler built. Goals announced before that moment are wiped by its constructor.
bool GGoalListCleared = false;

constexpr u32 kGoalKeyUp = 38;
constexpr u32 kGoalKeyDown = 40;
constexpr u32 kGoalKeyBack = 50;
constexpr s32 kGoalCueSelChange = 7;
constexpr s32 kGoalCueBack = 4;
constexpr u8 kGoalCueSlot = 3;

// Names are compared by their text (in the hashed mode, their hexadecimal
// form), as the goals' keys come from the scripts.
bool SameGoalName(FName A, FName B)
{
    return std::strcmp(*A, *B) == 0;
}

// The texts live on the engine heap, which a restart within the program
// rebuilds: dropped there without freeing, and the list starts again empty,
// as in a new program.
void ForgetGoalList()
{
    // Built in place because an assignment would work on the old string's buffer, which belonged
    // to the heap that is gone.
    for (GoalEntry& Entry : g_GoalList)
        new (&Entry) GoalEntry{};
    new (&g_MapGoalText) std::string();
    GGoalListCleared = false;
}
// Initialised for its side effect: the comma operator registers ForgetGoalList during static
// initialisation, then yields true.
const bool GGoalListForgotten = (appForgetAtRestart(&ForgetGoalList), true);
} // namespace

GoalPageHandler::GoalPageHandler()
{
    // Later handlers leave the table alone, so goals survive the page being closed and opened
    // again.
    if (GGoalListCleared) return;
    GGoalListCleared = true;
    for (GoalEntry& Entry : g_GoalList)
        Entry = GoalEntry{};
}

void GoalPageHandler::AddGoal(FName Name, const char* Text, bool Completed)
{
    // Raised for a known name too, so announcing an open goal again lights the icon again.
    if (!Completed) g_NewGoalFlag = true;
    for (GoalEntry& Entry : g_GoalList)
    {
        // A free entry can end the search because no used entry follows it. With A and B stored,
        // adding B rewrites entry 1 and adding C takes entry 2.
        if (!Entry.HasText || SameGoalName(Entry.Name, Name))
        {
            Entry.HasText = true;
            Entry.Text = Text ? Text : "";
            Entry.Name = Name;
            Entry.Completed = Completed;
            return;
        }
    }
}

void GoalPageHandler::ShowGoalCompleted(FName Name)
{
    for (GoalEntry& Entry : g_GoalList)
    {
        if (!Entry.HasText) return;
        if (!SameGoalName(Entry.Name, Name)) continue;
        Entry.Completed = true;
        const char* Prefix = appWideToAnsi(GetLocalizedString({kUiStringTableId, kCompletedStringId}));
        // Prefix, separator and text may total 254 bytes. A 9-byte prefix leaves room for 243
        // bytes of text; with 244 the sum is 255 and the fixed sentence is shown instead.
        char Message[kMessageBytes];
        if (std::strlen(Prefix) + 2 + Entry.Text.size() < size_t(kMessageBytes - 1))
            std::snprintf(Message, sizeof(Message), "%s: %s", Prefix, Entry.Text.c_str());
        else
            std::snprintf(Message, sizeof(Message),
                          "Goal Completed: <Objective too long for buffer of %i, please contact a Menu "
                          "programmer (Goalhandler)>",
                          kMessageBytes - 1);
        ShowHudMessageText(Message);
        return;
    }
}

void GoalPageHandler::SetMapGoalText(const char* Text)
{
    // Only stored: a page that is already open keeps its old line until OnOpen runs again.
    g_MapGoalText = Text ? Text : "";
}

bool GoalPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

void GoalPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    g_NewGoalFlag = false;

    Element* Placed = GetInstanceElement(FindElement(kListId, Page));
    // The kind is checked before the cast; otherwise List stays null, which the other methods test
    // for.
    List = Placed && Placed->GetKind() == ELEMENT_List ? static_cast<ListElement*>(Placed) : nullptr;
    if (List)
    {
        List->Clear();
        List->Flags = u8((List->Flags & ~ListElement::LIST_Interactive) | ListElement::LIST_PageArrows);
        // Matches OnKeyDown, which stops at the first and last row.
        List->Switches &= u8(~ListElement::LISTSWITCH_Wrap);
        for (const GoalEntry& Entry : g_GoalList)
        {
            if (!Entry.HasText) break;
            List->AddRow(WidenToUiBuffer(Entry.Text.c_str()), 0);
        }
    }
    for (s32 K = 0; K < 3; ++K)
        Marks[K] = FindElement(kMarkIds[K], Page);
    UpdateMarks();

    ShowElementText(GetInstanceText(FindElement(kMapGoalTextId, Page)),
                    WidenToUiBuffer(g_MapGoalText.c_str()));
}

void GoalPageHandler::UpdateMarks()
{
    // Marks belong to screen positions, not rows: with row 4 on top, they stand for goals 4, 5 and
    // 6.
    const s32 First = List ? List->FirstVisibleRow : 0;
    for (s32 K = 0; K < 3; ++K)
    {
        if (!Marks[K]) continue;
        const s32 Index = First + K;
        Marks[K]->SetVisible(Index >= 0 && Index < kGoalListEntries && g_GoalList[Index].HasText &&
                             g_GoalList[Index].Completed);
    }
}

bool GoalPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key || (Key->Code != kGoalKeyUp && Key->Code != kGoalKeyDown)) return false;
    if (!List) return true;
    const s32 Rows = s32(List->GetRowCount());
    const s32 Visible = List->RowsPerPage;
    // When all rows fit there is nothing to scroll, but the key still counts as handled.
    if (Rows <= Visible) return true;
    // The selection doubles as the top row, except that the last row stands for the last full
    // view. With 8 rows and 3 visible, LastTop is 5: down goes 3, 4, then 7 with row 5 on top, and
    // up from 7 goes to 4. Skipping 5 and 6 makes each press move the view.
    const s32 LastTop = Rows - Visible;
    const s32 Old = List->Selection;
    s32 Selection = Old;
    if (Key->Code == kGoalKeyDown)
    {
        Selection = Selection + 1 < Rows - 1 ? Selection + 1 : Rows - 1;
        if (Selection == LastTop) Selection = Rows - 1;
    }
    else
    {
        Selection = Selection - 1 > 0 ? Selection - 1 : 0;
        if (Selection == Rows - 2) Selection = LastTop - 1;
    }
    const s32 FirstVisible = Selection == Rows - 1 ? LastTop : Selection;
    List->SetSelection(Selection, false, false);
    List->SetFirstVisibleRow(FirstVisible);
    // Pressing against either end is silent.
    if (Selection != Old && g_UiManager) g_UiManager->PlayUiSoundByIndex(kGoalCueSelChange, kGoalCueSlot);
    UpdateMarks();
    return true;
}

bool GoalPageHandler::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key || Key->Code != kGoalKeyBack) return false;
    if (!g_UiManager) return true;
    g_UiManager->PlayUiSoundByIndex(kGoalCueBack, kGoalCueSlot);
    g_HudGameAccess->RequestFullInventory(g_HudGameAccess->GetHudActor(g_UiManager->PlayerActor));
    return true;
}

// The goal page and the goal list: the program-wide list of up to 15 goals
// that the level scripts announce through the bridges (a new goal lights the
// HUD's goal icon, a completed one is announced in the HUD's message box),
// the map goal text, and the page that lists the goals with a mark beside
// each completed one among the three visible rows. The list is display-only:
// up and down scroll it, back (on release) opens the full inventory.
// Costs: the list is a fixed table of 15 entries searched linearly; the page
// rebuilds its rows at every opening.
#pragma once

#include "core/text/names.h"
#include "ui/menus/page_handler.h"

#include <string>

// One goal: a used entry has a text (possibly empty).
struct GoalEntry
{
    bool HasText = false;
    std::string Text;
    FName Name = FName::FromNumber(0);
    bool Completed = false;
};

constexpr s32 kGoalListEntries = 15;
extern GoalEntry g_GoalList[kGoalListEntries];
// Empty at start.
extern std::string g_MapGoalText;

class GoalPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x83a64add;
    static constexpr u32 kListId = 0x88542ecb;
    static constexpr u32 kMarkIds[3] = {0xed0613fd, 0x740f4247, 0x030872d1};
    static constexpr u32 kMapGoalTextId = 0x7551bfa5;
    static constexpr u32 kCompletedStringId = 0xc88a9b35;
    // The completion message buffer.
    static constexpr s32 kMessageBytes = 256;

    // The first handler of the program run clears the goal list.
    GoalPageHandler();

    // A goal that is not completed raises the new-goal flag. The entry of
    // the same name takes the text and the flag; else the first free entry;
    // a full list drops the goal.
    static void AddGoal(FName Name, const char* Text, bool Completed);
    // Marks the first used entry of the name completed and announces it in
    // the HUD's message box; nothing for an unknown name.
    static void ShowGoalCompleted(FName Name);
    static void SetMapGoalText(const char* Text);

    // Not handled.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    // Up and down scroll the list (handled); other keys are not handled.
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    // Back opens the full inventory (handled).
    bool OnKeyUp(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    // Clears the new-goal flag, rebuilds the rows, the marks and the map
    // goal line.
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;

    // Mark k shows while the goal at the first visible row + k is completed.
    void UpdateMarks();

    pyrel::ListElement* List = nullptr;
    pyrel::ElementBehaviour* Marks[3] = {};
};

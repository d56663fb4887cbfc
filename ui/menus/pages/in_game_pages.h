// The in-game menus: the mission-end page (won or lost view; the
// single-player build saves if asked, records the progress and travels on),
// the pause menu (resume, load, save, settings, quit to
// the front end after a question) and the retry menu after a lost mission
// (checkpoint, restart or quit after a question); the settings menu with
// its sub-pages, which copies the player's settings into the profile record
// when left (the single-player build saves changed settings after asking). Costs: an opening rebuilds the
// rows; a key or an activation runs one row.
#pragma once

#include "core/containers/string.h"
#include "ui/menus/highlights.h"
#include "ui/menus/pages/front_end_pages.h"
#include "ui/menus/pages/player_settings.h"

// Page 34, the pause menu that game script opens: its rows run member
// actions; the single-player build adds loading and saving.
class QuitToMenuPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x9318c61f;
    static constexpr u32 kListId = 0xdcfd0737;
    static constexpr u32 kHiddenId = 0x1b743b8c;
    static constexpr u32 kSettingsPageId = 0x9ab9a8d7;
    // The single-player menu's last row opens the goals page over it: its
    // label (a string of the menus' table) and the page.
    static constexpr u32 kGoalsLabel = 0x6f0a7c31;
    static constexpr u32 kGoalsPageId = 0x83a64add;
    // The quit question's text in a match (a string of the menus' table):
    // quitting a match ends it for both players, not a campaign's progress.
    static constexpr u32 kMatchQuitText = 0x7c5e1a39;
    // The single-player menu's rows: its five, then the goals.
    static constexpr s32 kSinglePlayerRows = 6;

    ~QuitToMenuPageHandler() override;
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void Tick(s32 Elapsed) override;

    // The menu actions (the argument is the row's parameter, unused).
    // Clears the HUD actor's full inventory: script closes the menus.
    void ResumeGame(s32 Argument);
    // PageParameter := 1, then the load-game page.
    void MenuActionOpenPage06(s32 Argument);
    // PageParameter := 108, then the save-data page (ask, then save).
    void MenuActionOpenPage12(s32 Argument);
    // The settings page over the pause menu.
    void OpenSettings(s32 Argument);
    // The quit question: its first button travels to the front end.
    void AskQuitToMenu(s32 Argument);

    ListScroller Scroller;
    PageHandler* QuestionBox = nullptr; // not owned, never read
    s32 PendingQuestion = 0;
    pyrel::ListElement* List = nullptr;
    // The records of the current rows, newest first.
    MenuRowAction* RowActions = nullptr;
};

// Page 36, the menu after a lost mission: reload the checkpoint, restart
// the map or quit to the front end (both after a question).
class RetryMenuPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x17568029;
    static constexpr u32 kListId = 0xdcfd0737;
    static constexpr u32 kCheckpointPageId = 0x0f3f2999;
    static constexpr u32 kRowLabels[3] = {0x86ee4465, 0xab216200, 0x2d21d10a};

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;

    void AskRestart();
    void AskQuit();

    ListScroller Scroller;
    PageHandler* QuestionBox = nullptr; // not owned, never read
    s32 PendingQuestion = 0;            // 1 restart, 2 quit
};

// The level's map name without its extension (everything from the first
// '.' on), for a restart of the map.
FString MapNameWithoutExtension(const FString& Map);

// Page 7, the settings menu (from the main menu and the pause menu): rows
// open the sub-pages; back copies the player's settings into the profile
// record, asking first in the single-player build whether changed settings
// are saved.
class SettingsPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x9ab9a8d7;
    static constexpr u32 kListId = 0xdcfd0737;
    static constexpr s32 kSnapshotValues = 5;

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void Tick(s32 Elapsed) override;

    // The player's controller scheme, voice, music and effect volumes and
    // brightness as they are now.
    void SnapshotProfile();
    // Any of the five differs from the snapshot.
    bool HasProfileChanged() const;
    // The save question: its first button (result 1) leaves without
    // saving, the focused third (result 3) saves.
    void AskSaveChanges();

    ListScroller Scroller;
    PlayerSettings PlayerInfo; // the local player's values, not owned
    bool WaitingForSave = false;
    s32 Snapshot[kSnapshotValues] = {};
};

// Page 17, opened by script when a mission ends (PageParameter 1: won).
// Multiplayer: confirm opens the match results. Single player: a won
// mission is saved (confirm) or not (back), its progress recorded, and the
// next map or the front end follows; a lost one leads to the retry menu.
class MissionEndPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x1970a050;
    static constexpr u32 kResultsPageId = 0x2f54040d;
    static constexpr u32 kNextTextId = 0x376b32e5;
    static constexpr u32 kControllerMarkId = 0x5e119a34;
    // The line the won page shows in place of the next mission's when the
    // disc's campaign ends with this map.
    static constexpr u32 kCampaignCompleteText = 0x6c1e2a57;
    // The won page's two key hints (confirm saves, back goes on without a
    // save), and the lines they show instead when the campaign ends: both
    // keys then lead to the front end.
    static constexpr u32 kSaveHintId = 0x87d6fe71;
    static constexpr u32 kBackHintId = 0xf4d13ef7;
    static constexpr u32 kCampaignCompleteSaveHint = 0x3b7e90c4;
    static constexpr u32 kCampaignCompleteBackHint = 0x5a2f61d8;

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void Tick(s32 Elapsed) override;

    // The front end after the last playable map or a replay, else the next
    // campaign map (carrying the player's state when it is not flagged).
    void TravelToNextMap();

    bool Won = false;
    bool NextFlagged = false;
    bool CampaignFinished = false;
    bool Replay = false;
    bool TravelPending = false;
    bool WaitingForSave = false;
    // The campaign URL has moved on in this opening.
    bool UrlAdvanced = false;

private:
    void AdvanceCampaignUrl();
    void ShowViews();
};

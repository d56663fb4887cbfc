// The pages that save and load through the save-game device: the save-data
// page (the profile's operations on the memory stick: start-up check,
// creation, save, load, delete), the save-game and load-game pages (a save
// with or without the list; the quick load behind a wait box or a list load
// that travels to the loaded profile's map) and the checkpoint page (quick
// save and quick load of the running game behind wait boxes, a profile load
// that reloads or restarts the running map, a profile save with a retry).
// Each is a numbered state machine: at most one action per page tick, a
// device request polled by the action that started it, a message box
// answered through OnChildClosed. InputEnabled is cleared while a request
// the page started runs. Costs: nothing between ticks.
#pragma once

#include "core/containers/string.h"
#include "ui/menus/page_handler.h"

class USaveGameDevice;

// The UI manager's SaveDataStatus while the save-data page saves: set when
// the save starts and when it ends; the in-game pages wait on it.
constexpr s32 kSaveDataStatusRunning = 200;
constexpr s32 kSaveDataStatusSaved = 201;
constexpr s32 kSaveDataStatusFailed = 202;

// The game engine's save-game device, or null.
USaveGameDevice* GetMenuSaveGameDevice();

// Runs the console command on the engine of the UI manager's player actor's
// level, with the log device as output; nothing without one.
void RunPlayerEngineCommand(const FString& Command);

// The travel command to a map name from the loaded profile, or empty when
// the campaign table does not know the name (a name from the memory stick
// goes into a command line only when it is one of the maps).
FString BuildProfileTravelCommand(const char* MapName);

// The save-data page's operations, by the PageParameter it opens with.
enum ESaveDataParameter : s32
{
    SDP_StartupCheck = 101,
    SDP_CreateProfileClosingBelow = 102, // also closes the page below
    SDP_CreateProfile = 103,
    SDP_SaveWithList = 104,
    SDP_LoadClosingBelow = 105, // also closes the page below
    SDP_Load = 106,
    SDP_DeleteAll = 107,
    SDP_AskThenSave = 108,
    SDP_SaveIntoCurrent = 109,
    SDP_SaveWithListToo = 110, // the same as SDP_SaveWithList
};
constexpr s32 kSaveSettingsParameter = 111;

// Page 12 (0xcbdbf85f), the save-data page: PageParameter 101 start-up
// check, 102/103 create a profile (102 also closes the page below), 104/110
// save with the list, 105/106 load (105 also closes the page below), 107
// delete all, 108 ask then save, 109 save into the current save,
// kSaveSettingsParameter (111) the profile into its own slot keeping its map
// (the changed settings of a loaded profile). The
// outcome of a save of an existing profile is left in SaveDataStatus. A
// damaged profile shows the damaged-data box, then the offer to load again,
// which says nothing was deleted; a save whose data cannot be read is
// offered for deletion (the list delete), and the offer to load again that
// follows says whether it was deleted. A save that could not be
// written shows the could-not-save box (go on without saving, or try
// again), one that found the stick full the no-room box. A new profile whose
// save list the player left shows the could-not-save box as well: its first
// button gives the profile up, its third offers the list again.
// The save-data page's actions (NextAction, RetryAction), one per tick; the
// numbers are the page's own. 8 and 9 do nothing.
enum ESaveDataAction : s32
{
    SDA_StartupCheckStick = 1,
    SDA_StartupSizeQuery = 2,
    SDA_StartupPollSize = 3,
    SDA_CheckStickForLoad = 4,
    SDA_StartLoad = 5,
    SDA_PollLoad = 6,
    SDA_CheckStickForNewProfile = 7,
    SDA_CheckStickForDeleteAll = 10,
    SDA_StartDeleteAll = 11,
    SDA_PollDeleteAll = 12,
    SDA_StartDeleteAllForRoom = 13, // the start-up room box's delete
    SDA_PollDeleteAllForRoom = 14,
    SDA_StartDeleteAllBeforeSave = 15, // the save's room box's delete
    SDA_PollDeleteAllBeforeSave = 16,
    SDA_StartDeleteDamaged = 17, // the list delete offered after an unreadable load
    SDA_PollDeleteDamaged = 18,
    SDA_ShowDeleted = 19,
    SDA_AskSave = 20,
    SDA_CheckStickForSave = 21,
    SDA_SaveSizeQuery = 22,
    SDA_SavePollSize = 23,
    SDA_StartSave = 24,
    SDA_PollSave = 25,
    SDA_ShowNothingDeleted = 26,
    SDA_EndSaved = 27,
    SDA_EndProfileCreated = 28,
    SDA_EndFailed = 29,
    SDA_EndDropNewProfile = 30, // the new profile is given up: back to the defaults
    SDA_End = 31,
};

// The save-data page's message boxes (OpenBox); 4 is not used.
enum ESaveDataBox : s32
{
    SDB_NoStickAtStartup = 1,
    SDB_NoRoomAtStartup = 2,
    SDB_NoStickForNewProfile = 3,
    SDB_Unreadable = 5, // offers the list delete
    SDB_Damaged = 6,
    SDB_DeletedLoadAgain = 7,
    SDB_AskSave = 8,
    SDB_NoStick = 9, // give up, or check again
    SDB_NoRoomBeforeSave = 10,
    SDB_CouldNotSave = 11,
    SDB_NothingDeletedLoadAgain = 12,
};

class SaveDataPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xcbdbf85f;

    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void Tick(s32 Elapsed) override;

    void RunAction(s32 Action);
    void ShowBox(s32 Box);

    PageHandler* MessageBox = nullptr;
    s32 NextAction = 0;
    s32 RetryAction = 0;
    s32 OpenBox = 0;
    bool SaveWithoutList = false;
    // The save without the list keeps the profile's map (the settings).
    bool KeepMap = false;
    bool CreatingProfile = false;
    bool CloseBelowToo = false;

private:
    // The action R when the memory stick is in, else SDB_NoStick (its third
    // button checks again from R - 1).
    void CheckStickFor(s32 Action);
    void ReturnOnceOrTwice();
};

// The save-game page's actions (NextAction), one per tick. PageParameter 2
// and 3 name the first action; any other parameter asks first.
enum ESaveGameAction : s32
{
    SGA_StartListSave = 2,        // parameter 2: the list save, without the question
    SGA_StartSaveIntoCurrent = 3, // parameter 3: into the current save, without the question
    SGA_StartSave = 5,            // after the question or the retry box: the kind SaveWithoutList says
    SGA_PollSave = 6,
    SGA_ShowRetry = 7,
    SGA_StartDeleteAll = 8, // the no-room box's list-all delete
    SGA_PollDeleteAll = 9,
};

// The save-game page's message boxes (OpenBox); 2 is not used.
enum ESaveGameBox : s32
{
    SGB_AskSave = 1,
    SGB_NoRoom = 3, // offers the list-all delete
    SGB_Error = 4,
    SGB_Retry = 5, // go on without saving, or save again
};

// Page 5 (0xd31fbbb2), the save-game page: PageParameter 2 list save at
// once, 3 save into the current save at once, anything else asks first.
class SaveGamePageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xd31fbbb2;

    // No element validates the page.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void Tick(s32 Elapsed) override;

    void ShowBox(s32 Box);

    PageHandler* MessageBox = nullptr;
    s32 OpenBox = 0;
    s32 NextAction = 0;
    bool SaveWithoutList = false;
};

// The load-game page's modes (LoadMode, the PageParameter it opened with);
// any other mode opens no box and waits for back.
enum ELoadGameMode : s32
{
    LGM_QuickLoad = 1, // ask, then reload the quick save behind a wait box
    LGM_ListLoad = 3,  // ask, then load with the list and travel to the profile's map
};

// The load-game page's actions (NextAction), one per tick.
enum ELoadGameAction : s32
{
    LGA_StartQuickLoad = 1, // once the wait box has opened, after kQuickLoadDelayMs
    LGA_ShowWaitBox = 2,
    LGA_PollQuickLoad = 3,
    LGA_StartListLoad = 4,
    LGA_PollListLoad = 5,
};

// The load-game page's message boxes (OpenBox).
enum ELoadGameBox : s32
{
    LGB_AskLoad = 1,
    LGB_Wait = 2, // no buttons: the page closes it once the quick load is done
};

// Page 6 (0xa37f6571), the load-game page: PageParameter 1 asks, then
// quick-loads behind a wait box; 3 asks, then loads with the list and
// travels to the loaded profile's map; anything else waits for back.
class LoadGamePageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xa37f6571;
    // The quick load starts this long after the wait box has opened.
    static constexpr u32 kQuickLoadDelayMs = 300;

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void OnChildOpened() override;
    void Tick(s32 Elapsed) override;

    void ShowBox(s32 Box);

    PageHandler* MessageBox = nullptr;
    s32 OpenBox = 0;
    s32 NextAction = 0;
    s32 LoadMode = 0;
    u32 DelayMs = 0;
};

// The checkpoint page's actions (NextAction), one per tick; PageParameter
// names the first one. 3 and 4 show a wait box, whose opening starts the
// quick save or load.
enum ECheckpointAction : s32
{
    CPA_QuickSave = 3, // the running game into the quick save
    CPA_QuickLoad = 4, // reload the quick save
    CPA_StartProfileLoad = 5,
    CPA_PollProfileLoad = 6, // then reload (the same map) or restart the running map
    CPA_StartQuickLoad = 7,
    CPA_StartQuickSave = 8,
    CPA_PollQuickSaveOrLoad = 9,
    CPA_StartProfileSave = 10, // the profile into the current save
    CPA_PollProfileSave = 11,
};

// The checkpoint page's message boxes (OpenBox).
enum ECheckpointBox : s32
{
    CPB_Saving = 1,  // wait box of the quick save
    CPB_Loading = 2, // wait box of the quick load
    CPB_Retry = 3,   // the profile save failed: give up, or save again
};

// Page 11 (0x0f3f2999), the checkpoint page: PageParameter 3 quick save,
// 4 quick load, 5 profile load then reload or restart, 10 profile save;
// 6 to 11 start inside a chain.
class CheckpointPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x0f3f2999;

    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void OnChildOpened() override;
    void Tick(s32 Elapsed) override;

    void ShowBox(s32 Box);

    PageHandler* MessageBox = nullptr;
    s32 OpenBox = 0;
    s32 NextAction = 0;
};

/*
 * Runs four pages that talk to the player through message boxes, each as a small state machine.
 * OnOpen picks the first step from the UI manager's page parameter; Tick takes NextAction, clears
 * it and runs one step, which may start a device request, poll it again on later ticks or open a
 * box. OpenBox remembers which box is up, and OnChildClosed turns it and the pressed button into
 * the next step. The pages share the save device, the input switch and the transition globals that
 * are set before a load or a travel.
 */
#include "ui/menus/pages/save_pages.h"

#include "core/base/launcher_services.h"
#include "core/text/output_device.h"
#include "engine/actor/map_list.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "platform/psp/save/save_game_device.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "platform/psp/save/campaign_progress.h"
#include "platform/psp/base/travel_state.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/elements/ui_element.h"

#include <cstring>

namespace save_pages
{
// UI key codes and cues the pages use; every cue plays in slot 3.
constexpr u32 kKeyUp = 38;
constexpr u32 kKeyDown = 40;
constexpr u32 kKeyBack = 50;
constexpr s32 kCueBack = 4;
constexpr s32 kCueCancel = 5;
constexpr s32 kCueConfirm = 6;
constexpr s32 kCueSelect = 7;
constexpr s32 kCueRefused = 9;
constexpr u8 kCueSlot = 3;
// The kilobytes a profile needs, shown in the room texts.
constexpr s32 kProfileKilobytes = 384;
// Focus of a box: the middle button (or none), the third.
constexpr s32 kFocusMiddle = 2;
constexpr s32 kFocusThird = 3;

// One row of a box table. Captions go to the first, middle and third button, and 0 stands for no
// button: {6, 0, 4} has two, {0, 6, 0} just the middle one. A box with {0, 0, 0} has to be closed
// by the page.
struct BoxText
{
    u32 Title;
    u32 Text;
    bool With384;
    s32 Captions[3];
    s32 Focus;
    bool Large;
};

const char16_t* Text(u32 Id, bool With384)
{
    const LocalizedStringRef Ref{kUiStringTableId, Id};
    return With384 ? GetLocalizedStringFormatted(Ref, kProfileKilobytes) : GetLocalizedString(Ref);
}

// Shows the box on Page and notes it as open first: a box without an
// opening animation tells its parent at once that it has opened.
PageHandler* Show(PageHandler& Page, s32& OpenBox, s32 Number, const BoxText& Box)
{
    OpenBox = Number;
    return Page.ShowMessageBox(Text(Box.Title, false), Text(Box.Text, Box.With384), Box.Captions[0],
                               Box.Captions[1], Box.Captions[2], Box.Focus, Box.Large);
}

// Input that was switched off stays off until a later step switches it on, so a step that does so
// needs a successor that ends the wait.
void SetInput(bool Enabled)
{
    if (g_UiManager) g_UiManager->InputEnabled = Enabled;
}

void Cue(s32 Index)
{
    if (g_UiManager) g_UiManager->PlayUiSoundByIndex(Index, kCueSlot);
}

void SetStatus(s32 Status)
{
    if (g_UiManager) g_UiManager->SaveDataStatus = Status;
}

s32 PageParameter()
{
    return g_UiManager ? g_UiManager->PageParameter : 0;
}

// The device every action needs: its absence is an engine failure, and the
// action is left.
USaveGameDevice* Device()
{
    USaveGameDevice* Found = GetMenuSaveGameDevice();
    appCheckOrReport(Found != nullptr, "GSaveGameDevice");
    return Found;
}

// Also false without a device, so a missing device looks like a missing stick to the caller.
bool StickInserted()
{
    USaveGameDevice* D = Device();
    return D && D->IsMemoryStickInserted();
}

bool HasRoom()
{
    USaveGameDevice* D = Device();
    s32 Missing = 0;
    // The missing amount is dropped; the boxes name the fixed size of a profile instead.
    return D && D->HasFreeSpace(Missing);
}

void RunCommand(const FString& Command)
{
    RunPlayerEngineCommand(Command);
}

// Up and down play the selection cue and answer false; back closes the page
// with the given cue and answers true.
bool SaveLoadKey(PageHandler& Page, const pyrel::UiKeyEvent* Key, s32 BackCue)
{
    if (!Key) return false;
    if (Key->Code == kKeyBack)
    {
        Page.ValidateAndReturn(0);
        Cue(BackCue);
        return true;
    }
    if (Key->Code == kKeyUp || Key->Code == kKeyDown) Cue(kCueSelect);
    return false;
}
} // namespace save_pages

using namespace save_pages;

// Reaches the engine through the player's level. If the player, its level or the engine is
// missing, the command is dropped without a report.
void RunPlayerEngineCommand(const FString& Command)
{
    APlayerController* Player = g_UiManager ? g_UiManager->PlayerActor : nullptr;
    UEngine* Engine = Player && Player->Level ? Player->Level->Engine : nullptr;
    if (Engine) Engine->Exec(*Command, *GLogDevice, nullptr, 0);
}

// Answers null quietly when there is no engine; Device is the variant that reports it.
USaveGameDevice* GetMenuSaveGameDevice()
{
    return GGameEngine ? GGameEngine->SaveGameDevice : nullptr;
}

// A refused name gives an empty string, so the caller has to test the length before running the
// command.
FString BuildProfileTravelCommand(const char* MapName)
{
    // The name comes from the memory stick: formatted into a string of its
    // own size, and only a map of the campaign table gets into the command
    // (no option can ride along with it).
    if (!MapName || !*MapName || FMapList::FindCampaignIndex(MapName) < 0) return FString();
    return FString::Printf("TRAVEL MAPNAME=%s", MapName);
}

// --- Save-data page.

namespace save_pages
{
// Box 12: nothing was deleted (the damaged data stays, or its deletion was
// not made): load again?
constexpr u32 kNothingDeletedText = 0x6a1d27e3;
// By ESaveDataBox.
constexpr BoxText kSaveDataBoxes[13] = {
    {},
    {0x106f0011, 0x3e26ec16, true, {0, 6, 0}, kFocusMiddle, false}, // SDB_NoStickAtStartup
    {0x106f0011, 0x087822dd, true, {1, 0, 2}, kFocusThird, false},  // SDB_NoRoomAtStartup
    {0x106f0011, 0x3e26ec16, true, {7, 0, 5}, kFocusThird, false},  // SDB_NoStickForNewProfile
    {},
    {0xd168e34d, 0x25102277, false, {0, 6, 0}, kFocusMiddle, false}, // SDB_Unreadable
    {0xd168e34d, 0x30227904, false, {0, 6, 0}, kFocusMiddle, false}, // SDB_Damaged
    {0x0574a11e, 0x48c44caf, false, {4, 0, 5}, kFocusThird, false},  // SDB_DeletedLoadAgain
    {0xd8ca3b28, 0x73a42984, false, {6, 0, 4}, kFocusThird, false},  // SDB_AskSave
    {0x106f0011, 0x97d6e1a7, false, {4, 0, 5}, kFocusThird, false},  // SDB_NoStick
    {0x106f0011, 0x087822dd, true, {1, 0, 2}, kFocusThird, false},   // SDB_NoRoomBeforeSave
    // The save could not be written: go on without saving, or try again.
    {0x0574a11e, 0xfbf9618f, false, {6, 0, 5}, kFocusThird, false},          // SDB_CouldNotSave
    {0x0574a11e, kNothingDeletedText, false, {4, 0, 5}, kFocusThird, false}, // SDB_NothingDeletedLoadAgain
};
} // namespace save_pages

void SaveDataPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    // Cleared first because the cases below set just the flags they need.
    SaveWithoutList = KeepMap = CreatingProfile = CloseBelowToo = false;
    // Stays at this value until a step reports saved or failed; of the ends, SDA_EndSaved alone
    // reports saved.
    SetStatus(kSaveDataStatusRunning);
    const s32 Parameter = PageParameter();
    switch (Parameter)
    {
    case SDP_StartupCheck:
        NextAction = SDA_StartupCheckStick;
        break;
    case SDP_CreateProfileClosingBelow:
    case SDP_CreateProfile:
        CloseBelowToo = Parameter == SDP_CreateProfileClosingBelow;
        CreatingProfile = true;
        NextAction = SDA_CheckStickForNewProfile;
        break;
    case SDP_LoadClosingBelow:
    case SDP_Load:
        CloseBelowToo = Parameter == SDP_LoadClosingBelow;
        NextAction = SDA_CheckStickForLoad;
        break;
    case SDP_DeleteAll:
        NextAction = SDA_CheckStickForDeleteAll;
        break;
    case SDP_AskThenSave:
        NextAction = SDA_AskSave;
        break;
    // Both parameters save without the list. The settings one also sets KeepMap, which makes
    // SDA_StartSave queue the save kind SAVE_ProfileKeepsMap.
    case SDP_SaveIntoCurrent:
    case kSaveSettingsParameter:
        SaveWithoutList = true;
        KeepMap = Parameter == kSaveSettingsParameter;
        NextAction = SDA_CheckStickForSave;
        break;
    case SDP_SaveWithList:
    case SDP_SaveWithListToo:
        NextAction = SDA_CheckStickForSave;
        break;
    default:
        break; // the page waits
    }
    OpenBox = 0;
}

void SaveDataPageHandler::ShowBox(s32 Box)
{
    // A copy, so that the row can be replaced below. Box indexes the table directly and must be
    // from 0 to 12.
    BoxText Shown = kSaveDataBoxes[Box];
    // The no-stick box names the room needed only before a save.
    if (Box == SDB_NoStick && RetryAction == SDA_CheckStickForSave)
        Shown = {0x106f0011, 0x3e26ec16, true, {4, 0, 5}, kFocusThird, false};
    MessageBox = Show(*this, OpenBox, Box, Shown);
}

// Goes on to Action when the stick is in, else asks for it.
void SaveDataPageHandler::CheckStickFor(s32 Action)
{
    if (StickInserted())
    {
        RetryAction = Action;
        NextAction = Action;
        return;
    }
    // Relies on the numbering: the check step has to stand one below the step it guards. For
    // SDA_SaveSizeQuery this gives SDA_CheckStickForSave, so a retry checks the stick again. It is
    // set before ShowBox, which reads it to choose the text.
    RetryAction = Action - 1;
    ShowBox(SDB_NoStick);
}

void SaveDataPageHandler::ReturnOnceOrTwice()
{
    // The second return closes the page below this one as well.
    const bool Twice = CloseBelowToo;
    // The flag was copied first, so the second return does not depend on what the first one does
    // to this page.
    ValidateAndReturn(0);
    if (Twice) ValidateAndReturn(0);
}

void SaveDataPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    const s32 Action = NextAction;
    // Cleared before the step runs: a step that sets no successor stops the machine until a box
    // closes, and a poll has to set itself again to go on.
    NextAction = 0;
    if (Action) RunAction(Action);
}

void SaveDataPageHandler::RunAction(s32 Action)
{
    USaveGameDevice* D = Device();
    // NextAction is already 0 here, so without a device the page stays idle.
    if (!D) return;
    s32 Result = 0;
    // One list-all delete request and its poll, with where its end leads.
    const auto StartDeleteAll = [&](s32 Next)
    {
        SetInput(false);
        D->StartListAllDelete();
        NextAction = Next;
    };
    // Repeats Self until the request has ended, then allows input and goes to Next. Result is
    // filled but not looked at, so a failed or cancelled deletion takes the same way.
    const auto PollDeleteAll = [&](s32 Self, s32 Next)
    {
        if (!D->GetListAllDeleteResult(Result))
        {
            NextAction = Self;
            return;
        }
        SetInput(true);
        NextAction = Next;
    };
    switch (Action)
    {
    case SDA_StartupCheckStick:
        if (StickInserted())
            NextAction = SDA_StartupSizeQuery;
        else
            ShowBox(SDB_NoStickAtStartup);
        break;
    // The startup check and the save share this query and its poll; Action tells them apart. If
    // the stick has gone meanwhile, startup just ends, while a save goes ahead and leaves it to
    // the poll, where -3 leads back to the stick check.
    case SDA_StartupSizeQuery:
    case SDA_SaveSizeQuery:
        if (StickInserted())
        {
            SetInput(false);
            D->StartSizeQuery();
            NextAction = Action == SDA_StartupSizeQuery ? SDA_StartupPollSize : SDA_SavePollSize;
        }
        else
            NextAction = Action == SDA_StartupSizeQuery ? SDA_End : SDA_StartSave;
        break;
    case SDA_StartupPollSize:
    case SDA_SavePollSize:
        // The getter answers 0 while the query runs; the same step is then set for the next tick.
        if (!D->GetSizeQueryResult(Result))
        {
            NextAction = Action;
            break;
        }
        SetInput(true);
        // Asked after the size query has ended, not while it runs.
        if (HasRoom())
            NextAction = Action == SDA_StartupPollSize ? SDA_End : SDA_StartSave;
        else
            ShowBox(Action == SDA_StartupPollSize ? SDB_NoRoomAtStartup : SDB_NoRoomBeforeSave);
        break;
    case SDA_CheckStickForLoad:
        CheckStickFor(SDA_StartLoad);
        break;
    case SDA_StartLoad:
        SetInput(false);
        D->StartLoadProfile();
        NextAction = SDA_PollLoad;
        break;
    case SDA_PollLoad:
        if (!D->GetLoadProfileResult(Result))
        {
            NextAction = SDA_PollLoad;
            break;
        }
        SetInput(true);
        // The special codes come before the general negative test: -3 offers the deletion, -1 and
        // -2 close the page, and any other negative result, such as -4, is shown as damaged. Zero
        // and above count as loaded.
        if (Result == -3)
        {
            Cue(kCueRefused);
            ShowBox(SDB_Unreadable);
        }
        else if (Result == -1 || Result == -2)
        {
            Cue(kCueBack);
            ValidateAndReturn(0);
        }
        else if (Result < 0)
        {
            Cue(kCueRefused);
            ShowBox(SDB_Damaged);
        }
        else
        {
            Cue(kCueConfirm);
            GPendingDifficulty = -1;
            ReturnOnceOrTwice();
        }
        break;
    // Does not use CheckStickFor, because this box has its own answers: the first button gives up
    // the new profile, any other checks the stick again.
    case SDA_CheckStickForNewProfile:
        if (StickInserted())
            NextAction = SDA_SaveSizeQuery;
        else
            ShowBox(SDB_NoStickForNewProfile);
        break;
    case SDA_CheckStickForDeleteAll:
        CheckStickFor(SDA_StartDeleteAll);
        break;
    case SDA_StartDeleteAll:
        StartDeleteAll(SDA_PollDeleteAll);
        break;
    // Both polls end the page; the deletion for room at startup is not followed by another room
    // check.
    case SDA_PollDeleteAll:
    case SDA_PollDeleteAllForRoom:
        PollDeleteAll(Action, SDA_End);
        break;
    case SDA_StartDeleteAllForRoom:
        StartDeleteAll(SDA_PollDeleteAllForRoom);
        break;
    case SDA_StartDeleteAllBeforeSave:
        StartDeleteAll(SDA_PollDeleteAllBeforeSave);
        break;
    case SDA_PollDeleteAllBeforeSave:
        // The save is tried again after the room check.
        PollDeleteAll(SDA_PollDeleteAllBeforeSave,
                      CreatingProfile ? SDA_CheckStickForNewProfile : SDA_CheckStickForSave);
        break;
    case SDA_StartDeleteDamaged:
        SetInput(false);
        D->StartListDelete();
        NextAction = SDA_PollDeleteDamaged;
        break;
    case SDA_PollDeleteDamaged:
        if (!D->GetListDeleteResult(Result))
        {
            NextAction = SDA_PollDeleteDamaged;
            break;
        }
        SetInput(true);
        // SDB_DeletedLoadAgain says the damaged data was deleted: only when it was.
        NextAction = Result == 0 ? SDA_ShowDeleted : SDA_ShowNothingDeleted;
        break;
    case SDA_ShowDeleted:
    case SDA_ShowNothingDeleted:
        Cue(kCueConfirm);
        ShowBox(Action == SDA_ShowDeleted ? SDB_DeletedLoadAgain : SDB_NothingDeletedLoadAgain);
        break;
    case SDA_AskSave:
        ShowBox(SDB_AskSave);
        break;
    case SDA_CheckStickForSave:
        CheckStickFor(SDA_SaveSizeQuery);
        break;
    case SDA_StartSave:
        // The order matters: creating a profile wins over the save flags, and KeepMap counts only
        // together with SaveWithoutList.
        if (CreatingProfile)
            D->StartCreateProfile();
        else if (SaveWithoutList && KeepMap)
            D->QueueRequest(SRK_Save, SAVE_ProfileKeepsMap);
        else if (SaveWithoutList)
            D->StartSave();
        else
            D->StartListSave();
        NextAction = SDA_PollSave;
        break;
    case SDA_PollSave:
    {
        // The getter has to match the request made in SDA_StartSave. The queued save that keeps
        // the map is read with GetSaveResult, like the plain save without the list.
        const s32 Done = CreatingProfile   ? D->GetCreateProfileResult(Result)
                         : SaveWithoutList ? D->GetSaveResult(Result)
                                           : D->GetListSaveResult(Result);
        if (!Done)
        {
            NextAction = SDA_PollSave;
            break;
        }
        SetInput(true);
        // Has to come before the general -1 case, which would end the page as failed and skip the
        // question about the new profile.
        if (Result == -1 && CreatingProfile)
        {
            // The player backed out of the list (on a full stick, the only
            // way out): the new profile is not kept, and the box says so
            // and offers the list again.
            Cue(kCueRefused);
            ShowBox(SDB_CouldNotSave);
        }
        else if (Result == -1)
            NextAction = SDA_EndFailed; // the player backed out
        else if (Result == -3)
            NextAction = CreatingProfile ? SDA_CheckStickForNewProfile
                                         : SDA_CheckStickForSave; // the stick is gone: its box
        else if (Result == -4)
        {
            // The stick filled up during the save: the room box again.
            Cue(kCueRefused);
            ShowBox(SDB_NoRoomBeforeSave);
        }
        else if (Result < 0)
        {
            Cue(kCueRefused);
            ShowBox(SDB_CouldNotSave);
        }
        else
            NextAction = CreatingProfile ? SDA_EndProfileCreated : SDA_EndSaved;
        break;
    }
    case SDA_EndSaved:
        SetInput(true);
        SetStatus(kSaveDataStatusSaved);
        ValidateAndReturn(0);
        break;
    case SDA_EndProfileCreated:
        SetInput(true);
        ReturnOnceOrTwice();
        break;
    case SDA_EndFailed:
        SetInput(true);
        SetStatus(kSaveDataStatusFailed);
        ValidateAndReturn(0);
        break;
    // Reached when the player gives up a new profile, at the missing stick or after a failed save.
    // The user configuration is reset before the pages close.
    case SDA_EndDropNewProfile:
        SetInput(true);
        D->ResetUserConfig();
        ReturnOnceOrTwice();
        break;
    case SDA_End:
        SetInput(true);
        ValidateAndReturn(0);
        break;
    default:
        break; // 8, 9 and the unused numbers do nothing
    }
}

void SaveDataPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    const s32 Box = OpenBox;
    // Cleared before the next step is chosen, so one closing is handled once; a closing with no
    // box noted does nothing.
    OpenBox = 0;
    switch (Box)
    {
    case SDB_NoStickAtStartup:
        // The query looks for the stick again: one inserted while the box was up is checked for
        // room, otherwise the page ends.
        NextAction = SDA_StartupSizeQuery;
        break;
    case SDB_NoRoomAtStartup:
        NextAction = ChildResult == MBR_FirstButton ? SDA_StartDeleteAllForRoom : SDA_End;
        break;
    case SDB_NoStickForNewProfile:
        NextAction = ChildResult == MBR_FirstButton ? SDA_EndDropNewProfile : SDA_CheckStickForNewProfile;
        break;
    case SDB_Unreadable:
        // The box has a single button, so its result is not tested; the next step opens the
        // device's delete list.
        NextAction = SDA_StartDeleteDamaged;
        break;
    case SDB_Damaged:
        NextAction = SDA_ShowNothingDeleted; // the damaged profile stays on the stick
        break;
    case SDB_DeletedLoadAgain:
    case SDB_NothingDeletedLoadAgain:
        if (ChildResult == MBR_ThirdButton)
            NextAction = SDA_CheckStickForLoad;
        else
            ValidateAndReturn(0);
        break;
    case SDB_AskSave:
        if (ChildResult == MBR_FirstButton)
            NextAction = SDA_CheckStickForSave;
        else
        {
            SetStatus(kSaveDataStatusFailed);
            ValidateAndReturn(0);
        }
        break;
    case SDB_NoStick:
        // The first button ends with the failed status, also for a load or a delete-all. Any other
        // answer repeats the check noted in RetryAction.
        if (ChildResult == MBR_FirstButton)
            NextAction = SDA_EndFailed;
        else
        {
            NextAction = RetryAction;
            RetryAction = 0;
        }
        break;
    case SDB_NoRoomBeforeSave:
        // Going on without deleting starts the save directly; another pass through the size query
        // could just show this box again.
        NextAction = ChildResult == MBR_FirstButton ? SDA_StartDeleteAllBeforeSave : SDA_StartSave;
        break;
    case SDB_CouldNotSave:
        if (ChildResult == MBR_ThirdButton)
            NextAction = CreatingProfile ? SDA_CheckStickForNewProfile : SDA_CheckStickForSave;
        else
            NextAction = CreatingProfile ? SDA_EndDropNewProfile : SDA_EndFailed;
        break;
    default:
        break;
    }
}

// --- Save-game page.

namespace save_pages
{
// By ESaveGameBox.
constexpr BoxText kSaveGameBoxes[6] = {
    {},
    {0xd8ca3b28, 0x73a42984, false, {6, 0, 4}, kFocusThird, false}, // SGB_AskSave
    {},
    {0xd168e34d, 0x087822dd, true, {1, 0, 2}, kFocusThird, false},   // SGB_NoRoom
    {0xd168e34d, 0xc94b8ce7, false, {0, 6, 0}, kFocusMiddle, false}, // SGB_Error
    {0x0574a11e, 0xfbf9618f, false, {6, 0, 5}, kFocusThird, false},  // SGB_Retry
};
} // namespace save_pages

bool SaveGamePageHandler::OnActivate(pyrel::InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool SaveGamePageHandler::OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key)
{
    (void)Behaviour;
    return SaveLoadKey(*this, Key, kCueBack);
}

void SaveGamePageHandler::ShowBox(s32 Box)
{
    MessageBox = Show(*this, OpenBox, Box, kSaveGameBoxes[Box]);
}

// The page parameter is compared with action numbers: two of them start a save at once and
// anything else asks first. After the question SaveWithoutList is still false, so a "yes" saves
// through the list.
void SaveGamePageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    SaveWithoutList = false;
    const s32 Parameter = PageParameter();
    if (Parameter == SGA_StartSaveIntoCurrent)
    {
        SaveWithoutList = true;
        NextAction = SGA_StartSaveIntoCurrent;
    }
    else if (Parameter == SGA_StartListSave)
        NextAction = SGA_StartListSave;
    else
    {
        NextAction = 0;
        ShowBox(SGB_AskSave);
    }
}

void SaveGamePageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    s32 Action = NextAction;
    NextAction = 0;
    // The device is asked for only when a step is due, because Device reports its absence and
    // would do so on each idle tick.
    USaveGameDevice* D = Action ? Device() : nullptr;
    if (!D) return;
    s32 Result = 0;
    switch (Action)
    {
    case SGA_StartListSave:
    case SGA_StartSaveIntoCurrent:
    case SGA_StartSave:
        // The three start steps do the same; SaveWithoutList, not the step number, chooses the
        // kind of save and later the matching getter.
        if (SaveWithoutList)
            D->StartSave();
        else
            D->StartListSave();
        NextAction = SGA_PollSave;
        break;
    case SGA_PollSave:
        if (!(SaveWithoutList ? D->GetSaveResult(Result) : D->GetListSaveResult(Result)))
        {
            NextAction = SGA_PollSave;
            break;
        }
        SetInput(true);
        // -4 offers to make room, -1 asks for a retry and the other negative results show the
        // error box. Zero and above close the page.
        if (Result == -4)
        {
            Cue(kCueRefused);
            ShowBox(SGB_NoRoom);
        }
        else if (Result == -1)
        {
            // The retry box at once.
            Cue(kCueRefused);
            Cue(kCueConfirm);
            ShowBox(SGB_Retry);
        }
        else if (Result < 0)
        {
            Cue(kCueRefused);
            ShowBox(SGB_Error);
        }
        else
            ValidateAndReturn(0);
        break;
    case SGA_ShowRetry:
        Cue(kCueConfirm);
        ShowBox(SGB_Retry);
        break;
    case SGA_StartDeleteAll:
        SetInput(false);
        D->StartListAllDelete();
        NextAction = SGA_PollDeleteAll;
        break;
    case SGA_PollDeleteAll:
        // The deletion's result is not examined.
        NextAction = D->GetListAllDeleteResult(Result) ? SGA_ShowRetry : SGA_PollDeleteAll;
        break;
    default:
        break;
    }
}

void SaveGamePageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    const s32 Box = OpenBox;
    OpenBox = 0;
    switch (Box)
    {
    case SGB_AskSave:
        if (ChildResult == MBR_FirstButton)
            NextAction = SGA_StartSave;
        else
            ValidateAndReturn(0);
        break;
    case SGB_NoRoom:
        // Both answers end at the retry box, with or without the deletion before it, so no save
        // starts until the player asks for one there.
        NextAction = ChildResult == MBR_FirstButton ? SGA_StartDeleteAll : SGA_ShowRetry;
        break;
    case SGB_Error:
        NextAction = SGA_ShowRetry;
        break;
    case SGB_Retry:
        if (ChildResult == MBR_ThirdButton)
            NextAction = SGA_StartSave;
        else
            ValidateAndReturn(0);
        break;
    default:
        break;
    }
}

// --- Load-game page.

namespace save_pages
{
// By ELoadGameBox.
constexpr BoxText kLoadGameBoxes[3] = {
    {},
    {0x106f0011, 0xaa1ae61d, false, {6, 0, 4}, kFocusThird, false}, // LGB_AskLoad
    {0x8aa6f875, 0x7b674d60, false, {0, 0, 0}, kFocusMiddle, true}, // LGB_Wait
};
} // namespace save_pages

bool LoadGamePageHandler::OnActivate(pyrel::InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool LoadGamePageHandler::OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key)
{
    (void)Behaviour;
    return SaveLoadKey(*this, Key, kCueCancel);
}

void LoadGamePageHandler::ShowBox(s32 Box)
{
    MessageBox = Show(*this, OpenBox, Box, kLoadGameBoxes[Box]);
}

// Modes other than quick load and list load show no box and set no step, so the page then stays
// idle.
void LoadGamePageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    DelayMs = 0;
    LoadMode = PageParameter();
    NextAction = 0;
    if (LoadMode == LGM_QuickLoad || LoadMode == LGM_ListLoad) ShowBox(LGB_AskLoad);
}

void LoadGamePageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    // While the delay runs no step is taken, and the tick that brings it to 0 still returns, so
    // the step follows one tick later.
    if (DelayMs != 0)
    {
        // DelayMs is unsigned: 10 left and 16 elapsed must give 0, since the plain subtraction
        // would wrap to 4294967290.
        DelayMs = DelayMs < u32(Elapsed) ? 0 : DelayMs - u32(Elapsed);
        return;
    }
    const s32 Action = NextAction;
    NextAction = 0;
    // Handled before the device is fetched, as showing the box needs none.
    if (Action == LGA_ShowWaitBox)
    {
        ShowBox(LGB_Wait);
        return;
    }
    USaveGameDevice* D = Action ? Device() : nullptr;
    if (!D) return;
    s32 Result = 0;
    switch (Action)
    {
    case LGA_StartQuickLoad:
        // Set before the load is started, so that the transition kind is already in place while it
        // runs.
        GMapTransitionParameter = MAPTRANS_QuickLoad;
        D->QuickLoad();
        NextAction = LGA_PollQuickLoad;
        break;
    case LGA_PollQuickLoad:
        if (D->QuickSaveDone())
        {
            // Closing the wait box, which has no buttons, makes OnChildClosed close this page as
            // well.
            if (MessageBox) MessageBox->Validate(0);
        }
        else
            NextAction = LGA_PollQuickLoad;
        break;
    case LGA_StartListLoad:
        SetInput(false);
        D->StartListLoad();
        NextAction = LGA_PollListLoad;
        break;
    case LGA_PollListLoad:
    {
        if (!D->GetListLoadResult(Result))
        {
            NextAction = LGA_PollListLoad;
            break;
        }
        SetInput(true);
        // Input is allowed again before this test, so a failed or cancelled load does not leave
        // the player locked out.
        if (Result != 0)
        {
            ValidateAndReturn(0);
            break;
        }
        FString Map;
        D->GetCurrentMap(Map);
        const FString Command = BuildProfileTravelCommand(*Map);
        if (!Command.Len())
        {
            // A loaded map name the campaign does not know is not travelled
            // to: the page closes as after a failed load.
            DebugPrint("LoadGame: map '%s' refused\n", *Map);
            ValidateAndReturn(0);
            break;
        }
        // Both globals are set after the map name was accepted, so a refused name leaves them as
        // they were, and before the travel command runs.
        GRestoreGaugeOnly = 1;
        GMapTransitionParameter = MAPTRANS_LoadFromList;
        // The page stays: the travel replaces the level.
        RunCommand(Command);
        break;
    }
    default:
        break;
    }
}

// Starts the delay once the wait box is up, so that the quick load does not begin before it. This
// can run inside ShowBox, before MessageBox is assigned, which is why it goes by OpenBox.
void LoadGamePageHandler::OnChildOpened()
{
    if (OpenBox != LGB_Wait) return;
    DelayMs = kQuickLoadDelayMs;
    NextAction = LGA_StartQuickLoad;
}

void LoadGamePageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    const s32 Box = OpenBox;
    OpenBox = 0;
    if (Box == LGB_AskLoad && ChildResult == MBR_FirstButton)
    {
        // Reads LoadMode before the next line clears it. A quick load gets its wait box on the
        // next tick, after this closing has been dealt with.
        NextAction = LoadMode == LGM_QuickLoad ? LGA_ShowWaitBox : LGA_StartListLoad;
        if (LoadMode != 0) LoadMode = 0;
    }
    else if (Box == LGB_AskLoad || Box == LGB_Wait)
        ValidateAndReturn(0);
}

// --- Checkpoint page.

namespace save_pages
{
// By ECheckpointBox.
constexpr BoxText kCheckpointBoxes[4] = {
    {},
    {0x9edeaf84, 0x6f1f1a91, false, {0, 0, 0}, kFocusMiddle, false}, // CPB_Saving
    {0x8aa6f875, 0x30c29663, false, {0, 0, 0}, kFocusMiddle, false}, // CPB_Loading
    {0x0574a11e, 0xfbf9618f, false, {6, 0, 5}, kFocusThird, false},  // CPB_Retry
};

// The running level's map name cut at its first '.' (any length).
FString RunningMapName()
{
    APlayerController* Player = g_UiManager ? g_UiManager->PlayerActor : nullptr;
    // Without a player or a level the name is empty.
    if (!Player || !Player->Level) return FString();
    const FString& Map = Player->Level->URL.Map;
    const char* Text = *Map;
    const char* Dot = std::strchr(Text, '.');
    // The precision limits how many characters are copied: "Map01.abc" has its dot at 5 and gives
    // "Map01". Without a dot the whole name is taken.
    return FString::Printf("%.*s", s32(Dot ? Dot - Text : s32(std::strlen(Text))), Text);
}
} // namespace save_pages

void CheckpointPageHandler::ShowBox(s32 Box)
{
    MessageBox = Show(*this, OpenBox, Box, kCheckpointBoxes[Box]);
}

void CheckpointPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    // The parameter is the first step itself, with no translation; Tick ignores a number it does
    // not know.
    NextAction = PageParameter();
}

void CheckpointPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    const s32 Action = NextAction;
    NextAction = 0;
    // The request does not start here: the box comes first, and OnChildOpened sets the real step
    // once it is up.
    if (Action == CPA_QuickSave || Action == CPA_QuickLoad)
    {
        ShowBox(Action == CPA_QuickSave ? CPB_Saving : CPB_Loading);
        return;
    }
    // Relies on the device steps being numbered without a gap between these two ends; a new step
    // outside them would never run. Idle ticks also avoid the report that Device makes.
    USaveGameDevice* D = Action >= CPA_StartProfileLoad && Action <= CPA_PollProfileSave ? Device() : nullptr;
    if (!D) return;
    s32 Result = 0;
    switch (Action)
    {
    case CPA_StartProfileLoad:
        SetInput(false);
        D->StartListLoad();
        NextAction = CPA_PollProfileLoad;
        break;
    case CPA_PollProfileLoad:
    {
        if (!D->GetListLoadResult(Result))
        {
            NextAction = CPA_PollProfileLoad;
            break;
        }
        SetInput(true);
        // A list load that failed or was cancelled closes the page and leaves the running level
        // alone.
        if (Result != 0)
        {
            ValidateAndReturn(0);
            break;
        }
        FString Profile;
        D->GetCurrentMap(Profile);
        const FString Running = RunningMapName();
        // An exact, case-sensitive comparison of the loaded profile's map with the running one,
        // whose extension is already cut off. When they match, the next tick opens the loading box
        // and the quick load follows.
        if (std::strcmp(*Profile, *Running) == 0)
            NextAction = CPA_QuickLoad; // the quick save belongs to this map
        else
            RunCommand(FString::Printf("TRAVEL MAPNAME=%s", *Running)); // the running map from its start
        break;
    }
    case CPA_StartQuickLoad:
        GMapTransitionParameter = MAPTRANS_QuickLoad;
        D->QuickLoad();
        NextAction = CPA_PollQuickSaveOrLoad;
        break;
    case CPA_StartQuickSave:
        D->QuickSave();
        NextAction = CPA_PollQuickSaveOrLoad;
        break;
    // One poll serves both requests, as QuickSaveDone is asked for the save and for the load.
    case CPA_PollQuickSaveOrLoad:
        if (D->QuickSaveDone())
        {
            // Leads to OnChildClosed with the saving or loading box still noted in OpenBox, which
            // is what resumes the game.
            if (MessageBox) MessageBox->Validate(0);
        }
        else
            NextAction = CPA_PollQuickSaveOrLoad;
        break;
    case CPA_StartProfileSave:
        D->StartSave();
        NextAction = CPA_PollProfileSave;
        break;
    case CPA_PollProfileSave:
        if (!D->GetSaveResult(Result))
        {
            NextAction = CPA_PollProfileSave;
            break;
        }
        // Only 0 is a saved profile; any other result, positive ones too,
        // offers the retry box.
        if (Result == 0)
            ValidateAndReturn(0);
        else
            ShowBox(CPB_Retry);
        break;
    default:
        break;
    }
}

// Keyed on OpenBox, which Show sets before the box can report that it has opened. The retry box
// matches neither test, so it starts nothing.
void CheckpointPageHandler::OnChildOpened()
{
    if (OpenBox == CPB_Saving) NextAction = CPA_StartQuickSave;
    if (OpenBox == CPB_Loading) NextAction = CPA_StartQuickLoad;
}

void CheckpointPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    const s32 Box = OpenBox;
    OpenBox = 0;
    if (Box == CPB_Saving || Box == CPB_Loading)
    {
        // The game resumes; the page itself stays, and what the script does
        // in answer closes the in-game menus.
        if (g_UiManager)
            g_HudGameAccess->ResumeFromFullInventory(g_HudGameAccess->GetHudActor(g_UiManager->PlayerActor));
    }
    else if (Box == CPB_Retry)
    {
        // The first button gives up and closes the page; any other answer saves again.
        if (ChildResult == MBR_FirstButton)
            ValidateAndReturn(0);
        else if (USaveGameDevice* D = Device())
        {
            // Does the work of CPA_StartProfileSave at once instead of on the next tick, and so
            // has to set the same poll.
            D->StartSave();
            NextAction = CPA_PollProfileSave;
        }
    }
}

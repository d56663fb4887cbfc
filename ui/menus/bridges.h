// The bridges: the free functions through which script natives and engine
// code of other subsystems reach the menus (they never touch the UI runtime
// or the page handlers directly). Each turns its request into an operation
// of the UI manager, of a page handler, or of the HUD and goal pages, and
// does nothing while those are absent. The engine reaches them through
// GUiHost (the UI manager forwards each entry point here).
#pragma once

#include "core/base/core_types.h"
#include "core/text/names.h"

class PageHandler;

// The overlay page (page table entry 16).
constexpr u32 kOverlayPageId = 0xea7a3e15;

// The handler the last show of the overlay page returned; null until then.
extern PageHandler* g_OverlayPageHandler;
// Health and maximum health of the HUD status before its last update,
// truncated to whole numbers.
extern s32 g_PreviousHealth;
extern s32 g_PreviousMaxHealth;

// Show: opens the overlay page over the top page's place and remembers its
// handler. Hide: the remembered handler validates with the HUD page pending,
// so the overlay closes and the HUD opens again; nothing before a show.
void ShowOverlayPage(bool Show);
void OpenPageByNameWithParam(const char* Name, s32 Parameter);
void OpenPageByNameWithParamEx(const char* Name, s32 Parameter);
// The top page's handler (the default one when the page has none) returns
// with 0; nothing on an empty stack.
void CloseTopPage();
// Keep below 0: one page; otherwise pages are closed until Keep remain.
void CloseTopPages(s32 Keep);
// The goal page's map goal text.
void SetGoalDisplayMode(const char* Text);
// "MapGoal" sets the map goal text; any other name adds or replaces a goal,
// completed when Completed is non-zero.
void ShowMapGoal(FName GoalName, const char* Text, s32 Completed);
// Nothing for the map goal itself.
void ShowGoalCompleted(FName GoalName);
void SetHudHealth();
// Plays "LowHealthWarningLoop" when the health ratio drops below 0.25 and
// "LowHealthWarningLoopStop" when it comes back to 0.25 or more; a health
// at or below 0 (the player dead) counts as no alarm.
void CheckLowHealthWarning();
// "LowHealthWarningLoopStop": the alarm ends whatever the health (a page
// that ends the mission).
void StopLowHealthWarning();
void EmptyUiHook1();
void EmptyUiHook2();
// Value / 62.500004 + 0.2 in single precision: 0 gives 0.2, 50 gives
// 0.99999994, 100 gives 1.7999999.
float OptionValueToScale(s32 Value);
// The screen brightness of a brightness setting (0 to 100): OptionValueToScale
// of the setting drawn two fifths of the way towards 50, so 0 gives 0.68, 50
// 0.99999994 and 100 1.32. At the option's own ends (0.2 and 1.8) the menus'
// white letters vanish into black or into their light rows.
float ScreenBrightnessScale(s32 Value);
// The current HUD's message box: the text for Seconds (truncated to whole
// seconds), or no text to close the box; nothing without a HUD.
void ShowHudMessage(const char* Text, float Seconds, s32 Pause, s32 A, s32 B);
// The current HUD's caption; nothing without a HUD.
void ShowHudItemCaption(s32 WithChapter, const char* Text);
// The mode icon the HUD page shows (1 to 4; 0 none).
void SetHudModeIcon(s32 Value);

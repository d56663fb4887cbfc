#include "ui/menus/bridges.h"

#include "ui/menus/page_handler.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/goal_page.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <bit>

PageHandler* g_OverlayPageHandler = nullptr;
s32 g_PreviousHealth = 0;
s32 g_PreviousMaxHealth = 0;

namespace
{
constexpr float kLowHealthRatio = 0.25f;

// The goal page's map goal, made on first use of each bridge that asks.
bool IsMapGoal(FName GoalName, FName& Cached)
{
    if (Cached == FName()) Cached = FName::FromText("MapGoal", 1);
    return GoalName == Cached;
}
} // namespace

void ShowOverlayPage(bool Show)
{
    if (Show)
    {
        if (g_UiManager) g_OverlayPageHandler = g_UiManager->OpenPageById(s32(kOverlayPageId), 0);
        return;
    }
    // Hiding before any show has no handler to close with: refused.
    if (!g_OverlayPageHandler) return;
    g_OverlayPageHandler->HasPendingPage = true;
    g_OverlayPageHandler->PendingPageId = kHudPageId;
    g_OverlayPageHandler->Validate(0);
}

void OpenPageByNameWithParam(const char* Name, s32 Parameter)
{
    if (!g_UiManager) return;
    g_UiManager->PageParameter = Parameter;
    g_UiManager->OpenPageByName(Name);
}

void OpenPageByNameWithParamEx(const char* Name, s32 Parameter)
{
    if (!g_UiManager) return;
    g_UiManager->PageParameter = Parameter;
    g_UiManager->OpenPageByNameEx(Name, 0, 0);
}

void CloseTopPage()
{
    // An empty stack has no page to close: refused.
    pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    if (!Top) return;
    PageHandler* Handler = GetPageHandlerMap().Find(Top->Id);
    if (!Handler) Handler = &GetDefaultPageHandler();
    Handler->ValidateAndReturn(0);
}

void CloseTopPages(s32 Keep)
{
    if (Keep < 0)
    {
        CloseTopPage();
        return;
    }
    const s32 Pages = g_UiManager ? g_UiManager->CountPages() : 0;
    for (s32 Closed = 0; Closed < Pages - Keep; ++Closed)
        CloseTopPage();
}

void SetGoalDisplayMode(const char* Text)
{
    GoalPageHandler::SetMapGoalText(Text);
}

void ShowMapGoal(FName GoalName, const char* Text, s32 Completed)
{
    static FName MapGoal;
    if (IsMapGoal(GoalName, MapGoal))
        GoalPageHandler::SetMapGoalText(Text);
    else
        GoalPageHandler::AddGoal(GoalName, Text, Completed != 0);
}

void ShowGoalCompleted(FName GoalName)
{
    static FName MapGoal;
    if (!IsMapGoal(GoalName, MapGoal)) GoalPageHandler::ShowGoalCompleted(GoalName);
}

void SetHudHealth()
{
    g_PreviousHealth = s32(g_HudStatus.Health);
    g_PreviousMaxHealth = s32(g_HudStatus.MaxHealth);
}

void CheckLowHealthWarning()
{
    const float Health = g_HudStatus.Health;
    const float MaxHealth = g_HudStatus.MaxHealth;
    // Before the first update the previous maximum is 0: no ratio, no
    // crossing to tell (and no division by zero).
    if (g_PreviousMaxHealth == 0 || MaxHealth == 0.0f) return;
    // A dead player has no alarm: his fall stops it (a crossing upwards),
    // and a shot that kills from above a quarter never starts it. The pawn's
    // health stays at or below 0 through the mission-end page, where the
    // ratio alone would keep the alarm looping until the map reloads.
    const float Previous =
        g_PreviousHealth > 0 ? float(g_PreviousHealth) / float(g_PreviousMaxHealth) : kLowHealthRatio;
    const float Current = Health > 0.0f ? Health / MaxHealth : kLowHealthRatio;
    if (!g_UiManager) return;
    if (Previous >= kLowHealthRatio && Current < kLowHealthRatio)
        g_UiManager->PlayUiSound(kLowHealthWarningCue, kUiEffectSoundSlot);
    else if (Previous < kLowHealthRatio && Current >= kLowHealthRatio)
        g_UiManager->PlayUiSound(kLowHealthWarningStopCue, kUiEffectSoundSlot);
}

void StopLowHealthWarning()
{
    if (g_UiManager) g_UiManager->PlayUiSound(kLowHealthWarningStopCue, kUiEffectSoundSlot);
}

void EmptyUiHook1() {}

void EmptyUiHook2() {}

float OptionValueToScale(s32 Value)
{
    // The divisor is the float with bits 0x427A0001, just above 62.5.
    const float Divisor = std::bit_cast<float>(0x427A0001u);
    return float(Value) / Divisor + 0.2f;
}

float ScreenBrightnessScale(s32 Value)
{
    return OptionValueToScale(50 + (Value - 50) * 2 / 5);
}

void ShowHudMessage(const char* Text, float Seconds, s32 Pause, s32 A, s32 B)
{
    if (!g_HudPageHandler) return;
    if (Text)
        g_HudPageHandler->MessageBox.Show(Text, 0, s32(Seconds), Pause != 0, A, B);
    else
        g_HudPageHandler->MessageBox.Close(true, 0);
}

void ShowHudItemCaption(s32 WithChapter, const char* Text)
{
    if (g_HudPageHandler) g_HudPageHandler->Caption.Show(WithChapter != 0, Text);
}

void SetHudModeIcon(s32 Value)
{
    g_HudStatus.Mode = Value;
}

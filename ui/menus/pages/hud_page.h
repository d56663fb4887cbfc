// The in-game HUD page: the handler of "P_Hud" and of the overlay page that
// replaces it (two instances made by the page registry). It reads the game
// through the HUD status block, the local player controller and the game
// info, and each frame shows the layout state's groups of elements, the mode
// and goal icons, the multiplier, the level-change flashes, the match or
// countdown timer and the black screen, opens the merchant page
// (multiplayer) and ticks its components: the bars and gauges, the icons
// with the ammo counter, the player panels (multiplayer), the level gauge,
// the refill notice, the message box and the caption. It never changes the
// game except through the "SetPause" event and the flags its components name
// (the blink flags and the refill and counters requests).
// Costs: a tick reads a few dozen values and touches only what changed.
#pragma once

#include "game/hud_status.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/pages/hud_gauges.h"
#include "ui/menus/pages/hud_icons.h"
#include "ui/menus/pages/hud_panels.h"
#include "ui/menus/pages/hud_messages.h"

class AGameInfo;

class HudPageHandler;

class HudPageHandler final : public PageHandler
{
public:
    static constexpr u32 kMerchantPageId = 0xfdea264a;
    static constexpr u32 kNoticeId = 0x6932dae3;
    static constexpr u32 kMultiplierTextId = 0x1719d64a;
    static constexpr u32 kTimerId = 0xeffb1d92;
    static constexpr u32 kTimerTextId = 0xda1daefb;
    static constexpr u32 kUpFlashId = 0x40bb35a8;
    static constexpr u32 kDownFlashId = 0x441fd75f;
    static constexpr u32 kPausePromptId = 0x60fabb26;
    static constexpr u32 kBlackScreenId = 0x5e119a34;
    static constexpr u32 kLocalPanelId = 0x89fd18bc;
    static constexpr u32 kOtherPanelId = 0xbe1752e0;
    static constexpr u32 kGoalIconId = 0x66bc7787;
    static constexpr u32 kModeIconIds[4] = {0xcb8860ef, 0x95a6be63, 0xff926d75, 0x325c0253};
    // Hidden when the page opens; nothing shows them again.
    static constexpr u32 kHiddenBesideModeIcons[4] = {0x4a9cb05b, 0x5918be63, 0x4eb6f503, 0xcd6570c4};
    static constexpr u32 kHiddenBesideLevelGauge = 0xb561e9bc;
    // Hidden on every tick.
    static constexpr u32 kHiddenEveryTick = 0x032470be;
    // The notice's text is cleared this long after the page opened.
    static constexpr s32 kNoticeMs = 3000;
    static constexpr s32 kNoticeIdle = 0x7fffffff;
    static constexpr s32 kFlashCooldownMs = 1000;
    // No valid layout state: the first update after opening applies the groups.
    static constexpr s32 kNoLayoutState = 7;

    // Clears the new-goal flag.
    HudPageHandler();
    // Forgets being the current HUD: the handler map destroys the handlers
    // with the UI manager, and the bridges must not reach a destroyed one.
    ~HudPageHandler() override;

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    // Confirm (47) ends a pausing message once its continue prompt shows.
    bool OnKeyUp(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    // False: the game sees every key.
    bool ConsumesKeys() override;
    bool WantsKeyRepeat() override;
    void Tick(s32 Elapsed) override;
    // Stops being the current HUD, then the base's validation.
    void OnValidated() override;
    // The icons and the layout again, forced.
    bool OnPageActivated() override;

    void UpdateModeIcons(bool Force);
    void UpdateFlagIcon(bool Force);
    // Chooses the layout state and shows its groups.
    void UpdatePlayerStateIcons(bool Force);
    // Shows or hides the pause prompt, sends "SetPause" to the local
    // controller and resumes the UI sounds when the pause ends.
    void SetMessagePause(bool Pause);
    // The next free tickable slot; nothing when all are taken.
    void RegisterTickable(Tickable* Object);

    // The layout state's condition on the local controller.
    s32 ChooseLayoutState() const;

    HudHackBar HackBar;
    HudWeaponBar WeaponBar;
    HudHealthGauge HealthGauge;
    HudEnergyGauge EnergyGauge;
    HudModeHealthGauge ModeHealthGauge;
    HudModeHeatGauge ModeHeatGauge;
    HudLevelGauge LevelGauge;
    HudActionIcon ActionIcon;
    HudWeaponIcon WeaponIcon;
    HudRefillNotice RefillNotice;
    HudPlayerPanel PlayerPanels[2]; // local, other
    HudMessageBox MessageBox;
    HudCaption Caption;
    HudConfig Config;
    s32 NextTickableSlot = 0;
    AGameInfo* GameInfo = nullptr;
    UObject* LocalController = nullptr;
    UObject* Countdown = nullptr;
    pyrel::ElementBehaviour* Timer = nullptr;
    pyrel::AutonomousAreaInstance* TimerArea = nullptr;
    pyrel::TextElement* TimerText = nullptr;
    pyrel::ElementBehaviour* Flashes[2] = {}; // up, down
    pyrel::AutonomousAreaInstance* FlashAreas[2] = {};
    bool FlashActive = false;
    s32 FlashCooldown = 0;
    float LastLevel = 0.0f;
    pyrel::ElementBehaviour* PausePrompt = nullptr;
    pyrel::AutonomousAreaInstance* PausePromptArea = nullptr;
    bool WaitingForConfirmation = false;
    pyrel::ElementBehaviour* BlackScreen = nullptr;
    bool BlackScreenOn = false;
    pyrel::ElementBehaviour* Panels[2] = {}; // local, other
    s32 LayoutState = kNoLayoutState;
    s32 PreviousLayoutState = kNoLayoutState;
    u32 TickCount = 0;
    s32 RefillMasks[4] = {4, 8, 16, 32};
    pyrel::ElementBehaviour* ModeIcons[4] = {};
    pyrel::AutonomousAreaInstance* ModeIconAreas[4] = {};
    pyrel::ElementBehaviour* GoalIcon = nullptr;
    pyrel::AutonomousAreaInstance* GoalIconArea = nullptr;
    pyrel::TextElement* MultiplierText = nullptr;
    s32 LastMultiplier = -1;
    pyrel::ElementBehaviour* Notice = nullptr;
    pyrel::TextElement* NoticeText = nullptr;
    s32 NoticeTimer = kNoticeIdle;
    // The elements of the layout groups, looked up in the page that opened:
    // the weapon-bar and health, hack and energy, weapon and action groups.
    pyrel::ElementBehaviour* GroupElements[4][3] = {};
    pyrel::ElementBehaviour* HiddenEveryTick = nullptr;

private:
    // The scripted-HUD-off flag or the black-screen request of the local
    // controller (both clear without one).
    bool IsScripted() const;
    void TickMatchTimer();
    void TickBlackScreen();
    void TickLevelFlashes(s32 Elapsed);
};

// The handler of the HUD page opened last; null when none.
extern HudPageHandler* g_HudPageHandler;
// Set by the goal page when a goal that is not completed is added; lights
// the goal icon.
extern bool g_NewGoalFlag;

// Shows a text in the current HUD's message box with the automatic
// duration, or closes the box with animation for a null text; nothing
// without a HUD.
void ShowHudMessageText(const char* Text);

// Fires the controller's script event "SetPause" (its second flag clear);
// nothing for a null controller.
void SendSetPause(UObject* Controller, bool Pause);

// To request a redraw: element geometry is rebuilt for two more frames.
void RequestHudRedraw();
// The frame duration of an autonomous instance's area, 0 without one.
s32 HudFrameDuration(const pyrel::AutonomousAreaInstance* Area);
// Plays the area from Frame (time, playing set) and refreshes it.
void PlayHudArea(pyrel::AutonomousAreaInstance* Area, s32 Frame);
// The text element placed by Instance, or null when it is not one.
pyrel::TextElement* GetInstanceText(pyrel::ElementBehaviour* Instance);

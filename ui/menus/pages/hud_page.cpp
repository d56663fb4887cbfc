/*
 * Runs the HUD page during play. OnOpen finds the page's elements, chooses the local controller,
 * sets up the gauges, icons, message box and caption and registers them in tick slots. Tick calls
 * the base handler first, then updates what the page keeps for itself, such as the notice,
 * multiplier, mode and goal icons, level flashes, timer and black screen. A layout state chosen
 * from the game's flags decides which element groups show. The icon updates compare with
 * remembered values, so opening or reactivating the page forces a full pass. The free functions
 * near the top serve the other HUD components too.
 */
#include "ui/menus/pages/hud_page.h"

#include "core/base/program_variant.h"
#include "core/object/object.h"
#include "core/text/output_device.h"
#include "engine/gameplay/info.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cstdio>

using namespace pyrel;

// Set by OnOpen and cleared when that handler is validated or destroyed, so it can be null between
// pages and must be tested before use.
HudPageHandler* g_HudPageHandler = nullptr;
bool g_NewGoalFlag = false;

namespace
{
// Shared by both HUD handlers.
s32 GHudLastMode = -1;
// Kept apart for the two icon updates, because each can return early without storing its own
// value.
bool GHudLastModeScripted = false;
bool GHudLastFlagScripted = false;
// The state seen on the previous tick; the merchant page opens on the step from 0 to another
// value.
s32 GHudLastMerchantState = 0;

constexpr u32 kUiKeyConfirm = 47;

// The element groups of the layout states, with the states they show in.
struct HudLayoutGroup
{
    u32 Ids[3];
    u32 States; // bit n: visible in state n
};
// A group shows when the bit of the current state is set. The first row is 33: shifted right by 5
// it leaves 1, shown in state 5; shifted by 3 it leaves 4 with the lowest bit clear, hidden in
// state 3. The last two rows repeat the image ids of the weapon and action icons and must change
// with them.
constexpr HudLayoutGroup kHudLayoutGroups[4] = {
    {{0xc58bb447, 0x552ee7ae, 0x7734e902}, 1u << 0 | 1u << 5},           // weapon bar, health alert
    {{0x5c82e5fd, 0xeccd02e0, 0xe6e96670}, 1u << 0 | 1u << 3 | 1u << 4}, // hack bar, energy alert
    {{0xf6191cb9, 0xe3b06c7d, 0xfa1b18d6}, 1u << 0 | 1u << 5},           // weapon icon
    {{0x4b73d27e, 0x19bf511e, 0x6312496c}, 1u << 0 | 1u << 4},           // action icon
};

void SetHudVisible(ElementBehaviour* Instance, bool Visible)
{
    if (Instance) Instance->SetVisible(Visible);
}

void RefreshHudArea(AutonomousAreaInstance* Area)
{
    if (Area) Area->MarkChanged();
}

// The first TEXT element of an instance: itself, or the first among the
// children of its area.
TextElement* FindFirstText(ElementBehaviour* Instance)
{
    if (TextElement* Own = GetInstanceText(Instance)) return Own;
    Element* Placed = GetInstanceElement(Instance);
    // The kind is checked before the cast, which is valid for area instances alone. The search
    // goes one level down; text inside nested areas is not found.
    if (!Placed || !IsInstanceKind(Placed->GetKind())) return nullptr;
    const Area* Target = static_cast<AreaInstance*>(Placed)->Link.TargetArea;
    if (!Target) return nullptr;
    for (ElementBehaviour* Child : Target->Children)
        if (TextElement* Found = GetInstanceText(Child)) return Found;
    return nullptr;
}
} // namespace

void RequestHudRedraw()
{
    if (g_UiManager) g_UiManager->GeometryRefreshFrames = 2;
}

s32 HudFrameDuration(const AutonomousAreaInstance* Area)
{
    return Area && Area->Link.TargetArea ? s32(Area->Link.TargetArea->FrameDuration) : 0;
}

void PlayHudArea(AutonomousAreaInstance* Area, s32 Frame)
{
    if (!Area) return;
    Area->OwnTime = Frame * HudFrameDuration(Area);
    Area->OwnPlaying = 1;
    Area->MarkChanged();
}

TextElement* GetInstanceText(ElementBehaviour* Instance)
{
    Element* Placed = GetInstanceElement(Instance);
    return Placed && Placed->GetKind() == ELEMENT_Text ? static_cast<TextElement*>(Placed) : nullptr;
}

// A null text closes the box; any other text, even an empty one, is shown for a time based on its
// length and without a pause.
void ShowHudMessageText(const char* Text)
{
    if (!g_HudPageHandler) return;
    if (Text)
        g_HudPageHandler->MessageBox.Show(Text, 0, 0, false, 0, 0);
    else
        g_HudPageHandler->MessageBox.Close(true, 0);
}

HudPageHandler::HudPageHandler()
{
    g_NewGoalFlag = false;
}

HudPageHandler::~HudPageHandler()
{
    // Mended: the current HUD pointer must not outlive its handler.
    if (g_HudPageHandler == this) g_HudPageHandler = nullptr;
}

bool HudPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool HudPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    (void)Key;
    return false;
}

bool HudPageHandler::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    // The message box raises the waiting flag when its prompt appears. SetMessagePause clears it,
    // so a second release of the key is not consumed.
    if (!WaitingForConfirmation || !Key || Key->Code != kUiKeyConfirm) return false;
    SetMessagePause(false);
    MessageBox.Close(true, 0);
    return true;
}

bool HudPageHandler::ConsumesKeys()
{
    return false;
}

bool HudPageHandler::WantsKeyRepeat()
{
    return false;
}

void HudPageHandler::RegisterTickable(Tickable* Object)
{
    // Once the slots are full an object is dropped without notice and gets no ticks, so
    // kTickableSlots must cover everything OnOpen registers.
    if (NextTickableSlot >= kTickableSlots) return;
    SetTickable(NextTickableSlot++, Object);
}

// The order matters: slots are emptied before components register, the controller is chosen before
// the level is read, Config is read before the message box derives its line time, and the forced
// updates come last, when the components they show or hide have been set up.
void HudPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    g_HudPageHandler = this;
    GHudLastMode = -1;
    TickCount = 0;
    NoticeTimer = 0;
    // The components register again, from the first slot.
    for (Tickable*& Slot : Tickables)
        Slot = nullptr;
    NextTickableSlot = 0;

    Notice = FindElement(kNoticeId, Page);
    NoticeText = FindFirstText(Notice);
    SetHudVisible(Notice, false);
    MultiplierText = GetInstanceText(FindElement(kMultiplierTextId, Page));
    LastMultiplier = -1;

    if (g_UiManager) g_UiManager->SetHudCacheMode(1);
    RequestHudRedraw();

    HackBar.SetUp(this, GetInstanceImage(FindElement(HudHackBar::kImageId, Page)));
    RegisterTickable(&HackBar);
    if (ElementBehaviour* WeaponBarInstance = FindElement(HudWeaponBar::kImageId, Page))
    {
        WeaponBar.SetUp(this, GetInstanceImage(WeaponBarInstance));
        RegisterTickable(&WeaponBar);
    }
    if (ActionIcon.SetUp(this)) RegisterTickable(&ActionIcon);
    if (WeaponIcon.SetUp(this)) RegisterTickable(&WeaponIcon);
    // The counter gets no slot of its own; the weapon icon ticks it.
    if (FindElement(HudAmmoCounter::kCounterId, Page)) WeaponIcon.AmmoCounter.SetUp(this);
    HealthGauge.SetUp(this);
    RegisterTickable(&HealthGauge);
    EnergyGauge.SetUp(this);
    RegisterTickable(&EnergyGauge);
    g_HudStatus.Spare = 1.0f;
    g_HudStatus.Energy = 0.0f;
    if (ModeHealthGauge.SetUp(this, HudModeHealthGauge::kIds, false, false))
        RegisterTickable(&ModeHealthGauge);
    if (ModeHeatGauge.SetUp(this, HudModeHeatGauge::kIds, true, true)) RegisterTickable(&ModeHeatGauge);

    for (s32 K = 0; K < 4; ++K)
    {
        ModeIcons[K] = FindElement(kModeIconIds[K], Page);
        ModeIconAreas[K] = FindAutonomousInstance(kModeIconIds[K], Page);
    }
    for (u32 Id : kHiddenBesideModeIcons)
        SetHudVisible(FindElement(Id, Page), false);
    GoalIcon = FindElement(kGoalIconId, Page);
    SetHudVisible(GoalIcon, false);
    GoalIconArea = GoalIcon ? FindAutonomousInstance(kGoalIconId, Page) : nullptr;

    Panels[0] = FindElement(kLocalPanelId, Page);
    Panels[1] = FindElement(kOtherPanelId, Page);
    GameInfo = g_UiManager && g_UiManager->LevelInfo ? g_UiManager->LevelInfo->Game : nullptr;
    UObject* const Player1 = g_HudGameAccess->GetPlayer(GameInfo, 1);
    // Panel 0 belongs to the local player and panel 1 to the other: when player 2 is local, it
    // goes to panel 0 and player 1 to panel 1.
    if (!GBuildSinglePlayer)
    {
        SetHudVisible(Panels[0], true);
        SetHudVisible(Panels[1], true);
        UObject* const Player2 = g_HudGameAccess->GetPlayer(GameInfo, 2);
        const bool LocalIsFirst = Player1 == g_HudGameAccess->GetLocalPlayer(GameInfo);
        LocalController = LocalIsFirst ? Player1 : Player2;
        PlayerPanels[0].Init(true, GameInfo, LocalController, Panels[0]);
        RegisterTickable(&PlayerPanels[0]);
        PlayerPanels[1].Init(false, GameInfo, LocalIsFirst ? Player2 : Player1, Panels[1]);
        RegisterTickable(&PlayerPanels[1]);
    }
    else
    {
        SetHudVisible(Panels[0], false);
        SetHudVisible(Panels[1], false);
        LocalController = Player1;
    }

    UObject* const HudActor = g_HudGameAccess->GetHudActor(LocalController);
    Countdown = g_HudGameAccess->GetCountdown(HudActor);
    Timer = FindElement(kTimerId, Page);
    SetHudVisible(Timer, !GBuildSinglePlayer);
    TimerArea = Timer ? FindAutonomousInstance(kTimerId, Page) : nullptr;
    if (TimerArea) TimerArea->OwnPlaying = 0;
    TimerText = Timer ? GetInstanceText(FindElement(kTimerTextId, Page)) : nullptr;

    const u32 FlashIds[2] = {kUpFlashId, kDownFlashId};
    for (s32 K = 0; K < 2; ++K)
    {
        Flashes[K] = FindElement(FlashIds[K], Page);
        FlashAreas[K] = FindAutonomousInstance(FlashIds[K], Page);
        if (FlashAreas[K])
        {
            FlashAreas[K]->OwnTime = 0;
            FlashAreas[K]->OwnPlaying = 0;
        }
        SetHudVisible(Flashes[K], false);
    }

    // Starts from the current level so that opening the page causes no flash.
    LastLevel = g_HudGameAccess->GetLevel(LocalController);
    FlashActive = false;
    FlashCooldown = 0;
    LevelGauge.SetUp(this);
    RegisterTickable(&LevelGauge);
    RefillNotice.SetUp(this);
    RegisterTickable(&RefillNotice);
    SetHudVisible(FindElement(kHiddenBesideLevelGauge, Page), false);
    // Gives 4, 8, 16 and 32, the same bits as HudAmmoCounter::kSlotRefillBits.
    for (s32 Slot = 0; Slot < 4; ++Slot)
        RefillMasks[Slot] = 4 << Slot;
    PausePrompt = FindElement(kPausePromptId, Page);
    PausePromptArea = PausePrompt ? FindAutonomousInstance(kPausePromptId, Page) : nullptr;
    SetHudVisible(PausePrompt, false);
    g_HudGameAccess->ReadHudConfig(HudActor, Config);
    MessageBox.Init(this, FindElement(HudMessageBox::kBoxId, Page),
                    FindAutonomousInstance(HudMessageBox::kBoxId, Page),
                    GetInstanceText(FindElement(HudMessageBox::kTextId, Page)), HudMessageBox::kFrameCount);
    RegisterTickable(&MessageBox);
    Caption.Init(this);
    RegisterTickable(&Caption);

    // Mended: looked up in this opening's page, not kept from the first page
    // ever opened (the overlay page has its own, and scenes are reloaded).
    for (s32 Group = 0; Group < 4; ++Group)
        for (s32 K = 0; K < 3; ++K)
            GroupElements[Group][K] = FindElement(kHudLayoutGroups[Group].Ids[K], Page);
    HiddenEveryTick = FindElement(kHiddenEveryTick, Page);
    LayoutState = kNoLayoutState;
    PreviousLayoutState = kNoLayoutState;

    BlackScreen = FindElement(kBlackScreenId, Page);
    // Read here too, so a black screen that is already requested covers the page from its opening.
    BlackScreenOn = (g_HudGameAccess->GetHudFlags(LocalController) & kHudFlagBlackScreen) != 0;
    SetHudVisible(BlackScreen, BlackScreenOn);

    // Forced because the remembered values may match although this page's elements have not been
    // set yet.
    UpdateModeIcons(true);
    UpdateFlagIcon(true);
    UpdatePlayerStateIcons(true);
}

void HudPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);

    if (!GBuildSinglePlayer)
    {
        const s32 MerchantState = g_HudGameAccess->GetMerchantMenuState(LocalController);
        if (MerchantState != 0 && GHudLastMerchantState == 0) OpenChildPage(kMerchantPageId, true, false);
        GHudLastMerchantState = MerchantState;
    }
    else
    {
        // Fetched again on each tick, so a player or countdown that appears or changes after
        // opening is picked up. In the other mode the controller stays as OnOpen chose it.
        LocalController = g_HudGameAccess->GetPlayer(GameInfo, 1);
        Countdown = g_HudGameAccess->GetCountdown(g_HudGameAccess->GetHudActor(LocalController));
    }

    if (g_NewGoalFlag) RefreshHudArea(GoalIconArea);

    if (NoticeTimer != kNoticeIdle && NoticeText)
    {
        NoticeTimer += Elapsed;
        if (NoticeTimer > kNoticeMs)
        {
            NoticeText->SetTextUtf8("");
            SetHudVisible(Notice, false);
            RequestHudRedraw();
            NoticeTimer = kNoticeIdle;
        }
    }

    if (g_HudStatus.Multiplier != LastMultiplier && MultiplierText)
    {
        LastMultiplier = g_HudStatus.Multiplier;
        char Text[16];
        // The value counts from 0 and the text from 1: multiplier 0 reads 1x.
        std::snprintf(Text, sizeof(Text), "%dx", LastMultiplier + 1);
        MultiplierText->SetTextUtf8(Text);
        RequestHudRedraw();
    }

    UpdateModeIcons(false);
    UpdateFlagIcon(false);
    UpdatePlayerStateIcons(false);
    TickLevelFlashes(Elapsed);
    SetHudVisible(HiddenEveryTick, false);
    // The timer is updated on even ticks, which halves its text work; the first tick after opening
    // is one of them.
    if (TickCount % 2 == 0) TickMatchTimer();
    TickBlackScreen();
    ++TickCount;
}

void HudPageHandler::TickLevelFlashes(s32 Elapsed)
{
    const auto Playing = [](const AutonomousAreaInstance* Area) { return Area && Area->OwnPlaying != 0; };
    if (FlashActive && !Playing(FlashAreas[0]) && !Playing(FlashAreas[1]))
    {
        SetHudVisible(Flashes[0], false);
        SetHudVisible(Flashes[1], false);
        RequestHudRedraw();
        FlashActive = false;
    }
    // Without an inventory the old level stands in, so no flash can start.
    const float Current = g_HudGameAccess->HasInventory(LocalController)
                              ? g_HudGameAccess->GetLevel(LocalController)
                              : LastLevel;
    // LastLevel is left alone during the wait, so changes are merged: a rise from 4 to 5 and then
    // 6 gives one flash afterwards. The tick that uses up the wait returns too.
    if (FlashCooldown > 0)
    {
        FlashCooldown -= Elapsed;
        return;
    }
    // Whole levels count: 3.2 to 3.9 does nothing, and LastLevel stays at 3.2 meanwhile.
    if (s32(Current) == s32(LastLevel)) return;
    FlashCooldown = kFlashCooldownMs;
    const s32 Flash = Current > LastLevel ? 0 : 1;
    if (FlashAreas[Flash])
    {
        FlashAreas[Flash]->OwnTime = 0;
        FlashAreas[Flash]->OwnPlaying = 1;
    }
    SetHudVisible(Flashes[Flash], true);
    FlashActive = true;
    LastLevel = Current;
    RequestHudRedraw();
}

void HudPageHandler::TickMatchTimer()
{
    bool HasSource = false;
    bool Shown = false;
    float Remaining = 0.0f;
    float Warning = 0.0f;
    if (!GBuildSinglePlayer)
    {
        // TimerArea is looked up only when Timer exists, so past the HasSource test below Timer
        // needs no check of its own.
        HasSource = GameInfo && TimerArea;
        if (HasSource)
        {
            Shown = g_HudGameAccess->GetTimeLimit(GameInfo) != 0;
            Remaining = g_HudGameAccess->GetRemainingTime(GameInfo);
            Warning = g_HudGameAccess->GetTimerWarning(GameInfo);
        }
    }
    else
    {
        HasSource = Countdown && TimerArea;
        if (HasSource)
        {
            const HudCountdown State = g_HudGameAccess->ReadCountdown(Countdown);
            Shown = State.Active;
            Remaining = State.Remaining;
            Warning = State.Warning;
        }
    }
    if (!HasSource)
    {
        if (Timer && Timer->IsVisible())
        {
            Timer->SetVisible(false);
            RequestHudRedraw();
            RefreshHudArea(TimerArea);
        }
        return;
    }
    if (Shown != Timer->IsVisible())
    {
        Timer->SetVisible(Shown);
        if (!Shown) TimerArea->OwnPlaying = 0;
        RequestHudRedraw();
    }
    if (!Shown) return;
    if (Warning > 0.0f)
    {
        // Warns from the limit down and acts on the change alone, so the warning, which starts at
        // frame 2, is not restarted on each call. A limit of 0 or less leaves the playback as it
        // is.
        const bool Warn = Warning >= Remaining;
        if (Warn != (TimerArea->OwnPlaying != 0))
        {
            TimerArea->OwnTime = HudFrameDuration(TimerArea) * (Warn ? 2 : 0);
            TimerArea->OwnPlaying = Warn ? 1 : 0;
        }
    }
    if (TimerText)
    {
        char Text[32];
        // Both parts are cut to whole numbers: 125.9 seconds print 02:05.
        std::snprintf(Text, sizeof(Text), "%02d:%02d", s32(Remaining / 60.0f), s32(Remaining) % 60);
        TimerText->SetTextUtf8(Text);
    }
    RefreshHudArea(TimerArea);
}

// Turns the black screen on but not off; a request taken back takes effect when OnOpen reads the
// flag again.
void HudPageHandler::TickBlackScreen()
{
    const bool Requested = (g_HudGameAccess->GetHudFlags(LocalController) & kHudFlagBlackScreen) != 0;
    if (Requested && !BlackScreenOn)
    {
        SetHudVisible(BlackScreen, true);
        if (BlackScreen) BlackScreen->MarkChanged();
        RequestHudRedraw();
        BlackScreenOn = true;
        GLogDevice->Printf("*** Black screen requested On, putting On!");
    }
    // Kept as the game has it: a line on every tick while the request and
    // the black screen disagree or are both on.
    else if (!Requested && BlackScreenOn)
        GLogDevice->Printf("*** Black screen requested Off, doing nothing!");
    else if (Requested && BlackScreenOn)
        GLogDevice->Printf("*** Black screen requested On, already On!");
}

bool HudPageHandler::IsScripted() const
{
    // The black screen counts as scripted, so either flag hides the mode and goal icons.
    return (g_HudGameAccess->GetHudFlags(LocalController) & (kHudFlagScriptedHudOff | kHudFlagBlackScreen)) !=
           0;
}

void HudPageHandler::UpdateModeIcons(bool Force)
{
    const bool Scripted = IsScripted();
    const s32 Mode = g_HudStatus.Mode;
    if (Mode == GHudLastMode && Scripted == GHudLastModeScripted && !Force) return;
    GHudLastMode = Mode;
    for (s32 K = 0; K < 4; ++K)
    {
        if (!ModeIcons[K]) continue;
        // Modes 1 to 4 select icons 0 to 3; mode 0 shows none.
        ModeIcons[K]->SetVisible(Mode == K + 1 && !Scripted);
        if (ModeIconAreas[K]) ModeIconAreas[K]->OwnTime = 0;
    }
    RequestHudRedraw();
    GHudLastModeScripted = Scripted;
}

void HudPageHandler::UpdateFlagIcon(bool Force)
{
    if (!GoalIcon) return;
    const bool Scripted = IsScripted();
    if (g_NewGoalFlag != GoalIcon->IsVisible() || Scripted != GHudLastFlagScripted || Force)
    {
        // g_NewGoalFlag itself is not touched, so the icon comes back when the scripted state
        // ends.
        GoalIcon->SetVisible(g_NewGoalFlag && !Scripted);
        if (GoalIconArea) GoalIconArea->OwnTime = 0;
        RequestHudRedraw();
    }
    GHudLastFlagScripted = Scripted;
}

// The first match wins, so the order of the tests is the priority: with both the mode gauge and
// the restricted flag set, and no scripted flag, the result is 2. States 1 and 2 appear in no
// layout group and hide all four.
s32 HudPageHandler::ChooseLayoutState() const
{
    HudGameAccess& Game = *g_HudGameAccess;
    if (Game.GetHudFlags(LocalController) & (kHudFlagScriptedHudOff | kHudFlagBlackScreen)) return 1;
    if (Game.GetModeGaugeFlags(LocalController) & kModeGaugeMode) return 2;
    if (LocalController && Game.HasInventory(LocalController) &&
        LocalController->GetStateName() == FName::FromText("s_PlayerWire"))
        return 3;
    if (Game.GetStatusFlags(LocalController) & kStatusRestrictedLayout) return 4;
    UObject* const Character = Game.GetCharacter(LocalController);
    if (!Character || (Game.GetCharacterFlags(Character) & kCharacterHudOff)) return 5;
    return 0;
}

void HudPageHandler::UpdatePlayerStateIcons(bool Force)
{
    const s32 State = ChooseLayoutState();
    if (State == PreviousLayoutState && !Force) return;
    PreviousLayoutState = State;
    LayoutState = State;
    ModeHealthGauge.SetVisible(State == 2);
    ModeHeatGauge.SetVisible(State == 2);
    for (s32 Group = 0; Group < 4; ++Group)
        for (ElementBehaviour* Instance : GroupElements[Group])
            SetHudVisible(Instance, (kHudLayoutGroups[Group].States >> State & 1u) != 0);
    WeaponIcon.AmmoCounter.SetVisible(State == 0 || State == 5);
    LevelGauge.SetVisible(State == 0);
    // Asks for 10 frames instead of the usual 2, replacing the count RequestHudRedraw may have
    // set.
    if (g_UiManager) g_UiManager->GeometryRefreshFrames = 10;
}

void HudPageHandler::OnValidated()
{
    // Compared first because another handler may have opened since and taken the pointer over.
    if (g_HudPageHandler == this) g_HudPageHandler = nullptr;
    PageHandler::OnValidated();
}

// The remembered mode and scripted values are shared between HUD handlers and may describe the
// other page; forcing the updates brings this one into line.
bool HudPageHandler::OnPageActivated()
{
    UpdateModeIcons(true);
    UpdateFlagIcon(true);
    UpdatePlayerStateIcons(true);
    return false;
}

/*
 * Fills the HUD's player panels and slides them in and out together. Init looks up a panel's
 * elements and limits and restarts the show timer. Tick then polls the player's counters, rewrites
 * the texts that changed and rewinds the timer. Names, timer and visibility live in one shared
 * struct, so a change on either panel brings up both, while each panel remembers which slide it
 * last played. Init has to run before Tick.
 */
#include "ui/menus/pages/hud_panels.h"

#include "core/containers/string.h"
#include "engine/runtime/devices.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"

#include <cstdio>

using namespace pyrel;

HudPanelShared g_HudPanelShared;

namespace
{
void FetchPanelNames()
{
    HudPanelShared& Shared = g_HudPanelShared;
    // Without a network device the names stay pending, so a later Init tries again; after one
    // fetch the list is kept as it is.
    if (!Shared.NamesPending || !GNetworkDevice) return;
    TArray<FString> Names;
    TArray<s32> Values;
    GNetworkDevice->GetPlayerList(Names, Values);
    Shared.Names.clear();
    for (s32 K = 0; K < Names.Num(); ++K)
    {
        // Mended: a peer's name arrives from the network with any length;
        // the panel shows a bounded line.
        std::string Name = *Names[K];
        if (Name.size() > HudPlayerPanel::kMaxNameChars) Name.resize(HudPlayerPanel::kMaxNameChars);
        Shared.Names.push_back(Name);
    }
    Shared.Master = GNetworkDevice->IsNetworkMaster() != 0;
    Shared.NamesPending = false;
}

const char* PanelName(bool Local)
{
    const HudPanelShared& Shared = g_HudPanelShared;
    if (Shared.Names.size() == 2) return Shared.Names[Local ? 0 : 1].c_str();
    if (Shared.Names.size() == 1 && Local) return Shared.Names[0].c_str();
    // With a single name the other panel gets null, and Init then leaves its text element
    // untouched.
    if (Shared.Names.size() == 1) return nullptr;
    return Shared.Master ? "PLAYER1" : "PLAYER2";
}
} // namespace

void HudPlayerPanel::Init(bool InLocal, AGameInfo* InGame, UObject* InController, ElementBehaviour* InPanel)
{
    FetchPanelNames();
    Local = InLocal;
    Game = InGame;
    Controller = InController;
    Panel = InPanel;
    // The local controller is read through this handler on each tick, so the page must be the
    // current HUD before Init runs.
    Hud = g_HudPageHandler;
    PanelArea = nullptr;
    const Area* Inside = nullptr;
    if (Element* Placed = GetInstanceElement(Panel); Placed && IsInstanceKind(Placed->GetKind()))
    {
        Inside = static_cast<AreaInstance*>(Placed)->Link.TargetArea;
        if (Placed->GetKind() == ELEMENT_AutonomousAreaInstance)
            PanelArea = static_cast<AutonomousAreaInstance*>(Placed);
    }
    if (const char* Name = PanelName(Local))
        ShowElementText(GetInstanceText(PageHandler::FindElement(kNameTextId, Inside)),
                        WidenToUiBuffer(Name));
    g_HudPanelShared.ShowTimer = kShowMs;
    g_HudPanelShared.PanelsVisible = true;
    LastVisible = false;
    for (s32 K = 0; K < kRecords; ++K)
    {
        Record& R = Records[K];
        R.IconInstance = PageHandler::FindElement(kIconIds[K], Inside);
        R.Icon = GetInstanceImage(R.IconInstance);
        R.TextInstance = PageHandler::FindElement(kTextIds[K], Inside);
        R.Text = GetInstanceText(R.TextInstance);
        R.Value = 0;
        // No count of zero or more equals -1, so the first tick writes even a counter that stands
        // at 0.
        R.LastValue = -1;
        R.Limit = 0;
    }
    // The credit limit ends a match only when the victory is by credits: a
    // match won by kills shows the credits without it (as it shows the kills
    // without a kill limit).
    Records[0].Limit = g_HudGameAccess->GetVictoryCondition(Game) == kVictoryByCredits
                           ? g_HudGameAccess->GetCreditLimit(Game)
                           : 0;
    Records[4].Limit = g_HudGameAccess->GetKillLimit(Game);
}

void HudPlayerPanel::Tick(s32 Elapsed)
{
    HudGameAccess& Access = *g_HudGameAccess;
    HudPanelShared& Shared = g_HudPanelShared;
    Records[0].Value = Access.GetCredits(Controller);
    for (s32 K = 1; K <= 3; ++K)
        Records[K].Value = Access.GetCounter(Controller, K - 1);
    Records[4].Value = Access.GetKills(Controller);

    UObject* const LocalController = Hud ? Hud->LocalController : nullptr;
    for (s32 K = 0; K < kRecords; ++K)
    {
        Record& R = Records[K];
        if (R.Value == R.LastValue && !Access.GetCountersRequest(LocalController)) continue;
        Shared.ShowTimer = kShowMs;
        Access.ClearCountersRequest(Controller);
        char Text[32];
        if (K == 0 || K == 4)
        {
            // 250 credits against a limit of 1000 read "250/1000"; with a limit of 0 they read
            // "250".
            if (R.Limit > 0)
                std::snprintf(Text, sizeof(Text), "%d/%d", R.Value, R.Limit);
            else
                std::snprintf(Text, sizeof(Text), "%d", R.Value);
        }
        else
            std::snprintf(Text, sizeof(Text), "%d", R.Value < kMaxShownCount ? R.Value : kMaxShownCount);
        if (R.Text)
        {
            R.Text->SetTextUtf8(Text);
            R.Text->MarkChanged();
        }
        RequestHudRedraw();
        // Recorded even when the text element is missing, otherwise the difference would rewind
        // the show timer on every tick.
        R.LastValue = R.Value;
    }

    // Both panels subtract from the same timer: in a 32 ms frame each takes 16, so 3000 lasts
    // about three seconds.
    Shared.ShowTimer -= Elapsed / 2;
    if (Shared.ShowTimer < 0) Shared.ShowTimer = 0;
    Shared.PanelsVisible = Shared.ShowTimer > 0;

    if (!PanelArea || Shared.PanelsVisible == LastVisible) return;
    // A slide in starts at once, but a slide out waits until the area has stopped playing. Until
    // then LastVisible keeps its old value, so the next tick tries again.
    if (Shared.PanelsVisible || PanelArea->OwnPlaying == 0)
    {
        PlayHudArea(PanelArea, Shared.PanelsVisible ? kShowFrame : kHideFrame);
        LastVisible = Shared.PanelsVisible;
    }
}

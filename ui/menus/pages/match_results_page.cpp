/*
 * Shows the result table after a two-player game and leaves for the front-end menu on confirm.
 * OnOpen builds the rows with placeholders, decides which controller belongs to which column and
 * raises UpdatePending; the first tick then calls FillResults once and lowers it. Column 0 is the
 * local player throughout, in the name elements, the controllers and the value cells alike, so a
 * change to that order has to be made in all three.
 */
#include "ui/menus/pages/match_results_page.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "engine/runtime/devices.h"
#include "engine/gameplay/info.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/text/ui_registries.h"

#include <cstdio>
#include <string>

using namespace pyrel;

bool MatchResultsPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool MatchResultsPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key || Key->Code != MENUKEY_Confirm) return false;
    PlayMenuCue(UICUE_Confirm);
    // Stored before the travel command is issued, so that the transition is already set when the
    // level change begins.
    GMapTransitionParameter = MAPTRANS_FrontEndMenu;
    RunPlayerEngineCommand(FString("TRAVEL MAPNAME=LAUNCHMENU"));
    return true;
}

void MatchResultsPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    for (s32 Row = 0; Row < kRows; ++Row)
        RowLabels[Row] = CopyLocalizedString(kRowLabelIds[Row]);
    for (s32 Column = 0; Column < 2; ++Column)
        NameElements[Column] = GetInstanceText(FindElement(kNameIds[Column], Page));
    List = GetInstanceList(FindElement(kListId, Page));

    if (List)
    {
        List->Clear();
        for (u32 Key : kColumnKeys)
            List->AddColumn(Key);
        const std::u16string Pending = CopyLocalizedString(kPendingValueId);
        for (s32 Row = 0; Row < kRows; ++Row)
        {
            List->AddRow(RowLabels[Row].c_str(), 0);
            List->SetCellText(Row, 0, Pending.c_str());
            List->SetCellText(Row, 1, Pending.c_str());
            // The label goes into the third column; the first two hold the values of the local and
            // the other player, which FillResults overwrites.
            List->SetCellText(Row, 2, RowLabels[Row].c_str());
        }
    }

    AGameInfo* Game = g_UiManager && g_UiManager->LevelInfo ? g_UiManager->LevelInfo->Game : nullptr;
    UObject* const Player1 = g_HudGameAccess->GetPlayer(Game, 1);
    if (GBuildSinglePlayer)
    {
        Controllers[0] = Player1;
        Controllers[1] = nullptr;
    }
    else
    {
        UObject* const Player2 = g_HudGameAccess->GetPlayer(Game, 2);
        // Player numbers are the same for both sides, columns are not: if the local player is
        // number 2, column 0 gets Player2 and column 1 gets Player1.
        const bool LocalIsFirst = g_HudGameAccess->GetLocalPlayer(Game) == Player1;
        Controllers[0] = LocalIsFirst ? Player1 : Player2;
        Controllers[1] = LocalIsFirst ? Player2 : Player1;
    }

    ShowInstance(FindElement(kHiddenId, Page), false);
    if (AreaInstance* Hint = GetInstanceArea(FindElement(kHintId, Page)))
        Hint->SetLocalizedText(kHintTextId, StringKey{kUiStringTableId, kHintStringId});
    // Raised last, so the next tick finds list, names and controllers already set.
    UpdatePending = 1;
}

void MatchResultsPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    // The numbers are read a single time per opening; later changes in the controllers do not
    // reach the table.
    if (UpdatePending != 1) return;
    FillResults();
    UpdatePending = 0;
}

s32 MatchResultsPageHandler::RowValue(UObject* Controller, s32 Row)
{
    switch (Row)
    {
    case 0:
        return g_HudGameAccess->GetCredits(Controller);
    case 1:
    case 2:
    case 3:
        // Rows 1 to 3 map to counters 0 to 2.
        return g_HudGameAccess->GetResultCounter(Controller, Row - 1);
    case 4:
        return g_HudGameAccess->GetKills(Controller);
    // Row 5, the last of the six, ends up here, as would an index outside the table.
    default:
        return g_HudGameAccess->GetScoreValue(Controller);
    }
}

void MatchResultsPageHandler::FillResults()
{
    // The placeholders written by OnOpen stay in the cells.
    if (GBuildSinglePlayer) return;
    TArray<FString> Names;
    TArray<s32> Values;
    // Without a network device the local side counts as master and is named PLAYER1.
    bool Master = true;
    if (GNetworkDevice)
    {
        GNetworkDevice->GetPlayerList(Names, Values);
        Master = GNetworkDevice->IsNetworkMaster() != 0;
    }
    for (s32 Column = 0; Column < 2; ++Column)
    {
        const char* Name = nullptr;
        if (Names.Num() == 2)
            Name = *Names[Column];
        else if (Names.Num() == 1 && Column == 0)
            Name = *Names[0];
        else
            Name = Master == (Column == 0) ? "PLAYER1" : "PLAYER2";
        // The default names have exactly seven characters and pass uncut; a ten-character name
        // loses its last three.
        const std::string Shown = std::string(Name).substr(0, kMaxNameChars);
        ShowElementText(NameElements[Column], WidenToUiBuffer(Shown.c_str()));

        for (s32 Row = 0; Row < kRows; ++Row)
        {
            if (Controllers[Column])
            {
                // The longest 32-bit number, -2147483648, takes 11 characters and the terminator,
                // so 16 are enough.
                char Digits[16];
                std::snprintf(Digits, sizeof(Digits), "%d", RowValue(Controllers[Column], Row));
                ValueTexts[Row] = WidenToUiBuffer(Digits);
            }
            else
            {
                ValueTexts[Row] = u"?";
            }
            if (List) List->SetCellText(Row, Column, ValueTexts[Row].c_str());
        }
    }
}

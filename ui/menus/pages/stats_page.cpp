/*
 * Builds a table of labels and values in two stages. OnOpen looks up the elements, adds the rows
 * with a pending text and sets RefreshPending; the next Tick sees the flag, calls Fill and clears
 * it, so Fill runs once for each opening. Fill relies on the rows OnOpen added, since it only
 * replaces the text of their second cells.
 */
#include "ui/menus/pages/stats_page.h"

#include "engine/runtime/net_session.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cstdio>

namespace
{
constexpr u32 kStatsLabelColumn = 0x546fbceb;
constexpr u32 kStatsValueColumn = 0xc3c68a33;
constexpr u32 kStatsPendingValue = 0x0fa64047;
} // namespace

bool StatsPageHandler::OnActivate(pyrel::InteractiveBehaviour*)
{
    return true;
}

void StatsPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    for (s32 Row = 0; Row < kRows; ++Row)
        RowLabels[Row] = CopyLocalizedString(kRowLabelIds[Row]);
    pyrel::AreaInstance* Holder = GetInstanceArea(FindElement(kNameHolderId, Page));
    // The name text is looked up in the holder's target area, not in the page, so the holder has
    // to be found first.
    NameText = Holder ? GetInstanceText(FindElement(kNameTextId, Holder->Link.TargetArea)) : nullptr;
    List = GetInstanceList(FindElement(kListId, Page));
    // A list of another kind is dropped; the null then skips the cell writes here and in Fill.
    if (List && List->GetKind() != pyrel::ELEMENT_List) List = nullptr;
    if (List)
    {
        List->Clear();
        List->AddColumn(kStatsLabelColumn);
        List->AddColumn(kStatsValueColumn);
        const std::u16string Pending = CopyLocalizedString(kStatsPendingValue);
        for (s32 Row = 0; Row < kRows; ++Row)
        {
            List->AddRow(RowLabels[Row].c_str(), 0);
            List->SetCellText(Row, 0, RowLabels[Row].c_str());
            List->SetCellText(Row, 1, Pending.c_str());
        }
    }
    RefreshPending = 1;
}

void StatsPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    if (RefreshPending == 1)
    {
        Fill();
        RefreshPending = 0;
    }
}

void StatsPageHandler::Fill()
{
    FNetSession* Session = FNetSession::Get();
    FNetPeer* First = Session ? Session->GetPeer(0) : nullptr;
    // No session, no first peer and an empty name all end in the fallback name.
    const char* Name = First && First->GetName().Len() > 0 ? *First->GetName() : "PLAYER1";
    ShowElementText(NameText, WidenToUiBuffer(Name));

    char Text[32];
    // Two fewer than the rows, as the first and last have formats of their own; row 1 takes
    // Counts[0], hence Row - 1 below.
    const s32 Counts[kRows - 2] = {2556, 1045, 256, 9, 97, 698};
    std::snprintf(Text, sizeof(Text), "%d/%d", 19, 99);
    Values[0] = WidenToUiBuffer(Text);
    for (s32 Row = 1; Row < kRows - 1; ++Row)
    {
        std::snprintf(Text, sizeof(Text), "%d", Counts[Row - 1]);
        Values[Row] = WidenToUiBuffer(Text);
    }
    std::snprintf(Text, sizeof(Text), "%d:%02d:%02d", 2, 32, 3);
    Values[kRows - 1] = WidenToUiBuffer(Text);
    for (s32 Row = 0; List && Row < kRows; ++Row)
        List->SetCellText(Row, 1, Values[Row].c_str());
}

bool StatsPageHandler::OnKeyDown(pyrel::InteractiveBehaviour*, const pyrel::UiKeyEvent* Key)
{
    if (!Key || Key->Code != MENUKEY_Back) return false;
    // The cue goes through the UI manager, so nothing of this handler is used after the return is
    // asked for.
    ValidateAndReturn(0);
    PlayMenuCue(UICUE_Back);
    return true;
}

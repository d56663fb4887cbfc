// The stats page: the network session's first player's name above a
// two-column table of eight statistics, filled on the first tick after
// opening (a placeholder until then). Costs: one fill an opening.
#pragma once

#include "ui/menus/page_handler.h"

#include <string>

namespace pyrel
{
class ListElement;
class TextElement;
} // namespace pyrel

// Page 31 (0xe2ec5505).
class StatsPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xe2ec5505;
    static constexpr u32 kListId = 0xdcfd0737;
    static constexpr u32 kNameHolderId = 0x03a3c13e;
    static constexpr u32 kNameTextId = 0x58c823e8;
    static constexpr s32 kRows = 8;
    static constexpr u32 kRowLabelIds[kRows] = {0xd12dd950, 0x0797f090, 0x96a9c956, 0x2f63859c,
                                                0xf9d96fee, 0xd3558587, 0x2ea0129e, 0xf77beb71};

    // Nothing happens; answers true.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void Tick(s32 Elapsed) override;

    // The name and the eight values.
    void Fill();

    pyrel::TextElement* NameText = nullptr;
    pyrel::ListElement* List = nullptr;
    s32 RefreshPending = 0;
    std::u16string RowLabels[kRows];
    std::u16string Values[kRows];
};

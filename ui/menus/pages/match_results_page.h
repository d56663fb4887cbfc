// The match results page of the two-player game (page 37): a table of six
// rows with a column for each player, which the first tick after opening
// fills with the players' names (from the network session) and six numbers
// each (from their controllers); confirm leaves for the front-end menu
// level. The single-player program keeps the page but fills nothing.
// Costs: one fill of eighteen cells.
#pragma once

#include "ui/menus/page_handler.h"

#include <string>

class UObject;

class MatchResultsPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x2f54040d;
    static constexpr u32 kNameIds[2] = {0xdb48ddaa, 0x42418c10}; // local, other
    static constexpr u32 kListId = 0x9befa25b;
    static constexpr u32 kColumnKeys[3] = {0xf31ea95b, 0x6a17f8e1, 0x4bd77ebb};
    static constexpr u32 kRowLabelIds[6] = {0x0797f090, 0x96a9c956, 0x2f63859c,
                                            0xf9d96fee, 0xd3558587, 0x2ea0129e};
    // What the value cells show until the first tick fills them.
    static constexpr u32 kPendingValueId = 0x0fa64047;
    static constexpr u32 kHiddenId = 0xf4d13ef7;
    static constexpr u32 kHintId = 0x0ede0394;
    static constexpr u32 kHintTextId = 0xd661f22d;
    static constexpr u32 kHintStringId = 0x54c6d886;
    static constexpr s32 kRows = 6;
    // A name over a column of numbers shows at most this many characters (a
    // profile's name fits): a longer one, from another build's peer, would
    // run into the other column or past the panel.
    static constexpr size_t kMaxNameChars = 7;

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    // Confirm travels to the front-end menu level.
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    // The rows with their labels and placeholders, the two controllers.
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void Tick(s32 Elapsed) override;

    // The names and numbers (multiplayer only).
    void FillResults();
    // Row Row's number of the controller.
    static s32 RowValue(UObject* Controller, s32 Row);

    pyrel::TextElement* NameElements[2] = {};
    std::u16string RowLabels[kRows];
    std::u16string ValueTexts[kRows];
    UObject* Controllers[2] = {}; // local, other; not owned
    pyrel::ListElement* List = nullptr;
    s32 UpdatePending = 0;
};

// The join page: after a start-up notice of 1.5 s, a search for network
// sessions behind a notice shown for at least 1.5 s, the sessions found
// listed by name, and the chosen one joined through the network device; the
// local player is registered and the network lobby page opened. Key 49
// searches again. A failure shows an error box whose closing leaves the
// page. Costs: one device call a tick; a search result rebuilds the rows.
#pragma once

#include "core/containers/array.h"
#include "core/containers/string.h"
#include "ui/menus/highlights.h"

#include <vector>

namespace pyrel
{
class ListElement;
class TextElement;
} // namespace pyrel

// The failure code of the page's steps.
extern s32 GJoinNetworkError;
// Lowered by the page's tick by the elapsed time while above 0.
extern s32 GJoinCountdownMs;
// When the start-up notice opened (ms, appMilliseconds).
extern u32 GJoinNoticeOpenedMs;

// Page 29 (0x34a2f658).
class JoinGamePageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x34a2f658;
    static constexpr u32 kListId = 0xdcfd0737;
    static constexpr u32 kStatusTextId = 0x266364bd;
    static constexpr u32 kFoundId = 0xedb93753;
    static constexpr u32 kNoneFoundId = 0x74b066e9;
    static constexpr u32 kSearchingText = 0x18bc3ce5;
    static constexpr u32 kKeySearch = 49;

    enum EState : s32
    {
        STATE_Idle = 0,
        STATE_Done = 1, // the lobby was opened
        STATE_Opened = 2,
        STATE_Notice = 3,
        STATE_StartSearch = 4,
        STATE_Searching = 5,
        STATE_SearchDone = 6,
        STATE_JoinRequested = 7,
        STATE_Joining = 8,
        STATE_JoinDone = 9,
    };
    enum EMessage : s32
    {
        MESSAGE_None = 0,
        MESSAGE_Searching = 1,
        MESSAGE_NoGames = 2,
        MESSAGE_Error = 3,
        MESSAGE_Notice = 4,
    };

    // Every activation is taken and nothing happens.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void Tick(s32 Elapsed) override;

    pyrel::TextElement* StatusText = nullptr;
    pyrel::ListElement* List = nullptr;
    ListScroller Scroller;
    TArray<FString> Sessions;
    // The session of each row: rows exist only for sessions with a name.
    std::vector<s32> RowSessions;
    FString ChosenSession;
    s32 State = STATE_Idle;
    s32 MessageKind = MESSAGE_None;
    bool FirstSearch = true;
    PageHandler* MessageBox = nullptr;
    pyrel::ElementBehaviour* Found = nullptr;
    pyrel::ElementBehaviour* NoneFound = nullptr;

private:
    void SetStatus(u32 StringId);
    void ShowError();
    // The rows of the sessions found, the status and the two instances.
    void ShowSearchResult();
};

// The front end: the title page (its start key leads to the main menu with
// the profile page over it, after the save-data page's start-up check), the
// fade overlay that scripted fades and scenes colour the screen through, the
// list pages of the menus (main menu, profile page, campaign menu with its
// chapter selection, multiplayer menu, placeholders) and the difficulty page
// that starts a campaign map. Costs: a menu opening rebuilds its rows; a
// tick is a few element lookups.
#pragma once

#include "ui/menus/highlights.h"
#include "ui/pyrel/base/ui_alloc.h"

#include <string>

namespace pyrel
{
class Area;
class ListElement;
class TextElement;
} // namespace pyrel

// Milliseconds of title-page ticks before the main theme is requested; runs
// down once per program run.
extern s32 GPressStartMusicDelay;
// The same for the menu pages, shared by all of them.
extern s32 GMenuMusicDelay;

// Page 20 "P_PressStart", the title screen.
class PressStartPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x9b0e4e0a;

    // Answers false: the title page never validates itself.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    // Start (52) or confirm (47): the main menu replaces the title page and
    // the profile page opens over it.
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    // Opens the save-data page's start-up check (parameter 101) on top.
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void Tick(s32 Elapsed) override;
};

// Page 18 "P_Fade": every tick the overlay takes the fade state's colour and
// opacity, the two bars its bar flag, and the page closes when asked to.
class FadePageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xcc2c6ccc;
    static constexpr u32 kOverlayId = 0xfce323a0;
    static constexpr u32 kBarIds[2] = {0x4b7da7b3, 0xf328e56b};

    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void Tick(s32 Elapsed) override;

    pyrel::Element* Overlay = nullptr;
    pyrel::ElementBehaviour* OverlayInstance = nullptr;
    pyrel::ElementBehaviour* Bars[2] = {};
};

// The overlay's ARGB colour: red, green and blue from the fade colour, the
// alpha from the fade amount (the amount itself when the direction byte is
// set, else its complement), the low 8 bits of the truncated product.
u32 FadeOverlayColor(u32 Current, float Amount, bool Direction, u8 Red, u8 Green, u8 Blue);

// A member action of a list page, called with the row's parameter on the
// handler that owns the row (the front-end menus and the pause menu).
using MenuAction = void (PageHandler::*)(s32);

// The user value of a menu row: a page to open (with the page parameter to
// store, or kKeepParameter) or a member action with its argument. The
// handler owns the rows' records and frees them when it rebuilds its rows
// and when it goes.
struct MenuRowAction : pyrel::UiAllocated
{
    static constexpr s32 kKeepParameter = -999;

    u32 PageId = 0;
    MenuAction Action = nullptr;
    s32 Parameter = 0;
    MenuRowAction* Next = nullptr;
};

// Adds a row labelled with the localised string that carries a new record,
// kept at the head of Records; nothing without a list.
void AddMenuRowAction(pyrel::ListElement* List, MenuRowAction*& Records, u32 Label, u32 PageId,
                      MenuAction Action, s32 Parameter);
// Frees the records (the rows that held them are gone or going).
void FreeMenuRowActions(MenuRowAction*& Records);

// The page's LIST 0xdcfd0737 cleared (with the selection kept in the middle
// of the visible rows when Centred), or null.
pyrel::ListElement* ResetMenuList(const PageHandler& Handler, pyrel::ElementBehaviour** OutInstance = nullptr,
                                  bool Centred = true);
// A short list is centred: the list instance's placement moves to the rows'
// origin.
void PlaceMenuRows(pyrel::ListElement* List, pyrel::ElementBehaviour* ListInstance);

// The handler of the seven list pages of the front end; each page has its
// own object and everything is rebuilt at every opening.
class MenuPageHandler final : public PageHandler
{
public:
    static constexpr u32 kProfilePageId = 0xe0115896;
    static constexpr u32 kMainMenuPageId = 0x9da62dfb; // "P_MainMenu"
    static constexpr u32 kCampaignPageId = 0xd3cab9fd;
    static constexpr u32 kChapterPageId = 0xce262507;
    static constexpr u32 kMultiplayerPageId = 0x4444a172;
    static constexpr u32 kPlaceholderPageId = 0x3cefe9ee;
    static constexpr u32 kSecondPlaceholderPageId = 0xb9ba7bb6;
    static constexpr u32 kListId = 0xdcfd0737;
    static constexpr u32 kBackHintId = 0xf4d13ef7;
    static constexpr u32 kDescriptionId = 0x999fba07;
    static constexpr u32 kLeftArrowId = 0x522407a6;
    static constexpr u32 kRightArrowId = 0x6c726105;
    static constexpr u32 kImageColumn = 0xa10d2b37;
    static constexpr u32 kTitleColumn = 0xd661f22d;
    static constexpr s32 kChapterImages = 7;
    static constexpr u32 kChapterImageIds[kChapterImages] = {0x6eadee53, 0xb4181c2a, 0x0140eed2, 0x14d84322,
                                                             0x7917efef, 0x956b4cf7, 0x26fa1786};
    // The main menu's last row quits the game after a question (the console
    // quits from its system menu; a player at a desk looks for it here): the
    // row's label and the question's text, strings of the menus' table.
    static constexpr u32 kQuitGameLabel = 0x5d0e7b42;
    static constexpr u32 kQuitGameText = 0x3a61c0d9;

    ~MenuPageHandler() override;
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void Tick(s32 Elapsed) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;

    // PageParameter := MapIndex, then the new game page.
    void StartFromMap(s32 MapIndex);

    // The menu actions (the argument is the row's parameter).
    void MenuActionOpenPage21(s32 Argument);
    void MenuActionOpenPage12Op105(s32 Argument);
    void MenuActionOpenPage12Op104(s32 Argument);
    void MenuActionOpenPage12Op107(s32 Argument);
    void MenuActionContinueCampaign(s32 Argument);
    void MenuActionOpenPage26(s32 Argument);
    // Asks whether to quit the game; its first button ends the program.
    void MenuActionQuitGame(s32 Argument);

    u32 OpenedPageId = 0;
    pyrel::ListElement* List = nullptr;
    pyrel::Area* ChapterImages[kChapterImages] = {};
    s32 HighestChapter = 0;
    bool BackBlocked = false;
    pyrel::ElementBehaviour* DescriptionInstance = nullptr;
    pyrel::TextElement* Description = nullptr;
    std::string DescriptionText;
    pyrel::ElementBehaviour* LeftArrowInstance = nullptr;
    pyrel::AutonomousAreaInstance* LeftArrow = nullptr;
    pyrel::ElementBehaviour* RightArrowInstance = nullptr;
    pyrel::AutonomousAreaInstance* RightArrow = nullptr;
    bool DescriptionPending = false;
    ListScroller Scroller;
    // The records of the current rows, newest first.
    MenuRowAction* RowActions = nullptr;
    // The quit question, and true while it is open.
    PageHandler* QuitQuestion = nullptr;
    bool QuitAsked = false;

private:
    void FreeRowActions();
    void AddRecordRow(u32 Label, u32 PageId, MenuAction Action, s32 Parameter);
    void AddPageRow(u32 Label, u32 PageId, s32 Parameter);
    void AddActionRow(u32 Label, s32 Entry, s32 Parameter);
    void FillChapterList();
    // PageParameter := Operation, then the save-data page.
    void OpenSaveDataPage(s32 Operation);
    // The chapter of the selected row's map (row user value), 0 without one.
    s32 SelectedChapter() const;
    // The host or join page that the single-player program's handover asked
    // for, opened over the multiplayer menu (the record forgets it).
    void OpenHandedOverPage();
    void UpdateDescription();
};

// The menu action table shared with the pause menu: entries 0 to 5 are the
// front end's, the rest the pause menu's (three in the multiplayer build,
// five in the single-player build, whose table has its own copy).
constexpr s32 kFrontEndMenuActions = 6;
constexpr s32 kMenuActionCount = 9;
constexpr s32 kSinglePlayerMenuActionCount = 11;
extern const MenuAction kMenuActions[kMenuActionCount];
extern const MenuAction kSinglePlayerMenuActions[kSinglePlayerMenuActionCount];
// The entry of the running build's table; null past its end.
MenuAction GetMenuAction(s32 Entry);

// Page 26, the difficulty rows before a campaign map: PageParameter 0 starts
// a new campaign at map 1, a map index replays from that map.
class NewGamePageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xbb54b1c8;
    static constexpr u32 kListId = 0xdcfd0737;
    static constexpr u32 kRowLabels[3] = {0x498fc674, 0x98e1d193, 0xc1f84331};

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;

    // Records the difficulty (Row when not negative) and travels.
    void StartGame(s32 Row, s32 MapIndex);

    ListScroller Scroller;
};

/*
 * Runs the title page, the fade overlay, the front-end menus and the difficulty choice before a
 * map starts. A menu row carries either a page to open or a member function to call, in a
 * MenuRowAction record that MenuPageHandler owns and looks up again when the list is activated.
 * Pages hand a number to the next one through the UI manager's PageParameter, which has to be set
 * before that page opens. Chapter rows carry a map index instead of a record, and both ways of
 * starting a game lead through NewGamePageHandler to a TRAVEL command.
 */
#include "ui/menus/pages/front_end_pages.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/text/localize.h"
#include "engine/actor/map_list.h"
#include "engine/runtime/devices.h"
#include "engine/gameplay/scene_manager.h"
#include "platform/psp/save/campaign_progress.h"
#include "platform/psp/base/communication_structure.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <cstdio>
#include <string>

using namespace pyrel;

// Both delays are global and are not refilled here, so the wait runs down once and returning to a
// page asks for the theme straight away.
s32 GPressStartMusicDelay = 300;
s32 GMenuMusicDelay = 300;

namespace
{
// The same codes as records 6 and 9 of the UI key table.
constexpr u32 kKeyConfirm = 47;
constexpr u32 kKeyStart = 52;

// Pages the front end opens, by page-table entry.
constexpr s32 kSettingsEntry = 7;
constexpr s32 kSaveDataEntry = 12;
constexpr s32 kCreditsEntry = 13;
constexpr s32 kNameEntryEntry = 21;
// Entry 28 is the one the registry gives an OptionsPageHandler; the multiplayer menu opens it from
// its first row.
constexpr s32 kHostEntry = 28;
constexpr s32 kJoinEntry = 29;
// The quit question's title, "Quit", shared with the pause menu's.
constexpr u32 kQuitTitle = 0x54c6d886;

s32 FrontEndPageParameter()
{
    return g_UiManager ? g_UiManager->PageParameter : 0;
}

// One value is shared by all pages, so a later call overwrites it. Without a UI manager the value
// is dropped, and reading gives 0.
void SetFrontEndPageParameter(s32 Parameter)
{
    if (g_UiManager) g_UiManager->PageParameter = Parameter;
}

// The main theme once the delay has run out; every tick after that asks
// again (a theme that plays already is not started twice by the sound layer).
void TickMainTheme(s32& Delay, s32 Elapsed)
{
    // With a delay of 300 and 16 ms ticks, the nineteenth tick brings it to -4 and the twentieth
    // plays the theme.
    if (Delay > 0)
        Delay -= Elapsed;
    else
        PlayMenuCue(UICUE_PlayMusMainTheme, kUiMusicSoundSlot);
}

// The page's LIST 0xdcfd0737, or null.
ListElement* FindMenuList(const PageHandler& Handler, ElementBehaviour** OutInstance = nullptr)
{
    // OutInstance is filled even when the instance holds no usable list, so callers test the
    // returned list and not only the instance.
    ElementBehaviour* Instance = PageHandler::FindElement(MenuPageHandler::kListId, Handler.Page);
    if (OutInstance) *OutInstance = Instance;
    ListElement* List = GetInstanceList(Instance);
    return List && List->GetKind() == ELEMENT_List ? List : nullptr;
}

// The last key frame of the area's children: the length of its timeline in
// frames.
s32 AreaFrameCount(const Area* Symbol)
{
    // The largest frame wins whatever the order of children or keys: children ending on frames 5
    // and 12 give 12. An area without keys gives 0.
    s32 Frames = 0;
    if (!Symbol) return 0;
    for (ElementBehaviour* Child : Symbol->Children)
        if (Child && Child->Keyframes)
            for (Keyframe* Frame : *Child->Keyframes)
                if (Frame && Frame->GetFrame() > Frames) Frames = Frame->GetFrame();
    return Frames;
}

// The chapter arrows' timeline length, taken from the first arrow seen.
s32 GChapterArrowFrames = 0;
// Kept apart from the length so that a measured length of 0 is not measured again.
bool GChapterArrowFramesTaken = false;

// Stops the arrow's own timeline and holds it at Time, so the arrow keeps one look until the next
// call.
void RestArrow(AutonomousAreaInstance* Arrow, s32 Time)
{
    if (!Arrow) return;
    Arrow->OwnTime = Time;
    Arrow->OwnPlaying = 0;
}
} // namespace

// Empties the page's list for refilling, or returns null without one. Clearing comes before the
// caller frees its row records, because the rows hold their addresses.
ListElement* ResetMenuList(const PageHandler& Handler, ElementBehaviour** OutInstance, bool Centred)
{
    ListElement* List = FindMenuList(Handler, OutInstance);
    if (!List) return nullptr;
    List->Clear();
    if (Centred) List->Flags |= ListElement::LIST_CentredScrolling;
    return List;
}

// Call after the rows are added, since the origin is taken from them. It is written to both the
// instance and the list's current key before the list is laid out again.
void PlaceMenuRows(ListElement* List, ElementBehaviour* ListInstance)
{
    if (!List || !ListInstance) return;
    const u32 Origin = List->GetRowOrigin();
    ListInstance->SetKeyPositions(Origin);
    if (List->CurrentKey) List->CurrentKey->SetPosition(UiPoint::Unpack(Origin));
    List->Layout();
}

// The new record goes to the head of the caller's chain and its address becomes the row's user
// value. The chain owns the record and the row only points at it, so the records must outlive the
// rows.
void AddMenuRowAction(ListElement* List, MenuRowAction*& Records, u32 Label, u32 PageId, MenuAction Action,
                      s32 Parameter)
{
    if (!List) return;
    MenuRowAction* Row = new MenuRowAction;
    if (!Row) return;
    Row->PageId = PageId;
    Row->Action = Action;
    Row->Parameter = Parameter;
    Row->Next = Records;
    Records = Row;
    List->AddRow(CopyLocalizedString(Label).c_str(), uintptr_t(Row));
}

void FreeMenuRowActions(MenuRowAction*& Records)
{
    while (Records)
    {
        // Read before the delete, since the link lies inside the record. The loop ends with
        // Records null, which makes a second call do nothing.
        MenuRowAction* Next = Records->Next;
        delete Records;
        Records = Next;
    }
}

// --- Title page.

bool PressStartPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool PressStartPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key || (Key->Code != kKeyStart && Key->Code != kKeyConfirm)) return false;
    PlayMenuCue(UICUE_Confirm);
    // The main menu is opened first so that the profile page lies above it and closing the profile
    // page uncovers the menu.
    OpenChildPage(MenuPageHandler::kMainMenuPageId, false, true);
    OpenChildPage(MenuPageHandler::kProfilePageId, false, false);
    return true;
}

void PressStartPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    // Set before the save data page is opened, so the operation is in place when that page starts.
    SetFrontEndPageParameter(SDP_StartupCheck);
    OpenChildPage(PageTableId(kSaveDataEntry), false, false);
}

void PressStartPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    TickMainTheme(GPressStartMusicDelay, Elapsed);
}

// --- Fade page.

u32 FadeOverlayColor(u32 Current, float Amount, bool Direction, u8 Red, u8 Green, u8 Blue)
{
    (void)Current; // every channel is replaced
    // An Amount of 0.25 gives an alpha of 63 when Direction is true and 191 (0.75 * 255) when it
    // is false.
    const float Product = (Direction ? Amount : 1.0f - Amount) * 255.0f;
    // A fade amount far outside 0..1 must not convert out of range.
    const s32 Alpha = (Product > -2147483648.0f && Product < 2147483648.0f) ? s32(Product) : 0;
    // The mask keeps the low eight bits and does not clamp: an Amount of 2 gives 510, which
    // becomes 254.
    return (u32(Alpha & 0xFF) << 24) | (u32(Red) << 16) | (u32(Green) << 8) | u32(Blue);
}

void FadePageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    OverlayInstance = FindElement(kOverlayId, Page);
    Overlay = GetInstanceElement(OverlayInstance);
}

void FadePageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    // The overlay is looked up again every tick, so a change of the page's elements since opening
    // does no harm.
    OverlayInstance = FindElement(kOverlayId, Page);
    Overlay = GetInstanceElement(OverlayInstance);
    if (Overlay && Overlay->CurrentKey)
    {
        const FColor& Colour = GFadeState.Color;
        Overlay->CurrentKey->Color = FadeOverlayColor(Overlay->CurrentKey->Color, GFadeState.Alpha,
                                                      GFadeState.bFadeOut != 0, Colour.R, Colour.G, Colour.B);
    }
    ShowInstance(OverlayInstance, true);
    for (s32 Index = 0; Index < 2; ++Index)
    {
        Bars[Index] = FindElement(kBarIds[Index], Page);
        ShowInstance(Bars[Index], GFadeState.bSceneElements != 0);
    }
    // Comes last, so the final colour and bar state have been applied before the page closes.
    if (GFadeState.bCloseFadePage) ValidateAndReturn(0);
}

// --- Menu pages.

#define HALVORN_FRONT_END_MENU_ACTIONS                                                                       \
    static_cast<MenuAction>(&MenuPageHandler::MenuActionOpenPage21),                                         \
        static_cast<MenuAction>(&MenuPageHandler::MenuActionOpenPage12Op105),                                \
        static_cast<MenuAction>(&MenuPageHandler::MenuActionOpenPage12Op104),                                \
        static_cast<MenuAction>(&MenuPageHandler::MenuActionOpenPage12Op107),                                \
        static_cast<MenuAction>(&MenuPageHandler::MenuActionContinueCampaign),                               \
        static_cast<MenuAction>(&MenuPageHandler::MenuActionOpenPage26)

// Positions 0 to 5 come from the macro shared with the single-player table, so a row built from
// them means the same in both builds. From 7 on the tables differ: 7 is OpenSettings here and
// MenuActionOpenPage06 there. The entries are member functions called on the page that owns the
// row, so a page may use only those of its own class.
const MenuAction kMenuActions[kMenuActionCount] = {
    HALVORN_FRONT_END_MENU_ACTIONS,
    static_cast<MenuAction>(&QuitToMenuPageHandler::ResumeGame),
    static_cast<MenuAction>(&QuitToMenuPageHandler::OpenSettings),
    static_cast<MenuAction>(&QuitToMenuPageHandler::AskQuitToMenu),
};

const MenuAction kSinglePlayerMenuActions[kSinglePlayerMenuActionCount] = {
    HALVORN_FRONT_END_MENU_ACTIONS,
    static_cast<MenuAction>(&QuitToMenuPageHandler::ResumeGame),
    static_cast<MenuAction>(&QuitToMenuPageHandler::MenuActionOpenPage06),
    static_cast<MenuAction>(&QuitToMenuPageHandler::MenuActionOpenPage12),
    static_cast<MenuAction>(&QuitToMenuPageHandler::OpenSettings),
    static_cast<MenuAction>(&QuitToMenuPageHandler::AskQuitToMenu),
};

#undef HALVORN_FRONT_END_MENU_ACTIONS

// Picks the table of the running build, and gives null for a position outside it.
MenuAction GetMenuAction(s32 Entry)
{
    if (GBuildSinglePlayer)
        return Entry >= 0 && Entry < kSinglePlayerMenuActionCount ? kSinglePlayerMenuActions[Entry] : nullptr;
    return Entry >= 0 && Entry < kMenuActionCount ? kMenuActions[Entry] : nullptr;
}

MenuPageHandler::~MenuPageHandler()
{
    FreeRowActions();
}

void MenuPageHandler::FreeRowActions()
{
    // Freed here rather than left behind: every opening makes a new set.
    FreeMenuRowActions(RowActions);
}

void MenuPageHandler::AddRecordRow(u32 Label, u32 PageId, MenuAction Action, s32 Parameter)
{
    AddMenuRowAction(List, RowActions, Label, PageId, Action, Parameter);
}

void MenuPageHandler::AddPageRow(u32 Label, u32 PageId, s32 Parameter)
{
    AddRecordRow(Label, PageId, nullptr, Parameter);
}

// Page identifier 0 marks the row as an action, because OnActivate looks at the identifier first.
// Entry must be 0 to 5, the shared part of the tables, since kMenuActions is read in both builds.
void MenuPageHandler::AddActionRow(u32 Label, s32 Entry, s32 Parameter)
{
    AddRecordRow(Label, 0, kMenuActions[Entry], Parameter);
}

void MenuPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    for (s32 Chapter = 0; Chapter < kChapterImages; ++Chapter)
        ChapterImages[Chapter] = g_UiManager ? g_UiManager->FindSymbol(kChapterImageIds[Chapter]) : nullptr;
    // The handler object is reused from one opening to the next, so pointers found in an earlier
    // opening are dropped here.
    DescriptionInstance = LeftArrowInstance = RightArrowInstance = nullptr;
    Description = nullptr;
    LeftArrow = RightArrow = nullptr;
    DescriptionPending = false;
    HighestChapter = 0;
    OpenedPageId = Opened ? Opened->Id : 0;

    ElementBehaviour* ListInstance = nullptr;
    List = ResetMenuList(*this, &ListInstance);
    // The rows that pointed at the old records are gone with the clear.
    FreeRowActions();
    BackBlocked = false;

    USaveGameDevice* Device = GetMenuSaveGameDevice();
    switch (OpenedPageId)
    {
    case kMainMenuPageId:
        // The main menu is the bottom of the stack, so back has nowhere to lead and its hint is
        // hidden below.
        BackBlocked = true;
        AddPageRow(0x3852c886, kCampaignPageId, MenuRowAction::kKeepParameter);
        AddPageRow(0x302df2e4, kMultiplayerPageId, MenuRowAction::kKeepParameter);
        AddPageRow(0x59093abf, PageTableId(kSettingsEntry), MenuRowAction::kKeepParameter);
        AddPageRow(0x98d521a6, kProfilePageId, MenuRowAction::kKeepParameter);
        AddPageRow(0xc82b1146, PageTableId(kCreditsEntry), MenuRowAction::kKeepParameter);
        AddRecordRow(kQuitGameLabel, 0, static_cast<MenuAction>(&MenuPageHandler::MenuActionQuitGame), 0);
        break;
    case kProfilePageId:
    {
        if (List)
        {
            List->RowsPerPage = 4;
            List->Layout();
        }
        AddActionRow(0x769a9b38, 0, 1);
        AddActionRow(0x9c72496d, 1, 0);
        const bool HasProfile = Device && Device->IsProfileLoaded();
        // Without a loaded profile the player cannot back out of this page, and the row that saves
        // is left out.
        BackBlocked = !HasProfile;
        if (HasProfile) AddActionRow(0x62819e34, 2, 0);
        AddActionRow(0xf753d869, 3, 0);
        break;
    }
    case kCampaignPageId:
    {
        SelectNextExecutable(true);
        // Continue and Chapters offer only maps the disc holds.
        const s32 Continue = Device ? Device->GetContinueMap() : -1;
        const bool FirstHeld = FMapList::GetLastHeldIndex() > 0;
        // The map must lie strictly between 0 and the last index. A missing device gives -1 and so
        // no row.
        if (FirstHeld && Continue > 0 && Continue < FMapList::GetLastIndex()) AddActionRow(0x2ed66bdc, 4, 0);
        AddActionRow(0x2b32eb56, 5, 0);
        // Chapter replay needs at least map 1 unlocked, which StartGame sets when a new campaign
        // begins.
        if (FirstHeld && (Device ? Device->GetMaxReplayMap() : -1) >= 1)
            AddPageRow(0x5505ec56, kChapterPageId, MenuRowAction::kKeepParameter);
        break;
    }
    case kMultiplayerPageId:
        SelectNextExecutable(false);
        AddPageRow(0xe552ac84, PageTableId(kHostEntry), MenuRowAction::kKeepParameter);
        AddPageRow(0x3fe92484, PageTableId(kJoinEntry), MenuRowAction::kKeepParameter);
        break;
    case kChapterPageId:
        FillChapterList();
        break;
    default:
        // The placeholder pages: rows that do nothing.
        for (s32 Row = 0; List && Row < (OpenedPageId == kPlaceholderPageId ? 3 : 1); ++Row)
            List->AddRow(CopyLocalizedString(0x9b2a9511).c_str(), 0);
        break;
    }

    // A short list is centred: its placement moves to the rows' origin.
    if (OpenedPageId != kChapterPageId) PlaceMenuRows(List, ListInstance);
    ShowInstance(FindElement(kBackHintId, Page), !BackBlocked);
    BindSettingsScroller(*this, Scroller);
    // Last, because it opens further pages on top and this menu must be complete beneath them.
    if (OpenedPageId == kMainMenuPageId && !GBuildSinglePlayer) OpenHandedOverPage();
}

void MenuPageHandler::OpenHandedOverPage()
{
    if (!CommunicationStructureValid()) return;
    CommunicationStructure& Record = *CommunicationStructurePtr;
    const u8 Asked = Record.NextMenuPage;
    // The request is cleared before it is examined, so it is acted on once and a later return to
    // the main menu stays there.
    Record.NextMenuPage = NEXTMENU_None;
    if (Asked != NEXTMENU_Host && Asked != NEXTMENU_Join) return;
    // The pages stack as the player's own choices would have stacked them,
    // so that back leads to the multiplayer menu and then the main menu.
    const bool Join = Asked == NEXTMENU_Join;
    auto* Multiplayer = dynamic_cast<MenuPageHandler*>(OpenChildPage(kMultiplayerPageId, false, false));
    // Rows 0 and 1 are the host and join rows in the order OnOpen adds them, so backing out lands
    // on the matching row.
    if (Multiplayer && Multiplayer->List) Multiplayer->List->SetSelection(Join ? 1 : 0, false, true);
    OpenChildPage(PageTableId(Join ? kJoinEntry : kHostEntry), false, false);
}

void MenuPageHandler::FillChapterList()
{
    DescriptionInstance = FindElement(kDescriptionId, Page);
    Element* Text = GetInstanceElement(DescriptionInstance);
    Description = Text && Text->GetKind() == ELEMENT_Text ? static_cast<TextElement*>(Text) : nullptr;
    LeftArrowInstance = FindElement(kLeftArrowId, Page);
    LeftArrow = FindAutonomousInstance(kLeftArrowId, Page);
    RightArrowInstance = FindElement(kRightArrowId, Page);
    RightArrow = FindAutonomousInstance(kRightArrowId, Page);
    DescriptionPending = true;
    if (!List) return;

    USaveGameDevice* Device = GetMenuSaveGameDevice();
    s32 Count = Device ? Device->GetMaxReplayMap() : -1;
    // Two limits apply in turn. With a last index of 20 and a last held map of 12, an unlocked map
    // of 25 becomes 19 and then 12. A negative count leaves the list empty.
    if (Count >= FMapList::GetLastIndex()) Count = FMapList::GetLastIndex() - 1;
    // Past the disc's last map there is nothing to replay.
    if (Count > FMapList::GetLastHeldIndex()) Count = FMapList::GetLastHeldIndex();
    // Wrapping is switched off so that the selection stops at both ends, which the sounds in
    // OnKeyDown count on.
    List->Switches &= u8(~ListElement::LISTSWITCH_Wrap);
    List->AddColumn(kImageColumn);
    List->AddColumn(kTitleColumn);
    // Maps start at 1 and are added without gaps, so row = map - 1; OnKeyDown depends on this when
    // it jumps between chapters.
    for (s32 Map = 1; Map <= Count; ++Map)
    {
        const char* Name = FMapList::GetMapNameByIndex(Map);
        const s32 Chapter = FMapList::GetChapterByIndex(Map);
        const std::string Title = Localize("HUD", Name ? Name : "", "Localization\\HUD");
        const s32 Row = List->AddRow(WidenToUiBuffer(Title.c_str()), uintptr_t(Map));
        if (Row < 0) break;
        // A chapter outside the picture range still gets its row and title, only without a
        // picture.
        if (Chapter >= 0 && Chapter < kChapterImages)
            List->SetCellValue(Row, 0, uintptr_t(ChapterImages[Chapter]));
        List->SetCellText(Row, 1, WidenToUiBuffer(Title.c_str()));
        // Ends up as the chapter of the last row, which is the highest as long as chapters do not
        // fall with rising map index.
        HighestChapter = Chapter;
    }
}

s32 MenuPageHandler::SelectedChapter() const
{
    const ListRow* Row = List ? List->GetRow(List->Selection) : nullptr;
    // The user value is a map index only on the chapter page, so this is meaningful only there.
    // With no selected row the first chapter is assumed.
    return Row ? FMapList::GetChapterByIndex(s32(Row->UserValue)) : 0;
}

bool MenuPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    if (!Behaviour || Behaviour->Id != kListId) return false;
    const ListRow* Row = List ? List->GetRow(List->Selection) : nullptr;
    // No selected row: nothing to run.
    if (!Row) return true;
    // Has to come before the cast below: chapter rows hold a map index, and reading it as a record
    // address would be invalid.
    if (OpenedPageId == kChapterPageId)
    {
        StartFromMap(s32(Row->UserValue));
        return true;
    }
    const auto* Record = reinterpret_cast<const MenuRowAction*>(Row->UserValue);
    if (!Record) return true;
    if (Record->PageId)
    {
        // kKeepParameter leaves the shared page parameter as it was; any other value replaces it
        // before the page opens.
        if (Record->Parameter != MenuRowAction::kKeepParameter) SetFrontEndPageParameter(Record->Parameter);
        OpenChildPage(Record->PageId, false, false);
    }
    else if (Record->Action)
        (this->*Record->Action)(Record->Parameter);
    return true;
}

bool MenuPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    const bool Chapters = OpenedPageId == kChapterPageId;
    switch (Key->Code)
    {
    case MENUKEY_Back:
        if (BackBlocked) return false;
        ValidateAndReturn(0);
        PlayMenuCue(UICUE_Back);
        return true;
    case MENUKEY_Up:
    case MENUKEY_Down:
        if (Chapters && List)
        {
            // The selection has not moved yet during this call, so the description is only marked
            // here and renewed by Tick.
            DescriptionPending = true;
            const s32 Selected = List->Selection;
            // Judged on the selection before the move. With four rows, down on row 3 or up on row
            // 0 gives the refusal sound.
            const bool Leaves =
                Key->Code == MENUKEY_Up ? Selected <= 0 : Selected >= s32(List->GetRowCount()) - 1;
            PlayMenuCue(Leaves ? UICUE_Incorrect : UICUE_SelChange);
        }
        else
            PlayMenuCue(UICUE_SelChange);
        return false;
    case MENUKEY_Left:
    case MENUKEY_Right:
    {
        // No selected row: nothing to move from.
        if (!Chapters || !List || List->Selection < 0) return false;
        const s32 Current = SelectedChapter();
        s32 Target = Current + (Key->Code == MENUKEY_Left ? -1 : 1);
        // Limits the jump to the listed chapters. On the highest chapter, right gives the current
        // chapter again, and the key then does nothing and makes no sound.
        Target = Target < 0 ? 0 : Target > HighestChapter ? HighestChapter : Target;
        if (Target == Current) return false;
        PlayMenuCue(UICUE_SelChange);
        s32 Row = -1;
        // Finds the chapter's first map. If maps 1 to 3 are chapter 0 and map 4 opens chapter 1,
        // going right from row 2 selects row 3.
        for (s32 Map = 1; Map < FMapList::GetLastIndex(); ++Map)
            if (FMapList::GetChapterByIndex(Map) == Target)
            {
                Row = Map - 1;
                break;
            }
        List->SetSelection(Row, false, true);
        DescriptionPending = true;
        return false;
    }
    case MENUKEY_Confirm:
        // Only the sound is played here; the row itself is run by OnActivate.
        PlayMenuCue(UICUE_Confirm);
        return false;
    default:
        return false;
    }
}

void MenuPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    TickMainTheme(GMenuMusicDelay, Elapsed);
    if (DescriptionPending) UpdateDescription();
}

void MenuPageHandler::UpdateDescription()
{
    const s32 Chapter = SelectedChapter();
    char Key[24]; // room for any int the chapter holds
    // Chapters count from 0 but the text keys from 1, so chapter 0 reads "Chapter01".
    std::snprintf(Key, sizeof(Key), "Chapter%02d", Chapter + 1);
    DescriptionText = Localize("HUD", Key, "Localization\\HUD");
    if (Description) ShowElementText(Description, WidenToUiBuffer(DescriptionText.c_str()));
    if (!GChapterArrowFramesTaken && LeftArrow)
    {
        GChapterArrowFrames = AreaFrameCount(LeftArrow->Link.TargetArea);
        GChapterArrowFramesTaken = true;
    }
    // At the ends of the unlocked range an arrow rests on its last frame.
    RestArrow(LeftArrow, Chapter != 0 ? 0 : 10 * GChapterArrowFrames);
    // A frame counts as 10 units of arrow time, so a 12-frame timeline rests at 120. With one
    // chapter unlocked both arrows rest at their ends.
    RestArrow(RightArrow, Chapter == HighestChapter ? 10 * GChapterArrowFrames : 0);
    DescriptionPending = false;
}

void MenuPageHandler::StartFromMap(s32 MapIndex)
{
    // The index waits in the page parameter until a difficulty is confirmed; 0 stands for a new
    // campaign and a positive index for a chapter replay.
    SetFrontEndPageParameter(MapIndex);
    OpenChildPage(NewGamePageHandler::kPageId, false, false);
}

void MenuPageHandler::MenuActionQuitGame(s32 Argument)
{
    (void)Argument;
    // Yes (the first button) quits; No, focused, stays.
    QuitQuestion = ShowMessageBox(CopyLocalizedString(kQuitTitle).c_str(),
                                  CopyLocalizedString(kQuitGameText).c_str(), 1, 0, 2, 3, false);
    // Marks the next child to close as the quit question, so that the result of any other child is
    // not taken for a yes.
    QuitAsked = true;
}

void MenuPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    PageHandler::OnChildClosed(Child, ChildResult);
    // The program ends as at its frame limit: the main loop stops and the
    // program leaves through its exit handlers, status 0.
    if (QuitAsked && ChildResult == MBR_FirstButton) appRequestQuit();
    // Cleared whatever the answer, so a later child that closes with the same result does not end
    // the program.
    QuitAsked = false;
    QuitQuestion = nullptr;
}

void MenuPageHandler::MenuActionOpenPage21(s32 Argument)
{
    (void)Argument;
    OpenChildPage(PageTableId(kNameEntryEntry), false, false);
}

void MenuPageHandler::MenuActionOpenPage12Op105(s32 Argument)
{
    (void)Argument;
    OpenSaveDataPage(SDP_LoadClosingBelow);
}

void MenuPageHandler::MenuActionOpenPage12Op104(s32 Argument)
{
    (void)Argument;
    OpenSaveDataPage(SDP_SaveWithList);
}

void MenuPageHandler::MenuActionOpenPage12Op107(s32 Argument)
{
    (void)Argument;
    OpenSaveDataPage(SDP_DeleteAll);
}

void MenuPageHandler::OpenSaveDataPage(s32 Operation)
{
    // The save data page takes its operation from the page parameter, so this comes before the
    // page is opened.
    SetFrontEndPageParameter(Operation);
    OpenChildPage(PageTableId(kSaveDataEntry), false, false);
}

void MenuPageHandler::MenuActionContinueCampaign(s32 Argument)
{
    (void)Argument;
    USaveGameDevice* Device = GetMenuSaveGameDevice();
    // A profile that got further than this disc goes on at the disc's last
    // map rather than asking for a map the disc lacks.
    s32 Continue = Device ? Device->GetContinueMap() : -1;
    // With a last held map of 5, a continue map of 7 becomes 5. Values at or past the last index
    // are not pulled back.
    if (Continue > FMapList::GetLastHeldIndex() && Continue < FMapList::GetLastIndex())
        Continue = FMapList::GetLastHeldIndex();
    const char* Map = Continue > 0 ? FMapList::GetMapNameByIndex(Continue) : nullptr;
    // Set ahead of the command so that it is in place when the travel starts.
    GMapTransitionParameter = MAPTRANS_ContinueCampaign;
    // A continue map outside the table has no name: no travel.
    if (Map) RunPlayerEngineCommand(FString::Printf("TRAVEL MAPNAME=%s", Map));
}

void MenuPageHandler::MenuActionOpenPage26(s32 Argument)
{
    (void)Argument;
    StartFromMap(0);
}

// --- New game page.

void NewGamePageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    if (ListElement* List = ResetMenuList(*this))
    {
        for (u32 Label : kRowLabels)
            List->AddRow(CopyLocalizedString(Label).c_str(), 0);
        // The second row is selected to begin with. The row number later becomes the difficulty,
        // so the order of kRowLabels matters.
        List->SetSelection(1, false, false);
    }
    BindSettingsScroller(*this, Scroller);
}

bool NewGamePageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    switch (Key->Code)
    {
    case MENUKEY_Up:
    case MENUKEY_Down:
        PlayMenuCue(UICUE_SelChange);
        return false;
    case MENUKEY_Confirm:
        PlayMenuCue(UICUE_Confirm);
        return false;
    case MENUKEY_Back:
        ValidateAndReturn(0);
        PlayMenuCue(UICUE_Back);
        return true;
    default:
        return false;
    }
}

bool NewGamePageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    if (!Behaviour || Behaviour->Id != kListId) return false;
    const ListElement* List = FindMenuList(*this);
    const s32 Row = SelectedRow(List);
    // Read on confirmation and not on opening, so the value StartFromMap stored must still be
    // there.
    const s32 MapIndex = FrontEndPageParameter();
    if (MapIndex >= 0 && MapIndex < FMapList::GetLastIndex()) StartGame(Row, MapIndex);
    return true;
}

void NewGamePageHandler::StartGame(s32 Row, s32 MapIndex)
{
    // Without a selected row the difficulty chosen earlier stays in force.
    if (Row >= 0) GPendingDifficulty = Row;
    if (MapIndex == 0)
    {
        // A new campaign: progress starts again from the first map.
        GMapTransitionParameter = MAPTRANS_NewCampaign;
        // The profile is renewed before the two progress marks are set to 1, so the marks apply to
        // the new profile.
        RenewPlayerProfile();
        FMapList::SetContinueMap(1);
        FMapList::SetMaxReplayMap(1);
        // Index 0 only signals a new campaign; the map actually loaded is the first one.
        MapIndex = 1;
    }
    else
        GMapTransitionParameter = MAPTRANS_ChapterReplay;
    // A map without a name starts no travel.
    if (const char* Name = FMapList::GetMapNameByIndex(MapIndex))
        RunPlayerEngineCommand(FString::Printf("TRAVEL MAPNAME=%s", Name));
}

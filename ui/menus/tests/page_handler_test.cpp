// Page handlers: element lookup through nested instances, the tickable
// slots, the child notification at the end of the opening, validation and
// return with child pages and pending pages, the message boxes (line count,
// page choice, buttons and captions) and the two cross-fading highlights.
#include "ui/menus/page_handler.h"

#include "ui/menus/highlights.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/simple_page_handler.h"
#include "ui/menus/ui_sounds.h"
#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <optional>
#include <string>

using namespace pyrel;
using namespace menus::test;

namespace
{
class PageHandlerTest : public MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        LoadTestScenes();
    }
};

// Writes its name and the elapsed milliseconds into a log shared by several instances, so the
// log's order is the order of the ticks. It holds the log by reference, so the log must outlive
// it.
struct CountingTickable final : Tickable
{
    explicit CountingTickable(std::vector<std::string>& InLog, const char* InName) : Log(InLog), Name(InName)
    {
    }
    void Tick(s32 Elapsed) override { Log.push_back(Name + std::to_string(Elapsed)); }
    std::vector<std::string>& Log;
    std::string Name;
};

class ParentHandler final : public PageHandler
{
public:
    void OnChildOpened() override { ++ChildrenOpened; }
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override
    {
        // The page count is taken inside the call, since only then does it show whether the
        // child's page had already left the stack when the parent was told.
        Closed.push_back({Child, ChildResult, g_UiManager->CountPages()});
    }
    struct FClosed
    {
        PageHandler* Child;
        s32 Result;
        s32 PagesLeft;
    };
    s32 ChildrenOpened = 0;
    std::vector<FClosed> Closed;
};

// A parent that is no page's handler, counted as the runtime counts.
struct ScopedParent
{
    // The member initialiser below has already made the handler when this body runs. The reference
    // taken here is given back in the destructor, so the handler is gone before TearDown counts
    // the live UI blocks.
    ScopedParent() { UiAddRef(Handler); }
    ~ScopedParent() { UiRelease(Handler); }
    ParentHandler* Handler = new ParentHandler;
};

TEST_F(PageHandlerTest, ElementsAreFoundInsideInstancesToo)
{
    PageHandler* Handler = Manager->OpenPageByName("P_List");
    ASSERT_NE(Handler, nullptr);
    Page* Opened = Handler->Page;
    // The list is no child of the page itself: it lies in an area that the page shows through
    // instance 0x51, so the search has to descend into instances.
    ElementBehaviour* List = PageHandler::FindElement(kListId, Opened);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->PlacedElement->GetKind(), ELEMENT_List);
    EXPECT_EQ(PageHandler::FindElement(0x51, Opened), Opened->Children[2]); // a direct child first
    EXPECT_EQ(PageHandler::FindElement(0x0badf00d, Opened), nullptr);
    EXPECT_EQ(PageHandler::FindElement(kListId, nullptr), nullptr);
}

TEST_F(PageHandlerTest, TickablesTickInSlotOrderAfterTheEntryAnimations)
{
    PageHandler* Handler = Manager->OpenPageByName("P_PressStart");
    std::vector<std::string> Log;
    CountingTickable Last(Log, "last"), First(Log, "first"), Replaced(Log, "replaced");
    // The last slot is filled first, so an order by registration would log "last" before "first".
    // Slot 3 is set twice and keeps just the second tickable. TickUi takes seconds and the slots
    // get milliseconds: 0.02 arrives as 20.
    Handler->SetTickable(PageHandler::kTickableSlots - 1, &Last);
    Handler->SetTickable(3, &Replaced);
    Handler->SetTickable(3, &First);
    Manager->TickUi(0.02f);
    EXPECT_EQ(Log, (std::vector<std::string>{"first20", "last20"}));
    // The tickables are locals of this test while the page stays open until TearDown, so the slots
    // must let go of them here.
    Handler->SetTickable(3, nullptr);
    Handler->SetTickable(PageHandler::kTickableSlots - 1, nullptr);
}

TEST_F(PageHandlerTest, AChildTellsItsParentWhenItsOpeningIsDone)
{
    auto* Parent = new ParentHandler;
    UiAddRef(Parent);
    PageHandler* Child = Manager->OpenPageByName("P_PressStart");
    // The link to the parent is made by hand, without OpenChildPage, so that the child can first
    // be one that is not recorded in g_ActiveChildHandler; in that state the parent must hear
    // nothing.
    Child->IsChild = true;
    Child->Parent = Parent;
    Child->OnOpeningDone();
    EXPECT_EQ(Parent->ChildrenOpened, 0); // not the active child
    g_ActiveChildHandler = Child;
    Child->OnOpeningDone();
    EXPECT_EQ(Parent->ChildrenOpened, 1);
    EXPECT_FALSE(Child->Opening);
    // The global and the link are cleared before the reference is dropped, since the child's page
    // is still open and its handler would otherwise keep pointing at a released parent.
    g_ActiveChildHandler = nullptr;
    Child->Parent = nullptr;
    UiRelease(Parent);
}

// A child page without animation is open as soon as it is shown, before its
// parent has linked it and recorded it: the parent hears of the opening in
// the child's first tick, once, and not at all when the child closes first.
TEST_F(PageHandlerTest, AChildWithoutAnimationTellsItsParentInItsFirstTick)
{
    Manager->OpenPageByName("P_MainMenu");
    ScopedParent Parent;
    PageHandler* Child = Parent.Handler->OpenChildPage(kMessageBoxPages[3], true, false);
    ASSERT_NE(Child, nullptr);
    ASSERT_FALSE(Child->HasAnimation);
    EXPECT_EQ(Parent.Handler->ChildrenOpened, 0);
    Manager->TickUi(0.02f);
    EXPECT_EQ(Parent.Handler->ChildrenOpened, 1);
    EXPECT_FALSE(Child->Opening);
    Manager->TickUi(0.02f);
    EXPECT_EQ(Parent.Handler->ChildrenOpened, 1);
    Child->Validate(0);

    PageHandler* Closed = Parent.Handler->OpenChildPage(kMessageBoxPages[3], true, false);
    ASSERT_NE(Closed, nullptr);
    Closed->Validate(0);
    Manager->TickUi(0.02f);
    EXPECT_EQ(Parent.Handler->ChildrenOpened, 1);
}

TEST_F(PageHandlerTest, AValidatedChildClosesBeforeItsParentHearsTheResult)
{
    Manager->OpenPageByName("P_MainMenu");
    ScopedParent Parent;
    PageHandler* Child = Parent.Handler->OpenPage(kMessageBoxPages[3], true);
    ASSERT_NE(Child, nullptr);
    EXPECT_EQ(g_ActiveChildHandler, Child);
    EXPECT_TRUE(Child->IsChild);
    EXPECT_EQ(Child->Parent, Parent.Handler);
    ASSERT_EQ(Manager->CountPages(), 2);

    Child->Validate(2);
    ASSERT_EQ(Parent.Handler->Closed.size(), 1u);
    EXPECT_EQ(Parent.Handler->Closed[0].Child, Child);
    EXPECT_EQ(Parent.Handler->Closed[0].Result, 2);
    EXPECT_EQ(Parent.Handler->Closed[0].PagesLeft, 1);
    EXPECT_EQ(g_ActiveChildHandler, nullptr);
    EXPECT_EQ(Child->Parent, nullptr);
    EXPECT_EQ(TopId(), NameToId("P_MainMenu"));
}

TEST_F(PageHandlerTest, ReturningRestartsThePageBelowAndValidatingOpensThePendingPage)
{
    Manager->OpenPageByName("P_MainMenu");
    PageHandler* Top = Manager->OpenPageByNameEx("P_PressStart", 1, 0);
    Top->IsChild = false;
    // The second page was opened on top instead of replacing the menu, so the menu is entry 0. The
    // time of 500 is a mark: the return must bring it back to 0 by restarting the page.
    Page* Below = Pages().Entries[0].Entry;
    Below->Time = 500;
    Top->ValidateAndReturn(4);
    EXPECT_EQ(Top->Result, 4);
    EXPECT_EQ(TopId(), NameToId("P_MainMenu"));
    EXPECT_EQ(Below->Time, 0);
    EXPECT_TRUE(Below->IsPlaying());

    // A pending page opens after the validated one has gone.
    PageHandler* Menu = Manager->OpenPageByName("P_MainMenu");
    Menu->HasPendingPage = true;
    Menu->PendingPageId = NameToId("P_PressStart");
    Menu->Validate(0);
    EXPECT_EQ(TopId(), NameToId("P_PressStart"));
    ASSERT_EQ(Manager->CountPages(), 1);
    // The handler outlives its page and is handed out again for the next opening, so a flag set by
    // hand has to be cleared here.
    Menu->HasPendingPage = false;

    // A page opened not as a child replaces the top one and has no pending page.
    PageHandler* Start = Manager->OpenPageByName("P_PressStart");
    Menu->HasPendingPage = true;
    EXPECT_EQ(Start->OpenChildPage(NameToId("P_MainMenu"), false, true), Menu);
    EXPECT_FALSE(Menu->HasPendingPage);
    EXPECT_EQ(g_ActiveChildHandler, nullptr);
    EXPECT_EQ(Manager->CountPages(), 1);
    EXPECT_EQ(Start->OpenPage(0x0badf00d, false), nullptr);
}

TEST(MessageBoxLines, CountsBreaksAndWrapsAfter26Characters)
{
    // Lines hold 26 characters: 60 give 26 + 26 + 8, so three lines. A break right after a full
    // line adds no empty line, which is why 26 letters, a break and one more letter make two. A
    // carriage return and a line feed count as one break in either order, while two carriage
    // returns are two breaks. An empty text still takes one line.
    const struct
    {
        std::u16string Text;
        s32 Lines;
    } Cases[] = {
        {u"", 1},
        {std::u16string(60, u'x'), 3},
        {std::u16string(26, u'x'), 1},
        {std::u16string(27, u'x'), 2},
        {std::u16string(26, u'x') + u"\r\nb", 2},
        {u"a\r\nb", 2},
        {u"a\n\rb", 2},
        {u"a\r\rb", 3},
        {u"a\nb\nc\nd\ne\nf\ng", 7},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(PageHandler::CountMessageLines(Case.Text.c_str()), Case.Lines) << Case.Text.size();

    // The line count and the title choose the page together: 5 lines without a title share a page
    // with 6 lines and a title. The large flag chooses a page of its own even for a single line.
    const struct
    {
        s32 Lines;
        bool HasTitle;
        bool Large;
        u32 Page;
    } Pages[] = {
        {1, false, false, 0xadaa3bd1}, {4, true, false, 0xdaad0b47},  {5, false, false, 0x43a45afd},
        {6, true, false, 0x43a45afd},  {7, false, false, 0xc2d9e77f}, {7, true, false, 0xc2d9e77f},
        {1, false, true, 0xeea7046f},
    };
    for (const auto& Case : Pages)
        EXPECT_EQ(PageHandler::MessageBoxPageFor(Case.Lines, Case.HasTitle, Case.Large), Case.Page)
            << Case.Lines;
}

class MessageBoxTest : public PageHandlerTest
{
protected:
    void SetUp() override
    {
        PageHandlerTest::SetUp();
        // Button captions are looked up in this table, so it is loaded before a box is shown. The
        // "Yes" entry carries a line-break mark to check that captions are expanded too.
        Put("hv_strings_int.pyb", StringsScene({{0xbb1411c6, u"No"},
                                                {0xe5461d03, u"Yes\\nnow"},
                                                {0x18420e3b, u"Cancel"},
                                                {0x03258fb4, u"OK"}}));
        ASSERT_NE(Manager->LoadUiScene("hv_strings_int.pyb", -1, nullptr), nullptr);
        Manager->OpenPageByName("P_MainMenu");
        Parent.emplace();
    }
    void TearDown() override
    {
        // The parent goes first, while the UI heap it was made on is still installed; the base
        // class then deletes the manager and counts the blocks left over.
        Parent.reset();
        PageHandlerTest::TearDown();
    }
    SimplePageHandler* Show(const char16_t* Title, const char16_t* Text, s32 C1, s32 C2, s32 C3, s32 Focus)
    {
        return dynamic_cast<SimplePageHandler*>(
            Parent->Handler->ShowMessageBox(Title, Text, C1, C2, C3, Focus, false));
    }
    static std::u16string Caption(const SimplePageHandler* Box, s32 Index)
    {
        return Box->ButtonAreas[Index]->Text.CStr();
    }
    // Made on the UI heap, which SetUp installs.
    std::optional<ScopedParent> Parent;
};

TEST_F(MessageBoxTest, CaptionsChooseTheButtonsAndTheFocus)
{
    const struct
    {
        // C1 to C3 are caption numbers, with 0 for a button that is not used. Focus names a button
        // by its position; when it is 0, the cases expect the last button in use: the second in
        // the first case, the third in {4, 0, 5, 0}.
        s32 C1, C2, C3, Focus;
        bool First, Second, Third;
        u32 Focused;
    } Cases[] = {
        {0, 6, 0, 0, false, true, false, kBoxSecondButton},
        {4, 0, 5, 1, true, false, true, kBoxFirstButton},
        {4, 0, 5, 0, true, false, true, kBoxThirdButton},
        {4, 0, 5, 3, true, false, true, kBoxThirdButton},
    };
    for (const auto& Case : Cases)
    {
        SimplePageHandler* Box = Show(nullptr, u"Sure?", Case.C1, Case.C2, Case.C3, Case.Focus);
        ASSERT_NE(Box, nullptr);
        EXPECT_EQ(TopId(), 0xadaa3bd1u);
        EXPECT_EQ(Box->FirstButton->IsEnabled(), Case.First);
        EXPECT_EQ(Box->FirstButton->IsVisible(), Case.First);
        EXPECT_EQ(Box->SecondButton->IsEnabled(), Case.Second);
        EXPECT_EQ(Box->ThirdButton->IsEnabled(), Case.Third);
        EXPECT_EQ(FocusId(), Case.Focused) << Case.C1 << Case.C2 << Case.C3 << Case.Focus;
        Box->Validate(0);
    }

    SimplePageHandler* Box = Show(u"Title", u"Body", 4, 0, 5, 1);
    EXPECT_EQ(TopId(), 0xdaad0b47u);
    // The localised captions, the raw texts instead of the scene's strings.
    EXPECT_EQ(Caption(Box, 0), u"Yes\r\nnow");
    EXPECT_EQ(Caption(Box, 1), u"");
    EXPECT_EQ(Caption(Box, 2), u"Cancel");
    EXPECT_EQ(Box->ButtonAreas[0]->ResolvedText, nullptr);
    EXPECT_EQ(std::u16string(Box->Title->GetShownText()), u"Title");
    EXPECT_EQ(std::u16string(Box->Body->GetShownText()), u"Body");
    EXPECT_EQ(SimplePageHandler::GetButtonCaption(0), nullptr);
    EXPECT_EQ(SimplePageHandler::GetButtonCaption(8), nullptr);
    EXPECT_EQ(std::u16string(SimplePageHandler::GetButtonCaption(6)), u"OK");
}

TEST_F(MessageBoxTest, ConfirmOnAButtonValidatesWithItsResult)
{
    const struct
    {
        // Result is the position of the button, not its caption number: with captions 4, 0, 5 and
        // the focus on the third button it is 3, not 5.
        s32 C1, C2, C3, Focus, Result;
    } Cases[] = {{0, 6, 0, 0, 2}, {4, 0, 5, 1, 1}, {4, 0, 5, 0, 3}};
    for (const auto& Case : Cases)
    {
        Parent->Handler->Closed.clear();
        // 130 letters wrap into 130 / 26 = 5 lines, which without a title selects the page checked
        // below. The temporary string lives until the whole call has returned, so its pointer is
        // valid inside Show.
        SimplePageHandler* Box =
            Show(nullptr, std::u16string(130, u'x').c_str(), Case.C1, Case.C2, Case.C3, Case.Focus);
        ASSERT_NE(Box, nullptr);
        EXPECT_EQ(TopId(), 0x43a45afdu);
        // The buttons of the test scene have no neighbours, so this key must leave the focus where
        // it was; with two buttons shown, a moved focus would change the result below.
        Manager->SendUiKey(UiKeyForCode(::UIKEY_Left), true);
        EXPECT_TRUE(Manager->InputEnabled);
        EXPECT_NE(FocusId(), 0u);
        // Buttons activate on the release.
        Manager->SendUiKey(UiKeyForCode(::UIKEY_Confirm), true);
        EXPECT_NE(Manager->SendUiKey(UiKeyForCode(::UIKEY_Confirm), false), 0);
        ASSERT_EQ(Parent->Handler->Closed.size(), 1u);
        EXPECT_EQ(Parent->Handler->Closed[0].Result, Case.Result);
        EXPECT_EQ(TopId(), NameToId("P_MainMenu"));
        EXPECT_EQ(g_ActiveChildHandler, nullptr);
    }
}

TEST_F(MessageBoxTest, TheFocusHighlightFollowsTheFocusAndFades)
{
    SimplePageHandler* Box = Show(nullptr, u"Sure?", 4, 0, 5, 1);
    ASSERT_NE(Box, nullptr);
    FocusHighlight& Highlight = Box->Highlight;
    EXPECT_EQ(Box->Tickables[0], &Highlight);
    ASSERT_NE(Highlight.NewHighlight, nullptr);
    ASSERT_NE(Highlight.FadingHighlight, nullptr);
    EXPECT_TRUE(Highlight.Hidden);

    Manager->TickUi(0.01f);
    // The first focus: no cross-fade; the buttons sit at x = their id's low byte.
    EXPECT_EQ(Highlight.LastFocus, Box->FirstButton);
    EXPECT_EQ(Highlight.NewPosition.X, s16(kBoxFirstButton & 0xFF));
    EXPECT_EQ(Highlight.Fade, 0.0f);
    EXPECT_FALSE(Highlight.Hidden);

    Box->Page->SetFocus(Box->ThirdButton);
    // A tick of zero length notices the new focus without using up fade time, so the fade can be
    // read at its start value. The fade lasts 350 ms: 175 ms bring it from 1 to 0.5, and the 200
    // ms after that overshoot the rest and stop at 0.
    Manager->TickUi(0.0f);
    EXPECT_EQ(Highlight.NewPosition.X, s16(kBoxThirdButton & 0xFF));
    EXPECT_EQ(Highlight.OldPosition.X, s16(kBoxFirstButton & 0xFF));
    EXPECT_EQ(Highlight.Fade, 1.0f);
    Manager->TickUi(0.175f);
    EXPECT_FLOAT_EQ(Highlight.Fade, 0.5f);
    Manager->TickUi(0.2f);
    EXPECT_EQ(Highlight.Fade, 0.0f);

    // The draw hook places both and scales the fading one's alpha.
    Highlight.Fade = 0.5f;
    Highlight.FadingHighlight->CurrentKey->Color = 0xFF123456;
    // The hook is called directly with the pair's address as its user value. It scales the alpha
    // byte alone: 0xFF times 0.5 is 127.5, cut to 0x7F, and the colour bits stay.
    HighlightPair::OnDrawHighlight(Highlight.FadingHighlight, reinterpret_cast<uintptr_t>(&Highlight));
    EXPECT_EQ(Highlight.FadingHighlight->CurrentKey->Color, 0x7F123456u);
    UiPoint Placed;
    Highlight.FadingHighlight->CurrentKey->GetPosition(Placed);
    EXPECT_EQ(Placed.X, s16(kBoxFirstButton & 0xFF));
    Highlight.Hidden = true;
    Highlight.NewHighlight->CurrentKey->Color = 0xFF123456;
    HighlightPair::OnDrawHighlight(Highlight.NewHighlight, reinterpret_cast<uintptr_t>(&Highlight));
    EXPECT_EQ(Highlight.NewHighlight->CurrentKey->Color, 0x00123456u);
    Highlight.NewHighlight->CurrentKey->GetPosition(Placed);
    EXPECT_EQ(Placed.X, s16(kBoxThirdButton & 0xFF));
}

TEST_F(PageHandlerTest, TheListScrollerFollowsTheSelectedRow)
{
    PageHandler* Handler = Manager->OpenPageByName("P_List");
    ListScroller Scroller;
    Scroller.Init(Handler, kListId);
    ASSERT_NE(Scroller.List, nullptr);
    Scroller.BindFirstArrow(kNewHighlight);
    Scroller.BindSecondArrow(kFadingHighlight);
    ASSERT_NE(Scroller.NewHighlight, nullptr);
    EXPECT_EQ(Scroller.NewHighlight->UserValue, reinterpret_cast<uintptr_t>(&Scroller));
    // Ticked directly: the shared default handler serving the page may
    // listen to another page.
    // No row selected: the new highlight waits out of sight.
    Scroller.Tick(10);
    EXPECT_EQ(Scroller.NewPosition.Y, -50);
    EXPECT_EQ(Scroller.LastRow, -1);

    ListElement* List = Scroller.List;
    for (s32 Row = 0; Row < 8; ++Row)
        List->AddRow(u"row", 0);
    List->Layout();
    ASSERT_GT(List->VisibleRowCount, 0);
    // n rows and the n - 1 gaps between them fill the rectangle, so adding one gap makes n equal
    // steps: 4 rows of 20 with gaps of 5 cover 95, and (95 + 5) / 4 = 25. This holds while the
    // rows fill the page, so the step is measured with eight rows in the list and used again for
    // the short list below.
    const s32 Pitch = (List->RowsRect.Bottom - List->RowsRect.Top + List->RowGap) / List->VisibleRowCount;
    List->SetSelection(3, false, false);
    Scroller.Tick(10);
    EXPECT_EQ(Scroller.NewPosition.Y, 3 * Pitch);
    EXPECT_EQ(Scroller.Fade, 0.0f); // no row before

    List->SetSelection(4, false, false);
    Scroller.Tick(0);
    EXPECT_EQ(Scroller.NewPosition.Y, 4 * Pitch);
    EXPECT_EQ(Scroller.OldPosition.Y, 3 * Pitch);
    EXPECT_EQ(Scroller.Fade, 1.0f);
    Scroller.Tick(350);
    EXPECT_EQ(Scroller.Fade, 0.0f);

    // A list shorter than its page: the second row's highlight is one row's
    // step below the first, not the page's extent shared by the two rows.
    List->Clear();
    List->AddRow(u"first", 0);
    List->AddRow(u"second", 0);
    List->Layout();
    ASSERT_EQ(List->VisibleRowCount, 2);
    ASSERT_GT(List->RowsPerPage, 2);
    List->SetSelection(1, false, false);
    Scroller.Tick(0);
    EXPECT_EQ(Scroller.NewPosition.Y, Pitch);
    // The scroller is a local whose address the highlights hold as their user value, while their
    // page stays open until TearDown; without callbacks they can no longer reach it.
    Scroller.NewHighlight->Callback = nullptr;
    Scroller.FadingHighlight->Callback = nullptr;
}
} // namespace

namespace
{
class MessageBoxSoundTest : public AudibleMenuTest
{
};

TEST_F(MessageBoxSoundTest, SideKeysPlayTheSelectionCueAndButtonsTheConfirmCue)
{
    // This fixture does not load the scenes itself. The cue table was built before these sounds
    // existed, so Rebuild has to follow their making, and the viewport leads to the player and the
    // fake audio.
    LoadTestScenes();
    USound* UpDown = MakeSound("HV_SFX_Menu", "Play_SFX_Menu_UpDown");
    USound* Confirm = MakeSound("HV_SFX_Menu", "Play_SFX_Menu_Confirm");
    Rebuild();
    Manager->SetViewport(Viewport);
    Manager->OpenPageByName("P_MainMenu");
    ScopedParent Parent;
    ASSERT_NE(Parent.Handler->ShowMessageBox(nullptr, u"Sure?", 4, 0, 5, 1, false), nullptr);
    Manager->SendUiKey(UiKeyForCode(::UIKEY_Right), true);
    Manager->SendUiKey(UiKeyForCode(::UIKEY_Down), true);
    Manager->SendUiKey(UiKeyForCode(::UIKEY_Confirm), true);
    Manager->SendUiKey(UiKeyForCode(::UIKEY_Confirm), false);
    // The list is compared whole: Right and Down together give a single selection cue, and the
    // press and the release of the confirm key give a single confirm cue.
    EXPECT_EQ(PlayedSounds(), (std::vector<USound*>{UpDown, Confirm}));
    EXPECT_EQ(Audio->Calls.back().Kind, kUiEffectSoundSlot);
}
} // namespace

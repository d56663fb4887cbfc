/*
 * Drives an edit box through typing, masking, focus changes, pointer presses and drawing. Keys and
 * pointer events go straight to the box's own methods, with the placing behaviour as an argument,
 * and the handler's log shows which events came out. The text and its mask have to stay equally
 * long, because the window that scrolls the text and holds the caret measures whichever of the two
 * is displayed. The window learns its font and width from the text child during Draw, so tests
 * that depend on scrolling or on pointer positions draw once first.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"
#include "ui/pyrel/tests/support/ui_text_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <algorithm>
#include <array>
#include <string>

using namespace pyrel;
using pyrel::test::RecordingElement;
using pyrel::test::RecordingFont;
using pyrel::test::RecordingMatrixStack;
using pyrel::test::ScriptedHandler;
using pyrel::test::TimelineTest;

namespace
{
// An edit box on a page, placed by an interactive behaviour whose handler
// logs "box <event>", with a button below it. Its text-box symbol holds a
// TEXT child of 35 x 20 at the origin whose font makes every unit 10 pixels
// wide (three fit); its caret symbol starts hidden, as the reference check
// leaves it.
class UiEditBoxTest : public TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        InstallMatrixStack(&Matrices);
        // The global points into the fixture, so TearDown has to reset it before the fixture goes
        // away.
        g_UiTextReveal = &Reveal;
        Named.Font = &Glyphs;

        TextChild = new TextElement;
        auto* TextKeyOfChild = new TextKey;
        // The order is left, right, top, bottom. At 10 pixels a unit, three units take 30 of the
        // 35 pixels and a fourth would need 40.
        TextKeyOfChild->Rect = {0, 35, 0, 20};
        TextKeyOfChild->FontHeight = 10.0f;
        TextChild->CurrentKey = TextKeyOfChild;
        TextChild->Font = &Named;
        auto* TextPlacement = new ElementBehaviour(TextChild);
        TextPlacement->Id = 7;
        // Placed first so that the box has to look past it to find its text. It is also the
        // Children[0] that the bounds test resizes.
        TextBoxSymbol->AddChild(Place(ELEMENT_RectShape, 6)); // not a TEXT element
        TextBoxSymbol->AddChild(TextPlacement);
        CaretSymbol->AddChild(Place(ELEMENT_RectShape, 8));
        CaretSymbol->SetVisible(false, false);

        Box = new EditBoxElement;
        Box->CurrentKey = new ScaleKey;
        Box->TextBoxLink.SetTarget(nullptr, TextBoxSymbol);
        Box->CaretLink.SetTarget(nullptr, CaretSymbol);
        Placement = new InteractiveBehaviour(Box);
        Placement->Id = 1;
        // The box has a neighbour below but none above, which gives the tests one direction that
        // moves the focus and one that cannot. The ids become links in ResolveNeighbourLinks,
        // after both elements are on the page.
        Placement->NeighbourIds[FOCUS_Down] = 2;
        Placement->AddHandler(new ScriptedHandler("box", Log));
        Below = static_cast<InteractiveBehaviour*>(Place(ELEMENT_ButtonInstance, 2));
        Below->NeighbourIds[FOCUS_Up] = 1;
        Screen->AddChild(Placement);
        Screen->AddChild(Below);
        ResolveNeighbourLinks(*Screen);
    }

    void TearDown() override
    {
        // The page goes first, and with it the box whose links reach the two symbols. The symbols
        // are not children of the page, so they need their own deletes.
        delete Screen;
        delete TextBoxSymbol;
        delete CaretSymbol;
        g_UiTextReveal = nullptr;
        ClearMatrixStack();
        TimelineTest::TearDown();
    }

    // Calls the box directly, so keys work without focus. The result is the box's answer: whether
    // it took the key.
    bool Key(u32 Code, char16_t Unit = 0)
    {
        const UiKeyEvent Event{Code, Unit};
        return Box->OnKeyDown(Placement, &Event);
    }

    // Expects each unit to be taken as a key, even one that the length limit or a failed
    // allocation keeps out of the text.
    void Type(const std::u16string& Units)
    {
        for (char16_t Unit : Units)
            EXPECT_TRUE(Key(UIKEY_Character, Unit));
    }

    static std::u16string Str(const UiWideString& Text) { return Text.CStr(); }

    // Counts since the log was last cleared, so a test with several parts clears it between them.
    u32 Seen(const std::string& Event) const
    {
        return u32(std::count(Log.begin(), Log.end(), "box " + Event));
    }

    RecordingMatrixStack Matrices;
    TextRevealState Reveal;
    RecordingFont Glyphs{10, true};
    NamedFont Named;
    Button* TextBoxSymbol = new Button;
    Area* CaretSymbol = new Area;
    TextElement* TextChild = nullptr;
    Page* Screen = new Page;
    EditBoxElement* Box = nullptr;
    InteractiveBehaviour* Placement = nullptr;
    InteractiveBehaviour* Below = nullptr;
};

TEST_F(UiEditBoxTest, TheMaximumLengthCapsTypingAndSetText)
{
    Box->MaxLength = 4;
    // The fifth unit is dropped, though its key still counts as handled.
    Type(u"abcde");
    EXPECT_EQ(Str(Box->Text), u"abcd");
    Box->SetText(u"uvwxyz");
    EXPECT_EQ(Str(Box->Text), u"uvwx");
    EXPECT_EQ(Box->Window.GetCaret(), 4);

    // Without a maximum the box still ends at 65535 units, which its caret can count.
    Box->MaxLength = 0;
    std::u16string Long(70000, u'x');
    Box->SetText(Long.c_str());
    EXPECT_EQ(Box->Text.Length(), EditBoxElement::kMaxTextLength);
    Type(u"y");
    EXPECT_EQ(Box->Text.Length(), EditBoxElement::kMaxTextLength);
}

TEST_F(UiEditBoxTest, EditingKeysMoveTheCaretAndRemoveUnits)
{
    Type(u"abcd");
    // Home puts the caret at 0 and Delete removes the "a" after it. Right then moves to 1, and
    // Backspace removes the "b" before it, leaving "cd" with the caret at 0.
    EXPECT_TRUE(Key(UIKEY_Home));
    EXPECT_TRUE(Key(UIKEY_Delete));
    EXPECT_EQ(Str(Box->Text), u"bcd");
    EXPECT_TRUE(Key(UIKEY_Right));
    EXPECT_TRUE(Key(UIKEY_Backspace));
    EXPECT_EQ(Str(Box->Text), u"cd");
    EXPECT_EQ(Box->Window.GetCaret(), 0);
    // An editing key with nothing to do is still taken and does not go on to the handler's answer.
    EXPECT_TRUE(Key(UIKEY_Backspace)); // nothing before the caret
    EXPECT_TRUE(Key(UIKEY_End));
    EXPECT_TRUE(Key(UIKEY_Delete)); // nothing after it
    // From the end of "cd" the caret goes back to 1, so the "X" lands between the two units.
    EXPECT_TRUE(Key(UIKEY_Left));
    Type(u"X");
    EXPECT_EQ(Str(Box->Text), u"cXd");
    EXPECT_FALSE(Key(65)); // other keys: the handler's answer
}

TEST_F(UiEditBoxTest, TheMaskFollowsTheTextAndIsWhatTheWindowMeasures)
{
    Box->SetMaskChar(u'*');
    // The window holds a pointer to the string it measures, so switching the mask on has to move
    // it to the masked text.
    EXPECT_EQ(Box->Window.Text, &Box->MaskedText);
    Type(u"abc");
    EXPECT_EQ(Str(Box->MaskedText), u"***");
    // Units are removed at both ends, "c" and then "a", and the mask has to shrink with each.
    Key(UIKEY_Backspace);
    Key(UIKEY_Home);
    Key(UIKEY_Delete);
    EXPECT_EQ(Str(Box->Text), u"b");
    EXPECT_EQ(Str(Box->MaskedText), u"*");
    Box->SetText(u"secret");
    EXPECT_EQ(Str(Box->GetDisplayed()), u"******");

    // What is drawn is the mask.
    Box->Draw();
    ASSERT_FALSE(Glyphs.Calls.empty());
    // Three of the six mask units fit into the 35 pixels.
    EXPECT_EQ(Glyphs.Calls.back().Text, u"***");

    // Zero turns masking off: the window points at the real text again and the masked copy is
    // emptied.
    Box->SetMaskChar(0);
    EXPECT_EQ(&Box->GetDisplayed(), &Box->Text);
    EXPECT_EQ(Box->Window.Text, &Box->Text);
    EXPECT_EQ(Box->MaskedText.Length(), 0u);
}

TEST_F(UiEditBoxTest, EscapeRestoresTheTextAsFocusFoundIt)
{
    // Set before the focus arrives, so this is the text that Escape has to bring back.
    Box->SetText(u"old");
    Placement->SetFocus();
    EXPECT_EQ(Box->Editing, 1);
    EXPECT_TRUE(CaretSymbol->IsVisible());
    Type(u"er");
    Key(UIKEY_Left);
    // The text was "older" with the caret at 4. Escape drops the edits, puts the caret at the end
    // of "old" and stops editing, but the box stays selected and no Activate is sent.
    EXPECT_TRUE(Key(UIKEY_Escape));
    EXPECT_EQ(Str(Box->Text), u"old");
    EXPECT_EQ(Box->Window.GetCaret(), 3);
    EXPECT_EQ(Box->Editing, 0);
    EXPECT_EQ(Seen("Escape"), 1u);
    EXPECT_EQ(Seen("Activate"), 0u);
    EXPECT_TRUE(Placement->IsSelected());
}

TEST_F(UiEditBoxTest, LeavingTheBoxCommitsTheEditsWithOneActivate)
{
    // Focus lost.
    Placement->SetFocus();
    Type(u"ab");
    Placement->KillFocus();
    EXPECT_EQ(Seen("Activate"), 1u);
    EXPECT_EQ(Str(Box->Text), u"ab");
    EXPECT_EQ(Box->Editing, 0);
    EXPECT_FALSE(CaretSymbol->IsVisible());

    // Enter: the focus moves down.
    Log.clear();
    Placement->SetFocus();
    Type(u"c");
    // The key ends the edit and also makes the box lose the focus, yet the two together may send
    // only one Activate. The text is "abc" because the "ab" committed above is still in the box.
    EXPECT_TRUE(Key(UIKEY_Activate));
    EXPECT_EQ(Seen("Activate"), 1u);
    EXPECT_TRUE(Below->IsSelected());
    EXPECT_EQ(Str(Box->Text), u"abc");

    // Up or Down when the focus can move; with nowhere to go, editing goes on.
    Log.clear();
    // Enter left the focus on the button, so it is taken away there before the box gets it back.
    Below->KillFocus();
    Placement->SetFocus();
    Type(u"d");
    // With no neighbour above, the key is taken but nothing is committed. The single Activate
    // counted below comes from Down.
    EXPECT_TRUE(Key(UIKEY_Up));
    EXPECT_EQ(Box->Editing, 1);
    EXPECT_TRUE(Key(UIKEY_Down));
    EXPECT_EQ(Box->Editing, 0);
    EXPECT_EQ(Seen("Activate"), 1u);
    EXPECT_EQ(Str(Box->Text), u"abcd");
}

TEST_F(UiEditBoxTest, TheTextBoxShowsTheVisualState)
{
    const UiPointerEvent Event{};
    EXPECT_FALSE(Box->OnMouseEnter(Placement));
    // The symbol is a button with ten frames of 100 ms per state, so the pointer over it shows
    // state 4 at 4000 and the focus shows state 3 at 3000.
    EXPECT_EQ(TextBoxSymbol->Time, 4000);
    EXPECT_EQ(Box->TextBoxTime, 4000);
    Box->OnMouseLeave(Placement);
    Placement->SetFocus();
    EXPECT_EQ(Box->TextBoxTime, 3000);
    EXPECT_FALSE(Box->OnMouseDown(Placement, &Event));

    // Each link's clock: the text box's saved, the caret's own.
    Box->TextBoxLink.SetTimeMode(1);
    Box->CaretLink.SetTimeMode(1);
    Placement->KillFocus();
    Placement->SetFocus(); // the caret restarts and plays on its own clock
    EXPECT_EQ(CaretSymbol->Time, 0);
    // In mode 1 only the step of 40 counts: the text box goes on from 3000 to 3040, the caret from
    // 0 to 40.
    Box->Tick(0, 40);
    EXPECT_EQ(Box->TextBoxTime, 3040);
    EXPECT_EQ(CaretSymbol->Time, 40);
}

TEST_F(UiEditBoxTest, DrawingShowsTheVisibleTextAndPlacesTheCaret)
{
    static_cast<ScaleKey*>(Box->CurrentKey)->Position = {100, 50};
    Placement->SetFocus();
    Box->Draw(); // the window takes its measures from the text child as the box draws
    Type(u"abcdefg");
    // Drops the calls of the first draw, so the caret position found below can only come from the
    // second.
    Matrices.Calls.clear();
    Box->Draw();
    ASSERT_FALSE(Glyphs.Calls.empty());
    // The caret stands after the seventh unit, so the window has scrolled to the last three.
    EXPECT_EQ(Glyphs.Calls.back().Text, u"efg");
    EXPECT_EQ(Box->Window.BoxWidth, 35);
    // The caret after three visible units, a font height down.
    EXPECT_NE(std::find(Matrices.Calls.begin(), Matrices.Calls.end(), "Translate 30 10 0"),
              Matrices.Calls.end());
    // Whatever Draw pushes it has to pop: the matrix stack and the three draw state levels all end
    // at zero.
    EXPECT_EQ(Matrices.Depth(), 0u);
    EXPECT_EQ(g_UiDrawState->TextLevel, 0);
    EXPECT_EQ(g_UiDrawState->MaskLevel, 0);
    EXPECT_EQ(g_UiDrawState->ColorLevel, 0);
    // One entry per draw: the focus made the caret symbol visible, so both draws above reached its
    // shape.
    EXPECT_EQ(static_cast<RecordingElement*>(CaretSymbol->Children[0]->PlacedElement)->DrawnTexts.size(), 2u);

    // A text child that lost its font leaves the window without one.
    TextChild->Font = nullptr;
    Matrices.Calls.clear();
    Box->Draw();
    EXPECT_EQ(Box->Window.Font, nullptr);
    EXPECT_NE(std::find(Matrices.Calls.begin(), Matrices.Calls.end(), "Translate 0 0 0"),
              Matrices.Calls.end());
}

TEST_F(UiEditBoxTest, APointerPutsTheCaretBeforeTheNearestUnit)
{
    // Wide enough for all six units at 60 pixels, so nothing is scrolled and a position in the box
    // maps directly to a unit.
    static_cast<TextKey*>(TextChild->CurrentKey)->Rect = {0, 100, 0, 20};
    static_cast<ScaleKey*>(Box->CurrentKey)->Position = {100, 50};
    Box->SetText(u"abcdef");
    Box->Draw(); // takes the box width from the text child
    // The box starts at x 100. At 126 the pointer is 26 pixels in, nearer to 30 than to 20, so the
    // caret goes to 3. At 114 it is 14 in and goes to 1. At 300 it is past the text and stops at
    // 6.
    const struct
    {
        s16 X;
        u16 Caret;
    } Cases[] = {{126, 3}, {114, 1}, {300, 6}, {96, 0}, {94, 6}};
    for (const auto& Case : Cases)
    {
        const UiPointerEvent Event{{Case.X, 55}};
        Box->OnMouseDown(Placement, &Event);
        EXPECT_EQ(Box->Window.GetCaret(), Case.Caret) << Case.X;
    }
}

TEST_F(UiEditBoxTest, WithoutATextBoxNothingIsShownOrMeasured)
{
    Box->TextBoxLink.SetTarget(nullptr, nullptr);
    static_cast<ScaleKey*>(Box->CurrentKey)->Position = {5, 6};
    UiRect Bounds;
    // With no symbol to measure, the bounds shrink to a point at the key's position.
    Box->GetBounds(Bounds);
    EXPECT_EQ((std::array<s16, 4>{Bounds.Left, Bounds.Right, Bounds.Top, Bounds.Bottom}),
              (std::array<s16, 4>{5, 5, 6, 6}));
    Box->SetText(u"abc");
    Box->Draw();
    EXPECT_TRUE(Matrices.Calls.empty());
    // Without a text box there is nothing to measure against, so the caret stays at 3, where
    // SetText left it.
    Box->PlaceCaretAt({0, 0});
    EXPECT_EQ(Box->Window.GetCaret(), 3);

    // With it, the bounds are the symbol's.
    Box->TextBoxLink.SetTarget(nullptr, TextBoxSymbol);
    // Larger than the 35 x 20 text child, so this shape alone decides the symbol's bounds. Local
    // bounds leave out the key position (5, 6).
    static_cast<RectKey*>(TextBoxSymbol->Children[0]->PlacedElement->CurrentKey)->Rect = {0, 50, 0, 25};
    Box->GetLocalBounds(Bounds);
    EXPECT_EQ((std::array<s16, 4>{Bounds.Left, Bounds.Right, Bounds.Top, Bounds.Bottom}),
              (std::array<s16, 4>{0, 50, 0, 25}));
}

TEST_F(UiEditBoxTest, ACopyTakesTheLimitAndTheMask)
{
    Box->MaxLength = 8;
    Box->SetMaskChar(u'#');
    Box->SetText(u"abc");
    EditBoxElement Copy;
    Copy.CurrentKey = new ScaleKey;
    // Set before the copy, so CopyFrom has to build a mask for text that is already there: two
    // units give "##".
    Copy.SetText(u"xy");
    Copy.CopyFrom(*Box);
    EXPECT_EQ(Copy.MaxLength, 8);
    EXPECT_EQ(Copy.MaskCharacter, u'#');
    EXPECT_EQ(Str(Copy.Text), u"xy"); // the text is not copied
    EXPECT_EQ(Str(Copy.GetDisplayed()), u"##");
    // The window has to point at the copy's own masked text, not at that of the source.
    EXPECT_EQ(Copy.Window.Text, &Copy.MaskedText);
}

TEST_F(UiEditBoxTest, ACharacterWithoutRoomIsNotTaken)
{
    Box->SetMaskChar(u'*');
    Type(u"a");
    // One allocation succeeds and the next fails, so the grown text has to be taken back.
    // Otherwise it would be one unit longer than its mask. The -1 lifts the limit again.
    Heap.FailAfter(1); // the text grows, the mask cannot
    Type(u"b");
    Heap.FailAfter(-1);
    EXPECT_EQ(Str(Box->Text), u"a");
    EXPECT_EQ(Str(Box->MaskedText), u"*");
    EXPECT_EQ(Box->Window.GetCaret(), 1);
}
} // namespace

#include "ui/pyrel/tests/support/ui_text_fakes.h"
#include "ui/pyrel/text/ui_edit_window.h"

#include <string>

using namespace pyrel;
using pyrel::test::RecordingFont;
using pyrel::test::UiTest;

namespace
{
// A window over a text in a 35-pixel box measured with a font of 10 pixels a
// unit: three units fit.
class UiEditWindowTest : public UiTest
{
protected:
    void SetUp() override
    {
        Window.SetText(&Text);
        Window.SetFont(&Font);
        Window.SetBoxWidth(35);
    }

    void TearDown() override
    {
        Text.Clear();
        UiTest::TearDown();
    }

    // Inserts at the caret as the edit box does.
    void Type(const std::u16string& Units)
    {
        for (char16_t Unit : Units)
        {
            ASSERT_TRUE(Text.InsertAt(Window.Caret, Unit));
            Window.OnCharInserted();
        }
    }

    void Backspace()
    {
        Text.RemoveAt(Window.Caret - 1u);
        Window.OnCharDeletedBackward();
    }

    std::u16string Visible()
    {
        UiWideString Out;
        Window.GetVisibleText(Out);
        std::u16string Result(Out.CStr());
        Out.Clear();
        return Result;
    }

    RecordingFont Font{10, true};
    UiWideString Text;
    EditWindow Window;
};

TEST_F(UiEditWindowTest, AFittingTextStaysWhole)
{
    Window.SetBoxWidth(100);
    for (u16 Length = 1; Length <= 5; ++Length)
    {
        Type(u"x");
        EXPECT_EQ(Window.WindowStart, 0);
        EXPECT_EQ(Window.WindowEnd, Length);
        EXPECT_EQ(Window.GetCaret(), Length);
    }
    EXPECT_EQ(Visible(), u"xxxxx");
}

TEST_F(UiEditWindowTest, TypingPastTheEdgeKeepsTheUnitBeforeTheCaretLast)
{
    Type(u"abcde");
    EXPECT_EQ(Window.WindowStart, 2);
    EXPECT_EQ(Window.WindowEnd, 5);
    EXPECT_EQ(Window.GetCaretOffset(), 3);
    EXPECT_EQ(Visible(), u"cde");

    // Inside the window an insert only moves the end.
    Window.CaretLeft();
    Window.CaretLeft();
    Type(u"X");
    EXPECT_EQ(std::u16string(Text.CStr()), u"abcXde");
    EXPECT_EQ(Window.GetCaret(), 4);
    EXPECT_EQ(Window.WindowStart, 2);
    EXPECT_EQ(Window.WindowEnd, 5);
}

TEST_F(UiEditWindowTest, CaretMovesScrollTheWindow)
{
    Type(u"abcdefgh");
    Window.CaretHome();
    EXPECT_EQ(Window.GetCaret(), 0);
    EXPECT_EQ(Visible(), u"abc");
    for (int I = 0; I < 3; ++I)
        Window.CaretRight();
    EXPECT_EQ(Window.WindowEnd, 3);
    Window.CaretRight(); // past the end: the unit before the caret is the last shown
    EXPECT_EQ(Visible(), u"bcd");
    Window.CaretEnd();
    EXPECT_EQ(Visible(), u"fgh");
    Window.CaretRight(); // nothing at the text's end
    EXPECT_EQ(Window.GetCaret(), 8);
    for (int I = 0; I < 3; ++I)
        Window.CaretLeft();
    EXPECT_EQ(Window.WindowStart, 5);
    Window.CaretLeft(); // below the start: the window starts at the caret
    EXPECT_EQ(Visible(), u"efg");
}

TEST_F(UiEditWindowTest, BackspaceAtTheLeftEdgeKeepsOneUnitBeforeTheCaret)
{
    Type(u"abcdefgh");
    Window.CaretEnd();
    for (int I = 0; I < 3; ++I)
        Window.CaretLeft();
    ASSERT_EQ(Window.GetCaret(), Window.WindowStart);
    Backspace(); // removes 'e'
    EXPECT_EQ(Window.GetCaret(), 4);
    EXPECT_EQ(Window.WindowStart, 3);
    EXPECT_EQ(Visible(), u"dfg");

    // Backspace inside the window of a left-aligned text pulls the rest in
    // from the right, or, when the rest fits, shows the text's end.
    Window.CaretEnd();
    Backspace();
    EXPECT_EQ(Visible(), u"dfg");
    EXPECT_EQ(Window.WindowEnd, 6);
    // Other alignments give up the window's last unit first.
    Window.SetAlignment(2);
    Backspace();
    EXPECT_EQ(Visible(), u"cdf");
}

TEST_F(UiEditWindowTest, DeletingForwardAndToEmpty)
{
    Type(u"abcd");
    Window.CaretHome();
    Text.RemoveAt(0);
    Window.OnCharDeletedForward();
    EXPECT_EQ(Visible(), u"bcd");
    for (int I = 0; I < 3; ++I)
    {
        Text.RemoveAt(0);
        Window.OnCharDeletedForward();
    }
    EXPECT_EQ(Window.WindowStart, 0);
    EXPECT_EQ(Window.WindowEnd, 0);
    EXPECT_EQ(Visible(), u"");
    Window.OnCharDeletedBackward(); // at 0: nothing
    EXPECT_EQ(Window.GetCaret(), 0);
}

TEST_F(UiEditWindowTest, MeasuresWithScaleAndTrackingRoundedUp)
{
    Text.Set(u"abcdef");
    Window.SetScale(1.5f);
    // n units: ceil(15 n + 2 (n - 1)): 15, 32, 49, 66, 83, 100. It fits only
    // when every unit is taken and the width stays below the box.
    Window.SetTracking(2.0f);
    const struct
    {
        s32 Box;
        u16 End;
        bool Fits;
    } Cases[] = {{50, 3, false}, {49, 3, false},  {48, 2, false},
                 {14, 0, false}, {100, 6, false}, {101, 6, true}};
    for (const auto& Case : Cases)
    {
        Window.SetBoxWidth(Case.Box);
        bool Fits = !Case.Fits;
        EXPECT_EQ(Window.FindEndForStart(0, &Fits), Case.End) << Case.Box;
        EXPECT_EQ(Fits, Case.Fits) << Case.Box;
        EXPECT_EQ(Window.FindStartForEnd(6, &Fits), 6 - Case.End) << Case.Box;
        EXPECT_EQ(Fits, Case.Fits) << Case.Box;
    }
    // An end past the text measures from the text's end.
    Window.SetBoxWidth(50);
    EXPECT_EQ(Window.FindStartForEnd(40), 3);
}

TEST_F(UiEditWindowTest, WithoutAFontEverythingIsShown)
{
    Window.SetFont(nullptr);
    Text.Set(u"abcdefgh");
    EXPECT_EQ(Window.FindStartForEnd(8), 0);
    EXPECT_EQ(Window.FindEndForStart(2), 8);
    Window.Invalidate();
    EXPECT_EQ(Visible(), u"abcdefgh");
}

TEST_F(UiEditWindowTest, InvalidateShowsTheEndOnTheNextRead)
{
    Text.Set(u"abcdefgh");
    Window.Invalidate();
    EXPECT_EQ(Window.PendingReset, 1);
    EXPECT_EQ(Window.GetCaret(), 8);
    EXPECT_EQ(Visible(), u"fgh");
    EXPECT_EQ(Window.PendingReset, 0);
    EXPECT_EQ(Window.WindowStart, 5);
    Window.SetCaretOffset(1);
    EXPECT_EQ(Window.GetCaret(), 6);
    Text.Clear();
    Window.Invalidate();
    EXPECT_EQ(Visible(), u"");
    EXPECT_EQ(Window.GetCaret(), 0);
}
} // namespace

#include "ui/pyrel/tests/support/ui_text_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"

using namespace pyrel;
using pyrel::test::RecordingFont;
using pyrel::test::TextTest;

namespace
{
class UiTextLayoutTest : public TextTest
{
protected:
    // Runs the word-wrap pass over Text in a box Width wide.
    void Wrap(const char16_t* Text, s16 Width, s32 Align = TEXTALIGN_Left)
    {
        ResetState(Width);
        State.HAlign = Align;
        Work.Set(Text);
        Layout.UnitCount = u16(Work.Length());
        TextWrapCursor Cursor;
        Layout.Wrap(Work, State, Cursor);
    }

    // Runs the measuring pass over the working text into State's results.
    void Measure()
    {
        State.LineCount = 1;
        State.Lines.Reset();
        State.TotalHeight = 0.0f;
        State.WidestLine = 0.0f;
        State.UnitIndex = 0;
        State.CurrentLine = 0;
        TextMeasureCursor Cursor;
        Layout.Measure(Work, State, Cursor);
    }

    // Draws the working text with a fresh draw pass.
    bool Draw()
    {
        State.UnitIndex = 0;
        State.CurrentLine = 0;
        State.YCursor = 0;
        return Layout.Draw(Work, State);
    }
};

TEST_F(UiTextLayoutTest, WrapBreaksAtBlanksOrBeforeTheOverflowingUnit)
{
    struct Case
    {
        const char16_t* Text;
        s16 Width;
        const char16_t* Wrapped;
        s32 Lines;
    };
    const Case Cases[] = {
        // The first word, the blank and one letter fit: break right after the blank.
        {u"ab cd", 40, u"ab |cd", 2},
        // The overflowing unit itself is a blank: break after it.
        {u"abcd efg", 40, u"abcd |efg", 2},
        // A break character other than a blank.
        {u"ab-cdef", 50, u"ab-|cdef", 2},
        // One word wider than the box breaks before each unit that overflows.
        {u"abcdefg", 30, u"abc|def|g", 3},
        // A unit wider than the box stays on its line.
        {u"ab", 5, u"a|b", 2},
        // Line feeds count lines and restart the measure.
        {u"abc\nabc", 30, u"abc\nabc", 2},
    };
    for (const Case& C : Cases)
    {
        Wrap(C.Text, C.Width);
        EXPECT_EQ(Shown(Work), std::u16string(C.Wrapped)) << C.Width;
        EXPECT_EQ(State.LineCount, C.Lines) << C.Width;
    }
}

TEST_F(UiTextLayoutTest, JustifySpreadsWrappedLinesButNotTheLastOfAParagraph)
{
    Wrap(u"ab cd ef g\nh", 55, TEXTALIGN_Justify);
    ASSERT_EQ(Shown(Work), u"ab cd |ef g\nh");
    Measure();
    ASSERT_EQ(State.LineCount, 3);
    EXPECT_FLOAT_EQ(State.GetLine(0).Width, 50.0f); // the trailing blank does not count
    EXPECT_FLOAT_EQ(State.GetLine(0).JustifyExtra, 5.0f);
    EXPECT_FLOAT_EQ(State.GetLine(1).JustifyExtra, 0.0f);
    EXPECT_FLOAT_EQ(State.TotalHeight, 30.0f);
    EXPECT_FLOAT_EQ(State.WidestLine, 50.0f);

    EXPECT_FALSE(Draw()); // the text ended
    ASSERT_EQ(Glyphs.Calls.size(), 3u);
    EXPECT_EQ(Glyphs.Calls[0].Text, u"ab cd ");
    EXPECT_FLOAT_EQ(Glyphs.Calls[0].BlankExtra, 5.0f);
    EXPECT_EQ(Glyphs.Calls[1].Text, u"ef g");
    EXPECT_FLOAT_EQ(Glyphs.Calls[1].BlankExtra, 0.0f);
    EXPECT_EQ(Glyphs.Calls[0].Y, 470);
    EXPECT_EQ(Glyphs.Calls[1].Y, 460);
    EXPECT_EQ(Glyphs.Calls[2].Y, 450);
}

TEST_F(UiTextLayoutTest, EllipsisCutsBeforeTheUnitThatDoesNotFitAndKeepsTheTextTerminated)
{
    struct Case
    {
        const char16_t* Text;
        s16 Width;
        const char16_t* Cut;
        const char16_t* Drawn;
    };
    const Case Cases[] = {
        // "..." is 30 wide: in 50 only two units fit before it.
        {u"abcdefgh", 50, u"ab|cdefgh", u"ab..."},
        // A line feed ends the single line; the marker lands two units
        // before the terminator.
        {u"ab\n", 100, u"ab|\n", u"ab..."},
        // The last unit may use the whole box.
        {u"abc", 50, u"abc", u"abc"},
    };
    for (const Case& C : Cases)
    {
        ResetState(C.Width);
        State.Ellipsis = 1;
        Work.Set(C.Text);
        Layout.UnitCount = u16(Work.Length());
        s32 X = 0;
        const bool Whole = Layout.FitEllipsis(Work, State, X);
        EXPECT_EQ(Shown(Work), std::u16string(C.Cut));
        EXPECT_EQ(Whole, std::u16string(C.Cut) == C.Text);

        Glyphs.Calls.clear();
        Measure();
        Draw();
        ASSERT_EQ(Glyphs.Calls.size(), 1u) << C.Width;
        EXPECT_EQ(Glyphs.Calls[0].Text, std::u16string(C.Drawn));
        const UiVector<char16_t>& Units = Work.GetUnits();
        EXPECT_EQ(Units[Units.Num() - 1], 0);
        EXPECT_EQ(std::u16string(Work.CStr()), std::u16string(C.Drawn));
    }
}

TEST_F(UiTextLayoutTest, EllipsisMeasureAddsTheDotsAndStops)
{
    ResetState(50);
    State.Ellipsis = 1;
    Work.Set(u"ab|cd");
    Work.GetUnits()[2] = kTextBreakMarker;
    Layout.UnitCount = 4;
    TextMeasureCursor Cursor;
    EXPECT_FALSE(Layout.Measure(Work, State, Cursor));
    EXPECT_FLOAT_EQ(State.GetLine(0).Width, 50.0f);
    EXPECT_EQ(State.LineCount, 1);
}

TEST_F(UiTextLayoutTest, TrackingTurnsIntoPixelsRoundedHalfAwayFromZero)
{
    RecordingFont Fixed(16, false);
    Named.Font = &Fixed;
    struct Case
    {
        bool Scalable;
        float Height;
        s16 Tracking;
        float Pixels;
    };
    const Case Cases[] = {
        {false, 40.0f, 100, 2.0f},                             // 1.6; a fixed font ignores the wanted height
        {false, 40.0f, -100, -2.0f}, {false, 10.0f, 31, 0.0f}, // 0.496
        {true, 32.0f, 100, 3.0f},                              // scale 2: 3.2
        {true, 32.0f, -150, -5.0f},                            // -4.8
    };
    for (const Case& C : Cases)
    {
        ResetState(100);
        Fixed.Scalable = C.Scalable;
        State.FontHeight = C.Height;
        State.Tracking = C.Tracking;
        EXPECT_FLOAT_EQ(State.TrackingPixels(), C.Pixels) << C.Tracking;
    }
    State.Font = nullptr;
    EXPECT_FLOAT_EQ(State.TrackingPixels(), 0.0f);
    EXPECT_FLOAT_EQ(State.FontScale(), 1.0f);
}

TEST_F(UiTextLayoutTest, EmptyRunDrawsNothingAndGoesOn)
{
    ResetState(100);
    Work.Set(u"abc");
    Layout.UnitCount = 0;
    EXPECT_TRUE(Draw());
    EXPECT_TRUE(Glyphs.Calls.empty());
}

TEST_F(UiTextLayoutTest, PassFlagFollowsTheRevealCountdown)
{
    struct Case
    {
        u8 Active;
        u32 Reveal;
        s16 Countdown;
        bool Pass;
        s16 After;
    };
    const Case Cases[] = {
        {0, 0, 7, false, 7}, // reveal off: untouched
        {1, 9, 2, false, 9}, // below R: raised to R
        {1, 3, 5, false, 4}, // above 0: counts down
        {1, 0, 0, true, 0},  // c = 0 = R
    };
    for (const Case& C : Cases)
    {
        ResetState(100);
        Work.Set(u"ab");
        Layout.UnitCount = 2;
        Measure();
        Reveal.Active = C.Active;
        Reveal.Countdown = C.Reveal;
        Layout.Countdown = C.Countdown;
        Glyphs.Calls.clear();
        Draw();
        ASSERT_EQ(Glyphs.Calls.size(), 1u);
        EXPECT_EQ(Glyphs.Calls[0].Pass, C.Pass) << C.Countdown;
        EXPECT_EQ(Layout.Countdown, C.After) << C.Countdown;
    }
}

TEST_F(UiTextLayoutTest, DrawAlignsTintsAndDrawsTheShadowFirst)
{
    ResetState(100);
    Work.Set(u"abcd");
    Layout.UnitCount = 4;
    State.HAlign = TEXTALIGN_Right;
    State.Color = 0x80FFFF00u;
    State.ShadowColor = 0xFF000000u;
    State.ShadowX = 2;
    State.ShadowY = -1;
    State.Style = 0x02; // second switch: third draw flag
    g_UiDrawState->TopColor().G = 0.5f;
    Measure();
    Draw();
    ASSERT_EQ(Glyphs.Calls.size(), 2u);
    EXPECT_EQ(Glyphs.Calls[0].X, 62);
    EXPECT_EQ(Glyphs.Calls[0].Y, 469);
    EXPECT_EQ(Glyphs.Calls[0].Params.Color, 0xFF000000u);
    EXPECT_EQ(Glyphs.Calls[1].X, 60);
    EXPECT_EQ(Glyphs.Calls[1].Y, 470);
    EXPECT_EQ(Glyphs.Calls[1].Params.Color, 0x80FF8000u); // tinted by the enclosing colour
    EXPECT_EQ(Glyphs.Calls[1].Params.Flags, 0x04);
    EXPECT_EQ(g_UiDrawState->ColorLevel, 0);
}

TEST_F(UiTextLayoutTest, ClippedLinesBelowTheBoxStopDrawing)
{
    ResetState(100, 15);
    State.Clip = 1;
    Work.Set(u"a\nb\nc");
    Layout.UnitCount = u16(Work.Length());
    Measure();
    EXPECT_FALSE(Draw());
    ASSERT_EQ(Glyphs.Calls.size(), 1u);
    EXPECT_EQ(Glyphs.Calls[0].Text, u"a");
    EXPECT_EQ(State.MoreBelow, 1);
}

TEST_F(UiTextLayoutTest, LineRecordsReadZerosAndRaiseTheTotals)
{
    ResetState(100);
    State.LineSpacing = 4;
    EXPECT_FLOAT_EQ(State.GetLine(5).Height, 0.0f);
    State.SetLineHeight(0, 10.0f);
    State.CurrentLine = 1;
    State.SetLineHeight(1, 10.0f);
    State.SetLineWidth(2, 30.0f);
    State.SetLineWidth(1, 20.0f);
    EXPECT_EQ(State.Lines.Num(), 3u);
    EXPECT_FLOAT_EQ(State.TotalHeight, 24.0f);
    EXPECT_FLOAT_EQ(State.WidestLine, 30.0f);

    TextLayoutState Copy;
    Copy.CopyResults(State);
    EXPECT_EQ(Copy.Lines.Num(), 3u);
    EXPECT_FLOAT_EQ(Copy.TotalHeight, 24.0f);
    Copy.Lines.Release();
}

TEST_F(UiTextLayoutTest, MergeKeepsTheFirstTextStringAndClearsItsStyles)
{
    bool Flags[TEXTPROP_Count] = {};
    Flags[1] = Flags[11] = Flags[TEXTPROP_AreaInstance] = true;
    EXPECT_FALSE(Layout.MergeProperties(Flags));
    EXPECT_FALSE(Flags[1]);
    EXPECT_TRUE(Flags[11]); // offsets also apply to area instances
    EXPECT_FALSE(Flags[TEXTPROP_AreaInstance]);
    EXPECT_TRUE(Flags[TEXTPROP_TextString]);
    EXPECT_TRUE(Layout.MergeProperties(Flags));
}
} // namespace

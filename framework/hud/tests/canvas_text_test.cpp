// The framework canvas: wrapped lines counted and fetched (line feeds, the
// "\n" escape, the pen, the two advance formulas and the long-word split),
// filled rectangles and frames from the fill icon, aligned text, the
// natives' operands and defaults, the missing font and the HUD texts.
#include "framework/tests/support/hud_canvas.h"

#include "core/io/file_manager.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// String operands come from a variable S (the call harness runs no function
// whose code a string constant could be read from).
alignas(16) u8 GCanvasTextLocals[32];

// These tests call the canvas directly, or call its natives with operands written as text, and
// then look at the texts and tiles the test canvas recorded. String operands are read from the
// variable S, whose storage is shared by the tests, so each one builds the string in SetUp and
// destroys it in TearDown. Most expected numbers follow from glyphs ten texels wide. Counting can
// reset the pen while fetching starts from it, so tests set PenX again between calls where the
// start matters.
class ECanvasTest : public HudCanvasTest
{
protected:
    void SetUp() override
    {
        HudCanvasTest::SetUp();
        UClass* Holder = MakeClass("ECanvasLocals");
        UFunction* Locals = AddFunction(Holder, "Locals");
        // Offset 0 must match the place where the FString is built below, since operands find S
        // through this property.
        AddProperty<UStrProperty>(Locals, "S")->Offset = 0;
        new (GCanvasTextLocals) FString();
    }
    void TearDown() override
    {
        // The buffer is static and outlives the test, so the string needs an explicit destructor
        // call; without it the next SetUp would construct over a live string.
        Text().~FString();
        HudCanvasTest::TearDown();
    }
    static FString& Text() { return *reinterpret_cast<FString*>(GCanvasTextLocals); }
    FNativeCallResult CallCanvas(u32 (UECanvas::*Exec)(FScriptFrame&, void*), const char* Operands)
    {
        return Call(Canvas, static_cast<FNativeFunction>(Exec), Operands, GCanvasTextLocals);
    }
    std::string Line(const char* Source, s32 Number, float Scale = 1.0f)
    {
        return *Canvas->GetWrappedLine(Source, Number, Scale);
    }
    // Every line GetWrappedLine gives, from 1 until the first "".
    std::vector<std::string> Lines(const char* Source)
    {
        std::vector<std::string> Out;
        // The limit of 19 lines ends the loop even if a fetch never gave "". A blank line in the
        // middle of a text would also end the list early.
        for (s32 i = 1; i < 20; i++)
        {
            const std::string L = Line(Source, i);
            if (L.empty()) break;
            Out.push_back(L);
        }
        return Out;
    }
};

TEST_F(ECanvasTest, LineFeedsAndTheEscapeBreakLines)
{
    // Room for twenty characters, so only line feeds and the escape can break these texts.
    Canvas->ClipWidth = 200;
    struct FCase
    {
        const char* Text;
        s32 Count;
        std::vector<std::string> Lines;
    };
    // Two edge cases sit in the table: a trailing line feed adds no empty line, so "A\n" counts 1,
    // and spaces right after a break are dropped, so "A\\n  B" gives "B".
    const FCase Cases[] = {
        {"A\nB", 2, {"A", "B"}},           {"A\\nB", 2, {"A", "B"}},  {"", 1, {}},
        {"ONE TWO", 1, {"ONE TWO"}},       {"A\n", 1, {"A"}},         {"A\\n  B", 2, {"A", "B"}},
        {"A\\nB\\nC", 3, {"A", "B", "C"}}, {"WORD\\", 1, {"WORD\\"}}, // a backslash without n is a character
    };
    for (const FCase& C : Cases)
    {
        // A count of several lines leaves the pen at 0, but a count of one leaves it where it was,
        // so each case sets its own start.
        Canvas->PenX = 0;
        EXPECT_EQ(Canvas->CountWrappedLines(C.Text, 1.0f), C.Count) << C.Text;
        EXPECT_EQ(Lines(C.Text), C.Lines) << C.Text;
    }
}

TEST_F(ECanvasTest, WordsWrapAfterTheLastWholeWord)
{
    Canvas->ClipWidth = 75; // seven characters
    EXPECT_EQ(Canvas->CountWrappedLines("AB CD EFG HIJ", 1.0f), 2);
    // The seventh character is the E of EFG, so the break falls back to the space after CD. "EFG
    // HIJ" is seven characters, 70 texels, and still fits in 75.
    EXPECT_EQ(Lines("AB CD EFG HIJ"), (std::vector<std::string>{"AB CD", "EFG HIJ"}));
    EXPECT_EQ(Line("AB CD EFG HIJ", 3), "") << "past the last line";
}

TEST_F(ECanvasTest, ALongWordSplitsOneCharacterEarlierWhenFetched)
{
    Canvas->ClipWidth = 50; // five characters exactly
    // The count keeps every character that fits on the first line...
    EXPECT_EQ(Canvas->CountWrappedLines("ABCDEFGH", 1.0f), 2);
    Canvas->PenX = 0;
    EXPECT_EQ(Canvas->CountWrappedLines("ABCDEFGHIJK", 1.0f), 3) << "ABCDE, FGHIJ, K";
    // ...the fetch one fewer, and its second line starts with that character.
    EXPECT_EQ(Line("ABCDEFGH", 1), "ABCD");
    // Four characters, 40 texels, remain after the first line and fit whole, so the early split
    // does not apply again.
    EXPECT_EQ(Line("ABCDEFGH", 2), "EFGH");
    // A first character too wide for the clip is one line; fetched, nothing.
    Canvas->ClipWidth = 5;
    Canvas->PenX = 0;
    EXPECT_EQ(Canvas->CountWrappedLines("ABC", 1.0f), 1);
    EXPECT_EQ(Line("ABC", 1), "");
}

TEST_F(ECanvasTest, TheCountStartsAtThePenAndLeavesItAtZero)
{
    Canvas->ClipWidth = 200;
    Canvas->PenX = 100;
    // Only the first line starts at 100: ONE ends at 130, inside 200. The feeds then send the pen
    // back to 0.
    EXPECT_EQ(Canvas->CountWrappedLines("ONE\nTWO\nTHREE", 1.0f), 3);
    EXPECT_EQ(Canvas->PenX, 0.0f);
    // Needed again because the three-line count above left the pen at 0.
    Canvas->PenX = 100;
    EXPECT_EQ(Canvas->CountWrappedLines("ONE", 1.0f), 1);
    EXPECT_EQ(Canvas->PenX, 100.0f) << "one line: the pen stays";
    // From X 150 only five characters fit the first line; later lines start
    // at 0 and take up to 20.
    Canvas->PenX = 150;
    // The first line has 200 - 150 = 50 texels, enough for ABCDE; FGHIJ then fits from 0, which
    // makes two lines.
    EXPECT_EQ(Canvas->CountWrappedLines("ABCDEFGHIJ", 1.0f), 2);
    // The fetch starts every line at the pen and leaves it there.
    Canvas->PenX = 150;
    // Each fetched line has 50 texels again, and a split word gives one character fewer than fit:
    // ABCD, EFGH, IJKL, MN.
    EXPECT_EQ(Line("ABCDEFGHIJKLMN", 2), "EFGH");
    EXPECT_EQ(Canvas->PenX, 150.0f);
}

TEST_F(ECanvasTest, TheTwoWrapsScaleTheLetterSpacingDifferently)
{
    Canvas->ClipWidth = 70;
    Canvas->SpacingX = 2;
    // Count: (10 + 2) x 2 = 24 a character, two fit. Fetch: 10 x 2 + 2 = 22,
    // three fit.
    EXPECT_EQ(Canvas->CountWrappedLines("ABC", 2.0f), 2);
    // Three characters at 22 take 66 of the 70 texels. With the count's 24 they would take 72,
    // which is why the count gives two lines for the same text.
    EXPECT_EQ(Line("ABC", 1, 2.0f), "ABC");
    // Advances are truncated character by character.
    Canvas->SpacingX = 0;
    // 53 lies between the truncated total of 4 x 13 = 52 and the untruncated 4 x 13.5 = 54, so the
    // result shows which sum is used.
    Canvas->ClipWidth = 53;
    Canvas->PenX = 0;
    EXPECT_EQ(Canvas->CountWrappedLines("ABCD", 1.35f), 1)
        << "13 a character: 54 > 53 only without truncation";
}

TEST_F(ECanvasTest, FetchingGivesNothingForLineZeroOrANegativeClip)
{
    EXPECT_EQ(Line("ABC", 0), "");
    EXPECT_EQ(Line("ABC", -3), "");
    // A negative height alone is enough to stop the fetch. It is set back to 10 before the width
    // is tested, so the second check depends on the width alone.
    Canvas->ClipHeight = -1;
    EXPECT_EQ(Line("ABC", 1), "");
    Canvas->ClipHeight = 10;
    Canvas->ClipWidth = -1;
    EXPECT_EQ(Line("ABC", 1), "");
}

TEST_F(ECanvasTest, RemappedAndMissingGlyphsMeasureAsTheFontSays)
{
    // Codes beyond the glyphs measure 0: a text of them never wraps.
    Canvas->ClipWidth = 5;
    EXPECT_EQ(Canvas->CountWrappedLines("\x01\x02\x03\x7f\x7f", 1.0f), 1);
    EXPECT_EQ(Line("\x01\x02\x03", 1), "\x01\x02\x03");
    // A remapping font measures an unknown character as a space.
    FGlyphPage& P = Font->Pages[0];
    // The space is made wider than the ten-texel letters, so a letter measured as a space shows up
    // in the line count.
    P.Characters[' '] = FGlyph{32, 0, 30, kGlyphHeight};
    Font->IsRemapped = 1;
    // Only A is entered in the remap table, which leaves B unknown to the font.
    Font->CharRemap.Set(u8('A'), u8('A'));
    Canvas->ClipWidth = 45;
    Canvas->PenX = 0;
    // Four mapped characters take 40 of the 45 texels.
    EXPECT_EQ(Canvas->CountWrappedLines("AAAA", 1.0f), 1);
    Canvas->PenX = 0;
    // A and B together take 10 + 30 = 40 and fit in 45; the next A would reach 50, so the second
    // AB goes to a new line.
    EXPECT_EQ(Canvas->CountWrappedLines("ABAB", 1.0f), 2) << "B is measured as a 30-texel space";
}

TEST_F(ECanvasTest, AFrameIsFourFilledRectanglesOfTheFillTexel)
{
    Canvas->DrawRectFrame(20, 30, 10, 6, 2, FColor{1, 2, 3, 200}, -1, Manager);
    // Fatal on a mismatch, because the loop below indexes four tiles.
    ASSERT_EQ(Canvas->Tiles.size(), 4u);
    struct FExpected
    {
        float X, Y, W, H;
    };
    // Top and bottom span the full width, the bottom at 30 + 6 - 2 = 34. The sides fill only the
    // height between them, 6 - 2 x 2 = 2 from Y 32, with the right one at 20 + 10 - 2 = 28. No
    // corner is covered twice, which would show with a translucent colour.
    const FExpected Expected[] = {{20, 30, 10, 2}, {20, 34, 10, 2}, {20, 32, 2, 2}, {28, 32, 2, 2}};
    for (size_t i = 0; i < 4; i++)
    {
        const auto& T = Canvas->Tiles[i];
        EXPECT_EQ(T.PenX, Expected[i].X) << i;
        EXPECT_EQ(T.PenY, Expected[i].Y) << i;
        EXPECT_EQ(T.XL, Expected[i].W) << i;
        EXPECT_EQ(T.YL, Expected[i].H) << i;
        EXPECT_EQ(T.Material, Fill);
        EXPECT_EQ(T.U, 33.0f) << "the fill icon's corner + 1";
        EXPECT_EQ(T.V, 49.0f);
        EXPECT_EQ(T.UL, 0.0f);
        EXPECT_EQ(T.VL, 0.0f);
    }
    EXPECT_EQ(Canvas->DrawColor, (FColor{1, 2, 3, 200})) << "alpha -1: the colour's own";
    // Only -1 selects the colour's own alpha, so 0 has to override the 200 in the colour.
    Canvas->DrawFilledRect(0, 0, 4, 4, FColor{1, 2, 3, 200}, 0, Manager);
    EXPECT_EQ(Canvas->DrawColor.A, 0) << "a given alpha is taken as it is";

    Canvas->Tiles.clear();
    Canvas->DrawFilledRect(0, 0, 4, 4, FColor{9, 9, 9, 9}, 5, nullptr);
    EXPECT_TRUE(Canvas->Tiles.empty());
    // The red of 1 is left from the previous rectangle; a 9 would mean the colour had been set
    // before the manager was checked.
    EXPECT_EQ(Canvas->DrawColor.R, 1) << "nothing at all without a manager";
}

TEST_F(ECanvasTest, LeftAlignedTextDrawsEveryLineFromThePen)
{
    // Six characters a line: "ONE TWO" needs 70 texels and "TWO THREE" 90, so each word gets a
    // line of its own.
    Canvas->ClipWidth = 60;
    Canvas->SetOrigin(5, 6);
    // The pen's whole-number part becomes the origin while drawing: 40.7 gives 40 and 20.2 gives
    // 20. The old origin of 5, 6 is not added, and comes back afterwards.
    Canvas->SetPos(40.7f, 20.2f);
    Canvas->DrawAlignedText("ONE TWO THREE", 0, 1.0f, 2.0f);
    EXPECT_EQ(Canvas->TextLines(), (std::vector<std::string>{"ONE", "TWO", "THREE"}));
    ASSERT_EQ(Canvas->Texts.size(), 3u);
    for (size_t i = 0; i < 3; i++)
    {
        EXPECT_EQ(Canvas->Texts[i].OriginX, 40.0f);
        EXPECT_EQ(Canvas->Texts[i].OriginY, 20.0f);
        EXPECT_EQ(Canvas->Texts[i].PenX, 0.0f);
        // With a Y scale of 2 the lines lie 24 apart, from a glyph height of 12.
        EXPECT_EQ(Canvas->Texts[i].PenY, float(i) * 24.0f) << "the height of T times the Y scale";
    }
    EXPECT_EQ(Canvas->OriginX, 5.0f);
    EXPECT_EQ(Canvas->OriginY, 6.0f);
    EXPECT_EQ(Canvas->ClipWidth, 60.0f);

    Canvas->Texts.clear();
    Canvas->DrawAlignedText("A\\nB", 0, 1.0f, 1.0f);
    EXPECT_EQ(Canvas->TextLines(), (std::vector<std::string>{"A", "B"})) << "the escape is never drawn";
}

TEST_F(ECanvasTest, RightAlignedTextEndsAtThePen)
{
    Canvas->SetOrigin(100, 0);
    Canvas->SetPos(100, 0);
    // The room for right-aligned text is the pen minus the origin: 100 - 100 = 0 here and 60 - 100
    // = -40 in the next call. Neither leaves a width to wrap into.
    Canvas->DrawAlignedText("TEXT", 1, 1.0f, 1.0f);
    Canvas->SetPos(60, 0);
    Canvas->DrawAlignedText("TEXT", 1, 1.0f, 1.0f);
    EXPECT_TRUE(Canvas->Texts.empty()) << "nothing at or left of the origin";
    EXPECT_EQ(Canvas->ClipWidth, 480.0f);
    EXPECT_EQ(Canvas->OriginX, 100.0f);

    Canvas->SetOrigin(10, 0);
    Canvas->SetPos(110, 30);
    // The room is 110 - 10 = 100 texels and becomes the clip while drawing. The text is six
    // characters, 60 texels, so it starts at 40 and ends at the pen.
    Canvas->DrawAlignedText("AB CDE", 1, 1.0f, 1.0f);
    ASSERT_EQ(Canvas->TextLines(), (std::vector<std::string>{"AB CDE"}));
    EXPECT_EQ(Canvas->Texts[0].ClipWidth, 100.0f);
    EXPECT_EQ(Canvas->Texts[0].OriginY, 30.0f);
    EXPECT_EQ(Canvas->Texts[0].PenX, 40.0f) << "100 - 60";
    EXPECT_EQ(Canvas->ClipWidth, 480.0f);
    EXPECT_EQ(Canvas->OriginY, 0.0f);
}

TEST_F(ECanvasTest, CentredTextIsCentredOnThePen)
{
    Canvas->ClipWidth = 100;
    Canvas->SetPos(240, 50);
    // Half the clip lies on each side of the pen: the origin is 240 - 50 = 190. The 30-texel text
    // then starts at (100 - 30) / 2 = 35, covering 225 to 255 on the screen, with 240 in the
    // middle.
    Canvas->DrawAlignedText("ABC", 2, 1.0f, 1.0f);
    ASSERT_EQ(Canvas->Texts.size(), 1u);
    EXPECT_EQ(Canvas->Texts[0].OriginX, 190.0f);
    EXPECT_EQ(Canvas->Texts[0].PenX, 35.0f);
    Canvas->Texts.clear();
    Canvas->DrawAlignedText("ABC", 3, 1.0f, 1.0f);
    EXPECT_TRUE(Canvas->Texts.empty()) << "an unknown alignment draws nothing";
    EXPECT_EQ(Canvas->OriginX, 0.0f);
}

TEST_F(ECanvasTest, NativesReadTheirOperandsAndDefaults)
{
    Text() = "ONE\nTWO";
    // "Nothing" stands for an operand the script left out, so the native has to supply its default
    // scale.
    FNativeCallResult R = CallCanvas(&UECanvas::execCountWrappedLines, "LocalVariable S Nothing");
    EXPECT_TRUE(R.EndStepped) << R.Error;
    EXPECT_EQ(IntResult(), 2);

    std::memset(Result, 0, sizeof(Result));
    // The native returns a string into Result, so a live FString must be there first. It is
    // destroyed by hand below because Result is plain bytes.
    new (Result) FString();
    R = CallCanvas(&UECanvas::execGetWrappedLine, "LocalVariable S IntConst 2 Nothing");
    EXPECT_TRUE(R.EndStepped) << R.Error;
    EXPECT_STREQ(**reinterpret_cast<FString*>(Result), "TWO");
    reinterpret_cast<FString*>(Result)->~FString();

    CallCanvas(&UECanvas::execGetViewportWidth, "");
    EXPECT_EQ(IntResult(), 480);
    CallCanvas(&UECanvas::execGetViewportHeight, "");
    EXPECT_EQ(IntResult(), 272);

    R = CallCanvas(&UECanvas::execDrawText, "LocalVariable S IntConst 7 Nothing");
    EXPECT_TRUE(R.EndStepped) << R.Error;
    EXPECT_EQ(Canvas->PenX, 0.0f) << "a line feed by default";

    R = CallCanvas(&UECanvas::execDrawAlignedText, "LocalVariable S ByteConst 0 Nothing Nothing");
    EXPECT_TRUE(R.EndStepped) << R.Error;
    // The last recorded text is the second wrapped line, so both omitted scales left the text
    // drawable.
    EXPECT_EQ(Canvas->TextLines().back(), "TWO");

    // The natives that only evaluate their operands step over all of them.
    struct FCase
    {
        u32 (UECanvas::*Exec)(FScriptFrame&, void*);
        const char* Operands;
    };
    const FCase Placeholders[] = {
        {&UECanvas::execDrawPlaceholder534,
         "IntConst 1 IntConst 2 IntConst 3 IntConst 4 FloatConst 1 FloatConst 2 IntConst 5"},
        {&UECanvas::execDrawPlaceholder535, "IntConst 1 IntConst 2"},
        {&UECanvas::execDrawPlaceholder536,
         "VectorConst 1 2 3 VectorConst 4 5 6 Nothing IntConst 1 FloatConst 2"},
        {&UECanvas::execDrawPlaceholder538, "IntConst 1 IntConst 2"},
        {&UECanvas::execDrawPlaceholder539,
         "IntConst 1 VectorConst 1 2 3 VectorConst 4 5 6 Nothing IntConst 1 "
         "IntConst 2"},
        {&UECanvas::execDrawPlaceholder540,
         "IntConst 1 IntConst 2 IntConst 3 IntConst 4 IntConst 5 ByteConst 6 IntConst 7"},
        {&UECanvas::execDrawPlaceholder541, "IntConst 1"},
        {&UECanvas::execDrawPlaceholder542,
         "IntConst 1 IntConst 2 IntConst 3 IntConst 4 IntConst 5 IntConst 6 FloatConst 7"},
        {&UECanvas::execDrawPlaceholder543, "VectorConst 1 2 3 VectorConst 4 5 6 RotationConst 1 2 3"},
    };
    // Earlier calls in this test already drew text, so the check compares with this count and not
    // with zero.
    const size_t Drawn = Canvas->Texts.size();
    for (const FCase& C : Placeholders)
    {
        R = CallCanvas(C.Exec, C.Operands);
        // EndStepped shows that the script position came out right after the last operand. A
        // native that read one too few or too many would fail here.
        EXPECT_TRUE(R.EndStepped) << C.Operands << R.Error;
        EXPECT_EQ(R.Code, u32(NR_NoValue));
    }
    EXPECT_EQ(Canvas->Texts.size(), Drawn);
    EXPECT_TRUE(Canvas->Tiles.empty());
}

TEST_F(ECanvasTest, DrawTextWithoutAFontWarnsAndDrawsNothing)
{
    Canvas->Font = nullptr;
    Text() = "AB";
    Canvas->SetPos(5, 5);
    const FNativeCallResult R = CallCanvas(&UECanvas::execDrawText, "LocalVariable S IntConst 0 True");
    // The operands are stepped over even when there is no font, so the script goes on normally
    // after the warning.
    EXPECT_TRUE(R.EndStepped);
    ASSERT_EQ(R.FrameLog.size(), 1u);
    EXPECT_EQ(R.FrameLog[0], "DrawText: No font");
    EXPECT_TRUE(Canvas->Texts.empty());
    // The pen has not moved down, so the missing font also skips the line advance.
    EXPECT_EQ(Canvas->PenY, 5.0f);
}

// Adds a private configuration cache and an in-memory file to the canvas fixture, so the text
// look-up reads only what the test wrote. The two globals it replaces are saved in SetUp and put
// back in TearDown.
class ECanvasLocalizeTest : public ECanvasTest
{
protected:
    void SetUp() override
    {
        ECanvasTest::SetUp();
        SavedCache = GConfigCache;
        SavedStarted = GCoreStarted;
        // Built here and not as a plain member, so the cache's lifetime lies between the base
        // SetUp and the base TearDown.
        Cache.emplace();
        GConfigCache = &*Cache;
        GCoreStarted = 1;
        Files.SetText("Localization\\English\\HUD.int", "[HUD]\r\nPaused=Game paused\r\n");
    }
    void TearDown() override
    {
        // The globals go back before the cache is destroyed, so GConfigCache never points at a
        // dead object.
        GConfigCache = SavedCache;
        GCoreStarted = SavedStarted;
        Cache.reset();
        ECanvasTest::TearDown();
    }
    std::string LocalizeHUD(const char* Key)
    {
        Text() = Key;
        std::memset(Result, 0, sizeof(Result));
        new (Result) FString();
        CallCanvas(&UECanvas::execLocalizeHUD, "LocalVariable S");
        FString* Out = reinterpret_cast<FString*>(Result);
        // Copied out before the FString is destroyed, as its characters go with it.
        const std::string Value = **Out;
        Out->~FString();
        return Value;
    }
    FMemoryFileManager Files;
    // Declared after Files, and so constructed after it and destroyed before it; the file manager
    // in use therefore stays alive for as long as it is installed.
    ScopedMainFileManager UseFiles{Files};
    std::optional<FIniConfigCache> Cache;
    FConfigCache* SavedCache = nullptr;
    s32 SavedStarted = 0;
};

TEST_F(ECanvasLocalizeTest, HudTextsComeFromTheHudFile)
{
    EXPECT_EQ(LocalizeHUD("Paused"), "Game paused");
    // A missing key gives what the look-up gives for one.
    const std::string Missing = Localize("HUD", "Absent", "Localization\\HUD");
    // Compared with a direct look-up, so the test does not fix the exact wording for a missing
    // key.
    EXPECT_EQ(LocalizeHUD("Absent"), Missing);
    // Rules out a match in which both look-ups gave an empty text.
    EXPECT_NE(Missing.find("Absent"), std::string::npos);
}

} // namespace

// Text test doubles: a fixed-metric font that records what text layout asks
// it to draw, and a fixture with a draw state, a matrix stack, the font under
// a name and the reveal state the game's UI manager would own.
#pragma once

#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/text/ui_text_layout.h"

#include <string>
#include <vector>

namespace pyrel::test
{
// Every code unit of 32 and above advances Advance pixels (at the nominal
// height); control codes advance 0.
class RecordingFont final : public FontBase
{
public:
    struct Call
    {
        std::u16string Text; // the Count units drawn
        s32 X = 0;
        s32 Y = 0;
        TextDrawParams Params;
        u32 Count = 0;
        bool Pass = false;
        float BlankExtra = 0.0f;
    };

    RecordingFont(u8 NominalHeight, bool Scalable, s32 InAdvance = 10);
    bool Load(UiPathBase*, const char*, Scene*) override { return false; }
    void DrawText(const char16_t* Text, s32 PenX, s32 PenY, const TextDrawParams& Params, u32 Count,
                  bool Pass, float BlankExtra) override;
    s32 GetCharAdvance(char16_t Unit) override { return Unit >= 32 ? Advance : 0; }
    s32 GetTextWidth(const char16_t* Text) override;
    bool IsScalable() const override { return Scalable; }
    s32 GetResourceKind() const override { return FONT_Pixmap; }

    std::vector<Call> Calls;
    bool Scalable;
    s32 Advance;
};

// A UI test with a draw state, a recording matrix stack, the reveal state
// and a named font of a 10-pixel scalable recording font (10 px per unit).
class TextTest : public UiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A layout state over the whole named font with a box Width wide and
    // Height high at the origin.
    void ResetState(s16 Width, s16 Height = 100);
    // The working text's units up to its terminator, markers shown as '|'.
    static std::u16string Shown(const UiWideString& Text);

    RecordingMatrixStack Matrices;
    TextRevealState Reveal;
    RecordingFont Glyphs{10, true};
    NamedFont Named;
    TextLayoutState State;
    TextLayout Layout;
    UiWideString Work;
};
} // namespace pyrel::test

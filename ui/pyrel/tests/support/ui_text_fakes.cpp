/*
 * Implements a font with fixed advances that logs draw requests, and the fixture that points the
 * text globals at its own members. SetUp and TearDown must stay paired, since those globals would
 * otherwise outlive what they point to.
 */
#include "ui/pyrel/tests/support/ui_text_fakes.h"

#include "ui/pyrel/base/ui_draw_state.h"

namespace pyrel::test
{
RecordingFont::RecordingFont(u8 NominalHeight, bool InScalable, s32 InAdvance)
    : Scalable(InScalable), Advance(InAdvance)
{
    Height = NominalHeight;
}

void RecordingFont::DrawText(const char16_t* Text, s32 PenX, s32 PenY, const TextDrawParams& Params,
                             u32 Count, bool Pass, float BlankExtra)
{
    Calls.push_back({std::u16string(Text, Count), PenX, PenY, Params, Count, Pass, BlankExtra});
}

s32 RecordingFont::GetTextWidth(const char16_t* Text)
{
    s32 Width = 0;
    // Stops at the first unit below 32, the terminator included: at 10 pixels a unit, "ab\ncd"
    // measures 20.
    for (; *Text >= 32; ++Text)
        Width += Advance;
    return Width;
}

void TextTest::SetUp()
{
    g_UiDrawState = new DrawState;
    InstallMatrixStack(&Matrices);
    g_UiTextReveal = &Reveal;
    Named.Font = &Glyphs;
}

void TextTest::TearDown()
{
    // The lines and the working text are released before UiTest::TearDown expects no live UI
    // blocks.
    State.Lines.Release();
    Work.Clear();
    g_UiTextReveal = nullptr;
    ClearMatrixStack();
    delete g_UiDrawState;
    g_UiDrawState = nullptr;
    UiTest::TearDown();
}

void TextTest::ResetState(s16 Width, s16 Height)
{
    State.Reset();
    State.Font = &Named;
    State.Box = {0, Width, 0, Height};
}

std::u16string TextTest::Shown(const UiWideString& Text)
{
    std::u16string Out(Text.CStr());
    for (char16_t& Unit : Out)
        if (Unit == kTextBreakMarker) Unit = u'|';
    return Out;
}
} // namespace pyrel::test

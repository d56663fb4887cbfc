/*
 * Moves a half-open range of text units, WindowStart up to WindowEnd, over a text so that it fits
 * a pixel width. The edit and caret handlers pin one end of the range and measure the other:
 * FindStartForEnd walks back from a fixed end, FindEndForStart walks forward from a fixed start.
 * The edit handlers run after the text has changed, so Length() already counts the edit while the
 * caret and window still describe the older text.
 */
#include "ui/pyrel/text/ui_edit_window.h"

#include "ui/pyrel/text/ui_fonts.h"

#include <cmath>

namespace pyrel
{
float EditWindow::Advance(u32 Index) const
{
    // Font and Text are not tested here: callers check Font first and keep Index below Length(),
    // which is 0 without a text.
    return float(Font->GetCharAdvance(Text->CStr()[Index])) * Scale;
}

s32 EditWindow::Width(float Sum, s32 Count) const
{
    // Count units have Count - 1 gaps: three units summing to 30.0 with tracking 1.5 take 33
    // pixels. Rounding up happens once, on the total.
    return s32(std::ceil(Sum + float(Count - 1) * Tracking));
}

u16 EditWindow::FindStartForEnd(u16 End, bool* Fits) const
{
    // An end past the text (a window left behind by a shorter text) measures from the text's end.
    const u16 Last = End < Length() ? End : Length();
    if (Last == 0 || !Font)
    {
        if (Fits) *Fits = 0 < BoxWidth;
        return 0;
    }
    s32 W = 0;
    s32 I = s32(Last) - 1;
    float Sum = 0.0f;
    s32 Count = 0;
    while (W <= BoxWidth && I >= 0)
    {
        Sum += Advance(u32(I));
        W = Width(Sum, ++Count);
        --I;
    }
    // True only when the text ran out before the box was full; an exact fill gives false.
    if (Fits) *Fits = W < BoxWidth;
    // The unit that made the width exceed the box is not shown.
    return W > BoxWidth ? u16(I + 2) : u16(I + 1);
}

u16 EditWindow::FindEndForStart(u16 Start, bool* Fits) const
{
    const u16 Total = Length();
    // Without a font nothing can be measured: everything from Start is shown.
    if (!Font)
    {
        if (Fits) *Fits = true;
        return Total;
    }
    s32 W = 0;
    u32 I = Start;
    float Sum = 0.0f;
    s32 Count = 0;
    while (W <= BoxWidth && I < Total)
    {
        Sum += Advance(I);
        W = Width(Sum, ++Count);
        ++I;
    }
    if (Fits) *Fits = W < BoxWidth;
    return u16(W > BoxWidth ? I - 1 : I);
}

void EditWindow::GetVisibleText(UiWideString& Out)
{
    const u16 Total = Length();
    if (PendingReset)
    {
        Caret = WindowEnd = Total;
        WindowStart = FindStartForEnd(Total);
        PendingReset = 0;
    }
    // Signed arithmetic, because a shorter text can end before WindowStart; Rest is then negative
    // and the result is empty.
    const s32 Rest = s32(Total) - s32(WindowStart);
    const s32 Shown = s32(WindowEnd) - s32(WindowStart);
    const s32 Count = Rest < Shown ? Rest : Shown;
    if (Count <= 0)
        Out.Set(u"", 0);
    else
        Out.Set(Text->CStr() + WindowStart, u32(Count));
}

void EditWindow::OnCharInserted()
{
    const u16 Total = Length();
    ++Caret;
    if (Total == 1)
    {
        WindowStart = 0;
        WindowEnd = 1;
    }
    else if ((Caret - 1 >= WindowEnd && Caret != 0) || Caret == Total)
    {
        WindowEnd = Caret;
        WindowStart = FindStartForEnd(Caret);
    }
    else
    {
        // The insertion fell inside the window, so the start stays and units at the right may drop
        // out.
        WindowEnd = FindEndForStart(WindowStart);
    }
}

void EditWindow::OnCharDeletedForward()
{
    const u16 Total = Length();
    if (Total == 0)
    {
        WindowStart = WindowEnd = Caret = 0;
        return;
    }
    WindowEnd = FindEndForStart(WindowStart);
    // At the text's end the deletion may have left room, which earlier units fill from the left.
    if (WindowEnd == Total) WindowStart = FindStartForEnd(WindowEnd);
}

void EditWindow::OnCharDeletedBackward()
{
    if (Caret == 0) return;
    const u16 Total = Length();
    if (Total == 0)
    {
        WindowStart = WindowEnd = Caret = 0;
        return;
    }
    --Caret;
    if (Caret < WindowStart)
    {
        // One unit before the caret stays visible.
        WindowStart = Caret ? u16(Caret - 1) : 0;
        WindowEnd = FindEndForStart(WindowStart);
        return;
    }
    bool Fits = false;
    if (Alignment == 0)
    {
        WindowEnd = FindEndForStart(WindowStart, &Fits);
        // Room is left only when the window already reaches the text's end, so it is measured back
        // from there.
        if (!Fits) return;
        WindowEnd = Total;
        WindowStart = FindStartForEnd(Total);
        return;
    }
    // An empty window has no unit to give up.
    if (WindowEnd) --WindowEnd;
    // Here the right edge gives up the deleted unit and the start follows; if room remains, the
    // end is extended instead.
    WindowStart = FindStartForEnd(WindowEnd, &Fits);
    if (Fits) WindowEnd = FindEndForStart(WindowStart);
}

void EditWindow::CaretRight()
{
    if (Caret >= Length()) return;
    ++Caret;
    if (Caret <= WindowEnd) return;
    WindowEnd = Caret;
    WindowStart = FindStartForEnd(Caret);
}

void EditWindow::CaretLeft()
{
    if (Caret == 0) return;
    --Caret;
    if (Caret >= WindowStart) return;
    WindowStart = Caret;
    WindowEnd = FindEndForStart(Caret);
}

void EditWindow::CaretHome()
{
    if (Length() == 0) return;
    WindowStart = Caret = 0;
    WindowEnd = FindEndForStart(0);
}

void EditWindow::CaretEnd()
{
    const u16 Total = Length();
    if (Total == 0) return;
    Caret = WindowEnd = Total;
    WindowStart = FindStartForEnd(Total);
}

void EditWindow::Invalidate()
{
    // Measuring waits for GetVisibleText, which also puts the caret back at the end, replacing
    // caret moves made in between.
    PendingReset = 1;
    Caret = WindowEnd = Length();
    WindowStart = 0;
}
} // namespace pyrel

// The edit window: which stretch of a single-line text an edit box shows, and
// where its caret stands, so that the caret stays visible in a box narrower
// than the text. It measures with the font's glyph advances, the text
// element's scale and tracking; the edit box feeds it those and tells it of
// every edit and caret move.
// Costs: each measure walks the units it takes once; nothing allocates but
// GetVisibleText's copy.
#pragma once

#include "ui/pyrel/base/ui_containers.h"

namespace pyrel
{
class FontBase;

class EditWindow
{
public:
    virtual ~EditWindow() = default;

    // Stores only; the text and the font stay the caller's.
    void SetText(const UiWideString* InText) { Text = InText; }
    void SetFont(FontBase* InFont) { Font = InFont; }
    void SetScale(float InScale) { Scale = InScale; }
    void SetTracking(float InTracking) { Tracking = InTracking; }
    void SetBoxWidth(s32 Width) { BoxWidth = Width; }
    // ETextHAlign.
    void SetAlignment(s32 InAlignment) { Alignment = InAlignment; }
    // Caret = window start + Offset.
    void SetCaretOffset(u16 Offset) { Caret = u16(WindowStart + Offset); }

    u16 GetCaret() const { return Caret; }
    u16 GetCaretOffset() const { return u16(Caret - WindowStart); }
    // The units shown; a pending reset (after Invalidate) puts the window
    // at the text's end first.
    void GetVisibleText(UiWideString& Out);

    // The first index of the longest stretch ending at End that fits the box
    // (0 for End 0 or without a font); Fits when it is narrower than the box.
    u16 FindStartForEnd(u16 End, bool* Fits = nullptr) const;
    // One past the last unit of the longest stretch from Start that fits.
    u16 FindEndForStart(u16 Start, bool* Fits = nullptr) const;

    // After the edit box inserted one unit at the caret.
    void OnCharInserted();
    // After it removed the unit at the caret.
    void OnCharDeletedForward();
    // After it removed the unit before the caret.
    void OnCharDeletedBackward();
    void CaretRight();
    void CaretLeft();
    void CaretHome();
    void CaretEnd();
    // After the whole text was replaced: the caret goes to its end.
    void Invalidate();

    u16 WindowStart = 0;
    u16 WindowEnd = 0; // one past the last visible unit
    u16 Caret = 0;     // the caret stands before this unit
    s32 BoxWidth = 0;  // pixels
    const UiWideString* Text = nullptr;
    float Scale = 1.0f;
    float Tracking = 0.0f; // pixels between two units
    FontBase* Font = nullptr;
    u8 PendingReset = 0;
    s32 Alignment = 0;

private:
    u16 Length() const { return Text ? u16(Text->Length()) : 0; }
    // The scaled advance of the unit at Index.
    float Advance(u32 Index) const;
    // The whole-pixel width of Count units whose scaled advances sum to Sum.
    s32 Width(float Sum, s32 Count) const;
};
} // namespace pyrel

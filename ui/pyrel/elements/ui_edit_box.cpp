/*
 * Runs an editable text field whose looks come from linked areas: a text box, which holds a text
 * child, and a caret. Key presses change Text, and with a mask also MaskedText, and then tell
 * Window, which tracks the caret and the part of the text that is visible. Displayed points at
 * whichever of the two strings is shown. Gaining focus starts an edit and saves the text; losing
 * it ends the edit. Draw hands the visible part to the text child as an override and then draws
 * the caret over it.
 */
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/base/ui_matrix_stack.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
EditBoxElement::EditBoxElement()
{
    // Window is given the pointer to the string, so a change of Displayed has to be passed on
    // again, as SetMaskChar does.
    Window.SetText(Displayed);
}

// Returns the first text element placed directly in the box; text nested in deeper areas is not
// searched for.
TextElement* EditBoxElement::FindTextChild() const
{
    const Area* Box = TextBoxLink.TargetArea;
    if (!Box) return nullptr;
    for (ElementBehaviour* Child : Box->Children)
        if (Child->PlacedElement && Child->PlacedElement->GetKind() == ELEMENT_Text)
            return static_cast<TextElement*>(Child->PlacedElement);
    return nullptr;
}

// Builds one mask unit for each unit of Text, so that caret positions mean the same in both
// strings. The buffer holds the terminator too: three characters need four units.
void EditBoxElement::RebuildMask()
{
    const u32 Length = Text.Length();
    UiVector<char16_t>& Units = MaskedText.GetUnits();
    Units.Reset();
    if (!Units.Reserve(Length + 1))
    {
        // Nothing is shown rather than the unmasked text.
        MaskedText.Clear();
        return;
    }
    for (u32 I = 0; I < Length; ++I)
        Units.Add(char16_t(MaskCharacter));
    Units.Add(u'\0');
}

void EditBoxElement::SetText(const UiWideString& NewText)
{
    u32 Length = NewText.Length();
    // A MaxLength of 0 sets no limit; with 5, a text of 8 units keeps its first 5.
    if (MaxLength && Length > MaxLength) Length = MaxLength;
    // The caret and the window count in 16 bits.
    if (Length > kMaxTextLength) Length = kMaxTextLength;
    Text.Set(NewText.CStr(), Length);
    // The mask follows the new text before Window is invalidated, so that the window never works
    // from a mask of the old length.
    if (MaskCharacter) RebuildMask();
    Window.Invalidate();
}

void EditBoxElement::SetText(const char16_t* NewText)
{
    UiWideString Copy;
    Copy.Set(NewText);
    SetText(Copy);
}

void EditBoxElement::SetMaskChar(char16_t Mask)
{
    MaskCharacter = Mask;
    if (Mask)
    {
        // The mask is built from the current Text before it becomes the displayed string. A Mask
        // of 0 switches masking off.
        RebuildMask();
        Displayed = &MaskedText;
    }
    else
    {
        MaskedText.Clear();
        Displayed = &Text;
    }
    Window.SetText(Displayed);
}

void EditBoxElement::BeginEdit()
{
    Editing = 1;
    // This copy is what Escape brings back.
    SavedText.Set(Text.CStr(), Text.Length());
}

void EditBoxElement::EndEdit(bool Restore)
{
    // Going through SetText also rebuilds the mask and invalidates the window.
    if (Restore) SetText(SavedText);
    Editing = 0;
}

// Keeps the caret inside the text after it has become shorter: caret 9 in a text of 4 units gives
// 4.
u16 EditBoxElement::ClampedCaret() const
{
    const u32 Length = Text.Length();
    return Window.GetCaret() < Length ? Window.GetCaret() : u16(Length);
}

bool EditBoxElement::InsertUnit(u16 Index, char16_t Unit)
{
    if (!Text.InsertAt(Index, Unit)) return false;
    if (MaskCharacter && !MaskedText.InsertAt(Index, char16_t(MaskCharacter)))
    {
        // The mask keeps the text's length: without room for its unit the character is not taken.
        Text.RemoveAt(Index);
        return false;
    }
    return true;
}

void EditBoxElement::RemoveUnit(u16 Index)
{
    Text.RemoveAt(Index);
    // The mask can be shorter than the text, because RebuildMask leaves it empty when it gets no
    // memory.
    if (MaskCharacter && Index < MaskedText.Length()) MaskedText.RemoveAt(Index);
}

bool EditBoxElement::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    // The behaviour sees the key first, but its answer is returned only for keys the switch does
    // not handle.
    const bool Result = Behaviour->DispatchKeyDown(Key);
    switch (Key->Code)
    {
    case UIKEY_Character:
    {
        const u32 Length = Text.Length();
        // A full box still consumes the character, so the key is not passed on as unhandled.
        if (Length >= kMaxTextLength || (MaxLength && Length >= MaxLength)) return true;
        const u16 Caret = ClampedCaret();
        if (!InsertUnit(Caret, Key->Unit)) return true;
        // The text has already grown here. Window gets the clamped caret from before the insertion
        // and is then told what happened; the deletions below keep the same order.
        Window.Caret = Caret;
        Window.OnCharInserted();
        return true;
    }
    case UIKEY_Backspace:
    {
        const u16 Caret = ClampedCaret();
        if (Caret == 0) return true;
        // Backspace removes the unit in front of the caret: with the caret at 3, that is unit 2.
        RemoveUnit(u16(Caret - 1));
        Window.Caret = Caret;
        Window.OnCharDeletedBackward();
        return true;
    }
    case UIKEY_Delete:
    {
        const u16 Caret = ClampedCaret();
        if (Caret >= Text.Length()) return true;
        RemoveUnit(Caret);
        Window.Caret = Caret;
        Window.OnCharDeletedForward();
        return true;
    }
    case UIKEY_Activate:
        Behaviour->Activate();
        // The edit ends before the focus moves. If the move leads to OnBehaviourChanged, Editing
        // is already 0 and the behaviour is not activated a second time.
        EndEdit(false);
        Behaviour->MoveFocus(FOCUS_Down);
        return true;
    case UIKEY_Escape:
    case UIKEY_Escape2:
        Behaviour->Escape();
        EndEdit(true);
        return true;
    case UIKEY_End:
        Window.CaretEnd();
        return true;
    case UIKEY_Home:
        Window.CaretHome();
        return true;
    case UIKEY_Left:
        Window.CaretLeft();
        return true;
    case UIKEY_Right:
        Window.CaretRight();
        return true;
    case UIKEY_Up:
    case UIKEY_Down:
        // When the focus has nowhere else to go and stays on this behaviour, the edit continues.
        if (Behaviour->MoveFocus(Key->Code == UIKEY_Up ? FOCUS_Up : FOCUS_Down) != Behaviour) EndEdit(false);
        return true;
    default:
        return Result;
    }
}

bool EditBoxElement::OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    const bool Result = Behaviour->DispatchMouseDown(Event);
    PlaceCaretAt(Event->Point);
    return Result;
}

bool EditBoxElement::OnMouseEnter(InteractiveBehaviour* Behaviour)
{
    const bool Result = Behaviour->DispatchMouseEnter();
    Behaviour->SetOver(true);
    return Result;
}

bool EditBoxElement::OnMouseLeave(InteractiveBehaviour* Behaviour)
{
    const bool Result = Behaviour->DispatchMouseLeave();
    Behaviour->SetOver(false);
    return Result;
}

// Finds the gap between visible units nearest to the point by comparing it with the middle of each
// unit. With scale 1, no tracking and advances of 10 the middles lie at 5, 15 and 25, so X = 14
// gives offset 1 and X = 16 gives offset 2.
void EditBoxElement::PlaceCaretAt(UiPoint Point)
{
    TextElement* Child = FindTextChild();
    FontBase* Font = Child ? Child->GetFontObject() : nullptr;
    if (!Font || !CurrentKey) return;
    UiWideString Visible;
    Window.GetVisibleText(Visible);
    // The point must be in the element's own space before the child's bounds and alignment are
    // subtracted from it.
    CurrentKey->InverseTransform(Point);
    UiRect Box;
    Child->GetBounds(Box);
    const s32 X = Point.X - Box.Left - Child->GetAlignOffset(Visible.CStr());
    const float Scale = Child->GetFontScale();
    const float Tracking = Child->GetTrackingPixels();
    const u32 Count = Visible.Length();
    u32 Offset = Count;
    if (X >= -s32(Scale * float(Font->GetCharAdvance(u' ')) / 2.0f))
    {
        s32 Sum = 0;
        for (u32 I = 0; I < Count; ++I)
        {
            const s32 Advance = Font->GetCharAdvance(Visible.CStr()[I]);
            // Before the unit's middle.
            if (float(X) < float(Sum) * Scale + float(I) * Tracking + Scale * float(Advance) / 2.0f)
            {
                Offset = I;
                break;
            }
            // Sum stays in unscaled font units and is scaled in the comparison, so rounding does
            // not build up along the line.
            Sum += Advance;
        }
    }
    // The offset counts from the start of the visible part, not of the whole text.
    Window.SetCaretOffset(u16(Offset));
}

void EditBoxElement::OnBehaviourChanged(ElementBehaviour* Behaviour)
{
    InteractiveBehaviour* Interactive = AsInteractive(Behaviour);
    if (!Interactive) return;
    const bool Focused = Interactive->IsSelected();
    Area* Box = TextBoxLink.TargetArea;
    if (IsButtonSymbol(Box))
    {
        Button::GotoState(*Box, Interactive->GetVisualState(), true, TextBoxLink.HasOwnClock());
        // Draw and Tick put these saved values back on the box, so without saving them here the
        // new button state's time would be lost.
        TextBoxTime = Box->Time;
        TextBoxPlaying = Box->IsPlaying();
    }
    if (Area* Caret = CaretLink.TargetArea)
    {
        // A hidden caret starts its timeline from 0 when it appears. The test has to come before
        // SetVisible, and a caret already showing is not restarted.
        if (!Caret->IsVisible() && Focused) Caret->SetState(0, true);
        Caret->SetVisible(Focused, false);
        Caret->SetEnabled(Focused && CaretLink.HasOwnClock());
    }
    // Editing keeps further changes during the same focus from overwriting the saved text.
    if (Focused && !Editing)
    {
        BeginEdit();
    }
    else if (!Focused && Editing)
    {
        Interactive->Activate();
        EndEdit(false);
    }
}

void EditBoxElement::GetLocalBounds(UiRect& Out)
{
    if (TextBoxLink.TargetArea)
        TextBoxLink.TargetArea->GetBounds(Out);
    else
        Out = UiRect{};
}

void EditBoxElement::Tick(s32 Time, s32 Elapsed)
{
    // The box goes through TickSaved because this element keeps the box's clock itself; the caret
    // has no saved clock and ticks directly.
    if (Area* Box = TextBoxLink.TargetArea; Box && TextBoxLink.Mode)
        TextBoxLink.Mode->TickSaved(Box, TextBoxTime, TextBoxPlaying, Time, Elapsed);
    if (Area* Caret = CaretLink.TargetArea; Caret && CaretLink.Mode)
        CaretLink.Mode->Tick(Caret, Time, Elapsed);
}

void EditBoxElement::CopyFrom(const Element& Other)
{
    Element::CopyFrom(Other);
    const EditBoxElement& From = static_cast<const EditBoxElement&>(Other);
    MaxLength = From.MaxLength;
    // A plain assignment would not be enough: SetMaskChar builds the mask from this element's own
    // text and points Displayed at its own strings. The text itself is not taken from Other.
    SetMaskChar(char16_t(From.MaskCharacter));
}

void EditBoxElement::SyncWindow(TextElement* Child)
{
    UiRect Bounds;
    Child->GetBounds(Bounds);
    Window.SetBoxWidth(Bounds.Right - Bounds.Left);
    // A text that lost its font leaves none behind in the window, where it could outlive its scene.
    FontBase* Font = Child->GetFontObject();
    Window.SetFont(Font);
    // Without a font the window keeps its last scale.
    if (Font) Window.SetScale(Child->GetFontScale());
    Window.SetAlignment(Child->GetHAlign());
    Window.SetTracking(Child->GetTrackingPixels());
}

// Places the caret after the units in front of it. With scale 2, a prefix of three units 30 wide,
// an align offset of 5 and tracking of 1, X is 2 x 30 + 5 + 2 = 67.
void EditBoxElement::DrawCaret(TextElement* Child, const UiWideString& Visible, u32 KeyColor)
{
    Area* Caret = CaretLink.TargetArea;
    if (!Caret) return;
    const u32 Offset = Window.GetCaretOffset();
    const u32 Count = Offset < Visible.Length() ? Offset : Visible.Length();
    s32 X = 0, Y = 0;
    FontBase* Font = Child ? Child->GetFontObject() : nullptr;
    if (Font)
    {
        UiWideString Prefix;
        Prefix.Set(Visible.CStr(), Count);
        const float Scale = Child->GetFontScale();
        // The prefix gives the width, but the alignment depends on the whole visible line.
        X = s32(Scale * float(Font->GetTextWidth(Prefix.CStr())) +
                float(Child->GetAlignOffset(Visible.CStr())));
        Y = s32(Scale * float(Font->Height));
    }
    // Tracking lies between units, so three units have two gaps. The check on Count also keeps the
    // unsigned Count - 1 from wrapping at 0.
    if (Count && Child) X += s32(Child->GetTrackingPixels() * float(Count - 1));
    if (!g_UiMatrixStack->Push()) return;
    g_UiMatrixStack->Translate(float(X), float(Y), 0.0f);
    DrawState& State = *g_UiDrawState;
    // Each push may fail, so every pop sits inside the branch where its own push succeeded.
    if (State.PushMask())
    {
        if (State.PushColor(KeyColor))
        {
            Caret->Draw();
            State.PopColor();
        }
        State.PopMask();
    }
    g_UiMatrixStack->Pop();
}

void EditBoxElement::Draw()
{
    Area* Box = TextBoxLink.TargetArea;
    if (!Box) return;
    TextElement* Child = FindTextChild();
    // Width, font, scale and tracking must reach the window before it is asked for the visible
    // text below.
    if (Child) SyncWindow(Child);
    if (!g_UiMatrixStack || !g_UiDrawState || !CurrentKey) return;
    // The box's timeline is set to the time saved for this element before it is drawn.
    Box->SetState(TextBoxTime, false);
    const ScaleKey& Key = *static_cast<const ScaleKey*>(CurrentKey);
    if (!PushKeyTransform(Key)) return;
    UiWideString Visible;
    Window.GetVisibleText(Visible);
    DrawState& State = *g_UiDrawState;
    if (State.PushMask())
    {
        if (State.PushColor(Key.Color))
        {
            if (State.PushText())
            {
                // The text child shows this instead of its own text, which is also how the mask
                // characters reach the screen. Visible has to live until the override is popped.
                State.TopText() = Visible.CStr();
                Box->Draw();
                State.PopText();
            }
            State.PopColor();
        }
        State.PopMask();
    }
    // The caret comes last so that it lies over the box, and still inside the key transform, which
    // its position is relative to.
    DrawCaret(Child, Visible, Key.Color);
    g_UiMatrixStack->Pop();
}
} // namespace pyrel

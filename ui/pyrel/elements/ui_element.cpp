/*
 * Gives elements their default geometry and event handling. The kind decides how the current key
 * is read: shape kinds take their rectangle straight from it, instance kinds place and scale their
 * local bounds with it. Hit tests and the anchor build on those bounds, while events go straight
 * to the behaviour passed in. Geometry, interpolation and copying dereference the current key, so
 * it must be set first.
 */
#include "ui/pyrel/elements/ui_element.h"

#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_matrix_stack.h"

namespace pyrel
{
bool IsShapeKind(s32 Kind)
{
    return Kind == ELEMENT_Image || Kind == ELEMENT_RectShape || Kind == ELEMENT_Text ||
           Kind == ELEMENT_Placeholder || Kind == ELEMENT_RichText;
}

// The range test relies on the enumeration keeping the kinds from AreaInstance to
// RadioButtonInstance contiguous.
bool IsInstanceKind(s32 Kind)
{
    return (Kind >= ELEMENT_AreaInstance && Kind <= ELEMENT_RadioButtonInstance) || Kind == ELEMENT_EditBox ||
           Kind == ELEMENT_List || Kind == ELEMENT_Slider;
}

void Element::GetBounds(UiRect& Out)
{
    const s32 Kind = GetKind();
    if (IsShapeKind(Kind))
    {
        Out = static_cast<const RectKey*>(CurrentKey)->Rect;
    }
    else if (IsInstanceKind(Kind))
    {
        // An instance kind must override GetLocalBounds or GetBounds, since the base versions call
        // each other and would recurse without end.
        GetLocalBounds(Out);
        const ScaleKey& Key = *static_cast<const ScaleKey*>(CurrentKey);
        Out.Left = s16(Out.Left + Key.Position.X);
        Out.Right = s16(Out.Right + Key.Position.X);
        Out.Top = s16(Out.Top + Key.Position.Y);
        Out.Bottom = s16(Out.Bottom + Key.Position.Y);
        // Scales the size from the moved left edge, which stays put: local 0 to 100 at X 10 with
        // scale 0.5 gives 10 to 110, then 10 to 60. Fractions are truncated.
        Out.Right = s16(Out.Left + s32(float(Out.Right - Out.Left) * Key.ScaleX));
        Out.Bottom = s16(Out.Top + s32(float(Out.Bottom - Out.Top) * Key.ScaleY));
    }
}

bool Element::HitTest(const UiPoint& Point)
{
    UiRect Local;
    GetLocalBounds(Local);
    UiPoint Q = Point;
    CurrentKey->InverseTransform(Q);
    // The inverse-transformed point is compared from zero, so only the size of the local bounds
    // counts, not their left or top.
    const s16 Width = s16(Local.Right - Local.Left);
    const s16 Height = s16(Local.Bottom - Local.Top);
    return Q.X >= 0 && Q.X <= Width && Q.Y >= 0 && Q.Y <= Height;
}

void Element::Interpolate(const InterpolationStep& Step)
{
    CurrentKey->Interpolate(Step);
}

void Element::CopyFrom(const Element& Other)
{
    // Writes into the key this element already owns, so both elements keep separate keys.
    CurrentKey->CopyFrom(*Other.CurrentKey);
}

bool Element::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    return Behaviour->DispatchKeyDown(Key);
}

bool Element::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    return Behaviour->DispatchKeyUp(Key);
}

bool Element::OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    return Behaviour->DispatchMouseDown(Event);
}

bool Element::OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    return Behaviour->DispatchMouseUp(Event);
}

bool Element::OnMouseDblClick(InteractiveBehaviour* Behaviour, u32 Value)
{
    return Behaviour->DispatchMouseDblClick(Value);
}

bool Element::OnMouseMove(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    return Behaviour->DispatchMouseMove(Event);
}

bool Element::OnMouseEnter(InteractiveBehaviour* Behaviour)
{
    return Behaviour->DispatchMouseEnter();
}

bool Element::OnMouseLeave(InteractiveBehaviour* Behaviour)
{
    return Behaviour->DispatchMouseLeave();
}

bool PushKeyTransform(const ScaleKey& Key)
{
    // On true, one level stays pushed for the caller to take off.
    if (!g_UiMatrixStack || !g_UiMatrixStack->Push()) return false;
    g_UiMatrixStack->Translate(float(Key.Position.X), float(Key.Position.Y), 0.0f);
    g_UiMatrixStack->Rotate(float(Key.Pivot.X), float(Key.Pivot.Y), 0.0f, Key.Angle);
    g_UiMatrixStack->Scale(Key.ScaleX, Key.ScaleY, 1.0f);
    return true;
}

u32 Element::GetAnchor()
{
    UiRect Bounds;
    GetBounds(Bounds);
    UiPoint Anchor;
    // Bounds 10, 20, 110, 60 (left, top, right, bottom) give X 10 + 50 = 60 and Y 60 - 10 = 50.
    Anchor.X = s16(Bounds.Left + (Bounds.Right - Bounds.Left) / 2);
    Anchor.Y = s16(Bounds.Bottom - (Bounds.Bottom - Bounds.Top) / 4);
    return Anchor.Pack();
}
} // namespace pyrel

/*
 * Runs an area's timeline and passes time, drawing, visibility and playing state on to its
 * children. An area keeps one Time value, which Tick advances while it plays and SetState sets
 * directly; the children are handed that time together with FrameDuration. Buttons and check boxes
 * build on this by mapping a state number to a frame and jumping to its time. A cursor draws like
 * any area, but moved by its hot spot.
 */
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_matrix_stack.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
namespace
{
// These are frame numbers, not times; FindStateTime multiplies them by the symbol's FrameDuration.
constexpr s32 GButtonFrames[] = {0, 10, 20, 30, 40};
constexpr s32 GCheckBoxFrames[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
} // namespace

// Every child still in the list is deleted, so a child that belongs to another area must be
// removed first, as DestroyCopy does.
Area::~Area()
{
    for (ElementBehaviour* Child : Children)
        delete Child;
}

void Area::Tick(s32 Elapsed)
{
    // A stopped area still ticks its children: they get an unchanged Time along with the real
    // Elapsed.
    if (IsPlaying()) Time += Elapsed;
    for (u32 I = 0; I < Children.Num(); ++I)
        Children[I]->Tick(u32(Time), u32(Elapsed), FrameDuration, true);
}

void Area::Draw()
{
    if (!IsVisible()) return;
    for (u32 I = 0; I < Children.Num(); ++I)
        Children[I]->Draw();
}

void Area::SetEnabled(bool Playing)
{
    // When the state is already right, the placed elements are not told again.
    if (IsPlaying() == Playing) return;
    Flags = Playing ? Flags | AREA_Playing : Flags & ~AREA_Playing;
    for (u32 I = 0; I < Children.Num(); ++I)
        if (Element* Placed = Children[I]->PlacedElement) Placed->SetPlaying(Playing);
}

void Area::SetState(s32 NewTime, bool RunActions)
{
    Time = NewTime;
    for (u32 I = 0; I < Children.Num(); ++I)
        Children[I]->SetTime(u32(NewTime), FrameDuration, RunActions);
}

void Area::SetVisible(bool Visible, bool Propagate)
{
    Flags = Visible ? Flags | AREA_Visible : Flags & ~AREA_Visible;
    if (!Propagate) return;
    for (ElementBehaviour* Child : Children)
        Child->SetVisible(Visible);
}

bool Area::AddChild(ElementBehaviour* Child)
{
    return Children.Add(Child);
}

ElementBehaviour* Area::RemoveChild(ElementBehaviour* Child)
{
    // The child is only taken out, not deleted; the caller now has to look after it. Null means it
    // was not in the list.
    return Children.RemoveFirst(Child) ? Child : nullptr;
}

s32 Area::IndexOfChild(const ElementBehaviour* Child) const
{
    for (u32 I = 0; I < Children.Num(); ++I)
        if (Children[I] == Child) return s32(I);
    return -1;
}

ElementBehaviour* Area::FindChildById(u32 ChildId) const
{
    for (ElementBehaviour* Child : Children)
        if (Child->Id == ChildId) return Child;
    return nullptr;
}

void Area::ReserveChildren(s32 Count)
{
    // Tested before the cast, which would turn a negative count into a huge one.
    if (Count > 0) Children.Reserve(u32(Count));
}

void Area::GetBounds(UiRect& Out) const
{
    Out = UiRect{};
    for (ElementBehaviour* Child : Children)
    {
        if (!Child->PlacedElement) continue;
        UiRect Bounds;
        Child->PlacedElement->GetBounds(Bounds);
        if (Bounds.Left < Out.Left) Out.Left = Bounds.Left;
        if (Bounds.Right > Out.Right) Out.Right = Bounds.Right;
        if (Bounds.Top < Out.Top) Out.Top = Bounds.Top;
        if (Bounds.Bottom > Out.Bottom) Out.Bottom = Bounds.Bottom;
    }
}

Button::Button()
{
    StateFrames.Reserve(5);
    for (s32 Frame : GButtonFrames)
        StateFrames.Add(Frame);
}

bool IsButtonSymbol(const Area* Symbol)
{
    if (!Symbol) return false;
    const s32 Kind = Symbol->GetSymbolKind();
    return Kind == OBJECT_Button || Kind == OBJECT_CheckBox;
}

bool Button::FindStateTime(const Area& Symbol, s32 State, s32& Out)
{
    // The cast is unchecked, so Symbol must be a button or check box; IsButtonSymbol tells. With
    // the five default frames, state 7 uses index 4, frame 40, and gives 40 * FrameDuration. A
    // negative state becomes a large unsigned number and also ends at the last frame.
    const UiVector<s32>& Frames = static_cast<const Button&>(Symbol).StateFrames;
    if (Frames.IsEmpty()) return false;
    // A check-box state on a five-state button symbol has no frame: keep to the last one there is.
    const u32 Index = u32(State) < Frames.Num() ? u32(State) : Frames.Num() - 1;
    Out = Frames[Index] * s32(Symbol.FrameDuration);
    return true;
}

void Button::GotoState(Area& Symbol, s32 State, bool Notify, bool StartPlaying)
{
    s32 Time = 0;
    if (!FindStateTime(Symbol, State, Time)) return;
    // Playing starts only if the time really changes, but SetState below runs either way. Nothing
    // here stops a symbol that plays.
    if (Time != Symbol.Time && StartPlaying) Symbol.SetEnabled(true);
    Symbol.SetState(Time, Notify);
}

CheckBox::CheckBox()
{
    StateFrames.Reserve(10);
    // Starts at 5 because the Button constructor has already added frames 0 to 40; these add 50 to
    // 90, ten in all.
    for (u32 I = 5; I < 10; ++I)
        StateFrames.Add(GCheckBoxFrames[I]);
}

void Cursor::Draw()
{
    // If the push fails nothing is drawn and Pop is not called, which keeps pushes and pops
    // paired.
    if (!g_UiMatrixStack || !g_UiMatrixStack->Push()) return;
    g_UiMatrixStack->Translate(float(HotSpotX), float(HotSpotY), 0.0f);
    Area::Draw();
    g_UiMatrixStack->Pop();
}
} // namespace pyrel

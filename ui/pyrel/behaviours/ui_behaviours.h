// Behaviours place one element in an area's timeline and own it with its key
// frames. A behaviour maps the area's time onto the key frames (holding a
// key, or interpolating between two along a curve), runs the actions a key
// frame carries when the timeline reaches it, and draws the element with its
// mask mode. The interactive behaviours of buttons, check boxes, radio
// buttons, edit boxes and lists add the interaction state (enabled, pressed,
// selected, pointer over), four focus neighbours and the event handlers.
// Costs: finding the key frame of a time is a linear scan of the key frames.
#pragma once

#include "ui/pyrel/elements/ui_element.h"

namespace pyrel
{
class Action;
class Area;
class EventHandler;
class Keyframe;
class Page;

// Focus directions (enumeration 4).
enum EFocusDirection : s32
{
    FOCUS_Up = 0,
    FOCUS_Down = 1,
    FOCUS_Left = 2,
    FOCUS_Right = 3,
    FOCUS_Count = 4,
};

class ElementBehaviour : public UiObject
{
public:
    // Key frame index bits: nothing to show, and a fixed key.
    static constexpr s32 kNoKey = -1;
    static constexpr s32 kFixedKey = -2;

    // Takes ownership of the element (which may be null).
    explicit ElementBehaviour(Element* InElement) : PlacedElement(InElement) {}
    ~ElementBehaviour() override;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitElementBehaviour(this); }
    void MarkChanged() override;

    // The element keeps the key it holds; the timeline never changes it.
    void SetFixedKey() { SetKeyIndex(kFixedKey); }
    void ReserveKeyframes(s32 Count);
    // Takes ownership; inserted after every key frame of a lower or equal
    // frame. False when the vector cannot grow (the caller keeps it).
    bool AddKeyframe(Keyframe* Frame);
    // The last key frame started at Time (frame x FrameDuration), 0 before
    // the first, -1 without key frames.
    s32 FindKeyIndex(u32 Time, u16 FrameDuration) const;
    // Sets the element's key for Time and, when the key frame changed and
    // RunActions is set, runs the actions of the key frames reached.
    void UpdateKeys(u32 Time, u32 Elapsed, u16 FrameDuration, bool RunActions);
    // Only while visible.
    void SetTime(u32 Time, u16 FrameDuration, bool RunActions);
    void Tick(u32 Time, u32 Elapsed, u16 FrameDuration, bool RunActions);
    void Draw();
    // Moves every key frame's key to the packed position (x low).
    void SetKeyPositions(u32 Packed);

    s32 GetKeyIndex() const { return s32(State << 20) >> 20; }
    void SetKeyIndex(s32 Index) { State = (State & ~0xFFFu) | (u32(Index) & 0xFFFu); }
    s32 GetMaskMode() const { return s32(State << 17) >> 29; }
    void SetMaskMode(s32 Mode) { State = (State & ~0x7000u) | ((u32(Mode) & 7u) << 12); }
    bool IsVisible() const { return (State & kVisibleBit) != 0; }
    void SetVisible(bool Visible) { State = Visible ? State | kVisibleBit : State & ~kVisibleBit; }
    // Set from the scene file: deep-copied when its area is copied.
    bool GetCopyFlag() const { return (State & kCopyBit) != 0; }
    void SetCopyFlag(bool Copy) { State = Copy ? State | kCopyBit : State & ~kCopyBit; }

    // NameToId of the placement's name.
    u32 Id = 0;
    Element* PlacedElement;
    // Owned, sorted by frame; created on first use.
    UiHeapVector<Keyframe*>* Keyframes = nullptr;
    // Bits 0-11 key frame index, 12-14 mask mode, 15 visible, 16 copy flag.
    u32 State = kVisibleBit;

private:
    static constexpr u32 kVisibleBit = 1u << 15;
    static constexpr u32 kCopyBit = 1u << 16;

    // Runs the actions of key frame Index at its start time.
    void RunKeyframeActions(s32 Index, u16 FrameDuration);
};

// The element kinds placed by interactive behaviours: BUTTONINST,
// CHECKBOXINST, RADIOBUTTONINST, EDITBOX, LIST and SLIDER.
bool IsInteractive(const ElementBehaviour* Behaviour);
bool IsRadioButton(const ElementBehaviour* Behaviour);
// The behaviour as an interactive one, or null when it is not.
InteractiveBehaviour* AsInteractive(ElementBehaviour* Behaviour);

class InteractiveBehaviour : public ElementBehaviour
{
public:
    enum : u8
    {
        FLAG_DefaultFocus = 0x01,
        FLAG_Enabled = 0x02,
        FLAG_Pressed = 0x04,
        FLAG_Selected = 0x08, // holds the focus
        FLAG_Over = 0x10,
    };

    using ElementBehaviour::ElementBehaviour;
    ~InteractiveBehaviour() override;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitInteractiveBehaviour(this); }
    // The visual state (enumeration 5; check boxes enumeration 6).
    virtual s32 GetVisualState() const;
    // False when disabled.
    virtual bool SetFocus();
    virtual bool KillFocus();
    virtual bool Activate();
    virtual bool Escape();

    // Keeps a reference; false when the list cannot grow.
    bool AddHandler(EventHandler* Handler);
    // Releases every handler; the storage is kept.
    void ClearHandlers();
    void SetEnabled(bool Enabled);
    void SetPressed(bool Pressed);
    void SetOver(bool Over);
    // Moves the focus to the neighbour in Direction, skipping disabled ones;
    // answers the behaviour that has it afterwards.
    InteractiveBehaviour* MoveFocus(s32 Direction);

    bool IsEnabled() const { return (Flags & FLAG_Enabled) != 0; }
    bool IsSelected() const { return (Flags & FLAG_Selected) != 0; }

    // The twelve events through the handlers, newest first.
    bool DispatchSetFocus();
    bool DispatchKillFocus();
    bool DispatchActivate();
    bool DispatchEscape();
    bool DispatchKeyDown(const UiKeyEvent* Key);
    bool DispatchKeyUp(const UiKeyEvent* Key);
    bool DispatchMouseDown(const UiPointerEvent* Event);
    bool DispatchMouseUp(const UiPointerEvent* Event);
    bool DispatchMouseDblClick(u32 Value);
    bool DispatchMouseMove(const UiPointerEvent* Event);
    bool DispatchMouseEnter();
    bool DispatchMouseLeave();

    // Ids of the neighbours UP, DOWN, LEFT, RIGHT; 0 means none.
    u32 NeighbourIds[FOCUS_Count] = {};
    UiVector<EventHandler*> Handlers;
    // Resolved from the ids by ResolveNeighbourLinks.
    InteractiveBehaviour* Neighbours[FOCUS_Count] = {};
    u8 Flags = FLAG_Enabled;

protected:
    // Tells the element that the state changed.
    void NotifyElement();
};

class CheckBoxBehaviour : public InteractiveBehaviour
{
public:
    using InteractiveBehaviour::InteractiveBehaviour;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitCheckBoxBehaviour(this); }
    s32 GetVisualState() const override;
    bool Activate() override;
    virtual void SetTicked(bool Ticked);

    u8 Ticked = 0;
};

// Ticking one unticks every radio button linked to it through radio-button
// neighbours.
class RadioButtonBehaviour : public CheckBoxBehaviour
{
public:
    using CheckBoxBehaviour::CheckBoxBehaviour;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRadioButtonBehaviour(this); }
    bool Activate() override;
    void SetTicked(bool Ticked) override;
};

// Points every interactive child's neighbours at the area's children with
// their ids (null when none); ids of 0 keep their pointer.
void ResolveNeighbourLinks(Area& Owner);

class Keyframe : public UiObject
{
public:
    // Takes ownership of the key (which may be null).
    explicit Keyframe(ColorKey* InKey) : Key(InKey) {}
    ~Keyframe() override;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitKeyframe(this); }

    void ReserveActions(s32 Count);
    // Takes ownership; false when the vector cannot grow (the caller keeps it).
    bool AddAction(Action* NewAction);

    s32 GetFrame() const { return s32(FrameWord << 20) >> 20; }
    void SetFrame(s32 Frame) { FrameWord = (FrameWord & ~0xFFFu) | (u32(Frame) & 0xFFFu); }
    // The curve of the transition that ends at this key frame.
    s32 GetCurve() const { return s32(FrameWord << 16) >> 28; }
    void SetCurve(s32 Curve);

    ColorKey* Key;
    // Owned; run in order; created on first use.
    UiHeapVector<Action*>* Actions = nullptr;
    // Bits 0-11 frame, 12-15 curve.
    u32 FrameWord = 0;
};
} // namespace pyrel

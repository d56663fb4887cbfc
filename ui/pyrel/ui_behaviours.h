// Behaviours place one element in an area's timeline and own it; a key frame
// owns the key it holds. The interactive behaviours of buttons, check boxes,
// radio buttons, edit boxes and lists derive from the element behaviour.
// This header fixes their chain, ownership and visitor indexes.
#pragma once

#include "ui/pyrel/ui_element.h"

namespace pyrel
{
class ElementBehaviour : public UiObject
{
public:
    // Takes ownership of the element (which may be null).
    explicit ElementBehaviour(Element* InElement) : PlacedElement(InElement) {}
    ~ElementBehaviour() override { delete PlacedElement; }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitElementBehaviour(this); }

    Element* PlacedElement;
};

class InteractiveBehaviour : public ElementBehaviour
{
public:
    using ElementBehaviour::ElementBehaviour;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitInteractiveBehaviour(this); }
};

class CheckBoxBehaviour : public InteractiveBehaviour
{
public:
    using InteractiveBehaviour::InteractiveBehaviour;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitCheckBoxBehaviour(this); }

    u8 Ticked = 0;
};

class RadioButtonBehaviour : public CheckBoxBehaviour
{
public:
    using CheckBoxBehaviour::CheckBoxBehaviour;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRadioButtonBehaviour(this); }
};

class Keyframe : public UiObject
{
public:
    // Takes ownership of the key (which may be null).
    explicit Keyframe(ColorKey* InKey) : Key(InKey) {}
    ~Keyframe() override { delete Key; }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitKeyframe(this); }

    ColorKey* Key;
};
} // namespace pyrel

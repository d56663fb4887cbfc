// Element: the base of everything shown inside an area or page (area and
// button-like instances, images, shapes, texts, edit boxes, lists,
// placeholders). An element is placed by an element behaviour, which owns it;
// the element owns its current key, the values it shows now.
// This header fixes the element classes' chain, their kinds and their
// visitor indexes.
#pragma once

#include "ui/pyrel/ui_enums.h"
#include "ui/pyrel/ui_keys.h"

namespace pyrel
{
class Element : public UiObject
{
public:
    ~Element() override { delete CurrentKey; }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitElement(this); }
    // The element's kind (EElementKind).
    virtual s32 GetKind() const = 0;

    // Owned; null until the element factory or the scene loader gives one.
    ColorKey* CurrentKey = nullptr;
};

// AREAINST: shows an area symbol inside another area or page.
class AreaInstance : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitAreaInstance(this); }
    s32 GetKind() const override { return ELEMENT_AreaInstance; }
};

// AUTONOMOUSAREAINST: an area instance with its own clock for its area.
class AutonomousAreaInstance : public AreaInstance
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitAutonomousAreaInstance(this); }
    s32 GetKind() const override { return ELEMENT_AutonomousAreaInstance; }
};

// BUTTONINST, and the check-box and radio-button instances, which change
// only their kind and visitor index.
class ButtonInstance : public AutonomousAreaInstance
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitButtonInstance(this); }
    s32 GetKind() const override { return ELEMENT_ButtonInstance; }
};

class CheckBoxInstance : public ButtonInstance
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitCheckBoxInstance(this); }
    s32 GetKind() const override { return ELEMENT_CheckBoxInstance; }
};

class RadioButtonInstance : public ButtonInstance
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRadioButtonInstance(this); }
    s32 GetKind() const override { return ELEMENT_RadioButtonInstance; }
};
} // namespace pyrel

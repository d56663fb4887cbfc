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

// The base of the text-bearing elements.
class TextElementBase : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitTextElementBase(this); }
};

// TEXT.
class TextElement : public TextElementBase
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitTextElement(this); }
    s32 GetKind() const override { return ELEMENT_Text; }
};

// IMAGE: the runtime keeps its data; the host's subclass draws it.
class ImageElement : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitImageElement(this); }
    s32 GetKind() const override { return ELEMENT_Image; }
};

// RECTSHAPE: the runtime keeps its data; the host's subclass draws it.
class RectShapeElement : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRectShapeElement(this); }
    s32 GetKind() const override { return ELEMENT_RectShape; }
};

// LIST.
class ListElement : public Element
{
public:
    // List flags.
    enum : u8
    {
        LIST_Interactive = 0x01,
        LIST_ShowSelection = 0x02,
        LIST_ShowSelectionUnfocused = 0x04,
        LIST_CentredScrolling = 0x08,
        LIST_ArrowsNeedRefresh = 0x20,
    };

    ListElement(bool CentredScrolling, bool ShowSelection, bool ShowSelectionUnfocused)
        : Flags(u8(LIST_Interactive | LIST_ArrowsNeedRefresh |
                   (CentredScrolling ? LIST_CentredScrolling : 0) | (ShowSelection ? LIST_ShowSelection : 0) |
                   (ShowSelectionUnfocused ? LIST_ShowSelectionUnfocused : 0)))
    {
    }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitListElement(this); }
    s32 GetKind() const override { return ELEMENT_List; }

    u8 Flags;
};

// EDITBOX.
class EditBoxElement : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitEditBoxElement(this); }
    s32 GetKind() const override { return ELEMENT_EditBox; }
};

// PLACEHOLDER: marks a rectangle that the host fills.
class PlaceholderElement : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPlaceholderElement(this); }
    s32 GetKind() const override { return ELEMENT_Placeholder; }
};
} // namespace pyrel

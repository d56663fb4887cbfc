// Keys: the animated values of an element at one key frame. An element owns
// a current key and each key frame owns one; between two key frames the
// current key is interpolated along the transition's curve. The classes form
// one chain, each adding a group of values: colour, rotation, position,
// scale; the element-specific keys (rectangle, text scroll, text, image,
// shape) derive from the rotation key through the rectangle key.
// This header fixes the chain and the visitor index of every key class.
#pragma once

#include "ui/pyrel/ui_object.h"
#include "ui/pyrel/ui_visitor.h"

namespace pyrel
{
class ColorKey : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitColorKey(this); }
};

class RotationKey : public ColorKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRotationKey(this); }
};

class PositionKey : public RotationKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPositionKey(this); }
};

// The key of area instances, button-like instances, edit boxes and lists.
class ScaleKey : public PositionKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitScaleKey(this); }
};

// The key of placeholders and the base of the drawn kinds' keys.
class RectKey : public RotationKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRectKey(this); }
};

// Its own Accept keeps the rectangle key's index: the text-scroll slot is
// reached only from a visitor's handling of TextKey.
class TextScrollKey : public RectKey
{
};

class TextKey : public TextScrollKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitTextKey(this); }
};

class ImageKey : public RectKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitImageKey(this); }
};

class ShapeKey : public RectKey
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitShapeKey(this); }
};
} // namespace pyrel

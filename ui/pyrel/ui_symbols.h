// Scenes and their symbols: a scene holds the symbols of one scene file
// (areas, pages, buttons, check boxes, cursors) and its bitmaps. This header
// fixes the symbol classes' chain and their visitor indexes.
#pragma once

#include "ui/pyrel/ui_object.h"
#include "ui/pyrel/ui_visitor.h"

namespace pyrel
{
class Scene : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitScene(this); }
};

// The loaded scenes, as the scene manager keeps them.
using SceneList = UiVector<Scene*>;

class Area : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitArea(this); }
};

class Page : public Area
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPage(this); }
};

class Button : public Area
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitButton(this); }
};

class CheckBox : public Button
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitCheckBox(this); }
};

// The second base of a cursor: an interface with only a destructor.
class CursorInterface
{
public:
    virtual ~CursorInterface() = default;
};

class Cursor : public Area, public CursorInterface
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitCursor(this); }

    s16 HotSpotX = 0;
    s16 HotSpotY = 0;
};

// An image of the scene; the host's subclass loads it.
class Bitmap : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitBitmap(this); }
};
} // namespace pyrel

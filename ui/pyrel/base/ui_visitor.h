// UiVisitor: double dispatch over every class a scene file can hold. Reading a
// scene file, checking references after a load, copying areas and
// instantiating linked areas are all visitors; none switches on a type code.
// Each class has a fixed visitor index, and its Accept calls the visitor
// operation of that index with itself. Every operation of the base does
// nothing, so a visitor overrides only what it handles; a visitor that needs
// a base class's handling calls its own operation of the base index, and
// containers are walked by the visitor, not by Accept.
// Costs: one virtual call per visited object; visitors hold no data of the
// base and never own what they visit.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_alloc.h"

// The visited classes in visitor-index order (index, class).
#define PYREL_FOR_EACH_VISITED_CLASS(X)                                                                      \
    X(1, Scene)                                                                                              \
    X(2, Element)                                                                                            \
    X(3, TextElementBase)                                                                                    \
    X(4, TextElement)                                                                                        \
    X(5, ImageElement)                                                                                       \
    X(6, RectShapeElement)                                                                                   \
    X(7, ListElement)                                                                                        \
    X(8, EditBoxElement)                                                                                     \
    X(9, PlaceholderElement)                                                                                 \
    X(10, AreaInstance)                                                                                      \
    X(11, AutonomousAreaInstance)                                                                            \
    X(12, ButtonInstance)                                                                                    \
    X(13, CheckBoxInstance)                                                                                  \
    X(14, RadioButtonInstance)                                                                               \
    X(15, Area)                                                                                              \
    X(16, Page)                                                                                              \
    X(17, Button)                                                                                            \
    X(18, CheckBox)                                                                                          \
    X(19, Cursor)                                                                                            \
    X(20, ElementBehaviour)                                                                                  \
    X(21, Keyframe)                                                                                          \
    X(22, ColorKey)                                                                                          \
    X(23, RotationKey)                                                                                       \
    X(24, PositionKey)                                                                                       \
    X(25, ScaleKey)                                                                                          \
    X(26, RectKey)                                                                                           \
    X(27, TextScrollKey)                                                                                     \
    X(28, TextKey)                                                                                           \
    X(29, ImageKey)                                                                                          \
    X(30, ShapeKey)                                                                                          \
    X(31, InteractiveBehaviour)                                                                              \
    X(32, CheckBoxBehaviour)                                                                                 \
    X(33, RadioButtonBehaviour)                                                                              \
    X(34, AreaLink)                                                                                          \
    X(35, Bitmap)                                                                                            \
    X(36, GotoFrameAction)                                                                                   \
    X(37, ContinueAction)                                                                                    \
    X(38, StopAction)                                                                                        \
    X(39, PushPageAction)                                                                                    \
    X(40, PopPageAction)                                                                                     \
    X(41, ActionEventHandler)                                                                                \
    X(42, FontBase)                                                                                          \
    X(43, FontResource)                                                                                      \
    X(44, ExternalFont)                                                                                      \
    X(45, NamedFont)                                                                                         \
    X(46, StringTable)                                                                                       \
    X(47, StringEntry)

namespace pyrel
{
#define PYREL_DECLARE_VISITED_CLASS(Index, Class) class Class;
PYREL_FOR_EACH_VISITED_CLASS(PYREL_DECLARE_VISITED_CLASS)
#undef PYREL_DECLARE_VISITED_CLASS

// Visitor index of each class (the slot of its Visit operation).
enum EVisitorIndex : s32
{
#define PYREL_VISITOR_INDEX(Index, Class) VISIT_##Class = Index,
    PYREL_FOR_EACH_VISITED_CLASS(PYREL_VISITOR_INDEX)
#undef PYREL_VISITOR_INDEX
        VISIT_SlotCount = 48,
};

class UiVisitor : public UiAllocated
{
public:
    virtual ~UiVisitor() = default;

    // Visit<Class>(object), slots 1 to 47 in index order.
#define PYREL_VISIT_OPERATION(Index, Class)                                                                  \
    virtual void Visit##Class(Class*) {}
    PYREL_FOR_EACH_VISITED_CLASS(PYREL_VISIT_OPERATION)
#undef PYREL_VISIT_OPERATION
};
} // namespace pyrel

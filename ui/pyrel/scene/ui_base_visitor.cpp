/*
 * Each operation hands the same object to the operation of a class nearer the base. The call is
 * virtual, so the chain stops at the first operation that a derived visitor overrides without
 * forwarding.
 */
#include "ui/pyrel/scene/ui_base_visitor.h"

#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
void BaseForwardingVisitor::VisitAutonomousAreaInstance(AutonomousAreaInstance* Object)
{
    VisitAreaInstance(Object);
}

void BaseForwardingVisitor::VisitButtonInstance(ButtonInstance* Object)
{
    VisitAutonomousAreaInstance(Object);
}

void BaseForwardingVisitor::VisitCheckBoxInstance(CheckBoxInstance* Object)
{
    VisitButtonInstance(Object);
}

void BaseForwardingVisitor::VisitRadioButtonInstance(RadioButtonInstance* Object)
{
    // Radio buttons skip the check-box level, so an override of VisitCheckBoxInstance does not see
    // them.
    VisitButtonInstance(Object);
}

void BaseForwardingVisitor::VisitPage(Page* Object)
{
    VisitArea(Object);
}

void BaseForwardingVisitor::VisitButton(Button* Object)
{
    VisitArea(Object);
}

void BaseForwardingVisitor::VisitCheckBox(CheckBox* Object)
{
    VisitButton(Object);
}

void BaseForwardingVisitor::VisitCursor(Cursor* Object)
{
    VisitArea(Object);
}

void BaseForwardingVisitor::VisitCheckBoxBehaviour(CheckBoxBehaviour* Object)
{
    VisitInteractiveBehaviour(Object);
}

void BaseForwardingVisitor::VisitRadioButtonBehaviour(RadioButtonBehaviour* Object)
{
    // Unlike the instances, radio-button behaviours do pass through the check-box operation.
    VisitCheckBoxBehaviour(Object);
}
} // namespace pyrel

// BaseForwardingVisitor: a visitor whose operations for derived classes call
// the operation of their base class, so that a visitor handles a family by
// overriding its base's operation only: the four instance kinds reach
// AREAINST, the check-box and radio-button behaviours the interactive
// behaviour, pages, buttons and cursors Area and check boxes Button. Costs:
// one more virtual call per level.
#pragma once

#include "ui/pyrel/base/ui_visitor.h"

namespace pyrel
{
class BaseForwardingVisitor : public UiVisitor
{
public:
    void VisitAutonomousAreaInstance(AutonomousAreaInstance* Object) override;
    void VisitButtonInstance(ButtonInstance* Object) override;
    void VisitCheckBoxInstance(CheckBoxInstance* Object) override;
    void VisitRadioButtonInstance(RadioButtonInstance* Object) override;
    void VisitPage(Page* Object) override;
    void VisitButton(Button* Object) override;
    void VisitCheckBox(CheckBox* Object) override;
    void VisitCursor(Cursor* Object) override;
    void VisitCheckBoxBehaviour(CheckBoxBehaviour* Object) override;
    void VisitRadioButtonBehaviour(RadioButtonBehaviour* Object) override;
};
} // namespace pyrel

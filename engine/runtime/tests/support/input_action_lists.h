// Test support: compiled action lists belong to the viewport for its life,
// so tests and fuzz inputs that compile bindings free them themselves.
#pragma once

#include "engine/runtime/input_actions.h"

// Deletes the actions of a list and of the lists nested in its conditions.
inline void FreeInputActions(FInputActionList& List)
{
    for (FInputAction* Action : List)
    {
        if (auto* Condition = dynamic_cast<FInputConditionAction*>(Action))
        {
            FreeInputActions(Condition->ThenList);
            FreeInputActions(Condition->ElseList);
        }
        delete Action;
    }
    List.Empty();
}

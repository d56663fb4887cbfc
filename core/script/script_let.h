// The two ends of a Let that both the Let native and the statement loop run:
// the value evaluated into the target variable, or, when there is no target,
// into a buffer that holds any value and is then let go.
#pragma once

#include "core/object/properties.h"
#include "core/script/script.h"

#include <cstring>

// Evaluates the value expression into the variable at Address (Property: the
// target's property, for a value handed back by address).
inline void appLetValueInto(FScriptFrame& Stack, UProperty* Property, u8* Address)
{
    switch (Stack.StepOperand(Stack.Object, Address))
    {
    case NR_Variable:
        if (GProperty && GVarAddress && GVarAddress != Address)
        {
            if (appIsPlainWord(GProperty))
                std::memcpy(Address, GVarAddress, 4);
            else if (GProperty->Class == UArrayProperty::StaticClass())
                GProperty->CopyCompleteValue(Address, GVarAddress, nullptr);
            else
                GProperty->CopySingleValue(Address, GVarAddress, nullptr);
        }
        break;
    case NR_TextPointer:
        ApplyTextPointerResult(Address);
        break;
    case NR_ValuePointer:
        if (const u8* Value = TakeValuePointer(Address); Value && Property)
            Property->CopySingleValue(Address, Value, nullptr);
        break;
    default:
        break;
    }
}

// Evaluates the value expression of a Let that has nothing to assign to.
inline void appLetValueIntoNothing(FScriptFrame& Stack)
{
    std::memset(GNullContextDiscard, 0, 64);
    if (Stack.Step(Stack.Object, GNullContextDiscard) == NR_TextPointer) TakeTextPointer(GNullContextDiscard);
}

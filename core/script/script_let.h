// The two ends of a Let that both the Let native and the statement loop run:
// the value evaluated into the target variable, or, when there is no target,
// into a buffer that holds any value and is then let go.
#pragma once

#include "core/object/properties.h"
#include "core/script/script.h"

#include <cstring>

// What a Let does with the result of its value expression, evaluated into
// the variable at Address (Property: the target's property, for a value
// handed back by address).
[[gnu::always_inline]] inline void appLetTakeResult(u32 ResultCode, UProperty* Property, u8* Address)
{
    switch (ResultCode)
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

// Evaluates the value expression into the variable at Address.
inline void appLetValueInto(FScriptFrame& Stack, UProperty* Property, u8* Address)
{
    appLetTakeResult(Stack.StepOperand(Stack.Object, Address), Property, Address);
}

// appLetValueInto on a code pointer the caller holds in a local (Stack.Code
// is brought up to date only around an expression that runs a native).
[[gnu::always_inline]] inline void appLetValueIntoAt(FScriptFrame& Stack, u8*& Code, UProperty* Property,
                                                     u8* Address)
{
    u64 Bits;
    s32 Width;
    u32 ResultCode =
        appRunPlainOperand(Code, Stack.Locals, Stack.Object, Bits, Width, Address != GDiscardResult);
    if (ResultCode == NR_Value)
    {
        appStorePlainConstant(Address, Bits, Width);
        return;
    }
    if (!ResultCode)
    {
        Stack.Code = Code;
        ResultCode = Stack.Step(Stack.Object, Address);
        Code = Stack.Code;
    }
    appLetTakeResult(ResultCode, Property, Address);
}

// Evaluates the value expression of a Let that has nothing to assign to.
inline void appLetValueIntoNothing(FScriptFrame& Stack)
{
    std::memset(GNullContextDiscard, 0, 64);
    if (Stack.Step(Stack.Object, GNullContextDiscard) == NR_TextPointer) TakeTextPointer(GNullContextDiscard);
}

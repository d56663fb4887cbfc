// Operand readers and result writers shared by every family of UObject
// natives: value operands with a default, struct operands (vectors,
// rotators), text operands in a pool-capable temporary, value results, and
// the saturating float-to-int truncation the conversions and operators use.
//
// Costs: operands are read into 16-byte-aligned stack temporaries; a struct
// operand is copied once from where the operand expression left it. Only a
// text operand may allocate (string storage, or a pool buffer when free).
#pragma once

#include "core/base/runtime_math.h"
#include "core/math/engine_math.h"
#include "core/script/script.h"

#include <cstring>

// A value result: Value copied into the result buffer.
template <class T> inline u32 WriteResult(void* Result, const T& Value)
{
    std::memcpy(Result, static_cast<const void*>(&Value), sizeof(T));
    return NR_Value;
}

// A bool result, as the 32-bit word byte code reads.
inline u32 WriteBool(void* Result, bool Value)
{
    return WriteResult<u32>(Result, Value ? 1 : 0);
}

// The string in the result area, or null when the value is not wanted (the
// discard buffer holds no string).
inline FString* ResultString(void* Result)
{
    return Result == GDiscardResult ? nullptr : static_cast<FString*>(Result);
}

// A value operand whose temporary starts at Default instead of zero, so an
// omitted optional operand (or one that delivers no value) keeps it.
template <class T> inline T ReadParamOr(FScriptFrame& Stack, T Default)
{
    alignas(16) u8 Temp[sizeof(T) < 16 ? 16 : sizeof(T)] = {};
    std::memcpy(Temp, &Default, sizeof(T));
    if (Stack.StepOperand(Stack.Object, Temp) == NR_Variable && GVarAddress)
        appCopyVariable<sizeof(T)>(Temp, GVarAddress);
    T Value;
    std::memcpy(&Value, Temp, sizeof(T));
    return Value;
}

// A struct operand (vector, rotator, quaternion): the variable's value, the
// value behind a value pointer, or what the step wrote. Copied out, so the
// native may write its result over the variable the operand named. Only
// Bytes are read: a vector's fourth word is not part of its value.
template <class T, size_t Bytes = sizeof(T)> inline T ReadStructParam(FScriptFrame& Stack)
{
    alignas(16) u8 Temp[sizeof(T) < 16 ? 16 : sizeof(T)] = {};
    const u8* Source = Temp;
    switch (Stack.StepOperand(Stack.Object, Temp))
    {
    case NR_Variable:
        if (GVarAddress) appCopyVariable<Bytes>(Temp, GVarAddress);
        break;
    case NR_ValuePointer:
        if (const u8* Pointer = TakeValuePointer(Temp)) Source = Pointer;
        break;
    default:
        break;
    }
    T Value{};
    std::memcpy(static_cast<void*>(&Value), Source, Bytes);
    return Value;
}
// A vector, rotator or quaternion operand used in place: the operator
// natives work on the value where the operand expression left it (the
// variable, the value behind a value pointer, or the temporary) and read it
// only once every operand has been evaluated, so an operand whose variable a
// later operand changes is seen with the change. Only Bytes are read.
template <class T, size_t Bytes = sizeof(T)> struct TInPlaceOperand
{
    alignas(16) u8 Temp[sizeof(T) < 16 ? 16 : sizeof(T)] = {};
    const u8* Where = Temp;

    explicit TInPlaceOperand(FScriptFrame& Stack)
    {
        switch (Stack.StepOperand(Stack.Object, Temp))
        {
        case NR_Variable:
            if (!GVarAddress) break;
            // A variable narrower than the operand is read now, zero-extended.
            if (appVariableIsNarrower<Bytes>())
                appCopyVariable<Bytes>(Temp, GVarAddress);
            else
                Where = GVarAddress;
            break;
        case NR_ValuePointer:
            if (const u8* Pointer = TakeValuePointer(Temp)) Where = Pointer;
            break;
        default:
            break;
        }
    }
    TInPlaceOperand(const TInPlaceOperand&) = delete;
    TInPlaceOperand& operator=(const TInPlaceOperand&) = delete;

    // The operand's value now.
    T Get() const
    {
        T Value{};
        std::memcpy(static_cast<void*>(&Value), Where, Bytes);
        return Value;
    }
};
using FVectorOperand = TInPlaceOperand<FVector, 12>;
using FRotatorOperand = TInPlaceOperand<FRotator>;

inline FVector ReadVectorParam(FScriptFrame& Stack)
{
    return ReadStructParam<FVector, 12>(Stack);
}
inline FRotator ReadRotatorParam(FScriptFrame& Stack)
{
    return ReadStructParam<FRotator>(Stack);
}

// A text operand in a temporary that may borrow a pool buffer.
struct FTextOperand
{
    FString Temp;
    const char* Text;
    explicit FTextOperand(FScriptFrame& Stack)
    {
        Temp.Flags = SF_TryPool;
        Text = ReadTextParam(Stack, Temp);
    }
};

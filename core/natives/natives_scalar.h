// The UObject natives behind the scalar side of script: the variable tokens
// beyond the plain local and instance ones (array elements, dynamic-array
// length, insertion and removal, structure members and comparisons), switch
// and case, the remaining constants, the object casts and the primitive
// conversions, the byte, int, float and bool operators and the scalar math
// functions. Each native sits at its number in GNativeTable (conversions at
// their code in GCastTable) and in UObject's native name table.
//
// Costs: every native reads its operands into stack temporaries and
// allocates nothing, except the string conversions (one FString each) and a
// dynamic array that grows. Main thread only, like the whole machine.
//
// The natives are members of UObject, declared in
// core/natives/natives_members_scalar.inc; this header holds what their definitions
// share.
#pragma once

#include "core/object/class.h"
#include "core/math/vector.h"
#include "core/object/properties.h"
#include "core/natives/natives_operands.h"
#include "core/script/script.h"

// ---------------------------------------------------------------------------
// Operand and result helpers.

// Natives of one or two value operands and an EndFunctionParms token, whose
// result is Expression of A (and B).
#define DEFINE_SCALAR_UNARY(TName, TNumber, TA, TR, Expression)                                              \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        const TA A = ReadParam<TA>(Stack);                                                                   \
        FinishParms(Stack);                                                                                  \
        return WriteResult<TR>(Result, Expression);                                                          \
    }                                                                                                        \
    IMPLEMENT_NATIVE(UObject, TName, TNumber)

#define DEFINE_SCALAR_BINARY(TName, TNumber, TA, TB, TR, Expression)                                         \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        const TA A = ReadParam<TA>(Stack);                                                                   \
        const TB B = ReadParam<TB>(Stack);                                                                   \
        FinishParms(Stack);                                                                                  \
        return WriteResult<TR>(Result, Expression);                                                          \
    }                                                                                                        \
    IMPLEMENT_NATIVE(UObject, TName, TNumber)

// T raised to the power -log2(Bias): Bias 0.5 leaves T unchanged.
float appBiasCurve(float Bias, float T);
// An S-shaped curve through (0.5, 0.5); the branch is chosen by Gain.
float appGainCurve(float Gain, float T);

// ---------------------------------------------------------------------------
// Dynamic arrays and structures.

// The largest storage a script array may grow to: an index or a length past
// it is refused instead of exhausting the heap.
constexpr s64 SCRIPT_ARRAY_MAX_BYTES = s64(4) << 20;

// Sets the element count of a script array: new elements are zero-filled,
// dropped ones destroyed last first. Refuses (false, array untouched) a
// negative count, one past SCRIPT_ARRAY_MAX_BYTES, or storage that cannot be
// had.
bool appResizeScriptArray(FArray& Array, UProperty* Inner, s32 NewCount);
// Inserts Count zero-filled elements at Index; false (untouched) when Index
// lies outside 0..count, Count is negative or the storage is refused.
bool appInsertScriptArray(FArray& Array, UProperty* Inner, s32 Index, s32 Count);
// Destroys and removes Count elements at Index; the range is cut to the
// elements that exist.
void appRemoveScriptArray(FArray& Array, UProperty* Inner, s32 Index, s32 Count);

// True when every element of every property of Struct (super structures
// included) is identical in A and B; B null compares against null.
bool appCompareStructValues(UStruct* Struct, const void* A, const void* B);

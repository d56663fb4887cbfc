// Operators on bools, bytes, ints and floats, and the comparisons of object
// references and names. Integer arithmetic wraps at 32 bits, bytes modulo
// 256; divisions by zero give zero and report nothing.
#include "core/natives/natives_scalar.h"

#include "core/base/runtime_math.h"

#include <climits>

// An out operand changed in place: Variable is the variable (a scratch value
// when the operand named none), Value the right-hand operand.
#define DEFINE_ASSIGN(TName, TNumber, TA, TB, Statement)                                                     \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        TA Scratch = {};                                                                                     \
        u8* Address = ReadOutParam(Stack);                                                                   \
        const TB B = ReadParam<TB>(Stack);                                                                   \
        FinishParms(Stack);                                                                                  \
        TA A;                                                                                                \
        std::memcpy(&A, Address ? Address : reinterpret_cast<u8*>(&Scratch), sizeof(TA));                    \
        Statement;                                                                                           \
        if (Address) std::memcpy(Address, &A, sizeof(TA));                                                   \
        return WriteResult<TA>(Result, A);                                                                   \
    }                                                                                                        \
    IMPLEMENT_NATIVE(UObject, TName, TNumber)

// Steps of one on an out operand: Pre gives the new value, post the old.
#define DEFINE_STEP(TName, TNumber, TA, Delta, Pre)                                                          \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        u8* Address = ReadOutParam(Stack);                                                                   \
        FinishParms(Stack);                                                                                  \
        TA Old = 0;                                                                                          \
        if (Address) std::memcpy(&Old, Address, sizeof(TA));                                                 \
        const TA New = TA(u32(Old) + u32(Delta));                                                            \
        if (Address) std::memcpy(Address, &New, sizeof(TA));                                                 \
        return WriteResult<TA>(Result, Pre ? New : Old);                                                     \
    }                                                                                                        \
    IMPLEMENT_NATIVE(UObject, TName, TNumber)

// ---------------------------------------------------------------------------
// Bools: words compared by truth, not by bits.

DEFINE_SCALAR_UNARY(Not_PreBool, 129, u32, u32, A == 0)
DEFINE_SCALAR_BINARY(EqualEqual_BoolBool, 242, u32, u32, u32, (A != 0) == (B != 0))
DEFINE_SCALAR_BINARY(NotEqual_BoolBool, 243, u32, u32, u32, (A != 0) != (B != 0))
DEFINE_SCALAR_BINARY(XorXor_BoolBool, 131, u32, u32, u32, (A != 0) != (B != 0))

// The skip word after the Skip token: the size of B and its EndFunctionParms.
// A skip that leaves the code stops the function.
static bool SkipOperand(FScriptFrame& Stack, u16 Skip)
{
    if (u32(Stack.Code - Stack.ScriptStart()) + Skip > u32(Stack.ScriptSize()))
    {
        appScriptFault(Stack, "operator skip past the end of the code");
        return false;
    }
    Stack.Code += Skip;
    return true;
}

// B runs only when A holds; both are evaluated on this object, and each
// result is the word its expression wrote (a variable gives 0).
u32 UObject::execAndAnd_BoolBool(FScriptFrame& Stack, void* Result)
{
    u32 A = 0;
    alignas(16) u8 Temp[16] = {};
    Stack.Step(this, Temp);
    std::memcpy(&A, Temp, 4);
    if (A)
    {
        Stack.Code += 3; // the Skip token and its word
        std::memset(Result, 0, 4);
        Stack.Step(this, Result);
        FinishParms(Stack);
        return NR_Value;
    }
    Stack.Code++; // the Skip token
    SkipOperand(Stack, Stack.ReadWord());
    std::memset(Result, 0, 4);
    return NR_Value;
}
IMPLEMENT_NATIVE(UObject, AndAnd_BoolBool, 130)

// B runs only when A fails; the result is then B's word as it stands.
u32 UObject::execOrOr_BoolBool(FScriptFrame& Stack, void* Result)
{
    const u32 A = ReadParam<u32>(Stack);
    Stack.Code++; // the Skip token
    const u16 Skip = Stack.ReadWord();
    if (A)
    {
        SkipOperand(Stack, Skip);
        return WriteResult<u32>(Result, 1);
    }
    const u32 B = ReadParam<u32>(Stack);
    FinishParms(Stack);
    return WriteResult<u32>(Result, B);
}
IMPLEMENT_NATIVE(UObject, OrOr_BoolBool, 132)

// ---------------------------------------------------------------------------
// Bytes.

DEFINE_ASSIGN(MultiplyEqual_ByteByte, 133, u8, u8, A = u8(u32(A) * B))
DEFINE_ASSIGN(DivideEqual_ByteByte, 134, u8, u8, A = B ? u8(A / B) : 0)
DEFINE_ASSIGN(AddEqual_ByteByte, 135, u8, u8, A = u8(A + B))
DEFINE_ASSIGN(SubtractEqual_ByteByte, 136, u8, u8, A = u8(A - B))
DEFINE_STEP(AddAdd_PreByte, 137, u8, 1, true)
DEFINE_STEP(SubtractSubtract_PreByte, 138, u8, -1, true)
DEFINE_STEP(AddAdd_Byte, 139, u8, 1, false)
DEFINE_STEP(SubtractSubtract_Byte, 140, u8, -1, false)

// ---------------------------------------------------------------------------
// Ints.

// Truncates toward zero; by 0 gives 0, and the one quotient past the int
// range (the smallest int by -1) wraps to the smallest int instead of
// trapping.
static s32 DivideInts(s32 A, s32 B)
{
    if (B == 0) return 0;
    if (B == -1) return s32(0u - u32(A));
    return A / B;
}

DEFINE_SCALAR_UNARY(Complement_PreInt, 141, s32, s32, ~A)
DEFINE_SCALAR_UNARY(Subtract_PreInt, 143, s32, s32, s32(0u - u32(A)))
DEFINE_SCALAR_BINARY(Multiply_IntInt, 144, s32, s32, s32, s32(u32(A) * u32(B)))
DEFINE_SCALAR_BINARY(Divide_IntInt, 145, s32, s32, s32, DivideInts(A, B))
DEFINE_SCALAR_BINARY(Add_IntInt, 146, s32, s32, s32, s32(u32(A) + u32(B)))
DEFINE_SCALAR_BINARY(Subtract_IntInt, 147, s32, s32, s32, s32(u32(A) - u32(B)))
DEFINE_SCALAR_BINARY(LessLess_IntInt, 148, s32, s32, s32, s32(u32(A) << (B & 31)))
DEFINE_SCALAR_BINARY(GreaterGreater_IntInt, 149, s32, s32, s32, A >> (B & 31))
DEFINE_SCALAR_BINARY(GreaterGreaterGreater_IntInt, 196, s32, s32, s32, s32(u32(A) >> (B & 31)))
DEFINE_SCALAR_BINARY(And_IntInt, 156, s32, s32, s32, A& B)
DEFINE_SCALAR_BINARY(Xor_IntInt, 157, s32, s32, s32, A ^ B)
DEFINE_SCALAR_BINARY(Or_IntInt, 158, s32, s32, s32, A | B)
DEFINE_SCALAR_BINARY(Less_IntInt, 150, s32, s32, u32, A < B)
DEFINE_SCALAR_BINARY(Greater_IntInt, 151, s32, s32, u32, A > B)
DEFINE_SCALAR_BINARY(LessEqual_IntInt, 152, s32, s32, u32, A <= B)
DEFINE_SCALAR_BINARY(GreaterEqual_IntInt, 153, s32, s32, u32, A >= B)
DEFINE_SCALAR_BINARY(EqualEqual_IntInt, 154, s32, s32, u32, A == B)
DEFINE_SCALAR_BINARY(NotEqual_IntInt, 155, s32, s32, u32, A != B)
DEFINE_ASSIGN(MultiplyEqual_IntFloat, 159, s32, float, A = appTruncToInt(float(A) * B))
DEFINE_ASSIGN(DivideEqual_IntFloat, 160, s32, float, A = B == 0.0f ? 0 : appTruncToInt(float(A) / B))
DEFINE_ASSIGN(AddEqual_IntInt, 161, s32, s32, A = s32(u32(A) + u32(B)))
DEFINE_ASSIGN(SubtractEqual_IntInt, 162, s32, s32, A = s32(u32(A) - u32(B)))
DEFINE_STEP(AddAdd_PreInt, 163, s32, 1, true)
DEFINE_STEP(SubtractSubtract_PreInt, 164, s32, -1, true)
DEFINE_STEP(AddAdd_Int, 165, s32, 1, false)
DEFINE_STEP(SubtractSubtract_Int, 166, s32, -1, false)

// ---------------------------------------------------------------------------
// Floats. Greater, GreaterEqual and NotEqual are the negations of LessEqual,
// Less and EqualEqual, so they hold when either operand is not a number.

DEFINE_SCALAR_UNARY(Subtract_PreFloat, 169, float, float, -A)
DEFINE_SCALAR_BINARY(MultiplyMultiply_FloatFloat, 170, float, float, float, appPow(A, B))
DEFINE_SCALAR_BINARY(Multiply_FloatFloat, 171, float, float, float, A* B)
DEFINE_SCALAR_BINARY(Divide_FloatFloat, 172, float, float, float, B == 0.0f ? 0.0f : A / B)
DEFINE_SCALAR_BINARY(Percent_FloatFloat, 173, float, float, float, appFmod(A, B))
DEFINE_SCALAR_BINARY(Add_FloatFloat, 174, float, float, float, A + B)
DEFINE_SCALAR_BINARY(Subtract_FloatFloat, 175, float, float, float, A - B)
DEFINE_SCALAR_BINARY(Less_FloatFloat, 176, float, float, u32, A < B)
DEFINE_SCALAR_BINARY(Greater_FloatFloat, 177, float, float, u32, !(A <= B))
DEFINE_SCALAR_BINARY(LessEqual_FloatFloat, 178, float, float, u32, A <= B)
DEFINE_SCALAR_BINARY(GreaterEqual_FloatFloat, 179, float, float, u32, !(A < B))
DEFINE_SCALAR_BINARY(EqualEqual_FloatFloat, 180, float, float, u32, A == B)
DEFINE_SCALAR_BINARY(NotEqual_FloatFloat, 181, float, float, u32, !(A == B))
DEFINE_SCALAR_BINARY(ComplementEqual_FloatFloat, 210, float, float, u32, appFabs(A - B) < 0.0001f)
DEFINE_ASSIGN(MultiplyEqual_FloatFloat, 182, float, float, A = A * B)
DEFINE_ASSIGN(DivideEqual_FloatFloat, 183, float, float, A = B == 0.0f ? 0.0f : A / B)
DEFINE_ASSIGN(AddEqual_FloatFloat, 184, float, float, A = A + B)
DEFINE_ASSIGN(SubtractEqual_FloatFloat, 185, float, float, A = A - B)

// ---------------------------------------------------------------------------
// Object references and names.

DEFINE_SCALAR_BINARY(EqualEqual_ObjectObject, 114, UObject*, UObject*, u32, A == B)
DEFINE_SCALAR_BINARY(NotEqual_ObjectObject, 119, UObject*, UObject*, u32, A != B)
DEFINE_SCALAR_BINARY(EqualEqual_NameName, 254, FName, FName, u32, A == B)
DEFINE_SCALAR_BINARY(NotEqual_NameName, 255, FName, FName, u32, A != B)

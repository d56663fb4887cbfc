// The statement loop of a script function's body, shared by the body runner
// (RunScriptFunction) and the script call from byte code, which runs it in
// its own frame. Private to the machine.
#pragma once

#include "core/script/script.h"
#include "core/script/script_decoded.h"
#include "core/script/script_let.h"

#include <array>
#include <cstring>
#include <iterator>

// Int operators of every counted loop, run in place by the statement loop
// while the table holds the natives whose work they repeat: the comparisons
// as a JumpIfNot condition, the steps and the add and subtract assignments
// as statements (their value, as the natives do, goes to GDiscardResult).
inline constexpr u8 kFirstIntCompare = 150, kFirstIntAssign = 161;
inline constexpr FNativeFunction GIntCompares[] = {
    &UObject::execLess_IntInt,         &UObject::execGreater_IntInt,    &UObject::execLessEqual_IntInt,
    &UObject::execGreaterEqual_IntInt, &UObject::execEqualEqual_IntInt, &UObject::execNotEqual_IntInt};
inline constexpr FNativeFunction GIntAssigns[] = {
    &UObject::execAddEqual_IntInt, &UObject::execSubtractEqual_IntInt,
    &UObject::execAddAdd_PreInt,   &UObject::execSubtractSubtract_PreInt,
    &UObject::execAddAdd_Int,      &UObject::execSubtractSubtract_Int};

// The statements the loop looks at, by token: one load and one dense jump
// table instead of a chain of range tests.
enum EStatementKind : u8
{
    SK_Native, // every other token: its native runs
    SK_Return,
    SK_JumpIfNot,
    SK_Jump,
    SK_IntAssign,
    SK_Let,
    SK_FinalFunction,
    SK_NamedFunction, // a virtual or global call
};
inline constexpr std::array<u8, 256> GStatementKinds = []
{
    std::array<u8, 256> Kinds{};
    Kinds[EX_Return] = SK_Return;
    Kinds[EX_JumpIfNot] = SK_JumpIfNot;
    Kinds[EX_Jump] = SK_Jump;
    for (u32 i = 0; i < std::size(GIntAssigns); i++)
        Kinds[kFirstIntAssign + i] = SK_IntAssign;
    Kinds[EX_Let] = SK_Let;
    Kinds[EX_FinalFunction] = SK_FinalFunction;
    Kinds[EX_VirtualFunction] = SK_NamedFunction;
    Kinds[EX_GlobalFunction] = SK_NamedFunction;
    return Kinds;
}();

// The int operators that run in place as values (a Return's value, an
// operand of the in-place operators) while the table holds their natives:
// multiply, add and subtract, which cannot fault.
inline constexpr u8 kIntMultiply = 144, kIntAdd = 146, kIntSubtract = 147;

// Steps over the EndFunctionParms token after an in-place native's last
// operand, or stops the function as FinishParms does.
[[gnu::always_inline]] inline void appFinishParmsAt(FScriptFrame& Stack, u8*& Code)
{
    if (*Code == EX_EndFunctionParms) [[likely]]
        Code++;
    else
    {
        Stack.Code = Code;
        appScriptFault(Stack, "more operands than the native reads");
        Code = Stack.Code;
    }
}

// One of those operators at Code, as its native computes it (its operands
// read as ReadParam reads them): true with Value, and Code past the
// operator's EndFunctionParms; false, with nothing run, for any other token.
[[gnu::always_inline]] inline bool appRunIntArithmeticAt(FScriptFrame& Stack, u8*& Code, s32& Value)
{
    const u8 Token = *Code;
    if (u32(Token - kIntMultiply) > u32(kIntSubtract - kIntMultiply) || Token == kIntMultiply + 1 ||
        !appTableRuns(Token, Token == kIntMultiply ? &UObject::execMultiply_IntInt
                             : Token == kIntAdd    ? &UObject::execAdd_IntInt
                                                   : &UObject::execSubtract_IntInt))
        return false;
    Code++;
    const u32 A = u32(ReadParamAt<s32>(Stack, Code));
    const u32 B = u32(ReadParamAt<s32>(Stack, Code));
    appFinishParmsAt(Stack, Code);
    Value = s32(Token == kIntMultiply ? A * B : Token == kIntAdd ? A + B : A - B);
    return true;
}

// An int operand of the in-place operators, as ReadParamAt reads it (plain
// operands first, the common case); the int operators above, and a final
// call (a call in a condition or an assignment), run without the trip
// through the table while the table holds their natives.
[[gnu::always_inline]] inline s32 appReadIntOperandAt(FScriptFrame& Stack, u8*& Code)
{
    u64 Bits = 0;
    s32 Width;
    if (const u32 Kind = appRunPlainOperand(Code, Stack.Locals, Stack.Object, Bits, Width, true))
        return appPlainOperandValue<s32>(Kind, Bits);
    if (s32 Value; appRunIntArithmeticAt(Stack, Code, Value)) return Value;
    if (*Code != EX_FinalFunction || !appTableRuns(EX_FinalFunction, &UObject::execFinalFunction))
        return ReadParamAt<s32>(Stack, Code); // through the table
    u32 Word;
    std::memcpy(&Word, Code + 1, 4);
    Stack.Code = Code + 5;
    alignas(16) u8 Temp[16] = {};
    if (Stack.Object->CallScriptFunction(Stack, Temp, appWordToPointer<UFunction>(Word)) == NR_Variable &&
        GVarAddress)
        appCopyVariable<sizeof(s32)>(Temp, GVarAddress);
    Code = Stack.Code;
    s32 Value;
    std::memcpy(&Value, Temp, sizeof(Value));
    return Value;
}

// The condition of a JumpIfNot, on the caller's code pointer.
[[gnu::always_inline]] inline u32 appReadConditionAt(FScriptFrame& Stack, u8*& Code)
{
    const u32 Index = u32(*Code) - kFirstIntCompare;
    if (Index >= std::size(GIntCompares) || !appTableRuns(*Code, GIntCompares[Index]))
        return ReadParamAt<u32>(Stack, Code);
    Code++;
    const s32 A = appReadIntOperandAt(Stack, Code);
    const s32 B = appReadIntOperandAt(Stack, Code);
    Code++; // EndFunctionParms
    // Which of less (1), equal (2) and greater (4) each operator accepts, in
    // the order of GIntCompares: no jump on the operator.
    constexpr u32 kAccepts = 1u | 4u << 3 | 3u << 6 | 6u << 9 | 2u << 12 | 5u << 15;
    const u32 Relation = A < B ? 1u : A == B ? 2u : 4u;
    return ((kAccepts >> (Index * 3)) & Relation) != 0;
}

// An int assignment or step statement on the caller's code pointer; false
// (nothing run, Code unmoved) for any other.
[[gnu::always_inline]] inline bool appRunIntAssignAt(FScriptFrame& Stack, u8*& Code)
{
    const u32 Index = u32(*Code) - kFirstIntAssign;
    if (Index >= std::size(GIntAssigns) || !appTableRuns(*Code, GIntAssigns[Index])) return false;
    Code++;
    u8* Address = ReadOutParamAt(Stack, Code);
    const s32 B = Index < 2 ? appReadIntOperandAt(Stack, Code) : 0;
    Code++; // EndFunctionParms
    s32 Old = 0;
    if (Address) std::memcpy(&Old, Address, 4);
    // The odd operators of GIntAssigns subtract; the steps move by one.
    const u32 Magnitude = Index < 2 ? u32(B) : 1u;
    const u32 New = u32(Old) + ((Index & 1) ? 0u - Magnitude : Magnitude);
    if (Address) std::memcpy(Address, &New, 4);
    const u32 Value = Index < 4 ? New : u32(Old); // the post steps give the old value
    std::memcpy(GDiscardResult, &Value, 4);
    return true;
}

// The common element operand, an element of an array variable indexed by an
// int local (DynArrayElement LocalVariable i Local/InstanceVariable A, at
// E), found in registers: the element and its property, or a null element
// with nothing written when the form, a table entry, the index's width or
// the element's existence differ (the general path then takes it).
struct FFoundElement
{
    u8* Element = nullptr;
    UProperty* Inner = nullptr;
};
[[gnu::always_inline]] inline FFoundElement appFindLocalIndexedElement(const u8* E, u8* Locals,
                                                                       UObject* Context)
{
    const u8 ArrayToken = E[6];
    if (E[1] != EX_LocalVariable || ArrayToken > EX_InstanceVariable ||
        !appTableRuns(EX_DynArrayElement, &UObject::execDynArrayElement) ||
        !appTableRuns(EX_LocalVariable, &UObject::execLocalVariable) ||
        !appTableRuns(ArrayToken, ArrayToken == EX_LocalVariable ? &UObject::execLocalVariable
                                                                 : &UObject::execInstanceVariable))
        return {};
    u32 Word;
    std::memcpy(&Word, E + 2, 4);
    const UProperty* IndexProperty = appWordToPointer<UProperty>(Word);
    if (IndexProperty->ElementSize < 4) return {};
    s32 Index;
    std::memcpy(&Index, Locals + IndexProperty->Offset, 4);
    std::memcpy(&Word, E + 7, 4);
    const UProperty* ArrayProperty = appWordToPointer<UProperty>(Word);
    if (!appIsExactly<UArrayProperty>(ArrayProperty)) return {};
    UProperty* Inner = static_cast<const UArrayProperty*>(ArrayProperty)->Inner;
    const u8* Base = ArrayToken == EX_LocalVariable ? Locals : reinterpret_cast<u8*>(Context);
    const FArray* Array = reinterpret_cast<const FArray*>(Base + ArrayProperty->Offset);
    if (!Inner || Index < 0 || Index >= Array->Num || !Array->Data) return {};
    return {static_cast<u8*>(Array->Data) + size_t(Index) * Inner->ElementSize, Inner};
}

// A member of such an element (StructMember M and the element at Code), as
// execStructMember leaves it: NR_Variable with Code past it, or 0 with
// nothing written.
[[gnu::always_inline]] inline u32 appRunLocalIndexedMemberAt(u8*& Code, u8* Locals, UObject* Context)
{
    u8* At = Code;
    if (At[5] != EX_DynArrayElement || !appTableRuns(EX_StructMember, &UObject::execStructMember)) return 0;
    const FFoundElement Found = appFindLocalIndexedElement(At + 5, Locals, Context);
    if (!Found.Element) return 0;
    u32 Word;
    std::memcpy(&Word, At + 1, 4);
    UProperty* Member = appWordToPointer<UProperty>(Word);
    GProperty = Member;
    GVarAddress = Found.Element + Member->Offset;
    Code = At + 16;
    return NR_Variable;
}

// The statement loop of a script function's body from Stack.Code on: what
// the body runner runs when the function has no decoded form, and where the
// decoded form hands over a statement it does not run itself. The caller
// has made the singular and probe checks; the singular flag stays set.
[[gnu::always_inline]] inline u32 appRunScriptStatements(FScriptFrame& Stack, void* Result)
{
    UFunction* Function = static_cast<UFunction*>(Stack.Node);
    // Every statement starts inside the body; code that leaves it (a missing
    // Return, a stop, a bad jump) ends the call with no value. The code
    // pointer lives in a register: Stack.Code is brought up to date around
    // whatever runs a native, and read back after it.
    u8* const Start = Function->Script.GetData();
    const size_t Size = size_t(Function->Script.Num());
    u8* Code = Stack.Code;
    // Stack.JumpTo on the body held in locals.
    auto JumpTo = [&Stack, &Code, Start, Size](u16 Offset)
    {
        if (Offset < Size)
            Code = Start + Offset;
        else
        {
            Stack.Code = Code;
            appScriptFault(Stack, "jump target outside the code");
            Code = Stack.Code;
        }
    };
    u32 ResultCode = NR_NoValue;
    for (;;)
    {
        if (size_t(Code - Start) >= Size) [[unlikely]]
        {
            Stack.Code = Code;
            if (!appIsScriptFaultCode(Code)) appScriptFault(Stack, "code left the function body");
            break;
        }
        // The jumps, the int assignments, Lets to plain targets and final
        // calls run in place while the table holds their own natives; every
        // other statement, and these when it does not, runs its native.
        switch (GStatementKinds[*Code])
        {
        case SK_Return:
            Code++;
            Stack.Code = Code;
            if (size_t(Code - Start) >= Size)
                appScriptFault(Stack, "return without an expression");
            else if (*Code != EX_ReturnNothing)
            {
                // StepOperand, with the int operators in place as well.
                u64 Bits;
                s32 Width;
                s32 Value;
                switch (ResultCode =
                            Stack.TryPlainOperand(Stack.Object, Bits, Width, Result != GDiscardResult))
                {
                case NR_Variable:
                    break;
                case NR_Value:
                    appStorePlainConstant(Result, Bits, Width);
                    break;
                default:
                    Code = Stack.Code;
                    if (appRunIntArithmeticAt(Stack, Code, Value))
                    {
                        Stack.Code = Code;
                        std::memcpy(Result, &Value, 4);
                        ResultCode = NR_Value;
                    }
                    else
                        ResultCode = Stack.Step(Stack.Object, Result);
                    break;
                }
            }
            return ResultCode;
        case SK_JumpIfNot:
            if (appTableRuns(EX_JumpIfNot, &UObject::execJumpIfNot))
            {
                u16 Offset;
                std::memcpy(&Offset, Code + 1, 2);
                Code += 3;
                if (!appReadConditionAt(Stack, Code)) JumpTo(Offset);
                continue;
            }
            break;
        case SK_Jump:
            if (appTableRuns(EX_Jump, &UObject::execJump))
            {
                u16 Offset;
                std::memcpy(&Offset, Code + 1, 2);
                JumpTo(Offset);
                continue;
            }
            break;
        case SK_IntAssign:
            if (appRunIntAssignAt(Stack, Code)) continue;
            break;
        case SK_Let:
            // A single int or float variable let from another variable: the
            // copy, with the globals left naming the value's variable.
            if (size_t(Code + 6 - Start) < Size && appTableRuns(EX_Let, &UObject::execLet))
            {
                UProperty *Target, *Source;
                u8 *To, *From;
                if (appFindPlainVariable(Code + 1, Stack.Locals, Stack.Object, Target, To) &&
                    appFindPlainVariable(Code + 6, Stack.Locals, Stack.Object, Source, From) &&
                    appIsPlainWord(Source))
                {
                    GDynArrayLengthPending &= ~1u;
                    std::memcpy(To, From, 4);
                    GProperty = Source;
                    GVarAddress = From;
                    Code += 11;
                    continue;
                }
            }
            // A Let to a plain variable, a member or an element (what the Let
            // native does once its target is one of those).
            if (size_t(Code + 1 - Start) < Size &&
                (Code[1] == EX_LocalVariable || Code[1] == EX_InstanceVariable ||
                 Code[1] == EX_StructMember || Code[1] == EX_DynArrayElement || Code[1] == EX_Context) &&
                appTableRuns(EX_Let, &UObject::execLet))
            {
                u8* At = Code + 1;
                u64 Bits;
                s32 Width;
                GVarAddress = nullptr;
                GDynArrayLengthPending &= ~1u;
                if (appRunPlainOperand(At, Stack.Locals, Stack.Object, Bits, Width, false))
                {
                    Code = At;
                    if (GVarAddress)
                        appLetValueIntoAt(Stack, Code, GProperty, GVarAddress);
                    else
                    {
                        Stack.Code = Code;
                        appLetValueIntoNothing(Stack);
                        Code = Stack.Code;
                    }
                    continue;
                }
            }
            break;
        case SK_FinalFunction:
            // A call as a statement: its value is not wanted. The final call
            // is what its native does, without the trip through the table.
            if (appTableRuns(EX_FinalFunction, &UObject::execFinalFunction))
            {
                GUnusedResultAt = Code + 5;
                u32 Word;
                std::memcpy(&Word, Code + 1, 4);
                UFunction* Callee = appWordToPointer<UFunction>(Word);
                Stack.Code = Code + 5;
                Stack.Object->CallScriptFunction(Stack, GDiscardResult, Callee);
                Code = Stack.Code;
                continue;
            }
            break;
        case SK_NamedFunction:
            if (appTableRuns(*Code, *Code == EX_VirtualFunction ? &UObject::execVirtualFunction
                                                                : &UObject::execGlobalFunction))
                GUnusedResultAt = Code + 5;
            break;
        case SK_Native:
            break;
        default:
            __builtin_unreachable(); // the kind table holds no other value
        }
        Stack.Code = Code;
        Stack.Step(Stack.Object, GDiscardResult);
        Code = Stack.Code;
    }
    return ResultCode;
}

// What the caller receives of the callee's result. Locals and Size: the
// callee's block, which ends with the call. Unused: a statement's call.
[[gnu::always_inline]] inline u32 appTakeCallResult(u32 Code, void* Result, const u8* Locals, s32 Size,
                                                    bool Unused)
{
    const bool IntoLocals = Code == NR_Variable && GVarAddress >= Locals && GVarAddress < Locals + Size;
    if (Result == GDiscardResult)
    {
        // A caller that reads part of a discarded result (a structure member
        // of the returned value) must not be pointed into this call's locals,
        // which end here: the value moves into the zeroed discard buffer.
        if (IntoLocals && GProperty)
        {
            if (Unused) return NR_NoValue; // nothing may point into the ended locals
            std::memset(GDiscardResult, 0, size_t(GProperty->ElementSize));
            appCopySingleValue(GProperty, GDiscardResult, GVarAddress);
            return NR_Value;
        }
        return Code;
    }
    if (IntoLocals)
    {
        appCopySingleValue(GProperty, Result, GVarAddress);
        return NR_Value;
    }
    if (Code == NR_TextPointer)
    {
        ApplyTextPointerResult(Result);
        return NR_Value;
    }
    if (Code == NR_NoValue)
    {
        std::memset(Result, 0, 4);
        return NR_Value;
    }
    return Code;
}

// The body of a script function on Self: what RunScriptFunction runs, and
// what a script call runs in its own frame without a further call.
[[gnu::always_inline]] inline u32 appRunScriptBody(UObject* Self, FScriptFrame& Stack, void* Result)
{
    UFunction* Function = static_cast<UFunction*>(Stack.Node);
    const u32 Singular = Function->FunctionFlags & FUNC_Singular;
    if (Self->ObjectFlags & Singular) return NR_NotRun;
    if (!appProbeDelivers(Self, Function->Name)) return NR_NotRun;
    // The flag is written only for a singular function: no store to the
    // object on every other call.
    if (Singular) Self->ObjectFlags |= Singular;
    u32 ResultCode;
    if (!appTryRunDecoded(Stack, Result, ResultCode)) ResultCode = appRunScriptStatements(Stack, Result);
    if (Singular) Self->ObjectFlags &= ~Singular;
    return ResultCode;
}

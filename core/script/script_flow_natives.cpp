// The UObject natives the interpreter cannot run without: variables,
// assignments, jumps, labels, context, function and delegate calls, the plain
// constants and the debug marker. Each sits at its token number.
#include "core/natives/natives_scalar.h"
#include "core/script/script.h"
#include "core/script/script_let.h"

#include <cstring>

// Runs the byte-code tokens for variables, assignments, jumps, context, calls and constants. Each
// native starts with Stack.Code just past its own token and reads its operands from there. A value
// goes into Result with NR_Value; a variable is handed back through the shared GVarAddress and
// GProperty with NR_Variable. Evaluating another expression may overwrite those globals, so the
// assignments take what they need from them before they run the value expression. The statement
// loop in script_run.h repeats the work of several of these natives in place, so a change in
// behaviour here must be made there too.
s32 GScriptFlowNativesLinked = 0;

namespace
{
// An object operand evaluated on Context.
inline UObject* ReadObjectOn(FScriptFrame& Stack, UObject* Context)
{
    // Zeroed, so an operand that writes nothing reads as a null object.
    alignas(16) u8 Temp[16] = {};
    UObject* Object = nullptr;
    // The operand either names a variable, whose address is then in GVarAddress, or has written
    // the pointer into Temp.
    if (Stack.Step(Context, Temp) == NR_Variable)
    {
        if (GVarAddress) std::memcpy(&Object, GVarAddress, sizeof(Object));
    }
    else
        std::memcpy(&Object, Temp, sizeof(Object));
    return Object;
}

// Copies sizeof(T) bytes, so Result must have room for the whole of T but needs no alignment.
template <class T> inline u32 WriteValue(void* Result, T Value)
{
    std::memcpy(Result, &Value, sizeof(T));
    return NR_Value;
}
} // namespace

// ---------------------------------------------------------------------------
// Variables.

u32 UObject::execLocalVariable(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    GProperty = Stack.ReadObject<UProperty>();
    // Only the address is published; Result stays untouched and whoever wants the value copies it
    // from there.
    GVarAddress = Stack.Locals + GProperty->Offset;
    return NR_Variable;
}
IMPLEMENT_NATIVE(UObject, LocalVariable, 0)

u32 UObject::execInstanceVariable(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    GProperty = Stack.ReadObject<UProperty>();
    // Here this is the object the token was stepped on, so behind a Context token the offset
    // applies to the context object and not to Stack.Object.
    GVarAddress = reinterpret_cast<u8*>(this) + GProperty->Offset;
    return NR_Variable;
}
IMPLEMENT_NATIVE(UObject, InstanceVariable, 1)

u32 UObject::execDefaultVariable(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    GProperty = Stack.ReadObject<UProperty>();
    // A class without a defaults block gives a null address, reported as NR_NoValue so that no
    // caller takes it for a variable.
    GVarAddress = Class->Defaults.GetData() ? Class->Defaults.GetData() + GProperty->Offset : nullptr;
    return GVarAddress ? NR_Variable : NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, DefaultVariable, 2)

u32 UObject::execBoolVariable(FScriptFrame& Stack, void* Result)
{
    // Cleared first, so that an inner expression which finds no variable reads as false below
    // instead of testing the bit of an earlier one.
    GVarAddress = nullptr;
    Stack.Step(this, GDiscardResult);
    // A discarded result means the caller is after the variable itself, as LetBool is for its
    // target: the globals already name it and no value is written.
    if (Result == GDiscardResult) return NR_NoValue;
    // Bools share a 32-bit word, one mask each. With mask 4 and word 13 the test gives 4, which is
    // handed back as 1.
    const u32 Mask = GProperty ? static_cast<UBoolProperty*>(GProperty)->BitMask : 0;
    u32 Word = 0;
    if (GVarAddress) std::memcpy(&Word, GVarAddress, 4);
    return WriteValue<u32>(Result, (Word & Mask) ? 1 : 0);
}
IMPLEMENT_NATIVE(UObject, BoolVariable, 45)

// ---------------------------------------------------------------------------
// Assignments.

u32 UObject::execLet(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    GVarAddress = nullptr;
    // A length target left by an expression that was not assigned (a bare
    // statement, an out operand) must not turn this Let into a resize.
    GDynArrayLengthPending &= ~1u;
    // The target runs first and for its address only, hence the discard buffer. If it is an
    // array's length, it sets bit 0 of GDynArrayLengthPending.
    const u32 Target = Stack.StepOperand(Stack.Object, GDiscardResult);
    if (Target != NR_NullContext && (GDynArrayLengthPending & 1))
    {
        // Taken down before the length expression runs, so that the mark cannot reach an
        // assignment made inside it. The array and its property are held in locals for the same
        // reason: that expression may move the globals.
        GDynArrayLengthPending &= ~1u;
        FArray* Array = reinterpret_cast<FArray*>(GVarAddress);
        UArrayProperty* ArrayProperty = GProperty ? UArrayProperty::CastObject(GProperty) : nullptr;
        // Read even when there is no array to resize, because reading it is what moves Code on to
        // the next statement.
        const s32 Length = ReadParam<s32>(Stack);
        // The length comes from byte code: a negative one, or one past the
        // script-array cap, leaves the array as it is.
        if (Array && ArrayProperty) appResizeScriptArray(*Array, ArrayProperty->Inner, Length);
        return NR_NoValue;
    }

    u8* Address = GVarAddress;
    // Without a target the value expression still has to run, for its side effects and to bring
    // Code past it.
    if (Target == NR_NullContext || !Address)
        appLetValueIntoNothing(Stack);
    else
        appLetValueInto(Stack, GProperty, Address);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Let, 15)

u32 UObject::execLetBool(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    GVarAddress = nullptr;
    GProperty = nullptr;
    const u32 Target = Stack.Step(Stack.Object, GDiscardResult);
    u8* Address = GVarAddress;
    UBoolProperty* Property = static_cast<UBoolProperty*>(GProperty);
    // Evaluated after the target's address and property are saved, and before the test below, so
    // Code gets past the value even when nothing is stored.
    const u32 Value = ReadParam<u32>(Stack);
    if (Target != NR_NullContext && Address && Property)
    {
        u32 Word;
        std::memcpy(&Word, Address, 4);
        // Only the masked bit changes. With mask 4, word 9 becomes 13 for true, and 13 becomes 9
        // again for false.
        Word = Value ? (Word | Property->BitMask) : (Word & ~Property->BitMask);
        std::memcpy(Address, &Word, 4);
    }
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, LetBool, 20)

u32 UObject::execLetDelegate(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    GVarAddress = nullptr;
    GProperty = nullptr;
    Stack.Step(Stack.Object, GDiscardResult);
    // With no target the value lands in the discard buffer, so the expression can still run.
    u8* Address = GVarAddress ? GVarAddress : GNullContextDiscard;
    Stack.Step(Stack.Object, Address);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, LetDelegate, 69)

// ---------------------------------------------------------------------------
// Flow control.

u32 UObject::execJump(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    Stack.JumpTo(Stack.ReadWord());
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Jump, 6)

u32 UObject::execJumpIfNot(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The target offset stands before the condition in the code, so it must be read first. A true
    // condition leaves Code just past itself, at the next statement.
    const u16 Offset = Stack.ReadWord();
    if (!ReadParam<u32>(Stack)) Stack.JumpTo(Offset);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, JumpIfNot, 7)

u32 UObject::execStop(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // A null pointer lies outside the body, so the statement loop's range test ends the call.
    Stack.Code = nullptr;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Stop, 8)

u32 UObject::execAssert(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The word is dropped, but the condition after it is still evaluated: that moves Code past it,
    // and its side effects happen.
    Stack.ReadWord();
    ReadParam<u32>(Stack); // asserts never fail in this build
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Assert, 9)

u32 UObject::execNothing(FScriptFrame& Stack, void* Result)
{
    (void)Stack, (void)Result;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Nothing, 11)

u32 UObject::execGotoLabel(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    GotoLabel(ReadParam<FName>(Stack));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, GotoLabel, 13)

u32 UObject::execEndFunctionParms(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Steps back onto the token, so that each further operand read meets the end again and the
    // token is still there for whoever closes the operand list.
    Stack.Code--;
    return NR_EndOfParms;
}
IMPLEMENT_NATIVE(UObject, EndFunctionParms, 22)

// ---------------------------------------------------------------------------
// Context and self.

u32 UObject::execSelf(FScriptFrame& Stack, void* Result)
{
    (void)Stack;
    return WriteValue<UObject*>(Result, this);
}
IMPLEMENT_NATIVE(UObject, Self, 23)

u32 UObject::execContext(FScriptFrame& Stack, void* Result)
{
    UObject* Context = ReadObjectOn(Stack, this);
    if (Context)
    {
        // A word (the skip) and a byte (the result size) stand between the context expression and
        // the member. A live context needs only the size, for a refusal.
        const u8 Size = Stack.Code[2];
        Stack.Code += 3;
        if (appContextMemberIsChecked(Stack.Code) && appRefuseContextMember(Stack, Context, Result, Size))
            return NR_NullContext;
        return Stack.Step(Context, Result);
    }
    const u16 Skip = Stack.ReadWord();
    const u8 Size = Stack.ReadByte();
    // Worked out as an offset before Code moves. At offset 40 a skip of 12 gives 52, which faults
    // in a body of 50 bytes; landing exactly on the end is let through.
    const u32 After = u32(Stack.Code - Stack.ScriptStart()) + Skip;
    // Leaves a Let with this as its target no stale address to write to.
    GVarAddress = nullptr;
    if (After > u32(Stack.ScriptSize()))
    {
        appScriptFault(Stack, "context skip past the end of the code");
        return NR_NoValue;
    }
    Stack.Code += Skip;
    // The caller reads zeros in place of the member's value. Each branch clears Size bytes, so
    // Result must hold that many.
    std::memset(Result, 0, Size == 4 ? 4 : Size == 1 ? 1 : Size);
    return NR_NullContext;
}
IMPLEMENT_NATIVE(UObject, Context, 25)

// ---------------------------------------------------------------------------
// Calls.

u32 UObject::execVirtualFunction(FScriptFrame& Stack, void* Result)
{
    // The name has to be read before the call, which goes on reading the arguments from the same
    // Stack. Unlike FinalFunction, the function is looked up each time.
    const FName FunctionName = Stack.ReadName();
    return CallScriptFunction(Stack, Result, FindEventFunction(FunctionName, 0));
}
IMPLEMENT_NATIVE(UObject, VirtualFunction, 27)

u32 UObject::execFinalFunction(FScriptFrame& Stack, void* Result)
{
    UFunction* Function = Stack.ReadObject<UFunction>();
    return CallScriptFunction(Stack, Result, Function);
}
IMPLEMENT_NATIVE(UObject, FinalFunction, 28)

u32 UObject::execGlobalFunction(FScriptFrame& Stack, void* Result)
{
    const FName FunctionName = Stack.ReadName();
    return CallScriptFunction(Stack, Result, FindEventFunction(FunctionName, 1));
}
IMPLEMENT_NATIVE(UObject, GlobalFunction, 56)

u32 UObject::execCallDelegate(FScriptFrame& Stack, void* Result)
{
    UProperty* Property = Stack.ReadObject<UProperty>();
    const FName Declared = Stack.ReadName();
    FScriptDelegate* Delegate =
        reinterpret_cast<FScriptDelegate*>(reinterpret_cast<u8*>(this) + Property->Offset);
    // The binding is cleared in the object's own variable, so later calls also fall through to the
    // declared function.
    if (Delegate->Object && Delegate->Object->IsBeingDeleted())
    {
        Delegate->Object = nullptr;
        Delegate->FunctionName = FName(NAME_None);
    }
    // The bound function runs on the delegate's object, while its arguments still come from the
    // caller's Stack.
    if (Delegate->Object)
        return Delegate->Object->CallScriptFunction(
            Stack, Result, Delegate->Object->FindEventFunction(Delegate->FunctionName, 0));
    return CallScriptFunction(Stack, Result, FindEventFunction(Declared, 0));
}
IMPLEMENT_NATIVE(UObject, CallDelegate, 67)

u32 UObject::execDelegateFromName(FScriptFrame& Stack, void* Result)
{
    const FName FunctionName = Stack.ReadName();
    // The name None gives a null object, which CallDelegate treats as unbound.
    FScriptDelegate Delegate{FunctionName.IsNone() ? nullptr : this, FunctionName};
    return WriteValue(Result, Delegate);
}
IMPLEMENT_NATIVE(UObject, DelegateFromName, 68)

// ---------------------------------------------------------------------------
// Constants.

u32 UObject::execIntConst(FScriptFrame& Stack, void* Result)
{
    return WriteValue<s32>(Result, Stack.ReadInt());
}
IMPLEMENT_NATIVE(UObject, IntConst, 29)

u32 UObject::execFloatConst(FScriptFrame& Stack, void* Result)
{
    return WriteValue<float>(Result, Stack.ReadFloat());
}
IMPLEMENT_NATIVE(UObject, FloatConst, 30)

u32 UObject::execObjectConst(FScriptFrame& Stack, void* Result)
{
    return WriteValue<UObject*>(Result, Stack.ReadObject());
}
IMPLEMENT_NATIVE(UObject, ObjectConst, 32)

u32 UObject::execNameConst(FScriptFrame& Stack, void* Result)
{
    return WriteValue<FName>(Result, Stack.ReadName());
}
IMPLEMENT_NATIVE(UObject, NameConst, 33)

u32 UObject::execByteConst(FScriptFrame& Stack, void* Result)
{
    // Writes a single byte and leaves the rest of Result alone; IntConstByte is the form that
    // fills a whole int.
    return WriteValue<u8>(Result, Stack.ReadByte());
}
IMPLEMENT_NATIVE(UObject, ByteConst, 36)

u32 UObject::execIntZero(FScriptFrame& Stack, void* Result)
{
    (void)Stack;
    return WriteValue<s32>(Result, 0);
}
IMPLEMENT_NATIVE(UObject, IntZero, 37)

u32 UObject::execIntOne(FScriptFrame& Stack, void* Result)
{
    (void)Stack;
    return WriteValue<s32>(Result, 1);
}
IMPLEMENT_NATIVE(UObject, IntOne, 38)

u32 UObject::execTrue(FScriptFrame& Stack, void* Result)
{
    (void)Stack;
    // Bools travel as 32-bit values, the width JumpIfNot and LetBool read.
    return WriteValue<u32>(Result, 1);
}
IMPLEMENT_NATIVE(UObject, True, 39)

u32 UObject::execFalse(FScriptFrame& Stack, void* Result)
{
    (void)Stack;
    return WriteValue<u32>(Result, 0);
}
IMPLEMENT_NATIVE(UObject, False, 40)

u32 UObject::execNoObject(FScriptFrame& Stack, void* Result)
{
    (void)Stack;
    return WriteValue<UObject*>(Result, nullptr);
}
IMPLEMENT_NATIVE(UObject, NoObject, 42)

u32 UObject::execIntConstByte(FScriptFrame& Stack, void* Result)
{
    // The byte is widened without a sign: 200 in the code gives the int 200.
    return WriteValue<s32>(Result, Stack.ReadByte());
}
IMPLEMENT_NATIVE(UObject, IntConstByte, 44)

// A debugger record (marker 100: two words and a text) is stepped over. Any
// other marker is malformed code: it stops the function instead of being met
// again for ever.
u32 UObject::execDebugMarker(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    if (Stack.ReadInt() != 100)
    {
        appScriptFault(Stack, "unknown debug marker");
        return NR_NoValue;
    }
    // The two words may already carry Code past the end; the scan then does not start and the
    // check after it faults.
    Stack.Code += 8;
    const u8* End = Stack.ScriptStart() + Stack.ScriptSize();
    while (Stack.Code < End && *Stack.Code)
        Stack.Code++;
    // Reaching the end means the text had no closing zero. Otherwise Code stands on that zero and
    // steps over it to the next statement.
    if (Stack.Code >= End)
        appScriptFault(Stack, "debug record past the end of the code");
    else
        Stack.Code++;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, DebugMarker, 66)

// Switch and case, and the statement that evaluates a string and drops it.
#include "core/natives/natives_scalar.h"

#include "core/base/runtime_helpers.h"

namespace
{
constexpr u16 DefaultCase = 0xFFFF;

// The switch value or one case value, in the form the switch's kind byte
// names: 0 text, 1 one byte, any other kind one 32-bit word.
struct FSwitchValue
{
    u32 Word = 0;
    FString Text;
    const char* TextValue = "";

    void Read(FScriptFrame& Stack, u8 Kind)
    {
        if (Kind == 0)
            TextValue = ReadTextParam(Stack, Text);
        else if (Kind == 1)
            Word = ReadParam<u8>(Stack);
        else
            Word = ReadParam<u32>(Stack);
    }
    bool Matches(const FSwitchValue& Other, u8 Kind) const
    {
        return Kind == 0 ? appStricmp(TextValue, Other.TextValue) == 0 : Word == Other.Word;
    }
};
} // namespace

// Moves to a case label inside the code, or stops the function when the
// offset lies outside it.
static bool JumpToCase(FScriptFrame& Stack, u16 Offset)
{
    if (!Stack.IsCodeOffset(Offset))
    {
        appScriptFault(Stack, "case offset outside the code");
        return false;
    }
    Stack.Code = Stack.ScriptStart() + Offset;
    return true;
}

// Evaluates the switch value, then walks the chain of case labels until one
// matches or the default label is reached; the body then runs on.
u32 UObject::execSwitch(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8 Kind = Stack.ReadByte();
    FSwitchValue Value;
    Value.Read(Stack, Kind);
    for (;;)
    {
        Stack.Code++; // the Case token
        const u16 Next = Stack.ReadWord();
        if (Next == DefaultCase) return NR_NoValue;
        FSwitchValue Label;
        Label.Read(Stack, Kind);
        if (Value.Matches(Label, Kind)) break;
        if (!JumpToCase(Stack, Next)) return NR_NoValue;
    }
    // Further labels of the matched body: their values are read and dropped.
    // A default label among them has no value to read.
    while (*Stack.Code == EX_Case)
    {
        Stack.Code++;
        if (Stack.ReadWord() == DefaultCase) continue;
        FSwitchValue Label;
        Label.Read(Stack, Kind);
    }
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Switch, 5)

// Reached by falling through from the previous case's body: the value is
// evaluated and dropped.
u32 UObject::execCase(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    if (Stack.ReadWord() != DefaultCase) Stack.Step(Stack.Object, GDiscardResult);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Case, 10)

u32 UObject::execEatString(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FString Temp;
    if (Stack.Step(this, &Temp) == NR_TextPointer) TakeTextPointer(&Temp);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, EatString, 14)

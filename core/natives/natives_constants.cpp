// The constants whose operands are texts or three words: strings, rotators
// and vectors, and the wide-string constant this machine does not run.
#include "core/natives/natives_scalar.h"

#include "core/math/rotator.h"
#include "core/base/trace.h"

// The text stays in the byte code; the caller copies it from the pointer.
// A text without its terminator inside the code stops the function.
u32 UObject::execStringConst(FScriptFrame& Stack, void* Result)
{
    const char* Text = reinterpret_cast<const char*>(Stack.Code);
    const u8* End = Stack.ScriptStart() + Stack.ScriptSize();
    while (Stack.Code < End && *Stack.Code)
        Stack.Code++;
    if (Stack.Code >= End)
    {
        appScriptFault(Stack, "string constant past the end of the code");
        return NR_NoValue;
    }
    Stack.Code++;
    SetTextPointerResult(Result, Text);
    return NR_TextPointer;
}
IMPLEMENT_NATIVE(UObject, StringConst, 31)

u32 UObject::execRotationConst(FScriptFrame& Stack, void* Result)
{
    FRotator Value;
    Value.Pitch = Stack.ReadInt();
    Value.Yaw = Stack.ReadInt();
    Value.Roll = Stack.ReadInt();
    return WriteResult(Result, Value);
}
IMPLEMENT_NATIVE(UObject, RotationConst, 34)

u32 UObject::execVectorConst(FScriptFrame& Stack, void* Result)
{
    const float X = Stack.ReadFloat();
    const float Y = Stack.ReadFloat();
    const float Z = Stack.ReadFloat();
    const float Components[3] = {X, Y, Z};
    std::memcpy(Result, Components, sizeof(Components));
    return NR_Value;
}
IMPLEMENT_NATIVE(UObject, VectorConst, 35)

// Compiled script never holds a wide-string constant; meeting one is a
// failed check.
u32 UObject::execUnicodeStringConst(FScriptFrame& Stack, void* Result)
{
    (void)Stack, (void)Result;
    appFailedCheck("UnicodeStringConst is not supported");
}
IMPLEMENT_NATIVE(UObject, UnicodeStringConst, 52)

/*
 * Assembles operand text into byte code, runs one native on a frame over it, and reports the
 * result code, the logged lines and where the code pointer stopped. ValueOf then turns the result
 * code into the address of the value. For a variable that is the global GVarAddress, read when
 * ValueOf is called and not saved with the result.
 */
#include "engine/actor/tests/support/native_call.h"

u32 UNativeCallHelper::execValuePointer(FScriptFrame& Stack, void* Result)
{
    u8* Variable = ReadOutParam(Stack);
    FinishParms(Stack);
    SetValuePointerResult(Result, Variable);
    return NR_ValuePointer;
}
IMPLEMENT_NATIVE(UNativeCallHelper, ValuePointer, 4011)

namespace
{
// Guard after the end token: a native that reads past its end runs into it.
constexpr u8 kGuardToken = EX_Stop;

// The frame keeps what the native writes to it (a real frame discards it).
struct FLoggingFrame : FScriptFrame
{
    FLoggingFrame(UObject* Object, u8* Locals, std::vector<std::string>& Lines)
        : FScriptFrame(nullptr, Object, Locals), Lines(Lines)
    {
    }
    void Serialize(const char* Text, FName Category) override
    {
        (void)Category;
        Lines.push_back(Text);
    }
    std::vector<std::string>& Lines;
};
} // namespace

FNativeCallResult FNativeCallHarness::Call(UObject* Object, FNativeFunction Native, const char* Operands,
                                           void* Result)
{
    FNativeCallResult Out;
    FAssembledCode Assembled = AssembleBytecode(Operands, Resolve);
    if (!Assembled.Ok())
    {
        Out.Error = Assembled.Error;
        return Out;
    }
    // The bytes live in a member, so each call replaces those of the one before.
    Code = Assembled.Code;
    Code.push_back(EX_EndFunctionParms);
    Code.push_back(kGuardToken);
    FLoggingFrame Frame(Object, Locals, Out.FrameLog);
    Frame.Code = Code.data();
    Out.Code = (Object->*Native)(Frame, Result);
    // With five operand bytes the end token is at index 5 and the guard at 6, so the pointer must
    // stop at 6; 5 means the end token was not stepped over.
    Out.EndStepped = Frame.Code == Code.data() + Code.size() - 1;
    return Out;
}

const u8* FNativeCallHarness::ValueOf(u32 Code, void* Result)
{
    switch (Code)
    {
    case NR_Value:
        return static_cast<const u8*>(Result);
    case NR_Variable:
        return GVarAddress;
    case NR_ValuePointer:
        return TakeValuePointer(Result);
    default:
        return nullptr;
    }
}

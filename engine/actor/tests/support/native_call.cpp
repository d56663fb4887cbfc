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
    Code = Assembled.Code;
    Code.push_back(EX_EndFunctionParms);
    Code.push_back(kGuardToken);
    FScriptFrame Frame(nullptr, Object, Locals);
    Frame.Code = Code.data();
    Out.Code = (Object->*Native)(Frame, Result);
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

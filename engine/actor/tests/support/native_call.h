// Test support: calls one native the way the byte-code loop does, with its
// operands written as an assembler listing. The harness puts the
// end-of-parameters token (0x16) after the operands and a guard byte after
// that, runs the native on a frame at the operands, and reports the result
// code and whether the native stepped over the end token exactly once.
//
// Operand forms: constants give values (the native's temporary receives
// them), variables answer 16 with GVarAddress, "Native 4011 <variable>
// EndFunctionParms" answers 64 with the variable's address in the result's
// first word, and "Nothing" stands for an omitted optional parameter.
#pragma once

#include "core/script/script.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"

#include <cstring>
#include <string>
#include <vector>

// Native 4011 ValuePointer(vector variable): answers 64, the value pointer
// form of struct operands.
class UNativeCallHelper : public UObject
{
    DECLARE_CLASS(UNativeCallHelper, UObject, 0, Core)
    UNativeCallHelper() {}
    DECLARE_NATIVE(ValuePointer)
};

struct FNativeCallResult
{
    u32 Code = 0;                      // what the native answered
    bool EndStepped = false;           // Code pointer ends just past the 0x16, once
    std::string Error;                 // assembler error, empty on success
    std::vector<std::string> FrameLog; // what the native wrote to its frame's output
};

class FNativeCallHarness
{
public:
    FNativeCallHarness(const FSymbolResolver& Resolve, u8* Locals = nullptr)
        : Resolve(Resolve), Locals(Locals)
    {
    }

    // Runs Native on Object over the Operands listing; the native writes
    // into Result (at least 32 bytes, 16-aligned).
    FNativeCallResult Call(UObject* Object, FNativeFunction Native, const char* Operands, void* Result);

    // The value a result code stands for: 8 the result buffer, 16 the
    // variable at GVarAddress, 64 the address in the result's first word.
    static const u8* ValueOf(u32 Code, void* Result);
    // Runs Native as Call does and copies the value it gave into a T (T{}
    // when it gave none); Out, when given, receives the call's result.
    template <class T>
    T CallForValue(UObject* Object, FNativeFunction Native, const char* Operands,
                   FNativeCallResult* Out = nullptr)
    {
        alignas(16) u8 Result[32] = {};
        FNativeCallResult R = Call(Object, Native, Operands, Result);
        T Value{};
        if (const u8* At = ValueOf(R.Code, Result)) std::memcpy(static_cast<void*>(&Value), At, sizeof(T));
        if (Out) *Out = std::move(R);
        return Value;
    }

private:
    FSymbolResolver Resolve;
    u8* Locals;
    std::vector<u8> Code;
};

// Test support for the scalar natives: a script class "Host" that each test
// gives its properties, one instance of it, and bodies run straight through
// the byte-code runner, with their value read back as the caller of a
// script function would (variable, text pointer or written value).
#pragma once

#include "core/natives/natives_scalar.h"
#include "core/tests/support/script_fixture.h"

#include <cstring>
#include <string>

class NativesTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Host = MakeClass("Host");
    }

    // Lays out Host once its properties are added and makes its instance.
    void Start()
    {
        FinishClass(Host);
        Obj = Spawn(Host, "Obj");
    }
    template <class T> T& Var(UProperty* Property)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<u8*>(Obj) + Property->Offset);
    }

    // Runs Listing as the body of a new function of Host whose return value
    // is a P; Out (Fill-filled first, 64 bytes) receives the value.
    template <class P> u32 Run(const std::string& Listing, void* Out, u8 Fill = 0)
    {
        const std::string Name = "F" + std::to_string(Functions++);
        UFunction* F = AddFunction(Host, Name.c_str());
        UProperty* Return = AddProperty<P>(F, ("R" + Name).c_str(), CPF_Parm | CPF_ReturnParm);
        FinishFunction(F, Listing.c_str());
        alignas(16) u8 Locals[256] = {};
        FScriptFrame Frame(F, Obj, Locals);
        std::memset(Out, Fill, 64);
        const u32 Code = Obj->RunScriptFunction(Frame, Out);
        if (Code == NR_Variable && GVarAddress) std::memcpy(Out, GVarAddress, Return->ElementSize);
        return Code;
    }
    // Runs statements; the body ends by returning nothing.
    u32 Exec(const std::string& Statements)
    {
        alignas(16) u8 Unused[64];
        return Run<UIntProperty>(Statements + " Return ReturnNothing", Unused);
    }
    template <class T, class P> T Eval(const std::string& Expression, u32* Code = nullptr)
    {
        alignas(16) u8 Out[64];
        const u32 C = Run<P>("Return " + Expression, Out);
        if (Code) *Code = C;
        T Value;
        std::memcpy(&Value, Out, sizeof(T));
        return Value;
    }
    s32 EvalInt(const std::string& Expression, u32* Code = nullptr)
    {
        return Eval<s32, UIntProperty>(Expression, Code);
    }
    // A whole body returning an int.
    s32 RunInt(const std::string& Listing, u32* Code = nullptr)
    {
        alignas(16) u8 Out[64];
        const u32 C = Run<UIntProperty>(Listing, Out);
        if (Code) *Code = C;
        s32 Value;
        std::memcpy(&Value, Out, 4);
        return Value;
    }
    float EvalFloat(const std::string& Expression) { return Eval<float, UFloatProperty>(Expression); }
    // A string result, whichever form it arrives in.
    std::string EvalText(const std::string& Expression)
    {
        const std::string Name = "F" + std::to_string(Functions++);
        UFunction* F = AddFunction(Host, Name.c_str());
        AddProperty<UStrProperty>(F, ("R" + Name).c_str(), CPF_Parm | CPF_ReturnParm);
        FinishFunction(F, ("Return " + Expression).c_str());
        alignas(16) u8 Locals[256] = {};
        FScriptFrame Frame(F, Obj, Locals);
        FString Text;
        const u32 Code = Obj->RunScriptFunction(Frame, &Text);
        if (Code == NR_TextPointer) ApplyTextPointerResult(&Text);
        if (Code == NR_Variable && GVarAddress) Text = *reinterpret_cast<FString*>(GVarAddress);
        return *Text;
    }

    UClass* Host = nullptr;
    UObject* Obj = nullptr;
    s32 Functions = 0;
};

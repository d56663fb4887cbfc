// Test support for the two fast forms of a function body, the tokens the
// interpreter runs in place and the decoded form: a fixture that runs a body
// in the form and again with every token of the form sent through the
// native table (which leaves them to the statement loop), and compares what
// the two runs leave behind: the code, the value written and the variable
// returned, the object's Counter and Heat, the discarded result, the log and
// the interpreter globals.
#pragma once

#include "core/natives/natives_scalar.h"
#include "core/script/script_decoded.h"
#include "core/tests/support/script_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace script_forms
{
// The table as it was before the test replaced entries, and how often the
// forwarding native ran.
inline Native GOriginal[NATIVE_TABLE_SIZE];
inline s32 GForwarded = 0;

class UForwardingNatives : public UScriptTestBase
{
    DECLARE_CLASS(UForwardingNatives, UScriptTestBase, 0, Core)
    UForwardingNatives() {}

public:
    // Runs the original native of the one-byte token just read.
    u32 execForward(FScriptFrame& Stack, void* Result)
    {
        GForwarded++;
        return (this->*GOriginal[Stack.Code[-1]].Func)(Stack, Result);
    }
};

// The tokens the interpreter runs in place, all one byte in the code.
struct FInPlaceForm
{
    static constexpr const char* kName = "InPlace";
    static std::vector<u8> Tokens()
    {
        return {EX_Let,
                EX_FinalFunction,
                EX_LocalVariable,
                EX_InstanceVariable,
                EX_Jump,
                EX_JumpIfNot,
                EX_IntConst,
                EX_FloatConst,
                EX_ByteConst,
                EX_IntZero,
                EX_IntOne,
                EX_True,
                EX_False,
                EX_IntConstByte,
                EX_DynArrayElement,
                EX_StructMember,
                EX_DynArrayLength,
                EX_Context,
                144,
                146,
                147,
                150,
                151,
                152,
                153,
                154,
                155,
                161,
                162,
                163,
                164,
                165,
                166};
    }
    // The body runs in place as it stands.
    static void Prepare(UFunction*, const std::string&, bool) {}
};

// The decoded form, built by appDecodeFunction.
struct FDecodedForm
{
    static constexpr const char* kName = "Decoded";
    // Every token a decoded form may stand for.
    static std::vector<u8> Tokens()
    {
        std::vector<u8> Tokens = {EX_LocalVariable,
                                  EX_InstanceVariable,
                                  EX_Jump,
                                  EX_JumpIfNot,
                                  EX_Let,
                                  EX_IntConst,
                                  EX_FloatConst,
                                  EX_ByteConst,
                                  EX_IntZero,
                                  EX_IntOne,
                                  EX_True,
                                  EX_False,
                                  EX_IntConstByte,
                                  EX_StructMember,
                                  EX_DynArrayElement,
                                  EX_DynArrayLength,
                                  EX_FinalFunction};
        for (u8 T = 144; T <= 166; T++)
            Tokens.push_back(T);
        for (u8 T = 171; T <= 185; T++)
            Tokens.push_back(T);
        return Tokens;
    }
    // The form is built, which must succeed where Required (a body the form
    // declines runs as it stands).
    static void Prepare(UFunction* F, const std::string& Listing, bool Required)
    {
        const s32 Built = appDecodeFunction(F);
        if (Required)
        {
            EXPECT_GT(Built, 0) << Listing;
        }
    }
};

// What one run leaves behind.
struct FOutcome
{
    u32 Code;
    s32 Value;   // the function's value: where the variable returned lies, else as written
    s32 Written; // what the run wrote into the result
    s32 Counter;
    s32 Heat;
    u32 Discarded;
    std::vector<std::string> Log;
    // The variable the interpreter globals name when the body ends (see
    // PlaceOf).
    UProperty* Property;
    intptr_t Place;
    bool operator==(const FOutcome&) const = default;
};

// Where Address lies, alike in runs that go through the table and runs that
// do not: an offset in the object (tagged 1) or in the body's locals (2),
// a call's ended frame (3: the same call runs at another depth of the stack
// through the table), or the address itself (array elements and globals).
inline intptr_t PlaceOf(const u8* Address, const UObject* Object, const u8* Locals)
{
    const uintptr_t At = uintptr_t(Address), ObjectAt = uintptr_t(Object), LocalsAt = uintptr_t(Locals);
    if (At >= ObjectAt && At < ObjectAt + size_t(Object->Class->PropertiesSize))
        return intptr_t((At - ObjectAt) << 2 | 1);
    if (At >= LocalsAt && At < LocalsAt + 64) return intptr_t((At - LocalsAt) << 2 | 2);
    if (At < LocalsAt && LocalsAt - At < (uintptr_t(1) << 20)) return 3;
    return intptr_t(At);
}

// A class of the forwarding natives (named as the form) with an int Counter
// and a float Heat; bodies of functions returning an int, with int locals i and j, a byte b
// and floats f and g.
template <class TForm> class ScriptFormTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        SavedLog = GLogDevice;
        GLogDevice = &Log;
        Class = MakeClass(TForm::kName, UForwardingNatives::StaticClass());
        Counter = AddProperty<UIntProperty>(Class, "Counter");
        Heat = AddProperty<UFloatProperty>(Class, "Heat");
        std::memcpy(GOriginal, GNativeTable, sizeof(GOriginal));
    }
    void TearDown() override
    {
        std::memcpy(GNativeTable, GOriginal, sizeof(GOriginal));
        GLogDevice = SavedLog;
        ScriptTest::TearDown();
    }
    UFunction* Function(const std::string& Name, const char* Listing)
    {
        UFunction* F = AddFunction(Class, Name.c_str());
        AddProperty<UIntProperty>(F, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        AddProperty<UIntProperty>(F, "i");
        AddProperty<UIntProperty>(F, "j");
        AddProperty<UByteProperty>(F, "b");
        AddProperty<UFloatProperty>(F, "f");
        AddProperty<UFloatProperty>(F, "g");
        FinishFunction(F, Listing);
        return F;
    }
    FOutcome Run(UObject* Object, UFunction* F, s32 StartCounter = 0)
    {
        std::memcpy(reinterpret_cast<u8*>(Object) + Counter->Offset, &StartCounter, 4);
        std::memset(reinterpret_cast<u8*>(Object) + Heat->Offset, 0, 4);
        std::memset(GDiscardResult, 0xEE, 4);
        Log.Lines.clear();
        alignas(16) u8 Locals[64] = {};
        FScriptFrame Frame(F, Object, Locals);
        FOutcome Out{};
        Out.Written = -1;
        GProperty = nullptr;
        GVarAddress = nullptr;
        Out.Code = Object->RunScriptFunction(Frame, &Out.Written);
        Out.Value = Out.Written;
        if (Out.Code == NR_Variable && GVarAddress) std::memcpy(&Out.Value, GVarAddress, 4);
        Out.Property = GProperty;
        Out.Place = PlaceOf(GVarAddress, Object, Locals);
        std::memcpy(&Out.Counter, reinterpret_cast<u8*>(Object) + Counter->Offset, 4);
        std::memcpy(&Out.Heat, reinterpret_cast<u8*>(Object) + Heat->Offset, 4);
        std::memcpy(&Out.Discarded, GDiscardResult, 4);
        Out.Log = Log.Lines;
        return Out;
    }
    // F gives the same outcome in the form as with every token of the form
    // sent through the table. FormRequired: the form must take the body (the
    // decoded form may decline one, which then runs as it stands).
    void ExpectAlike(UObject* Object, UFunction* F, const std::string& Listing, s32 StartCounter = 0,
                     bool FormRequired = true)
    {
        TForm::Prepare(F, Listing, FormRequired);
        const FOutcome InForm = Run(Object, F, StartCounter);
        for (u8 Token : TForm::Tokens())
            GNativeTable[Token] = MakeNative(static_cast<FNativeFunction>(&UForwardingNatives::execForward));
        GForwarded = 0;
        const FOutcome ThroughTable = Run(Object, F, StartCounter);
        std::memcpy(GNativeTable, GOriginal, sizeof(GOriginal));
        EXPECT_GT(GForwarded, 0) << Listing;
        EXPECT_TRUE(InForm == ThroughTable)
            << Listing << "\nin the form: code " << InForm.Code << " value " << InForm.Value << " written "
            << InForm.Written << " counter " << InForm.Counter << " heat " << InForm.Heat << " discard "
            << InForm.Discarded << " property " << InForm.Property << " place " << InForm.Place
            << "\nthrough the table: code " << ThroughTable.Code << " value " << ThroughTable.Value
            << " written " << ThroughTable.Written << " counter " << ThroughTable.Counter << " heat "
            << ThroughTable.Heat << " discard " << ThroughTable.Discarded << " property "
            << ThroughTable.Property << " place " << ThroughTable.Place;
    }

    FCapturingOutput Log;
    FOutputDevice* SavedLog = nullptr;
    UClass* Class = nullptr;
    UIntProperty* Counter = nullptr;
    UFloatProperty* Heat = nullptr;
};
} // namespace script_forms

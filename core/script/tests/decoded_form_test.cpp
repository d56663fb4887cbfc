// The decoded form of function bodies: bodies run on it give the same value,
// variables, discarded result, interpreter globals and log as when every
// token they use goes through the native table (which leaves them to the
// statement loop); a native replaced in the table after the form was built,
// and a function laid out again, are followed; direct calls keep the call's
// rules (singular functions, recursion, arguments into zeroed parameters).
#include "core/natives/natives_scalar.h"
#include "core/script/script_decoded.h"
#include "core/tests/support/script_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace decoded_form_test
{
Native GDecodedOriginal[NATIVE_TABLE_SIZE];
s32 GDecodedForwarded = 0;

class UDecodedNatives : public UScriptTestBase
{
    DECLARE_CLASS(UDecodedNatives, UScriptTestBase, 0, Core)
    UDecodedNatives() {}

public:
    // Runs the original native of the one-byte token just read.
    u32 execForward(FScriptFrame& Stack, void* Result)
    {
        GDecodedForwarded++;
        return (this->*GDecodedOriginal[Stack.Code[-1]].Func)(Stack, Result);
    }
};

// Every token a decoded form may stand for.
std::vector<u8> DecodedTokens()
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

struct FDecodedOutcome
{
    u32 Code;
    s32 Value;
    s32 Counter;
    s32 Heat;
    u32 Discarded;
    std::vector<std::string> Log;
    UProperty* Property;
    const u8* Address; // relative to the object or the locals, as in-place tests place it
    bool operator==(const FDecodedOutcome&) const = default;
};

class DecodedFormTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        SavedLog = GLogDevice;
        GLogDevice = &Log;
        Class = MakeClass("Decoded", UDecodedNatives::StaticClass());
        Counter = AddProperty<UIntProperty>(Class, "Counter");
        Heat = AddProperty<UFloatProperty>(Class, "Heat");
        std::memcpy(GDecodedOriginal, GNativeTable, sizeof(GDecodedOriginal));
    }
    void TearDown() override
    {
        std::memcpy(GNativeTable, GDecodedOriginal, sizeof(GDecodedOriginal));
        GLogDevice = SavedLog;
        ScriptTest::TearDown();
    }
    // A function returning an int, with int locals i and j, a byte b and
    // floats f and g.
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
    FDecodedOutcome Run(UObject* Object, UFunction* F, s32 StartCounter = 0)
    {
        std::memcpy(reinterpret_cast<u8*>(Object) + Counter->Offset, &StartCounter, 4);
        std::memset(reinterpret_cast<u8*>(Object) + Heat->Offset, 0, 4);
        std::memset(GDiscardResult, 0xEE, 4);
        Log.Lines.clear();
        alignas(16) u8 Locals[64] = {};
        FScriptFrame Frame(F, Object, Locals);
        FDecodedOutcome Out{};
        Out.Value = -1;
        GProperty = nullptr;
        GVarAddress = nullptr;
        Out.Code = Object->RunScriptFunction(Frame, &Out.Value);
        if (Out.Code == NR_Variable && GVarAddress) std::memcpy(&Out.Value, GVarAddress, 4);
        Out.Property = GProperty;
        // An offset in the locals, or a call's ended frame (which lies at
        // another depth of the stack through the table), or the address.
        const uintptr_t At = uintptr_t(GVarAddress), LocalsAt = uintptr_t(Locals);
        Out.Address = At >= LocalsAt && At < LocalsAt + 64 ? reinterpret_cast<const u8*>(At - LocalsAt + 1)
                      : At < LocalsAt && LocalsAt - At < (1u << 20) ? reinterpret_cast<const u8*>(3)
                                                                    : GVarAddress;
        std::memcpy(&Out.Counter, reinterpret_cast<u8*>(Object) + Counter->Offset, 4);
        std::memcpy(&Out.Heat, reinterpret_cast<u8*>(Object) + Heat->Offset, 4);
        std::memcpy(&Out.Discarded, GDiscardResult, 4);
        Out.Log = Log.Lines;
        return Out;
    }
    // F decodes, and gives the same outcome decoded as through the table.
    void ExpectAlike(UObject* Object, UFunction* F, const std::string& Listing, s32 StartCounter = 0)
    {
        EXPECT_GT(appDecodeFunction(F), 0) << Listing;
        const FDecodedOutcome Decoded = Run(Object, F, StartCounter);
        for (u8 Token : DecodedTokens())
            GNativeTable[Token] = MakeNative(static_cast<FNativeFunction>(&UDecodedNatives::execForward));
        GDecodedForwarded = 0;
        const FDecodedOutcome ThroughTable = Run(Object, F, StartCounter);
        std::memcpy(GNativeTable, GDecodedOriginal, sizeof(GDecodedOriginal));
        EXPECT_GT(GDecodedForwarded, 0) << Listing;
        EXPECT_TRUE(Decoded == ThroughTable)
            << Listing << "\ndecoded: code " << Decoded.Code << " value " << Decoded.Value << " counter "
            << Decoded.Counter << " heat " << Decoded.Heat << " discard " << Decoded.Discarded << " property "
            << Decoded.Property << " address " << static_cast<const void*>(Decoded.Address)
            << "\nthrough the table: code " << ThroughTable.Code << " value " << ThroughTable.Value
            << " counter " << ThroughTable.Counter << " heat " << ThroughTable.Heat << " discard "
            << ThroughTable.Discarded << " property " << ThroughTable.Property << " address "
            << static_cast<const void*>(ThroughTable.Address);
    }

    FCapturingOutput Log;
    FOutputDevice* SavedLog = nullptr;
    UClass* Class = nullptr;
    UIntProperty* Counter = nullptr;
    UFloatProperty* Heat = nullptr;
};
} // namespace decoded_form_test
using namespace decoded_form_test;

TEST_F(DecodedFormTest, BodiesRunAlikeDecodedAndThroughTheTable)
{
    // Twice3(X, Y, Z): X * 2 + Y - Z, and Weigh(F): F * 4 as an int word
    // read back as a float by the caller.
    UFunction* Mix = AddFunction(Class, "Mix");
    AddProperty<UIntProperty>(Mix, "X", CPF_Parm);
    AddProperty<UIntProperty>(Mix, "Y", CPF_Parm);
    AddProperty<UIntProperty>(Mix, "Z", CPF_Parm);
    AddProperty<UIntProperty>(Mix, "MixResult", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Mix,
                   "Return Native 147 Native 146 Native 144 LocalVariable X IntConstByte 2 EndFunctionParms "
                   "LocalVariable Y EndFunctionParms LocalVariable Z EndFunctionParms");
    UFunction* Scale = AddFunction(Class, "Scale");
    AddProperty<UFloatProperty>(Scale, "S", CPF_Parm);
    AddProperty<UFloatProperty>(Scale, "ScaleResult", CPF_Parm | CPF_ReturnParm);
    AddProperty<UFloatProperty>(Scale, "Kept");
    FinishFunction(Scale, "Let LocalVariable Kept Native 171 LocalVariable S FloatConst 4 EndFunctionParms "
                          "Return LocalVariable Kept");
    // Bump(): Counter += 5, a statement call whose value is let go.
    UFunction* Bump = AddFunction(Class, "Bump");
    AddProperty<UIntProperty>(Bump, "BumpResult", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Bump, "Native 161 InstanceVariable Counter IntConst 5 EndFunctionParms "
                         "Return InstanceVariable Counter");
    const char* Listings[] = {
        // Float arithmetic, assignments and comparisons, as values, as Let
        // values and as conditions, with a division by zero.
        "Let LocalVariable f FloatConst 0 Let LocalVariable i IntZero top: JumpIfNot @done Native 150 "
        "LocalVariable i IntConst 20 EndFunctionParms Let LocalVariable f Native 174 Native 171 "
        "LocalVariable f "
        "FloatConst 0.5 EndFunctionParms FloatConst 1.25 EndFunctionParms Let InstanceVariable Heat Native "
        "174 "
        "InstanceVariable Heat Native 172 LocalVariable f FloatConst 4 EndFunctionParms EndFunctionParms "
        "Native 163 LocalVariable i EndFunctionParms Jump @top done: Return LocalVariable f",
        "Let LocalVariable f FloatConst 3 Native 184 LocalVariable f FloatConst 1.5 EndFunctionParms "
        "Native 185 LocalVariable f FloatConst 0.25 EndFunctionParms Native 182 LocalVariable f FloatConst "
        "-2 "
        "EndFunctionParms Native 183 LocalVariable f FloatConst 0 EndFunctionParms Let InstanceVariable Heat "
        "LocalVariable f Native 183 InstanceVariable Heat FloatConst 8 EndFunctionParms Return IntOne",
        "Let LocalVariable f FloatConst 1 Let LocalVariable g FloatConst 2 JumpIfNot @a Native 176 "
        "LocalVariable "
        "f LocalVariable g EndFunctionParms Native 161 InstanceVariable Counter IntOne EndFunctionParms a: "
        "JumpIfNot @b Native 177 LocalVariable f LocalVariable g EndFunctionParms Native 161 "
        "InstanceVariable "
        "Counter IntConstByte 2 EndFunctionParms b: JumpIfNot @c Native 178 LocalVariable g LocalVariable g "
        "EndFunctionParms Native 161 InstanceVariable Counter IntConstByte 4 EndFunctionParms c: JumpIfNot "
        "@d "
        "Native 179 LocalVariable f LocalVariable g EndFunctionParms Native 161 InstanceVariable Counter "
        "IntConstByte 8 EndFunctionParms d: JumpIfNot @e Native 180 LocalVariable f FloatConst 1 "
        "EndFunctionParms Native 161 InstanceVariable Counter IntConstByte 16 EndFunctionParms e: Let "
        "LocalVariable i Native 181 LocalVariable f LocalVariable g EndFunctionParms Return LocalVariable i",
        // A comparison of a number that is none (0 / 0 gives 0 here, so the
        // operands are made from the bits of an int).
        "Let LocalVariable i IntConst 2143289344 Let LocalVariable f LocalVariable i Let LocalVariable j "
        "Native "
        "177 LocalVariable f FloatConst 1 EndFunctionParms Native 161 LocalVariable j Native 181 "
        "LocalVariable f "
        "LocalVariable f EndFunctionParms EndFunctionParms Native 161 LocalVariable j Native 179 "
        "LocalVariable f "
        "FloatConst 1 EndFunctionParms EndFunctionParms Return LocalVariable j",
        // Int division by zero, by -1 at the end of the range, and plainly.
        "Let LocalVariable i IntConst -2147483648 Let LocalVariable j Native 145 LocalVariable i IntConst -1 "
        "EndFunctionParms Native 161 LocalVariable j Native 145 IntConst 7 IntZero EndFunctionParms "
        "EndFunctionParms Return Native 146 LocalVariable j Native 145 IntConst -7 IntConstByte 2 "
        "EndFunctionParms EndFunctionParms",
        // A byte into an int local (its low byte only); ints returned as
        // values of a comparison.
        "Let LocalVariable i IntConst -1 Let LocalVariable i ByteConst 200 Return LocalVariable i",
        "Let LocalVariable i IntConstByte 3 Return Native 153 LocalVariable i IntConstByte 3 "
        "EndFunctionParms",
        // A condition that is a plain value, and a step in its place.
        "Let LocalVariable j IntConstByte 3 top: JumpIfNot @done LocalVariable j Native 164 LocalVariable j "
        "EndFunctionParms Native 165 InstanceVariable Counter EndFunctionParms Jump @top done: Return "
        "InstanceVariable Counter",
        // Direct calls: as values, with fewer arguments than parameters, as
        // statements, with calls as arguments, float results.
        "Let LocalVariable i FinalFunction Mix IntConstByte 5 IntOne IntConstByte 4 EndFunctionParms Return "
        "Native 146 LocalVariable i FinalFunction Mix IntConstByte 3 EndFunctionParms EndFunctionParms",
        "FinalFunction Bump EndFunctionParms Native 161 LocalVariable i FinalFunction Bump EndFunctionParms "
        "EndFunctionParms FinalFunction Mix FinalFunction Bump EndFunctionParms IntOne IntZero "
        "EndFunctionParms "
        "Return LocalVariable i",
        "Let LocalVariable j FinalFunction Mix FinalFunction Mix IntOne IntOne IntOne EndFunctionParms "
        "LocalVariable j InstanceVariable Counter EndFunctionParms Return LocalVariable j",
        "Let LocalVariable f FloatConst 1.5 Let InstanceVariable Heat FinalFunction Scale LocalVariable f "
        "EndFunctionParms Let LocalVariable g Native 174 FinalFunction Scale InstanceVariable Heat "
        "EndFunctionParms FloatConst 1 EndFunctionParms Return Native 180 LocalVariable g FloatConst 25 "
        "EndFunctionParms",
        // A statement left to the statement loop in the middle of a loop,
        // and a jump into it.
        "Let LocalVariable i IntZero top: JumpIfNot @done Native 150 LocalVariable i IntConstByte 4 "
        "EndFunctionParms Native 4002 InstanceVariable Counter EndFunctionParms Native 163 LocalVariable i "
        "EndFunctionParms Jump @top done: Return InstanceVariable Counter",
        // Returns of nothing, of a constant and of an instance variable.
        "Native 161 InstanceVariable Counter IntConst 9 EndFunctionParms Return ReturnNothing",
        "Let InstanceVariable Counter IntConst -3 Return ByteConst 250",
        "Let InstanceVariable Heat FloatConst 2.5 Return InstanceVariable Heat",
    };
    FinishClass(Class);
    UObject* Object = Spawn(Class, "Obj");
    s32 n = 0;
    for (const char* Listing : Listings)
        ExpectAlike(Object, Function("F" + std::to_string(n++), Listing), Listing, 11);
}

TEST_F(DecodedFormTest, ATableEntryReplacedAfterDecodingIsTheOneThatRuns)
{
    FinishClass(Class);
    UObject* Object = Spawn(Class, "Obj");
    UFunction* F =
        Function("Add", "Let LocalVariable f FloatConst 6 Let LocalVariable g Native 174 "
                        "LocalVariable f FloatConst 2 EndFunctionParms Let LocalVariable i IntConst 40 "
                        "Native 161 LocalVariable i IntConstByte 2 EndFunctionParms Let LocalVariable j "
                        "Native 146 LocalVariable i IntOne EndFunctionParms Let InstanceVariable Heat "
                        "LocalVariable g Return LocalVariable j");
    ASSERT_GT(appDecodeFunction(F), 0);
    FDecodedOutcome Out = Run(Object, F);
    EXPECT_EQ(Out.Value, 43);
    float Heat;
    std::memcpy(&Heat, &Out.Heat, 4);
    EXPECT_EQ(Heat, 8.0f);
    // Float add becomes multiply, int add-assign becomes subtract-assign, int
    // add becomes multiply: the form is not run while they differ.
    GNativeTable[174] = GDecodedOriginal[171];
    GNativeTable[161] = GDecodedOriginal[162];
    GNativeTable[146] = GDecodedOriginal[144];
    Out = Run(Object, F);
    std::memcpy(&Heat, &Out.Heat, 4);
    EXPECT_EQ(Out.Value, 38);
    EXPECT_EQ(Heat, 12.0f);
    std::memcpy(GNativeTable, GDecodedOriginal, sizeof(GDecodedOriginal));
    EXPECT_EQ(Run(Object, F).Value, 43);
}

TEST_F(DecodedFormTest, AFunctionLaidOutAgainIsDecodedAgain)
{
    FinishClass(Class);
    UObject* Object = Spawn(Class, "Obj");
    UFunction* F = AddFunction(Class, "Relaid");
    AddProperty<UIntProperty>(F, "RelaidResult", CPF_Parm | CPF_ReturnParm);
    UIntProperty* A = AddProperty<UIntProperty>(F, "RelaidA");
    UIntProperty* B = AddProperty<UIntProperty>(F, "RelaidB");
    FinishFunction(
        F, "Let LocalVariable RelaidA IntConst 5 Let LocalVariable RelaidB IntConst 7 Return Native 147 "
           "LocalVariable RelaidA LocalVariable RelaidB EndFunctionParms");
    ASSERT_GT(appDecodeFunction(F), 0);
    EXPECT_EQ(Run(Object, F).Value, -2);
    // A local put before A moves A and B on: the decoded places follow.
    const s32 OldA = A->Offset;
    UIntProperty* Pad = CreateObject<UIntProperty>(UIntProperty::StaticClass(), F, N("RelaidPad"), 0);
    Pad->Next = F->Children->Next;
    F->Children->Next = Pad;
    F->LayoutProperties(Ar, 1);
    F->ComputeParms();
    ASSERT_EQ(A->Offset, OldA + 4);
    alignas(16) u8 Locals[64] = {};
    FScriptFrame Frame(F, Object, Locals);
    s32 Value = 0;
    EXPECT_EQ(Object->RunScriptFunction(Frame, &Value), u32(NR_Value));
    EXPECT_EQ(Value, -2);
    s32 AtA, AtB, AtPad;
    std::memcpy(&AtA, Locals + A->Offset, 4);
    std::memcpy(&AtB, Locals + B->Offset, 4);
    std::memcpy(&AtPad, Locals + Pad->Offset, 4);
    EXPECT_EQ(AtA, 5);
    EXPECT_EQ(AtB, 7);
    EXPECT_EQ(AtPad, 0);
}

TEST_F(DecodedFormTest, DirectCallsKeepSingularFunctionsAndRecursion)
{
    // Fact(N): N <= 1 ? 1 : N * Fact(N - 1), a direct call of itself.
    UFunction* Fact = AddFunction(Class, "Fact");
    AddProperty<UIntProperty>(Fact, "N", CPF_Parm);
    AddProperty<UIntProperty>(Fact, "FactResult", CPF_Parm | CPF_ReturnParm);
    Symbols["Fact"] = Fact;
    FinishFunction(Fact,
                   "JumpIfNot @more Native 152 LocalVariable N IntOne EndFunctionParms Return IntOne "
                   "more: Return Native 144 LocalVariable N FinalFunction Fact Native 147 LocalVariable N "
                   "IntOne EndFunctionParms EndFunctionParms EndFunctionParms");
    // Once(): singular, calls itself once more (refused) and counts.
    UFunction* Once = AddFunction(Class, "Once", FUNC_Singular);
    AddProperty<UIntProperty>(Once, "OnceResult", CPF_Parm | CPF_ReturnParm);
    Symbols["Once"] = Once;
    FinishFunction(Once, "Native 165 InstanceVariable Counter EndFunctionParms FinalFunction Once "
                         "EndFunctionParms Return InstanceVariable Counter");
    FinishClass(Class);
    UObject* Object = Spawn(Class, "Obj");
    UFunction* F =
        Function("Caller", "Let LocalVariable i FinalFunction Fact IntConstByte 10 EndFunctionParms "
                           "FinalFunction Once EndFunctionParms FinalFunction Once EndFunctionParms "
                           "Return LocalVariable i");
    EXPECT_GT(appDecodeFunction(Fact), 0);
    EXPECT_GT(appDecodeFunction(F), 0);
    const FDecodedOutcome Out = Run(Object, F);
    EXPECT_EQ(Out.Value, 3628800);
    EXPECT_EQ(Out.Counter, 2); // each outer call counted once, its inner call refused
    EXPECT_EQ(Object->ObjectFlags & FUNC_Singular, 0u);
    ExpectAlike(Object, F, "Caller");
}

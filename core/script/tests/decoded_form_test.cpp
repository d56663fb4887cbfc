// The decoded form of function bodies: bodies run on it give the same value,
// variables, discarded result, interpreter globals and log as when every
// token they use goes through the native table (which leaves them to the
// statement loop); a native replaced in the table after the form was built,
// and a function laid out again, are followed; direct calls keep the call's
// rules (singular functions, recursion, arguments into zeroed parameters).
// The plain bodies run in both forms in script_forms_test.cpp.
#include "core/tests/support/script_form_fixture.h"

#include <cstring>
#include <string>
#include <vector>

using namespace script_forms;

namespace decoded_form_test
{
class DecodedFormTest : public ScriptFormTest<FDecodedForm>
{
};
} // namespace decoded_form_test
using namespace decoded_form_test;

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
    FOutcome Out = Run(Object, F);
    EXPECT_EQ(Out.Value, 43);
    float Heat;
    std::memcpy(&Heat, &Out.Heat, 4);
    EXPECT_EQ(Heat, 8.0f);
    // Float add becomes multiply, int add-assign becomes subtract-assign, int
    // add becomes multiply: the form is not run while they differ.
    GNativeTable[174] = GOriginal[171];
    GNativeTable[161] = GOriginal[162];
    GNativeTable[146] = GOriginal[144];
    Out = Run(Object, F);
    std::memcpy(&Heat, &Out.Heat, 4);
    EXPECT_EQ(Out.Value, 38);
    EXPECT_EQ(Heat, 12.0f);
    std::memcpy(GNativeTable, GOriginal, sizeof(GOriginal));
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
    const FOutcome Out = Run(Object, F);
    EXPECT_EQ(Out.Value, 3628800);
    EXPECT_EQ(Out.Counter, 2); // each outer call counted once, its inner call refused
    EXPECT_EQ(Object->ObjectFlags & FUNC_Singular, 0u);
    ExpectAlike(Object, F, "Caller");
}

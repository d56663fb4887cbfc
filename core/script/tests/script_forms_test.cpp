// Function bodies give the same outcome in each fast form (the tokens run
// in place, the decoded form) as when every token of the form goes through
// the native table (which leaves them to the statement loop): the same
// value, variables, discarded result, interpreter globals, log and faults.
#include "core/tests/support/script_form_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using namespace script_forms;

namespace
{
template <class TForm> class ScriptForms : public ScriptFormTest<TForm>
{
};
struct FFormName
{
    template <class TForm> static std::string GetName(int) { return TForm::kName; }
};
using FForms = ::testing::Types<FInPlaceForm, FDecodedForm>;
TYPED_TEST_SUITE(ScriptForms, FForms, FFormName);

// The bodies the in-place tokens were written for (the decoded form may
// decline some: a step on a constant, a jump out of the body), then those the
// decoded form was written for (it takes each; Counter starts at 11), run in
// both forms.
TYPED_TEST(ScriptForms, BodiesRunAlikeInTheFormAndThroughTheTable)
{
    UClass* Class = this->Class;
    // Twice3(X, Y, Z): X * 2 + Y - Z, and Weigh(F): F * 4 as an int word
    // read back as a float by the caller.
    UFunction* Mix = this->AddFunction(Class, "Mix");
    this->template AddProperty<UIntProperty>(Mix, "X", CPF_Parm);
    this->template AddProperty<UIntProperty>(Mix, "Y", CPF_Parm);
    this->template AddProperty<UIntProperty>(Mix, "Z", CPF_Parm);
    this->template AddProperty<UIntProperty>(Mix, "MixResult", CPF_Parm | CPF_ReturnParm);
    this->FinishFunction(
        Mix, "Return Native 147 Native 146 Native 144 LocalVariable X IntConstByte 2 EndFunctionParms "
             "LocalVariable Y EndFunctionParms LocalVariable Z EndFunctionParms");
    UFunction* Scale = this->AddFunction(Class, "Scale");
    this->template AddProperty<UFloatProperty>(Scale, "S", CPF_Parm);
    this->template AddProperty<UFloatProperty>(Scale, "ScaleResult", CPF_Parm | CPF_ReturnParm);
    this->template AddProperty<UFloatProperty>(Scale, "Kept");
    this->FinishFunction(Scale,
                         "Let LocalVariable Kept Native 171 LocalVariable S FloatConst 4 EndFunctionParms "
                         "Return LocalVariable Kept");
    // Bump(): Counter += 5, a statement call whose value is let go.
    UFunction* Bump = this->AddFunction(Class, "Bump");
    this->template AddProperty<UIntProperty>(Bump, "BumpResult", CPF_Parm | CPF_ReturnParm);
    this->FinishFunction(Bump, "Native 161 InstanceVariable Counter IntConst 5 EndFunctionParms "
                               "Return InstanceVariable Counter");
    // Counted loops and int steps first: F0, a loop to 10, is called below.
    const char* InPlaceListings[] = {
        // Counted loops with every comparison and every int step.
        "Let LocalVariable i IntZero top: JumpIfNot @done Native 150 LocalVariable i IntConst 10 "
        "EndFunctionParms "
        "Native 163 LocalVariable i EndFunctionParms Jump @top done: Return LocalVariable i",
        "Let LocalVariable i IntConstByte 9 top: JumpIfNot @done Native 151 LocalVariable i IntConstByte 2 "
        "EndFunctionParms Native 164 LocalVariable i EndFunctionParms Native 165 InstanceVariable Counter "
        "EndFunctionParms Jump @top done: Return InstanceVariable Counter",
        "top: JumpIfNot @done Native 152 InstanceVariable Counter IntConst -3 EndFunctionParms "
        "Native 166 InstanceVariable Counter EndFunctionParms Jump @top done: Return InstanceVariable "
        "Counter",
        "Let LocalVariable j IntConst 2147483647 JumpIfNot @small Native 153 LocalVariable j IntConst "
        "2147483647 "
        "EndFunctionParms Native 163 LocalVariable j EndFunctionParms small: Return LocalVariable j",
        "JumpIfNot @no Native 154 IntOne True EndFunctionParms JumpIfNot @no Native 155 IntZero False "
        "EndFunctionParms Return IntConst 5 no: Return IntConst 6",
        // Assignments, with their result left in the discard buffer.
        "Let LocalVariable i IntConst 40 Native 161 LocalVariable i IntConstByte 2 EndFunctionParms "
        "Native 162 InstanceVariable Counter IntConst 7 EndFunctionParms Return LocalVariable i",
        "Native 161 InstanceVariable Counter LocalVariable i EndFunctionParms Native 165 LocalVariable i "
        "EndFunctionParms Return LocalVariable i",
        // A step or assignment on a constant: no variable, a value still left.
        "Native 163 IntConst 5 EndFunctionParms Return IntZero",
        "Native 161 ByteConst 7 IntConst 5 EndFunctionParms Return IntOne",
        // Byte and float constants into their own variables, read as ints.
        "Let LocalVariable b ByteConst 200 Let LocalVariable f FloatConst 1.5 Return LocalVariable b",
        "Let LocalVariable f FloatConst -2.25 Return LocalVariable f",
        // Conditions that are not comparisons.
        "JumpIfNot @no LocalVariable i Return IntOne no: JumpIfNot @yes True Return IntConst 3 yes: Return "
        "IntConst 4",
        // Jumps out of the body stop it with a fault.
        "Jump 0x7FFF Return IntOne",
        "JumpIfNot 0x7FFF Native 150 IntOne IntZero EndFunctionParms Return IntOne",
        "Let LocalVariable i IntOne Native 163 LocalVariable i EndFunctionParms Return IntConstByte 250",
        // Calls (the first body, a loop to 10) as operands of a comparison and
        // of an assignment.
        "JumpIfNot @no Native 150 FinalFunction F0 EndFunctionParms IntConst 11 EndFunctionParms "
        "Native 161 LocalVariable i FinalFunction F0 EndFunctionParms EndFunctionParms "
        "Return LocalVariable i no: Return IntZero",
        // A call as a statement (the first body, a loop to 10): its value is let go.
        "FinalFunction F0 EndFunctionParms Native 165 InstanceVariable Counter EndFunctionParms "
        "FinalFunction "
        "F0 EndFunctionParms Return LocalVariable i",
        // Int multiply, add and subtract as a returned value (across the
        // wrap), as operands of a comparison and an assignment, nested, and
        // with a call as an operand.
        "Let LocalVariable i IntConst 46341 Return Native 144 LocalVariable i LocalVariable i "
        "EndFunctionParms",
        "Let InstanceVariable Counter IntConst 2147483647 Return Native 146 InstanceVariable Counter IntOne "
        "EndFunctionParms",
        "Let LocalVariable j IntConst -7 Return Native 147 IntConstByte 3 LocalVariable j EndFunctionParms",
        "Let LocalVariable i IntConstByte 4 JumpIfNot @no Native 150 Native 144 LocalVariable i IntConstByte "
        "3 "
        "EndFunctionParms Native 146 LocalVariable i IntConst 9 EndFunctionParms EndFunctionParms "
        "Native 161 InstanceVariable Counter Native 147 LocalVariable i IntConst 40 EndFunctionParms "
        "EndFunctionParms Return InstanceVariable Counter no: Return IntZero",
        "Return Native 146 Native 144 FinalFunction F0 EndFunctionParms IntConstByte 3 EndFunctionParms "
        "Native 147 IntZero IntOne EndFunctionParms EndFunctionParms",
        // Lets of one int or float variable from another (and from itself),
        // with the globals left as the last statement leaves them.
        "Let LocalVariable j IntConst 12 Let LocalVariable i IntOne Let LocalVariable i LocalVariable j "
        "Return IntOne",
        "Let InstanceVariable Counter IntConst -4 Let LocalVariable i InstanceVariable Counter "
        "Let InstanceVariable Counter LocalVariable i Return Native 146 LocalVariable i InstanceVariable "
        "Counter EndFunctionParms",
        "Let LocalVariable f FloatConst 2.5 Let LocalVariable f LocalVariable f Return IntZero",
    };
    const char* DecodedListings[] = {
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
    this->FinishClass(Class);
    UObject* Object = this->Spawn(Class, "Obj");
    s32 n = 0;
    for (const char* Listing : InPlaceListings)
        this->ExpectAlike(Object, this->Function("F" + std::to_string(n++), Listing), Listing, 0, false);
    for (const char* Listing : DecodedListings)
        this->ExpectAlike(Object, this->Function("F" + std::to_string(n++), Listing), Listing, 11);
}
} // namespace

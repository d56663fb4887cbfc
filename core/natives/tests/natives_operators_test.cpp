// Operators on bools, bytes, ints and floats, object and name comparisons
// and the math functions, run from byte code.
#include "core/base/runtime_helpers.h"
#include "core/natives/tests/natives_fixture.h"

#include <climits>
#include <cmath>
#include <vector>

namespace natives_operators_test
{
class OperatorNativesTest : public NativesTest
{
protected:
    void SetUp() override
    {
        NativesTest::SetUp();
        Small = AddProperty<UByteProperty>(Host, "Small");
        Count = AddProperty<UIntProperty>(Host, "Count");
        Real = AddProperty<UFloatProperty>(Host, "Real");
        Start();
    }
    UByteProperty* Small = nullptr;
    UIntProperty* Count = nullptr;
    UFloatProperty* Real = nullptr;
};

// A native call with its operands and EndFunctionParms.
std::string Call(s32 Native, const std::string& Operands)
{
    return "Native " + std::to_string(Native) + " " + Operands + " EndFunctionParms";
}
const std::string NaN = Call(193, "FloatConst -1"); // Sqrt(-1)
} // namespace natives_operators_test
using namespace natives_operators_test;

TEST_F(OperatorNativesTest, IntegerAndBoolResults)
{
    struct Case
    {
        s32 Native;
        std::string Operands;
        s32 Expected;
    } Cases[] = {
        {145, "IntConst 7 IntZero", 0}, // Divide_IntInt: by zero gives zero
        {145, "IntConst -7 IntConst 2", -3},
        {145, "IntConst 0x80000000 IntConst -1", INT_MIN}, // wraps instead of trapping
        {144, "IntConst 0x10000 IntConst 0x10000", 0},     // Multiply wraps
        {146, "IntConst 0x7fffffff IntOne", INT_MIN},
        {147, "IntConst 0x80000000 IntOne", INT_MAX},
        {143, "IntConst 0x80000000", INT_MIN},
        {141, "IntZero", -1},
        {148, "IntOne IntConst 33", 2}, // shift counts are taken modulo 32
        {149, "IntConst -8 IntOne", -4},
        {196, "IntConst -8 IntConst 28", 15},
        {156, "IntConst 12 IntConst 10", 8},
        {157, "IntConst 12 IntConst 10", 6},
        {158, "IntConst 12 IntConst 10", 14},
        {150, "IntConst -1 IntOne", 1}, // comparisons are signed
        {151, "IntConst -1 IntOne", 0},
        {152, "IntOne IntOne", 1},
        {153, "IntZero IntOne", 0},
        {154, "IntOne IntOne", 1},
        {155, "IntOne IntOne", 0},
        {249, "IntConst 3 IntConst 2", 2},           // Min
        {250, "IntConst 3 IntConst 2", 3},           // Max
        {251, "IntConst 5 IntConst 10 IntZero", 10}, // Clamp: the lower bound is tested first
        {251, "IntConst 15 IntZero IntConst 10", 10},
        {251, "IntConst 5 IntZero IntConst 10", 5},
        {167, "IntZero", 0}, // Rand
        {167, "IntConst -5", 0},
        {167, "IntOne", 0},
        {507, "IntZero IntConst 10 FloatConst 3 FloatConst 1", 3}, // DampInt
        {129, "IntZero", 1},                                       // Not_PreBool
        {129, "IntConst 2", 0},
        {242, "IntConst 2 IntOne", 1}, // bools compare by truth
        {243, "IntConst 2 IntOne", 0},
        {131, "IntConst 2 IntOne", 0},
        {131, "IntZero IntConst 5", 1},
        {114, "ObjectConst Obj ObjectConst Obj", 1},
        {119, "ObjectConst Obj NoObject", 1},
        {254, "NameConst Foo NameConst foo", 1},
        {255, "NameConst Foo NameConst Bar", 1},
        {176, "FloatConst 1 " + NaN, 0}, // Less, EqualEqual false with not-a-number
        {180, "FloatConst 1 " + NaN, 0},
        {177, "FloatConst 1 " + NaN, 1}, // Greater, NotEqual true
        {181, "FloatConst 1 " + NaN, 1},
        {179, "FloatConst 1 " + NaN, 1},
        {177, "FloatConst 2 FloatConst 1", 1},
        {178, "FloatConst 1 FloatConst 1", 1},
        {210, "FloatConst 1 FloatConst 1.00005", 1}, // ComplementEqual
        {210, "FloatConst 1 FloatConst 1.0002", 0},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(EvalInt(Call(C.Native, C.Operands)), C.Expected) << C.Native << " " << C.Operands;
}

TEST_F(OperatorNativesTest, FloatResults)
{
    const float Pi = std::acos(-1.0f);
    struct Case
    {
        s32 Native;
        const char* Operands;
        float Expected;
    } Cases[] = {
        {172, "FloatConst 1 FloatConst 0", 0.0f}, // Divide_FloatFloat
        {172, "FloatConst 1 FloatConst 4", 0.25f},
        {173, "FloatConst 7.5 FloatConst 2", 1.5f}, // Percent
        {170, "FloatConst 2 FloatConst 10", 1024.0f},
        {505, "FloatConst 2 FloatConst 10", 1024.0f},
        {171, "FloatConst 3 FloatConst -2", -6.0f},
        {174, "FloatConst 3 FloatConst -2", 1.0f},
        {175, "FloatConst 3 FloatConst -2", 5.0f},
        {186, "FloatConst -2", 2.0f},
        {194, "FloatConst 3", 9.0f},
        {193, "FloatConst 4", 2.0f},
        {191, "FloatConst 0", 1.0f},
        {192, "FloatConst 1", 0.0f},
        {500, "FloatConst 2", 0.0f}, // Acos clamps its operand
        {500, "FloatConst -3", Pi},
        {244, "FloatConst 3 FloatConst 2", 2.0f},               // FMin
        {245, "FloatConst 3 FloatConst 2", 3.0f},               // FMax
        {246, "FloatConst 5 FloatConst 10 FloatConst 0", 0.0f}, // FClamp: the upper bound wins
        {246, "FloatConst -5 FloatConst 0 FloatConst 10", 0.0f},
        {246, "FloatConst 5 FloatConst 0 FloatConst 10", 5.0f},
        {247, "FloatConst 0.25 FloatConst 4 FloatConst 8", 5.0f}, // Lerp
        {248, "FloatConst 0.5 FloatConst 0 FloatConst 10", 5.0f}, // Smerp
        {502, "FloatConst 0.5 FloatConst 0.3", 0.3f},             // BiasCurve(0.5, T) = T
        {504, "FloatConst 0.25 FloatConst 0.5", 0.0f},            // GainCurve: the branch follows Gain
        {504, "FloatConst 0.75 FloatConst 0.5", 0.5f},
        {506, "FloatConst 0 FloatConst 10 FloatConst 2 FloatConst 0.5", 1.0f}, // DampFloat
        {506, "FloatConst 0 FloatConst 0.5 FloatConst 2 FloatConst 0.5", 0.5f},
    };
    for (const Case& C : Cases)
    {
        EXPECT_NEAR(EvalFloat(Call(C.Native, C.Operands)), C.Expected, 1e-5f)
            << C.Native << " " << C.Operands;
    }
    // Negation flips the sign of zero too.
    EXPECT_TRUE(std::signbit(EvalFloat(Call(169, "FloatConst 0"))));
    // Damping a vector caps the move at the product of the factors.
    EXPECT_EQ(EvalText("PrimitiveCast 88 " + Call(508, "VectorConst 0 0 0 VectorConst 10 0 0 FloatConst 2 "
                                                       "FloatConst 0.5")),
              "1.00,0.00,0.00");
}

TEST_F(OperatorNativesTest, OutOperandsChangeTheirVariable)
{
    struct Case
    {
        s32 Native;
        UProperty* Variable;
        s32 Initial;
        const char* Operand; // empty for the steps
        s32 Result, After;
    } Cases[] = {
        {135, Small, 250, "ByteConst 10", 4, 4}, // AddEqual_ByteByte wraps
        {136, Small, 3, "ByteConst 5", 254, 254},
        {133, Small, 16, "ByteConst 16", 0, 0},
        {134, Small, 9, "ByteConst 0", 0, 0}, // by zero stores zero
        {134, Small, 9, "ByteConst 2", 4, 4},
        {137, Small, 255, "", 0, 0},
        {138, Small, 0, "", 255, 255},
        {139, Small, 255, "", 255, 0},
        {140, Small, 0, "", 0, 255},             // post-decrement gives the old value
        {159, Count, 7, "FloatConst 0.5", 3, 3}, // MultiplyEqual_IntFloat truncates
        {160, Count, 7, "FloatConst 0", 0, 0},
        {160, Count, -7, "FloatConst 2", -3, -3},
        {161, Count, INT_MAX, "IntOne", INT_MIN, INT_MIN},
        {162, Count, 5, "IntConst 7", -2, -2},
        {163, Count, 5, "", 6, 6},
        {164, Count, 5, "", 4, 4},
        {165, Count, 5, "", 5, 6},
        {166, Count, 5, "", 5, 4},
    };
    for (const Case& C : Cases)
    {
        if (C.Variable == Small)
            Var<u8>(Small) = u8(C.Initial);
        else
            Var<s32>(Count) = C.Initial;
        const std::string Target =
            C.Variable == Small ? "InstanceVariable Small " : "InstanceVariable Count ";
        EXPECT_EQ(EvalInt(Call(C.Native, Target + C.Operand)), C.Result) << C.Native;
        EXPECT_EQ(C.Variable == Small ? s32(Var<u8>(Small)) : Var<s32>(Count), C.After) << C.Native;
    }

    struct FloatCase
    {
        s32 Native;
        float Initial, Operand, After;
    } FloatCases[] = {{182, 3, 2, 6}, {183, 3, 0, 0}, {183, 3, 2, 1.5f}, {184, 3, 2, 5}, {185, 3, 2, 1}};
    for (const FloatCase& C : FloatCases)
    {
        Var<float>(Real) = C.Initial;
        const float Result =
            EvalFloat(Call(C.Native, "InstanceVariable Real FloatConst " + std::to_string(C.Operand)));
        EXPECT_EQ(Result, C.After) << C.Native;
        EXPECT_EQ(Var<float>(Real), C.After) << C.Native;
    }
}

TEST_F(OperatorNativesTest, ShortCircuitOperatorsSkipTheirSecondOperand)
{
    // B pre-increments Count and gives its new value, so whether it ran and
    // which word it left are both visible.
    const std::string B = Call(163, "InstanceVariable Count");
    auto Logic = [&](s32 Native, const char* A)
    {
        // The sum with 100 shows the code continues right after the operator.
        return EvalInt(Call(146, "Native " + std::to_string(Native) + " " + A + " Skip >e " + B +
                                     " EndFunctionParms e: IntConst 100"));
    };
    struct Case
    {
        s32 Native;
        const char* A;
        s32 Expected, CountAfter;
    } Cases[] = {
        {130, "True", 105, 5},  // AndAnd: B's word as written, not reduced to 1
        {130, "False", 100, 4}, // B not run
        {132, "True", 101, 4},  // OrOr: B not run
        {132, "False", 105, 5}, // B's word as written
    };
    for (const Case& C : Cases)
    {
        Var<s32>(Count) = 4;
        EXPECT_EQ(Logic(C.Native, C.A), C.Expected) << C.Native << " " << C.A;
        EXPECT_EQ(Var<s32>(Count), C.CountAfter) << C.Native << " " << C.A;
    }
}

TEST_F(OperatorNativesTest, RandomDrawsAreBoundedAndSeeded)
{
    // An empty range draws nothing from the generator.
    appRandInit(7);
    const s32 Next = appRand();
    appRandInit(7);
    EXPECT_EQ(EvalInt(Call(167, "IntZero")), 0);
    EXPECT_EQ(EvalInt(Call(167, "IntConst -5")), 0);
    EXPECT_EQ(appRand(), Next);

    // The seeded draws repeat from the same seed.
    std::vector<s32> First, Second;
    for (std::vector<s32>* Draws : {&First, &Second})
    {
        appRandInit(11);
        for (s32 i = 0; i < 20; i++)
        {
            const s32 Draw = EvalInt(Call(444, "IntConst 10"));
            EXPECT_TRUE(Draw >= 0 && Draw < 10) << Draw;
            Draws->push_back(Draw);
            const float Unit = EvalFloat("Native 445 EndFunctionParms");
            EXPECT_TRUE(Unit >= 0.0f && Unit < 1.0f) << Unit;
            Draws->push_back(s32(Unit * 1000000.0f));
        }
        for (s32 i = 0; i < 20; i++)
        {
            const s32 Draw = EvalInt(Call(167, "IntConst 6"));
            EXPECT_TRUE(Draw >= 0 && Draw < 6) << Draw;
        }
    }
    EXPECT_EQ(First, Second);
}

// Constants, object casts and primitive conversions run from byte code.
#include "core/natives/tests/natives_fixture.h"
#include "core/tests/support/fatal_check.h"

#include <climits>

namespace natives_conversions_test
{
// Each test writes short listings, lets the inherited Eval helpers run them as bodies of new
// functions of Host, and compares what comes back. Conversions are picked by number through Cast,
// with tables pairing operands and results. SetUp supplies the class symbols and the Host instance
// that those runs need; the registration test does without the fixture and looks at the global
// tables directly.
class ConversionNativesTest : public NativesTest
{
protected:
    void SetUp() override
    {
        NativesTest::SetUp();
        Symbols["ObjectClass"] = UObject::StaticClass();
        Symbols["PackageClass"] = UPackage::StaticClass();
        // Lays out Host, with no properties of its own, and spawns Obj, the object the Eval
        // helpers run on. The base SetUp has to come first because it makes Host.
        Start();
    }
    UObject* EvalObject(const std::string& Expression) { return Eval<UObject*, UObjectProperty>(Expression); }
};

// "PrimitiveCast <code> <operand>".
std::string Cast(s32 Code, const std::string& Operand)
{
    // Operand is itself a listing, so casts nest: Cast(88, Cast(77, X)) gives "PrimitiveCast 88
    // PrimitiveCast 77 X", and 88 converts what 77 produced.
    return "PrimitiveCast " + std::to_string(Code) + " " + Operand;
}
} // namespace natives_conversions_test
using namespace natives_conversions_test;

TEST_F(ConversionNativesTest, ConversionsToText)
{
    // Rotator parts are printed from their low 16 bits: -1 gives 65535, 65536 gives 0, and 70000
    // gives 70000 - 65536 = 4464.
    struct Case
    {
        s32 Code;
        // Owns its text because some rows take the temporary returned by Cast; a plain pointer
        // into that would dangle once the table is built.
        std::string Operand;
        const char* Expected;
    } Cases[] = {
        {82, "ByteConst 0", "0"},
        {82, "ByteConst 7", "7"},
        {82, "ByteConst 100", "100"},
        {82, "ByteConst 205", "205"},
        {83, "IntConst -12", "-12"},
        {84, "True", "True"},
        {84, "IntConst 2", "True"},
        {84, "False", "False"},
        {85, "FloatConst 1.5", "1.50"},
        {85, "FloatConst -0.25", "-0.25"},
        {86, "NoObject", "None"},
        {86, "ObjectConst Obj", "ScriptTests.Obj"},
        {87, "NameConst None", "None"},
        {87, "NameConst Hello", "Hello"},
        {88, "VectorConst 1 2.5 -0.25", "1.00,2.50,-0.25"},
        {89, "RotationConst -1 65536 70000", "65535,0,4464"},
        // Texts back into vectors and rotators; missing parts are 0.
        {88, Cast(77, "StringConst \"1.5,-2,3e1\""), "1.50,-2.00,30.00"},
        {88, Cast(77, "StringConst \"4\""), "4.00,0.00,0.00"},
        {89, Cast(78, "StringConst \"1,-2,3\""), "1,65534,3"},
        // Between vectors and rotators: straight ahead is no turn.
        {88, Cast(57, "RotationConst 0 0 0"), "1.00,0.00,0.00"},
        {89, Cast(80, "VectorConst 5 0 0"), "0,0,0"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(EvalText(Cast(C.Code, C.Operand)), C.Expected) << C.Code << " " << C.Operand;
    EXPECT_EQ(EvalText("StringConst \"abc\""), "abc");
}

TEST_F(ConversionNativesTest, ConversionsToNumbersAndBools)
{
    // Worked values: 300.7 truncates to 300 = 256 + 44, so the byte is 44; -1.5 truncates to -1,
    // whose low byte is 255. The text "300" ends at 44 the same way.
    struct Case
    {
        s32 Code;
        const char* Operand;
        s32 Expected;
    } Cases[] = {
        {67, "FloatConst 300.7", 44},     // FloatToByte: low 8 bits of the truncation
        {67, "FloatConst -1.5", 255},     //
        {67, "FloatConst 256", 0},        //
        {68, "FloatConst -2.7", -2},      // FloatToInt truncates toward zero
        {68, "FloatConst 1e10", INT_MAX}, // and saturates past the int range
        {68, "FloatConst -1e10", INT_MIN},
        {69, "FloatConst 0", 0},         // FloatToBool
        {69, "FloatConst -0.5", 1},      //
        {62, "IntConst -1", 1},          // IntToBool
        {61, "IntConst 0x1FF", 255},     // IntToByte
        {58, "ByteConst 200", 200},      // ByteToInt
        {59, "ByteConst 0", 0},          // ByteToBool
        {65, "IntConst 3", 1},           // BoolToInt takes bit 0
        {65, "IntConst 2", 0},           //
        {64, "IntConst 3", 1},           // BoolToByte
        {75, "StringConst \"TRUE\"", 1}, // StringToBool
        {75, "StringConst \"true\"", 1},
        {75, "StringConst \"False\"", 0},
        {75, "StringConst \"2\"", 1},
        {75, "StringConst \"0\"", 0},
        {75, "StringConst \"abc\"", 0},
        {74, "StringConst \"-42x\"", -42}, // StringToInt
        {73, "StringConst \"300\"", 44},   // StringToByte
        {72, "NameConst None", 0},         // NameToBool
        {72, "NameConst Hello", 1},
        {71, "NoObject", 0}, // ObjectToBool
        {71, "ObjectConst Obj", 1},
        {81, "RotationConst 65536 0 -65536", 0}, // RotatorToBool: whole turns count as none
        {81, "RotationConst 0 1 0", 1},
        {79, "VectorConst 0 0 0", 0}, // VectorToBool
        {79, "VectorConst 0 0 0.001", 1},
    };
    // EvalInt reads four bytes whatever the width of the result, out of a buffer zeroed before the
    // run.
    for (const Case& C : Cases)
        EXPECT_EQ(EvalInt(Cast(C.Code, C.Operand)), C.Expected) << C.Code << " " << C.Operand;

    // Kept apart because these results must be read as float bits. 16777217 is 2^24 + 1, which a
    // float cannot hold; the tie rounds to the even neighbour 16777216.
    struct FloatCase
    {
        s32 Code;
        const char* Operand;
        float Expected;
    } FloatCases[] = {
        {60, "ByteConst 255", 255.0f},
        {63, "IntConst 16777217", 16777216.0f},
        {66, "True", 1.0f},
        {76, "StringConst \"2.5\"", 2.5f},
    };
    for (const FloatCase& C : FloatCases)
        EXPECT_EQ(EvalFloat(Cast(C.Code, C.Operand)), C.Expected) << C.Code << " " << C.Operand;
}

// DynamicCast tests the class of its object, while MetaCast takes the object itself as a class and
// tests that. A failed cast yields null. The two differ on a none class: DynamicCast lets the
// object through, MetaCast gives null.
TEST_F(ConversionNativesTest, ObjectCasts)
{
    struct Case
    {
        const char* Expression;
        bool PassesObject;
    } Cases[] = {
        {"DynamicCast Host ObjectConst Obj", true},
        {"DynamicCast ObjectClass ObjectConst Obj", true},
        {"DynamicCast PackageClass ObjectConst Obj", false},
        {"DynamicCast None ObjectConst Obj", true}, // no class passes any object
    };
    for (const Case& C : Cases)
        EXPECT_EQ(EvalObject(C.Expression), C.PassesObject ? Obj : nullptr) << C.Expression;
    EXPECT_EQ(EvalObject("DynamicCast None NoObject"), nullptr);

    struct MetaCase
    {
        const char* Expression;
        UObject* Expected;
    } MetaCases[] = {
        {"MetaCast ObjectClass ObjectConst Host", Host},
        {"MetaCast Host ObjectConst Host", Host},
        {"MetaCast PackageClass ObjectConst Host", nullptr},
        {"MetaCast Host ObjectConst Obj", nullptr}, // not a class
        {"MetaCast None ObjectConst Host", nullptr},
    };
    for (const MetaCase& C : MetaCases)
        EXPECT_EQ(EvalObject(C.Expression), C.Expected) << C.Expression;
}

TEST(ScalarNativeRegistration, EveryNumberIsTakenOnce)
{
    EXPECT_EQ(GDuplicateNativeIndex[0], 0);
    EXPECT_EQ(GDuplicateNativeIndex[1], 0);
    // Bound by name as script functions are.
    Native* Found = UObject::FindNative("intUObjectexecStringToBool");
    // Has to end the test on null, since the next check dereferences Found.
    ASSERT_NE(Found, nullptr);
    EXPECT_TRUE(*Found == GCastTable[75]);
    EXPECT_FALSE(GCastTable[70] == GCastTable[75]); // code 70 stays empty
}

TEST_F(ConversionNativesTest, StringAndWideConstants)
{
    // A string constant without its terminator inside the code stops the
    // function instead of running past the end.
    u32 Code;
    // 65 and 66 are two characters with no zero after them. No value gets written, so the 0 is
    // what the cleared result buffer held.
    EXPECT_EQ(EvalInt("Raw 0x1F Raw 65 Raw 66", &Code), 0);
    EXPECT_NE(Code, u32(NR_TextPointer));

    // While Halt lives, a fatal check throws FFatalCheckFailed, which lets the test observe the
    // stop and carry on.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(EvalInt("Raw 0x34"), FFatalCheckFailed);
}

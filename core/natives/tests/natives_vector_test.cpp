// Vector and rotator natives run from byte code: arithmetic and its zero
// cases, compound assignments, the frames a rotator gives, frame inversion,
// rotator arithmetic and the random draws.
#include "core/math/engine_math.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/script_fixture.h"

#include <cmath>
#include <string>

// The case tables write vectors as their three components.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace natives_vector_test
{
// Operands live in instance variables of one object: vectors A, B, C, D,
// rotators R, Q, a frame F.
class VectorNativesTest : public ScriptTest
{
protected:
    // The three structures are laid out before the holder class is built, because its members are
    // typed by them. The objects of a test live in this one instance, so a test sets its operands
    // before a run and reads changed variables afterwards.
    void SetUp() override
    {
        ScriptTest::SetUp();
        UStruct* Vector = MakeStruct("Vector");
        for (const char* Name : {"X", "Y", "Z"})
            AddProperty<UFloatProperty>(Vector, Name);
        // The second argument of 1 asks for a full layout: offsets are assigned afresh and the
        // size is summed from the fields. A value of 0 would link the fields but keep the offsets
        // they already had.
        Vector->LayoutProperties(Ar, 1);
        UStruct* Rotator = MakeStruct("Rotator");
        for (const char* Name : {"Pitch", "Yaw", "Roll"})
            AddProperty<UIntProperty>(Rotator, Name);
        Rotator->LayoutProperties(Ar, 1);
        UStruct* Coords = MakeStruct("Coords");
        for (const char* Name : {"Origin", "XAxis", "YAxis", "ZAxis"})
            AddProperty<UStructProperty>(Coords, Name)->Struct = Vector;
        // Coords holds members of a structure named Vector, which NeedsVectorAlignment finds in
        // its name list, so this layout marks Coords as vector aligned and rounds its size up to
        // 16 bytes.
        Coords->LayoutProperties(Ar, 1);

        Class = MakeClass("Holder");
        for (const char* Name : {"A", "B", "C", "D"})
            Vectors[Name[0] - 'A'] = Member(Name, Vector);
        Rot = Member("R", Rotator);
        Rot2 = Member("Q", Rotator);
        Frame = Member("F", Coords);
        // The names come from counting up from 'I', giving I, J and K.
        for (s32 i = 0; i < 3; i++)
            Ints[i] = AddProperty<UIntProperty>(Class, std::string(1, char('I' + i)).c_str());
        FinishClass(Class);
        Object = Spawn(Class, "Obj");
    }

    UStruct* MakeStruct(const char* Name)
    {
        UStruct* S = CreateObject<UStruct>(UStruct::StaticClass(), Pkg, N(Name), 0);
        Symbols[Name] = S;
        return S;
    }
    // Struct is filled in here, ahead of the class layout, because LayoutProperties asks the
    // structure of such a member whether it needs 16-byte alignment.
    UStructProperty* Member(const char* Name, UStruct* Type)
    {
        UStructProperty* P = AddProperty<UStructProperty>(Class, Name);
        P->Struct = Type;
        return P;
    }
    // Views the object's memory at the property's offset as a T. Nothing checks the type, so T has
    // to match what the caller means to store there, and the offset is only meaningful once SetUp
    // has laid out the class and spawned the object.
    template <class T> T& At(UProperty* P)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<u8*>(Object) + P->Offset);
    }
    // Name has to be a letter from 'A' to 'D'; it is turned into an index without a range check,
    // so 'C' reads Vectors[2].
    FVector& Vec(char Name) { return At<FVector>(Vectors[Name - 'A']); }

    // Runs a function body on the object; Result receives its return value.
    u32 Run(const std::string& Listing, void* Result)
    {
        // The running number gives each body a function name of its own, F0, F1 and so on, so one
        // test can run many listings on the same class.
        UFunction* F = AddFunction(Class, ("F" + std::to_string(Functions++)).c_str());
        FinishFunction(F, Listing.c_str());
        // The bodies used here declare no locals, so a small zeroed block aligned for vectors is
        // enough for the frame.
        alignas(16) u8 Locals[16] = {};
        FScriptFrame Stack(F, Object, Locals);
        return Object->RunScriptFunction(Stack, Result);
    }
    // Wraps the expression in a Return, runs it and copies the first sizeof(T) bytes of the result
    // out. T must fit the 64-byte buffer and match what the expression delivers, since the bytes
    // are not converted.
    template <class T> T Eval(const std::string& Expression)
    {
        alignas(16) u8 Result[64];
        // The fill makes bytes that a native leaves unwritten visible: they come back as 0xCD
        // instead of a zero that might pass for a correct result.
        std::memset(Result, 0xCD, sizeof(Result));
        EXPECT_EQ(Run("Return " + Expression, Result), u32(NR_Value)) << Expression;
        T Value;
        std::memcpy(static_cast<void*>(&Value), Result, sizeof(T));
        return Value;
    }
    // Native N on the listed operands.
    static std::string Call(s32 Native, const std::string& Operands)
    {
        // Call(225, "InstanceVariable A") yields "Native 225 InstanceVariable A EndFunctionParms".
        // The closing token ends the operand list, so calls can be nested as operands of other
        // calls.
        return "Native " + std::to_string(Native) + " " + Operands + " EndFunctionParms";
    }

    UClass* Class = nullptr;
    // Indexed by the member's letter minus 'A'.
    UStructProperty* Vectors[4] = {};
    UStructProperty *Rot = nullptr, *Rot2 = nullptr, *Frame = nullptr;
    UIntProperty* Ints[3] = {}; // I, J, K, one after the other
    UObject* Object = nullptr;
    // Counts the functions added so far and supplies the next name in Run.
    s32 Functions = 0;
};

// An absolute tolerance per component, suited to the small values used in these tests.
constexpr float kTolerance = 1e-5f;

// Compares X, Y and Z only. W is left out, so a test that cares about the fourth component checks
// it separately.
void ExpectVector(const FVector& Got, const FVector& Want, const std::string& What)
{
    EXPECT_NEAR(Got.X, Want.X, kTolerance) << What;
    EXPECT_NEAR(Got.Y, Want.Y, kTolerance) << What;
    EXPECT_NEAR(Got.Z, Want.Z, kTolerance) << What;
}

// The axes of a rotator written out from their definition.
struct FAxes
{
    FVector F, Rt, U;
};
// Computes the expected axes independently of the natives under test. For a yaw of 16384 the sine
// is 1 and the cosine 0, so F is (0, 1, 0), Rt is (-1, 0, 0) and U stays (0, 0, 1).
FAxes AxesOf(const FRotator& R)
{
    // A full turn is 65536 units here, so 16384 units become about 1.5708 radians, a quarter turn.
    auto Radians = [](s32 Units) { return float(Units) * 2.0f * 3.1415925f / 65536.0f; };
    const float P = Radians(R.Pitch), Y = Radians(R.Yaw), Rl = Radians(R.Roll);
    const float SP = std::sin(P), CP = std::cos(P), SY = std::sin(Y), CY = std::cos(Y), SR = std::sin(Rl),
                CR = std::cos(Rl);
    return {{CP * CY, CP * SY, SP, 0},
            {SR * SP * CY - CR * SY, SR * SP * SY + CR * CY, -SR * CP, 0},
            {-(CR * SP * CY + SR * SY), SR * CY - CR * SP * SY, CR * CP, 0}};
}
} // namespace natives_vector_test
using namespace natives_vector_test;

TEST_F(VectorNativesTest, ArithmeticAndFunctionsIncludingTheirZeroCases)
{
    // Second is empty for natives with one operand, and B is then unused. The mirror case uses a
    // normal of length 2 on purpose: the result (1, 1, 0) only comes out if the normal is brought
    // to unit length first. A normal of zero leaves the vector unchanged.
    struct Case
    {
        const char* What;
        s32 Native;
        FVector A, B;
        const char* Second; // operand after A: "B" or a float constant
        FVector Want;
    } Cases[] = {
        {"add", 215, {1, 2, 3}, {4, 5, 6}, "B", {5, 7, 9}},
        {"subtract", 216, {1, 2, 3}, {4, 5, 6}, "B", {-3, -3, -3}},
        {"multiply components", 296, {1, 2, 3}, {4, 5, -6}, "B", {4, 10, -18}},
        {"cross", 220, {1, 0, 0}, {0, 1, 0}, "B", {0, 0, 1}},
        {"times float", 212, {1, -2, 3}, {}, "FloatConst 2", {2, -4, 6}},
        {"divide by float", 214, {1, -2, 3}, {}, "FloatConst 4", {0.25f, -0.5f, 0.75f}},
        {"divide by zero", 214, {1, -2, 3}, {}, "FloatConst 0", {0, 0, 0}},
        {"negate", 211, {1, -2, 3}, {}, "", {-1, 2, -3}},
        {"normal", 226, {3, 0, 4}, {}, "", {0.6f, 0, 0.8f}},
        {"normal of zero", 226, {0, 0, 0}, {}, "", {0, 0, 0}},
        {"normal below threshold", 226, {0, 0, 0.0002f}, {}, "", {0, 0, 0}},
        {"mirror", 300, {1, -1, 0}, {0, 2, 0}, "B", {1, 1, 0}},
        {"mirror by zero normal", 300, {1, -1, 0}, {0, 0, 0}, "B", {1, -1, 0}},
    };
    for (const Case& C : Cases)
    {
        Vec('A') = C.A;
        Vec('B') = C.B;
        const std::string Operands = std::string("InstanceVariable A ") +
                                     (std::string(C.Second) == "B" ? "InstanceVariable B" : C.Second);
        const FVector Got = Eval<FVector>(Call(C.Native, Operands));
        ExpectVector(Got, C.Want, C.What);
        // Eval fills its buffer with 0xCD, so a native that wrote only twelve bytes would leave a
        // non-zero W here.
        EXPECT_EQ(Got.W, 0.0f) << C.What; // written as a whole quad
    }
    // Float * vector takes its operands the other way round.
    Vec('A') = {1, 2, 3};
    ExpectVector(Eval<FVector>(Call(213, "FloatConst 3 InstanceVariable A")), {3, 6, 9}, "float times");

    // The values are chosen for exact results: the dot product is 2 + 0 - 2 = 0, the squared
    // length is 1 + 4 + 4 = 9 and the length is 3.
    Vec('A') = {1, 2, 2};
    Vec('B') = {2, 0, -1};
    EXPECT_FLOAT_EQ(Eval<float>(Call(219, "InstanceVariable A InstanceVariable B")), 0.0f);
    EXPECT_FLOAT_EQ(Eval<float>(Call(225, "InstanceVariable A")), 3.0f);
    EXPECT_FLOAT_EQ(Eval<float>(Call(228, "InstanceVariable A")), 9.0f);
    // Truth values are read as a whole u32, so a native that set just the low byte would fail
    // against the 0xCD fill.
    EXPECT_EQ(Eval<u32>(Call(217, "InstanceVariable A InstanceVariable A")), 1u);
    EXPECT_EQ(Eval<u32>(Call(218, "InstanceVariable A InstanceVariable A")), 0u);
    // A difference of about 0.0001 in one component must already make the vectors unequal.
    Vec('B') = {1, 2, 2.0001f};
    EXPECT_EQ(Eval<u32>(Call(217, "InstanceVariable A InstanceVariable B")), 0u);
    EXPECT_EQ(Eval<u32>(Call(218, "InstanceVariable A InstanceVariable B")), 1u);
}

// Byte code may hand a vector operator an int variable: the operator reads
// the variable's four bytes and zeros, not the variables that follow it.
TEST_F(VectorNativesTest, AVectorOperandNamingAnIntReadsOnlyThatInt)
{
    ASSERT_EQ(Ints[1]->Offset, Ints[0]->Offset + 4);
    ASSERT_EQ(Ints[2]->Offset, Ints[0]->Offset + 8);
    for (s32 i = 0; i < 3; i++)
        At<float>(Ints[i]) = i == 0 ? 2.0f : 3.0f;
    EXPECT_FLOAT_EQ(Eval<float>(Call(228, "InstanceVariable I")), 4.0f);
    ExpectVector(Eval<FVector>(Call(214, "InstanceVariable I FloatConst 2")), {1, 0, 0}, "divide");
    // A vector variable is still read whole.
    Vec('A') = {2, 3, 3};
    EXPECT_FLOAT_EQ(Eval<float>(Call(228, "InstanceVariable A")), 22.0f);
}

TEST_F(VectorNativesTest, CompoundAssignmentsChangeTheVariableAndDeliverNothing)
{
    struct Case
    {
        s32 Native;
        const char* Second;
        FVector Want;
    } Cases[] = {
        {221, "FloatConst 2", {2, -4, 6}},
        {222, "FloatConst 2", {0.5f, -1, 1.5f}},
        {222, "FloatConst 0", {0, 0, 0}},
        {223, "InstanceVariable B", {11, 18, 33}},
        {224, "InstanceVariable B", {-9, -22, -27}},
        {297, "InstanceVariable B", {10, -40, 90}},
    };
    for (const Case& C : Cases)
    {
        // The natives change A in place, so both operands are set again for each case.
        Vec('A') = {1, -2, 3};
        Vec('B') = {10, 20, 30};
        alignas(16) u8 Result[16];
        std::memset(Result, 0xCD, sizeof(Result));
        EXPECT_EQ(Run("Return " + Call(C.Native, std::string("InstanceVariable A ") + C.Second), Result),
                  u32(NR_NoValue));
        ExpectVector(Vec('A'), C.Want, "native " + std::to_string(C.Native));
        // The fill must survive untouched: a compound native reports NR_NoValue and leaves the
        // caller's result buffer alone.
        for (u8 Byte : Result)
            ASSERT_EQ(Byte, 0xCD) << "native " << C.Native << " wrote a result";
    }
    // A result written over an operand's own variable uses the operand's old value.
    Vec('A') = {1, 2, 3};
    Run("Let InstanceVariable A " + Call(215, "InstanceVariable A InstanceVariable A") +
            " Return ReturnNothing",
        GDiscardResult);
    ExpectVector(Vec('A'), {2, 4, 6}, "A = A + A");

    // Operands are used in place: a variable that a later operand changes is
    // read with the change (the compound form delivers no value, so zeros).
    Vec('A') = {1, 2, 3};
    Vec('B') = {10, 20, 30};
    // The inner call turns A into (11, 22, 33) and counts as zero itself, so the sum is (11, 22,
    // 33). Had the first operand been copied before the inner call ran, the sum would be (1, 2,
    // 3).
    ExpectVector(
        Eval<FVector>(Call(215, "InstanceVariable A " + Call(223, "InstanceVariable A InstanceVariable B"))),
        {11, 22, 33}, "A + (A += B)");
    At<FRotator>(Rot) = {1, 2, 3};
    At<FRotator>(Rot2) = {10, 20, 30};
    EXPECT_EQ(
        Eval<FRotator>(Call(316, "InstanceVariable R " + Call(318, "InstanceVariable R InstanceVariable Q"))),
        (FRotator{11, 22, 33}));
}

TEST_F(VectorNativesTest, RotatorsTurnVectorsAndFramesAsTheirAxesSay)
{
    // No turn, a quarter turn about each axis alone, and one mixed rotation in which all three
    // angles contribute, so that swapped axes or signs show up.
    const FRotator Rotations[] = {
        {0, 0, 0}, {0, 16384, 0}, {16384, 0, 0}, {0, 0, 16384}, {3000, -7000, 12000}};
    for (const FRotator& R : Rotations)
    {
        const std::string What =
            std::to_string(R.Pitch) + "," + std::to_string(R.Yaw) + "," + std::to_string(R.Roll);
        const FAxes Want = AxesOf(R);
        At<FRotator>(Rot) = R;

        // Native 229 delivers through its operands: A, B and C receive the three axes, which is
        // why the call's own result is discarded.
        Run("Return " +
                Call(229, "InstanceVariable R InstanceVariable A InstanceVariable B InstanceVariable C"),
            GDiscardResult);
        ExpectVector(Vec('A'), Want.F, "GetAxes X " + What);
        ExpectVector(Vec('B'), Want.Rt, "GetAxes Y " + What);
        ExpectVector(Vec('C'), Want.U, "GetAxes Z " + What);

        Run("Return " +
                Call(230, "InstanceVariable R InstanceVariable A InstanceVariable B InstanceVariable C"),
            GDiscardResult);
        // The second native gives the transpose: A collects the X components of the three axes, B
        // the Y components and C the Z components.
        ExpectVector(Vec('A'), {Want.F.X, Want.Rt.X, Want.U.X}, "GetUnAxes X " + What);
        ExpectVector(Vec('B'), {Want.F.Y, Want.Rt.Y, Want.U.Y}, "GetUnAxes Y " + What);
        ExpectVector(Vec('C'), {Want.F.Z, Want.Rt.Z, Want.U.Z}, "GetUnAxes Z " + What);

        const FVector V{1, 2, 3, 0};
        Vec('D') = V;
        // The two operators undo each other. This one takes the dot product of the vector with
        // each axis, giving its components in the rotated frame; the next one sums the axes
        // weighted by those components.
        ExpectVector(Eval<FVector>(Call(275, "InstanceVariable D InstanceVariable R")),
                     {V.Dot(Want.F), V.Dot(Want.Rt), V.Dot(Want.U)}, "<< " + What);
        ExpectVector(Eval<FVector>(Call(276, "InstanceVariable D InstanceVariable R")),
                     Want.F * V.X + Want.Rt * V.Y + Want.U * V.Z, ">> " + What);

        // DivCoordsByRotator in place: every vector v becomes v.X F + v.Y Rt + v.Z U.
        At<FCoords>(Frame) = {{1, 2, 3, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        Run("Return " + Call(806, "InstanceVariable F InstanceVariable R"), GDiscardResult);
        const FCoords Got = At<FCoords>(Frame);
        // The origin (1, 2, 3) turns into F + 2 Rt + 3 U, while the unit axes turn into F, Rt and
        // U themselves.
        ExpectVector(Got.Origin, Want.F * 1.0f + Want.Rt * 2.0f + Want.U * 3.0f, "div origin " + What);
        ExpectVector(Got.XAxis, Want.F, "div X " + What);
        ExpectVector(Got.YAxis, Want.Rt, "div Y " + What);
        ExpectVector(Got.ZAxis, Want.U, "div Z " + What);

        // The inverse of a rotation frame is its transpose.
        Vec('A') = Want.F;
        // Native 227 overwrites the three vectors it inverts, so the axes are loaded again before
        // each native that takes them.
        Vec('B') = Want.Rt;
        Vec('C') = Want.U;
        Run("Return " + Call(227, "InstanceVariable A InstanceVariable B InstanceVariable C"),
            GDiscardResult);
        ExpectVector(Vec('A'), {Want.F.X, Want.Rt.X, Want.U.X}, "invert X " + What);
        ExpectVector(Vec('B'), {Want.F.Y, Want.Rt.Y, Want.U.Y}, "invert Y " + What);
        ExpectVector(Vec('C'), {Want.F.Z, Want.Rt.Z, Want.U.Z}, "invert Z " + What);

        // OrthoRotation gives the rotator back (pitch inside a quarter turn).
        Vec('A') = Want.F;
        Vec('B') = Want.Rt;
        Vec('C') = Want.U;
        const FRotator Back =
            Eval<FRotator>(Call(719, "InstanceVariable A InstanceVariable B InstanceVariable C")).Normalize();
        // At a pitch of a quarter turn the cosine of the pitch is zero, and the axes depend only
        // on the difference of roll and yaw. The two angles cannot be told apart from the frame,
        // so nothing is compared.
        if (R.Pitch != 16384)
        {
            // Two units of slack absorb the float rounding on the way through the axes and back to
            // integers.
            EXPECT_NEAR(Back.Pitch, R.Pitch, 2) << What;
            EXPECT_NEAR(Back.Yaw, FRotator::NormalizeAxis(R.Yaw), 2) << What;
            EXPECT_NEAR(Back.Roll, R.Roll, 2) << What;
        }
    }
    // The listed quarter-turn yaw, written out.
    At<FRotator>(Rot) = {0, 16384, 0};
    Vec('D') = {1, 0, 0};
    ExpectVector(Eval<FVector>(Call(275, "InstanceVariable D InstanceVariable R")), {0, -1, 0}, "<< yaw");
    ExpectVector(Eval<FVector>(Call(276, "InstanceVariable D InstanceVariable R")), {0, 1, 0}, ">> yaw");
}

TEST_F(VectorNativesTest, InvertUsesCofactorsAndTakesAZeroDeterminantAsOne)
{
    // In the diagonal case the determinant is 64, so the first entry is 4 * 8 / 64 = 0.5. In the
    // singular case the vectors are the rows (1, 0, 0), (2, 0, 0) and (0, 0, 1); the only
    // cofactors that are not zero are -2 and 1, and both land in the second row of the adjugate.
    struct Case
    {
        FVector X, Y, Z, WantX, WantY, WantZ;
    } Cases[] = {
        {{2, 0, 0}, {0, 4, 0}, {0, 0, 8}, {0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.125f}},
        {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 0}, {0, 1, 0}, {0, 0, 1}},
        // Singular: determinant 0 counts as 1, leaving the adjugate.
        {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {0, 0, 0}, {-2, 1, 0}, {0, 0, 0}},
    };
    for (const Case& C : Cases)
    {
        Vec('A') = C.X;
        Vec('B') = C.Y;
        Vec('C') = C.Z;
        Run("Return " + Call(227, "InstanceVariable A InstanceVariable B InstanceVariable C"),
            GDiscardResult);
        ExpectVector(Vec('A'), C.WantX, "X");
        ExpectVector(Vec('B'), C.WantY, "Y");
        ExpectVector(Vec('C'), C.WantZ, "Z");
    }
}

TEST_F(VectorNativesTest, DirectionsToRotatorsCountTheirOwnUnits)
{
    // Yaw and pitch at 65535 units a turn, truncated; roll always 0.
    struct Case
    {
        FVector V;
        FRotator Want;
    } Cases[] = {
        {{1, 0, 0}, {0, 0, 0}},     {{0, 1, 0}, {0, 16383, 0}},   {{1, 1, 0}, {0, 8191, 0}},
        {{0, 0, 1}, {16383, 0, 0}}, {{0, -1, 0}, {0, -16383, 0}}, {{-1, 0, -1}, {-8191, 32767, 0}},
    };
    for (const Case& C : Cases)
    {
        // Called directly in C++, without byte code. A quarter turn is 65535 / 4 = 16383.75 and
        // gives 16383, and the negative one gives -16383, so the fraction is dropped towards zero.
        // The axes above count 65536 units a turn instead.
        const FRotator Got = C.V.ToRotator();
        EXPECT_EQ(Got, C.Want) << C.V.X << "," << C.V.Y << "," << C.V.Z << " gave " << Got.Pitch << ","
                               << Got.Yaw << "," << Got.Roll;
    }
}

TEST_F(VectorNativesTest, RotatorArithmeticWrapsTruncatesAndNormalizes)
{
    // Normalizing brings an angle into -32768 to 32767, so 40000 becomes 40000 - 65536 = -25536.
    // Scaling drops fractions towards zero, 1.5 to 1 and -1.5 to -1. Addition wraps at 32 bits but
    // does not normalize: 65536 + 65536 stays 131072.
    struct Case
    {
        const char* What;
        s32 Native;
        FRotator A, B;
        const char* Second;
        FRotator Want;
    } Cases[] = {
        {"normalize", 807, {40000, -40000, 65536}, {}, "", {-25536, 25536, 0}},
        {"normalize half turn", 807, {32768, 32767, -32768}, {}, "", {-32768, 32767, -32768}},
        {"times half", 287, {100, 200, 300}, {}, "FloatConst 0.5", {50, 100, 150}},
        {"times half truncates", 287, {3, -3, 0}, {}, "FloatConst 0.5", {1, -1, 0}},
        {"divide", 289, {100, -200, 7}, {}, "FloatConst 2", {50, -100, 3}},
        {"divide by zero", 289, {100, -200, 7}, {}, "FloatConst 0", {0, 0, 0}},
        {"add wraps", 316, {0x7FFFFFFF, 1, 65536}, {1, 2, 65536}, "Q", {s32(0x80000000u), 3, 131072}},
        {"subtract", 317, {0, 1, 2}, {1, 1, 1}, "Q", {-1, 0, 1}},
    };
    for (const Case& C : Cases)
    {
        At<FRotator>(Rot) = C.A;
        At<FRotator>(Rot2) = C.B;
        const std::string Second = std::string(C.Second) == "Q" ? "InstanceVariable Q" : C.Second;
        EXPECT_EQ(Eval<FRotator>(Call(C.Native, "InstanceVariable R " + Second)), C.Want) << C.What;
    }
    At<FRotator>(Rot) = {100, 200, 300};
    EXPECT_EQ(Eval<FRotator>(Call(288, "FloatConst 0.5 InstanceVariable R")), (FRotator{50, 100, 150}));

    // 65536 is a full turn and points the same way as 0, yet the comparison goes by the stored
    // numbers and finds the two rotators different.
    At<FRotator>(Rot) = {65536, 0, 0};
    At<FRotator>(Rot2) = {0, 0, 0};
    EXPECT_EQ(Eval<u32>(Call(142, "InstanceVariable R InstanceVariable Q")), 0u);
    EXPECT_EQ(Eval<u32>(Call(203, "InstanceVariable R InstanceVariable Q")), 1u);
    EXPECT_EQ(Eval<u32>(Call(142, "InstanceVariable R InstanceVariable R")), 1u);

    // Compound forms change the variable and deliver nothing.
    struct Compound
    {
        s32 Native;
        const char* Second;
        FRotator Want;
    } Compounds[] = {
        {290, "FloatConst 0.5", {50, -100, 3}},     {291, "FloatConst 2", {50, -100, 3}},
        {291, "FloatConst 0", {0, 0, 0}},           {318, "InstanceVariable Q", {101, -199, 10}},
        {319, "InstanceVariable Q", {99, -201, 4}},
    };
    for (const Compound& C : Compounds)
    {
        // Both rotators are restored for each case, as the previous native changed R. Halving its
        // roll of 7 gives 3.5, stored as 3.
        At<FRotator>(Rot) = {100, -200, 7};
        At<FRotator>(Rot2) = {1, 1, 3};
        EXPECT_EQ(
            Run("Return " + Call(C.Native, std::string("InstanceVariable R ") + C.Second), GDiscardResult),
            u32(NR_NoValue));
        EXPECT_EQ(At<FRotator>(Rot), C.Want) << "native " << C.Native;
    }
}

TEST_F(VectorNativesTest, RandomDrawsFollowTheGeneratorInOrder)
{
    // VRand: a unit vector from the first draw inside the unit ball.
    appRandInit(1234);
    FVector Want;
    // Repeats the expected algorithm by hand. A point outside the unit ball is thrown away with
    // all three of its draws, so the number and order of the calls have to match the native for
    // the sequences to stay in step.
    do
    {
        Want.X = 2.0f * appFrand() - 1.0f;
        Want.Y = 2.0f * appFrand() - 1.0f;
        Want.Z = 2.0f * appFrand() - 1.0f;
    } while (Want.X * Want.X + Want.Y * Want.Y + Want.Z * Want.Z > 1.0f);
    Want = Want.NormalOrZero();
    // The same seed restarts the generator, so the native sees the sequence just consumed above.
    appRandInit(1234);
    const FVector Got = Eval<FVector>(Call(252, ""));
    ExpectVector(Got, Want, "VRand");
    EXPECT_NEAR(Got.Dot(Got), 1.0f, 1e-5f);

    // RotRand: yaw first, then pitch, then roll only when asked; doubled with
    // wrap-around and reduced modulo 65535 with the sign kept.
    for (const char* Roll : {"False", "True"})
    {
        appRandInit(99);
        s32 Draws[3];
        // The doubling is done unsigned, where overflow wraps, and the remainder is taken signed.
        // A draw of 40000 gives 80000 % 65535 = 14465, while 0x7FFFFFFF doubles to 0xFFFFFFFE,
        // which is -2 and stays -2.
        for (s32& D : Draws)
            D = s32(u32(appRand()) * 2u) % 65535;
        appRandInit(99);
        const FRotator R = Eval<FRotator>(Call(320, Roll));
        // The draws are matched by position, so exchanging yaw and pitch in the native would fail
        // here even though both come from the same generator.
        EXPECT_EQ(R.Yaw, Draws[0]) << Roll;
        EXPECT_EQ(R.Pitch, Draws[1]) << Roll;
        EXPECT_EQ(R.Roll, std::string(Roll) == "True" ? Draws[2] : 0) << Roll;
    }
}

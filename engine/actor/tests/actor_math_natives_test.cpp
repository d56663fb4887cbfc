// The actor's script math: colour operators with wrap-around and the kept
// alpha, the random cone, the point-to-segment distance and the frame
// conversions, called the way byte code calls them.
#include "engine/actor/tests/support/frand_script.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/actor/tests/support/test_actor.h"

#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/tests/support/script_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Runs the actor's script math natives the way script calls them. Call puts operand text such as
// VectorConst 0 0 0 through a native-call harness on an actor standing at (100, 200, 300) and
// facing +Y, and the native writes its answer as raw bytes into the shared Result buffer. A test
// then casts Result to the type that the native returns. The next call writes over the same bytes,
// so a value needed later has to be copied out first.
class ActorMathNatives : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Actor = new (Pkg, N("MathActor")) ATestActor;
        Actor->Location = {100, 200, 300, 0};
        Actor->Rotation = {0, 16384, 0}; // a quarter turn of yaw
    }
    FNativeCallResult Call(u32 (AActor::*Exec)(FScriptFrame&, void*), const std::string& Operands)
    {
        FNativeCallHarness Harness(Resolver());
        return Harness.Call(Actor, static_cast<FNativeFunction>(Exec), Operands.c_str(), Result);
    }
    // Returns a copy, so the value outlives the next Call, which reuses Result.
    FVector VectorResult() const { return *reinterpret_cast<const FVector*>(Result); }
    ATestActor* Actor = nullptr;
    alignas(16) u8 Result[32] = {};
};

// Packs the channels with R in the lowest byte and A in the highest, so (200, 10, 0, 9) becomes
// 200 + 10 * 256 + 9 * 16777216 = 150997704. The u32 casts keep the shift of A by 24 bits out of
// the sign bit.
std::string ColorConst(u8 R, u8 G, u8 B, u8 A)
{
    return "IntConst " + std::to_string(u32(R) | u32(G) << 8 | u32(B) << 16 | u32(A) << 24);
}

TEST_F(ActorMathNatives, ColourOperatorsWrapAndKeepTheDestinationAlpha)
{
    struct FCase
    {
        u32 (AActor::*Exec)(FScriptFrame&, void*);
        std::string Operands;
        FColor Want; // alpha: the destination's 0x77, never the operand's
    };
    // Channels wrap modulo 256 instead of clamping: 200 * 1.5 = 300 gives 44, 200 * -1 = -200
    // gives 56, and 10 - 20 = -10 gives 246. The operands carry alpha 9, so a native that copied
    // alpha would show it.
    const FCase Cases[] = {
        {&AActor::execMultiply_ColorFloat, ColorConst(200, 10, 0, 9) + " FloatConst 1.5", {44, 15, 0, 0x77}},
        {&AActor::execMultiply_ColorFloat,
         ColorConst(200, 1, 255, 9) + " FloatConst -1.0",
         {56, 255, 1, 0x77}},
        {&AActor::execMultiply_FloatColor, "FloatConst 1.5 " + ColorConst(200, 10, 0, 9), {44, 15, 0, 0x77}},
        {&AActor::execAdd_ColorColor,
         ColorConst(200, 1, 2, 9) + " " + ColorConst(100, 2, 3, 9),
         {44, 3, 5, 0x77}},
        {&AActor::execSubtract_ColorColor,
         ColorConst(10, 5, 0, 9) + " " + ColorConst(20, 5, 1, 9),
         {246, 0, 255, 0x77}},
    };
    for (const FCase& Case : Cases)
    {
        // Refilled for each case, because the alpha byte is expected to keep what the destination
        // held before the call.
        std::memset(Result, 0x77, sizeof(Result));
        const FNativeCallResult R = Call(Case.Exec, Case.Operands);
        EXPECT_EQ(R.Code, u32(NR_Value)) << Case.Operands;
        EXPECT_TRUE(R.EndStepped) << Case.Operands;
        EXPECT_EQ(*reinterpret_cast<const FColor*>(Result), Case.Want) << Case.Operands;
    }
}

TEST_F(ActorMathNatives, FrameConversionsRoundTrip)
{
    Call(&AActor::execLocalToWorld, "VectorConst 0 0 0");
    EXPECT_EQ(VectorResult().X, 100.0f);
    EXPECT_EQ(VectorResult().Z, 300.0f);
    Call(&AActor::execWorldToLocal, "VectorConst 100 200 300");
    EXPECT_NEAR(VectorResult().SizeSquared(), 0.0f, 1e-6f);

    // The actor faces +Y: its forward axis is world +Y, and back.
    Call(&AActor::execLocalToWorldDirection, "VectorConst 10 0 0");
    // A direction leaves out Location: the point conversion would give (100, 210, 300) here.
    EXPECT_NEAR(VectorResult().X, 0.0f, 1e-3f);
    EXPECT_NEAR(VectorResult().Y, 10.0f, 1e-3f);
    Call(&AActor::execWorldToLocalDirection, "VectorConst 0 10 0");
    EXPECT_NEAR(VectorResult().X, 10.0f, 1e-3f);
    EXPECT_NEAR(VectorResult().Y, 0.0f, 1e-3f);
    // Local +Y is world -X at this yaw, so (0, 5, 1) lands near (95, 200, 301) before it is taken
    // back.
    Call(&AActor::execLocalToWorld, "VectorConst 0 5 1");
    const FVector World = VectorResult();
    Call(&AActor::execWorldToLocal, "VectorConst " + std::to_string(World.X) + " " + std::to_string(World.Y) +
                                        " " + std::to_string(World.Z));
    EXPECT_NEAR(VectorResult().Y, 5.0f, 1e-3f);
    EXPECT_NEAR(VectorResult().Z, 1.0f, 1e-3f);
}

TEST_F(ActorMathNatives, DistancePointToLineReadsItsOutEnds)
{
    // Serves as the locals memory of the script frame, with S and E as offsets into it, so writing
    // here moves the segment for the next call. Both ends start equal, which leaves a projection
    // onto the segment no length to divide by.
    FVector Ends[2] = {{3, 0, 0, 0}, {3, 0, 0, 0}};
    UFunction* Holder = AddFunction(UScriptTestBase::StaticClass(), "EndsHolder");
    // The native reads vectors although these are int properties; they are here for their offsets.
    AddProperty<UIntProperty>(Holder, "S")->Offset = 0;
    AddProperty<UIntProperty>(Holder, "E")->Offset = sizeof(FVector);
    FNativeCallHarness Harness(Resolver(), reinterpret_cast<u8*>(Ends));
    auto Distance = [&]()
    {
        const FNativeCallResult R =
            Harness.Call(Actor, static_cast<FNativeFunction>(&AActor::execDistancePointToLine),
                         "VectorConst 0 4 0 LocalVariable S LocalVariable E", Result);
        EXPECT_TRUE(R.EndStepped);
        return *reinterpret_cast<const float*>(Result);
    };
    EXPECT_FLOAT_EQ(Distance(), 5.0f); // a one-point segment: the distance to it
    Ends[0] = {-10, 0, 0, 0};
    Ends[1] = {10, 0, 0, 0};
    EXPECT_FLOAT_EQ(Distance(), 4.0f);
    EXPECT_EQ(Ends[1].X, 10.0f); // only read
}

TEST_F(ActorMathNatives, RandomConeDirectionStaysOnItsCone)
{
    // Both angles 0: the forward axis of Dir.
    {
        ScopedFrandScript Frand({0.9f, 0.3f});
        Call(&AActor::execRandomConeDirection, "RotationConst 0 16384 0");
        EXPECT_NEAR(VectorResult().X, 0.0f, 1e-3f);
        EXPECT_NEAR(VectorResult().Y, 1.0f, 1e-3f);
        EXPECT_EQ(Frand.Draws(0), 2);
    }
    // MinAngle = MaxAngle = 30: exactly 30 degrees off forward, either side.
    for (float Draw : {0.1f, 0.5f, 0.8f})
    {
        ScopedFrandScript Frand({Draw, Draw});
        // With Dir at zero rotation forward is +X, so the X part of a unit vector is the cosine of
        // the angle off it. Equal limits leave the draws no influence on that angle.
        Call(&AActor::execRandomConeDirection, "RotationConst 0 0 0 FloatConst 30.0 FloatConst 30.0");
        const FVector D = VectorResult();
        EXPECT_NEAR(D.SizeSquared(), 1.0f, 1e-3f);
        EXPECT_NEAR(std::acos(D.X) * 180.0f / 3.14159265f, 30.0f, 0.2f) << Draw;
    }
}

TEST_F(ActorMathNatives, RotatorInterpolation)
{
    // 36 units below a full turn toward 100 by 99.6 (rounded to 100): up
    // through 0 to 64.
    FNativeCallResult R =
        Call(&AActor::execInterpolateRotatorValue, "FloatConst 99.6 IntConst 65500 IntConst 100");
    EXPECT_EQ(R.Code, u32(NR_Value));
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(*reinterpret_cast<const s32*>(Result), 64);
    Call(&AActor::execInterpolateRotatorValue, "FloatConst 500.0 IntConst 10 IntConst 100");
    EXPECT_EQ(*reinterpret_cast<const s32*>(Result), 100); // within the step: the target

    // Alpha 1 gives A, alpha 0 gives B, also when B's quaternion is flipped.
    for (const char* B : {"RotationConst 0 8000 0", "RotationConst 0 -30000 0"})
    {
        const std::string Operands = std::string(" RotationConst 1000 2000 0 ") + B;
        Call(&AActor::execInterpolateRotator, "FloatConst 1.0" + Operands);
        const FRotator AtOne = *reinterpret_cast<const FRotator*>(Result);
        EXPECT_NEAR(AtOne.Pitch, 1000, 1) << B;
        EXPECT_NEAR(AtOne.Yaw, 2000, 1) << B;
        Call(&AActor::execInterpolateRotator, "FloatConst 0.0" + Operands);
        const FRotator AtZero = *reinterpret_cast<const FRotator*>(Result);
        const s32 WantYaw = std::string(B).find("-30000") != std::string::npos ? -30000 : 8000;
        // The cast folds the yaw into the signed 16-bit range, so 35536 and -30000, the same
        // heading, compare equal.
        EXPECT_NEAR(s16(AtZero.Yaw), WantYaw, 1) << B;
        EXPECT_NEAR(AtZero.Pitch, 0, 1) << B;
    }
}

} // namespace

/*
 * Checks the level arithmetic against formulas in double precision and hand-worked numbers, with
 * tolerances where tables approximate a curve and exact comparison at ends and floors. Db and
 * Fixed convert between 16.16 and plain numbers, and the text captured in Debug shows which
 * reports were printed. The SoundLevels fixture restores the global roll-off and the speed of
 * sound after each test, because both outlive it. SoundOcclusion adds the engine settings and two
 * materials on top.
 */
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLevelsDb = 65536.0;

double Db(s32 lLevel)
{
    return lLevel / kLevelsDb;
}

// The cast cuts towards zero: -6.02 becomes -394526, not -394527.
s32 Fixed(double Value)
{
    return s32(Value * 65536.0);
}

class SoundLevels : public SoundTest
{
protected:
    void TearDown() override
    {
        SND_tdstRollOff Defaults;
        // Tests below replace the global roll-off and the sound speed, so both go back to their
        // defaults (a scale of 65536 is 1.0) before the base fixture is torn down.
        SND_fn_vInitRollOff(&Defaults);
        SND_fn_vSetGlobalRollOff(&Defaults);
        SND_fn_vSetSoundSpeedScale(65536);
        SoundTest::TearDown();
    }
};

TEST_F(SoundLevels, DecibelsAndAmplitudes)
{
    EXPECT_EQ(SND_fn_lDbToAmplitude(0), 16777216);
    // The exact value is 0.50003. The expected one is slightly higher because chords of this
    // convex curve lie above it.
    EXPECT_NEAR(SND_fn_lDbToAmplitude(Fixed(-6.02)) / 16777216.0, 0.5003, 0.0003);
    EXPECT_NEAR(SND_fn_lDbToAmplitude(Fixed(-20.0)) / 16777216.0, 0.10006, 0.0002);
    EXPECT_NEAR(SND_fn_lDbToAmplitude(Fixed(-60.0)) / 16777216.0, 0.0010, 0.00005);
    EXPECT_EQ(SND_fn_lDbToAmplitude(SND_C_lLevelFloor), 0);
    EXPECT_EQ(SND_fn_lDbToAmplitude(-100 * 65536), 0);
    // Shifted forms: 1.0 = 65536 with 17 bits, 1.0 = 128 with 8.
    EXPECT_EQ(SND_fn_lDbToAmplitudeShifted(0, 17), 65536);
    // With 8 bits the shift is (-8 - 7) mod 32 = 17, and 2^24 >> 17 = 128.
    EXPECT_EQ(SND_fn_lDbToAmplitudeShifted(0, 8), 128);
    EXPECT_EQ(SND_fn_lDbToAmplitude16(0), 65536);
    // 0 to -100 dB in steps of 0.1 dB: never rising, and down to the last
    // breakpoint within the chords' own 0.09% of 10^(dB/20) plus two units of
    // rounding (the last segment runs straight to 0 at -96 dB).
    s32 Previous = SND_fn_lDbToAmplitude(0);
    for (s32 Step = 1; Step <= 1000; ++Step)
    {
        const s32 Level = Fixed(-Step / 10.0);
        const s32 Amplitude = SND_fn_lDbToAmplitude(Level);
        ASSERT_LE(Amplitude, Previous) << -Step / 10.0 << " dB";
        Previous = Amplitude;
        const double Exact = std::pow(10.0, Db(Level) / 20.0) * 16777216.0;
        if (Db(Level) > -93.27)
        {
            // At -20 dB the exact amplitude is 1677721.6 and the tolerance about 1512. Near -90
            // dB, where the amplitude is only about 530, the fixed two units make up most of it.
            ASSERT_NEAR(Amplitude, Exact, Exact * 0.0009 + 2.0) << -Step / 10.0 << " dB";
        }
    }
}

TEST_F(SoundLevels, PercentToDecibels)
{
    struct Case
    {
        double Percent, Db, Tolerance;
    };
    // 50 percent is half amplitude, about -6.02 dB. 0.001 percent would be -100 dB and so meets
    // the floor, as do zero and negative input; a tolerance of 0.0 demands exactly -96 dB.
    const Case Cases[] = {
        {100.0, 0.0, 0.001}, {50.0, -6.03, 0.01}, {1.0, -40.0, 0.02},
        {0.001, -96.0, 0.0}, {0.0, -96.0, 0.0},   {-5.0, -96.0, 0.0},
    };
    for (const Case& C : Cases)
        EXPECT_NEAR(Db(SND_fn_lPercentToDb(Fixed(C.Percent))), C.Db, C.Tolerance) << C.Percent;
}

TEST_F(SoundLevels, CurvesFollowTheirFormulasAndPoints)
{
    struct Case
    {
        u32 Curve;
        s32 Index;
        double Db;
    };
    // Curve 0 starts at 1/128 of full amplitude, 20 x log10(1/128) = -42.14 dB. At index 64, half
    // way, curves 2, 3 and 5 give 30, 40 and 10 times log10(0.5).
    const Case Cases[] = {
        {0, 0, -42.14}, {0, 127, 0.0},   {1, 0, -95.25},   {1, 127, 0.0},   {2, 64, -9.03}, {3, 64, -12.04},
        {5, 64, -3.01}, {6, 64, -4.0},   {7, 64, -5.0},    {4, 16, -52.61}, {4, 96, -7.23}, {8, 127, -0.01},
        {9, 64, -5.88}, {10, 48, -6.16}, {11, 127, -0.34}, {2, 0, -96.0},   {9, 0, -96.0},
    };
    // A curve has 128 points 512 apart, so index 64 is position 32768.
    for (const Case& C : Cases)
        EXPECT_NEAR(Db(SND_fn_lCurveValue(C.Index << 9, C.Curve)), C.Db, 0.01) << C.Curve << " " << C.Index;
    EXPECT_EQ(SND_fn_lCurveValue(65535, 0), 0);
    EXPECT_EQ(SND_fn_lCurveValue(1 << 20, 3), SND_fn_lCurveValue(65535, 3));
    EXPECT_EQ(SND_fn_lCurveValue(-5, 0), SND_fn_lCurveValue(0, 0));
    // Curves are numbered 0 to 11, so 12 is the first invalid number and answers silence.
    EXPECT_EQ(SND_fn_lCurveValue(30000, 12), SND_C_lLevelFloor);
    for (u32 Curve = 0; Curve < 12; ++Curve)
        for (s32 i = 1; i < 128; ++i)
            ASSERT_GE(SND_fn_lCurveValue(i << 9, Curve), SND_fn_lCurveValue((i - 1) << 9, Curve)) << Curve;
}

// Half way between amplitudes 0 and 1 is 0.5, or -6.02 dB. Interpolating the decibels instead
// would give -48 dB, far outside the tolerance.
TEST_F(SoundLevels, FadesInterpolateInAmplitude)
{
    for (u32 Curve = 0; Curve < 12; ++Curve)
        for (s32 T : {0, 30000, 65536})
            EXPECT_EQ(SND_fn_lFadeLevel(T, s32(Curve), Fixed(-12.0), Fixed(-12.0)), Fixed(-12.0));
    // A linear rise from silence to full level is at about -6 dB half way;
    // the ends meet the end levels.
    EXPECT_NEAR(Db(SND_fn_lFadeLevel(32768, 0, SND_C_lLevelFloor, 0)), -6.0, 0.2);
    EXPECT_NEAR(Db(SND_fn_lFadeLevel(65535, 0, SND_C_lLevelFloor, 0)), 0.0, 0.01);
    // The linear curve starts at 1/128 of the way.
    EXPECT_NEAR(Db(SND_fn_lFadeLevel(0, 0, -20 * 65536, 0)), 20.0 * std::log10(0.1 + 0.9 / 128.0), 0.02);
    // Falling fades mirror rising ones.
    EXPECT_NEAR(Db(SND_fn_lFadeLevel(0, 0, 0, SND_C_lLevelFloor)), 0.0, 0.01);
    // A falling fade begins exactly at its start level, as the check at position 0 shows, while a
    // rising linear one is already 1/128 on its way there.
    EXPECT_NEAR(Db(SND_fn_lFadeLevel(32768, 0, 0, SND_C_lLevelFloor)), -6.0, 0.2);
}

TEST_F(SoundLevels, DistanceLawByRatio)
{
    struct Case
    {
        double Ratio, Db;
    };
    // Up to 251 the levels stay close to 20 x log10(1 / ratio). At 1000 that law would give -60
    // dB, but the expected -74.03 dB lies on the steeper line used beyond the tables. Below 1 the
    // level is full.
    const Case Cases[] = {{1, 0.0},      {2, -5.93},     {10, -19.93}, {100, -39.99},
                          {251, -47.95}, {1000, -74.03}, {0.5, 0.0}};
    for (const Case& C : Cases)
        EXPECT_NEAR(Db(SND_fn_lDistanceLaw(Fixed(C.Ratio * 2.0), Fixed(2.0))), C.Db, 0.01) << C.Ratio;
    // Far beyond the tables the line goes on instead of wrapping to a near level.
    EXPECT_LT(SND_fn_lDistanceLaw(0x7FFFFFFF, 1), Fixed(-96.0));
}

TEST_F(SoundLevels, DistanceLawRefusesANonPositiveSaturation)
{
    for (s32 Saturation : {0, -65536})
    {
        // Cleared on each pass, because the whole captured text is compared with a single report.
        SND_fn_vClearReportMarks();
        Debug.Clear();
        EXPECT_EQ(SND_fn_lDistanceLaw(Fixed(3.0), Saturation), SND_C_lLevelFloor);
        EXPECT_EQ(Debug.Text(),
                  " Invalid static parameters for resource : \nDistSatur must be greater than 0.\n)\n");
    }
}

TEST_F(SoundLevels, RollOffAttenuation)
{
    // {5, -, -, -}: full level up to 5, then the inverse-distance law.
    const SND_tdstRollOff Plain = {Fixed(5.0), -1, -1, -1};
    EXPECT_EQ(SND_fn_lRollOffAttenuation(&Plain, 4.9f), 0);
    // 50 is ten times the saturation distance, hence -20 dB.
    EXPECT_NEAR(Db(SND_fn_lRollOffAttenuation(&Plain, 50.0f)), -20.0, 0.1);

    // {1, -, 10, 20}: linear in amplitude from 10 down to nothing at 20.
    const SND_tdstRollOff Linear = {Fixed(1.0), -1, Fixed(10.0), Fixed(20.0)};
    const double At10 = std::pow(10.0, Db(SND_fn_lRollOffAttenuation(&Linear, 10.0f)) / 20.0);
    const double At15 = std::pow(10.0, Db(SND_fn_lRollOffAttenuation(&Linear, 15.0f)) / 20.0);
    // The fade is linear in amplitude, so levels are turned back into amplitudes first. At 10 the
    // inverse law gives 1/10, and 15, half way to 20, has half of that.
    EXPECT_NEAR(At10, 0.1, 0.01);
    EXPECT_NEAR(At15 / At10, 0.5, 0.06);
    EXPECT_EQ(SND_fn_lRollOffAttenuation(&Linear, 20.0f), SND_C_lLevelFloor);
    // 1e6 does not fit in signed 16.16, which ends just below 32768, and must still come out
    // silent.
    EXPECT_EQ(SND_fn_lRollOffAttenuation(&Linear, 1e6f), SND_C_lLevelFloor);

    // A background distance holds the level it has there.
    const SND_tdstRollOff Background = {Fixed(1.0), Fixed(50.0), -1, -1};
    EXPECT_EQ(SND_fn_lRollOffAttenuation(&Background, 80.0f), SND_fn_lRollOffAttenuation(&Background, 50.0f));

    // -2 fields take their defaults; no record uses the global defaults.
    const SND_tdstRollOff Defaults = {-2, -2, -2, -2};
    EXPECT_EQ(SND_fn_lRollOffAttenuation(&Defaults, 7.0f), SND_fn_lDefaultRollOffAttenuation(7.0f));
    EXPECT_EQ(SND_fn_lDefaultRollOffAttenuation(0.4f), 0);
    // The default saturation is 0.5, so 5.0 is a ratio of 10.
    EXPECT_NEAR(Db(SND_fn_lDefaultRollOffAttenuation(5.0f)), -20.0, 0.1);

    SND_fn_vSetGlobalRollOff(&Plain);
    EXPECT_EQ(SND_fn_lRollOffAttenuation(nullptr, 4.0f), 0);
    // A background below the saturation is stored disabled.
    const SND_tdstRollOff LowBackground = {Fixed(2.0), Fixed(1.0), -1, -1};
    SND_fn_vSetGlobalRollOff(&LowBackground);
    // Both sides have a ratio of 40 (80 / 2 and 200 / 5). Equal levels show that the background
    // distance of 1 no longer holds the level.
    EXPECT_EQ(SND_fn_lDefaultRollOffAttenuation(80.0f), SND_fn_lRollOffAttenuation(&Plain, 200.0f));
}

TEST_F(SoundLevels, RollOffChecksAndConversion)
{
    struct Case
    {
        SND_tdstRollOffParams Params;
        const char* Message;
    };
    const Case Cases[] = {
        {{1, -1, 10, 20}, nullptr},
        {{1, 5, -1, -1}, nullptr},
        {{1, -1, 20, 10}, "RollOff's DistInaudible must be greater than TransitLinear."},
        {{-1, -1, -1, -1}, "RollOff's DistSatur cannot be disabled."},
        {{0, -1, -1, -1}, "RollOff's DistSatur must be greater than 0.0"},
        {{2, 1, -1, -1}, "RollOff's BackGround must be greater than Saturation"},
        {{1, -1, 10, -1}, "RollOff's Transition and inaudible distances are not in phase."},
        {{5, -1, 2, 10},
         "RollOff's distances must respect: Saturation Distance < TransitToLinear Distance < "
         "Inaudible distance."},
    };
    for (const Case& C : Cases)
    {
        // Starts as a non-null text so that a valid record is seen to write null.
        const char* Message = "unset";
        EXPECT_EQ(SND_fn_bCheckRollOff(&C.Params, &Message), C.Message == nullptr);
        if (C.Message)
            EXPECT_STREQ(Message, C.Message);
        else
            EXPECT_EQ(Message, nullptr);
    }

    SND_tdstRollOff Converted;
    const SND_tdstRollOffParams Valid = {1.5f, 40.0f, 10.0f, 20.0f};
    SND_fn_vConvertRollOff(&Valid, &Converted);
    EXPECT_EQ(Converted.DistSatur, 0x18000);
    EXPECT_EQ(Converted.BackGround, Fixed(40.0));
    EXPECT_EQ(Converted.TransitLinear, Fixed(10.0));
    EXPECT_EQ(Converted.DistInaudible, Fixed(20.0));
    EXPECT_EQ(Debug.Text(), "");

    // Invalid records are reported and converted all the same.
    const SND_tdstRollOffParams Invalid = {-1.0f, -1.0f, 10.0f, -1.0f};
    // This record breaks two rules, a disabled saturation and a transition without an inaudible
    // distance, but only the first is reported. Conversion makes the saturation 0 and disables the
    // lone transition.
    SND_fn_vConvertRollOff(&Invalid, &Converted);
    EXPECT_EQ(Converted.DistSatur, 0);
    EXPECT_EQ(Converted.BackGround, -1);
    EXPECT_EQ(Converted.TransitLinear, -1);
    EXPECT_EQ(Converted.DistInaudible, -1);
    EXPECT_EQ(Debug.Text(),
              "Warning: an error occured in SND library: RollOff's DistSatur cannot be disabled.\n");
}

TEST_F(SoundLevels, DopplerRatio)
{
    const float Zero[3] = {0, 0, 0};
    const float Source[3] = {10, 0, 0};
    // Moves towards the listener at a tenth of the sound speed of 340, which raises the pitch by a
    // tenth.
    const float Approaching[3] = {-34, 0, 0};
    EXPECT_EQ(SND_fn_fDopplerRatio(Source, Zero, Zero, Zero), 1.0f);
    EXPECT_EQ(SND_fn_fDopplerRatio(Zero, Approaching, Zero, Zero), 1.0f); // coincident points
    // c = 10 * 340, fA = -340: (3400 + 340) / 3400.
    EXPECT_FLOAT_EQ(SND_fn_fDopplerRatio(Source, Approaching, Zero, Zero), 1.1f);
    const float Fast[3] = {400, 0, 0};
    EXPECT_EQ(SND_fn_fDopplerRatio(Source, Fast, Zero, Zero), 1.0f); // faster than sound
    SND_fn_vSetSoundSpeedScale(0);
    EXPECT_EQ(SND_fn_fDopplerRatio(Source, Approaching, Zero, Zero), 1.0f);
    SND_fn_vSetSoundSpeedScale(2 * 65536);
    // The scale divides the speed: 340 / 2.0 = 170.
    EXPECT_EQ(SND_fn_lGetSoundSpeed(), 170);
}

TEST_F(SoundLevels, PanPositionsAndLevels)
{
    const float Origin[3] = {0, 0, 0};
    const float Right[3] = {5, 0, 0};
    const float Ahead[3] = {0, 5, 0};
    const float HalfRight[3] = {1, 2, 0}; // e = 2.5, f = 1
    const float Axis[3] = {1, 0, 0};
    EXPECT_EQ(SND_fn_ucPanFromAxis(Origin, Origin, nullptr, Axis), 64);
    EXPECT_EQ(SND_fn_ucPanFromAxisInverted(Origin, Origin, Axis), 64);
    EXPECT_EQ(SND_fn_ucPanFromAxis(Right, Origin, nullptr, Axis), 128);
    EXPECT_EQ(SND_fn_ucPanFromAxis(Origin, Right, nullptr, Axis), 0);
    EXPECT_EQ(SND_fn_ucPanFromAxisInverted(Right, Origin, Axis), 0);
    EXPECT_EQ(SND_fn_ucPanFromAxis(Ahead, Origin, nullptr, Axis), 64);
    // 64 + 64 x 1 / 2.5 = 89.6 is cut to 89; the inverted form gives 64 - 25.6 = 38.4, cut to 38.
    EXPECT_EQ(SND_fn_ucPanFromAxis(HalfRight, Origin, nullptr, Axis), 89);
    EXPECT_EQ(SND_fn_ucPanFromAxisInverted(HalfRight, Origin, Axis), 38);

    struct Case
    {
        s32 Pan;
        double Left, Right;
    };
    // At the centre both sides keep the full level. Towards one side the other falls linearly in
    // amplitude: pan 32 leaves the right at 32/64, 6.02 dB lower. A pan past 128 acts as 128.
    const Case Cases[] = {{64, -10, -10},    {0, -10, -96},     {128, -96, -10},
                          {32, -10, -16.02}, {96, -16.02, -10}, {200, -96, -10}};
    for (const Case& C : Cases)
    {
        // 1 matches none of the expected levels, so an output left unwritten would fail.
        s32 Left = 1, RightLevel = 1;
        SND_fn_vPanLevels(Fixed(-10.0), C.Pan, &Left, &RightLevel);
        EXPECT_NEAR(Db(Left), C.Left, 0.01) << C.Pan;
        EXPECT_NEAR(Db(RightLevel), C.Right, 0.01) << C.Pan;
    }
    s32 Left = 7;
    // With one output null, the other is not written either.
    SND_fn_vPanLevels(0, 64, &Left, nullptr);
    EXPECT_EQ(Left, 7);
}

TEST_F(SoundLevels, HalfDegreeTablesAndAngleSteps)
{
    // The tested points fit the sine and cosine of 45 degrees minus half the index: index 0 is 45
    // degrees, index 90 is 0. Indices 360 apart are half a turn apart, so the sign flips.
    EXPECT_FLOAT_EQ(SND_fn_fSinHalfDegree(0), std::sin(3.14159265f / 4));
    EXPECT_NEAR(SND_fn_fSinHalfDegree(90), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(SND_fn_fCosHalfDegree(90), 1.0f);
    EXPECT_FLOAT_EQ(SND_fn_fSinHalfDegree(450), -SND_fn_fSinHalfDegree(90));
    EXPECT_FLOAT_EQ(SND_fn_fCosHalfDegree(719), -SND_fn_fCosHalfDegree(359));
    // The lower half's names are the same operations.
    EXPECT_EQ(&SND_fn_fGetFirstAngleGain, &SND_fn_fSinHalfDegree);
    EXPECT_EQ(&SND_fn_lInterpolateCurve, &SND_fn_lFadeLevel);

    struct Case
    {
        s32 Angle, Target, Result;
    };
    // With 720 half degrees to a turn, the result is the target or its opposite, 360 away,
    // whichever is nearer around the circle. From 10, 300 is 290 away but 660 only 70; from 700, 0
    // is just 20 away.
    const Case Cases[] = {{10, 50, 50},   {50, 10, 10},    {10, 300, 660},
                          {300, 10, 370}, {400, 100, 460}, {700, 0, 0}};
    for (const Case& C : Cases)
        EXPECT_EQ(SND_fn_lStepAngle(C.Angle, C.Target), C.Result) << C.Angle << " " << C.Target;

    const float V[3] = {3, -4, 1};
    EXPECT_FLOAT_EQ(SND_fn_fApproxLength3(V), 6.0f); // (4 + 1.5) + 0.5
    EXPECT_FLOAT_EQ(SND_fn_fDot3(V, V), 26.0f);
}

class SoundOcclusion : public SoundLevels
{
protected:
    void SetUp() override
    {
        SoundLevels::SetUp();
        SND_fn_vInitSettings();
        const SND_tdstOcclusionMaterial Materials[] = {{4, -3.0f}, {9, -10.0f}};
        SND_fn_vSetOcclusionMaterials(Materials, 2);
    }
    void TearDown() override
    {
        SND_fn_vDesInitSettings();
        SoundLevels::TearDown();
    }
};

TEST_F(SoundOcclusion, LevelOfADescription)
{
    SND_tdstOcclusion Occlusion{};
    EXPECT_EQ(SND_fn_fOcclusionLevel(nullptr), 0.0f);
    // A zeroed description costs nothing: fraction 0 is full level, and 0.5 below is half
    // amplitude.
    EXPECT_NEAR(SND_fn_fOcclusionLevel(&Occlusion), 0.0f, 0.001f);
    Occlusion.fOpenFraction = 0.5f;
    EXPECT_NEAR(SND_fn_fOcclusionLevel(&Occlusion), -6.0f, 0.05f);

    // Weight 0.5 x (-3 x 2 + -10 x 1) = -8, plus the open fraction.
    Occlusion.ulObstacleCount = 1;
    // The slot with material 0 is skipped, or its amount of 100 would drive the level to the
    // floor. The total is -8 - 6.02 = -14.02 dB.
    Occlusion.a2_stObstacles[0] = {0.5f, 3, {{4, 2.0f}, {0, 100.0f}, {9, 1.0f}}};
    EXPECT_NEAR(SND_fn_fOcclusionLevel(&Occlusion), -14.02f, 0.05f);
    Occlusion.a2_stObstacles[0].ulMaterialCount = 1000; // counts past the slots stop at the slots
    EXPECT_NEAR(SND_fn_fOcclusionLevel(&Occlusion), -14.02f, 0.05f);
    Occlusion.a2_stObstacles[0].fWeight = 100.0f;
    EXPECT_EQ(SND_fn_fOcclusionLevel(&Occlusion), -96.0f);
    EXPECT_EQ(Debug.Text(), "");

    Occlusion.a2_stObstacles[0].a5_stMaterials[1].ulMaterialId = 77;
    // One unknown material cancels the whole occlusion: the answer is 0 dB, without even the part
    // of the open fraction.
    EXPECT_EQ(SND_fn_fOcclusionLevel(&Occlusion), 0.0f);
    EXPECT_EQ(Debug.Text(), "Warning: an error occured in SND library: Invalid occlusion material Id.\n");
}

TEST_F(SoundOcclusion, AppliedThroughTheCache)
{
    SND_tdstOcclusionCache Cache{};
    SND_tdstOcclusion Occlusion{};
    Occlusion.fOpenFraction = 0.5f;
    s32 Level = Fixed(-1.0);
    SND_fn_vApplyOcclusion(&Cache, 1, &Occlusion, &Level); // not positioned
    EXPECT_EQ(Level, Fixed(-1.0));
    SND_fn_vApplyOcclusion(&Cache, 0, &Occlusion, &Level);
    EXPECT_NEAR(Db(Level), -7.0, 0.05);
    EXPECT_EQ(Cache.stDescription.fOpenFraction, 0.5f);
    // The cached level is used while the description stays the same.
    Cache.lLevel = Fixed(-2.0);
    Level = 0;
    SND_fn_vApplyOcclusion(&Cache, 0, &Occlusion, &Level);
    // The planted -2 dB differs from the true -6.02 dB, so getting it back proves nothing was
    // recomputed.
    EXPECT_EQ(Level, Fixed(-2.0));
    Occlusion.ulObstacleCount = 1;
    Occlusion.a2_stObstacles[0] = {1.0f, 1, {{4, 1.0f}}};
    Level = 0;
    SND_fn_vApplyOcclusion(&Cache, 0, &Occlusion, &Level);
    // The changed description forces a new computation: -3 dB for one unit of material 4, plus
    // -6.02 dB.
    EXPECT_NEAR(Db(Level), -9.02, 0.05);
}
} // namespace

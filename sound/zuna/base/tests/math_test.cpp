/*
 * Checks the sound engine's small maths helpers (arctangent in turns, ranges, interpolation,
 * clamping, tolerance) and the count of voices a resource's tracks need. The numeric tests lean on
 * end points and NaN, where comparisons are easy to get wrong. The voice test changes one set of
 * linked resources step by step, so its order matters.
 */
#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(SoundMath, AtanTurnsTakesTheDegreeBelow)
{
    struct Case
    {
        float X;
        float Turns;
    };
    // Results are whole degrees divided by 360, to four decimals. The arctangent of 2 is 63.4
    // degrees and gives 63 / 360 = 0.1750; for 1 it is 45 degrees and gives 44 / 360 = 0.1222;
    // 0.001 gives 1 / 360 = 0.0028. NaN gives 0.
    const Case Cases[] = {
        {1.0f, 0.1222f}, {-1.0f, -0.1222f}, {0.001f, 0.0028f}, {0.0f, 0.0f},
        {1e15f, 0.25f},  {-1e15f, -0.25f},  {2.0f, 0.1750f},   {std::nanf(""), 0.0f},
    };
    for (const Case& C : Cases)
        EXPECT_FLOAT_EQ(SND_fn_fAtanTurns(C.X), C.Turns) << C.X;
}

TEST(SoundMath, RangeEndsByMode)
{
    struct Case
    {
        s32 Mode;
        bool AtLow, Inside, AtHigh;
    };
    // Mode 2 leaves out both ends, 3 only the low one and 4 only the high one; 0, 1 and 7 include
    // both.
    const Case Cases[] = {
        {0, true, true, true},  {1, true, true, true},  {2, false, true, false},
        {3, false, true, true}, {4, true, true, false}, {7, true, true, true},
    };
    for (const Case& C : Cases)
    {
        SND_tdstRange Range;
        bool Valid = false;
        SND_fn_vInitRange(&Range, &C.Mode, &Valid, 1.0f, 2.0f);
        EXPECT_TRUE(Valid);
        EXPECT_EQ(SND_fn_bIsInRange(&Range, 1.0f), C.AtLow) << C.Mode;
        EXPECT_EQ(SND_fn_bIsInRange(&Range, 1.5f), C.Inside) << C.Mode;
        EXPECT_EQ(SND_fn_bIsInRange(&Range, 2.0f), C.AtHigh) << C.Mode;
        EXPECT_FALSE(SND_fn_bIsInRange(&Range, 0.5f));
        EXPECT_FALSE(SND_fn_bIsInRange(&Range, 2.5f));
    }
    SND_tdstRange Reversed;
    // Starts as true so that the call has to write the refusal itself.
    bool Valid = true;
    const s32 Mode = 0;
    SND_fn_vInitRange(&Reversed, &Mode, &Valid, 2.0f, 1.0f);
    EXPECT_FALSE(Valid);
    // Reversed ends are refused but still stored as given, not swapped.
    EXPECT_EQ(Reversed.fLow, 2.0f);
    EXPECT_EQ(Reversed.fHigh, 1.0f);
}

TEST(SoundMath, LerpClampAndTolerance)
{
    const float A = 2.0f, B = 6.0f;
    // A quarter of the way from 2 to 6: 2 + 0.25 x 4 = 3.
    EXPECT_EQ(Lerp(&A, &B, 0.25f), 3.0f);
    float V = 5.0f;
    Clamp(&V, 6.0f, 8.0f);
    EXPECT_EQ(V, 6.0f);
    V = 9.0f;
    Clamp(&V, 6.0f, 8.0f);
    EXPECT_EQ(V, 8.0f);
    V = std::nanf("");
    Clamp(&V, 6.0f, 8.0f);
    // NaN comes out as the upper bound, so a clamped value is always a number here.
    EXPECT_EQ(V, 8.0f);
    // The tolerance includes its edge: 1.0 is exactly 0.5 away from 1.5, while 0.9 is 0.6 away.
    EXPECT_TRUE(SND_fn_bIsWithin(1.0f, 1.5f, 0.5f));
    EXPECT_FALSE(SND_fn_bIsWithin(0.9f, 1.5f, 0.5f));
    EXPECT_FALSE(SND_fn_bIsWithin(std::nanf(""), 1.5f, 0.5f));
}

// Resources built the way the resource layer prepares them, in static storage
// so that their addresses fit the theme's 32-bit part words.
struct MathResources
{
    SND_tdstTrackEntry Tracks[3] = {};
    SND_tdstMultitrackResource Multitrack = {};
    _SND_tdstResource Sample = {};
    SND_tdstThemePart Parts[1] = {};
    SND_tdstThemeResource Theme = {};

    // Every track starts as not spatialised, and a test switches on what it needs. The multitrack
    // and the theme point at arrays inside this same object, so a copy would still refer to the
    // original's arrays.
    MathResources()
    {
        for (SND_tdstTrackEntry& Track : Tracks)
            Track.ul3DMode = SND_C_ulTrackNotSpatialised;
        Multitrack.lType = SND_C_lTypeMultitrack;
        Multitrack.stTracks = {Tracks, 3};
        Sample.lType = SND_C_lTypeSample;
        Theme.lType = SND_C_lTypeTheme;
        Theme.pParts = Parts;
        Theme.ulPartCount = 1;
    }
    // The part keeps the resource's address as a 32-bit word, so the resource must lie where such
    // a word can reach it.
    void FirstPart(const _SND_tdstResource* Resource) { Parts[0].ulResource = appPointerToWord(Resource); }
};

MathResources GResources;

TEST(SoundMath, TrackVoicesOnlyForSpatialisedMultitracks)
{
    MathResources& R = GResources;
    EXPECT_FALSE(SND_fn_bHas3DTracks(&R.Multitrack));
    EXPECT_EQ(SND_fn_lGetTrackVoiceCount(&R.Multitrack), 1);

    // One spatialised track is enough to make all three tracks count, not just that one.
    R.Tracks[2].ul3DMode = 0;
    EXPECT_TRUE(SND_fn_bHas3DTracks(&R.Multitrack));
    EXPECT_EQ(SND_fn_lGetTrackVoiceCount(&R.Multitrack), 3);

    // The theme takes its answer from its first part, here the multitrack with 3 voices.
    R.FirstPart(&R.Multitrack);
    EXPECT_TRUE(SND_fn_bHas3DTracks(&R.Theme));
    EXPECT_EQ(SND_fn_lGetTrackVoiceCount(&R.Theme), 3);

    // A theme whose first part is a sample, a theme without parts, a sample.
    R.FirstPart(&R.Sample);
    EXPECT_FALSE(SND_fn_bHas3DTracks(&R.Theme));
    EXPECT_EQ(SND_fn_lGetTrackVoiceCount(&R.Theme), 1);
    // With no parts to ask, the theme falls back to a single voice.
    R.Theme.ulPartCount = 0;
    EXPECT_EQ(SND_fn_lGetTrackVoiceCount(&R.Theme), 1);
    EXPECT_FALSE(SND_fn_bHas3DTracks(&R.Sample));
    EXPECT_EQ(SND_fn_lGetTrackVoiceCount(&R.Sample), 1);
}
} // namespace

/*
 * Checks how a play record and a microphone become mixer settings: pitch, volume and a pan word
 * whose meaning depends on the pan mode. A fixture creates one microphone at a known point, builds
 * records placed relative to it and runs them through the mix function, so the expected numbers
 * can be worked out by hand. The direction and route calls take no microphone argument; they use
 * the head of the shared microphone list, so describing or deleting microphones changes their
 * results. The static assertions stop the build if the paired record layouts drift apart.
 */
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/base/snd_math.h"
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/objects/voice_params.h"

#include <cmath>
#include <cstddef>

namespace
{
// The play record's head is the upper half's voice parameter record.
static_assert(offsetof(SND_tdstPlayRecord, ulPan) == offsetof(SND_tdstVoiceParams, ucPan));
// Matching offsets let one record be read through the other type, so a field added or resized
// ahead of these in just one of them fails here.
static_assert(offsetof(SND_tdstPlayRecord, ulFlags) == offsetof(SND_tdstVoiceParams, ulFlags));
static_assert(offsetof(SND_tdstPlayRecord, stOcclusion) == offsetof(SND_tdstVoiceParams, stOcclusion));
static_assert(offsetof(SND_tdstPlayRecord, a1_stMicrophones) ==
              offsetof(SND_tdstVoiceParams, a1_stListeners));
static_assert(offsetof(SND_tdstPlayRecord, stRollOff) == offsetof(SND_tdstVoiceParams, stRollOff));
// A description is the upper half's listener frame.
static_assert(sizeof(SND_tdstMicrophoneDescription) == sizeof(SND_tdstListenerFrame));

// One decibel in 16.16 fixed point: -6 dB is -0x60000 and the -96 dB floor is -0x600000.
constexpr s32 DbUnit = 0x10000;

// A microphone at a position, facing +z with +x on its positive side.
class MixParamsTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        Mic = static_cast<SND_tdstMicrophone*>(SND_fn_pNewMicrophone(&Description));
    }

    // Takes world coordinates. Doppler is switched off so the pitch stays the record's own unless
    // a test clears the flag. The record keeps the pointer Mic has now, so a test that replaces
    // Mic must also update records already built.
    SND_tdstPlayRecord Heard(float fX, float fY, float fZ) const
    {
        SND_tdstPlayRecord Record = {};
        Record.lPitch = 0x10000;
        Record.ulPan = 64;
        Record.ulFlags = SND_C_ulRecordNoDoppler;
        Record.a3_fPosition[0] = fX;
        Record.a3_fPosition[1] = fY;
        Record.a3_fPosition[2] = fZ;
        Record.ulMicrophoneCount = 1;
        Record.a1_stMicrophones[0] = {Mic, 1};
        return Record;
    }

    // A record at a point given in the microphone's frame (ahead, to the side).
    SND_tdstPlayRecord At(float fAhead, float fSide) const
    {
        // World axes line up with the microphone's, so its position is simply added: At(0, 5) is
        // the point (6, 2, 3).
        return Heard(1.0f + fSide, 2.0f, 3.0f + fAhead);
    }

    MixParams Mix(const SND_tdstPlayRecord& Record, s32 lMode, const _SND_tdstResource* pResource = nullptr,
                  s32 lChannel = -1) const
    {
        // No pan word is preset here; tests that check which bytes stay untouched fill their own
        // MixParams and call the function directly.
        MixParams Out;
        SND_fn_vComputeMixParams(&Record, lMode, &Out, pResource, lChannel);
        return Out;
    }

    SND_tdstMicrophoneDescription Description = {{1, 2, 3}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    SND_tdstMicrophone* Mic = nullptr;
};

SND_tdstSampleResource Sample(u32 ulChannels, u32 ulFlags = 0)
{
    SND_tdstSampleResource Resource = {};
    Resource.lType = SND_C_lTypeSample;
    // The channel count starts at bit 9 and 44100 at bit 13, so two channels add 0x400. The count
    // has four bits before it runs into the next field, and ulFlags must stay below bit 9.
    Resource.ulSampleFlags = ulFlags | (ulChannels << 9) | (44100u << 13);
    return Resource;
}

// A multitrack whose track 0 is mono and track 1 stereo.
struct MonoStereoMultitrack : SND_tdstMultitrackResource
{
    MonoStereoMultitrack() : SND_tdstMultitrackResource()
    {
        lType = SND_C_lTypeMultitrack;
        Tracks[0].ulChannels = 1;
        Tracks[1].ulChannels = 2;
        // Points into this object, so a copy would still refer to the original's Tracks. Use it in
        // place, by address.
        stTracks = {Tracks, 2};
    }
    SND_tdstTrackEntry Tracks[2] = {};
};

// Directions are fractions of a full turn, starting ahead and growing towards the positive side:
// 0.25 is fully to that side, 0.75 fully to the other.
TEST_F(MixParamsTest, DirectionInTurns)
{
    struct Case
    {
        float fAhead, fSide, fTurns;
    };
    // The table's arctangent of 1 is its 44-degree row.
    const float Diagonal = SND_fn_fAtanTurns(1.0f);
    // The diagonals mirror one arctangent into each quadrant, for instance 0.5 - Diagonal for
    // behind on the positive side. A source exactly at the microphone reads as 0.
    for (Case C : {Case{5, 0, 0.0f}, Case{0, 5, 0.25f}, Case{-5, 0, 0.5f}, Case{0, -5, 0.75f},
                   Case{0, 0, 0.0f}, Case{5, 5, Diagonal}, Case{-5, 5, 0.5f - Diagonal},
                   Case{-5, -5, 0.5f + Diagonal}, Case{5, -5, 1.0f - Diagonal}})
    {
        const SND_tdstPlayRecord Record = At(C.fAhead, C.fSide);
        EXPECT_FLOAT_EQ(fGetDirection(Record.a3_fPosition), C.fTurns) << C.fAhead << " " << C.fSide;
    }
}

TEST_F(MixParamsTest, DirectionBelowTheTablesFirstStepKeepsAheadAndBehind)
{
    // y / x underflows to 0: the source lies on the front axis.
    Description.a3_fPosition[0] = Description.a3_fPosition[1] = Description.a3_fPosition[2] = 0.0f;
    // Moves the microphone to the origin, because 1e-30 added to a coordinate of 1 would be lost
    // to float rounding.
    SND_fn_vDescribeMicrophone(Mic, &Description);
    // The quotient would be 1e-60 in both cases, below the smallest float, so only the sign of the
    // forward part can tell 0 from half a turn.
    const float Ahead[3] = {1e-30f, 0.0f, 1e30f};
    const float Behind[3] = {-1e-30f, 0.0f, -1e30f};
    EXPECT_EQ(fGetDirection(Ahead), 0.0f);
    EXPECT_EQ(fGetDirection(Behind), 0.5f);
}

// In this mode the pan word is one integer, not four bytes: 0.25 of a turn times 360 gives 90.
TEST_F(MixParamsTest, PanModeTwoGivesWholeDegrees)
{
    EXPECT_EQ(Mix(At(0, 5), SND_C_lPanDirection).lPanWord, 90);
    EXPECT_EQ(Mix(At(-5, 0), SND_C_lPanDirection).lPanWord, 180);
    const MixParams Diagonal = Mix(At(5, 5), SND_C_lPanDirection);
    EXPECT_EQ(Diagonal.lPanMode, SND_C_lPanDirection);
    EXPECT_EQ(Diagonal.lPanWord, s32(SND_fn_fAtanTurns(1.0f) * 360.0f));
}

TEST_F(MixParamsTest, VolumeAddsTheRollOffDownToMinus96Db)
{
    // 5 units is ten times the default saturation distance: about -20 dB.
    const s32 Attenuation = SND_fn_lRollOffByDistance(5.0f);
    // Ten times the saturation distance costs 20 * log10(10) = 20 dB, accepted here to within half
    // a decibel.
    ASSERT_NEAR(Attenuation, -20 * DbUnit, DbUnit / 2);
    SND_tdstPlayRecord Record = At(5, 0);
    Record.lVolume = -90 * DbUnit;
    // -90 dB and about -20 dB would give -110 dB, which is held at the floor. The -10 dB case
    // below ends near -30 dB and stays a plain sum.
    EXPECT_EQ(Mix(Record, SND_C_lPanStereo).lVolume, -0x600000);
    Record.lVolume = -10 * DbUnit;
    EXPECT_EQ(Mix(Record, SND_C_lPanStereo).lVolume, Attenuation - 10 * DbUnit);
    // The record's own distances apply with flags bit 2.
    Record.ulFlags |= SND_C_ulRecordOwnRollOff;
    // Here 10 * DbUnit is a distance of 10 units in 16.16, not a volume. The source at 5 lies
    // inside it, so no roll-off is added.
    Record.stRollOff = {10 * DbUnit, -1, -1, -1};
    EXPECT_EQ(Mix(Record, SND_C_lPanStereo).lVolume, -10 * DbUnit);
}

TEST_F(MixParamsTest, PanByMode)
{
    const SND_tdstPlayRecord Right = At(0, 5);
    // Pan bytes run from 0 to 128 with 64 as the centre, so a source fully on the positive side
    // reaches 128.
    EXPECT_EQ(Mix(Right, SND_C_lPanStereo).a4_ucPan[0], 128);
    // The first byte still pans from side to side; the second goes from 0 ahead to 128 behind.
    const MixParams Behind = Mix(At(-5, 0), SND_C_lPanFrontBack);
    EXPECT_EQ(Behind.a4_ucPan[0], 64);
    EXPECT_EQ(Behind.a4_ucPan[1], 128);
    EXPECT_EQ(Mix(At(5, 0), SND_C_lPanFrontBack).a4_ucPan[1], 0);
    // Other modes leave the pan word as it was.
    MixParams Out;
    // Four different bytes, so a change to any of them would show.
    Out.lPanWord = 0x11223344;
    SND_fn_vComputeMixParams(&Right, 3, &Out, nullptr, -1);
    EXPECT_EQ(Out.lPanMode, 3);
    EXPECT_EQ(Out.lPanWord, 0x11223344);
}

TEST_F(MixParamsTest, TwoDimensionalRecordsStandAsGiven)
{
    SND_tdstPlayRecord Record = At(0, 5);
    // The position stays in the record: had it been used, the pan would be 128 instead of the
    // given 100.
    Record.ulFlags = SND_C_ulRecord2D;
    Record.lPitch = 0x18000;
    Record.lVolume = -3 * DbUnit;
    Record.ulPan = 100;
    const MixParams Stereo = Mix(Record, SND_C_lPanStereo);
    EXPECT_EQ(Stereo.lPitch, 0x18000);
    EXPECT_EQ(Stereo.lVolume, -3 * DbUnit);
    EXPECT_EQ(Stereo.a4_ucPan[0], 100);
    MixParams FrontBack;
    // Starts with all bits set, so the 0 expected in the second byte must have been written by the
    // call.
    FrontBack.lPanWord = -1;
    SND_fn_vComputeMixParams(&Record, SND_C_lPanFrontBack, &FrontBack, nullptr, -1);
    EXPECT_EQ(FrontBack.a4_ucPan[0], 100);
    EXPECT_EQ(FrontBack.a4_ucPan[1], 0);
    // Mode 2 has no meaning without a position: a 2D record is mixed in mode 0.
    const MixParams Direction = Mix(Record, SND_C_lPanDirection);
    EXPECT_EQ(Direction.lPanMode, SND_C_lPanStereo);
    EXPECT_EQ(Direction.a4_ucPan[0], 100);
    // The hardware voices' entry keeps the mode it is given.
    MixParams Direct;
    // Takes the output before the mode, the reverse of SND_fn_vComputeMixParams.
    SND_fn_vMixParamsForMode(&Record, &Direct, SND_C_lPanDirection);
    EXPECT_EQ(Direct.lPanMode, SND_C_lPanDirection);
    EXPECT_EQ(Direct.lPanWord, 0);
}

TEST_F(MixParamsTest, StereoResourcesMixInModeZeroCentred)
{
    // Fully to the side on purpose: by position the pan would be 128, so a centred 64 can only
    // come from the stereo rule.
    const SND_tdstPlayRecord Right = At(0, 5);
    const SND_tdstSampleResource Stereo = Sample(2);
    const MixParams StereoMix = Mix(Right, SND_C_lPanDirection, &Stereo);
    EXPECT_EQ(StereoMix.lPanMode, SND_C_lPanStereo);
    EXPECT_EQ(StereoMix.a4_ucPan[0], 64);
    // Flags bit 0 keeps the pan of a multichannel sample.
    const SND_tdstSampleResource KeepsPan = Sample(2, SND_C_ulSampleKeepsPan);
    // The mode still drops to 0; the flag saves only the pan, which follows the position to 128.
    const MixParams Kept = Mix(Right, SND_C_lPanDirection, &KeepsPan);
    EXPECT_EQ(Kept.lPanMode, SND_C_lPanStereo);
    EXPECT_EQ(Kept.a4_ucPan[0], 128);
    const SND_tdstSampleResource Mono = Sample(1);
    EXPECT_EQ(Mix(Right, SND_C_lPanDirection, &Mono).lPanWord, 90);

    const MonoStereoMultitrack Multitrack;
    struct Case
    {
        s32 lChannel, lMode, lPan;
    };
    // Track 1 is stereo; no track (-1) and a track past the table change nothing.
    for (Case C : {Case{1, SND_C_lPanStereo, 64}, Case{0, SND_C_lPanDirection, 90},
                   Case{-1, SND_C_lPanDirection, 90}, Case{2, SND_C_lPanDirection, 90}})
    {
        const MixParams Out = Mix(Right, SND_C_lPanDirection, &Multitrack, C.lChannel);
        EXPECT_EQ(Out.lPanMode, C.lMode) << C.lChannel;
        // Mode 0 writes just the first pan byte, so the whole word can be compared in direction
        // mode alone.
        EXPECT_EQ(C.lMode == SND_C_lPanStereo ? Out.a4_ucPan[0] : Out.lPanWord, C.lPan) << C.lChannel;
    }
}

// Motion, distance and angle would each change the mix if the source were heard, so unchanged
// values show that the microphone was skipped.
TEST_F(MixParamsTest, RecordsTheMicrophoneDoesNotHearAreCentredAndUnattenuated)
{
    SND_tdstPlayRecord Record = At(50, 50);
    Record.lPitch = 0x14000;
    Record.lVolume = -6 * DbUnit;
    Record.ulFlags = 0; // Doppler allowed, the source moving
    Record.a3_fVelocity[2] = -100.0f;
    SND_tdstPlayRecord Disabled = Record;
    Disabled.a1_stMicrophones[0].lEnabled = 0;
    SND_tdstPlayRecord Unlisted = Record;
    Unlisted.ulMicrophoneCount = 0;
    for (const SND_tdstPlayRecord& R : {Disabled, Unlisted})
    {
        const MixParams Out = Mix(R, SND_C_lPanStereo);
        EXPECT_EQ(Out.lPitch, 0x14000);
        EXPECT_EQ(Out.lVolume, -6 * DbUnit);
        EXPECT_EQ(Out.a4_ucPan[0], 64);
    }
    // A microphone without a description hears nothing either.
    SND_fn_vDeleteMicrophone(Mic);
    Mic = static_cast<SND_tdstMicrophone*>(SND_fn_pNewMicrophone());
    // The old microphone is deleted, so the record must point at the new one before it is mixed
    // again.
    Record.a1_stMicrophones[0].pMicrophone = Mic;
    EXPECT_EQ(Mix(Record, SND_C_lPanStereo).lVolume, -6 * DbUnit);
    SND_fn_vDescribeMicrophone(Mic, &Description);
    // The source is about 71 units away, so roll-off applies as soon as the microphone has a
    // description.
    EXPECT_LT(Mix(Record, SND_C_lPanStereo).lVolume, -6 * DbUnit);
}

TEST_F(MixParamsTest, DopplerScalesThePitch)
{
    SND_tdstPlayRecord Record = At(10, 0);
    Record.ulFlags = 0;
    Record.lPitch = 0x8000;
    Record.a3_fVelocity[2] = -34.0f; // towards the microphone
    // The factor is 3740 / 3400 = 1.1, so 0x8000 (32768) becomes about 36044. It is cut to 16.16
    // before the multiply because the comparison is exact.
    const s32 Expected = SND_fn_lMul16(s32(3740.0f / 3400.0f * 65536.0f), 0x8000);
    EXPECT_EQ(Mix(Record, SND_C_lPanStereo).lPitch, Expected);
    Record.ulFlags = SND_C_ulRecordNoDoppler;
    EXPECT_EQ(Mix(Record, SND_C_lPanStereo).lPitch, 0x8000);
}

TEST_F(MixParamsTest, SpeakerRoutes)
{
    // Front +z, side +x: angles are read in the microphone's frame.
    auto Route = [](s32 lCode, s32 lType)
    {
        // Preset to -7 so that a component the call leaves alone would show. Subtracting the
        // microphone's position then gives the offset from it.
        float Out[3] = {-7, -7, -7};
        vGetSpeakerRoute(Out, lCode, lType);
        return std::vector<float>{Out[0] - 1.0f, Out[1] - 2.0f, Out[2] - 3.0f};
    };
    // At 30 degrees and distance 10 the offset is 10 * sin 30 = 5 to the side and 10 * cos 30 =
    // 8.66 ahead.
    const std::vector<float> Thirty = Route(3, 1);
    EXPECT_NEAR(std::hypot(Thirty[0], Thirty[2]), 10.0f, 1e-4f);
    EXPECT_NEAR(Thirty[0], -5.0f, 1e-4f); // the negative side
    EXPECT_NEAR(Thirty[2], 8.660254f, 1e-4f);
    EXPECT_EQ(Route(1, 1), Thirty);
    const std::vector<float> Other = Route(2, 1);
    EXPECT_NEAR(Other[0], 5.0f, 1e-4f);
    EXPECT_EQ(Route(4, 1), Other);
    EXPECT_EQ(Route(0, 4), (std::vector<float>{0, 0, 10}));
    EXPECT_EQ(Route(5, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(Route(3, 3), (std::vector<float>{-10, 0, 0}));
    // A layout type outside the angle table faces ahead.
    EXPECT_EQ(Route(3, 6), (std::vector<float>{0, 0, 10}));
    EXPECT_EQ(Route(3, -1), (std::vector<float>{0, 0, 10}));
    // These codes give the world origin, not the microphone's position: (0, 0, 0) minus (1, 2, 3).
    for (s32 lCode : {6, 9, -1})
        EXPECT_EQ(Route(lCode, 1), (std::vector<float>{-1, -2, -3})) << lCode;
    float Default[3] = {};
    vGetDefaultRoute(Default);
    EXPECT_EQ(std::vector<float>(Default, Default + 3), (std::vector<float>{1, 2, 3}));
    const SND_tdstRollOff* Curves = pGetDefaultCurves();
    // 12 units in 16.16. The two transition distances below are one and two steps larger, which
    // keeps the three strictly increasing.
    EXPECT_EQ(Curves->DistSatur, 0xC0000);
    EXPECT_EQ(Curves->BackGround, -1);
    EXPECT_EQ(Curves->TransitLinear, 0xC0001);
    EXPECT_EQ(Curves->DistInaudible, 0xC0002);
}

TEST_F(MixParamsTest, TheHeadMicrophoneIsTheOneInUse)
{
    // Faces +x with +y to its side, so the same point gives a different direction from each
    // microphone, and z drops out for this one.
    SND_tdstMicrophoneDescription Second = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    void* pSecond = SND_fn_pNewMicrophone(&Second);
    const float Point[3] = {1, 2, 8}; // 5 ahead of the first microphone
    EXPECT_EQ(fGetDirection(Point), 0.0f);
    // Until here the first microphone stayed at the head despite the newer one; deleting it puts
    // the second in use.
    SND_fn_vDeleteMicrophone(Mic);
    Mic = nullptr;
    // Seen from the second: x = 1 ahead, y = 2 to the side.
    EXPECT_FLOAT_EQ(fGetDirection(Point), SND_fn_fAtanTurns(2.0f));
    float Default[3] = {-1, -1, -1};
    vGetDefaultRoute(Default);
    EXPECT_EQ(Default[0], 0.0f);
    // Only a listed microphone takes a description.
    SND_tdstMicrophone Stranger = {};
    Stranger.ulFlags = SND_C_ulMicrophoneUndescribed;
    SND_fn_vDescribeMicrophone(&Stranger, &Description);
    EXPECT_EQ(Stranger.ulFlags, SND_C_ulMicrophoneUndescribed);
    EXPECT_EQ(Stranger.a3_fPosition[0], 0.0f);
    SND_fn_vDeleteMicrophone(nullptr);
    SND_fn_vDeleteMicrophone(pSecond);
    // With the list empty, the direction falls back to 0.
    EXPECT_EQ(fGetDirection(Point), 0.0f);
    vGetSpeakerRoute(Default, 0, 0);
    EXPECT_EQ(std::vector<float>(Default, Default + 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(MixParamsTest, ChannelLayout)
{
    const SND_tdstSampleResource Mono = Sample(1), Stereo = Sample(2), Six = Sample(6);
    SND_tdstSampleResource Variant = Sample(1);
    Variant.lType = SND_C_lTypeSampleVariant;
    const MonoStereoMultitrack Multitrack;
    _SND_tdstResource Theme = {0, SND_C_lTypeTheme, 0, 0};
    // 1 means mono, 2 stereo, and 3 covers the other cases here: no resource, six channels or a
    // theme. A multitrack with a mono and a stereo track counts as stereo.
    EXPECT_EQ(SND_fn_lGetResourceChannelLayout(nullptr), 3);
    EXPECT_EQ(SND_fn_lGetResourceChannelLayout(&Mono), 1);
    EXPECT_EQ(SND_fn_lGetResourceChannelLayout(&Stereo), 2);
    EXPECT_EQ(SND_fn_lGetResourceChannelLayout(&Six), 3);
    EXPECT_EQ(SND_fn_lGetResourceChannelLayout(&Variant), 1);
    EXPECT_EQ(SND_fn_lGetResourceChannelLayout(&Multitrack), 2);
    EXPECT_EQ(SND_fn_lGetResourceChannelLayout(&Theme), 3);
}
} // namespace

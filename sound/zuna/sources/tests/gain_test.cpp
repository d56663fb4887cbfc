/*
 * Renders scripted inputs through a gain source and checks the samples, the frame count and the
 * result code that come out. A test makes the source with Make, attaches a PatternSource, sets
 * gains or volume where it needs them and calls eRender on a buffer prefilled with 0x7777, so a
 * sample that was not written shows up. Gains are 16.16 fixed point, with 0x10000 as unity.
 * Rendering takes a vector path or an integer path by the alignment of the output, and the two
 * round differently, so several checks run once with each.
 */
#include "sound/zuna/sources/snd_gain.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/tests/support/pattern_source.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <cmath>
#include <vector>

namespace
{
constexpr WaveFormat GainMono = {SND_C_ulFormatPcm, 16, 1, 44100};
constexpr WaveFormat GainStereo = {SND_C_ulFormatPcm, 16, 2, 44100};

class Gain : public SoundTest
{
protected:
    void TearDown() override
    {
        // The gain source goes first, while the base fixture is still set up.
        SND_fn_vReleaseGain(&pGain);
        SoundTest::TearDown();
    }

    // The new source is stored in pGain, which TearDown releases. A test that needs a second
    // source must release the first before calling this again, or the only owning pointer is
    // overwritten.
    SGain* Make(const WaveFormat& Format)
    {
        EXPECT_EQ(SND_fn_eCreateGain(&pGain, &Format), 0);
        return static_cast<SGain*>(pGain);
    }

    SSource* pGain = nullptr;
};

// A 16-byte aligned output block of frames x channels samples (vector path)
// or the same block one sample further (integer path).
struct GainOutput
{
    // The 8 spare samples leave room for the shifted view: 80 samples allocate 176 bytes, and the
    // unaligned view ends at byte 162.
    GainOutput(u32 ulSamples, bool bAligned)
    {
        pBlock = static_cast<s16*>(SND_fn_pAllocAligned((ulSamples + 8) * 2, 16));
        pSamples = bAligned ? pBlock : pBlock + 1;
        for (u32 i = 0; i < ulSamples; ++i)
            pSamples[i] = 0x7777;
    }
    // Frees pBlock, because pSamples may point one sample past the start of the allocation.
    ~GainOutput() { SND_fn_vFreeAligned(pBlock); }
    s16* pBlock;
    s16* pSamples;
};

TEST_F(Gain, AcceptsMonoIntoStereoButNotStereoIntoMono)
{
    SGain* pMono = Make(GainMono);
    // Scripts and patterns stay empty, since attaching looks at the format and nothing is rendered
    // here.
    PatternSource StereoIn(GainStereo, {}, {}), MonoIn(GainMono, {}, {});
    PatternSource OtherRate({SND_C_ulFormatPcm, 16, 1, 22050}, {}, {});
    EXPECT_FALSE(pMono->bAcceptsInputFormat(GainStereo));
    EXPECT_EQ(pMono->lAttachInput(&StereoIn), -1);
    EXPECT_EQ(pMono->lAttachInput(&OtherRate), -1);
    EXPECT_EQ(pMono->lAttachInput(&MonoIn), 0);
    SND_fn_vReleaseGain(&pGain);

    SGain* pStereo = Make(GainStereo);
    EXPECT_EQ(pStereo->lAttachInput(&MonoIn), 0);
    EXPECT_EQ(pStereo->lInputChannels, 1);
    // 0 is the key that lAttachInput returned. The mono input has to leave before the stereo one
    // can take its place.
    EXPECT_TRUE(pStereo->bDetachInput(0));
    EXPECT_EQ(pStereo->lAttachInput(&StereoIn), 0);
    // Two channels of 16 bits make 4 bytes per frame.
    EXPECT_EQ(pStereo->lInputBytesPerFrame, 4);
}

TEST_F(Gain, UnityOnMonoCopiesTheInput)
{
    // Both ends of the 16-bit range and small negative values are included, where a rounding or
    // clamping slip would show first.
    const std::vector<s16> Pattern = {1, -2, 300, -32768, 32767, -1, 7};
    SGain* p = Make(GainMono);
    // No gain is set, so this also checks that a new source starts at unity. The input delivers 7
    // of the 64 frames asked for.
    PatternSource In(GainMono, {{C_OK, 7}}, Pattern);
    p->lAttachInput(&In);
    std::vector<s16> Out(64, 0x7777);
    SND_tdstBufferRequest Request = {64, Out.data()};
    u32 ulCount = 0;
    EXPECT_EQ(p->eRender(&Request, &ulCount, nullptr), C_OK);
    EXPECT_EQ(ulCount, 7u);
    EXPECT_EQ(std::vector<s16>(Out.begin(), Out.begin() + 7), Pattern);
    // Nothing is written past the reported count.
    EXPECT_EQ(Out[7], 0x7777);
}

TEST_F(Gain, HalfLeftGainOnMonoIntoStereo)
{
    for (bool bAligned : {true, false})
    {
        SGain* p = Make(GainStereo);
        // The four samples repeat over the 40 frames, so frame 39 carries the final 0 that is
        // checked at index 79.
        PatternSource In(GainMono, {{C_OK, 40}}, {1000, -2000, 3, 0});
        p->lAttachInput(&In);
        // Left 0.5, right 1.0: the sample 1000 becomes the pair 500, 1000.
        p->vSetGains(0x8000, 0x10000);
        GainOutput Out(80, bAligned);
        SND_tdstBufferRequest Request = {40, Out.pSamples};
        u32 ulCount = 0;
        EXPECT_EQ(p->eRender(&Request, &ulCount, nullptr), C_OK) << bAligned;
        EXPECT_EQ(ulCount, 40u) << bAligned;
        EXPECT_EQ(Out.pSamples[0], 500) << bAligned;
        EXPECT_EQ(Out.pSamples[1], 1000) << bAligned;
        EXPECT_EQ(Out.pSamples[2], -1000) << bAligned;
        EXPECT_EQ(Out.pSamples[3], -2000) << bAligned;
        // 1.5: the vector path rounds to nearest, the integer path floors.
        EXPECT_EQ(Out.pSamples[4], bAligned ? 2 : 1) << bAligned;
        EXPECT_EQ(Out.pSamples[79], 0) << bAligned;
        s32 lLeft = 0, lRight = 0;
        // With the master volume left alone, the applied gains equal the ones that were set.
        p->vGetAppliedGains(&lLeft, &lRight);
        EXPECT_EQ(lLeft, 0x8000) << bAligned;
        EXPECT_EQ(lRight, 0x10000) << bAligned;
        p->vGetGains(&lLeft, &lRight);
        EXPECT_EQ(lLeft, 0x8000) << bAligned;
        SND_fn_vReleaseGain(&pGain);
    }
}

TEST_F(Gain, StereoInputTakesEachChannelsGainAndTheMasterVolume)
{
    SGain* p = Make(GainStereo);
    PatternSource In(GainStereo, {{C_END_OF_STREAM, 20}}, {4000, -4000});
    p->lAttachInput(&In);
    // Left 1.0 and right 0.25. The volume below scales both, giving about 0.5 and 0.125, so 4000
    // and -4000 come out near 2000 and -500.
    p->vSetGains(0x10000, 0x4000);
    p->vSetVolume(-6 * 65536); // about 0.5
    GainOutput Out(40, true);
    SND_tdstBufferRequest Request = {20, Out.pSamples};
    u32 ulCount = 0;
    // The end of the input is passed on together with its last 20 frames, and it finishes the gain
    // source as well.
    EXPECT_EQ(p->eRender(&Request, &ulCount, nullptr), C_END_OF_STREAM);
    EXPECT_TRUE(p->bIsFinished());
    s32 lLeft = 0, lRight = 0;
    p->vGetAppliedGains(&lLeft, &lRight);
    EXPECT_NEAR(lLeft, 0x8000, 0x200);
    EXPECT_NEAR(lRight, 0x2000, 0x80);
    EXPECT_NEAR(Out.pSamples[0], 2000, 20);
    EXPECT_NEAR(Out.pSamples[1], -500, 5);
    // Frame 19 lies after the 16-frame vector group, so it comes from the integer path and may
    // differ from frame 0 by one.
    EXPECT_NEAR(Out.pSamples[38], Out.pSamples[0], 1);
    EXPECT_NEAR(Out.pSamples[39], Out.pSamples[1], 1);
}

// The aligned path's whole groups (32 mono or 16 stereo frames) are each
// product rounded to the nearest integer, ties to even, and cut to 16 bits;
// the frames after the last whole group, and every frame of the unaligned
// path, the integer product shifted down. Checked sample by sample over the
// whole 16-bit range, at gains that round up, tie and wrap.
TEST_F(Gain, EachPathGivesItsOwnFormulaSampleBySample)
{
    std::vector<s16> Pattern;
    // A step of 251 gives 262 samples, and the four added below make 266: 266 mono or 133 stereo
    // frames. Neither is a multiple of its group size, so the aligned runs also have frames after
    // the last whole group.
    for (s32 Sample = -32768; Sample < 32768; Sample += 251)
        Pattern.push_back(s16(Sample));
    Pattern.push_back(-32768);
    Pattern.push_back(32767);
    Pattern.push_back(1);
    Pattern.push_back(-1);
    // As factors these are 0.75 and 0.375, 0.125 and about 1.14, 3 and -0.25, then 100 and almost
    // nothing. At 100 the sample 32767 gives 3276700, whose low 16 bits read as -100.
    const s32 Gains[][2] = {
        {0xC000, 0x6000}, {0x2000, 0x12344}, {0x10000 * 3, -0x4000}, {0x10000 * 100, 0x7}};
    for (const WaveFormat& Format : {GainMono, GainStereo})
        for (const auto& Gain : Gains)
            for (bool bAligned : {true, false})
            {
                // Releases the source of the previous pass; on the first pass pGain is still null.
                SND_fn_vReleaseGain(&pGain);
                SGain* p = Make(GainStereo);
                const u32 ulChannels = Format.channels;
                const u32 ulFrames = u32(Pattern.size() / ulChannels);
                PatternSource In(Format, {{C_OK, ulFrames}}, Pattern);
                p->lAttachInput(&In);
                p->vSetGains(Gain[0], Gain[1]);
                GainOutput Out(2 * ulFrames, bAligned);
                SND_tdstBufferRequest Request = {ulFrames, Out.pSamples};
                u32 ulCount = 0;
                ASSERT_EQ(p->eRender(&Request, &ulCount, nullptr), C_OK);
                ASSERT_EQ(ulCount, ulFrames);
                const u32 ulGroup = ulChannels == 1 ? 32 : 16;
                // Integer division drops the partial group: 266 mono frames give 256 vector frames
                // and 10 integer ones, 133 stereo frames give 128 and 5.
                const u32 ulVectorFrames = bAligned ? ulFrames / ulGroup * ulGroup : 0;
                s32 lLeft = 0, lRight = 0;
                p->vGetAppliedGains(&lLeft, &lRight);
                // Drops two fraction bits, from 16 to 14, so 0xC000 becomes 0x3000, which is still
                // 0.75 when divided by 16384.
                const s32 Shorts[2] = {lLeft >> 2, lRight >> 2};
                for (u32 Frame = 0; Frame < ulFrames; ++Frame)
                    for (u32 Side = 0; Side < 2; ++Side)
                    {
                        // A mono sample feeds both sides; a stereo frame gives each side its own.
                        const s32 Sample = Pattern[Frame * ulChannels + (ulChannels == 2 ? Side : 0)];
                        // For sample 1 at 0.75 the vector formula gives 1 and the shift gives 0.
                        // The integer product needs 64 bits, since -32768 at gain 100 does not fit
                        // in 32 before the shift.
                        const s16 Expected = Frame < ulVectorFrames
                                                 ? s16(s32(std::nearbyint(double(
                                                       float(Sample) * (float(Shorts[Side]) / 16384.0f)))))
                                                 : s16((s64(Sample) * Shorts[Side]) >> 14);
                        ASSERT_EQ(Out.pSamples[2 * Frame + Side], Expected)
                            << "channels " << ulChannels << " gain " << Gain[Side] << " aligned " << bAligned
                            << " frame " << Frame << " sample " << Sample;
                    }
            }
}

TEST_F(Gain, SilencePassesThroughWithTheFullCount)
{
    SGain* p = Make(GainMono);
    // The silent step names 10 frames, yet the render must report all 32 requested and leave the
    // buffer alone.
    PatternSource In(GainMono, {{C_SILENCE, 10}, {C_FINISHED, 0}}, {5});
    p->lAttachInput(&In);
    std::vector<s16> Out(32, 0x7777);
    SND_tdstBufferRequest Request = {32, Out.data()};
    u32 ulCount = 0;
    EXPECT_EQ(p->eRender(&Request, &ulCount, nullptr), C_SILENCE);
    EXPECT_EQ(ulCount, 32u);
    EXPECT_EQ(Out, std::vector<s16>(32, 0x7777));
    EXPECT_EQ(p->eRender(&Request, &ulCount, nullptr), C_FINISHED);
    EXPECT_EQ(ulCount, 0u);
    EXPECT_TRUE(p->bIsFinished());
}
} // namespace

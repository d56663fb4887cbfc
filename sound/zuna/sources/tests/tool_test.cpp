/*
 * Checks what tools have in common, the accepted formats and the finished state, then creation by
 * resource type and the silence tool from creation to linking. OutputsTool supplies hand-made
 * outputs for the common part, while the Silence fixture goes through SND_fn_lCreateTool and
 * renders from output 0. Silence is counted in 16.16 seconds, not in frames, which explains the
 * rounded numbers expected below.
 */
#include "sound/zuna/sources/snd_silence.h"
#include "sound/zuna/sources/snd_tool.h"
#include "sound/zuna/sources/tests/support/pattern_source.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <cmath>
#include <vector>

namespace
{
constexpr WaveFormat ToolMono = {SND_C_ulFormatPcm, 16, 1, 44100};

// A tool whose outputs the test hands it.
class OutputsTool : public TTool
{
public:
    // The outputs are borrowed: the test keeps them alive and may pass null for a channel without
    // a source.
    explicit OutputsTool(std::vector<SSource*> InOutputs) : TTool(u32(InOutputs.size())), Outputs(InOutputs)
    {
    }
    void vPause() override {}
    void vResume() override {}
    void vSetPosition(s32) override {}
    void vFade(s32, s32, s32, void (*)(void*), void*) override {}
    void vSetLevel(s32) override {}
    float fGetPosition() override { return -1.0f; }
    void vGetGains(s32*, s32*, s32) override {}
    SSource* pGetOutput(s32 lChannel) override
    {
        ++Asked;
        return Outputs[size_t(lChannel)];
    }
    void vSetParams(const SND_tdstPlayRecord&, s32) override {}
    void vGetFadeState(FadeState*) override {}
    void vSetFadeState(const FadeState&) override {}
    std::vector<SSource*> Outputs;
    s32 Asked = 0;
};

using Tool = SoundTest;

TEST_F(Tool, FormatsOtherThan16BitPcmAreRefused)
{
    OutputsTool T({});
    ASSERT_TRUE(T.bSetFormat(ToolMono));
    // Each entry breaks one condition: the tag, the sample width, too many channels, and none.
    const WaveFormat Refused[] = {{SND_C_ulFormatEncoded, 16, 1, 44100},
                                  {SND_C_ulFormatPcm, 8, 1, 44100},
                                  {SND_C_ulFormatPcm, 16, 3, 44100},
                                  {SND_C_ulFormatPcm, 16, 0, 44100}};
    for (const WaveFormat& F : Refused)
    {
        EXPECT_FALSE(T.bIsFormatSupported(F)) << F.tag << " " << F.bitsPerSample << " " << F.channels;
        EXPECT_FALSE(T.bSetFormat(F));
        // A refused format must leave the one set before in place.
        EXPECT_EQ(T.stFormat.channels, 1u);
        EXPECT_EQ(T.stFormat.tag, SND_C_ulFormatPcm);
    }
    EXPECT_TRUE(T.bIsFormatSupported({SND_C_ulFormatPcm, 16, 2, 8000}));
}

TEST_F(Tool, FinishedOnceAnyOutputHasFinished)
{
    OutputsTool None({});
    // With no outputs there is nothing that could have finished.
    EXPECT_FALSE(None.bIsFinished());

    PatternSource A(ToolMono, {}, {}), B(ToolMono, {}, {});
    OutputsTool T({&A, nullptr, &B});
    EXPECT_FALSE(T.bIsFinished());
    EXPECT_EQ(T.Asked, 3);
    // A is the first output, so the count of 6 below shows that the search does not stop at the
    // first finished one.
    A.lState = SND_C_lSourceFinished;
    EXPECT_TRUE(T.bIsFinished());
    EXPECT_EQ(T.Asked, 6); // every channel is asked
}

struct Reference
{
    _SND_tdstResource* pResource;
};

SND_tdstPlayRecord FlatRecord(s32 lPitch = 0x10000)
{
    SND_tdstPlayRecord Record = {};
    Record.lPitch = lPitch;
    Record.ulPan = 64;
    Record.ulFlags = SND_C_ulRecord2D;
    return Record;
}

TEST_F(Tool, CreationByResourceType)
{
    const DataLocation Location = {};
    const WaveFormat Formats[1] = {ToolMono};
    const SND_tdstPlayRecord Records[1] = {FlatRecord()};
    // A non-null start value, so that finding null afterwards proves that the failed call cleared
    // the pointer.
    TTool* pTool = reinterpret_cast<TTool*>(1);
    for (s32 lType : {SND_C_lTypeTheme, SND_C_lTypeMultiLayer, SND_C_lTypeSequence, 0})
    {
        _SND_tdstResource Resource = {1, lType, 0, 1};
        Reference Ref = {&Resource};
        EXPECT_EQ(SND_fn_lCreateTool(&pTool, Location, Formats, &Ref, Records), -1) << lType;
        EXPECT_EQ(pTool, nullptr);
    }
    Reference Null = {nullptr};
    EXPECT_EQ(SND_fn_lCreateTool(&pTool, Location, Formats, &Null, Records), -1);
}

class Silence : public SoundTest
{
protected:
    void TearDown() override
    {
        delete pTool;
        pTool = nullptr;
        SoundTest::TearDown();
    }
    s32 Create(float fDuration)
    {
        Resource.lType = SND_C_lTypeSilence;
        Resource.fDuration = fDuration;
        const WaveFormat Formats[1] = {ToolMono};
        const SND_tdstPlayRecord Records[1] = {FlatRecord()};
        return SND_fn_lCreateTool(&pTool, {}, Formats, &Ref, Records);
    }
    s32 Render(u32* pCount)
    {
        // Four samples stand against a request for 2048 frames, so this helper suits only sources
        // that leave the buffer untouched, as silence does.
        s16 Buffer[4] = {0x7777, 0x7777, 0x7777, 0x7777};
        SND_tdstBufferRequest Request = {2048, Buffer};
        const s32 lResult = pTool->pGetOutput(0)->eRender(&Request, pCount, nullptr);
        EXPECT_EQ(Buffer[0], 0x7777); // never written
        return lResult;
    }
    SND_tdstSilenceResource Resource = {};
    Reference Ref = {&Resource};
    TTool* pTool = nullptr;
};

TEST_F(Silence, OneSecondInBlocksOf2048)
{
    ASSERT_EQ(Create(1.0f), 0);
    TSilenceSource* pSource = static_cast<TSilenceSource*>(pTool->pGetOutput(0));
    EXPECT_EQ(pSource->ulLengthFrames, 44100u);
    EXPECT_EQ(pSource->lLength, 0x10000);
    std::vector<s32> Results;
    u32 ulCount = 0;
    // A block is 2048 * 65536 / 44100 = 3043 in 16.16 after truncation. 21 blocks use 63903 of
    // 65536, and the remaining 1633 make 1098 frames, where plain frame counting would leave 44100
    // - 43008 = 1092.
    for (s32 i = 1; i <= 21; ++i)
    {
        Results.push_back(Render(&ulCount));
        EXPECT_EQ(ulCount, 2048u);
    }
    std::vector<s32> Expected(21, C_SILENCE);
    // The eleventh block runs from 30430 to 33473 and so crosses the middle of the second, 32768.
    // The near end is reported once, and plain silence follows.
    Expected[10] = C_SILENT_NEAR_END;
    EXPECT_EQ(Results, Expected);
    EXPECT_FALSE(pTool->bIsFinished());
    // The 16.16 arithmetic gives 1098 frames for the last block.
    EXPECT_EQ(Render(&ulCount), C_SILENT_END);
    EXPECT_EQ(ulCount, 1098u);
    EXPECT_TRUE(pTool->bIsFinished());
    EXPECT_EQ(pTool->fGetPosition(), -2.0f);
    EXPECT_EQ(Render(&ulCount), C_FINISHED);
    EXPECT_EQ(ulCount, 0u);
}

TEST_F(Silence, DurationsWithoutFramesFailCreation)
{
    // At 44100 Hz, 0.00001 s is 0.44 of a frame and truncates to none; 1e12 s gives more frames
    // than 32 bits can count.
    for (float fDuration : {0.0f, 0.00001f, -1.0f, std::nanf(""), 1e12f})
    {
        EXPECT_EQ(Create(fDuration), -1) << fDuration;
        EXPECT_EQ(pTool, nullptr);
    }
}

TEST_F(Silence, CommandsOfTheSilenceTool)
{
    ASSERT_EQ(Create(2.0f), 0);
    TSilenceSource* pSource = static_cast<TSilenceSource*>(pTool->pGetOutput(0));
    s32 lLeft = 0, lRight = 0;
    pTool->vGetGains(&lLeft, &lRight, 0);
    EXPECT_EQ(lLeft, 0x10000);
    EXPECT_EQ(lRight, 0x10000);
    pTool->vSetPosition(0x8000);
    EXPECT_EQ(pTool->fGetPosition(), 0.5f);
    // 0x1000 is 4096, or 1/16 s. The first block takes 3043 and leaves 1053, less than a block, so
    // the second one ends the countdown.
    pTool->vFade(0x1000, 0, 0, nullptr, nullptr);
    EXPECT_EQ(pSource->lCountdownActive, 1);
    u32 ulCount = 0;
    Render(&ulCount);
    EXPECT_EQ(pSource->lCountdownRemaining, 0x1000 - 3043);
    Render(&ulCount);
    EXPECT_EQ(pSource->lCountdownActive, 0);
    pTool->vFade(0x10000, 0, 0, nullptr, nullptr);
    // Setting a level cancels a running countdown.
    pTool->vSetLevel(0);
    EXPECT_EQ(pSource->lCountdownActive, 0);
    pTool->vPause();
    EXPECT_EQ(Render(&ulCount), C_PAUSED);
    pTool->vResume();
    EXPECT_EQ(Render(&ulCount), C_SILENCE);

    // Linking to another silence starts it from its beginning.
    SND_tdstSilenceResource Next = {};
    Next.lType = SND_C_lTypeSilence;
    Next.fDuration = 0.25f;
    Reference NextRef = {&Next};
    EXPECT_TRUE(static_cast<TLinkableTool*>(pTool)->bPrepareNext({}, &NextRef));
    EXPECT_TRUE(static_cast<TLinkableTool*>(pTool)->bLinkNext({}, &NextRef));
    EXPECT_EQ(pTool->pResource, &Next);
    // 0.25 s at 44100 Hz is 11025 frames; the source now has the new resource's length, and its
    // position is back at zero.
    EXPECT_EQ(static_cast<TSilenceSource*>(pTool->pGetOutput(0))->ulLengthFrames, 11025u);
    EXPECT_EQ(pTool->fGetPosition(), 0.0f);
}
} // namespace

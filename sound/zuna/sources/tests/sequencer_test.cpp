/*
 * Drives a sequencer with scripted inputs, one block of 2048 frames per Render, and checks its
 * results, its play position and the moment of its four callbacks. MakeInput takes what an input
 * returns step by step, and Record logs a callback as render number and name, such as 5:end. The
 * expected numbers follow from the output latency: a frame rendered now is heard 8158 frames
 * later, so the position and the heard end lag behind the data. Callbacks run inside eRender,
 * which lets a test chain the next input from the end callback.
 */
#include "sound/zuna/sources/snd_sequencer.h"
#include "sound/zuna/sources/tests/support/pattern_source.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr WaveFormat SeqMono = {SND_C_ulFormatPcm, 16, 1, 44100};
constexpr u32 kBlock = 2048;
// This is 34 frames short of four blocks (8192), so the lead-in runs out inside the fourth render.
constexpr s32 kLatencyFrames = 8158; // 12124 x 44100 >> 16

// The voice layer is up: the chains read the renderer's output latency.
class Sequencer : public VoiceLayerTest
{
protected:
    void SetUp() override
    {
        VoiceLayerTest::SetUp();
        ASSERT_EQ(SND_fn_eCreateSequencer(&pNode, &SeqMono), 0);
        p = static_cast<SSequencer*>(pNode);
        p->vSetEndCallback(&Record, new Hook{this, "end"});
        p->vSetNearEndCallback(&Record, new Hook{this, "near"});
        p->vSetHeardEndCallback(&Record, new Hook{this, "heard"});
        p->vSetStopCallback(&Record, new Hook{this, "stop"});
        // A filler that no input here plays, so samples left unwritten can be told apart.
        Buffer.assign(kBlock, 0x7777);
    }
    void TearDown() override
    {
        // The hooks are reached through the sequencer's callback slots, so they are deleted before
        // it is released. The inputs go after the release, as one may still be attached until
        // then.
        for (SSequencer::Callback* C : {&p->stEnd, &p->stNearEnd, &p->stHeardEnd, &p->stStop})
            delete static_cast<Hook*>(C->pArgument);
        SND_fn_vReleaseSequencer(&pNode);
        Inputs.clear();
        Calls = {};
        Buffer = {};
        VoiceLayerTest::TearDown();
    }

    struct Hook
    {
        Sequencer* pTest;
        const char* szName;
    };
    static void Record(void* pArgument)
    {
        Hook* pHook = static_cast<Hook*>(pArgument);
        // Render raises lRender before it calls the sequencer, so the first render is number 1.
        // The entry is made before OnEnd runs, so whatever OnEnd sets off is logged after it.
        pHook->pTest->Calls.push_back(std::to_string(pHook->pTest->lRender) + ":" + pHook->szName);
        if (std::string(pHook->szName) == "end" && pHook->pTest->OnEnd) pHook->pTest->OnEnd();
    }

    PatternSource* MakeInput(std::vector<ScriptedSource::Step> Script, s16 Value = 100)
    {
        // Inputs owns the source. The plain pointer returned stays valid when the vector grows,
        // because the object lies behind a unique_ptr.
        Inputs.push_back(
            std::make_unique<PatternSource>(SeqMono, std::move(Script), std::vector<s16>{Value}));
        return Inputs.back().get();
    }

    s32 Render(u32* pCount)
    {
        ++lRender;
        SND_tdstBufferRequest Request = {kBlock, Buffer.data()};
        return p->eRender(&Request, pCount, nullptr);
    }

    // Blocks of 2048 frames of C_OK.
    static std::vector<ScriptedSource::Step> Blocks(s32 lCount)
    {
        return std::vector<ScriptedSource::Step>(lCount, {C_OK, kBlock});
    }

    SSource* pNode = nullptr;
    SSequencer* p = nullptr;
    std::vector<std::unique_ptr<PatternSource>> Inputs;
    std::vector<std::string> Calls;
    std::function<void()> OnEnd;
    std::vector<s16> Buffer;
    s32 lRender = 0;
};

TEST_F(Sequencer, RefusesInputsOfAnotherFormat)
{
    PatternSource OtherRate({SND_C_ulFormatPcm, 16, 1, 22050}, {}, {});
    PatternSource Encoded({SND_C_ulFormatEncoded, 16, 1, 44100}, {}, {});
    EXPECT_EQ(p->lAttachInput(&OtherRate), -1);
    EXPECT_EQ(p->lAttachInput(&Encoded), -1);
    EXPECT_EQ(p->lAttachInput(MakeInput({})), 0);
    // There is room for one input: a second one of the right format is refused while the first is
    // attached.
    EXPECT_EQ(p->lAttachInput(MakeInput({})), -1);
    EXPECT_FALSE(p->bReplaceInput(Inputs[0].get(), 0));
    // The result is no sign of success: 7 was never handed out and gives true, while taking out
    // input 0 gives false.
    EXPECT_TRUE(p->bDetachInput(7));
    EXPECT_FALSE(p->bDetachInput(0));
}

TEST_F(Sequencer, PositionWaitsForTheLeadIn)
{
    EXPECT_EQ(p->lLatency, 12124); // four blocks of 2048 frames
    ASSERT_EQ(p->lAttachInput(MakeInput(Blocks(5))), 0);
    EXPECT_EQ(p->lLeadIn, kLatencyFrames);
    u32 ulCount = 0;
    // Three renders make 6144 frames, still inside the lead-in of 8158, so the position stays 0.0
    // although sound already passes through.
    for (s32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Render(&ulCount), C_OK);
        EXPECT_EQ(ulCount, kBlock);
        EXPECT_EQ(p->fGetPlayPosition(), 0.0f);
    }
    EXPECT_EQ(Buffer[0], 100); // passed through
    Render(&ulCount);
    // 8192 - 8158 = 34 frames heard; the next render adds its full 2048 and gives 2082.
    EXPECT_EQ(p->lPosition, 4 * s32(kBlock) - kLatencyFrames);
    Render(&ulCount);
    EXPECT_EQ(p->lPosition, 5 * s32(kBlock) - kLatencyFrames);
    EXPECT_FLOAT_EQ(p->fGetPlayPosition(), float(p->lPosition) / 44100.0f);
}

TEST_F(Sequencer, EndIsHeardOneLatencyLater)
{
    std::vector<ScriptedSource::Step> Script = Blocks(4);
    Script.push_back({C_END_OF_STREAM, 500});
    ASSERT_EQ(p->lAttachInput(MakeInput(Script)), 0);
    u32 ulCount = 0;
    for (s32 i = 0; i < 4; ++i)
        Render(&ulCount);
    // The input ends inside render 5; the frames come through, the owner is
    // kept pulling until the end has been heard.
    EXPECT_EQ(Render(&ulCount), C_STARVING);
    EXPECT_EQ(ulCount, 500u);
    // The input gave no C_NEAR_END of its own, so both calls come in the render with the end, near
    // first.
    EXPECT_EQ(Calls, (std::vector<std::string>{"5:near", "5:end"}));
    // The render with the end counts as a whole block although it holds 500 frames. 6110 are left,
    // then 4062, then 2014, and render 8 uses them up.
    EXPECT_EQ(p->lLatencyLeft, kLatencyFrames - s32(kBlock));
    // 8158 frames: the countdown reaches 0 in the fourth render after it.
    for (s32 i = 6; i <= 7; ++i)
        EXPECT_EQ(Render(&ulCount), C_STARVING);
    EXPECT_FALSE(p->bIsFinished());
    EXPECT_EQ(Render(&ulCount), C_FINISHED);
    EXPECT_EQ(Calls.back(), "8:heard");
    EXPECT_TRUE(p->bIsFinished());
    EXPECT_EQ(p->lPosition, 4 * s32(kBlock) - kLatencyFrames);
    EXPECT_EQ(Render(&ulCount), C_FINISHED);
    EXPECT_EQ(p->fGetPlayPosition(), -2.0f);
}

TEST_F(Sequencer, NearEndFiresOnceBeforeTheEnd)
{
    std::vector<ScriptedSource::Step> Script = Blocks(4);
    Script.push_back({C_NEAR_END, kBlock});
    Script.push_back({C_END_OF_STREAM, 10});
    ASSERT_EQ(p->lAttachInput(MakeInput(Script)), 0);
    u32 ulCount = 0;
    for (s32 i = 0; i < 6; ++i)
        Render(&ulCount);
    // The C_NEAR_END of render 5 sets off the call and the end in render 6 does not repeat it. Six
    // renders are too few for the heard end.
    EXPECT_EQ(Calls, (std::vector<std::string>{"5:near", "6:end"}));
}

TEST_F(Sequencer, NextPartsNearEndWaitsForTheHeardEnd)
{
    std::vector<ScriptedSource::Step> Script = Blocks(4);
    Script.push_back({C_END_OF_STREAM, 500});
    ASSERT_EQ(p->lAttachInput(MakeInput(Script)), 0);
    PatternSource* pNext =
        MakeInput({{C_NEAR_END, kBlock}, {C_OK, kBlock}, {C_OK, kBlock}, {C_OK, kBlock}}, 200);
    // The owner chains the next part from the end callback.
    OnEnd = [&]
    {
        // The old input has to come out first, since a second one is refused while it is attached.
        p->bDetachInput(0);
        p->vReset();
        EXPECT_EQ(p->lAttachInput(pNext), 0);
    };
    u32 ulCount = 0;
    for (s32 i = 0; i < 4; ++i)
        Render(&ulCount);
    // The callback supplied a new input, so the same render goes on with it: 500 frames of the old
    // part and 1548 of the next fill the block without a gap.
    EXPECT_EQ(Render(&ulCount), C_OK);
    EXPECT_EQ(ulCount, kBlock);
    EXPECT_EQ(Buffer[499], 100);
    EXPECT_EQ(Buffer[500], 200);
    EXPECT_EQ(Calls, (std::vector<std::string>{"5:near", "5:end"}));
    for (s32 i = 0; i < 3; ++i)
        Render(&ulCount);
    // The next part reports its near end at once, but the call is held back until the first part
    // has been heard to its end in render 8.
    EXPECT_EQ(Calls, (std::vector<std::string>{"5:near", "5:end", "8:heard", "8:near"}));
    EXPECT_FALSE(p->bIsFinished());
    // The frames of the next part already heard.
    EXPECT_EQ(p->lPosition, 4 * s32(kBlock) - kLatencyFrames);
}

TEST_F(Sequencer, WithoutLatencyNothingIsHeldBack)
{
    // Set before the input is attached, because the lead-in has its length as soon as lAttachInput
    // returns.
    p->lNoLatency = 1;
    ASSERT_EQ(p->lAttachInput(MakeInput({{C_OK, kBlock}, {C_END_OF_STREAM, 48}})), 0);
    EXPECT_EQ(p->lLeadIn, 0);
    u32 ulCount = 0;
    Render(&ulCount);
    EXPECT_EQ(p->lPosition, s32(kBlock));
    // Nothing remains to be heard, so C_FINISHED comes with the last 48 frames and no heard
    // callback follows.
    EXPECT_EQ(Render(&ulCount), C_FINISHED);
    EXPECT_EQ(ulCount, 48u);
    EXPECT_EQ(p->lEndCountdown, 0);
    EXPECT_TRUE(p->bIsFinished());
    EXPECT_EQ(Calls, (std::vector<std::string>{"2:near", "2:end"}));
}

TEST_F(Sequencer, StopRunsItsDurationThenRestartsTheLeadIn)
{
    ASSERT_EQ(p->lAttachInput(MakeInput(Blocks(20))), 0);
    u32 ulCount = 0;
    for (s32 i = 0; i < 5; ++i)
        Render(&ulCount);
    // 44100 / 16 = 2756.25 is cut to 2756. Render 6 leaves 708 of these frames and render 7 uses
    // them up.
    p->vRequestStop(0x1000, 123); // 1/16 s: 2756 frames
    EXPECT_EQ(p->lStopFrames, 2756);
    Render(&ulCount);
    EXPECT_TRUE(Calls.empty());
    Render(&ulCount);
    EXPECT_EQ(Calls, std::vector<std::string>{"7:stop"});
    EXPECT_EQ(p->lStopPending, 0);
    EXPECT_EQ(p->lInLeadIn, 1);
    EXPECT_EQ(p->lLeadIn, kLatencyFrames);
    EXPECT_EQ(p->fGetPlayPosition(), 0.0f);
}

TEST_F(Sequencer, PausedInputEndsTheBlock)
{
    PatternSource* pInput = MakeInput(Blocks(2));
    ASSERT_EQ(p->lAttachInput(pInput), 0);
    pInput->vPause();
    // The 9 shows that the count is written even when no frames come.
    u32 ulCount = 9;
    EXPECT_EQ(Render(&ulCount), C_PAUSED);
    EXPECT_EQ(ulCount, 0u);
    EXPECT_EQ(pInput->Requests.size(), 1u);
}

TEST_F(Sequencer, SilentEndFollowedBySoundIsClearedAndCounted)
{
    std::vector<ScriptedSource::Step> Script = Blocks(4);
    Script.push_back({C_SILENT_END, 300});
    ASSERT_EQ(p->lAttachInput(MakeInput(Script)), 0);
    PatternSource* pNext = MakeInput(Blocks(2), 200);
    OnEnd = [&]
    {
        p->bDetachInput(0);
        p->vReset();
        p->lAttachInput(pNext);
    };
    u32 ulCount = 0;
    for (s32 i = 0; i < 4; ++i)
        Render(&ulCount);
    EXPECT_EQ(Render(&ulCount), C_OK);
    EXPECT_EQ(ulCount, kBlock);
    // Four renders have left 100 in the buffer, so these zeros were written by the fifth. The
    // silent frames count towards the block, and the next input fills the other 1748.
    EXPECT_EQ(Buffer[0], 0);
    EXPECT_EQ(Buffer[299], 0);
    EXPECT_EQ(Buffer[300], 200);
}
} // namespace

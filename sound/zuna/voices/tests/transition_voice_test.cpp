/*
 * Tests voices that play a theme and pass from one of its parts to the next. The fixture builds a
 * two-part theme from short samples in static storage; two tests start a voice on it with
 * pPlayTransitionVoice, the third hands bSetNextTransition a voice and tool made by hand. Refusals
 * are recognised by their text in the debug log, which splits an id into its low half (resource)
 * and high half (group): 0x00030005 reads as resource 5 from group 3.
 */
#include "sound/zuna/sources/snd_theme_tool.h"
#include "sound/zuna/voices/snd_transition_voice.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"
#include "sound/zuna/sources/tests/support/pcm_sample.h"

#include <string>
#include <vector>

namespace transition_voice_test
{

// Parts and themes live in static storage: themes keep their parts in 32-bit
// address words.
SND_tdstSampleResource GParts[2];
std::vector<u8> GPartData[2];
SND_tdstThemePart GThemeParts[2];
SND_tdstThemeResource GTransitionTheme;

int GTransitionArgument = 0;
std::vector<void*> GTransitions;
void OnVoiceTransition(void* pArgument)
{
    GTransitions.push_back(pArgument);
}

class TransitionVoices : public VoiceLayerTest
{
protected:
    void SetUp() override
    {
        VoiceLayerTest::SetUp();
        for (u32 i = 0; i < 2; ++i)
        {
            // 800 frames at 8000 Hz make each part last 0.1 s, so its end comes after few mixed
            // blocks. The ids are 0x00030005 and 0x00030006.
            MakePcmSample(&GParts[i], &GPartData[i], 8000, std::vector<s16>(800, s16(1000 * (i + 1))), 0,
                          0x00030005 + i);
            GParts[i].ulSampleFlags &= ~SND_C_ulSampleLoops;
            GThemeParts[i] = {appPointerToWord(&GParts[i]), 0, {0, 0}};
        }
        GTransitionTheme = {};
        GTransitionTheme.lType = SND_C_lTypeTheme;
        GTransitionTheme.ulId = 0x00030001;
        GTransitionTheme.pParts = GThemeParts;
        GTransitionTheme.ulPartCount = 2;
        for (u32 i = 0; i < 2; ++i)
            pParts[i] = &GParts[i];
        pTheme = &GTransitionTheme;
        GTransitions.clear();
    }
    void TearDown() override
    {
        // Stopping a voice takes it out of the list, so the head moves on until the list is empty.
        // This comes before the part data is freed, which the voices' tools may still read.
        while (CVoice* pVoice = SND_g_oVoiceManager.stVoices.pHead)
            vStopVoice(pVoice);
        SND_fn_vSetThemeTransitionCallback(nullptr);
        // Swapping with an empty vector gives the storage back; clear() would keep it allocated in
        // these static vectors.
        for (std::vector<u8>& Data : GPartData)
            std::vector<u8>().swap(Data);
        std::vector<void*>().swap(GTransitions);
        VoiceLayerTest::TearDown();
    }

    _SND_tdstResource* pParts[2] = {};
    _SND_tdstResource* pTheme = nullptr;
    _SND_tdstResource* pNone = nullptr;
};
} // namespace transition_voice_test
using namespace transition_voice_test;

TEST_F(TransitionVoices, HardwarePartsAreRefusedWithTheirOwnMessages)
{
    const SND_tdstPlayRecord R = PlainPlayRecord();
    GParts[0].ulSampleFlags &= ~SND_C_ulSampleSoftwareMixed;
    EXPECT_EQ(pPlayTransitionVoice(&pTheme, &pParts[0], &pNone, &R, 0, nullptr), kFailed);
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 0);
    EXPECT_NE(Debug.Text().find("hardware resources are not supported.(resource 5 from the group 3)"),
              std::string::npos)
        << Debug.Text();

    // The first part is made playable again, so the second refusal can come only from the next
    // part. Its message differs from the first by the space before the bracket.
    GParts[0].ulSampleFlags |= SND_C_ulSampleSoftwareMixed;
    GParts[1].ulSampleFlags &= ~SND_C_ulSampleSoftwareMixed;
    EXPECT_EQ(pPlayTransitionVoice(&pTheme, &pParts[0], &pParts[1], &R, 0, nullptr), kFailed);
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 0);
    EXPECT_NE(Debug.Text().find("hardware resources are not supported. (resource 6 from the group 3)"),
              std::string::npos)
        << Debug.Text();
}

TEST_F(TransitionVoices, TheTransitionCallbackRunsFromTheQueueAfterTheMixedBlock)
{
    SND_fn_vSetThemeTransitionCallback(OnVoiceTransition);
    const SND_tdstPlayRecord R = PlainPlayRecord();
    CVoice* pVoice = pPlayTransitionVoice(&pTheme, &pParts[0], &pParts[1], &R, 0, &GTransitionArgument);
    ASSERT_NE(pVoice, kFailed);
    EXPECT_EQ(pVoice->lToolMode, 2);
    ASSERT_NE(dynamic_cast<TThemeTool*>(pVoice->pTool), nullptr);
    EXPECT_EQ(pVoice->lState, 1);
    // The first part's near end comes within the first mixed blocks; its
    // transition callback waits in the queue until the block is mixed.
    for (int i = 0; i < 4 && GTransitions.empty(); ++i)
        SND_fn_vUpdateVoices();
    // Fails here if four updates were not enough, before GTransitions[0] is read from an empty
    // vector.
    ASSERT_FALSE(GTransitions.empty());
    EXPECT_EQ(GTransitions[0], &GTransitionArgument);
    EXPECT_TRUE(SND_g_DeferredCalls.IsEmpty());

    // Releasing the voice drops calls still queued with its argument.
    SND_fn_vPostDeferredCall(OnVoiceTransition, &GTransitionArgument);
    vStopVoice(pVoice);
    EXPECT_TRUE(SND_g_DeferredCalls.IsEmpty());
}

TEST_F(TransitionVoices, ANextPartMustKeepTheThreeDTrackLayout)
{
    // A theme tool playing a 4-track 3D multitrack.
    static SND_tdstTrackEntry Tracks[2][4];
    static SND_tdstMultitrackResource Multi[2];
    for (u32 m = 0; m < 2; ++m)
    {
        Multi[m] = {};
        Multi[m].lType = SND_C_lTypeMultitrack;
        Multi[m].ulId = 0x00040001 + m;
        Multi[m].ulTrackFlags = 4u << 3;
        for (SND_tdstTrackEntry& T : Tracks[m])
            T = {8000, 16, 1, 1, 0, 100, 0, 0, 0, {0, 0, 0, 0}};
        Multi[m].stTracks = {Tracks[m], 4};
    }
    // The two multitracks now differ in the mode of this one track: 1 in the first, 2 in the
    // second.
    Tracks[1][2].ul3DMode = 2;
    // This voice is not in the manager's list, so no teardown reaches its tool; the test deletes
    // it itself at the end.
    CVoice Voice = {};
    Voice.lToolMode = 2;
    TThemeTool* pTool = new TThemeTool(4);
    pTool->pResource = &Multi[0];
    Voice.pTool = pTool;

    // A stereo sample: one output against four.
    MakePcmSample(&GParts[1], &GPartData[1], 8000, std::vector<s16>(8, 0), 0, 0x00070009);
    // The field from bit 9 is cleared before the 2 goes in; or-ing it over the mono sample's 1
    // would give 3.
    GParts[1].ulSampleFlags = (GParts[1].ulSampleFlags & ~(0xFu << 9)) | 2u << 9;
    EXPECT_FALSE(bSetNextTransition(&Voice, &pParts[1]));
    EXPECT_NE(Debug.Text().find("different track combinaison. (resource 9 from the group 7)"),
              std::string::npos)
        << Debug.Text();
    // Same track count, another 3D mode on track 2.
    _SND_tdstResource* pOther = &Multi[1];
    EXPECT_FALSE(bSetNextTransition(&Voice, &pOther));
    EXPECT_NE(Debug.Text().find("(resource 2 from the group 4)"), std::string::npos) << Debug.Text();
    // Neither refusal may leave its part behind as the tool's next one.
    EXPECT_EQ(pTool->pNextPart, nullptr);
    delete pTool;
}

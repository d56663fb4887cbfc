/*
 * Tests single voices from creation to stop, on the two paths a sample can take: a hardware voice
 * of the console, or a managed voice whose tool feeds the master mixer. Around these it covers the
 * markers due at the end of a sound, the records prepared for each track of a multitrack, 3D
 * panning, and the two tables through which voices are reached, the resource handler rows and the
 * voice hooks. The fixture owns the sample, its data and the tracks, so every voice has to be
 * stopped before they go; TearDown stops those that a test left playing.
 */
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/sources/snd_mixer.h"
#include "sound/zuna/sources/snd_sample_tool.h"
#include "sound/zuna/voices/snd_voice.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"
#include "sound/zuna/sources/tests/support/pcm_sample.h"

#include <cstring>
#include <string>
#include <vector>

namespace voice_test
{

// PS-ADPCM blocks a hardware voice can play: 64 blocks of quiet data.
alignas(64) u8 GAdpcm[64 * 16];

// A mono 44100 Hz sample for a hardware voice (no software mixing).
void HardwareSample(SND_tdstSampleResource* pSample)
{
    // Bytes 0 and 1 of each 16-byte block stay zero, as the array has static storage; the other 14
    // carry the sample data.
    for (u32 b = 0; b < 64; ++b)
        std::memset(GAdpcm + b * 16 + 2, 0x77, 14);
    *pSample = {};
    pSample->lType = SND_C_lTypeSample;
    // The rate stands from bit 13 and the channel count from bit 9. The software-mixing flag is
    // left out, which sends the sample to a hardware voice.
    pSample->ulSampleFlags = 44100u << 13 | 1u << 9;
    pSample->stLocation.ulMemoryAddress = appPointerToWord(GAdpcm);
    pSample->stLocation.ulByteLength = sizeof(GAdpcm);
    // A PS-ADPCM block of 16 bytes decodes to 28 frames, so 64 blocks make 1792 frames, about 41
    // ms.
    pSample->stLocation.ulFrameLength = sizeof(GAdpcm) / 16 * 28;
}

// Compares addresses and does not look into pSource, so a test may ask about an output whose tool
// has already been released.
bool MixerHas(const SSource* pSource)
{
    const auto* pMixer = static_cast<const SMixer*>(SND_g_oVoiceManager.pMixer);
    for (auto* N = pMixer->Inputs.Head(); N; N = N->pNext)
        if (N->Value.pSource == pSource) return true;
    return false;
}

class Voices : public VoiceLayerTest
{
protected:
    void TearDown() override
    {
        // Voices go first because their tools may still read Data and Sample. The marker subjects
        // follow, and the global is cleared so that the next test does not find a deleted
        // registry.
        while (CVoice* pVoice = SND_g_oVoiceManager.stVoices.pHead)
            vStopVoice(pVoice);
        SND_fn_vDeleteSubjects(SND_g_pWaveMarkerRegistry, 1);
        SND_g_pWaveMarkerRegistry = nullptr;
        std::vector<u8>().swap(Data);
        VoiceLayerTest::TearDown();
    }
    // A software-mixed mono PCM sample of 8000 Hz that does not loop.
    void SoftwareSample(u32 ulFrames)
    {
        MakePcmSample(&Sample, &Data, 8000, std::vector<s16>(ulFrames, 1000));
        Sample.ulSampleFlags &= ~SND_C_ulSampleLoops;
        pRef = &Sample;
    }
    // A 4-track multitrack whose tracks have the 3D mode.
    void Multitrack(u32 ul3DMode)
    {
        Multi = {};
        Multi.lType = SND_C_lTypeMultitrack;
        Multi.ulTrackFlags = 4u << 3;
        for (SND_tdstTrackEntry& T : Tracks)
            T = {8000, 16, 1, 1, 0, 100, ul3DMode, 0, 0, {0, 0, 0, 0}};
        Multi.stTracks = {Tracks, 4};
        pRef = &Multi;
    }

    SND_tdstSampleResource Sample = {};
    SND_tdstMultitrackResource Multi = {};
    SND_tdstTrackEntry Tracks[4] = {};
    std::vector<u8> Data;
    _SND_tdstResource* pRef = nullptr;
};
} // namespace voice_test
using namespace voice_test;

TEST_F(Voices, ASampleWithoutSoftwareMixingPlaysOnAHardwareVoice)
{
    HardwareSample(&Sample);
    pRef = &Sample;
    const SND_tdstPlayRecord R = PlainPlayRecord();
    CVoice* pVoice = pCreateVoice(&pRef, &R, 0, 0, 0);
    ASSERT_NE(pVoice, kFailed);
    EXPECT_FALSE(pVoice->bManaged);
    EXPECT_NE(pVoice->lHardwareVoice, -1);
    EXPECT_EQ(pVoice->pTool, nullptr);
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 1);
    // Key -1 reports no markers; the update just has to say that the voice is still playing.
    EXPECT_TRUE(bUpdateVoice(pVoice, {-1, 0}));
    vStopVoice(pVoice);
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 0);
}

TEST_F(Voices, ASoftwareMixedSampleIsAToolWhoseOutputFeedsTheMasterMixer)
{
    SoftwareSample(4000);
    const SND_tdstPlayRecord R = PlainPlayRecord();
    CVoice* pVoice = pCreateVoice(&pRef, &R, 0, 0, 0);
    ASSERT_NE(pVoice, kFailed);
    EXPECT_TRUE(pVoice->bManaged);
    EXPECT_EQ(pVoice->lState, 1);
    EXPECT_EQ(pVoice->lToolMode, 0);
    ASSERT_NE(dynamic_cast<TSampleTool*>(pVoice->pTool), nullptr);
    ASSERT_EQ(pVoice->ulTrackCount, 1u);
    EXPECT_EQ(pVoice->pTracks[0].lSoftware, 1);
    EXPECT_NE(pVoice->pTracks[0].lHandle, -1);
    // Taken while the tool exists, to be looked up again by address after the stop.
    SSource* pOutput = pVoice->pTool->pGetOutput(0);
    EXPECT_TRUE(MixerHas(pOutput));

    // Pause and resume go to the tool.
    vPauseVoice(pVoice);
    EXPECT_EQ(pVoice->lPaused, 1);
    vResumeVoice(pVoice);
    EXPECT_EQ(pVoice->lPaused, 0);
    EXPECT_TRUE(bSetVoiceParams(pVoice, &R, 0));

    vStopVoice(pVoice);
    // Stopping has to detach the output; the mixer would otherwise go on pulling from a source
    // that is gone.
    EXPECT_FALSE(MixerHas(pOutput));
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.pHead, nullptr);
}

TEST_F(Voices, AFinishedToolEndsTheVoiceWithItsRemainingMarkers)
{
    SoftwareSample(800);
    static const char Names[2][4] = {"a", "b"};
    // The sample lasts 800 / 8000 = 0.1 s, so "a" at 0.05 s lies within it and "b" at 50 s far
    // behind its end. Both are due, since a finished voice reports up to SND_C_lEndOfSound, 28672
    // s.
    SND_tdstWaveMarkerEntry Entries[2] = {{appPointerToWord(Names[0]), 0.05f},
                                          {appPointerToWord(Names[1]), 50.0f}};
    Sample.stMarkers = {Entries, 2};
    auto* pSubject = new CMultipleDataSubject<_SND_tdstWaveMarkerOccurence>;
    SND_g_pWaveMarkerRegistry = new SND_tdstWaveMarkerRegistry;
    // The subject is registered by hand under key 9, the same key as in the play record and in the
    // pair given to bUpdateVoice; under another key the occurrences would not reach it.
    SND_g_pWaveMarkerRegistry->InsertUnique({reinterpret_cast<void*>(intptr_t(9)), pSubject});

    SND_tdstPlayRecord R = PlainPlayRecord();
    R.lMarkerKey = 9;
    CVoice* pVoice = pCreateVoice(&pRef, &R, 0, 0, 0);
    ASSERT_NE(pVoice, kFailed);
    EXPECT_TRUE(pVoice->bHasWaveMarkers);
    // The mixing plays the tool's 0.1 s to the end.
    for (int i = 0; i < 8 && !pVoice->pTool->bIsFinished(); ++i)
        SND_fn_vUpdateVoices();
    ASSERT_TRUE(pVoice->pTool->bIsFinished());

    // The update that finds the tool finished reports the remaining markers, then removes the
    // voice and returns false. pVoice must not be used after this line.
    EXPECT_FALSE(bUpdateVoice(pVoice, {9, 3}));
    ASSERT_EQ(pSubject->m_Pending.Size(), 2u);
    EXPECT_STREQ(pSubject->m_Pending[0].pName, "a");
    EXPECT_STREQ(pSubject->m_Pending[1].pName, "b");
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 0);
    EXPECT_TRUE(SND_g_oVoiceManager.pMixer != nullptr);
    EXPECT_EQ(static_cast<SMixer*>(SND_g_oVoiceManager.pMixer)->Inputs.Count(), 0);
}

TEST_F(Voices, PerTrackPositionOverridesReachOnlyTheirTrack)
{
    Multitrack(2);
    SND_tdstPlayRecord R = PlainPlayRecord();
    R.ulFlags = 0;
    R.a3_fPosition[0] = 1.0f;
    R.ulPositionOverrideCount = 1;
    // The second member names the track: track 2 takes 7, 8, 9 and the others keep the record's
    // own position 1, 0, 0. All four must have Doppler switched off.
    R.a11_stPositionOverrides[0] = {{7.0f, 8.0f, 9.0f}, 2};
    for (u32 i = 0; i < 4; ++i)
    {
        SND_tdstPlayRecord T = {};
        vPrepareTrackRecord(&R, &Multi, i, &T);
        EXPECT_EQ(T.a3_fPosition[0], i == 2 ? 7.0f : 1.0f) << i;
        EXPECT_EQ(T.a3_fPosition[2], i == 2 ? 9.0f : 0.0f) << i;
        EXPECT_NE(T.ulFlags & SND_C_ulRecordNoDoppler, 0u) << i;
    }
}

TEST_F(Voices, AUserBusTrackWithoutACallbackIsReportedOnce)
{
    Multitrack(1);
    SND_tdstPlayRecord R = PlainPlayRecord();
    R.a3_fPosition[1] = 5.0f;
    SND_tdstPlayRecord T = {};
    vPrepareTrackRecord(&R, &Multi, 0, &T);
    // A second track runs into the same missing callback; the message must still appear once.
    // Without the callback, the track keeps the position of the play record.
    vPrepareTrackRecord(&R, &Multi, 1, &T);
    EXPECT_EQ(T.a3_fPosition[1], 5.0f);
    EXPECT_EQ(T.ulFlags & SND_C_ulRecord2D, 0u);
    const std::string Text = Debug.Text();
    const size_t First = Text.find(SND_C_szUserBusMissing);
    ASSERT_NE(First, std::string::npos);
    // The search starts one character after the first hit, so it finds only a repetition.
    EXPECT_EQ(Text.find(SND_C_szUserBusMissing, First + 1), std::string::npos);

    SND_fn_vSetRetUserBusCallBack([](s32, float* pPosition) { pPosition[1] = -3.0f; });
    vPrepareTrackRecord(&R, &Multi, 0, &T);
    EXPECT_EQ(T.a3_fPosition[1], -3.0f);
    // The callback is global, so it is taken away again for the tests that follow.
    SND_fn_vSetRetUserBusCallBack(nullptr);
}

TEST_F(Voices, NothingPlaysWhileTheLayerIsDownOrForOtherTypes)
{
    SoftwareSample(100);
    const SND_tdstPlayRecord R = PlainPlayRecord();
    // The sample is otherwise playable, so the refusal rests on its type alone; the type is set
    // back so that the next refusal rests on the layer being down.
    Sample.lType = SND_C_lTypeMultiLayer;
    EXPECT_EQ(pCreateVoice(&pRef, &R, 0, 0, 0), kFailed);
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 0);
    Sample.lType = SND_C_lTypeSample;
    delete pLayer;
    pLayer = nullptr;
    EXPECT_EQ(pCreateVoice(&pRef, &R, 0, 0, 0), kFailed);
    // -0x10000 is -1.0 in 16.16, the marker position for "not available".
    EXPECT_EQ(lGetVoiceMarkerPosition(nullptr), -0x10000);
}

TEST_F(Voices, TheHandlerTableReachesVoicesByTheirAddressWords)
{
    SoftwareSample(4000);
    const SND_tdstPlayRecord R = PlainPlayRecord();
    const s32 lVoice = SND_fn_lCreateVoice(&pRef, &R, 0, 0, 0);
    ASSERT_NE(lVoice, -1);
    // The handle is the voice's address as a 32-bit word, so it turns back into the pointer; -1 is
    // kept for failure.
    CVoice* pVoice = appWordToPointer<CVoice>(u32(lVoice));
    EXPECT_EQ(pVoice, SND_g_oVoiceManager.stVoices.pHead);

    const SND_tdstResourceHandlerRow* pSample = SND_fn_pGetResourceHandlerRow(SND_C_lTypeSample);
    ASSERT_NE(pSample, nullptr);
    pSample->pfnPause(lVoice);
    EXPECT_EQ(pVoice->lPaused, 1);
    pSample->pfnResume(lVoice);
    EXPECT_EQ(pVoice->lPaused, 0);
    EXPECT_TRUE(pSample->pfnSetParams(lVoice, &R, 0));
    SND_tdstWaveMarkerPair Pair = {-1, 0};
    EXPECT_TRUE(pSample->pfnUpdate(lVoice, &Pair));
    EXPECT_TRUE(pSample->pfnUpdateWaveMarkers(lVoice, &Pair));
    EXPECT_GE(pSample->pfnGetPosition(lVoice), 0.0f);

    // Rows 1, 6 and 8 have their own entries; 8 and 9 have no markers; row 7
    // is the MultiLayer player's; the rows the resource layer gives answer
    // failure until given.
    EXPECT_NE(SND_fn_pGetResourceHandlerRow(6)->pfnPause, pSample->pfnPause);
    EXPECT_EQ(SND_fn_pGetResourceHandlerRow(9)->pfnPause, pSample->pfnPause);
    for (s32 lType : {8, 9})
        EXPECT_EQ(SND_fn_pGetResourceHandlerRow(lType)->pfnUpdateWaveMarkers, &SND_fn_bNoWaveMarkers)
            << lType;
    EXPECT_TRUE(SND_fn_bNoWaveMarkers(lVoice, &Pair));
    for (s32 lType : {2, 3, 4, 5})
    {
        const SND_tdstResourceHandlerRow* pRow = SND_fn_pGetResourceHandlerRow(lType);
        EXPECT_FALSE(pRow->pfnSetParams(lVoice, &R, 0)) << lType;
        EXPECT_FALSE(pRow->pfnUpdate(lVoice, &Pair)) << lType;
    }
    // Rows exist for types 1 to 9; both neighbours of that range give null.
    EXPECT_EQ(SND_fn_pGetResourceHandlerRow(0), nullptr);
    EXPECT_EQ(SND_fn_pGetResourceHandlerRow(10), nullptr);
    // Row 2 may be given from outside. Giving null takes it back to the row that answers failure.
    SND_fn_vSetResourceHandlerRow(2, pSample);
    EXPECT_EQ(SND_fn_pGetResourceHandlerRow(2)->pfnPause, pSample->pfnPause);
    SND_fn_vSetResourceHandlerRow(2, nullptr);
    EXPECT_FALSE(SND_fn_pGetResourceHandlerRow(2)->pfnSetParams(lVoice, &R, 0));
    // The voice layer's own rows and the MultiLayer row are not given away.
    SND_fn_vSetResourceHandlerRow(1, SND_fn_pGetResourceHandlerRow(2));
    // The attempt to replace row 1 is ignored without an error, so the old entry has to be still
    // there.
    EXPECT_EQ(SND_fn_pGetResourceHandlerRow(1)->pfnPause, pSample->pfnPause);
    SND_fn_vSetResourceHandlerRow(7, SND_fn_pGetResourceHandlerRow(2));
    EXPECT_EQ(SND_fn_pGetResourceHandlerRow(7)->pfnPause, SND_g_stMultiLayerRow.pfnPause);

    pSample->pfnStop(lVoice);
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 0);
}

TEST_F(Voices, AThreeDVoiceAwayFromTheListenerIsPannedAndAttenuated)
{
    SoftwareSample(4000);
    SND_tdstMicrophoneDescription Frame = {};
    Frame.a3_fFront[2] = 1.0f;
    Frame.a3_fSide[0] = 1.0f;
    void* pMicrophone = SND_fn_pAddMicrophone(&Frame);
    ASSERT_NE(pMicrophone, nullptr);

    SND_tdstPlayRecord R = PlainPlayRecord();
    R.ulFlags = 0;
    // The microphone faces along z with its side along x, so a source at x = 20 is to its right.
    // The right gain must therefore be the larger, and distance must keep even that below full
    // volume, 0x10000.
    R.a3_fPosition[0] = 20.0f;
    R.ulMicrophoneCount = 1;
    R.a1_stMicrophones[0] = {pMicrophone, 1};
    SND_fn_vInitRollOff(&R.stRollOff);
    CVoice* pVoice = pCreateVoice(&pRef, &R, 0, 0, 0);
    ASSERT_NE(pVoice, kFailed);
    SND_fn_vUpdateVoices();
    s32 lLeft = 0, lRight = 0;
    pVoice->pTool->vGetGains(&lLeft, &lRight, 0);
    EXPECT_LT(lLeft, lRight);
    EXPECT_LT(lRight, 0x10000);

    // The voice goes before the microphone that its play record refers to.
    vStopVoice(pVoice);
    SND_fn_vRemoveMicrophone(pMicrophone);
}

TEST_F(Voices, HooksActOnTheManagedPartOrOnTheRawHardwareVoice)
{
    const SND_tdstVoiceHooks& H = SND_g_oVoiceManager.stHooks;
    ASSERT_EQ(H.pfnCreate, SND_g_stVoiceHooks.pfnCreate);
    SoftwareSample(4000);
    const SND_tdstPlayRecord R = PlainPlayRecord();
    CVoice* pVoice = pCreateVoice(&pRef, &R, 0, 0, 0);
    ASSERT_NE(pVoice, kFailed);
    // With a voice given, the hooks work on its managed part, and the -1 in place of a hardware
    // voice is ignored.
    H.pfnPause(-1, pVoice);
    EXPECT_GE(H.pfnPosition(-1, pVoice), 0.0f);
    H.pfnResume(-1, pVoice);
    EXPECT_TRUE(H.pfnUpdate(-1, pVoice));
    // SoftwareSample cleared the loop flag, so the answer is 0 here; further down, with no voice,
    // the hook reads the flag from the resource and answers 1.
    EXPECT_EQ(H.pfnLoops(-1, pVoice, nullptr), 0);
    EXPECT_TRUE(H.pfnSetParams(-1, pVoice, &R));
    // Stopping: the next update finds the voice over and lets its tool go.
    H.pfnRelease(-1, pVoice, 0);
    EXPECT_FALSE(H.pfnUpdate(-1, pVoice));
    EXPECT_EQ(pVoice->pTool, nullptr);
    // The hook let go of the tool but not of the voice, which still has to be stopped and must
    // cope with having no tool.
    vStopVoice(pVoice);

    // Without a voice the hooks drive a hardware voice.
    Sample.ulSampleFlags |= SND_C_ulSampleLoops;
    EXPECT_EQ(H.pfnLoops(-1, nullptr, &pRef), 1);
    EXPECT_EQ(H.pfnListener(-1, nullptr, nullptr), 0);
    SND_tdstSampleResource Hardware = {};
    HardwareSample(&Hardware);
    pRef = &Hardware;
    const s32 lHardware = H.pfnCreate(-1, nullptr, &pRef, &R);
    ASSERT_NE(lHardware, -1);
    EXPECT_TRUE(H.pfnUpdate(lHardware, nullptr));
    // A hardware voice made through the hook is not in the manager's list, so TearDown would not
    // stop it.
    H.pfnRelease(lHardware, nullptr, 0);
}

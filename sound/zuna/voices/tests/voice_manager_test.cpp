/*
 * Tests the voice manager: building and releasing the output chain, the deferred-call queue, the
 * track-value lists, and the entry points that pass settings, listeners and resource data on.
 * Tests named VoiceManager run with the layer up and the audio thread held, so blocks are mixed
 * when the test calls SND_fn_vUpdateVoices; those named VoiceManagerDown run without it and check
 * what still works or is refused. The manager and the queue are globals shared by all tests, so a
 * test that swaps a renderer, changes a flag or attaches an input puts it back before it ends.
 */
#include "sound/zuna/objects/object_types.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/psp/snd_output.h"
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/sources/snd_tool.h"
#include "sound/zuna/sources/tests/support/pattern_source.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"
#include "tools/sound_fixtures/bank_records.h"

#include <cstring>
#include <vector>

namespace
{
using VoiceManager = VoiceLayerTest;
using VoiceManagerDown = SoundTest;

// The values the deferred calls found behind their arguments, in the order they ran.
std::vector<int> GRan;

void Second(void* pArgument)
{
    GRan.push_back(*static_cast<int*>(pArgument));
}

// Static, because the queue holds its address and the call reads it after First has returned.
int GSecondArgument = 2;
// Posts a further call while the queue is being drained, to show that the same drain still runs
// it.
void First(void* pArgument)
{
    GRan.push_back(*static_cast<int*>(pArgument));
    SND_fn_vPostDeferredCall(Second, &GSecondArgument);
}

// A master-mixer input that posts a deferred call while it is being mixed,
// as a theme tool posts its transition callback.
bool GInsideMix = false;
// One entry for each transition call that ran: the value of GInsideMix at that moment, so true
// means it ran in the middle of a block.
std::vector<bool> GCallsInsideMix;
void OnManagerTransition(void*)
{
    GCallsInsideMix.push_back(GInsideMix);
}

class PostingSource : public PatternSource
{
public:
    PostingSource()
        : PatternSource({SND_C_ulFormatPcm, 16, 2, 44100}, {{C_OK, 2048}, {C_OK, 2048}}, {100, 100})
    {
    }
    // Raises the flag, posts the call, renders, and lowers the flag again. A queue drained
    // anywhere during the render would make OnManagerTransition record true.
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override
    {
        GInsideMix = true;
        SND_fn_vPostDeferredCall(OnManagerTransition, this);
        const s32 lResult = PatternSource::eRender(pRequest, pCount, pConsumer);
        // Entries from earlier blocks may already be there and are false; a true last entry would
        // mean that a call ran during this render.
        EXPECT_TRUE(GCallsInsideMix.empty() || !GCallsInsideMix.back());
        GInsideMix = false;
        return lResult;
    }
};

// One track-value record of the project: a name and the resource id.
std::vector<u8> TrackValueRecord(u32 ulResource)
{
    // The zero fill also ends the name, since only the five letters of "Music" are copied, without
    // a terminator. The id follows at the fixed end of the name field.
    std::vector<u8> Record(SND_C_ulTrackValueRecordSize, 0);
    std::memcpy(Record.data(), "Music", 5);
    std::memcpy(Record.data() + SND_C_ulTrackValueNameSize, &ulResource, 4);
    return Record;
}
} // namespace

TEST_F(VoiceManager, InitBuildsTheOutputChainOnceAndShutdownReleasesIt)
{
    CVoiceManager& M = SND_g_oVoiceManager;
    ASSERT_TRUE(pLayer->Ready());
    EXPECT_EQ(M.ulInitialised, 1u);
    ASSERT_NE(M.pRenderer, nullptr);
    EXPECT_EQ(M.pRenderer, SND_g_pRenderer);
    // The renderer pulls its sound from the resampler, so that must be the root source and not the
    // mixer.
    EXPECT_EQ(static_cast<RPSP*>(M.pRenderer)->pRootSource, M.pResampler);
    EXPECT_NE(M.pMixer, nullptr);
    EXPECT_EQ(M.lOutputRate, 44100);
    EXPECT_EQ(M.stOutputFormat.channels, 2u);
    EXPECT_EQ(M.lAudioMode, 1);
    EXPECT_EQ(SND_fn_lGetVoicePanMode(), 0);

    // A second init changes nothing.
    SndRenderer* pRenderer = M.pRenderer;
    SSource* pMixer = M.pMixer;
    const WaveFormat Format = {SND_C_ulFormatPcm, 16, 2, 44100};
    const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    // The refusal is -1. The pointers saved above show that the chain was not rebuilt, which would
    // have cut off inputs already attached to the mixer.
    EXPECT_EQ(M.bInit(&Format, &Config), -1);
    EXPECT_EQ(M.pRenderer, pRenderer);
    EXPECT_EQ(M.pMixer, pMixer);

    // A project load asks the renderer, which takes it.
    EXPECT_TRUE(M.bLoadProject());
    M.vUnloadProject();

    // The output latency is the renderer's: four blocks of 2048 frames.
    EXPECT_EQ(SND_fn_lGetOutputLatency(), 12124);
    // Latencies are 16.16 seconds. Four blocks are 8192 frames, 185.76 ms at 44100 Hz; 12124 is
    // the whole 185 ms, as 185 * 65536 / 1000 = 12124.16.
    EXPECT_FLOAT_EQ(SND_fn_fGetLatency(), 12124.0f / 65536.0f);

    // Shuts the layer down inside the test. The pointer is cleared so that TearDown's delete does
    // nothing, and M stays valid as a reference to the global manager.
    delete pLayer;
    pLayer = nullptr;
    EXPECT_EQ(M.ulInitialised, 0u);
    EXPECT_EQ(M.pRenderer, nullptr);
    EXPECT_EQ(M.pMixer, nullptr);
    EXPECT_EQ(M.pResampler, nullptr);
    EXPECT_EQ(SND_g_pRenderer, nullptr);
    EXPECT_EQ(SND_fn_lGetOutputLatency(), 0);
}

TEST_F(VoiceManager, CallsPostedWhileMixingRunAfterTheBlock)
{
    GCallsInsideMix.clear();
    PostingSource Source;
    const s32 lInput = SND_g_oVoiceManager.pMixer->lAttachInput(&Source);
    ASSERT_NE(lInput, -1);
    SND_fn_vUpdateVoices();
    // Source lives on this stack, so the mixer must let go of it before the test returns.
    EXPECT_TRUE(SND_g_oVoiceManager.pMixer->bDetachInput(lInput));
    ASSERT_FALSE(GCallsInsideMix.empty());
    // Compares with as many false entries as there are calls, so it holds however often the mixer
    // asked for input during the update.
    EXPECT_EQ(GCallsInsideMix, std::vector<bool>(GCallsInsideMix.size(), false));
    EXPECT_TRUE(SND_g_DeferredCalls.IsEmpty());
    std::vector<bool>().swap(GCallsInsideMix);
}

TEST_F(VoiceManagerDown, AudioModesOtherThanOneAndThreeFallBackToStereo)
{
    CVoiceManager& M = SND_g_oVoiceManager;
    struct Case
    {
        s32 lMode;
        bool bResult;
        s32 lAudioMode;
        s32 lPanMode;
    };
    for (const Case& C :
         {Case{3, true, 3, 2}, Case{2, false, 1, 0}, Case{1, true, 1, 0}, Case{0, false, 1, 0}})
    {
        // 7 is a value no case expects, so a field that bSetAudioMode left alone would show. Modes
        // 2 and 0 return false and yet store the fallback, audio mode 1 with pan mode 0.
        M.lAudioMode = 7;
        M.lPanMode = 7;
        EXPECT_EQ(M.bSetAudioMode(C.lMode), C.bResult) << C.lMode;
        EXPECT_EQ(M.lAudioMode, C.lAudioMode) << C.lMode;
        EXPECT_EQ(SND_fn_lGetVoicePanMode(), C.lPanMode) << C.lMode;
    }
}

// Each entry point has a harmless answer of its own when there is no renderer: zero, false or
// null. Updating and shutting down a layer that was not started must also be possible.
TEST_F(VoiceManagerDown, WithoutTheVoiceLayerUpNothingReachesTheRenderer)
{
    EXPECT_EQ(SND_fn_fGetLatency(), 0.0f);
    EXPECT_FALSE(SND_fn_bOnSettingsLoaded(nullptr));
    EXPECT_EQ(SND_fn_pAddMicrophone(), nullptr);
    EXPECT_EQ(SND_fn_lApplyTrackFadeOutput(0, 0, 0, 0, 1), 0);
    SND_fn_vUpdateVoices();
    SND_fn_vDesInitVoices();
    EXPECT_FALSE(SND_g_oVoiceManager.bLoadProject());
}

TEST_F(VoiceManagerDown, DeferredCallsRunOldestFirstAndPostedOnesInTheSameDrain)
{
    GRan.clear();
    int One = 1, Three = 3, Dropped = 9;
    SND_fn_vPostDeferredCall(First, &One);
    SND_fn_vPostDeferredCall(Second, &Dropped);
    SND_fn_vPostDeferredCall(Second, &Three);
    SND_fn_vPostDeferredCall(First, &Dropped);
    // Cancelling goes by the argument's address, whatever the function: the Second and the First
    // posted with &Dropped both go, and the calls for One and Three stay.
    SND_fn_vCancelDeferredCalls(&Dropped);
    EXPECT_EQ(SND_g_DeferredCalls.Count(), 2);
    // First records 1 and posts Second behind the call already waiting; that one records 3, then
    // the new one records 2. Hence 1, 3, 2.
    SND_fn_vRunDeferredCalls();
    EXPECT_EQ(GRan, (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(SND_g_DeferredCalls.IsEmpty());
}

TEST_F(VoiceManager, TrackFadesGrowTheValuesUpToTheLargestMultitrack)
{
    SND_fn_vInitSettings();
    const std::vector<u8> Record = TrackValueRecord(0x00020001);
    SND_fn_vSetTrackValueLists(Record.data(), 1);
    SND_tdstValueList* pList = SND_fn_pFindValueList(0x00020001);
    ASSERT_NE(pList, nullptr);

    // A fade on a track beyond the list grows it to track + 1 values: track 1 gives two, track 5
    // gives six. The slots in between are filled with 0, and the 7 set earlier must survive the
    // growth.
    SND_fn_vSetTrackFade(7, 0, 0, 1, 0x00020001);
    ASSERT_EQ(pList->ulCount, 2u);
    SND_fn_vSetTrackFade(-0x60000, 0x10000, 1, 5, 0x00020001);
    ASSERT_EQ(pList->ulCount, 6u);
    EXPECT_EQ(std::vector<s32>(pList->pValues, pList->pValues + 6),
              (std::vector<s32>{0, 7, 0, 0, 0, -0x60000}));
    EXPECT_EQ(SND_fn_lGetTrackValue(5, 0x00020001), -0x60000);

    // Track 10 is the last of an 11-track multitrack; 11 and 12 are refused,
    // as are negative tracks and resources without values.
    SND_fn_vSetTrackFade(3, 0, 0, 10, 0x00020001);
    EXPECT_EQ(pList->ulCount, 11u);
    // 0x7FFFFFFF matters because track + 1 would overflow an s32, so the range has to be checked
    // before the count is worked out. None of these tracks may change the list.
    for (s32 lTrack : {11, 12, 0x7FFFFFFF, -1})
    {
        SND_fn_vSetTrackFade(4, 0, 0, lTrack, 0x00020001);
        EXPECT_EQ(pList->ulCount, 11u) << lTrack;
    }
    // No list exists for this id: setting is ignored, and reading it below gives 0, as it does for
    // a track out of range.
    SND_fn_vSetTrackFade(4, 0, 0, 0, 0x00030001);
    EXPECT_EQ(SND_fn_lGetTrackValue(-1, 0x00020001), 0);
    EXPECT_EQ(SND_fn_lGetTrackValue(11, 0x00020001), 0);
    EXPECT_EQ(SND_fn_lGetTrackValue(10, 0x00020001), 3);
    EXPECT_EQ(SND_fn_lGetTrackValue(0, 0x00030001), 0);
    SND_fn_vDesInitSettings();
}

TEST_F(VoiceManager, SettingsAndListenersReachTheRenderer)
{
    EXPECT_TRUE(SND_fn_bRendererAcceptsSettings(nullptr));
    const intptr_t Listener = SND_fn_lAddListener();
    ASSERT_NE(Listener, -1);
    // Adding a listener also makes its microphone, which stays marked as undescribed until the
    // first SND_fn_vUpdateMicrophone.
    void* pMicrophone = SND_fn_pFirstListener()->pMicro;
    ASSERT_NE(pMicrophone, nullptr);
    const auto* pMic = static_cast<const SND_tdstMicrophone*>(pMicrophone);
    EXPECT_NE(pMic->ulFlags & SND_C_ulMicrophoneUndescribed, 0u);

    SND_tdstMicrophoneDescription Description = {};
    Description.a3_fPosition[0] = 4.0f;
    SND_fn_vUpdateMicrophone(pMicrophone, &Description);
    EXPECT_EQ(pMic->ulFlags & SND_C_ulMicrophoneUndescribed, 0u);
    SND_fn_vRemoveAllListeners();
}

// A renderer that keeps what the manager's pass-throughs hand it.
class PassThroughRenderer final : public SndRenderer
{
public:
    bool bAcceptsSourceFormat(const WaveFormat&) override { return true; }
    bool SetAudioModeHW(s32) override { return true; }
    s32 lGetPreferredAudioModeHW() override { return 1; }
    s32 lGetAudioModeHW() override { return 1; }
    void vGetHardwareVoiceLimits(const s32** ppList, s32* pCount) override
    {
        *ppList = nullptr;
        *pCount = 0;
    }
    bool bUseResourceLayout() override { return false; }
    s32 lGetLayoutForType(s32) override { return 0; }
    s32 lGetHardwareVoiceCount() override { return 32; }
    void Update() override {}
    void vOnResourceEventA(const void* pArgument) override
    {
        RollOffs.push_back(*static_cast<const SND_tdstRollOff*>(pArgument));
    }
    void vOnResourceEventB(const void* pArgument) override
    {
        SoundSpeeds.push_back(*static_cast<const s32*>(pArgument));
    }
    void vOnResourceEventC(const void*) override {}
    void vOnResourceEventD(const void*) override {}
    void vOnResourceEventE(const void*) override {}
    bool bOnProjectLoaded() override { return true; }
    void vOnProjectUnloaded() override {}
    void vSetReverbPreset(s32 lPresetId) override { Presets.push_back(lPresetId); }
    bool bOnSettingsLoaded(const void*) override { return true; }
    bool bFillHardwareDesc(const u8*, SND_tdstSampleResource*, u8*, u8*) override { return false; }
    void vEndTransfer(_SND_tdstResource*) override {}
    s32 lBeginTransfer(const u8*, SND_tdstSampleResource*, u8*, u8*) override { return -1; }
    s32 lGetTransferStatus(const _SND_tdstResource*) override { return 0; }
    s32 lGetSourceKey() override { return 0; }

    std::vector<SND_tdstRollOff> RollOffs;
    std::vector<s32> SoundSpeeds;
    std::vector<s32> Presets;
};

TEST_F(VoiceManager, TheThreeDDefaultsAndTheReverbPresetReachTheRenderer)
{
    PassThroughRenderer Recorder;
    SndRenderer* pConsole = SND_g_oVoiceManager.pRenderer;
    // The recorder stands in for the console renderer just for these three calls. It keeps copies
    // of what the pointers lead to, so the checks can come later.
    SND_g_oVoiceManager.pRenderer = &Recorder;
    const SND_tdstRollOff RollOff = {0x8000, -1, -1, -1};
    SND_fn_vVoiceLayerSetRollOff(&RollOff);
    SND_fn_vVoiceLayerSetSoundSpeed(0x18000);
    SND_fn_vSetReverbPreset(4);
    // Put back before the first ASSERT, which could leave the test early; the manager would then
    // keep a pointer to a dead stack object and the teardown would use it.
    SND_g_oVoiceManager.pRenderer = pConsole;
    ASSERT_EQ(Recorder.RollOffs.size(), 1u);
    EXPECT_EQ(std::memcmp(&Recorder.RollOffs[0], &RollOff, sizeof RollOff), 0);
    EXPECT_EQ(Recorder.SoundSpeeds, std::vector<s32>{0x18000});
    EXPECT_EQ(Recorder.Presets, std::vector<s32>{4});

    // Without the voice layer nothing is handed on.
    SND_g_oVoiceManager.ulInitialised = 0;
    // The recorder is in place again, so a call that got past the cleared flag would add an entry
    // to the counts checked below.
    SND_g_oVoiceManager.pRenderer = &Recorder;
    SND_fn_vVoiceLayerSetRollOff(&RollOff);
    SND_fn_vVoiceLayerSetSoundSpeed(0x10000);
    SND_fn_vSetReverbPreset(5);
    SND_g_oVoiceManager.pRenderer = pConsole;
    // The teardown has to find the layer marked as up, as the fixture left it.
    SND_g_oVoiceManager.ulInitialised = 1;
    EXPECT_EQ(Recorder.RollOffs.size(), 1u);
    EXPECT_EQ(Recorder.SoundSpeeds.size(), 1u);
    EXPECT_EQ(Recorder.Presets.size(), 1u);
}

TEST_F(VoiceManager, ResourceDataEntriesBindTransferAndAnswerQueries)
{
    std::vector<u8> Header(256, 0), Data(1024, 0);
    const SND_tdstBankBlock HeaderBlock = {Header.data(), u32(Header.size())};
    const SND_tdstBankBlock DataBlock = {Data.data(), u32(Data.size())};

    BankSample S;
    S.ulOptions = 0x8;
    S.ulChannels = 2;
    S.ulIntroFrames = 44100;
    S.ulLoopFrames = 44100;
    S.ulIntroBytes = 100;
    S.ulLoopBytes = 100;
    std::vector<u8> Record = MakeSampleRecord(S);
    SND_tdstSampleResource Sample = {};
    // The intro and loop parts are 44100 frames each, together the 2.0 s expected below. A return
    // of 0 means that the transfer was accepted, -1 that it was refused.
    ASSERT_EQ(SND_fn_lVoiceBeginSampleTransfer(Record.data(), &Sample, DataBlock, HeaderBlock), 0);
    EXPECT_EQ(SND_fn_lVoicePollSampleTransfer(&Sample), 3);
    EXPECT_FLOAT_EQ(SND_fn_fVoiceSampleDuration(&Sample), 2.0f);
    EXPECT_EQ(SND_fn_lVoiceChannelCount(&Sample), 2);
    SND_fn_vVoiceUnbindResource(&Sample);
    // Once unbound, the sample gets the same answer from the poll as from
    // SND_fn_lGetTransferStatus.
    EXPECT_EQ(SND_fn_lVoicePollSampleTransfer(&Sample), SND_fn_lGetTransferStatus(&Sample));

    // A sample whose data lies past its block is refused.
    S.ulDataOffset = 2048;
    Record = MakeSampleRecord(S);
    SND_tdstSampleResource Outside = {};
    EXPECT_EQ(SND_fn_lVoiceBeginSampleTransfer(Record.data(), &Outside, DataBlock, HeaderBlock), -1);

    std::vector<u8> Entry = MakeSilenceEntry(0, 0, 0.75f);
    SND_tdstSilenceResource Silence = {};
    Silence.lType = SND_C_lTypeSilence;
    EXPECT_TRUE(SND_fn_bVoiceBindSilence(Entry.data(), &Silence));
    EXPECT_FLOAT_EQ(SND_fn_fVoiceSilenceDuration(&Silence), 0.75f);
    // The sample queries also take resources of other types: for a silence the duration is -1.0
    // and the channel count 0.
    EXPECT_EQ(SND_fn_fVoiceSampleDuration(&Silence), -1.0f);
    EXPECT_EQ(SND_fn_lVoiceChannelCount(&Silence), 0);

    BankMultitrack M;
    M.ulTracks = 1;
    M.ulTrackOffset = 64;
    M.ulByteLength = 16;
    std::vector<u8> MEntry = MakeMultitrackEntry(M);
    // The track table starts at byte 64 of the header block, with the rate at +0, the channels at
    // +8 and the frames at +20 of the entry. 11025 frames at 22050 Hz give the 0.5 s expected
    // below.
    PutWord(&Header, 64, 22050);      // rate
    PutWord(&Header, 64 + 8, 3);      // channels
    PutWord(&Header, 64 + 20, 11025); // frames
    SND_tdstMultitrackResource Multitrack = {};
    Multitrack.lType = SND_C_lTypeMultitrack;
    ASSERT_TRUE(SND_fn_bVoiceBindMultitrack(MEntry.data(), &Multitrack, DataBlock, HeaderBlock));
    EXPECT_FLOAT_EQ(SND_fn_fVoiceMultitrackDuration(&Multitrack), 0.5f);
    EXPECT_EQ(SND_fn_lVoiceChannelCount(&Multitrack), 3);
    // From 250 only 6 bytes are left of the 256-byte header, while an entry has fields beyond +20.
    M.ulTrackOffset = 250; // the track table runs past the header
    MEntry = MakeMultitrackEntry(M);
    EXPECT_FALSE(SND_fn_bVoiceBindMultitrack(MEntry.data(), &Multitrack, DataBlock, HeaderBlock));

    // Both blocks hold the same values with the last two words exchanged, so the answer has to
    // depend on the place of a value and not just on its presence.
    const u8 Flagged[12] = {0, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0};
    const u8 Clear[12] = {0, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_TRUE(SND_fn_bVoiceSampleBlockFlagged(Flagged));
    EXPECT_TRUE(SND_fn_bVoiceMultitrackBlockFlagged(Flagged));
    EXPECT_FALSE(SND_fn_bVoiceSampleBlockFlagged(Clear));
    EXPECT_FALSE(SND_fn_bVoiceMultitrackBlockFlagged(Clear));

    // The two empty entries leave the layer as it was.
    SND_fn_vStartVoiceTools();
    SND_fn_vStartVoiceFrame();
    EXPECT_EQ(SND_g_oVoiceManager.ulInitialised, 1u);
}

// Each half is a signed 8.8 number, widened to 16.16 by a factor of 256; the low half goes to the
// first output and the high half to the second. For 0xFF80FF00 the low half 0xFF00 is -256 and
// gives -0x10000, the high half 0xFF80 is -128 and gives -0x8000.
TEST(VoiceManagerCoefficients, AWordHoldsTwoSignedEightEightHalves)
{
    struct Case
    {
        u32 ulPacked;
        s32 lA, lB;
    };
    for (const Case& C : {Case{0x01000100u, 0x10000, 0x10000}, Case{0xFF80FF00u, -0x10000, -0x8000},
                          Case{0x00000000u, 0, 0}, Case{0x7FFF8000u, -0x800000, 0x7FFF00}})
    {
        // Starting from 1 shows that the all-zero word really writes both outputs.
        s32 lA = 1, lB = 1;
        SND_fn_vUnpackCoefficients(C.ulPacked, &lA, &lB);
        EXPECT_EQ(lA, C.lA) << std::hex << C.ulPacked;
        EXPECT_EQ(lB, C.lB) << std::hex << C.ulPacked;
    }
}

/*
 * Checks the resource layer through its own functions: playing, updating, pausing, stopping,
 * preparing from bank records, transitions and unloading. A play answers an index into
 * SND_g_ResourceInstances or -1, and the tests read the state bits of that slot directly to see
 * what the call left behind. Mix moves the voices on, and an update that answers false is what
 * hands an ended instance back to the pool. Reports are compared through the text that Debug
 * collects. An instance keeps a pointer to its resource, so the lifetime of the local resources
 * matters to the order of calls.
 */
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/resources/snd_resources.h"
#include "sound/zuna/resources/tests/support/resource_fixture.h"
#include "sound/zuna/voices/snd_voice_manager.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"
#include "sound/zuna/sources/tests/support/pcm_sample.h"
#include "tools/sound_fixtures/bank_records.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Resources = ResourceLayerTest;

bool Contains(const std::string& Text, const char* szPart)
{
    return Text.find(szPart) != std::string::npos;
}

// A binary record of a type that has no data of its own.
std::vector<u8> TypeOnlyRecord(u32 ulId, s32 lType)
{
    // Everything but the two words written below stays zero, so the record carries an ID and a
    // type and nothing more.
    std::vector<u8> R(80, 0);
    PutWord(&R, SND_C_ulBinaryId, ulId);
    PutWord(&R, SND_C_ulBinaryType, u32(lType));
    return R;
}
} // namespace

// Fills the pool from empty, then asks for one instance more. The silences last ten seconds, so
// the single Mix further down cannot end one of them.
TEST_F(Resources, TheTwoHundredFiftySeventhPlayFindsNoInstanceWhileTheOthersPlayOn)
{
    SND_tdstSilenceResource Silence = LoadedSilence(0x10001, 10.0f);
    std::vector<s32> Played;
    for (u32 i = 0; i < SND_C_ulResourceInstanceCount; ++i)
    {
        // A play writes to the record it is given, adding the resource's volume to lLevel, so each
        // play gets a fresh one.
        SND_tdstVoiceParams P = PlainVoiceParams();
        Played.push_back(SND_fn_lPlayResource(&Silence, -1, &P, 0, 0, nullptr, nullptr));
        // From an empty pool the slots are handed out in ascending order, so the play number is
        // also the instance index.
        ASSERT_EQ(Played.back(), s32(i));
    }
    SND_tdstVoiceParams P = PlainVoiceParams();
    EXPECT_EQ(SND_fn_lPlayResource(&Silence, -1, &P, 0, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(Contains(Debug.Text(), " Too many Voices for SNDPLAY "));
    // The refused play took no slot from a playing instance: the same indices are bound as before
    // it.
    EXPECT_EQ(BoundInstances(), Played);
    // The marker is set while an instance is in use and reads 0 once it is freed; index 255 is the
    // last slot of the pool.
    EXPECT_EQ(SND_g_ResourceInstances[255].ulMarker, SND_C_ulResourceInstanceMarker);
    Mix();
    // The first, a middle and the last slot stand for the whole pool; an update answers true while
    // the voice still plays.
    for (s32 lInstance : {0, 128, 255})
    {
        SND_tdstVoiceParams Update = PlainVoiceParams();
        EXPECT_TRUE(SND_fn_bUpdateResourceInstance(lInstance, &Update, nullptr, nullptr)) << lInstance;
    }
    // The instances stop before the resource they play, a local here, goes.
    for (s32 lInstance : BoundInstances())
        SND_fn_vStopResourceInstance(lInstance);
}

TEST_F(Resources, WhatIsNotLoadedOrIsASampleVariantDoesNotPlay)
{
    // A sample variant prepares to "not loaded", so it reports like any
    // resource that is not loaded.
    std::vector<u8> Record = TypeOnlyRecord(0x20009, SND_C_lTypeSampleVariant);
    SND_tdstAnyResource Variant = {};
    EXPECT_FALSE(SND_fn_bInitResourceFromBinary(Record.data(), &Variant.stHead, nullptr, nullptr));
    EXPECT_EQ(Variant.stHead.lType, SND_C_lTypeSampleVariant);
    // Bit 0 of ulFlags is the loaded mark that a play looks at before anything else.
    EXPECT_EQ(Variant.stHead.ulFlags & 1, 0u);
    SND_tdstVoiceParams P = PlainVoiceParams();
    EXPECT_EQ(SND_fn_lPlayResource(&Variant.stHead, -1, &P, 0, 0, nullptr, nullptr), -1);
    // The whole text is compared, not a part of it, so this also shows that the failed preparation
    // above reported nothing.
    EXPECT_EQ(Debug.Text(),
              "Warning: an error occured in SND library: The sound resource 0x20009 is not loaded.\n");

    // Loaded by other means, it is a type no play function takes.
    Variant.stHead.ulFlags |= 1;
    // With the loaded bit set the play gets past the first check and fails on the type instead,
    // which gives a different report.
    EXPECT_EQ(SND_fn_lPlayResource(&Variant.stHead, -1, &P, 0, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(Contains(Debug.Text(), " Invalid type of Sound Resource : \n"));
    EXPECT_TRUE(BoundInstances().empty());
    // A refused play leaves the first slot free, so failures do not use up the pool.
    EXPECT_TRUE(SND_g_ResourceInstances[0].ulState & SND_C_ulInstanceFree);

    SND_tdstSilenceResource Silence = LoadedSilence(0x10001, 1.0f);
    // The silence would play as it was made; clearing the flags takes away just its loaded mark.
    Silence.ulFlags = 0;
    EXPECT_EQ(SND_fn_lPlayResource(&Silence, -1, &P, 0, 0, nullptr, nullptr), -1);
    // A null resource is answered with -1 as well.
    EXPECT_EQ(SND_fn_lPlayResource(nullptr, -1, &P, 0, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(BoundInstances().empty());
}

// Follows one instance from play to the end of its voice, then plays again to check that the slot
// can be used anew.
TEST_F(Resources, AnInstanceIsPausedResumedAndFreedWhenItsVoiceEnds)
{
    SND_tdstSilenceResource Silence = LoadedSilence(0x10001, 0.01f);
    // Levels are decibels with 16 fraction bits, so -3 * 65536 is -3 dB.
    Silence.lVolume = -3 * 65536;
    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lInstance = SND_fn_lPlayResource(&Silence, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_EQ(lInstance, 0);
    EXPECT_EQ(P.lLevel, -3 * 65536); // the resource's volume is added to the caller's record
    // The reference names the pool slot, not the play, so it can still be read after the instance
    // has been freed.
    const _SND_tdstResourceInstance& I = SND_g_ResourceInstances[lInstance];
    // Comparing all four bits at once shows that the instance is bound and that it is no longer
    // free, no longer merely allocated, and not a transition.
    EXPECT_EQ(I.ulState & (SND_C_ulInstanceFree | SND_C_ulInstanceBound | SND_C_ulInstanceAllocated |
                           SND_C_ulInstanceTransition),
              SND_C_ulInstanceBound);
    EXPECT_EQ(I.pResource, &Silence);

    SND_fn_vPauseResourceInstance(lInstance);
    EXPECT_EQ(I.lPaused, 1);
    SND_fn_vResumeResourceInstance(lInstance);
    EXPECT_EQ(I.lPaused, 0);
    EXPECT_GE(SND_fn_fGetInstancePosition(lInstance), 0.0f);
    EXPECT_EQ(SND_fn_lGetInstanceWaveMarkers(lInstance, nullptr), 1); // silences have none

    bool bPlaying = true;
    // The silence lasts a hundredth of a second, so a few blocks finish it. The limit of eight
    // makes a voice that never ends fail the test instead of hanging it.
    for (int i = 0; i < 8 && bPlaying; ++i)
    {
        Mix();
        SND_tdstVoiceParams Update = PlainVoiceParams();
        // The update that finds the voice ended answers false and frees the instance in the same
        // call, which the checks after the loop rely on.
        bPlaying = SND_fn_bUpdateResourceInstance(lInstance, &Update, nullptr, nullptr);
    }
    EXPECT_FALSE(bPlaying);
    EXPECT_TRUE(I.ulState & SND_C_ulInstanceFree);
    EXPECT_EQ(I.ulMarker, 0u);
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 0);
    // The ended instance's voice is gone: nothing reaches it any more.
    EXPECT_EQ(SND_fn_fGetInstancePosition(lInstance), -1.0f);
    EXPECT_EQ(SND_fn_lGetInstanceWaveMarkers(lInstance, nullptr), 0);
    SND_tdstVoiceParams Update = PlainVoiceParams();
    EXPECT_FALSE(SND_fn_bUpdateResourceInstance(lInstance, &Update, nullptr, nullptr));

    // A stop ends the voice at once; an inactive update of a free instance
    // answers 0.
    const s32 lSecond = SND_fn_lPlayResource(&Silence, -1, &P, 0, 0, nullptr, nullptr);
    // The freed slot 0 is the first one found again.
    ASSERT_EQ(lSecond, 0);
    SND_fn_vStopResourceInstance(lSecond);
    // No Mix comes between the stop and this check: the voice is removed within the call.
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 0);
    EXPECT_TRUE(SND_g_ResourceInstances[lSecond].ulState & SND_C_ulInstanceFree);
    const SND_tdstObjectPair Pair = {0xFFFFFFFFu, SND_C_NoObject};
    EXPECT_FALSE(SND_fn_bUpdateInactiveResourceInstance(lSecond, &Pair));
}

// Plays one sample three times: without the notify flag, with it but without a subject, and with a
// subject registered for the type.
TEST_F(Resources, SamplesThatAskForItNotifyTheirPlays)
{
    SND_tdstSampleResource Sample = {};
    std::vector<u8> Data;
    MakePcmSample(&Sample, &Data, 8000, std::vector<s16>(800, 100), 0, 0x30004);
    Sample.ulFlags |= 1;
    SND_tdstVoiceParams P = PlainVoiceParams();
    // The type is the key under which the subject is looked up; the subject below is registered
    // under the same 7.
    P.ulType = 7;
    P.Object = 0x4444;
    P.ulEventId = 0x99;
    P.lHandle = 12;

    // Without the flag nothing is looked up.
    EXPECT_NE(SND_fn_lPlayResource(&Sample, -1, &P, 0, 0, nullptr, nullptr), -1);
    // The registry does not exist until a play needs it. The next play, which carries the flag,
    // has to create it, because the InsertUnique call below goes through this pointer.
    EXPECT_EQ(SND_g_pPlayInfoRegistry, nullptr);

    // With it but without a subject for the type: reported, still played.
    Sample.ulSampleFlags |= SND_C_ulSampleNotifiesPlay;
    Sample.ulWord = 0x55;
    EXPECT_NE(SND_fn_lPlayResource(&Sample, -1, &P, 0, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(
        Contains(Debug.Text(), "Notifying resource found but no Resource Notification callback defined."));

    // The test does not delete the subject; the fixture's TearDown deletes the registry's subjects
    // while sound memory is still up.
    auto* pSubject = new CMultipleDataSubject<_SND_tdstResourcePlayInfoOccurence>;
    SND_g_pPlayInfoRegistry->InsertUnique({reinterpret_cast<void*>(uintptr_t(7)), pSubject});
    EXPECT_NE(SND_fn_lPlayResource(&Sample, -1, &P, 0, 0, nullptr, nullptr), -1);
    // One entry, not two: the play made before the subject was registered is not delivered
    // afterwards.
    ASSERT_EQ(pSubject->m_Pending.Size(), 1u);
    const _SND_tdstResourcePlayInfoOccurence& O = pSubject->m_Pending[0];
    // The five words are, in order, the sample's ID, then the object, event ID and handle from the
    // voice parameters, then the sample's own ulWord.
    EXPECT_EQ(std::vector<u32>(O.a5_ulWords, O.a5_ulWords + 5),
              (std::vector<u32>{0x30004, 0x4444, 0x99, 12, 0x55}));
    // All three plays are bound, including the one whose notification found no subject.
    EXPECT_EQ(BoundInstances().size(), 3u);
    // The instances stop before the resource they play, a local here, goes.
    for (s32 lInstance : BoundInstances())
        SND_fn_vStopResourceInstance(lInstance);
}

// Takes records through preparation, polling, the queries and unpreparing. Silences and samples
// take different paths, and the refusals are checked along with the successes.
TEST_F(Resources, PreparationFromBankRecords)
{
    // The sizes matter more than the zero contents: a record's data has to lie within these 1024
    // bytes.
    std::vector<u8> Header(256, 0), Data(1024, 0);
    SND_tdstBankBlock HeaderBlock = {Header.data(), u32(Header.size())};
    SND_tdstBankBlock DataBlock = {Data.data(), u32(Data.size())};

    // A silence is prepared at once.
    std::vector<u8> SilenceRecord = MakeSilenceEntry(0xFFFF0000u, 1, 0.75f);
    // The first word of the record is the ID that the prepared resource takes over.
    PutWord(&SilenceRecord, 0, 0x10008);
    SND_tdstAnyResource Silence = {};
    const s32 lRequest =
        SND_fn_pBeginPrepareResource(SilenceRecord.data(), &Silence.stHead, &HeaderBlock, &DataBlock);
    ASSERT_NE(lRequest, -1);
    // 3 is the answer for a finished preparation, here at the very first poll.
    EXPECT_EQ(SND_fn_lPollPrepareResource(lRequest), 3);
    EXPECT_EQ(Silence.stHead.ulId, 0x10008u);
    EXPECT_EQ(Silence.stHead.lType, SND_C_lTypeSilence);
    // Read as a signed number, 0xFFFF0000 is -65536, which is -1 dB.
    EXPECT_EQ(Silence.stHead.lVolume, s32(0xFFFF0000u));
    EXPECT_EQ(Silence.stHead.ulFlags, 3u); // loaded, and the record's option bit
    // The answer for a loaded resource is -1, not 1, and 0 for one that is not loaded, so callers
    // should compare with zero.
    EXPECT_EQ(SND_fn_lIsResourceLoaded(&Silence.stHead), -1);
    EXPECT_FLOAT_EQ(SND_fn_fGetResourceDuration(&Silence.stHead), 0.75f);
    EXPECT_EQ(SND_fn_lGetResourceLoadState(&Silence.stHead), 3);
    EXPECT_FALSE(SND_fn_bIsResourceStreamed(SilenceRecord.data()));

    // A sample goes through the voice layer's transfer and is polled.
    BankSample S;
    S.ulId = 0x10001;
    S.ulOptions = 0x8;
    // 44100 intro frames and 44100 loop frames give the 2.0 seconds expected below, so the
    // duration counts both parts, the loop once.
    S.ulIntroFrames = 44100;
    S.ulLoopFrames = 44100;
    S.ulIntroBytes = 64;
    S.ulLoopBytes = 64;
    std::vector<u8> SampleRecord = MakeSampleRecord(S);
    SND_tdstAnyResource Sample = {};
    // The synchronous form returns when the transfer is done, so the loaded bit can be checked
    // straight away.
    EXPECT_TRUE(SND_fn_bPrepareResourceSync(SampleRecord.data(), &Sample.stHead, &HeaderBlock, &DataBlock));
    EXPECT_EQ(Sample.stHead.lType, SND_C_lTypeSample);
    EXPECT_EQ(Sample.stHead.ulFlags & 1, 1u);
    EXPECT_FLOAT_EQ(SND_fn_fGetResourceDuration(&Sample.stHead), 2.0f);
    EXPECT_FALSE(SND_fn_bIsResourceStreamed(SampleRecord.data()));
    SND_fn_vUnprepareResource(&Sample.stHead);
    // Unpreparing clears the type, and the resource then counts as not loaded.
    EXPECT_EQ(Sample.stHead.lType, 0);
    EXPECT_EQ(SND_fn_lIsResourceLoaded(&Sample.stHead), 0);

    // A sample whose data lies outside the data block is refused at once.
    S.ulDataOffset = 4096;
    SampleRecord = MakeSampleRecord(S);
    EXPECT_EQ(SND_fn_pBeginPrepareResource(SampleRecord.data(), &Sample.stHead, &HeaderBlock, &DataBlock),
              -1);
    // The -1 of a refused request may be polled; it answers 0 rather than the 3 of a finished one.
    EXPECT_EQ(SND_fn_lPollPrepareResource(-1), 0);

    // Streamed samples and multitracks are told by their records.
    S.ulDataOffset = 0;
    // The streaming bit depends on the type: 0x4 for a sample, 0x8 for a multitrack. The sample
    // above had 0x8 set and was not streamed.
    S.ulOptions = 0x4;
    EXPECT_TRUE(SND_fn_bIsResourceStreamed(MakeSampleRecord(S).data()));
    BankMultitrack M;
    M.ulOptions = 0x8;
    EXPECT_TRUE(SND_fn_bIsResourceStreamed(MakeMultitrackEntry(M).data()));

    // Samples are prepared only through the asynchronous load.
    Debug.Clear();
    EXPECT_FALSE(
        SND_fn_bInitResourceFromBinary(MakeSampleRecord(S).data(), &Sample.stHead, &HeaderBlock, &DataBlock));
    EXPECT_EQ(Debug.Text(), " Invalid type of Sound Resource : \n");

    // Durations by type; an invalid type reports.
    SND_tdstAnyResource Other = {};
    Other.stHead.lType = SND_C_lTypeRandom;
    // A random resource has no duration of its own and answers -1.0, the same value as an invalid
    // type.
    EXPECT_EQ(SND_fn_fGetResourceDuration(&Other.stHead), -1.0f);
    Other.stHead.lType = SND_C_lTypeSequence;
    Other.stSequence.fDuration = 4.5f;
    // A sequence answers the duration stored in its own fields.
    EXPECT_EQ(SND_fn_fGetResourceDuration(&Other.stHead), 4.5f);
    Other.stHead.lType = 12;
    EXPECT_EQ(SND_fn_fGetResourceDuration(&Other.stHead), -1.0f);
    // The valid types end between 8 and 9.
    EXPECT_FALSE(SND_fn_bIsValidResourceType(9));
    EXPECT_TRUE(SND_fn_bIsValidResourceType(8));
}

// Covers the ways a transition can be refused, and what a refusal leaves in an instance that is
// already bound.
TEST_F(Resources, TransitionInstancesRecordTheNextResourceEvenWhenItIsRefused)
{
    SND_tdstSilenceResource Current = LoadedSilence(0x10001, 1.0f);
    SND_tdstSilenceResource NotLoaded = LoadedSilence(0x10002, 1.0f);
    NotLoaded.ulFlags = 0;
    SND_tdstVoiceParams P = PlainVoiceParams();

    EXPECT_EQ(SND_fn_lPlayTransition(nullptr, &NotLoaded, nullptr, &P, nullptr), -1);
    EXPECT_TRUE(
        Contains(Debug.Text(), "Play fails, first resource 0x10002 of transition voice is not loaded."));
    // The first resource is loaded here; a next resource that is not loaded is enough to refuse
    // the whole play, and nothing stays bound.
    EXPECT_EQ(SND_fn_lPlayTransition(nullptr, &Current, &NotLoaded, &P, nullptr), -1);
    EXPECT_TRUE(BoundInstances().empty());

    // A bound transition instance: the refused next resource becomes its
    // resource all the same.
    const s32 lInstance = SND_fn_pAllocResourceInstance();
    ASSERT_EQ(SND_fn_lBindResourceInstance(lInstance, 0x1234, &Current, true), lInstance);
    EXPECT_TRUE(SND_g_ResourceInstances[lInstance].ulState & SND_C_ulInstanceTransition);
    EXPECT_FALSE(SND_fn_bSetNextTransitionInstance(lInstance, &NotLoaded));
    // The pointer has moved to NotLoaded although the call answered false, so the return value
    // alone tells that the resource was refused.
    EXPECT_EQ(SND_g_ResourceInstances[lInstance].pResource, &NotLoaded);

    // Unloading does not stop a transition voice.
    SND_fn_vStopInstancesOfResource(&NotLoaded);
    EXPECT_TRUE(SND_g_ResourceInstances[lInstance].ulState & SND_C_ulInstanceBound);
    // Freed directly, since there is no voice to stop. Left bound, it would be stopped as a
    // transition by the fixture's TearDown.
    SND_fn_vFreeResourceInstance(lInstance);

    // Only samples, multitracks and silences start transition voices.
    SND_tdstAnyResource Sequence = {};
    Sequence.stHead.lType = SND_C_lTypeSequence;
    // The loaded bit is set so that the play fails on the type and not on the loaded check.
    Sequence.stHead.ulFlags = 1;
    EXPECT_EQ(SND_fn_lPlayTransition(nullptr, &Sequence.stHead, nullptr, &P, nullptr), -1);
    EXPECT_TRUE(Contains(Debug.Text(), " Invalid type of Sound Resource "));
    EXPECT_TRUE(BoundInstances().empty());
}

TEST_F(Resources, AThemeStartsATransitionVoiceOnItsFirstPart)
{
    // Parts name their resources by address words: static storage.
    static SND_tdstSilenceResource First, Next;
    static SND_tdstThemePart Parts[2];
    // Statics keep their values when the test runs again in the same process, so they are filled
    // here and not by initialisers.
    First = LoadedSilence(0x10001, 1.0f);
    Next = LoadedSilence(0x10002, 1.0f);
    Parts[0] = {appPointerToWord(&First), 0, {0, 0}};
    Parts[1] = {appPointerToWord(&Next), 0, {0, 0}};
    SND_tdstThemeResource Theme = {};
    Theme.ulId = 0x10005;
    Theme.lType = SND_C_lTypeTheme;
    Theme.ulFlags = 1;
    Theme.lVolume = -65536;
    Theme.pParts = Parts;
    Theme.ulPartCount = 2;
    First.lVolume = -2 * 65536;
    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lInstance = SND_fn_lPlayTransition(&Theme, &First, nullptr, &P, nullptr);
    ASSERT_NE(lInstance, -1);
    // The theme's -1 dB and the first part's -2 dB are both added to the caller's record: -3 dB.
    EXPECT_EQ(P.lLevel, -3 * 65536);
    const _SND_tdstResourceInstance& I = SND_g_ResourceInstances[lInstance];
    EXPECT_EQ(I.ulState & (SND_C_ulInstanceBound | SND_C_ulInstanceTransition),
              SND_C_ulInstanceBound | SND_C_ulInstanceTransition);
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 1);

    SND_fn_vPauseTransition(lInstance);
    EXPECT_EQ(I.lPaused, 1);
    SND_fn_vResumeTransition(lInstance);
    EXPECT_EQ(I.lPaused, 0);
    EXPECT_TRUE(SND_fn_bSetNextTransitionInstance(lInstance, &Next));
    // The instance names the next resource as soon as it is accepted, before any block has been
    // mixed.
    EXPECT_EQ(I.pResource, &Next);
    Mix();
    SND_tdstVoiceParams Update = PlainVoiceParams();
    EXPECT_TRUE(SND_fn_bUpdateTransition(lInstance, &Update));
    EXPECT_GE(SND_fn_fGetTransitionPosition(lInstance), 0.0f);
    SND_fn_vStopTransition(lInstance);
    EXPECT_TRUE(I.ulState & SND_C_ulInstanceFree);
    EXPECT_EQ(SND_fn_fGetTransitionPosition(lInstance), -1.0f);
}

// Two instances play the resource that is unloaded and one plays another, with the unrelated one
// in the middle, so the search must go on past it.
TEST_F(Resources, AnUnloadStopsTheInstancesOfItsResourceWithAWarning)
{
    SND_tdstSilenceResource Silence = LoadedSilence(0x10003, 5.0f);
    SND_tdstSilenceResource Other = LoadedSilence(0x10004, 5.0f);
    SND_tdstVoiceParams P = PlainVoiceParams();
    const s32 lA = SND_fn_lPlayResource(&Silence, -1, &P, 0, 0, nullptr, nullptr);
    const s32 lB = SND_fn_lPlayResource(&Other, -1, &P, 0, 0, nullptr, nullptr);
    const s32 lC = SND_fn_lPlayResource(&Silence, -1, &P, 0, 0, nullptr, nullptr);
    ASSERT_EQ(BoundInstances(), (std::vector<s32>{lA, lB, lC}));
    SND_fn_vStopInstancesOfResource(&Silence);
    EXPECT_TRUE(Contains(Debug.Text(),
                         "WARNING: Resource 0x10003 needed to be stopped because an unload needs to "
                         "be done. The gamedata should be modified so that never happens again."));
    // Only lB is left. The other two have lost their bound bit but are not free yet, a state that
    // BoundInstances leaves out.
    EXPECT_EQ(BoundInstances(), std::vector<s32>{lB});
    EXPECT_EQ(SND_g_oVoiceManager.stVoices.lCount, 1);
    // The stopped instances stay allocated until their owner next touches them.
    EXPECT_FALSE(SND_g_ResourceInstances[lA].ulState & SND_C_ulInstanceFree);
    SND_tdstVoiceParams Update = PlainVoiceParams();
    // This update finds the voice gone, answers false and frees the slot.
    EXPECT_FALSE(SND_fn_bUpdateResourceInstance(lA, &Update, nullptr, nullptr));
    EXPECT_TRUE(SND_g_ResourceInstances[lA].ulState & SND_C_ulInstanceFree);
}

// Converting a parameter record needs neither the layer nor a voice, so this test runs without the
// fixture.
TEST(ResourceRecords, APlayRecordCarriesTheVoiceParametersAndTheirPerTrackValues)
{
    SND_tdstVoiceParams P = PlainVoiceParams();
    // Pitch has 16 fraction bits: 0x18000 is 1.5 times the normal speed.
    P.lPitch = 0x18000;
    P.lLevel = -0x50000;
    P.ucPan = 100;
    P.a3_fPosition[1] = 2.0f;
    P.a3_fVelocity[2] = -1.0f;
    // This replaces the two flags set by PlainVoiceParams, so the record's flags can be compared
    // with a single bit below.
    P.ulFlags = SND_C_ulParamsTypeRollOff;
    int Microphone = 0;
    P.a1_stListeners[0] = {&Microphone, 1};
    P.stRollOff = {1, 2, 3, 4};
    P.stChannelOcclusions.ulCount = 2;
    P.stChannelOcclusions.a11_stChannels[1].stDescription.fOpenFraction = 0.5f;
    // Eleven entries fill the array completely, which checks the upper limit of the copy.
    P.stChannelRollOffs.ulCount = 11;
    P.stChannelRollOffs.a11_stChannels[3] = {3, {5, 6, 7, 8}};
    P.ulType = 21;
    P.Object = 0x777;
    SND_tdstPlayRecord R;
    SND_fn_vMakePlayRecord(&P, &R);
    EXPECT_EQ(R.lPitch, 0x18000);
    EXPECT_EQ(R.lVolume, -0x50000);
    EXPECT_EQ(R.ulPan, 100u);
    EXPECT_EQ(R.a3_fPosition[1], 2.0f);
    EXPECT_EQ(R.a3_fVelocity[2], -1.0f);
    EXPECT_EQ(R.ulFlags, SND_C_ulRecordOwnRollOff);
    EXPECT_EQ(R.ulMicrophoneCount, 1u);
    EXPECT_EQ(R.a1_stMicrophones[0].pMicrophone, &Microphone);
    EXPECT_EQ(R.stRollOff.TransitLinear, 3);
    EXPECT_EQ(R.ulPositionOverrideCount, 0u);
    EXPECT_EQ(R.ulOcclusionOverrideCount, 2u);
    // An occlusion override takes its track number from its place in the array; the roll-off entry
    // checked below was given its number 3 explicitly.
    EXPECT_EQ(R.a11_stOcclusionOverrides[1].ulTrack, 1u);
    EXPECT_EQ(R.a11_stOcclusionOverrides[1].stOcclusion.fOpenFraction, 0.5f);
    EXPECT_EQ(R.ulRollOffOverrideCount, 11u);
    EXPECT_EQ(R.a11_stRollOffOverrides[3].ulTrack, 3u);
    EXPECT_EQ(R.a11_stRollOffOverrides[3].stRollOff.DistInaudible, 8);
    // The type and the object become the key and value of the record's marker.
    EXPECT_EQ(R.lMarkerKey, 21);
    EXPECT_EQ(R.lMarkerValue, 0x777);

    // No listener: no microphone; levels stop at -96 dB.
    P.a1_stListeners[0] = {nullptr, 0};
    SND_fn_vMakePlayRecord(&P, &R);
    // R still held one microphone from the first conversion, so the count has to be written even
    // when it is zero.
    EXPECT_EQ(R.ulMicrophoneCount, 0u);
    P.lLevel = -90 * 65536;
    SND_fn_vAddLevel(&P, -10 * 65536);
    // -90 dB less 10 dB would be -100 dB and is held at -96 dB.
    EXPECT_EQ(P.lLevel, -96 * 65536);
    SND_fn_vAddLevel(&P, 6 * 65536);
    // The cut-off part is not remembered: 6 dB up from -96 dB gives -90 dB, not -94 dB.
    EXPECT_EQ(P.lLevel, -90 * 65536);
}

TEST_F(Resources, ForwardersKeepTheReverbPresetAndReachTheVoiceLayer)
{
    // 0 stands for no preset; clearing brings the value back to it and leaves no selection behind
    // for later tests.
    EXPECT_EQ(SND_fn_lGetCurrentReverbPreset(), 0);
    SND_fn_vSelectReverbPreset(3);
    EXPECT_EQ(SND_fn_lGetCurrentReverbPreset(), 3);
    SND_fn_vClearReverbPreset();
    EXPECT_EQ(SND_fn_lGetCurrentReverbPreset(), 0);

    void* pMicrophone = SND_fn_pCreateMicroVoice();
    ASSERT_NE(pMicrophone, nullptr);
    SND_tdstMicrophoneDescription Frame = {};
    SND_fn_vUpdateMicroVoice(pMicrophone, &Frame);
    SND_fn_vDeleteMicroVoice(pMicrophone);

    EXPECT_EQ(SND_fn_lGetBusVolume(0, 0x12345), 0);
    // These calls have no result to compare; the test shows that they can be made with the layer
    // up.
    SND_fn_vSetBusVolume(-0x10000, 0, 0, 0x12345, 0);
    SND_fn_vEndVoiceFrame();
    // A null resource answers 3, the same as a loaded one, so nothing waits for it.
    EXPECT_EQ(SND_fn_lGetResourceLoadState(nullptr), 3);
}

namespace
{
using ResourcesOverAFailedStart = VoiceLayerTest;
} // namespace

// Starts from a fixture that has only the voice layer up, to see how the resource layer copes
// first with a start that fails and then with no voice layer at all.
TEST_F(ResourcesOverAFailedStart, AVoiceLayerThatDoesNotStartLeavesPlaysFailingCleanly)
{
    // The voice layer is up already, so the resource layer's start of it
    // fails: the result is 0, and its shutdown leaves the voice layer alone.
    static const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    EXPECT_EQ(SND_fn_lInitResources(&Config), 0);
    SND_fn_vDesInitResources();
    EXPECT_EQ(SND_g_oVoiceManager.ulInitialised, 1u);

    // With the voice layer down, a play finds an instance but no voice: the
    // instance is freed again.
    delete pLayer;
    pLayer = nullptr;
    SND_tdstSilenceResource Silence = LoadedSilence(0x10001, 1.0f);
    SND_tdstVoiceParams P = PlainVoiceParams();
    EXPECT_EQ(SND_fn_lPlayResource(&Silence, -1, &P, 0, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(BoundInstances().empty());
    // The first slot was taken for the play and given back when no voice could be had.
    EXPECT_TRUE(SND_g_ResourceInstances[0].ulState & SND_C_ulInstanceFree);
}

/*
 * Tests how a voice reports a sample's timed wave markers as its play position moves. The fixture
 * builds a sample with three named markers and a voice playing it. Each step hands a new position
 * in seconds to bReportMarkersUpTo, which compares it with the position the voice kept from the
 * step before. Crossed markers go to the subject registered under the pair's key in a global
 * registry, where the tests collect them.
 */
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/voices/snd_wave_markers.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"

#include <string>
#include <vector>

namespace wave_markers_test
{
using MarkerSubject = CMultipleDataSubject<_SND_tdstWaveMarkerOccurence>;
constexpr s32 kKey = 0x1230;

class WaveMarkers : public VoiceLayerTest
{
protected:
    void SetUp() override
    {
        VoiceLayerTest::SetUp();
        Entries[0] = {appPointerToWord(Names[0]), 1.0f};
        Entries[1] = {appPointerToWord(Names[1]), 2.0f};
        Entries[2] = {appPointerToWord(Names[2]), 4.0f};
        Sample.lType = SND_C_lTypeSample;
        Sample.ulSampleFlags = (1u << 9) | (8000u << 13);
        // The sample points at the fixture's own array, so a test that changes Entries afterwards
        // changes what the voice reports.
        Sample.stMarkers = {Entries, 3};
        Voice.pResource = &Sample;
        // Computed from the sample, so it must follow the type and marker setup above.
        Voice.bHasWaveMarkers = bHasWaveMarkers(&Sample);
    }
    void TearDown() override
    {
        // The registry is global: left in place, it would break the tests that expect it to be
        // null. It is still null here when a test created none.
        SND_fn_vDeleteSubjects(SND_g_pWaveMarkerRegistry, 1);
        SND_g_pWaveMarkerRegistry = nullptr;
        VoiceLayerTest::TearDown();
    }
    // Registers under the key Pair carries, so reports made through UpTo reach this subject. Tests
    // that check whether the registry gets created must not call it.
    MarkerSubject* Subject()
    {
        if (!SND_g_pWaveMarkerRegistry) SND_g_pWaveMarkerRegistry = new SND_tdstWaveMarkerRegistry;
        auto* pSubject = new MarkerSubject;
        SND_g_pWaveMarkerRegistry->InsertUnique({reinterpret_cast<void*>(intptr_t(kKey)), pSubject});
        return pSubject;
    }
    // The names taken from the subject's pending occurrences, which are
    // cleared.
    static std::vector<std::string> Take(MarkerSubject* pSubject)
    {
        std::vector<std::string> Names;
        for (u32 i = 0; i < pSubject->m_Pending.Size(); ++i)
        {
            // 77 is the value in Pair, which each occurrence must carry along with the name.
            EXPECT_EQ(pSubject->m_Pending[s32(i)].lValue, 77);
            Names.push_back(pSubject->m_Pending[s32(i)].pName);
        }
        pSubject->m_Pending = ZunaVector<_SND_tdstWaveMarkerOccurence>();
        return Names;
    }
    bool UpTo(float fPosition) { return bReportMarkersUpTo(&Voice, Pair, &Sample.stMarkers, fPosition); }

    // Static storage keeps the addresses encoded in Entries valid.
    static inline const char Names[3][8] = {"one", "two", "four"};
    SND_tdstWaveMarkerEntry Entries[3] = {};
    SND_tdstSampleResource Sample = {};
    CVoice Voice = {};
    SND_tdstWaveMarkerPair Pair = {kKey, 77};
};
} // namespace wave_markers_test
using namespace wave_markers_test;

TEST_F(WaveMarkers, ForwardStepsReportWhatTheyCrossedEndExcluded)
{
    MarkerSubject* pSubject = Subject();
    EXPECT_TRUE(UpTo(0.5f));
    EXPECT_TRUE(Take(pSubject).empty());
    EXPECT_TRUE(UpTo(1.5f));
    EXPECT_EQ(Take(pSubject), (std::vector<std::string>{"one"}));
    // The position is kept in 16.16 fixed point: 1.5 * 65536 = 0x18000.
    EXPECT_EQ(Voice.lMarkerPosition, 0x18000);
    // Kind 4 leaves the marker at 2.0 s for the step that passes it.
    EXPECT_TRUE(UpTo(2.0f));
    EXPECT_TRUE(Take(pSubject).empty());
    EXPECT_TRUE(UpTo(2.5f));
    EXPECT_EQ(Take(pSubject), (std::vector<std::string>{"two"}));
    // Not available: the position restarts.
    EXPECT_TRUE(UpTo(-1.0f));
    EXPECT_EQ(Voice.lMarkerPosition, 0);
}

TEST_F(WaveMarkers, AFinishedVoiceReportsEverythingThroughTheEnd)
{
    MarkerSubject* pSubject = Subject();
    Entries[2].fTime = 28672.0f; // exactly at the end of sound
    EXPECT_TRUE(UpTo(1.5f));
    Take(pSubject);
    // -2 marks a finished voice. Unlike an ordinary step, this one includes a marker lying exactly
    // on the end, and -2.0 itself is stored as the position.
    EXPECT_TRUE(UpTo(-2.0f));
    EXPECT_EQ(Take(pSubject), (std::vector<std::string>{"two", "four"}));
    EXPECT_EQ(Voice.lMarkerPosition, -0x20000);
}

TEST_F(WaveMarkers, GoingBackReportsToTheEndThenFromTheLoopStart)
{
    MarkerSubject* pSubject = Subject();
    Entries[0].fTime = 0.6f;
    Entries[1].fTime = 0.7f;
    Entries[2].fTime = 3.9f;
    Sample.ulLoopStartFrames = 4000; // 0.5 s at 8000 Hz
    Voice.lMarkerPosition = s32(3.8f * 65536.0f);

    // A sound that does not loop cannot go back.
    EXPECT_FALSE(UpTo(0.7f));
    EXPECT_TRUE(Take(pSubject).empty());

    Sample.ulSampleFlags |= SND_C_ulSampleLoops;
    // Set again so that this step starts from 3.8 s whatever the refused one left.
    Voice.lMarkerPosition = s32(3.8f * 65536.0f);
    EXPECT_TRUE(UpTo(0.7f));
    // From 3.8 s to the end crosses 3.9 s; from the loop start at 0.5 s up to 0.7 s crosses 0.6 s.
    // The marker at 0.7 s is the excluded end.
    EXPECT_EQ(Take(pSubject), (std::vector<std::string>{"four", "one"}));
}

TEST_F(WaveMarkers, KeyMinusOneNeverCreatesTheRegistry)
{
    Pair.lKey = -1;
    EXPECT_FALSE(UpTo(1.5f));
    EXPECT_EQ(SND_g_pWaveMarkerRegistry, nullptr);
    // A key without a subject creates the registry and drops the marker.
    Pair.lKey = 5;
    // Back to the start, so the step to 1.5 s crosses the marker at 1.0 s.
    Voice.lMarkerPosition = 0;
    EXPECT_TRUE(UpTo(1.5f));
    ASSERT_NE(SND_g_pWaveMarkerRegistry, nullptr);
    EXPECT_EQ(SND_g_pWaveMarkerRegistry->Count(), 0u);
}

TEST_F(WaveMarkers, WhatHasMarkersAndAnInvalidInterval)
{
    EXPECT_TRUE(bHasWaveMarkers(&Sample));
    SND_tdstMultitrackResource Multi = {};
    Multi.lType = SND_C_lTypeMultitrack;
    EXPECT_FALSE(bHasWaveMarkers(&Multi));
    SND_tdstThemeResource Theme = {};
    Theme.lType = SND_C_lTypeTheme;
    EXPECT_TRUE(bHasWaveMarkers(&Theme));
    EXPECT_EQ(pGetWaveMarkerList(&Voice), &Sample.stMarkers);

    // The interval runs backwards, from 2.0 s to 1.0 s, and is refused.
    EXPECT_FALSE(bReportMarkersInInterval(&Sample.stMarkers, 0x20000, 0x10000, 1, Pair));
    EXPECT_NE(Debug.Text(), "");

    // Without wave markers nothing is looked at.
    Voice.bHasWaveMarkers = 0;
    EXPECT_TRUE(UpTo(3.0f));
    EXPECT_EQ(SND_g_pWaveMarkerRegistry, nullptr);
}

/*
 * Drives the event engine through its public API and checks handles, instance state, fades and
 * report texts. Events and silent resources are built in static tables, which a current map in MAP
 * mode exposes so that they can be found by id. A play returns a handle, and the tests look up the
 * instance behind it and read its fields directly. Time moves by hand: a clock step has no effect
 * on the engine until an update runs, and voices progress as held audio blocks are released. Two
 * global values stand in for the game's answers about parameters and object life, so a test
 * changes them between updates to steer switches and dying objects.
 */
#include "platform/host/kernel/host_clock.h"
#include "platform/host/media/psp_audio.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/data/tests/support/sound_engine_reset.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/objects/object_manager.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/psp/tests/support/renderer_fixture.h"
#include "sound/zuna/resources/tests/support/resource_fixture.h"
#include "sound/zuna/voices/snd_voice_manager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Events and resources live in static storage: events refer to them by
// 32-bit address words. The events are the current map's event table, so
// that the project layer resolves them by id.
SND_tdstEvent GEvents[16];
// Its event table is GEvents itself, so an event built later in a test is visible through the map
// without further registration.
SND_tdstMapHeader GEventTestMap;
SND_tdstSilenceResource GSilences[4];
// Three switch entries of three 32-bit words each: 3 * 3 * 4 = 36 bytes.
u8 GSwitchTable[36];
// Answered for whatever object and parameter is asked about. Changing it takes effect on a playing
// switch at the next update.
s32 GParameterValue = 0;
s32 GObjectAlive = 1;
// Arms one nested engine update from inside the alive callback.
bool GUpdateFromAlive = false;

const SND_tdstRendererConfig kEventTestConfig = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};

// Builds an event in slot ulIndex, which must be below 16. The id follows from the slot, so slot 2
// becomes 0x1002, the number the expected report texts quote. Reusing a slot overwrites the event
// that earlier plays may still point to.
SND_tdstEvent& MakeEvent(u32 ulIndex, s32 lType, u32 ulTarget, u32 ulFlags)
{
    SND_tdstEvent& E = GEvents[ulIndex];
    // Slots keep their content from one test to the next, so the parameter words must be cleared
    // before a test sets the few it needs.
    std::memset(&E, 0, sizeof E);
    E.ulId = 0x1000 + ulIndex;
    E.lType = lType;
    E.ulTarget = ulTarget;
    // The loaded flag is added whatever the caller passes; a test that wants an unloaded event has
    // to clear ulFlags afterwards.
    E.ulFlags = ulFlags | SND_C_ulEventLoaded;
    return E;
}

// A resource event on a silence of the given length.
SND_tdstEvent& SilenceEvent(u32 ulIndex, u32 ulSilence, float fSeconds, u32 ulFlags)
{
    // The resource is replaced in place, so two events that shall play side by side with different
    // lengths need different ulSilence slots, of which there are four.
    GSilences[ulSilence] = LoadedSilence(0x10000 + ulSilence, fSeconds);
    return MakeEvent(ulIndex, 1, appPointerToWord(&GSilences[ulSilence]), ulFlags);
}

s32 EventTestParameter(SND_tdObjectId, s32)
{
    return GParameterValue;
}

s32 EventTestAlive(SND_tdObjectId, s32)
{
    if (GUpdateFromAlive)
    {
        // Cleared before the nested call: if that update reached this callback again with the flag
        // still set, the two would call each other without end.
        GUpdateFromAlive = false;
        SND_fn_vUpdateSnd();
    }
    return GObjectAlive;
}

// Brings up an engine with one registered object type and a current map for each test, and takes
// it down again. A test that shuts the engine down itself must start it again before it ends.
class EventEngine : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // The sink is configured before the engine starts, so the output opens in held mode and
        // blocks pass only when Frame releases them.
        ConfigureHeldAudioSink();
        ASSERT_TRUE(SND_fn_bInitSnd(&kEventTestConfig));
        host::AudioWaitHeld();
        // A project in MAP mode whose current map holds the test's events.
        GProjectLoaded = 1;
        GProjectLoadMode = SND_E_LoadModeMap;
        SND_fn_bInitMapLayer();
        GEventTestMap = {};
        GEventTestMap.ulEvents = appPointerToWord(GEvents);
        // Must match the length of GEvents, as the map header carries the table only as an address
        // and a count.
        GEventTestMap.ulEventCount = 16;
        // Stored after the map layer's init, so nothing that init does to the slots can undo it.
        SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot].a2_stParts[0].pHeader = &GEventTestMap;
        GParameterValue = 0;
        GObjectAlive = 1;
        SND_tdstObjectCallbacks Callbacks = {};
        Callbacks.pfnGameParameter = EventTestParameter;
        ulType = SND_fn_vRegisterObjectCallbacks(&Callbacks, nullptr);
        // The alive callback is set on the registered type itself, separately from the callback
        // structure passed at registration.
        SND_fn_pGetObjectType(ulType)->pfnAlive = EventTestAlive;
    }

    void TearDown() override
    {
        // Holding ends before the engine shuts down, the same order as in the test that shuts it
        // down by hand.
        host::AudioStopHolding();
        ShutDownSoundEngineAfterTest();
        SND_g_bDummyMode = 0;
        // The handle counter is global; resetting it makes the next test's handles start at 1
        // again.
        SND_fn_vSetEventHandleCounter(1);
        SoundTest::TearDown();
    }

    // Plays on the fixture's object and type without an end callback. Returns the handle, or -1
    // when the play failed.
    s32 Play(SND_tdstEvent& Event, float fFadeIn = 0.0f)
    {
        return SND_fn_lPlaySoundEvent(kObject, ulType, &Event, nullptr, 0, 0, fFadeIn);
    }

    // Mixes a block and runs an engine update.
    void Frame(u32 ulCount = 1)
    {
        for (u32 i = 0; i < ulCount; ++i)
        {
            // The block comes first, then the voices, then the events, so the event update already
            // sees how far the voices have moved.
            host::AudioReleaseBlock();
            SND_fn_vUpdateVoices();
            SND_fn_vUpdateSnd();
        }
    }

    // Converts to the clock's microseconds, so 0.5 becomes 500000. No update runs here; the caller
    // has to run one for fades to notice.
    void AdvanceSeconds(float fSeconds) { ManualClock->Advance(u64(fSeconds * 1000000.0f)); }

    static constexpr SND_tdObjectId kObject = 0x5000;
    u32 ulType = 0;
    // As a fixture member it exists before SetUp and until after TearDown, so the engine lives
    // wholly on manual time.
    host::ScopedManualClock ManualClock;
};

TEST(EventHandles, CountOnPastTheSignedRangeAndSkipMinusOneAndZero)
{
    SND_fn_vSetEventHandleCounter(0x7FFFFFFF);
    EXPECT_EQ(SND_fn_lNewEventHandle(), 0x7FFFFFFF);
    // The count goes on into values that are negative as s32, so a caller must compare a handle
    // with -1 and not test its sign.
    EXPECT_EQ(u32(SND_fn_lNewEventHandle()), 0x80000000u);
    EXPECT_EQ(u32(SND_fn_lNewEventHandle()), 0x80000001u);
    SND_fn_vSetEventHandleCounter(-3);
    EXPECT_EQ(SND_fn_lNewEventHandle(), -3);
    EXPECT_EQ(SND_fn_lNewEventHandle(), -2);
    // After -2 the count would reach -1, the failure answer, and then 0; both are passed over and
    // 1 follows.
    EXPECT_EQ(SND_fn_lNewEventHandle(), 1);
    EXPECT_EQ(SND_fn_lNewEventHandle(), 2);
    // This test has no fixture to reset the counter, so it does so itself.
    SND_fn_vSetEventHandleCounter(1);
}

TEST_F(EventEngine, QueriesVersionAndRollOff)
{
    // An unknown handle answers -2 and the handle -1 answers -1, so a caller can tell an ended
    // sound from a play that failed.
    EXPECT_EQ(SND_fn_fGetSoundInstancePosition(12345), -2.0f);
    EXPECT_EQ(SND_fn_fGetSoundInstancePosition(-1), -1.0f);
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(12345));
    s32 Major = -1, Minor = -1, Patch = -1;
    SND_fn_vGetVersionSnd(&Major, &Minor, &Patch);
    EXPECT_EQ(Major, 24);
    EXPECT_EQ(Minor, 7);
    EXPECT_EQ(Patch, 0);
    char Digit = 0;
    EXPECT_TRUE(SND_fn_bGetFormatDigit(&Digit));
    EXPECT_EQ(Digit, '5');

    const SND_tdstRollOffParams Valid = {2.0f, -1.0f, -1.0f, -1.0f};
    SND_fn_vSet3DDefaultRollOff(&Valid);
    const s32 Before = SND_fn_lDefaultRollOffAttenuation(1.5f);
    EXPECT_EQ(Before, 0); // nearer than the saturation distance
    // Only the first value differs in kind from the accepted set, which also has -1 in the other
    // three. The refused call reports an error and leaves the earlier roll-off in force.
    const SND_tdstRollOffParams Invalid = {-1.0f, -1.0f, -1.0f, -1.0f};
    SND_fn_vSet3DDefaultRollOff(&Invalid);
    EXPECT_NE(Debug.Text().find("Warning: an error occured in SND library"), std::string::npos);
    EXPECT_EQ(SND_fn_lDefaultRollOffAttenuation(1.5f), Before);
    EXPECT_EQ(SND_fn_lDefaultRollOffAttenuation(40.0f), SND_fn_lDefaultRollOffAttenuation(40.0f));

    // Duration of a resource event, and of a type above 12.
    SND_tdstEvent& Event = SilenceEvent(0, 0, 2.0f, 0);
    EXPECT_FLOAT_EQ(SND_fn_fGetEventDuration(&Event), 2.0f);
    // Type 13 lies just above the highest valid type; its duration is -1 and a report is written.
    SND_tdstEvent& Bad = MakeEvent(1, 13, 0, 0);
    EXPECT_EQ(SND_fn_fGetEventDuration(&Bad), -1.0f);
    EXPECT_NE(Debug.Text().find("Invalid sound event type."), std::string::npos);
}

TEST_F(EventEngine, AnUpdateFromInsideAnUpdateReportsReentrance)
{
    SND_tdstEvent& Event = SilenceEvent(0, 0, 5.0f, SND_C_ulEventTracked);
    ASSERT_NE(Play(Event), -1);
    // The outer update asks whether the object is alive, and the callback then starts the inner
    // update. The inner one reports the re-entrance, and the in-progress flag must be down again
    // once the outer one returns.
    GUpdateFromAlive = true;
    SND_fn_vUpdateSnd();
    EXPECT_NE(Debug.Text().find("Detected Re-entrance in SoundLibrary"), std::string::npos);
    EXPECT_EQ(SND_g_bUpdateInProgress, 0u);
}

TEST_F(EventEngine, ThePlaysBeyond256InstancesFailWithError21)
{
    // A list without children still takes an instance, and with no update between the plays none
    // of them is released. That fills all 256 places without using a voice.
    SND_tdstEvent& EmptyList = MakeEvent(0, 12, 0, 0);
    for (u32 i = 0; i < SND_C_ulMaxEventInstances; ++i)
        ASSERT_NE(Play(EmptyList), -1);
    EXPECT_EQ(SND_g_stEventInstances.ulCount, 256u);
    SND_tdstEvent& Sound = SilenceEvent(1, 0, 1.0f, 0);
    SND_tdstEvent& Switch = MakeEvent(2, 11, 0, 0);
    Switch.a10_ulWords[0] = appPointerToWord(&Sound);
    SND_tdstEvent& StopAndGo = MakeEvent(3, 4, 0, 0);
    StopAndGo.a10_ulWords[0] = appPointerToWord(&Sound);
    // A list, a resource event, a switch and a stop-and-go event are each tried, since each
    // creates its instance with different content.
    for (SND_tdstEvent* Event : {&EmptyList, &Sound, &Switch, &StopAndGo})
    {
        // Marks and text are both cleared, so each of the four plays has to produce its own
        // report.
        SND_fn_vClearReportMarks();
        Debug.Clear();
        EXPECT_EQ(Play(*Event), -1);
        EXPECT_NE(Debug.Text().find(" Too many Events for SOUND3D "), std::string::npos);
    }
    // The failed plays left nothing behind in the list.
    EXPECT_EQ(SND_g_stEventInstances.ulCount, 256u);
    SND_fn_vStopSoundGroup(ulType);
    EXPECT_EQ(SND_g_stEventInstances.ulCount, 0u);
}

TEST_F(EventEngine, ANonStoppableOneShotIgnoresAHandleStopAndEndsAfterAnObjectStop)
{
    // The event lacks the stoppable flag, which is what makes the handle stop below have no
    // effect.
    SND_tdstEvent& OneShot = SilenceEvent(0, 0, 0.01f, SND_C_ulEventTracked);
    SND_tdstEvent& StopAll = MakeEvent(1, 3, 0, 0);
    // A fade of one second in 16.16 fixed point.
    StopAll.a10_ulWords[0] = 65536;
    const s32 Handle = Play(OneShot);
    ASSERT_NE(Handle, -1);
    SND_fn_vStopSoundInstance(Handle);
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(Handle));
    EXPECT_NE(Play(StopAll), -1);
    const SND_tdstEventContext* I = SND_fn_pFindEventContext(Handle);
    ASSERT_NE(I, nullptr);
    // One comparison checks two bits: the stop request is set and the active bit is gone. The
    // instance stays in the list until its sound has run out.
    EXPECT_EQ(I->ulFlags & (SND_C_ulInstanceActive | SND_C_ulInstanceStopRequested),
              SND_C_ulInstanceStopRequested);
    EXPECT_FALSE(SND_fn_bIsEventContextTracked(I));
    // The bound keeps a sound that fails to end from hanging the test.
    for (int i = 0; i < 16 && SND_fn_bIsSoundInstanceAlive(Handle); ++i)
        Frame();
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Handle));
}

TEST_F(EventEngine, TwoPausesAndOneResumeLeaveAnInstancePaused)
{
    SND_tdstEvent& Event = SilenceEvent(0, 0, 5.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    const s32 Handle = Play(Event);
    SND_tdstEventContext* I = SND_fn_pFindEventContext(Handle);
    ASSERT_NE(I, nullptr);
    SND_fn_vPauseSoundGroup(ulType);
    SND_fn_vPauseSoundGroup(ulType);
    // The instance counts its pauses, while its resource is paused once and stays at 1.
    EXPECT_EQ(SND_g_ResourceInstances[I->lResourceInstance].lPaused, 1);
    SND_fn_vResumeSoundGroup(ulType);
    // A resume only takes effect in an update. Here the count falls from 2 to 1, so the resource
    // has to remain paused.
    Frame();
    EXPECT_EQ(I->lPauseCount, 1);
    EXPECT_EQ(SND_g_ResourceInstances[I->lResourceInstance].lPaused, 1);
    SND_fn_vResumeSoundGroup(ulType);
    // The last resume is first only marked as pending; the next Frame brings the count to 0,
    // clears the mark and lets the resource run.
    EXPECT_TRUE(I->ulFlags & SND_C_ulInstanceResumePending);
    Frame();
    EXPECT_EQ(I->lPauseCount, 0);
    EXPECT_FALSE(I->ulFlags & SND_C_ulInstanceResumePending);
    EXPECT_EQ(SND_g_ResourceInstances[I->lResourceInstance].lPaused, 0);
}

TEST_F(EventEngine, ASecondStopChangesOnlyTheCurveUnlessItsFadeIsShorter)
{
    SND_tdstEvent& Event = SilenceEvent(0, 0, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    const s32 Handle = Play(Event);
    SND_tdstEventContext* I = SND_fn_pFindEventContext(Handle);
    ASSERT_NE(I, nullptr);
    SND_fn_vStopSoundInstanceWithFade(Handle, 1, 1.0f);
    AdvanceSeconds(0.5f);
    SND_fn_vStopSoundInstanceWithFade(Handle, 2, 2.0f);
    // Half a second of the first fade is left and the new stop asks for two, so the one-second
    // duration stays and only the curve is replaced.
    EXPECT_EQ(I->stStopFade.lDuration, 65536);
    EXPECT_EQ(I->stStopFade.lOffset, 0);
    EXPECT_EQ(I->stStopFade.lCurve, 2);

    // 0.5 s left; a 0.25 s stop ends it within 0.25 s, from the same curve
    // position (half of the fade remains).
    SND_fn_vStopSoundInstanceWithFade(Handle, 3, 0.25f);
    EXPECT_EQ(I->stStopFade.lCurve, 3);
    // Half of the fade remains and must take 0.25 s, so the whole fade becomes 0.25 / 0.5 = 0.5 s,
    // which is 32768 in 16.16. Steps of 0.2 s and 0.05 s then land before and on its end.
    EXPECT_EQ(I->stStopFade.lDuration, 32768);
    AdvanceSeconds(0.2f);
    SND_fn_vUpdateSnd();
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(Handle));
    AdvanceSeconds(0.05f);
    SND_fn_vUpdateSnd();
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Handle));
}

TEST_F(EventEngine, AStopAndGoPlaysAtOnceOrAfterItsStops)
{
    SND_tdstEvent& Stopped = SilenceEvent(0, 0, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    SND_tdstEvent& Go = SilenceEvent(1, 1, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    // The target is the event to stop, word 0 the event to play afterwards and word 1 the fade of
    // the stop, here one second.
    SND_tdstEvent& StopAndGo = MakeEvent(2, 4, appPointerToWord(&Stopped), 0);
    StopAndGo.a10_ulWords[0] = appPointerToWord(&Go);
    StopAndGo.a10_ulWords[1] = 65536;

    // Nothing to stop: the go event plays at once.
    const s32 First = Play(StopAndGo);
    const SND_tdstEventContext* I = SND_fn_pFindEventContext(First);
    ASSERT_NE(I, nullptr);
    ASSERT_NE(I->pChild, nullptr);
    EXPECT_EQ(I->pChild->pEvent, &Go);
    SND_fn_vStopSoundGroup(ulType);

    // A playing stopped event fades out first; the go event follows.
    const s32 Old = Play(Stopped);
    const s32 Second = Play(StopAndGo);
    I = SND_fn_pFindEventContext(Second);
    ASSERT_NE(I, nullptr);
    EXPECT_EQ(I->pChild, nullptr);
    // One playing instance of the stopped event was found, so the stop-and-go waits for one to
    // end.
    EXPECT_EQ(I->ulWaitCount, 1u);
    SND_fn_vUpdateSnd();
    EXPECT_EQ(I->pChild, nullptr);
    AdvanceSeconds(1.0f);
    SND_fn_vUpdateSnd();
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Old));
    // The first update after the fade ends the old instance. The child is looked for only after a
    // second one, so a go event that starts an update later is accepted.
    SND_fn_vUpdateSnd();
    ASSERT_NE(I->pChild, nullptr);
    EXPECT_EQ(I->pChild->pEvent, &Go);
    EXPECT_EQ(I->ulWaitCount, 0u);
}

TEST_F(EventEngine, AWaitingStopAndGoWhoseObjectDiesLeavesItsStopsToFadeOut)
{
    SND_tdstEvent& Stopped = SilenceEvent(0, 0, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    SND_tdstEvent& Go = SilenceEvent(1, 1, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    SND_tdstEvent& StopAndGo = MakeEvent(2, 4, appPointerToWord(&Stopped), 0);
    StopAndGo.a10_ulWords[0] = appPointerToWord(&Go);
    StopAndGo.a10_ulWords[1] = 65536;
    const s32 First = Play(Stopped);
    const s32 Second = Play(Stopped);
    const s32 Waiting = Play(StopAndGo);
    // The stop-and-go stands between the two it waits for.
    ASSERT_EQ(SND_g_stEventInstances.pFirst->lHandle, First);
    ASSERT_EQ(SND_g_stEventInstances.pFirst->pNext->lHandle, Waiting);
    ASSERT_EQ(SND_g_stEventInstances.pLast->lHandle, Second);
    GObjectAlive = 0;
    // The clock has not moved, so the one-second fades of both stopped instances are still running
    // and they must outlive the instance that asked for them.
    SND_fn_vUpdateSnd();
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Waiting));
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(First));
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(Second));
}

TEST_F(EventEngine, EventsWithoutInstanceAnswerAFreshHandle)
{
    SND_tdstEvent& A = SilenceEvent(0, 0, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    SND_tdstEvent& B = SilenceEvent(1, 1, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    SND_tdstEvent& StopA = MakeEvent(2, 2, appPointerToWord(&A), 0); // fade 0: at once
    SND_tdstEvent& Reverb = MakeEvent(3, 8, 7, 0);
    SND_tdstEvent& Volume = MakeEvent(4, 10, 0, 0); // the object's volume, at once
    // Minus 12 in 16.16 fixed point, stored as an unsigned word; the volume query further down
    // gives the same value back as signed.
    Volume.a10_ulWords[0] = u32(-12 * 65536);
    Volume.a10_ulWords[3] = u32(-1);
    const s32 PlayingA = Play(A);
    const s32 PlayingB = Play(B);
    const s32 Stop = Play(StopA);
    // The stop event did its work during the play and left no instance, yet it used up a handle.
    // The next two plays continue from it by one each.
    EXPECT_GT(Stop, PlayingB);
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(PlayingA));
    EXPECT_TRUE(SND_fn_bIsSoundInstanceAlive(PlayingB));
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Stop));
    EXPECT_EQ(Play(Reverb), Stop + 1);
    EXPECT_EQ(SND_fn_lGetCurrentReverbPreset(), 7);
    EXPECT_EQ(Play(Volume), Stop + 2);
    EXPECT_EQ(SND_fn_lGetObjectVolume(kObject, ulType, true), -12 * 65536);
    EXPECT_EQ(SND_fn_pGetObjectType(ulType)->ulLastEventId, Volume.ulId);

    // An unknown type reports error 22; an unloaded event error 8.
    SND_tdstEvent& Unknown = MakeEvent(5, 13, 0, 0);
    EXPECT_EQ(Play(Unknown), -1);
    EXPECT_NE(Debug.Text().find(" Invalid type of Sound Event "), std::string::npos);
    SND_tdstEvent& Unloaded = MakeEvent(6, 1, 0, 0);
    // MakeEvent always sets the loaded flag, so it is removed here.
    Unloaded.ulFlags = 0;
    EXPECT_EQ(Play(Unloaded), -1);
    EXPECT_NE(Debug.Text().find("Sound3D cannot play event 0x1006; event is not loaded."), std::string::npos);
}

TEST_F(EventEngine, AFadeInStartsSilentAndWaitsForTheVoiceToMove)
{
    SND_tdstEvent& Event = SilenceEvent(0, 0, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    const s32 Handle = Play(Event, 1.0f);
    const SND_tdstEventContext* I = SND_fn_pFindEventContext(Handle);
    ASSERT_NE(I, nullptr);
    EXPECT_EQ(I->stFadeIn.lDuration, 65536);
    EXPECT_EQ(I->lFadeInWaiting, 1);
    AdvanceSeconds(5.0f); // held: the clock does not count while the voice has not moved
    SND_fn_vUpdateSnd();
    EXPECT_EQ(I->lFadeInWaiting, 1);
    // Released blocks make the voice move, and an update then starts the fade's clock; four frames
    // are the limit for this.
    for (int i = 0; i < 4 && I->lFadeInWaiting; ++i)
        Frame();
    EXPECT_EQ(I->lFadeInWaiting, 0);
    // A stopwatch that is not in use is marked by a special pointer value and not by null, so a
    // null check would not tell the two states apart.
    EXPECT_NE(I->stFadeIn.pTimer, reinterpret_cast<void*>(SND_C_iNoStopwatch));
    AdvanceSeconds(1.0f);
    SND_fn_vUpdateSnd();
    // Once the full second has been counted, the fade gives up its stopwatch.
    EXPECT_EQ(I->stFadeIn.pTimer, reinterpret_cast<void*>(SND_C_iNoStopwatch));
}

TEST_F(EventEngine, ADynamicSwitchCutsItsChildWhenTheParameterChanges)
{
    SND_tdstEvent& A = SilenceEvent(0, 0, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    SND_tdstEvent& B = SilenceEvent(1, 1, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    // {editor id, event, value}: value 1 plays A, value 2 plays B, value 3 an
    // unloaded event.
    const u32 Entries[9] = {A.ulId, 0, 1, B.ulId, 0, 2, 3, 0, 3};
    std::memcpy(GSwitchTable, Entries, sizeof Entries);
    SND_tdstEvent& Switch = MakeEvent(2, 11, 0, 0);
    // Word 0 names event A, word 1 the table's address and word 2 its number of entries.
    Switch.a10_ulWords[0] = appPointerToWord(&A);
    Switch.a10_ulWords[1] = appPointerToWord(GSwitchTable);
    Switch.a10_ulWords[2] = 3;
    Switch.a10_ulWords[3] = 1;

    GParameterValue = 2;
    const s32 Handle = Play(Switch);
    SND_tdstEventContext* I = SND_fn_pFindEventContext(Handle);
    ASSERT_NE(I, nullptr);
    ASSERT_NE(I->pChild, nullptr);
    EXPECT_EQ(I->pChild->pEvent, &B);
    // Noted before the change, because the child that holds it is replaced during the update.
    const s32 OldVoice = I->pChild->lResourceInstance;

    GParameterValue = 1;
    SND_fn_vUpdateSnd();
    ASSERT_NE(I->pChild, nullptr);
    EXPECT_EQ(I->pChild->pEvent, &A);
    EXPECT_EQ(I->lLastValue, 1);
    // The old child is cut within one update, without a fade. Its resource instance is then either
    // free or already taken again by A's silence, and both are accepted.
    EXPECT_TRUE(SND_g_ResourceInstances[OldVoice].ulState & SND_C_ulInstanceFree ||
                SND_g_ResourceInstances[OldVoice].pResource == &GSilences[0]);

    // An entry whose event is not loaded ends the switch.
    GParameterValue = 3;
    SND_fn_vUpdateSnd();
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Handle));
    EXPECT_NE(Debug.Text().find("SwitchEvent 0x1002 trying to play an unloaded sound event 0x3."),
              std::string::npos);
}

TEST_F(EventEngine, ListsEndWithTheirLastChildAndUnloadStopsTheirTrees)
{
    SND_tdstEvent& Short = SilenceEvent(0, 0, 0.01f, SND_C_ulEventTracked);
    SND_tdstEvent& Long = SilenceEvent(1, 1, 60.0f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    // Static because the list event keeps only a 32-bit address word of this table, as with the
    // events themselves.
    static u32 Table[2];
    Table[0] = appPointerToWord(&Short);
    Table[1] = appPointerToWord(&Long);
    SND_tdstEvent& List = MakeEvent(2, 12, appPointerToWord(Table), 0);
    // The number of entries in the table the target points to.
    List.a10_ulWords[0] = 2;
    const s32 Handle = Play(List);
    SND_tdstEventContext* I = SND_fn_pFindEventContext(Handle);
    ASSERT_NE(I, nullptr);
    EXPECT_EQ(I->stChildren.ulCount, 2u);
    // A child that ends leaves the child list, while the list instance lives on as long as the
    // 60-second child plays.
    for (int i = 0; i < 16 && I->stChildren.ulCount == 2; ++i)
        Frame();
    EXPECT_EQ(I->stChildren.ulCount, 1u);

    // The unloaded event is only a child, but the whole tree above it is stopped, so the list's
    // own handle dies with it.
    SND_fn_vUnloadEvent(&Long);
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Handle));
    EXPECT_NE(Debug.Text().find("WARNING: Event 0x1001 needed to be stopped because it is being unloaded."),
              std::string::npos);
}

TEST_F(EventEngine, DeadObjectsMakeTheirInstancesInactiveAndGroupStopsDropVolumes)
{
    SND_tdstEvent& Event = SilenceEvent(0, 0, 0.01f, SND_C_ulEventTracked | SND_C_ulEventStoppable);
    const s32 Handle = Play(Event);
    GObjectAlive = 0;
    SND_fn_vUpdateSnd();
    const SND_tdstEventContext* I = SND_fn_pFindEventContext(Handle);
    ASSERT_NE(I, nullptr);
    // An instance whose object died stays in the list as inactive, and its short silence still
    // plays to the end before the release.
    EXPECT_FALSE(I->ulFlags & SND_C_ulInstanceActive);
    for (int i = 0; i < 16 && SND_fn_bIsSoundInstanceAlive(Handle); ++i)
        Frame();
    EXPECT_FALSE(SND_fn_bIsSoundInstanceAlive(Handle));

    SND_fn_vSetObjectVolume(kObject, ulType, -6 * 65536);
    // The volume is stored in 16.16 and answered as a float: -6 * 65536 comes back as -6.0.
    EXPECT_EQ(SND_fn_fGetSoundInstanceLevel(kObject, ulType), -6.0f);
    SND_fn_vStopSoundGroup(ulType);
    // Stopping a group also empties the type's list of object volumes, so a volume set before the
    // stop does not carry over to later plays.
    EXPECT_EQ(SND_fn_pGetObjectType(ulType)->stObjectVolumes.ulCount, 0u);
}

TEST_F(EventEngine, AFailingVoiceLayerLeavesTheEngineUninitialised)
{
    // The engine from SetUp has to be shut down first, so that the failing start begins from an
    // uninitialised state.
    host::AudioStopHolding();
    SND_fn_vDesInitSnd();
    EXPECT_EQ(SND_g_bSndInitialised, 0u);
    EXPECT_EQ(ObjectManagerBase::PeekInstance(), nullptr);
    // A voice manager marked as running refuses a second start.
    SND_g_oVoiceManager.ulInitialised = 1;
    EXPECT_FALSE(SND_fn_bInitSnd(&kEventTestConfig));
    // The mark has to be taken back by hand; left set, it would also refuse the proper start at
    // the end of the test.
    SND_g_oVoiceManager.ulInitialised = 0;
    EXPECT_EQ(SND_g_bSndInitialised, 0u);
    // The voice layer's failure undoes what was set up before it: neither the resources nor the
    // object manager remain.
    EXPECT_EQ(SND_g_bResourcesInitialised, 0u);
    EXPECT_EQ(ObjectManagerBase::PeekInstance(), nullptr);
    SND_tdstEvent& Event = SilenceEvent(0, 0, 1.0f, 0);
    // A loaded event answers -1 here because the engine is not running.
    EXPECT_EQ(SND_fn_lPlaySoundEvent(-1, 0, &Event, nullptr, 0, 0, 0.0f), -1);
    // A shutdown after the failed start must still leave the engine able to start.
    SND_fn_vDesInitSnd();
    ConfigureHeldAudioSink();
    // Started again so that TearDown finds a running engine, as it does after the other tests.
    ASSERT_TRUE(SND_fn_bInitSnd(&kEventTestConfig));
    EXPECT_NE(ObjectManagerBase::PeekInstance(), nullptr);
    host::AudioWaitHeld();
}
} // namespace

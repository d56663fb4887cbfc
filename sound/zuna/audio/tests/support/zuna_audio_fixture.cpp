/*
 * Builds a small world with a running audio subsystem for each test and takes it down again. SetUp
 * replaces the log, clock and launcher hooks, lets the subsystem's Init start the sound engine,
 * then fills the current map slot by hand with static events. MakeSound ties a sound to one of
 * those events by index, and Frame moves time on and runs the subsystem's update. Much of this
 * state is global, so whatever SetUp changes has to be undone or set afresh for the next test.
 */
#include "sound/zuna/audio/tests/support/zuna_audio_fixture.h"

#include "core/base/address_word.h"
#include "core/base/runtime_helpers.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/data/tests/support/sound_engine_reset.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/psp/tests/support/renderer_fixture.h"
#include "sound/zuna/resources/tests/support/resource_fixture.h"
#include "sound/zuna/voices/snd_voice_manager.h"

#include <cstring>

namespace
{
// Events and their silences live in static storage: events refer to them by
// 32-bit address words.
SND_tdstEvent GZunaEvents[ZunaAudioTest::EventCount];
SND_tdstSilenceResource GZunaSilences[ZunaAudioTest::EventCount];
SND_tdstMapHeader GZunaMap;
const s32 GZunaHostMedia = 0;
const s32 GZunaNoAutoExit = 0;
u8 GZunaDiscReady = 1;
// Holds the addresses of the three values above, which therefore need static storage too.
const SND_tdstLauncherHooks GZunaHostHooks = {&GZunaHostMedia, &GZunaNoAutoExit, &GZunaDiscReady};
} // namespace

void ZunaAudioTest::SetUp()
{
    ObjectSystemTest::SetUp();
    SavedLog = GLogDevice;
    GLogDevice = &Log;
    // Starting at 100 with the last movement sound at 0 leaves a gap of 100 s, far beyond the 0.2
    // s limit, so a test's first movement sound is not refused.
    Clock.emplace(100.0f);
    GLastMoveSoundTime = 0.0f;
    GFootstepSurface = 0;
    // The hooks and the held sink must be in place before Init below starts the engine.
    SND_fn_vInstallLauncherHooks(&GZunaHostHooks);
    ConfigureHeldAudioSink();
    World = std::make_unique<FFrameworkWorld>(Pkg(), "ZA");
    World->Level->LevelTime = 50.0f;
    Viewport = new (Pkg(), FName::FromText("ZAViewport", 1)) UTestViewport;
    Viewport->Actor = World->Player;
    World->Player->ViewTarget = World->PlayerPawn;
    World->Player->Pawn = World->PlayerPawn;
    Audio = new (Pkg(), FName::FromText("ZAAudio", 1)) UZunaAudioSubsystem;
    Audio->RegisterGlobalInstance();
    Audio->Init(Viewport);
    WaitForHeldAudio();

    // The current map holds the test's events, each a long silence.
    GProjectLoaded = 1;
    // Init finds no project to load, so the loaded state is set by hand before the map layer is
    // initialised.
    GProjectLoadMode = SND_E_LoadModeMap;
    SND_fn_bInitMapLayer();
    for (s32 i = 0; i < EventCount; ++i)
    {
        // Ids run in step with the index: event 3 gets id 0x2003 and silence 0x30003, and
        // MakeSound with index 3 uses the same 0x2003.
        GZunaSilences[i] = LoadedSilence(0x30000 + u32(i), 1000.0f);
        SND_tdstEvent& E = GZunaEvents[i];
        std::memset(&E, 0, sizeof E);
        E.ulId = 0x2000 + u32(i);
        E.lType = 1;
        E.ulTarget = appPointerToWord(&GZunaSilences[i]);
        E.ulFlags = SND_C_ulEventLoaded;
    }
    GZunaMap = {};
    GZunaMap.ulEvents = appPointerToWord(GZunaEvents);
    GZunaMap.ulEventCount = EventCount;
    SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot].a2_stParts[0].pHeader = &GZunaMap;
}

void ZunaAudioTest::TearDown()
{
    StopHoldingAudio();
    // The subsystem goes while the engine it started is still up; the engine is shut down after
    // it.
    Audio->DestroyObject();
    ShutDownSoundEngineAfterTest();
    // Restarts the handle numbering so that handles do not depend on which tests ran before.
    SND_fn_vSetEventHandleCounter(1);
    SND_fn_vInstallLauncherHooks(nullptr);
    for (FFrozenSoundSource* Source : GFrozenSoundSources)
        delete Source;
    // The sources were deleted one by one above; emptying the array drops the dangling pointers.
    GFrozenSoundSources.Empty();
    GZunaAudioViewport = nullptr;
    World.reset();
    // Log is a member of the fixture, so the global must stop pointing at it before the fixture is
    // destroyed.
    GLogDevice = SavedLog;
    Clock.reset();
    ObjectSystemTest::TearDown();
}

UPackage* ZunaAudioTest::Pkg() const
{
    return UObject::FindOrCreatePackage(nullptr, FName::FromText("ZunaAudioTests", 1));
}

USound* ZunaAudioTest::MakeSound(const char* Name, s32 Index)
{
    USound* Sound = new (Pkg(), FName::FromText(Name, 1)) USound;
    Sound->SoundId = 0x2000 + Index;
    // The event is a plain struct, not a UObject: the cast only stores its address, and nothing
    // may use it as an object. Index is unchecked and must lie from 0 to EventCount - 1.
    Sound->SoundEvent = reinterpret_cast<UObject*>(&GZunaEvents[Index]);
    return Sound;
}

AActor* ZunaAudioTest::MakeActor(const char* Name, const FVector& Location)
{
    AActor* Actor = World->AddActor<ATestActor>(Name);
    Actor->Location = Location;
    return Actor;
}

void ZunaAudioTest::Frame(float Seconds)
{
    // Both times move before Update, which then sees the new moment. They are separate: queued
    // dialogue is spaced by level time, while request delays are measured on the game clock.
    Clock->Advance(Seconds);
    World->Level->LevelTime += Seconds;
    Audio->Update();
}

s32 ZunaAudioTest::Count(AActor* Actor, u8 Kind) const
{
    s32 N = 0;
    for (FActiveSound* Record : Audio->ActiveSounds)
        if (Record->Actor == Actor && Record->Kind == Kind) ++N;
    return N;
}

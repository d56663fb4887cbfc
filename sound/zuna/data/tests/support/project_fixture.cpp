/*
 * Brings the sound engine up before each test and takes it down afterwards, and writes the
 * standard project for tests that need one loaded. SetUp starts the engine on the held sink, then
 * clears the project globals. LoadStandardProject writes the descriptor and the maps files before
 * it asks the engine to load them. TearDown reverses this and also resets globals that would carry
 * over into the next test.
 */
#include "sound/zuna/data/tests/support/project_fixture.h"

#include "platform/host/media/psp_audio.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/files/snd_file.h"
#include "tools/sound_fixtures/snd_toc_block.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/psp/tests/support/renderer_fixture.h"
#include "sound/zuna/voices/snd_voice_manager.h"

void SoundProjectTest::SetUp()
{
    SoundFilesTest::SetUp();
    ConfigureHeldAudioSink();
    static const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    ASSERT_TRUE(SND_fn_bInitSnd(&Config));
    host::AudioWaitHeld();
    SND_fn_vInitSettings();
    GProjectLoaded = 0;
    GProjectLoadMode = SND_E_LoadModeNone;
    GProjectLoadModeSet = 0;
}

void SoundProjectTest::TearDown()
{
    // Done while the engine and the settings store are still up, since both are shut down just
    // below.
    if (GProjectLoaded) SND_fn_bUnloadProjectSnd();
    host::AudioStopHolding();
    SND_fn_vDesInitSnd();
    SND_fn_vDesInitSettings();
    SND_fn_vSetEventTableSwitch(0);
    GProjectLoadMode = SND_E_LoadModeNone;
    SND_g_bMapLayerInitialised = 0;
    SND_fn_vSetOutputMuted(0);
    // The queue is global, so a call left in it would reach the next test.
    while (!SND_g_DeferredCalls.IsEmpty())
        SND_g_DeferredCalls.PopFront();
    SoundFilesTest::TearDown();
}

void SoundProjectTest::PutBytes(const std::string& Name, const std::vector<u8>& Bytes) const
{
    PutSound(Name, std::string(Bytes.begin(), Bytes.end()));
}

ProjectSpec SoundProjectTest::StandardProject(bool bLocalised)
{
    ProjectSpec Spec;
    Spec.ulLocalised = bLocalised ? 1 : 0;
    Spec.NameTable = BuildSndTocBlock({{"MAPS.SM5", false}, {"MAPS.LM5", true}, {"TESTPROJ.ET5", false}});
    return Spec;
}

void SoundProjectTest::LoadStandardProject(bool bLocalised, u32 ulLocalPadding)
{
    PutBytes("TESTPROJ.SP5", BuildProjectDescriptor(StandardProject(bLocalised)));
    PutBytes("MAPS.SM5", BuildMapsBigFile(StandardMaps(false)));
    if (bLocalised)
    {
        PutBytes("FRA/MAPS.LM5", BuildMapsBigFile(StandardMaps(true, ulLocalPadding)));
        // Set before the load, because the localised maps file lies in the language's own folder.
        SND_fn_bSetLanguageSnd("FRA");
    }
    ASSERT_TRUE(SND_fn_bLoadProjectSnd("TESTPROJ")) << Debug.Text();
    SND_fn_vClearReportMarks();
    Debug.Clear();
}

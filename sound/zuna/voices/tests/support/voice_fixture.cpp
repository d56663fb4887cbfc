/*
 * Brings the voice layer up for a test with the audio thread held at its output, and takes it down
 * again inside SoundTest's own set-up and teardown.
 */
#include "sound/zuna/voices/tests/support/voice_fixture.h"

#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/psp/snd_output.h"
#include "sound/zuna/psp/tests/support/renderer_fixture.h"

#include <gtest/gtest.h>

ScopedVoiceLayer::ScopedVoiceLayer()
{
    ConfigureHeldAudioSink();
    static const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    bReady = SND_fn_bInitVoices(&Config);
    EXPECT_TRUE(bReady);
    if (bReady) host::AudioWaitHeld();
    host::ClearSasLog();
}

ScopedVoiceLayer::~ScopedVoiceLayer()
{
    host::AudioStopHolding();
    SND_fn_vDesInitVoices();
    SND_fn_vSetOutputMuted(0);
}

void VoiceLayerTest::SetUp()
{
    SoundTest::SetUp();
    pLayer = new ScopedVoiceLayer;
}

void VoiceLayerTest::TearDown()
{
    delete pLayer;
    pLayer = nullptr;
    // The queue is global: a call left here would run in a later test, with an argument that may
    // be gone.
    while (!SND_g_DeferredCalls.IsEmpty())
        SND_g_DeferredCalls.PopFront();
    SoundTest::TearDown();
}

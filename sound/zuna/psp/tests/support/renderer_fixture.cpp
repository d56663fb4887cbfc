/*
 * Runs the renderer with its audio thread held at each block's output, so that a test decides when
 * a block goes out. The constructor sets the sink up before the renderer starts the thread.
 */
#include "sound/zuna/psp/tests/support/renderer_fixture.h"

#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/psp/snd_output.h"

#include <gtest/gtest.h>

WaveFormat OutputFormat()
{
    return {SND_C_ulFormatPcm, 16, 2, 44100};
}

void ConfigureHeldAudioSink()
{
    host::AudioSinkOptions Options;
    Options.KeepBlocks = true;
    Options.Hold = true;
    host::ConfigureAudioSink(Options);
    SND_fn_vSetOutputMuted(0);
}

void WaitForHeldAudio()
{
    host::AudioWaitHeld();
}

void StopHoldingAudio()
{
    host::AudioStopHolding();
}

ScopedTestRenderer::ScopedTestRenderer()
{
    ConfigureHeldAudioSink();
    const WaveFormat Format = OutputFormat();
    const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    EXPECT_EQ(SND_fn_eCreateRenderer(&pRenderer, &Format, &Config), 0);
    host::AudioWaitHeld();
    // Cleared once the thread is held, so start-up calls stay out of a test's log.
    host::ClearSasLog();
}

ScopedTestRenderer::~ScopedTestRenderer()
{
    // The thread must be free to run before the renderer is destroyed.
    host::AudioStopHolding();
    SND_fn_vDestroyRenderer(&pRenderer);
    SND_fn_vSetOutputMuted(0);
}

void ScopedTestRenderer::Step(u32 ulBlocks)
{
    for (u32 i = 0; i < ulBlocks; ++i)
        host::AudioReleaseBlock();
}

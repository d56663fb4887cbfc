// Test support for the output driver: the console renderer over the host's
// audio sink and SAS core, with the audio thread held in each block's output
// (so tests move it on block by block) and the host clock under the test's
// control. Nothing here sleeps.
#pragma once

#include "platform/host/kernel/host_clock.h"
#include "sound/zuna/psp/snd_renderer.h"

class ScopedTestRenderer
{
public:
    // Creates the renderer (tag 1, 16 bits, stereo, 44100 Hz) with the audio
    // thread held at its first output, and the SAS log cleared.
    ScopedTestRenderer();
    // Lets the audio thread run on, destroys the renderer and unmutes (the
    // sink keeps what it received).
    ~ScopedTestRenderer();
    ScopedTestRenderer(const ScopedTestRenderer&) = delete;
    ScopedTestRenderer& operator=(const ScopedTestRenderer&) = delete;

    RPSP* operator->() const { return static_cast<RPSP*>(pRenderer); }
    RPSP& operator*() const { return *static_cast<RPSP*>(pRenderer); }

    // Lets the held audio thread output one block; returns when it is held at
    // the next one.
    void Step(u32 ulBlocks = 1);
    host::ManualClock& Clock() { return *ManualClock; }

private:
    host::ScopedManualClock ManualClock;
    SndRenderer* pRenderer = nullptr;
};

// Sets the sink up to keep every block and hold the audio thread at each
// output, and unmutes.
void ConfigureHeldAudioSink();
// Over the held sink: waits until the audio thread is held in an output.
void WaitForHeldAudio();
// Stops holding: the held audio thread returns at once, later outputs do not
// wait.
void StopHoldingAudio();

// The renderer's output format: tag 1, 16 bits, stereo, 44100 Hz.
WaveFormat OutputFormat();

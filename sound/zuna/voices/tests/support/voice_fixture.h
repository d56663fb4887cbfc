// Test support for the voice layer: the voice manager initialised over the
// console renderer, with the audio thread held at each block's output (as
// ScopedTestRenderer holds it) and the host clock under the test's control.
#pragma once

#include "platform/host/kernel/host_clock.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/voices/snd_voice_manager.h"

class ScopedVoiceLayer
{
public:
    // SND_fn_bInitVoices with the audio thread held; Ready() tells whether it
    // succeeded.
    ScopedVoiceLayer();
    // Lets the audio thread run on and shuts the voice layer down.
    ~ScopedVoiceLayer();
    ScopedVoiceLayer(const ScopedVoiceLayer&) = delete;
    ScopedVoiceLayer& operator=(const ScopedVoiceLayer&) = delete;

    bool Ready() const { return bReady; }

private:
    host::ScopedManualClock ManualClock;
    bool bReady = false;
};

// A sound test with the voice layer up.
class VoiceLayerTest : public SoundTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    ScopedVoiceLayer* pLayer = nullptr;
};

// A 2D play record at pitch 1.0, centred, with no marker key.
inline SND_tdstPlayRecord PlainPlayRecord()
{
    SND_tdstPlayRecord R = {};
    R.lPitch = 0x10000;
    R.ulPan = 64;
    R.ulFlags = SND_C_ulRecord2D;
    R.lMarkerKey = -1;
    return R;
}

// Test support for the resource layer: the resource layer started (and with
// it the voice layer, over the console renderer with the audio thread held at
// each block's output and the host clock under the test's control), plus
// plain voice parameter records and loaded silences to play.
#pragma once

#include "platform/host/kernel/host_clock.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/resources/snd_resources.h"
#include "sound/zuna/sources/snd_descriptors.h"

#include <vector>

class ResourceLayerTest : public SoundTest
{
protected:
    // SND_fn_lInitResources, which must answer 1.
    void SetUp() override;
    // Stops every instance still bound and shuts the resource layer down.
    void TearDown() override;

    // Lets the audio thread output a block and mixes: the voices' tools move
    // on.
    void Mix(u32 ulUpdates = 1);

    host::ScopedManualClock ManualClock;
};

// A record for a sound without object: 2D, pitch 1.0, centred, no marker key.
SND_tdstVoiceParams PlainVoiceParams();

// A loaded silence of the given length.
SND_tdstSilenceResource LoadedSilence(u32 ulId, float fSeconds);

// The instances bound to a voice and in use, in pool order.
std::vector<s32> BoundInstances();

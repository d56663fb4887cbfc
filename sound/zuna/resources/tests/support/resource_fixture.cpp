/*
 * Brings the resource layer up before each test and takes it down afterwards, and supplies the
 * records, silences and pool listing that the tests use. The audio thread is held at its output,
 * so sound advances only when Mix releases a block. TearDown works in the reverse order of SetUp:
 * instances first, then the layer, then the globals that outlive it, and the base fixture last.
 */
#include "sound/zuna/resources/tests/support/resource_fixture.h"

#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/psp/tests/support/renderer_fixture.h"
#include "sound/zuna/voices/snd_voice_manager.h"

#include <cstring>

void ResourceLayerTest::SetUp()
{
    SoundTest::SetUp();
    // Set up before the layer starts, so that the audio thread is held from its first block.
    ConfigureHeldAudioSink();
    static const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    ASSERT_EQ(SND_fn_lInitResources(&Config), 1);
    // Once the thread is held it adds nothing more to the log, so clearing it gives the test an
    // empty start.
    host::AudioWaitHeld();
    host::ClearSasLog();
}

void ResourceLayerTest::TearDown()
{
    for (u32 i = 0; i < SND_C_ulResourceInstanceCount; ++i)
    {
        const _SND_tdstResourceInstance& I = SND_g_ResourceInstances[i];
        // Slots that are free or have no voice bound need no stop.
        if ((I.ulState & SND_C_ulInstanceFree) || !(I.ulState & SND_C_ulInstanceBound)) continue;
        if (I.ulState & SND_C_ulInstanceTransition)
            SND_fn_vStopTransition(s32(i));
        else
            SND_fn_vStopResourceInstance(s32(i));
    }
    host::AudioStopHolding();
    SND_fn_vDesInitResources();
    // The play-information subjects live in this test's sound memory.
    SND_fn_vDeleteSubjects(SND_g_pPlayInfoRegistry, 1);
    // The next test expects to find no registry until a notifying play creates one.
    SND_g_pPlayInfoRegistry = nullptr;
    SND_fn_vSetOutputMuted(0);
    // Calls still waiting are dropped without being run, while sound memory is still there to take
    // back their nodes.
    while (!SND_g_DeferredCalls.IsEmpty())
        SND_g_DeferredCalls.PopFront();
    SoundTest::TearDown();
}

void ResourceLayerTest::Mix(u32 ulUpdates)
{
    for (u32 i = 0; i < ulUpdates; ++i)
    {
        // One block goes out before each update, so the update has progress to act on.
        host::AudioReleaseBlock();
        SND_fn_vUpdateVoices();
    }
}

SND_tdstVoiceParams PlainVoiceParams()
{
    SND_tdstVoiceParams P;
    // Zero also sets the listener count and the per-track counts, so nothing is overridden.
    std::memset(&P, 0, sizeof P);
    P.lPitch = 0x10000;
    P.ucPan = 64;
    P.ulFlags = SND_C_ulParamsNotPositioned | SND_C_ulParamsNoDoppler;
    P.Object = SND_C_NoObject;
    P.ulType = 0xFFFFFFFFu;
    P.lHandle = -1;
    return P;
}

SND_tdstSilenceResource LoadedSilence(u32 ulId, float fSeconds)
{
    SND_tdstSilenceResource S = {};
    S.ulId = ulId;
    S.lType = SND_C_lTypeSilence;
    // Bit 0 marks the silence as loaded; without it a play is refused.
    S.ulFlags = 1;
    S.fDuration = fSeconds;
    return S;
}

std::vector<s32> BoundInstances()
{
    std::vector<s32> Bound;
    for (u32 i = 0; i < SND_C_ulResourceInstanceCount; ++i)
    {
        const _SND_tdstResourceInstance& I = SND_g_ResourceInstances[i];
        if (!(I.ulState & SND_C_ulInstanceFree) && (I.ulState & SND_C_ulInstanceBound))
            Bound.push_back(s32(i));
    }
    return Bound;
}

/*
 * Cross-fades the SAS core's reverb from one preset to another through silence. vSelectPreset
 * stores a target and starts the stopwatch; vUpdate, repeated by the audio thread, fades the old
 * preset out, swaps, and fades the new one in. Both threads reach the one controller, so they hold
 * the ring lock around it.
 */
#include "sound/zuna/psp/snd_reverb.h"

#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/psp/snd_output.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr SND_tdstReverbValues kNoReverb = {0, -1, 0, 0, 0, 0};
constexpr float kFadeSeconds = 0.2f;
constexpr float kFirstStepSeconds = 0.016f;

alignas(SndReverbFader) u8 GFaderStorage[sizeof(SndReverbFader)];
SndReverbFader* GFader = nullptr;

SND_tdstReverbValues ValuesOf(const SND_tdstReverbPreset& Preset)
{
    return {s32(Preset.ulId),          s32(Preset.a5_ulWords[0]), s32(Preset.a5_ulWords[1]),
            s32(Preset.a5_ulWords[2]), s32(Preset.a5_ulWords[3]), s32(Preset.a5_ulWords[4])};
}

s32 WetLevel(float fGain, s32 lVolume)
{
    return s32(std::clamp(fGain * float(lVolume), 0.0f, 4096.0f));
}
} // namespace

SndReverbFader::SndReverbFader() : stTarget(kNoReverb), stActive(kNoReverb)
{
    void* pCore = SND_fn_pGetSasCore();
    __sceSasRevType(pCore, -1);
    __sceSasRevVON(pCore, 1, 1);
    __sceSasRevEVOL(pCore, 4096, 4096);
}

// Runs on the audio thread as it ends, before Shutdown calls __sceSasExit on the same core.
SndReverbFader::~SndReverbFader()
{
    void* pCore = SND_fn_pGetSasCore();
    __sceSasRevEVOL(pCore, 0, 0);
    __sceSasRevType(pCore, -1);
    vStopStopwatch();
}

void SndReverbFader::vSelectPreset(s32 lId)
{
    if (lId < 0 || lId == stActive.lId || lId == stTarget.lId) return;
    if (lId == 0)
        stTarget = kNoReverb;
    else
    {
        // An id the project does not define has nothing to fade to.
        const SND_tdstReverbPreset* pPreset = SND_fn_pFindReverbPreset(u32(lId));
        if (!pPreset) return;
        stTarget = ValuesOf(*pPreset);
    }
    // A fade already under way keeps its start time; only its target changes.
    if (!bStopwatchRunning)
    {
        ullStopwatchStart = u64(sceKernelGetSystemTimeWide());
        bStopwatchRunning = true;
    }
    vUpdate();
}

void SndReverbFader::vUpdate()
{
    if (!bStopwatchRunning) return;
    const float fSeconds = float(s64(u64(sceKernelGetSystemTimeWide()) - ullStopwatchStart)) / 1000000.0f;
    if (fSeconds < kFirstStepSeconds) return;
    const float fFraction = fSeconds / kFadeSeconds;
    void* pCore = SND_fn_pGetSasCore();
    if (stActive.lId != stTarget.lId && fFraction >= 0.5f)
    {
        // Muted first, so the type change is not heard at the old volume.
        __sceSasRevEVOL(pCore, 0, 0);
        stActive = stTarget;
        __sceSasRevType(pCore, stActive.lType);
        if (stActive.lType == 6 || stActive.lType == 7)
            __sceSasRevParam(pCore, stActive.lDelay, stActive.lFeedback);
    }
    // Falls to 0 at the midpoint and rises again: 50 ms is a fraction of 0.25 and a gain of 0.5,
    // 100 ms gives 0, 150 ms gives 0.5. A late update at 250 ms gives 1.5, clamped to 1.
    const float fGain = std::clamp(std::fabs(fFraction - 0.5f) * 2.0f, 0.0f, 1.0f);
    __sceSasRevEVOL(pCore, WetLevel(fGain, stActive.lWetLeft), WetLevel(fGain, stActive.lWetRight));
    if (fFraction >= 1.0f) vStopStopwatch();
}

void SndReverbFader::vStopStopwatch()
{
    bStopwatchRunning = false;
    ullStopwatchStart = 0;
}

SndReverbFader* SND_fn_pGetReverbFader()
{
    if (!GFader) GFader = new (GFaderStorage) SndReverbFader();
    return GFader;
}

SndReverbFader* SND_fn_pFindReverbFader()
{
    return GFader;
}

void SND_fn_vDestroyReverbFader()
{
    if (!GFader) return;
    // Placement new built the object in GFaderStorage, so its destructor is called directly and no
    // memory is freed.
    GFader->~SndReverbFader();
    GFader = nullptr;
}

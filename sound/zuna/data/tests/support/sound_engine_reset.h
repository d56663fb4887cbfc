// Test support: the sound engine shut down after a test that ran it with a
// project and a current map, and the globals the next test reads put back
// (no map header, no project, output on, no deferred calls).
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/voices/snd_voice_manager.h"

inline void ShutDownSoundEngineAfterTest()
{
    SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot].a2_stParts[0].pHeader = nullptr;
    SND_fn_vDesInitSnd();
    SND_g_bMapLayerInitialised = 0;
    GProjectLoaded = 0;
    GProjectLoadMode = SND_E_LoadModeNone;
    SND_fn_vSetOutputMuted(0);
    while (!SND_g_DeferredCalls.IsEmpty())
        SND_g_DeferredCalls.PopFront();
}

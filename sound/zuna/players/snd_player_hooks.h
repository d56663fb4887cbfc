// What the theme player and the MultiLayer player call in the resource layer:
// resource instances (play, the handler-table operations by instance, length)
// and the data layer's resource lookup. By default the table holds the
// resource layer's own entries (interface.h); it stays a table only so that
// the players' tests and the MultiLayer fuzz target can install doubles. The
// resource lookup is the bank layer's, bound late: until a program holds it
// that cell is null and MultiLayer layers name no resource.
#pragma once

#include "sound/zuna/base/interface.h"

struct SND_tdstResourceLayerOps
{
    s32 (*pfnPlayResource)(_SND_tdstResource* pResource, s32 lRank, SND_tdstVoiceParams* pParams, u32 ulOwner,
                           u32 ulArgument, SND_tdstMultiLayerParams* pValues, void* pUserData);
    void (*pfnPauseInstance)(s32 lInstance);
    void (*pfnResumeInstance)(s32 lInstance);
    void (*pfnStopInstance)(s32 lInstance);
    // Operation 2: a new record; false once the instance has ended.
    bool (*pfnSetInstanceParams)(s32 lInstance, SND_tdstVoiceParams* pParams,
                                 SND_tdstMultiLayerParams* pValues, void* pUserData);
    // Operation 5; false once the instance has ended.
    bool (*pfnUpdateInstance)(s32 lInstance, const void* pArgument);
    float (*pfnGetInstancePosition)(s32 lInstance);
    // Operation 6: non-zero when the markers were delivered.
    s32 (*pfnUpdateInstanceWaveMarkers)(s32 lInstance, void* pMarkers);
    // Seconds; -1 when undetermined.
    float (*pfnGetResourceLength)(const _SND_tdstResource* pResource);
    // The resource a bank reference names (null when none).
    void* (*pfnGetResource)(u32 ulReference);
};

// The table in use; never null.
const SND_tdstResourceLayerOps* SND_fn_pGetResourceLayerOps();
// Installs a table (kept by address); null restores the resource layer's.
void SND_fn_vSetResourceLayerOps(const SND_tdstResourceLayerOps* pOps);

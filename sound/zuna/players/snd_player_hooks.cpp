#include "sound/zuna/players/snd_player_hooks.h"

// The resource layer's entries are referenced weakly, so that a program
// without the resource layer still links: their cells are then null.
#pragma weak SND_fn_lPlayResource
#pragma weak SND_fn_vPauseResourceInstance
#pragma weak SND_fn_vResumeResourceInstance
#pragma weak SND_fn_vStopResourceInstance
#pragma weak SND_fn_bUpdateResourceInstance
#pragma weak SND_fn_bUpdateInactiveResourceInstance
#pragma weak SND_fn_fGetInstancePosition
#pragma weak SND_fn_lGetInstanceWaveMarkers
#pragma weak SND_fn_fGetResourceDuration
#pragma weak SND_fn_pGetBinaryResource

namespace
{
const SND_tdstResourceLayerOps* ResourceLayerDefaults()
{
    static const SND_tdstResourceLayerOps Defaults = {
        SND_fn_lPlayResource,         SND_fn_vPauseResourceInstance,  SND_fn_vResumeResourceInstance,
        SND_fn_vStopResourceInstance, SND_fn_bUpdateResourceInstance, SND_fn_bUpdateInactiveResourceInstance,
        SND_fn_fGetInstancePosition,  SND_fn_lGetInstanceWaveMarkers, SND_fn_fGetResourceDuration,
        SND_fn_pGetBinaryResource,
    };
    return &Defaults;
}

const SND_tdstResourceLayerOps* GResourceLayerOps = nullptr;
} // namespace

const SND_tdstResourceLayerOps* SND_fn_pGetResourceLayerOps()
{
    return GResourceLayerOps ? GResourceLayerOps : ResourceLayerDefaults();
}

void SND_fn_vSetResourceLayerOps(const SND_tdstResourceLayerOps* pOps)
{
    GResourceLayerOps = pOps;
}

/*
 * Hands out the function table through which the players reach the resource layer, an installed
 * one if set, otherwise the default; an installed table must outlive its use, as only its pointer
 * is stored.
 */
#include "sound/zuna/players/snd_player_hooks.h"

namespace
{
const SND_tdstResourceLayerOps* ResourceLayerDefaults()
{
    // Filled by position, so the order must match the struct's fields.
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

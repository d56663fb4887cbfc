// Fuzz target: a MultiLayer record of a bank (the first 84 bytes of the input)
// with its data block (the rest), relocated as a bank load does. A refused
// record leaves the resource untouched; an accepted one has every layer, curve and
// point array inside the block, with the addresses and counts play reads.
#include "core/base/address_word.h"
#include "fuzz/support/fuzz_support.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/players/snd_multilayer.h"
#include "sound/zuna/players/snd_player_hooks.h"

#include <cstddef>
#include <cstdint>

namespace
{
u8 GMultiLayerResources[4];

void* FuzzLayerResource(u32 ulReference)
{
    return ulReference % 2 ? &GMultiLayerResources[ulReference % 4] : nullptr;
}

bool InsideBlock(const u8* pBlock, u32 ulSize, u32 ulWord, u64 ullBytes)
{
    const u8* p = appWordToPointer<const u8>(ulWord);
    return p >= pBlock && u64(p - pBlock) + ullBytes <= ulSize;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_multilayer_fuzz");
        SND_fn_bInitMemory();
        return true;
    }();
    (void)Ready;
    if (Size < SND_C_ulMultiLayerRecordSize || Size > 65536) return 0;
    static SND_tdstResourceLayerOps Ops = {};
    Ops.pfnGetResource = FuzzLayerResource;
    SND_fn_vSetResourceLayerOps(&Ops);

    const u32 ulSize = u32(Size - SND_C_ulMultiLayerRecordSize);
    u8* pBlock = static_cast<u8*>(SND_fn_pAlloc(ulSize ? ulSize : 4));
    SND_fn_vCopyMemory(pBlock, Data + SND_C_ulMultiLayerRecordSize, ulSize);
    SND_tdstMultiLayerResource Resource = {};
    if (!SND_fn_bRelocateMultiLayer(Data, &Resource, pBlock, ulSize))
    {
        if (Resource.lType != 0) __builtin_trap();
    }
    else
    {
        if (Resource.ulLayerCount > SND_C_ulMaxMultiLayerLayers) __builtin_trap();
        for (u32 i = 0; i < Resource.ulLayerCount; ++i)
        {
            const SND_tdstMultiLayerLayer& Layer = Resource.pLayers[i];
            if (!InsideBlock(pBlock, ulSize, appPointerToWord(&Layer), sizeof(Layer)) ||
                !InsideBlock(pBlock, ulSize, Layer.ulCurves, u64(Layer.ulCurvesCount) * 24))
                __builtin_trap();
            const SND_tdstMultiLayerCurve* pCurves =
                appWordToPointer<const SND_tdstMultiLayerCurve>(Layer.ulCurves);
            for (u32 c = 0; c < Layer.ulCurvesCount; ++c)
                if (!InsideBlock(pBlock, ulSize, pCurves[c].ulPoints, u64(pCurves[c].ulPointsCount) * 8))
                    __builtin_trap();
        }
    }
    SND_fn_vSetResourceLayerOps(nullptr);
    SND_fn_vFree(pBlock);
    return 0;
}

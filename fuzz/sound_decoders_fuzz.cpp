// Fuzz target: the decoders take a resource's stored bytes as they stand (the
// IMA-ADPCM header with its step indices and flags, raw frames, codes, or
// plain PCM). The first byte picks the codec, the channel count and the sizes
// of the render requests; the rest is the resource, read through a memory
// stream.
#include "core/base/address_word.h"
#include "fuzz/support/fuzz_support.h"
#include "sound/zuna/sources/snd_decoders.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_memory_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_decoders_fuzz");
        SND_fn_bInitMemory();
        return true;
    }();
    (void)Ready;
    if (Size < 1 || Size > 65536) return 0;
    const u8 Choice = Data[0];
    const u32 Bytes = u32(Size - 1);
    u8* pResource = static_cast<u8*>(SND_fn_pAlloc(Bytes ? Bytes : 1));
    SND_fn_vCopyMemory(pResource, Data + 1, Bytes);
    DataLocation Location = {0, appPointerToWord(pResource), 0, 22050 * 2, Bytes, 0};
    const WaveFormat Format = {SND_C_ulFormatPcm, 16, (Choice & 1) ? 2u : 1u, 22050};
    const s32 lType = (Choice & 2) ? SND_C_lDecoderPcm : SND_C_lDecoderImaAdpcm;

    SByteStream* pStream = nullptr;
    TDecoder* pDecoder = nullptr;
    if (SND_fn_eCreateByteStream(&pStream, &Location, nullptr) == 0 &&
        SND_fn_eCreateDecoder(&pDecoder, &Format, lType, nullptr) == 0 &&
        pDecoder->lAttachInput(pStream) == 0)
    {
        static s16 Out[2 * 4096];
        const u32 ulStep = 1 + (Choice >> 2) * 61;
        for (u32 ulCall = 0; ulCall < 64; ++ulCall)
        {
            SND_tdstBufferRequest Request = {(ulStep + ulCall * 7) % 4096, Out};
            u32 ulCount = 0;
            const s32 lResult = pDecoder->eRender(&Request, &ulCount, nullptr);
            if (ulCount > Request.count) __builtin_trap();
            if (lResult != C_OK && lResult != C_NEAR_END) break;
        }
        pDecoder->fGetPlayPosition();
    }
    SND_fn_vReleaseDecoder(&pDecoder);
    SND_fn_vReleaseByteStream(&pStream);
    SND_fn_vFree(pResource);
    return 0;
}

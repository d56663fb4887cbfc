// Fuzz target: the multitrack stream source takes an MTT stream as it stands
// (header, preload block with its per-track sizes, chunks with their sizes
// and per-track byte counts). The first byte picks the source's track count
// and the sizes of the reads; the rest is the stream, read through a memory
// stream by every track in turn.
#include "core/base/address_word.h"
#include "fuzz/support/fuzz_support.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_mtt_source.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_mtt_fuzz");
        SND_fn_bInitMemory();
        return true;
    }();
    (void)Ready;
    if (Size < 1 || Size > 65536) return 0;
    const u8 Choice = Data[0];
    const u32 Bytes = u32(Size - 1);
    u8* pData = static_cast<u8*>(SND_fn_pAlloc(Bytes ? Bytes : 1));
    SND_fn_vCopyMemory(pData, Data + 1, Bytes);
    DataLocation Location = {0, appPointerToWord(pData), 0, 22050, Bytes, 0};
    const u32 ulTracks = 2 + (Choice & 0x0F) % 10;

    SByteStream* pStream = nullptr;
    TMttSource* pSource = nullptr;
    int Readers[SND_C_ulMttMaxTracks] = {};
    if (SND_fn_eCreateByteStream(&pStream, &Location, nullptr) == 0 &&
        SND_fn_lCreateMttSource(&pSource, ulTracks) == 0 && pSource->lAttachInput(pStream) == 0)
    {
        for (u32 i = 0; i < ulTracks; ++i)
            pSource->bSetReader(&Readers[i], i);
        static u8 Out[4096];
        const u32 ulStep = 1 + (Choice >> 4) * 97;
        for (u32 ulCall = 0; ulCall < 256; ++ulCall)
        {
            const u32 ulTrack = ulCall % ulTracks;
            SND_tdstBufferRequest Request = {u32((ulStep + ulCall * 13) % sizeof(Out)), Out};
            u32 ulCount = 0;
            const s32 lResult = pSource->eRead(&Request, &ulCount, &Readers[ulTrack], 1);
            if (ulCount > Request.count) __builtin_trap();
            if (lResult == C_ERROR || lResult == C_FINISHED) break;
            pSource->lTellBytes(&Readers[ulTrack]);
        }
    }
    SND_fn_vReleaseMttSource(&pSource);
    SND_fn_vReleaseByteStream(&pStream);
    SND_fn_vFree(pData);
    return 0;
}

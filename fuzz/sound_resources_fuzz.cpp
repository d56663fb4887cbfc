// Fuzz target: preparing resources from a bank's binary records (the composite
// types' element, case, entry and part tables in the data block, the theme's
// extra part and its validation, silences and multitracks through the voice
// layer's binding) and the choices that walk the prepared tables. Input: 80
// bytes of record, then the data block. No project layer is linked, so
// element indices resolve to no resource.
#include "fuzz/support/fuzz_support.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/resources/snd_resources.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_resources_fuzz");
        SND_fn_bInitMemory();
        return true;
    }();
    (void)Ready;
    constexpr u32 kRecordSize = 80;
    if (Size < kRecordSize || Size > 65536) return 0;
    u8 a_ucRecord[kRecordSize];
    std::memcpy(a_ucRecord, Data, kRecordSize);
    const u32 ulDataSize = u32(Size - kRecordSize);
    u8* pData = static_cast<u8*>(SND_fn_pAlloc(ulDataSize ? ulDataSize : 1));
    if (!pData) return 0;
    if (ulDataSize) std::memcpy(pData, Data + kRecordSize, ulDataSize);
    // Binding keeps addresses in the header block as 32-bit words: it lies in
    // sound memory, as a loaded bank's does.
    static u8* const pHeader = static_cast<u8*>(SND_fn_pAlloc(16));
    std::memset(pHeader, 0, 16);
    SND_tdstBankBlock Header = {pHeader, 16};
    SND_tdstBankBlock Block = {pData, ulDataSize};

    // Samples are not prepared this way; the others are.
    SND_tdstAnyResource Resource = {};
    const bool bSample = a_ucRecord[SND_C_ulBinaryType] == SND_C_lTypeSample && a_ucRecord[5] == 0 &&
                         a_ucRecord[6] == 0 && a_ucRecord[7] == 0;
    if (!bSample && SND_fn_bInitResourceFromBinary(a_ucRecord, &Resource.stHead, &Header, &Block))
    {
        SND_tdstVoiceParams Params;
        std::memset(&Params, 0, sizeof Params);
        for (u32 i = 0; i < SND_C_ulExtraParamCount; ++i)
            Params.a14_lExtra[i] = s32(i);
        switch (Resource.stHead.lType)
        {
        case SND_C_lTypeSequence:
            for (u32 i = 0; i < Resource.stSequence.ulElementCount; ++i)
                if (Resource.stSequence.pElements[i] != 0) __builtin_trap();
            break;
        case SND_C_lTypeSwitch:
            SND_fn_pChooseSwitchCase(&Resource.stSwitch, &Params);
            break;
        case SND_C_lTypeRandom:
            for (u32 i = 0; i < 8; ++i)
                SND_fn_pPickRandom(&Resource.stRandom);
            break;
        case SND_C_lTypeTheme:
            if (Resource.stTheme.pEndPart) (void)SND_fn_pPartResource(Resource.stTheme.pEndPart);
            break;
        default:
            break;
        }
        SND_fn_fGetResourceDuration(&Resource.stHead);
    }
    SND_fn_bIsResourceStreamed(a_ucRecord);
    SND_fn_vFree(pData);
    return 0;
}

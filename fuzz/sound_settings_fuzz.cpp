// Fuzz target: the sound settings take the project file's records (track value
// lists with their 256-byte names, registered sounds, reverb presets, occlusion
// materials) as they stand in the file. The first byte picks the table; the
// rest is read as whole records.
#include "fuzz/support/fuzz_support.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/base/snd_memory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_settings_fuzz");
        SND_fn_bInitMemory();
        return true;
    }();
    (void)Ready;
    if (Size < 1) return 0;
    const u8 Table = Data[0] % 4;
    const u8* Records = Data + 1;
    const u32 Bytes = u32(Size - 1);
    SND_fn_vInitSettings();
    switch (Table)
    {
    case 0:
        SND_fn_vSetTrackValueLists(Records, Bytes / SND_C_ulTrackValueRecordSize);
        for (u32 Id = 0; Id < 4; ++Id)
            SND_fn_pFindValueList(Id);
        break;
    case 1:
        SND_fn_vSetRegisteredSounds(Records, Bytes / SND_C_ulRegisteredSoundRecordSize);
        SND_fn_vResolveRegisteredSounds();
        break;
    case 2:
        SND_fn_vSetReverbPresets(Records, Bytes / sizeof(SND_tdstReverbPreset));
        SND_fn_pFindReverbPreset(0);
        break;
    default:
        SND_fn_vSetOcclusionMaterials(Records, Bytes / sizeof(SND_tdstOcclusionMaterial));
        SND_fn_pFindOcclusionMaterial(0);
        break;
    }
    SND_fn_vDesInitSettings();
    return 0;
}

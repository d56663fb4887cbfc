// Fuzz target: a maps big file ("MAPS.SM5") as the map layer reads it: the
// descriptor table, map blocks with their events, resource tables, data area
// and SubMap block, the SubMaps' references and sub-blocks. The layer runs in
// MAP mode without a voice layer; the maps "Level1" and "Fix" and the first
// descriptor's map are loaded, SubMap 5 changed to and back, events resolved
// and the stream files walked, then everything unloads. Whatever the counts,
// offsets and sizes say, nothing is read outside the file or its blocks.
#include "fuzz/support/fuzz_sound_files.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::string File = FuzzSoundFolderFile("sound_maps_fuzz", "MAPS.SM5");
    if (!FuzzWriteSoundFile(File, Data, Size)) return 0;

    GProjectLoadMode = SND_E_LoadModeMap;
    SND_fn_bInitMapLayer();
    char szFirst[SND_C_ulMapNameSize] = {};
    if (const SND_tdstMapsCache* pCache = SND_fn_pGetMapsCache(false); pCache && pCache->ulCount)
        std::memcpy(szFirst, pCache->pDescriptors[0].szName, sizeof szFirst);
    for (const char* szMap : {"Fix", "Level1", static_cast<const char*>(szFirst)})
    {
        SND_fn_bLoadSoundMapByName(szMap);
        SND_fn_bChangeSubMap(5);
        SND_fn_bChangeSubMap(-1);
        for (u32 ulId : {0x2000u, 0x2001u, 0x3000u})
        {
            SND_tdstEvent* pEvent = nullptr;
            SND_fn_vResolveMapEventByEditorId(&pEvent, ulId);
        }
        SND_fn_pResolveMapResourceById(0x10002);
        SND_fn_bForEachMapStreamFile([](const char*, void*) { return true; }, nullptr);
    }
    SND_fn_bUnloadMapLayer();
    GProjectLoadMode = SND_E_LoadModeNone;
    return 0;
}

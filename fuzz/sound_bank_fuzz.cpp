// Fuzz target: a sound bank file ("FUZZ.SB5") as the bank layer loads it in
// BANK mode without a voice layer: the header and its counts, the events,
// resource records, data block, sub-block table and sub-blocks read through
// the stream file and the two transfer buffers, the resources created (their
// marker tables checked across the whole bank), the events linked. Events and
// resources are resolved, the bank is unloaded, loaded again and the layer
// shut down. Whatever the file says, nothing is read or written outside what
// was allocated for it.
#include "fuzz/support/fuzz_sound_files.h"
#include "sound/zuna/data/snd_banks.h"
#include "sound/zuna/data/snd_project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::string File = FuzzSoundFolderFile("sound_bank_fuzz", "FUZZ.SB5");
    if (!FuzzWriteSoundFile(File, Data, Size)) return 0;

    GProjectLoadMode = SND_E_LoadModeBank;
    StreamingCache_Init();
    SND_fn_bInitBankLayer();
    for (int lRound = 0; lRound < 2; ++lRound)
    {
        if (!SND_fn_bLoadBankSync("FUZZ", u32(lRound))) continue;
        for (u32 ulId : {0u, 1u, 0x5000u, 0x5001u, 0xFFFFFFFFu})
        {
            SND_tdstEvent* pEvent = nullptr;
            SND_fn_vResolveBankEventByEditorId(&pEvent, ulId);
            SND_fn_pResolveBankResourceById(ulId);
        }
        SND_fn_bUnloadBankSync("FUZZ");
    }
    SND_fn_bUnloadBankLayer();
    StreamingCache_CloseAll();
    GProjectLoadMode = SND_E_LoadModeNone;
    return 0;
}

// Fuzz target: the sound name table as the project descriptor carries it (per
// bucket a count, then 44-byte entries). The load must refuse counts that
// run past the block; an accepted table is then looked up by the names it
// holds and by names the input does not.
#include "fuzz/support/fuzz_support.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/files/snd_toc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_name_table_fuzz");
        SND_fn_bInitMemory();
        return true;
    }();
    (void)Ready;
    SndToc_Create();
    SndToc_Load(Data, u32(Size));
    if (SndTocLoaded)
        for (const SND_tdstSndTocBucket& Bucket : SndToc)
            for (s32 i = 0; i < Bucket.lCount; ++i)
            {
                char Name[SND_C_ulSndTocNameSize + 1] = {};
                std::memcpy(Name, Bucket.pEntries[i].szName, SND_C_ulSndTocNameSize);
                SndToc_Lookup(Name);
            }
    // Names straight from the input: any bytes, up to the first zero.
    char Probe[64] = {};
    std::memcpy(Probe, Data, Size < sizeof(Probe) - 1 ? Size : sizeof(Probe) - 1);
    SndToc_Lookup(Probe);
    SndToc_Destroy();
    return 0;
}

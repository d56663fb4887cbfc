// Fuzz target: a sound project descriptor (".SP5") as the project layer reads
// it from the sounds folder: the 324-byte header, its checks, the data block
// and the fix-up of every table (settings tables, bank sets and their bank
// references, the name table, the atomic tables), then the hand-over to the
// settings store and the name table. No voice layer runs, so the load stops
// at the renderer's check; whatever the words say, nothing is read outside
// the file or the data block.
#include "fuzz/support/fuzz_sound_files.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/files/snd_toc.h"
#include "sound/zuna/objects/settings.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::string File = FuzzSoundFolderFile("sound_project_fuzz", "FUZZ.SP5");
    if (!FuzzWriteSoundFile(File, Data, Size)) return 0;

    SND_fn_vInitSettings();
    SndToc_Create();
    SND_fn_bLoadProjectSnd("FUZZ");
    SND_fn_bUnloadProjectSnd();
    SndToc_Destroy();
    SND_fn_vDesInitSettings();
    return 0;
}

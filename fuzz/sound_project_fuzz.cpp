// Fuzz target: a sound project descriptor (".SP5") as the project layer reads
// it from the sounds folder: the 324-byte header, its checks, the data block
// and the fix-up of every table (settings tables, bank sets and their bank
// references, the name table, the atomic tables), then the hand-over to the
// settings store and the name table. No voice layer runs, so the load stops
// at the renderer's check; whatever the words say, nothing is read outside
// the file or the data block.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/psp_io.h"
#include "platform/host/psp_umd.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/files/snd_toc.h"
#include "sound/zuna/objects/settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static std::string File;
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_project_fuzz");
        SND_fn_bInitMemory();
        char Folder[] = "/tmp/sound_project_fuzz_XXXXXX";
        if (!mkdtemp(Folder)) std::abort();
        host::SetFileRoot(Folder);
        host::DiscDrive::Reset();
        const std::string Sounds = std::string(Folder) + "/disc0/PSP_GAME/USRDIR/DATAPSP/SOUNDS";
        std::filesystem::create_directories(Sounds);
        File = Sounds + "/FUZZ.SP5";
        sceUmdActivate(1, "disc0:");
        return true;
    }();
    (void)Ready;
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    if (!Out) return 0;
    std::fwrite(Data, 1, Size, Out);
    std::fclose(Out);

    SND_fn_vInitSettings();
    SndToc_Create();
    SND_fn_bLoadProjectSnd("FUZZ");
    SND_fn_bUnloadProjectSnd();
    SndToc_Destroy();
    SND_fn_vDesInitSettings();
    return 0;
}

// Fuzz target: an event table file (".ET5") as the event name converter reads
// it from the sounds folder: header, packed directory, per-map lists. Maps are
// asked for by a fixed name and by the name of the first directory entry (when
// it fits a map name); each is loaded twice, unloaded and loaded again, and
// the tree is cleared. Whatever the words say, nothing is read outside the
// file or the blocks it is read into.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/psp_io.h"
#include "platform/host/psp_umd.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/files/snd_event_names.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static std::string File;
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_event_table_fuzz");
        SND_fn_bInitMemory();
        char Folder[] = "/tmp/sound_event_table_fuzz_XXXXXX";
        if (!mkdtemp(Folder)) std::abort();
        host::SetFileRoot(Folder);
        host::DiscDrive::Reset();
        const std::string Sounds = std::string(Folder) + "/disc0/PSP_GAME/USRDIR/DATAPSP/SOUNDS";
        std::filesystem::create_directories(Sounds);
        File = Sounds + "/FUZZ.ET5";
        sceUmdActivate(1, "disc0:");
        return true;
    }();
    (void)Ready;
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    if (!Out) return 0;
    std::fwrite(Data, 1, Size, Out);
    std::fclose(Out);

    char szFirst[SND_C_ulEventMapNameSize] = {};
    if (Size >= 10)
    {
        const size_t Length = size_t(Data[8]) | size_t(Data[9]) << 8;
        for (size_t i = 0; i < Length && i < SND_C_ulEventMapNameSize - 1 && 10 + i < Size; ++i)
            szFirst[i] = char(Data[10 + i]);
    }
    CEventNameConverter* pConverter = new CEventNameConverter();
    for (const char* szMap : {"Level1", static_cast<const char*>(szFirst)})
    {
        pConverter->bLoadMapEvents(szMap, "fuzz.et5");
        pConverter->bLoadMapEvents(szMap, "fuzz.et5");
        pConverter->bUnloadMapEvents(szMap, "fuzz.et5");
        pConverter->bLoadMapEvents(szMap, "fuzz.et5");
    }
    pConverter->bClear();
    delete pConverter;
    return 0;
}

// Fuzz target: an event table file (".ET5") as the event name converter reads
// it from the sounds folder: header, packed directory, per-map lists. Maps are
// asked for by a fixed name and by the name of the first directory entry (when
// it fits a map name); each is loaded twice, unloaded and loaded again, and
// the tree is cleared. Whatever the words say, nothing is read outside the
// file or the blocks it is read into.
#include "fuzz/support/fuzz_sound_files.h"
#include "sound/zuna/files/snd_event_names.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::string File = FuzzSoundFolderFile("sound_event_table_fuzz", "FUZZ.ET5");
    if (!FuzzWriteSoundFile(File, Data, Size)) return 0;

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

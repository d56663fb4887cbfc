// Name files (".fna"): records of a name hash and its text, with a flags
// byte in the package file. The first byte picks the name mode and the file.
#include "core/text/names.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const u8 Mode = In.Byte();
    FFuzzCore Core((Mode & 1) != 0);
    FuzzGuarded(
        [&]
        {
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            TMap<u32, FNameFileRecord> Packages;
            TMap<u32, FString> Settings;
            GNameHashMaps.Packages = &Packages;
            GNameHashMaps.Settings = &Settings;
            FArrayReader Reader(Bytes);
            // The size comes from the file system; a wrong one is a file too.
            const s32 Stated = (Mode & 4) ? Bytes.Num() + s32(Mode >> 3) : Bytes.Num();
            LoadNameFileFrom(Reader, Stated, (Mode & 2) ? 1 : 0);
            GNameHashMaps = FNameHashMaps();
        });
    GNameHashMaps = FNameHashMaps();
    return 0;
}

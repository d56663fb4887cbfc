// Fuzz target: a level object's archive form from package bytes. The first
// byte picks the package version (before or from 104, with its obsolete
// block), the secondary version (before or from 18, with the colour factors)
// and whether the archive is transacting (URL only); the rest is the level's
// data. References resolve into a list of two objects.
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

#include "engine/world/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const u8 Mode = In.Byte();
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("FuzzMap", 1));
            ULevel* Level = new (Package, FName::FromText("MyLevel", 1)) ULevel;
            TArray<u8> Bytes;
            size_t Taken = 0;
            const uint8_t* Rest = In.Take(Size, Taken);
            FuzzBytes(Bytes, Rest, Taken);
            FFuzzReader Reader(Bytes, FuzzRecordNames(), {Package, Level});
            Reader.Version = (Mode & 1) ? 103 : 104;
            Reader.SecondaryVersion = (Mode & 2) ? 17 : 35;
            Reader.Transacting = (Mode & 4) ? 1 : 0;
            Level->Serialize(Reader);
            // What was read must hold together: the count matches the slots.
            if (Level->Actors.Num() < 0 || Level->Actors.Num() > Level->Actors.Max()) __builtin_trap();
        });
    return 0;
}

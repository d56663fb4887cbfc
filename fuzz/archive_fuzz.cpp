// Archive primitives: scalars, packed indices, strings (8- and 16-bit),
// identifiers, names and object references, and the package tables' records,
// read in an order the input chooses.
#include "core/io/archive.h"
#include "core/package/package_format.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_support.h"

#include <cstring>

// Treats the input as a small program: one byte picks an operation, and that operation reads its
// operand from the bytes that follow. All operations share one reader and its position, so each
// starts where the last one stopped, and a record that reads too much or too little shifts all
// that comes after it. Values read are dropped; nothing is compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            TArray<u8> Bytes;
            FuzzBytes(Bytes, Data, Size);
            FFuzzReader Ar(Bytes, {FName(NAME_None), FName::FromText("Fuzz", 1)}, {UObject::StaticClass()});
            // Picking an operation takes a byte itself, so the position moves on even when the
            // operand is empty. The loop ends at 256 steps, at a reader error or at the end of the
            // bytes.
            for (int Step = 0; Step < 256 && !Ar.GetError() && Ar.Tell() < Bytes.Num(); Step++)
            {
                u8 Op = 0;
                Ar << Op;
                switch (Op % 12)
                {
                case 0:
                {
                    FString S;
                    Ar << S;
                    break;
                }
                case 1:
                {
                    s32 V = 0;
                    SerializePackedIndex(Ar, V);
                    break;
                }
                case 2:
                {
                    u16 A = 0;
                    u32 B = 0;
                    u64 C = 0;
                    float F = 0;
                    Ar << A << B << C << F;
                    break;
                }
                case 3:
                {
                    FGuid G;
                    Ar << G;
                    break;
                }
                case 4:
                {
                    FName N;
                    UObject* O = nullptr;
                    Ar << N << O;
                    break;
                }
                case 5:
                {
                    FPackageSummary Summary;
                    Ar << Summary;
                    break;
                }
                case 6:
                {
                    FNameMapEntry Entry;
                    Ar << Entry;
                    break;
                }
                case 7:
                {
                    FImportEntry Entry;
                    Ar << Entry;
                    break;
                }
                case 8:
                {
                    FExportEntry Entry;
                    Ar << Entry;
                    break;
                }
                case 9:
                {
                    // Counted after the operation byte: with 100 bytes in all and this as the
                    // first step, Remaining is 99.
                    s32 Remaining = Ar.TotalSize() - Ar.Tell();
                    u32 Hash = 0;
                    FNameFileRecord Record;
                    // Bit 0x10 of the same byte sets the last argument: 9 passes false, 21 (0x15,
                    // also 9 modulo 12) passes true.
                    ReadNameFileRecord(Ar, Remaining, Hash, Record, (Op & 0x10) != 0);
                    break;
                }
                case 10:
                {
                    FNameEntry Entry{};
                    // Sixteen characters and the terminating zero make the 17 bytes.
                    std::memcpy(Entry.Text, "Sixteen letters.", 17);
                    Ar << Entry;
                    break;
                }
                default:
                {
                    u8 Raw[64];
                    // Only remainder 11 gets here. The length is at most 63, so it fits Raw: 71
                    // reads 7 bytes, 192 + 11 reads 11.
                    Ar.Serialize(Raw, s32(Op % 64));
                    break;
                }
                }
            }
        });
    return 0;
}

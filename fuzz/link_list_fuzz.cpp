// Link-list files: the chunk stream of a map and the common stream, read
// side by side as a map's loading does. The first word splits the input into
// the two streams.
#include "core/io/link_list.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_support.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FFuzzInput In(Data, Size);
    const size_t Split = Size ? In.Word() % (Size + 1) : 0;
    size_t FirstSize, SecondSize;
    const uint8_t* First = In.Take(Split, FirstSize);
    const uint8_t* Second = In.Take(In.Left(), SecondSize);
    FuzzGuarded(
        [&]
        {
            TArray<u8> MapBytes, CommonBytes;
            FuzzBytes(MapBytes, First, FirstSize);
            FuzzBytes(CommonBytes, Second, SecondSize);
            FLinkChunkReader Map(new FArrayReader(MapBytes), nullptr);
            FLinkChunkReader Common(new FArrayReader(CommonBytes), nullptr);
            std::vector<u8> Buffer(40000);
            s32 Step = 1;
            for (s32 Total = 0; Total < 0x100000 && !(Map.Error && Common.Error); Total += Step)
            {
                (Step & 1 ? Map : Common).Serialize(Buffer.data(), Step);
                Step = (Step * 7 + 3) % 39999 + 1;
            }
            Map.Close();
            Common.Close();
        });
    return 0;
}

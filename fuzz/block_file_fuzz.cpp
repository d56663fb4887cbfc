// Block-compressed files: the stored size, the index of block offsets and the
// zlib blocks behind it, read through the block-file reader.
#include "core/io/block_file.h"
#include "fuzz/support/fuzz_support.h"

#include <cstring>
#include <memory>
#include <vector>

// Places the input in the global block-file region, zeroing the rest so that no earlier input
// shows through, then reads it forwards in growing steps and once more from the start.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    const size_t Stored = Size < size_t(kBlockFileMaxSize) ? Size : size_t(kBlockFileMaxSize);
    std::memset(GBlockFileRegion, 0, size_t(kBlockFileMaxSize));
    std::memcpy(GBlockFileRegion, Data, Stored);
    FuzzGuarded(
        [&]
        {
            std::unique_ptr<FArchive> Reader(FMemFileManagerPSP::Get().CreateFileReader("save", 0, nullptr));
            if (!Reader) return;
            std::vector<u8> Buffer(20000);
            const s32 Total = Reader->TotalSize();
            // Steps run 1, 10, 37, 118 and so on up to the buffer's 20000; the last read may pass
            // Total.
            for (s32 At = 0, Step = 1; At < Total && At < 0x90000 && !Reader->Error;
                 At += Step, Step = Step * 3 + 7)
            {
                if (Step > 20000) Step = 20000;
                Reader->Serialize(Buffer.data(), Step);
            }
            Reader->Seek(0);
            Reader->Serialize(Buffer.data(), 20000);
        });
    return 0;
}

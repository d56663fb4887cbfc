// Fuzz target: animation key blocks come from packages as they stand. The
// first byte gives the bone count (1 to 4); the rest is the block. A block the
// load check accepts is then sampled track by track at a few times, which
// must stay inside the block.
#include "engine/mesh/key_tracks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1 || Size > 1 << 16) return 0;
    const s32 TrackCount = 1 + (Data[0] & 3);
    const s32 BlockSize = s32(Size - 1);
    // The block is kept 4-byte aligned, as a loaded one is.
    std::vector<u32> Storage((size_t(BlockSize) + 3) / 4 + 1, 0);
    u8* Block = reinterpret_cast<u8*>(Storage.data());
    if (BlockSize > 0) std::memcpy(Block, Data + 1, size_t(BlockSize));
    if (!KeyBlockIsWellFormed(Block, BlockSize, TrackCount)) return 0;

    const FAnimKeyBlock& Head = *reinterpret_cast<const FAnimKeyBlock*>(Block);
    const float Times[] = {0.0f, 0.5f, 3.25f, 29.5f};
    for (const float Time : Times)
    {
        const u8* Track = Head.FirstTrack();
        for (s32 T = 0; T < TrackCount; T++)
        {
            FVector Position;
            FQuat Rotation;
            const s32 BodySize = SampleKeyTrack(Head.PosStepTable(), Head.RotStepTable(), Track + 1, *Track,
                                                Position, Rotation, 0, 1, Time, 30.0f, nullptr, T);
            Track += 1 + BodySize;
        }
    }
    return 0;
}

// Builds MTT multitrack streams: the 28-byte header, the preload block (the
// per-track sizes, then each track's first bytes) and the chunks (identifier,
// size of the next chunk, the per-track byte counts, then each track's bytes).
#pragma once

#include "core/base/core_types.h"

#include <vector>

struct MttStreamSpec
{
    // Preload bytes of each track; the number of entries is the track count.
    std::vector<std::vector<u8>> Preload;
    // Chunks, each with the bytes of every track (an empty entry: none).
    std::vector<std::vector<std::vector<u8>>> Chunks;
    // Header words written instead of the true ones (0: the true value).
    // A track count other than the source's breaks the header; a chunk
    // count above the chunks written gives a stream that ends early.
    u32 ulHeaderTrackCount = 0;
    u32 ulHeaderChunkCount = 0;
};

std::vector<u8> BuildMttStream(const MttStreamSpec& Spec);

// The same stream announcing one chunk more than it holds: its data ends
// before the last announced chunk.
MttStreamSpec MttEndingEarly(MttStreamSpec Spec);
// The same stream with another track count in its header.
MttStreamSpec MttWithHeaderTrackCount(MttStreamSpec Spec, u32 ulTracks);

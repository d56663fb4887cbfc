// Builds IMA-ADPCM resource data, for the decoder tests and the sample disc:
// the 28-byte header, 10 raw frames, then the 4-bit codes of the remaining
// frames (standard encoder, tracking the decoder's own state so the decoded
// signal follows it).
#pragma once

#include "core/base/core_types.h"

#include <vector>

struct ImaResourceOptions
{
    u8 ucVersion = 5;
    u8 ucChannels = 1;
    bool bTrailing = false;
    s16 wTrailing = 0;
};

// Frames are interleaved when stereo; the first 10 go out raw. A mono count
// of coded frames must be even.
std::vector<u8> EncodeImaResource(const std::vector<s16>& Frames, const ImaResourceOptions& Options = {});

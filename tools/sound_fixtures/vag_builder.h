// Builds PS-ADPCM (VAG) data, the SAS core's 16-byte blocks: byte 0 the
// filter (high nibble) and shift (low nibble), byte 1 the loop flags, bytes
// 2-15 the 28 samples as nibbles. Every block made here carries its number
// in bytes 2 and 3 (little-endian) and a steady level in the other twelve,
// so that a test can tell which block of a stream landed where and still
// hear the voice.
#pragma once

#include "core/base/core_types.h"

#include <string>

constexpr u32 kVagBlockBytes = 16;

// Count blocks numbered from First, filter 0, shift 0, loop flags 0.
std::string BuildVagBlocks(u32 Count, u32 First = 0);
// The number a block made by BuildVagBlocks carries.
u32 VagBlockNumber(const u8* Block);

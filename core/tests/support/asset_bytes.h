// Test and benchmark support: bytes that deflate about 2:1 at zlib's level 1,
// as the game's packed assets do (a quarter of them noise, the rest a short
// repeating text), instead of an easy pattern that deflates 9:1.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>
#include <vector>

// Size bytes from Seed; the same seed gives the same bytes.
std::vector<u8> AssetLikeBytes(size_t Size, u32 Seed);

// Fixed-width scalar types used across the engine. The console was a 32-bit
// machine: u32/s32 are the natural words, and addresses that the system keeps
// in 32-bit words go through core/base/address_word.h.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

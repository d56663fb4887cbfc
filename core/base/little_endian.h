// Little-endian 32-bit words in byte buffers: the headers and indices of the
// system's files are read and written byte by byte, whatever the host order.
#pragma once

#include "core/base/core_types.h"

inline u32 appReadLittleU32(const u8* P)
{
    return u32(P[0]) | (u32(P[1]) << 8) | (u32(P[2]) << 16) | (u32(P[3]) << 24);
}

inline void appWriteLittleU32(u8* P, u32 V)
{
    P[0] = u8(V);
    P[1] = u8(V >> 8);
    P[2] = u8(V >> 16);
    P[3] = u8(V >> 24);
}

// Addresses kept in 32-bit words. The system stores real addresses in 32-bit
// fields (byte-code operands, free-block words, pool chains, graphics
// addresses). On this host every address the program uses lies below 2 GB
// (non-PIE code, console memory mapped low), so the conversion is exact; a
// pointer that does not fit is a fatal fault of the host set-up.
#pragma once

#include "core/base/core_types.h"

// Reports an address that does not fit in 32 bits; never returns.
[[noreturn]] void appAddressWordFault(const void* Address);

// The 32-bit word that holds Address. Null is 0.
inline u32 appPointerToWord(const void* Address)
{
    uintptr_t Value = reinterpret_cast<uintptr_t>(Address);
    if (Value > 0xFFFFFFFFu) appAddressWordFault(Address);
    return static_cast<u32>(Value);
}

// The address held in a 32-bit word. 0 is null.
template <typename T = void> inline T* appWordToPointer(u32 Word)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(Word));
}

// True when Address can be kept in a 32-bit word.
inline bool appPointerFitsWord(const void* Address)
{
    return reinterpret_cast<uintptr_t>(Address) <= 0xFFFFFFFFu;
}

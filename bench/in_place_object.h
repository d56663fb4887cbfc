// Benchmarks of engine code: objects built in place without the object
// system, zero-filled and constructed, for code that only reads their fields
// and calls their slots. Never freed (they live for the program).
#pragma once

#include <cstring>
#include <new>

namespace bench
{
template <class T> T* InPlace()
{
    void* Memory = ::operator new(sizeof(T), std::align_val_t(16));
    std::memset(Memory, 0, sizeof(T));
    return new (Memory) T;
}
} // namespace bench

// An allocator over the C library for host containers that threads of the
// engine fill: the engine heap, behind the global operator new once it is set
// up, serves one thread at a time and is reset between tests.
#pragma once

#include <cstdlib>
#include <new>

namespace host
{
template <typename T> struct CAllocator
{
    using value_type = T;
    CAllocator() = default;
    template <typename U> CAllocator(const CAllocator<U>&) {}
    T* allocate(size_t Count)
    {
        if (void* Block = std::malloc(Count * sizeof(T))) return static_cast<T*>(Block);
        throw std::bad_alloc();
    }
    void deallocate(T* Block, size_t) { std::free(Block); }
    template <typename U> bool operator==(const CAllocator<U>&) const { return true; }
};
} // namespace host

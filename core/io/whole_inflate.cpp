/*
 * Decodes a whole zlib buffer in one libdeflate call, through a decoder that a thread allocates
 * when it first needs one and keeps for later calls.
 */
#include "core/io/whole_inflate.h"

#include <libdeflate.h>

namespace
{
// The decoder of this thread, freed when the thread ends.
struct FThreadDecompressor
{
    libdeflate_decompressor* Decompressor = nullptr;
    ~FThreadDecompressor()
    {
        if (Decompressor) libdeflate_free_decompressor(Decompressor);
    }
};
thread_local FThreadDecompressor GThreadDecompressor;
} // namespace

s32 appInflateWhole(const u8* In, s32 InLength, u8* Out, s32 OutCapacity)
{
    if (!In || !Out || InLength <= 0 || OutCapacity < 0) return -1;
    libdeflate_decompressor*& Decompressor = GThreadDecompressor.Decompressor;
    if (!Decompressor && !(Decompressor = libdeflate_alloc_decompressor())) return -1;
    size_t Length = 0;
    // Passing Length lets a stream shorter than OutCapacity succeed; given a null pointer there,
    // libdeflate would demand an exact fill.
    if (libdeflate_zlib_decompress(Decompressor, In, size_t(InLength), Out, size_t(OutCapacity), &Length) !=
        LIBDEFLATE_SUCCESS)
        return -1;
    return s32(Length);
}

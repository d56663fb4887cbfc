// What the movie player and its subtitles share: the allocator their buffers
// come from and the stream-file record with its open, read, seek and close.
//
// Movie memory comes from one allocator for the player's life: normally the
// top of the volatile-memory arena, where every buffer of a movie is given
// back at once by a reset; else the engine heap. Nothing is allocated per
// frame. File access goes to the disc ("disc0:/PSP_GAME/USRDIR" + the name
// from its third character on, which skips the name's "..") or the host
// ("host0:" + the name), and waits for the disc while it is not readable.
#pragma once

#include "core/base/core_types.h"

// Movie devices.
constexpr s32 kMovieDeviceHost = 0;
constexpr s32 kMovieDeviceUmd = 1;
// PrepareMovie's device: the one given to Init.
constexpr s32 kMovieDeviceDefault = 2;
constexpr s32 kMoviePathSize = 256;

class FMovieAllocator
{
public:
    virtual ~FMovieAllocator() = default;
    // Alignment a power of two; never null (a failure is a fatal check).
    virtual void* Allocate(u32 Size, u32 Alignment) = 0;
    virtual void Free(void* Pointer) = 0;
    virtual u32 BytesUsed() = 0;
    virtual void Reset() = 0;
};

// From the top of the volatile arena: free does nothing, reset frees every
// top allocation.
class FMovieVolatileAllocator final : public FMovieAllocator
{
public:
    void* Allocate(u32 Size, u32 Alignment) override;
    void Free(void*) override {}
    u32 BytesUsed() override;
    void Reset() override;
};

// From the engine heap, freed block by block.
class FMovieHeapAllocator final : public FMovieAllocator
{
public:
    void* Allocate(u32 Size, u32 Alignment) override;
    void Free(void* Pointer) override;
    u32 BytesUsed() override { return Used; }
    void Reset() override {}

private:
    // The sizes of live blocks, for BytesUsed (a movie holds about twenty).
    static constexpr s32 kTracked = 32;
    void* Blocks[kTracked] = {};
    u32 Sizes[kTracked] = {};
    u32 Used = 0;
};

struct MovieStreamFile
{
    s32 Handle = -1;
    s32 Device = kMovieDeviceHost;
    char FileName[kMoviePathSize] = {};
    s32 StreamSize = 0; // bytes, from the movie's header
};

// Opens Record->FileName on its device; the handle or an error. Retries
// without limit while the disc is not there or not ready.
s32 strFileOpen(MovieStreamFile* Record, s32 Mode);
s32 strFileClose(MovieStreamFile* Record);
s32 strFileRead(MovieStreamFile* Record, void* Data, u32 Size);
s32 strFileSeek(MovieStreamFile* Record, s32 Offset, s32 Whence);

// Waits until a disc is in the drive and readable, sleeping SleepMicroseconds between passes.
void MovieWaitForDisc(u32 SleepMicroseconds);

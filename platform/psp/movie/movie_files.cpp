/*
 * Supplies movie buffers from either the volatile arena or the engine heap, and reads movie files
 * from disc or host. An open turns the record's name into a device path and stores the handle in
 * the record, which read, seek and close then use. A disc that is missing or not ready makes the
 * open wait and try again, while other errors go back to the caller.
 */
#include "platform/psp/movie/movie_files.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/memory/allocator.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/files/psp_umd.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"

#include <cstdio>

namespace
{
constexpr u32 kOpenRetryMicroseconds = 10000;

// These results mean that the disc may still come, so strFileOpen retries on them; any other error
// is final.
bool DiscNotReady(s32 Result)
{
    return Result == kSceErrorNoDevice || Result == kSceErrorUmdNotReady || Result == kSceErrorUmdNoDisc;
}
} // namespace

void* FMovieVolatileAllocator::Allocate(u32 Size, u32 Alignment)
{
    void* ptr = Alignment == 1 ? qelVolatileAlloc(Size, 1) : qelVolatileAllocAligned(Size, Alignment, 1);
    check(ptr);
    return ptr;
}

u32 FMovieVolatileAllocator::BytesUsed()
{
    return qelVolatileUsed(true);
}

void FMovieVolatileAllocator::Reset()
{
    qelVolatileResetTop();
}

void* FMovieHeapAllocator::Allocate(u32 Size, u32 Alignment)
{
    void* ptr = Alignment == 1 ? GAllocator->Malloc(Size, "MoviePlayer") : MallocAligned(Alignment, Size);
    check(ptr);
    // The first empty slot records the block. With all slots taken the block is still handed out,
    // but BytesUsed does not count it.
    for (s32 I = 0; I < kTracked; ++I)
        if (!Blocks[I])
        {
            Blocks[I] = ptr;
            Sizes[I] = Size;
            Used += Size;
            break;
        }
    return ptr;
}

void FMovieHeapAllocator::Free(void* Pointer)
{
    if (!Pointer) return;
    for (s32 I = 0; I < kTracked; ++I)
        if (Blocks[I] == Pointer)
        {
            Used -= Sizes[I];
            Blocks[I] = nullptr;
            break;
        }
    // Reached for untracked blocks too, so a block that found no slot is still given back.
    GAllocator->Free(Pointer);
}

void MovieWaitForDisc(u32 SleepMicroseconds)
{
    // The body runs before the test, so even with a disc present there is one pass and one sleep.
    do
    {
        WaitForDiscPass();
        sceKernelDelayThread(SleepMicroseconds);
    } while (!sceUmdCheckMedium());
}

s32 strFileOpen(MovieStreamFile* Record, s32 Mode)
{
    char Path[kMoviePathSize];
    s32 Written = -1;
    if (Record->Device == kMovieDeviceUmd)
    {
        // Both skipped characters must exist before the + 2: "..\A.PMF" gives
        // "disc0:/PSP_GAME/USRDIR\A.PMF", and the loop below turns the backslash into a slash. A
        // shorter name leaves Written at -1 and ends as file not found.
        if (Record->FileName[0] && Record->FileName[1])
            Written = std::snprintf(Path, sizeof(Path), "disc0:/PSP_GAME/USRDIR%s", Record->FileName + 2);
    }
    else if (Record->Device == kMovieDeviceHost)
        Written = std::snprintf(Path, sizeof(Path), "host0:%s", Record->FileName);
    else
    {
        DebugPrint("%s error (device not supported)\n", "strFileOpen");
        return kSceErrorNoDevice;
    }
    // Bounded: a name that does not fit is not opened cut short.
    if (!Record->FileName[0] || Written < 0 || Written >= s32(sizeof(Path)))
    {
        DebugPrint("%s error can't find file <%s>", "strFileOpen", Record->FileName);
        return kSceErrorNoSuchFile;
    }
    for (char* C = Path; *C; ++C)
        if (*C == '\\') *C = '/';
    for (;;)
    {
        const s32 Handle = sceIoOpen(Path, Mode, 0777);
        if (Handle >= 0 || Record->Device != kMovieDeviceUmd || !DiscNotReady(Handle))
        {
            Record->Handle = Handle;
            return Handle;
        }
        MovieWaitForDisc(1000);
        sceKernelDelayThread(kOpenRetryMicroseconds);
    }
}

s32 strFileClose(MovieStreamFile* Record)
{
    if (Record->Handle < 0)
    {
        DebugPrint("%s error (device not supported)\n", "strFileClose");
        return kSceErrorBadFileDescriptor;
    }
    const s32 Result = sceIoClose(Record->Handle);
    if (Result < 0) DebugPrint("%s error sceIoClose(%x)\n", "strFileClose", Result);
    // Cleared even when the close failed, so a second close stops at the test above.
    Record->Handle = -1;
    return Result;
}

s32 strFileRead(MovieStreamFile* Record, void* Data, u32 Size)
{
    return sceIoRead(Record->Handle, Data, Size);
}

s32 strFileSeek(MovieStreamFile* Record, s32 Offset, s32 Whence)
{
    return sceIoLseek32(Record->Handle, Offset, Whence);
}

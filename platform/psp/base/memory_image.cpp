#include "platform/psp/base/memory_image.h"

#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/video_memory.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace
{
// The inflater's state and window, carved from a static area: the heap may be
// among the regions being overwritten.
alignas(16) u8 GInflateArena[64 * 1024];
size_t GInflateArenaUsed = 0;

voidpf ArenaAlloc(voidpf, uInt Items, uInt Size)
{
    const size_t Bytes = (size_t(Items) * Size + 15) & ~size_t(15);
    if (Bytes > sizeof(GInflateArena) - GInflateArenaUsed) return Z_NULL;
    void* Memory = GInflateArena + GInflateArenaUsed;
    GInflateArenaUsed += Bytes;
    return Memory;
}

void ArenaFree(voidpf, voidpf) {}

// One raw-deflate stream for a region, reset per chunk.
struct FInflater
{
    z_stream Stream{};
    bool Ready = false;

    bool Begin()
    {
        GInflateArenaUsed = 0;
        Stream = {};
        Stream.zalloc = &ArenaAlloc;
        Stream.zfree = &ArenaFree;
        Ready = inflateInit2(&Stream, -MAX_WBITS) == Z_OK;
        return Ready;
    }
    void End()
    {
        if (Ready) inflateEnd(&Stream);
        Ready = false;
    }
    // Bytes produced from Source into Destination by this call alone.
    u32 Inflate(u8* Destination, u32 DestinationSize, const u8* Source, u32 SourceSize)
    {
        if (!Ready || inflateReset(&Stream) != Z_OK) return 0;
        Stream.next_in = const_cast<u8*>(Source);
        Stream.avail_in = SourceSize;
        Stream.next_out = Destination;
        Stream.avail_out = DestinationSize;
        const int Result = inflate(&Stream, Z_FINISH);
        const u32 Produced = DestinationSize - Stream.avail_out;
        // A stream that needs more room than the region has left does not fit.
        if (Result != Z_STREAM_END) return Produced + (Stream.avail_out == 0 ? 1 : 0);
        return Produced;
    }
};
FInflater GInflater;
u64 GReadMicroseconds = 0;

bool ReadWord(SceUID File, u32& Value)
{
    u8 Bytes[4];
    if (ReadImageBytes(File, Bytes, 4) != 4) return false;
    Value = u32(Bytes[0]) | u32(Bytes[1]) << 8 | u32(Bytes[2]) << 16 | u32(Bytes[3]) << 24;
    return true;
}

// The chunks of one region, inflated straight to Address.
s32 DecompressChunks(FMemoryImageDescriptor* Descriptor, u8* Address, u32 Size, u8* ReadBuffer, SceUID File)
{
    u32 Left = Size;
    while (Left > 0)
    {
        sceKernelCheckCallback();
        u32 Length = 0;
        if (!ReadWord(File, Length)) return -1;
        if (Length == 0) break;
        // A chunk longer than the read buffer is refused, not read past its end.
        if (Length > kMemoryImageReadBufferBytes || Length < 2)
        {
            DebugPrint("ZLIBSTREAM: chunk of %u bytes refused\n", Length);
            return -1;
        }
        const u64 ReadStart = u64(sceKernelGetSystemTimeWide());
        const s32 Read = ReadImageBytes(File, ReadBuffer, s32(Length));
        GReadMicroseconds += u64(sceKernelGetSystemTimeWide()) - ReadStart;
        if (Read != s32(Length)) return -1;
        const u32 Expected = Left < kMemoryImageChunkBytes ? Left : kMemoryImageChunkBytes;
        if (GInflater.Inflate(Address, Expected, ReadBuffer + 2, Length - 2) != Expected)
        {
            DebugPrint("ZLIBSTREAM: Cannot uncompress chunk\n");
            return -1;
        }
        Descriptor->BytesDone += Expected;
        DrawProgressBar(0.9f * float(Descriptor->BytesDone) / float(Descriptor->TotalBytes));
        Address += Expected;
        Left -= Expected;
    }
    return 0;
}

// The writer's header must name this build's regions, size for size.
bool HeaderMatches(const FMemoryImageDescriptor& Descriptor, SceUID File)
{
    u32 Magic = 0, Version = 0, Count = 0;
    if (!ReadWord(File, Magic) || !ReadWord(File, Version) || !ReadWord(File, Count)) return false;
    if (Magic != kMemoryImageMagic || Version != kMemoryImageVersion || Count != kMemoryImageRegionCount ||
        Descriptor.RegionCount != Count)
        return false;
    for (u32 I = 0; I < Count; ++I)
    {
        u32 Size = 0;
        if (!ReadWord(File, Size) || Size != Descriptor.Regions[I].Size) return false;
    }
    return true;
}
} // namespace

void MemoryImagePath(char* Path, size_t Size, const char* MapName, bool FromDisc)
{
    if (FromDisc)
        std::snprintf(Path, Size, "%s:/PSP_GAME/USRDIR/SYSTEM/%s.BIN", "disc0", MapName);
    else
        std::snprintf(Path, Size, "%s:%s.BIN", "host0", MapName);
}

SceUID OpenImageFile(const char* Path)
{
    SceUID File = -1;
    // Off the disc nothing comes back by waiting: a missing file is a failure.
    RetryDiscOperation([&] { return (File = sceIoOpen(Path, PSP_O_RDONLY, 0)) >= 0; });
    return File;
}

s32 ReadImageBytes(SceUID File, u8* Buffer, s32 Count)
{
    s32 Done = 0;
    while (Done < Count)
    {
        const s32 Result = sceIoRead(File, Buffer + Done, SceSize(Count - Done));
        if (Result > 0) Done += Result;
        // The end of the file ends the read: retrying would wait forever.
        else if (Result == 0 || !RecoverDiscAccess())
            break;
    }
    return Done;
}

s32 DecompressImageRegion(FMemoryImageDescriptor* Descriptor, u8* Address, u32 Size, u8* ReadBuffer,
                          SceUID File)
{
    DebugPrint("-->Decompressing chunk at %.8X, size = %d\n", appPointerToWord(Address), s32(Size));
    // The region sets up its own inflater, so it works called on its own too.
    if (!GInflater.Begin()) return -1;
    const s32 Result = DecompressChunks(Descriptor, Address, Size, ReadBuffer, File);
    GInflater.End();
    if (Result == 0) DebugPrint("%.2f total read time\n", double(GReadMicroseconds) / 1000000.0);
    return Result;
}

s32 LoadMemoryImage(FMemoryImageDescriptor* Descriptor, u8* ReadBuffer)
{
    appTrace(1, "loading memory image file into memory");
    if (Descriptor->LoadFlag != 1) return -1;
    // Only the four regions the descriptor has room for.
    if (Descriptor->RegionCount > kMemoryImageRegionCount) return -1;
    char Path[sizeof(Descriptor->FileName) + 1] = {};
    std::memcpy(Path, Descriptor->FileName, sizeof(Descriptor->FileName));
    const SceUID File = OpenImageFile(Path);
    if (File < 0)
    {
        appTrace(2, "loading memory image file into memory");
        return -1;
    }
    Descriptor->TotalBytes = 0;
    for (u32 I = 0; I < Descriptor->RegionCount; ++I)
        Descriptor->TotalBytes += Descriptor->Regions[I].Size;
    Descriptor->BytesDone = 0;
    GReadMicroseconds = 0;

    s32 Result = 0;
    // An image written for other regions is raw state of another build: refused.
    if (!HeaderMatches(*Descriptor, File))
    {
        DebugPrint("Memory image %s does not match this program\n", Path);
        Result = -1;
    }
    else
    {
        for (u32 I = 0; I < Descriptor->RegionCount; ++I)
            // A failed region no longer passes for success; the others still load.
            if (DecompressImageRegion(Descriptor, appWordToPointer<u8>(Descriptor->Regions[I].Address),
                                      Descriptor->Regions[I].Size, ReadBuffer, File) != 0)
                Result = -1;
    }
    sceIoClose(File);
    appTrace(2, "loading memory image file into memory");
    return Result;
}

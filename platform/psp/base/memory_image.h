// The memory image: a compressed snapshot of the program's data areas taken
// right after a start map was loaded. Loading it replaces the slow normal
// start-up by reading and inflating one file per start map straight over the
// regions the descriptor names.
//
// File: a header of our own writer (magic, version, region count, region
// sizes), then for each region a run of chunks {u32 length <= 0x20400, zlib
// stream}; each chunk inflates to min(bytes left, 0x20000) bytes. A region
// ends when it is full or at a chunk length of 0. The header must match the
// descriptor's regions, so an image of another build is refused before any
// byte is written. Nothing is allocated during a load: one read buffer of
// 0x20400 bytes from the caller, the inflater's state in a static area.
#pragma once

#include "core/base/core_types.h"
#include "platform/host/kernel/psp_types.h"

#include <cstddef>

constexpr u32 kMemoryImageRegionCount = 4;
// The descriptor has room for eight regions; four are used.
constexpr u32 kMemoryImageRegionSlots = 8;
constexpr u32 kMemoryImageChunkBytes = 0x20000;
constexpr u32 kMemoryImageReadBufferBytes = 0x20400;
constexpr u32 kMemoryImageMagic = 0x474D4948; // "HIMG"
constexpr u32 kMemoryImageVersion = 1;
// Magic, version, region count, then one size per region.
constexpr u32 kMemoryImageHeaderBytes = 12 + 4 * kMemoryImageRegionCount;

// Shared with the image writer: 32-bit words, addresses kept in them.
struct FMemoryImageDescriptor
{
    char FileName[128];
    u32 RegionCount;
    struct
    {
        u32 Size;
        u32 Address;
    } Regions[kMemoryImageRegionSlots];
    u32 LoadFlag; // 1 to read the image, 0 while it is written
    u8 Done;      // set by the writer when the image is written
    u8 Padding[3];
    u32 TotalBytes; // set by the loader
    u32 BytesDone;  // set by the loader
};
static_assert(sizeof(FMemoryImageDescriptor) == 0xD4);
static_assert(offsetof(FMemoryImageDescriptor, RegionCount) == 0x80);
static_assert(offsetof(FMemoryImageDescriptor, Regions) == 0x84);
static_assert(offsetof(FMemoryImageDescriptor, LoadFlag) == 0xC4);
static_assert(offsetof(FMemoryImageDescriptor, Done) == 0xC8);
static_assert(offsetof(FMemoryImageDescriptor, TotalBytes) == 0xCC);
static_assert(offsetof(FMemoryImageDescriptor, BytesDone) == 0xD0);

// 0 when every region was read whole; -1 when the load flag is not 1, the
// file cannot be opened, its header does not match or a region failed.
s32 LoadMemoryImage(FMemoryImageDescriptor* Descriptor, u8* ReadBuffer);
// 0, or -1 when a chunk is longer than the read buffer, cut short, or does
// not inflate to the expected size.
s32 DecompressImageRegion(FMemoryImageDescriptor* Descriptor, u8* Address, u32 Size, u8* ReadBuffer,
                          SceUID File);
// The open file, retried after disc recovery while the data come from the
// disc; negative when it cannot be opened.
SceUID OpenImageFile(const char* Path);
// Reads Count bytes, retrying after disc recovery; returns the bytes read,
// fewer only at the end of the file or on an error off the disc.
s32 ReadImageBytes(SceUID File, u8* Buffer, s32 Count);
// The image path of a start map: on the disc or on the host file server.
void MemoryImagePath(char* Path, size_t Size, const char* MapName, bool FromDisc);

/*
 * Turns a byte stream into zlib chunks of at most 16 KB and back, behind the plain archive
 * interface. The writer's Serialize fills a buffer, and Flush makes one chunk of it for the inner
 * archive; the reader's Serialize drains the unpacked chunk and has ReadChunk fetch the next when
 * it runs short. Seek does nothing on either side, so bytes come back in the order they were
 * written.
 */
#include "core/io/link_list.h"
#include "core/base/little_endian.h"

#include "core/io/file_manager.h"
#include "core/base/trace.h"
#include "core/io/whole_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

FArchive* GLinkListReader = nullptr;
FArchive* GCommonLinkListReader = nullptr;
FArchive* GLinkListRecorder = nullptr;
FArchive* GLinkListArchive = nullptr;

// ---------------------------------------------------------------------------
// Link-list chunk reader.

FLinkChunkReader::FLinkChunkReader(FArchive* InInner, FOutputDevice* InError)
    : Inner(InInner), ErrorDevice(InError)
{
    Loading = 1;
    Persistent = 1;
}

FLinkChunkReader::~FLinkChunkReader()
{
    delete Inner;
}

bool FLinkChunkReader::ReadChunk()
{
    if (!Inner || Error) return false;
    u8 Header[8];
    Inner->Serialize(Header, 8);
    s32 Size = static_cast<s32>(appReadLittleU32(Header));
    s32 Packed = static_cast<s32>(appReadLittleU32(Header + 4));
    // Both sizes are checked before use because the buffers are fixed. A size with its top bit set
    // reads as negative and is refused with zero.
    if (Inner->Error || Size <= 0 || Size > kLinkChunkSize || Packed <= 0 ||
        Packed > kLinkChunkCompressedCapacity)
        return false;
    Inner->Serialize(CompressedData, Packed);
    if (Inner->Error) return false;
    if (appInflateWhole(CompressedData, Packed, Uncompressed, Size) != Size) return false;
    Left = Size;
    ReadOffset = 0;
    return true;
}

void FLinkChunkReader::Serialize(void* Data, s32 Length)
{
    u8* Out = static_cast<u8*>(Data);
    Position += Length;
    while (Length > 0)
    {
        // Strictly less, so a request ending exactly at the chunk's end does not touch the next
        // chunk or raise an error at the end of the stream. With 100 bytes left, a request for 300
        // copies 100, unpacks a chunk and takes 200 from it.
        if (Left < Length)
        {
            std::memcpy(Out, Uncompressed + ReadOffset, static_cast<size_t>(Left));
            Out += Left;
            Length -= Left;
            ReadOffset += Left;
            Left = 0;
            if (!ReadChunk())
            {
                appTrace(4, "FLinkChunkReader: corrupt chunk or end of stream");
                Error = 1;
                std::memset(Out, 0, static_cast<size_t>(Length));
                return;
            }
        }
        else
        {
            std::memcpy(Out, Uncompressed + ReadOffset, static_cast<size_t>(Length));
            ReadOffset += Length;
            Left -= Length;
            Length = 0;
        }
    }
}

bool FLinkChunkReader::Close()
{
    if (Inner)
    {
        Inner->Close();
        delete Inner;
        Inner = nullptr;
    }
    return !Error;
}

// ---------------------------------------------------------------------------
// Link-list chunk writer.

FLinkChunkWriter::FLinkChunkWriter(FArchive* InInner, FOutputDevice* InError)
    : Inner(InInner), ErrorDevice(InError)
{
    Saving = 1;
    Persistent = 1;
}

FLinkChunkWriter::~FLinkChunkWriter()
{
    if (Inner) Close();
}

void FLinkChunkWriter::Serialize(void* Data, s32 Length)
{
    if (GSerializeSuppressed) return;
    const u8* In = static_cast<const u8*>(Data);
    while (Length > 0)
    {
        // A full buffer goes out only when more bytes follow. Writing 20000 bytes sends one chunk
        // of 16384 and leaves 3616 for the next Flush or Close.
        if (Fill == kLinkChunkSize) Flush();
        s32 Take = std::min(Length, kLinkChunkSize - Fill);
        std::memcpy(Buffer + Fill, In, static_cast<size_t>(Take));
        Fill += Take;
        In += Take;
        Length -= Take;
    }
}

void FLinkChunkWriter::Flush()
{
    if (Fill <= 0 || !Inner) return;
    uLongf Packed = kCompressCapacity;
    // Packed enters as the room available and returns as the length used, so the header can only
    // be filled in afterwards.
    int Result = compress(Chunk + 8, &Packed, Buffer, static_cast<uLong>(Fill));
    check(Result == Z_OK);
    appWriteLittleU32(Chunk, static_cast<u32>(Fill));
    appWriteLittleU32(Chunk + 4, static_cast<u32>(Packed));
    Inner->Serialize(Chunk, static_cast<s32>(Packed) + 8);
    Fill = 0;
}

bool FLinkChunkWriter::Close()
{
    Flush();
    if (Inner)
    {
        if (!Inner->Close()) Error = 1;
        delete Inner;
        Inner = nullptr;
    }
    return !Error;
}

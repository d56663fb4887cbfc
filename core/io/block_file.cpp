/*
 * Stores one file as compressed 16 KB blocks in a memory region, reads it back, and separately
 * reads files downloaded whole over the network link. The writer collects bytes in block 0 and one
 * current block, compressing the current one when writing moves past it. Its destructor stores the
 * last block, then block 0, then the header, so the region is readable only after the writer is
 * destroyed. The reader finds blocks through that header and inflates them on demand into two
 * buffers. The manager carries the frame counter from a finished writer to later readers.
 */
#include "core/io/block_file.h"

#include "core/base/little_endian.h"

#include "core/base/address_word.h"
#include "core/text/output_device.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/io/whole_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

u64 GFrameCounter = 0;

alignas(16) static u8 GDefaultBlockRegion[kBlockFileMaxSize];
u8* GBlockFileRegion = GDefaultBlockRegion;

// ---------------------------------------------------------------------------
// The manager.

FMemFileManagerPSP& FMemFileManagerPSP::Get()
{
    // In static storage, never in the engine heap: a restart resets the heap
    // under it (its first use may come after the heap is set up).
    alignas(FMemFileManagerPSP) static u8 Storage[sizeof(FMemFileManagerPSP)];
    static FMemFileManagerPSP* Manager = new (Storage) FMemFileManagerPSP;
    return *Manager;
}

FArchive* FMemFileManagerPSP::CreateFileReader(const char*, u32, FOutputDevice*)
{
    // Name and flags play no part: there is one file, the region itself. It must stay unchanged
    // while the reader lives, because blocks are inflated from it on demand.
    return new FBlockFileReader(GBlockFileRegion);
}

FArchive* FMemFileManagerPSP::CreateFileWriter(const char*, u32, FOutputDevice*)
{
    return new FBlockFileWriter(GBlockFileRegion);
}

s32 FMemFileManagerPSP::Hook16()
{
    return static_cast<s32>(appPointerToWord(GBlockFileRegion));
}

// ---------------------------------------------------------------------------
// Block reader.

FBlockFileReader::FBlockFileReader(const u8* InBase) : Base(InBase)
{
    Loading = 1;
    Persistent = 1;
    StoredSize = static_cast<s32>(appReadLittleU32(Base));
    // The size word and the index fill the header exactly: 4 + 4 * 127 = 512 bytes.
    for (s32 i = 0; i < kBlockIndexCount; i++)
        Index[i] = appReadLittleU32(Base + 4 + 4 * i);
    // Construction still finishes after a bad size, but Error then makes LoadBlock refuse every
    // block.
    if (StoredSize < kBlockHeaderSize || StoredSize > kBlockFileMaxSize)
    {
        appTrace(4, "FBlockFileReader: stored size %d out of range", StoredSize);
        Error = 1;
    }
}

FBlockFileReader::~FBlockFileReader()
{
    FMemFileManagerPSP& Manager = FMemFileManagerPSP::Get();
    // The flag stays set, so later readers restore the same count until another writer replaces
    // it. Before a first writer has finished, the counter is left alone.
    if (Manager.HasSavedFrameCounter) GFrameCounter = Manager.SavedFrameCounter;
}

// Lengths are not stored but follow from the layout: blocks 1 and up in order, then block 0 at the
// end. With Index[1] = 512, Index[2] = 6512, Index[0] = 9520 and StoredSize = 13520, block 1 takes
// 6000 bytes, block 2, having no successor, 3008, and block 0 4000.
s32 FBlockFileReader::CompressedLength(s32 Block) const
{
    // Stored words are unsigned: subtract in 64 bits, and a length that is
    // negative or beyond 32 bits is -1 (corrupt) rather than an overflow.
    s64 Length;
    if (Block == 0)
        Length = s64(StoredSize) - s64(Index[0]);
    else
    {
        u32 NextIndex = Block + 1 < kBlockIndexCount ? Index[Block + 1] : 0;
        Length = s64(NextIndex ? NextIndex : Index[0]) - s64(Index[Block]);
    }
    return Length < 0 || Length > 0x7FFFFFFF ? -1 : s32(Length);
}

void FBlockFileReader::LoadBlock(s32 Buffer, s32 Block)
{
    if (BufferBlock[Buffer] == Block) return;
    BufferBlock[Buffer] = Block;
    BufferOffset[Buffer] = 0;

    // Offsets and lengths come from the stored index: check them against the
    // stored file and the 16 KB buffers before touching either.
    s32 Length = Block >= 0 && Block < kBlockIndexCount && !Error ? CompressedLength(Block) : -1;
    s64 Start = Block >= 0 && Block < kBlockIndexCount ? s64(Index[Block]) : 0;
    s32 Uncompressed = -1;
    if (Length > 0 && Length <= kBlockSize && Start >= kBlockHeaderSize && Start + Length <= StoredSize)
        Uncompressed = appInflateWhole(Base + Start, Length, Buffers[Buffer], kBlockSize);
    if (Uncompressed < 0)
    {
        appTrace(4, "FBlockFileReader: block %d is corrupt or past the end", Block);
        Error = 1;
        std::memset(Buffers[Buffer], 0, kBlockSize);
        // Marking the buffer empty keeps the zeros from passing for a cached block.
        BufferBlock[Buffer] = -1;
        return;
    }
    // Only the last block in the index may be short. Full blocks everywhere else are what let a
    // position be divided by kBlockSize to find its block.
    u32 NextIndex = Block + 1 < kBlockIndexCount ? Index[Block + 1] : 0;
    if (!(Uncompressed == kBlockSize || (!NextIndex && Uncompressed <= kBlockSize)))
        appFailedCheck("uncompLen == kBlockSize || (!Index[BufID+1] && uncompLen<=kBlockSize)");
}

// On a miss, an empty buffer is filled first, buffer 0 before buffer 1. Otherwise the buffer whose
// last read began further into its block is replaced, buffer 1 on a tie: with offsets 300 and
// 16000, buffer 1 goes.
s32 FBlockFileReader::ChooseBuffer(s32 Block)
{
    s32 Buffer;
    if (BufferBlock[0] == Block)
        Buffer = 0;
    else if (BufferBlock[1] == Block)
        Buffer = 1;
    else if (BufferBlock[0] != -1 && (BufferBlock[1] == -1 || BufferOffset[1] >= BufferOffset[0]))
        Buffer = 1;
    else
        Buffer = 0;
    LoadBlock(Buffer, Block);
    return Buffer;
}

void FBlockFileReader::Serialize(void* Data, s32 Length)
{
    if (Length <= 0) return;
    u8* Out = static_cast<u8*>(Data);
    s32 Buffer = ChooseBuffer(Position / kBlockSize);
    s32 Offset = Position % kBlockSize;
    BufferOffset[Buffer] = Offset;
    Position += Length;
    s32 First = std::min(Length, kBlockSize - Offset);
    std::memcpy(Out, Buffers[Buffer] + Offset, static_cast<size_t>(First));
    s32 OverSize = Length - First;
    if (OverSize > 0)
    {
        if (OverSize >= kBlockSize) appFailedCheck("OverSize<kBlockSize");
        // The next block goes into the same buffer, so the first part must already be copied out.
        // Reading 100 bytes at 16334 takes 50 from block 0, then 50 from the start of block 1.
        LoadBlock(Buffer, (Position - Length) / kBlockSize + 1);
        std::memcpy(Out + First, Buffers[Buffer], static_cast<size_t>(OverSize));
    }
}

void FBlockFileReader::Seek(s32 InPosition)
{
    Position = InPosition;
    s32 Block = InPosition / kBlockSize;
    s32 Buffer;
    if (BufferBlock[0] == Block)
        Buffer = 0;
    else if (BufferBlock[1] == Block)
        Buffer = 1;
    else
        Buffer = BufferOffset[1] >= BufferOffset[0] ? 1 : 0;
    // The block is inflated here, not at the next read, so a corrupt block sets Error during the
    // seek.
    LoadBlock(Buffer, Block);
    BufferOffset[Buffer] = InPosition % kBlockSize;
}

// ---------------------------------------------------------------------------
// Block writer.

FBlockFileWriter::FBlockFileWriter(u8* InBase) : Base(InBase)
{
    Saving = 1;
    Persistent = 1;
    CompressBuffer = new u8[kBlockSize];
    // Block 0 is stored whole and the buffers come from the heap as it was:
    // the file holds zeros, not old bytes, wherever nothing was written.
    std::memset(Block0, 0, sizeof(Block0));
    std::memset(Current, 0, sizeof(Current));
}

u32 FBlockFileWriter::StoreBlock(const u8* Source, s32 Length, u32 Offset)
{
    uLongf Packed = kBlockSize;
    int Result = compress2(CompressBuffer, &Packed, Source, static_cast<uLong>(Length), 1);
    // A block that does not compress into 16 KB could never be read back.
    check(Result == Z_OK);
    // Rounds up to a multiple of 16: 100 becomes 112, 96 stays 96.
    u32 Padded = (static_cast<u32>(Packed) + 15) & ~15u;
    // Keep every store inside the region, not only the completed file.
    check(kBlockHeaderSize + Offset + Padded <= static_cast<u32>(kBlockFileMaxSize));
    u8* Dest = Base + kBlockHeaderSize + Offset;
    std::memcpy(Dest, CompressBuffer, Packed);
    std::memset(Dest + Packed, 0, Padded - Packed);
    return Padded;
}

void FBlockFileWriter::MakeCurrent(s32 Block)
{
    if (Block == CurrentBlock) return;
    check(Block < kBlockIndexCount);
    // The outgoing block is stored at full size, zeros included, and its padded length gives the
    // start of the next.
    u32 Padded = StoreBlock(Current, kBlockSize, Index[CurrentBlock]);
    Index[Block] = Index[CurrentBlock] + Padded;
    CurrentBlock = Block;
    CurrentFill = 0;
    std::memset(Current, 0, sizeof(Current));
}

void FBlockFileWriter::Serialize(void* Data, s32 Length)
{
    if (Length <= 0) return;
    const u8* In = static_cast<const u8*>(Data);
    u32 Start = Written;
    Written += static_cast<u32>(Length);
    // Block 0 stays in memory until the destructor. A write that overflows it continues in
    // Current, still block 1 then: with 16000 bytes in block 0, a 1000-byte write puts 384 there
    // and 616 in Current.
    if (Start < static_cast<u32>(kBlockSize))
    {
        s32 Into0 = std::min(Length, kBlockSize - Block0Fill);
        std::memcpy(Block0 + Block0Fill, In, static_cast<size_t>(Into0));
        Block0Fill += Into0;
        s32 OverSize = Length - Into0;
        if (OverSize > 0)
        {
            if (OverSize >= kBlockSize || OverSize > kBlockSize - CurrentFill)
                appFailedCheck("OverSize<kBlockSize");
            std::memcpy(Current + CurrentFill, In + Into0, static_cast<size_t>(OverSize));
            CurrentFill += OverSize;
        }
        return;
    }
    // Does nothing while Start lies in the current block. After a write that ended exactly on a
    // boundary, this is where the full block gets stored.
    MakeCurrent(static_cast<s32>(Start / kBlockSize));
    while (Length > 0)
    {
        s32 Take = std::min(Length, kBlockSize - CurrentFill);
        std::memcpy(Current + CurrentFill, In, static_cast<size_t>(Take));
        CurrentFill += Take;
        In += Take;
        Length -= Take;
        // Moving on only when bytes remain avoids an empty block after one that was filled
        // exactly.
        if (Length > 0) MakeCurrent(CurrentBlock + 1);
    }
}

void FBlockFileWriter::Seek(s32 InPosition)
{
    check(InPosition == 0);
    // Blocks already stored and Current are kept; new bytes overwrite block 0 from its beginning,
    // which works because block 0 is compressed last.
    Written = 0;
    Block0Fill = 0;
}

FBlockFileWriter::~FBlockFileWriter()
{
    // Stored at its real length, unlike earlier blocks. A file that fits in block 0 still gets an
    // empty block 1 here.
    u32 Padded = StoreBlock(Current, CurrentFill, Index[CurrentBlock]);
    Index[0] = Index[CurrentBlock] + Padded;
    u32 RelativeEnd = Index[0] + StoreBlock(Block0, kBlockSize, Index[0]);
    check(RelativeEnd <= static_cast<u32>(kBlockFileMaxSize));
    // Offsets were relative to the end of the header until now. Entries past CurrentBlock must
    // stay 0, as the reader takes a zero successor for the end of the list.
    for (s32 i = 0; i <= CurrentBlock; i++)
        Index[i] += kBlockHeaderSize;
    u32 StoredSize = RelativeEnd + kBlockHeaderSize;
    check(StoredSize <= static_cast<u32>(kBlockFileMaxSize));
    appWriteLittleU32(Base, StoredSize);
    for (s32 i = 0; i < kBlockIndexCount; i++)
        appWriteLittleU32(Base + 4 + 4 * i, Index[i]);

    FMemFileManagerPSP& Manager = FMemFileManagerPSP::Get();
    Manager.StoredSize = static_cast<s32>(StoredSize);
    Manager.SavedFrameCounter = GFrameCounter;
    Manager.HasSavedFrameCounter = true;
    delete[] CompressBuffer;
}

// ---------------------------------------------------------------------------
// Memory-file reader.

FNetFileLink* GNetFileLink = nullptr;

FMemoryFileReader::FMemoryFileReader(FOutputDevice* InError, const char* InName) : ErrorDevice(InError)
{
    Loading = 1;
    Persistent = 1;
    appStrncpy(FileName, InName ? InName : "", s32(sizeof(FileName)));
}

FMemoryFileReader::~FMemoryFileReader()
{
    Close();
}

// Must succeed before reading, as the constructor downloads nothing. The reader owns the buffer
// until Close frees it.
bool FMemoryFileReader::Open()
{
    if (!GNetFileLink) return false;
    s32 Size = 0;
    FileData = GNetFileLink->DownloadFile(FileName, &Size);
    Downloaded = Size;
    FileSize = Size;
    Position = 0;
    return Size != 0 && FileData != nullptr;
}

void FMemoryFileReader::Serialize(void* Data, s32 Length)
{
    if (Length <= 0) return;
    s32 Available = Position >= 0 && Position < FileSize ? FileSize - Position : 0;
    s32 Copied = std::min(Length, Available);
    if (Copied > 0) std::memcpy(Data, FileData + Position, static_cast<size_t>(Copied));
    if (Copied < Length)
    {
        Error = 1;
        std::memset(static_cast<u8*>(Data) + Copied, 0, static_cast<size_t>(Length - Copied));
    }
    // Advances by the full Length even when short: with 100 bytes, reading 20 at 90 copies 10,
    // zeroes 10 and leaves Position at 110.
    Position += Length;
}

bool FMemoryFileReader::Close()
{
    delete[] FileData;
    // Clearing the pointer lets the destructor call Close again after an explicit one.
    FileData = nullptr;
    return !Error;
}

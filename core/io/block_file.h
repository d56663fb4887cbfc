// Compressed file archives that sit behind the file managers.
// Block files: one file kept in a memory region as 16 KB blocks, each one
// zlib stream (level 1) padded to 16 bytes, behind a 512-byte index. The
// reader keeps two decompressed blocks so reads that alternate between
// neighbours decompress once; a read may cross one block boundary at most.
// Every stored word is little-endian. (Link-list chunk streams are in
// core/io/link_list.h.)
// The memory-file reader downloads a whole file over the file-transfer link
// and reads it from memory.
#pragma once

#include "core/io/archive.h"
#include "core/base/core_types.h"
#include "core/io/file_manager.h"

class FOutputDevice;

constexpr s32 kBlockSize = 16384;
constexpr s32 kBlockHeaderSize = 512;
constexpr s32 kBlockIndexCount = 127;
// Largest stored block file (header and blocks).
constexpr s32 kBlockFileMaxSize = 0x82000;

// The engine's frame count. A completed block file copies it aside and the
// next block reader's destruction puts it back, so a state saved through a
// block file carries its frame count.
extern u64 GFrameCounter;
// The memory region that holds the block file (kBlockFileMaxSize bytes); by
// default a static area of that size.
extern u8* GBlockFileRegion;

// The block-file manager: one block file at a time in the region.
class FMemFileManagerPSP final : public FFileManager
{
public:
    static FMemFileManagerPSP& Get();

    FArchive* CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error) override;
    FArchive* CreateFileWriter(const char* Name, u32 WriteFlags, FOutputDevice* Error) override;
    bool Delete(const char*, bool, bool) override { return true; }
    s32 Hook16() override; // the region base, as a 32-bit word

    s32 StoredSize = 0; // of the block file last completed
    u64 SavedFrameCounter = 0;
    bool HasSavedFrameCounter = false;
};

class FBlockFileReader final : public FArchive
{
public:
    explicit FBlockFileReader(const u8* InBase);
    ~FBlockFileReader() override;
    void Serialize(void* Data, s32 Length) override;
    void Seek(s32 InPosition) override;
    s32 Tell() override { return Position; }
    s32 TotalSize() override { return StoredSize; } // the compressed size
    // Tell and TotalSize count different things here, so what remains is unknown.
    s32 RemainingBytes() override { return -1; }
    bool Close() override { return true; }
    bool DeleteWithLinker() override { return true; }

private:
    s32 ChooseBuffer(s32 Block);
    void LoadBlock(s32 Buffer, s32 Block);
    s32 CompressedLength(s32 Block) const;

    const u8* Base;
    s32 StoredSize = 0;
    s32 Position = 0;
    u8 Buffers[2][kBlockSize];
    s32 BufferBlock[2] = {-1, -1};
    s32 BufferOffset[2] = {0, 0};
    u32 Index[kBlockIndexCount] = {};
};

class FBlockFileWriter final : public FArchive
{
public:
    explicit FBlockFileWriter(u8* InBase);
    // Completes the file: the last block, block 0 and the header.
    ~FBlockFileWriter() override;
    void Serialize(void* Data, s32 Length) override;
    // Only position 0 is allowed: starts the file again.
    void Seek(s32 InPosition) override;
    s32 Tell() override { return static_cast<s32>(Written); }
    bool Close() override { return true; }

private:
    void MakeCurrent(s32 Block);
    // Compresses Length bytes of Source at level 1 into the region at
    // kBlockHeaderSize + Offset, padded to 16; returns the padded length.
    u32 StoreBlock(const u8* Source, s32 Length, u32 Offset);

    u8* Base;
    s32 BlockSize = kBlockSize;
    u8* CompressBuffer;
    u8 Block0[kBlockSize];
    s32 Block0Fill = 0;
    u8 Current[kBlockSize];
    s32 CurrentBlock = 1;
    s32 CurrentFill = 0;
    u32 Index[kBlockIndexCount] = {};
    u32 Written = 0;
};

class FFileManager;

// The file-transfer link of the network device kind, through which a console
// without data of its own reads whole files from another; the engine's ad hoc
// file link implements it. The launcher makes it and publishes it here.
class FNetFileLink
{
public:
    virtual ~FNetFileLink() = default;
    // A new[] buffer holding the whole named file, its size in *Size; null
    // and 0 when the file is missing, empty or could not be fetched.
    virtual u8* DownloadFile(const char* Name, s32* Size) = 0;
    // Requesting side: one step of connecting to the serving console given
    // by its address text; 0 while connecting, 1 when finished (Code 0 after
    // success, the negative failure code after a failure).
    virtual s32 ConnectToHost(const char* AddressText, s32& Code) = 0;
    // Serving side: answers requests from this file manager; 1 when listening.
    virtual s32 Listen(FFileManager* Manager) = 0;
    // Serving side: one step of serving, every iteration of the launcher's loops.
    virtual void ServeTick() = 0;
};
extern FNetFileLink* GNetFileLink;

class FMemoryFileReader final : public FArchive
{
public:
    FMemoryFileReader(FOutputDevice* InError, const char* InName);
    ~FMemoryFileReader() override;
    // Downloads the file; false when no link or no data.
    bool Open();
    // A read past the end sets Error and yields zeros.
    void Serialize(void* Data, s32 Length) override;
    void Seek(s32 InPosition) override { Position = InPosition; }
    s32 Tell() override { return Position; }
    s32 TotalSize() override { return FileSize; }
    bool Close() override;

private:
    FOutputDevice* ErrorDevice;
    u8* FileData = nullptr;
    s32 Downloaded = 0;
    s32 Position = 0;
    s32 FileSize = 0;
    char FileName[256];
};

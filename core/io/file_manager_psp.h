// The console's file managers and the archives they create.
// FFileManagerPSP opens files by device kind: the disc reader reads 64 KB
// blocks aligned on 64 KB and rides out disc removal and read errors; the host
// reader keeps the file closed between blocks and shares a most-recently-used
// cache of 128 blocks among all files (outside link-list mode); the host
// writer buffers 8 KB. Link-list files (".lin", ".mln") are wrapped in chunk
// readers and writers. FFileManagerRedirect sits in front of it and, in
// link-list mode, serves every file without a reader of its own from the
// current link list in the recorded order.
#pragma once

#include "core/io/archive.h"
#include "core/base/core_types.h"
#include "core/io/file_manager.h"

class FOutputDevice;

class FFileManagerPSP final : public FFileManager
{
public:
    FArchive* CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error) override;
    FArchive* CreateFileWriter(const char* Name, u32 WriteFlags, FOutputDevice* Error) override;
    bool Delete(const char*, bool, bool) override { return true; } // deletes nothing
    // Makes the last folder of a console path (its parents must exist); 1
    // when the folder exists afterwards, 0 when it could not be made.
    s32 MakeDirectory(const char* Path, bool Tree) override;
};

class FFileManagerRedirect final : public FFileManager
{
public:
    // Both names are "%s.lin" of the start-up map in the launcher.
    FFileManagerRedirect(FFileManager* InInner, const char* InMapLinkList, const char* InSubstitute);

    void Init(s32 Startup) override { Inner->Init(Startup); }
    FArchive* CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error) override;
    FArchive* CreateFileWriter(const char* Name, u32 WriteFlags, FOutputDevice* Error) override
    {
        return Inner->CreateFileWriter(Name, WriteFlags, Error);
    }
    s32 FileSize(const char* Name) override { return Inner->FileSize(Name); }
    bool Delete(const char* Name, bool RequireExists, bool EvenReadOnly) override
    {
        return Inner->Delete(Name, RequireExists, EvenReadOnly);
    }
    u64 Slot7(const char* A) override { return Inner->Slot7(A); }
    s32 Slot8(const char* A) override { return Inner->Slot8(A); }
    s32 MakeDirectory(const char* A, bool B) override { return Inner->MakeDirectory(A, B); }
    s32 Slot10(const char* A, s32 B, s32 C) override { return Inner->Slot10(A, B, C); }
    TArray<FString> FindFiles(const char* A, bool B, bool C) override { return Inner->FindFiles(A, B, C); }
    s32 SetDefaultDirectory(const char* A) override { return Inner->SetDefaultDirectory(A); }
    FString GetDefaultDirectory() override { return Inner->GetDefaultDirectory(); }

    FFileManager* Inner;
    char MapLinkList[256];
    char Substitute[256];
};

// Disc reader: 64 KB blocks, read each from its own offset.
class FUmdFileReader final : public FArchive
{
public:
    FUmdFileReader(FOutputDevice* InError, const char* InName);
    ~FUmdFileReader() override;
    bool Open();
    // Reading at or past the end sets Error and yields zeros.
    void Serialize(void* Data, s32 Length) override;
    s32 Tell() override { return Position; }
    s32 TotalSize() override { return FileSize; }
    void Seek(s32 InPosition) override { Position = InPosition; }
    bool Close() override;

private:
    bool ReadBlock();

    FOutputDevice* ErrorDevice;
    u8* Buffer = nullptr;
    s32 BufferSize = 65536;
    s32 Position = 0;
    s32 BlockStart = 0;
    s32 BlockLength = 0;
    s32 FileSize = 0;
    s32 Handle = -1;
    char FileName[256];
};

// Host reader (and its memory-stick variant, which always uses 64 KB blocks).
class FSceIoFileReader final : public FArchive
{
public:
    FSceIoFileReader(FOutputDevice* InError, const char* InName, bool MemoryStick);
    ~FSceIoFileReader() override;
    // Opens to measure the size, then closes; false when it does not open.
    bool Open();
    void Serialize(void* Data, s32 Length) override;
    s32 Tell() override { return Position; }
    s32 TotalSize() override { return FileSize; }
    void Seek(s32 InPosition) override;
    bool Close() override;

private:
    bool FetchBlock();
    void Release();

    u8* Buffer = nullptr;
    s32 BufferSize;
    FOutputDevice* ErrorDevice;
    s32 FileSize = 0;
    s32 Position = 0;
    s32 BlockStart = 0;
    s32 BlockLength = 0;
    u32 CacheFrees = 0; // the shared cache's free count when the block was taken
    char FileName[256];
    bool OwnBuffer; // link-list mode at creation
};

// Empties the host reader's shared block cache.
void FlushHostBlockCache();

class FSceIoFileWriter final : public FArchive
{
public:
    FSceIoFileWriter(s32 InHandle, FOutputDevice* InError);
    ~FSceIoFileWriter() override;
    void Serialize(void* Data, s32 Length) override;
    void Seek(s32 InPosition) override;
    s32 Tell() override { return Position; }
    // False when a write failed.
    bool Close() override;

private:
    void WriteOut();

    u8 Buffer[8192];
    s32 Handle;
    FOutputDevice* ErrorDevice;
    s32 Position = 0;
    s32 Buffered = 0;
};

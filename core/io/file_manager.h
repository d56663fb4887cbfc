// The engine's file-system interface. Every file the engine opens is an
// archive that a file manager creates. GFileManagerMain serves all ordinary
// file access; GFileManagerAlt is the block-compressed file manager. Slots
// keep the console's order; the shared rules for FileSize, Copy and Move live
// in this base class.
#pragma once

#include "core/containers/containers.h"
#include "core/base/core_types.h"

class FArchive;
class FOutputDevice;

// Receives the fraction of a copy done (0.0 to 1.0).
class FCopyProgress
{
public:
    virtual bool Poll(float Fraction) = 0;

protected:
    ~FCopyProgress() = default;
};

// Read flags.
enum : u32
{
    FILEREAD_NoFail = 0x1, // report a missing file (no report is produced)
    FILEREAD_Raw = 0x2,    // the raw bytes of a link-list file, no chunk reader
};
// Write flags.
enum : u32
{
    FILEWRITE_NoFail = 0x1,
    FILEWRITE_NoReplaceExisting = 0x2,
    FILEWRITE_EvenIfReadOnly = 0x4,
    FILEWRITE_Append = 0x10,
};

class FFileManager
{
public:
    virtual void Init(s32 Startup) { (void)Startup; }                                               // 0
    virtual FArchive* CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error) = 0;  // 1
    virtual FArchive* CreateFileWriter(const char* Name, u32 WriteFlags, FOutputDevice* Error) = 0; // 2
    virtual s32 FileSize(const char* Name);                                                         // 3
    virtual bool Delete(const char* Name, bool RequireExists, bool EvenReadOnly) = 0;               // 4
    virtual bool Copy(const char* Dest, const char* Src, bool Replace, bool EvenReadOnly, bool Attributes,
                      FCopyProgress* Progress); // 5
    virtual bool Move(const char* Dest, const char* Src, bool Replace, bool EvenReadOnly,
                      bool Attributes);                                                      // 6
    virtual u64 Slot7(const char*) { return 0; }                                             // 7
    virtual s32 Slot8(const char*) { return 0; }                                             // 8
    virtual s32 MakeDirectory(const char*, bool) { return 0; }                               // 9
    virtual s32 Slot10(const char*, s32, s32) { return 0; }                                  // 10
    virtual TArray<FString> FindFiles(const char*, bool, bool) { return TArray<FString>(); } // 11
    virtual s32 SetDefaultDirectory(const char*) { return 0; }                               // 12
    virtual FString GetDefaultDirectory() { return FString(); }                              // 13
    virtual void Hook14() {}                                                                 // 14
    virtual s32 Hook15() { return 0; }                                                       // 15
    virtual s32 Hook16() { return 0; }                                                       // 16

protected:
    ~FFileManager() = default;
};

// The do-nothing manager: stands in before Core start-up and after the
// service-global reset. Opens nothing, deletes nothing.
class FFileManagerNull final : public FFileManager
{
public:
    FArchive* CreateFileReader(const char*, u32, FOutputDevice*) override { return nullptr; }
    FArchive* CreateFileWriter(const char*, u32, FOutputDevice*) override { return nullptr; }
    s32 FileSize(const char*) override { return -1; }
    bool Delete(const char*, bool, bool) override { return false; }
    bool Copy(const char*, const char*, bool, bool, bool, FCopyProgress*) override { return false; }
    bool Move(const char*, const char*, bool, bool, bool) override { return false; }
};

extern FFileManagerNull GFileManagerNull;
extern FFileManager* GFileManagerMain; // starts as GFileManagerNull
extern FFileManager* GFileManagerAlt;  // the block-file manager once the platform has started

// Engine serialisers set this around data that must not reach a file; the
// host file writer and the link-list chunk writer then ignore Serialize.
extern s32 GSerializeSuppressed;

// Test support: an in-memory file system behind the FFileManager interface,
// and an allocator over the C library for tests that run without the engine
// heap. Files are byte arrays by exact name; a writer's bytes become the file
// when the writer is deleted (appending with FILEWRITE_Append).
#pragma once

#include "core/memory/allocator.h"
#include "core/io/archive.h"
#include "core/io/file_manager.h"

#include <map>
#include <string>
#include <vector>

class FMemoryFileManager : public FFileManager
{
public:
    FArchive* CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error) override;
    // Null when FailWrites is set, or with FILEWRITE_NoReplaceExisting on an
    // existing file.
    FArchive* CreateFileWriter(const char* Name, u32 WriteFlags, FOutputDevice* Error) override;
    s32 FileSize(const char* Name) override;
    bool Delete(const char* Name, bool RequireExists, bool EvenReadOnly) override;

    bool Exists(const char* Name) const { return Files.count(Name) != 0; }
    std::string Text(const char* Name) const;
    void SetText(const char* Name, const std::string& Text);

    std::map<std::string, std::vector<u8>> Files;
    bool FailWrites = false;
    s32 WritersCreated = 0;
    std::vector<u32> WriterFlags; // flags of every writer asked for
};

// Installs Manager as GFileManagerMain for the life of a scope.
class ScopedMainFileManager
{
public:
    explicit ScopedMainFileManager(FFileManager& Manager) : Saved(GFileManagerMain)
    {
        GFileManagerMain = &Manager;
    }
    ~ScopedMainFileManager() { GFileManagerMain = Saved; }

private:
    FFileManager* Saved;
};

// malloc, realloc and free, tags ignored.
class FCLibraryAllocator final : public FAllocator
{
public:
    void* Malloc(u32 Size, const char* Tag) override;
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override;
    void Free(void* Ptr) override;
};

// Installs a C-library allocator as GAllocator for the life of a scope.
class ScopedCLibraryAllocator
{
public:
    ScopedCLibraryAllocator() : Saved(GAllocator) { GAllocator = &Allocator; }
    ~ScopedCLibraryAllocator() { GAllocator = Saved; }

private:
    FCLibraryAllocator Allocator;
    FAllocator* Saved;
};

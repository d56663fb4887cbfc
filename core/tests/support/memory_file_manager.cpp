/*
 * Keeps files as byte vectors in one map and gives out archives that work on their own copies. A
 * reader copies the bytes when it is opened, so later writes and deletes don't reach it. A writer
 * gathers bytes privately and stores them in the map from its destructor, so the manager must
 * outlive its writers. The allocator at the end is independent of the files.
 */
#include "core/tests/support/memory_file_manager.h"

#include <cstdlib>
#include <cstring>

namespace
{
class FMemoryReader : public FArchive
{
public:
    explicit FMemoryReader(std::vector<u8> InBytes) : Bytes(std::move(InBytes)) { Loading = 1; }
    void Serialize(void* Data, s32 Length) override
    {
        if (Length <= 0) return;
        // A read that would pass the end is refused whole: with 10 bytes and Position 8, a read of
        // 4 sets Error, yields four zeros and leaves Position at 8.
        if (Position + Length > s32(Bytes.size()))
        {
            Error = 1;
            std::memset(Data, 0, size_t(Length));
            return;
        }
        std::memcpy(Data, Bytes.data() + Position, size_t(Length));
        Position += Length;
    }
    s32 Tell() override { return Position; }
    s32 TotalSize() override { return s32(Bytes.size()); }
    void Seek(s32 InPosition) override { Position = InPosition; }

private:
    std::vector<u8> Bytes;
    s32 Position = 0;
};

class FMemoryWriter : public FArchive
{
public:
    FMemoryWriter(FMemoryFileManager& InOwner, std::string InName, std::vector<u8> Initial)
        : Owner(InOwner), Name(std::move(InName)), Bytes(std::move(Initial))
    {
        Saving = 1;
    }
    // Replaces the whole entry, so of two writers on one name the last one deleted wins, and a
    // file deleted meanwhile comes back.
    ~FMemoryWriter() override { Owner.Files[Name] = Bytes; }
    void Serialize(void* Data, s32 Length) override
    {
        if (Length > 0) Bytes.insert(Bytes.end(), static_cast<u8*>(Data), static_cast<u8*>(Data) + Length);
    }
    s32 Tell() override { return s32(Bytes.size()); }
    s32 TotalSize() override { return s32(Bytes.size()); }

private:
    FMemoryFileManager& Owner;
    std::string Name;
    std::vector<u8> Bytes;
};
} // namespace

FArchive* FMemoryFileManager::CreateFileReader(const char* Name, u32, FOutputDevice*)
{
    auto Found = Files.find(Name);
    return Found == Files.end() ? nullptr : new FMemoryReader(Found->second);
}

FArchive* FMemoryFileManager::CreateFileWriter(const char* Name, u32 WriteFlags, FOutputDevice*)
{
    // Recorded before the refusals below, so a refused request shows in WriterFlags but not in
    // WritersCreated.
    WriterFlags.push_back(WriteFlags);
    if (FailWrites || ((WriteFlags & FILEWRITE_NoReplaceExisting) && Exists(Name))) return nullptr;
    WritersCreated++;
    std::vector<u8> Initial;
    if ((WriteFlags & FILEWRITE_Append) && Exists(Name)) Initial = Files[Name];
    return new FMemoryWriter(*this, Name, std::move(Initial));
}

s32 FMemoryFileManager::FileSize(const char* Name)
{
    auto Found = Files.find(Name);
    // Tells a missing file (-1) from an empty one (0).
    return Found == Files.end() ? -1 : s32(Found->second.size());
}

bool FMemoryFileManager::Delete(const char* Name, bool RequireExists, bool)
{
    const bool Existed = Files.erase(Name) != 0;
    return Existed || !RequireExists;
}

std::string FMemoryFileManager::Text(const char* Name) const
{
    auto Found = Files.find(Name);
    return Found == Files.end() ? std::string() : std::string(Found->second.begin(), Found->second.end());
}

void FMemoryFileManager::SetText(const char* Name, const std::string& Text)
{
    Files[Name] = std::vector<u8>(Text.begin(), Text.end());
}

void* FCLibraryAllocator::Malloc(u32 Size, const char*)
{
    // malloc(0) may return null, which a caller could take for failure, so one byte is requested.
    return std::malloc(Size ? Size : 1);
}

void* FCLibraryAllocator::Realloc(void* Ptr, u32 Size, const char*)
{
    // C libraries differ on realloc to size zero; here it frees the block and returns null.
    if (Size == 0)
    {
        std::free(Ptr);
        return nullptr;
    }
    return std::realloc(Ptr, Size);
}

void FCLibraryAllocator::Free(void* Ptr)
{
    std::free(Ptr);
}

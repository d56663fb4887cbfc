/*
 * Gives tests a stack and buffers in console memory, and temporary folders that live as long as an
 * object. The stack and the buffer arena are carved on first use and then kept, each under its own
 * lock. The scoped objects make their folder in the constructor and delete it in the destructor;
 * two of them also install it, as file root or ad hoc registry, and replace that setting before
 * the folder goes.
 */
#include "platform/host/test_support/test_support.h"

#include "platform/host/kernel/host_memory.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/net/psp_net_adhoc.h"
#include "platform/host/files/psp_umd.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>

namespace host
{
namespace
{
std::mutex GStackLock;
void* GStack = nullptr;

void* ThreadEntry(void* Arg)
{
    (*static_cast<const std::function<void()>*>(Arg))();
    return nullptr;
}
} // namespace

void RunOnMainMemoryStack(const std::function<void()>& Body)
{
    // Body is passed by pointer, which stays valid because the join comes before the return. The
    // lock lasts as long, so Body must not call this function itself.
    std::lock_guard<std::mutex> Lock(GStackLock);
    if (!GStack) GStack = CarveUserMemory(kTestStackSize, 4096, "test stack");
    pthread_attr_t Attr;
    pthread_attr_init(&Attr);
    pthread_attr_setstack(&Attr, GStack, kTestStackSize);
    pthread_t Thread;
    if (pthread_create(&Thread, &Attr, ThreadEntry, const_cast<std::function<void()>*>(&Body)) != 0)
    {
        std::fprintf(stderr, "cannot start a thread on a main-memory stack\n");
        std::abort();
    }
    pthread_join(Thread, nullptr);
    pthread_attr_destroy(&Attr);
}

namespace
{
constexpr size_t kConsoleTestArena = 2 * 1024 * 1024;
constexpr size_t kConsoleTestClasses = 22; // 64 bytes to the whole arena
std::mutex GConsoleTestLock;
uint8_t* GConsoleTestArena = nullptr;
// Offset of the first arena byte not yet handed out. It only grows: released blocks go to the free
// lists and are never merged.
size_t GConsoleTestUsed = 0;
// Released blocks by size class; a block's class sits in the 64 bytes before it.
std::vector<void*> GConsoleTestFree[kConsoleTestClasses];
constexpr size_t kConsoleTestHeader = 64;
} // namespace

void* AllocateConsoleTestMemory(size_t Bytes)
{
    std::lock_guard<std::mutex> Lock(GConsoleTestLock);
    size_t Class = 0;
    // Rounds up to a power of two: 100 bytes give class 1, a 128-byte block; 0 bytes give class 0,
    // 64 bytes.
    while ((size_t(64) << Class) < Bytes && Class + 1 < kConsoleTestClasses)
        ++Class;
    if (!GConsoleTestFree[Class].empty())
    {
        // A reused block keeps its old contents, and its class byte is still in place.
        void* Block = GConsoleTestFree[Class].back();
        GConsoleTestFree[Class].pop_back();
        return Block;
    }
    const size_t Size = size_t(64) << Class;
    if (!GConsoleTestArena)
        GConsoleTestArena = static_cast<uint8_t*>(CarveUserMemory(kConsoleTestArena, 64, "test GE buffers"));
    if (Bytes > Size || GConsoleTestUsed + kConsoleTestHeader + Size > kConsoleTestArena)
    {
        std::fprintf(stderr, "test console memory exhausted (%zu bytes asked)\n", Bytes);
        std::abort();
    }
    // From an empty arena, the 100-byte request gets offset 64 and raises the used count to 192,
    // so blocks stay at multiples of 64 from the arena's start.
    uint8_t* Block = GConsoleTestArena + GConsoleTestUsed + kConsoleTestHeader;
    Block[-1] = uint8_t(Class);
    GConsoleTestUsed += kConsoleTestHeader + Size;
    return Block;
}

void ReleaseConsoleTestMemory(void* Block)
{
    if (!Block) return;
    std::lock_guard<std::mutex> Lock(GConsoleTestLock);
    // The byte before the block picks the list, so Block must be the exact pointer handed out,
    // released once; a second release would give it to two owners.
    GConsoleTestFree[static_cast<uint8_t*>(Block)[-1]].push_back(Block);
}

ScopedFileRoot::ScopedFileRoot()
{
    char Template[] = "/tmp/halvorn-root-XXXXXX";
    if (!mkdtemp(Template))
    {
        std::fprintf(stderr, "cannot make a temporary file root\n");
        std::abort();
    }
    Root = Template;
    std::filesystem::create_directory(Root + "/ms0");
    SetFileRoot(Root);
    DiscDrive::Reset();
}

ScopedFileRoot::~ScopedFileRoot()
{
    DiscDrive::Reset();
    SetFileRoot("");
    std::error_code Ignored;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(Root, Ignored);
}

void ScopedFileRoot::Put(const std::string& Relative, const void* Bytes, size_t Size) const
{
    // Relative must not start with a slash: joining an absolute path would drop Root.
    std::filesystem::path P = std::filesystem::path(Root) / Relative;
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary)
        .write(static_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
}

std::string ScopedFileRoot::Get(const std::string& Relative) const
{
    std::ifstream In(std::filesystem::path(Root) / Relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

ScopedTempFolder::ScopedTempFolder(const char* Prefix)
{
    // mkdtemp writes the chosen name over the six X's, so it needs a writable string.
    std::string Template = std::string("/tmp/") + Prefix + "XXXXXX";
    if (mkdtemp(Template.data())) Folder = Template;
}

ScopedTempFolder::~ScopedTempFolder()
{
    if (Folder.empty()) return;
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
}

ScopedAdhocRegistry::ScopedAdhocRegistry()
{
    char Template[] = "/tmp/halvorn-adhoc-test-XXXXXX";
    if (!mkdtemp(Template))
    {
        std::fprintf(stderr, "cannot make a temporary ad hoc registry\n");
        std::abort();
    }
    Folder = Template;
    SetAdhocRegistry(Folder);
}

ScopedAdhocRegistry::~ScopedAdhocRegistry()
{
    // Deselected first, so that no destroyed station is left selected.
    SelectAdhocStation(nullptr);
    for (auto& [Number, Made] : Stations)
        DestroyAdhocStation(Made);
    SetAdhocRegistry("");
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
}

void ScopedAdhocRegistry::Address(uint8_t Number, uint8_t Out[6])
{
    const uint8_t Made[6] = {0x02, 0x00, 0x00, 0x00, 0x00, Number};
    std::copy(Made, Made + 6, Out);
}

AdhocStation* ScopedAdhocRegistry::Station(uint8_t Number)
{
    for (auto& [Known, Made] : Stations)
        if (Known == Number) return Made;
    uint8_t Bytes[6];
    Address(Number, Bytes);
    // The vector holds pointers, so a station returned earlier stays valid when it grows.
    Stations.emplace_back(Number, CreateAdhocStation(Bytes));
    return Stations.back().second;
}

void ScopedAdhocRegistry::Use(uint8_t Number)
{
    SelectAdhocStation(Station(Number));
}
} // namespace host

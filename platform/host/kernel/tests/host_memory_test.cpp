#include "platform/host/kernel/host_memory.h"
#include "platform/host/test_support/test_support.h"

#include <cstdint>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(HostMemory, MirrorsShareTheirBytes)
{
    ASSERT_TRUE(host::MemoryReady());
    struct Region
    {
        uintptr_t Base;
        size_t Size;
    } Regions[] = {{host::kMainMemoryBase, host::kMainMemorySize},
                   {host::kVideoMemoryBase, host::kVideoMemorySize}};
    for (const Region& R : Regions)
    {
        auto* Cached = reinterpret_cast<volatile uint32_t*>(R.Base + R.Size - 8);
        auto* Uncached = reinterpret_cast<volatile uint32_t*>((R.Base + R.Size - 8) | host::kUncachedBit);
        *Cached = 0x19771225u;
        EXPECT_EQ(*Uncached, 0x19771225u);
        *Uncached = 0xCAFEF00Du;
        EXPECT_EQ(*Cached, 0xCAFEF00Du);
    }
}

// A forked child (a death test, say) works on its own copy of both memories:
// it sees what the parent had, its mirrors still agree, and its writes never
// reach the parent.
TEST(HostMemory, ForkedChildGetsItsOwnCopy)
{
    const uintptr_t Bases[] = {host::kMainMemoryBase + host::kMainMemorySize - 16,
                               host::kVideoMemoryBase + host::kVideoMemorySize - 16};
    for (uintptr_t At : Bases)
        *reinterpret_cast<volatile uint32_t*>(At) = 0x11111111u;
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0)
    {
        int Status = 0;
        for (uintptr_t At : Bases)
        {
            auto* Cached = reinterpret_cast<volatile uint32_t*>(At);
            auto* Uncached = reinterpret_cast<volatile uint32_t*>(At | host::kUncachedBit);
            if (*Cached != 0x11111111u) Status |= 1;
            *Cached = 0x22222222u;
            if (*Uncached != 0x22222222u) Status |= 2;
        }
        _exit(Status);
    }
    int Status = -1;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: contents not copied, 2: mirror not shared";
    for (uintptr_t At : Bases)
        EXPECT_EQ(*reinterpret_cast<volatile uint32_t*>(At), 0x11111111u);
}

TEST(HostMemory, CarvedMemoryIsUserMemoryAndAligned)
{
    void* A = host::CarveUserMemory(100, 64, "test");
    void* B = host::CarveUserMemory(100, 4096, "test");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(A) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(B) % 4096, 0u);
    EXPECT_GE(reinterpret_cast<uintptr_t>(A), host::kUserMemoryBase + host::kLauncherHeapAreaSize);
    EXPECT_LT(reinterpret_cast<uintptr_t>(B), host::kUserMemoryEnd);
    EXPECT_TRUE(host::IsConsoleAddress(A));
}

TEST(HostMemory, TestBodyRunsOnMainMemoryStack)
{
    uintptr_t LocalAddress = 0;
    host::RunOnMainMemoryStack(
        [&]
        {
            int Local = 0;
            LocalAddress = reinterpret_cast<uintptr_t>(&Local);
        });
    EXPECT_GE(LocalAddress, host::kUserMemoryBase);
    EXPECT_LT(LocalAddress, host::kUserMemoryEnd);
}

// Zeroing hands whole pages back and writes the partial pages at the ends:
// every byte of the range reads zero at both addresses, and no byte beside it
// changes, whether the range spans pages, lies inside one, or is host memory.
TEST(HostMemory, ZeroConsoleMemoryClearsExactlyItsRange)
{
    constexpr size_t kPage = 4096;
    auto* Area = static_cast<unsigned char*>(host::CarveUserMemory(6 * kPage, kPage, "zero test"));
    std::vector<unsigned char> HostBytes(3 * kPage);
    struct Case
    {
        unsigned char* Block;
        size_t BlockSize, From, Size;
    } Cases[] = {
        {Area, 6 * kPage, 100, 4 * kPage + 300}, // partial page, whole pages, partial page
        {Area, 6 * kPage, kPage, 2 * kPage},     // whole pages only
        {Area, 6 * kPage, kPage + 10, 200},      // inside one page
        {HostBytes.data(), HostBytes.size(), 50, 2 * kPage},
    };
    for (const Case& C : Cases)
    {
        std::memset(C.Block, 0xA5, C.BlockSize);
        host::ZeroConsoleMemory(C.Block + C.From, C.Size);
        const bool Console = host::IsConsoleAddress(C.Block);
        size_t Wrong = 0;
        for (size_t i = 0; i < C.BlockSize; ++i)
        {
            const unsigned char Expected = (i >= C.From && i < C.From + C.Size) ? 0 : 0xA5;
            const unsigned char* Mirror =
                Console ? reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(C.Block + i) |
                                                                 host::kUncachedBit)
                        : C.Block + i;
            Wrong += C.Block[i] != Expected || *Mirror != Expected;
        }
        EXPECT_EQ(Wrong, 0u) << "range " << C.From << "+" << C.Size;
    }
}

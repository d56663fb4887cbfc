/*
 * Checks the address layout the host gives the program: cached and uncached addresses reach the
 * same bytes, carved blocks are aligned within user memory, and a callback can run on a stack
 * placed there.
 */
#include "platform/host/host_memory.h"
#include "platform/host/test_support.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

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
        // Probing the last 8 bytes shows that the mirror reaches the region's end. Volatile makes
        // each read and write a real memory access.
        auto* Cached = reinterpret_cast<volatile uint32_t*>(R.Base + R.Size - 8);
        auto* Uncached = reinterpret_cast<volatile uint32_t*>((R.Base + R.Size - 8) | host::kUncachedBit);
        *Cached = 0x19771225u;
        EXPECT_EQ(*Uncached, 0x19771225u);
        *Uncached = 0xCAFEF00Du;
        EXPECT_EQ(*Cached, 0xCAFEF00Du);
    }
}

TEST(HostMemory, CarvedMemoryIsUserMemoryAndAligned)
{
    void* A = host::CarveUserMemory(100, 64, "test");
    void* B = host::CarveUserMemory(100, 4096, "test");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(A) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(B) % 4096, 0u);
    // The lower bound leaves out the launcher's heap area at the start of user memory.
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
            // Kept as an integer because Local is gone by the time the range is checked.
            LocalAddress = reinterpret_cast<uintptr_t>(&Local);
        });
    EXPECT_GE(LocalAddress, host::kUserMemoryBase);
    EXPECT_LT(LocalAddress, host::kUserMemoryEnd);
}

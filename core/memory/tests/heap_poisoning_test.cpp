// In the sanitizer build the engine heap poisons all but what it hands out,
// so an overrun of an engine-heap block is caught like one of a C-library
// block. (The other heap tests read the heap's own words and are built
// without the address checks.)
#include "core/memory/heap_allocator.h"
#include "core/tests/support/heap_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_TEST_ASAN 1
#endif
#endif
#ifdef HEAP_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace
{
using HeapPoisoningTest = EngineHeapTest;
} // namespace

#ifdef HEAP_TEST_ASAN
// Only there: a skipped test would record its skip in memory of the heap.
TEST_F(HeapPoisoningTest, AnOverrunOfAHeapBlockIsCaught)
{
    u8* Block = static_cast<u8*>(GHeapAllocator.AllocateAligned(16, 200, "Test"));
    u8* Small = static_cast<u8*>(GHeapAllocator.AllocateForNew(13));
    EXPECT_FALSE(__asan_region_is_poisoned(Block, 200));
    EXPECT_TRUE(__asan_address_is_poisoned(Block + 200)) << "past the end";
    EXPECT_TRUE(__asan_address_is_poisoned(Block - 4)) << "block header";
    EXPECT_FALSE(__asan_region_is_poisoned(Small, 13));
    EXPECT_TRUE(__asan_address_is_poisoned(Small + 13)) << "slack of a rounded request";
    Block = static_cast<u8*>(GHeapAllocator.Realloc(Block, 150, "Test"));
    EXPECT_TRUE(__asan_address_is_poisoned(Block + 150)) << "tail given up in place";
    GHeapAllocator.Free(Small);
    EXPECT_TRUE(__asan_address_is_poisoned(Small)) << "freed";
    EXPECT_TRUE(__asan_address_is_poisoned(Block + 160)) << "an overrun lands in poisoned bytes";
    EXPECT_DEATH(std::memset(Block + 140, 1, 20), "AddressSanitizer");
    GHeapAllocator.Free(Block);
    EXPECT_TRUE(GHeapAllocator.Validate());
}
#endif

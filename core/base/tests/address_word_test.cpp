/*
 * Checks that addresses below 4 GB survive the trip from pointer to 32-bit word and back, and that
 * a higher address stops the program with an error instead of being cut to its low 32 bits.
 */
#include "core/base/address_word.h"

#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_kernel.h"

#include <cstdio>

#include <gtest/gtest.h>

TEST(AddressWord, RoundTripsLowAddresses)
{
    static int StaticValue = 0;
    // Null must map to word 0, and an address with the uncached bit must come back with that bit
    // still set.
    void* Addresses[] = {nullptr, &StaticValue, reinterpret_cast<void*>(host::kMainMemoryBase),
                         reinterpret_cast<void*>(host::kMainMemoryBase | host::kUncachedBit)};
    for (void* A : Addresses)
    {
        ASSERT_TRUE(appPointerFitsWord(A));
        EXPECT_EQ(appWordToPointer(appPointerToWord(A)), A);
    }
    EXPECT_EQ(appPointerToWord(nullptr), 0u);
}

TEST(AddressWordDeathTest, HighAddressIsAFault)
{
    void* High = reinterpret_cast<void*>(uintptr_t(1) << 40);
    EXPECT_FALSE(appPointerFitsWord(High));
    EXPECT_DEATH(appPointerToWord(High), "does not fit");
}

// The fault is a halt with its message: the program-end steps run (the
// program's files are complete) and the status is the halts' own.
TEST(AddressWordDeathTest, HighAddressHaltsThroughTheProgramEnd)
{
    // Bit 40 gives 0x10000000000, the address in the expected message. The pattern also fixes the
    // order: the error text comes first, then the program-end step's line.
    void* High = reinterpret_cast<void*>(uintptr_t(1) << 40);
    EXPECT_EXIT(
        {
            host::AtProgramEnd(+[] { std::fputs("program-end step ran\n", stderr); });
            appPointerToWord(High);
        },
        ::testing::ExitedWithCode(host::kHaltStatus),
        "error: address 0x10000000000 does not fit in a 32-bit word\n(.|\n)*program-end step ran");
}

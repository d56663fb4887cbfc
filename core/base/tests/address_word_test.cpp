#include "core/base/address_word.h"

#include "platform/host/kernel/host_memory.h"

#include <gtest/gtest.h>

TEST(AddressWord, RoundTripsLowAddresses)
{
    static int StaticValue = 0;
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

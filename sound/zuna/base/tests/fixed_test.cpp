/*
 * Checks signed 16.16 fixed-point helpers, in which 0x10000 stands for 1: products, ratios,
 * splitting and conversion from and to seconds.
 */
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

namespace
{
TEST(Fixed16, Products)
{
    struct Case
    {
        s32 lA, lB, lProduct;
    };
    // The first case is 1.5 x -2 = -3. A factor may also be a plain number: 0x8000 halves 1200 to
    // 600. The last product needs more than 32 bits before it is scaled back.
    for (Case C :
         {Case{0x18000, -0x20000, -0x30000}, Case{0x8000, 0x8000, 0x4000}, Case{-0x10000, -0x10000, 0x10000},
          Case{0x8000, 1200, 600}, Case{0x8000, -2, -1}, Case{0x10000, 0x7FFFFFFF, 0x7FFFFFFF}})
        EXPECT_EQ(SND_fn_lMul16(C.lA, C.lB), C.lProduct) << C.lA << " " << C.lB;
    EXPECT_EQ(SND_fn_lMulCoarse16(0x18000, 0x20000), 0x30000);
    EXPECT_EQ(SND_fn_lMulCoarse16(-0x100, 0x200), -2);
    EXPECT_EQ(SND_fn_lRatio16(3, 2), 0x18000);
    // The ratio is cut toward zero; rounding down would give -0x5556.
    EXPECT_EQ(SND_fn_lRatio16(-1, 3), -0x5555);
    EXPECT_EQ(SND_fn_ulAbs(-5), 5u);
    // The magnitude of the lowest s32 fits only an unsigned result.
    EXPECT_EQ(SND_fn_ulAbs(INT32_MIN), 0x80000000u);
}

TEST(Fixed16, Split)
{
    s32 lInteger = 0, lFraction = 0;
    SND_fn_vSplit16(0x28000, &lInteger, &lFraction);
    // 2.5 splits into 2 x 0x100 and the fraction 0x8000 moved up 8 bits, 0x800000.
    EXPECT_EQ(lInteger, 0x200);
    EXPECT_EQ(lFraction, -0x800000); // the fraction's top bit extends the sign
    SND_fn_vSplit16(0x24000, &lInteger, &lFraction);
    EXPECT_EQ(lFraction, 0x400000);
    // Either output may be null when it is not wanted.
    SND_fn_vSplit16(-0x10000, &lInteger, nullptr);
    EXPECT_EQ(lInteger, -0x100);
    SND_fn_vSplit16(0x10000, nullptr, nullptr);
}

TEST(Fixed16, Seconds)
{
    EXPECT_EQ(SND_fn_lSecondsTo16(1.5f), 0x18000);
    EXPECT_EQ(SND_fn_lSecondsTo16(-1.0f), -0x10000);
    EXPECT_EQ(SND_fn_lSecondsTo16(-2.0f), -0x20000);
    EXPECT_EQ(SND_fn_lSecondsTo16(-0.5f), -0x8000);
    EXPECT_EQ(SND_fn_fSecondsFrom16(-0x20000), -2.0f);
    EXPECT_EQ(SND_fn_fSecondsFrom16(-0x10000), -1.0f);
    EXPECT_EQ(SND_fn_fSecondsFrom16(0x18000), 1.5f);
}
} // namespace

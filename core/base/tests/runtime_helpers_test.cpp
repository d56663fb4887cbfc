/*
 * Calls the runtime helpers with fixed inputs and compares the results, mostly exactly: random
 * sequences, copies, strings, clocks and system answers. Much of the state under test is global
 * (GRandSeed, GDmaThreshold, GStartTime, GClockSeconds), so tests set what they need, and several
 * restore or reset it at the end. Time tests install a manual clock that advances by explicit
 * steps or by the helpers' own delays, so expected times can be worked out by hand. Tests of
 * results kept in engine strings run on a fresh engine heap and drop those strings before that
 * heap goes.
 */
#include "core/base/runtime_helpers.h"

#include "core/containers/containers.h"
#include "core/tests/support/heap_fixture.h"
#include "platform/host/kernel/host_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Compares floats by bit pattern, since two programs in step must agree to the last bit and ==
// would treat 0.0 and -0.0 as equal.
u32 FloatBits(float F)
{
    return std::bit_cast<u32>(F);
}
} // namespace

// ---------------------------------------------------------------------------
// Random numbers.

TEST(RuntimeRandom, ZeroSeedBecomesOne)
{
    EXPECT_EQ(appRandInit(0), 1u);
    EXPECT_EQ(GRandSeed, 1u);
    EXPECT_EQ(appRandInit(1234), 1234u);
    EXPECT_EQ(GRandSeed, 1234u);
}

TEST(RuntimeRandom, SeededFrandStepsTheSeed)
{
    appRandInit(1);
    const float First = appSeededFrand();
    // From seed 1 the step is 1 * 0x0BB38435 + 0x3619636B = 0x41CCE7A0. Its low 23 bits are
    // 0x4CE7A0, and dividing by 8388608 (2^23) gives the returned fraction without rounding.
    EXPECT_EQ(GRandSeed, 0x41CCE7A0u);
    EXPECT_EQ(FloatBits(First), FloatBits(float(0x4CE7A0) / 8388608.0f));
    // The second step follows the same recurrence, modulo 2^32.
    const u32 Expected = 0x41CCE7A0u * 0x0BB38435u + 0x3619636Bu;
    const float Second = appSeededFrand();
    EXPECT_EQ(GRandSeed, Expected);
    EXPECT_EQ(FloatBits(Second), FloatBits(float(Expected & 0x7FFFFF) / 8388608.0f));
}

// Two peers seeded with the same session value must draw the same numbers.
TEST(RuntimeRandom, SameSeedSameSequences)
{
    struct FDraws
    {
        std::vector<s32> Ints;
        std::vector<u32> Floats;
    };
    auto Draw = [](u32 Seed)
    {
        FDraws D;
        appRandInit(Seed);
        // The calls are interleaved because appRand and appFrand share one generator while
        // appSeededFrand steps GRandSeed, so a change in how many numbers either one consumes
        // shows up in the later draws.
        for (int I = 0; I < 200; ++I)
        {
            D.Ints.push_back(appRand());
            D.Floats.push_back(FloatBits(appFrand()));
            D.Floats.push_back(FloatBits(appSeededFrand()));
        }
        return D;
    };
    const FDraws A = Draw(777), B = Draw(777), C = Draw(778);
    EXPECT_EQ(A.Ints, B.Ints);
    EXPECT_EQ(A.Floats, B.Floats);
    EXPECT_NE(A.Ints, C.Ints);

    // Ranges: integers non-negative, floats in [0, 1), and not stuck.
    appRandInit(5);
    float Min = 1.0f, Max = 0.0f;
    for (int I = 0; I < 2000; ++I)
    {
        ASSERT_GE(appRand(), 0);
        const float F = appFrand();
        ASSERT_GE(F, 0.0f);
        ASSERT_LT(F, 1.0f);
        Min = std::min(Min, F);
        Max = std::max(Max, F);
    }
    // With 2000 draws spread over [0, 1), some should fall in the lowest and highest hundredth.
    // The seed is fixed at 5, so the outcome is the same on each run.
    EXPECT_LT(Min, 0.01f);
    EXPECT_GT(Max, 0.99f);
}

// ---------------------------------------------------------------------------
// Math.

TEST(RuntimeMath, PowOfZero)
{
    EXPECT_TRUE(std::isinf(appPow(0.0f, -1.0f)) && appPow(0.0f, -1.0f) > 0);
    // -0.0f compares equal to 0.0f, so appPow answers +infinity here too. The C library's powf
    // would give -infinity for a negative zero raised to a negative odd integer.
    EXPECT_TRUE(std::isinf(appPow(-0.0f, -3.0f)) && appPow(-0.0f, -3.0f) > 0);
    EXPECT_EQ(appPow(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(appPow(2.0f, 10.0f), 1024.0f);
}

// ---------------------------------------------------------------------------
// Memory.

class RuntimeMemcpy : public ::testing::Test
{
protected:
    // appMemcpyPath depends on the global threshold, so the fixture saves it and puts it back even
    // when an assertion ends the test early.
    void SetUp() override { SavedThreshold = GDmaThreshold; }
    void TearDown() override { GDmaThreshold = SavedThreshold; }
    s32 SavedThreshold = 0;
    alignas(16) u8 Source[96];
    alignas(16) u8 Dest[96];
};

TEST_F(RuntimeMemcpy, PathsAndResults)
{
    // Source holds 1 to 96, so no source byte equals the 0xEE fill of Dest and both a missed byte
    // and a stray write can be seen.
    for (int I = 0; I < 96; ++I)
        Source[I] = static_cast<u8>(I + 1);
    GDmaThreshold = 48;
    // The path depends on the length as well as on both addresses: the first case has 16-aligned
    // pointers, but 20 is not a multiple of 16, so it goes by words. With the threshold at 48, a
    // length of 32 stays on the quadword path and 48 itself already takes the bulk one.
    struct FCase
    {
        int DestOffset, SrcOffset, Count;
        EMemcpyPath Path;
    } Cases[] = {
        {0, 0, 20, EMemcpyPath::Word},       // five words
        {4, 8, 23, EMemcpyPath::Word},       // five words and three bytes
        {1, 3, 7, EMemcpyPath::Library},     // unaligned
        {16, 32, 32, EMemcpyPath::Quadword}, // aligned, below the threshold
        {0, 16, 48, EMemcpyPath::Dma},       // aligned, at the threshold
        {0, 0, 0, EMemcpyPath::None},        {0, 0, -4, EMemcpyPath::None},
    };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(C.Count);
        memset(Dest, 0xEE, sizeof(Dest));
        EXPECT_EQ(appMemcpyPath(Dest + C.DestOffset, Source + C.SrcOffset, C.Count), C.Path);
        EXPECT_EQ(appMemcpy(Dest + C.DestOffset, Source + C.SrcOffset, C.Count), Dest + C.DestOffset);
        // Checks the whole buffer rather than just the copied range, so a path that rounds its
        // length up is caught. For Count 0 or -4 no index is inside, and all 96 bytes must still
        // be 0xEE.
        for (int I = 0; I < 96; ++I)
        {
            const bool Inside = I >= C.DestOffset && I < C.DestOffset + C.Count;
            ASSERT_EQ(Dest[I], Inside ? Source[I - C.DestOffset + C.SrcOffset] : 0xEE) << "byte " << I;
        }
    }
    EXPECT_EQ(appMemcpyPath(nullptr, Source, 16), EMemcpyPath::None);
    EXPECT_EQ(appMemcpy(nullptr, Source, 16), nullptr);
}

namespace
{
// A scripted cost table: the bulk copy wins at the lengths listed.
std::vector<s32> GWinningLengths;
// A plain function reading a global list, because FCopyCostFn is a bare function pointer and
// cannot carry captured state.
u32 ScriptedCost(s32 Length, bool bDma)
{
    const bool Wins =
        std::find(GWinningLengths.begin(), GWinningLengths.end(), Length) != GWinningLengths.end();
    return bDma ? (Wins ? 5u : 10u) : 10u; // a tie is not a win
}
} // namespace

TEST(RuntimeDmaThreshold, FirstRunOfFourWins)
{
    // The scan steps by 16, so a run is four neighbouring lengths. 65472, 65488, 65504 and 65520
    // form the last one that fits below 65536. In the final case, starting at 80 leaves just 80,
    // 96 and 112, three wins, so no threshold is found.
    struct FCase
    {
        std::vector<s32> Wins;
        s32 Start, Expected;
    } Cases[] = {
        {{64, 80, 96, 112}, 16, 64},
        {{32, 48, 64, 96, 112, 128, 144}, 16, 96}, // a loss at 80 resets the run
        {{16, 32, 48}, 16, 0x7FFFFFFF},
        {{65488, 65504, 65520}, 16, 0x7FFFFFFF}, // the run would end at 65536
        {{65472, 65488, 65504, 65520}, 16, 65472},
        {{64, 80, 96, 112}, 80, 0x7FFFFFFF}, // the scan starts at the current threshold
    };
    for (const FCase& C : Cases)
    {
        GWinningLengths = C.Wins;
        EXPECT_EQ(appFindDmaThreshold(C.Start, ScriptedCost), C.Expected);
    }
}

TEST(RuntimePlatformInit, SeedsRunsHooksAndStartsClocks)
{
    host::ScopedManualClock Clock(5000000);
    // Static because the hooks are plain function pointers: their lambdas can capture nothing but
    // may still use static locals. Each hook stores its turn, which lets the test check the call
    // order.
    static int Order[3];
    static int Calls;
    Calls = 0;
    GPlatformInitHooks.CreateSystemObject = [] { Order[0] = ++Calls; };
    GPlatformInitHooks.MarkSuppressedNames = [] { Order[1] = ++Calls; };
    GPlatformInitHooks.InstallAltFileManager = [] { Order[2] = ++Calls; };
    appPlatformInit();
    // Clears the hooks so that a later appPlatformInit in this process does not call these lambdas
    // again.
    GPlatformInitHooks = FPlatformInitHooks();

    EXPECT_EQ(GRandSeed, 30091976u);
    EXPECT_EQ(Order[0], 1);
    EXPECT_EQ(Order[1], 2);
    EXPECT_EQ(Order[2], 3);
    EXPECT_EQ(GStartTime, 5000000u);
    EXPECT_FLOAT_EQ(GSecondsPerCycle, 0.001f / 333.0f);
    // A clock that does not move never shows the bulk copy winning.
    EXPECT_EQ(GDmaThreshold, 0x7FFFFFFF);
    alignas(16) static u8 Block[4096];
    EXPECT_EQ(appMemcpyPath(Block, Block + 2048, 2048), EMemcpyPath::Quadword);
    // appPlatformInit has changed these globals. Left as they are, the threshold would keep the
    // bulk path switched off and the start time would shift appSystemSeconds for the tests that
    // follow.
    GDmaThreshold = 16;
    GStartTime = 0;
}

// ---------------------------------------------------------------------------
// C strings.

TEST(RuntimeStrings, BoundedCopyAndAppend)
{
    char Small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(appStrncpy(Small, "abcdef", 4), Small);
    EXPECT_STREQ(Small, "abc");
    // A count of 0 must return before the terminator is written, since Dest[Count - 1] would then
    // be the byte before the buffer.
    char Untouched[2] = {'q', 'r'};
    appStrncpy(Untouched, "abc", 0);
    EXPECT_EQ(Untouched[0], 'q');

    struct FCase
    {
        const char* Start;
        const char* Append;
        s32 Size;
        const char* Expected;
    } Cases[] = {
        {"ab", "cd", 8, "abcd"},
        {"ab", "cdefghij", 8, "abcdefg"},  // cut to the capacity
        {"abcdefg", "xyz", 8, "abcdefg"},  // already full
        {"abcdefgh", "xyz", 8, "abcdefg"}, // over-long text is cut at the capacity
    };
    for (const FCase& C : Cases)
    {
        char Buffer[16];
        memset(Buffer, 'Z', sizeof(Buffer));
        strcpy(Buffer, C.Start);
        EXPECT_STREQ(appStrncat(Buffer, C.Append, C.Size), C.Expected);
        EXPECT_EQ(Buffer[C.Size - 1], 0);
        // Bytes past both the capacity and the starting text must keep their 'Z'. For "abcdefgh"
        // the strcpy above already put a terminator at index 8, so the check starts at 9 instead
        // of 8.
        for (int I = std::max<int>(C.Size, strlen(C.Start) + 1); I < 16; ++I)
        {
            ASSERT_EQ(Buffer[I], 'Z') << "wrote past the capacity at " << I;
        }
    }
}

TEST(RuntimeStrings, CaseInsensitiveCompare)
{
    // A Count of 100 is longer than these texts, so such rows also run through the two compares
    // without a limit. '[' (91) and '{' (123) are 32 apart, just like a letter's two cases, so
    // folding case by flipping that bit without a letter test would wrongly make them equal.
    struct FCase
    {
        const char* A;
        const char* B;
        s32 Count;
        int Sign;
    } Cases[] = {
        {"Hello", "hELLO", 100, 0}, {"a", "B", 100, +1},     // sign from 'a' - 'B' as they stand
        {"B", "a", 100, -1},        {"abc", "ABD", 100, +1}, // 'c' - 'D' > 0 although c < d
        {"ABC", "abd", 100, -1},    {"abc", "ab", 100, +1},  {"", "", 100, 0},    {"abcX", "ABCy", 3, 0},
        {"abc", "xyz", 0, 0},       {"abc", "xyz", -5, 0},   {"[", "{", 100, -1}, // not letters: compared as
                                                                                  // they are
    };
    auto Sign = [](s32 V) { return (V > 0) - (V < 0); };
    for (const FCase& C : Cases)
    {
        SCOPED_TRACE(std::string(C.A) + " / " + C.B);
        EXPECT_EQ(Sign(appStrnicmp(C.A, C.B, C.Count)), C.Sign);
        if (C.Count == 100)
        {
            EXPECT_EQ(Sign(appStricmp(C.A, C.B)), C.Sign);
            EXPECT_EQ(Sign(appStrcmpNoCase(C.A, C.B)), C.Sign);
        }
    }
    // Pins the value as well as the sign: 97 - 66 = 31, taken from the characters as written.
    EXPECT_EQ(appStricmp("a", "B"), 'a' - 'B');
}

TEST(RuntimeStrings, UpperAndNumbers)
{
    char Text[] = "Mixed case_09z{";
    EXPECT_STREQ(appStrupr(Text), "MIXED CASE_09Z{");
    EXPECT_EQ(appAtoi("-42abc"), -42);
    EXPECT_EQ(appAtoi("99999999999"), 0x7FFFFFFF); // the 32-bit long saturates
    EXPECT_EQ(appAtoi("-99999999999"), (s32)0x80000000);
    char* End = nullptr;
    EXPECT_EQ(appStrtol("0x1F rest", &End, 16), 31);
    EXPECT_STREQ(End, " rest");
    EXPECT_EQ(appAtof("1.5e1"), 15.0f);
    char Buffer[32];
    EXPECT_EQ(appSprintf(Buffer, "%s-%d", "ab", 7), 4);
    EXPECT_STREQ(Buffer, "ab-7");
}

// ---------------------------------------------------------------------------
// Text results kept in engine strings, over a fresh engine heap per test.

class RuntimeText : public EngineHeapTest
{
protected:
    void TearDown() override
    {
        // Must come before the base TearDown: the strings let go of their storage without freeing
        // it, so none of them still points into the heap once it is gone.
        appForgetRuntimeStrings(); // their storage goes with the heap
        EngineHeapTest::TearDown();
    }
};

TEST_F(RuntimeText, IntToText)
{
    struct FCase
    {
        s32 Value;
        const char* Text;
    } Cases[] = {{-120, "-120"},           {0, "0"},  {7, "7"}, {INT_MAX, "2147483647"},
                 {INT_MIN, "-2147483648"}, {-5, "-5"}};
    for (const FCase& C : Cases)
        EXPECT_STREQ(appIntToText(C.Value), C.Text);
}

TEST_F(RuntimeText, WideToAnsi)
{
    EXPECT_EQ(appWideToAnsi(static_cast<const u16*>(nullptr)), nullptr);
    // Codes up to 0xFF pass through unchanged, so 0xE9 and 0xFF stay, while 0x100 and 0x263A are
    // above 255 and become 0x7F.
    const u16 Mixed[] = {'H', 0x263A, 0xE9, 0x100, 0xFF, 0};
    EXPECT_STREQ(appWideToAnsi(Mixed), "H\x7F\xE9\x7F\xFF");
    EXPECT_STREQ(appWideToAnsi(u"ok"), "ok");

    // Over-long text stops at 1023 characters and a terminator.
    std::vector<u16> Long(1500, 'w');
    Long.push_back(0);
    const char* Cut = appWideToAnsi(Long.data());
    EXPECT_EQ(strlen(Cut), 1023u);
}

TEST_F(RuntimeText, ClipboardHoldsACopy)
{
    EXPECT_STREQ(*appClipboardPaste(), "");
    char Source[] = "copied";
    appClipboardCopy(Source);
    // Changing the source after the copy shows that the clipboard keeps its own text and not the
    // caller's pointer.
    Source[0] = 'X';
    {
        FString Pasted = appClipboardPaste();
        EXPECT_STREQ(*Pasted, "copied");
    }
    appClipboardCopy(nullptr);
    EXPECT_EQ(appClipboardPaste().Len(), 0);
}

// ---------------------------------------------------------------------------
// Time.

TEST(RuntimeTime, ClocksFollowTheHostClock)
{
    host::ScopedManualClock Clock(3000000);
    const u64 SavedStart = GStartTime;
    GStartTime = 1000000;
    // appSystemSeconds counts from GStartTime, giving 3 s - 1 s = 2 s, whereas appMilliseconds
    // ignores GStartTime and reports the full 3000.
    EXPECT_EQ(appSystemSeconds(), 2.0f);
    EXPECT_EQ(appMilliseconds(), 3000u);
    const u32 Cycles = appCpuCycles();
    // One unit is 1000 CPU cycles: 3000000 us * 333 * 0.001 = 999000 units, and 999000 * (0.001 /
    // 333) is 3 seconds again.
    EXPECT_EQ(Cycles, static_cast<u32>(3000000.0f * 333.0f * 0.001f));

    appSleepMicroseconds(2500.9f);
    EXPECT_EQ(Clock->NowMicroseconds(), 3002500u);
    appSleepMicroseconds(-10.0f);
    EXPECT_EQ(Clock->NowMicroseconds(), 3002500u);

    // Differences of cycle counts times GSecondsPerCycle are seconds.
    const float PerCycle = 0.001f / 333.0f;
    EXPECT_NEAR((appCpuCycles() - Cycles) * PerCycle, 0.0025f, 0.0001f);

    const float Before = appSystemSeconds();
    appSleep(-0.5f); // the absolute value counts
    EXPECT_GE(appSystemSeconds() - Before, 0.5f);
    EXPECT_LT(appSystemSeconds() - Before, 0.51f);

    // The cycle count uses only the low 32 bits of the microsecond clock.
    Clock->Advance((u64(1) << 32) - Clock->NowMicroseconds() + 10);
    EXPECT_EQ(appCpuCycles(), static_cast<u32>(10.0f * 333.0f * 0.001f));
    GStartTime = SavedStart;
}

// The millisecond time goes through a float, so its step grows with the
// clock's count: on a machine up for 19 hours it moves in 8 ms steps, which
// is why the programs' clock counts from the console's boot, where a
// program's hours of play keep it at 1 ms.
TEST(RuntimeTime, TheMillisecondTimeCountedFromBootKeepsItsStepOnALongMachineUptime)
{
    // 19 hours are 68,400,000 ms, just above 2^26 (67,108,864), where neighbouring floats lie 8
    // apart.
    constexpr uint64_t kMachineUptime = 19ull * 3600 * 1000000;
    host::ManualClock Machine(kMachineUptime);
    const auto LargestStep = [&](host::ClockSource& Source)
    {
        host::SetClock(&Source);
        u32 Largest = 0, Last = appMilliseconds();
        for (int Step = 0; Step < 2000; ++Step)
        {
            // Moves Machine even when another source is being measured, because the boot-relative
            // clocks are built on it. Each step is 1 ms, so a larger jump in the reading comes
            // from float rounding.
            Machine.Advance(1000);
            const u32 Now = appMilliseconds();
            Largest = Now - Last > Largest ? Now - Last : Largest;
            Last = Now;
        }
        // Uninstalls the source, which is a local of this test and must not stay installed after
        // it.
        host::SetClock(nullptr);
        return Largest;
    };
    EXPECT_EQ(LargestStep(Machine), 8u) << "the machine's uptime";
    // Booted a minute before, and after an hour of play.
    host::BootRelativeClock SinceBoot(Machine, Machine.NowMicroseconds() - 60000000);
    EXPECT_EQ(LargestStep(SinceBoot), 1u);
    host::BootRelativeClock AnHourOn(Machine, Machine.NowMicroseconds() - 3600ull * 1000000);
    EXPECT_LE(LargestStep(AnHourOn), 2u);
}

TEST(RuntimeTime, LocalTime)
{
    // 2024-02-29 13:45:30 UTC, a Thursday, plus 250000 us.
    host::ScopedManualClock Clock(250000);
    // Wraps a manual clock to supply a time zone of 120 minutes, which turns 13:45:30 UTC into
    // 15:45:30 local time. The microseconds come from the clock's own count of 250000.
    struct FOffsetClock : host::ClockSource
    {
        host::ManualClock Inner{250000, 1709214330};
        uint64_t NowMicroseconds() override { return Inner.NowMicroseconds(); }
        void Delay(uint64_t U) override { Inner.Delay(U); }
        int64_t WallSeconds() override { return Inner.WallSeconds(); }
        int32_t TimeZoneMinutes() override { return 120; }
    } Zoned;
    host::SetClock(&Zoned);
    s32 Y, Mo, Dow, D, H, Mi, S, Us;
    appSystemTime(Y, Mo, Dow, D, H, Mi, S, Us);
    EXPECT_EQ(Y, 2024);
    EXPECT_EQ(Mo, 2);
    EXPECT_EQ(D, 29);
    EXPECT_EQ(Dow, 4);
    EXPECT_EQ(H, 15); // two hours east
    EXPECT_EQ(Mi, 45);
    EXPECT_EQ(S, 30);
    EXPECT_EQ(Us, 250000);
    // Zoned is a local object, so the outer clock is installed again before it goes out of scope.
    host::SetClock(&*Clock);
}

TEST(RuntimeTime, GameClockAndQuit)
{
    const float Saved = GClockSeconds;
    GClockSeconds = 0.0f;
    EXPECT_EQ(FloatBits(0.05f), 0x3D4CCCCDu);
    for (int I = 0; I < 100; ++I)
        appClockTick();
    // 0.05 has no exact float form and each tick adds rounding, so 100 ticks are compared with 5.0
    // within a tolerance.
    EXPECT_NEAR(appClockSeconds(), 5.0f, 1e-4f);

    // The real-time game clock (the single-player program's) follows
    // appSystemSeconds and ignores the frame ticks.
    host::ScopedManualClock Clock(3000000);
    const u64 SavedStart = GStartTime;
    GStartTime = 1000000;
    GClockRealTime = 1;
    EXPECT_FLOAT_EQ(appClockSeconds(), 2.0f);
    appClockTick();
    Clock->Advance(250000);
    EXPECT_FLOAT_EQ(appClockSeconds(), 2.25f);
    GClockRealTime = 0;
    // The tick made in real-time mode was still added to GClockSeconds, so switching back shows
    // 101 ticks, or 5.05.
    EXPECT_NEAR(appClockSeconds(), 5.05f, 1e-4f);
    GStartTime = SavedStart;
    GClockSeconds = Saved;

    GQuitRequested = 0;
    appRequestQuit();
    EXPECT_NE(GQuitRequested, 0u);
    GQuitRequested = 0;
}

// ---------------------------------------------------------------------------
// System queries and small services.

TEST(RuntimeSystem, FixedAnswers)
{
    EXPECT_STREQ(appGetUserName(), "User");
    EXPECT_STREQ(appGetComputerName(), "Computer");
    EXPECT_STREQ(appGetGameName(), "MorrowgatePSP_Game");
    EXPECT_STREQ(appTimestamp(), "");
    char* Base = const_cast<char*>(appBaseDir());
    // Writes into the returned buffer on purpose: the next call must hand back an empty string
    // again, whatever a caller left there.
    Base[0] = 'x';
    EXPECT_STREQ(appBaseDir(), "");
    // The LED state is a single byte, so only the low 8 bits of 0x1A5 are kept.
    appSetDebugLeds(0x1A5);
    EXPECT_EQ(GDebugLedBits, 0xA5);
}

// The frame's display lists: alternation, the prologue, the command budget.
#include "platform/psp/render/display_list_manager.h"

#include "core/base/launcher_services.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/heap_fixture.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"

#include <gtest/gtest.h>

namespace
{
using namespace host::ge;
using M = PSPDisplayListManager;

uint32_t Ge(const void* Address)
{
    return host::GeAddress(Address);
}

// The list being recorded, decoded up to what has been written so far.
std::vector<Decoded> Recorded()
{
    // The open list has no END yet, so the decoder is told to stop at the write position. Right
    // after an overflow this reads the new list, since m_currentList has already moved on.
    DecodedList D = DecodeList(Ge(M::m_displayLists[M::m_currentList]), host::GuWriteAddress());
    return D.Commands;
}

// The manager's members are static and outlive a test, so the fixture puts the GE, the display,
// the volatile arena and the manager back to a known state before calling Init.
class DisplayLists : public testing::Test
{
protected:
    void SetUp() override
    {
        host::ResetGe();
        host::ResetDisplay();
        qelVolatileRelease();
        GUseLinkList = 1; // lists from the volatile arena
        GBrightnessFactor = 1.0f;
        // Start ignores the call while this flag is set, so a list left open by an earlier test
        // would keep the next one from starting its own.
        M::m_bDrawingStarted = 0;
        M::Init();
    }
    void TearDown() override
    {
        // An open list lies in the volatile arena, so it is closed before the arena is released
        // below.
        if (M::m_bDrawingStarted) M::Finish();
        GUseLinkList = 0;
        GBrightnessFactor = 1.0f;
        qelVolatileRelease();
    }
};

TEST_F(DisplayLists, InitPrimesBothListsAndQueuesTheSecond)
{
    for (u32* List : M::m_displayLists)
    {
        ASSERT_NE(List, nullptr);
        EXPECT_TRUE(reinterpret_cast<uintptr_t>(List) & host::kUncachedBit)
            << "used through the uncached view";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(List) % 64, 0u);
        // The list pointer carries the uncached bit, which is masked off to get the arena's own
        // address for the range test.
        EXPECT_TRUE(qelVolatileContains(reinterpret_cast<u8*>(uintptr_t(List) & ~host::kUncachedBit)));
        DecodedList D = DecodeList(Ge(List));
        ASSERT_TRUE(D.Complete);
        EXPECT_EQ(D.Commands.size(), 2u) << "an empty list: FINISH, END";
    }
    EXPECT_EQ(M::m_currentList, 0);
    EXPECT_EQ(M::m_edramBase, reinterpret_cast<u8*>(host::kVideoMemoryBase));
    // The draw buffer begins right after the 16-bit display buffer: 512 x 272 pixels x 2 bytes =
    // 0x44000.
    EXPECT_EQ(M::m_drawBufferOffset, 0x44000u);
    EXPECT_EQ(M::m_bytesLimit, 408576);

    host::GeRecorder Recorder;
    M::Reinit();
    ASSERT_EQ(Recorder.Lists.size(), 2u) << "kick list, then list 1 from it";
    EXPECT_EQ(Recorder.Lists[1].Address, Ge(M::m_displayLists[1]));
}

// A plain TEST, without the fixture: GUseLinkList is not set here but relied on to be 0, the value
// the fixture's TearDown puts back.
TEST(DisplayListsOnTheHeap, WithoutLinkListsTheListsComeFromTheHeap)
{
    ScopedEngineHeap Heap;
    host::ResetGe();
    M::Init();
    for (u32* List : M::m_displayLists)
    {
        const uintptr_t Cached = uintptr_t(List) & ~host::kUncachedBit;
        EXPECT_GE(Cached, uintptr_t(host::LauncherHeapArea()));
        EXPECT_LT(Cached, uintptr_t(host::LauncherHeapArea()) + host::kLauncherHeapAreaSize);
        EXPECT_EQ(Cached % 64, 0u);
    }
}

TEST_F(DisplayLists, EveryListBeginsWithThePrologueThatCopiesTheDrawBuffer)
{
    host::GeRecorder Recorder;
    M::Start();
    // Init leaves list 0 current and Start moves to the other one, so list 1 is recorded while
    // list 0 is handed to the GE.
    EXPECT_EQ(M::m_currentList, 1);
    ASSERT_EQ(Recorder.Lists.size(), 2u);
    EXPECT_EQ(Recorder.Lists[1].Address, Ge(M::m_displayLists[0]))
        << "the list recorded before is handed over";
    EXPECT_GE(M::m_bytesUsed, sceGuCheckList()) << "the budget never counts less than is written";
    s32 Reserved = 0;
    for (const auto& R : Recorder.Reservations)
        Reserved += R.Bytes;
    // The recorder was made before Start, so it holds every reservation of the prologue, and their
    // sum must be the whole count.
    EXPECT_EQ(Reserved, M::m_bytesUsed);

    std::vector<Decoded> L = Recorded();
    std::vector<std::pair<uint8_t, uint32_t>> Head;
    for (size_t I = 0; I < 16 && I < L.size(); ++I)
        Head.push_back({L[I].Op, L[I].Argument});
    // TBP0 and the upper part of TBW0 together give 0x04044000, the draw buffer in video memory,
    // and the low part of TBW0 is the width of 512. TSIZE0 holds powers of two: 9 and 9 for 512 x
    // 512.
    const std::vector<std::pair<uint8_t, uint32_t>> WantHead = {
        {STE, 0},    {ZTE, 0},  {FGE, 0},        {LTE, 0},         {ABE, 0},         {TWRAP, 0x101},
        {DTE, 1},    {TPSM, 3}, {TMODE, 0},      {TBP0, 0x044000}, {TBW0, 0x040200}, {TSIZE0, 0x909},
        {TFLUSH, 0}, {TME, 1},  {AMC, 0x808080}, {AMA, 0x80}};
    EXPECT_EQ(Head, WantHead);

    // The copy: the 16-bit display buffer is the target, eight strips of 64
    // columns with equal texture and screen coordinates cover 512 x 272.
    ASSERT_EQ(L[18].Op, FPF);
    EXPECT_EQ(L[18].Argument, u32(GU_PSM_5650));
    EXPECT_EQ(L[19].Argument, 0u);
    std::vector<Decoded> Vertices;
    for (const Decoded& D : L)
        if (D.Op == VADDR) Vertices.push_back(D);
    ASSERT_EQ(Vertices.size(), 8u);
    for (size_t Strip = 0; Strip < 8; ++Strip)
    {
        // VADDR carries only the low 24 bits of an address, so the main memory base is put back
        // before the lookup.
        const auto* V = static_cast<const u16*>(host::GeToHost(0x08000000 | Vertices[Strip].Argument));
        ASSERT_NE(V, nullptr);
        // Two vertices of five 16-bit values, u, v, x, y and z, are the opposite corners of a
        // strip. Strip 3 runs from column 192 to 256 and from row 0 to 272.
        const std::vector<u16> Want = {u16(64 * Strip),      0,   u16(64 * Strip),      0,   0,
                                       u16(64 * Strip + 64), 272, u16(64 * Strip + 64), 272, 0};
        EXPECT_EQ(std::vector<u16>(V, V + 10), Want) << Strip;
    }
    size_t Sprites = 0;
    for (const Decoded& D : L)
        Sprites += D.Op == PRIM && D.Argument == (u32(GU_SPRITES) << 16 | 2);
    EXPECT_EQ(Sprites, 8u);

    // The tail: screen offset back to the guard band, dither off, viewport in
    // the middle, stencil on, black ambient, then the 32-bit draw buffer.
    std::vector<std::pair<uint8_t, uint32_t>> Tail;
    for (size_t I = L.size() - 13; I < L.size(); ++I)
        Tail.push_back({L[I].Op, L[I].Argument});
    // The offsets centre the 480 x 272 screen on 2048: 2048 - 240 = 1808 and 2048 - 136 = 1912,
    // sent in sixteenths of a pixel. The negative Y scale turns the upward axis into the screen's
    // downward rows.
    const std::vector<std::pair<uint8_t, uint32_t>> WantTail = {{OFFSETX, 1808 << 4},
                                                                {OFFSETY, 1912 << 4},
                                                                {DTE, 0},
                                                                {XSCALE, FloatArgument(240.0f)},
                                                                {YSCALE, FloatArgument(-136.0f)},
                                                                {XPOS, FloatArgument(2048.0f)},
                                                                {YPOS, FloatArgument(2048.0f)},
                                                                {STE, 1},
                                                                {AMC, 0},
                                                                {AMA, 0xFF},
                                                                {FPF, u32(GU_PSM_8888)},
                                                                {FBP, 0x44000},
                                                                {FBW, 512}};
    EXPECT_EQ(Tail, WantTail);

    void* Shown;
    int32_t Width, Format;
    sceDisplayGetFrameBuf(&Shown, &Width, &Format, PSP_DISPLAY_SETBUF_NEXTFRAME);
    EXPECT_EQ(Shown, host::VideoMemoryAt(0));
    EXPECT_EQ(Width, 512);
    EXPECT_EQ(Format, PSP_DISPLAY_PIXEL_FORMAT_565);
}

TEST_F(DisplayLists, PrologueColourFollowsTheBrightness)
{
    struct Case
    {
        float Brightness;
        // 1.0 gives 0x80 in each byte, 0.5 gives half of it, and from 2.0 on the value stays at
        // 0xFF. Zero brightness gives 1 and not 0, while a negative one gives 0.
        u32 Color;
    } Cases[] = {{0.0f, 0x01010101}, {1.0f, 0x80808080},  {2.0f, 0xFFFFFFFF},
                 {5.0f, 0xFFFFFFFF}, {-1.0f, 0x00000000}, {0.5f, 0x40404040}};
    for (const Case& C : Cases)
    {
        GBrightnessFactor = C.Brightness;
        EXPECT_EQ(M::PrologueColor(C.Brightness), C.Color) << C.Brightness;
        M::Start();
        std::vector<Decoded> L = Recorded();
        ASSERT_EQ(L[14].Op, AMC);
        ASSERT_EQ(L[15].Op, AMA);
        // The ambient colour is split over two commands, AMC with the low 24 bits and AMA with the
        // alpha, so they are joined again before comparing.
        EXPECT_EQ(L[15].Argument << 24 | L[14].Argument, C.Color) << C.Brightness;
        // Without this the next Start would be ignored and the next case would read the old
        // prologue.
        M::Finish();
    }
}

TEST_F(DisplayLists, OneStateSwitchIsOneReservationAndOneStateCommand)
{
    M::Start();
    const s32 Before = M::m_bytesUsed;
    // Made after Start, so that the prologue's own reservations are not counted.
    host::GeRecorder Recorder;
    M::ReserveCommandBytes(16);
    sceGuEnable(GU_BLEND);
    ASSERT_EQ(Recorder.Reservations.size(), 1u);
    EXPECT_EQ(Recorder.Reservations[0].Bytes, 16u);
    EXPECT_EQ(M::m_bytesUsed, Before + 16);
    std::vector<Decoded> L = Recorded();
    ASSERT_EQ(L.back().Address, Recorder.Reservations[0].WriteAddress) << "the words after the reservation";
    EXPECT_EQ(L.back().Op, ABE);
    EXPECT_EQ(L.back().Argument, 1u);
    // One command word is 4 bytes although 16 were reserved: the count is an upper bound, not the
    // bytes really written.
    EXPECT_EQ(host::GuWriteAddress() - Recorder.Reservations[0].WriteAddress, 4u);
}

TEST_F(DisplayLists, PassingTheBudgetClosesTheListAndStartsTheOther)
{
    M::Start();
    const s32 Full = M::m_currentList;
    u32 Writes = 0;
    while (M::m_currentList == Full)
    {
        M::ReserveCommandBytes(16);
        sceGuEnable(GU_CULL_FACE);
        ++Writes;
        // Keeps a budget that never overflows from looping forever. At 16 bytes a step the limit
        // of 408576 is reached within 25536 steps, well below 30000.
        ASSERT_LT(Writes, 30000u);
    }
    // The count restarts with the request that did not fit, 16, plus 32.
    EXPECT_EQ(M::m_bytesUsed, 16 + 32);
    EXPECT_TRUE(M::m_bDrawingStarted);
    EXPECT_EQ(host::GuDroppedWords(), 0u);

    // The full list was closed and ends; it holds every switch before the overflow.
    DecodedList Old = DecodeList(Ge(M::m_displayLists[Full]));
    ASSERT_TRUE(Old.Complete);
    // The last reservation changed lists before its command was written, so that one switch is
    // missing from the old list.
    EXPECT_EQ(Old.Count(BCE), Writes - 1);
    EXPECT_EQ(Old.Commands[Old.Commands.size() - 2].Op, FINISH);

    // The new list begins with the prologue again, then the switch that overflowed.
    std::vector<Decoded> L = Recorded();
    ASSERT_GT(L.size(), 20u);
    EXPECT_EQ(L[0].Op, STE);
    // The prologue ends with FPF, FBP and FBW, and one BCE follows, which puts FPF fourth from the
    // end.
    EXPECT_EQ(L[L.size() - 4].Op, FPF);
    EXPECT_EQ(L.back().Op, BCE);

    M::Finish();
    M::Start();
    host::GeRecorder Recorder;
    M::m_bytesUsed = M::m_bytesLimit; // exactly at the limit still fits
    M::ReserveCommandBytes(0);
    EXPECT_TRUE(Recorder.Lists.empty());
    M::ReserveCommandBytes(1);
    // One byte past the limit overflows, and the count restarts at 1 + 32. The two recorded lists
    // below are the kick list and the full list it leads to.
    EXPECT_EQ(M::m_bytesUsed, 33);
    EXPECT_EQ(Recorder.Lists.size(), 2u);
}

TEST_F(DisplayLists, StartWhileOpenAndFinishWhileClosedAreIgnored)
{
    M::Start();
    const s32 Current = M::m_currentList;
    const s32 Used = M::m_bytesUsed;
    const s32 Written = sceGuCheckList();
    host::GeRecorder Recorder;
    M::Start();
    EXPECT_EQ(M::m_currentList, Current);
    EXPECT_EQ(M::m_bytesUsed, Used);
    EXPECT_EQ(sceGuCheckList(), Written);
    EXPECT_TRUE(Recorder.Lists.empty());
    // An ignored Start must not wait for the GE either, so no sync is recorded.
    EXPECT_EQ(Recorder.Syncs, 0u);

    M::Finish();
    EXPECT_FALSE(M::m_bDrawingStarted);
    M::Finish();
    EXPECT_FALSE(M::m_bDrawingStarted);
    ScopedThrowingHalt Throwing;
    try
    {
        M::ReserveCommandBytes(16);
        ADD_FAILURE() << "a write with no list open";
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "m_bDrawingStarted");
    }
}

TEST_F(DisplayLists, TermClosesTheListAndTurnsTheDisplayOff)
{
    M::Start();
    // A new frame buffer takes effect at the vertical blank. The first wait puts the frame on
    // display, so that the null read after the second wait comes from Term.
    sceDisplayWaitVblankStart();
    M::Term();
    EXPECT_FALSE(M::m_bDrawingStarted);
    EXPECT_EQ(sceGuCheckList(), 0);
    sceDisplayWaitVblankStart();
    void* Shown;
    int32_t Width, Format;
    sceDisplayGetFrameBuf(&Shown, &Width, &Format, PSP_DISPLAY_SETBUF_IMMEDIATE);
    EXPECT_EQ(Shown, nullptr);
}
} // namespace

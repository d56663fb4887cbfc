// Display registers and the 60 Hz vertical blank on the controllable clock.
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/kernel/psp_kernel.h"

#include <gtest/gtest.h>

namespace
{
// Also the address of offset 0 in video memory; the second buffer below is placed relative to it.
void* const kEdram = reinterpret_cast<void*>(host::kVideoMemoryBase);

struct Shown
{
    void* Top;
    int32_t Width, Format;
};

// Asks for the immediate buffer, the one on screen now. A buffer that waits for the next blank
// does not appear here, which lets the tests tell the two apart.
Shown ShownNow()
{
    Shown S{};
    EXPECT_EQ(sceDisplayGetFrameBuf(&S.Top, &S.Width, &S.Format, PSP_DISPLAY_SETBUF_IMMEDIATE), 0);
    return S;
}

TEST(Display, VerticalBlankComesSixtyTimesASecond)
{
    host::ScopedManualClock Clock(0);
    EXPECT_EQ(sceDisplayGetVcount(), 0u);
    sceDisplayWaitVblankStart();
    // 1000000 / 60 is 16666.67, and the blank falls on the next whole microsecond. The wait itself
    // moves the manual clock, so no real time passes.
    EXPECT_EQ(Clock->NowMicroseconds(), 16667u);
    EXPECT_EQ(sceDisplayGetVcount(), 1u);
    sceDisplayWaitVblankStart();
    EXPECT_EQ(Clock->NowMicroseconds(), 33334u);
    // Sixty steps of 16667 would end at 1000020, after this moment. A count of 60 at exactly one
    // second shows that the rounding does not add up.
    Clock->Advance(1000000 - 33334);
    EXPECT_EQ(sceDisplayGetVcount(), 60u);
    sceDisplayWaitVblankStart(); // exactly on a blank: the next one
    EXPECT_EQ(sceDisplayGetVcount(), 61u);
}

int32_t CountCall(int32_t, int32_t, void* Common)
{
    ++*static_cast<int*>(Common);
    return 0;
}

TEST(Display, TheCallbackWaitRunsPendingCallbacks)
{
    host::ScopedManualClock Clock(0);
    int Calls = 0;
    // The address of Calls travels as the common argument, so the callback must be deleted before
    // Calls goes out of scope.
    SceUID Callback = sceKernelCreateCallback("vblank probe", CountCall, &Calls);
    sceKernelNotifyCallback(Callback, 0);
    sceDisplayWaitVblankStart();
    // Notifying leaves the callback pending, and the plain wait does not run it.
    EXPECT_EQ(Calls, 0);
    sceDisplayWaitVblankStartCB();
    EXPECT_EQ(Calls, 1);
    sceKernelDeleteCallback(Callback);
}

TEST(Display, AFrameBufferForTheNextFrameShowsFromTheNextBlank)
{
    host::ScopedManualClock Clock(0);
    host::ResetDisplay();
    EXPECT_EQ(ShownNow().Top, nullptr) << "off at power-on";
    ASSERT_EQ(sceDisplaySetFrameBuf(kEdram, 512, PSP_DISPLAY_PIXEL_FORMAT_565, PSP_DISPLAY_SETBUF_NEXTFRAME),
              0);
    EXPECT_EQ(ShownNow().Top, nullptr);
    void* Pending;
    int32_t Width, Format;
    sceDisplayGetFrameBuf(&Pending, &Width, &Format, PSP_DISPLAY_SETBUF_NEXTFRAME);
    EXPECT_EQ(Pending, kEdram);
    sceDisplayWaitVblankStart();
    Shown S = ShownNow();
    EXPECT_EQ(S.Top, kEdram);
    EXPECT_EQ(S.Width, 512);
    EXPECT_EQ(S.Format, PSP_DISPLAY_PIXEL_FORMAT_565);

    // 0x44000 bytes are 512 x 272 pixels of two bytes, so this buffer starts right behind the
    // first one.
    void* Draw = static_cast<uint8_t*>(kEdram) + 0x44000;
    ASSERT_EQ(sceDisplaySetFrameBuf(Draw, 512, PSP_DISPLAY_PIXEL_FORMAT_8888, PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    EXPECT_EQ(ShownNow().Top, Draw);
    ASSERT_EQ(sceDisplaySetFrameBuf(nullptr, 0, 0, PSP_DISPLAY_SETBUF_IMMEDIATE), 0);
    EXPECT_EQ(ShownNow().Top, nullptr) << "a null buffer turns the display off";

    EXPECT_EQ(sceDisplaySetFrameBuf(reinterpret_cast<void*>(0x00400000), 512, 0, 0), kSceErrorInvalidPointer);
    // 480 is the visible width, as in the mode set below, yet it is refused as a buffer width.
    EXPECT_EQ(sceDisplaySetFrameBuf(kEdram, 480, 0, 0), kSceErrorInvalidArgument);
    EXPECT_EQ(sceDisplaySetFrameBuf(kEdram, 512, 4, 0), kSceErrorInvalidFormat);
    EXPECT_EQ(sceDisplaySetMode(0, 480, 272), 0);
    EXPECT_EQ(sceDisplaySetMode(1, 480, 272), kSceErrorInvalidMode);
}
} // namespace

// The black frame: the clear's space reserved before it, an overflow that
// starts a new list, and drawing with no list open.
#include "platform/psp/render/black_frame.h"

#include "core/tests/support/fatal_check.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/tests/support/display_list_test.h"

#include <gtest/gtest.h>

namespace
{
using M = PSPDisplayListManager;

// Each test records through the manager's static state, so SetUp resets it and calls Init, and
// tests then call Start themselves, except the one that needs no list open.
class BlackFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetDisplayListTest();
        M::Init();
    }
    void TearDown() override { EndDisplayListTest(); }
    // The list being recorded, decoded up to the write position.
    static host::ge::DecodedList Recorded()
    {
        return host::ge::DecodeList(host::GeAddress(M::m_displayLists[M::m_currentList]),
                                    host::GuWriteAddress());
    }
    // Built with the fixture, before SetUp runs, so it also sees what Init and Start send. Tests
    // clear it just before the call they measure.
    host::GeRecorder Recorder;
};

TEST_F(BlackFrame, TheClearReservesItsBytesAndClearsTheColourToBlack)
{
    M::Start();
    const s32 Before = M::m_bytesUsed;
    Recorder.Clear();
    ClearFrameToBlack();
    ASSERT_EQ(Recorder.Reservations.size(), 1u);
    EXPECT_EQ(Recorder.Reservations[0].Bytes, 416u);
    EXPECT_EQ(M::m_bytesUsed, Before + 416);
    EXPECT_TRUE(Recorder.Lists.empty()) << "room left: the same list";
    const std::vector<host::ge::Decoded> Clears = Recorded().All(host::ge::CLEAR);
    ASSERT_EQ(Clears.size(), 2u);
    // The clear is a pair of CLEAR commands: the first turns clear mode on with its low bit and
    // names the buffers, the second turns it off with 0.
    EXPECT_EQ(Clears[0].Argument, u32(GU_COLOR_BUFFER_BIT) << 8 | 1u) << "the colour buffer alone";
    EXPECT_EQ(Clears[1].Argument, 0u);
}

TEST_F(BlackFrame, AnOverflowStartsANewListCountingItsHeaderAndTheClear)
{
    M::Start();
    // Only 100 bytes are left, so the 416 the clear asks for cannot fit. The count then restarts
    // at the request plus 32: 416 + 32 = 448.
    M::m_bytesUsed = M::m_bytesLimit - 100;
    Recorder.Clear();
    ClearFrameToBlack();
    EXPECT_FALSE(Recorder.Lists.empty()) << "the full list went to the GE";
    EXPECT_EQ(M::m_bytesUsed, 448);
    EXPECT_EQ(Recorded().Count(host::ge::CLEAR), 2u) << "the clear lies whole in the new list";
}

TEST_F(BlackFrame, ClearingWithNoListOpenIsAFatalCheck)
{
    ScopedThrowingHalt Throwing;
    try
    {
        ClearFrameToBlack();
        ADD_FAILURE() << "cleared with no list open";
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "m_bDrawingStarted");
    }
}

} // namespace

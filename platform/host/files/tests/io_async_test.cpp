/*
 * Checks how asynchronous file calls follow a script that sets how long they stay busy and which
 * opens and reads fail or come back short. The fixture activates the disc and places a ten-byte
 * file on it. The tests start a call on a handle, collect its result by polling or waiting, and
 * then start the next one, since a handle carries one call at a time. A handle left open fails the
 * teardown.
 */
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
class ScriptedAsyncFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sceUmdActivate(1, "disc0:"), 0);
        Files.Put("disc0/s.bin", "0123456789");
    }
    void TearDown() override { EXPECT_EQ(host::OpenHandleCount(), 0); }
    // Opens S.BIN and collects the open.
    SceUID Open()
    {
        SceUID Fd = sceIoOpenAsync("disc0:/S.BIN", PSP_O_RDONLY, 0);
        SceInt64 Result = -1;
        // Waiting finishes the call whatever number of polls is scripted, so this helper works
        // under any setting.
        EXPECT_EQ(sceIoWaitAsync(Fd, &Result), 0);
        EXPECT_EQ(Result, Fd);
        return Fd;
    }
    host::ScopedFileRoot Files;
};

TEST_F(ScriptedAsyncFiles, CallsAnswerBusyForTheSetNumberOfPollsAndRefuseASecondCall)
{
    host::AsyncIo::SetPollsUntilDone(2);
    SceUID Fd = Open();
    char Buffer[4] = {};
    ASSERT_EQ(sceIoReadAsync(Fd, Buffer, 4), 0);
    EXPECT_EQ(sceIoLseekAsync(Fd, 0, PSP_SEEK_SET), kSceErrorAsyncBusy);
    EXPECT_EQ(host::AsyncIo::PendingCount(), 1u);
    SceInt64 Result = -1;
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), 1);
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), 1);
    // A busy poll leaves the result untouched, so the starting -1 is still there.
    EXPECT_EQ(Result, -1);
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), 0);
    EXPECT_EQ(Result, 4);
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), kSceErrorNoAsync);

    const host::AsyncIo::Counts Counts = host::AsyncIo::Get();
    EXPECT_EQ(Counts.Opens, 1u);
    EXPECT_EQ(Counts.Reads, 1u);
    // The refused seek is counted under Busy and not as a seek.
    EXPECT_EQ(Counts.Seeks, 0u);
    EXPECT_EQ(Counts.Busy, 1u);
    // Two busy polls, the one that collected the read and the one that found nothing pending.
    EXPECT_EQ(Counts.Polls, 4u);
    EXPECT_EQ(Counts.Waits, 1u);
    EXPECT_EQ(sceIoClose(Fd), 0);
}

TEST_F(ScriptedAsyncFiles, ShortAndFailedReadsApplyToTheNextReadsInOrder)
{
    host::AsyncIo::ShortenReads(1, 3);
    host::AsyncIo::FailReads(1, kSceErrorIo);
    SceUID Fd = Open();
    char Buffer[8] = {};
    SceInt64 Result = 0;
    // A failure is taken before a short read; neither moves the file on.
    ASSERT_EQ(sceIoReadAsync(Fd, Buffer, 8), 0);
    ASSERT_EQ(sceIoWaitAsync(Fd, &Result), 0);
    EXPECT_EQ(Result, kSceErrorIo);
    ASSERT_EQ(sceIoReadAsync(Fd, Buffer, 8), 0);
    ASSERT_EQ(sceIoWaitAsync(Fd, &Result), 0);
    EXPECT_EQ(Result, 3);
    EXPECT_EQ(std::string(Buffer, 3), "012");
    ASSERT_EQ(sceIoReadAsync(Fd, Buffer, 8), 0);
    ASSERT_EQ(sceIoWaitAsync(Fd, &Result), 0);
    // Ten bytes less the three of the shortened read leave seven, although eight were asked for.
    EXPECT_EQ(Result, 7);
    EXPECT_EQ(std::string(Buffer, 7), "3456789");
    EXPECT_EQ(sceIoClose(Fd), 0);
}

TEST_F(ScriptedAsyncFiles, AFailedOpenHandsOutAHandleThatOnlyCarriesTheError)
{
    host::AsyncIo::FailOpens(1, kSceErrorNoSuchFile);
    SceUID Fd = sceIoOpenAsync("disc0:/S.BIN", PSP_O_RDONLY, 0);
    ASSERT_GT(Fd, 0);
    char Buffer[4];
    EXPECT_EQ(sceIoReadAsync(Fd, Buffer, 4), kSceErrorBadFileDescriptor);
    SceInt64 Result = 0;
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), 0);
    EXPECT_EQ(Result, kSceErrorNoSuchFile);
    // Collecting the error also ends the handle, so the test closes nothing and the teardown still
    // finds none open.
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), kSceErrorBadFileDescriptor);
    // The next open is not scripted.
    SceUID Good = Open();
    EXPECT_EQ(sceIoClose(Good), 0);
}

TEST_F(ScriptedAsyncFiles, ANewFileRootPutsTheScriptBack)
{
    host::AsyncIo::SetPollsUntilDone(5);
    host::AsyncIo::FailReads(3);
    {
        host::ScopedFileRoot Other;
    }
    Files.Put("disc0/s.bin", "0123456789");
    // The inner root has replaced this one, so the fixture's folder is set again by hand.
    host::SetFileRoot(Files.Path());
    ASSERT_EQ(sceUmdActivate(1, "disc0:"), 0);
    SceUID Fd = Open();
    char Buffer[4];
    ASSERT_EQ(sceIoReadAsync(Fd, Buffer, 4), 0);
    SceInt64 Result = 0;
    // Had the old script survived, this poll would still be busy and the read would end in an
    // error.
    EXPECT_EQ(sceIoPollAsync(Fd, &Result), 0);
    EXPECT_EQ(Result, 4);
    EXPECT_EQ(host::AsyncIo::Get().Opens, 1u);
    EXPECT_EQ(sceIoClose(Fd), 0);
}
} // namespace

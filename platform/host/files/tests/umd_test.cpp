/*
 * Runs the emulated UMD drive through the sceUmd and sceIo calls and checks the status bits, error
 * codes and clock times that come back. The fixture supplies a ten-byte file on disc0, and the
 * tests change the drive through host::DiscDrive: taking the disc out, delaying readiness or
 * making reads fail. A file opens only with the disc in, the drive activated and any spin-up over,
 * and each missing condition has its own error code. The clock starts at 1000 microseconds and
 * waits move it on, so expected times are 1000 plus the time waited.
 */
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace
{
// A disc holding one file, a drive that starts as after power-on (disc in,
// not activated) and a manual clock, so every wait is instant.
class DiscDriveScript : public testing::Test
{
protected:
    void SetUp() override { Files.Put("disc0/PSP_GAME/DATA.BIN", "0123456789"); }
    // The case differs from the path given to Files.Put, so each successful open also shows that
    // the lookup ignores case.
    static constexpr const char* kFile = "disc0:/psp_game/data.bin";
    host::ScopedManualClock Clock{1000};
    host::ScopedFileRoot Files;
};

TEST_F(DiscDriveScript, DiscOpensOnlyOnceActivated)
{
    EXPECT_EQ(sceUmdCheckMedium(), 1);
    EXPECT_EQ(sceUmdGetDriveStat(), PSP_UMD_PRESENT);
    // The disc is present but not activated, which gives a different error from an empty drive
    // (kSceErrorUmdNoDisc) or one still spinning up (kSceErrorUmdNotReady).
    EXPECT_EQ(sceIoOpen(kFile, PSP_O_RDONLY, 0), kSceErrorNoDevice);
    EXPECT_EQ(sceUmdActivate(1, "host0:"), kSceErrorInvalidArgument);
    EXPECT_EQ(sceUmdActivate(1, "DISC0:"), 0);
    EXPECT_EQ(sceUmdWaitDriveStat(PSP_UMD_READY), 0);
    EXPECT_EQ(sceUmdGetDriveStat(), PSP_UMD_PRESENT | PSP_UMD_INITED | PSP_UMD_READY);
    SceUID Fd = sceIoOpen(kFile, PSP_O_RDONLY, 0);
    EXPECT_GE(Fd, 0);
    EXPECT_EQ(sceIoClose(Fd), 0);
}

TEST_F(DiscDriveScript, RemovalInvalidatesHandlesUntilReinsertedAndActivated)
{
    ASSERT_EQ(sceUmdActivate(1, "disc0:"), 0);
    SceUID Old = sceIoOpen(kFile, PSP_O_RDONLY, 0);
    ASSERT_GE(Old, 0);
    char Buffer[4];
    EXPECT_EQ(sceIoRead(Old, Buffer, 4), 4);

    // The clock reads 1000 here, so the disc is due back at 501000.
    host::DiscDrive::RemoveFor(500000);
    EXPECT_EQ(sceUmdCheckMedium(), 0);
    EXPECT_EQ(sceUmdGetDriveStat(), PSP_UMD_NOT_PRESENT);
    EXPECT_EQ(sceIoRead(Old, Buffer, 4), kSceErrorBadFileDescriptor);
    EXPECT_EQ(sceIoOpen(kFile, PSP_O_RDONLY, 0), kSceErrorUmdNoDisc);
    EXPECT_EQ(sceUmdActivate(1, "disc0:"), kSceErrorUmdNoDisc);
    // The limit of 100000 ends before the disc returns, so the wait times out with the clock at
    // 1000 + 100000 = 101000.
    EXPECT_EQ(sceUmdWaitDriveStatWithTimer(PSP_UMD_PRESENT, 100000), kSceErrorWaitTimeout);
    EXPECT_EQ(Clock->NowMicroseconds(), 101000u);

    // Waiting for the disc moves the clock on to the re-insertion.
    EXPECT_EQ(sceUmdWaitDriveStat(PSP_UMD_PRESENT), 0);
    // The bounds allow the wait to notice the disc up to 2000 microseconds after its return at
    // 501000, so the test does not depend on an exact polling step.
    EXPECT_GE(Clock->NowMicroseconds(), 501000u);
    EXPECT_LT(Clock->NowMicroseconds(), 503000u);
    // PSP_UMD_INITED is gone and PSP_UMD_CHANGED is set: a returned disc needs a new activation
    // before files open again.
    EXPECT_EQ(sceUmdGetDriveStat(), PSP_UMD_PRESENT | PSP_UMD_CHANGED);
    EXPECT_EQ(sceIoOpen(kFile, PSP_O_RDONLY, 0), kSceErrorNoDevice);

    ASSERT_EQ(sceUmdActivate(1, "disc0:"), 0);
    SceUID New = sceIoOpen(kFile, PSP_O_RDONLY, 0);
    ASSERT_GE(New, 0);
    EXPECT_EQ(sceIoRead(New, Buffer, 4), 4);
    EXPECT_EQ(std::string(Buffer, 4), "0123");
    EXPECT_EQ(sceIoRead(Old, Buffer, 4), kSceErrorBadFileDescriptor); // stays stale
    // A stale handle can no longer read, but closing it still succeeds.
    EXPECT_EQ(sceIoClose(Old), 0);
    EXPECT_EQ(sceIoClose(New), 0);
}

TEST_F(DiscDriveScript, SpinUpDelaysTheReadableState)
{
    // Set before activation, which starts the spin-up: ready comes at 1000 + 200000 = 201000. The
    // timed wait below uses up the first 100000 and the untimed one the rest.
    host::DiscDrive::SetSpinUp(200000);
    ASSERT_EQ(sceUmdActivate(1, "disc0:"), 0);
    EXPECT_EQ(sceUmdGetDriveStat(), PSP_UMD_PRESENT | PSP_UMD_INITING);
    EXPECT_EQ(sceIoOpen(kFile, PSP_O_RDONLY, 0), kSceErrorUmdNotReady);
    EXPECT_EQ(sceUmdWaitDriveStatWithTimer(PSP_UMD_READY, 100000), kSceErrorWaitTimeout);
    EXPECT_EQ(sceUmdWaitDriveStat(PSP_UMD_READY), 0);
    EXPECT_EQ(Clock->NowMicroseconds(), 201000u);
    SceUID Fd = sceIoOpen(kFile, PSP_O_RDONLY, 0);
    EXPECT_GE(Fd, 0);
    sceIoClose(Fd);
}

TEST_F(DiscDriveScript, TransientReadErrorsFailThenTheSameReadSucceeds)
{
    ASSERT_EQ(sceUmdActivate(1, "disc0:"), 0);
    SceUID Fd = sceIoOpen(kFile, PSP_O_RDONLY, 0);
    ASSERT_GE(Fd, 0);
    // The count covers the next two reads; the third one goes through.
    host::DiscDrive::FailReads(2, int32_t(0x80220081));
    char Buffer[10];
    EXPECT_EQ(sceIoRead(Fd, Buffer, 10), int32_t(0x80220081));
    EXPECT_EQ(sceUmdGetErrorStat(), int32_t(0x80220081));
    EXPECT_EQ(sceIoRead(Fd, Buffer, 10), int32_t(0x80220081));
    EXPECT_EQ(sceIoRead(Fd, Buffer, 10), 10); // failed reads did not move the handle
    EXPECT_EQ(std::string(Buffer, 10), "0123456789");
    sceIoClose(Fd);
}

TEST_F(DiscDriveScript, WaitingForADiscThatNeverComesEnds)
{
    host::DiscDrive::Remove();
    EXPECT_EQ(sceUmdWaitDriveStat(PSP_UMD_PRESENT), kSceErrorWaitTimeout);
    // Even a wait without a timer is bounded, so a disc that stays out ends in a timeout instead
    // of a hang.
    EXPECT_EQ(Clock->NowMicroseconds(), 1000u + kUmdLongestWaitMicroseconds);
    host::DiscDrive::Insert();
    EXPECT_EQ(sceUmdCheckMedium(), 1);
}
} // namespace

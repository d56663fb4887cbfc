// The streaming loader: its states through the arena's lock and unlock and
// the power callback, the 1 KB steps that refill both pools from the ".dsl"
// archive, a suspend in the middle of a recovery, and the fatal checks.
#include "core/io/archive.h"
#include "core/memory/memory_stack.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/launcher/streaming_loader.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/tests/support/display_list_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Neither size is a multiple of 1024, so both parts end in a short step: 2500 is 1024 + 1024 +
// 452, and 1100 is 1024 + 76.
constexpr u32 kPoolBytes = 2500;    // three steps
constexpr u32 kTextureBytes = 1100; // two steps

// The sound hooks are set to lambdas that capture nothing, so their calls are recorded in globals,
// which SetUp clears for each test.
std::vector<s32> GLoadingCalls;
std::vector<s32> GMuteCalls;

u8 PoolByte(u32 I)
{
    return u8(I * 7 + 3);
}
u8 TextureByte(u32 I)
{
    return u8(I * 13 + 5);
}

class StreamingLoaderTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        ResetDisplayListTest();
        PSPDisplayListManager::Init();
        host::ResetPowerCallbacks();
        InstallVolatileArena();
        GConsoleSuspended = GVolatileReleasedBySuspend = GImageLoading = 0;
        GSoundExternalLoading = [](s32 Loading) { GLoadingCalls.push_back(Loading); };
        GSoundOutputMute = [](s32 Muted) { GMuteCalls.push_back(Muted); };
        GLoadingCalls.clear();
        GMuteCalls.clear();
        // The archive: a skipped word and each part behind one more word.
        TArray<u8> Bytes;
        // Resulting layout: the first size at offset 0, the pool bytes from 4, the second size at
        // 2504 and the texture bytes from 2508 up to 3608.
        FArrayWriter W(Bytes);
        u32 Size = kPoolBytes;
        W << Size;
        for (u32 I = 0; I < kPoolBytes; ++I)
        {
            u8 B = PoolByte(I);
            W << B;
        }
        Size = kTextureBytes;
        W << Size;
        for (u32 I = 0; I < kTextureBytes; ++I)
        {
            u8 B = TextureByte(I);
            W << B;
        }
        Files.Files["Map.dsl"] = std::vector<u8>(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
        // The loaded display lists as the loader finds them: their sizes.
        Lists = PSPRenderOfflineDisplayList::CreateForRecording();
        Lists->IndexAndVertexSize = kPoolBytes;
        Lists->TextureSize = kTextureBytes;
        Loader = StreamingLoader::GetInstance();
        Loader->SetFileManager(&Files);
        Loader->SetArchiveName("Map.dsl");
        // The engine's cache, which a recovery sets up again.
        GCache.Init(8192, 32);
        // Unlocked, as before the launcher's first lock.
        qelVolatileRelease();
    }
    void TearDown() override
    {
        PowerCallback_UnregisterAll();
        sceKernelDeleteCallback(GPowerCallbackId);
        GSoundExternalLoading = nullptr;
        GSoundOutputMute = nullptr;
        GConsoleSuspended = 0;
        delete Loader;
        // The singleton's pointer must go too, or the next test would get the deleted loader from
        // GetInstance.
        StreamingLoader::Forget();
        GCache.Exit(false);
        PSPRenderOfflineDisplayList::DestroySingleton();
        EndDisplayListTest();
        GVolatileLock = &qelVolatileTakeKernelMemory;
        ObjectSystemTest::TearDown();
    }
    // Steps until the loader leaves Recovering; the number of steps.
    int StepToEnd()
    {
        // The step that leaves Recovering ends the loop uncounted, hence the + 1 below: three
        // steps that stay and one that leaves give 4. A loader that never leaves gives 101 instead
        // of an endless loop.
        int Steps = 0;
        while (Loader->Step() == SLS_Recovering && Steps < 100)
            ++Steps;
        return Steps + 1;
    }
    bool PoolsHoldTheArchive() const
    {
        for (u32 I = 0; I < kPoolBytes; ++I)
            if (Lists->IndexAndVertexBase[I] != PoolByte(I)) return false;
        for (u32 I = 0; I < kTextureBytes; ++I)
            if (Lists->TextureBase[I] != TextureByte(I)) return false;
        return true;
    }

    FMemoryFileManager Files;
    PSPRenderOfflineDisplayList* Lists = nullptr;
    StreamingLoader* Loader = nullptr;
};

TEST_F(StreamingLoaderTest, DisabledLoaderDoesNothingAndNeverBlocks)
{
    EXPECT_EQ(GStreamingLoader, nullptr);
    EXPECT_EQ(Loader->Step(), 0);
    Loader->Start();
    // On an enabled loader, Stop from Started is a fatal check; here it has to return without
    // effect.
    Loader->Stop(true);
    EXPECT_EQ(Loader->GetState(), SLS_Started);
}

// The lock itself moves the loader on. From Started it leads to Idle with no file opened; a lock
// after an unlock and DelayRecovering starts a recovery, as the next test shows.
TEST_F(StreamingLoaderTest, FirstLockAfterStartUpGoesIdleWithoutReading)
{
    Loader->Enable();
    EXPECT_EQ(GStreamingLoader, Loader);
    Files.Files.clear(); // nothing may be read
    ASSERT_EQ(qelVolatileLock(), 0);
    EXPECT_EQ(Loader->GetState(), SLS_Idle);
    EXPECT_EQ(Loader->m_readingArchiveFile, nullptr);
    EXPECT_EQ(Loader->Step(), SLS_Idle);
    // DelayRecover in Idle changes nothing.
    Loader->DelayRecovering();
    EXPECT_EQ(Loader->GetState(), SLS_Idle);
}

TEST_F(StreamingLoaderTest, DialogUnlockThenRelockRecoversBothPoolsOneKilobyteAStep)
{
    Loader->Enable();
    ASSERT_EQ(qelVolatileLock(), 0);
    ASSERT_EQ(qelVolatileUnlock(false), 1);
    EXPECT_EQ(Loader->GetState(), SLS_Stopped);
    EXPECT_EQ(GLoadingCalls, std::vector<s32>{1});
    Loader->DelayRecovering();
    EXPECT_EQ(Loader->GetState(), SLS_DelayRecovering);
    // Cleared so that the test can tell that the recovery switches link-list mode on and puts the
    // old value back at its end.
    GUseLinkList = 0;
    ASSERT_EQ(qelVolatileLock(), 0);
    EXPECT_EQ(Loader->GetState(), SLS_Recovering);
    EXPECT_EQ(GUseLinkList, 1);
    EXPECT_TRUE(qelVolatileContains(Lists->IndexAndVertexBase));
    EXPECT_TRUE(qelVolatileContains(Lists->TextureBase));

    EXPECT_EQ(Loader->Step(), SLS_Recovering);
    EXPECT_EQ(Loader->m_amountOfDataToBeRead, s32(kPoolBytes - 1024));
    // The first step left 1476 bytes. The second leaves 452, the third ends the first part, the
    // fourth reads 1024 texture bytes, and the fifth reads the last 76 and goes Idle.
    EXPECT_EQ(StepToEnd(), 4) << "two more for the first part, two for the second";
    EXPECT_EQ(Loader->GetState(), SLS_Idle);
    EXPECT_TRUE(PoolsHoldTheArchive());
    EXPECT_EQ(Loader->m_readingArchiveFile, nullptr);
    EXPECT_EQ(GUseLinkList, 0);
    EXPECT_EQ(GLoadingCalls, (std::vector<s32>{1, 0}));
    EXPECT_EQ(GMuteCalls, std::vector<s32>{0});
}

TEST_F(StreamingLoaderTest, SuspendDuringRecoveryRereadsFromTheStart)
{
    ASSERT_EQ(PowerCallback_RegisterPowerCallback(), 0);
    Loader->Enable();
    ASSERT_EQ(qelVolatileLock(), 0);
    ASSERT_EQ(qelVolatileUnlock(false), 1);
    Loader->DelayRecovering();
    ASSERT_EQ(qelVolatileLock(), 0);
    // Two steps read 2048 of the 2500 bytes, so the suspend comes with the file open and the first
    // part incomplete.
    EXPECT_EQ(Loader->Step(), SLS_Recovering);
    EXPECT_EQ(Loader->Step(), SLS_Recovering);
    ASSERT_NE(Loader->m_readingArchiveFile, nullptr);

    // The suspend gives the memory back with the halt argument.
    ASSERT_EQ(host::SendPowerEvent(PSP_POWER_CB_SUSPENDING), 1);
    // A power event only notifies the callback; its handler runs on this thread inside
    // sceKernelCheckCallback, so the new state can be compared only after that call.
    sceKernelCheckCallback();
    EXPECT_EQ(Loader->GetState(), SLS_StoppedHalted);
    EXPECT_EQ(Loader->m_readingArchiveFile, nullptr);
    EXPECT_EQ(Loader->m_amountOfDataToBeRead, 0);
    EXPECT_EQ(Loader->Step(), SLS_StoppedHalted);

    // Resume: DelayRecovering, then the relock starts over.
    ASSERT_EQ(host::SendPowerEvent(PSP_POWER_CB_RESUMING), 1);
    sceKernelCheckCallback();
    EXPECT_EQ(Loader->GetState(), SLS_DelayRecovering);
    // RESUMING only marks the recovery as due; the relock that starts it comes with
    // RESUME_COMPLETE.
    ASSERT_EQ(host::SendPowerEvent(PSP_POWER_CB_RESUME_COMPLETE), 1);
    sceKernelCheckCallback();
    EXPECT_EQ(Loader->GetState(), SLS_Recovering);
    // Clearing the pool removes the bytes read before the suspend, which would otherwise let the
    // check of byte 0 pass without a new read.
    std::memset(Lists->IndexAndVertexBase, 0, kPoolBytes);
    EXPECT_EQ(Loader->Step(), SLS_Recovering);
    EXPECT_EQ(Lists->IndexAndVertexBase[0], PoolByte(0)) << "read again from offset 4";
    // With the step above this makes five, as many as an undisturbed recovery: the two steps
    // before the suspend count for nothing.
    EXPECT_EQ(StepToEnd(), 4);
    EXPECT_TRUE(PoolsHoldTheArchive());
}

TEST_F(StreamingLoaderTest, StateRulesAreFatalChecks)
{
    ScopedThrowingHalt Halt;
    Loader->Enable();
    // A failed check must leave the state as it was: this Step throws in Started, and the Stop
    // after it is again tried from Started.
    EXPECT_THROW(Loader->Step(), FFatalCheckFailed) << "Step before the first lock";
    EXPECT_THROW(Loader->Stop(false), FFatalCheckFailed) << "Stop from Started";
    ASSERT_EQ(qelVolatileLock(), 0);
    Loader->Stop(false);
    EXPECT_THROW(Loader->Stop(true), FFatalCheckFailed) << "Stop twice";
    Loader->DelayRecovering();
    // Start is called directly here, without a new lock: from DelayRecovering it leads to
    // Recovering, where a second Start is refused.
    Loader->Start();
    EXPECT_THROW(Loader->Start(), FFatalCheckFailed) << "Start while recovering";
    // Stop(false) during recovery gives Stopped.
    Loader->Stop(false);
    EXPECT_EQ(Loader->GetState(), SLS_Stopped);
}
} // namespace

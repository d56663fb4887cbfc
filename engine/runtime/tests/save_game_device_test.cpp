// The save-game request queue: Start and Result pairs, the head request and
// its notification, the slot-index check, the full queue and the quick
// save/load commands.
#include "engine/runtime/devices.h"
#include "engine/runtime/tests/support/fake_engine.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>

namespace
{

// The tests run the save-game request queue by hand. A Start call appends a request of a numbered
// kind, CompleteRequest stands for the device finishing it, and the matching Result call gives out
// what was stored for that kind. Results and Done are indexed by kind, the queue arrays by
// position. Only the head can complete, and the subclass counts the notifications that go with it.
class UCountingSaveDevice : public USaveGameDevice
{
    DECLARE_CLASS(UCountingSaveDevice, USaveGameDevice, 0, Core)
public:
    UCountingSaveDevice() {}
    void RequestChanged() override { Changes++; }
    s32 Changes = 0;
};

class SaveQueueTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Engine = new (Outer(), N("Engine")) UFakeEngine;
        Device = new (Outer(), N("Device")) UCountingSaveDevice;
        Device->Init(Engine);
        // Zeroed after Init, so the tests count only the notifications they cause themselves.
        Device->Changes = 0;
    }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("SaveQueueTests")); }

    UFakeEngine* Engine = nullptr;
    UCountingSaveDevice* Device = nullptr;
};

TEST_F(SaveQueueTest, AfterInitEveryResultAnswersOneWithZero)
{
    USaveGameDevice* D = Device;
    s32 R = 7, Extra = 7, Info = 7;
    u8 Bytes[4] = {};
    TArray<s32> Values;
    TArray<FString> Names;
    FString Text;
    using Call = s32 (*)(USaveGameDevice*, s32&);
    // The lambdas give these calls one signature, so a single loop can check them. The calls with
    // further outputs follow separately.
    const Call Plain[] = {
        [](USaveGameDevice* X, s32& Out) { return X->GetCreateProfileResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetLoadProfileResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetListSaveResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetSaveResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetListLoadResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetListDeleteResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetSizeQueryResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetTextRequestResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetTextRequestResultAgain(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetSlotRequestResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetSlotStatusRequestResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetSlotTextWriteRequestResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetSpareRequestAResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetSpareRequestBResult(Out); },
        [](USaveGameDevice* X, s32& Out) { return X->GetListAllDeleteResult(Out); },
    };
    for (Call C : Plain)
    {
        // Set to 7 before each call, so a 0 afterwards must have been written by that call.
        R = 7;
        EXPECT_EQ(C(D, R), 1);
        EXPECT_EQ(R, 0);
    }
    EXPECT_EQ(D->GetNameListRequestResult(R, Names), 1);
    EXPECT_EQ(D->GetSlotExtraRequestResult(R, Extra), 1);
    EXPECT_EQ(D->GetSlotTextRequestResult(R, &Text), 1);
    EXPECT_EQ(D->GetSlotInfoRequestResult(R, Info, Bytes), 1);
    EXPECT_EQ(D->GetListsRequestResult(R, Values, Names), 1);
    EXPECT_EQ(R, 0);
    EXPECT_EQ(D->QueueCount, 0);
    EXPECT_EQ(D->IsQueueEmpty(), 1);
}

TEST_F(SaveQueueTest, OnlyTheHeadCompletesAndTheNextBecomesHead)
{
    EXPECT_EQ(Device->StartCreateProfile(), 1);
    EXPECT_EQ(Device->StartLoadProfile(), 1);
    EXPECT_EQ(Device->StartListSave(), 1);
    EXPECT_EQ(Device->GetCurrentRequest(), 1);
    // Three requests were queued but only the first changed the head, so there is one
    // notification.
    EXPECT_EQ(Device->Changes, 1);

    s32 R = 7;
    EXPECT_EQ(Device->GetLoadProfileResult(R), 0); // pending: nothing written
    EXPECT_EQ(R, 7);

    // A result is planted for a request that is not yet the head. Completing it out of turn must
    // change neither the queue nor the count.
    Device->Results[2] = 55;
    Device->CompleteRequest(2); // not the head
    EXPECT_EQ(Device->GetCurrentRequest(), 1);
    EXPECT_EQ(Device->QueueCount, 3);
    EXPECT_EQ(Device->Changes, 1);

    Device->Results[1] = -3;
    Device->CompleteRequest(1);
    EXPECT_EQ(Device->GetCurrentRequest(), 2);
    // Becoming the head clears a kind's old result: the 55 planted above is gone before the
    // request is worked on.
    EXPECT_EQ(Device->Results[2], 0);
    EXPECT_EQ(Device->Changes, 2);
    EXPECT_EQ(Device->GetCreateProfileResult(R), 1);
    EXPECT_EQ(R, -3);

    // Completing with an empty queue only notifies.
    Device->CompleteRequest(2);
    Device->CompleteRequest(3);
    const s32 Before = Device->Changes;
    // The queue is already empty here, so the count of requests must stay at 0 and not go below
    // it.
    Device->CompleteRequest(5);
    EXPECT_EQ(Device->Changes, Before + 1);
    EXPECT_EQ(Device->QueueCount, 0);
}

TEST_F(SaveQueueTest, SlotIndexOutsideTheCountQueuesNothing)
{
    // A marker that tells the two outcomes apart: a refused start leaves the 9, an accepted one
    // sets it to 0.
    Device->ExtraResult = 9;
    // Index 1 is refused and 0 accepted below, so the device has a single slot here and the count
    // itself is already out of range.
    EXPECT_EQ(Device->StartSlotExtraRequest(1), 0);
    EXPECT_EQ(Device->StartSlotExtraRequest(-1), 0);
    EXPECT_EQ(Device->StartSlotTextWriteRequest(1, FString("x")), 0);
    EXPECT_EQ(Device->QueueCount, 0);
    EXPECT_EQ(Device->ExtraResult, 9);
    EXPECT_EQ(Device->StartSlotExtraRequest(0), 1);
    EXPECT_EQ(Device->QueueKinds[0], 10);
    EXPECT_EQ(Device->QueueParams[0], 0);
    EXPECT_EQ(Device->ExtraResult, 0);
}

TEST_F(SaveQueueTest, SeventeenthRequestIsRefused)
{
    // Requests of the same kind are not merged; each takes a place of its own until the queue is
    // full.
    for (s32 i = 0; i < SAVE_QUEUE_SIZE; i++)
        EXPECT_EQ(Device->StartSizeQuery(), 1);
    EXPECT_EQ(Device->StartCreateProfile(), 0);
    EXPECT_EQ(Device->StartTextRequest(FString("lost")), 0);
    EXPECT_EQ(Device->QueueCount, SAVE_QUEUE_SIZE);
    // A refused start must not mark its kind as pending, or its Result call would wait for a
    // request that was never queued.
    EXPECT_EQ(Device->Done[1], 1);
    // The text is stored only with an accepted request, so "lost" must not be left behind.
    EXPECT_TRUE(Device->TextParam.Len() == 0);
}

TEST_F(SaveQueueTest, ExtraOutputsMoveOrCopyByResult)
{
    Device->StartNameListRequest();
    // Added after the start, in the place of the device filling the list while it works on the
    // request.
    Device->NameList.AddItem(FString("a"));
    Device->Results[9] = 2;
    Device->CompleteRequest(9);
    TArray<FString> Names;
    s32 R = 0;
    EXPECT_EQ(Device->GetNameListRequestResult(R, Names), 1);
    ASSERT_EQ(Names.Num(), 1);
    // The names are moved out, not copied: the device's own list is empty after the first read.
    EXPECT_EQ(Device->NameList.Num(), 0);

    // Kind 15 stays readable while its result is not negative.
    Device->StartSlotStatusRequest(0);
    Device->Results[15] = 4;
    Device->CompleteRequest(15);
    Device->Done[15] = 1;
    EXPECT_EQ(Device->GetSlotStatusRequestResult(R), 1);
    EXPECT_EQ(R, 4);

    // Kind 12 gives its extra record only for a good result.
    Device->StartSlotInfoRequest(0);
    Device->Results[12] = -1;
    // The 33 must not reach the caller. With a result of -1 the call still answers 1, but Info
    // stays 0.
    Device->SlotInfo = 33;
    Device->CompleteRequest(12);
    s32 Info = 0;
    u8 Bytes[4] = {};
    EXPECT_EQ(Device->GetSlotInfoRequestResult(R, Info, Bytes), 1);
    EXPECT_EQ(Info, 0);
}

TEST_F(SaveQueueTest, QuickSaveAndLoadRunTheEngineCommands)
{
    // Starts at 1 so that the 0 after QuickSave shows the flag was cleared. Otherwise an earlier
    // save would count as this one being done.
    GSaveStateDone = 1;
    Device->QuickSave();
    EXPECT_EQ(GSaveStateDone, 0);
    EXPECT_EQ(Device->QuickSaveDone(), 0);
    Device->QuickLoad();
    ASSERT_EQ(Engine->Commands.size(), 2u);
    EXPECT_EQ(Engine->Commands[0], "SAVEGAME FILENAME=TEST");
    EXPECT_EQ(Engine->Commands[1], "LOADGAME FILENAME=TEST");
    // The fake engine only records its commands, so the test reports the finished save itself.
    GSaveStateDone = 1;
    EXPECT_EQ(Device->QuickSaveDone(), 1);
    // The flag is global, so it is cleared again for the tests that follow.
    GSaveStateDone = 0;
}

} // namespace

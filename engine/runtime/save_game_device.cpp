/*
 * Runs save-device requests one at a time through a first-in, first-out queue. A Start call
 * appends a kind and a parameter; the entry at index 0 is the active one, and RequestChanged is
 * called when it changes. The matching Get call is polled: it returns 0 while the kind's Done flag
 * is clear, then hands out the result and normally retires the request, which makes the next one
 * active. Results and Done are kept per kind, not per queue entry, and Init must run before any of
 * this. Quick save and load bypass the queue and go through engine commands.
 */
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"

#include "core/text/output_device.h"

// Cleared at the start of a quick save or quick load and read by QuickSaveDone; both operations
// share it.
s32 GSaveStateDone = 0;

void USaveGameDevice::Init(UEngine* InEngine)
{
    Engine = InEngine;
    QueueCount = 0;
    for (s32 Kind = 0; Kind < SAVE_REQUEST_KINDS; Kind++)
    {
        Results[Kind] = 0;
        // An idle kind counts as done, so polling before anything was queued returns 1 with result
        // 0 rather than waiting forever.
        Done[Kind] = 1;
    }
}

// Returns 1 when the request is accepted, 0 when the queue is full. Kind indexes Results and Done,
// so it must lie in 0 to SAVE_REQUEST_KINDS - 1.
s32 USaveGameDevice::QueueRequest(s32 Kind, s32 Param)
{
    // The queue holds 16; a request past that is refused rather than
    // written past the arrays.
    if (QueueCount >= SAVE_QUEUE_SIZE) return 0;
    QueueKinds[QueueCount] = Kind;
    QueueParams[QueueCount] = Param;
    QueueCount++;
    Done[Kind] = 0;
    // A count of 1 means the queue was empty, so this request becomes active now. Later ones wait
    // until CompleteRequest brings them to the front.
    if (QueueCount == 1)
    {
        CurrentParam = Param;
        Results[Kind] = 0;
        RequestChanged();
    }
    return 1;
}

void USaveGameDevice::CompleteRequest(s32 Kind)
{
    // With an empty queue, QueueKinds[0] is a leftover, so it must not be compared with Kind.
    if (QueueCount == 0)
    {
        RequestChanged();
        return;
    }
    // Only the active request can be retired. Polling an idle kind while another is active
    // therefore leaves the queue alone.
    if (QueueKinds[0] != Kind) return;
    Done[Kind] = 1;
    QueueCount--;
    // The count is already lowered, so i + 1 stops at the old last entry: with three queued,
    // entries 1 and 2 move to 0 and 1.
    for (s32 i = 0; i < QueueCount; i++)
    {
        QueueKinds[i] = QueueKinds[i + 1];
        QueueParams[i] = QueueParams[i + 1];
    }
    if (QueueCount)
    {
        // The new front entry starts with a clean result and its own parameter. With slots 2 and 5
        // queued, retiring the first sets CurrentParam to 5.
        Results[QueueKinds[0]] = 0;
        CurrentParam = QueueParams[0];
    }
    RequestChanged();
}

// Valid slots are 0 to GetSlotCount() - 1; anything else is refused before it takes a queue place.
s32 USaveGameDevice::StartSlot(s32 Kind, s32 Slot)
{
    if (Slot < 0 || Slot >= GetSlotCount()) return 0;
    return QueueRequest(Kind, Slot);
}

s32 USaveGameDevice::TakeResult(s32 Kind, s32& Result, bool Complete)
{
    if (!Done[Kind]) return 0;
    // Must be read before CompleteRequest, which zeroes this entry if the next request is of the
    // same kind.
    Result = Results[Kind];
    if (Complete) CompleteRequest(Kind);
    return 1;
}

s32 USaveGameDevice::StartCreateProfile()
{
    return QueueRequest(SRK_CreateProfile, 0);
}
s32 USaveGameDevice::GetCreateProfileResult(s32& Result)
{
    return TakeResult(SRK_CreateProfile, Result);
}
s32 USaveGameDevice::StartLoadProfile()
{
    return QueueRequest(SRK_LoadProfile, 0);
}
s32 USaveGameDevice::GetLoadProfileResult(s32& Result)
{
    return TakeResult(SRK_LoadProfile, Result);
}
s32 USaveGameDevice::StartListLoad()
{
    return QueueRequest(SRK_ListLoad, 0);
}
s32 USaveGameDevice::GetListLoadResult(s32& Result)
{
    return TakeResult(SRK_ListLoad, Result);
}
s32 USaveGameDevice::StartListDelete()
{
    return QueueRequest(SRK_ListDelete, 0);
}
s32 USaveGameDevice::GetListDeleteResult(s32& Result)
{
    return TakeResult(SRK_ListDelete, Result);
}
s32 USaveGameDevice::StartListAllDelete()
{
    return QueueRequest(SRK_ListAllDelete, 0);
}
s32 USaveGameDevice::GetListAllDeleteResult(s32& Result)
{
    return TakeResult(SRK_ListAllDelete, Result);
}
s32 USaveGameDevice::StartSizeQuery()
{
    return QueueRequest(SRK_SizeQuery, 0);
}
s32 USaveGameDevice::GetSizeQueryResult(s32& Result)
{
    return TakeResult(SRK_SizeQuery, Result);
}
s32 USaveGameDevice::StartListSave()
{
    return QueueRequest(SRK_ListSave, 0);
}
s32 USaveGameDevice::GetListSaveResult(s32& Result)
{
    return TakeResult(SRK_ListSave, Result);
}
s32 USaveGameDevice::StartSave()
{
    return QueueRequest(SRK_Save, 0);
}
s32 USaveGameDevice::GetSaveResult(s32& Result)
{
    return TakeResult(SRK_Save, Result);
}

s32 USaveGameDevice::StartTextRequest(const FString& Text)
{
    if (!QueueRequest(SRK_TextRequest, 0)) return 0;
    // Stored only after acceptance, so a refused call leaves the earlier text in place.
    TextParam = Text;
    return 1;
}

s32 USaveGameDevice::GetTextRequestResult(s32& Result)
{
    return TakeResult(SRK_TextRequest, Result);
}
s32 USaveGameDevice::StartNameListRequest()
{
    return QueueRequest(SRK_NameListRequest, 0);
}

s32 USaveGameDevice::GetNameListRequestResult(s32& Result, TArray<FString>& Names)
{
    if (!Done[SRK_NameListRequest]) return 0;
    Result = Results[SRK_NameListRequest];
    // The list is handed over whatever the result code, and emptied before the next request
    // becomes active.
    Names = NameList;
    NameList.Empty();
    CompleteRequest(SRK_NameListRequest);
    return 1;
}

s32 USaveGameDevice::StartSlotExtraRequest(s32 Slot)
{
    if (!StartSlot(SRK_SlotExtraRequest, Slot)) return 0;
    ExtraResult = 0;
    return 1;
}

s32 USaveGameDevice::GetSlotExtraRequestResult(s32& Result, s32& Extra)
{
    if (!Done[SRK_SlotExtraRequest]) return 0;
    Result = Results[SRK_SlotExtraRequest];
    Extra = ExtraResult;
    CompleteRequest(SRK_SlotExtraRequest);
    return 1;
}

s32 USaveGameDevice::StartSlotTextRequest(s32 Slot)
{
    return StartSlot(SRK_SlotTextRequest, Slot);
}

s32 USaveGameDevice::GetSlotTextRequestResult(s32& Result, FString* Text)
{
    if (!Done[SRK_SlotTextRequest]) return 0;
    Result = Results[SRK_SlotTextRequest];
    // Text may be null: the request is still retired, but TextValue keeps its content.
    if (Text)
    {
        *Text = TextValue;
        TextValue = FString();
    }
    CompleteRequest(SRK_SlotTextRequest);
    return 1;
}

s32 USaveGameDevice::StartSlotInfoRequest(s32 Slot)
{
    return StartSlot(SRK_SlotInfoRequest, Slot);
}

s32 USaveGameDevice::GetSlotInfoRequestResult(s32& Result, s32& Info, u8 Bytes[4])
{
    if (!Done[SRK_SlotInfoRequest]) return 0;
    Result = Results[SRK_SlotInfoRequest];
    // A negative result leaves Info and Bytes as the caller had them, so check Result before using
    // either.
    if (Result >= 0)
    {
        Info = SlotInfo;
        for (s32 i = 0; i < 4; i++)
            Bytes[i] = SlotInfoBytes[i];
    }
    CompleteRequest(SRK_SlotInfoRequest);
    return 1;
}

s32 USaveGameDevice::StartListsRequest()
{
    return QueueRequest(SRK_ListsRequest, 0);
}

s32 USaveGameDevice::GetListsRequestResult(s32& Result, TArray<s32>& Values, TArray<FString>& Names)
{
    if (!Done[SRK_ListsRequest]) return 0;
    Result = Results[SRK_ListsRequest];
    if (Result >= 0)
    {
        Values = ResultValues;
        Names = ResultNames;
    }
    CompleteRequest(SRK_ListsRequest);
    return 1;
}

s32 USaveGameDevice::StartSlotRequest(s32 Slot)
{
    return StartSlot(SRK_SlotRequest, Slot);
}
s32 USaveGameDevice::GetSlotRequestResult(s32& Result)
{
    return TakeResult(SRK_SlotRequest, Result);
}
s32 USaveGameDevice::StartSlotStatusRequest(s32 Slot)
{
    return StartSlot(SRK_SlotStatusRequest, Slot);
}

s32 USaveGameDevice::GetSlotStatusRequestResult(s32& Result)
{
    if (!Done[SRK_SlotStatusRequest]) return 0;
    Result = Results[SRK_SlotStatusRequest];
    // Only a negative result retires the request here. Otherwise it stays at the front, repeated
    // polls can read it again, and later requests wait until it is completed.
    if (Result < 0) CompleteRequest(SRK_SlotStatusRequest);
    return 1;
}

s32 USaveGameDevice::StartSlotTextWriteRequest(s32 Slot, const FString& Text)
{
    // Repeats the checks of StartSlot and QueueRequest because the text must be stored first:
    // QueueRequest may call RequestChanged at once, and a refused call must not overwrite
    // TextValue.
    if (Slot < 0 || Slot >= GetSlotCount() || QueueCount >= SAVE_QUEUE_SIZE) return 0;
    TextValue = Text;
    return QueueRequest(SRK_SlotTextWriteRequest, Slot);
}

s32 USaveGameDevice::GetSlotTextWriteRequestResult(s32& Result)
{
    return TakeResult(SRK_SlotTextWriteRequest, Result);
}
s32 USaveGameDevice::StartSpareRequestA()
{
    return QueueRequest(SRK_SpareRequestA, 0);
}
s32 USaveGameDevice::GetSpareRequestAResult(s32& Result)
{
    return TakeResult(SRK_SpareRequestA, Result);
}
s32 USaveGameDevice::StartSpareRequestB()
{
    return QueueRequest(SRK_SpareRequestB, 0);
}
s32 USaveGameDevice::GetSpareRequestBResult(s32& Result)
{
    return TakeResult(SRK_SpareRequestB, Result);
}

void USaveGameDevice::QuickSave()
{
    // Cleared before the command runs, so a completion signalled during Exec is not wiped out.
    GSaveStateDone = 0;
    Engine->Exec("SAVEGAME FILENAME=TEST", *GLogDevice, nullptr, 0);
}

void USaveGameDevice::QuickLoad()
{
    GSaveStateDone = 0;
    Engine->Exec("LOADGAME FILENAME=TEST", *GLogDevice, nullptr, 0);
}

s32 USaveGameDevice::QuickSaveDone()
{
    return GSaveStateDone;
}

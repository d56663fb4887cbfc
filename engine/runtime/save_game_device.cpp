#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"

#include "core/text/output_device.h"

s32 GSaveStateDone = 0;

void USaveGameDevice::Init(UEngine* InEngine)
{
    Engine = InEngine;
    QueueCount = 0;
    for (s32 Kind = 0; Kind < SAVE_REQUEST_KINDS; Kind++)
    {
        Results[Kind] = 0;
        Done[Kind] = 1;
    }
}

s32 USaveGameDevice::QueueRequest(s32 Kind, s32 Param)
{
    // The queue holds 16; a request past that is refused rather than
    // written past the arrays.
    if (QueueCount >= SAVE_QUEUE_SIZE) return 0;
    QueueKinds[QueueCount] = Kind;
    QueueParams[QueueCount] = Param;
    QueueCount++;
    Done[Kind] = 0;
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
    if (QueueCount == 0)
    {
        RequestChanged();
        return;
    }
    if (QueueKinds[0] != Kind) return;
    Done[Kind] = 1;
    QueueCount--;
    for (s32 i = 0; i < QueueCount; i++)
    {
        QueueKinds[i] = QueueKinds[i + 1];
        QueueParams[i] = QueueParams[i + 1];
    }
    if (QueueCount)
    {
        Results[QueueKinds[0]] = 0;
        CurrentParam = QueueParams[0];
    }
    RequestChanged();
}

s32 USaveGameDevice::StartSlot(s32 Kind, s32 Slot)
{
    if (Slot < 0 || Slot >= GetSlotCount()) return 0;
    return QueueRequest(Kind, Slot);
}

s32 USaveGameDevice::TakeResult(s32 Kind, s32& Result, bool Complete)
{
    if (!Done[Kind]) return 0;
    Result = Results[Kind];
    if (Complete) CompleteRequest(Kind);
    return 1;
}

s32 USaveGameDevice::StartKind1()
{
    return QueueRequest(1, 0);
}
s32 USaveGameDevice::ResultKind1(s32& Result)
{
    return TakeResult(1, Result);
}
s32 USaveGameDevice::StartKind2()
{
    return QueueRequest(2, 0);
}
s32 USaveGameDevice::ResultKind2(s32& Result)
{
    return TakeResult(2, Result);
}
s32 USaveGameDevice::StartKind5()
{
    return QueueRequest(5, 0);
}
s32 USaveGameDevice::ResultKind5(s32& Result)
{
    return TakeResult(5, Result);
}
s32 USaveGameDevice::StartKind6()
{
    return QueueRequest(6, 0);
}
s32 USaveGameDevice::ResultKind6(s32& Result)
{
    return TakeResult(6, Result);
}
s32 USaveGameDevice::StartKind20()
{
    return QueueRequest(20, 0);
}
s32 USaveGameDevice::ResultKind20(s32& Result)
{
    return TakeResult(20, Result);
}
s32 USaveGameDevice::StartKind7()
{
    return QueueRequest(7, 0);
}
s32 USaveGameDevice::ResultKind7(s32& Result)
{
    return TakeResult(7, Result);
}
s32 USaveGameDevice::StartKind3()
{
    return QueueRequest(3, 0);
}
s32 USaveGameDevice::ResultKind3(s32& Result)
{
    return TakeResult(3, Result);
}
s32 USaveGameDevice::StartKind4()
{
    return QueueRequest(4, 0);
}
s32 USaveGameDevice::ResultKind4(s32& Result)
{
    return TakeResult(4, Result);
}

s32 USaveGameDevice::StartKind8(const FString& Text)
{
    if (!QueueRequest(8, 0)) return 0;
    TextParam = Text;
    return 1;
}

s32 USaveGameDevice::ResultKind8(s32& Result)
{
    return TakeResult(8, Result);
}
s32 USaveGameDevice::StartKind9()
{
    return QueueRequest(9, 0);
}

s32 USaveGameDevice::ResultKind9(s32& Result, TArray<FString>& Names)
{
    if (!Done[9]) return 0;
    Result = Results[9];
    Names = NameList;
    NameList.Empty();
    CompleteRequest(9);
    return 1;
}

s32 USaveGameDevice::StartKind10(s32 Slot)
{
    if (!StartSlot(10, Slot)) return 0;
    ExtraResult = 0;
    return 1;
}

s32 USaveGameDevice::ResultKind10(s32& Result, s32& Extra)
{
    if (!Done[10]) return 0;
    Result = Results[10];
    Extra = ExtraResult;
    CompleteRequest(10);
    return 1;
}

s32 USaveGameDevice::StartKind11(s32 Slot)
{
    return StartSlot(11, Slot);
}

s32 USaveGameDevice::ResultKind11(s32& Result, FString* Text)
{
    if (!Done[11]) return 0;
    Result = Results[11];
    if (Text)
    {
        *Text = TextValue;
        TextValue = FString();
    }
    CompleteRequest(11);
    return 1;
}

s32 USaveGameDevice::StartKind12(s32 Slot)
{
    return StartSlot(12, Slot);
}

s32 USaveGameDevice::ResultKind12(s32& Result, s32& Info, u8 Bytes[4])
{
    if (!Done[12]) return 0;
    Result = Results[12];
    if (Result >= 0)
    {
        Info = SlotInfo;
        for (s32 i = 0; i < 4; i++)
            Bytes[i] = SlotInfoBytes[i];
    }
    CompleteRequest(12);
    return 1;
}

s32 USaveGameDevice::StartKind13()
{
    return QueueRequest(13, 0);
}

s32 USaveGameDevice::ResultKind13(s32& Result, TArray<s32>& Values, TArray<FString>& Names)
{
    if (!Done[13]) return 0;
    Result = Results[13];
    if (Result >= 0)
    {
        Values = ResultValues;
        Names = ResultNames;
    }
    CompleteRequest(13);
    return 1;
}

s32 USaveGameDevice::StartKind14(s32 Slot)
{
    return StartSlot(14, Slot);
}
s32 USaveGameDevice::ResultKind14(s32& Result)
{
    return TakeResult(14, Result);
}
s32 USaveGameDevice::StartKind15(s32 Slot)
{
    return StartSlot(15, Slot);
}

s32 USaveGameDevice::ResultKind15(s32& Result)
{
    if (!Done[15]) return 0;
    Result = Results[15];
    if (Result < 0) CompleteRequest(15);
    return 1;
}

s32 USaveGameDevice::StartKind16(s32 Slot, const FString& Text)
{
    if (Slot < 0 || Slot >= GetSlotCount() || QueueCount >= SAVE_QUEUE_SIZE) return 0;
    TextValue = Text;
    return QueueRequest(16, Slot);
}

s32 USaveGameDevice::ResultKind16(s32& Result)
{
    return TakeResult(16, Result);
}
s32 USaveGameDevice::StartKind17()
{
    return QueueRequest(17, 0);
}
s32 USaveGameDevice::ResultKind17(s32& Result)
{
    return TakeResult(17, Result);
}
s32 USaveGameDevice::StartKind18()
{
    return QueueRequest(18, 0);
}
s32 USaveGameDevice::ResultKind18(s32& Result)
{
    return TakeResult(18, Result);
}

void USaveGameDevice::QuickSave()
{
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

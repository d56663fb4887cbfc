// Test support: a save-game device the test scripts. Requests queue as the
// engine's device queues them; the test serves the head request with the
// result code of its choice (Serve). The memory stick's presence, its room,
// the quick save's done flag and the loaded profile's map are the test's
// to set; every start and quick operation is noted in order.
#pragma once

#include "engine/runtime/devices.h"

#include <string>
#include <vector>

class UScriptedSaveDevice : public USaveGameDevice
{
    DECLARE_CLASS(UScriptedSaveDevice, USaveGameDevice, 0, Core)
public:
    UScriptedSaveDevice() {}

    s32 IsMemoryStickInserted() override { return StickInserted; }
    s32 HasFreeSpace(s32& BytesMissing) override
    {
        BytesMissing = HasRoom ? 0 : 0x60000;
        return HasRoom;
    }
    void GetCurrentMap(FString& Text) override { Text = FString(CurrentMap.c_str()); }
    void GetProfileName(FString& Text) override { Text = FString(ProfileName.c_str()); }
    void ResetUserConfig() override { Resets++; }
    void GetUserConfig() override { UserConfigs++; }
    void QuickSave() override { Quick.push_back("SAVEGAME"); }
    void QuickLoad() override
    {
        Quick.push_back("LOADGAME");
        USaveGameDevice::QuickLoad();
    }
    s32 QuickSaveDone() override { return QuickDone; }
    s32 IsProfileLoaded() override { return ProfileLoaded; }
    s32 GetContinueMap() override { return ContinueMap; }
    s32 GetMaxReplayMap() override { return MaxReplayMap; }
    void RequestChanged() override
    {
        if (!QueueCount) return;
        Started.push_back(QueueKinds[0]);
        StartedParams.push_back(QueueParams[0]);
    }

    // The head request done with Result; false when none waits.
    bool Serve(s32 Result)
    {
        if (QueueCount == 0) return false;
        const s32 Kind = QueueKinds[0];
        Results[Kind] = Result;
        CompleteRequest(Kind);
        return true;
    }

    std::string ProfileName;
    s32 StickInserted = 1;
    s32 HasRoom = 1;
    s32 QuickDone = 0;
    s32 Resets = 0;
    s32 UserConfigs = 0;
    s32 ProfileLoaded = 0;
    s32 ContinueMap = -1;
    s32 MaxReplayMap = -1;
    std::string CurrentMap;
    std::vector<s32> Started;       // request kinds, as each became the head
    std::vector<s32> StartedParams; // their parameters
    std::vector<std::string> Quick;
};

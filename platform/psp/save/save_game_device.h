// The console's save-game device: keeps the one player profile
// (FUserConfig), performs the queued save-game requests against the memory
// stick through the save-data manager, one at a time over several frames,
// and copies the profile to and from the player's in-game profile object.
//
// Costs: one device; each request runs two steps (start the dialog, wait
// for its final status).
#pragma once

#include "engine/runtime/devices.h"
#include "platform/psp/save/save_data_manager.h"

// The player's in-game profile as the device copies it.
struct FPlayerProfileValues
{
    s32 ControllerScheme;
    s32 Difficulty;
    s32 AmbVol;
    s32 VoiceVol;
    s32 MusicVol;
    s32 SfxVol;
    s32 Brightness;
    s32 MapCompleted;
    s32 ReplayLimit;
    s32 ContinueMap;
    s32 TeamSynergy;
    FString Name;
};

// The local player's controller and its profile object, as the device
// reaches them.
class FPlayerProfileAccess
{
public:
    virtual ~FPlayerProfileAccess() = default;
    virtual void Read(FPlayerProfileValues& Values) = 0;
    virtual void Write(const FPlayerProfileValues& Values) = 0;
    // The controller's brightness from its profile.
    virtual void ApplyBrightness() = 0;
    // The script event "ApplyProfileSettings" to the controller.
    virtual void ApplyProfileSettings() = 0;
    // Sets the controller's unlock bits.
    virtual void Unlock(u32 Bits) = 0;
    // The map name of the URL of the level the profile object lives in.
    virtual void GetLevelMap(FString& Map) = 0;
};

// The local player's profile (the active viewport's controller's player
// info), or null when there is none; the framework installs it
// (framework/player/player_profile.h).
extern FPlayerProfileAccess* (*GFindPlayerProfile)();

// The parameter of a kind-4 save (the profile into its own slot, without the
// list) that keeps the profile's current map: the settings' save, made away
// from a mission's end.
constexpr s32 SAVE_ProfileKeepsMap = 1;

// 1 once a real profile's audio and brightness values were applied this run.
extern s32 GProfileSettingsApplied;

class UPSPSaveGameDevice : public USaveGameDevice
{
    DECLARE_CLASS(UPSPSaveGameDevice, USaveGameDevice, CLASS_Config, PSPDrv)
public:
    static constexpr s32 VirtualSlotCount = 95;
    // The profile name string from the record; installs the relaunch's
    // question whether a device exists.
    UPSPSaveGameDevice();
    void DestroyObject() override;                   // 9: also releases the manager
    void TickSubsystem(float DeltaSeconds) override; // 29: the head request's step
    void Init(UEngine* InEngine) override;           // 30

    s32 IsMemoryStickInserted() override; // 31
    // Free space of the last size query (a query runs first when none has):
    // 0x60000 bytes in whole clusters.
    s32 HasFreeSpace(s32& BytesMissing) override;     // 32
    s32 IsProfileLoaded() override;                   // 33
    s32 IsProfileActive() override;                   // 34
    void GetCurrentMap(FString& Text) override;       // 53
    void GetProfileName(FString& Text) override;      // 54
    s32 GetContinueMap() override;                    // 55
    s32 GetMaxReplayMap() override;                   // 56
    void ResetUserConfig() override;                  // 60
    void ClearQuickSaveFlag() override;               // 62
    void SetCurrentMap(const FString& Text) override; // 63: cut at its first "."
    s32 GetQuickSaveFlag() override;                  // 64
    void TransferUserConfig(s32 Direction) override;  // 87
    void QuickSave() override;                        // 88
    s32 QuickSaveDone() override;                     // 90
    void SetUserConfig() override;                    // 91
    void GetUserConfig() override;                    // 92
    void RequestChanged() override { Step = 0; }      // 93
    virtual s32 DeviceSlot94() { return 0; }          // 94

    u8 Step; // 0 before the head request started its dialog, 1 while waiting
    s32 ClearedWord;
    FPSPSaveDataManager* m_oPSPMCMrg;
    FString ProfileNameText;

private:
    FUserConfig& Config() { return *UserConfigPtr; }
    FPSPSaveDataManager* Manager();
    void SetupManager(FPSPSaveDataManager* M);
    // The profile's values reset, the manager set up again, the player's name.
    void ResetRecord(bool ApplyBrightness);
    void Loaded();
    void RunRequest(s32 Kind);
};

// The local player's profile as the save-game device reaches it: the
// framework's player controller of the active viewport and its player
// information, whose fields mirror the profile record. Installed as the
// device's GFindPlayerProfile when the framework is linked. Costs: nothing
// beyond the look-up of the viewport's controller.
#pragma once

#include "platform/psp/save/save_game_device.h"

class AEPlayerController;

class FPlayerInfoProfile final : public FPlayerProfileAccess
{
public:
    explicit FPlayerInfoProfile(AEPlayerController* InController) : Controller(InController) {}
    void Read(FPlayerProfileValues& Values) override;
    void Write(const FPlayerProfileValues& Values) override;
    void ApplyBrightness() override;
    void ApplyProfileSettings() override;
    // Into the unlock word of the controller's second command object, when
    // it has one.
    void Unlock(u32 Bits) override;
    void GetLevelMap(FString& Map) override;

    AEPlayerController* Controller;
};

// The local player: the engine client's active viewport's actor, when it is
// a framework player controller with player information; null otherwise.
// The menus' player, the profile's load and its save all take this one.
AEPlayerController* FindLocalPlayerController();
// The local player's profile (FindLocalPlayerController's). One access
// object, retargeted at each call.
FPlayerProfileAccess* FindLocalPlayerProfile();

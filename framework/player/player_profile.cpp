/*
 * Moves the profile values between the save-game device's record and the player information of the
 * active viewport's controller. FindLocalPlayerProfile looks the controller up, points the one
 * shared access object at it and returns that object, and the other methods work through the
 * pointer. The next look-up retargets every pointer handed out before. Two initialisers run as the
 * program loads: one installs the look-up for the device, the other has the pointer cleared at a
 * soft restart.
 */
#include "framework/player/player_profile.h"

#include "core/core_startup.h"

#include "engine/actor/actor_events.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"

// Controller and PlayerInfo are used unchecked: FindLocalPlayerController passes on a controller
// only when it has both.
void FPlayerInfoProfile::Read(FPlayerProfileValues& Values)
{
    const AEPlayerInfo& Info = *Controller->PlayerInfo;
    Values.ControllerScheme = Info.ControllerScheme;
    Values.Difficulty = Info.Difficulty;
    Values.AmbVol = Info.iAmbVol;
    Values.VoiceVol = Info.iVoiceVol;
    Values.MusicVol = Info.iMusicVol;
    Values.SfxVol = Info.iSfxVol;
    Values.Brightness = Info.BrightnessSetting;
    Values.MapCompleted = Info.MapCompleted;
    // The campaign counters' mirror (the controller's two setters write it).
    Values.ReplayLimit = Info.PlayerInfoValueA;
    Values.ContinueMap = Info.PlayerInfoValueB;
    Values.TeamSynergy = Info.TeamSynergy;
    Values.Name = Info.PlayerName;
}

// Only stores the fields. A new brightness takes effect through ApplyBrightness, which is a
// separate call.
void FPlayerInfoProfile::Write(const FPlayerProfileValues& Values)
{
    AEPlayerInfo& Info = *Controller->PlayerInfo;
    Info.ControllerScheme = Values.ControllerScheme;
    Info.Difficulty = Values.Difficulty;
    Info.iAmbVol = Values.AmbVol;
    Info.iVoiceVol = Values.VoiceVol;
    Info.iMusicVol = Values.MusicVol;
    Info.iSfxVol = Values.SfxVol;
    Info.BrightnessSetting = Values.Brightness;
    Info.MapCompleted = Values.MapCompleted;
    Info.PlayerInfoValueA = Values.ReplayLimit;
    Info.PlayerInfoValueB = Values.ContinueMap;
    Info.TeamSynergy = Values.TeamSynergy;
    Info.PlayerName = Values.Name;
}

void FPlayerInfoProfile::ApplyBrightness()
{
    Controller->ApplyBrightness();
}

void FPlayerInfoProfile::ApplyProfileSettings()
{
    RaiseNamedEvent(Controller, "ApplyProfileSettings");
}

void FPlayerInfoProfile::Unlock(u32 Bits)
{
    // The unlock word is the first own word of the controller's second
    // command object.
    UObject* Commands =
        GPlayerControllerAccess ? GPlayerControllerAccess->GetCommandObject(Controller, 1) : nullptr;
    // The bits are ORed in, so an unlock adds to earlier ones and clears none: 0x1 followed by 0x4
    // leaves 0x5. Without a second command object the request is dropped.
    if (Commands) *reinterpret_cast<u32*>(reinterpret_cast<u8*>(Commands) + sizeof(UObject)) |= Bits;
}

void FPlayerInfoProfile::GetLevelMap(FString& Map)
{
    Map = Controller->Level ? Controller->Level->URL.Map : FString("");
}

AEPlayerController* FindLocalPlayerController()
{
    UClient* Client = GGameEngine ? GGameEngine->Client : nullptr;
    UViewport* Viewport = Client ? Client->GetActiveViewport() : nullptr;
    AEPlayerController* Controller =
        Viewport && Viewport->Actor ? AEPlayerController::CastObject(Viewport->Actor) : nullptr;
    // A controller without player information counts as no player, which is what lets Read and
    // Write skip the test.
    return Controller && Controller->PlayerInfo ? Controller : nullptr;
}

namespace
{
// The access names the controller last asked for, an actor of the heap a
// soft restart rebuilds.
FPlayerInfoProfile GLocalProfileAccess(nullptr);
const bool GLocalProfileAccessForgotten =
    (appForgetAtRestart([] { GLocalProfileAccess.Controller = nullptr; }), true);
} // namespace

FPlayerProfileAccess* FindLocalPlayerProfile()
{
    AEPlayerController* Controller = FindLocalPlayerController();
    if (!Controller) return nullptr;
    // Set on each call, since the viewport's actor may have changed since the last one.
    GLocalProfileAccess.Controller = Controller;
    return &GLocalProfileAccess;
}

namespace
{
// The framework fills the save-game device's stand-in as it is linked.
const bool GPlayerProfileInstalled = (GFindPlayerProfile = &FindLocalPlayerProfile, true);
} // namespace

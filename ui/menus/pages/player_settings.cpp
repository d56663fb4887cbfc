/*
 * Hands out pointers into the live player objects instead of copies, so a write through them
 * changes the setting at once; they last no longer than those objects.
 */
#include "ui/menus/pages/player_settings.h"

#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"
#include "ui/menus/ui_manager.h"

PlayerSettings FindPlayerSettings(APlayerController* Player)
{
    AEPlayerController* Framework = AEPlayerController::CastObject(Player);
    AEPlayerInfo* Info = Framework ? Framework->PlayerInfo : nullptr;
    // Info is reached through Framework, so this one test covers both; the result has all six
    // pointers or none.
    if (!Info) return {};
    PlayerSettings Out;
    Out.ControlOptions = &Info->ControllerScheme;
    Out.ControlFlags = &Framework->PlayerFlags;
    Out.VoiceVolume = &Info->iVoiceVol;
    Out.MusicVolume = &Info->iMusicVol;
    Out.SfxVolume = &Info->iSfxVol;
    Out.Brightness = &Info->BrightnessSetting;
    return Out;
}

PlayerSettings FindLocalPlayerSettings()
{
    return FindPlayerSettings(g_UiManager ? g_UiManager->PlayerActor : nullptr);
}

#include "ui/menus/pages/player_settings.h"

#include "ui/menus/ui_manager.h"

PlayerSettings (*GFindPlayerSettings)(APlayerController* Player) = nullptr;

PlayerSettings FindLocalPlayerSettings()
{
    if (!GFindPlayerSettings || !g_UiManager || !g_UiManager->PlayerActor) return {};
    return GFindPlayerSettings(g_UiManager->PlayerActor);
}

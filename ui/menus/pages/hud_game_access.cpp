#include "ui/menus/pages/hud_game_access.h"

namespace
{
HudGameAccess GDefaultHudGameAccess;
}

HudGameAccess* g_HudGameAccess = &GDefaultHudGameAccess;

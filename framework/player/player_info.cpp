// The framework's data classes: the player info's name construction (its
// strings and those of the other data classes construct empty and free
// themselves with the object, last declared first).
#include "framework/framework_classes.h"
#include "framework/player/player_info.h"

AEPlayerInfo::AEPlayerInfo()
{
    appClearActorNames(this);
    MapLabel = FName(NAME_None);
}

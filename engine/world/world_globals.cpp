#include "engine/world/collision_structure.h"

s32 GUseCollisionHash = 0;
s32 GIsRestoringSavedGame = 0;

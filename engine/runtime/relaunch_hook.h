// The launcher's relaunch as the engine reaches it: the game engine's travel
// and the network device's NETREBOOT both leave the program through it.
#pragma once

#include "core/base/core_types.h"

// Relaunch flag (the next run starts a chapter and clears the travel data),
// map or travel text, the won flag of a travel (0 from the network device;
// the relaunch only traces it), network flag (1 master, 2 joiner, 0 none).
// Installed by the console layer's program entry; control does not come
// back on the console.
extern void (*GRelaunchHook)(bool RelaunchFlag, const char* Map, s32 Won, s32 Network);

// Deletes the game engine's network device, when there is one; the console
// layer's relaunch runs it before the program starts again.
void DestroyEngineNetworkDevice();

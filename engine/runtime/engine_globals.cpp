#include "engine/runtime/devices.h"

#include "core/core_startup.h"
#include "core/memory/heap_leftovers.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/pad_data.h"
#include "engine/runtime/viewport.h"

UGameEngine* GGameEngine = nullptr;
UViewport* GViewports[2] = {};
APlayerController* GPlayerControllers[2] = {};
s32 GLoadingSavedGame = 0;
FPadData GPadData = {0, 0, 128, 128, {}};
// Its time stamp (microseconds) may lie in the engine heap's range of
// addresses: the soft restart's check of statics passes it over.
static const bool GPadDataHoldsNoEngineMemory =
    (appStaticHoldsNoEngineMemory(&GPadData, sizeof(GPadData)), true);
UClient* GClient = nullptr;
s32 GInputEnabled = 1;
s32 GDrawEnabled = 1;
u32 GEngineFlags = 0;
// The client, its viewports and their players are objects of the heap a soft
// restart rebuilds.
static const bool GEngineObjectsForgotten = (appForgetAtRestart(
                                                 []
                                                 {
                                                     GClient = nullptr;
                                                     for (s32 i = 0; i < 2; i++)
                                                     {
                                                         GViewports[i] = nullptr;
                                                         GPlayerControllers[i] = nullptr;
                                                     }
                                                 }),
                                             true);

UNetworkDevice* GNetworkDevice = nullptr;

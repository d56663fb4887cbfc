#include "engine/runtime/engine.h"
#include "engine/runtime/pad_data.h"

UViewport* GViewports[2] = {};
APlayerController* GPlayerControllers[2] = {};
FPadData GPadData = {0, 0, 128, 128, {}};

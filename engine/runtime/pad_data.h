// The program's single pad sample: the viewport reads one buffered record
// into it each frame, and the network game's frame exchange sends and fills
// it. 16 bytes, the console's buffered pad record; sticks run 0-255 with 128
// at rest.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>

struct FPadData
{
    u32 TimeStamp;
    u32 Buttons;
    u8 StickX;
    u8 StickY;
    u8 Reserved[6];
};
static_assert(sizeof(FPadData) == 16 && offsetof(FPadData, StickX) == 8);

extern FPadData GPadData;

// The pictures the save-data dialog shows: the entry icon (144 x 80), the
// new-entry icon (144 x 80) and the background (480 x 272). Plain PNG
// placeholders of the project's own, made once on first use.
#pragma once

#include "core/base/core_types.h"

struct FSaveDataImage
{
    const u8* Data;
    u32 Size;
};

const FSaveDataImage& SaveDataIcon();
const FSaveDataImage& SaveDataNewIcon();
const FSaveDataImage& SaveDataBackground();

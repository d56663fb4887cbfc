// The fuzz targets of the replay program, each entry point under a name of
// its own; the table ends with an entry without a name.
#pragma once

#include <cstddef>
#include <cstdint>

struct FReplayTarget
{
    const char* Name;
    int (*TestOneInput)(const uint8_t* Data, size_t Size);
};

extern const FReplayTarget GReplayTargets[];

// Builds event table files (".ET5"): the 8-byte header {directory size, map
// count}, the packed directory {name length: 16-bit, name, list offset, event
// count} and each map's 8-byte {key, value} records, all little-endian, the
// lists in map order right after the directory.
#pragma once

#include "core/base/core_types.h"

#include <string>
#include <utility>
#include <vector>

struct EventTableMap
{
    std::string Name;
    std::vector<std::pair<u32, u32>> Events; // {key, value}
};

std::vector<u8> BuildEventTable(const std::vector<EventTableMap>& Maps);

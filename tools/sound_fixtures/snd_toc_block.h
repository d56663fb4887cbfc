// Builds the file form of a sound name table (tests, the sample disc): per bucket a little-endian
// entry count, then its 44-byte entries (name zero-padded to 40 bytes, then
// the localised flag).
#pragma once

#include <string>
#include <utility>
#include <vector>

// Each name goes to its bucket (SndToc_Hash); names that do not hash are skipped.
std::string BuildSndTocBlock(const std::vector<std::pair<std::string, bool>>& Names);

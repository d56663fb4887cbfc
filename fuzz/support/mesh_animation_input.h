// The input form of the mesh_animation fuzz target, shared with its seed
// writer: a mode byte (bits 0-1 pick the secondary version, bit 2 replays
// link lists), then, when replaying, a 16-bit little-endian length and that
// many bytes of link-list data, then the stored object (persistent), with
// names as packed indices into MeshAnimationFuzzNames() and no object
// references.
#pragma once

#include "core/text/names.h"

#include <vector>

constexpr s32 kMeshAnimationFuzzVersions[4] = {12, 13, 34, 35};
constexpr u8 kMeshAnimationFuzzReplay = 0x04;

// None first, then the bone, sequence, group and notify names of the seeds.
std::vector<FName> MeshAnimationFuzzNames();

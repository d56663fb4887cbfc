// Test support: a level model built in code and the archives that save and
// load it. The cube room has six wall nodes (inward planes, node 5 a portal
// between zones 0 and 1), one collision hull, two leaves, one vertex stream
// of four corners a wall, a frame record and a byte record. Its node flags
// bits 5-7 and surface flag bit 28 are clear, so a save, load, save round
// trip gives the same bytes.
#pragma once

#include "engine/actor/resource_records.h"
#include "engine/actor/tests/support/record_archives.h"
#include "engine/render/tests/support/test_model.h"

#include <vector>

constexpr s32 kCubeHalf = 100;
// Surfaces 1 and 4 carry polygon sets.
void BuildCubeRoom(UModel& Model);

// Appends a node on Plane with the given children and flags, a polygon of
// VertexCount corners from the vertex pool's end, no coplanar node, no hull
// and no leaves; returns its index.
s32 AddBspNode(UModel& Model, const FPlane& Plane, s32 BackChild, s32 FrontChild, u8 Flags = 0,
               s32 Surface = 0, u8 VertexCount = 4);
// Appends a surface with the plane and flags; returns its index.
s32 AddBspSurface(UModel& Model, const FPlane& Plane, u32 SurfaceFlags = 0);

// Saves the model at a secondary version; Objects are the references the
// stream may name (object reference r > 0 is Objects[r - 1]).
TArray<u8> SaveModel(UModel& Model, s32 SecondaryVersion, const std::vector<UObject*>& Objects = {});
// Loads a stream into Model; returns whether it loaded without error and to its end.
bool LoadModel(TArray<u8>& Bytes, UModel& Model, s32 SecondaryVersion,
               const std::vector<UObject*>& Objects = {});

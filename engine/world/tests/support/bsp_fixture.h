// Test support for the level model's cylinder checks: solid boxes as chains
// of BSP nodes with their collision hulls, a random BSP whose solid leaves
// carry the exact hulls of their regions, and the brute-force sweep that
// clips every hull of such a model on its own.
#pragma once

#include "engine/render/model.h"

#include <vector>

// Appends six nodes (outward faces of the box, each a solid boundary unless
// Flags says otherwise) chained through their back children, the innermost
// leaf solid when the chain is entered from empty space, and a hull of the
// six planes with the box. Returns the first node.
s32 AddSolidBox(UModel& Model, const FVector& Min, const FVector& Max, u8 Flags = 0);
// Appends a hull listing Entries (node index, bit 30 for a flipped plane),
// the −1 and the box; returns its index in the hull table.
s32 AddHull(UModel& Model, const std::vector<s32>& Entries, const FVector& Min, const FVector& Max);

// A random tree inside the cube ±Half: six walls that change nothing, then
// up to Depth levels of splits through the middle of each region, with
// random normals, polygons and node flags. Each node above a solid leaf gets
// the hull of that leaf's region (the region above it when both its sides
// are solid leaves). The model starts outside empty.
void BuildRandomBsp(UModel& Model, u32 Seed, s32 Depth, float Half);

// The swept cylinder clipped against every hull a node of the model names,
// by the sweep's own rules (unscaled cylinder, box faces 0.1 outward, axis
// bevels, no hit from a deep start): the earliest accepted entry time, or 2.
float BruteForceSweep(const UModel& Model, const FVector& Start, const FVector& End, const FVector& Extent);

// Triangle stripification for the skinned-mesh batches: turns an indexed
// triangle list into one stitched triangle strip that draws the same
// triangles with the same winding. Degenerate triangles (two equal corners)
// and repeats of a triangle already taken are dropped. Strips are joined by
// repeating indices (the degenerate triangles the GE skips), with one more
// repeat where needed to keep the winding parity of the next strip.
// Costs: load time only, about linear in the triangle count (an edge map).
#pragma once

#include "core/containers/array.h"

// Fills Strip with the stitched strip of Count triangles (3 x Count indices);
// an input of only dropped triangles gives an empty strip.
void BuildStitchedStrip(const u16* Indices, s32 Count, TArray<u16>& Strip);

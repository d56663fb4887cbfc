// The values the GE's four hardware lights are programmed from: a light
// render record's hardware light (kind, position, direction, colour,
// attenuation, cone), single or as the record list that reaches an actor.
// The actor light set is built from the static-mesh draw's current actor
// render record, its actor and the local player's light.
#pragma once

#include "core/base/core_types.h"
#include "core/math/plane.h"

// The diffuse colour of a point light (GE order, alpha 0xFF): each of the
// first three components times Scale times 255, clamped to a byte.
u32 PSPPointLightColor(const FPlane& Color, float Scale);

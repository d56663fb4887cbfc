// The engine's geometry value types with one include: vectors, rotators,
// planes and spheres, boxes, colours, frames and scales, matrices, quaternions
// and the global math constants. Single precision throughout; nothing here
// allocates or reports an error.
#pragma once

#include "core/math/box.h"
#include "core/math/color.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/math/matrix.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rotator.h"
#include "core/math/vector.h"

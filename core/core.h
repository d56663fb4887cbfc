// Everything of Core with one include: foundation, object model, script VM
// and the engine math types.
#pragma once

#include "core/core_types.h"
#include "core/address_word.h"
#include "core/allocator.h"
#include "core/trace.h"
#include "core/runtime_math.h"

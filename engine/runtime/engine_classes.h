// The engine package's native class registration.
#pragma once

#include "core/base/core_types.h"

// Builds and links every native class of the engine package.
void RegisterEngineClasses();
// The number of classes in the table.
s32 EngineClassCount();

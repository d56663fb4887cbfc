// The engine's containers with one include: dynamic arrays (FArray, TArray,
// SArray), text (FString, the string-buffer pool, the static text ring) and
// the hashed map (TMap).
#pragma once

#include "core/containers/array.h"
#include "core/containers/map.h"
#include "core/containers/string.h"

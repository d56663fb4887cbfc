// A count that moves on whenever a structure's fields may have changed: one
// is loaded, laid out, given a field, has its parameters recounted or its
// code bound, or is destroyed (its address may then name another). What is
// worked out once from a structure's fields and kept aside (the script
// machine's call shapes) holds only while the count it was worked out under
// does.
#pragma once

#include "core/base/core_types.h"

extern u32 GFieldLayoutEpoch;

inline void appFieldLayoutChanged()
{
    GFieldLayoutEpoch++;
}

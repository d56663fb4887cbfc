// Values that render objects record in the link-list stream while a map's
// packages load ("-ml") and replay from it instead of computing them again
// ("-ul"): texture set-up handles, palette handles, glow palette indices,
// polygon point lists. The stream carries no keys, so a replay is right only
// when the same objects load in the same order as when it was recorded.
//
// With GLinkListOrderCheck set (test programs set it) every value is preceded
// in the stream by its running sequence number, and a replay that reads a
// value in another position than it was written fails a fatal check at once,
// so a load-order change fails loudly instead of handing out wrong handles.
#pragma once

#include "core/base/core_types.h"

class FArchive;

extern s32 GLinkListOrderCheck;

namespace LinkListValues
{
// Appends a 4-byte value (byte-reversed under GSwapBytes) to the recorder;
// nothing without one.
void Write(u32 Value);
// Reads the next 4-byte value from the current link-list reader (fatal check
// without one).
u32 Read();
// Starts the order check's counting again (a new stream).
void ResetSequence();
} // namespace LinkListValues

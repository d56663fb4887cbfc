// The script natives of UObject that compute with vectors and rotators, cut
// and compare strings, and act on objects, classes, states, configuration and
// text, with the operand readers they share.
//
// Costs: every native reads its operands into stack temporaries (16-byte
// aligned for vectors); vector and rotator operands are used where the
// operand expression left them and read once all operands are evaluated.
// Only the string natives and the property-text natives allocate (string
// storage, a pool buffer when one is free), and they release every
// temporary before returning.
//
// The natives are members of UObject, declared in
// core/natives/natives_members_objects.inc; their operand readers are in
// core/natives/natives_operands.h.
#pragma once

#include "core/natives/natives_operands.h"

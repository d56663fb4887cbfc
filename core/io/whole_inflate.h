// Whole-buffer decoding of zlib streams whose place and largest size are
// known: block-file blocks and link-list chunks. The decoder is libdeflate,
// which reads the whole input at once and is well ahead of zlib's streamed
// inflate; zlib stays the writer and the streamed reader. Both accept and
// refuse the same input: a stream that is corrupt, truncated, fails its
// checksum or decodes to more than the room given is refused.
//
// Costs: one decoder per thread, allocated on first use (about 32 KB from the
// C library); nothing per call.
#pragma once

#include "core/base/core_types.h"

// Decodes the zlib stream at the start of In (InLength bytes; bytes after the
// stream's end are ignored) into Out, which has room for OutCapacity bytes.
// Returns the decoded length, or -1 when the stream is refused; Out is then
// undefined.
s32 appInflateWhole(const u8* In, s32 InLength, u8* Out, s32 OutCapacity);

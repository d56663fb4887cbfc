// String helpers of the sound engine over 8-bit zero-terminated texts: only
// ASCII letters fold, and bounded copies report what they had to cut.
#pragma once

#include "sound/zuna/base/interface.h"

// Difference of the first characters that differ with 'A'..'Z' folded to
// lower case (or of the terminators); 0 when equal.
s32 SND_fn_lStriCmp(const char* szA, const char* szB);
// Folds 'A'..'Z' in place; returns the text.
char* SND_fn_szToLower(char* szText);
// Bounded copy (pads with zeros); when the source does not fit, reports error
// 8 and terminates at capacity - 1. Capacity 0 does nothing.
void SND_fn_vCopyString(char* szDestination, const char* szSource, u32 ulCapacity);
// Bounded append; nothing when the destination already fills the capacity.
void SND_fn_vAppendString(char* szDestination, const char* szSource, u32 ulCapacity);
// An optional '-', then decimal digits up to the first other character.
// Wraps instead of checking overflow.
s32 SND_fn_lAtoi(const char* szText);

// The single-player game's black frame: the frame drawn so far cleared to
// black inside the display list.
#pragma once

// Reserves the clear's 416 bytes first, so the clear never straddles two
// lists (an overflow starts a new list, counting 32 + 416), then clears the
// colour buffer to black. Drawing must have started (a fatal check).
void ClearFrameToBlack();

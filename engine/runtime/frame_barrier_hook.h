// The frame barrier's wait as the launcher sees it: while the other
// console's frame is late, the barrier calls the hook after each of its
// waits, so that the launcher can show the stall on screen.
#pragma once

// Installed by the launcher's main loop for its game frames; null: nothing
// is called.
extern void (*GFrameBarrierWaitHook)();

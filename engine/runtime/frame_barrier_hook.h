// The frame barrier's wait as the launcher sees it: while the other
// console's frame is late, the barrier calls the hook after each of its
// waits, so that the launcher can show the stall on screen.
#pragma once

// Installed by the launcher's main loop for its game frames; null: nothing
// is called.
extern void (*GFrameBarrierWaitHook)();

// Raised on the main thread by the program's quit (a desk's close or
// termination signal) while a match runs: the barrier stops waiting for the
// peer's frame at once, and the launcher's main loop tells the peer that this
// console leaves before it ends the program. Cleared by the main loop.
extern bool GLeaveMatchRequested;

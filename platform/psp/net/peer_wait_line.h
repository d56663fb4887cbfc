// The line that says the other player is being waited for, drawn over what
// the frame buffer holds while a match stalls at the frame barrier.
#pragma once

// Draws the line into the open display list. Installed by the UI manager
// (ui/menus); null without one, and then the stall shows nothing.
extern void (*GDrawPeerWaitLine)();

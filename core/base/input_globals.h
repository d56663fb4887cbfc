// The long-press delay of the pad input: the delay in use, after which a held
// key counts as a long press, and the configured value that script restores.
// The input system sets both from its ini key at start-up; script natives
// read, replace and restore the first. Two plain floats, main thread only.
#pragma once

// The largest float: no long press until something configures one.
inline constexpr float kLongPressDelayUnset = 3.4028235e38f;

extern float GLongPressDelay;
extern float GLongPressDelayConfigured;

// The input system's start-up step for the delay: reads "LongPressDelay" of
// section "Engine.Input" in "User.ini" through the configuration cache (the
// largest float when the key or the cache is missing) into both globals.
void InitLongPressDelay();

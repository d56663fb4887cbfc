/*
 * Reads the configured long-press delay once and stores it in both globals, so the two start
 * equal.
 */
#include "core/base/input_globals.h"

#include "core/text/config_cache.h"

float GLongPressDelay = kLongPressDelayUnset;
float GLongPressDelayConfigured = kLongPressDelayUnset;

void InitLongPressDelay()
{
    float Delay = kLongPressDelayUnset;
    // The fallback is assigned again so that it holds whatever a failed read left in Delay.
    if (!GConfigCache || !GConfigCache->GetFloat("Engine.Input", "LongPressDelay", Delay, "User.ini"))
        Delay = kLongPressDelayUnset;
    GLongPressDelay = Delay;
    GLongPressDelayConfigured = Delay;
}

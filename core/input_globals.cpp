/*
 * Defines two long-press delays, both starting at the unset marker.
 */
#include "core/input_globals.h"

float GLongPressDelay = kLongPressDelayUnset;
float GLongPressDelayConfigured = kLongPressDelayUnset;

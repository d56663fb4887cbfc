/*
 * Defines the one shared UI host pointer, null at start-up.
 */
#include "engine/runtime/ui_host.h"

FUiHost* GUiHost = nullptr;

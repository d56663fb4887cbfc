/*
 * Defines the global list of top-level event instances, which starts out empty.
 */
#include "sound/zuna/objects/event_context.h"

SND_tdstEventList SND_g_stEventInstances = {nullptr, nullptr, 0};

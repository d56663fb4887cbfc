// The engine package's event-name variables and their registration.
#include "engine/actor/engine_events.h"

// The variables hold None until the names are registered.
#define DEFINE_ENGINE_EVENT(Text) FName ENGINE_##Text = FName::FromNumber(0);
FOR_EACH_ENGINE_EVENT(DEFINE_ENGINE_EVENT)
#undef DEFINE_ENGINE_EVENT

#define ENGINE_EVENT_TEXT(Text) #Text,
const char* const GEngineEventTexts[ENGINE_EVENT_COUNT] = {FOR_EACH_ENGINE_EVENT(ENGINE_EVENT_TEXT)};
#undef ENGINE_EVENT_TEXT

#define ENGINE_EVENT_VARIABLE(Text) &ENGINE_##Text,
FName* const GEngineEventNames[ENGINE_EVENT_COUNT] = {FOR_EACH_ENGINE_EVENT(ENGINE_EVENT_VARIABLE)};
#undef ENGINE_EVENT_VARIABLE

void RegisterEngineEventNames()
{
    for (s32 i = 0; i < ENGINE_EVENT_COUNT; i++)
        *GEngineEventNames[i] = FName::FromText(GEngineEventTexts[i], 2);
}

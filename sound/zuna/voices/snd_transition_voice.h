// Transition voices: a theme played by one theme tool that holds the current
// and the next part and switches between them. The resource layer starts the
// voice with a first part and queues the parts that follow. Parts are mixed
// in software only; with 3D multitracks the next part must have the current
// part's track layout. Refusals print with code 32. Game thread only.
#pragma once

#include "sound/zuna/voices/snd_voice.h"

constexpr const char* SND_C_szThemeFirstPartHardware =
    "Theme only support resource part using tool software mixing, hardware resources are not "
    "supported.(resource %d from the group %d)";
constexpr const char* SND_C_szThemeNextPartHardware =
    "Theme only support resource part using tool software mixing, hardware resources are not "
    "supported. (resource %d from the group %d)";
constexpr const char* SND_C_szThemeLayoutMismatch =
    "you are trying to transit on a theme containing 3D multitrack with a different track combinaison. "
    "(resource %d from the group %d)";

// Starts the theme with the first part and, when the reference names one, the
// next; -1 (as a pointer) on refusal or failure.
CVoice* pPlayTransitionVoice(SND_tdResourceReference pTheme, SND_tdResourceReference pFirstPart,
                             SND_tdResourceReference pNextPart, const SND_tdstPlayRecord* pRecord,
                             s32 lArgument, void* pCallbackArgument);
// Queues the part that follows; false when it is refused.
bool bSetNextTransition(CVoice* pVoice, SND_tdResourceReference pNextPart);
// Makes the voice's theme tool (tool mode 2 only).
bool bCreateThemeTool(CVoice* pVoice, SND_tdResourceReference pFormats, SND_tdResourceReference pFirstPart,
                      SND_tdResourceReference pNextPart, SND_tdstPlayRecord* pRecords,
                      void* pCallbackArgument);

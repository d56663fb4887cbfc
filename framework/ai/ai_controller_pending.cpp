// Stand-ins for steps the AI controller's natives and tick already call whose
// code is built elsewhere. Until then no pattern gets its latent action
// copied. Each one says which work fills it; that work replaces it here.
#include "framework/ai/ai_classes.h"

// Stand-in: the pattern fields of "Framework: Companion goals, patterns and
// transmissions" fill it with the word after PauseFlags.
u32* AEPattern::LatentActionCopy()
{
    return nullptr;
}

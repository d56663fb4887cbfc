// The actor's native name table look-up and the shared log line of natives
// that find no level.
#include "engine/actor/actor_natives.h"

#include "core/text/output_device.h"
#include "engine/actor/actor.h"

FNativeEntry* AActor::FindNative(const char* Text)
{
    return FindNativeOf<AActor>(Text);
}

void appLogNativeWithoutContext(const char* Native, const char* Missing)
{
    GLogDevice->Printf("%s: the actor has no %s", Native, Missing);
}

ULevel* NativeLevel(AActor* Actor, const char* Native)
{
    if (!Actor->Level) appLogNativeWithoutContext(Native, "level");
    return Actor->Level;
}

void SetLatentAction(AActor* Actor, s32 Action)
{
    if (Actor->StateFrame) Actor->StateFrame->LatentAction = Action;
}

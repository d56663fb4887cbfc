// The companions of the framework's engine-derived classes: only the name
// construction shared by the actor classes that construct their names.
#include "framework/framework_classes.h"

void appClearActorNames(AActor* Actor)
{
    const FName None(NAME_None);
    Actor->Tag = None;
    Actor->ScriptNames[0] = None;
    Actor->ScriptNames[1] = None;
    Actor->ScriptNameC = None;
    Actor->GroupMemberName = None;
    Actor->AttachBone = None;
    Actor->EventNameA = None;
    Actor->EventNameB = None;
}

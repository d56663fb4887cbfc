// Raising script events from the actor's native code: the handler is found by
// name on the receiver and called through its event slot, where the probe
// mask and, for actors, the events gate apply. A missing handler is no error.
// Internal to the actor code; costs one name look-up per event.
#pragma once

#include "core/object/object.h"

class AActor;

inline void RaiseNamedEvent(UObject* Receiver, const char* Name, void* Parms = nullptr)
{
    Receiver->CallEvent(Receiver->FindEventFunction(FName::FromText(Name), 0), Parms);
}

// An event whose one parameter is an actor.
inline void RaiseActorEvent(UObject* Receiver, const char* Name, AActor* Actor)
{
    struct
    {
        AActor* Actor;
    } Parms{Actor};
    RaiseNamedEvent(Receiver, Name, &Parms);
}

#include "engine/world/collision/trace_hit.h"

#include <new>

#include "core/memory/memory_stack.h"

FTraceHit* PushTraceHit(FMemoryStack& Stack, FTraceHit* Head)
{
    // PushBytes rounds the top up to 16 and, when the record does not fit,
    // takes a chunk of 80 + 16 = 96 bytes or more and rounds again there.
    FTraceHit* Record = new (Stack.PushBytes(sizeof(FTraceHit), alignof(FTraceHit))) FTraceHit;
    Record->Next = Head;
    return Record;
}

FTraceHit* PushTraceHit(FMemoryStack& Stack, FTraceHit* Head, const FTraceHit& Filled)
{
    FTraceHit* Record = new (Stack.PushBytes(sizeof(FTraceHit), alignof(FTraceHit))) FTraceHit(Filled);
    Record->Next = Head;
    return Record;
}

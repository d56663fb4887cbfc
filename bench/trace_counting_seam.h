// The level seam of benchmarks that count traces: every trace is counted and
// every query is left to the level. FCountedRun installs it with a heap-call
// counter for one benchmark's loop and puts the previous ones back after.
#pragma once

#include "bench/counting_forwarder.h"

#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

class FTraceCountingSeam final : public FTraceSeam
{
public:
    s32 TraceLine(ULevel*, FTraceHit&, AActor*, const FVector&, const FVector&, u32, const FVector&) override
    {
        ++Traces;
        return -1;
    }
    s32 CheckPointNearest(ULevel*, FTraceHit&, const FVector&, const FVector&, u32) override { return -1; }
    s32 IsSpotFreeForActor(ULevel*, const FVector&, const FVector&, AActor*) override { return -1; }
    s32 AdjustSpotForExtent(ULevel*, const FVector&, FVector&) override { return -1; }
    u64 Traces = 0;
};

class FCountedRun
{
public:
    FCountedRun()
    {
        GTraceSeam = &Seam;
        GAllocator = &Counting;
    }
    ~FCountedRun()
    {
        GAllocator = SavedAllocator;
        GTraceSeam = SavedSeam;
    }
    FCountedRun(const FCountedRun&) = delete;
    FCountedRun& operator=(const FCountedRun&) = delete;

    FTraceSeam* const SavedSeam = GTraceSeam;
    FAllocator* const SavedAllocator = GAllocator;
    FTraceCountingSeam Seam;
    FCountingForwarder Counting{SavedAllocator};
};

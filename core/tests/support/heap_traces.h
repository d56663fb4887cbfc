// Allocation traces of the engine heap, shared by its placement test and its
// benchmark: made once, deterministically, before anything is timed or
// checked. Each operation names a slot that holds at most one live block.
// - mixed: a few thousand live blocks whose small sizes follow the pool
//   configuration's per-size counts, a tenth larger;
// - map load and churn: the pools filled to about their configured counts
//   (some sizes past them, so those overflow into the heap) and a few thousand
//   long-lived heap blocks, then churn of mostly young blocks with some that
//   live longer, then everything freed as a map unload does;
// - array growth: script arrays grown eight elements at a time by Realloc,
//   with small blocks allocated in between.
#pragma once

#include "core/base/core_types.h"

#include <vector>

// The start-up map whose pool configuration the traces are weighted by.
constexpr const char* kHeapTraceMapName = "LVS09C1_PELLMAR";

struct FTraceOp
{
    enum EKind : u8
    {
        Allocate,
        Reallocate,
        Release,
    };
    EKind Kind;
    u32 Slot;
    u32 Size;
};

struct FTrace
{
    const char* Name;
    u32 Slots = 0;
    std::vector<FTraceOp> Ops = {};
};

FTrace MixedTrace();
FTrace MapLoadAndChurnTrace();
FTrace ArrayGrowthTrace();
// The three traces above, made on first use.
const std::vector<FTrace>& HeapTraces();

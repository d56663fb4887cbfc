// Test support: a level model whose tree queries answer "no hit", so the
// model's own loading, finish-load and bounds can run on their own. Header
// only: the model loader's fuzz target uses it too.
#pragma once

#include "engine/render/model.h"
#include "engine/world/collision/trace_hit.h"

// The model with the tree queries answering "no hit"; everything else is the
// model's own.
class UTestModel : public UModel
{
    DECLARE_CLASS(UTestModel, UModel, 0, Core)
public:
    UTestModel() {}
    s32 CheckPoint(FTraceHit&, AActor*, const FVector&, const FVector&) override { return 1; }
    s32 CheckLine(FTraceHit&, AActor*, const FVector&, const FVector&, const FVector&, u32, u32) override
    {
        return 1;
    }
};

// Test support: a path node whose path-building slots do nothing, for
// navigation-point lists and route chains built in code.
#pragma once

#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/navigation.h"

class ATestPathNode : public TNeutralActorSlots<APathNode>
{
    DECLARE_CLASS(ATestPathNode, APathNode, 0, Core)
public:
    ATestPathNode() {}
    void DestroyObject() override { UObject::DestroyObject(); }
    void OnSpawned() override {}
    s32 RejectPathTo(AActor*) override { return 0; }
    void BuildReachSpecs(APawn*, s32) override {}
    void ClearPaths() override {}
    void FindBase() override {}
};

// Test support: a path node and a plain navigation point whose path-building
// slots do nothing, for navigation-point lists and route chains built in
// code.
#pragma once

#include "engine/actor/tests/support/test_actor.h"
#include "engine/gameplay/navigation.h"

template <class TBase> class TNeutralNavigationSlots : public TNeutralActorSlots<TBase>
{
public:
    void DestroyObject() override { UObject::DestroyObject(); }
    void OnSpawned() override {}
    s32 RejectPathTo(AActor*) override { return 0; }
    void BuildReachSpecs(APawn*, s32) override {}
    void ClearPaths() override {}
    void FindBase() override {}
};

class ATestPathNode : public TNeutralNavigationSlots<APathNode>
{
    DECLARE_CLASS(ATestPathNode, APathNode, 0, Core)
public:
    ATestPathNode() {}
};

// A navigation point that is not a path node.
class ATestNavigationPoint : public TNeutralNavigationSlots<ANavigationPoint>
{
    DECLARE_CLASS(ATestNavigationPoint, ANavigationPoint, 0, Core)
public:
    ATestNavigationPoint() {}
};

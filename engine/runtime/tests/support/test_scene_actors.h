// Test support: a static-mesh group and an emitter actor whose load, tick and
// emitter slots answer neutrally (the group's matrix is the actor's), for
// tests that draw or light them without their members or particles.
#pragma once

#include "engine/actor/tests/support/test_actor.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"

class ATestStaticMeshGroup : public TNeutralActorSlots<AStaticMeshGroup>
{
    DECLARE_CLASS(ATestStaticMeshGroup, AStaticMeshGroup, 0, Core)
public:
    ATestStaticMeshGroup() {}
    void FinishLoad() override { UObject::FinishLoad(); }
    FMatrix GetLocalToWorldMatrix() override { return AActor::GetLocalToWorldMatrix(); }
};

class ATestEmitter : public TNeutralActorSlots<AEmitter>
{
    DECLARE_CLASS(ATestEmitter, AEmitter, 0, Core)
public:
    ATestEmitter() {}
    void FinishLoad() override { UObject::FinishLoad(); }
    s32 GetCollisionResponseTo(AActor*) override { return 0; }
    s32 Tick(float, s32) override { return 1; }
    void ReleaseExtraReferences() override {}
    void InitializeEmitter() override {}
    void KillEmitters() override {}
};

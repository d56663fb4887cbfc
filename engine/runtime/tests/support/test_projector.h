// Test support: a render info that saves only its object part, and a
// projector with the neutral actor slots whose zone update is recorded.
#pragma once

#include "engine/actor/tests/support/test_actor.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/render/projector_render_info.h"

#include <utility>
#include <vector>

class UTestRenderInfo : public UProjectorRenderInfo
{
    DECLARE_CLASS(UTestRenderInfo, UProjectorRenderInfo, 0, Core)
public:
    UTestRenderInfo() {}
    void Serialize(FArchive& Ar) override { UObject::Serialize(Ar); }
};

class ATestProjector : public TNeutralActorSlots<AProjector>
{
    DECLARE_CLASS(ATestProjector, AProjector, 0, Core)
public:
    ATestProjector() {}
    void UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion) override
    {
        ZoneUpdates.push_back({NoEvents, ResetRegion});
    }
    std::vector<std::pair<s32, s32>> ZoneUpdates;
};

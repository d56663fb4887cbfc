// The framework AI's navigation points: patrol points, dynamic and
// spawnable navigation points.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"

class UEPatrolInfo;

// A point of a patrol route; script links the points and gives each its
// patrol information (the stop: wait, animation, group, rendezvous, look
// target).
class APatrolPoint : public ANavigationPoint
{
    DECLARE_CLASS(APatrolPoint, ANavigationPoint, 0, Tarsis)
public:
    APatrolPoint() {}

    UEPatrolInfo* PatrolInfo; // null at the end of a network
    u32 PatrolHostPadding[2]; // keeps subclasses from packing into the tail
};

class AEDynamicNavPoint : public ANavigationPoint
{
    DECLARE_CLASS(AEDynamicNavPoint, ANavigationPoint, 0, Tarsis)
public:
    AEDynamicNavPoint() {}
};

class AESpawnableNavPoint : public ANavigationPoint
{
    DECLARE_CLASS(AESpawnableNavPoint, ANavigationPoint, 0, Tarsis)
public:
    AESpawnableNavPoint() {}
};

#include "engine/world/collision_structure.h"

s32 GUseCollisionHash = 0;
s32 GIsRestoringSavedGame = 0;

FCollisionStructureMaker GCollisionOctreeMaker;
FCollisionStructureMaker GCollisionHashMaker;

FCollisionStructure* CreateCollisionStructure()
{
    const bool bHash = GUseCollisionHash != 0;
    const FCollisionStructureMaker& Maker = bHash ? GCollisionHashMaker : GCollisionOctreeMaker;
    if (!Maker.Construct) return nullptr;
    void* Memory = GAllocator->Malloc(Maker.Size, bHash ? "FCollisionHash" : "FCollisionOctree");
    if (!Memory) return nullptr;
    return Maker.Construct(Memory);
}

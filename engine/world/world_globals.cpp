/*
 * Holds engine-wide state and builds the collision structure in 16-byte aligned memory.
 * CreateCollisionStructure picks the class, PlaceCollisionStructure allocates and constructs it,
 * and the class's operator delete later undoes both through the stored AllocationBlock. Two trace
 * helpers decide which actors a trace relates to or passes through. The default player access
 * answers null for everything but the pawn, so its callers must expect null.
 */
#include "core/base/trace.h"
#include "core/memory/allocator.h"
#include "engine/world/collision/collision_hash.h"
#include "engine/world/collision/collision_octree.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <cstdint>
#include <new>

// Kept apart from the level code, so that the actor code's use of these
// globals links without it.
FMemoryStack GEngineMemoryStack;

s32 GUseCollisionHash = 0;
s32 GIsRestoringSavedGame = 0;

// As a destroying delete this runs the destructor itself. The block address lives inside the
// object, so it is read before the destructor ends the object's life.
void FCollisionStructure::operator delete(FCollisionStructure* Structure, std::destroying_delete_t)
{
    void* Block = Structure->AllocationBlock;
    Structure->~FCollisionStructure();
    if (Block) GAllocator->Free(Block);
}

FCollisionStructure* PlaceCollisionStructure(u32 Size, const char* Tag,
                                             FCollisionStructure* (*Construct)(void*))
{
    void* Block = GAllocator->Malloc(Size + 15, Tag);
    if (!Block) return nullptr;
    // Rounds up to a multiple of 16: a block at 0x1008 gives 0x1010, one at 0x1000 stays. The 15
    // extra bytes cover the largest shift.
    void* Aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(Block) + 15) & ~uintptr_t(15));
    FCollisionStructure* Structure = Construct(Aligned);
    // Stored only after construction, since the object does not exist before; the allocator must
    // get this address back, not the aligned one.
    Structure->AllocationBlock = Block;
    return Structure;
}

// Source counts as its own owner, and a null Source gives false. The Owner chain must end in null
// for the walk to stop.
bool IsTraceSourceOrOwner(const AActor* Actor, const AActor* Source)
{
    for (const AActor* Each = Source; Each; Each = Each->Owner)
        if (Each == Actor) return true;
    return false;
}

bool IsPassThroughHit(const AActor* Hit, const AActor* Source)
{
    const u32 SourceKinds = Source ? Source->KindFlags : 0;
    // Source kind 0x110 needs both 0x4 and 0x10 on Hit; a null Source needs just 0x2.
    if (!(Hit->CollisionFlags & ((SourceKinds & 0x10) ? 0x4u : 0x2u))) return false;
    return !(SourceKinds & 0x100) || (Hit->CollisionFlags & 0x10);
}

FCollisionStructure* CreateCollisionStructure()
{
    // Read at each creation, so a change affects only structures made afterwards.
    if (GUseCollisionHash)
        return PlaceCollisionStructure(sizeof(FCollisionHash), "FCollisionHash",
                                       [](void* Memory) -> FCollisionStructure*
                                       { return new (Memory) FCollisionHash; });
    return PlaceCollisionStructure(sizeof(FCollisionOctree), "FCollisionOctree",
                                   [](void* Memory) -> FCollisionStructure*
                                   { return new (Memory) FCollisionOctree; });
}

// The default player access: the controller's pawn, nothing else.
AActor* FPlayerControllerAccess::GetPawn(APlayerController* Controller)
{
    return Controller ? Controller->Pawn : nullptr;
}
AActor* FPlayerControllerAccess::GetCompanion(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
s32* FPlayerControllerAccess::GetLockCountdown(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
u32* FPlayerControllerAccess::GetFlagWord(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
UObject* FPlayerControllerAccess::GetCommandObject(APlayerController* Controller, s32 Index)
{
    (void)Controller, (void)Index;
    return nullptr;
}
s32* FPlayerControllerAccess::GetRenderMap(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
u32* FPlayerControllerAccess::GetRenderRequest(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
float* FPlayerControllerAccess::GetOverlayAmount(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
s32* FPlayerControllerAccess::GetKeepWord(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
u32* FPlayerControllerAccess::GetSaveLoadStatus(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
u32* FPlayerControllerAccess::GetSaveLoadRequest(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
s32* FPlayerControllerAccess::GetSaveLoadParameter(APlayerController* Controller)
{
    (void)Controller;
    return nullptr;
}
static FPlayerControllerAccess GDefaultPlayerControllerAccess;
FPlayerControllerAccess* GPlayerControllerAccess = &GDefaultPlayerControllerAccess;

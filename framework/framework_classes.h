// The framework package's shared helpers for its native classes (actor
// names, the inert test, ticks of mounted actors) and its data classes.
// The classes themselves are declared by family: pawn/pawns.h, hud/hud.h,
// player/player_controller.h and the gameplay/ headers.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/canvas.h"
#include "engine/world/controller.h"
#include "engine/world/collision/trace_hit.h"

// Sets the name fields an actor inherits from AActor to None (the native
// constructors that construct an actor's names).
void appClearActorNames(AActor* Actor);
// Raises "IsInert" on Pawn with its two parameters; false when script has no
// answer.
bool PawnIsInert(AActor* Pawn, s32 First, s32 Second);
// Ticks Actor with its carrier's delta right after the carrier and stamps it
// as ticked this frame, so that the level does not tick it again.
void TickMountedActor(AActor* Actor, float DeltaTime, s32 TickType);

// Registered only so that the script class has its native layout: one word
// after those of UObject.
class UEBitTable : public UObject
{
    DECLARE_CLASS(UEBitTable, UObject, 0, Tarsis)
public:
    UEBitTable() {}
    u32 Bits;
    u32 HostPadding; // keeps subclasses from packing into the tail
};

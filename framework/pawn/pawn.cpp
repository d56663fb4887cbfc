// The framework pawn's class-level operations: its load step, the forward
// axis its perception uses, and the natives that reach the pawn's path
// queries and its tick, turning and placement operations.
#include "framework/pawn/pawns.h"

#include "engine/actor/actor_natives.h"

#include "core/base/trace.h"
#include "core/math/math_constants.h"

// Runs the base step first, then gives a mesh-drawn pawn that has no mesh instance the one its
// class default holds. That instance is shared, not duplicated, which is why users bind it to
// their own actor before working with it.
void AEPawn::FinishLoad()
{
    AActor::FinishLoad();
    if (MeshInstance || DrawType != DT_Mesh) return;
    // The class's default data is no constructed pawn: read through its bytes.
    if (const UObject* Default = GetClass()->GetDefaultObject())
        MeshInstance = appObjectField(Default, &AActor::MeshInstance);
}

FVector AEPawn::ForwardAxis() const
{
    // The X axis of the frame turned by the pawn's own rotation, a unit vector in world space.
    return GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
}

u32 AEPawn::execHasReachedPoint(FScriptFrame& Stack, void* Result)
{
    // Point may refer into this buffer, so it has to live until the query is done. Sixteen bytes
    // hold the four floats of a vector.
    alignas(16) u8 Local[16];
    const FVector& Point = ReadStructRefAs<FVector>(Stack, Local);
    AActor* Goal = ReadParam<AActor*>(Stack);
    FinishParms(Stack);
    // The query takes an offset from the pawn, not a world position: for a point at (500, 0, 0)
    // and a pawn at (200, 0, 0) it gets (300, 0, 0).
    return WriteBool(Result, HasReachedPoint(Point - Location, Goal) != 0);
}
IMPLEMENT_INDEX_NATIVE(AEPawn, HasReachedPoint, 602)

u32 AEPawn::execFindRoomAlongAxis(FScriptFrame& Stack, void* Result)
{
    const float Distance = ReadParam<float>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, FindRoomAlongAxis(Distance) != 0);
}
IMPLEMENT_INDEX_NATIVE(AEPawn, FindRoomAlongAxis, 610)

u32 AEPawn::execFindNavPointNear(FScriptFrame& Stack, void* Result)
{
    alignas(16) u8 Local[16];
    const FVector& Point = ReadStructRefAs<FVector>(Stack, Local);
    FinishParms(Stack);
    return WriteResult<ANavigationPoint*>(Result, FindNavPointNear(Point));
}
IMPLEMENT_INDEX_NATIVE(AEPawn, FindNavPointNear, 611)

u32 AEPawn::execFindAnchor(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<ANavigationPoint*>(Result, FindAnchor());
}
IMPLEMENT_INDEX_NATIVE(AEPawn, FindAnchor, 612)

u32 AEPawn::execGetPathDistance(FScriptFrame& Stack, void* Result)
{
    // Both parameters have the same type, so only the order of the reads tells start from goal.
    ANavigationPoint* From = ReadParam<ANavigationPoint*>(Stack);
    ANavigationPoint* To = ReadParam<ANavigationPoint*>(Stack);
    FinishParms(Stack);
    return WriteResult<s32>(Result, GetPathDistance(From, To));
}
IMPLEMENT_INDEX_NATIVE(AEPawn, GetPathDistance, 613)

u32 AEPawn::execLeanTowards(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 TargetRoll = ReadParam<s32>(Stack);
    FinishParms(Stack);
    UpdateLean(TargetRoll);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, LeanTowards, 617)

u32 AEPawn::execEmptyNative(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The read has to stay: it moves the script stack past the argument, so that FinishParms finds
    // the end of the parameters.
    ReadParam<u32>(Stack); // read, nothing else
    FinishParms(Stack);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, EmptyNative, 618)

u32 AEPawn::execTurnAboutUpAxis(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Angle = ReadParam<s32>(Stack);
    FinishParms(Stack);
    TurnAboutUpAxis(Angle);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, TurnAboutUpAxis, 620)
